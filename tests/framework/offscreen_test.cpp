// Offscreens: section geometry, the depth policy, pixel round trips, the drawing protocol
// and raster target, resizing, disposal, and the resampling copy.
#include "framework/offscreen.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/colour_tables.h"
#include "framework/pixmap.h"
#include "framework/raster_hooks.h"
#include "offscreen_test_support.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"

using namespace offscreen_test;

namespace {

// On the first fixture's screen sections are 32 bits deep whatever is asked; the second has a
// palette, so sections of 1, 4 and 8 bits can be made.
class OffscreenTest : public ScreenTest {};
class OffscreenPaletteTest : public PaletteScreenTest {};

// ---- Geometry -------------------------------------------------------------------------------

TEST(OffscreenSectionWidth, CarriesEightSparePixelsInWholeWords)
{
    struct Case {
        int32_t w, expected;
    };
    // The width plus 8 is rounded up to a multiple of 32: 24 + 8 is exactly 32, while 25 + 8 = 33
    // goes up to 64. The pairs 24 and 25, and 56 and 57, sit on either side of a step.
    const Case cases[] = {{0, 32}, {1, 32}, {24, 32}, {25, 64}, {56, 64}, {57, 96}, {100, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(OffscreenSectionWidth(c.w), c.expected);
        // An empty width is counted as one pixel, so 0 gives the same section as 1.
        EXPECT_GE(OffscreenSectionWidth(c.w) - std::max(c.w, 1), 8);
    }
}

TEST_F(OffscreenTest, GeometryOfSmallAndOddSizes)
{
    struct Case {
        plat::Rect rect;
        int32_t sectionWidth, sectionHeight;
    };
    // The rectangle from (5, 9) to (62, 10) is 57 by 1, and 57 + 8 = 65 rounds up to 96. An empty
    // rectangle still gets a section of 32 by 1, which is why pixel (0, 0) can be set below in
    // that case too.
    const Case cases[] = {
        {{0, 0, 0, 0}, 32, 1},    {{0, 0, 1, 1}, 32, 1},   {{0, 0, 24, 3}, 32, 3},
        {{0, 0, 25, 7}, 64, 7},   {{5, 9, 62, 10}, 96, 1}, {{0, 0, 17, 33}, 32, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.right << " x " << c.rect.bottom);
        OffscreenOwner o;
        ASSERT_EQ(o->Create(c.rect, -1, nullptr), 0);
        plat::Rect b;
        o->GetBounds(b);
        EXPECT_EQ(b, (plat::Rect{0, 0, c.rect.Width(), c.rect.Height()}));
        plat::Rect g;
        o->GetGlobalRect(g);
        EXPECT_EQ(g, b) << "the global rectangle starts at the origin";
        EXPECT_EQ(o->SectionWidth(), c.sectionWidth);
        EXPECT_EQ(o->SectionHeight(), c.sectionHeight);
        EXPECT_EQ(o->BitsPerPixel(), 32);
        EXPECT_EQ(o->GetRowBytes(), c.sectionWidth * 4);
        ASSERT_EQ(o->HasPixelAccess(), 1);
        uint8_t** rows = o->GetRowTable();
        ASSERT_NE(rows, nullptr);
        // Rows run downwards in memory with no gaps: row i starts i times the row size after the
        // first.
        for (int32_t i = 0; i < c.sectionHeight; ++i)
            EXPECT_EQ(rows[i], o->GetBits() + static_cast<ptrdiff_t>(i) * o->GetRowBytes());
        // The top row is the first: a pixel set at (0, 0) lands in the first word.
        o->SetPixel(0, 0, Exact(0x12, 0x34, 0x56));
        // The bytes are blue, green, red and a spare one, so 56 34 12 read as a little-endian word
        // gives 0x123456. The mask drops the spare byte.
        uint32_t word = 0;
        std::memcpy(&word, rows[0], 4);
        EXPECT_EQ(word & 0xFFFFFF, 0x123456u);
    }
}

TEST_F(OffscreenTest, EveryDepthAskedGivesTheDisplayDepthOnADeepScreen)
{
    for (int32_t asked : {-1, 0, 1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(asked);
        OffscreenOwner o;
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 10, 10}, asked, nullptr), 0);
        EXPECT_EQ(o->BitsPerPixel(), 32);
        EXPECT_EQ(o->Planes(), 1);
    }
    OffscreenOwner screenDepth;
    ASSERT_EQ(screenDepth->Create(plat::Rect{0, 0, 4, 4}, -1, nullptr), 0);
    // The depth field is separate from the section's bits per pixel; asking for -1 stores the
    // screen's depth there and not the -1.
    EXPECT_EQ(screenDepth->DepthField(), 32) << "depth -1 takes the screen's";
}

TEST_F(OffscreenPaletteTest, DepthPolicyOnAPaletteScreen)
{
    struct Case {
        int32_t asked, bits;
    };
    // Depths of 1, 4 and 8 are granted as asked. The others tried here, 0 and -1 included, become
    // 8.
    const Case cases[] = {{1, 1}, {4, 4}, {8, 8}, {16, 8}, {32, 8}, {0, 8}, {-1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        OffscreenOwner o;
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 10, 3}, c.asked, nullptr), 0);
        EXPECT_EQ(o->BitsPerPixel(), c.bits);
        // Ten pixels give a section 32 wide, so a row takes 4, 16 or 32 bytes at 1, 4 or 8 bits.
        EXPECT_EQ(o->GetRowBytes(), 32 * c.bits / 8);
    }
}

TEST_F(OffscreenTest, GeometryWithoutAReadableBitmapFallsBackToTheBounds)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 43, 6}, -1, nullptr), 0);
    // Kept to show below that reading the geometry again fills the same array with new row
    // addresses.
    uint8_t** rows = o->GetRowTable();
    // Without a bitmap the width comes from the bounds, so it drops from the section's 64 pixels
    // to 43, with one plane of one bit. A row is then 43 / 8 = 5 bytes, and row 5 starts 25 bytes
    // in.
    EXPECT_EQ(o->ReadBitmapGeometry(o->GetDC(), nullptr), 1) << "the section's pixels remain";
    EXPECT_EQ(o->SectionWidth(), 43);
    EXPECT_EQ(o->SectionHeight(), 6);
    EXPECT_EQ(o->PlaneRowBytes(), 43 / 8);
    EXPECT_EQ(o->Planes(), 1);
    EXPECT_EQ(o->BitsPerPixel(), 1);
    EXPECT_EQ(o->GetRowTable(), rows) << "the row array is reused, not made again";
    EXPECT_EQ(o->GetRowTable()[5], o->GetBits() + 5 * 5);
}

// ---- Pixels ---------------------------------------------------------------------------------

TEST_F(OffscreenTest, PixelsRoundTripExactlyAtThirtyTwoBits)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 9, 5}, -1, nullptr), 0);
    const RGB48 colours[] = {Exact(0, 0, 0), Exact(255, 255, 255), Exact(0x12, 0x34, 0x56),
                             Exact(1, 254, 128)};
    for (const RGB48& c : colours) {
        // (8, 4) is the last pixel inside the bounds of 9 by 5.
        o->SetPixel(8, 4, c);
        EXPECT_EQ(o->GetPixel(8, 4), c);
    }
    // Only the high byte of a channel reaches the pixel; reading back gives it times 257.
    o->SetPixel(3, 2, RGB48{0x12FF, 0x3400, 0x5680});
    EXPECT_EQ(o->GetPixel(3, 2), Exact(0x12, 0x34, 0x56));
}

TEST_F(OffscreenPaletteTest, PixelsRoundTripAtEachPaletteDepth)
{
    for (int32_t asked : {1, 4, 8}) {
        SCOPED_TRACE(asked);
        OffscreenOwner o;
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 12, 4}, asked, nullptr), 0);
        ASSERT_EQ(o->BitsPerPixel(), asked);
        // Any colour lands on a table colour, which then stays as it is.
        for (const RGB48& c : {kColorWhite, kColorBlack, RGB48{0x8123, 0x2E00, 0xC400}}) {
            o->SetPixel(5, 1, c);
            // The first write may change the colour, the second must not: a colour read from the
            // section is already one of its table's colours.
            const RGB48 landed = o->GetPixel(5, 1);
            o->SetPixel(6, 3, landed);
            EXPECT_EQ(o->GetPixel(6, 3), landed);
        }
    }
    // One bit: exactly black and white.
    OffscreenOwner mono;
    ASSERT_EQ(mono->Create(plat::Rect{0, 0, 12, 4}, 1, nullptr), 0);
    mono->SetPixel(11, 3, kColorWhite);
    EXPECT_EQ(mono->GetPixel(11, 3), kColorWhite);
    // Dark grey goes to the nearer of the two colours, black.
    mono->SetPixel(11, 3, Exact(20, 20, 20));
    EXPECT_EQ(mono->GetPixel(11, 3), kColorBlack);
    // Eight bits: the cube is in the palette, its colours come back as the palette holds
    // them (the blue byte's lowest bit set, 255 as 254).
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 12, 4}, 8, nullptr), 0);
    // The sample includes both ends of the cube, 0 for white and 215 for black.
    for (int32_t index : {0, 1, 43, 132, 214, 215}) {
        RGB48 c;
        CubeColor(c, index);
        o->SetPixel(2, 2, c);
        const RGB48 back = o->GetPixel(2, 2);
        EXPECT_EQ(back.red, c.red) << index;
        EXPECT_EQ(back.green, c.green) << index;
        // Shifting by 9 instead of 8 leaves out the lowest bit of the byte, so 255 and 254 both
        // give 127. The next check shows that this small change in blue does not move the colour
        // to another cube index.
        EXPECT_EQ(back.blue >> 9, c.blue >> 9) << index;
        EXPECT_EQ(CubeIndex(back), index);
    }
}

TEST_F(OffscreenTest, FillColourPaintsTheWholeBounds)
{
    OffscreenOwner o;
    const RGB48 fill = Exact(0x20, 0x40, 0x60);
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 7, 3}, -1, &fill), 0);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(o->GetPixel(x, y), fill) << x << "," << y;
    // Painting the fill during Create must leave no drawing open, or later BeginDraw and EndDraw
    // pairs would not come back to 0.
    EXPECT_EQ(o->DrawingLevel(), 0);
}

// ---- Drawing protocol and raster target -------------------------------------------------------

int32_t gFakeFillCalls = 0;
// The tests compare the addresses of this routine and the next with the installed function
// pointers.
int32_t FakeFill(V_Offscreen*, V_Array*, const RGB48*, const RGB48*, int32_t, int32_t)
{
    return ++gFakeFillCalls;
}
int32_t FakeFillInRegion(V_Offscreen*, V_Array*, const RGB48*, const RGB48*, V_ClipRegion*,
                         int32_t, int32_t)
{
    return 0;
}

TEST_F(OffscreenTest, BeginDrawMakesTheTargetAndEndDrawReleasesIt)
{
    // Registration has to come before Create, because creating the offscreen is what installs the
    // routines for its format. The region routine is the first of the pair.
    RegisterRasterRoutines(RasterFormat::Bits32, {&FakeFillInRegion, &FakeFill});
    // Cleared so that finding FakeFill here after Create proves that Create installed it.
    gFillPolygon = nullptr;
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 40, 6}, -1, nullptr), 0);
    EXPECT_EQ(o->HasDirectAccess(), 1);
    EXPECT_EQ(IsFlashGraphicsAvailable(), 1);
    EXPECT_EQ(gFillPolygon, &FakeFill);
    EXPECT_EQ(gFillPolygonInRegion, &FakeFillInRegion);

    const plat::HDC before = GetCurrentDC();
    // Drawing nests. The second call only raises the level, and it takes two EndDraw calls to
    // release the context and the channel tables.
    o->BeginDraw();
    o->BeginDraw();
    EXPECT_EQ(o->DrawingLevel(), 2);
    EXPECT_EQ(gRasterTarget, o.get());
    EXPECT_EQ(GetCurrentDC(), o->GetDC());
    EXPECT_EQ(gRasterRowTable, o->GetRowTable());
    // The target is described by its section, not its bounds: 40 pixels plus 8 round up to 64.
    EXPECT_EQ(gRasterWidth, 64);
    EXPECT_EQ(gRasterHeight, 6);
    EXPECT_EQ(gRasterBitsPerPixel, 32);
    EXPECT_EQ(gRasterPixelAccess, 1);
    EXPECT_NE(gRedPixelTable, nullptr) << "channel tables are published while drawing";
    // The table turns a channel byte into its place in the pixel, so red 0xFF becomes 0xFF0000 at
    // 32 bits.
    EXPECT_EQ(gRedPixelTable[0xFF], 0xFF0000u);
    o->EndDraw();
    EXPECT_NE(gRedPixelTable, nullptr) << "the inner EndDraw changes nothing";
    o->EndDraw();
    EXPECT_EQ(gRedPixelTable, nullptr);
    EXPECT_EQ(GetCurrentDC(), before);
    EXPECT_EQ(gRasterTarget, o.get()) << "the target stays after release";
    // Registering an empty pair takes the fakes out again, so that later tests do not find them.
    RegisterRasterRoutines(RasterFormat::Bits32, {});
}

TEST_F(OffscreenTest, DrawingLeavesTheDrawingLayersPenAndBrushAlive)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    o->BeginDraw();
    const plat::HBRUSH brush = plat::CreateSolidBrush(plat::RGB(1, 2, 3));
    const plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, plat::RGB(4, 5, 6));
    plat::SelectObject(o->GetDC(), brush);
    plat::SelectObject(o->GetDC(), pen);
    // EndDraw takes the brush and pen out of the context without deleting them; they still belong
    // to the code that made them. A GDI object should not be deleted while it is selected, so this
    // also has to come before the DeleteObject calls.
    o->EndDraw();
    EXPECT_EQ(plat::GetObjectType(brush), plat::OBJ_BRUSH);
    EXPECT_EQ(plat::GetObjectType(pen), plat::OBJ_PEN);
    EXPECT_NE(plat::GetCurrentObject(o->GetDC(), plat::OBJ_BRUSH), brush);
    plat::DeleteObject(brush);
    plat::DeleteObject(pen);
}

// The alert for this is the resizer's (the pane tests show it).
TEST_F(OffscreenTest, ResizeWhileDrawingKeepsTheTargetUsable)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 10, 10}, -1, nullptr), 0);
    o->BeginDraw();
    EXPECT_EQ(o->DrawingLevel(), 1);
    // The section is replaced while the raster globals point into the old one, so Resize must
    // publish the new rows before it returns. The new width is 70 + 8 = 78, rounded up to 96.
    ASSERT_EQ(o->Resize(plat::Rect{0, 0, 70, 20}), 0);
    EXPECT_EQ(o->SectionWidth(), 96);
    EXPECT_EQ(gRasterTarget, o.get());
    EXPECT_EQ(gRasterRowTable, o->GetRowTable()) << "the new rows are published";
    EXPECT_EQ(gRasterHeight, 20);
    EXPECT_NE(gRedPixelTable, nullptr) << "the channel tables stay locked while drawing";
    // The rasteriser may write every published row.
    for (int32_t i = 0; i < gRasterHeight; ++i)
        std::memset(gRasterRowTable[i], 0xAB, static_cast<size_t>(gRasterRowBytes));
    // A second resize in the same drawing, this time to a smaller size. Neither resize changes the
    // level, so the one EndDraw below balances the one BeginDraw above.
    ASSERT_EQ(o->Resize(plat::Rect{0, 0, 5, 5}), 0);
    o->EndDraw();
    EXPECT_EQ(gRedPixelTable, nullptr);
    EXPECT_EQ(o->DrawingLevel(), 0);
    ASSERT_EQ(o->Resize(plat::Rect{0, 0, 6, 6}), 0);
}

TEST_F(OffscreenTest, ScreenObjectRefusesResize)
{
    V_Offscreen* screen = FirstScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->IsScreen());
    plat::Rect before;
    screen->GetBounds(before);
    const int32_t width = screen->SectionWidth();
    // The refusal must come before anything is changed, so both the bounds and the section width
    // are compared with their earlier values.
    EXPECT_EQ(screen->Resize(plat::Rect{0, 0, 3, 3}), -1);
    plat::Rect after;
    screen->GetBounds(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(screen->SectionWidth(), width);
    EXPECT_EQ(before, (plat::Rect{0, 0, 640, 480}));
}

TEST_F(OffscreenTest, DisposeClearsEveryGlobalThatPointsAtIt)
{
    // A plain pointer rather than an OffscreenOwner, because the test ends the object itself.
    // After Dispose it is not used again; only the globals are looked at.
    V_Offscreen* o = NewObject<V_Offscreen>();
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    o->BeginDraw();
    // These three are set by hand to stand for the users of the offscreen; the raster globals were
    // set by BeginDraw.
    gPaneOffscreen = o;
    gPortOffscreen = o;
    gPopupOffscreen = o;
    ASSERT_EQ(gRasterTarget, o);
    const plat::HDC before = plat::GetDC(nullptr);
    plat::ReleaseDC(nullptr, before);
    o->Dispose();  // while drawing: the context it made current is given back too
    EXPECT_EQ(gPaneOffscreen, nullptr);
    EXPECT_EQ(gPortOffscreen, nullptr);
    EXPECT_EQ(gPopupOffscreen, nullptr);
    EXPECT_EQ(gRasterTarget, nullptr);
    EXPECT_EQ(gRasterRowTable, nullptr);
    EXPECT_EQ(gRedPixelTable, nullptr);
    EXPECT_EQ(GetCurrentDC(), nullptr);
}

// An offscreen made current (a pane drawn into it for an export or a copy) stands in for
// the pane offscreen only until it is released: the pane offscreen is not ended under a
// pane that is drawing into it, and that drawing goes on into its own rows afterwards.
TEST_F(OffscreenTest, MakeCurrentSetsThePaneOffscreenAsideAndReleaseCurrentGivesItBack)
{
    OffscreenOwner pane, port;
    ASSERT_EQ(pane->Create(plat::Rect{0, 0, 16, 16}, -1, nullptr), 0);
    ASSERT_EQ(port->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    // A pane's drawing under way, as the pane's BeginDraw leaves it.
    gPaneOffscreen = pane.get();
    pane->BeginDraw();
    ASSERT_EQ(gRasterTarget, pane.get());
    ASSERT_NE(gRedPixelTable, nullptr);
    // Kept to check later that the pane gets back the very same table and not just some table.
    const uint32_t* red = gRedPixelTable;

    EXPECT_EQ(port->MakeCurrent(), 0);
    EXPECT_EQ(gPaneOffscreen, port.get());
    EXPECT_EQ(gRasterTarget, port.get());
    EXPECT_EQ(GetCurrentDC(), port->GetDC());
    // Making the current offscreen current again only raises its level. It must not put itself
    // aside, or the pane offscreen beneath would be lost.
    EXPECT_EQ(port->MakeCurrent(), 0) << "making it current again keeps it";
    EXPECT_EQ(gPaneOffscreen, port.get());
    EXPECT_EQ(port->DrawingLevel(), 2);
    // This takes the level from 2 to 1, so the port is still current and the black fill below
    // lands in it.
    EXPECT_EQ(port->ReleaseCurrent(), 0);
    plat::Rect all{0, 0, 8, 8};
    plat::FillRect(GetCurrentDC(), &all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
    // The last release brings back the pane offscreen with its context, rows and channel tables.
    EXPECT_EQ(port->ReleaseCurrent(), 0);
    EXPECT_EQ(port->DrawingLevel(), 0);

    ASSERT_EQ(gPaneOffscreen, pane.get());
    // The pane's own level stayed at 1 throughout: it was put aside, not ended, and still needs
    // its EndDraw.
    EXPECT_EQ(pane->DrawingLevel(), 1);
    EXPECT_EQ(gRasterTarget, pane.get());
    EXPECT_EQ(gRasterRowTable, pane->GetRowTable());
    EXPECT_EQ(GetCurrentDC(), pane->GetDC());
    EXPECT_EQ(gRedPixelTable, red);
    ASSERT_NE(gRedPixelTable, nullptr);
    EXPECT_EQ(gRedPixelTable[0xFF], 0xFF0000u);
    // The pane's drawing lands in its own rows; the port keeps what was drawn into it.
    plat::FillRect(GetCurrentDC(), &all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
    EXPECT_EQ(pane->GetPixel(3, 3), kColorWhite);
    ASSERT_EQ(gRasterHeight, 16);
    // Writes through the published row table instead of the context. Row 5 of the pane turning
    // black shows that the table points into the pane's section.
    std::memset(gRasterRowTable[5], 0, static_cast<size_t>(gRasterRowBytes));
    EXPECT_EQ(pane->GetPixel(3, 5), kColorBlack);
    // Still black from the earlier fill, so the white fill after the release did not reach the
    // port.
    EXPECT_EQ(port->GetPixel(3, 3), kColorBlack);
    pane->EndDraw();
    EXPECT_EQ(gRedPixelTable, nullptr);
    gPaneOffscreen = nullptr;
}

// Offscreens made current inside one another give back in turn; one ended while it is
// put aside is forgotten rather than given back, and one made current again while put
// aside leaves no loop behind.
TEST_F(OffscreenTest, OffscreensMadeCurrentInTurnGiveBackOnlyLiveOnes)
{
    OffscreenOwner shared, outer, inner;
    for (V_Offscreen* o : {shared.get(), outer.get(), inner.get()})
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    // Made the pane offscreen without BeginDraw, so it has no current context to give back. This
    // is why the context is expected to be null further down.
    gPaneOffscreen = shared.get();
    // Each MakeCurrent puts the offscreen before it aside, which forms a chain from inner to outer
    // to shared. The releases must come in the opposite order.
    ASSERT_EQ(outer->MakeCurrent(), 0);
    ASSERT_EQ(inner->MakeCurrent(), 0);
    ASSERT_EQ(inner->ReleaseCurrent(), 0);
    EXPECT_EQ(gPaneOffscreen, outer.get());
    ASSERT_EQ(outer->ReleaseCurrent(), 0);
    EXPECT_EQ(gPaneOffscreen, shared.get());

    ASSERT_EQ(outer->MakeCurrent(), 0);
    ASSERT_EQ(inner->MakeCurrent(), 0);
    // release() gives up ownership before Dispose ends the object, so the owner does not dispose
    // of it a second time. The chain must now lead from inner straight to shared.
    outer.release()->Dispose();  // ended while put aside
    ASSERT_EQ(inner->ReleaseCurrent(), 0);
    EXPECT_EQ(gPaneOffscreen, shared.get());
    EXPECT_EQ(GetCurrentDC(), nullptr) << "the ended one's context is not given back";

    // inner aside shared, then shared made current again while put aside.
    ASSERT_EQ(inner->MakeCurrent(), 0);
    // Inner has put shared aside, and now shared would put inner aside. Keeping both links would
    // make the chain a ring, and a walk along it would not end.
    ASSERT_EQ(shared->MakeCurrent(), 0);
    EXPECT_EQ(gPaneOffscreen, shared.get());
    inner.release()->Dispose();  // walks the chain: it must end
    ASSERT_EQ(shared->ReleaseCurrent(), 0);
    // Inner was ended and shared has just been released, so there is nothing left to go back to.
    EXPECT_EQ(gPaneOffscreen, nullptr);
    EXPECT_EQ(shared->DrawingLevel(), 0);
    // The made-current one ended without a release gives back what it put aside.
    OffscreenOwner last;
    ASSERT_EQ(last->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    // The last release left the global null, so it is set by hand again for this case.
    gPaneOffscreen = shared.get();
    ASSERT_EQ(last->MakeCurrent(), 0);
    last.release()->Dispose();
    EXPECT_EQ(gPaneOffscreen, shared.get());
    EXPECT_EQ(GetCurrentDC(), nullptr);
    gPaneOffscreen = nullptr;
}

TEST(RasterFormats, ByPlanesTimesBits)
{
    struct Case {
        int32_t planes, bits;
        bool drawn;
        RasterFormat format;
    };
    // The product alone does not decide: 4 planes of 1 bit and 1 plane of 4 bits are different
    // formats, and 2 planes of 2 bits, also 4 in all, has none.
    const Case cases[] = {
        {4, 1, true, RasterFormat::Planar4},  {1, 4, true, RasterFormat::Packed4},
        {1, 8, true, RasterFormat::Bits8},    {1, 16, true, RasterFormat::Bits16},
        {1, 24, true, RasterFormat::Bits24},  {1, 32, true, RasterFormat::Bits32},
        {1, 1, false, RasterFormat::Bits8},   {1, 2, false, RasterFormat::Bits8},
        {2, 2, false, RasterFormat::Bits8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.planes << " x " << c.bits);
        RasterFormat f = RasterFormat::Bits8;
        EXPECT_EQ(RasterFormatFor(c.planes, c.bits, f), c.drawn);
        // When no format fits, only the return value is checked; what f then holds is left open.
        if (c.drawn) {
            EXPECT_EQ(f, c.format);
        }
    }
}

TEST_F(OffscreenPaletteTest, OneBitOffscreensAreDrawnOnlyThroughGdi)
{
    // A known value put there beforehand, so that the check after Create can tell whether the
    // pointer was changed.
    gFillPolygon = &FakeFill;
    OffscreenOwner mono;
    ASSERT_EQ(mono->Create(plat::Rect{0, 0, 16, 4}, 1, nullptr), 0);
    EXPECT_EQ(gFillPolygon, &FakeFill) << "a 1-bit target leaves the routines as they were";
    EXPECT_EQ(mono->HasDirectAccess(), 0);
    EXPECT_EQ(mono->SetRasterTarget(), 0);
    EXPECT_EQ(IsFlashGraphicsAvailable(), 0);
    // Being refused as a raster target does not stop drawing: BeginDraw and EndDraw still work,
    // and GDI draws through the context.
    mono->BeginDraw();
    const plat::Rect r{2, 1, 6, 3};
    plat::FillRect(mono->GetDC(), &r, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
    mono->EndDraw();
    EXPECT_EQ(mono->GetPixel(2, 1), kColorBlack);
    EXPECT_EQ(mono->GetPixel(0, 0), kColorBlack) << "a fresh section is zero";

    // Registered before the 8-bit offscreen is created, since direct access is settled when an
    // offscreen is made.
    RegisterRasterRoutines(RasterFormat::Bits8, {&FakeFillInRegion, &FakeFill});
    OffscreenOwner eight;
    ASSERT_EQ(eight->Create(plat::Rect{0, 0, 16, 4}, 8, nullptr), 0);
    EXPECT_EQ(eight->HasDirectAccess(), 1);
    EXPECT_EQ(IsFlashGraphicsAvailable(), 1);
    mono->Dispose();
    // The object was ended on the line above, so the owner has to let go of it or it would be
    // disposed of twice.
    mono.release();
    EXPECT_EQ(IsFlashGraphicsAvailable(), 1) << "never cleared";
    RegisterRasterRoutines(RasterFormat::Bits8, {});
}

// A format whose routines were never registered has no software path: the offscreen is
// not drawn directly and the installed pair stays (never null pointers).
TEST_F(OffscreenPaletteTest, AFormatWithoutRegisteredRoutinesKeepsTheOldPair)
{
    // An empty pair stands for a format that nobody registered. The two fakes are then put
    // straight into the pointers, as if left by an earlier format.
    RegisterRasterRoutines(RasterFormat::Bits8, {});
    gFillPolygon = &FakeFill;
    gFillPolygonInRegion = &FakeFillInRegion;
    OffscreenOwner eight;
    ASSERT_EQ(eight->Create(plat::Rect{0, 0, 16, 4}, 8, nullptr), 0);
    // The two kinds of access are separate: the pixels can be reached through the row table, but
    // with no routines for the format the rasteriser is not used.
    EXPECT_EQ(eight->HasPixelAccess(), 1);
    EXPECT_EQ(eight->HasDirectAccess(), 0);
    EXPECT_EQ(eight->SetRasterTarget(), 0);
    EXPECT_EQ(gFillPolygon, &FakeFill);
    EXPECT_EQ(gFillPolygonInRegion, &FakeFillInRegion);
}

TEST_F(OffscreenTest, WithoutAScreenNothingIsDrawnDirectly)
{
    // The list is emptied before Create. The offscreen is still made and its pixels can be
    // reached, but direct drawing needs a screen as well.
    DisposeScreenList();
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    EXPECT_EQ(o->HasPixelAccess(), 1);
    EXPECT_EQ(o->HasDirectAccess(), 0);
    EXPECT_EQ(IsFlashGraphicsAvailable(), 0);
}

// ---- Copies and resampling -----------------------------------------------------------------

TEST_F(OffscreenTest, CopyBetweenOffscreensGoesThroughTheContexts)
{
    OffscreenOwner a, b;
    ASSERT_EQ(a->Create(plat::Rect{0, 0, 6, 6}, -1, nullptr), 0);
    ASSERT_EQ(b->Create(plat::Rect{0, 0, 12, 12}, -1, nullptr), 0);
    Paint(*a.get(), 6, 6, [](int32_t x, int32_t y) { return Exact(x * 40, y * 40, 7); });
    // A 3 by 3 block goes from (1, 1) to (5, 6) without scaling, so each pixel is compared at the
    // same offset from both corners.
    a->CopyTo(b.get(), plat::Rect{1, 1, 4, 4}, plat::Rect{5, 6, 8, 9});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(b->GetPixel(5 + x, 6 + y), a->GetPixel(1 + x, 1 + y));
    // Twice as large: each source pixel covers a 2 x 2 block.
    b->CopyFrom(a.get(), plat::Rect{0, 0, 6, 6}, plat::Rect{0, 0, 12, 12});
    // At twice the size a target pixel comes from half its coordinates, rounded down: (11, 11)
    // from (5, 5), and (2, 3) from (1, 1).
    EXPECT_EQ(b->GetPixel(11, 11), a->GetPixel(5, 5));
    EXPECT_EQ(b->GetPixel(2, 3), a->GetPixel(1, 1));
}

// A pixel source with colours no pixel can hold exactly, to see the error carried.
class ConstantSource : public V_Offscreen {
public:
    RGB48 colour{};
    // The same colour at any position, so differences along a row of the result can only come from
    // the carried error.
    RGB48 GetPixel(int32_t, int32_t) override { return colour; }
    void SetPixel(int32_t, int32_t, const RGB48&) override {}
    // Returns no context, so pixels have to be taken through GetPixel. The bounds of 100 by 100
    // are wide enough to hold the source rectangle used below.
    plat::HDC AcquireDC(plat::Rect& out) override
    {
        out = plat::Rect{0, 0, 100, 100};
        return nullptr;
    }
    // No section was created for this object, so it goes straight to the base class's Destroy.
    void Dispose() override { V_Object::Destroy(); }
};

TEST_F(OffscreenTest, ResamplingDownAveragesBlocks)
{
    OffscreenOwner src, dst;
    ASSERT_EQ(src->Create(plat::Rect{0, 0, 10, 10}, -1, nullptr), 0);
    ASSERT_EQ(dst->Create(plat::Rect{0, 0, 5, 5}, -1, nullptr), 0);
    // Every value a multiple of 16 x 257 so that the averages are exact pixel values.
    auto level = [](int32_t x, int32_t y) { return static_cast<uint8_t>(16 * ((x + 3 * y) % 8)); };
    Paint(*src.get(), 10, 10,
          [&](int32_t x, int32_t y) { return Exact(level(x, y), level(y, x), 0x40); });
    dst->DrawScaledFrom(src.get(), plat::Rect{0, 0, 10, 10}, plat::Rect{0, 0, 5, 5});
    for (int32_t by = 0; by < 5; ++by)
        for (int32_t bx = 0; bx < 5; ++bx) {
            int32_t r = 0, g = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    r += level(2 * bx + dx, 2 * by + dy);
                    // Green was painted with x and y exchanged, so its sum takes them exchanged
                    // too. A copy that mixed up the axes would fail in one of the channels.
                    g += level(2 * by + dy, 2 * bx + dx);
                }
            SCOPED_TRACE(::testing::Message() << bx << "," << by);
            EXPECT_EQ(dst->GetPixel(bx, by), Exact(r / 4, g / 4, 0x40));
        }
    // The copy opens drawing for its own use and must close it on both sides.
    EXPECT_EQ(dst->DrawingLevel(), 0);
    EXPECT_EQ(src->DrawingLevel(), 0);
}

TEST_F(OffscreenTest, ResamplingUpUsesEachSourcePixelForTwoByTwo)
{
    OffscreenOwner src, dst;
    ASSERT_EQ(src->Create(plat::Rect{0, 0, 10, 10}, -1, nullptr), 0);
    ASSERT_EQ(dst->Create(plat::Rect{0, 0, 20, 20}, -1, nullptr), 0);
    // Red reaches 9 * 23 + 9 * 7 = 270 at (9, 9) and wraps to 14. That does no harm, as the result
    // is compared with what the source holds.
    Paint(*src.get(), 10, 10, [](int32_t x, int32_t y) {
        return Exact(static_cast<uint8_t>(x * 23 + y * 7), static_cast<uint8_t>(x * y),
                     static_cast<uint8_t>(200 - x - y));
    });
    dst->DrawScaledFrom(src.get(), plat::Rect{0, 0, 10, 10}, plat::Rect{0, 0, 20, 20});
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(dst->GetPixel(x, y), src->GetPixel(x / 2, y / 2)) << x << "," << y;
}

TEST_F(OffscreenTest, ResamplingCarriesHalfTheErrorAlongTheRow)
{
    ConstantSource* src = NewObject<ConstantSource>();
    src->colour = RGB48{0x12F0, 0x12F0, 0x12F0};
    OffscreenOwner dst;
    ASSERT_EQ(dst->Create(plat::Rect{0, 0, 8, 2}, -1, nullptr), 0);
    // In decimal the source is 4848. Pixel 0 stores 0x12, read back as 4626; half the error of 222
    // makes the next value 4959, stored as 0x13 and read back as 4883. Half of 76 gives 4886,
    // again 0x13, with an error of 3. Half of that, cut to 1, gives 4849, which is 0x12, and the
    // pattern starts over.
    dst->DrawScaledFrom(src, plat::Rect{0, 0, 8, 2}, plat::Rect{0, 0, 8, 2});
    // 0x12F0 is read back as 0x1212; the error pushes the next pixels to 0x13 and back.
    const uint8_t expected[] = {0x12, 0x13, 0x13, 0x12, 0x13, 0x13, 0x12, 0x13};
    // Both rows have the same pattern, so the error is dropped at the end of a row. Carried on,
    // the 38 left after the last pixel would make row 1 start with 0x13.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(dst->GetPixel(x, y).red >> 8, expected[x]) << x << "," << y;
    src->Dispose();
}

// A port with a context but no pixel operations of its own, like a window.
class ContextPort : public V_Port {
public:
    // The object owns the context and the bitmap from Open until Destroy. The third handle is the
    // bitmap the context came with, kept so that it can be put back.
    plat::HDC memory = nullptr;
    plat::HBITMAP bitmap = nullptr;
    plat::HGDIOBJ previous = nullptr;
    void Open(int32_t w, int32_t h)
    {
        const plat::HDC screen = plat::GetDC(nullptr);
        memory = plat::CreateCompatibleDC(screen);
        // Made from the screen's context and not the memory one: a new memory context holds a
        // 1-bit bitmap, and a bitmap compatible with that would be monochrome.
        bitmap = plat::CreateCompatibleBitmap(screen, w, h);
        plat::ReleaseDC(nullptr, screen);
        previous = plat::SelectObject(memory, bitmap);
        bounds = plat::Rect{0, 0, w, h};
    }
    plat::HDC AcquireDC(plat::Rect& out) override
    {
        out = bounds;
        return memory;
    }
    void Destroy() override
    {
        // The order matters: the bitmap must be out of the context before it is deleted, and the
        // base class comes last because the handles are members of this object.
        plat::SelectObject(memory, previous);
        plat::DeleteObject(bitmap);
        plat::DeleteDC(memory);
        V_Port::Destroy();
    }
};

TEST_F(OffscreenTest, PixmapToAPortWithAContextGoesThroughTheResamplingLoop)
{
    V_Pixmap* pixmap = NewObject<V_Pixmap>();
    ASSERT_EQ(pixmap->Create(plat::Rect{0, 0, 4, 3}, 8), 0);
    // The largest value is 3 * 50 + 2 * 7 = 164, so each byte is a valid cube index with a colour
    // of its own.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            pixmap->GetRowTable()[y][x] = static_cast<uint8_t>(x * 50 + y * 7);
    ContextPort* window = NewObject<ContextPort>();
    window->Open(4, 3);
    pixmap->CopyTo(window, plat::Rect{0, 0, 4, 3}, plat::Rect{0, 0, 4, 3});
    // Read through the port's context, since the port has no pixel operations to ask. The colour
    // of each pixel must be the one the pixmap gives for its index.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(ColorFromPixel(plat::GetPixel(window->memory, x, y)), pixmap->GetPixel(x, y))
                << x << "," << y;
    EXPECT_EQ(pixmap->DrawingLevel(), 0);
    window->Destroy();
    pixmap->Dispose();
}

TEST_F(OffscreenTest, MaskedCopyTakesTheSourceWhereTheMaskIsBlack)
{
    OffscreenOwner src, dst, mask;
    ASSERT_EQ(src->Create(plat::Rect{0, 0, 4, 4}, -1, nullptr), 0);
    ASSERT_EQ(dst->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    ASSERT_EQ(mask->Create(plat::Rect{0, 0, 4, 4}, -1, nullptr), 0);
    Paint(*src.get(), 4, 4, [](int32_t x, int32_t y) { return Exact(x * 60, y * 60, 99); });
    Paint(*dst.get(), 8, 8, [](int32_t, int32_t) { return Exact(10, 20, 30); });
    // Columns 0 and 1 of the mask are black and columns 2 and 3 white, so the left half of the
    // source is copied and the right half of the target stays.
    Paint(*mask.get(), 4, 4,
          [](int32_t x, int32_t) { return x < 2 ? kColorBlack : Exact(255, 255, 255); });
    src->CopyMasked(dst.get(), mask.get(), plat::Rect{0, 0, 4, 4}, plat::Rect{2, 2, 6, 6});
    // The mask is laid over the source, not the target: target column 2 belongs to mask column 0,
    // so columns 2 and 3 are copied while 4 and 5 keep the background.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(dst->GetPixel(2 + x, 2 + y), x < 2 ? src->GetPixel(x, y) : Exact(10, 20, 30))
                << x << "," << y;
}

}  // namespace
