// The records the span rasteriser's routines share: the flag word, the target record that
// addresses one drawing's pixels, the colour words of a polygon and a line, and where a
// span starts. The routines themselves: raster/span_raster.h.
#pragma once

#include <cstdint>

#include "framework/raster_hooks.h"

// ---- Flags and the target record -----------------------------------------------------------

constexpr int32_t kRasterOutline = 4;      // draw the outline
constexpr int32_t kRasterFill = 8;         // fill (at least 3 points)
constexpr int32_t kRasterDithered = 0x10;  // 8 bits, packed 4 and planar: dithered fill word

// Left and top inside, right and bottom outside, in polygon coordinates.
struct RasterClipRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Everything a routine needs to address the pixels of one drawing: made per call from the
// raster destination values and the target offscreen, or by hand in tests and benchmarks.
// Row addresses must be multiples of 4 (8 at 24 and 32 bits, where the stipple phase is
// taken from the column and must agree with the address-based rule of the format).
struct RasterTarget {
    uint8_t* const* rows = nullptr;  // row r at rows[r], top row first
    int32_t rowCount = 0;
    int32_t rowBytes = 0;            // bytes per row of one plane (the planar plane step)
    int32_t sectionWidth = 0;        // pixels per row that exist
    RasterFormat format = RasterFormat::Bits32;
    int32_t originX = 0;             // added to x and y before addressing
    int32_t originY = 0;
    // The screen rectangle intersected with the section: nothing outside it is written.
    RasterClipRect clip{};
};

// The fill words of one polygon, by row parity: fill[parity] for the one-plane formats
// (24 and 32 bits use fill[0] only), fill[2k + parity] for plane k of the planar format.
struct RasterFillWords {
    uint32_t fill[8] = {};
};
// The line words: word[0] (La) for the first, third, ... pixel a line sets and word[1] (Lb)
// for the others; the planar format keeps four plane words each, plane[k][0 or 1].
struct RasterLineWords {
    uint32_t word[2] = {};
    uint32_t plane[4][2] = {};
};

// Where a span starts. address: the word holding the first pixel (8, 16, packed 4 bits;
// plane 0 of the planar format) or the first pixel's own bytes (24, 32 bits). index: the
// first pixel's position in its word; at 24 and 32 bits its column's parity (0 or 1).
struct SpanDestination {
    uint8_t* address = nullptr;
    int32_t index = 0;
    int32_t row = 0;
    uint8_t* rowAddress = nullptr;
    int32_t rowBytes = 0;
};
