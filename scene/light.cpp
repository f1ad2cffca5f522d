// Lights, light lists, their bodies and the lighting sums.
#include "scene/light.h"

#include <algorithm>
#include <new>
#include <vector>

#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "scene/scene_io.h"
#include "scene/scene_results.h"

namespace {

// A 1/256 unit value stored as 16.16: the raw value is component x 256.
Fixed Direction16ToFixed(int16_t v)
{
    // The shift runs on the unsigned value so that a negative component is shifted as a plain bit
    // pattern. For example, -256 becomes 0xFFFF0000, which is -1.0 in 16.16.
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<int32_t>(v)) << 8);
}

// Back to 1/256 units: raw / 256 rounded half up (arithmetic shift, then the dropped
// half). Values beyond 16 bits wrap, as they would when stored.
int16_t FixedToDirection16(Fixed raw)
{
    // Halves go towards the larger value for both signs: raw 384 (1.5) gives 1 + 1 = 2, and raw
    // -384 (-1.5) gives -2 + 1 = -1. Values made by Direction16ToFixed have a zero low byte and
    // come back exactly.
    return static_cast<int16_t>((raw >> 8) + ((raw & 0x80) != 0 ? 1 : 0));
}

}  // namespace

// The field defaults alone describe a black, switched-off light with a zero direction, so a new
// light needs this call before use. Clone and the list's reading both make it straight after
// NewObject.
void V_Light::Init()
{
    direction = V_Direction16{0, 0, 256};
    color = GreyColor(0x8000);
    intensity = 256;
    on = 1;
}

// Copies field by field, so a field added to the class must be added here as well. The caller owns
// the result until a list takes it.
V_Light* V_Light::Clone() const
{
    auto* copy = NewObject<V_Light>();
    if (copy == nullptr)
        return nullptr;
    copy->Init();
    copy->direction = direction;
    copy->color = color;
    copy->intensity = intensity;
    copy->on = on;
    return copy;
}

// The order kind, direction, colour, intensity is the stored layout. The switch is not part of it
// and travels through SerializeOnFlag. On reading, the kind is consumed but not used: a direction
// of all zeros is what makes the light ambient again.
int32_t V_Light::Serialize(V_Stream& stream)
{
    const bool writing = stream.Mode() == kStreamWriting;
    int16_t kind = IsAmbient() ? kLightKindAmbient : kLightKindDirectional;
    if (const int32_t r = stream.ReadWriteValue(&kind, kValueBig16); r != 0)
        return r;
    // Filled from the current direction in both modes: the values to write, or the fallback for
    // components that do not arrive when reading.
    Fixed dir[3] = {Direction16ToFixed(direction.x), Direction16ToFixed(direction.y),
                    Direction16ToFixed(direction.z)};
    // The result is held back until the direction has been stored, so that components read before
    // a failure are kept.
    const int32_t rd = SerializeTypedField(stream, dir, kFieldVector);
    if (!writing) {
        // The codec stores whole values only, so unread components keep their values.
        direction = V_Direction16{FixedToDirection16(dir[0]), FixedToDirection16(dir[1]),
                                  FixedToDirection16(dir[2])};
    }
    if (rd != 0)
        return rd;
    if (const int32_t r = SerializeTypedField(stream, &color, kFieldColor); r != 0)
        return r;
    Fixed level = Direction16ToFixed(intensity);
    const int32_t ri = SerializeTypedField(stream, &level, kFieldLong);
    // Unlike the direction, the intensity is replaced only after a complete read.
    if (!writing && ri == 0)
        intensity = FixedToDirection16(level);
    return ri;
}

int32_t V_Light::SerializeOnFlag(V_Stream& stream)
{
    // Any non-zero switch is written as 1. Reading looks at bit 0 alone, so a stored 2 switches
    // the light off and a stored 3 switches it on.
    int16_t flag = on != 0 ? 1 : 0;
    const int32_t r = stream.ReadWriteValue(&flag, kValueBig16);
    if (stream.Mode() != kStreamWriting && r == 0)
        on = static_cast<int16_t>(flag & 1);
    return r;
}

void V_LightList::Remove(V_Light* light)
{
    // A negative index means the light is not in the list. The call below passes an integer and so
    // picks the array's removal by index, not this method again.
    const int32_t index = FindItem(light);
    if (index >= 0)
        (void)Remove(index);
}

V_Light* V_LightList::Get(int32_t index) const
{
    V_Light* light = nullptr;
    if (GetItem(index, light) != 0)
        return nullptr;
    return light;
}

void V_LightList::DeleteAll()
{
    while (Count() > 0) {
        // The pointer is fetched and taken out of the list before the light is deleted, so the
        // list does not hold a deleted light at any point.
        V_Light* light = Item(0);
        (void)Remove(0);
        if (light != nullptr)
            light->Delete();
    }
    Destroy();
}

// Lights already in the target stay in front of the clones. A failure ends the copy without a
// result, leaving the clones made so far. The target must be another list, because Count() is read
// again on each pass.
void V_LightList::CopyTo(V_LightList& other) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        V_Light* copy = Item(i)->Clone();
        if (copy == nullptr)
            return;
        if (other.Append(copy) < 0) {
            // The target did not take the clone, so it still belongs to this method.
            copy->Delete();
            return;
        }
    }
}

int32_t V_LightList::Serialize(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        int16_t n = static_cast<int16_t>(Count());
        if (const int32_t r = stream.ReadWriteValue(&n, kValueBig16); r != 0)
            return r;
        for (int32_t i = 0; i < Count(); ++i) {
            if (const int32_t r = Item(i)->Serialize(stream); r != 0)
                return r;
        }
        return 0;
    }
    int16_t n = 0;
    if (const int32_t r = stream.ReadWriteValue(&n, kValueBig16); r != 0)
        return SceneCountedRead(r);
    // Checked before a light is made: a count of 3, for instance, needs at least 66 bytes left in
    // the stream.
    if (n < 0 || static_cast<int64_t>(n) * kLightBodyBytes > SceneBytesLeft(stream))
        return kSceneBadBody;
    // Lights already in the list are kept, and the read ones follow them in stored order.
    for (int32_t i = 0; i < n; ++i) {
        auto* light = NewObject<V_Light>();
        if (light == nullptr)
            return kArrayOutOfMemory;
        // Sets the switch to on, which the body does not carry, and gives defaults to fields the
        // read may not reach.
        light->Init();
        if (const int32_t r = light->Serialize(stream); r != 0) {
            light->Delete();
            return SceneCountedRead(r);
        }
        // Append answers a negative value on failure; zero or more means the list now owns the
        // light.
        if (const int32_t r = Append(light); r < 0) {
            light->Delete();
            return r;
        }
    }
    return 0;
}

int32_t V_LightList::SerializeOnFlags(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        int16_t n = static_cast<int16_t>(Count());
        if (const int32_t r = stream.ReadWriteValue(&n, kValueBig16); r != 0)
            return r;
        for (int32_t i = 0; i < Count(); ++i) {
            if (const int32_t r = Item(i)->SerializeOnFlag(stream); r != 0)
                return r;
        }
        return 0;
    }
    int16_t n = 0;
    if (const int32_t r = stream.ReadWriteValue(&n, kValueBig16); r != 0)
        return SceneCountedRead(r);
    // Each switch takes two bytes.
    if (n < 0 || static_cast<int64_t>(n) * 2 > SceneBytesLeft(stream))
        return kSceneBadBody;
    // Switches beyond the lights stay unread; the chunk's end skips them.
    const int32_t apply = std::min<int32_t>(n, Count());
    // With 5 stored switches and 3 lights, three are read. With 2 stored and 3 lights, the third
    // light keeps its present switch.
    for (int32_t i = 0; i < apply; ++i) {
        if (const int32_t r = Item(i)->SerializeOnFlag(stream); r != 0)
            return SceneCountedRead(r);
    }
    return 0;
}

namespace {

// Per-channel sums of one side before the clamp: the surface's colour and a white surface.
struct SideSums {
    uint64_t colour[3] = {0, 0, 0};
    uint64_t white[3] = {0, 0, 0};
};

// Sums up to 0xFFFF pass unchanged, and anything larger becomes 0xFFFF instead of wrapping to a
// dark value.
uint16_t ClampSum(uint64_t v) { return static_cast<uint16_t>(v >= 0x10000 ? 0xFFFF : v); }

RGB48 ClampSums(const uint64_t (&sum)[3]) { return RGB48{ClampSum(sum[0]), ClampSum(sum[1]), ClampSum(sum[2])}; }

// The light's weight on a face with `normal`: 65536 for an ambient light, else the dot
// product, in 64 bits (directions longer than 256 must not wrap to a negative weight).
int64_t LightWeight(const V_Light& light, const V_Direction16& normal)
{
    // 65536 equals 256 x 256, the weight of a unit direction falling straight on a unit normal, so
    // ambient light counts in full whatever the normal.
    if (light.IsAmbient())
        return 65536;
    return int64_t{light.direction.x} * normal.x + int64_t{light.direction.y} * normal.y +
           int64_t{light.direction.z} * normal.z;
}

// The weight must be positive, since it is converted to unsigned. Channels must not exceed 0xFFFF,
// so that light x surface fits 32 bits. Example: light 0x8000 on surface 0xFFFF gives 32767 after
// the first shift; weight 32768 (0.5) then adds 16383. V_TakenLights repeats both truncating
// shifts in this order, so a change here must be made there too.
void AddLight(uint64_t (&sum)[3], const uint32_t (&light)[3], const uint32_t (&surface)[3], int64_t d)
{
    for (int c = 0; c < 3; ++c)
        sum[c] += ((uint64_t{(light[c] * surface[c]) >> 16}) * static_cast<uint64_t>(d)) >> 16;
}

// The cast drops the fraction before the subtraction. With 32 levels, black gives 31 - 0 = 31, and
// grey 32767 gives 15.49, cut to 15, hence level 16.
int32_t LevelOfWhite(int32_t levels, const RGB48& lit)
{
    const double luminance = 0.299 * lit.red + 0.587 * lit.green + 0.114 * lit.blue;
    return (levels - 1) - static_cast<int32_t>(luminance / 65535.0 * (levels - 1));
}

const V_Light* const* Lights(const V_LightList& list) { return static_cast<const V_Light* const*>(list.Data()); }

}  // namespace

RGB48 V_LightList::SumLights(const RGB48& surface, const V_Direction16& normal) const
{
    // 64-bit sums: many strong lights may pass 32 bits before the clamp.
    uint64_t sum[3] = {0, 0, 0};
    const uint32_t s[3] = {surface.red, surface.green, surface.blue};
    for (int32_t i = 0; i < Count(); ++i) {
        const V_Light* light = Item(i);
        if (light == nullptr || light->on == 0)
            continue;
        // A weight of zero or less means the light grazes the face or lies behind it. It must be
        // skipped before AddLight, where a negative weight would turn into a huge unsigned one.
        const int64_t d = LightWeight(*light, normal);
        if (d <= 0)
            continue;
        const uint32_t l[3] = {light->color.red, light->color.green, light->color.blue};
        AddLight(sum, l, s, d);
    }
    return ClampSums(sum);
}

int32_t V_LightList::ShadeIndex(int32_t levels, const V_Direction16& normal) const
{
    // Using white keeps the surface's own colour out of the level, which depends only on the
    // lights and the normal.
    return LevelOfWhite(levels, SumLights(kColorWhite, normal));
}

V_FaceShade ShadeFaceSides(const V_LightList* outside, const V_LightList* inside, const RGB48& outsideSurface,
                           const RGB48& insideSurface, const V_Direction16& normal, int32_t levels)
{
    const V_LightList* lists[2] = {outside, inside};
    // With normal (0, 0, 256) and a light towards (0, 0, 256), the outside weight is -65536 and
    // the inside weight 65536, so only the inside is lit. An ambient light reaches both sides.
    const V_Direction16 normals[2] = {
        V_Direction16{static_cast<int16_t>(-normal.x), static_cast<int16_t>(-normal.y), static_cast<int16_t>(-normal.z)},
        normal};
    const uint32_t surfaces[2][3] = {{outsideSurface.red, outsideSurface.green, outsideSurface.blue},
                                     {insideSurface.red, insideSurface.green, insideSurface.blue}};
    constexpr uint32_t kWhite[3] = {kColorWhite.red, kColorWhite.green, kColorWhite.blue};
    SideSums sums[2];
    // Side k is summed in the walk over lists[k], and both in one walk when they share it.
    for (int k = 0; k < 2; ++k) {
        const V_LightList* list = lists[k];
        // A shared list was already summed for both sides in the first pass; walking it again
        // would count its lights twice for the inside.
        if (list == nullptr || (k == 1 && list == lists[0]))
            continue;
        const bool both = k == 0 && lists[1] == list;
        const V_Light* const* lights = Lights(*list);
        for (int32_t i = 0; i < list->Count(); ++i) {
            const V_Light* light = lights[i];
            if (light == nullptr || light->on == 0)
                continue;
            const uint32_t l[3] = {light->color.red, light->color.green, light->color.blue};
            // Covers sides 0 and 1 for a shared list, otherwise side k alone.
            for (int side = k; side <= (both ? 1 : k); ++side) {
                const int64_t d = LightWeight(*light, normals[side]);
                // Moves on to the other side, not to the next light: one that misses the outside
                // may still reach the inside.
                if (d <= 0)
                    continue;
                AddLight(sums[side].colour, l, surfaces[side], d);
                AddLight(sums[side].white, l, kWhite, d);
            }
        }
    }
    V_FaceShade out;
    for (int side = 0; side < 2; ++side) {
        // An existing list without switched-on lights gives the same black and darkest level
        // through its zero sums.
        if (lists[side] == nullptr) {
            out.lit[side] = kColorBlack;
            out.level[side] = levels - 1;
            continue;
        }
        out.lit[side] = ClampSums(sums[side].colour);
        out.level[side] = LevelOfWhite(levels, ClampSums(sums[side].white));
    }
    return out;
}

// Both sides are taken in full or the records go unused. The list pointers are kept for the
// fallback in Shade, so the lists must outlive this object.
V_TakenLights::V_TakenLights(const V_LightList* outside, const V_LightList* inside)
    : outside_(outside), inside_(inside)
{
    const V_LightList* lists[2] = {outside, inside};
    for (int side = 0; side < 2; ++side) {
        hasList_[side] = lists[side] != nullptr;
        if (lists[side] == nullptr)
            continue;
        const V_Light* const* lights = Lights(*lists[side]);
        for (int32_t i = 0; i < lists[side]->Count(); ++i) {
            const V_Light* light = lights[i];
            if (light == nullptr || light->on == 0)
                continue;
            // Reached only when a further switched-on light follows a full record, so exactly
            // kMaxLights of them still fit and switched-off ones do not count. Returning here
            // leaves taken_ false, and the partly filled records are not read.
            if (count_[side] == kMaxLights)
                return;
            Taken& t = lights_[side][count_[side]++];
            t.ambient = light->IsAmbient();
            t.direction[0] = light->direction.x;
            t.direction[1] = light->direction.y;
            t.direction[2] = light->direction.z;
            const uint32_t c[3] = {light->color.red, light->color.green, light->color.blue};
            constexpr uint32_t kWhite[3] = {kColorWhite.red, kColorWhite.green, kColorWhite.blue};
            for (int k = 0; k < 3; ++k) {
                t.color[k] = c[k];
                // This is the first product and shift of AddLight for a white surface. It does not
                // depend on the face, so it is worked out once here.
                t.white[k] = uint64_t{(c[k] * kWhite[k]) >> 16};
            }
        }
    }
    taken_ = true;
}

V_FaceShade V_TakenLights::Shade(const RGB48& outsideSurface, const RGB48& insideSurface,
                                 const V_Direction16& normal, int32_t levels) const
{
    // The fallback walks the lists anew at each call.
    if (!taken_)
        return ShadeFaceSides(outside_, inside_, outsideSurface, insideSurface, normal, levels);
    // The outside faces the negated normal (ShadeFaceSides).
    const int64_t normals[2][3] = {{-int64_t{normal.x}, -int64_t{normal.y}, -int64_t{normal.z}},
                                   {normal.x, normal.y, normal.z}};
    const uint32_t surfaces[2][3] = {{outsideSurface.red, outsideSurface.green, outsideSurface.blue},
                                     {insideSurface.red, insideSurface.green, insideSurface.blue}};
    V_FaceShade out;
    for (int side = 0; side < 2; ++side) {
        if (!hasList_[side]) {
            out.lit[side] = kColorBlack;
            out.level[side] = levels - 1;
            continue;
        }
        uint64_t colour[3] = {0, 0, 0};
        uint64_t white[3] = {0, 0, 0};
        const int64_t* n = normals[side];
        const uint32_t* surface = surfaces[side];
        for (int32_t i = 0; i < count_[side]; ++i) {
            const Taken& t = lights_[side][i];
            // The ambient test comes first because a zero direction would give a dot product of 0
            // and drop the light.
            const int64_t d = t.ambient ? 65536 : t.direction[0] * n[0] + t.direction[1] * n[1] + t.direction[2] * n[2];
            if (d <= 0)
                continue;
            const auto weight = static_cast<uint64_t>(d);
            for (int k = 0; k < 3; ++k) {
                // The surface colour differs from call to call, so this first shift cannot be
                // prepared in the constructor as the white one is. Merging the two shifts would
                // change the rounding and break the match with ShadeFaceSides.
                colour[k] += (uint64_t{(t.color[k] * surface[k]) >> 16} * weight) >> 16;
                white[k] += (t.white[k] * weight) >> 16;
            }
        }
        out.lit[side] = ClampSums(colour);
        out.level[side] = LevelOfWhite(levels, ClampSums(white));
    }
    return out;
}
