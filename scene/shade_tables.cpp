// The shading tables (see shade_tables.h).
#include "scene/shade_tables.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/app_palette.h"
#include "framework/colour_tables.h"
#include "framework/cursor_kinds.h"
#include "framework/framework_hooks.h"
#include "framework/offscreen.h"
#include "framework/screens.h"

// Precomputes, for each light level, what the renderers write for a darkened colour of the colour
// cube. BuildShadeTables makes the cube, then has BuildShadeRecord fill one main record per level
// in the first screen's depth. Each record is copied to the second list before the final remap, so
// that list keeps the dithered values. ShadeTablePair, installed as a hook, hands out matching
// 8-bit tables from the two lists, and FreeShadeTables takes it back.
V_ShadeRecord gShadeTables[kShadeLevels];
V_ShadeRecord gShadeTablesDither[kShadeLevels];

namespace {

// Palettes this large hold the whole cube, so its own dither is exact there.
constexpr int32_t kCubePaletteEntries = 236;

// The second list is the source and the main list the destination, so a remap read from here
// starts from the dithered values each time. On a bad level or cell both outputs are left unset.
bool ShadeTablePair(int32_t level, int32_t cell, const uint8_t** source, uint8_t** destination)
{
    if (level < 0 || level >= kShadeLevels || cell < 0 || cell > 3)
        return false;
    *source = gShadeTablesDither[level].cells8[cell];
    *destination = gShadeTables[level].cells8[cell];
    return true;
}

// A value of `bits` bits repeated across a byte.
uint8_t RepeatAcrossByte(uint8_t v, int32_t bits)
{
    // Each step doubles the filled width, so a narrower value enters earlier: 1-bit 1 grows to 3,
    // 15, 255, and 2-bit 2 becomes 0x0A, then 0xAA. An 8-bit value passes unchanged. Bits above
    // the stated width would smear into the result.
    uint32_t w = v;
    if (bits == 1)
        w |= w << 1;
    if (bits <= 2)
        w |= w << 2;
    if (bits <= 4)
        w |= w << 4;
    return static_cast<uint8_t>(w);
}

// Plane byte k (k = 0 the highest byte) gets 0xAA for bit k of `even` and 0x55 for bit k
// of `odd`: the two cell values alternate along the row.
uint32_t PlanarWord(uint8_t even, uint8_t odd)
{
    // For even 3 and odd 1, bit 0 is set in both and gives 0xFF, bit 1 only in even and gives
    // 0xAA: the word is 0xFFAA0000.
    uint32_t word = 0;
    for (int32_t k = 0; k < 4; ++k) {
        uint32_t plane = 0;
        if ((even >> k) & 1)
            plane |= 0xAA;
        if ((odd >> k) & 1)
            plane |= 0x55;
        word |= plane << (24 - 8 * k);
    }
    return word;
}

}  // namespace

const void* V_ShadeRecord::Table(int32_t word) const
{
    if (word < 0 || word >= kShadeWordCount)
        return nullptr;
    if (word < 4)
        return cells1[word];
    if (word < 8)
        return cells2[word - 4];
    if (word < 12)
        return cells4[word - 8];
    if (word < 16)
        return cells8[word - 12];
    // The range check above leaves only word 20 for the default.
    switch (word) {
    case kShadeWordPlanarCD: return planarCD;
    case kShadeWordPlanarAB: return planarAB;
    case kShadeWord32Bit: return pixels32;
    case kShadeWord16Bit: return pixels16;
    default: return pixels24;
    }
}

void ArrangeDitherCell(uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d)
{
    // Equal values in a column become a diagonal: 1 2 over 1 2 turns into 1 2 over 2 1. The other
    // branch does the same for equal rows, 1 1 over 2 2.
    if (c == a || d == b)
        std::swap(c, d);
    else if (b == a || d == c)
        std::swap(b, d);
}

void BuildShadeRecord(V_ShadeRecord& out, int32_t level, const V_ColorTables& tables, int32_t depth)
{
    // Clearing first means an early return, an unhandled depth or an entry past the cube reads as
    // zero.
    std::memset(&out, 0, sizeof out);
    if (gColorCube == nullptr || level < 0 || level >= kShadeLevels)
        return;
    const bool cubeDither = depth == 8 && tables.colorTable != nullptr &&
                            tables.colorTable->Count() >= kCubePaletteEntries;
    // A cube larger than the tables is cut off here, which keeps every write below inside them.
    const int32_t cubeCount = std::min(gColorCube->Count(), kShadeTableEntries);
    for (int32_t i = 0; i < cubeCount; ++i) {
        const RGB48 cube = gColorCube->Item(i);
        // Level 0 leaves a channel as it is and level 31 gives 0; at level 10, 65535 becomes 65535
        // * 21 / 31 = 44394. The product fits in 32 bits.
        const auto scale = [level](uint16_t channel) {
            return static_cast<uint16_t>(static_cast<uint32_t>(channel) * (31 - level) / 31);
        };
        const RGB48 color{scale(cube.red), scale(cube.green), scale(cube.blue)};
        if (depth == 1 || depth == 2 || depth == 4 || depth == 8) {
            uint8_t cell[4];
            if (cubeDither) {
                DitherCubeIndices(color, cell[0], cell[1], cell[2], cell[3]);
            } else {
                // The highest byte of the pattern is cell a, the lowest cell d.
                const uint32_t pattern = DitherPattern(tables, color);
                for (int32_t k = 0; k < 4; ++k)
                    cell[k] = static_cast<uint8_t>(pattern >> (24 - 8 * k));
            }
            ArrangeDitherCell(cell[0], cell[1], cell[2], cell[3]);
            uint8_t(*cells)[kShadeTableEntries] =
                depth == 1 ? out.cells1 : depth == 2 ? out.cells2 : depth == 4 ? out.cells4 : out.cells8;
            for (int32_t k = 0; k < 4; ++k)
                cells[k][i] = RepeatAcrossByte(cell[k], depth);
            if (depth == 4) {
                // The packed tables hold each value twice, as in 0xBB, so the mask recovers the
                // single 4-bit value.
                out.planarAB[i] = PlanarWord(out.cells4[0][i] & 0x0F, out.cells4[1][i] & 0x0F);
                out.planarCD[i] = PlanarWord(out.cells4[2][i] & 0x0F, out.cells4[3][i] & 0x0F);
            }
        } else if (depth == 16 || depth == 24 || depth == 32) {
            const uint32_t value = SolidFillValue(tables, depth, color);
            if (depth == 32)
                out.pixels32[i] = value;
            else if (depth == 24)
                out.pixels24[i] = value;
            else
                out.pixels16[i] = static_cast<uint16_t>(value);
        }
    }
}

void BuildShadeTables()
{
    // The cube must exist before any record is built, since BuildShadeRecord reads its colours
    // from it.
    BuildColorCube();
    std::memset(gShadeTables, 0, sizeof gShadeTables);
    std::memset(gShadeTablesDither, 0, sizeof gShadeTablesDither);
    V_Offscreen* screen = FirstScreen();
    if (screen == nullptr || gColorCube == nullptr)
        return;
    const int32_t depth = screen->GetDepth();
    (void)screen->BeginDraw();
    for (int32_t level = 0; level < kShadeLevels; ++level) {
        SetCursorKind(kCursorBusy);
        BuildShadeRecord(gShadeTables[level], level, screen->ColorTables(), depth);
        // The second list holds the same values but no planar tables.
        gShadeTablesDither[level] = gShadeTables[level];
        std::memset(gShadeTablesDither[level].planarAB, 0, sizeof gShadeTablesDither[level].planarAB);
        std::memset(gShadeTablesDither[level].planarCD, 0, sizeof gShadeTablesDither[level].planarCD);
    }
    screen->EndDraw();
    gShadeTablePairHook = &ShadeTablePair;
    RemapShadeTablesForScreen();
}

void FreeShadeTables()
{
    // A hook installed by someone else is left in place.
    if (gShadeTablePairHook == &ShadeTablePair)
        gShadeTablePairHook = nullptr;
    std::memset(gShadeTables, 0, sizeof gShadeTables);
    std::memset(gShadeTablesDither, 0, sizeof gShadeTablesDither);
}
