// Logical palettes. Targets of 8 bits or less match colours against their colour table;
// the 32-bit screen has no hardware palette, so selecting and realising are accepted and
// do nothing to its pixels.
#pragma once

#include "plat/handles.h"

#include <cstdint>

namespace plat {

constexpr uint8_t PC_RESERVED = 0x1, PC_EXPLICIT = 0x2, PC_NOCOLLAPSE = 0x4;

struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct LOGPALETTE {
    uint16_t palVersion;  // 0x300
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow
};

// Colour values that name a palette entry or ask for palette matching.
constexpr COLORREF PALETTEINDEX(uint16_t i) { return 0x01000000u | i; }
constexpr COLORREF PALETTERGB(uint8_t r, uint8_t g, uint8_t b)
{
    return 0x02000000u | RGB(r, g, b);
}

HPALETTE CreatePalette(const LOGPALETTE* palette);
// Selects the palette into the context; answers the previous one (the default palette at
// first). forceBackground is accepted and changes nothing.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, bool forceBackground);
// Answers the number of entries mapped into the system palette: 0 on the 32-bit screen.
unsigned RealizePalette(HDC hdc);
unsigned GetPaletteEntries(HPALETTE palette, unsigned start, unsigned count,
                           PALETTEENTRY* out);
unsigned SetPaletteEntries(HPALETTE palette, unsigned start, unsigned count,
                           const PALETTEENTRY* in);
// The index of the entry nearest to the colour (squared distance, first of equals).
unsigned GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
// The colour the context would draw for color: the nearest entry of its target's colour
// table for targets of 8 bits or less, the colour as the target stores it otherwise.
COLORREF GetNearestColor(HDC hdc, COLORREF color);
// The system palette on the 32-bit screen is empty: answers 0.
unsigned GetSystemPaletteEntries(HDC hdc, unsigned start, unsigned count, PALETTEENTRY* out);

}  // namespace plat
