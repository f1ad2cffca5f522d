// Drawing ports: the base port, the drawing switches, palette-prepared device contexts and
// the block transfers every port copy goes through.
#include "framework/port.h"

#include "framework/app_palette.h"
#include "framework/drawing_layer.h"
#include "framework/display.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/palette.h"

// Prepares device contexts for drawing and copies pixels between them, with or without a mask.
// GetPortDC and CreatePortMemoryDC both go through PrepareContext, which selects the application
// palette and notes the one it replaced in file-level state that ReleasePortDC reads. V_Port keeps
// its own record of replaced objects instead, filled by SelectDrawingObjects and emptied by
// RestoreDrawingObjects, so those two calls belong in pairs. BlitMasked composes its picture off
// screen out of BlitRect calls and writes to the destination once, at the end.
int32_t gGdiOnly = 0;
int32_t gDrawingMetafile = 0;
int32_t gFlashGraphics = 0;
int32_t gDirectDrawingAvailable = 0;

namespace {

// What the last GetPortDC / CreatePortMemoryDC replaced; ReleasePortDC puts the palette
// back. One of each: a context must be released before the next is prepared.
plat::HPALETTE sKeptPalette = nullptr;
int32_t sKeptFillMode = 0;
int32_t sKeptMixMode = 0;

void PrepareContext(plat::HDC dc)
{
    // A null context returns before the kept palette is cleared, so a failed request does not lose
    // the palette of a context still in use.
    if (dc == nullptr)
        return;
    // A palette kept for an earlier context must never be put into this one.
    sKeptPalette = nullptr;
    if (gAppPalette != nullptr) {
        // Selected as a background palette (true), then realized, because selecting alone does not
        // map its colors to the device.
        sKeptPalette = plat::SelectPalette(dc, gAppPalette, true);
        plat::RealizePalette(dc);
    }
    sKeptFillMode = plat::SetPolyFillMode(dc, plat::WINDING);
    sKeptMixMode = plat::SetROP2(dc, plat::R2_COPYPEN);
}

}  // namespace

// ---- V_Port --------------------------------------------------------------------------------

int32_t V_Port::MakeCurrent() { return 0; }
int32_t V_Port::ReleaseCurrent() { return 0; }
// Answers the screen's depth, not the depth field that SetDepth stores.
int32_t V_Port::GetDepth() { return GetScreenDepth(); }
V_Array* V_Port::GetColorTable() { return nullptr; }
void V_Port::GetBounds(plat::Rect& out) { out = bounds; }
// The base port has no context to lend: it answers null and leaves the rectangle alone.
plat::HDC V_Port::AcquireDC(plat::Rect&) { return nullptr; }
void V_Port::ReleaseDC(plat::HDC) {}
int32_t V_Port::BeginDraw() { return 0; }
void V_Port::EndDraw() {}

int32_t V_Port::SetKind(int32_t newKind)
{
    kind = newKind;
    return kind;
}

// Without BitBlt support the stored depth is 0 whatever is asked: SetDepth(8) stores 8 or 0.
void V_Port::SetDepth(int32_t bits) { depth = gGraphicsCaps.canBitBlt ? bits : 0; }

void V_Port::SetPortRect(const plat::Rect& rect) { bounds = rect; }

// Needs dc set beforehand. A second call before RestoreDrawingObjects would save the stock objects
// over the caller's own.
void V_Port::SelectDrawingObjects()
{
    savedBrush = plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_BRUSH));
    savedPen = plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_PEN));
    savedFont = plat::SelectObject(dc, plat::GetStockObject(plat::SYSTEM_FONT));
    if (gAppPalette != nullptr) {
        savedPalette = plat::SelectPalette(dc, gAppPalette, false);
        plat::RealizePalette(dc);
    }
    // Only notes the current context; making another one current is left to the caller.
    savedCurrentDC = GetCurrentDC();
}

void V_Port::RestoreDrawingObjects()
{
    // The pen and brush this puts aside belong to the drawing layer (or are stock objects);
    // deleting them here would leave the layer holding dead handles.
    if (savedBrush != nullptr)
        plat::SelectObject(dc, savedBrush);
    if (savedPen != nullptr)
        plat::SelectObject(dc, savedPen);
    if (savedFont != nullptr)
        plat::SelectObject(dc, savedFont);
    // Goes back as a background palette, while SelectDrawingObjects selected the application's as
    // a foreground one.
    if (savedPalette != nullptr)
        plat::SelectPalette(dc, savedPalette, true);
    savedBrush = nullptr;
    savedPen = nullptr;
    savedFont = nullptr;
    savedPalette = nullptr;
    // The field is emptied before SetCurrentDC runs, so the port no longer holds the old context
    // during that call.
    const plat::HDC previous = savedCurrentDC;
    savedCurrentDC = nullptr;
    SetCurrentDC(previous);
}

// ---- Switches ------------------------------------------------------------------------------

int32_t SetGdiOnly(int32_t flag)
{
    // The old value is returned so that a caller can put the switch back afterwards.
    const int32_t previous = gGdiOnly;
    gGdiOnly = flag;
    return previous;
}

int32_t SetFlashGraphics(int32_t flag)
{
    const int32_t previous = gFlashGraphics;
    gFlashGraphics = flag;
    return previous;
}

int32_t GetFlashGraphics() { return gFlashGraphics; }
// Reports whether direct drawing is available, independent of the switch that SetFlashGraphics
// sets.
int32_t IsFlashGraphicsAvailable() { return gDirectDrawingAvailable; }

// ---- Device contexts -----------------------------------------------------------------------

plat::HDC GetPortDC(plat::HWND window)
{
    // A null window gives a context for the whole screen, which BlitMasked relies on.
    const plat::HDC dc = plat::GetDC(window);
    PrepareContext(dc);
    return dc;
}

plat::HDC CreatePortMemoryDC(plat::HDC reference)
{
    // A new memory context holds a one-pixel monochrome bitmap, so a real bitmap must be selected
    // before drawing. It is freed with DeleteDC, as BlitMasked does; ReleaseDC is for contexts
    // from GetDC.
    const plat::HDC dc = plat::CreateCompatibleDC(reference);
    PrepareContext(dc);
    return dc;
}

void ReleasePortDC(plat::HWND window, plat::HDC dc)
{
    if (dc == nullptr)
        return;
    if (sKeptPalette != nullptr) {
        // The palette has to go back while the context is still held, hence before ReleaseDC.
        plat::SelectPalette(dc, sKeptPalette, true);
        sKeptPalette = nullptr;
    }
    plat::ReleaseDC(window, dc);
}

// ---- Transfers -----------------------------------------------------------------------------

void BlitRect(plat::HDC source, plat::HDC destination, const plat::Rect& s, const plat::Rect& d,
              uint32_t rop)
{
    // Only sizes matter, not positions: 20 by 10 to 20 by 10 is a plain copy, 20 by 10 to 40 by 20
    // is stretched.
    if (s.Width() == d.Width() && s.Height() == d.Height()) {
        plat::BitBlt(destination, d.left, d.top, d.Width(), d.Height(), source, s.left, s.top,
                     rop);
        return;
    }
    // COLORONCOLOR drops surplus lines when shrinking instead of combining them, which keeps
    // colors unmixed. The destination's earlier mode is restored below.
    const int32_t previous = plat::SetStretchBltMode(destination, plat::COLORONCOLOR);
    plat::StretchBlt(destination, d.left, d.top, d.Width(), d.Height(), source, s.left, s.top,
                     s.Width(), s.Height(), rop);
    plat::SetStretchBltMode(destination, previous);
}

void BlitMasked(plat::HDC source, plat::HDC destination, plat::HDC mask,
                const plat::Rect& sourceRect, const plat::Rect& destinationRect,
                const plat::Rect& maskRect)
{
    const int32_t w = destinationRect.Width();
    const int32_t h = destinationRect.Height();
    const plat::Rect work{0, 0, w, h};

    const plat::HDC screen = GetPortDC(nullptr);
    const plat::HBITMAP a = plat::CreateCompatibleBitmap(screen, w, h);
    // Released before the memory contexts are prepared, because there is room for only one kept
    // palette.
    ReleasePortDC(nullptr, screen);

    const plat::HDC m1 = CreatePortMemoryDC(source);
    plat::HGDIOBJ oldA = nullptr;
    if (m1 != nullptr && a != nullptr) {
        oldA = plat::SelectObject(m1, a);
        // Any scaling happens here, so the later steps on the source work at destination size.
        BlitRect(source, m1, sourceRect, work, plat::SRCCOPY);
    }
    const plat::HDC m2 = CreatePortMemoryDC(destination);
    const plat::HBITMAP b = plat::CreateCompatibleBitmap(destination, w, h);
    plat::HGDIOBJ oldB = nullptr;
    if (m2 != nullptr && b != nullptr)
        oldB = plat::SelectObject(m2, b);

    // If anything could not be created or selected, the destination stays untouched and only the
    // cleanup runs.
    if (a != nullptr && b != nullptr && m1 != nullptr && m2 != nullptr && oldA != nullptr &&
        oldB != nullptr) {
        // Mask bits of 1 keep the background, bits of 0 show the source. With background 0x30 and
        // source 0x0C, mask 0xFF gives 0x30 OR 0 = 0x30, and mask 0 gives 0 OR 0x0C = 0x0C.
        BlitRect(destination, m2, destinationRect, work, plat::SRCCOPY);  // background
        BlitRect(mask, m2, maskRect, work, plat::SRCAND);          // background AND mask
        BlitRect(mask, m1, maskRect, work, plat::ROP_DSTANDNOTSRC);  // source AND NOT mask
        BlitRect(m1, m2, work, work, plat::SRCPAINT);
        BlitRect(m2, destination, work, destinationRect, plat::SRCCOPY);
    }

    if (m1 != nullptr) {
        // A bitmap cannot be deleted while selected into a context, so the old one goes back first
        // and the deletions come last.
        if (oldA != nullptr)
            plat::SelectObject(m1, oldA);
        plat::DeleteDC(m1);
    }
    if (m2 != nullptr) {
        if (oldB != nullptr)
            plat::SelectObject(m2, oldB);
        plat::DeleteDC(m2);
    }
    if (a != nullptr)
        plat::DeleteObject(a);
    if (b != nullptr)
        plat::DeleteObject(b);
}
