// Shared set-up of the offscreen, pixmap and port tests: a headless screen of a chosen
// depth (32 normally, 8 for the palette paths) with the application palette and the screen
// list, and small helpers to paint and compare pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "framework/app_palette.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "plat/window.h"

namespace offscreen_test {

inline void StartScreen(int32_t depth)
{
    if (plat::IsStarted())
        plat::Shutdown();
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {640, 480};
    options.screenDepth = depth;
    ASSERT_TRUE(plat::Startup(options));
    gGraphicsCaps.canBitBlt = true;
    gDirectDrawingAvailable = 0;
    if (depth <= 8)
        CreatePaletteWindow(nullptr);
    BuildScreenList();
}

inline void StopScreen()
{
    if (gPaneOffscreen != nullptr)
        gPaneOffscreen->Dispose();
    if (gPortOffscreen != nullptr)
        gPortOffscreen->Dispose();
    DisposeScreenList();
    DeletePalette();
    plat::Shutdown();
}

// A fixture per screen depth.
class ScreenTest : public ::testing::Test {
protected:
    explicit ScreenTest(int32_t depth = 32) : depth_(depth) {}
    void SetUp() override { StartScreen(depth_); }
    void TearDown() override { StopScreen(); }
    int32_t depth_;
};

class PaletteScreenTest : public ScreenTest {
protected:
    PaletteScreenTest() : ScreenTest(8) {}
};

// Owns an offscreen for a test's scope.
struct OffscreenOwner {
    V_Offscreen* p = nullptr;
    OffscreenOwner() : p(NewObject<V_Offscreen>()) {}
    ~OffscreenOwner()
    {
        if (p != nullptr)
            p->Dispose();
    }
    V_Offscreen* operator->() const { return p; }
    V_Offscreen* get() const { return p; }
    V_Offscreen* release()
    {
        V_Offscreen* q = p;
        p = nullptr;
        return q;
    }
};

// A colour whose channels survive a 32-bit pixel exactly (each channel an 8-bit value x 257).
constexpr RGB48 Exact(uint8_t r, uint8_t g, uint8_t b)
{
    return RGB48{static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                 static_cast<uint16_t>(b * 257)};
}

inline void Paint(V_Offscreen& o, int32_t w, int32_t h,
                  const std::function<RGB48(int32_t, int32_t)>& colorAt)
{
    o.Lock();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            o.SetPixel(x, y, colorAt(x, y));
    o.Unlock();
}

}  // namespace offscreen_test
