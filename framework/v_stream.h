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

#include <cstdint>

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
    [[nodiscard]] int32_t ReadWriteValue(void* value, int32_t type);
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
    [[nodiscard]] int32_t ReadWriteValues(void* values, int32_t type, int32_t count, int32_t perGroup = 1);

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
    // Bytes of the open chunk not yet read.
    [[nodiscard]] int32_t ChunkBytesLeft() const { return chunkLength - (position - chunkStart); }

    void SetVersion(int32_t v) { version = v; }
    [[nodiscard]] int32_t Version() const { return version; }

protected:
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

    // Fields in the design's order.
    int32_t mode = 0;               // kStreamWriting or kStreamReading
    int32_t position = 0;           // byte position of the next transfer
    V_Array* buffer = nullptr;      // owned; the bytes (1-byte elements), made on demand
    int32_t chunkLength = -1;       // open chunk's data length; -1 when none is open
    int32_t chunkStart = 0;         // position of the open chunk's first data byte
    V_Array* chunkStack = nullptr;  // owned; enclosing chunks as (length, start) pairs
    int32_t version = 0;            // noted by SerializeVersion
    int32_t chunkError = 0;         // result of the last ReadChunkHeader, see ChunkError
};
