// Opaque handles the program holds. Each points at a record the platform layer owns;
// the program never looks inside. Null is "no object".
#pragma once

#include <cstdint>

namespace plat {

struct WindowRec;      // platform/window_internal.h
struct DeviceContext;  // platform/dc_internal.h
struct GdiObject;      // pens, brushes, bitmaps, regions, fonts, palettes: dc_internal.h
struct MenuRec;        // menus (a later step)
struct CursorRec;      // platform/cursor*.cpp

using HWND = WindowRec*;
using HDC = DeviceContext*;
using HGDIOBJ = GdiObject*;
using HPEN = GdiObject*;
using HBRUSH = GdiObject*;
using HBITMAP = GdiObject*;
using HRGN = GdiObject*;
using HFONT = GdiObject*;
using HPALETTE = GdiObject*;
using HMENU = MenuRec*;
using HCURSOR = CursorRec*;

// A colour as the program passes it: 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

// Message parameters are pointer-sized so that pointers travel in them on a 64-bit build.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

}  // namespace plat
