// The drawing layer's state and its GDI calls, fonts and graphics start-up.
#include "framework/drawing_layer.h"

#include <cstring>
#include <string>

#include "framework/app_palette.h"
#include "framework/cursor_kinds.h"
#include "framework/v_array.h"
#include "plat/bitmap.h"
#include "plat/font.h"
#include "plat/palette.h"
#include "plat/path.h"

// Keeps one current device context and, in the single state g, the pen, brush, pattern, colours
// and fonts used on it. Setters such as SetForeColor and SelectPattern write the wanted look into
// g, then RecreatePen and RecreateBrush select the existing GDI object again or replace it.
// SetCurrentDC has to come first, because setters and shape calls do nothing without a context.
// DrawingStateScope copies g and the context's own settings and puts both back at the end of a
// scope. InitGraphics prepares the display data, fonts and first pattern, and ShutdownGraphics
// frees the objects and resets g.
bool gMarqueePhase = false;

namespace {

// Pattern number n is at index n - 1, one byte for each of its 8 rows, so pattern 3 is the third
// entry.
constexpr uint8_t kPatternRows[5][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x00, 0x55, 0x00, 0x55, 0x00, 0x55, 0x00, 0x55},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

// One font of the list: the triple asked for and the font made for it.
struct FontEntry {
    // The triple is the search key of GetAppFont, which narrows the values to 16 bits when storing
    // but compares them with the full-width arguments, so face, size and style must fit an
    // int16_t.
    int16_t face;
    int16_t size;
    int16_t style;
    plat::HFONT font;
};

struct DrawingState {
    plat::HDC dc = nullptr;
    plat::LOGPEN pen{plat::PS_SOLID, {1, 1}, 0};
    plat::HPEN penObject = nullptr;      // made here, owned here
    int32_t penMode = 0;
    int32_t pattern = 0;                 // 0: none made yet
    plat::HBITMAP patternBitmap = nullptr;
    uint8_t dotRows[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    plat::HBRUSH brushObject = nullptr;  // made here, owned here
    // Bumped whenever penObject or brushObject is replaced: a saved state can tell whether
    // its object is still the layer's without comparing addresses that may be reused.
    uint64_t penGeneration = 0;
    uint64_t brushGeneration = 0;
    // The rows patternBitmap was made from (valid while it exists).
    uint8_t patternBitmapRows[8] = {};
    // What penObject and brushObject were made from (valid while they exist).
    plat::LOGPEN penMadeFrom{};
    // Tells which record describes brushObject: brushRows when true, brushColor when false.
    bool brushPatterned = false;
    uint8_t brushRows[8] = {};
    plat::COLORREF brushColor = 0;
    RGB48 fore = kColorBlack;
    RGB48 back = kColorWhite;
    V_TypedArray<FontEntry>* fonts = nullptr;
    // The last font GetAppFont returned. It borrows a handle owned by the list, so it must be
    // cleared whenever the list's fonts are deleted.
    FontEntry cached{-1, -1, -1, nullptr};
    bool fontFileAdded = false;
    std::string fontFilePath;
};

DrawingState g;

// The pen or brush the layer made serves again, selected anew, while it would be made
// the same: every BeginDraw selects stock objects and then sets black, and a walk frame
// would otherwise make and drop a pen and a brush each time.
bool PenStillFits()
{
    return g.penObject && g.penMadeFrom.lopnStyle == g.pen.lopnStyle &&
           g.penMadeFrom.lopnWidth.x == g.pen.lopnWidth.x && g.penMadeFrom.lopnWidth.y == g.pen.lopnWidth.y &&
           g.penMadeFrom.lopnColor == g.pen.lopnColor;
}

// A patterned brush is compared by its rows alone: a monochrome pattern takes its colours from the
// context's text and background colours when it paints, so a new fore colour needs no new brush. A
// solid brush carries its colour and is compared by that.
bool BrushStillFits()
{
    if (!g.brushObject) return false;
    if (g.patternBitmap) return g.brushPatterned && std::memcmp(g.brushRows, g.patternBitmapRows, 8) == 0;
    return !g.brushPatterned && g.brushColor == GdiColor(g.fore);
}

void RecreatePen()
{
    if (PenStillFits()) {
        // Selecting again is needed even for an unchanged pen, since the context may be a
        // different one or may hold a stock pen by now.
        plat::SelectObject(g.dc, g.penObject);
        return;
    }
    plat::HPEN pen = plat::CreatePenIndirect(&g.pen);
    // On failure the old pen, its record and its generation stay as they were, so the next call
    // tries again.
    if (!pen) return;
    // The new pen goes in before the old one is deleted, because GDI does not delete a pen that is
    // still selected into a context.
    plat::SelectObject(g.dc, pen);
    // Only the pen made here is deleted: the one a port selected stays the port's.
    if (g.penObject) plat::DeleteObject(g.penObject);
    g.penObject = pen;
    g.penMadeFrom = g.pen;
    ++g.penGeneration;
}

void RecreateBrush()
{
    if (BrushStillFits()) {
        plat::SelectObject(g.dc, g.brushObject);
        return;
    }
    plat::HPALETTE previous = nullptr;
    // The application palette is selected only while the brush is made; the context's earlier
    // palette goes back at the end, whether or not the brush could be made.
    if (gAppPalette) previous = plat::SelectPalette(g.dc, gAppPalette, false);
    const plat::COLORREF color = GdiColor(g.fore);
    plat::HBRUSH brush = g.patternBitmap ? plat::CreatePatternBrush(g.patternBitmap) : plat::CreateSolidBrush(color);
    if (brush) {
        plat::SelectObject(g.dc, brush);
        if (g.brushObject) plat::DeleteObject(g.brushObject);
        g.brushObject = brush;
        g.brushPatterned = g.patternBitmap != nullptr;
        if (g.brushPatterned) std::memcpy(g.brushRows, g.patternBitmapRows, 8);
        g.brushColor = color;
        ++g.brushGeneration;
    }
    if (previous) plat::SelectPalette(g.dc, previous, true);
}

// Makes patternBitmap from 8 rows (none for null), replacing the one there was.
void SetPatternBitmapRows(const uint8_t* rows)
{
    // The brush made from the old bitmap keeps working, as GDI brushes hold their own copy of the
    // pattern. Neither g.pattern nor the brush is updated here; callers do that afterwards.
    if (g.patternBitmap) plat::DeleteObject(g.patternBitmap);
    g.patternBitmap = nullptr;
    if (rows == nullptr) return;
    uint8_t padded[16] = {};  // rows padded to 16 bits
    // CreateBitmap expects each scan line to fill whole 16-bit words, so row i goes to byte 2 * i:
    // row 3 lands at offset 6 and offset 7 stays zero.
    for (int i = 0; i < 8; ++i) padded[2 * i] = rows[i];
    g.patternBitmap = plat::CreateBitmap(8, 8, 1, 1, padded);
    if (g.patternBitmap) std::memcpy(g.patternBitmapRows, rows, 8);
}

// The 8 x 8 monochrome bitmap of a pattern number; none for numbers without one.
void SetPatternBitmap(int32_t number)
{
    uint8_t rows[8];
    // The rows are read only when GetPatternRows filled them. An unknown number drops the bitmap,
    // and the next brush is then a solid one in the fore colour.
    SetPatternBitmapRows(GetPatternRows(number, rows) ? rows : nullptr);
}

const char* FaceName(int32_t face, uint8_t& charSet)
{
    charSet = plat::OEM_CHARSET;
    switch (face) {
    case 1:
    case 5:
    case 7: charSet = plat::ANSI_CHARSET; return "MS Sans Serif";
    case 2: return "VAzizir";
    case 3: return "Courier";
    case 4: return "VTimes";
    case 6: return "Chicago";
    case 125: return "BtnFnt";
    case 126: return "VertFnt";
    }
    charSet = plat::ANSI_CHARSET;
    // With a null face name CreateFont picks a font by the other attributes, so an unknown face
    // still yields a font.
    return nullptr;
}

bool MakeFontList()
{
    if (g.fonts) return true;
    auto* list = NewObject<V_TypedArray<FontEntry>>();
    if (!list) return false;
    // The list reaches g.fonts only after InitItems has returned 0, so GetAppFont never meets a
    // half-made one.
    if (list->InitItems(0, 4) != 0) {
        list->Destroy();
        return false;
    }
    g.fonts = list;
    return true;
}

void DestroyFontList()
{
    if (g.fonts) {
        for (int32_t i = 0; i < g.fonts->Count(); ++i) {
            // The list owns its fonts, so handles obtained earlier from GetAppFont are invalid
            // after this.
            const FontEntry e = g.fonts->Item(i);
            if (e.font) plat::DeleteObject(e.font);
        }
        g.fonts->Destroy();
        g.fonts = nullptr;
    }
    g.cached = FontEntry{-1, -1, -1, nullptr};
}

}  // namespace

// ---- Context and colour -------------------------------------------------------------------

void SetCurrentDC(plat::HDC dc) { g.dc = dc; }
plat::HDC GetCurrentDC() { return g.dc; }

// The colour reaches text, brush and pen together. g.fore must be set before RecreateBrush and
// g.pen.lopnColor before RecreatePen, since both read the wanted values from g. Without a context
// the colour is not even remembered.
void SetForeColor(const RGB48& color)
{
    if (!g.dc) return;
    g.fore = color;
    plat::SetTextColor(g.dc, GdiColor(color));
    RecreateBrush();
    g.pen.lopnColor = GdiColor(color);
    RecreatePen();
}

// No brush is remade: a solid one depends on the fore colour only, and a pattern brush picks up
// the context's background colour as it paints.
void SetBackColor(const RGB48& color)
{
    if (!g.dc) return;
    g.back = color;
    plat::SetBkColor(g.dc, GdiColor(color));
}

RGB48 GetForeColor() { return g.fore; }
RGB48 GetBackColor() { return g.back; }

void SetBackgroundMode(int32_t mode)
{
    if (!g.dc) return;
    plat::SetBkMode(g.dc, mode == kBackgroundTransparent ? plat::TRANSPARENT : plat::OPAQUE);
}

// ---- Pens and patterns --------------------------------------------------------------------

int32_t SetPenMode(int32_t mode)
{
    // The result is the context's previous raster operation, not the previous pen mode, so it must
    // not be passed back in here; SavePenMode and RestorePenMode are the pair for that.
    if (!g.dc) return 0;
    uint32_t style = plat::PS_SOLID;
    int mix = plat::R2_COPYPEN;
    switch (mode) {
    case 1:
    case 9: mix = plat::R2_NOTXORPEN; break;
    case 3: mix = plat::R2_MERGEPENNOT; break;
    case 8:
        style = plat::PS_DOT;
        // The phase is read only at this moment: after gMarqueePhase flips, SetPenMode(8) has to
        // be called again for the other mix to take effect.
        mix = gMarqueePhase ? plat::R2_NOTXORPEN : plat::R2_XORPEN;
        break;
    default: break;
    }
    g.penMode = mode;
    const int32_t previous = plat::SetROP2(g.dc, mix);
    // Most mode changes only alter the mix. Going from 1 to 3 keeps the solid pen, while going
    // from 1 to 8 needs a dotted one; the first call makes a pen in any case.
    if (style != g.pen.lopnStyle || !g.penObject) {
        g.pen.lopnStyle = style;
        RecreatePen();
    }
    return previous;
}

void SavePenMode(int32_t& out) { out = g.penMode; }
void RestorePenMode(int32_t in) { (void)SetPenMode(in); }

void SetPenSize(int32_t width, int32_t height)
{
    if (!g.dc) return;
    g.pen.lopnWidth = plat::Point{width, height};
    RecreatePen();
}

void SelectPattern(int32_t number)
{
    // A repeated number returns at once, without selecting the brush into the context again.
    if (!g.dc || number == g.pattern) return;
    SetPatternBitmap(number);
    g.pattern = number;
    RecreateBrush();
}

int32_t GetPattern() { return g.pattern; }

void MakeDotPattern(int32_t x, int32_t y)
{
    // The remainder of a negative number is negative in C++, hence the second step: x = -3 gives
    // -3, then 5, and 5 is the column. Rows count upwards from the bottom: y = 2 gives row 5, and
    // y = -1 gives row 0.
    const int32_t column = ((x % 8) + 8) % 8;
    const int32_t row = 7 - ((y % 8) + 8) % 8;
    std::memset(g.dotRows, 0xFF, sizeof g.dotRows);
    // Clears one bit and leaves the rest set: column 3 gives 0xF7.
    g.dotRows[row] = static_cast<uint8_t>(~(1u << column));
    // Forgets the selected number, since SelectPattern would otherwise skip a repeated one and
    // keep the old dot. The new dot shows only after the pattern is selected again.
    g.pattern = -1;
}

bool GetPatternRows(int32_t number, uint8_t rows[8])
{
    // When the number has no pattern the result is false and rows is left untouched.
    if (number >= 1 && number <= 5) {
        std::memcpy(rows, kPatternRows[number - 1], 8);
        return true;
    }
    if (number == kPatternDot) {
        std::memcpy(rows, g.dotRows, 8);
        return true;
    }
    return false;
}

void ResetPenAndPattern()
{
    // Pen size and colours are kept.
    SelectPattern(kPatternSolid);
    (void)SetPenMode(kPenModeNormal);
}

// ---- Shapes ---------------------------------------------------------------------------------

void MovePenTo(int32_t x, int32_t y)
{
    if (g.dc) plat::MoveToEx(g.dc, x, y, nullptr);
}

void DrawLineTo(int32_t x, int32_t y)
{
    if (g.dc) plat::LineTo(g.dc, x, y);
}

void FrameRectangle(const plat::Rect& r)
{
    if (!g.dc) return;
    plat::MoveToEx(g.dc, r.left, r.top, nullptr);
    // Right and bottom lie outside the rectangle, so {0, 0, 10, 5} is outlined from x 0 to 9 and y
    // 0 to 4. LineTo leaves out its end pixel, and each following line starts on it, so the four
    // lines close the frame.
    plat::LineTo(g.dc, r.right - 1, r.top);
    plat::LineTo(g.dc, r.right - 1, r.bottom - 1);
    plat::LineTo(g.dc, r.left, r.bottom - 1);
    plat::LineTo(g.dc, r.left, r.top);
}

void PaintRectangle(const plat::Rect& r)
{
    if (!g.dc) return;
    const plat::Point corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom},
                                    {r.left, r.bottom}};
    // The null pen suppresses the outline, so only the current brush paints, under the current
    // raster operation. Whatever pen was selected goes back afterwards, including one the layer
    // did not make.
    plat::HGDIOBJ previousPen = plat::SelectObject(g.dc, plat::GetStockObject(plat::NULL_PEN));
    const int previousFill = plat::SetPolyFillMode(g.dc, plat::WINDING);
    plat::Polygon(g.dc, corners, 4);
    if (previousFill) plat::SetPolyFillMode(g.dc, previousFill);
    if (previousPen) plat::SelectObject(g.dc, previousPen);
}

void FillRectangle(const plat::Rect& rect) { PaintRectangle(rect); }

// Paints stock white whatever the back colour is, and leaves the selected brush alone.
void EraseRectangle(const plat::Rect& rect)
{
    if (g.dc)
        plat::FillRect(g.dc, &rect,
                       static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
}

void DrawEllipse(const plat::Rect& r)
{
    if (g.dc) plat::Ellipse(g.dc, r.left, r.top, r.right, r.bottom);
}

// ---- Scoped drawing state ------------------------------------------------------------------

DrawingStateScope::DrawingStateScope() : dc_(g.dc)
{
    // With no context nothing is saved, and the destructor then only makes the current context
    // null again.
    if (!dc_) return;
    pen_ = g.pen;
    penMode_ = g.penMode;
    pattern_ = g.pattern;
    std::memcpy(dotRows_, g.dotRows, sizeof dotRows_);
    hasPatternBitmap_ = g.patternBitmap != nullptr;
    std::memcpy(patternBitmapRows_, g.patternBitmapRows, sizeof patternBitmapRows_);
    fore_ = g.fore;
    back_ = g.back;
    penGeneration_ = g.penGeneration;
    brushGeneration_ = g.brushGeneration;
    selectedPen_ = plat::GetCurrentObject(dc_, plat::OBJ_PEN);
    selectedBrush_ = plat::GetCurrentObject(dc_, plat::OBJ_BRUSH);
    // Remembers whether the selected pen was the layer's own. If so, the destructor selects the
    // layer's pen of that time, because the handle saved here may have been deleted by then.
    penWasLayers_ = selectedPen_ != nullptr && selectedPen_ == g.penObject;
    brushWasLayers_ = selectedBrush_ != nullptr && selectedBrush_ == g.brushObject;
    font_ = plat::GetCurrentObject(dc_, plat::OBJ_FONT);
    textColor_ = plat::GetTextColor(dc_);
    bkColor_ = plat::GetBkColor(dc_);
    bkMode_ = plat::GetBkMode(dc_);
    mix_ = plat::GetROP2(dc_);
    fillMode_ = plat::GetPolyFillMode(dc_);
    plat::GetCurrentPositionEx(dc_, &penPosition_);
    clip_ = plat::CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only when the context has a clip region. Otherwise clip_ becomes null,
    // and selecting null at the end removes any clipping set inside the scope.
    if (clip_ && plat::GetClipRgn(dc_, clip_) != 1) {
        plat::DeleteObject(clip_);
        clip_ = nullptr;
    }
}

DrawingStateScope::~DrawingStateScope()
{
    // Comes first because RecreatePen and RecreateBrush select into g.dc, which may have been
    // changed inside the scope.
    g.dc = dc_;
    if (!dc_) return;
    // The layer's own state first, so that objects made again are made as they were.
    g.pen = pen_;
    g.penMode = penMode_;
    g.pattern = pattern_;
    std::memcpy(g.dotRows, dotRows_, sizeof dotRows_);
    g.fore = fore_;
    g.back = back_;
    // The bitmap must be right before RecreateBrush runs, as that builds the brush from it. It is
    // remade only when its presence or its rows differ from the saved ones.
    if (hasPatternBitmap_ != (g.patternBitmap != nullptr) ||
        (hasPatternBitmap_ && std::memcmp(patternBitmapRows_, g.patternBitmapRows, 8) != 0))
        SetPatternBitmapRows(hasPatternBitmap_ ? patternBitmapRows_ : nullptr);
    // A pen or brush the layer replaced meanwhile is deleted: make one of the saved kind.
    if (g.penGeneration != penGeneration_) RecreatePen();
    if (g.brushGeneration != brushGeneration_) RecreateBrush();
    // Runs even after RecreatePen, which leaves the layer's pen selected although a foreign one
    // may have been in the context when the scope began.
    if (plat::HGDIOBJ pen = penWasLayers_ ? g.penObject : selectedPen_) plat::SelectObject(dc_, pen);
    if (plat::HGDIOBJ brush = brushWasLayers_ ? g.brushObject : selectedBrush_) plat::SelectObject(dc_, brush);
    if (font_) plat::SelectObject(dc_, font_);
    // The context's values are restored directly, not through SetForeColor, since they may differ
    // from the layer's colours.
    plat::SetTextColor(dc_, textColor_);
    plat::SetBkColor(dc_, bkColor_);
    plat::SetBkMode(dc_, bkMode_);
    plat::SetROP2(dc_, mix_);
    plat::SetPolyFillMode(dc_, fillMode_);
    plat::MoveToEx(dc_, penPosition_.x, penPosition_.y, nullptr);
    plat::SelectClipRgn(dc_, clip_);
    // SelectClipRgn works with a copy of the region, so this one can be deleted right after it.
    if (clip_) plat::DeleteObject(clip_);
}

// ---- Text and fonts -----------------------------------------------------------------------

void DrawTextAt(const char* text, int32_t first, int32_t count, plat::Point at)
{
    // Nothing checks the length of text: first + count must stay within it. No terminating zero is
    // needed.
    if (g.dc && text && count > 0) plat::TextOut(g.dc, at.x, at.y, text + first, count);
}

void DrawCharAt(char character, plat::Point at)
{
    if (g.dc) plat::TextOut(g.dc, at.x, at.y, &character, 1);
}

void DrawTextClipped(const char* text, int32_t first, int32_t count, const plat::Rect& rect)
{
    if (g.dc && text && count > 0)
        plat::ExtTextOut(g.dc, rect.left, rect.top, plat::ETO_CLIPPED, &rect, text + first,
                         count, nullptr);
}

int32_t TextWidth(const char* text, int32_t first, int32_t count)
{
    // 0 stands for empty text, a missing context and a failed measurement alike.
    if (!g.dc || !text || count <= 0) return 0;
    plat::Size size{};
    if (!plat::GetTextExtentPoint32(g.dc, text + first, count, &size)) return 0;
    return size.width;
}

plat::HFONT CreateAppFont(int32_t face, int32_t size, int32_t style)
{
    uint8_t charSet = plat::ANSI_CHARSET;
    const char* name = FaceName(face, charSet);
    // A negative height asks for the height of the characters rather than of the whole cell, in
    // logical units: size 12 passes -12. The caller owns the new font.
    return plat::CreateFont(-size, 0, 0, 0, (style & kStyleBold) ? plat::FW_BOLD : plat::FW_DONTCARE,
                            (style & kStyleItalic) ? 1 : 0, (style & kStyleUnderline) ? 1 : 0, 0,
                            charSet, 0, 0, 0, 0, name);
}

// Looks at the last font first, then through the list, and makes a font only when neither has the
// triple. The result stays the layer's, or the system's for kFaceSystem, so callers must not
// delete it.
plat::HFONT GetAppFont(int32_t face, int32_t size, int32_t style)
{
    if (face == kFaceSystem)
        return static_cast<plat::HFONT>(plat::GetStockObject(plat::SYSTEM_FONT));
    if (g.cached.font && g.cached.face == face && g.cached.size == size &&
        g.cached.style == style)
        return g.cached.font;
    if (!MakeFontList()) return nullptr;
    FontEntry found{static_cast<int16_t>(face), static_cast<int16_t>(size),
                    static_cast<int16_t>(style), nullptr};
    for (int32_t i = 0; i < g.fonts->Count(); ++i) {
        const FontEntry e = g.fonts->Item(i);
        if (e.face == face && e.size == size && e.style == style) {
            found.font = e.font;
            break;
        }
    }
    if (!found.font) {
        found.font = CreateAppFont(face, size, style);
        if (!found.font) return nullptr;
        // A font that could not be listed would have no owner, so it is deleted and the call
        // fails.
        if (g.fonts->AppendItem(found) < 0) {
            plat::DeleteObject(found.font);
            return nullptr;
        }
    }
    g.cached = found;
    return found.font;
}

// Returns the font that was selected before, for the caller to select again later; null means that
// no font was changed.
plat::HFONT SelectFont(int32_t face, int32_t size, int32_t style)
{
    if (!g.dc) return nullptr;
    plat::HFONT font = GetAppFont(face, size, style);
    if (!font) return nullptr;
    return static_cast<plat::HFONT>(plat::SelectObject(g.dc, font));
}

plat::HFONT SelectFontBy(int32_t face, int32_t size, int32_t style)
{
    return SelectFont(face, size, style);
}

void DeleteGdiObject(plat::HGDIOBJ object)
{
    if (object) plat::DeleteObject(object);
}

int32_t AppFontCount() { return g.fonts ? g.fonts->Count() : 0; }

// ---- The font file ------------------------------------------------------------------------

bool AddAppFont(plat::HINSTANCE)
{
    // The path is kept because RemoveAppFont must name the same file that was added.
    g.fontFilePath = plat::ProgramFolder() + kAppFontFile;
    g.fontFileAdded = plat::AddFontResource(g.fontFilePath.c_str()) > 0;
    // A failure here does not change the result: GetAppFont makes the list later if it is missing.
    MakeFontList();
    return g.fontFileAdded;
}

void RemoveAppFont()
{
    if (g.fontFileAdded) plat::RemoveFontResource(g.fontFilePath.c_str());
    g.fontFileAdded = false;
}

bool IsAppFontLoaded() { return g.fontFileAdded; }

// ---- Graphics start-up and shut-down ------------------------------------------------------

void InitGraphics(plat::HINSTANCE instance)
{
    plat::HDC screen = plat::GetDC(nullptr);
    // The screen context is only borrowed, so its fill mode and mix are noted here and put back
    // before it is released.
    const int previousFill = plat::SetPolyFillMode(screen, plat::WINDING);
    const int previousMix = plat::SetROP2(screen, plat::R2_COPYPEN);

    GraphicsCaps caps;
    caps.rasterCaps = plat::GetDeviceCaps(screen, plat::RASTERCAPS);
    caps.canBitBlt = (caps.rasterCaps & plat::RC_BITBLT) != 0;
    caps.isPalette = (caps.rasterCaps & plat::RC_PALETTE) != 0;
    caps.bitsPerPixel = plat::GetDeviceCaps(screen, plat::BITSPIXEL);
    caps.planes = plat::GetDeviceCaps(screen, plat::PLANES);
    caps.numColors = plat::GetDeviceCaps(screen, plat::NUMCOLORS);
    if (caps.isPalette) {
        caps.paletteSize = plat::GetDeviceCaps(screen, plat::SIZEPALETTE);
        caps.numReserved = plat::GetDeviceCaps(screen, plat::NUMRESERVED);
        caps.colorRes = plat::GetDeviceCaps(screen, plat::COLORRES);
    }
    if (previousFill) plat::SetPolyFillMode(screen, previousFill);
    if (previousMix) plat::SetROP2(screen, previousMix);
    plat::ReleaseDC(nullptr, screen);
    // Four planes of one bit are recorded as one plane of four bits; the depth is 4 either way.
    if (caps.planes == 4 && caps.bitsPerPixel == 1) {
        caps.planes = 1;
        caps.bitsPerPixel = 4;
    }
    caps.depth = caps.planes * caps.bitsPerPixel;
    gGraphicsCaps = caps;

    LoadAppCursors(instance);
    AddAppFont(instance);
    CreatePaletteWindow(instance);
    if (gInitPolygonPipelineHook) gInitPolygonPipelineHook();

    // The pattern is set without SelectPattern, which does nothing while no context is current.
    // The colour calls below return early in that case too, leaving the black on white that g
    // starts with.
    SetPatternBitmap(kPatternSolid);
    g.pattern = kPatternSolid;
    SetForeColor(kColorBlack);
    SetBackColor(kColorWhite);
    ArmTransferBusyCursor(true);
}

void ShutdownGraphics()
{
    ArmTransferBusyCursor(false);
    DestroyAppCursors();
    // Fonts go before RemoveAppFont, so that none made from the font file is still held when the
    // file is removed.
    DestroyFontList();
    RemoveAppFont();
    DeletePalette();
    if (gExitPolygonPipelineHook) gExitPolygonPipelineHook();
    if (g.patternBitmap) plat::DeleteObject(g.patternBitmap);
    g.patternBitmap = nullptr;
    // The pen and brush made here die with the layer (a context still holding them frees
    // them when it lets go).
    if (g.penObject) plat::DeleteObject(g.penObject);
    if (g.brushObject) plat::DeleteObject(g.brushObject);
    // The context is forgotten and the generation counters return to 0, so no DrawingStateScope
    // may still be open across this call: its saved counts would no longer mean anything.
    g = DrawingState{};
    gMarqueePhase = false;
    // What start-up learnt of the display goes too: a later start-up may meet another one.
    gGraphicsCaps = GraphicsCaps{};
}
