// V_BitmapPort: a port that holds a bitmap handle. Loaded from a numbered bitmap image it is
// the source from which splash and palette pictures become offscreens
// (V_Offscreen::CreateFromResource); set up as a picture port it is the target the picture
// export and the clipboard picture code draw a view into. A bitmap port lives for one use:
// made zero-filled, loaded or set up, used, destroyed.
#pragma once

#include <cstdint>

#include "framework/port.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Offscreen;
class V_Stream;

// Picture-port drawing modes.
constexpr int32_t kPictureDrawGdi = 0;            // draw through GDI into gPortOffscreen
constexpr int32_t kPictureDrawOffscreen = 0x1;    // draw into a fresh pane offscreen
constexpr int32_t kPictureDrawFinishPane = 0x2;   // with bit 0: the pane offscreen's
                                                  // finishing step first (empty)
// Bytes of the picture export header (all zero; no picture data follows).
constexpr int32_t kPictHeaderBytes = 512;

class V_BitmapPort : public V_Port {
public:
    // Picture port: resolution 72 x 72, kind kPortPicture, the drawing mode kept. Depth and
    // bounds come from SetDepth and SetPortRect. Answers 0.
    int32_t Init(int32_t drawingMode);
    // Loads the bitmap image numbered |identifier|; 0, or -1 when there is none.
    [[nodiscard]] int32_t LoadBitmapResource(int32_t identifier);
    // 0 with a bitmap, else -1.
    [[nodiscard]] int32_t CheckBitmap() const { return bitmap != nullptr ? 0 : -1; }
    // Copies the bitmap (stretched when the sizes differ) into the rectangle of the current
    // context (framework/drawing_layer.h); nothing without a bitmap or a current context.
    void DrawBitmap(const plat::Rect& destination);
    // Writes the picture header: 512 zero bytes. Answers 0 or the stream's code.
    [[nodiscard]] int32_t WritePict(V_Stream& stream);
    // Deletes the bitmap and frees the port.
    void Destroy() override;

    // Picture ports: make the port the drawing target / release it (see bitmap_port.cpp).
    // An offscreen mode draws into a fresh offscreen made gPaneOffscreen for the drawing;
    // the pane offscreen it replaces is put aside and given back, unchanged, on release.
    int32_t MakeCurrent() override;
    int32_t ReleaseCurrent() override;
    // With a bitmap: 0, 0, its width and height; otherwise the port's bounds.
    void GetBounds(plat::Rect& out) override;

    [[nodiscard]] plat::HBITMAP GetBitmap() const { return bitmap; }
    [[nodiscard]] int32_t DrawingMode() const { return drawingMode; }
    // The offscreen the last drawing of an offscreen mode went into, kept (and owned) until
    // the next MakeCurrent or Destroy; null before the first or in mode kPictureDrawGdi.
    [[nodiscard]] V_Offscreen* GetPicture() const { return picture; }

private:
    plat::HBITMAP bitmap = nullptr;
    int32_t drawingMode = 0;
    // The GDI-only switch kept by MakeCurrent, put back by ReleaseCurrent.
    int32_t savedGdiOnly = 0;
    // MakeCurrent succeeded, so ReleaseCurrent has something to end.
    int32_t madeCurrent = 0;
    // Owned; see GetPicture.
    V_Offscreen* picture = nullptr;
};
