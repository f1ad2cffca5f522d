// RGB48: the program's colour value. Three 16-bit channels, of which only the high byte of
// each ever reaches the display: every conversion to pixels or GDI colours looks at
// channel >> 8. Colours read back from pixels carry the 8-bit value times 257; colours
// from stored colour tables, typed colour fields and the colour dialog carry it times 256.
#pragma once

#include <cstdint>

#include "plat/handles.h"

struct RGB48 {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    friend constexpr bool operator==(const RGB48&, const RGB48&) = default;
};
static_assert(sizeof(RGB48) == 6, "RGB48 is stored as three 16-bit channels");

constexpr RGB48 kColorBlack{0, 0, 0};
constexpr RGB48 kColorWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Every channel the same value (greys).
constexpr RGB48 GreyColor(uint16_t level) { return RGB48{level, level, level}; }

// The GDI form of a colour: the channels' high bytes as a palette-relative RGB
// (flag 0x02000000), so palette targets match it against their palette.
constexpr plat::COLORREF GdiColor(const RGB48& c)
{
    return 0x02000000u | plat::RGB(static_cast<uint8_t>(c.red >> 8),
                                   static_cast<uint8_t>(c.green >> 8),
                                   static_cast<uint8_t>(c.blue >> 8));
}

// A colour read back from a pixel: each 8-bit channel times 257 (0xAB -> 0xABAB).
constexpr RGB48 ColorFromPixel(plat::COLORREF c)
{
    return RGB48{static_cast<uint16_t>(plat::GetRValue(c) * 257),
                 static_cast<uint16_t>(plat::GetGValue(c) * 257),
                 static_cast<uint16_t>(plat::GetBValue(c) * 257)};
}

// A colour from a stored table, a system colour or the colour dialog: each 8-bit channel
// times 256 (0xAB -> 0xAB00).
constexpr RGB48 ColorFromStored(plat::COLORREF c)
{
    return RGB48{static_cast<uint16_t>(plat::GetRValue(c) << 8),
                 static_cast<uint16_t>(plat::GetGValue(c) << 8),
                 static_cast<uint16_t>(plat::GetBValue(c) << 8)};
}
