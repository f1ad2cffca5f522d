// Lights and light lists. A face is lit by the switched-on lights of the nearest list up
// the object tree, each weighted by how directly it falls on the face.
//
// Bodies (big-endian; typed fields):
//   light (22 bytes): 16-bit kind (1 ambient, 2 directional; ignored when read), 107 the
//     direction as three 16.16 values (component / 256), 110 the colour (high bytes),
//     101 the intensity / 256 as 16.16.
//   light list ('LGHT'): a 16-bit count, then each light's body.
//   switches ('ELGT' of garden objects): a 16-bit count, then each switch, 16-bit 1 or 0.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "framework/v_object.h"

class V_Stream;

inline constexpr uint32_t kChunkLights = 0x4C474854;  // 'LGHT'; frozen
inline constexpr int32_t kLightBodyBytes = 22;
inline constexpr int16_t kLightKindAmbient = 1;       // frozen
inline constexpr int16_t kLightKindDirectional = 2;   // frozen
// The number of light levels of the shading tables, as the renderer asks ShadeIndex.
inline constexpr int32_t kShadeLevels = 32;

// A direction or normal in 1/256 units (256 is 1.0).
struct V_Direction16 {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;

    friend constexpr bool operator==(const V_Direction16&, const V_Direction16&) = default;
};

class V_Light : public V_Object {
public:
    V_Light() = default;

    // The light body, both ways. Answers the first transfer result that is not 0 (a
    // short read answers kStreamShortRead); fields that arrived are kept.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;

    // Direction (0, 0, 256), colour 0x8000 grey, intensity 256, switched on.
    void Init();
    // A new light with this one's values; null when no memory could be had.
    [[nodiscard]] V_Light* Clone() const;
    void Delete() { Destroy(); }

    void SetDirection(int16_t x, int16_t y, int16_t z) { direction = V_Direction16{x, y, z}; }
    void ClearDirection() { direction = V_Direction16{}; }
    [[nodiscard]] bool IsAmbient() const { return direction.x == 0 && direction.y == 0 && direction.z == 0; }
    void SetColor(const RGB48& c) { color = c; }
    void SetGrey(uint16_t level) { color = GreyColor(level); }
    void SetIntensity(int16_t i) { intensity = i; }
    void SetOn(int16_t flag) { on = flag; }
    // The switch alone as a 16-bit 1 or 0; reading takes bit 0.
    [[nodiscard]] int32_t SerializeOnFlag(V_Stream& stream);

    // Fields in the design's order.
    V_Direction16 direction{};  // towards the light; (0, 0, 0) ambient
    RGB48 color{};
    int16_t intensity = 0;      // 256 is 1.0; stored, not used in the sum
    int16_t on = 0;

protected:
    ~V_Light() override = default;
};

// An array of lights that owns them (element 4-byte pointers, grow step 4).
class V_LightList : public V_TypedArray<V_Light*> {
public:
    V_LightList() = default;

    // 'LGHT' both ways. Writing stops at the first error and answers it. Reading refuses a
    // count below 0 or beyond the bytes left (kSceneBadBody, no light made); it then
    // appends a light per stored body and stops at the first body that fails: that light
    // is deleted and the error answered (kSceneBadBody for a body that ended early).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;

    using V_TypedArray<V_Light*>::Init;
    using V_TypedArray<V_Light*>::Append;
    using V_TypedArray<V_Light*>::Remove;
    using V_TypedArray<V_Light*>::Get;
    // Empty list. Returns the array's result.
    [[nodiscard]] int32_t Init() { return InitItems(0, 4); }
    // Appends (the list owns the light from then on). The array's result.
    [[nodiscard]] int32_t Append(V_Light* light) { return AppendItem(light); }
    // Takes a light out without deleting it; nothing when it is not in the list.
    void Remove(V_Light* light);
    // The light at index, or null out of range.
    [[nodiscard]] V_Light* Get(int32_t index) const;
    // Deletes every light, then the list itself.
    void DeleteAll();
    // Appends a clone of every light to `other`.
    void CopyTo(V_LightList& other) const;
    // 'ELGT' both ways: reading applies the stored switches to the lights in order and
    // ignores stored switches beyond the lights. A count below 0 or beyond the bytes
    // left is refused, and a switch that does not arrive ends the read, with
    // kSceneBadBody (switches applied before stay).
    [[nodiscard]] int32_t SerializeOnFlags(V_Stream& stream);

    // The colour a surface of `surface` colour reflects at a face with `normal` (1/256
    // units): per switched-on light, d = direction . normal (65536 for an ambient light,
    // 0 when negative), channel sum += ((light x surface) >> 16) x d >> 16; sums clamp
    // at 0xFFFF.
    [[nodiscard]] RGB48 SumLights(const RGB48& surface, const V_Direction16& normal) const;
    // 0 for the brightest of `levels` shades, levels - 1 for the darkest, from the
    // luminance of a lit white surface.
    [[nodiscard]] int32_t ShadeIndex(int32_t levels, const V_Direction16& normal) const;

protected:
    ~V_LightList() override = default;
};

// One face lit from both sides: the outside faces the negated normal and takes the lights
// of `outside`, the inside faces `normal` and takes those of `inside`. `lit` is what
// SumLights answers for each side's surface colour and `level` what ShadeIndex answers
// for `levels` shades; a side without a list stays black at levels - 1. The same values
// as those four calls, from one walk over the lights when both sides share a list (an
// object without lights of its own under a parent without any either).
struct V_FaceShade {
    RGB48 lit[2]{};          // outside, inside
    int32_t level[2] = {0, 0};
};
[[nodiscard]] V_FaceShade ShadeFaceSides(const V_LightList* outside, const V_LightList* inside,
                                         const RGB48& outsideSurface, const RGB48& insideSurface,
                                         const V_Direction16& normal, int32_t levels);

// The lights of one pair of lists taken once for many faces: what ShadeFaceSides reads of
// each switched-on light (direction, colour, and its sum on a white surface) in one flat
// record, where ShadeFaceSides follows every light's pointer and works out the same
// values again for each face of each piece. Shade answers exactly what ShadeFaceSides
// answers for the lists as they were taken (the sums are exact integer sums, so their
// order does not matter). Lists holding more lights than the records hold are left to
// ShadeFaceSides. The lists must not change while the object lives.
class V_TakenLights {
public:
    V_TakenLights(const V_LightList* outside, const V_LightList* inside);
    V_TakenLights(const V_TakenLights&) = delete;
    V_TakenLights& operator=(const V_TakenLights&) = delete;

    [[nodiscard]] V_FaceShade Shade(const RGB48& outsideSurface, const RGB48& insideSurface,
                                    const V_Direction16& normal, int32_t levels) const;

    static constexpr int32_t kMaxLights = 16;  // per side

private:
    struct Taken {
        int64_t direction[3];  // 0, 0, 0 for an ambient light
        uint32_t color[3];
        uint64_t white[3];     // (colour x white) >> 16
        bool ambient;
    };
    const V_LightList* outside_;
    const V_LightList* inside_;
    bool taken_ = false;  // false: too many lights, ShadeFaceSides does the work
    bool hasList_[2] = {false, false};
    int32_t count_[2] = {0, 0};
    Taken lights_[2][kMaxLights];
};
