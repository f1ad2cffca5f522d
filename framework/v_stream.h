// V_Stream: the two-way stream every stored thing passes through. One routine serves
// both directions; the stream's mode says which. Offers a raw byte transfer, typed
// values (big-endian unless told otherwise) and nested chunks: tag, 32-bit big-endian
// length, data padded to an even length. This class keeps its bytes in memory; the file
// stream derives from it and replaces the virtual transfer and positioning.
//
// Results of transfers: 0 everything transferred; 1 a short read (the open chunk or the
// data ended first; what there was is transferred); -1 a read that starts beyond the end
// (nothing transferred); a negative V_Array code when writing could not grow the buffer
// (nothing written); -1111 for a value type outside the table below.
//
// Chunk reading: a reader calls ReadChunkHeader, handles the tag, calls EndChunk, and
// repeats until ReadChunkHeader answers 0. A header whose length is negative or runs
// past the enclosing chunk or the data also answers 0, ends the list (the position moves
// to the end of the enclosing chunk or data) and leaves kStreamBadChunk in ChunkError.
// Every successful ReadChunkHeader or BeginChunk is matched by one EndChunk, in reverse
// order of opening; a writer stands at the end of its chunk's data when it closes it.
//
// Lifetime: an ordinary constructor and destructor (the destructor releases the buffer
// and the chunk stack). Make it with NewObject<V_Stream>(mode) and release it with
// Destroy, or keep one as a local; never Destroy a local.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/v_array.h"
#include "framework/v_object.h"

// Modes. Frozen: mode values are passed around by every serialiser.
constexpr int32_t kStreamReading = 0;
constexpr int32_t kStreamWriting = 1;

// Kinds answered by GetKind.
constexpr int32_t kStreamKindMemory = 1;
constexpr int32_t kStreamKindFile = 2;

// Transfer results (see above). Array codes (kArrayLocked, kArrayOutOfMemory, ...) pass
// through unchanged.
constexpr int32_t kStreamShortRead = 1;
constexpr int32_t kStreamBeyondEnd = -1;
constexpr int32_t kStreamBadValueType = -1111;
// A write or insertion at a negative position, or a deletion outside the data (a read
// at a negative position answers kStreamBeyondEnd). The array's out-of-range code.
constexpr int32_t kStreamBadPosition = kArrayOutOfRange;
// ChunkError after a header whose length cannot be right.
constexpr int32_t kStreamBadChunk = -1;

// Typed value types for ReadWriteValue. Frozen: they fix byte layouts on disk.
constexpr int32_t kValueByte = 1;       // 1 byte
constexpr int32_t kValueBig16 = 2;      // 16-bit, big-endian
constexpr int32_t kValueBig32 = 4;      // 32-bit, big-endian (also four-character codes)
constexpr int32_t kValueBig64 = 8;      // 64-bit, big-endian (doubles as IEEE bits)
constexpr int32_t kValueString = 16;    // length byte 0..255, then the characters;
                                        // in memory the same length-prefixed string
constexpr int32_t kValueLittle16 = 32;  // 16-bit in memory order (little-endian formats)
constexpr int32_t kValueLittle32 = 64;  // 32-bit in memory order
constexpr int32_t kValueLittle64 = 128; // 8 bytes in memory order

// Set while stream transfers animate the busy cursor; NoteStreamTransfer (framework/
// cursor_kinds.h) does the animating. Here so that the inline transfers below can test it.
extern bool gStreamTransfersArmed;
void NoteStreamTransfer(int32_t bytes);

class V_Stream : public V_Object {
public:
    explicit V_Stream(int32_t mode);
    ~V_Stream() override;

    // Passes this stream's whole contents through `stream`'s ReadWrite (writing them
    // there, or reading into the existing bytes). Returns that result.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // Transfers n bytes between `bytes` and the stream at the position, in the mode's
    // direction, and advances the position by what was transferred. Writing past the end
    // lengthens the stream; writing inside it overwrites.
    [[nodiscard]] virtual int32_t ReadWrite(void* bytes, int32_t n);
    // SetPosition(pos), then ReadWrite; the first non-zero result.
    [[nodiscard]] virtual int32_t ReadWriteAt(void* bytes, int32_t n, int32_t pos);
    // Moves the position (unchecked; a transfer checks it). Returns 0.
    virtual int32_t SetPosition(int32_t pos);
    // Switches between kStreamWriting and kStreamReading. Returns 0.
    virtual int32_t SetMode(int32_t newMode);
    // Opens a gap of n bytes at pos (0 to length), moving the bytes from pos on up; the
    // gap keeps the old bytes. Returns 0, kStreamBadPosition, or the buffer's growth
    // code (nothing moved).
    [[nodiscard]] virtual int32_t InsertBytes(int32_t pos, int32_t n);
    // Removes n bytes at pos, moving the later bytes down. Returns 0, or
    // kStreamBadPosition when pos..pos + n does not lie within the data.
    [[nodiscard]] virtual int32_t DeleteBytes(int32_t pos, int32_t n);
    // Stores the length in bytes in `out` (0 before the first write). Returns 0.
    virtual int32_t GetLength(int32_t* out);
    // Makes the length n. Returns 0 or the buffer's code (kArrayLocked, -4, -2).
    [[nodiscard]] virtual int32_t SetLength(int32_t n);
    // The underlying file; 0 for a memory stream.
    [[nodiscard]] virtual intptr_t GetHandle();
    // kStreamKindMemory here; the file stream answers kStreamKindFile.
    [[nodiscard]] virtual int32_t GetKind();

    // One typed value (kValue... types). Returns the transfer's result, or
    // kStreamBadValueType without a transfer. A read stores the value only when it was
    // transferred whole (types 16: the length byte, then the characters).
    [[nodiscard]] inline int32_t ReadWriteValue(void* value, int32_t type);
    // SetPosition(pos), then ReadWriteValue.
    [[nodiscard]] int32_t ReadWriteValueAt(void* value, int32_t type, int32_t pos);
    // `count` values of one fixed-size type (not kValueString) lying one after the other
    // in memory and in the stream, moved in a few large transfers instead of one per
    // value. The bytes, the result and the position afterwards are those of `count`
    // ReadWriteValue calls stopping at the first non-zero result, except that a failed
    // write may have written fewer of the values before the failing one. A read stores
    // exactly the values that arrived whole, and of those only whole groups of
    // `perGroup` (a point's two coordinates, say) when the read stops short. count <= 0
    // transfers nothing and answers 0; count is a multiple of perGroup (1 to 64).
    [[nodiscard]] inline int32_t ReadWriteValues(void* values, int32_t type, int32_t count, int32_t perGroup = 1);

    [[nodiscard]] int32_t Mode() const { return mode; }
    [[nodiscard]] int32_t Position() const { return position; }

    // Opens the next chunk for reading; answers its tag, or 0 at the end of the list.
    [[nodiscard]] uint32_t ReadChunkHeader();
    // 0, or kStreamBadChunk when the last ReadChunkHeader met a malformed header, or an
    // array code when the chunk stack could not grow.
    [[nodiscard]] int32_t ChunkError() const { return chunkError; }
    // Opens a chunk for writing. Returns 0 or the transfer's error (no chunk opened).
    [[nodiscard]] int32_t BeginChunk(uint32_t tag);
    // Closes the open chunk. Reading: skips to the end of its data and pad byte.
    // Writing: fills in its length and writes the pad byte for an odd length. Returns
    // 0 or the first failed transfer's result.
    [[nodiscard]] int32_t EndChunk();
    // Chunks open now (0 outside every chunk): lets a reader of hostile data close what a
    // failed nested reader left open.
    [[nodiscard]] int32_t ChunkDepth() const
    {
        return static_cast<int32_t>(chunkStack.size()) + (chunkLength != -1 ? 1 : 0);
    }
    // Bytes of the open chunk not yet read.
    [[nodiscard]] int32_t ChunkBytesLeft() const { return chunkLength - (position - chunkStart); }

    void SetVersion(int32_t v) { version = v; }
    [[nodiscard]] int32_t Version() const { return version; }

protected:
    // ---- The direct window ------------------------------------------------------------
    // Most transfers are a few bytes that land in memory the stream already holds (the
    // memory stream's buffer, the file stream's write-behind or read-ahead window). The
    // stream lends that memory as a window, and the typed transfers and chunk headers
    // above copy through it inline without a virtual call; anything else (the window
    // missing or too small, a gap, a transfer that would fail) takes the ordinary path,
    // whose results are therefore the only ones there are. Positions
    // [windowStart, windowFill) are the bytes at windowBase; writes may start anywhere up
    // to windowFill (no gap to zero) and end by windowEnd (-1 for a window that may not
    // be written); a write past windowFill moves it on, and the owner takes windowFill
    // back as its length before it does anything else with its storage. Only the two
    // stream classes open a window: a class that replaces ReadWrite sees every transfer.
    uint8_t* windowBase = nullptr;  // the byte at windowStart; null: no window
    int32_t windowStart = 0;
    int32_t windowFill = 0;
    int32_t windowEnd = -1;

    // Where n bytes may be written at the position straight into the window, or null.
    [[nodiscard]] uint8_t* WindowForWrite(int32_t n) const
    {
        if (windowBase == nullptr || position < windowStart || position > windowFill ||
            static_cast<int64_t>(position) + n > windowEnd)
            return nullptr;
        return windowBase + (position - windowStart);
    }
    // Where n bytes may be read at the position straight from the window (within the
    // open chunk), or null.
    [[nodiscard]] const uint8_t* WindowForRead(int32_t n) const
    {
        const int64_t end = static_cast<int64_t>(position) + n;
        if (windowBase == nullptr || position < windowStart || end > windowFill ||
            (chunkLength != -1 && end > static_cast<int64_t>(chunkStart) + chunkLength))
            return nullptr;
        return windowBase + (position - windowStart);
    }
    // The bookkeeping of a transfer made through the window.
    void MovedThroughWindow(int32_t n)
    {
        position += n;
        if (position > windowFill)
            windowFill = position;
        if (gStreamTransfersArmed)
            NoteStreamTransfer(n);
    }
    void CloseWindow() { windowBase = nullptr; }

    // Makes the memory buffer when there is none. Returns 0 or kArrayOutOfMemory.
    [[nodiscard]] int32_t EnsureBuffer();
    // Saves the open chunk on the chunk stack (when one is open). 0 or an array code.
    [[nodiscard]] int32_t PushChunk();
    // Makes the innermost saved chunk the open one, or marks none open.
    void PopChunk();
    // The read rule both streams share: a read of n bytes at the position is bounded by
    // the open chunk's end and never passes dataLength. Sets *take to the bytes to copy
    // and answers 0, kStreamShortRead (fewer than n) or kStreamBeyondEnd (nothing).
    [[nodiscard]] int32_t BoundRead(int64_t dataLength, int32_t n, int64_t* take) const;

    // One enclosing chunk on the chunk stack.
    struct ChunkFrame {
        int32_t length;
        int32_t start;
    };

    // Fields in the design's order.
    int32_t mode = 0;               // kStreamWriting or kStreamReading
    int32_t position = 0;           // byte position of the next transfer
    V_Array* buffer = nullptr;      // owned; the bytes (1-byte elements), made on demand
    int32_t chunkLength = -1;       // open chunk's data length; -1 when none is open
    int32_t chunkStart = 0;         // position of the open chunk's first data byte
    std::vector<ChunkFrame> chunkStack;  // enclosing chunks, innermost last
    int32_t version = 0;            // noted by SerializeVersion
    int32_t chunkError = 0;         // result of the last ReadChunkHeader, see ChunkError

private:
    // The memory stream's window over its buffer, and taking its fill back as the
    // buffer's count.
    void OpenMemoryWindow();
    void TakeBackMemoryWindow();
    // BeginChunk and EndChunk when the window cannot take them; kept apart so that the
    // short way in does not pay for the long one's registers.
    [[nodiscard, gnu::noinline]] int32_t BeginChunkSlowly(uint32_t tag);
    [[nodiscard, gnu::noinline]] int32_t EndChunkSlowly();
    // The memory stream's transfer once the window is taken back.
    [[nodiscard]] int32_t Transfer(void* bytes, int32_t n);
    // The typed transfers when the window cannot take them.
    [[nodiscard]] int32_t TransferValue(void* value, int32_t type);
    [[nodiscard]] int32_t TransferValues(void* values, int32_t type, int32_t count, int32_t perGroup);
};

namespace stream_detail {

// Bytes of a fixed-size value type; 0 for strings and types outside the table.
constexpr int32_t FixedSize(int32_t type)
{
    switch (type) {
    case kValueByte: return 1;
    case kValueBig16: case kValueLittle16: return 2;
    case kValueBig32: case kValueLittle32: return 4;
    case kValueBig64: case kValueLittle64: return 8;
    default: return 0;
    }
}

// Whether a value of this type is stored with its bytes reversed from memory order.
constexpr bool StoredReversed(int32_t type)
{
    const bool bigEndianType = type == kValueBig16 || type == kValueBig32 || type == kValueBig64;
    return bigEndianType == (std::endian::native == std::endian::little);
}

inline uint16_t ByteSwapped(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t ByteSwapped(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t ByteSwapped(uint64_t v) { return __builtin_bswap64(v); }

// Copies one value of type Word, its bytes reversed when `reversed`.
template <typename Word>
inline void CopyWord(uint8_t* to, const uint8_t* from, bool reversed)
{
    Word v;
    std::memcpy(&v, from, sizeof v);
    if (reversed)
        v = ByteSwapped(v);
    std::memcpy(to, &v, sizeof v);
}

// Copies one value of `size` bytes, reversed when `reversed`.
inline void CopyValue(uint8_t* to, const uint8_t* from, int32_t size, bool reversed)
{
    switch (size) {
    case 1: *to = *from; break;
    case 2: CopyWord<uint16_t>(to, from, reversed); break;
    case 4: CopyWord<uint32_t>(to, from, reversed); break;
    default: CopyWord<uint64_t>(to, from, reversed); break;
    }
}

// Copies `count` values of `size` bytes, each reversed when `reversed`.
void CopyValues(uint8_t* to, const uint8_t* from, int32_t size, int32_t count, bool reversed);

// CopyValues, with the short runs most callers pass (a point, a colour) copied in place.
inline void CopyRun(uint8_t* to, const uint8_t* from, int32_t size, int32_t count, bool reversed)
{
    if (count > 4) {
        CopyValues(to, from, size, count, reversed);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        CopyValue(to + i * size, from + i * size, size, reversed);
}

}  // namespace stream_detail

inline int32_t V_Stream::ReadWriteValue(void* value, int32_t type)
{
    const int32_t size = stream_detail::FixedSize(type);
    if (size != 0) {
        const bool reversed = stream_detail::StoredReversed(type);
        if (mode == kStreamWriting) {
            if (uint8_t* to = WindowForWrite(size)) {
                stream_detail::CopyValue(to, static_cast<const uint8_t*>(value), size, reversed);
                MovedThroughWindow(size);
                return 0;
            }
        } else if (mode == kStreamReading) {
            if (const uint8_t* from = WindowForRead(size)) {
                stream_detail::CopyValue(static_cast<uint8_t*>(value), from, size, reversed);
                MovedThroughWindow(size);
                return 0;
            }
        }
    }
    return TransferValue(value, type);
}

inline int32_t V_Stream::ReadWriteValues(void* values, int32_t type, int32_t count, int32_t perGroup)
{
    const int32_t size = stream_detail::FixedSize(type);
    if (size != 0 && count > 0 && count <= (1 << 20)) {
        const int32_t bytes = size * count;
        const bool reversed = stream_detail::StoredReversed(type);
        if (mode == kStreamWriting) {
            if (uint8_t* to = WindowForWrite(bytes)) {
                stream_detail::CopyRun(to, static_cast<const uint8_t*>(values), size, count, reversed);
                MovedThroughWindow(bytes);
                return 0;
            }
        } else if (mode == kStreamReading) {
            if (const uint8_t* from = WindowForRead(bytes)) {
                stream_detail::CopyRun(static_cast<uint8_t*>(values), from, size, count, reversed);
                MovedThroughWindow(bytes);
                return 0;
            }
        }
    }
    return TransferValues(values, type, count, perGroup);
}
