// Colour conversion tables of a screen and the fill words made from them.
#include "framework/colour_tables.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/app_palette.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/palette.h"

// These are borrowed: the code here reads through them and never frees them. DirectValue needs all
// three set at once.
const uint32_t* gRedPixelTable = nullptr;
const uint32_t* gGreenPixelTable = nullptr;
const uint32_t* gBluePixelTable = nullptr;

namespace {

// Either failure, of the allocation or of InitItems, comes back as null with nothing left
// allocated, so callers have one thing to test.
template <class T>
V_TypedArray<T>* MakeTable(int32_t count, int32_t growStep)
{
    auto* table = NewObject<V_TypedArray<T>>();
    if (!table) return nullptr;
    if (table->InitItems(count, growStep) != 0) {
        table->Destroy();
        return nullptr;
    }
    return table;
}

// Takes the pointer by reference to clear the owner's field too; a second call then finds null and
// does nothing.
template <class T>
void DestroyTable(V_TypedArray<T>*& table)
{
    if (table) table->Destroy();
    table = nullptr;
}

// Copied bytewise because p need not be aligned for a 32-bit read.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

}  // namespace

bool ChannelTablesAcceptable(const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                             int32_t bitsPerPixel)
{
    const uint32_t* tables[3] = {red, green, blue};
    uint32_t common[3];
    uint32_t used[3];
    for (int c = 0; c < 3; ++c) {
        // The AND starts from all ones and keeps the bits set in every entry; the OR starts from
        // zero and gathers the bits set in at least one.
        common[c] = 0xFFFFFFFFu;
        used[c] = 0;
        for (int v = 0; v < 256; ++v) {
            common[c] &= tables[c][v];
            used[c] |= tables[c][v];
        }
    }
    // Bits set whatever the colour must show up alike in all three tables; they are then taken out
    // before the overlap test. With 8 bits per channel the own bits may be 0xFF0000, 0xFF00 and
    // 0xFF, which share nothing. Palette indices usually fail here, as different channels reuse
    // the same index bits.
    if (common[0] != common[1] || common[0] != common[2]) return false;
    const uint32_t own[3] = {used[0] & ~common[0], used[1] & ~common[0], used[2] & ~common[0]};
    if ((own[0] & own[1]) || (own[0] & own[2]) || (own[1] & own[2])) return false;
    if (bitsPerPixel == 24 && ((used[0] | used[1] | used[2]) & 0xFF000000u)) return false;
    return true;
}

namespace {

// The high byte of each channel is the index, so {0xFFFF, 0x8000, 0} reads entries 255, 128 and 0.
// Bits common to the three tables survive the OR unchanged.
uint32_t DirectValue(const RGB48& color)
{
    if (!gRedPixelTable || !gGreenPixelTable || !gBluePixelTable) return 0;
    return gRedPixelTable[color.red >> 8] | gGreenPixelTable[color.green >> 8] |
           gBluePixelTable[color.blue >> 8];
}

// A palette of `count` entries each naming the system palette entry of its own index.
plat::HPALETTE MakeExplicitPalette(int32_t count)
{
    // Allocated as 64-bit words to align the header, and rounded up by one. For 16 entries that is
    // (8 + 64) / 8 + 1 = 10 words.
    std::vector<uint64_t> block((sizeof(plat::LOGPALETTE) + sizeof(plat::PALETTEENTRY) * count) /
                                    8 + 1);
    auto* pal = reinterpret_cast<plat::LOGPALETTE*>(block.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = static_cast<uint16_t>(count);
    // With PC_EXPLICIT the entry's low word is a hardware palette index, not a colour: its low
    // byte goes in the red field, its high byte in the green.
    for (int32_t i = 0; i < count; ++i)
        pal->palPalEntry[i] = {static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8), 0,
                               plat::PC_EXPLICIT};
    return plat::CreatePalette(pal);
}

// The pixel value the screen bitmap stores for a palette colour: drawn into the first
// four pixels of the first row, read back from the first.
uint16_t ProbePixel(const V_ColorSurface& s, plat::COLORREF color)
{
    // Needs a context and readable bits with one byte per pixel; the callers check this through
    // byteSection.
    for (int32_t x = 0; x < 4; ++x) plat::SetPixel(s.dc, x, 0, color);
    return s.bits[0];
}

ColorTableEntry NearestEntry(plat::HDC dc, plat::COLORREF color, uint16_t pixel)
{
    const plat::COLORREF c = plat::GetNearestColor(dc, color);
    return ColorTableEntry{plat::GetRValue(c), plat::GetGValue(c), plat::GetBValue(c), pixel};
}

}  // namespace

int32_t BuildDirectColorTables(V_ColorTables& tables, const V_ColorSurface& s)
{
    // Cleared first, so each early return of 0 leaves no stale reference. Nothing is destroyed
    // here.
    tables.redTable = tables.greenTable = tables.blueTable = nullptr;
    // Enough pixels to fill 32 bits, so that a learnt value is already a whole fill word; at 24
    // bits one pixel leaves the top byte over.
    int32_t perWord = 0;
    switch (s.bitsPerPixel) {
    case 4: perWord = 8; break;
    case 8: perWord = 4; break;
    case 16: perWord = 2; break;
    case 24:
    case 32: perWord = 1; break;
    default: return 0;
    }
    // Eight bytes are needed: the first word is drawn into and the second is a guard that must
    // stay zero.
    if (s.planes != 1 || !s.bits || !s.dc || s.rowBytes < 8) return 0;

    std::memset(s.bits, 0, 8);
    std::vector<uint32_t> learnt(3 * 256);
    for (int c = 0; c < 3; ++c) {
        for (int32_t v = 0; v < 256; ++v) {
            // A COLORREF keeps red in its low byte, so c = 0, 1, 2 gives pure red, green and blue:
            // v = 0x80 with c = 1 is 0x8000.
            const plat::COLORREF color = static_cast<plat::COLORREF>(v) << (8 * c);
            for (int32_t x = 0; x < perWord; ++x) plat::SetPixel(s.dc, x, 0, color);
            learnt[c * 256 + v] = ReadWord(s.bits);
        }
    }
    // A changed guard word means the pixels are not laid out as bitsPerPixel says, so nothing
    // learnt can be used.
    if (ReadWord(s.bits + 4) != 0) return 0;
    if (!ChannelTablesAcceptable(&learnt[0], &learnt[256], &learnt[512], s.bitsPerPixel))
        return 0;

    // All three tables are made before any is handed over, so the caller gets the full set or
    // none.
    V_TypedArray<uint32_t>* made[3] = {};
    for (int c = 0; c < 3; ++c) {
        made[c] = MakeTable<uint32_t>(256, 32);
        if (!made[c]) {
            for (auto*& t : made) DestroyTable(t);
            return 0;
        }
        std::memcpy(made[c]->Data(), &learnt[c * 256], 256 * sizeof(uint32_t));
    }
    tables.redTable = made[0];
    tables.greenTable = made[1];
    tables.blueTable = made[2];
    return 1;
}

// The answer 0 covers both finished palette tables and no tables at all; a caller tells them apart
// by inverseTable.
int32_t BuildColorTables(V_ColorTables& tables, const V_ColorSurface& s)
{
    if (BuildDirectColorTables(tables, s)) return 1;
    if (s.depth >= 9 || s.depth <= 0) return 0;

    tables.inverseTable = MakeTable<uint32_t>(kInverseTableSize, 32);
    tables.colorTable = MakeTable<ColorTableEntry>(256, 16);
    if (!tables.inverseTable || !tables.colorTable) {
        DestroyColorTables(tables);
        return 0;
    }
    // Begun only after the allocations have succeeded, so the early returns above never leave
    // drawing open; endDraw at the bottom is its pair.
    if (s.beginDraw) s.beginDraw(s.owner);

    const int32_t paletteCount = 1 << s.depth;
    plat::HPALETTE temporary = MakeExplicitPalette(paletteCount);
    int32_t made = 0;
    // made counts the entries stored. The table is later cut from 256 to that count, so
    // DitherPattern does not search unfilled entries.
    auto put = [&](const ColorTableEntry& e) { (void)tables.colorTable->SetItem(made++, e); };

    // Probing reads a pixel back as one byte, which works only on a single-plane 8-bit section
    // with accessible bits.
    const bool byteSection = s.bits && s.dc && s.planes == 1 && s.bitsPerPixel == 8 &&
                             s.rowBytes > 4;
    const bool sixteen = s.dc && plat::GetDeviceCaps(s.dc, plat::NUMCOLORS) == 16;
    if (byteSection && !sixteen) {
        // The cube as the application palette placed it; the screen's hardware palette is
        // the realised application palette, so its section shows those colours.
        BuildColorCube();
        plat::HPALETTE previous = nullptr;
        if (gAppPalette) {
            previous = plat::SelectPalette(s.dc, gAppPalette, false);
            plat::RealizePalette(s.dc);
            plat::PALETTEENTRY entries[256];
            const unsigned n = plat::GetPaletteEntries(gAppPalette, 0, 256, entries);
            std::vector<plat::RGBQUAD> quads(n);
            for (unsigned i = 0; i < n; ++i)
                quads[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
            // The bitmap's own colour table is filled from the application palette, so that an
            // index stored in the bitmap means the same colour in both. RGBQUAD runs blue, green,
            // red, the reverse of the palette entry.
            plat::SetDIBColorTable(s.dc, 0, n, quads.data());
        }
        // Table position i stands for palette index i + kCubePaletteBase; the pixel kept is the
        // one read back, not the index asked for.
        for (int32_t i = 0; i < kCubeSize; ++i) {
            const plat::COLORREF color = plat::PALETTEINDEX(static_cast<uint16_t>(i + kCubePaletteBase));
            put(NearestEntry(s.dc, color, ProbePixel(s, color)));
        }
        if (previous) plat::SelectPalette(s.dc, previous, true);
    } else if (byteSection && sixteen) {
        plat::HPALETTE previous = temporary ? plat::SelectPalette(s.dc, temporary, false) : nullptr;
        plat::RealizePalette(s.dc);
        for (int32_t i = 0; i < 16; ++i) {
            const plat::COLORREF color = plat::PALETTEINDEX(static_cast<uint16_t>(i));
            put(NearestEntry(s.dc, color, ProbePixel(s, color)));
        }
        if (previous) plat::SelectPalette(s.dc, previous, true);
    } else {
        // With no byte pixels to read back, the colours come from the display itself and each
        // index is taken as its own pixel value.
        plat::HDC display = plat::GetDC(nullptr);
        plat::HPALETTE previous =
            (display && temporary) ? plat::SelectPalette(display, temporary, false) : nullptr;
        if (display) plat::RealizePalette(display);
        for (int32_t i = 0; i < paletteCount; ++i)
            put(NearestEntry(display, plat::PALETTEINDEX(static_cast<uint16_t>(i)),
                             static_cast<uint16_t>(i)));
        if (previous) plat::SelectPalette(display, previous, true);
        if (display) plat::ReleaseDC(nullptr, display);
    }

    // GDI does not delete a palette while it is selected, so this waits until the branches have
    // put the previous one back.
    if (temporary) plat::DeleteObject(temporary);
    (void)tables.colorTable->SetCount(made);
    auto* inverse = static_cast<uint32_t*>(tables.inverseTable->Data());
    // Every cell starts as not computed; DitherPattern fills them on demand. The cells depend on
    // the colour table, so a new table needs a fresh cache.
    for (int32_t i = 0; i < kInverseTableSize; ++i) inverse[i] = kDitherNotComputed;
    if (s.endDraw) s.endDraw(s.owner);
    return 0;
}

// Overwriting the references frees nothing, so tables owned by the caller have to be destroyed
// beforehand or they leak.
int32_t ResetColorTables(V_ColorTables& tables, const V_ColorSurface& surface)
{
    tables = V_ColorTables{};
    return BuildColorTables(tables, surface);
}

void DestroyColorTables(V_ColorTables& tables)
{
    DestroyTable(tables.inverseTable);
    DestroyTable(tables.colorTable);
    DestroyTable(tables.redTable);
    DestroyTable(tables.greenTable);
    DestroyTable(tables.blueTable);
}

uint32_t DitherPattern(const V_ColorTables& tables, const RGB48& color)
{
    if (!tables.inverseTable) return DirectValue(color);

    const int32_t r = color.red >> 8;
    const int32_t g = color.green >> 8;
    const int32_t b = color.blue >> 8;
    // Each channel is rounded to one of 17 levels: 0 gives 0 and 255 gives (255 + 8) >> 4 = 16.
    // White has the highest key, 289 * 16 + 17 * 16 + 16 = 4912, the last cell of the cache.
    const int32_t key = 289 * ((r + 8) >> 4) + 17 * ((g + 8) >> 4) + ((b + 8) >> 4);
    auto* cache = static_cast<uint32_t*>(tables.inverseTable->Data());
    if (!cache || tables.inverseTable->Count() < kInverseTableSize) return 0;
    // A real cell equal to the marker would simply be worked out again at each call, with the same
    // result.
    if (cache[key] != kDitherNotComputed) return cache[key];

    // The search aims at the rounded level, not the exact colour, so colours sharing a key share
    // one cell whichever comes first. 255 becomes 256.
    const int32_t target[3] = {(r + 8) & 0xFFF0, (g + 8) & 0xFFF0, (b + 8) & 0xFFF0};
    int32_t aim[3] = {target[0], target[1], target[2]};
    const auto* entries =
        tables.colorTable ? static_cast<const ColorTableEntry*>(tables.colorTable->Data()) : nullptr;
    const int32_t count = entries ? tables.colorTable->Count() : 0;

    uint32_t result = 0;
    for (int cell = 0; cell < 4; ++cell) {
        int32_t best = 198000;
        int32_t chosen = -1;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t dR = entries[i].red - aim[0];
            const int32_t dG = entries[i].green - aim[1];
            const int32_t dB = entries[i].blue - aim[2];
            // Channel errors lose their low three bits, so a difference under 8 costs nothing by
            // itself. The other terms punish uneven errors, which shift the hue: being off by 16
            // in all channels costs 48, by 16 in red alone 16 + 64 + 16 = 96.
            const int32_t distance = (std::abs(dR) & ~7) + (std::abs(dG) & ~7) +
                                     (std::abs(dB) & ~7) + 4 * std::abs(dR - dG) +
                                     std::abs(dR - dB) + std::abs(dG - dB);
            // The strict comparison keeps the earliest entry when distances tie.
            if (distance < best) {
                best = distance;
                chosen = i;
            }
        }
        // An empty colour table chooses nothing: pixel 0, and the aim stays.
        uint32_t pixel = 0;
        if (chosen >= 0) {
            const ColorTableEntry& e = entries[chosen];
            // The error of this choice is carried into the next cell, so that the four pixels
            // average towards the target. With target 128 and a chosen 100, the next aim is 156;
            // if 200 is chosen then, the aim drops to 84.
            aim[0] = target[0] + aim[0] - e.red;
            aim[1] = target[1] + aim[1] - e.green;
            aim[2] = target[2] + aim[2] - e.blue;
            pixel = e.pixel & 0xFFu;
        }
        result = (result << 8) | pixel;
    }
    cache[key] = result;
    return result;
}

// b0 and b1 alternate through the lower 16 bits, b3 and b2 through the upper 16, each cut to the
// depth's bits. The cell 0x04030201 packs to 0x03040201 at depth 8, 0x34342121 at depth 4,
// 0xCCCC9999 at depth 2 and 0xAAAA5555 at depth 1.
uint32_t PackDitherCell(uint32_t cell, int32_t depth)
{
    const uint32_t b0 = cell & 0xFF;
    const uint32_t b1 = (cell >> 8) & 0xFF;
    const uint32_t b2 = (cell >> 16) & 0xFF;
    const uint32_t b3 = cell >> 24;
    uint32_t word = 0;
    switch (depth) {
    case 1:
        for (int k = 0; k < 8; ++k)
            word |= ((b0 & 1) << (2 * k)) | ((b1 & 1) << (2 * k + 1)) |
                    ((b3 & 1) << (16 + 2 * k)) | ((b2 & 1) << (17 + 2 * k));
        return word;
    case 2:
        for (int k = 0; k < 4; ++k)
            word |= ((b0 & 3) << (4 * k)) | ((b1 & 3) << (4 * k + 2)) |
                    ((b3 & 3) << (16 + 4 * k)) | ((b2 & 3) << (18 + 4 * k));
        return word;
    case 4: {
        const uint32_t low = ((b1 & 15) << 4) | (b0 & 15);
        const uint32_t high = ((b2 & 15) << 4) | (b3 & 15);
        return low | (low << 8) | (high << 16) | (high << 24);
    }
    case 8: return b0 | (b1 << 8) | (b3 << 16) | (b2 << 24);
    default: return cell;
    }
}

uint32_t PixelValue(const V_ColorTables& tables, int32_t depth, const RGB48& color)
{
    // The inverse table marks a palette screen. Without it the published direct values are used,
    // which already span the word and need no packing.
    if (!tables.inverseTable) return DirectValue(color);
    return PackDitherCell(DitherPattern(tables, color), depth);
}

uint32_t SolidFillValue(const V_ColorTables& tables, int32_t depth, const RGB48& color)
{
    if (!tables.inverseTable) return DirectValue(color);
    const uint32_t cell = DitherPattern(tables, color);
    // The top byte is the first pixel chosen, before any error was carried over, hence the closest
    // match.
    const uint32_t b3 = cell >> 24;
    switch (depth) {
    case 1: return b3 == 1 ? 0xFFFFFFFFu : 0;
    // The multiplier copies the pixel into each field of the word: at depth 2 the value 2 gives
    // 0xAAAAAAAA, at depth 8 the value 0x2A gives 0x2A2A2A2A.
    case 2: return (b3 & 3) * 0x55555555u;
    case 4: return (b3 & 15) * 0x11111111u;
    case 8: return b3 * 0x01010101u;
    default: return cell;
    }
}
