// The cell-drawing routines on an offscreen: outline, face and the four edges of a raised
// bevel, the flat cell and the black-and-white cell, pixel by pixel at their borders.
#include "framework/bevel.h"

#include <gtest/gtest.h>

#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "plat/backend.h"

namespace {

constexpr RGB48 kFace{0x8000, 0x8000, 0x8000};
constexpr RGB48 kTop{0xFF00, 0, 0};
constexpr RGB48 kRight{0, 0xFF00, 0};
constexpr RGB48 kBottom{0, 0, 0xFF00};
constexpr RGB48 kLeft{0xFF00, 0xFF00, 0};
constexpr RGB48 kCanvas{0x4000, 0x2000, 0x6000};
constexpr ButtonColors kColors{{kFace, kTop, kRight, kBottom, kLeft, kColorBlack, kColorBlack}};

class Bevels : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        o.screenSize = {640, 480};
        ASSERT_TRUE(plat::Startup(o));
        off = NewObject<V_Offscreen>();
        ASSERT_EQ(off->Create(plat::Rect{0, 0, 60, 50}, -1, &kCanvas), 0);
        off->BeginDraw();
    }
    void TearDown() override
    {
        off->EndDraw();
        off->Dispose();
        plat::Shutdown();
    }
    // The pixel's colour as high bytes, for comparing with the colours drawn.
    RGB48 At(int32_t x, int32_t y)
    {
        const RGB48 c = off->GetPixel(x, y);
        return RGB48{static_cast<uint16_t>(c.red & 0xFF00), static_cast<uint16_t>(c.green & 0xFF00),
                     static_cast<uint16_t>(c.blue & 0xFF00)};
    }
    struct Probe {
        int32_t x, y;
        RGB48 colour;
    };
    void Check(std::initializer_list<Probe> probes)
    {
        for (const Probe& p : probes)
            EXPECT_EQ(At(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
    V_Offscreen* off = nullptr;
};

const RGB48 kBlack = kColorBlack;
const RGB48 kWhite{0xFF00, 0xFF00, 0xFF00};

TEST_F(Bevels, RaisedBevelHasAnOutlineOutsideTheLeftAndTopAndFourColouredEdges)
{
    DrawRaisedBevel(plat::Rect{10, 10, 35, 33}, kColors);
    Check({
        {9, 20, kBlack}, {20, 9, kBlack}, {34, 20, kBlack}, {20, 32, kBlack},  // outline of the grown rectangle
        {8, 20, kCanvas}, {35, 20, kCanvas}, {20, 33, kCanvas},               // nothing outside it
        {20, 10, kTop}, {10, 10, kTop}, {33, 10, kTop},                       // the top owns its corners
        {33, 20, kRight}, {33, 30, kRight},
        {20, 31, kBottom}, {33, 31, kBottom}, {10, 31, kBottom},              // and so does the bottom
        {10, 20, kLeft}, {10, 11, kLeft},
        {11, 11, kFace}, {32, 30, kFace}, {20, 20, kFace},
    });
}

TEST_F(Bevels, FlatCellIsTheOutlineAndTheFace)
{
    DrawFlatCell(plat::Rect{10, 10, 35, 33}, kColors);
    Check({{9, 20, kBlack}, {34, 20, kBlack}, {20, 32, kBlack}, {10, 10, kFace}, {33, 31, kFace}, {8, 8, kCanvas}});
}

TEST_F(Bevels, MonoCellIsPaintedWhenDownAndErasedWhenUp)
{
    SetForeColor(kColorBlack);
    DrawMonoCell(plat::Rect{10, 10, 35, 33}, 1);
    Check({{9, 9, kBlack}, {20, 20, kBlack}, {34, 32, kBlack}, {35, 33, kCanvas}});
    DrawMonoCell(plat::Rect{10, 10, 35, 33}, 0);
    Check({{9, 9, kBlack}, {20, 20, kWhite}, {33, 31, kWhite}, {34, 32, kBlack}, {8, 8, kCanvas}});
}

}  // namespace
