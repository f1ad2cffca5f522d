// The Surface Editor's clip of features: written from the selection, read into features
// that the paste then places. Clips come from other designs and from library files, so
// every feature read is checked whole before it is handed on.
#include <cmath>
#include <cstdint>

#include "editors/clip_stream.h"
#include "framework/fixed.h"
#include "framework/typed_field.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"
#include "scene/garden_surface.h"
#include "scene/plane.h"
#include "scene/texture.h"
#include "scene/transform.h"

namespace {

constexpr uint32_t kChunkVersion = FourCC("VERS");
constexpr uint32_t kChunkUnits = FourCC("UNIT");
constexpr uint32_t kChunkOneFeature = FourCC("FEAT");
constexpr uint32_t kChunkTextures = FourCC("TXTB");

// The document's texture list bound to the texture library for one pass over the clip,
// so that the features' texture ids and the clip's table meet.
class TexturePass {
public:
    explicit TexturePass(V_TextureList* list)
    {
        if (gTextureLibrary != nullptr && list != nullptr) {
            gTextureLibrary->BeginDocument(nullptr, list);
            bound = true;
        }
    }
    ~TexturePass()
    {
        if (bound && gTextureLibrary != nullptr)
            gTextureLibrary->EndDocument(nullptr);
    }
    TexturePass(const TexturePass&) = delete;
    TexturePass& operator=(const TexturePass&) = delete;

private:
    bool bound = false;
};

template <class Body>
int32_t WriteChunk(V_Stream& stream, uint32_t tag, Body&& body)
{
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    const int32_t r = body();
    const int32_t end = stream.EndChunk();
    return r != 0 ? r : end;
}

bool UsableUnits(double value) { return std::isfinite(value) && value > 0.0; }

// Whether x * factor (both 16.16) still fits a 16.16 value.
bool ScaledFits(Fixed x, Fixed factor)
{
    const int64_t scaled = FixedMulWide(x, factor);
    return scaled >= INT32_MIN && scaled <= INT32_MAX;
}

// Scales a feature read from a clip by `factor`; false, nothing changed, when a point or
// the position would leave the 16.16 range.
bool ScaleRead(V_Feature& feature, Fixed factor)
{
    if (factor == gFixedOne)
        return true;
    for (int32_t i = 0; i < feature.PointCount(); ++i) {
        const V_Point2 p = feature.outline->Item(i);
        if (!ScaledFits(p.x, factor) || !ScaledFits(p.y, factor))
            return false;
    }
    if (feature.placement != nullptr) {
        const V_Vector3& at = feature.placement->Position();
        if (!ScaledFits(at.x, factor) || !ScaledFits(at.y, factor))
            return false;
    }
    feature.ScaleBy(factor);
    return true;
}

}  // namespace

int32_t WriteFeatureClip(V_Stream& stream, const V_TypedArray<V_GardenFeature*>& features, const V_UnitScale* units,
                         V_TextureList* textures)
{
    TexturePass pass(textures);
    const int32_t count = features.Count();
    if (count > 0) {
        if (const int32_t r = WriteChunk(stream, kChunkVersion, [&] { return SerializeVersion(stream); }); r != 0)
            return r;
        if (units != nullptr) {
            double value = units->Get();
            if (const int32_t r = WriteChunk(stream, kChunkUnits, [&] { return stream.ReadWriteValue(&value, kValueBig64); });
                r != 0)
                return r;
        }
        // The most recent is element 0; the clip runs from the earliest.
        for (int32_t i = count - 1; i >= 0; --i) {
            V_GardenFeature* feature = features.Item(i);
            if (feature == nullptr)
                continue;
            if (const int32_t r = WriteChunk(stream, kChunkOneFeature, [&] { return feature->Serialize(stream); });
                r != 0)
                return r;
        }
    }
    const int32_t r = WriteChunk(stream, kChunkTextures, [&] {
        return gTextureLibrary != nullptr && textures != nullptr ? gTextureLibrary->SerializeTable(stream) : 0;
    });
    if (r != 0)
        return r;
    return count > 0 ? 0 : 1;
}

int32_t ReadFeatureClip(V_Stream& stream, V_GardenSurface& surface, double objectUnits, bool admit,
                        V_TextureList* textures, V_TypedArray<V_GardenFeature*>& into)
{
    TexturePass pass(textures);
    const double target = UsableUnits(objectUnits) ? objectUnits : 1.0;
    double factor = 1.0;
    int32_t added = 0;
    (void)ReadClipChunks(stream, [&](uint32_t tag) -> int32_t {
        switch (tag) {
        case kChunkVersion:
            (void)SerializeVersion(stream);
            return 0;
        case kChunkUnits: {
            double clipUnits = 1.0;
            if (stream.ReadWriteValue(&clipUnits, kValueBig64) != 0 || !UsableUnits(clipUnits))
                clipUnits = 1.0;
            factor = clipUnits / target;
            return 0;
        }
        case kChunkTextures:
            // A table cut short keeps the entries it read; the features keep their shapes.
            if (gTextureLibrary != nullptr && textures != nullptr)
                (void)gTextureLibrary->SerializeTable(stream);
            return 0;
        case kChunkOneFeature: {
            // A paint side the view does not show takes nothing in.
            if (!admit)
                return 0;
            auto* feature = static_cast<V_GardenFeature*>(surface.NewFeature());
            if (feature == nullptr)
                return 0;
            feature->Init();
            const int32_t r = feature->Serialize(stream);
            // A factor of no 16.16 size (0 after conversion, or 32768 and more) would
            // collapse the feature or wrap its points.
            const Fixed f = factor < 32768.0 ? DoubleToFixed(factor) : 0;
            const bool whole = r == 0 && stream.ChunkBytesLeft() == 0 && feature->IsPolygon();
            if (!whole || f <= 0 || !ScaleRead(*feature, f) || into.InsertItem(0, feature) != 0) {
                feature->Destroy();
                return 0;
            }
            ++added;
            return 0;
        }
        default:
            return 0;
        }
    });
    return added > 0 ? 0 : 1;
}
