// The projected vertex: what the 3-D view's projection (views/) leaves for each vertex it
// puts on the screen, and what the textured rasteriser reads back as the vertex's depth.
// The record is 14 bytes with the reciprocal at byte 6, as the lists that carry it are laid
// out; the packing below keeps it so. `reciprocal` sits on a 2-byte boundary: read it by
// value (uint32_t{v.reciprocal}), never bind a reference to it (test macros, std::min).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)
struct V_ProjectedVertex {
    int16_t x = 0;            // screen x, pixels from the view centre, right positive
    int16_t y = 0;            // screen y, pixels from the view centre, up positive
    int16_t depth = 0;        // depth along the line of sight, world units
    uint32_t reciprocal = 0;  // K * 65536 / depth (world units), from the observer's divide
                              // tables; grows as the vertex comes nearer: the textured
                              // rasteriser's z
    int16_t lateral = 0;      // to the right of the line of sight, world units
    int16_t height = 0;       // up, world units
};
#pragma pack(pop)
static_assert(sizeof(V_ProjectedVertex) == 14);
static_assert(offsetof(V_ProjectedVertex, reciprocal) == 6);
static_assert(offsetof(V_ProjectedVertex, height) == 12);
