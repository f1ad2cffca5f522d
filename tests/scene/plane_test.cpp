// Slicing planes, slice-plane extras and the units record: golden bytes, the offset
// rescale, round trips, short and corrupted bodies and failing writes.
#include "scene/plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/scene_results.h"
#include "scene_test_support.h"

namespace {

using scene_test::Bytes;
using scene_test::F;

// Creates the object without calling Init, which is left to the tests because the types take
// different arguments. Destroy runs when the scope ends, including when an ASSERT returns early.
template <class T>
struct Owned {
    T* p = NewObject<T>();
    ~Owned() { p->Destroy(); }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

// Serialize works in both directions and the stream's mode picks which, so the same call that
// writes here reads elsewhere in the tests.
Bytes WritePlane(V_Plane& plane)
{
    V_Stream s(kStreamWriting);
    EXPECT_EQ(plane.Serialize(s), 0);
    return scene_test::Contents(s);
}

// WriteExtras reads as well, despite its name, when it is given a reading stream.
Bytes WriteExtras(V_SlicePlane& plane)
{
    V_Stream s(kStreamWriting);
    EXPECT_EQ(plane.WriteExtras(s), 0);
    return scene_test::Contents(s);
}

Bytes WriteUnit(V_UnitScale& unit)
{
    V_Stream s(kStreamWriting);
    EXPECT_EQ(unit.Serialize(s), 0);
    return scene_test::Contents(s);
}

TEST(PlaneTest, BodyBytesAndRoundTrip)
{
    Owned<V_Plane> plane;
    plane->Init(F(1), 0, 0, F(-5));
    const Bytes body = WritePlane(*plane);
    // Four 16.16 numbers, high byte first: 1.0 is 00 01 00 00 and -5.0 is FF FB 00 00.
    const Bytes expected = {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x00, 0x00};
    EXPECT_EQ(body, expected);

    Owned<V_Plane> back;
    scene_test::ReadStream in(body);
    EXPECT_EQ(back->Serialize(in), 0);
    EXPECT_EQ(WritePlane(*back), body);

    // Fields that do not arrive keep their values.
    scene_test::ForEachTruncation(body, [&](const Bytes& prefix, size_t n) {
        Owned<V_Plane> r;
        r->Init(7, 7, 7, 7);
        scene_test::ReadStream s(prefix);
        EXPECT_EQ(r->Serialize(s), 0);
        // The first coefficient needs 4 bytes and the last needs 16, so a shortened body can
        // deliver the first but leaves d at 7. A short body still answers 0. The raw 7 cannot be
        // mistaken for a stored value.
        EXPECT_EQ(r->a, n >= 4 ? F(1) : 7);
        EXPECT_EQ(r->d, 7);
    });
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return plane->Serialize(s); });
}

TEST(PlaneTest, MultiplyOffsetRescalesOnlyWhenTheProductWouldNotFit)
{
    struct Case {
        const char* name;
        Fixed plane[4];
        Fixed k;
        Fixed expected[4];
    };
    // In the large case 256 x 1024 is 262144, beyond what 16.16 can hold. Shifting the four
    // coefficients right by 5 divides them by 32, which describes the same plane: 1.0 becomes
    // 0x800 and 256 becomes 8. The normal is therefore no longer of unit length afterwards.
    const Case cases[] = {
        // Bit lengths 18 + 19 = 37: no rescale.
        {"small", {F(1), 0, 0, F(-5)}, F(2), {F(1), 0, 0, F(-10)}},
        // 27 + 25 - 47 = 5 bits off all four, then 8.0 x 1024.0.
        {"large", {F(1), 0, 0, F(256)}, 0x4000000, {0x800, 0, 0, F(8192)}},
        // The shift is arithmetic, so negative coefficients keep their sign.
        {"negative", {0, F(-1), F(1), F(-256)}, 0x4000000, {0, -0x800, 0x800, F(-8192)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<V_Plane> p;
        p->Init(c.plane[0], c.plane[1], c.plane[2], c.plane[3]);
        p->MultiplyOffset(c.k);
        EXPECT_EQ(p->a, c.expected[0]);
        EXPECT_EQ(p->b, c.expected[1]);
        EXPECT_EQ(p->c, c.expected[2]);
        EXPECT_EQ(p->d, c.expected[3]);
    }
    Owned<V_Plane> p;
    p->Init(F(1), F(2), F(3), F(4));
    V_Vector3 n;
    // The negated normal goes into the caller's vector and the plane keeps its own coefficients.
    p->GetNegatedNormal(n);
    EXPECT_EQ(n, (V_Vector3{F(-1), F(-2), F(-3)}));
    EXPECT_EQ(p->a, F(1));
}

TEST(PlaneTest, SlicePlaneExtras)
{
    Owned<V_SlicePlane> fresh;
    fresh->Init(F(1), 0, 0, 0);
    // The orientation and extent start at zero after Init, so the whole 40-byte record is zero.
    EXPECT_EQ(WriteExtras(*fresh), Bytes(40, 0));

    Owned<V_SlicePlane> plane;
    plane->Init(0, 0, F(1), F(-2));
    plane->SetOrientation(F(0.5), 0, F(-1));
    plane->SetExtent(F(-3), F(-4), F(3), F(4));
    const Bytes body = WriteExtras(*plane);
    ASSERT_EQ(body.size(), 40u);
    // The record is 12 zero bytes, then the orientation in bytes 12 to 23, the first corner in 24
    // to 31 and the second in 32 to 39.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 12), Bytes(12, 0));
    // 0.5 is stored as 00 00 80 00 and -1.0 as FF FF 00 00.
    const Bytes orientation = {0, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    EXPECT_EQ(Bytes(body.begin() + 12, body.begin() + 24), orientation);
    const Bytes corner2 = {0, 3, 0, 0, 0, 4, 0, 0};
    EXPECT_EQ(Bytes(body.begin() + 32, body.end()), corner2);

    // The leading zeros are skipped when read, whatever they hold.
    Bytes noisy = body;
    noisy[3] = 0x55;
    Owned<V_SlicePlane> back;
    back->Init(0, 0, 0, 0);
    scene_test::ReadStream in(noisy);
    EXPECT_EQ(back->WriteExtras(in), 0);
    // Compared with the clean body, not the noisy one: the changed byte is not kept, and writing
    // puts the zeros back.
    EXPECT_EQ(WriteExtras(*back), body);

    scene_test::ForEachTruncation(body, [&](const Bytes& prefix, size_t n) {
        Owned<V_SlicePlane> r;
        r->Init(0, 0, 0, 0);
        r->SetExtent(1, 2, 3, 4);
        scene_test::ReadStream s(prefix);
        EXPECT_EQ(r->WriteExtras(s), 0);
        V_Point2 c1, c2;
        r->GetExtent(c1, c2);
        // The second corner's x is complete at 36 bytes and its y at 40. The raw 3 and 4 set
        // beforehand differ from F(3) and F(4), so a kept value can be told from a read one.
        EXPECT_EQ(c2, (V_Point2{n >= 36 ? F(3) : 3, n >= 40 ? F(4) : 4}));
    });
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return plane->WriteExtras(s); });

    // Scale multiplies the extent and the offset, not the orientation.
    plane->Scale(F(2));
    V_Point2 c1, c2;
    plane->GetExtent(c1, c2);
    EXPECT_EQ(c1, (V_Point2{F(-6), F(-8)}));
    EXPECT_EQ(c2, (V_Point2{F(6), F(8)}));
    EXPECT_EQ(plane->d, F(-4));
    V_Vector3 o;
    plane->GetOrientation(o);
    EXPECT_EQ(o, (V_Vector3{F(0.5), 0, F(-1)}));
    plane->SetPlane(1, 2, 3, 4);
    EXPECT_EQ(plane->d, 4);
}

TEST(UnitScaleTest, BodyRatiosAndBadValues)
{
    Owned<V_UnitScale> unit;
    unit->Init();
    // Init leaves a scale of 1.0, stored as an 8-byte double with the high byte first.
    EXPECT_EQ(WriteUnit(*unit), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));

    Owned<V_UnitScale> inch;
    inch->Init();
    inch->Set(0.0254);
    // RatioTo divides this unit by the other, 0.0254 / 1, and RatioFrom divides the other way
    // round.
    EXPECT_DOUBLE_EQ(inch->RatioTo(*unit), 0.0254);
    EXPECT_DOUBLE_EQ(inch->RatioFrom(*unit), 1.0 / 0.0254);

    const Bytes body = WriteUnit(*inch);
    Owned<V_UnitScale> back;
    back->Init();
    scene_test::ReadStream in(body);
    EXPECT_EQ(back->Serialize(in), 0);
    // Compared exactly, since the stream carries the double's bits and no rounding takes place.
    EXPECT_EQ(back->Get(), 0.0254);
    EXPECT_EQ(WriteUnit(*back), body);

    scene_test::ForEachTruncation(body, [&](const Bytes& prefix, size_t) {
        Owned<V_UnitScale> r;
        r->Init();
        r->Set(3.0);
        scene_test::ReadStream s(prefix);
        EXPECT_EQ(r->Serialize(s), 0);
        // The record is a single number, so a partial one changes nothing and still answers 0.
        EXPECT_EQ(r->Get(), 3.0);
    });

    // Writing accepts these values; it is reading that refuses them. Negative zero has its sign
    // bit set, so its bytes differ from plain zero's, and NaN fails every ordered comparison.
    const double bad[] = {0.0, -0.0, -1.0, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double v : bad) {
        SCOPED_TRACE(v);
        Owned<V_UnitScale> src;
        src->Set(v);
        const Bytes stored = WriteUnit(*src);
        Owned<V_UnitScale> r;
        r->Init();
        r->Set(2.0);
        scene_test::ReadStream s(stored);
        EXPECT_EQ(r->Serialize(s), kSceneBadBody);
        // A refused body leaves the earlier scale in place.
        EXPECT_EQ(r->Get(), 2.0);
    }
    scene_test::ForEachCorruption(body, 300, 172, [](const Bytes& bytes) {
        Owned<V_UnitScale> r;
        r->Init();
        scene_test::ReadStream s(bytes);
        (void)r->Serialize(s);
        // A corrupted body may still hold a usable number, so the result code is ignored. What
        // must hold either way is that the scale stays finite and above zero, because the ratios
        // divide by it.
        EXPECT_TRUE(std::isfinite(r->Get()) && r->Get() > 0.0);
    });
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return inch->Serialize(s); });
}

}  // namespace
