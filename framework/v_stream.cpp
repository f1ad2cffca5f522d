// The memory stream: byte transfer over a V_Array of bytes, typed values, and the chunk
// nesting shared with the file stream.
//
// Chunk state: (chunkLength, chunkStart) is the open chunk, chunkLength -1 meaning none;
// chunkStack holds the enclosing open chunks, innermost last. Opening a chunk pushes the
// open one (when there is one); closing pops it back.
#include "framework/v_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <typeinfo>

#include "framework/cursor_kinds.h"

namespace {

using stream_detail::StoredReversed;

constexpr int32_t ValueSize(int32_t type) { return stream_detail::FixedSize(type); }

}  // namespace

V_Stream::V_Stream(int32_t newMode) : mode(newMode) {}

V_Stream::~V_Stream()
{
    CloseWindow();
    if (buffer != nullptr)
        buffer->Destroy();
    buffer = nullptr;
}

void V_Stream::OpenMemoryWindow()
{
    // A class deriving from the memory stream may replace ReadWrite to watch or fail
    // transfers; it gets no window, so every transfer still reaches it.
    if (typeid(*this) != typeid(V_Stream) || buffer == nullptr || buffer->Data() == nullptr) {
        CloseWindow();
        return;
    }
    windowBase = static_cast<uint8_t*>(buffer->Data());
    windowStart = 0;
    windowFill = buffer->Count();
    windowEnd = buffer->Capacity();
}

void V_Stream::TakeBackMemoryWindow()
{
    if (windowBase == nullptr)
        return;
    // Within the capacity nothing moves, and no lock outlives the call that took it.
    if (buffer != nullptr && windowFill > buffer->Count())
        (void)buffer->SetCount(windowFill);
    CloseWindow();
}

int32_t V_Stream::EnsureBuffer()
{
    if (buffer != nullptr)
        return 0;
    buffer = NewObject<V_Array>();
    if (buffer == nullptr)
        return kArrayOutOfMemory;
    // A failed Init leaves an empty array without a block; the first write tries again.
    (void)buffer->Init(0, 1, 4096);
    return 0;
}

namespace {

constexpr int64_t kMappedFromBytes = int64_t{4} << 20;
constexpr int64_t kMappedBlockBytes = int64_t{64} << 20;

// Makes the buffer's count n (at least its count), growing its block geometrically. The
// bytes that join the data read as zeros up to `copiedFrom`, where the caller's
// own bytes begin (n when the caller copies none in). 0 or the array's code.
int32_t GrowTo(V_Array* buffer, int32_t n, int32_t copiedFrom)
{
    // The block grows in place where the allocator can (large blocks are remapped), so
    // a long write neither copies what it wrote nor touches fresh pages twice; the room
    // past the data is therefore unzeroed, and every byte that joins the data is either
    // zeroed here or copied in by the caller. The capacity at least doubles; when the
    // doubled block cannot be had, the exact size is tried before giving up.
    const int32_t old = buffer->Count();
    if (n > buffer->Capacity() && buffer->LockCount() <= 0) {
        int64_t wanted = std::max<int64_t>(n, int64_t{buffer->Capacity()} * 2);
        // A buffer past a few megabytes jumps to a block the allocator maps on its own
        // (it serves smaller ones from its heap, where growing copies the whole block);
        // mapped blocks grow by remapping, and room never written takes no memory.
        if (wanted >= kMappedFromBytes)
            wanted = std::max(wanted, kMappedBlockBytes);
        const int64_t doubled = std::min<int64_t>(INT32_MAX, wanted);
        if (doubled <= n || buffer->ReserveUnzeroed(static_cast<int32_t>(doubled)) != 0) {
            if (const int32_t r = buffer->ReserveUnzeroed(n); r != 0)
                return r;
        }
    }
    if (const int32_t r = buffer->SetCount(n); r != 0)
        return r;
    const int32_t zeroEnd = std::min(copiedFrom, n);
    if (zeroEnd > old)
        std::memset(static_cast<uint8_t*>(buffer->Data()) + old, 0, static_cast<size_t>(zeroEnd - old));
    return 0;
}

}  // namespace

int32_t V_Stream::Serialize(V_Stream& stream)
{
    TakeBackMemoryWindow();
    if (buffer == nullptr)
        return stream.ReadWrite(nullptr, 0);
    V_ArrayLock lock(*buffer);
    return stream.ReadWrite(lock.Data(), buffer->Count());
}

int32_t V_Stream::ReadWrite(void* bytes, int32_t n)
{
    NoteStreamTransfer(n);
    TakeBackMemoryWindow();
    if (const int32_t r = EnsureBuffer(); r != 0)
        return r;
    const int32_t r = Transfer(bytes, n);
    OpenMemoryWindow();
    return r;
}

int32_t V_Stream::Transfer(void* bytes, int32_t n)
{
    if (n < 0)
        return kStreamBadPosition;

    if (mode == kStreamWriting) {
        const int64_t end = static_cast<int64_t>(position) + n;
        if (position < 0 || end > INT32_MAX)
            return kStreamBadPosition;
        if (buffer->Count() < end) {
            // A failed growth writes nothing: the buffer and position stay as they were.
            if (const int32_t r = GrowTo(buffer, static_cast<int32_t>(end), position); r != 0)
                return r;
        }
        // Nothing runs between the growth and the copy that could move the block, so the
        // copy needs no lock; most transfers are single values, copied without a call.
        auto* to = static_cast<uint8_t*>(buffer->Data()) + position;
        switch (n) {
        case 0: break;
        case 1: *to = *static_cast<const uint8_t*>(bytes); break;
        case 2: std::memcpy(to, bytes, 2); break;
        case 4: std::memcpy(to, bytes, 4); break;
        case 8: std::memcpy(to, bytes, 8); break;
        default: std::memcpy(to, bytes, static_cast<size_t>(n)); break;
        }
        position += n;
        return 0;
    }

    if (mode == kStreamReading) {
        // The limit is the open chunk's end, never past the data itself (a chunk's length
        // comes from the file).
        int64_t take = 0;
        const int32_t result = BoundRead(buffer->Count(), n, &take);
        if (result == kStreamBeyondEnd)
            return result;
        if (take > 0) {
            V_ArrayLock lock(*buffer);
            std::memcpy(bytes, static_cast<const uint8_t*>(lock.Data()) + position,
                        static_cast<size_t>(take));
        }
        position += static_cast<int32_t>(take);
        return result;
    }
    return 0;
}

int32_t V_Stream::BoundRead(int64_t dataLength, int32_t n, int64_t* take) const
{
    int64_t limit = dataLength;
    if (chunkLength != -1)
        limit = std::min<int64_t>(limit, static_cast<int64_t>(chunkStart) + chunkLength);
    *take = 0;
    if (position < 0)
        return kStreamBeyondEnd;
    if (position + static_cast<int64_t>(n) <= limit) {
        *take = n;
        return 0;
    }
    if (limit - position < 0)
        return kStreamBeyondEnd;
    *take = limit - position;
    return kStreamShortRead;
}

int32_t V_Stream::ReadWriteAt(void* bytes, int32_t n, int32_t pos)
{
    if (const int32_t r = SetPosition(pos); r != 0)
        return r;
    return ReadWrite(bytes, n);
}

int32_t V_Stream::SetPosition(int32_t pos)
{
    position = pos;
    return 0;
}

int32_t V_Stream::SetMode(int32_t newMode)
{
    mode = newMode;
    return 0;
}

int32_t V_Stream::InsertBytes(int32_t pos, int32_t n)
{
    TakeBackMemoryWindow();
    if (const int32_t r = EnsureBuffer(); r != 0)
        return r;
    const int32_t oldLength = buffer->Count();
    if (pos < 0 || pos > oldLength || n < 0 || static_cast<int64_t>(oldLength) + n > INT32_MAX)
        return kStreamBadPosition;
    if (const int32_t r = GrowTo(buffer, oldLength + n, oldLength + n); r != 0)
        return r;
    auto* bytes = static_cast<uint8_t*>(buffer->Data());
    std::memmove(bytes + pos + n, bytes + pos, static_cast<size_t>(oldLength - pos));
    return 0;
}

int32_t V_Stream::DeleteBytes(int32_t pos, int32_t n)
{
    TakeBackMemoryWindow();
    int32_t length = 0;
    (void)GetLength(&length);
    if (pos < 0 || n < 0 || static_cast<int64_t>(pos) + n > length)
        return kStreamBadPosition;
    if (n == 0)
        return 0;
    if (buffer->LockCount() > 0)
        return kArrayLocked;
    auto* bytes = static_cast<uint8_t*>(buffer->Data());
    std::memmove(bytes + pos, bytes + pos + n, static_cast<size_t>(length - pos - n));
    // Shrinking moves nothing, but a lock held elsewhere refuses any count change.
    return buffer->SetCount(length - n);
}

int32_t V_Stream::GetLength(int32_t* out)
{
    // Asked once per chunk read: the window stays open.
    *out = buffer == nullptr ? 0 : windowBase != nullptr ? windowFill : buffer->Count();
    return 0;
}

int32_t V_Stream::SetLength(int32_t n)
{
    TakeBackMemoryWindow();
    if (const int32_t r = EnsureBuffer(); r != 0)
        return r;
    if (n > buffer->Count())
        return GrowTo(buffer, n, n);
    return buffer->SetCount(n);
}

intptr_t V_Stream::GetHandle()
{
    return 0;
}

int32_t V_Stream::GetKind()
{
    return kStreamKindMemory;
}

int32_t V_Stream::TransferValue(void* value, int32_t type)
{
    if (type == kValueString) {
        auto* text = static_cast<uint8_t*>(value);
        if (mode == kStreamWriting)
            return ReadWrite(text, text[0] + 1);
        const int32_t r = ReadWrite(text, 1);
        if (r != 0)
            return r;
        return ReadWrite(text + 1, text[0]);
    }
    const int32_t size = ValueSize(type);
    if (size == 0)
        return kStreamBadValueType;
    // Work on a copy so that a written value stays untouched and a read one is stored
    // only when it arrived whole.
    uint8_t bytes[8];
    const bool reversed = StoredReversed(type);
    if (mode == kStreamWriting && reversed) {
        // Writing is the common direction of the hot loops: swap in a register.
        switch (size) {
        case 2: {
            uint16_t v;
            std::memcpy(&v, value, 2);
            v = __builtin_bswap16(v);
            std::memcpy(bytes, &v, 2);
            break;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, value, 4);
            v = __builtin_bswap32(v);
            std::memcpy(bytes, &v, 4);
            break;
        }
        default: {
            uint64_t v;
            std::memcpy(&v, value, 8);
            v = __builtin_bswap64(v);
            std::memcpy(bytes, &v, 8);
            break;
        }
        }
        return ReadWrite(bytes, size);
    }
    std::memcpy(bytes, value, static_cast<size_t>(size));
    if (reversed)
        std::reverse(bytes, bytes + size);
    const int32_t r = ReadWrite(bytes, size);
    if (mode != kStreamWriting && r == 0) {
        if (reversed)
            std::reverse(bytes, bytes + size);
        std::memcpy(value, bytes, static_cast<size_t>(size));
    }
    return r;
}

int32_t V_Stream::ReadWriteValueAt(void* value, int32_t type, int32_t pos)
{
    if (const int32_t r = SetPosition(pos); r != 0)
        return r;
    return ReadWriteValue(value, type);
}

namespace {

// Copies `bytes` bytes as values of type Word, each reversed.
template <typename Word>
void CopySwapped(uint8_t* to, const uint8_t* from, size_t bytes)
{
    for (size_t k = 0; k < bytes; k += sizeof(Word))
        stream_detail::CopyWord<Word>(to + k, from + k, true);
}

}  // namespace

void stream_detail::CopyValues(uint8_t* to, const uint8_t* from, int32_t size, int32_t count, bool reversed)
{
    const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(count);
    if (!reversed) {
        std::memcpy(to, from, bytes);
        return;
    }
    switch (size) {
    case 2: CopySwapped<uint16_t>(to, from, bytes); break;
    case 4: CopySwapped<uint32_t>(to, from, bytes); break;
    case 8: CopySwapped<uint64_t>(to, from, bytes); break;
    default: std::memcpy(to, from, bytes); break;
    }
}


int32_t V_Stream::TransferValues(void* values, int32_t type, int32_t count, int32_t perGroup)
{
    const int32_t size = ValueSize(type);
    if (size == 0)
        return kStreamBadValueType;
    const bool reversed = StoredReversed(type);
    auto* at = static_cast<uint8_t*>(values);
    // Values go through a stack block: a written value stays untouched, and a read one is
    // stored only once it arrived whole.
    constexpr int32_t kBlockBytes = 1024;
    uint8_t block[kBlockBytes];
    perGroup = std::clamp(perGroup, 1, 64);
    const int32_t perBlock = kBlockBytes / (size * perGroup) * perGroup;
    while (count > 0) {
        const int32_t n = std::min(count, perBlock);
        const int32_t bytes = n * size;
        if (mode == kStreamWriting) {
            stream_detail::CopyValues(block, at, size, n, reversed);
            if (const int32_t r = ReadWrite(block, bytes); r != 0)
                return r;
        } else {
            const int32_t start = position;
            const int32_t r = ReadWrite(block, bytes);
            // What arrived is told by the position (a short read moves it by what there was).
            int32_t whole = n;
            if (r != 0)
                whole = std::clamp(position - start, 0, bytes) / (size * perGroup) * perGroup;
            if (mode == kStreamReading)
                stream_detail::CopyValues(at, block, size, whole, reversed);
            if (r != 0)
                return r;
        }
        at += bytes;
        count -= n;
    }
    return 0;
}

int32_t V_Stream::PushChunk()
{
    if (chunkLength == -1)
        return 0;  // nothing open, nothing to save
    try {
        chunkStack.push_back(ChunkFrame{chunkLength, chunkStart});
    } catch (const std::bad_alloc&) {
        return kArrayOutOfMemory;
    }
    return 0;
}

void V_Stream::PopChunk()
{
    if (chunkStack.empty()) {
        chunkLength = -1;
        return;
    }
    const ChunkFrame frame = chunkStack.back();
    chunkStack.pop_back();
    chunkLength = frame.length;
    chunkStart = frame.start;
}

uint32_t V_Stream::ReadChunkHeader()
{
    chunkError = PushChunk();
    if (chunkError != 0)
        return 0;
    // The header itself is still bounded by the enclosing chunk.
    uint32_t header[2] = {0, 0};
    const int32_t r = ReadWriteValues(header, kValueBig32, 2);
    const uint32_t tag = header[0];
    const auto length = static_cast<int32_t>(header[1]);
    if (r != 0) {
        // The list has ended (or the data stopped inside a header): the enclosing chunk
        // is open again and the position stays where the read left it.
        PopChunk();
        return 0;
    }
    // The end of what encloses this chunk: the enclosing chunk, else the data.
    int32_t dataLength = 0;
    (void)GetLength(&dataLength);
    int64_t enclosingEnd = dataLength;
    if (chunkLength != -1)
        enclosingEnd = std::min<int64_t>(enclosingEnd, static_cast<int64_t>(chunkStart) + chunkLength);
    // A negative length (the "none open" value among them) or one running past what
    // encloses it cannot be right: trusting it would read outside the chunk or loop.
    if (length < 0 || static_cast<int64_t>(position) + length > enclosingEnd) {
        PopChunk();
        chunkError = kStreamBadChunk;
        position = static_cast<int32_t>(std::max<int64_t>(position, enclosingEnd));
        return 0;
    }
    chunkLength = length;
    chunkStart = position;
    if (tag == 0) {
        // A zero tag reads as the end of the list; close it again so that the reader's
        // next EndChunk closes the enclosing chunk, not this one.
        PopChunk();
        return 0;
    }
    return tag;
}

int32_t V_Stream::BeginChunk(uint32_t tag)
{
    // Most chunks are opened for writing inside the window, with room on the chunk stack:
    // the header is stored in place, without a call (so without saving registers).
    uint8_t* to = nullptr;
    if (mode != kStreamWriting || (to = WindowForWrite(8)) == nullptr ||
        (chunkLength != -1 && chunkStack.size() == chunkStack.capacity()))
        return BeginChunkSlowly(tag);
    if (chunkLength != -1)
        chunkStack.push_back(ChunkFrame{chunkLength, chunkStart});  // within the capacity
    const uint32_t bigTag = std::endian::native == std::endian::little ? __builtin_bswap32(tag) : tag;
    std::memcpy(to, &bigTag, 4);
    std::memset(to + 4, 0, 4);  // the length, filled in by EndChunk
    MovedThroughWindow(8);
    chunkLength = 0;
    chunkStart = position;
    return 0;
}

int32_t V_Stream::BeginChunkSlowly(uint32_t tag)
{
    if (const int32_t r = PushChunk(); r != 0)
        return r;
    const int32_t savedLength = chunkLength;
    const int32_t savedStart = chunkStart;
    chunkLength = 0;
    // The tag and a zero length that EndChunk fills in.
    uint32_t header[2] = {tag, 0};
    const int32_t r = ReadWriteValues(header, kValueBig32, 2);
    chunkStart = position;
    if (r != 0) {
        PopChunk();
        // Nothing was pushed when no chunk was open; PopChunk then marked none open,
        // which is what was there before. Otherwise it restored the enclosing chunk.
        if (savedLength == -1) {
            chunkLength = -1;
            chunkStart = savedStart;
        }
    }
    return r;
}

int32_t V_Stream::EndChunk()
{
    // A chunk written inside the window, its length field too, is closed in place.
    const int32_t end = position;
    const int32_t length = end - chunkStart;
    if (mode != kStreamWriting || chunkLength == -1 || windowBase == nullptr || chunkStart - 4 < windowStart ||
        end < chunkStart || end > windowFill || ((length & 1) != 0 && end >= windowEnd))
        return EndChunkSlowly();
    const uint32_t big = std::endian::native == std::endian::little ? __builtin_bswap32(static_cast<uint32_t>(length))
                                                                    : static_cast<uint32_t>(length);
    std::memcpy(windowBase + (chunkStart - 4 - windowStart), &big, 4);
    if (gStreamTransfersArmed)
        NoteStreamTransfer(4);
    if ((length & 1) != 0) {
        windowBase[end - windowStart] = 0;
        MovedThroughWindow(1);
    }
    PopChunk();
    return 0;
}

int32_t V_Stream::EndChunkSlowly()
{
    int32_t r = 0;
    if (chunkLength == -1) {
        // No chunk open: a caller's mismatch. Nothing to close.
        return 0;
    }
    if (mode == kStreamWriting) {
        const int32_t end = position;
        int32_t length = end - chunkStart;
        chunkLength = length;
        r = ReadWriteValueAt(&length, kValueBig32, chunkStart - 4);
        (void)SetPosition(end);
        if (r == 0 && (length & 1) != 0) {
            uint8_t pad = 0;
            r = ReadWrite(&pad, 1);
        }
    } else {
        const int64_t paddedEnd = static_cast<int64_t>(chunkStart) + chunkLength + (chunkLength & 1);
        (void)SetPosition(static_cast<int32_t>(std::min<int64_t>(paddedEnd, INT32_MAX)));
    }
    PopChunk();
    return r;
}

// The array's side of the stream protocol lives here, beside the stream it talks to, so
// that arrays need not know streams.
int32_t V_Array::Serialize(V_Stream& stream)
{
    V_ArrayLock lock(*this);
    return stream.ReadWrite(lock.Data(), byteLength);
}
