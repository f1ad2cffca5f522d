// The object transform: composing operations against a double-precision matrix product,
// inverse mappings, the golden quarter turn, the flat form, and the 'POSN' bodies
// (bytes, short and corrupted bodies, failing writes).
#include "scene/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "scene/scene_results.h"
#include "scene_test_support.h"

namespace {

using scene_test::Bytes;
using scene_test::F;

constexpr double kPi = 3.14159265358979323846;

// An affine map of row vectors in doubles: p -> p x L + t.
struct Affine {
    std::array<std::array<double, 3>, 3> l{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::array<double, 3> t{0, 0, 0};

    std::array<double, 3> Map(const std::array<double, 3>& p) const
    {
        std::array<double, 3> r{};
        for (int j = 0; j < 3; ++j)
            r[j] = p[0] * l[0][j] + p[1] * l[1][j] + p[2] * l[2][j] + t[j];
        return r;
    }
    // Follows this map by q -> (q - c) x m + c.
    void Then(const std::array<std::array<double, 3>, 3>& m, const std::array<double, 3>& c)
    {
        Affine next;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                next.l[i][j] = l[i][0] * m[0][j] + l[i][1] * m[1][j] + l[i][2] * m[2][j];
        for (int j = 0; j < 3; ++j)
            next.t[j] = (t[0] - c[0]) * m[0][j] + (t[1] - c[1]) * m[1][j] + (t[2] - c[2]) * m[2][j] + c[j];
        *this = next;
    }
};

using M3 = std::array<std::array<double, 3>, 3>;

M3 Mul(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// The turns as V_Matrix3::RotateSinCos builds them.
M3 TurnMatrix(double angle, int axis)
{
    const int d = axis % 3;
    const int e = (d + 1) % 3;
    M3 r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    r[d][d] = std::cos(angle);
    r[d][e] = std::sin(angle);
    r[e][d] = -std::sin(angle);
    r[e][e] = std::cos(angle);
    return r;
}

enum class Op { Rotate, Scale, Shear };
struct Step {
    Op op;
    double v[3];
    double centre[3];
};

std::array<double, 3> D(const V_Vector3& v)
{
    return {FixedToDouble(v.x), FixedToDouble(v.y), FixedToDouble(v.z)};
}

V_Vector3 V(double x, double y, double z)
{
    return V_Vector3{F(x), F(y), F(z)};
}

V_Transform* NewTransform()
{
    auto* t = NewObject<V_Transform>();
    t->Init();
    return t;
}

void ExpectNearVector(const V_Vector3& got, const V_Vector3& want, int32_t tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

struct OpCase {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<OpCase>& OpCases()
{
    static const std::vector<OpCase> cases = {
        {"turn about z", {{Op::Rotate, {0, 0, 0.7}, {0, 0, 0}}}},
        {"turn about x", {{Op::Rotate, {0, -1.2, 0}, {1, 2, 3}}}},
        {"turn about y", {{Op::Rotate, {2.0, 0, 0}, {0, 0, 0}}}},
        {"combined turns", {{Op::Rotate, {0.3, 0.5, -0.8}, {2, -1, 0.5}}, {Op::Rotate, {0, 0, 1.1}, {0, 0, 0}}}},
        {"negative scale", {{Op::Scale, {-1, 1, 1}, {0, 0, 0}}}},
        {"non-uniform scale", {{Op::Scale, {2, 0.5, 3}, {1, 1, 1}}, {Op::Rotate, {0, 0, 0.4}, {0, 0, 0}}}},
        {"shear", {{Op::Shear, {0.25, -0.5, 0.125}, {0, 0, 0}}}},
        {"turned then sheared", {{Op::Rotate, {0.2, 0, 0.6}, {0, 0, 0}}, {Op::Shear, {0.3, 0, 0}, {1, 0, 0}}}},
        {"everything", {{Op::Scale, {1.5, 2, 0.75}, {0, 0, 0}},
                        {Op::Rotate, {-0.4, 0.6, 1.0}, {3, 0, 0}},
                        {Op::Shear, {0.1, 0.2, -0.1}, {0, 0, 0}},
                        {Op::Scale, {-2, 1, 1}, {0, 1, 0}}}},
    };
    return cases;
}

// Applies the steps to a transform and to the double reference.
void Compose(const std::vector<Step>& steps, V_Transform& t, Affine& ref)
{
    for (const Step& s : steps) {
        const V_Vector3 centre = V(s.centre[0], s.centre[1], s.centre[2]);
        const std::array<double, 3> c = D(centre);
        switch (s.op) {
        case Op::Rotate:
            t.RotateAbout(F(s.v[0]), F(s.v[1]), F(s.v[2]), centre);
            ref.Then(Mul(Mul(TurnMatrix(FixedToDouble(F(s.v[2])), 3), TurnMatrix(FixedToDouble(F(s.v[1])), 1)),
                         TurnMatrix(FixedToDouble(F(s.v[0])), 2)),
                     c);
            break;
        case Op::Scale:
            t.ScaleAbout(F(s.v[0]), F(s.v[1]), F(s.v[2]), centre);
            ref.Then(M3{{{s.v[0], 0, 0}, {0, s.v[1], 0}, {0, 0, s.v[2]}}}, c);
            break;
        case Op::Shear:
            t.ShearAbout(F(s.v[0]), F(s.v[1]), F(s.v[2]), centre);
            ref.Then(M3{{{1, 0, 0}, {s.v[0], 1, 0}, {s.v[1], s.v[2], 1}}}, c);
            break;
        }
    }
}

TEST(TransformTest, ComposedOperationsMatchTheMatrixProduct)
{
    for (const OpCase& c : OpCases()) {
        SCOPED_TRACE(c.name);
        V_Transform* t = NewTransform();
        Affine ref;
        Compose(c.steps, *t, ref);
        // Each step truncates its sines, cosines and decomposed angles: 2 units per step,
        // in proportion to the element's size.
        const auto tolerance = [&](double want) {
            return 2.0 * static_cast<double>(c.steps.size()) * std::max(1.0, std::abs(want));
        };
        // The linear part, row by row: the images of the unit vectors less the origin's.
        const V_Vector3 origin = t->Apply(V_Vector3{});
        const std::array<double, 3> o = ref.Map({0, 0, 0});
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(F(o[j]), (&origin.x)[j], tolerance(o[j])) << "translation " << j;
        for (int i = 0; i < 3; ++i) {
            std::array<double, 3> e{0, 0, 0};
            e[i] = 1;
            V_Vector3 unit{};
            (&unit.x)[i] = gFixedOne;
            const V_Vector3 got = t->Apply(unit);
            const std::array<double, 3> want = ref.Map(e);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(FixedSub((&got.x)[j], (&origin.x)[j]), F(want[j] - o[j]), tolerance(want[j] - o[j]))
                    << "row " << i << " column " << j;
        }
        t->Destroy();
    }
}

TEST(TransformTest, InverseMappingsGiveBackTheStart)
{
    const V_Vector3 points[] = {V(0, 0, 0), V(1, 0, 0), V(-3.5, 2.25, 7), V(10, -10, 0.5)};
    for (const OpCase& c : OpCases()) {
        SCOPED_TRACE(c.name);
        V_Transform* t = NewTransform();
        Affine ref;
        Compose(c.steps, *t, ref);
        t->Translate(F(5), F(-2), F(1));
        // Truncated reciprocals and sines lose a few units per whole unit of the point.
        for (const V_Vector3& p : points) {
            const int32_t size = std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}) >> 16;
            ExpectNearVector(t->ApplyInverse(t->Apply(p)), p, 8 + 8 * size);
        }

        // A child placed by `t` moved into the parent's parent and back.
        V_Transform* child = NewTransform();
        child->SetPosition(V(1, 2, 3));
        child->SetAngles(V(0.1, -0.2, 0.3));
        child->SetScale(V(1.25, 1.25, 1.25));
        V_Transform* start = NewTransform();
        child->CopyTo(*start);
        child->ToParent(*t);
        child->FromParent(*t);
        ExpectNearVector(child->Position(), start->Position(), 48);
        ExpectNearVector(child->Angles(), start->Angles(), 48);
        ExpectNearVector(child->ShearFactors(), start->ShearFactors(), 48);
        ExpectNearVector(child->ScaleFactors(), start->ScaleFactors(), 48);
        child->Destroy();
        start->Destroy();
        t->Destroy();
    }
}

TEST(TransformTest, NewTransformMapsEveryPointToItself)
{
    V_Transform* t = NewTransform();
    const V_Vector3 p{0x12345, -0x7FFF0000, 3};
    EXPECT_EQ(t->Apply(p), p);
    EXPECT_EQ(t->ApplyInverse(p), p);
    V_Transform* parent = NewTransform();
    t->SetPosition(V(1, 2, 3));
    t->SetAngles(V(0.5, 0, 0));
    V_Transform* before = NewTransform();
    t->CopyTo(*before);
    t->ToParent(*parent);
    EXPECT_EQ(t->Position(), before->Position());
    EXPECT_EQ(t->Angles(), before->Angles());
    t->Destroy();
    parent->Destroy();
    before->Destroy();
}

// ApplyToAll maps without shear and turns about x and y in line: every point, and the
// status the last Apply leaves, must be Apply's, in place too. The transforms cover both
// of its paths (a shear or a turn about x or y goes point by point); the points reach the
// 16.16 extremes, where the products and sums wrap.
TEST(TransformTest, ApplyToAllMatchesApplyPointByPoint)
{
    struct Case {
        const char* name;
        V_Vector3 angles, shear, scale;
    };
    const Fixed one = gFixedOne;
    const Case cases[] = {
        {"identity", {}, {}, {one, one, one}},
        {"turn about z", {0, 0, F(0.7)}, {}, {one, one, one}},
        {"quarter turn about z", {0, 0, DoubleToFixed(kPi / 2)}, {}, {one, one, one}},
        {"negative turn about z", {0, 0, F(-2.9)}, {}, {one, one, one}},
        {"large angle about z", {0, 0, F(31000.25)}, {}, {one, one, one}},
        {"scale and turn", {0, 0, F(1.3)}, {}, {F(2.5), F(0.75), F(-1.5)}},
        {"mirror, no turn", {}, {}, {-one, one, one}},
        {"extreme scale", {0, 0, F(0.2)}, {}, {F(32767.5), F(2.0 / 65536), -0x7FFFFFFF}},
        {"shear", {0, 0, F(0.4)}, {F(0.5), F(-1.25), F(3)}, {one, one, one}},
        {"turn about x", {0, F(0.3), F(0.4)}, {}, {one, one, one}},
        {"turn about y", {F(-1.1), 0, 0}, {}, {F(2), F(2), F(2)}},
    };
    const std::vector<V_Vector3> points = {
        {},
        {one, 0, 0},
        {F(1.5), F(-2.25), F(10)},
        {F(-0.5), F(0.5), F(-0.5)},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MIN, 0x7FFFFFFF, -1},
        {0x7FFF0000, -0x7FFF0000, 0x12345},
        {F(1234.5678), F(-4321.875), F(77.001)},
        {1, -1, 0x8000},
    };
    const V_Vector3 positions[] = {{}, {F(12.5), F(-3), F(0.25)}, {0x7FFFFFFF, INT32_MIN, 0x7FFF8000}};
    for (const Case& c : cases) {
        for (const V_Vector3& position : positions) {
            SCOPED_TRACE(c.name);
            V_Transform t;
            t.Init();
            t.SetAngles(c.angles);
            t.SetShear(c.shear);
            t.SetScale(c.scale);
            t.SetPosition(position);
            std::vector<V_Vector3> want;
            for (const V_Vector3& p : points)
                want.push_back(t.Apply(p));
            const int32_t wantHigh = gFixedHigh;
            const int32_t wantStatus = gFixedStatus;

            std::vector<V_Vector3> got(points.size());
            gFixedHigh = 99;
            gFixedStatus = 99;
            t.ApplyToAll(points.data(), got.data(), static_cast<int32_t>(points.size()));
            EXPECT_EQ(got, want);
            EXPECT_EQ(gFixedHigh, wantHigh);
            EXPECT_EQ(gFixedStatus, wantStatus);

            std::vector<V_Vector3> inPlace = points;
            t.ApplyToAll(inPlace.data(), inPlace.data(), static_cast<int32_t>(inPlace.size()));
            EXPECT_EQ(inPlace, want);
        }
    }
}

// A copy carries the cached sines, cosines and reciprocals it would compute itself.
TEST(TransformTest, CopyMapsAsTheOriginal)
{
    V_Transform t;
    t.Init();
    t.SetAngles(V(0.3, -1.2, 2.9));
    t.SetShear(V(0.5, 0, -0.25));
    t.SetScale(V(3, -0.5, 1.75));
    t.SetPosition(V(4, 5, -6));
    V_Transform copy;
    copy.Init();
    t.CopyTo(copy);
    V_Transform set;
    set.Init();
    set.SetAngles(t.Angles());
    EXPECT_EQ(copy.AngleSines(), set.AngleSines());
    EXPECT_EQ(copy.AngleCosines(), set.AngleCosines());
    for (const V_Vector3& p : {V(1, 2, 3), V(-100.5, 0.25, 7), V(0, 0, 0)}) {
        EXPECT_EQ(copy.Apply(p), t.Apply(p));
        EXPECT_EQ(copy.ApplyInverse(p), t.ApplyInverse(p));
    }
}

TEST(TransformTest, QuarterTurnGoldenValues)
{
    const Fixed quarter = DoubleToFixed(kPi / 2);
    V_Transform* t = NewTransform();
    t->SetAngles(V_Vector3{0, 0, quarter});
    const V_Vector3 turned = t->Apply(V(1, 0, 0));
    ExpectNearVector(turned, V(0, 1, 0), 1);
    ExpectNearVector(t->ApplyInverse(turned), V(1, 0, 0), 2);

    // About (10, 0, 0), the position (20, 0, 0) goes to (10, 10, 0).
    V_Transform* m = NewTransform();
    m->SetPosition(V(20, 0, 0));
    m->RotateAbout(0, 0, quarter, V(10, 0, 0));
    // The truncated sine 0xFFFF takes one unit per whole unit of the radius.
    ExpectNearVector(m->Position(), V(10, 10, 0), 12);
    EXPECT_EQ(m->Angles(), (V_Vector3{0, 0, quarter}));

    // A turn of nothing changes nothing; ScaleAbout(2) at the origin doubles position and
    // scale and leaves angles and shear.
    V_Transform* s = NewTransform();
    s->SetPosition(V(1, -2, 3));
    s->SetAngles(V(0, 0, 0.5));
    s->SetShear(V(0.25, 0, 0));
    V_Transform* before = NewTransform();
    s->CopyTo(*before);
    s->RotateAbout(0, 0, 0, V(4, 4, 4));
    EXPECT_EQ(s->Position(), before->Position());
    s->ScaleAbout(F(2), F(2), F(2), V_Vector3{});
    EXPECT_EQ(s->Position(), V(2, -4, 6));
    ExpectNearVector(s->ScaleFactors(), V(2, 2, 2), 2);
    ExpectNearVector(s->Angles(), before->Angles(), 2);
    ExpectNearVector(s->ShearFactors(), before->ShearFactors(), 2);
    for (V_Transform* x : {t, m, s, before})
        x->Destroy();
}

TEST(TransformTest, FlatFormClearsWhatItDoesNotHold)
{
    V_Transform* t = NewTransform();
    t->SetPosition(V(1, 2, 5));
    t->SetAngles(V(0.3, 0.2, 0.1));
    t->Translate2D(F(1), F(1));
    EXPECT_EQ(t->Position(), V(2, 3, 0));
    t->Rotate2DAbout(F(0.5), 0, 0);
    EXPECT_EQ(t->Angles().x, 0);
    EXPECT_EQ(t->Angles().y, 0);
    EXPECT_EQ(t->GetAngleZ(), F(0.6));

    t->SetShear2D(F(0.25));
    t->SetScale2D(F(2), F(0.5));
    EXPECT_EQ(t->ScaleFactors().z, gFixedOne);
    const V_Point2 p{F(3), F(-1.5)};
    const V_Point2 back = [&] {
        const V_Point2 q = t->Apply2D(p.x, p.y);
        return t->ApplyInverse2D(q.x, q.y);
    }();
    EXPECT_NEAR(back.x, p.x, 8);
    EXPECT_NEAR(back.y, p.y, 8);

    // Scaling about a point moves the position like a point and composes the scale.
    V_Transform* s = NewTransform();
    s->SetPosition2D(F(4), F(2));
    s->Scale2DAbout(F(2), F(3), F(1), F(1));
    EXPECT_EQ(s->GetPosition2D(), (V_Point2{F(7), F(4)}));
    EXPECT_EQ(s->GetScale2D(), (V_Point2{F(2), F(3)}));
    t->Destroy();
    s->Destroy();
}

// ---- 'POSN' bodies -------------------------------------------------------------------------

Bytes Write3D(V_Transform& t)
{
    V_Stream stream(kStreamWriting);
    EXPECT_EQ(t.SerializePosition(stream), 0);
    return scene_test::Contents(stream);
}

Bytes Write2D(V_Transform& t)
{
    V_Stream stream(kStreamWriting);
    EXPECT_EQ(t.SerializePosition2D(stream), 0);
    return scene_test::Contents(stream);
}

TEST(TransformTest, PositionBodyBytes)
{
    V_Transform* t = NewTransform();
    t->SetPosition(V_Vector3{F(1), F(-1), 0x12345678});
    t->SetAngles(V_Vector3{0, 0, F(0.5)});
    t->SetShear(V_Vector3{F(0.25), 0, 0});
    t->SetScale(V_Vector3{F(2), F(1), F(1)});
    const Bytes expected = {
        0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78,  // position
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,  // angles
        0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // shear
        0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,  // scale
    };
    EXPECT_EQ(Write3D(*t), expected);

    t->SetPosition2D(F(3), F(-0.5));
    t->SetAngleZ(F(1));
    t->SetShear2D(-1);
    t->SetScale2D(F(0.5), F(4));
    const Bytes expected2D = {
        0x00, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00,  // position x, y
        0x00, 0x01, 0x00, 0x00,                          // angle about z
        0xFF, 0xFF, 0xFF, 0xFF,                          // shear h0
        0x00, 0x00, 0x80, 0x00, 0x00, 0x04, 0x00, 0x00,  // scale x, y
    };
    EXPECT_EQ(Write2D(*t), expected2D);
    t->Destroy();
}

TEST(TransformTest, PositionBodiesRoundTripByteExact)
{
    V_Transform* t = NewTransform();
    t->SetPosition(V(-100.25, 3, 0.001));
    t->SetAngles(V(0.1, -2.9, 3.1));
    t->SetShear(V(0.5, -0.25, 0.125));
    t->SetScale(V(-2, 0.3, 7));
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "3-D" : "2-D");
        const Bytes body = form == 0 ? Write3D(*t) : Write2D(*t);
        EXPECT_EQ(body.size(), form == 0 ? 48u : 24u);
        V_Transform* r = NewTransform();
        scene_test::ReadStream in(body);
        EXPECT_EQ(form == 0 ? r->SerializePosition(in) : r->SerializePosition2D(in), 0);
        EXPECT_EQ(form == 0 ? Write3D(*r) : Write2D(*r), body);
        r->Destroy();
    }
    t->Destroy();
}

TEST(TransformTest, ShortAndCorruptedPositionBodiesKeepDefaults)
{
    V_Transform* t = NewTransform();
    t->SetPosition(V(1, 2, 3));
    t->SetAngles(V(0.1, 0.2, 0.3));
    t->SetShear(V(0.5, 0.5, 0.5));
    t->SetScale(V(2, 3, 4));
    const Bytes body = Write3D(*t);

    // A 24-byte body: position and angles, then the defaults.
    {
        V_Transform* r = NewTransform();
        r->SetShear(V(9, 9, 9));
        scene_test::ReadStream in(Bytes(body.begin(), body.begin() + 24));
        EXPECT_EQ(r->SerializePosition(in), 0);
        EXPECT_EQ(r->Position(), t->Position());
        EXPECT_EQ(r->Angles(), t->Angles());
        EXPECT_EQ(r->ShearFactors(), V_Vector3{});
        EXPECT_EQ(r->ScaleFactors(), V(1, 1, 1));
        r->Destroy();
    }
    const auto readBoth = [](const Bytes& bytes) {
        for (int form = 0; form < 2; ++form) {
            V_Transform* r = NewTransform();
            scene_test::ReadStream in(bytes);
            const int32_t result = form == 0 ? r->SerializePosition(in) : r->SerializePosition2D(in);
            // A shear or scale that cannot be inverted in 16.16 is refused (3-D only).
            EXPECT_TRUE(result == 0 || (form == 0 && result == kSceneBadBody)) << result;
            // A stored zero scale would make every inverse meaningless.
            EXPECT_NE(r->ScaleFactors().x, 0);
            EXPECT_NE(r->ScaleFactors().y, 0);
            EXPECT_NE(r->ScaleFactors().z, 0);
            r->Destroy();
        }
    };
    scene_test::ForEachTruncation(body, [&](const Bytes& prefix, size_t n) {
        readBoth(prefix);
        V_Transform* r = NewTransform();
        scene_test::ReadStream in(prefix);
        (void)r->SerializePosition(in);
        if (n < 40) {
            EXPECT_EQ(r->ScaleFactors(), V(1, 1, 1));
        }
        if (n < 28) {
            EXPECT_EQ(r->ShearFactors(), V_Vector3{});
        }
        r->Destroy();
    });
    scene_test::ForEachCorruption(body, 300, 16, readBoth);

    // Zero scale factors read as 1.0.
    Bytes zero = body;
    for (size_t k = 36; k < 48; ++k)
        zero[k] = 0;
    V_Transform* r = NewTransform();
    scene_test::ReadStream in(zero);
    EXPECT_EQ(r->SerializePosition(in), 0);
    EXPECT_EQ(r->ScaleFactors(), V(1, 1, 1));
    r->Destroy();
    t->Destroy();
}

// A 3-D body of position (1, 2, 3), no turn, and the shear and scale given, as bytes: the
// program's own writer never writes the ones the reader refuses.
Bytes RawBody3D(const V_Vector3& shear, const V_Vector3& scale)
{
    const Fixed values[12] = {F(1), F(2), F(3), 0, 0, 0, shear.x, shear.y, shear.z, scale.x, scale.y, scale.z};
    Bytes body;
    for (const Fixed v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    return body;
}

// A 3-D body whose shear or scale the inverse mappings and the normals cannot use in 16.16
// is damaged data: refused, the transform left as it was. Just inside the bounds it reads.
// Whatever a transform holds, its writer writes a body that reads: the refused factors
// are written as the nearest accepted ones.
TEST(TransformTest, PositionBodiesWithUninvertibleFactorsTable)
{
    constexpr Fixed kBig = 0x7FFFFFFF;
    struct Case {
        const char* name;
        V_Vector3 shear, scale;
        bool accepted;
    };
    const Case cases[] = {
        {"h0 h2 at the top of 16.16", {kBig, 0, F(1)}, V(1, 1, 1), true},
        {"h0 h2 - h1 just beyond the top", {kBig, -2, F(1)}, V(1, 1, 1), false},
        {"-h1 of -32768.0 is 32768.0", {0, INT32_MIN, 0}, V(1, 1, 1), false},
        {"-h1 of -32767.99998", {0, INT32_MIN + 1, 0}, V(1, 1, 1), true},
        {"h0 h2 far beyond", {F(32767), 0, F(32767)}, V(1, 1, 1), false},
        {"h0 h2 far beyond, h1 no help", {F(-32767), kBig, F(32767)}, V(1, 1, 1), false},
        {"181 squared less h1", {F(181), F(-0.5), F(181)}, V(1, 1, 1), true},
        {"scale 3 / 65536", {}, V_Vector3{3, -3, F(1)}, true},
        {"scale 2 / 65536", {}, V_Vector3{F(1), 2, F(1)}, false},
        {"scale -1 / 65536", {}, V_Vector3{F(1), F(1), -1}, false},
        {"scale 0 reads as 1.0", {}, V_Vector3{0, F(1), F(1)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Transform* r = NewTransform();
        r->SetPosition(V(7, 8, 9));
        scene_test::ReadStream in(RawBody3D(c.shear, c.scale));
        const int32_t result = r->SerializePosition(in);
        if (c.accepted) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(r->ShearFactors(), c.shear);
            EXPECT_EQ(r->Position(), V(1, 2, 3));
        } else {
            EXPECT_EQ(result, kSceneBadBody);
            EXPECT_EQ(r->Position(), V(7, 8, 9));
            EXPECT_EQ(r->ShearFactors(), V_Vector3{});
            EXPECT_EQ(r->ScaleFactors(), V(1, 1, 1));
        }
        r->Destroy();

        V_Transform* held = NewTransform();
        held->SetPosition(V(1, 2, 3));
        held->SetShear(c.shear);
        held->SetScale(c.scale);
        const Bytes written = Write3D(*held);
        V_Transform* back = NewTransform();
        scene_test::ReadStream again(written);
        EXPECT_EQ(back->SerializePosition(again), 0) << "the writer wrote a body its reader refuses";
        // (A scale factor of 0 reads as 1.0.)
        if (c.scale.x != 0 && c.scale.y != 0 && c.scale.z != 0) {
            EXPECT_EQ(Write3D(*back), written) << "what was read back is written the same";
        }
        if (c.accepted) {
            EXPECT_EQ(written, RawBody3D(c.shear, c.scale)) << "an accepted body is written as held";
        }
        back->Destroy();
        held->Destroy();
    }
}

// A child under a sheared group, scaled up: its world transform, composed as a paste's
// units change or a move composes it, is held in a form its body carries back (written,
// read, written again the same), and still maps points as the group after the child.
// Rows longer than about 181 once overflowed the decomposition's lengths, which gave
// shears whose inverse term no 32-bit value holds.
TEST(TransformTest, ChildrenOfShearedGroupsComposeToStorableTransformsTable)
{
    const V_Vector3 parentShears[] = {V(0, 0, 0), V(0.5, 0, 0), V(1, 0.25, 0), V(2, 0, 1), V(-3, 1, 0.5)};
    const double childScales[] = {1, 100, 181, 182, 200, 256, 1000};
    for (const V_Vector3& h : parentShears) {
        for (const double k : childScales) {
            SCOPED_TRACE(testing::Message() << "shear " << FixedToDouble(h.x) << " " << FixedToDouble(h.y) << " "
                                            << FixedToDouble(h.z) << ", scale " << k);
            V_Transform* parent = NewTransform();
            parent->SetPosition(V(10, -4, 2));
            parent->SetAngles(V(0, 0, 0.3));
            parent->SetShear(h);
            V_Transform* child = NewTransform();
            child->SetScale(V(k, 1, k));
            child->SetPosition(V(0.5, 0.25, 0));
            const V_Vector3 p = V(0.125, 0.0625, 0.03125);
            const V_Vector3 expected = parent->Apply(child->Apply(p));
            child->ToParent(*parent);
            const V_Vector3 got = child->Apply(p);
            // What the two maps give one after the other, within the rounding of the
            // turn's 16.16 sine and cosine.
            const auto near = [](Fixed a, Fixed b) {
                return std::abs(int64_t{a} - b) <= 64 + std::abs(int64_t{b}) / 16384;
            };
            EXPECT_TRUE(near(got.x, expected.x)) << got.x << " " << expected.x;
            EXPECT_TRUE(near(got.y, expected.y)) << got.y << " " << expected.y;
            EXPECT_TRUE(near(got.z, expected.z)) << got.z << " " << expected.z;

            const Bytes body = Write3D(*child);
            V_Transform* read = NewTransform();
            scene_test::ReadStream in(body);
            EXPECT_EQ(read->SerializePosition(in), 0);
            EXPECT_EQ(read->ShearFactors(), child->ShearFactors()) << "held as written";
            EXPECT_EQ(read->ScaleFactors(), child->ScaleFactors());
            EXPECT_EQ(Write3D(*read), body);
            read->Destroy();
            child->Destroy();
            parent->Destroy();
        }
    }
}

TEST(TransformTest, PositionWritersAnswerTheFirstStreamError)
{
    V_Transform* t = NewTransform();
    t->SetPosition(V(1, 2, 3));
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return t->SerializePosition(s); });
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return t->SerializePosition2D(s); });
    t->Destroy();
}

}  // namespace
