// Per-screen colour conversion: from an RGB48 colour to the pixel bits of a screen's
// format, with a 2 x 2 ordered dither on palette screens.
//
// A screen object owns one V_ColorTables; ordinary offscreens borrow their screen's (the
// same five references, never destroyed by the borrower). Exactly one of two kinds is made:
// - direct colour (one plane of 4, 8, 16, 24 or 32 bits whose format could be learnt):
//   three channel tables of 256 32-bit entries, the pixel bits each 8-bit channel value
//   contributes; a colour's pixel is red[R] | green[G] | blue[B];
// - palette screens of 8 bits or less otherwise: a colour table of ColorTableEntry and an
//   inverse table of 17 x 17 x 17 cached dither cells (kDitherNotComputed until used).
//
// The dithered routines read the direct-colour tables from the published table addresses
// (gRedPixelTable ...), which the offscreen that is the raster target sets while it is
// the target; without published tables they answer 0.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/v_array.h"
#include "plat/handles.h"

// One colour-table entry: the 8-bit channels (0..255) and the pixel value the screen's
// bitmap uses for that colour.
struct ColorTableEntry {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t pixel;
};
static_assert(sizeof(ColorTableEntry) == 8);

constexpr int32_t kInverseTableSize = 17 * 17 * 17;
constexpr uint32_t kDitherNotComputed = 0xFF00FF00u;

// The five table references, in the order a screen object keeps them.
struct V_ColorTables {
    V_TypedArray<uint32_t>* inverseTable = nullptr;        // dither cache
    V_TypedArray<ColorTableEntry>* colorTable = nullptr;   // palette screens
    V_TypedArray<uint32_t>* redTable = nullptr;            // direct colour
    V_TypedArray<uint32_t>* greenTable = nullptr;
    V_TypedArray<uint32_t>* blueTable = nullptr;
};

// What the table builder needs to know of a screen object: its memory context (with its
// bitmap section selected) and the section's geometry.
struct V_ColorSurface {
    plat::HDC dc = nullptr;
    uint8_t* bits = nullptr;       // first pixel row (top-down); null without pixel access
    int32_t rowBytes = 0;          // bytes per row of one plane
    int32_t planes = 1;
    int32_t bitsPerPixel = 0;
    int32_t depth = 0;             // the screen object's depth (planes x bits per pixel)
    // Called around the drawing the builder does on the screen object (its BeginDraw and
    // EndDraw); may be null.
    void (*beginDraw)(void* owner) = nullptr;
    void (*endDraw)(void* owner) = nullptr;
    void* owner = nullptr;
};

// Channel tables of the raster target while it is set (null otherwise). The dithered
// routines read these.
extern const uint32_t* gRedPixelTable;
extern const uint32_t* gGreenPixelTable;
extern const uint32_t* gBluePixelTable;

// Learns the direct-colour format by drawing each channel value and reading the pixel
// back. Answers 1 with the three tables made, or 0 with the three references null.
int32_t BuildDirectColorTables(V_ColorTables& tables, const V_ColorSurface& surface);
// Whether three learnt channel tables describe a direct-colour format: the bits every
// entry shares must be the same in all three tables, no other bit may belong to two
// channels, and a 24-bit format must leave the word's top byte (the next pixel) alone.
[[nodiscard]] bool ChannelTablesAcceptable(const uint32_t* red, const uint32_t* green,
                                           const uint32_t* blue, int32_t bitsPerPixel);
// Direct-colour tables when they can be learnt (answer 1); otherwise, at depths of 8 or
// less, the colour table and an empty inverse table (answer 0); deeper: nothing (0).
int32_t BuildColorTables(V_ColorTables& tables, const V_ColorSurface& surface);
// Clears the five references (without destroying) and builds them again.
int32_t ResetColorTables(V_ColorTables& tables, const V_ColorSurface& surface);
// Destroys what the references point at and clears them (owners only).
void DestroyColorTables(V_ColorTables& tables);

// The 2 x 2 dithered cell of a colour: on palette screens four pixel values, the first
// (the nearest colour) in the top byte and the fourth in the low byte; in direct colour
// the pixel of the published tables (0 without them).
[[nodiscard]] uint32_t DitherPattern(const V_ColorTables& tables, const RGB48& color);
// The 32-bit fill word of a colour for a target of `depth` bits per pixel, dithered.
[[nodiscard]] uint32_t PixelValue(const V_ColorTables& tables, int32_t depth,
                                  const RGB48& color);
// The fill word without dither: the nearest colour repeated over the word.
[[nodiscard]] uint32_t SolidFillValue(const V_ColorTables& tables, int32_t depth,
                                      const RGB48& color);
// Packs a dithered cell (b3 the top byte) into the fill word of a depth (shared by the two
// routines above; exposed for the raster tests).
[[nodiscard]] uint32_t PackDitherCell(uint32_t cell, int32_t depth);
