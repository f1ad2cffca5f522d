// The application palette and the 216-colour cube.
//
// The program's fixed colour cube holds 6 levels per channel (0xFFFF, 0xCCCC, 0x9999,
// 0x6666, 0x3333, 0x0000 for level indices 0..5); cube index = 36 r + 6 g + b, so index 0
// is white and 215 black. Pictures and the shading tables work in cube indices; the
// application palette puts the cube at entries 10..225 so that palette screens show it.
//
// Also here: the system colours of buttons, and the remap of the shading tables into the
// pixel values of an 8-bit screen.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/framework_hooks.h"
#include "framework/v_array.h"
#include "plat/handles.h"
#include "plat/window.h"

// ---- The cube -----------------------------------------------------------------------------

constexpr int32_t kCubeSize = 216;
// Where the cube starts in the application palette (after the ten reserved entries).
constexpr int32_t kCubePaletteBase = 10;

// The cube's colours (216 RGB48, grow step 1); null until BuildColorCube.
extern V_TypedArray<RGB48>* gColorCube;
// Indexed by a channel's high byte: red 36 x level, green 6 x level, blue the level, where
// level is the index of the nearest of 255, 204, 153, 102, 51, 0, with these fixed bounds:
// 230-255 -> 0, 178-229 -> 1, 128-177 -> 2, 77-127 -> 3, 26-76 -> 4, 0-25 -> 5 (178 goes
// up to 204 although 153 is a shade nearer). Filled by BuildColorCube.
extern int32_t gCubeRedTable[256];
extern int32_t gCubeGreenTable[256];
extern int32_t gCubeBlueTable[256];

// Makes gColorCube and the lookup tables when they do not exist yet.
void BuildColorCube();
// 0..215: the cube colour nearest to the colour, channel by channel.
[[nodiscard]] int32_t CubeIndex(const RGB48& color);
// The cube colour of an index (the cube is made on first use). An index outside 0..215
// gives black, so callers that walk 256 entries never read past the cube.
void CubeColor(RGB48& out, int32_t index);
// CubeColor's answers for the byte values 0..255 (black past the cube) as one table, for
// loops that turn whole rows of cube indices into colours; makes the cube as CubeColor does.
[[nodiscard]] const RGB48* CubeColorsOfBytes();
// A cube colour as a stored colour-table value red x 65536 + green x 256 + blue of the
// channels' high bytes; 0 for an index outside 0..215 (stored tables of 256 entries then
// end in zeros instead of undefined bytes).
[[nodiscard]] uint32_t CubeColorValue(int32_t index);
// Four cube indices for a 2 x 2 ordered dither cell, out0 for the colour itself; each
// next cell aims at the colour plus the error made so far.
void DitherCubeIndices(const RGB48& color, uint8_t& out0, uint8_t& out1, uint8_t& out2,
                       uint8_t& out3);

// ---- The application palette ------------------------------------------------------------

// The application palette, or null (none made, or after DeletePalette).
extern plat::HPALETTE gAppPalette;

// Builds gAppPalette through a temporary "Palette Window"; answers the number of entries
// realised (0 when none is made). Called once at graphics start-up.
int32_t CreatePaletteWindow(plat::HINSTANCE instance);
// Selects gAppPalette into the window's context as the foreground palette, realises it,
// selects the previous palette back and releases the context. Answers the number realised.
int32_t RealizeAppPalette(plat::HWND window);
// Deletes gAppPalette and destroys gColorCube (graphics shut-down).
void DeletePalette();

// ---- System button colours ----------------------------------------------------------------

// Face, top edge, right edge, bottom edge, left edge, text, text.
struct ButtonColors {
    RGB48 colors[7];
};
extern ButtonColors gButtonUpColors;
extern ButtonColors gButtonDownColors;
// Refreshes both sets from the system colours (at start-up and when they change).
void LoadSystemColors();

// ---- Shading tables on an 8-bit screen ----------------------------------------------------

// (gShadeTablePairHook, framework/framework_hooks.h, hands out the tables.)
// When the first screen is 8 bits deep with a colour table: every destination byte becomes
// the pixel value of the colour-table entry numbered by the source byte.
void RemapShadeTablesForScreen();
