/*
 * Writes one slice plane into a clip stream as a run of chunks (version, optional unit, slice
 * body, extras) and reads such chunks back into slice planes. The reader carries state between
 * chunks: a unit chunk sets the scale for the extras chunks that follow it, a slice chunk leaves
 * its plane pending, and an extras chunk completes and rescales that plane. Chunk order therefore
 * matters. The planes reach the caller's vector only when the whole read has succeeded.
 */
#include <cmath>

#include "editors/clip_stream.h"
#include "framework/fixed.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "scene/object3d.h"
#include "scene/plane.h"

namespace {

// EndChunk runs even when the body failed, so a chunk that was begun is also ended; the body's
// error takes precedence over the closing one.
template <class Body>
int32_t WriteChunk(V_Stream& stream, uint32_t tag, const Body& body)
{
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    int32_t r = body();
    if (const int32_t e = stream.EndChunk(); r == 0)
        r = e;
    return r;
}

// The 16.16 factor that carries clip units into the subject's, or 0 when it does not fit.
Fixed UnitFactor(double clipUnits, double units)
{
    if (!std::isfinite(clipUnits) || !(clipUnits > 0.0))
        clipUnits = units;
    const double f = clipUnits / units;
    // Expects units to be finite and positive, which ReadSliceChunks ensures. Clip units 2.0 over
    // subject units 0.5 give 4.0; 32768 would overflow the signed 16.16 range.
    if (!std::isfinite(f) || f < 1.0 / 65536.0 || f >= 32768.0)
        return 0;
    return DoubleToFixed(f);
}

}  // namespace

int32_t WriteSliceClip(V_Stream& stream, const V_Object3D* object, V_SlicePlane* slice)
{
    if (const int32_t r = BeginClip(stream, kSliceClipType); r != 0)
        return r;
    if (slice == nullptr)
        return 0;
    if (const int32_t r = WriteChunk(stream, kClipVersionChunk, [&] { return SerializeVersion(stream); }); r != 0)
        return r;
    // Without an object or its units no unit chunk is written, and the reader then takes the clip
    // to be in its subject's units.
    if (V_UnitScale* units = object != nullptr ? object->FindUnits() : nullptr; units != nullptr)
        if (const int32_t r = WriteChunk(stream, kChunkUnit, [&] { return units->Serialize(stream); }); r != 0)
            return r;
    if (const int32_t r = WriteChunk(stream, kSliceClipType, [&] { return slice->Serialize(stream); }); r != 0)
        return r;
    return WriteChunk(stream, kSliceExtrasChunk, [&] { return slice->WriteExtras(stream); });
}

int32_t ReadSliceChunks(V_Stream& stream, double units, std::vector<V_SlicePlane*>& out)
{
    if (!std::isfinite(units) || !(units > 0.0))
        units = 1.0;
    double clipUnits = units;
    std::vector<V_SlicePlane*> read;
    V_SlicePlane* last = nullptr;  // the slice an 'ESLC' belongs to
    const auto drop = [&](V_SlicePlane* slice) {
        for (auto it = read.begin(); it != read.end(); ++it)
            if (*it == slice) {
                read.erase(it);
                break;
            }
        slice->Delete();
    };
    const int32_t r = ReadClipChunks(stream, [&](uint32_t tag) -> int32_t {
        switch (tag) {
        case kClipVersionChunk:
            return 0;
        case kChunkUnit: {
            // A bad value is no reason to lose the clip: it counts as the subject's.
            double value = 0.0;
            if (stream.ChunkBytesLeft() < kUnitBodyBytes)
                return kStreamBadChunk;
            if (stream.ReadWriteValue(&value, kValueBig64) != 0)
                return kStreamBadChunk;
            clipUnits = std::isfinite(value) && value > 0.0 ? value : units;
            return 0;
        }
        case kSliceClipType: {
            last = nullptr;
            if (stream.ChunkBytesLeft() < kPlaneBodyBytes)
                return kStreamBadChunk;
            auto* slice = NewObject<V_SlicePlane>();
            if (slice == nullptr)
                return -1;
            slice->Init(0, 0, 0, 0);
            if (const int32_t e = slice->Serialize(stream); e != 0) {
                // Not yet in the list, so the cleanup at the end would miss it.
                slice->Delete();
                return e;
            }
            read.push_back(slice);
            last = slice;
            return 0;
        }
        case kSliceExtrasChunk: {
            if (last == nullptr)
                return 0;  // extras with no slice before them belong to nothing
            if (stream.ChunkBytesLeft() < kSliceExtrasBytes)
                return kStreamBadChunk;
            V_SlicePlane* slice = last;
            // Cleared first, so a second extras chunk cannot fill or scale the same slice again.
            last = nullptr;
            if (const int32_t e = slice->WriteExtras(stream); e != 0)
                return e;
            const Fixed factor = UnitFactor(clipUnits, units);
            if (factor == 0) {
                // Only this slice is given up; returning 0 lets the remaining chunks be read.
                drop(slice);
                return 0;
            }
            if (factor != gFixedOne)
                slice->Scale(factor);
            return 0;
        }
        default:
            return 0;
        }
    });
    if (r != 0) {
        // Until the hand-over below, the planes belong to this function.
        for (V_SlicePlane* slice : read)
            slice->Delete();
        return r;
    }
    out.insert(out.end(), read.begin(), read.end());
    return 0;
}
