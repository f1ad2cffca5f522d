// The drawing layer: every GDI drawing call of the program goes through here, on one
// current device context, the way a port-based graphics library draws on its current
// port. Ports and panes make a context current; every routine below does nothing (and
// answers 0 or null) while no context is current.
//
// The layer owns the pen, the brush and the 8 x 8 pattern bitmap it creates: each is
// re-created when anything about it changes and the one it replaces is deleted. Pen, brush,
// colours, pattern and pen mode persist across changes of the current context; a port
// that makes a context current selects its own objects and sets what it needs.
//
// It also owns the program's fonts (a list of every face, size and style asked for, with a
// one-entry cache), the font file of the program's own faces, and graphics start-up and
// shut-down. Cursors: framework/cursor_kinds.h.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/display.h"
#include "framework/framework_hooks.h"
#include "plat/gdi.h"
#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/window.h"

// ---- Context and colour -------------------------------------------------------------------

void SetCurrentDC(plat::HDC dc);
[[nodiscard]] plat::HDC GetCurrentDC();
// Text colour, brush and pen colour from the colour.
void SetForeColor(const RGB48& color);
// Background of opaque text and of the 1 bits of patterns.
void SetBackColor(const RGB48& color);
[[nodiscard]] RGB48 GetForeColor();
[[nodiscard]] RGB48 GetBackColor();
// 5 = transparent, anything else = opaque.
constexpr int32_t kBackgroundTransparent = 5;
void SetBackgroundMode(int32_t mode);

// ---- Pens and patterns --------------------------------------------------------------------

// Pen modes: 1 and 9 solid not-XOR; 3 solid merge-not; 8 dotted, not-XOR while the
// marquee phase is set, else XOR; anything else (the program uses 2 and 7) solid copy.
constexpr int32_t kPenModeInvert = 1;
constexpr int32_t kPenModeCopy = 2;
constexpr int32_t kPenModeMergeNot = 3;
constexpr int32_t kPenModeNormal = 7;
constexpr int32_t kPenModeMarquee = 8;
constexpr int32_t kPenModeMarqueeSolid = 9;
// Answers the previous mix mode (R2_*). The pen is re-created only when its style changes.
int32_t SetPenMode(int32_t mode);
void SavePenMode(int32_t& out);
void RestorePenMode(int32_t in);
void SetPenSize(int32_t width, int32_t height);

// Patterns: 0 bits in the foreground colour, 1 bits in the background colour.
constexpr int32_t kPatternSolid = 1;       // 00 rows
constexpr int32_t kPatternLight = 2;       // FF 55 ...: a quarter foreground
constexpr int32_t kPatternHalf = 3;        // AA 55 ...: checkerboard
constexpr int32_t kPatternDark = 4;        // 00 55 ...: three quarters foreground
constexpr int32_t kPatternBackground = 5;  // FF rows
constexpr int32_t kPatternDot = 6;         // one foreground dot (MakeDotPattern)
// The same number again does nothing; other numbers than 1..6 give a solid brush.
void SelectPattern(int32_t number);
[[nodiscard]] int32_t GetPattern();
// Pattern 6 becomes all ones but bit (x mod 8) of row 7 - (y mod 8); the current pattern
// number becomes -1 so that the next SelectPattern (even of 6) makes the brush again.
void MakeDotPattern(int32_t x, int32_t y);
// The 8 rows of a pattern number as drawn (pattern 6 as last made); false for a number
// without a bitmap.
bool GetPatternRows(int32_t number, uint8_t rows[8]);
// SelectPattern(1) and SetPenMode(7).
void ResetPenAndPattern();
// The phase of the dotted rubber-band pen (flipped by SetMarqueePen, framework/device.h).
extern bool gMarqueePhase;

// ---- Shapes (rectangles: right and bottom exclusive) ---------------------------------------

void MovePenTo(int32_t x, int32_t y);
void DrawLineTo(int32_t x, int32_t y);
// Outline along (left, top) -> (right - 1, top) -> (right - 1, bottom - 1) ->
// (left, bottom - 1) -> (left, top).
void FrameRectangle(const plat::Rect& rect);
// The rectangle as a four-point polygon in the brush, no outline, winding fill.
void PaintRectangle(const plat::Rect& rect);
void FillRectangle(const plat::Rect& rect);
// Fills with the stock white brush.
void EraseRectangle(const plat::Rect& rect);
void DrawEllipse(const plat::Rect& rect);

// ---- Scoped drawing state ------------------------------------------------------------------

// Saves the current context and its drawing state when made, and puts them back when it
// goes out of scope (early returns included): the current context itself, the selected
// pen, brush and font, the layer's pen, pattern and colours, text and background colours,
// background mode, the mix (binary raster operation) and pen mode, the fill mode, the pen
// position and the clip region. Pens and brushes the layer made meanwhile are replaced by
// fresh ones of the saved kind (the layer deletes its own), so nothing saved can name a
// deleted object. Without a current context it restores only that there is none.
class DrawingStateScope {
public:
    DrawingStateScope();
    ~DrawingStateScope();
    DrawingStateScope(const DrawingStateScope&) = delete;
    DrawingStateScope& operator=(const DrawingStateScope&) = delete;

private:
    plat::HDC dc_ = nullptr;
    plat::LOGPEN pen_{};
    int32_t penMode_ = 0;
    int32_t pattern_ = 0;
    uint8_t dotRows_[8] = {};
    bool hasPatternBitmap_ = false;
    uint8_t patternBitmapRows_[8] = {};
    RGB48 fore_{};
    RGB48 back_{};
    uint64_t penGeneration_ = 0;
    uint64_t brushGeneration_ = 0;
    plat::HGDIOBJ selectedPen_ = nullptr;
    plat::HGDIOBJ selectedBrush_ = nullptr;
    bool penWasLayers_ = false;
    bool brushWasLayers_ = false;
    plat::HGDIOBJ font_ = nullptr;
    plat::COLORREF textColor_ = 0;
    plat::COLORREF bkColor_ = 0;
    int bkMode_ = 0;
    int mix_ = 0;
    int fillMode_ = 0;
    plat::Point penPosition_{};
    plat::HRGN clip_ = nullptr;  // null: the context had no clip region
};

// ---- Text and fonts -------------------------------------------------------------------------

void DrawTextAt(const char* text, int32_t first, int32_t count, plat::Point at);
void DrawCharAt(char character, plat::Point at);
void DrawTextClipped(const char* text, int32_t first, int32_t count, const plat::Rect& rect);
[[nodiscard]] int32_t TextWidth(const char* text, int32_t first, int32_t count);

// Face numbers.
constexpr int32_t kFaceSystem = 0;      // stock system font; size and style ignored
constexpr int32_t kFaceSans = 1;        // also 5 and 7: "MS Sans Serif"
constexpr int32_t kFaceAzizir = 2;      // "VAzizir"
constexpr int32_t kFaceCourier = 3;     // "Courier"
constexpr int32_t kFaceTimes = 4;       // "VTimes"
constexpr int32_t kFaceChicago = 6;     // "Chicago"
constexpr int32_t kFaceButtons = 125;   // "BtnFnt": the icon characters of button groups
constexpr int32_t kFaceVertical = 126;  // "VertFnt"
// Style bits.
constexpr int32_t kStyleBold = 1;
constexpr int32_t kStyleItalic = 2;
constexpr int32_t kStyleUnderline = 4;

// Selects the font into the current context; answers the font it replaces (null without a
// context, or when the font cannot be made: nothing is selected then).
plat::HFONT SelectFont(int32_t face, int32_t size, int32_t style);
plat::HFONT SelectFontBy(int32_t face, int32_t size, int32_t style);
// The font of a triple from the list (made and kept on first use); the stock system font
// for face 0. Null when it cannot be made (nothing is kept).
[[nodiscard]] plat::HFONT GetAppFont(int32_t face, int32_t size, int32_t style);
// A new font of the triple (the caller owns it).
[[nodiscard]] plat::HFONT CreateAppFont(int32_t face, int32_t size, int32_t style);
void DeleteGdiObject(plat::HGDIOBJ object);
// The number of fonts in the font list (tests and diagnostics).
[[nodiscard]] int32_t AppFontCount();

// ---- The font file ------------------------------------------------------------------------

// The program's own faces: "VUD.FON" beside the program.
constexpr const char* kAppFontFile = "VUD.FON";
// Adds the font file as a font resource and makes the font list; answers whether adding
// succeeded (start-up refuses to go on without it).
bool AddAppFont(plat::HINSTANCE instance);
void RemoveAppFont();
[[nodiscard]] bool IsAppFontLoaded();

// ---- Graphics start-up and shut-down ------------------------------------------------------


// The polygon pipeline starts and ends through gInitPolygonPipelineHook and
// gExitPolygonPipelineHook (framework/framework_hooks.h).

// Takes the screen's capabilities, loads the cursors, adds the font file, makes the
// application palette, starts the polygon pipeline, makes pattern 1, black on white, and
// arms the busy cursor of stream transfers (ArmTransferBusyCursor, cursor_kinds.h).
void InitGraphics(plat::HINSTANCE instance);
// Undoes InitGraphics.
void ShutdownGraphics();
