#pragma once

// Small stream helpers the scene's chunk readers and writers share: how much a body may
// still hold, the damaged-body rule for counted reads, one chunk around a body, and a
// colour with its extra word as one typed field.

#include <algorithm>
#include <cstdint>

#include "framework/colour.h"
#include "framework/typed_field.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"
#include "scene/scene_arrays.h"
#include "scene/scene_results.h"

// The bytes the stream still holds for a reader: the open chunk's rest, within the data.
// With no chunk open ChunkBytesLeft is negative, or (after seeking back before a closed
// chunk) reaches past anything lying before that chunk's header: either way it bounds
// nothing a body there could hold. Never negative.
inline int64_t SceneBytesLeft(V_Stream& stream)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    int64_t left = static_cast<int64_t>(length) - stream.Position();
    const int32_t inChunk = stream.ChunkBytesLeft();
    if (inChunk >= 0)
        left = std::min<int64_t>(left, inChunk);
    return std::max<int64_t>(left, 0);
}

// Reads of counted bodies: a short transfer (positive) is a damaged body; codes pass up.
inline int32_t SceneCountedRead(int32_t r)
{
    return r > 0 ? kSceneBadBody : r;
}

// Reads the chunks of a body to its end: `read(tag)` handles each chunk while it is open
// (0, or a code), the chunk is closed, and the first failure (the handler's before the
// close's) ends the walk. 0 once the body's chunks run out.
template <class F>
int32_t SceneReadChunks(V_Stream& stream, F&& read)
{
    for (uint32_t tag = stream.ReadChunkHeader(); tag != 0; tag = stream.ReadChunkHeader()) {
        const int32_t r = read(tag);
        const int32_t e = stream.EndChunk();
        if (r != 0)
            return r;
        if (e != 0)
            return e;
    }
    return 0;
}

// Reads what the open chunk still holds into a new byte array that replaces `out`; on any
// failure `out` is left as it was.
inline int32_t SceneReadBytes(V_Stream& stream, V_TypedArray<uint8_t>*& out)
{
    const auto n = static_cast<int32_t>(SceneBytesLeft(stream));
    auto* bytes = MakeArray<uint8_t>(16);
    if (bytes == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = bytes->SetCount(n); r != 0) {
        bytes->Destroy();
        return r;
    }
    if (n > 0) {
        if (const int32_t r = stream.ReadWrite(bytes->Data(), n); r != 0) {
            bytes->Destroy();
            return SceneCountedRead(r);
        }
    }
    DestroyArray(out);
    out = bytes;
    return 0;
}

// Writes one chunk tagged `tag` around `body()`; the body's code wins over the close's.
template <class F>
int32_t SceneWriteChunk(V_Stream& stream, uint32_t tag, F&& body)
{
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    const int32_t r = body();
    const int32_t e = stream.EndChunk();
    return r != 0 ? r : e;
}

// One chunk whose body opens with a big-endian 16-bit number (a face, a side) before
// what `body()` writes.
template <class F>
int32_t SceneWriteNumberedChunk(V_Stream& stream, uint32_t tag, int16_t number, F&& body)
{
    return SceneWriteChunk(stream, tag, [&] {
        if (const int32_t w = stream.ReadWriteValue(&number, kValueBig16); w != 0)
            return w;
        return body();
    });
}

// One chunk holding the array's bytes as they stand (none when it is empty).
inline int32_t SceneWriteBytes(V_Stream& stream, uint32_t tag, V_TypedArray<uint8_t>* bytes)
{
    return SceneWriteChunk(stream, tag,
                           [&] { return bytes->Count() > 0 ? stream.ReadWrite(bytes->Data(), bytes->Count()) : 0; });
}

// One colour with its extra word as a typed field 111 (red, green, blue, word; only the
// high bytes survive); a read changes nothing unless the field came in whole.
inline int32_t SceneTransferColor(V_Stream& stream, RGB48& color, uint16_t& extra)
{
    uint16_t channels[4] = {color.red, color.green, color.blue, extra};
    const int32_t r = SerializeTypedField(stream, channels, kFieldColorAlpha);
    if (stream.Mode() != kStreamWriting && r == 0) {
        color = RGB48{channels[0], channels[1], channels[2]};
        extra = channels[3];
    }
    return r;
}
