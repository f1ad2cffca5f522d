// What the drawing layer shares with the rest of the platform layer: the object records
// behind GDI handles, the device context's drawing state, and the calls the window
// manager (screen-area contexts) and the text renderer (glyph coverage masks) build on.
// Not for the program: it only sees handle values.
#pragma once

#include "bitmap_internal.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/palette.h"
#include "plat/region.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace plat {

enum class GdiKind { Pen, Brush, Bitmap, Region, Font, Palette };

// Base of every object a GDI handle points at. Objects selected into contexts are counted;
// DeleteObject of a selected object only marks it, and the last deselection deletes it.
// Every object enters the list of live handles when made and leaves it when destroyed,
// so handle checks work for objects made anywhere in the layer (fonts included).
struct GdiObject {
    explicit GdiObject(GdiKind k);
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    virtual ~GdiObject();
    // GetObject for kinds the drawing layer does not describe itself (fonts answer their
    // LOGFONT): the bytes written to out (at most size), or the size needed when out is
    // null; 0 when the object has nothing to say.
    virtual int Describe(int /*size*/, void* /*out*/) const { return 0; }
    GdiKind kind;
    bool stock = false;          // never deleted
    int32_t selectCount = 0;     // contexts that have it selected
    bool deletePending = false;  // DeleteObject came while selected
};

struct PenObject final : GdiObject {
    PenObject() : GdiObject(GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct BrushObject final : GdiObject {
    BrushObject() : GdiObject(GdiKind::Brush) {}
    int style = BS_SOLID;
    COLORREF color = 0;
    uint8_t pattern[8] = {};  // BS_PATTERN: rows top-down, bit 7 the leftmost pixel
};

struct BitmapObject final : GdiObject {
    BitmapObject() : GdiObject(GdiKind::Bitmap) {}
    detail::Surface surface;       // points into pixels and colors
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> colors;  // 0x00RRGGBB, 2^bpp entries for bpp <= 8
    bool section = false;          // made by CreateDIBSection (GetObject answers DIBSECTION)
    DeviceContext* selectedInto = nullptr;
    // Points surface at pixels/colors after either changed.
    void Rebind();
};

struct RegionObject final : GdiObject {
    RegionObject() : GdiObject(GdiKind::Region) {}
    Region region;
};

struct PaletteObject final : GdiObject {
    PaletteObject() : GdiObject(GdiKind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

enum class DcKind {
    Screen,  // the screen or a part of it: GetDC, GetWindowDC, BeginPaint
    Memory,  // CreateCompatibleDC: draws into the selected bitmap
    Page,    // a printer page: a 32-bit section the print path hands on
};

// The drawing state of one context. Coordinates: logical = device; the device origin sits
// at `origin` on the target surface (a window's client area on the screen; 0, 0 for
// bitmaps and pages).
struct DeviceContext {
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;                // GetDC/GetWindowDC: the window released with it
    detail::Surface surface;            // the target; screen contexts re-read it per call
    Point origin{};
    Region visible;                     // surface coordinates: where drawing may reach
    bool hasClip = false;
    Region clip;                        // the clip region in device coordinates
    Region effective;                   // visible ∩ clip, in surface coordinates
    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
    GdiObject* font = nullptr;
    GdiObject* bitmap = nullptr;        // memory contexts
    GdiObject* palette = nullptr;
    COLORREF textColor = 0;             // black
    COLORREF bkColor = 0xFFFFFF;        // white
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    Point pos{};                        // current position (MoveToEx / LineTo)
    int dpi = 96;                       // LOGPIXELSX/Y: 96 for screen and bitmaps
    BitmapObject* page = nullptr;       // Page contexts: the page section (owned)
    int technology = -1;                // Page contexts: TECHNOLOGY when not -1 (a test setting)
    Size infoPage{};                    // Information contexts of a printer: the page's size (no pixels)
    std::shared_ptr<void> job;          // Page contexts of a printer: the print job (print.cpp)
};

// ---- Seam with the window manager ---------------------------------------------------------
// A context over a part of the screen: device origin at originOnScreen, drawing limited to
// clipOnScreen (screen coordinates). Drawing marks the touched screen area dirty.
// Released with ReleaseDC(null, hdc) or DeleteDC.
HDC CreateScreenAreaDC(Point originOnScreen, const Region& clipOnScreen);
// Replaces the clip of a screen-area context (e.g. after windows moved); screen coordinates.
void SetScreenAreaVisible(HDC hdc, const Region& clipOnScreen);

// ---- For the print path -------------------------------------------------------------------
// A printer page: a white 32-bit section of the page's pixel size at dpi dots per inch;
// GetDeviceCaps answers DT_RASPRINTER, the size and the resolution. Deleted with DeleteDC.
HDC CreatePageDC(Size pagePx, int dpi);
// The page's pixels (null when hdc is not a page context); valid until DeleteDC.
const detail::Surface* PageSurface(HDC hdc);
// Notes a line of text drawn on a printer page whose job is open: the text (program
// text), its left edge and baseline in page pixels and its font's character height. EndPage
// lays the page's lines over its picture as text a reader of the PDF can find, so a
// printed report can be searched and copied. Other contexts: nothing.
void NotePageText(DeviceContext& dc, int32_t x, int32_t baseline, int32_t charHeight, std::string_view text);

// ---- Seam with the text renderer ----------------------------------------------------------
// Draws a glyph coverage mask (0..255, >= 128 is ink, no blending) with its top-left at
// logical (x, y) in color, through the context's clip and binary mix, so text drawn with
// XOR mixes stays reversible.
void DrawCoverageMask(DeviceContext& dc, int32_t x, int32_t y, const uint8_t* mask,
                      int32_t width, int32_t height, int32_t pitch, COLORREF color);
// Fills a logical rectangle in color; with useMix false as a plain copy (opaque text
// backgrounds), otherwise through the context's binary mix.
void FillSolidRect(DeviceContext& dc, const Rect& r, COLORREF color, bool useMix);
// The font stock objects (SYSTEM_FONT, ANSI_VAR_FONT, ...). Declared here, defined by the
// text renderer (font*.cpp); GetStockObject forwards the font indexes to it.
HFONT GetStockFontObject(int stockIndex);

// ---- Within the drawing layer -------------------------------------------------------------
namespace detail {
// Re-reads the screen surface for screen contexts; false when there is nothing to draw on.
bool PrepareTarget(DeviceContext& dc);
// Recomputes dc.effective from visible and clip.
void UpdateEffectiveClip(DeviceContext& dc);
// Marks a surface-coordinate rectangle dirty when dc draws on the screen.
void NoteDrawn(DeviceContext& dc, const Rect& surfaceRect);
// The pixel value dc draws for a colour (palette flags honoured).
uint32_t ColorToValue(const DeviceContext& dc, const Surface& s, COLORREF color);
// Selection bookkeeping: take one reference / drop one (deleting a pending object).
void Retain(GdiObject* obj);
void Release(GdiObject* obj);
// Checked casts from handles (null when the handle is not of the kind).
PenObject* AsPen(HGDIOBJ h);
BrushObject* AsBrush(HGDIOBJ h);
BitmapObject* AsBitmap(HGDIOBJ h);
RegionObject* AsRegion(HGDIOBJ h);
PaletteObject* AsPalette(HGDIOBJ h);
bool IsDC(HDC hdc);
// Adds a new object to the list of live handles and answers it.
PaletteObject* RegisterPalette(PaletteObject* obj);
RegionObject* NewRegionObject(Region r);
// The stock 1 x 1 monochrome bitmap every new memory context starts with.
BitmapObject* StockMonoBitmap();
// A zero-filled bitmap of the given depth (for 8 bits or less with a grey-ramp colour
// table the caller may replace, then Rebind). Null when memory runs out or the size is
// absurd.
BitmapObject* NewBitmap(int32_t width, int32_t height, int32_t bpp, bool mono, bool section);
}  // namespace detail

}  // namespace plat
