// The shading tables: for each of 32 light levels (0 full light, 31 black), what the span
// rasterisers write for a texel of the 216-colour cube, in every pixel format. Built once
// from the first screen's format when the texture library is made; only the screen's own
// format is filled, every other table stays zero.
//
// Two lists of records: gShadeTables (the one the renderers point into; a shade entry is
// &gShadeTables[level]) and gShadeTablesDither. They hold the same values, except that
// only the main list carries the planar tables and, on an 8-bit palette screen, the main
// list's 8-bit tables are remapped to the screen's pixel values while the second list
// keeps what was dithered (RemapShadeTablesForScreen, framework/app_palette.h).
//
// Every table has 256 entries: texels are bytes read from files and may hold any value,
// so the entries past the cube stay zero rather than lying outside the table.
#pragma once

#include <cstdint>

#include "scene/light.h"

struct V_ColorTables;

// Table words of a record, as the textured rasterisers number them. Frozen: the raster
// descriptors select tables by these numbers.
inline constexpr int32_t kShadeWord1Bit = 0;      // 0-3: 1 bit per pixel, cells a to d
inline constexpr int32_t kShadeWord2Bit = 4;      // 4-7: 2 bits per pixel
inline constexpr int32_t kShadeWord4Bit = 8;      // 8-11: packed 4 bits per pixel
inline constexpr int32_t kShadeWord8Bit = 12;     // 12-15: 8 bits per pixel
inline constexpr int32_t kShadeWordPlanarCD = 16; // planar, cells c and d (odd rows)
inline constexpr int32_t kShadeWordPlanarAB = 17; // planar, cells a and b (even rows)
inline constexpr int32_t kShadeWord32Bit = 18;
inline constexpr int32_t kShadeWord16Bit = 19;
inline constexpr int32_t kShadeWord24Bit = 20;    // low three bytes used
inline constexpr int32_t kShadeWordCount = 21;

inline constexpr int32_t kShadeTableEntries = 256;

// One light level. Cells a to d are the four pixels of a 2 x 2 dither cell (a top left,
// b top right, c bottom left, d bottom right).
struct V_ShadeRecord {
    uint8_t cells1[4][kShadeTableEntries];  // each 1-bit value repeated over the byte
    uint8_t cells2[4][kShadeTableEntries];  // each 2-bit value repeated four times
    uint8_t cells4[4][kShadeTableEntries];  // each 4-bit value repeated twice
    uint8_t cells8[4][kShadeTableEntries];  // one pixel value each
    uint32_t planarCD[kShadeTableEntries];  // one byte per plane, plane 0 highest
    uint32_t planarAB[kShadeTableEntries];
    uint32_t pixels32[kShadeTableEntries];
    uint16_t pixels16[kShadeTableEntries];
    uint32_t pixels24[kShadeTableEntries];

    // The table of a word number (kShadeWord...), or null for a number outside 0 to 20.
    [[nodiscard]] const void* Table(int32_t word) const;
};

extern V_ShadeRecord gShadeTables[kShadeLevels];
extern V_ShadeRecord gShadeTablesDither[kShadeLevels];

// Fills both lists for the first screen's pixel format (nothing without a screen) and
// installs gShadeTablePairHook, then remaps for an 8-bit screen. Called by the texture
// library's Init while gPaneOffscreen exists.
void BuildShadeTables();
// One record of the main list's kind for `level`, made for a surface of `depth` bits
// through `tables` (a screen's colour tables, or those an offscreen borrows while it is
// the raster target): without the 8-bit screen remap. All zero before BuildColorCube.
void BuildShadeRecord(V_ShadeRecord& out, int32_t level, const V_ColorTables& tables, int32_t depth);
// Zeroes both lists and removes the hook (the texture library's Destroy).
void FreeShadeTables();

// The dither-cell order the tables store: when c equals a or d equals b, c and d are
// exchanged; otherwise, when b equals a or d equals c, b and d are. At most one exchange.
void ArrangeDitherCell(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d);
