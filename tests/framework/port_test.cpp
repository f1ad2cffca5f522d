// Drawing ports: the switches, prepared contexts, drawing objects and the block transfers.
#include "framework/port.h"

#include <gtest/gtest.h>

#include "framework/offscreen.h"
#include "offscreen_test_support.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/palette.h"

using namespace offscreen_test;

namespace {

// Exercises ports from the global switches up to block transfers whose pixels are read back. Tests
// that need device contexts run on the screen fixture through this class, and the transfer tests
// add a source and a destination offscreen with known colours. The switches, the graphics
// capabilities and the current context are shared by the whole process, so a test that changes one
// puts it back or clears it before it ends.
class PortTest : public ScreenTest {};

TEST(PortSwitches, SettersAnswerThePreviousValue)
{
    // The old value is kept so that the last call both checks the stored 7 and restores the
    // switch. Using 7 shows that the value is kept as given, not reduced to 1.
    const int32_t gdi = SetGdiOnly(1);
    EXPECT_EQ(SetGdiOnly(7), 1);
    EXPECT_EQ(SetGdiOnly(gdi), 7);
    const int32_t flash = SetFlashGraphics(1);
    EXPECT_EQ(GetFlashGraphics(), 1);
    EXPECT_EQ(SetFlashGraphics(flash), 1);
    EXPECT_EQ(GetFlashGraphics(), flash);
}

class PlainPort : public V_Port {
public:
    // Reads the inherited field itself, so the test sees what SetDepth stored.
    [[nodiscard]] int32_t DepthField() const { return depth; }
};

TEST(PortDepth, StoredOnlyWhenTheDisplayCanCopyBlocks)
{
    PlainPort* port = NewObject<PlainPort>();
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.canBitBlt = true;
    port->SetDepth(24);
    EXPECT_EQ(port->DepthField(), 24);
    // The same 24 is passed again, so a result of 0 shows that the earlier depth was replaced and
    // not just left alone.
    gGraphicsCaps.canBitBlt = false;
    port->SetDepth(24);
    EXPECT_EQ(port->DepthField(), 0);
    gGraphicsCaps = saved;
    port->SetPortRect(plat::Rect{1, 2, 30, 40});
    plat::Rect b;
    port->GetBounds(b);
    EXPECT_EQ(b, (plat::Rect{1, 2, 30, 40}));
    EXPECT_EQ(port->SetKind(kPortPrinter), kPortPrinter);
    EXPECT_EQ(port->GetKind(), kPortPrinter);
    plat::Rect unused;
    EXPECT_EQ(port->AcquireDC(unused), nullptr);
    port->Destroy();
}

TEST_F(PortTest, PreparedContextsDrawWithWindingAndCopy)
{
    const plat::HDC screen = GetPortDC(nullptr);
    ASSERT_NE(screen, nullptr);
    // A new GDI context starts with ALTERNATE, so WINDING can only come from the port's
    // preparation.
    EXPECT_EQ(plat::GetPolyFillMode(screen), plat::WINDING);
    EXPECT_EQ(plat::GetROP2(screen), plat::R2_COPYPEN);
    const plat::HDC memory = CreatePortMemoryDC(screen);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(plat::GetPolyFillMode(memory), plat::WINDING);
    EXPECT_EQ(plat::GetROP2(memory), plat::R2_COPYPEN);
    plat::DeleteDC(memory);
    ReleasePortDC(nullptr, screen);
}

// Two offscreens with known pixels for the transfers.
class BlitTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        ASSERT_EQ(src->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
        ASSERT_EQ(dst->Create(plat::Rect{0, 0, 16, 16}, -1, nullptr), 0);
        // Red and green encode the column and row, at most 7 * 30 = 210, so a misplaced pixel
        // shows. Blue 5 against the destination's 50 tells copied from untouched.
        Paint(*src.get(), 8, 8, [](int32_t x, int32_t y) { return Exact(x * 30, y * 30, 5); });
        Paint(*dst.get(), 16, 16, [](int32_t, int32_t) { return Exact(200, 100, 50); });
    }
    OffscreenOwner src, dst;
};

TEST_F(BlitTest, EqualSizesCopyWithoutStretching)
{
    // HALFTONE is set first so that a transfer leaving its own stretch mode behind would be
    // noticed.
    plat::SetStretchBltMode(dst->GetDC(), plat::HALFTONE);
    BlitRect(src->GetDC(), dst->GetDC(), plat::Rect{2, 3, 6, 7}, plat::Rect{9, 1, 13, 5},
             plat::SRCCOPY);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(dst->GetPixel(9 + x, 1 + y), src->GetPixel(2 + x, 3 + y));
    EXPECT_EQ(dst->GetPixel(13, 1), Exact(200, 100, 50)) << "right edge exclusive";
    EXPECT_EQ(plat::GetStretchBltMode(dst->GetDC()), plat::HALFTONE);
}

TEST_F(BlitTest, OnePixelNarrowerStretchesAndRestoresTheMode)
{
    plat::SetStretchBltMode(dst->GetDC(), plat::HALFTONE);
    // Eight source columns into seven: the sampling skips one column.
    BlitRect(src->GetDC(), dst->GetDC(), plat::Rect{0, 0, 8, 1}, plat::Rect{0, 0, 7, 1},
             plat::SRCCOPY);
    EXPECT_EQ(plat::GetStretchBltMode(dst->GetDC()), plat::HALFTONE);
    int32_t distinct = 0;
    for (int32_t x = 0; x < 7; ++x) {
        const RGB48 p = dst->GetPixel(x, 0);
        // Source reds are multiples of 30 in 8 bits, widened by 257. A blend of columns 1 and 2
        // would give 45 * 257 and fail, as would leftover background, since 200 is no multiple of
        // 30.
        EXPECT_EQ(p.red % (30 * 257), 0) << "every pixel is a source pixel";
        if (x == 0 || p != dst->GetPixel(x - 1, 0))
            ++distinct;
    }
    EXPECT_EQ(distinct, 7);
    EXPECT_EQ(dst->GetPixel(7, 0), Exact(200, 100, 50));
}

TEST_F(BlitTest, MaskedCopyByMask)
{
    OffscreenOwner mask;
    ASSERT_EQ(mask->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    struct Case {
        const char* name;
        RGB48 (*maskAt)(int32_t, int32_t);
    };
    const Case cases[] = {
        {"all white", [](int32_t, int32_t) { return kColorWhite; }},
        {"all black", [](int32_t, int32_t) { return kColorBlack; }},
        {"diagonal", [](int32_t x, int32_t y) { return x > y ? kColorBlack : kColorWhite; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repainted for each case, because the previous mask may have let source pixels through.
        Paint(*dst.get(), 16, 16, [](int32_t, int32_t) { return Exact(200, 100, 50); });
        Paint(*mask.get(), 8, 8, c.maskAt);
        BlitMasked(src->GetDC(), dst->GetDC(), mask->GetDC(), plat::Rect{0, 0, 8, 8},
                   plat::Rect{4, 4, 12, 12}, plat::Rect{0, 0, 8, 8});
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Black lets the source through and white keeps the destination. With the diagonal
                // mask, (5, 2) is black, so destination (9, 6) becomes (150, 60, 5), while (2, 5)
                // stays background.
                const RGB48 want =
                    c.maskAt(x, y) == kColorBlack ? src->GetPixel(x, y) : Exact(200, 100, 50);
                ASSERT_EQ(dst->GetPixel(4 + x, 4 + y), want) << x << "," << y;
            }
        EXPECT_EQ(dst->GetPixel(3, 3), Exact(200, 100, 50));
        EXPECT_EQ(dst->GetPixel(12, 12), Exact(200, 100, 50));
    }
}

TEST_F(PortTest, RestoringDrawingObjectsGivesBackTheContextAndObjects)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 4, 4}, -1, nullptr), 0);
    const plat::HDC other = CreatePortMemoryDC(nullptr);
    SetCurrentDC(other);
    const plat::HGDIOBJ brushBefore = plat::GetCurrentObject(o->GetDC(), plat::OBJ_BRUSH);
    o->SelectDrawingObjects();
    EXPECT_EQ(plat::GetCurrentObject(o->GetDC(), plat::OBJ_BRUSH),
              plat::GetStockObject(plat::BLACK_BRUSH));
    // With the offscreen's context current, the check below finds the other one only if
    // RestoreDrawingObjects puts it back.
    SetCurrentDC(o->GetDC());
    o->RestoreDrawingObjects();
    EXPECT_EQ(GetCurrentDC(), other);
    EXPECT_EQ(plat::GetCurrentObject(o->GetDC(), plat::OBJ_BRUSH), brushBefore);
    // Cleared before the deletion, so the current context never names a deleted one.
    SetCurrentDC(nullptr);
    plat::DeleteDC(other);
}

}  // namespace
