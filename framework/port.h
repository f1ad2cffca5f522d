// Drawing ports: the common base of everything the program draws into (windows, panes,
// offscreens, screens, printer pages, bitmap and picture ports), the program-wide drawing
// switches, device-context preparation with the application palette, and the two block
// transfers every port copy goes through.
//
// A port becomes the drawing target by beginning to draw: its outermost BeginDraw selects
// its drawing objects and makes its context current (framework/drawing_layer.h), and the
// matching EndDraw puts everything back. The drawing level counts the nesting.
#pragma once

#include <cstdint>

#include "framework/v_object.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Array;

// Port kinds. Callers compare against these values.
constexpr int32_t kPortOffscreen = -1;  // also screens and pixmaps
constexpr int32_t kPortWindow = -2;
constexpr int32_t kPortPane = -3;
constexpr int32_t kPortDialogPane = -4;
constexpr int32_t kPortPrinter = -5;
constexpr int32_t kPortPicture = -6;     // bitmap or picture port

// Dots per inch of every port.
constexpr int32_t kPortResolution = 72;

class V_Port : public V_Object {
public:
    // The current drawing target's own set-up; 0 here.
    virtual int32_t MakeCurrent();
    virtual int32_t ReleaseCurrent();
    // Bits per pixel; the screen's here.
    [[nodiscard]] virtual int32_t GetDepth();
    // None for every port the framework knows.
    [[nodiscard]] virtual V_Array* GetColorTable();
    // The port's rectangle in its own coordinates (right and bottom exclusive).
    virtual void GetBounds(plat::Rect& out);
    // The context to copy pixels from or to, with the bounds written to `out`; null when
    // the port has none (its pixels are then reached through GetPixel/SetPixel).
    virtual plat::HDC AcquireDC(plat::Rect& out);
    virtual void ReleaseDC(plat::HDC dc);
    virtual int32_t BeginDraw();
    virtual void EndDraw();

    int32_t SetKind(int32_t newKind);
    [[nodiscard]] int32_t GetKind() const { return kind; }
    // Stores `bits` when the display can copy bit blocks, else 0.
    void SetDepth(int32_t bits);
    // Sets the bounds, allocating nothing.
    void SetPortRect(const plat::Rect& rect);
    [[nodiscard]] int32_t DrawingLevel() const { return drawLevel; }
    [[nodiscard]] plat::HDC GetDC() const { return dc; }

    // Selects the stock black brush and pen, the system font and (when it exists) the
    // application palette into the port's context, keeping what they replace and the
    // current context. Always paired with RestoreDrawingObjects around one outermost
    // drawing level.
    void SelectDrawingObjects();
    // Reselects the kept objects and makes the kept context current again. Pens and
    // brushes left selected by drawing belong to the drawing layer, which deletes them
    // itself; they are only deselected here.
    void RestoreDrawingObjects();

protected:
    // Fields in the design's order; all zero is a port that has not been set up.
    plat::HDC dc = nullptr;              // drawn on while the port is begun
    plat::HGDIOBJ savedBrush = nullptr;  // selected before SelectDrawingObjects
    plat::HGDIOBJ savedPen = nullptr;
    plat::HDC savedCurrentDC = nullptr;  // gCurrentDC before the port became current
    plat::HGDIOBJ savedFont = nullptr;
    plat::HGDIOBJ savedBitmap = nullptr;  // offscreens: what the memory context held first
    plat::HPALETTE savedPalette = nullptr;
    int32_t kind = 0;                      // kPort...
    int32_t depth = 0;                     // requested bits per pixel; -1 the screen's
    plat::Rect bounds{};                   // an offscreen's: 0, 0, width, height
    int32_t hRes = 0;                      // kPortResolution once set up
    int32_t vRes = 0;
    int32_t drawLevel = 0;                 // nesting of BeginDraw (offscreens: and Lock)
};

// ---- Program-wide drawing switches --------------------------------------------------------

// Non-zero: the software rasteriser is not used, everything is drawn through GDI.
extern int32_t gGdiOnly;
// Non-zero while a metafile is being rendered: regions made meanwhile draw through GDI.
extern int32_t gDrawingMetafile;
// The "Flash Graphics" preference: draw with the span rasteriser into offscreens.
extern int32_t gFlashGraphics;
// 1 once an offscreen gave direct pixel access at a depth the span rasteriser supports;
// never cleared.
extern int32_t gDirectDrawingAvailable;

// Each answers the previous value, so a caller restores the switch by passing it back.
int32_t SetGdiOnly(int32_t flag);
int32_t SetFlashGraphics(int32_t flag);
[[nodiscard]] int32_t GetFlashGraphics();
[[nodiscard]] int32_t IsFlashGraphicsAvailable();

// ---- Device contexts prepared with the application palette ---------------------------------

// The window's context (the screen's for null) with the application palette selected as a
// background palette and realised, the WINDING fill mode and the R2_COPYPEN mix. The palette
// and modes replaced are kept in globals, overwritten by the next preparation: release a
// context before preparing another when its palette is to be restored.
[[nodiscard]] plat::HDC GetPortDC(plat::HWND window);
// A memory context compatible with `reference` (may be null), prepared the same way.
[[nodiscard]] plat::HDC CreatePortMemoryDC(plat::HDC reference);
// Reselects the palette kept by the last preparation (when one was kept) and releases the
// window's context.
void ReleasePortDC(plat::HWND window, plat::HDC dc);

// ---- Block transfers (rectangles: left, top, right, bottom) ---------------------------------

// One BitBlt when the rectangles have the same size, else a StretchBlt with the
// COLORONCOLOR stretch mode, the previous mode restored afterwards.
void BlitRect(plat::HDC source, plat::HDC destination, const plat::Rect& sourceRect,
              const plat::Rect& destinationRect, uint32_t rop);
// Copies the source where the mask is black and keeps the destination where it is white.
// Draws nothing when a temporary bitmap cannot be made.
void BlitMasked(plat::HDC source, plat::HDC destination, plat::HDC mask,
                const plat::Rect& sourceRect, const plat::Rect& destinationRect,
                const plat::Rect& maskRect);
