#include "editors/clip_stream.h"

#include "framework/typed_field.h"
#include "framework/v_stream.h"

namespace {

// Closes chunks until `depth` remain. Reading, so closing only moves the position.
void CloseChunksDownTo(V_Stream& stream, int32_t depth)
{
    const int32_t mode = stream.Mode();
    (void)stream.SetMode(kStreamReading);
    while (stream.ChunkDepth() > depth)
        (void)stream.EndChunk();
    (void)stream.SetMode(mode);
}

}  // namespace

int32_t BeginClip(V_Stream& stream, uint32_t type)
{
    // A writer that failed halfway may have left chunks open; closing them as a writer would
    // patch lengths into bytes that are about to go.
    CloseChunksDownTo(stream, 0);
    (void)stream.SetMode(kStreamWriting);
    (void)stream.SetPosition(0);
    if (const int32_t r = stream.SetLength(0); r != 0)
        return r;
    return SerializeCheckLong(stream, type);
}

int32_t OpenClip(V_Stream& stream)
{
    CloseChunksDownTo(stream, 0);
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    uint32_t word = 0;
    return stream.ReadWriteValue(&word, kValueBig32);
}

int32_t ReadClipChunks(V_Stream& stream, const std::function<int32_t(uint32_t tag)>& handle)
{
    const int32_t depth = stream.ChunkDepth();
    for (;;) {
        const uint32_t tag = stream.ReadChunkHeader();
        if (tag == 0)
            return stream.ChunkError() != 0 ? kStreamBadChunk : 0;
        const int32_t answer = handle ? handle(tag) : 0;
        // The chunk itself is the one at depth + 1; whatever the handler opened inside it
        // and left open goes first.
        CloseChunksDownTo(stream, depth + 1);
        (void)stream.EndChunk();
        if (answer != 0)
            return answer;
    }
}

bool ClipHasType(V_Stream& stream, uint32_t type)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    if (length < 4)
        return false;
    const int32_t position = stream.Position();
    const int32_t mode = stream.Mode();
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    uint32_t word = 0;
    const bool same = stream.ReadWriteValue(&word, kValueBig32) == 0 && word == type;
    (void)stream.SetMode(mode);
    (void)stream.SetPosition(position);
    return same;
}
