// Reading or writing an offscreen's pixels as device-independent rows needs its bitmap out
// of its memory context: the platform refuses rows of a bitmap selected into a context.
#pragma once

#include "framework/offscreen.h"
#include "plat/gdi.h"

// Takes an offscreen's bitmap out of its context for the object's life, and puts it back.
// The memory context's first bitmap, the stock 1 x 1 monochrome one, stands in meanwhile.
class V_SectionOut {
public:
    explicit V_SectionOut(V_Offscreen& offscreen) : offscreen_(offscreen)
    {
        plat::Rect unused;
        dc_ = offscreen_.AcquireDC(unused);
        (void)offscreen_.BeginDraw();
        if (dc_ != nullptr && offscreen_.GetBitmap() != nullptr)
            held_ = plat::SelectObject(dc_, plat::CreateBitmap(0, 0, 1, 1, nullptr));
    }
    ~V_SectionOut()
    {
        if (held_ != nullptr)
            plat::SelectObject(dc_, held_);
        offscreen_.EndDraw();
        offscreen_.ReleaseDC(dc_);
    }
    V_SectionOut(const V_SectionOut&) = delete;
    V_SectionOut& operator=(const V_SectionOut&) = delete;
    // Whether the bitmap is out (the rows may be read or written).
    [[nodiscard]] bool Taken() const { return held_ != nullptr; }
    [[nodiscard]] plat::HDC DC() const { return dc_; }

private:
    V_Offscreen& offscreen_;
    plat::HDC dc_ = nullptr;
    plat::HGDIOBJ held_ = nullptr;
};
