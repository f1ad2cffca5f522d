// Shared fixture of the tests that draw through the current context: a headless screen and
// a white 64 x 64 32-bit section made current, black on white.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/colour.h"
#include "framework/drawing_layer.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/window.h"

// A white 64 x 64 32-bit section selected into a memory context, made current, black on
// white. Needs the platform started; Close before the platform shuts down.
struct SectionCanvas {
    void Open()
    {
        dc = plat::CreateCompatibleDC(nullptr);
        plat::BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = kSize;
        bi.bmiHeader.biHeight = -kSize;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        section = plat::CreateDIBSection(dc, &bi, plat::DIB_RGB_COLORS, &bits);
        pixels = static_cast<uint32_t*>(bits);
        saved = plat::SelectObject(dc, section);
        Clear();
        SetCurrentDC(dc);
        SetForeColor(kColorBlack);
        SetBackColor(kColorWhite);
    }
    void Close()
    {
        SetCurrentDC(nullptr);
        plat::SelectObject(dc, saved);
        plat::DeleteObject(section);
        plat::DeleteDC(dc);
    }
    void Clear()
    {
        for (int i = 0; i < kSize * kSize; ++i) pixels[i] = kWhite;
    }
    uint32_t At(int x, int y) const { return pixels[y * kSize + x] & 0xFFFFFF; }

    static constexpr int kSize = 64;
    static constexpr uint32_t kWhite = 0xFFFFFF;
    plat::HDC dc = nullptr;
    plat::HBITMAP section = nullptr;
    plat::HGDIOBJ saved = nullptr;
    uint32_t* pixels = nullptr;
};

// Starts a headless screen and opens the canvas on it.
class SectionCanvasTest : public ::testing::Test, protected SectionCanvas {
protected:
    void SetUp() override
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {320, 200};
        ASSERT_TRUE(plat::Startup(options));
        Open();
    }
    void TearDown() override
    {
        ShutdownGraphics();
        Close();
        plat::Shutdown();
    }
};
