// ResamplePixels' row loops against the per-pixel loop they replaced, kept here as the
// reference: every depth of offscreen and the pixmap, as source and as destination,
// shrinking, growing and uneven scales, rectangles reaching past the bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "framework/pixmap.h"
#include "offscreen_test_support.h"
#include "resample_reference.h"

using namespace offscreen_test;
using resample_reference::ReferenceResample;

namespace {

// ---- Fixtures -------------------------------------------------------------------------
constexpr int32_t kSide = 23;  // odd, so scales come out uneven

// An offscreen of the asked depth (null for the pixmap) filled with seeded noise.
V_Offscreen* MakePort(int32_t depth, uint32_t seed)
{
    V_Offscreen* o = nullptr;
    if (depth == 0) {
        auto* p = NewObject<V_Pixmap>();
        if (p == nullptr || p->Create(plat::Rect{0, 0, kSide, kSide}, 8) != 0)
            return p;
        o = p;
    } else {
        o = NewObject<V_Offscreen>();
        if (o == nullptr || o->Create(plat::Rect{0, 0, kSide, kSide}, depth, nullptr) != 0)
            return o;
    }
    // The same depth and seed give the same pixels, which lets two ports start out identical.
    std::mt19937 random(seed);
    o->Lock();
    // Braced initialisers are evaluated left to right, so the three draws reach red, green and
    // blue in a fixed order.
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            o->SetPixel(x, y, RGB48{static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                                    static_cast<uint16_t>(random())});
    o->Unlock();
    return o;
}

// Disposes of the port at the end of the scope, also when an ASSERT returns early. Setting p to
// null after a manual Dispose prevents a second one.
struct PortOwner {
    V_Offscreen* p;
    ~PortOwner()
    {
        if (p != nullptr)
            p->Dispose();
    }
};

// Compares the whole port, not just the destination rectangle, so stray writes outside it show up
// too. Only the first three differences are printed, and the final check reports the total.
void ExpectSamePixels(V_Offscreen* a, V_Offscreen* b)
{
    int32_t differing = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const RGB48 p = a->GetPixel(x, y), q = b->GetPixel(x, y);
            if (p.red != q.red || p.green != q.green || p.blue != q.blue) {
                if (differing++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " differs";
            }
        }
    EXPECT_EQ(differing, 0);
}

// Every pair of the screen's offscreen depths and the pixmap, over a table of rectangles.
void CompareAllPairs(const std::vector<int32_t>& depths)
{
    struct Rects {
        const char* what;
        plat::Rect s, d;
    };
    // The tall and thin case squeezes 23 columns into 2, a step of 11.5, so the first box is 11
    // columns wide and the second 12.
    const Rects rects[] = {
        {"same size", {0, 0, 23, 23}, {0, 0, 23, 23}},
        {"shrink 3:1", {0, 0, 21, 21}, {1, 1, 8, 8}},
        {"grow 1:3", {2, 3, 9, 10}, {0, 0, 21, 21}},
        {"uneven", {1, 0, 23, 17}, {3, 2, 20, 23}},
        {"tall and thin", {0, 0, 23, 23}, {5, 0, 7, 23}},
        {"source past the bounds", {-4, 15, 30, 40}, {0, 0, 23, 12}},
        {"destination past the bounds", {0, 0, 23, 23}, {-5, 10, 30, 31}},
    };
    for (const int32_t from : depths) {
        for (const int32_t to : depths) {
            for (const Rects& r : rects) {
                SCOPED_TRACE(::testing::Message() << "from depth " << from << " to " << to << ", " << r.what
                                                  << " (0 is the pixmap)");
                PortOwner source{MakePort(from, 7)};
                // Both destinations use seed 11, so pixels that neither loop touches compare
                // equal. The source has another seed, so leftover destination noise does not pass
                // for a copied pixel.
                PortOwner expected{MakePort(to, 11)};
                PortOwner actual{MakePort(to, 11)};
                ASSERT_NE(source.p, nullptr);
                ASSERT_NE(expected.p, nullptr);
                ASSERT_NE(actual.p, nullptr);
                ReferenceResample(source.p, expected.p, r.s, r.d);
                ResamplePixels(source.p, actual.p, r.s, r.d, false);
                ExpectSamePixels(expected.p, actual.p);
            }
        }
    }
}

class ResampleRows : public ::testing::TestWithParam<int32_t> {};

TEST_P(ResampleRows, MatchTheReferenceBitForBit)
{
    const int32_t screen = GetParam();
    StartScreen(screen);
    // A fatal failure in a helper returns only from that helper, so the test has to check for it
    // and stop itself.
    if (::testing::Test::HasFatalFailure())
        return;
    // Screens of up to 8 bits run 16 depth pairs, and deeper ones 4, each over the seven rectangle
    // pairs.
    if (screen <= 8)
        CompareAllPairs({1, 4, 8, 0});
    else
        CompareAllPairs({screen, 0});
    StopScreen();
}

INSTANTIATE_TEST_SUITE_P(ScreenDepths, ResampleRows, ::testing::Values(32, 24, 16, 8));

// Source and destination are the same port and the rectangles overlap, so later reads see pixels
// already written. Rows step by 20/21: destination row 3 reads source row 1, which was overwritten
// as the first destination row. The row loops must therefore match the reference in the order of
// reads and writes as well.
TEST(ResampleOntoItself, MatchesTheReference)
{
    StartScreen(32);
    PortOwner expected{MakePort(32, 3)};
    PortOwner actual{MakePort(32, 3)};
    const plat::Rect s{0, 0, 20, 20}, d{2, 1, 16, 22};
    ReferenceResample(expected.p, expected.p, s, d);
    ResamplePixels(actual.p, actual.p, s, d, false);
    ExpectSamePixels(expected.p, actual.p);
    // The ports are disposed of by hand because their owners would otherwise outlive StopScreen,
    // and p is cleared so that the destructors do nothing.
    expected.p->Dispose();
    expected.p = nullptr;
    actual.p->Dispose();
    actual.p = nullptr;
    StopScreen();
}

}  // namespace
