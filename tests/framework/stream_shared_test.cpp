// One set of stream behaviours run against the memory stream and the file stream: both
// must answer every transfer, chunk and edit the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Holds a plain V_Stream constructed in writing mode, so a test can write without any setup. It
// has no Opened(), which is why the fixture asks for that only when the factory is the file one.
class MemoryStreamFactory {
public:
    V_Stream& Stream() { return stream_; }

private:
    V_Stream stream_{kStreamWriting};
};

// A file stream open for writing on a fresh file in a scratch folder.
class FileStreamFactory {
public:
    // A constructor cannot use the fatal gtest assertions, so the result of Open() is kept in
    // opened_ for the fixture's SetUp to check. mkdtemp replaces the X's in place, which is why it
    // gets the string's own writable buffer.
    FileStreamFactory()
    {
        std::string templ = (fs::temp_directory_path() / "yd_stream_XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr)
            folder_ = templ;
        // gMaxNameLength is a global shared with other tests. Its old value is saved here and put
        // back by the destructor; the raised limit is in force before the path is handed over.
        savedMaxName_ = gMaxNameLength;
        gMaxNameLength = 255;
        (void)stream_.InitFromPath(folder_ + "/stream.bin");
        (void)stream_.SetMode(kStreamWriting);
        opened_ = stream_.Open();
    }
    // The stream is closed before its folder is deleted. An empty folder_ means mkdtemp failed,
    // and then there is nothing to remove.
    ~FileStreamFactory()
    {
        (void)stream_.CloseFile();
        gMaxNameLength = savedMaxName_;
        if (!folder_.empty())
            fs::remove_all(folder_);
    }
    V_Stream& Stream() { return stream_; }
    int32_t Opened() const { return opened_; }

private:
    std::string folder_;
    int16_t savedMaxName_ = 0;
    V_FileStream stream_;
    // Starts at a value other than 0, the one result SetUp accepts as opened.
    int32_t opened_ = -1;
};

// The typed fixture behind each test here. gtest builds a new fixture object for each test, so
// each one starts with its own factory and an empty stream in writing mode. Tests reach members
// through this-> because the base class depends on the type parameter.
template <class Factory>
class StreamBehaviour : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The branch must be discarded at compile time: MemoryStreamFactory has no Opened(), so an
        // ordinary if would not compile for it.
        if constexpr (std::is_same_v<Factory, FileStreamFactory>) {
            ASSERT_EQ(factory_.Opened(), 0);
        }
    }

    V_Stream& S() { return factory_.Stream(); }

    // Writes at the current position and leaves the stream writing. It returns void because
    // ASSERT_EQ can only be used in a function that does.
    void Write(const Bytes& bytes)
    {
        ASSERT_EQ(S().SetMode(kStreamWriting), 0);
        // ReadWrite serves both directions and so takes a writable buffer; the copy lets callers
        // pass const bytes.
        Bytes copy = bytes;
        ASSERT_EQ(S().ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    }
    int32_t Length()
    {
        // A value no length can have, so a GetLength that succeeds without storing anything still
        // shows up in the caller's comparison.
        int32_t n = -99;
        EXPECT_EQ(S().GetLength(&n), 0);
        return n;
    }
    // Every byte, read from the start; the stream is left reading.
    Bytes Contents()
    {
        (void)S().SetMode(kStreamReading);
        // The buffer is sized from the stream's own length, so the read below has to succeed in
        // full. It leaves the position at the end of the data, and a caller that goes on must set
        // position and mode again.
        Bytes out(static_cast<size_t>(Length()));
        EXPECT_EQ(S().ReadWriteAt(out.data(), static_cast<int32_t>(out.size()), 0), 0);
        return out;
    }
    // A stream holding 0, 1, 2, ... n - 1 (mod 251), position back at 0.
    Bytes Fill(int32_t n)
    {
        Bytes b(static_cast<size_t>(n));
        // Taking the remainder by 251 keeps the pattern out of step with power-of-two sizes: byte
        // 256 holds 5, not 0, so data moved by such a distance does not compare equal by chance.
        for (int32_t i = 0; i < n; ++i)
            b[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 251);
        (void)S().SetPosition(0);
        // This overwrites from the start but does not shorten the stream. If it already held more
        // than n bytes the old tail would remain, so a test that refills has to call SetLength(0)
        // first.
        Write(b);
        (void)S().SetPosition(0);
        return b;
    }

    Factory factory_;
};

using StreamKinds = ::testing::Types<MemoryStreamFactory, FileStreamFactory>;
// Gives gtest a readable suffix for each typed suite in place of a bare index.
class StreamKindNames {
public:
    template <class T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, MemoryStreamFactory> ? "Memory" : "File";
    }
};
TYPED_TEST_SUITE(StreamBehaviour, StreamKinds, StreamKindNames);

// Writes one value of each type back to back, compares the raw bytes, then reads the same run back
// in the same order.
TYPED_TEST(StreamBehaviour, TypedValuesHaveTheirStoredLayout)
{
    struct Case {
        int32_t type;
        uint64_t value;
        Bytes stored;
    } cases[] = {
        {kValueByte, 0xAB, {0xAB}},
        {kValueBig16, 0x1234, {0x12, 0x34}},
        {kValueLittle16, 0x1234, {0x34, 0x12}},
        {kValueBig32, FourCC("FORM"), {'F', 'O', 'R', 'M'}},
        {kValueLittle32, 0x01020304, {4, 3, 2, 1}},
        {kValueBig64, 0x3FF0000000000000ull, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {kValueLittle64, 0x0102030405060708ull, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    Bytes expected;
    for (Case& c : cases) {
        // A 64-bit variable serves the narrower types too, because on a little-endian machine its
        // low bytes come first: a two-byte type finds 0x1234 at the address of v.
        uint64_t v = c.value;
        ASSERT_EQ(this->S().ReadWriteValue(&v, c.type), 0) << c.type;
        // Any byte swapping for the big-endian types must happen outside the caller's variable.
        EXPECT_EQ(v, c.value) << "a written value stays as it was";
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
    }
    EXPECT_EQ(this->Contents(), expected);
    // Contents() left the stream reading but at its end, 29 bytes in, so only the position has to
    // be reset.
    ASSERT_EQ(this->S().SetPosition(0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared each time because a narrow read fills only the low bytes; leftovers above them
        // would spoil the 64-bit comparison.
        uint64_t v = 0;
        ASSERT_EQ(this->S().ReadWriteValue(&v, c.type), 0);
        EXPECT_EQ(v, c.value);
    }
    const int32_t end = this->S().Position();
    uint64_t v = 0;
    // The stream is at its end here, yet the answer is the bad type and not a short read, and the
    // position does not move.
    EXPECT_EQ(this->S().ReadWriteValue(&v, 3), kStreamBadValueType);
    EXPECT_EQ(this->S().Position(), end);
    // A double is stored as its bits, most significant byte first.
    double one = 1.0;
    ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
    // 1.0 has the bits 0x3FF0000000000000, so its first two stored bytes are 3F and F0. The eight
    // bytes replace the start of the earlier run.
    ASSERT_EQ(this->S().ReadWriteValueAt(&one, kValueBig64, 0), 0);
    EXPECT_EQ(this->Contents()[0], 0x3F);
    EXPECT_EQ(this->Contents()[1], 0xF0);
}

TYPED_TEST(StreamBehaviour, StringsCarryTheirLengthByte)
{
    // Element 0 is the length byte and the characters follow it, so 200 characters take 201 bytes
    // in the stream.
    uint8_t text[256] = {200};
    for (int i = 1; i <= 200; ++i)
        text[i] = static_cast<uint8_t>('a' + i % 26);
    ASSERT_EQ(this->S().ReadWriteValue(text, kValueString), 0);
    EXPECT_EQ(this->Length(), 201);
    uint8_t back[256] = {};
    ASSERT_EQ(this->S().SetMode(kStreamReading), 0);
    ASSERT_EQ(this->S().ReadWriteValueAt(back, kValueString, 0), 0);
    EXPECT_EQ(std::memcmp(back, text, 201), 0);
    // A string cut short by the end of the data reports it.
    ASSERT_EQ(this->S().DeleteBytes(150, 51), 0);
    uint8_t cut[256] = {};
    EXPECT_EQ(this->S().ReadWriteValueAt(cut, kValueString, 0), kStreamShortRead);
}

TYPED_TEST(StreamBehaviour, ChunksArePaddedNestedAndSkipped)
{
    V_Stream& s = this->S();
    // The length is not known yet at this point; the bytes compared below show it filled in once
    // the matching EndChunk has run.
    ASSERT_EQ(s.BeginChunk(FourCC("FORM")), 0);
    uint32_t type = FourCC("VMDL");
    ASSERT_EQ(s.ReadWriteValue(&type, kValueBig32), 0);
    ASSERT_EQ(s.BeginChunk(FourCC("NAME")), 0);
    uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(s.ReadWrite(data, 3), 0);
    ASSERT_EQ(s.EndChunk(), 0);
    ASSERT_EQ(s.BeginChunk(FourCC("EMPT")), 0);
    ASSERT_EQ(s.EndChunk(), 0);
    ASSERT_EQ(s.EndChunk(), 0);
    // The outer length of 24 is 4 for the form type, 8 + 3 + 1 for NAME with its pad byte, and 8
    // for the empty chunk. NAME's own length stays 3: the pad counts for the enclosing chunk only.
    const Bytes expected = {'F', 'O', 'R', 'M', 0, 0, 0, 24, 'V', 'M', 'D', 'L',  //
                            'N', 'A', 'M', 'E', 0, 0, 0, 3, 1, 2, 3, 0,           //
                            'E', 'M', 'P', 'T', 0, 0, 0, 0};
    EXPECT_EQ(this->Contents(), expected);

    ASSERT_EQ(s.SetPosition(0), 0);
    ASSERT_EQ(s.ReadChunkHeader(), FourCC("FORM"));
    uint32_t readType = 0;
    ASSERT_EQ(s.ReadWriteValue(&readType, kValueBig32), 0);
    EXPECT_EQ(readType, FourCC("VMDL"));
    ASSERT_EQ(s.ReadChunkHeader(), FourCC("NAME"));
    uint8_t one = 0;
    // Reads one of the three bytes on purpose, so that EndChunk has to skip the other two as well
    // as the pad: the data starts at 20, ends at 23, and the next header is at 24.
    ASSERT_EQ(s.ReadWrite(&one, 1), 0);
    EXPECT_EQ(s.ChunkBytesLeft(), 2);
    ASSERT_EQ(s.EndChunk(), 0);
    EXPECT_EQ(s.Position(), 24) << "after the pad byte";
    ASSERT_EQ(s.ReadChunkHeader(), FourCC("EMPT"));
    ASSERT_EQ(s.EndChunk(), 0);
    // A header of 0 opens no chunk, so the EndChunk that follows closes FORM itself.
    EXPECT_EQ(s.ReadChunkHeader(), 0u) << "the end of the form";
    ASSERT_EQ(s.EndChunk(), 0);
    EXPECT_EQ(s.ReadChunkHeader(), 0u) << "the end of the data";
    // ReadChunkHeader returns 0 both at a normal end and for a bad header; ChunkError tells the
    // two apart.
    EXPECT_EQ(s.ChunkError(), 0);
}

TYPED_TEST(StreamBehaviour, ReadsStopAtTheChunkEnd)
{
    V_Stream& s = this->S();
    ASSERT_EQ(s.BeginChunk(FourCC("DATA")), 0);
    uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(s.ReadWrite(six, 6), 0);
    ASSERT_EQ(s.EndChunk(), 0);
    uint8_t more[4] = {9, 9, 9, 9};
    // These four bytes lie behind the chunk. Without them a read past the chunk's end would fail
    // for lack of data, and the test could not tell that from the chunk's own limit.
    ASSERT_EQ(s.ReadWrite(more, 4), 0);

    ASSERT_EQ(s.SetMode(kStreamReading), 0);
    ASSERT_EQ(s.SetPosition(0), 0);
    ASSERT_EQ(s.ReadChunkHeader(), FourCC("DATA"));
    uint32_t first = 0;
    ASSERT_EQ(s.ReadWriteValue(&first, kValueBig32), 0);
    uint32_t second = 0xFFFFFFFF;
    // The chunk's data runs from 8 to 14 and the first value took four bytes, so two of the four
    // wanted are left.
    EXPECT_EQ(s.ReadWriteValue(&second, kValueBig32), kStreamShortRead);
    EXPECT_EQ(second, 0xFFFFFFFFu) << "a value cut short is not stored";
    EXPECT_EQ(s.Position(), 14) << "the two bytes there were are consumed";
    EXPECT_EQ(s.ReadChunkHeader(), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(s.ReadWrite(&byte, 1), kStreamShortRead) << "still inside the chunk, at its end";
    // Moving beyond both the chunk's end at 14 and the data's end at 18 is accepted; it is the
    // read that fails, with another code than at the chunk's end.
    ASSERT_EQ(s.SetPosition(20), 0);
    EXPECT_EQ(s.ReadWrite(&byte, 1), kStreamBeyondEnd);
    // Closing goes to the chunk's end from wherever the position is, here backwards from 20 to 14.
    // Six data bytes need no pad.
    ASSERT_EQ(s.EndChunk(), 0);
    EXPECT_EQ(s.Position(), 14);
}

TYPED_TEST(StreamBehaviour, ReadsAtAndPastTheEndOfTheData)
{
    this->Fill(10);
    ASSERT_EQ(this->S().SetMode(kStreamReading), 0);
    // A read that starts exactly at the end is short, one that starts beyond it or before 0 is
    // kStreamBeyondEnd, and reading nothing at the end succeeds. A read of 4 at 8 delivers the two
    // bytes there are.
    struct Case {
        int32_t at;
        int32_t n;
        int32_t result;
        int32_t transferred;
    } cases[] = {
        {0, 10, 0, 10}, {6, 4, 0, 4},   {8, 4, kStreamShortRead, 2}, {10, 1, kStreamShortRead, 0},
        {10, 0, 0, 0},  {11, 1, kStreamBeyondEnd, 0}, {-1, 1, kStreamBeyondEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.at << " n " << c.n);
        uint8_t buffer[16];
        // The data holds only 0 to 9, so 0xEE marks bytes the read did not touch; the first one
        // after the transferred part is checked below.
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(this->S().ReadWriteAt(buffer, c.n, c.at), c.result);
        // The position is set even when the read fails: after the case at 11 it stays 11.
        EXPECT_EQ(this->S().Position(), c.at + c.transferred);
        for (int32_t i = 0; i < c.transferred; ++i)
            EXPECT_EQ(buffer[i], static_cast<uint8_t>(c.at + i));
        EXPECT_EQ(buffer[c.transferred], 0xEE);
    }
    uint8_t b = 0;
    EXPECT_EQ(this->S().ReadWrite(&b, -1), kStreamBadPosition);
}

TYPED_TEST(StreamBehaviour, WritesOverwriteAndExtendWithZeros)
{
    this->Fill(4);
    uint8_t two[2] = {0xAA, 0xBB};
    // Turns 0, 1, 2, 3 into 0, AA, BB, 3 without changing the length, and leaves the position just
    // after the two bytes.
    ASSERT_EQ(this->S().ReadWriteAt(two, 2, 1), 0);
    EXPECT_EQ(this->S().Position(), 3);
    // Starts three bytes past the end at 4, so bytes 4 to 6 must be filled with zeros and the
    // length becomes 9.
    ASSERT_EQ(this->S().ReadWriteAt(two, 2, 7), 0);
    EXPECT_EQ(this->Contents(), (Bytes{0, 0xAA, 0xBB, 3, 0, 0, 0, 0xAA, 0xBB}));
    ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
    // A negative position is kStreamBadPosition when writing, while the same mistake when reading
    // is kStreamBeyondEnd. Neither refused write may change the length.
    EXPECT_EQ(this->S().ReadWriteAt(two, 2, -2), kStreamBadPosition);
    EXPECT_EQ(this->S().ReadWrite(two, -1), kStreamBadPosition);
    EXPECT_EQ(this->Length(), 9);
}

// Each case edits a fresh run of 20 bytes and compares it with an expected vector built by hand. A
// refused edit is expected to leave the bytes exactly as they were.
TYPED_TEST(StreamBehaviour, InsertAndDeleteMoveTheTailAndChangeTheLength)
{
    enum Op { kInsert, kDelete };
    struct Case {
        const char* what;
        Op op;
        int32_t at;
        int32_t n;
        int32_t result;
    } cases[] = {
        {"insert at the start", kInsert, 0, 5, 0},
        {"insert in the middle", kInsert, 9, 3, 0},
        {"insert more than the tail", kInsert, 15, 12, 0},
        {"insert at the end", kInsert, 20, 4, 0},
        {"insert nothing", kInsert, 7, 0, 0},
        {"insert past the end", kInsert, 21, 1, kStreamBadPosition},
        {"insert before the start", kInsert, -1, 1, kStreamBadPosition},
        {"insert a negative count", kInsert, 3, -2, kStreamBadPosition},
        {"delete at the start", kDelete, 0, 6, 0},
        {"delete in the middle", kDelete, 8, 5, 0},
        {"delete at the end", kDelete, 17, 3, 0},
        {"delete everything", kDelete, 0, 20, 0},
        {"delete nothing", kDelete, 20, 0, 0},
        {"delete past the end", kDelete, 18, 3, kStreamBadPosition},
        {"delete before the start", kDelete, -1, 2, kStreamBadPosition},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the result of the previous case, up to 32 bytes long, would keep its tail
        // behind the 20 bytes Fill writes.
        ASSERT_EQ(this->S().SetLength(0), 0);
        const Bytes before = this->Fill(20);
        // An arbitrary place that has to survive the edit, even when everything is deleted and it
        // ends up past the end.
        this->S().SetPosition(11);
        const int32_t r = c.op == kInsert ? this->S().InsertBytes(c.at, c.n) : this->S().DeleteBytes(c.at, c.n);
        ASSERT_EQ(r, c.result);
        EXPECT_EQ(this->S().Position(), 11) << "editing leaves the position alone";
        Bytes expected = before;
        // Builds the gap first, then lays the old tail behind it. Inserting 3 at 9 gives 0 to 8,
        // then 9, 10, 11 left in the gap, then the tail from 9 again. Inserting 12 at 15 finds
        // only five old bytes for the gap.
        if (c.result == 0 && c.op == kInsert) {
            // The gap keeps the old bytes; past the old end they are not compared.
            expected.insert(expected.begin() + c.at, before.begin() + c.at,
                            before.begin() + std::min<int32_t>(c.at + c.n, 20));
            // Makes room for the whole gap when the old bytes did not fill it: 20 + 12 gives 32,
            // and the tail is then copied to 27 onwards.
            expected.resize(before.size() + static_cast<size_t>(c.n), 0);
            std::copy(before.begin() + c.at, before.end(), expected.begin() + c.at + c.n);
        } else if (c.result == 0) {
            expected.erase(expected.begin() + c.at, expected.begin() + c.at + c.n);
        }
        const Bytes after = this->Contents();
        // Fatal, because the loop below indexes the expected bytes by the size of the actual ones.
        ASSERT_EQ(after.size(), expected.size());
        for (size_t i = 0; i < after.size(); ++i) {
            // For 12 bytes inserted at 15 this leaves out bytes 20 to 26, whose content the stream
            // does not promise.
            const bool gapPastOldEnd = c.op == kInsert && i >= 20 && i < static_cast<size_t>(c.at + c.n);
            if (!gapPastOldEnd) {
                EXPECT_EQ(after[i], expected[i]) << "byte " << i;
            }
        }
    }
}

// Many edits of random places and sizes, some longer than any block the file stream moves
// at once, each followed by new bytes in the gap, all checked against a plain byte vector.
TYPED_TEST(StreamBehaviour, EditSequenceMatchesAPlainModel)
{
    // A fixed seed gives the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(1234);
    Bytes model = this->Fill(50000);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const auto length = static_cast<int32_t>(model.size());
        // A short model forces an insertion, which also keeps the remainder by length in the other
        // branch from dividing by zero.
        const bool insert = length < 1000 || rng() % 2 == 0;
        if (insert) {
            // The + 1 lets an insertion land at the very end.
            const int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(length + 1));
            // Each seventh step may insert up to 39999 bytes, the others up to 299; 0 is possible
            // and must be harmless.
            const int32_t n = static_cast<int32_t>(rng() % (step % 7 == 0 ? 40000u : 300u));
            ASSERT_EQ(this->S().InsertBytes(at, n), 0);
            Bytes fresh(static_cast<size_t>(n));
            for (auto& b : fresh)
                b = static_cast<uint8_t>(rng());
            // The mode is set each time because the periodic Contents() call leaves the stream
            // reading. Writing the gap at once is needed, as its bytes are not defined past the
            // old end.
            ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
            ASSERT_EQ(this->S().ReadWriteAt(fresh.data(), n, at), 0);
            model.insert(model.begin() + at, fresh.begin(), fresh.end());
        } else {
            const int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(length));
            // Bounded by what is left after at, so the deletion is valid and must succeed.
            const int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(std::min(length - at, 20000) + 1));
            ASSERT_EQ(this->S().DeleteBytes(at, n), 0);
            model.erase(model.begin() + at, model.begin() + at + n);
        }
        ASSERT_EQ(this->Length(), static_cast<int32_t>(model.size()));
        if (step % 5 == 4) {
            ASSERT_EQ(this->Contents(), model);
        }
    }
    EXPECT_EQ(this->Contents(), model);
}

TYPED_TEST(StreamBehaviour, SetLengthShrinksAndGrows)
{
    this->Fill(50);
    ASSERT_EQ(this->S().SetLength(8), 0);
    EXPECT_EQ(this->Length(), 8);
    ASSERT_EQ(this->S().SetMode(kStreamReading), 0);
    uint8_t buffer[16] = {};
    // Only eight of the sixteen bytes wanted remain, so the position stops at 8.
    EXPECT_EQ(this->S().ReadWriteAt(buffer, 16, 0), kStreamShortRead);
    EXPECT_EQ(this->S().Position(), 8);
    ASSERT_EQ(this->S().SetLength(30), 0);
    EXPECT_EQ(this->Length(), 30);
    // The regrown length can be read in full. Byte 7, the last one kept by the cut, must still be
    // there; the added bytes are not compared here.
    EXPECT_EQ(this->S().ReadWriteAt(buffer, 16, 0), 0);
    EXPECT_EQ(buffer[7], 7);
}

TYPED_TEST(StreamBehaviour, MalformedChunkHeaderEndsTheList)
{
    V_Stream& s = this->S();
    uint32_t tag = FourCC("BADC");
    int32_t length = 1000;  // runs past the data
    ASSERT_EQ(s.ReadWriteValue(&tag, kValueBig32), 0);
    ASSERT_EQ(s.ReadWriteValue(&length, kValueBig32), 0);
    uint8_t some[4] = {};
    ASSERT_EQ(s.ReadWrite(some, 4), 0);
    ASSERT_EQ(s.SetMode(kStreamReading), 0);
    ASSERT_EQ(s.SetPosition(0), 0);
    // Only four bytes follow the header, so a length of 1000 is refused with the same 0 that ends
    // a normal list.
    EXPECT_EQ(s.ReadChunkHeader(), 0u);
    EXPECT_EQ(s.ChunkError(), kStreamBadChunk);
    // The position is put at the end of the data, past the eight header bytes and the four behind
    // them, so a loop over headers finds nothing more.
    EXPECT_EQ(s.Position(), 12);
}

TYPED_TEST(StreamBehaviour, KindAndModeSwitch)
{
    EXPECT_EQ(this->S().GetKind(),
              (std::is_same_v<TypeParam, MemoryStreamFactory> ? kStreamKindMemory : kStreamKindFile));
    uint32_t v = 0xCAFEF00D;
    ASSERT_EQ(this->S().ReadWriteValue(&v, kValueBig32), 0);
    ASSERT_EQ(this->S().SetMode(kStreamReading), 0);
    EXPECT_EQ(this->S().Mode(), kStreamReading);
    uint32_t back = 0;
    ASSERT_EQ(this->S().ReadWriteValueAt(&back, kValueBig32, 0), 0);
    EXPECT_EQ(back, v);
    // Back to writing in the middle: an overwrite, not an insertion.
    ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
    uint8_t b = 0x11;
    // Replaces the FE of CA FE F0 0D; an insertion would have made the stream five bytes long.
    ASSERT_EQ(this->S().ReadWriteAt(&b, 1, 1), 0);
    EXPECT_EQ(this->Contents(), (Bytes{0xCA, 0x11, 0xF0, 0x0D}));
}

// Writes anywhere (appends, overwrites near and far behind, runs longer than any buffer,
// gaps past the end) interleaved with reads: every read and the final contents match a
// plain byte vector, so no buffered byte is lost, duplicated or read stale.
TYPED_TEST(StreamBehaviour, ScatteredWritesAndReadsMatchAPlainModel)
{
    std::mt19937 rng(77);
    Bytes model;
    auto randomBytes = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(rng());
        return b;
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const auto length = static_cast<int32_t>(model.size());
        // Of twenty draws, four write anywhere behind the end, three just behind it, one writes a
        // long run, one leaves a gap and one reads. The other ten append, as do the draws that
        // need existing data while the model is empty.
        const uint32_t pick = rng() % 20;
        int32_t at = length;
        size_t n = 1 + rng() % 12;
        if (pick < 4 && length > 0) {
            at = static_cast<int32_t>(rng() % static_cast<uint32_t>(length));  // anywhere behind
        } else if (pick < 7 && length > 0) {
            // Starts 1 to 64 bytes before the end, so a write of up to 12 bytes can overlap the
            // end and extend the stream.
            at = std::max(0, length - 1 - static_cast<int32_t>(rng() % 64));   // just behind
        } else if (pick == 7) {
            n = 300000 + rng() % 1000;  // longer than a buffer
        } else if (pick == 8) {
            at = length + static_cast<int32_t>(rng() % 5000);  // past the end: a gap of zeros
        } else if (pick == 9 && length > 0) {
            const int32_t from = static_cast<int32_t>(rng() % static_cast<uint32_t>(length));
            const int32_t count = std::min<int32_t>(length - from, 1 + static_cast<int32_t>(rng() % 3000));
            ASSERT_EQ(this->S().SetMode(kStreamReading), 0);
            Bytes got(static_cast<size_t>(count));
            ASSERT_EQ(this->S().ReadWriteAt(got.data(), count, from), 0);
            ASSERT_EQ(got, Bytes(model.begin() + from, model.begin() + from + count));
            // Back to writing before the next step; the continue skips the model update, since a
            // read changes nothing.
            ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
            continue;
        }
        Bytes fresh = randomBytes(n);
        ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
        ASSERT_EQ(this->S().ReadWriteAt(fresh.data(), static_cast<int32_t>(n), at), 0);
        ASSERT_EQ(this->S().Position(), at + static_cast<int32_t>(n));
        // The added zeros stand for the gap the stream has to fill itself when at lies past the
        // end.
        if (model.size() < static_cast<size_t>(at) + n)
            model.resize(static_cast<size_t>(at) + n, 0);
        std::copy(fresh.begin(), fresh.end(), model.begin() + at);
        // The length has to be right straight after a write, including bytes that a stream may
        // still be holding in a buffer.
        ASSERT_EQ(this->Length(), static_cast<int32_t>(model.size()));
    }
    EXPECT_EQ(this->Contents(), model);
}

// Runs of values go in a few large transfers: the bytes must be those of one
// ReadWriteValue per value, and a read cut short must keep exactly the whole values (or
// whole groups) that arrived, leaving the position where single reads would.
TYPED_TEST(StreamBehaviour, ValueRunsMatchSingleValuesByteForByte)
{
    struct Case {
        int32_t type;
        int32_t size;
    } cases[] = {{kValueByte, 1}, {kValueBig16, 2},    {kValueBig32, 4},   {kValueBig64, 8},
                 {kValueLittle16, 2}, {kValueLittle32, 4}, {kValueLittle64, 8}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // More values than one internal block holds, so the run is split.
        const int32_t count = 1500 / c.size * 3;
        // For eight-byte values the count is 1500 / 8 * 3 = 187 * 3 = 561, which makes 4488 bytes.
        Bytes values(static_cast<size_t>(count * c.size));
        for (auto& b : values)
            b = static_cast<uint8_t>(rng());
        const Bytes original = values;
        ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
        ASSERT_EQ(this->S().SetLength(0), 0);
        ASSERT_EQ(this->S().SetPosition(0), 0);
        ASSERT_EQ(this->S().ReadWriteValues(values.data(), c.type, count), 0);
        EXPECT_EQ(values, original) << "written values stay as they were";
        // Kept as the reference for the second pass, which empties the stream and writes the same
        // values one at a time.
        const Bytes run = this->Contents();
        ASSERT_EQ(this->S().SetMode(kStreamWriting), 0);
        ASSERT_EQ(this->S().SetLength(0), 0);
        ASSERT_EQ(this->S().SetPosition(0), 0);
        for (int32_t k = 0; k < count; ++k)
            ASSERT_EQ(this->S().ReadWriteValue(values.data() + k * c.size, c.type), 0);
        ASSERT_EQ(this->Contents(), run);

        Bytes back(values.size());
        // Contents() has already switched to reading, so going back to the start is enough.
        ASSERT_EQ(this->S().SetPosition(0), 0);
        ASSERT_EQ(this->S().ReadWriteValues(back.data(), c.type, count), 0);
        EXPECT_EQ(back, original);
    }

    // Short reads: a chunk ending inside a value, and inside a group of three values.
    const int32_t values[] = {0x11223344, 0x55667788, -2, 7, 8, 9, 10};
    for (const int32_t perGroup : {1, 3}) {
        // Six values of four bytes make 24, so this range cuts the run at each possible byte, from
        // nothing to complete.
        for (int32_t available = 0; available <= 24; ++available) {
            SCOPED_TRACE(testing::Message() << "group " << perGroup << ", bytes " << available);
            V_Stream& s = this->S();
            ASSERT_EQ(s.SetMode(kStreamWriting), 0);
            ASSERT_EQ(s.SetLength(0), 0);
            ASSERT_EQ(s.SetPosition(0), 0);
            ASSERT_EQ(s.BeginChunk(FourCC("DATA")), 0);
            int32_t copy[7];
            // The table is const and the transfer wants a writable buffer. Only the first six of
            // the seven values are written.
            std::memcpy(copy, values, sizeof copy);
            ASSERT_EQ(s.ReadWriteValues(copy, kValueBig32, 6), 0);
            ASSERT_EQ(s.EndChunk(), 0);
            // Cut the chunk's length to `available` bytes, then read six values from it.
            uint32_t length = static_cast<uint32_t>(available);
            // The length field sits at offset 4, right after the tag. The 24 data bytes stay in
            // the stream, so it is the chunk's limit that stops the read and not the end of the
            // data.
            ASSERT_EQ(s.ReadWriteValueAt(&length, kValueBig32, 4), 0);
            ASSERT_EQ(s.SetMode(kStreamReading), 0);
            ASSERT_EQ(s.SetPosition(0), 0);
            ASSERT_EQ(s.ReadChunkHeader(), FourCC("DATA"));
            // No value in the table is -1, so it marks the elements the read left alone.
            int32_t got[6] = {-1, -1, -1, -1, -1, -1};
            const int32_t r = s.ReadWriteValues(got, kValueBig32, 6, perGroup);
            // With 18 bytes there are four whole values; in groups of three that rounds down to
            // three.
            const int32_t whole = std::min(available, 24) / 4 / perGroup * perGroup;
            EXPECT_EQ(r, available >= 24 ? 0 : kStreamShortRead);
            // Bytes of an incomplete value or group are consumed although they are not stored: 18
            // available bytes leave the position at 26.
            EXPECT_EQ(s.Position(), 8 + std::min(available, 24));
            for (int32_t k = 0; k < 6; ++k)
                EXPECT_EQ(got[k], k < whole ? values[k] : -1) << k;
            // Closes the chunk so that the next round does not start inside it.
            ASSERT_EQ(s.EndChunk(), 0);
        }
    }
    int32_t v = 0;
    // A string has no fixed size, so a run of strings is refused; a run of no values succeeds.
    EXPECT_EQ(this->S().ReadWriteValues(&v, kValueString, 1), kStreamBadValueType);
    EXPECT_EQ(this->S().ReadWriteValues(&v, kValueBig32, 0), 0);
}

// Many small reads between edits of every kind: whatever a stream keeps of what it read
// before must never show bytes an edit has since replaced, moved or cut off.
TYPED_TEST(StreamBehaviour, SmallReadsSeeEveryEdit)
{
    std::mt19937 rng(31);
    Bytes model = this->Fill(20000);
    V_Stream& s = this->S();
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const auto length = static_cast<int32_t>(model.size());
        // A burst of small reads around one place.
        ASSERT_EQ(s.SetMode(kStreamReading), 0);
        // An emptied stream skips the reads altogether, as at is then not below the length.
        int32_t at = length > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(length)) : 0;
        for (int k = 0; k < 20 && at < length; ++k) {
            const int32_t n = std::min<int32_t>(length - at, 1 + static_cast<int32_t>(rng() % 8));
            uint8_t got[8] = {};
            ASSERT_EQ(s.ReadWriteAt(got, n, at), 0);
            ASSERT_EQ(Bytes(got, got + n), Bytes(model.begin() + at, model.begin() + at + n)) << "at " << at;
            // Steps ahead by 0 to 15 bytes after each read, so the burst stays in one
            // neighbourhood, where a stream is likely to answer from bytes it already holds.
            at += n + static_cast<int32_t>(rng() % 16);
        }
        // One edit near where the reads were.
        const int32_t where = length > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(length)) : 0;
        ASSERT_EQ(s.SetMode(kStreamWriting), 0);
        switch (rng() % 5) {
        case 0: {
            uint8_t b[4] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 1, 2};
            ASSERT_EQ(s.ReadWriteAt(b, 4, where), 0);
            // A write starting less than four bytes from the end makes the stream longer.
            if (model.size() < static_cast<size_t>(where) + 4)
                model.resize(static_cast<size_t>(where) + 4, 0);
            std::copy(b, b + 4, model.begin() + where);
            break;
        }
        case 1: {
            // Cuts off up to 299 bytes, stopping at an empty stream.
            const int32_t n = std::max(0, length - static_cast<int32_t>(rng() % 300));
            ASSERT_EQ(s.SetLength(n), 0);
            model.resize(static_cast<size_t>(n), 0);
            break;
        }
        case 2: {
            const int32_t n = length + static_cast<int32_t>(rng() % 300);
            ASSERT_EQ(s.SetLength(n), 0);
            // The model grows with zeros, so later reads also check that SetLength fills the added
            // part with zeros and does not bring back bytes cut off earlier.
            model.resize(static_cast<size_t>(n), 0);
            break;
        }
        case 3: {
            const int32_t n = static_cast<int32_t>(rng() % 50);
            // The count is limited to the bytes after where, since deleting past the end is
            // refused.
            ASSERT_EQ(s.DeleteBytes(where, std::min(n, length - where)), 0);
            model.erase(model.begin() + where, model.begin() + where + std::min(n, length - where));
            break;
        }
        default: {
            const int32_t n = static_cast<int32_t>(rng() % 50);
            ASSERT_EQ(s.InsertBytes(where, n), 0);
            // The gap keeps the old bytes; write it so the model knows them.
            Bytes fresh(static_cast<size_t>(n), static_cast<uint8_t>(step));
            // An empty vector may have no buffer to pass on, so an insertion of nothing is not
            // followed by a write.
            if (n > 0) {
                ASSERT_EQ(s.ReadWriteAt(fresh.data(), n, where), 0);
            }
            model.insert(model.begin() + where, fresh.begin(), fresh.end());
            break;
        }
        }
        ASSERT_EQ(this->Length(), static_cast<int32_t>(model.size()));
    }
    EXPECT_EQ(this->Contents(), model);
}

}  // namespace
