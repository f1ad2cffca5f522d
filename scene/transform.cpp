// The object transform: cached set-up, point mapping step by step, the composing
// operations through V_Matrix3, the flat form and the 'POSN' bodies.
#include "scene/transform.h"

#include <algorithm>
#include <cmath>

#include "framework/v_stream.h"
#include "scene/scene_results.h"

namespace {

constexpr V_Vector3 kOrigin{};
constexpr V_Vector3 kUnitScale{gFixedOne, gFixedOne, gFixedOne};

bool IsUnitScale(const V_Vector3& s)
{
    return s.x == gFixedOne && s.y == gFixedOne && s.z == gFixedOne;
}

bool IsZero(const V_Vector3& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// x c - y s and x s + y c: the turn of one coordinate pair.
void Turn(Fixed& x, Fixed& y, Fixed s, Fixed c)
{
    const Fixed nx = FixedSub(gFixedMul(x, c), gFixedMul(y, s));
    const Fixed ny = FixedAdd(gFixedMul(x, s), gFixedMul(y, c));
    x = nx;
    y = ny;
}

void SineCosine(Fixed angle, Fixed& s, Fixed& c)
{
    if (angle == 0) {
        s = 0;
        c = gFixedOne;
        return;
    }
    const double a = FixedToDouble(angle);
    s = DoubleToFixed(std::sin(a));
    c = DoubleToFixed(std::cos(a));
}

V_Vector3 Sub(const V_Vector3& a, const V_Vector3& b)
{
    return V_Vector3{FixedSub(a.x, b.x), FixedSub(a.y, b.y), FixedSub(a.z, b.z)};
}

V_Vector3 Add(const V_Vector3& a, const V_Vector3& b)
{
    return V_Vector3{FixedAdd(a.x, b.x), FixedAdd(a.y, b.y), FixedAdd(a.z, b.z)};
}

// A scale factor this small has no 16.16 reciprocal; 0 is read as 1.0.
bool ScaleTooSmall(Fixed s) { return s >= -2 && s <= 2 && s != 0; }

// Whether the inverse of the shear and of the scale can be held in 16.16 (normals and
// inverse mappings work with h0 h2 - h1 and with 1.0 / factor): what a stored body must
// satisfy to be read.
bool InvertibleIn16_16(const V_Vector3& shear, const V_Vector3& scale)
{
    const int64_t term = ShearInverseTerm(shear);
    if (term < INT32_MIN || term > INT32_MAX)
        return false;
    return !ScaleTooSmall(scale.x) && !ScaleTooSmall(scale.y) && !ScaleTooSmall(scale.z);
}

// Brings shear and scale to the nearest values InvertibleIn16_16 accepts (unchanged when
// it does): factors within 2 / 65536 of 0 become 3 / 65536 of their sign, h2 is shortened
// until h0 h2 fits and h1 moved until h0 h2 - h1 fits. What an edit composes is held, and
// what is held written, only in a form the reader takes back.
void MakeInvertibleIn16_16(V_Vector3& shear, V_Vector3& scale)
{
    for (Fixed* s : {&scale.x, &scale.y, &scale.z})
        if (ScaleTooSmall(*s))
            *s = *s < 0 ? -3 : 3;
    if (InvertibleIn16_16(shear, scale))
        return;
    // First h0 h2 is brought within 2^30 (16.16) by shortening h2, then h1 is moved just
    // enough for h0 h2 - h1 to fit.
    constexpr int64_t kProductLimit = int64_t{1} << 30;
    const int64_t wide = int64_t{shear.x} * shear.z;
    if ((wide < 0 ? -wide : wide) >> 16 >= kProductLimit) {
        const int64_t h0 = shear.x < 0 ? -int64_t{shear.x} : int64_t{shear.x};
        const int64_t most = ((kProductLimit - 1) << 16) / h0;
        shear.z = static_cast<Fixed>(shear.z < 0 ? -most : most);
    }
    const int64_t product = ShearInverseTerm(V_Vector3{shear.x, 0, shear.z});
    const int64_t low = std::max<int64_t>(product - INT32_MAX, INT32_MIN);
    const int64_t high = std::min<int64_t>(product - INT32_MIN, INT32_MAX);
    shear.y = static_cast<Fixed>(std::clamp<int64_t>(shear.y, low, high));
}


}  // namespace

int64_t ShearInverseTerm(const V_Vector3& shear)
{
    const int64_t p = int64_t{shear.x} * shear.z;
    const int64_t m = p < 0 ? -p : p;  // below 2^62
    const int64_t rounded = (m + 0x8000) >> 16;
    return (p < 0 ? -rounded : rounded) - shear.y;
}

void V_Transform::Reset()
{
    SetPosition(kOrigin);
    SetAngles(kOrigin);
    SetShear(kOrigin);
    SetScale(kUnitScale);
}

void V_Transform::CopyTo(V_Transform& other) const
{
    other.SetPosition(position);
    other.SetAnglesOf(*this);
    other.SetShear(shear);
    other.scale = scale;
    other.scaleReciprocals = scaleReciprocals;
}

void V_Transform::SetAngles(const V_Vector3& v)
{
    angles = v;
    SineCosine(v.x, angleSines.x, angleCosines.x);
    SineCosine(v.y, angleSines.y, angleCosines.y);
    SineCosine(v.z, angleSines.z, angleCosines.z);
}

void V_Transform::SetAnglesOf(const V_Transform& from)
{
    angles = from.angles;
    angleSines = from.angleSines;
    angleCosines = from.angleCosines;
}

void V_Transform::SetScale(const V_Vector3& v)
{
    scale = v;
    scaleReciprocals = V_Vector3{gFixedDiv(gFixedOne, v.x), gFixedDiv(gFixedOne, v.y),
                                 gFixedDiv(gFixedOne, v.z)};
}

V_Vector3 V_Transform::Apply(const V_Vector3& p) const
{
    Fixed x = p.x, y = p.y, z = p.z;
    if (!IsUnitScale(scale)) {
        x = gFixedMul(x, scale.x);
        y = gFixedMul(y, scale.y);
        z = gFixedMul(z, scale.z);
    }
    if (!IsZero(shear)) {
        x = FixedAdd(FixedAdd(x, gFixedMul(y, shear.x)), gFixedMul(z, shear.y));
        y = FixedAdd(y, gFixedMul(z, shear.z));
    }
    if (angles.z != 0)
        Turn(x, y, angleSines.z, angleCosines.z);
    if (angles.y != 0)
        Turn(y, z, angleSines.y, angleCosines.y);
    if (angles.x != 0)
        Turn(z, x, angleSines.x, angleCosines.x);
    return V_Vector3{FixedAdd(x, position.x), FixedAdd(y, position.y), FixedAdd(z, position.z)};
}

namespace {

// gFixedMul's result without its status: the wide product, wrapped to 32 bits as gFixedMul
// wraps it (its shortcuts for 0 and 1.0 give the same values).
inline Fixed MulValue(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(FixedMulWide(a, b))));
}

inline Fixed WrapAdd(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline Fixed WrapSub(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

void V_Transform::ApplyToAll(const V_Vector3* in, V_Vector3* out, int32_t count) const
{
    if (count <= 0)
        return;
    if (!IsZero(shear) || angles.x != 0 || angles.y != 0) {
        for (int32_t i = 0; i < count; ++i)
            out[i] = Apply(in[i]);
        return;
    }
    // Apply's steps with the arithmetic in line; only the last step's status is left, as
    // Apply leaves it.
    const bool scaled = !IsUnitScale(scale);
    const bool turned = angles.z != 0;
    const Fixed s = angleSines.z, c = angleCosines.z;
    Fixed lastZ = 0;
    for (int32_t i = 0; i < count; ++i) {
        Fixed x = in[i].x, y = in[i].y, z = in[i].z;
        if (scaled) {
            x = MulValue(x, scale.x);
            y = MulValue(y, scale.y);
            z = MulValue(z, scale.z);
        }
        if (turned) {
            const Fixed nx = WrapSub(MulValue(x, c), MulValue(y, s));
            const Fixed ny = WrapAdd(MulValue(x, s), MulValue(y, c));
            x = nx;
            y = ny;
        }
        lastZ = z;
        out[i] = V_Vector3{WrapAdd(x, position.x), WrapAdd(y, position.y), WrapAdd(z, position.z)};
    }
    gFixedStatus = kFixedStatusOk;
    gFixedHigh = (lastZ >> 16) + (position.z >> 16);
}

V_Vector3 V_Transform::ApplyInverse(const V_Vector3& p) const
{
    Fixed x = FixedSub(p.x, position.x);
    Fixed y = FixedSub(p.y, position.y);
    Fixed z = FixedSub(p.z, position.z);
    if (angles.x != 0)
        Turn(z, x, FixedNeg(angleSines.x), angleCosines.x);
    if (angles.y != 0)
        Turn(y, z, FixedNeg(angleSines.y), angleCosines.y);
    if (angles.z != 0)
        Turn(x, y, FixedNeg(angleSines.z), angleCosines.z);
    if (!IsZero(shear)) {
        y = FixedSub(y, gFixedMul(z, shear.z));
        x = FixedSub(x, FixedAdd(gFixedMul(y, shear.x), gFixedMul(z, shear.y)));
    }
    if (!IsUnitScale(scale)) {
        x = gFixedMul(x, scaleReciprocals.x);
        y = gFixedMul(y, scaleReciprocals.y);
        z = gFixedMul(z, scaleReciprocals.z);
    }
    return V_Vector3{x, y, z};
}

void V_Transform::LoadMatrix(V_Matrix3& matrix, bool withScaleShear) const
{
    matrix.Init();
    if (withScaleShear) {
        matrix.Scale(scale.x, scale.y, scale.z);
        matrix.Shear(shear.x, shear.y, shear.z);
    }
    matrix.RotateSinCos(angleSines.z, angleCosines.z, kAxisZ);
    matrix.RotateSinCos(angleSines.y, angleCosines.y, kAxisX);
    matrix.RotateSinCos(angleSines.x, angleCosines.x, kAxisY);
}

void V_Transform::TakeDecomposition(V_Matrix3& matrix, bool withScaleShear)
{
    matrix.Decompose();
    V_Vector3 v;
    matrix.GetAngles(v);
    SetAngles3(v);
    if (withScaleShear) {
        V_Vector3 h, s;
        matrix.GetShear(h);
        matrix.GetScale(s);
        // What an edit composes is held only in a form the stored body can carry back.
        MakeInvertibleIn16_16(h, s);
        SetShear3(h);
        SetScale3(s);
    }
}

void V_Transform::Translate(Fixed dx, Fixed dy, Fixed dz)
{
    SetPosition(Add(position, V_Vector3{dx, dy, dz}));
}

void V_Transform::Untranslate(Fixed dx, Fixed dy, Fixed dz)
{
    SetPosition(Sub(position, V_Vector3{dx, dy, dz}));
}

template <class Change>
void V_Transform::ChangeAbout(Step kind, const V_Vector3& amounts, const V_Vector3& centre, bool inverse,
                              Change&& change)
{
    if (kind == Step::Scale ? IsUnitScale(amounts) : IsZero(amounts))
        return;
    V_Transform step;
    step.Init();
    if (kind == Step::Turn)
        step.SetAngles(amounts);
    else if (kind == Step::Scale)
        step.SetScale(amounts);
    else
        step.SetShear(amounts);
    step.SetPosition(centre);
    SetPosition(inverse ? Add(step.ApplyInverse(position), centre) : step.Apply(Sub(position, centre)));

    const bool withScaleShear = kind != Step::Turn;
    V_Matrix3 matrix;
    LoadMatrix(matrix, withScaleShear);
    change(matrix);
    TakeDecomposition(matrix, withScaleShear);
}

void V_Transform::RotateAbout(Fixed a, Fixed b, Fixed c, const V_Vector3& centre)
{
    ChangeAbout(Step::Turn, V_Vector3{a, b, c}, centre, false, [&](V_Matrix3& matrix) {
        matrix.Rotate(c, kAxisZ);
        matrix.Rotate(b, kAxisX);
        matrix.Rotate(a, kAxisY);
    });
}

void V_Transform::ScaleAbout(Fixed sx, Fixed sy, Fixed sz, const V_Vector3& centre)
{
    ChangeAbout(Step::Scale, V_Vector3{sx, sy, sz}, centre, false,
                [&](V_Matrix3& matrix) { matrix.Scale(sx, sy, sz); });
}

void V_Transform::ShearAbout(Fixed h0, Fixed h1, Fixed h2, const V_Vector3& centre)
{
    ChangeAbout(Step::Shear, V_Vector3{h0, h1, h2}, centre, false,
                [&](V_Matrix3& matrix) { matrix.Shear(h0, h1, h2); });
}

// The inverse operations take a centre for symmetry; about a centre other than the
// origin they undo the forward operation about that same centre.
void V_Transform::InverseRotateAbout(Fixed a, Fixed b, Fixed c, const V_Vector3& centre)
{
    ChangeAbout(Step::Turn, V_Vector3{a, b, c}, centre, true, [&](V_Matrix3& matrix) {
        matrix.Rotate(FixedNeg(a), kAxisY);
        matrix.Rotate(FixedNeg(b), kAxisX);
        matrix.Rotate(FixedNeg(c), kAxisZ);
    });
}

void V_Transform::InverseShearAbout(Fixed h0, Fixed h1, Fixed h2, const V_Vector3& centre)
{
    // The exact inverse of the shear matrix.
    ChangeAbout(Step::Shear, V_Vector3{h0, h1, h2}, centre, true, [&](V_Matrix3& matrix) {
        matrix.Shear(FixedNeg(h0), FixedSub(gFixedMul(h0, h2), h1), FixedNeg(h2));
    });
}

void V_Transform::InverseScaleAbout(Fixed sx, Fixed sy, Fixed sz, const V_Vector3& centre)
{
    ChangeAbout(Step::Scale, V_Vector3{sx, sy, sz}, centre, true, [&](V_Matrix3& matrix) {
        matrix.Scale(gFixedDiv(gFixedOne, sx), gFixedDiv(gFixedOne, sy), gFixedDiv(gFixedOne, sz));
    });
}

void V_Transform::ToParent(const V_Transform& parent)
{
    ScaleAbout(parent.scale.x, parent.scale.y, parent.scale.z, kOrigin);
    ShearAbout(parent.shear.x, parent.shear.y, parent.shear.z, kOrigin);
    RotateAbout(parent.angles.x, parent.angles.y, parent.angles.z, kOrigin);
    Translate(parent.position.x, parent.position.y, parent.position.z);
}

void V_Transform::FromParent(const V_Transform& parent)
{
    Untranslate(parent.position.x, parent.position.y, parent.position.z);
    InverseRotateAbout(parent.angles.x, parent.angles.y, parent.angles.z, kOrigin);
    InverseShearAbout(parent.shear.x, parent.shear.y, parent.shear.z, kOrigin);
    InverseScaleAbout(parent.scale.x, parent.scale.y, parent.scale.z, kOrigin);
}

// ---- 2-D form ----------------------------------------------------------------------------

void V_Transform::SetPosition2D(Fixed x, Fixed y)
{
    SetPosition(V_Vector3{x, y, 0});
}

void V_Transform::SetAngleZ(Fixed a)
{
    SetAngles(V_Vector3{0, 0, a});
}

void V_Transform::SetShear2D(Fixed h)
{
    SetShear(V_Vector3{h, 0, 0});
}

void V_Transform::SetScale2D(Fixed sx, Fixed sy)
{
    SetScale(V_Vector3{sx, sy, gFixedOne});
}

void V_Transform::Translate2D(Fixed dx, Fixed dy)
{
    SetPosition2D(FixedAdd(position.x, dx), FixedAdd(position.y, dy));
}

void V_Transform::Untranslate2D(Fixed dx, Fixed dy)
{
    SetPosition2D(FixedSub(position.x, dx), FixedSub(position.y, dy));
}

V_Point2 V_Transform::Apply2D(Fixed x, Fixed y) const
{
    if (scale.x != gFixedOne || scale.y != gFixedOne) {
        x = gFixedMul(x, scale.x);
        y = gFixedMul(y, scale.y);
    }
    if (shear.x != 0)
        x = FixedAdd(x, gFixedMul(y, shear.x));
    if (angles.z != 0)
        Turn(x, y, angleSines.z, angleCosines.z);
    return V_Point2{FixedAdd(x, position.x), FixedAdd(y, position.y)};
}

V_Point2 V_Transform::ApplyInverse2D(Fixed x, Fixed y) const
{
    x = FixedSub(x, position.x);
    y = FixedSub(y, position.y);
    if (angles.z != 0)
        Turn(x, y, FixedNeg(angleSines.z), angleCosines.z);
    if (shear.x != 0)
        x = FixedSub(x, gFixedMul(y, shear.x));
    if (scale.x != gFixedOne || scale.y != gFixedOne) {
        x = gFixedMul(x, scaleReciprocals.x);
        y = gFixedMul(y, scaleReciprocals.y);
    }
    return V_Point2{x, y};
}

void V_Transform::Rotate2DAbout(Fixed angle, Fixed cx, Fixed cy)
{
    if (angle == 0)
        return;
    V_Transform turn;
    turn.Init();
    turn.SetPosition2D(cx, cy);
    turn.SetAngleZ(angle);
    const V_Point2 moved = turn.Apply2D(FixedSub(position.x, cx), FixedSub(position.y, cy));
    SetPosition2D(moved.x, moved.y);
    SetAngleZ(FixedAdd(angles.z, angle));
}

void V_Transform::Scale2DAbout(Fixed sx, Fixed sy, Fixed cx, Fixed cy)
{
    if (sx == gFixedOne && sy == gFixedOne)
        return;
    V_Transform step;
    step.Init();
    step.SetPosition2D(cx, cy);
    step.SetScale2D(sx, sy);
    const V_Point2 moved = step.Apply2D(FixedSub(position.x, cx), FixedSub(position.y, cy));
    SetPosition2D(moved.x, moved.y);

    V_Matrix3 matrix;
    matrix.Init();
    matrix.Scale(scale.x, scale.y, gFixedOne);
    matrix.Shear(shear.x, 0, 0);
    matrix.RotateSinCos(angleSines.z, angleCosines.z, kAxisZ);
    matrix.Scale(sx, sy, gFixedOne);
    TakeDecomposition(matrix, true);
}

// ---- Stored form -------------------------------------------------------------------------

namespace {

// A stored scale factor of 0 would make the reciprocal and every inverse mapping
// meaningless; such a body reads as scale 1.0 on that axis.
Fixed MendScale(Fixed s)
{
    return s == 0 ? gFixedOne : s;
}

}  // namespace

int32_t V_Transform::SerializePosition(V_Stream& stream)
{
    V_Vector3 pos{}, ang{}, shr{}, scl = kUnitScale;
    if (stream.Mode() == kStreamWriting) {
        GetPosition3(pos);
        GetAngles3(ang);
        GetShear3(shr);
        GetScale3(scl);
        // Never a body the reader below would refuse: a garden saved with one would not open.
        MakeInvertibleIn16_16(shr, scl);
    }
    // Four typed fields 'vector', 'angles', 'shear', 'vector' in a row: twelve big-endian
    // 32-bit values, moved as one run. Reading keeps every value that arrived whole, as
    // the fields one by one would.
    Fixed run[12] = {pos.x, pos.y, pos.z, ang.x, ang.y, ang.z, shr.x, shr.y, shr.z, scl.x, scl.y, scl.z};
    const int32_t t = stream.ReadWriteValues(run, kValueBig32, 12);
    const int32_t r = stream.Mode() == kStreamWriting ? t : 0;
    if (stream.Mode() != kStreamWriting) {
        pos = V_Vector3{run[0], run[1], run[2]};
        ang = V_Vector3{run[3], run[4], run[5]};
        shr = V_Vector3{run[6], run[7], run[8]};
        scl = V_Vector3{run[9], run[10], run[11]};
        if (!InvertibleIn16_16(shr, scl))
            return kSceneBadBody;
        SetPosition3(pos);
        SetAngles3(ang);
        SetShear3(shr);
        SetScale3(V_Vector3{MendScale(scl.x), MendScale(scl.y), MendScale(scl.z)});
    }
    return r;
}

int32_t V_Transform::SerializePosition2D(V_Stream& stream)
{
    V_Point2 pos{}, scl{gFixedOne, gFixedOne};
    Fixed angle = 0, h = 0;
    if (stream.Mode() == kStreamWriting) {
        pos = GetPosition2D();
        angle = GetAngleZ();
        h = GetShear2D();
        scl = GetScale2D();
    }
    // Typed fields 'long pair', 'long', 'long', 'long pair': six big-endian 32-bit values
    // as one run, read back as the fields one by one would.
    Fixed run[6] = {pos.x, pos.y, angle, h, scl.x, scl.y};
    const int32_t t = stream.ReadWriteValues(run, kValueBig32, 6);
    const int32_t r = stream.Mode() == kStreamWriting ? t : 0;
    if (stream.Mode() != kStreamWriting) {
        pos = V_Point2{run[0], run[1]};
        angle = run[2];
        h = run[3];
        scl = V_Point2{run[4], run[5]};
        SetPosition2D(pos.x, pos.y);
        SetAngleZ(angle);
        SetShear2D(h);
        SetScale2D(MendScale(scl.x), MendScale(scl.y));
    }
    return r;
}
