// Logical palettes. There is no hardware palette: the screen is 32-bit, so realising maps
// nothing, and sections of 8 bits or less carry their own colour tables.
#include "dc_internal.h"

#include <memory>

namespace plat {

using namespace detail;

namespace {
// Packs red into bits 16-23, green into 8-15 and blue into 0-7, dropping peFlags: red 0x12, green
// 0x34, blue 0x56 give 0x123456.
uint32_t EntryRgb(const PALETTEENTRY& e)
{
    return (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
}
}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (!palette || palette->palNumEntries == 0) return nullptr;
    auto pal = std::make_unique<PaletteObject>();
    // The entries are copied, so the caller may free its LOGPALETTE afterwards.
    pal->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return RegisterPalette(pal.release());
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, bool /*forceBackground*/)
{
    if (!IsDC(hdc) || !AsPalette(palette)) return nullptr;
    GdiObject* old = hdc->palette;
    // Reselecting the current palette leaves its reference count alone.
    if (old == palette) return palette;
    // The context takes its reference to the new palette before giving up the one on the old.
    Retain(palette);
    hdc->palette = palette;
    Release(old);
    // Tested after the release: the caller gets null if the old handle no longer names a palette.
    return old && AsPalette(old) ? old : nullptr;
}

unsigned RealizePalette(HDC) { return 0; }

unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, PALETTEENTRY* out)
{
    const PaletteObject* pal = AsPalette(palette);
    if (!pal) return 0;
    const unsigned size = static_cast<unsigned>(pal->entries.size());
    // Without a buffer the answer is the palette's full size, whatever start and count say.
    if (!out) return size;
    if (start >= size) return 0;
    // start is below size here, so the unsigned subtraction cannot wrap; size 16, start 10, count
    // 20 copies 6.
    const unsigned n = std::min(count, size - start);
    for (unsigned i = 0; i < n; ++i) out[i] = pal->entries[start + i];
    return n;
}

unsigned SetPaletteEntries(HPALETTE palette, unsigned start, unsigned count, const PALETTEENTRY* in)
{
    PaletteObject* pal = AsPalette(palette);
    // Stock palettes are read-only.
    if (!pal || pal->stock || !in) return 0;
    const unsigned size = static_cast<unsigned>(pal->entries.size());
    if (start >= size) return 0;
    const unsigned n = std::min(count, size - start);
    for (unsigned i = 0; i < n; ++i) pal->entries[start + i] = in[i];
    return n;
}

unsigned GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    const PaletteObject* pal = AsPalette(palette);
    if (!pal || pal->entries.empty()) return 0xFFFFFFFFu;
    // Built in entry order, so the position found in the table is the palette index.
    std::vector<uint32_t> table;
    table.reserve(pal->entries.size());
    for (const PALETTEENTRY& e : pal->entries) table.push_back(EntryRgb(e));
    return NearestIndex(table.data(), static_cast<int32_t>(table.size()), SwapRB(color & 0xFFFFFF));
}

COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    if (!IsDC(hdc)) return CLR_INVALID;
    PrepareTarget(*hdc);
    const Surface& s = hdc->surface;
    if (!s.bits) return color & 0xFFFFFF;
    // Converting to the target's pixel value and back yields the colour it can actually hold.
    return SwapRB(ValueToRgb(s, ColorToValue(*hdc, s, color)));
}

// Answers no entries and leaves the buffer untouched.
unsigned GetSystemPaletteEntries(HDC, unsigned, unsigned, PALETTEENTRY*) { return 0; }

}  // namespace plat
