// Bitmap ports: numbered images, offscreens made from them, picture ports and the
// picture header.
#include "framework/bitmap_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/colour_tables.h"
#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/raster_hooks.h"
#include "framework/v_stream.h"
#include "offscreen_test_support.h"
#include "plat/bitmap.h"

using namespace offscreen_test;

namespace {

// Gives each test a 32 x 32 port offscreen on top of the screen that ScreenTest sets up. The GDI
// picture tests read gPortOffscreen's drawing level and device context, so it must exist before a
// port is made current.
class BitmapPortTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        gPortOffscreen = NewObject<V_Offscreen>();
        ASSERT_EQ(gPortOffscreen->Create(plat::Rect{0, 0, 32, 32}, -1, nullptr), 0);
    }
};

// A 3 x 2 image, 24 bits, rows bottom-up: top row red, green, blue; bottom row grey.
const std::vector<uint8_t>& TestBmp()
{
    // Built by the lambda on the first call and handed out by reference afterwards. The tests
    // register it under different numbers, 300, 301 and 302.
    static const std::vector<uint8_t> bmp = [] {
        std::vector<uint8_t> b;
        // Low byte first, as the BMP format wants, whatever the byte order of the host: put32(54)
        // adds 54, 0, 0, 0.
        auto put16 = [&](uint32_t v) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto put32 = [&](uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        b.push_back('B');
        b.push_back('M');
        // File size: 54 header bytes and two rows of 12. Three pixels take 9 bytes, and a BMP row
        // is padded to a multiple of four.
        put32(54 + 24);
        put32(0);
        // Pixels start at 14 + 40 = 54, straight after the two headers, as a 24-bit image has no
        // colour table here.
        put32(54);
        put32(40);
        put32(3);
        // The height is positive, which in a BMP means that the bottom row is stored first.
        put32(2);
        put16(1);
        put16(24);
        put32(0);
        put32(24);
        put32(0);
        put32(0);
        put32(0);
        put32(0);
        const uint8_t bottom[12] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 0, 0, 0};
        // Samples are stored blue, green, red, so 0, 0, 255 is a red pixel; the last three zeros
        // pad the row.
        const uint8_t top[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
        b.insert(b.end(), bottom, bottom + 12);
        b.insert(b.end(), top, top + 12);
        return b;
    }();
    return bmp;
}

TEST_F(BitmapPortTest, LoadsNumberedImagesByTheirAbsoluteNumber)
{
    plat::RegisterBitmapImage(300, TestBmp());
    V_BitmapPort* port = NewObject<V_BitmapPort>();
    // A new port holds no bitmap, so the check fails until a load has succeeded.
    EXPECT_EQ(port->CheckBitmap(), -1);
    EXPECT_EQ(port->LoadBitmapResource(12345), -1);
    // The image was registered as 300; asking for -300 must find the same one.
    EXPECT_EQ(port->LoadBitmapResource(-300), 0);
    EXPECT_EQ(port->CheckBitmap(), 0);
    plat::Rect b;
    port->GetBounds(b);
    EXPECT_EQ(b, (plat::Rect{0, 0, 3, 2}));
    port->Destroy();
}

TEST_F(BitmapPortTest, OffscreenFromAnImage)
{
    plat::RegisterBitmapImage(301, TestBmp());
    OffscreenOwner o;
    ASSERT_EQ(o->CreateFromResource(301, -1), 0);
    plat::Rect b;
    o->GetBounds(b);
    EXPECT_EQ(b, (plat::Rect{0, 0, 3, 2}));
    // Red at the top left shows that the bottom-up rows were turned over and that blue and red
    // were not swapped.
    EXPECT_EQ(o->GetPixel(0, 0), Exact(255, 0, 0));
    EXPECT_EQ(o->GetPixel(1, 0), Exact(0, 255, 0));
    EXPECT_EQ(o->GetPixel(2, 0), Exact(0, 0, 255));
    EXPECT_EQ(o->GetPixel(1, 1), Exact(128, 128, 128));
    EXPECT_EQ(o->DrawingLevel(), 0);

    OffscreenOwner missing;
    EXPECT_EQ(missing->CreateFromResource(999, -1), -1);
    EXPECT_EQ(missing->GetBitmap(), nullptr) << "no offscreen is made";
}

TEST_F(BitmapPortTest, PictureHeaderIsFiveHundredTwelveZeroBytes)
{
    V_BitmapPort* port = NewObject<V_BitmapPort>();
    ASSERT_EQ(port->Init(kPictureDrawGdi), 0);
    EXPECT_EQ(port->GetKind(), kPortPicture);
    V_Stream s(kStreamWriting);
    ASSERT_EQ(port->WritePict(s), 0);
    int32_t n = 0;
    s.GetLength(&n);
    ASSERT_EQ(n, 512);
    // Filled with ones, so the count below reaches 512 only if the stream really delivered that
    // many zeros.
    std::vector<uint8_t> bytes(512, 1);
    s.SetMode(kStreamReading);
    ASSERT_EQ(s.ReadWriteAt(bytes.data(), 512, 0), 0);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 512);
    port->Destroy();
}

TEST_F(BitmapPortTest, GdiPicturePortWithoutABitmapChangesNothing)
{
    V_BitmapPort* port = NewObject<V_BitmapPort>();
    ASSERT_EQ(port->Init(kPictureDrawGdi), 0);
    // SetGdiOnly returns the earlier setting, which is put back at the end; starting from 0 makes
    // a change by the port visible.
    const int32_t gdi = SetGdiOnly(0);
    EXPECT_EQ(port->MakeCurrent(), -1);
    EXPECT_EQ(gGdiOnly, 0);
    EXPECT_EQ(gPortOffscreen->DrawingLevel(), 0);
    // Releasing after a failed MakeCurrent succeeds but must undo nothing: the drawing level stays
    // 0 and does not fall to -1.
    EXPECT_EQ(port->ReleaseCurrent(), 0);
    EXPECT_EQ(gGdiOnly, 0);
    EXPECT_EQ(gPortOffscreen->DrawingLevel(), 0);
    SetGdiOnly(gdi);
    port->Destroy();
}

TEST_F(BitmapPortTest, GdiPicturePortDrawsThroughThePortOffscreen)
{
    plat::RegisterBitmapImage(302, TestBmp());
    V_BitmapPort* port = NewObject<V_BitmapPort>();
    ASSERT_EQ(port->Init(kPictureDrawGdi), 0);
    // The loaded bitmap is what separates this test from the one before, where MakeCurrent gives
    // -1.
    ASSERT_EQ(port->LoadBitmapResource(302), 0);
    const int32_t gdi = SetGdiOnly(0);
    EXPECT_EQ(port->MakeCurrent(), 0);
    EXPECT_EQ(gGdiOnly, 1);
    EXPECT_EQ(gPortOffscreen->DrawingLevel(), 1);
    EXPECT_EQ(GetCurrentDC(), gPortOffscreen->GetDC());
    // The release has to take back both effects of MakeCurrent, the GDI-only setting and the open
    // drawing level.
    EXPECT_EQ(port->ReleaseCurrent(), 0);
    EXPECT_EQ(gGdiOnly, 0);
    EXPECT_EQ(gPortOffscreen->DrawingLevel(), 0);
    SetGdiOnly(gdi);
    port->Destroy();
}

// A picture port draws into a fresh offscreen of its own size, which stands in for the pane
// offscreen only while it is current: the pane offscreen is put aside, not ended, so a pane
// drawing into it (and whoever keeps a pointer to it) goes on with it, rows, raster target
// and colour tables, afterwards. Every mode but GDI, the finishing bit alone too, ends the
// drawing it began.
TEST_F(BitmapPortTest, OffscreenPicturePortPutsThePaneOffscreenAsideAndGivesItBack)
{
    for (const int32_t mode : {kPictureDrawOffscreen | kPictureDrawFinishPane, kPictureDrawOffscreen,
                               kPictureDrawFinishPane}) {
        SCOPED_TRACE(mode);
        OffscreenOwner pane;
        ASSERT_EQ(pane->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
        // A colour that a fresh white picture does not have, so the check of pixel (7, 7) can tell
        // that the pane's own pixels survived.
        Paint(*pane.get(), 8, 8, [](int32_t, int32_t) { return Exact(0, 128, 0); });
        // A pane's drawing under way, as the pane's BeginDraw leaves it.
        gPaneOffscreen = pane.get();
        pane->BeginDraw();
        ASSERT_EQ(gRasterTarget, pane.get());
        ASSERT_NE(gRedPixelTable, nullptr);
        // Kept to show that the same table is in force again after the release, not merely some
        // table.
        const uint32_t* red = gRedPixelTable;

        V_BitmapPort* port = NewObject<V_BitmapPort>();
        ASSERT_EQ(port->Init(mode), 0);
        port->SetPortRect(plat::Rect{0, 0, 50, 30});
        port->SetDepth(-1);
        const int32_t gdi = SetGdiOnly(0);
        ASSERT_EQ(port->MakeCurrent(), 0);
        V_Offscreen* picture = port->GetPicture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(gPaneOffscreen, picture);
        EXPECT_EQ(gRasterTarget, picture);
        plat::Rect b;
        picture->GetBounds(b);
        EXPECT_EQ(b, (plat::Rect{0, 0, 50, 30}));
        // (49, 29) is the last pixel of the 50 x 30 picture, so this checks its full extent as
        // well as its white start.
        EXPECT_EQ(picture->GetPixel(49, 29), kColorWhite);
        EXPECT_EQ(picture->DrawingLevel(), 1);
        EXPECT_EQ(gGdiOnly, 0);
        EXPECT_EQ(port->ReleaseCurrent(), 0);
        EXPECT_EQ(picture->DrawingLevel(), 0);
        // The port offscreen takes no part in these modes; just the GDI mode draws through it.
        EXPECT_EQ(gPortOffscreen->DrawingLevel(), 0);
        EXPECT_EQ(gGdiOnly, 0);
        SetGdiOnly(gdi);

        ASSERT_EQ(gPaneOffscreen, pane.get()) << "the pane offscreen was not given back";
        // Still 1 from the BeginDraw above: the pane's drawing was neither ended nor begun a
        // second time.
        EXPECT_EQ(pane->DrawingLevel(), 1);
        EXPECT_EQ(gRasterTarget, pane.get());
        EXPECT_EQ(gRasterRowTable, pane->GetRowTable());
        EXPECT_EQ(gRedPixelTable, red);
        EXPECT_EQ(GetCurrentDC(), pane->GetDC());
        pane->GetBounds(b);
        EXPECT_EQ(b, (plat::Rect{0, 0, 8, 8}));
        EXPECT_EQ(pane->GetPixel(7, 7), Exact(0, 128, 0));
        // The picture stays with the port until it goes.
        EXPECT_EQ(port->GetPicture(), picture);
        // The pane offscreen is already back, so destroying the port now must leave the global
        // alone.
        port->Destroy();
        EXPECT_EQ(gPaneOffscreen, pane.get());
        // Closes the drawing opened at the top of the round; the global is then cleared because
        // the pane's owner goes out of scope with the round.
        pane->EndDraw();
        gPaneOffscreen = nullptr;
    }
}

// A port destroyed while its picture is still current gives the pane offscreen back.
TEST_F(BitmapPortTest, APicturePortDestroyedWhileCurrentGivesThePaneOffscreenBack)
{
    OffscreenOwner pane;
    ASSERT_EQ(pane->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    gPaneOffscreen = pane.get();
    V_BitmapPort* port = NewObject<V_BitmapPort>();
    ASSERT_EQ(port->Init(kPictureDrawOffscreen), 0);
    port->SetPortRect(plat::Rect{0, 0, 20, 10});
    ASSERT_EQ(port->MakeCurrent(), 0);
    ASSERT_NE(gPaneOffscreen, pane.get());
    // There is no ReleaseCurrent before this, so Destroy itself has to put the pane offscreen
    // back.
    port->Destroy();
    EXPECT_EQ(gPaneOffscreen, pane.get());
    // Unlike in the test above, this pane never began drawing, so its level must come back as 0.
    EXPECT_EQ(pane->DrawingLevel(), 0);
    gPaneOffscreen = nullptr;
}

TEST_F(BitmapPortTest, PicturePortThatCannotMakeItsOffscreenLeavesThePaneOffscreen)
{
    V_Offscreen* old = NewObject<V_Offscreen>();
    ASSERT_EQ(old->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    gPaneOffscreen = old;
    V_BitmapPort* port = NewObject<V_BitmapPort>();
    ASSERT_EQ(port->Init(kPictureDrawOffscreen), 0);
    port->SetPortRect(plat::Rect{0, 0, 50, 30});
    {
        // The fault lives just for this block, so the release and the Destroy below run with
        // memory working again.
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
        EXPECT_NE(port->MakeCurrent(), 0);
    }
    // The swap may not happen before the new offscreen is known to be good, or the pane offscreen
    // would be lost here.
    EXPECT_EQ(gPaneOffscreen, old);
    EXPECT_EQ(old->DrawingLevel(), 0);
    EXPECT_EQ(port->ReleaseCurrent(), 0);
    EXPECT_EQ(old->DrawingLevel(), 0);
    port->Destroy();
}

}  // namespace
