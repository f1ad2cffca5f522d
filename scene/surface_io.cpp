// The 'SURF' body of a surface: its colour overrides, texture overrides and features.
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "scene/feature.h"
#include "scene/scene_io.h"
#include "scene/surface.h"

// Writes and reads what a surface overrides: its colours, its textures and its features, each kind
// in chunks of its own. Serialize writes only the overrides whose flags are set, then one numbered
// chunk for each feature; on reading it hands each chunk to the matching method by its tag.
// SerializeColors works in both directions, so its two halves must keep the same field order.
// ReadFeature builds a feature from its chunk and passes it to AddFeature, destroying it if it
// cannot be used.
int32_t V_Surface::SerializeColors(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        const bool outside = (flags & kSurfaceOutsideColor) != 0;
        const bool inside = (flags & kSurfaceInsideColor) != 0;
        // With neither flag set the code would be the inside one, but Serialize calls this for
        // writing only when a colour flag is set.
        int16_t code = outside && inside ? kSurfaceColorBoth : outside ? kSurfaceColorOutside : kSurfaceColorInside;
        if (const int32_t r = stream.ReadWriteValue(&code, kValueBig16); r != 0)
            return r;
        // With both colours present, colorWord travels with the inside colour and the outside one
        // carries 0; the reader drops that first word into extra.
        uint16_t none = 0;
        switch (code) {
        case kSurfaceColorOutside: return SceneTransferColor(stream, outsideColor, colorWord);
        case kSurfaceColorBoth:
            if (const int32_t r = SceneTransferColor(stream, outsideColor, none); r != 0)
                return r;
            return SceneTransferColor(stream, insideColor, colorWord);
        default: return SceneTransferColor(stream, insideColor, colorWord);
        }
    }
    // Reading: what arrives whole is kept; a body that ends early sets nothing more.
    int16_t code = 0;
    if (stream.ReadWriteValue(&code, kValueBig16) != 0)
        return 0;
    // Values are read into copies, so a colour cut short leaves the members and flags untouched.
    // For both colours, neither is stored unless the two arrive whole.
    RGB48 outside = outsideColor, inside = insideColor;
    uint16_t word = colorWord, extra = 0;
    switch (code) {
    case kSurfaceColorOutside:
        if (SceneTransferColor(stream, outside, word) == 0) {
            outsideColor = outside;
            colorWord = word;
            flags |= kSurfaceOutsideColor;
        }
        break;
    case kSurfaceColorBoth:
        if (SceneTransferColor(stream, outside, extra) == 0 && SceneTransferColor(stream, inside, word) == 0) {
            outsideColor = outside;
            insideColor = inside;
            colorWord = word;
            flags |= kSurfaceOutsideColor | kSurfaceInsideColor;
        }
        break;
    case kSurfaceColorInside:
        if (SceneTransferColor(stream, inside, word) == 0) {
            insideColor = inside;
            colorWord = word;
            flags |= kSurfaceInsideColor;
        }
        break;
    // An unknown code changes nothing and is not an error.
    default: break;
    }
    return 0;
}

int32_t V_Surface::Serialize(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        if ((flags & kSurfaceAnyColor) != 0) {
            if (const int32_t r = SceneWriteChunk(stream, kChunkSurfaceColor, [&] { return SerializeColors(stream); }); r != 0)
                return r;
        }
        if ((flags & kSurfaceAnyTexture) != 0) {
            if (const int32_t r = SceneWriteChunk(stream, kChunkSurfaceTexture, [&] { return SerializeTextures(stream); });
                r != 0)
                return r;
        }
        // Features go out in list order, and AddFeature appends each one on reading, so the
        // drawing order within a side is kept.
        for (int32_t side = 0; side < 3; ++side) {
            for (int32_t i = 0; i < FeatureCount(side); ++i) {
                V_Feature* feature = FeatureAt(side, i);
                const int32_t r = SceneWriteNumberedChunk(stream, kChunkFeature, static_cast<int16_t>(side),
                                                          [&] { return feature->Serialize(stream); });
                if (r != 0)
                    return r;
            }
        }
        return 0;
    }

    return SceneReadChunks(stream, [&](uint32_t tag) {
        switch (tag) {
        case kChunkSurfaceColor: (void)SerializeColors(stream); return 0;
        case kChunkSurfaceTexture: return SerializeTextures(stream);
        case kChunkFeature: return ReadFeature(stream);
        // An unknown tag gives 0, the same result as a chunk that was read successfully.
        default: return 0;
        }
    });
}

// Unusable entries give 0 so that reading can go on; only a failed allocation or an error from the
// feature's own Serialize is returned.
int32_t V_Surface::ReadFeature(V_Stream& stream)
{
    int16_t side = 0;
    // An entry without a whole side index, or with one outside 0 to 2, is skipped.
    if (stream.ReadWriteValue(&side, kValueBig16) != 0 || side < 0 || side > 2)
        return 0;
    V_Feature* feature = NewFeature();
    if (feature == nullptr)
        return kArrayOutOfMemory;
    feature->Init();
    if (const int32_t r = feature->Serialize(stream); r != 0) {
        feature->Destroy();
        return r;
    }
    // Checked only after Serialize, as the feature has no content from the stream before that.
    if (!feature->IsPolygon()) {
        feature->Destroy();
        return 0;
    }
    AddFeature(feature, side);
    // A feature the surface did not take (no memory for its list) is not left behind.
    if (feature->owner != this)
        feature->Destroy();
    return 0;
}
