// Helpers shared by the scene tests: 16.16 literals, stream contents, a stream whose
// Nth write fails, and the truncation and corruption sweeps every body reader faces.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "framework/fixed.h"
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/surface.h"

namespace scene_test {

using Bytes = std::vector<uint8_t>;

inline Fixed F(double v)
{
    return static_cast<Fixed>(std::llround(v * 65536.0));
}

// `box` widened by `polygon` rounded corner by corner (floor below, ceiling above, each
// clamped to 16 bits), then by the features on its face: what ExtendBox must give however
// it gets there.
inline V_Box16 CornerByCornerBox(const V_PiecePolygon& polygon, int32_t which, V_Box16 box)
{
    const V_Object3D* object = polygon.piece->object;
    const V_TypedArray<V_Vector3>* list = which == kModelBox ? object->modelVertices : object->worldVertices;
    const auto* v = list != nullptr ? static_cast<const V_Vector3*>(list->Data()) : nullptr;
    const int32_t count = list != nullptr ? list->Count() : 0;
    const auto clamp16 = [](int64_t x) { return static_cast<int16_t>(std::clamp<int64_t>(x, INT16_MIN, INT16_MAX)); };
    for (int32_t i = 0; i < polygon.IndexCount(); ++i) {
        const uint16_t index = polygon.Indexes()[i];
        if (index >= count)
            continue;
        const Fixed c[3] = {v[index].x, v[index].y, v[index].z};
        for (int k = 0; k < 3; ++k) {
            const int64_t floor = c[k] >> 16;
            box.min[k] = std::min(box.min[k], clamp16(floor));
            box.max[k] = std::max(box.max[k], clamp16(floor + ((c[k] & 0xFFFF) != 0 ? 1 : 0)));
        }
    }
    if (polygon.surface != nullptr)
        polygon.surface->ExtendBoxByFeatures(box, which);
    return box;
}

// How many polygons under `object` (children included), in model or world terms, widen a
// box otherwise than CornerByCornerBox, from nothing or from a box about the origin.
inline int32_t PolygonsBoxedOtherwise(const V_Object3D* object, int32_t& checked)
{
    int32_t differing = 0;
    V_Box16 aroundOrigin;
    aroundOrigin.min[0] = aroundOrigin.min[1] = aroundOrigin.min[2] = -3;
    aroundOrigin.max[0] = aroundOrigin.max[1] = aroundOrigin.max[2] = 5;
    for (int32_t k = 0; k < object->PieceCount(); ++k) {
        const V_Piece* piece = object->PieceAt(k);
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            for (const int32_t which : {kModelBox, kWorldBox}) {
                for (const V_Box16& start : {EmptyBox16(), aroundOrigin}) {
                    V_Box16 got = start;
                    piece->Polygon(i)->ExtendBox(got, which);
                    if (!(got == CornerByCornerBox(*piece->Polygon(i), which, start)))
                        ++differing;
                    ++checked;
                }
            }
        }
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        differing += PolygonsBoxedOtherwise(object->Child(i), checked);
    return differing;
}

inline Bytes Contents(V_Stream& stream)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    const int32_t mode = stream.Mode();
    const int32_t position = stream.Position();
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    Bytes out(static_cast<size_t>(length));
    if (length > 0) {
        EXPECT_EQ(stream.ReadWrite(out.data(), length), 0);
    }
    (void)stream.SetMode(mode);
    (void)stream.SetPosition(position);
    return out;
}

// Makes `o` a mesh of `vertices` and the index lists `faces`; the caller rebuilds it.
inline void SetMeshGeometry(V_Object3D& o, const std::vector<V_Vector3>& vertices,
                            const std::vector<std::vector<uint16_t>>& faces)
{
    o.kind = kObjectMesh;
    o.meshVertices = NewObject<V_TypedArray<V_Vector3>>();
    EXPECT_EQ(o.meshVertices->InitItems(0, 8), 0);
    for (const V_Vector3& v : vertices)
        EXPECT_GE(o.meshVertices->AppendItem(v), 0);
    o.meshPolygons = NewObject<V_TypedArray<V_TypedArray<uint16_t>*>>();
    EXPECT_EQ(o.meshPolygons->InitItems(0, 4), 0);
    for (const auto& face : faces) {
        auto* list = NewObject<V_TypedArray<uint16_t>>();
        EXPECT_EQ(list->InitItems(0, 4), 0);
        for (uint16_t i : face)
            EXPECT_GE(list->AppendItem(i), 0);
        EXPECT_GE(o.meshPolygons->AppendItem(list), 0);
    }
}

// A memory stream holding `bytes`, rewound for reading.
class ReadStream : public V_Stream {
public:
    explicit ReadStream(const Bytes& bytes) : V_Stream(kStreamWriting)
    {
        Bytes copy = bytes;
        if (!copy.empty()) {
            EXPECT_EQ(ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
        }
        (void)SetMode(kStreamReading);
        (void)SetPosition(0);
    }
};

// A writing stream whose transfer number `failAt` (counting from 1) and every later one
// fail with kArrayOutOfMemory, as a full disk would.
class FailingStream : public V_Stream {
public:
    explicit FailingStream(int32_t failAt) : V_Stream(kStreamWriting), m_failAt(failAt) {}
    int32_t ReadWrite(void* bytes, int32_t n) override
    {
        ++m_transfers;
        if (m_failAt > 0 && m_transfers >= m_failAt)
            return kArrayOutOfMemory;
        return V_Stream::ReadWrite(bytes, n);
    }
    [[nodiscard]] int32_t Transfers() const { return m_transfers; }

private:
    int32_t m_failAt;
    int32_t m_transfers = 0;
};

// Runs `write` against a stream failing at its 1st, 2nd, ... transfer until a run
// finishes without reaching the failure; every failed run must answer the error.
inline void ExpectWriterAnswersEveryFailure(const std::function<int32_t(V_Stream&)>& write)
{
    for (int32_t failAt = 1; failAt < 1000; ++failAt) {
        FailingStream stream(failAt);
        const int32_t r = write(stream);
        if (stream.Transfers() < failAt) {
            EXPECT_EQ(r, 0) << "run without failure";
            EXPECT_GT(failAt, 1) << "the writer wrote nothing";
            return;
        }
        EXPECT_EQ(r, kArrayOutOfMemory) << "write failing at transfer " << failAt;
    }
    ADD_FAILURE() << "writer never finished";
}

// Every proper prefix of `body`, and `rounds` random corruptions of it, fed to `read`
// (which checks what it must). ASan watches the reads.
inline void ForEachTruncation(const Bytes& body, const std::function<void(const Bytes&, size_t)>& read)
{
    for (size_t n = 0; n < body.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "first " << n << " bytes");
        read(Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)), n);
    }
}

inline void ForEachCorruption(const Bytes& body, int rounds, uint32_t seed,
                              const std::function<void(const Bytes&)>& read)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        Bytes bad = body;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips && !bad.empty(); ++k)
            bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
        if (rng() % 3 == 0 && !bad.empty())
            bad.resize(rng() % bad.size());
        SCOPED_TRACE(testing::Message() << "corruption round " << round);
        read(bad);
    }
}

}  // namespace scene_test
