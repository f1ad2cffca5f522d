// The alert icons and the program's own: their pictures and how DrawIcon puts them on a
// context.
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/icons.h"
#include "plat/window.h"  // the handle types must agree

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace plat;

TEST(Icon, TheAlertIconsAndTheProgramsOwnHaveTheirColours)
{
    struct Case {
        int id;
        uint32_t mainColour;  // ARGB
    };
    // Matching is exact on all 32 bits, so the FF alpha byte counts: a pixel of the same colour
    // with another alpha is not counted.
    const Case cases[] = {{IDI_INFORMATION, 0xFF1050D0u}, {IDI_EXCLAMATION, 0xFFFFE000u},
                          {IDI_HAND, 0xFFE01010u}, {IDI_QUESTION, 0xFF1050D0u},
                          {IDI_APPLICATION, 0xFF30A030u}};
    // Holds the earlier pictures, so each icon is compared with all before it; information and
    // question share a main colour and must still differ.
    std::vector<std::vector<uint32_t>> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HICON icon = LoadIcon(nullptr, c.id);
        ASSERT_TRUE(icon);
        EXPECT_EQ(LoadIcon(nullptr, c.id), icon);
        IconImage img;
        ASSERT_TRUE(GetIconImage(icon, &img));
        ASSERT_EQ(img.size, (Size{32, 32}));
        ASSERT_EQ(img.argb.size(), 32u * 32u);
        int main = 0, clear = 0, black = 0;
        // The three counts are of 1024 pixels; clear means the whole value is zero, not just its
        // alpha.
        for (uint32_t px : img.argb) {
            main += px == c.mainColour;
            clear += px == 0;
            black += px == 0xFF000000u;
        }
        EXPECT_GT(main, 200);
        EXPECT_GT(clear, 100);
        EXPECT_GT(black, 20);
        for (const auto& other : seen) EXPECT_NE(other, img.argb);
        seen.push_back(img.argb);
    }
    // Any non-null instance will do: IDI_HAND loads with a null one above, so the instance alone
    // causes the refusal.
    const int program = 1;
    EXPECT_FALSE(LoadIcon(&program, IDI_HAND));
    EXPECT_FALSE(LoadIcon(nullptr, 32511));
    EXPECT_FALSE(GetIconImage(nullptr, nullptr));
    IconImage img;
    // A valid address that is no icon handle: both calls must refuse it, not only null.
    int notAnIcon = 0;
    EXPECT_FALSE(GetIconImage(&notAnIcon, &img));
    EXPECT_FALSE(DestroyIcon(&notAnIcon));
}

TEST(Icon, DrawIconCopiesOpaquePixelsAndLeavesClearOnes)
{
    BITMAPINFO info{};
    // The negative height puts the top row first, and 32-bit rows need no padding, so pixel (x, y)
    // is bits[y * 48 + x].
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 48, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_TRUE(bm);
    auto* bits = static_cast<uint32_t*>(p);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    std::mt19937 rng(3);
    for (int i = 0; i < 48 * 40; ++i) bits[i] = rng() & 0xFFFFFF;
    const std::vector<uint32_t> before(bits, bits + 48 * 40);
    SetROP2(dc, R2_XORPEN);  // an icon is copied whatever the mix

    HICON icon = LoadIcon(nullptr, IDI_EXCLAMATION);
    IconImage img;
    GetIconImage(icon, &img);
    // Icon rows 4 to 31 land on rows 0 to 27, columns 10 to 41.
    const int ox = 10, oy = -4;  // partly off the top edge
    ASSERT_TRUE(DrawIcon(dc, ox, oy, icon));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const int ix = x - ox, iy = y - oy;
            // Pixel (10, 0) gives ix 0, iy 4, hence index 128; outside the icon, 0 stands for
            // clear.
            const uint32_t src = (ix >= 0 && iy >= 0 && ix < 32 && iy < 32) ? img.argb[static_cast<size_t>(iy * 32 + ix)] : 0;
            const uint32_t expect = (src >> 24) ? (src & 0xFFFFFF) : before[static_cast<size_t>(y * 48 + x)];
            ASSERT_EQ(bits[y * 48 + x] & 0xFFFFFF, expect) << x << "," << y;
        }
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);
    EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
    EXPECT_FALSE(DrawIcon(nullptr, 0, 0, icon));
    // GDI does not delete a bitmap while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
}

}  // namespace
