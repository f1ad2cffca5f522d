// Pixmaps: geometry, cube-index pixels, copies from offscreens and allocation failure.
#include "framework/pixmap.h"

#include <gtest/gtest.h>

#include "framework/app_palette.h"
#include "framework/global_memory.h"
#include "offscreen_test_support.h"

using namespace offscreen_test;

namespace {

// Drives a pixmap through one route and reads it back through another: pixels written by SetPixel
// or copied from a drawing port are checked as raw bytes in the row table, so a disagreement
// between colours and stored indices shows. Tests that only need memory are plain TESTs, while
// those that copy between ports run on the screen fixture. The copy tests also expect the drawing
// level of the ports they check to be back at 0 afterwards.
class PixmapTest : public ScreenTest {};

// Disposes its pixmap on leaving the scope, so a failed ASSERT, which returns early from the test,
// still releases it. Don't copy an owner: both copies would dispose the same pointer.
struct PixmapOwner {
    V_Pixmap* p = NewObject<V_Pixmap>();
    ~PixmapOwner() { p->Dispose(); }
    V_Pixmap* operator->() const { return p; }
};

TEST(PixmapGeometry, RowsAreTheWidthRoundedUpToFourBytes)
{
    struct Case {
        plat::Rect rect;
        int32_t rowBytes, blockRows, tableRows;
    };
    // Width 5 takes 8 bytes a row. An empty rectangle still gets a block of 4 bytes by 1 row, but
    // tableRows is 0 there, so no row pointer is read.
    const Case cases[] = {
        {{0, 0, 5, 3}, 8, 3, 3},  {{0, 0, 0, 0}, 4, 1, 0},  {{0, 0, 1, 1}, 4, 1, 1},
        {{0, 0, 4, 2}, 4, 2, 2},  {{3, 4, 12, 6}, 12, 2, 2}, {{0, 0, 9, 0}, 12, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.Width() << " x " << c.rect.Height());
        PixmapOwner p;
        ASSERT_EQ(p->Create(c.rect, 8), 0);
        EXPECT_EQ(p->GetRowBytes(), c.rowBytes);
        EXPECT_EQ(p->SectionWidth(), c.rowBytes);
        EXPECT_EQ(p->SectionHeight(), c.blockRows);
        EXPECT_EQ(p->GetDepth(), 8);
        plat::Rect b;
        p->GetBounds(b);
        // Bounds are moved to the origin: {3, 4, 12, 6} comes back as {0, 0, 9, 2}.
        EXPECT_EQ(b, (plat::Rect{0, 0, c.rect.Width(), c.rect.Height()}));
        plat::Rect unused;
        EXPECT_EQ(p->AcquireDC(unused), nullptr);
        for (int32_t i = 0; i < c.tableRows; ++i)
            EXPECT_EQ(p->GetRowTable()[i], p->GetBits() + i * c.rowBytes);
        // The whole block is addressable: write every byte of the last row.
        if (c.tableRows > 0)
            std::memset(p->GetRowTable()[c.tableRows - 1], 0x7F, static_cast<size_t>(c.rowBytes));
    }
}

TEST(PixmapPixels, ReadBackGivesTheNearestCubeColour)
{
    PixmapOwner p;
    ASSERT_EQ(p->Create(plat::Rect{0, 0, 6, 2}, 8), 0);
    struct Case {
        RGB48 written, read;
    };
    // Cube levels lie 0x33 apart in the high byte, and the cases sit on either side of the
    // midpoints: 0xE5 (229) is nearer 0xCC (204), 0xE6 (230) nearer 0xFF.
    const Case cases[] = {
        {kColorWhite, kColorWhite},
        {kColorBlack, kColorBlack},
        {RGB48{0xE500, 0x1900, 0x8000}, RGB48{0xCCCC, 0x0000, 0x9999}},
        {RGB48{0xE600, 0x1A00, 0x4C00}, RGB48{0xFFFF, 0x3333, 0x3333}},
    };
    for (const Case& c : cases) {
        p->SetPixel(5, 1, c.written);
        EXPECT_EQ(p->GetPixel(5, 1), c.read);
        EXPECT_EQ(p->GetRowTable()[1][5], CubeIndex(c.written));
    }
    // Rows are 8 bytes for 6 pixels, so column 6 would land in the padding, not in another pixel.
    p->SetPixel(6, 1, kColorBlack);  // outside: ignored
    p->SetPixel(-1, 0, kColorBlack);
    EXPECT_EQ(p->GetRowTable()[1][4], 0);
    EXPECT_EQ(p->GetPixel(6, 0), kColorBlack);
}

TEST_F(PixmapTest, CreateFromPortCopiesOneToOne)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 9, 4}, -1, nullptr), 0);
    // Indices run from 0 to 8 * 20 + 3 = 163 without repeats, so a shifted row or column can't
    // pass.
    Paint(*o.get(), 9, 4, [](int32_t x, int32_t y) {
        RGB48 c;
        CubeColor(c, x * 20 + y);
        return c;
    });
    PixmapOwner p;
    ASSERT_EQ(p->CreateFromPort(o.get()), 0);
    plat::Rect b;
    p->GetBounds(b);
    EXPECT_EQ(b, (plat::Rect{0, 0, 9, 4}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(p->GetRowTable()[y][x], x * 20 + y);
    EXPECT_EQ(o->DrawingLevel(), 0);
    EXPECT_EQ(p->DrawingLevel(), 0);
}

// From another pixmap the bytes are copied, every index past the cube (black when read
// as a colour) becoming black's index, as the pixel calls would make it.
TEST_F(PixmapTest, CreateFromPixmapKeepsTheCubeAndBlackensTheRest)
{
    PixmapOwner source;
    // 256 pixels, one for each byte value.
    ASSERT_EQ(source->Create(plat::Rect{0, 0, 16, 16}, 8), 0);
    for (int32_t i = 0; i < 256; ++i)
        source->GetRowTable()[i / 16][i % 16] = static_cast<uint8_t>(i);
    PixmapOwner p;
    ASSERT_EQ(p->CreateFromPort(source.p), 0);
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_EQ(p->GetRowTable()[i / 16][i % 16], i < kCubeSize ? i : kCubeSize - 1) << i;
    EXPECT_EQ(source->DrawingLevel(), 0);
    EXPECT_EQ(p->DrawingLevel(), 0);
}

TEST_F(PixmapTest, OffscreenToPixmapResamples)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 4, 4}, -1, nullptr), 0);
    // Each half is two columns wide, so the result doesn't depend on which column of a pair is
    // sampled.
    Paint(*o.get(), 4, 4, [](int32_t x, int32_t) { return x < 2 ? kColorBlack : kColorWhite; });
    PixmapOwner p;
    ASSERT_EQ(p->Create(plat::Rect{0, 0, 2, 2}, 8), 0);
    o->CopyTo(p.p, plat::Rect{0, 0, 4, 4}, plat::Rect{0, 0, 2, 2});
    EXPECT_EQ(p->GetRowTable()[0][0], 215);
    EXPECT_EQ(p->GetRowTable()[1][1], 0);
    p->BeginDraw();
    EXPECT_EQ(p->DrawingLevel(), 1);
    p->EndDraw();
    EXPECT_EQ(p->DrawingLevel(), 0);
}

TEST(PixmapMemory, NoBlockAnswersMinusOneAndDropsTheOldOne)
{
    PixmapOwner p;
    ASSERT_EQ(p->Create(plat::Rect{0, 0, 10, 10}, 8), 0);
    {
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);
        EXPECT_EQ(p->Create(plat::Rect{0, 0, 20, 20}, 8), -1);
    }
    // A failed Create leaves no pixels, not the earlier 10 x 10 ones.
    EXPECT_EQ(p->GetBits(), nullptr);
    EXPECT_EQ(p->GetPixel(0, 0), kColorBlack) << "no pixels to read";
    p->SetPixel(0, 0, kColorWhite);
    EXPECT_EQ(p->Recreate(plat::Rect{0, 0, 3, 3}, 24, nullptr), 0);
    EXPECT_EQ(p->GetDepth(), 8) << "re-created pixmaps are always 8 bits";
}

}  // namespace
