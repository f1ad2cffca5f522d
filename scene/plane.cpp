// Slicing planes, their extras and the units record.
#include "scene/plane.h"

#include <cmath>
#include <cstdlib>

#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "scene/scene_results.h"

namespace {

// Writing answers the first error; reading keeps what did not arrive and answers 0.
int32_t FixedBodyResult(const V_Stream& stream, int32_t r)
{
    return stream.Mode() == kStreamWriting ? r : 0;
}

uint32_t Magnitude(Fixed v)
{
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

}  // namespace

int32_t V_Plane::Serialize(V_Stream& stream)
{
    Fixed* const fields[] = {&a, &b, &c, &d};
    for (Fixed* f : fields) {
        if (const int32_t r = SerializeTypedField(stream, f, kFieldLong); r != 0)
            return FixedBodyResult(stream, r);
    }
    return 0;
}

void V_Plane::Init(Fixed na, Fixed nb, Fixed nc, Fixed nd)
{
    a = na;
    b = nb;
    c = nc;
    d = nd;
}

void V_Plane::MultiplyOffset(Fixed k)
{
    const int32_t excess = BitLength(Magnitude(k)) + BitLength(Magnitude(d)) - 47;
    if (excess > 0) {
        a = FixedShift(a, -excess);
        b = FixedShift(b, -excess);
        c = FixedShift(c, -excess);
        d = FixedShift(d, -excess);
    }
    d = gFixedMul(d, k);
}

void V_Plane::GetNegatedNormal(V_Vector3& out) const
{
    out = V_Vector3{FixedNeg(a), FixedNeg(b), FixedNeg(c)};
}

void V_SlicePlane::Init(Fixed na, Fixed nb, Fixed nc, Fixed nd)
{
    orientation = V_Vector3{};
    V_Plane::Init(na, nb, nc, nd);
}

void V_SlicePlane::SetPlane(Fixed na, Fixed nb, Fixed nc, Fixed nd)
{
    a = na;
    b = nb;
    c = nc;
    d = nd;
}

void V_SlicePlane::SetExtent(Fixed x1, Fixed y1, Fixed x2, Fixed y2)
{
    extentCorner1 = V_Point2{x1, y1};
    extentCorner2 = V_Point2{x2, y2};
}

void V_SlicePlane::GetExtent(V_Point2& corner1, V_Point2& corner2) const
{
    corner1 = extentCorner1;
    corner2 = extentCorner2;
}

void V_SlicePlane::Scale(Fixed k)
{
    extentCorner1 = V_Point2{gFixedMul(extentCorner1.x, k), gFixedMul(extentCorner1.y, k)};
    extentCorner2 = V_Point2{gFixedMul(extentCorner2.x, k), gFixedMul(extentCorner2.y, k)};
    MultiplyOffset(k);
}

int32_t V_SlicePlane::WriteExtras(V_Stream& stream)
{
    V_Vector3 unused{};  // written as zeros, skipped when read
    void* const values[] = {&unused, &orientation, &extentCorner1, &extentCorner2};
    static constexpr int32_t kCodes[] = {kFieldVector, kFieldAngles, kFieldLongPair, kFieldLongPair};
    for (int k = 0; k < 4; ++k) {
        if (const int32_t r = SerializeTypedField(stream, values[k], kCodes[k]); r != 0)
            return FixedBodyResult(stream, r);
    }
    return 0;
}

int32_t V_UnitScale::Serialize(V_Stream& stream)
{
    double v = value;
    const int32_t r = stream.ReadWriteValue(&v, kValueBig64);
    if (stream.Mode() == kStreamWriting)
        return r;
    if (r != 0)
        return 0;  // a body that ends early keeps the value
    // A unit of no size, a negative one or one that is not a number would make every
    // ratio meaningless and geometry scaled by it unusable.
    if (!std::isfinite(v) || !(v > 0.0))
        return kSceneBadBody;
    value = v;
    return 0;
}
