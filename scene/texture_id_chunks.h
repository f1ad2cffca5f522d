#pragma once

// The texture-id chunks that objects ('PLTX'), surfaces ('SUTX') and features share:
// 'TXID' the outside texture's file id, 'TXOD' the inside's, each a big-endian 32-bit id
// of the texture library (kTextureNoId for none).

#include <cstdint>

#include "framework/v_stream.h"
#include "scene/scene_io.h"
#include "scene/texture.h"

// Which id chunks a reader takes; one that takes only the outside skips 'TXOD' unread.
enum class TextureIdSides { OutsideOnly, Both };

// One 'TXID' or 'TXOD' chunk naming `texture` (kTextureNoId for none or with no library).
[[nodiscard]] inline int32_t WriteTextureIdChunk(V_Stream& stream, uint32_t tag, V_Texture* texture)
{
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    int32_t id = gTextureLibrary != nullptr ? gTextureLibrary->IdForTexture(texture) : kTextureNoId;
    const int32_t r = stream.ReadWriteValue(&id, kValueBig32);
    const int32_t closed = stream.EndChunk();
    return r != 0 ? r : closed;
}

// Reads the chunks of a texture body to its end, handing each id chunk it takes to
// `store(texture, inside)` in stream order (null for an id the library does not know);
// other chunks are skipped. 0, or the first read or chunk error.
template <class Store>
[[nodiscard]] int32_t ReadTextureIdChunks(V_Stream& stream, TextureIdSides sides, Store&& store)
{
    return SceneReadChunks(stream, [&](uint32_t tag) {
        const bool inside = tag == kChunkInsideTextureId && sides == TextureIdSides::Both;
        if (tag != kChunkTextureId && !inside)
            return 0;
        int32_t id = kTextureNoId;
        const int32_t r = stream.ReadWriteValue(&id, kValueBig32);
        if (r == 0)
            store(gTextureLibrary != nullptr ? gTextureLibrary->TextureForId(id) : nullptr, inside);
        return r;
    });
}
