// Fuzz entry: the scene model's stored bodies: both 'POSN' forms, the plane and the
// slice-plane extras, 'UNIT', a light list bare and inside its 'LGHT' chunk, and the
// 'ELGT' switches onto three lights.
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/v_stream.h"
#include "scene/light.h"
#include "scene/plane.h"
#include "scene/scene_results.h"
#include "scene/transform.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

// A memory stream holding the bytes, rewound for reading.
void Load(V_Stream& s, const uint8_t* data, size_t size)
{
    // ReadWrite moves bytes in either direction and so wants a writable buffer; the input is
    // const, hence the copy.
    std::vector<uint8_t> copy(data, data + size);
    // An empty vector's data() may be null, so an empty input leaves the stream at length 0
    // without a call.
    if (!copy.empty())
        (void)s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(0);
}

// Writes the list into its own memory stream, then turns that stream round and copies its whole
// length out, so two writings can be compared byte for byte.
std::vector<uint8_t> Written(V_LightList& list)
{
    V_Stream s(kStreamWriting);
    Require(list.Serialize(s) == 0, "a light list is written to memory");
    int32_t length = 0;
    (void)s.GetLength(&length);
    std::vector<uint8_t> out(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(0);
    if (length > 0)
        (void)s.ReadWrite(out.data(), length);
    return out;
}

// The caller disposes of the list with DeleteAll.
V_LightList* NewList()
{
    auto* list = NewObject<V_LightList>();
    Require(list != nullptr && list->Init() == 0, "a light list is made");
    return list;
}

// Reads from the stream's current position, so it serves a bare body and one inside an open chunk
// alike. `size` is the length of the body, not of the stream.
void ReadLights(V_Stream& s, size_t size)
{
    V_LightList* list = NewList();
    const int32_t r = list->Serialize(s);
    // Checked before the result, so a refused read is held to it too. Bytes for two and a half
    // bodies may give two lights; a third must have come from beyond the body.
    Require(static_cast<size_t>(list->Count()) * kLightBodyBytes <= size, "no more lights than bodies");
    if (r == 0) {
        // What was read writes back and reads again to the same bytes.
        const std::vector<uint8_t> once = Written(*list);
        V_Stream again(kStreamWriting);
        Load(again, once.data(), once.size());
        V_LightList* copy = NewList();
        Require(copy->Serialize(again) == 0, "a written light list reads back");
        // Compared with the first writing and not with the input, which need not be laid out as
        // the writer would do it.
        Require(Written(*copy) == once, "a light list round-trips");
        copy->DeleteAll();
    }
    list->DeleteAll();
}

}  // namespace

void SceneBodiesEntry(const uint8_t* data, size_t size)
{
    // Form 0 is the 3-D body and form 1 the 2-D one. Each gets a fresh stream and transform, since
    // a read moves the position and changes the transform.
    for (int form = 0; form < 2; ++form) {
        V_Stream s(kStreamWriting);
        Load(s, data, size);
        V_Transform t;
        t.Init();
        const int32_t r = form == 0 ? t.SerializePosition(s) : t.SerializePosition2D(s);
        const V_Vector3& scale = t.ScaleFactors();
        // Must hold after a failed read as well: ApplyInverse below runs whatever `r` is.
        Require(scale.x != 0 && scale.y != 0 && scale.z != 0, "a read transform has no zero scale");
        if (form == 0) {
            // What a 3-D body gives can be inverted in 16.16; anything else is refused.
            const int64_t term = ShearInverseTerm(t.ShearFactors());
            Require(r == 0 || r == kSceneBadBody, "a 3-D body is read or refused");
            // The term is held in 64 bits so that a value too large for a 32-bit 16.16 number
            // shows up here instead of wrapping.
            Require(term >= INT32_MIN && term <= INT32_MAX, "a read shear's inverse fits 16.16");
            // The reciprocal of a raw 16.16 value f is 2^32 / f. For 3 that is 1431655765, which
            // fits; for 2 it is 2147483648, one more than INT32_MAX. The raw value -2 would just
            // fit but is ruled out as well.
            for (const Fixed f : {scale.x, scale.y, scale.z})
                Require(f > 2 || f < -2, "a read scale's reciprocal fits 16.16");
        }
        (void)t.ApplyInverse(t.Apply(V_Vector3{0x10000, -0x10000, 0x8000}));
    }
    {
        V_Stream s(kStreamWriting);
        Load(s, data, size);
        auto* plane = NewObject<V_SlicePlane>();
        plane->Init(0, 0, 0x10000, 0);
        (void)plane->Serialize(s);
        (void)plane->WriteExtras(s);
        // Both results above are dropped, so a plane left by a refused or short body must still
        // take a scaling.
        plane->Scale(0x20000);
        plane->Destroy();
    }
    {
        V_Stream s(kStreamWriting);
        Load(s, data, size);
        auto* unit = NewObject<V_UnitScale>();
        unit->Init();
        (void)unit->Serialize(s);
        // Holds even when the read failed, as its result is ignored. The comparison with 0 already
        // rejects NaN, but infinity passes it, so isfinite is needed too.
        Require(std::isfinite(unit->Get()) && unit->Get() > 0.0, "a unit size stays a finite positive number");
        unit->Destroy();
    }
    {
        V_Stream s(kStreamWriting);
        Load(s, data, size);
        ReadLights(s, size);
    }
    {
        // The same bytes as the body of an 'LGHT' chunk followed by more data.
        V_Stream s(kStreamWriting);
        Require(s.BeginChunk(kChunkLights) == 0, "a chunk opens in memory");
        std::vector<uint8_t> copy(data, data + size);
        if (!copy.empty())
            (void)s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
        Require(s.EndChunk() == 0, "a chunk closes in memory");
        // If the list reader ran past the end of its chunk it would find bytes here, not the end
        // of the stream, and could give more lights than `size` allows.
        std::vector<uint8_t> tail(64, 0x5A);
        (void)s.ReadWrite(tail.data(), static_cast<int32_t>(tail.size()));
        (void)s.SetMode(kStreamReading);
        (void)s.SetPosition(0);
        // Reading the header enters the chunk; the EndChunk after ReadLights is its pair.
        Require(s.ReadChunkHeader() == kChunkLights, "the chunk is found");
        ReadLights(s, size);
        (void)s.EndChunk();
    }
    {
        V_Stream s(kStreamWriting);
        Load(s, data, size);
        V_LightList* list = NewList();
        // The lights must be in the list before the flags are read, because the switches are set
        // on lights already there.
        for (int i = 0; i < 3; ++i) {
            auto* light = NewObject<V_Light>();
            light->Init();
            Require(list->Append(light) >= 0, "a light is kept");
        }
        (void)list->SerializeOnFlags(s);
        // All three are checked whatever the read answered, including lights that a short body may
        // not have reached.
        for (int i = 0; i < 3; ++i)
            Require(list->Get(i)->on == 0 || list->Get(i)->on == 1, "a switch is 0 or 1");
        list->DeleteAll();
    }
}

}  // namespace fuzz
