// Drawing through device contexts: contexts over the screen, a window, a bitmap section or
// a printer page; pens, brushes and stock objects; the drawing state; lines, polygons,
// rectangles, ellipses and pixels; clipping and region handles.
//
// Conventions every call follows:
// - Coordinates are logical: the context's device origin (a window's client area, a
//   bitmap's top-left pixel) is (0, 0). Rectangles are half-open: [left, right) x [top,
//   bottom).
// - Lines exclude their end point; polygon fills (and polygon regions) cover the pixels
//   whose top-left corner point lies inside the outline, with edges half-open, so a polygon
//   made of a rectangle's corners covers exactly that rectangle.
// - The binary mix (SetROP2) applies to pen and brush pixels alike, on the target's pixel
//   values; XOR and NOT-XOR drawing done twice restores every pixel exactly.
// - Pattern brushes are 8 x 8 bits aligned to the device origin: 0 bits are drawn in the
//   text colour, 1 bits in the background colour, whatever the background mode.
// - Colours are COLORREF 0x00BBGGRR. The flags 0x02000000 (palette-relative) and
//   0x01000000 (palette index in the low 16 bits) are honoured on palette targets.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/region.h"

#include <cstdint>

namespace plat {

// ---- Device contexts ------------------------------------------------------------------
// The whole screen (hwnd null) or a window's client area, clipped by windows above it.
HDC GetDC(HWND hwnd);
// The whole window, frame included.
HDC GetWindowDC(HWND hwnd);
// Releases a context from GetDC/GetWindowDC; 1 when released, 0 for another kind.
int ReleaseDC(HWND hwnd, HDC hdc);
// A memory context with a 1 x 1 monochrome bitmap selected; reference may be null.
HDC CreateCompatibleDC(HDC reference);
// Deletes a memory or printer-page context; selected objects stay alive (and are freed if
// their deletion was asked while selected). Returns true on success.
bool DeleteDC(HDC hdc);

// Device capability indexes and values.
constexpr int TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
              BITSPIXEL = 12, PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMFONTS = 22,
              NUMCOLORS = 24, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90,
              SIZEPALETTE = 104, NUMRESERVED = 106, COLORRES = 108;
constexpr int DT_RASDISPLAY = 1, DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 0x1, RC_BITMAP64 = 0x8, RC_DI_BITMAP = 0x80, RC_PALETTE = 0x100,
              RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800, RC_STRETCHDIB = 0x2000;
int GetDeviceCaps(HDC hdc, int index);
// Device to logical coordinates and back. Contexts map one to one (the device origin is
// the logical origin), so these copy the points; false for a bad context.
bool DPtoLP(HDC hdc, Point* points, int count);
bool LPtoDP(HDC hdc, Point* points, int count);

// ---- Objects ----------------------------------------------------------------------------
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
constexpr int BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_PATTERN = 3;
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
              BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6,
              BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11,
              ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14,
              DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17;

// Width 0 or 1 draws one pixel wide; PS_DOT alternates one pixel on, one off (the gaps are
// drawn in the background colour when the background mode is OPAQUE), and is always one
// pixel wide; PS_DASH draws like PS_DOT with runs of three. A wider solid pen draws each
// segment as a filled band of its width; where two bands of one call overlap, the binary
// mix applies twice.
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
// The top-left 8 x 8 pixels of a bitmap (any depth: pixels equal to white are 1 bits,
// others 0 bits; a monochrome bitmap's bits as they are). The brush keeps its own copy.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// Stock objects never die: DeleteObject on them does nothing.
HGDIOBJ GetStockObject(int index);
// Selects a pen, brush, font or bitmap into the context; answers the one it replaces (null
// on failure: a bitmap already selected elsewhere, or of a depth the context cannot take).
// Regions are copied into the clip region (the answer is then a region complexity code).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
// Deletes a pen, brush, bitmap, region, font or palette. An object still selected into a
// context is deleted when it is deselected (or its context deleted). Answers true.
bool DeleteObject(HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, int type);
constexpr int OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_PAL = 5, OBJ_FONT = 6, OBJ_BITMAP = 7,
              OBJ_REGION = 8;
// GetObject: see plat/bitmap.h for bitmaps (BITMAP, DIBSECTION); pens fill LOGPEN,
// brushes LOGBRUSH. Answers the bytes written, 0 on failure.
struct LOGPEN {
    uint32_t lopnStyle;
    Point lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    uint32_t lbStyle;
    COLORREF lbColor;
    uintptr_t lbHatch;
};
int GetObject(HGDIOBJ obj, int size, void* out);
HPEN CreatePenIndirect(const LOGPEN* pen);  // lopnWidth.x is the pen width
int GetObjectType(HGDIOBJ obj);

// ---- Drawing state ----------------------------------------------------------------------
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
              R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8,
              R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
              R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Each setter answers the previous value (0 / CLR_INVALID for a bad context or value).
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);

// ---- Shapes -----------------------------------------------------------------------------
bool MoveToEx(HDC hdc, int32_t x, int32_t y, Point* previous);
// Line from the current position to (x, y), end point excluded; (x, y) becomes current.
bool LineTo(HDC hdc, int32_t x, int32_t y);
bool GetCurrentPositionEx(HDC hdc, Point* pos);
// Segments between consecutive points, each excluding its end; the last point is not drawn.
bool Polyline(HDC hdc, const Point* points, int count);
// Filled with the brush by the fill mode, then outlined (closed) with the pen.
bool Polygon(HDC hdc, const Point* points, int count);
// Outline one pen width inside [left, right) x [top, bottom) and the inside filled with the
// brush; with the null pen the brush fills [left, right - 1) x [top, bottom - 1).
bool Rectangle(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The ellipse inscribed in [left, right) x [top, bottom): brush inside, pen outline.
bool Ellipse(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The rectangle filled with the brush as a plain copy, whatever the binary mix (as a
// pattern copy would); answers 1 / 0. Use Polygon or PaintRgn for mixed fills.
int FillRect(HDC hdc, const Rect* rect, HBRUSH brush);
// A one-pixel frame along the inside of the rectangle in the brush (plain copy).
int FrameRect(HDC hdc, const Rect* rect, HBRUSH brush);
// Inverts the pixels of the rectangle.
bool InvertRect(HDC hdc, const Rect* rect);
COLORREF SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF color);  // answers the colour set
COLORREF GetPixel(HDC hdc, int32_t x, int32_t y);  // CLR_INVALID outside the clip or target
// count pixels of row y from x, each as GetPixel answers it, read with one preparation of
// the context and a loop per pixel format (for loops over many pixels).
void GetPixelRow(HDC hdc, int32_t x, int32_t y, int32_t count, COLORREF* out);

// System colours (a fixed light scheme).
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5,
              COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
              COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
              COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
              COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20;
COLORREF GetSysColor(int index);
// The stock solid brush of a system colour (never deleted).
HBRUSH GetSysColorBrush(int index);
// FillRect with the system colour brush of index (the program passes index + 1 as the
// brush value in window classes; this call takes the plain index).
int FillRectWithSysColor(HDC hdc, const Rect* rect, int index);

// ---- Regions ----------------------------------------------------------------------------
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRectRgnIndirect(const Rect* rect);
HRGN CreatePolygonRgn(const Point* points, int count, int fillMode);
HRGN CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// dest = a op b (dest may be a or b); answers the complexity of the result or ERROR.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int op);
bool EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN rgn, int32_t dx, int32_t dy);
int GetRgnBox(HRGN rgn, Rect* box);
bool PtInRegion(HRGN rgn, int32_t x, int32_t y);
bool RectInRegion(HRGN rgn, const Rect* rect);
bool SetRectRgn(HRGN rgn, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);  // plain copy, like FillRect
bool PaintRgn(HDC hdc, HRGN rgn);  // the selected brush through the binary mix
// The region's boundary in the brush (plain copy): the region's pixels less the region
// shrunk by width horizontally and height vertically.
bool FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int32_t width, int32_t height);
bool InvertRgn(HDC hdc, HRGN rgn);
// The region value behind a handle (null when rgn is not a region).
const Region* RegionOf(HRGN rgn);

// Clipping (logical coordinates). A null region removes the clip region.
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int op);
int IntersectClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int ExcludeClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int GetClipBox(HDC hdc, Rect* box);
// Copies the clip region (logical coordinates) into rgn: 1, or 0 when the context has no
// clip region (rgn unchanged), -1 for a bad context or region.
int GetClipRgn(HDC hdc, HRGN rgn);

}  // namespace plat
