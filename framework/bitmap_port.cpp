// Bitmap ports: numbered bitmap images as copy sources, and picture ports that the picture
// export draws a view into.
#include "framework/bitmap_port.h"

#include <cstdlib>

#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/v_stream.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"

int32_t V_BitmapPort::Init(int32_t mode)
{
    hRes = vRes = kPortResolution;
    kind = kPortPicture;
    drawingMode = mode;
    return 0;
}

int32_t V_BitmapPort::LoadBitmapResource(int32_t identifier)
{
    if (bitmap != nullptr) {
        plat::DeleteObject(bitmap);
        bitmap = nullptr;
    }
    bitmap = plat::LoadBitmap(std::abs(identifier));
    return bitmap != nullptr ? 0 : -1;
}

void V_BitmapPort::GetBounds(plat::Rect& out)
{
    plat::BITMAP bm{};
    if (bitmap != nullptr && plat::GetObject(bitmap, sizeof bm, &bm) > 0)
        out = plat::Rect{0, 0, bm.bmWidth, bm.bmHeight};
    else
        out = bounds;
}

void V_BitmapPort::DrawBitmap(const plat::Rect& destination)
{
    const plat::HDC current = GetCurrentDC();
    if (bitmap == nullptr || current == nullptr)
        return;
    const plat::HDC memory = CreatePortMemoryDC(current);
    if (memory == nullptr)
        return;
    const plat::HGDIOBJ previous = plat::SelectObject(memory, bitmap);
    if (previous != nullptr) {
        plat::Rect source;
        GetBounds(source);
        BlitRect(memory, current, source, destination, plat::SRCCOPY);
        plat::SelectObject(memory, previous);
    }
    plat::DeleteDC(memory);
}

int32_t V_BitmapPort::WritePict(V_Stream& stream)
{
    for (int32_t i = 0; i < kPictHeaderBytes / 4; ++i) {
        uint32_t zero = 0;
        const int32_t r = stream.ReadWriteValue(&zero, kValueBig32);
        if (r != 0)
            return r;
    }
    return 0;
}

void V_BitmapPort::Destroy()
{
    if (bitmap != nullptr)
        plat::DeleteObject(bitmap);
    bitmap = nullptr;
    // Still current (a drawing that was never released): disposing it gives the pane
    // offscreen it put aside back.
    if (picture != nullptr)
        picture->Dispose();
    picture = nullptr;
    V_Port::Destroy();
}

// Drawing mode 0 draws through GDI into gPortOffscreen with the software rasteriser off;
// other modes draw into a fresh offscreen of the port's size, made the pane offscreen for
// the drawing. The pane offscreen it replaces is only put aside: a pane may be drawing into
// it, and its owners (the pop-up code, the splash, a print band) keep pointers to it. A port
// that cannot begin drawing changes nothing, so its caller can give up without restoring
// anything.
int32_t V_BitmapPort::MakeCurrent()
{
    if (drawingMode == kPictureDrawGdi) {
        if (bitmap == nullptr || gPortOffscreen == nullptr)
            return -1;
        savedGdiOnly = SetGdiOnly(1);
        gPortOffscreen->BeginDraw();
        madeCurrent = 1;
        return 0;
    }
    V_Offscreen* fresh = NewObject<V_Offscreen>();
    if (fresh == nullptr)
        return -1;
    const int32_t result = fresh->Create(bounds, depth, &kColorWhite);
    if (result != 0) {
        fresh->Dispose();
        return result;
    }
    // One picture at a time: the last drawing's goes when the next begins.
    if (picture != nullptr)
        picture->Dispose();
    picture = fresh;
    savedGdiOnly = gGdiOnly;
    (void)picture->MakeCurrent();
    madeCurrent = 1;
    return 0;
}

int32_t V_BitmapPort::ReleaseCurrent()
{
    if (madeCurrent == 0)
        return 0;
    madeCurrent = 0;
    // Branches as MakeCurrent did: any mode but GDI began a picture (a mode of the finishing
    // bit alone too), so that is what is ended.
    if (drawingMode != kPictureDrawGdi) {
        if (picture == nullptr)
            return 0;  // (cannot be: MakeCurrent succeeded)
        // The picture drawn is not copied anywhere: nothing of it outlives the export
        // header. The contexts are still taken and given back in the original order.
        plat::Rect unused;
        const plat::HDC pictureDC = picture->AcquireDC(unused);
        if (gPortOffscreen != nullptr) {
            const plat::HDC portDC = gPortOffscreen->AcquireDC(unused);
            gPortOffscreen->BeginDraw();
            gPortOffscreen->ReleaseDC(portDC);
            gPortOffscreen->EndDraw();
        }
        picture->ReleaseDC(pictureDC);
        // Ends the drawing and gives the pane offscreen put aside back, again the raster
        // target when its own drawing was under way.
        (void)picture->ReleaseCurrent();
    } else if (gPortOffscreen != nullptr) {
        gPortOffscreen->EndDraw();
    }
    SetGdiOnly(savedGdiOnly);
    return 0;
}

// ---- From a bitmap image ---------------------------------------------------------------------

int32_t V_Offscreen::CreateFromResource(int32_t identifier, int32_t newDepth)
{
    V_BitmapPort* port = NewObject<V_BitmapPort>();
    if (port == nullptr)
        return -1;
    if (port->LoadBitmapResource(identifier) != 0) {
        port->Destroy();
        return -1;
    }
    plat::Rect r;
    port->GetBounds(r);
    SetCursorKind(kCursorBusy);
    const int32_t result = Create(r, newDepth == 0 ? 1 : newDepth, nullptr);
    SetCursorKind(kCursorBusy);
    if (result == 0) {
        BeginDraw();
        port->DrawBitmap(r);
        EndDraw();
        SetCursorKind(kCursorBusy);
    }
    port->Destroy();
    return result;
}
