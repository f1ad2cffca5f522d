// The memory stream: byte transfers and their results, typed values byte for byte,
// editing the bytes in place, and what a failed growth leaves.
#include "framework/v_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/cursor_kinds.h"
#include "framework/global_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole contents without touching the stream's state.
Bytes Contents(V_Stream& stream)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    V_Stream reader(kStreamReading);
    (void)reader.SetLength(length);
    // Copy through Serialize: the reader's bytes are written by this stream.
    (void)reader.SetMode(kStreamWriting);
    (void)stream.Serialize(reader);
    (void)reader.SetMode(kStreamReading);
    (void)reader.SetPosition(0);
    if (length > 0) {
        EXPECT_EQ(reader.ReadWrite(out.data(), length), 0);
    }
    return out;
}

// A stream in reading mode holding `bytes`.
void Fill(V_Stream& stream, const Bytes& bytes)
{
    (void)stream.SetMode(kStreamWriting);
    Bytes copy = bytes;
    EXPECT_EQ(stream.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
}

TEST(VStream, NewStreamIsEmptyMemoryStream)
{
    V_Stream stream(kStreamWriting);
    int32_t length = -1;
    EXPECT_EQ(stream.GetLength(&length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(stream.GetKind(), kStreamKindMemory);
    EXPECT_EQ(stream.GetHandle(), 0);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Version(), 0);
}

TEST(VStream, TypedValuesHaveFixedByteLayouts)
{
    struct Case {
        const char* what;
        int32_t type;
        Bytes memory;  // the value as it lies in memory (little-endian host order)
        Bytes stored;
    };
    double one = 1.0;
    Bytes oneMemory(8);
    std::memcpy(oneMemory.data(), &one, 8);
    const Case cases[] = {
        {"byte", kValueByte, {0xAB}, {0xAB}},
        {"16-bit big-endian", kValueBig16, {0x34, 0x12}, {0x12, 0x34}},
        {"16-bit memory order", kValueLittle16, {0x34, 0x12}, {0x34, 0x12}},
        {"four-character code", kValueBig32, {'M', 'R', 'O', 'F'}, {'F', 'O', 'R', 'M'}},
        {"32-bit memory order", kValueLittle32, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"double 1.0", kValueBig64, oneMemory, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"64-bit memory order", kValueLittle64, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"string", kValueString, {3, 'a', 'b', 'c'}, {3, 'a', 'b', 'c'}},
        {"empty string", kValueString, {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Stream stream(kStreamWriting);
        Bytes value = c.memory;
        ASSERT_EQ(stream.ReadWriteValue(value.data(), c.type), 0);
        EXPECT_EQ(Contents(stream), c.stored);
        EXPECT_EQ(value, c.memory);  // writing leaves the caller's value alone
        EXPECT_EQ(stream.Position(), static_cast<int32_t>(c.stored.size()));

        (void)stream.SetMode(kStreamReading);
        (void)stream.SetPosition(0);
        Bytes back(c.memory.size(), 0xEE);
        ASSERT_EQ(stream.ReadWriteValue(back.data(), c.type), 0);
        EXPECT_EQ(back, c.memory);
    }
}

TEST(VStream, LongStringsUseAnUnsignedLengthByte)
{
    Bytes text(201);
    text[0] = 200;
    for (int i = 1; i <= 200; ++i)
        text[i] = static_cast<uint8_t>('A' + i % 26);
    V_Stream stream(kStreamWriting);
    ASSERT_EQ(stream.ReadWriteValue(text.data(), kValueString), 0);
    EXPECT_EQ(Contents(stream), text);
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    Bytes back(256, 0);
    ASSERT_EQ(stream.ReadWriteValue(back.data(), kValueString), 0);
    back.resize(201);
    EXPECT_EQ(back, text);
}

TEST(VStream, UnknownValueTypesTransferNothing)
{
    V_Stream stream(kStreamWriting);
    uint64_t value = 0x1122334455667788;
    for (int32_t type : {0, 3, 5, 17, 256, -1}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(stream.ReadWriteValue(&value, type), kStreamBadValueType);
        EXPECT_EQ(stream.Position(), 0);
    }
    EXPECT_TRUE(Contents(stream).empty());
}

TEST(VStream, ReadResultsAtAndPastTheEnd)
{
    // Ten bytes of data; each case reads n bytes at pos.
    struct Case {
        int32_t pos, n;
        int32_t result, transferred;
    };
    const Case cases[] = {
        {0, 10, 0, 10}, {4, 3, 0, 3},  {8, 4, kStreamShortRead, 2},
        {10, 1, kStreamShortRead, 0},  {10, 0, 0, 0}, {11, 1, kStreamBeyondEnd, 0},
        {-1, 1, kStreamBeyondEnd, 0},  {0, 0, 0, 0},
    };
    Bytes data;
    for (uint8_t i = 0; i < 10; ++i)
        data.push_back(static_cast<uint8_t>(0x10 + i));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << c.n << " at " << c.pos);
        V_Stream stream(kStreamReading);
        Fill(stream, data);
        (void)stream.SetPosition(c.pos);
        Bytes out(16, 0xEE);
        EXPECT_EQ(stream.ReadWrite(out.data(), c.n), c.result);
        EXPECT_EQ(stream.Position(), c.pos + c.transferred);
        for (int32_t i = 0; i < c.transferred; ++i)
            EXPECT_EQ(out[i], data[c.pos + i]);
        EXPECT_EQ(out[c.transferred], 0xEE);
    }
}

TEST(VStream, ShortTypedReadLeavesTheValueAlone)
{
    V_Stream stream(kStreamReading);
    Fill(stream, {0x12, 0x34});
    int32_t value = 77;
    EXPECT_EQ(stream.ReadWriteValue(&value, kValueBig32), kStreamShortRead);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(stream.Position(), 2);
}

TEST(VStream, WritesExtendOrOverwriteAndNegativePositionsAreRefused)
{
    V_Stream stream(kStreamWriting);
    Bytes a = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(stream.ReadWrite(a.data(), 6), 0);
    Bytes b = {9, 9};
    ASSERT_EQ(stream.ReadWriteAt(b.data(), 2, 2), 0);  // inside: overwrite
    EXPECT_EQ(Contents(stream), (Bytes{1, 2, 9, 9, 5, 6}));
    ASSERT_EQ(stream.ReadWriteAt(b.data(), 2, 8), 0);  // past the end: the gap is zero
    EXPECT_EQ(Contents(stream), (Bytes{1, 2, 9, 9, 5, 6, 0, 0, 9, 9}));
    EXPECT_EQ(stream.ReadWriteAt(b.data(), 2, -1), kStreamBadPosition);
    EXPECT_EQ(Contents(stream).size(), 10u);
}

TEST(VStream, InsertAndDeleteBytesEditInPlace)
{
    V_Stream stream(kStreamWriting);
    Bytes data = {1, 2, 3, 4, 5};
    ASSERT_EQ(stream.ReadWrite(data.data(), 5), 0);
    ASSERT_EQ(stream.InsertBytes(1, 3), 0);
    // The gap keeps the old bytes until they are overwritten.
    EXPECT_EQ(Contents(stream), (Bytes{1, 2, 3, 4, 2, 3, 4, 5}));
    ASSERT_EQ(stream.DeleteBytes(1, 3), 0);
    EXPECT_EQ(Contents(stream), (Bytes{1, 2, 3, 4, 5}));
    ASSERT_EQ(stream.InsertBytes(5, 2), 0);  // at the end
    EXPECT_EQ(Contents(stream).size(), 7u);
    ASSERT_EQ(stream.DeleteBytes(0, 7), 0);
    EXPECT_TRUE(Contents(stream).empty());

    struct Case {
        const char* what;
        int32_t result;
    };
    ASSERT_EQ(stream.ReadWriteAt(data.data(), 5, 0), 0);
    const Case refused[] = {
        {"insert past the end", stream.InsertBytes(6, 1)},
        {"insert at -1", stream.InsertBytes(-1, 1)},
        {"insert a negative count", stream.InsertBytes(0, -1)},
        {"delete past the end", stream.DeleteBytes(3, 3)},
        {"delete at -1", stream.DeleteBytes(-1, 1)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, kStreamBadPosition);
    }
    EXPECT_EQ(Contents(stream), data);
}

TEST(VStream, SetLengthTruncatesAndPadsWithZeros)
{
    V_Stream stream(kStreamWriting);
    Bytes data = {1, 2, 3, 4};
    ASSERT_EQ(stream.ReadWrite(data.data(), 4), 0);
    ASSERT_EQ(stream.SetLength(2), 0);
    EXPECT_EQ(Contents(stream), (Bytes{1, 2}));
    EXPECT_EQ(stream.SetLength(-1), kArrayOutOfRange);
}

// The buffer's spare room is not zeroed when it grows (nor after the data shrank), so
// every way of lengthening the data must zero what it does not copy in: stale or fresh
// bytes of the block would otherwise end up in a stored file.
TEST(VStream, BytesJoiningTheDataReadAsZerosWhateverTheBlockHeld)
{
    struct Case {
        const char* what;
        std::function<int32_t(V_Stream&)> lengthen;  // from 10 bytes to 9000
    };
    const Case cases[] = {
        {"SetLength", [](V_Stream& s) { return s.SetLength(9000); }},
        {"a write past the end", [](V_Stream& s) {
             uint8_t last = 0;
             return s.ReadWriteAt(&last, 1, 8999);
         }},
        {"InsertBytes at the end", [](V_Stream& s) { return s.InsertBytes(10, 8990); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Stream stream(kStreamWriting);
        // Grow to well past 9000 with non-zero bytes, then shrink: the room keeps them.
        Bytes ones(20000, 0xFF);
        ASSERT_EQ(stream.ReadWrite(ones.data(), 6000), 0);
        ASSERT_EQ(stream.ReadWrite(ones.data(), 14000), 0);
        ASSERT_EQ(stream.SetLength(10), 0);
        ASSERT_EQ(c.lengthen(stream), 0);
        const Bytes contents = Contents(stream);
        ASSERT_EQ(contents.size(), 9000u);
        EXPECT_EQ(std::count(contents.begin(), contents.begin() + 10, 0xFF), 10);
        EXPECT_EQ(std::count(contents.begin() + 10, contents.end(), 0), 8990);
    }
    // Room gained by growing (not only room left by shrinking) is zeroed too.
    V_Stream fresh(kStreamWriting);
    Bytes some(5000, 0x11);
    ASSERT_EQ(fresh.ReadWrite(some.data(), 5000), 0);
    ASSERT_EQ(fresh.SetLength(8000), 0);
    const Bytes contents = Contents(fresh);
    EXPECT_EQ(std::count(contents.begin() + 5000, contents.end(), 0), 3000);
}

// A failed growth must write nothing past the old buffer and must say so; the stream
// then holds exactly what the successful writes before it put there.
TEST(VStream, FailedGrowthWritesNothingAndIsReported)
{
    Bytes record(1000);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 7);
    for (int64_t failAt = 1;; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
        V_Stream stream(kStreamWriting);
        int written = 0;
        int32_t failure = 0;
        bool reached = false;
        {
            GlobalMemoryFaultScope fault(failAt, GlobalMemoryFault::Once);
            for (int i = 0; i < 20 && failure == 0; ++i) {
                const int32_t position = stream.Position();
                failure = stream.ReadWrite(record.data(), static_cast<int32_t>(record.size()));
                if (failure == 0) {
                    ++written;
                } else {
                    EXPECT_EQ(stream.Position(), position);
                }
            }
            reached = GlobalMemoryFaultHit();
        }
        if (!reached) {
            EXPECT_EQ(failure, 0);
            break;
        }
        // Some faults are absorbed (a failed first block is retried by the next
        // growth); any that surfaces is the array's out-of-memory code.
        if (failure != 0) {
            EXPECT_EQ(failure, kArrayOutOfMemory);
        }
        const Bytes contents = Contents(stream);
        ASSERT_EQ(contents.size(), record.size() * written);
        for (int i = 0; i < written; ++i)
            EXPECT_EQ(std::memcmp(contents.data() + i * record.size(), record.data(), record.size()), 0);
        ASSERT_LT(failAt, 50);
    }

    V_Stream stream(kStreamWriting);
    Bytes data(4000, 0x5A);
    ASSERT_EQ(stream.ReadWrite(data.data(), 4000), 0);
    {
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
        EXPECT_EQ(stream.InsertBytes(10, 200), kArrayOutOfMemory);
        EXPECT_EQ(stream.SetLength(9000), kArrayOutOfMemory);
    }
    EXPECT_EQ(Contents(stream), data);
}

TEST(VStream, EveryTransferShowsTheBusyCursorWhileTransfersAreArmed)
{
    ArmTransferBusyCursor(true);
    V_Stream stream(kStreamWriting);
    uint32_t value = 5;
    uint8_t text[4] = {3, 'a', 'b', 'c'};
    const std::function<int32_t()> transfers[] = {
        [&] { return stream.ReadWriteValue(&value, kValueBig32); },
        [&] { return stream.ReadWriteValue(text, kValueString); },  // written in one transfer
        [&] {
            (void)stream.SetMode(kStreamReading);
            (void)stream.SetPosition(4);
            return stream.ReadWriteValue(text, kValueString);  // read in two
        },
    };
    for (const auto& transfer : transfers) {
        SetCursorKind(kCursorArrow);
        EXPECT_EQ(transfer(), 0);
        EXPECT_EQ(GetCursorKind(), kCursorBusy);
    }
    ArmTransferBusyCursor(false);
    SetCursorKind(kCursorArrow);
    (void)stream.SetPosition(0);
    EXPECT_EQ(stream.ReadWriteValue(&value, kValueBig32), 0);
    EXPECT_EQ(GetCursorKind(), kCursorArrow);
}

TEST(VStream, SerializeCopiesOneStreamIntoAnother)
{
    V_Stream source(kStreamWriting);
    Bytes data = {5, 6, 7};
    ASSERT_EQ(source.ReadWrite(data.data(), 3), 0);
    V_Stream target(kStreamWriting);
    Bytes head = {1};
    ASSERT_EQ(target.ReadWrite(head.data(), 1), 0);
    ASSERT_EQ(source.Serialize(target), 0);
    EXPECT_EQ(Contents(target), (Bytes{1, 5, 6, 7}));

    // Reading fills this stream's existing bytes from the other one.
    V_Stream into(kStreamWriting);
    ASSERT_EQ(into.SetLength(2), 0);
    (void)target.SetMode(kStreamReading);
    (void)target.SetPosition(2);
    ASSERT_EQ(into.Serialize(target), 0);
    EXPECT_EQ(Contents(into), (Bytes{6, 7}));
}

TEST(VStream, OtherModesTransferNothing)
{
    V_Stream stream(7);
    uint8_t byte = 1;
    EXPECT_EQ(stream.ReadWrite(&byte, 1), 0);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_TRUE(Contents(stream).empty());
}

TEST(VStream, MadeAsAnObjectItIsReleasedByDestroy)
{
    V_Stream* stream = NewObject<V_Stream>(kStreamWriting);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Mode(), kStreamWriting);
    Bytes data(5000, 1);
    ASSERT_EQ(stream->ReadWrite(data.data(), 5000), 0);
    ASSERT_EQ(stream->BeginChunk(0x41424344), 0);
    ASSERT_EQ(stream->BeginChunk(0x41424345), 0);  // makes the chunk stack
    stream->Destroy();  // buffer and stack go with it (ASan checks for leaks)
}

}  // namespace

namespace {

// Exposes the buffer's capacity.
class GrowthProbe : public V_Stream {
public:
    GrowthProbe() : V_Stream(kStreamWriting) {}
    [[nodiscard]] int32_t BufferCapacity() const { return buffer != nullptr ? buffer->Capacity() : 0; }
};

}  // namespace

TEST(StreamGrowth, LargeWritesGrowTheBufferGeometrically)
{
    // 8 MB in 100-byte writes: a fixed 4 KB step would regrow (and copy) ~2000 times.
    GrowthProbe s;
    std::vector<uint8_t> piece(100);
    int32_t regrowths = 0;
    int32_t last = 0;
    for (int32_t i = 0; i < 80000; ++i) {
        for (size_t b = 0; b < piece.size(); ++b)
            piece[b] = static_cast<uint8_t>(i + b);
        ASSERT_EQ(s.ReadWrite(piece.data(), 100), 0);
        if (s.BufferCapacity() != last) {
            ++regrowths;
            last = s.BufferCapacity();
        }
    }
    EXPECT_LE(regrowths, 20);
    int32_t length = 0;
    s.GetLength(&length);
    EXPECT_EQ(length, 8000000);
    // The bytes are all there, in order, and nothing lies past the length.
    s.SetMode(kStreamReading);
    ASSERT_EQ(s.ReadWriteAt(piece.data(), 100, 7999900), 0);
    EXPECT_EQ(piece[0], static_cast<uint8_t>(79999));
    EXPECT_EQ(s.ReadWriteAt(piece.data(), 1, 8000001), kStreamBeyondEnd);
    // Inserting grows the same way and keeps the bytes.
    s.SetMode(kStreamWriting);
    ASSERT_EQ(s.InsertBytes(0, 1000), 0);
    s.SetMode(kStreamReading);
    ASSERT_EQ(s.ReadWriteAt(piece.data(), 100, 1000), 0);
    EXPECT_EQ(piece[1], 1);
}
