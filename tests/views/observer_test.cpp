// The observer: moves with their clamps and stamp rules, exact angles, the lens and its
// divide tables and frustum shifts, and lens values that must not divide by zero.
#include <gtest/gtest.h>

#include "tests/scene/shape_fixture.h"
#include "views/observer.h"

namespace {

using scene_test::F;

// Drives one observer, bound to the fixture's scene, through its setters and reads back its public
// fields and tables. The scene's frame stamp serves as the change signal: a call that alters the
// view must change it, and one that sets what is already there must leave it alone. Projection
// values depend on both the lens and the view half size, so those tests set the two in either
// order and check what is derived once both are known. The last test needs no observer and covers
// the global scratch arrays.
class ObserverTest : public scene_test::ShapeFixture {
protected:
    void SetUp() override
    {
        ShapeFixture::SetUp();
        observer = NewObject<V_Observer>();
        ASSERT_EQ(observer->Init(scene), 0);
    }
    void TearDown() override
    {
        // The observer was initialised with the fixture's scene, so it goes first, while that
        // scene still exists.
        observer->Destroy();
        ShapeFixture::TearDown();
    }
    // Tests compare stamps only for equality, so a wrap of the 16-bit counter does not matter.
    uint16_t Stamp() const { return scene->frameStamp; }

    V_Observer* observer = nullptr;
};

TEST_F(ObserverTest, MovesFollowTheYawWithTheByteTableAndClamp)
{
    struct Case {
        int yaw;
        int forward, sideways;
        int dx, dy;
    };
    // The byte table holds -128 but not +128, and the shifts round down.
    const Case cases[] = {
        {0, 128, 0, 0, 127},    {0, 0, 128, 127, 0},    {64, 128, 0, -128, 0}, {64, 0, 128, 0, 128},
        {128, 128, 0, 0, -128}, {128, 0, 128, -128, 0}, {192, 128, 0, 127, 0}, {192, 0, 128, 0, -127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " f " << c.forward << " s " << c.sideways);
        observer->SetAngles(0, 0, c.yaw);
        observer->SetPosition(100, 100, 50);
        // Read after the pose is set, because setting angles or position may change the stamp too.
        const uint16_t before = Stamp();
        observer->Move(c.forward, c.sideways, 0, 0, 0, 0);
        EXPECT_EQ(observer->x, 100 + c.dx);
        EXPECT_EQ(observer->y, 100 + c.dy);
        EXPECT_NE(Stamp(), before);
    }

    // Nothing to do: no stamp.
    const uint16_t before = Stamp();
    observer->Move(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Stamp(), before);

    observer->SetAngles(0, 0, 0);
    observer->SetPosition(32700, -32700, 5);
    // Each part meets its own limit: x 32700 + 127 is held at 32767, z 5 - 100 is held at 1 rather
    // than going negative, yaw 300 wraps to 44 and pitch -1 wraps to 255.
    observer->Move(0, 128, -100, 300, -1, 0);
    EXPECT_EQ(observer->x, 32767);
    EXPECT_EQ(observer->z, 1);
    EXPECT_EQ(observer->yaw, 44);
    EXPECT_EQ(observer->pitch, 255);
    observer->SetAngles(0, 0, 128);
    observer->Move(0, 128, 40000, 0, 0, 0);  // sideways at yaw 128 is -x
    EXPECT_EQ(observer->x, 32767 - 128);
    EXPECT_EQ(observer->z, 32767);
    observer->SetAngles(0, 0, 0);
    observer->Move(-128, 0, 0, 0, 0, 0);
    // y already sits at -32768 after the move before, so a further step back must stay there and
    // not wrap to a positive value.
    observer->Move(-30000, 0, 0, 0, 0, 0);
    EXPECT_EQ(observer->y, -32768);
}

TEST_F(ObserverTest, AnglesWrapAndTheExactFormKeepsItsSigns)
{
    observer->SetAngles(0, 0, 300);
    EXPECT_EQ(observer->yaw, 44);
    const uint16_t before = Stamp();
    observer->SetAngles(256, 512, 44);  // the same angles
    EXPECT_EQ(Stamp(), before);
    observer->Level();
    EXPECT_EQ(Stamp(), before);

    // The exact form takes fractions of a 256th: pitch 0.4999 gives the whole angle 0, while yaw
    // 64, a quarter turn, gives the sine of -64, which is -1 or -32768.
    observer->SetAnglesFixed(0, F(0.4999), F(64.0));
    EXPECT_EQ(observer->yaw, 64);
    EXPECT_EQ(observer->pitch, 0);
    EXPECT_EQ(observer->sinYaw, -32768);
    EXPECT_EQ(observer->cosYaw, 0);
    // A positive value that rounds to 32768 is held at 32767.
    observer->SetAnglesFixed(0, 0, F(-64.0));
    EXPECT_EQ(observer->sinYaw, 32767);
    EXPECT_EQ(observer->yaw, 192);
    // The table form: sin of the negated angle, cos of the angle.
    observer->SetAngles(0, 0, 64);
    EXPECT_EQ(observer->sinYaw, gSineTable[192]);
    EXPECT_EQ(observer->cosYaw, gSineTable[0]);
}

TEST_F(ObserverTest, OptionsRoundTripAndDeriveTheRenderFlags)
{
    // The bit 0x2000 lies outside the options that are kept, so it is missing when they are read
    // back.
    observer->SetOptions(0x1FFF | 0x2000);
    EXPECT_EQ(observer->GetOptions(0xFFFF), 0x1FFFu);
    EXPECT_EQ(observer->renderFlags, kRenderOutline | kRenderFill | kRenderDither | kRenderMeasure);
    // The reserved option is stored and can be read back, but it adds no render flag.
    observer->SetOptions(kOptFill | kOptReserved6);
    EXPECT_EQ(observer->renderFlags, kRenderFill);
    EXPECT_EQ(observer->GetOptions(kOptReserved6), kOptReserved6);
    EXPECT_EQ(observer->GetOptions(kOptFill | kOptTint), kOptFill);
}

TEST_F(ObserverTest, StandardLensOnA400PixelView)
{
    observer->SetLens(35, 36);
    EXPECT_EQ(observer->k, 0);  // no view size yet
    const uint16_t before = Stamp();
    observer->SetViewHalfSize(200, 150);
    EXPECT_NE(Stamp(), before);
    // K is focal length times full view width over film width: 35 * 400 / 36 = 388.9, cut to 388.
    EXPECT_EQ(observer->k, 388);
    EXPECT_EQ(observer->sx1, 8);
    EXPECT_EQ(observer->sx2, 8);
    EXPECT_EQ(observer->edgeX, 388);
    // Vertically 388 > 150: slope 2^(8 - (BitLength(2) + 7)) = 1/2... of the height.
    EXPECT_EQ(observer->sy1, 8);
    EXPECT_EQ(observer->sy2, 9);
    // The edge is K scaled by 2^(sy1 - sy2): 388 / 2 = 194, which still covers the half height of
    // 150. Across, 388 / 200 is below 2, so the shifts stay equal and the edge is 388.
    EXPECT_EQ(observer->edgeY, 194);
    EXPECT_EQ(observer->normX, 363);  // ceil(sqrt(2^16 + 2^16))
    EXPECT_EQ(observer->gz, 14);
    EXPECT_EQ(observer->normG, 16386);
    const uint32_t n = 388u << 16;
    // Entry 0 holds the undivided numerator, as there is no depth to divide by. The later tables
    // start at 8192, 16384 and 32768 with coarser steps; the last two step by 16 and 256.
    EXPECT_EQ(observer->TableA()[0], n);
    EXPECT_EQ(observer->TableA()[3], n / 3);
    EXPECT_EQ(observer->TableB()[0], static_cast<uint16_t>(n / 8192));
    EXPECT_EQ(observer->TableC()[1023], static_cast<uint16_t>(n / (16384 + 16 * 1023)));
    EXPECT_EQ(observer->TableD()[127], static_cast<uint16_t>(n / (32768 + 256 * 127)));
    EXPECT_EQ(observer->viewRect->Item(1), (Point2{200, -150}));

    // Same values: no stamp.
    const uint16_t after = Stamp();
    observer->SetLens(35, 36);
    observer->SetViewHalfSize(200, 150);
    EXPECT_EQ(Stamp(), after);
}

TEST_F(ObserverTest, ProjectionFactorIsHeldBelowTheTableSize)
{
    observer->SetViewHalfSize(200, 150);
    observer->SetLens(135, 1);  // 135 * 400 / 1 = 54000
    // With K at 8191 the first entry of table B is 8191 * 65536 / 8192 = 65528, which still fits
    // 16 bits; 8192 would give 65536.
    EXPECT_EQ(observer->k, 8191);
    EXPECT_EQ(observer->TableA()[0], 8191u << 16);
    // The side planes sit beyond the view: W / K < 1 rounds to the slope 1.
    EXPECT_EQ(observer->sx1, 8);
}

TEST_F(ObserverTest, ZeroLensAndViewValuesAreHarmless)
{
    // With no valid lens set before, rejected values leave the focal length and K at zero.
    observer->SetLens(0, 36);
    observer->SetLens(35, 0);
    observer->SetLens(-5, -5);
    observer->SetViewHalfSize(0, 0);
    EXPECT_EQ(observer->focalLength, 0);
    EXPECT_EQ(observer->k, 0);
    EXPECT_EQ(observer->TableA()[1], 0u);
    EXPECT_FALSE(observer->HasProjection());

    observer->SetLens(35, 36);
    observer->SetViewHalfSize(200, 150);
    ASSERT_EQ(observer->k, 388);
    observer->SetLens(0, 36);  // keeps the previous lens
    observer->SetLens(35, 0);
    EXPECT_EQ(observer->focalLength, 35);
    EXPECT_EQ(observer->filmWidth, 36);
    // K and the tables keep their old values here, so a nonzero K does not prove that there is a
    // projection; HasProjection tells.
    observer->SetViewHalfSize(0, 150);  // no tables from a zero width
    EXPECT_EQ(observer->k, 388);
    EXPECT_EQ(observer->TableA()[1], 388u << 16);
    EXPECT_FALSE(observer->HasProjection());
    observer->SetViewHalfSize(1, 1);
    EXPECT_EQ(observer->k, 1);  // 35 * 2 / 36
    observer->SetLens(1, 32767);  // K = 2 / 32767 = 0: the tables stay
    EXPECT_EQ(observer->k, 1);
    EXPECT_EQ(observer->TableA()[1], 1u << 16);
}

// Bounds whose minimum exceeds their maximum mean that nothing was measured.
TEST_F(ObserverTest, FitDistanceLooksAtTheMeasuredBoxFromMinusY)
{
    observer->SetLens(35, 36);
    observer->SetViewHalfSize(200, 150);
    // An empty measurement leaves the pose.
    std::fill(std::begin(observer->boundsMin), std::end(observer->boundsMin), int16_t{16383});
    std::fill(std::begin(observer->boundsMax), std::end(observer->boundsMax), int16_t{-16383});
    observer->SetPosition(5, 6, 7);
    observer->FitDistance(400, 300);
    EXPECT_EQ(observer->y, 6);

    const int16_t lo[3] = {-10, 0, 0};
    const int16_t hi[3] = {10, 20, 40};
    std::copy(lo, lo + 3, observer->boundsMin);
    std::copy(hi, hi + 3, observer->boundsMax);
    observer->FitDistance(400, 300);
    // Half the lens angle, atan(18 / 35), plus 15 degrees is about 42.2 degrees; the 300 / 400
    // view cuts it to about 31.7. The largest extent, 40, then gives a distance of 64.9, cut to
    // 64, and y = 10 - 64 - 10 = -64.
    const double t = std::atan(18.0 / 35.0) + 0.2617993877991494;
    const double d = 40.0 / std::tan(std::min(t, t * 0.75));
    EXPECT_EQ(observer->x, 0);
    EXPECT_EQ(observer->z, 20);
    EXPECT_EQ(observer->y, 10 - static_cast<int>(d) - 10);

    // A very narrow view would put the eye beyond the 16-bit world: clamped.
    observer->FitDistance(1, 32767);
    observer->boundsMin[1] = -32000;
    observer->boundsMax[1] = 32000;
    observer->boundsMax[2] = 32000;
    // A height of a thousandth of the width shrinks the angle to about 0.0007 radians, so the
    // distance runs to tens of millions before the clamp.
    observer->FitDistance(1000, 1);
    EXPECT_EQ(observer->y, -32768);
}

TEST(RenderScratch, MadeLockedAndFreedAgain)
{
    InitRenderScratch();
    ASSERT_NE(gTexCoordScratchA0, nullptr);
    ASSERT_NE(gTexCoordScratchB1, nullptr);
    EXPECT_EQ(gTexCoordScratchA1->ElementSize(), 8);
    // The arrays start empty but already locked once, and stay so until they are freed.
    EXPECT_EQ(gTexCoordScratchB0->LockCount(), 1);
    EXPECT_EQ(gTexCoordScratchA0->Count(), 0);
    FreeRenderScratch();
    EXPECT_EQ(gTexCoordScratchA0, nullptr);
    FreeRenderScratch();  // twice is harmless
}

}  // namespace
