// The typed-field codec: each code's bytes on disk, what reading stores, short reads,
// and the version and check-long helpers.
#include "framework/typed_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "stream_test_support.h"

namespace {

using stream_test::Bytes;
using stream_test::Contents;
using stream_test::Fill;

// A field value as it lies in memory, built from its typed members.
template <class T>
Bytes Memory(std::initializer_list<T> items)
{
    // The bytes are copied as the host lays them out, so the tables give field values as plain
    // numbers while the stored side spells each byte high first.
    Bytes out(items.size() * sizeof(T));
    std::memcpy(out.data(), std::data(items), out.size());
    return out;
}

// Always gives a 256-byte buffer. Up to 255 characters are copied and the rest stays zero, so the
// text is terminated. From 256 characters on, the text itself is dropped and every byte becomes
// 'x', leaving no terminator to find.
Bytes CString(const std::string& text)
{
    Bytes out(256, 0);
    std::memcpy(out.data(), text.data(), std::min<size_t>(text.size(), 255));
    if (text.size() >= 256)
        std::memset(out.data(), 'x', 256);  // no terminator in the whole buffer
    return out;
}

TEST(TypedField, WritesTheFixedLayouts)
{
    struct Case {
        const char* what;
        int32_t code;
        Bytes memory;
        Bytes stored;
    };
    Bytes longName(301, 0);
    // Stored order need not follow memory order. In the 111 case the fourth word, 0x1234, gives
    // the first byte 0x12, and the three channels follow with their upper bytes: 0xABCD as 0xAB,
    // 0x00FF as 0x00, 0x5678 as 0x56. The 110 case has no such word and starts with a zero byte.
    const Case cases[] = {
        {"101 one", kFieldLong, Memory<int32_t>({0x00010000}), {0, 1, 0, 0}},
        {"101 minus one", kFieldLong, Memory<int32_t>({-65536}), {0xFF, 0xFF, 0, 0}},
        {"102 point", kFieldPoint, Memory<int32_t>({3, -2}), {0, 3, 0xFF, 0xFE}},
        {"102 keeps low 16 bits", kFieldPoint, Memory<int32_t>({0x12345, 0}), {0x23, 0x45, 0, 0}},
        {"103 rectangle", kFieldRect, Memory<int32_t>({10, 20, 30, 40}),
         {0, 0x0A, 0, 0x14, 0, 0x1E, 0, 0x28}},
        {"104 shorts", kFieldShorts, Memory<uint16_t>({0x0102, 0xFFFE, 7}),
         {1, 2, 0xFF, 0xFE, 0, 7}},
        {"105 shorts", kFieldShorts2, Memory<uint16_t>({1, 2, 3}), {0, 1, 0, 2, 0, 3}},
        {"106 pair", kFieldLongPair, Memory<int32_t>({0x01020304, -1}),
         {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"107 vector", kFieldVector, Memory<int32_t>({1, -2, 0x7FFFFFFF}),
         {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"108 angles", kFieldAngles, Memory<int32_t>({0, 0, 0x00800000}),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0}},
        {"109 shear", kFieldShear, Memory<int32_t>({1, 2, 3}),
         {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
        {"110 colour", kFieldColor, Memory<uint16_t>({0xFFFF, 0x1234, 0x0000}),
         {0, 0xFF, 0x12, 0}},
        {"111 colour and word", kFieldColorAlpha, Memory<uint16_t>({0xABCD, 0x00FF, 0x5678, 0x1234}),
         {0x12, 0xAB, 0x00, 0x56}},
        {"112 empty", kFieldCString, CString(""), {0, 0}},
        {"112 odd length", kFieldCString, CString("abc"), {3, 'a', 'b', 'c'}},
        {"112 even length", kFieldCString, CString("ab"), {2, 'a', 'b', 0}},
        {"113 odd length", kFieldPString, Memory<uint8_t>({3, 'x', 'y', 'z'}), {3, 'x', 'y', 'z'}},
        {"113 even length", kFieldPString, Memory<uint8_t>({2, 'x', 'y'}), {2, 'x', 'y', 0}},
        {"113 empty", kFieldPString, Memory<uint8_t>({0}), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Stream stream(kStreamWriting);
        Bytes value = c.memory;
        // The codec gets a bare pointer and no size, so each record is widened to the 256 bytes a
        // C string buffer has. The max only guards against shrinking; added bytes are zero.
        value.resize(std::max<size_t>(value.size(), 256));
        ASSERT_EQ(SerializeTypedField(stream, value.data(), c.code), 0);
        EXPECT_EQ(Contents(stream), c.stored);
        // A string takes its length byte, its characters and, if that total is odd, a zero pad:
        // "ab" is 1 + 2 + 1 = 4 bytes, "abc" is 1 + 3 = 4 without a pad.
        EXPECT_EQ(Contents(stream).size() % 2, 0u);
    }
}

TEST(TypedField, LongStringsAreCutTo255Characters)
{
    // Any text of 256 characters or more (so no terminator inside the buffer) is cut.
    Bytes text = CString(std::string(300, 'x'));
    V_Stream stream(kStreamWriting);
    ASSERT_EQ(SerializeTypedField(stream, text.data(), kFieldCString), 0);
    const Bytes stored = Contents(stream);
    ASSERT_EQ(stored.size(), 256u);  // 255 is odd: no pad
    EXPECT_EQ(stored[0], 255);
    EXPECT_EQ(stored[255], 'x');

    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    // Filled with a nonzero byte so that the terminator can only come from the read. The 255
    // characters take indexes 0 to 254, and strlen stops at 255 only if the codec stored a zero in
    // the last byte.
    Bytes back(256, 0xEE);
    ASSERT_EQ(SerializeTypedField(stream, back.data(), kFieldCString), 0);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(back.data())), 255u);
}

TEST(TypedField, ReadingStoresWhatTheCodeKeeps)
{
    struct Case {
        const char* what;
        int32_t code;
        Bytes stored;
        Bytes before;  // the caller's record before the read
        Bytes after;
    };
    // The before values differ from the result on purpose, to show which bytes a read replaces.
    // Stored 0x80 0x00 over 0x00010000 must give -32768, so the upper half of the long is
    // rewritten too. In the 113 case the final 9 survives: the pad byte is taken from the stream
    // but not stored in the record.
    const Case cases[] = {
        // Points and rectangles come back sign-extended, whatever the record held.
        {"102 into zeros", kFieldPoint, {0, 3, 0xFF, 0xFE}, Memory<int32_t>({0, 0}),
         Memory<int32_t>({3, -2})},
        {"102 into minus ones", kFieldPoint, {0, 3, 0xFF, 0xFE}, Memory<int32_t>({-1, -1}),
         Memory<int32_t>({3, -2})},
        {"102 over large values", kFieldPoint, {0x80, 0, 0x7F, 0xFF},
         Memory<int32_t>({0x10000, 0x7FFF0000}), Memory<int32_t>({-32768, 32767})},
        {"103 rectangle", kFieldRect, {0xFF, 0xF6, 0, 0x14, 0, 0x1E, 0x80, 1},
         Memory<int32_t>({9, 9, 9, 9}), Memory<int32_t>({-10, 20, 30, -32767})},
        {"107 negatives", kFieldVector, {0xFF, 0xFF, 0, 0, 0, 0, 0, 1, 0x80, 0, 0, 0},
         Memory<int32_t>({5, 5, 5}), Memory<int32_t>({-65536, 1, INT32_MIN})},
        // Colours keep only the upper byte of each channel.
        {"110 colour", kFieldColor, {0, 0xFF, 0x12, 0}, Memory<uint16_t>({1, 1, 1}),
         Memory<uint16_t>({0xFF00, 0x1200, 0})},
        {"111 colour and word", kFieldColorAlpha, {0x12, 0xAB, 0, 0x56},
         Memory<uint16_t>({1, 1, 1, 1}), Memory<uint16_t>({0xAB00, 0, 0x5600, 0x1200})},
        {"113 string", kFieldPString, {2, 'h', 'i', 0}, Memory<uint8_t>({9, 9, 9, 9}),
         Memory<uint8_t>({2, 'h', 'i', 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Stream stream(kStreamReading);
        Fill(stream, c.stored);
        Bytes value = c.before;
        value.resize(256, 0);
        ASSERT_EQ(SerializeTypedField(stream, value.data(), c.code), 0);
        // Cut back to the size of the expected record, so only the field's own bytes are compared,
        // not the padding added for the call.
        value.resize(c.after.size());
        EXPECT_EQ(value, c.after);
        EXPECT_EQ(stream.Position(), static_cast<int32_t>(c.stored.size()));  // pad consumed
    }

    // 112 stores a terminator after the characters.
    V_Stream stream(kStreamReading);
    // The 'z' stands for whatever follows the field. Ending at position 4 shows that the length
    // byte, two characters and pad were consumed and nothing beyond them.
    Fill(stream, {2, 'o', 'k', 0, 'z'});
    Bytes text(256, 0xEE);
    ASSERT_EQ(SerializeTypedField(stream, text.data(), kFieldCString), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "ok");
    EXPECT_EQ(stream.Position(), 4);
}

TEST(TypedField, ShortReadsStopAndLeaveDefaults)
{
    // Every code cut one byte short: the result is the short read, and values not read
    // whole keep what the caller's record held.
    struct Case {
        int32_t code;
        Bytes stored;  // complete field
    };
    // The string's last byte is its pad, so cutting it leaves all characters present, and the
    // missing pad alone must still be reported as a short read.
    const Case cases[] = {
        {kFieldLong, {0, 1, 0, 0}},
        {kFieldPoint, {0, 3, 0xFF, 0xFE}},
        {kFieldRect, {0, 1, 0, 2, 0, 3, 0, 4}},
        {kFieldShorts, {0, 1, 0, 2, 0, 3}},
        {kFieldVector, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
        {kFieldColor, {0, 0xFF, 0x12, 0}},
        {kFieldColorAlpha, {0x12, 0xAB, 0, 0x56}},
        {kFieldCString, {2, 'a', 'b', 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Bytes cut = c.stored;
        cut.pop_back();
        V_Stream stream(kStreamReading);
        Fill(stream, cut);
        // A known fill value makes an untouched byte recognisable afterwards.
        Bytes value(256, 0x77);
        EXPECT_EQ(SerializeTypedField(stream, value.data(), c.code), kStreamShortRead);
        if (c.code != kFieldCString && c.code != kFieldPString) {
            // The last value of the field is the one cut short: it keeps the default.
            const size_t tail = c.code == kFieldColor ? 6 : c.code == kFieldColorAlpha ? 8 : 2;
            // Size in memory, which can exceed the stored size: a point is 4 bytes stored but 8 in
            // the record, so its bytes 6 and 7 are checked. For the colours the tail is the whole
            // record, 6 or 8 bytes, so the loop starts at 0: one missing byte must leave every
            // channel unchanged, even those whose bytes did arrive.
            const size_t fieldMemory = c.code == kFieldLong ? 4
                                     : c.code == kFieldPoint ? 8
                                     : c.code == kFieldRect ? 16
                                     : c.code == kFieldShorts ? 6
                                     : c.code == kFieldVector ? 12 : tail;
            for (size_t i = fieldMemory - tail; i < fieldMemory; ++i)
                EXPECT_EQ(value[i], 0x77) << "byte " << i;
        }
    }
}

TEST(TypedField, UnknownCodesTransferNothing)
{
    V_Stream stream(kStreamWriting);
    int32_t value = 5;
    // The neighbours of the codes 101 to 113, plus zero and a known code negated. An unknown code
    // answers 0 like a successful one, so only the unmoved position tells them apart.
    for (int32_t code : {0, 100, 114, -101}) {
        EXPECT_EQ(SerializeTypedField(stream, &value, code), 0);
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST(TypedField, VersionWordIsNotedAndChecked)
{
    V_Stream writer(kStreamWriting);
    ASSERT_EQ(SerializeVersion(writer), 0);
    EXPECT_EQ(Contents(writer), (Bytes{1, 0, 0, 0}));
    // Writing notes the version on the stream as well, not just reading.
    EXPECT_EQ(writer.Version(), kFormatVersion);

    struct Case {
        Bytes stored;
        int32_t result;
        int32_t noted;
        bool accepted;
    };
    // Acceptance follows the top byte alone: 0x01FFFFFF passes, while 0x00FFFFFF and 0x02000000 do
    // not. A refused version still reads with result 0, so a caller has to ask
    // FormatVersionAccepted separately.
    const Case cases[] = {
        {{1, 0, 0, 0}, 0, 0x01000000, true},
        {{1, 0xFF, 0xFF, 0xFF}, 0, 0x01FFFFFF, true},
        {{2, 0, 0, 0}, 0, 0x02000000, false},
        {{0, 0xFF, 0xFF, 0xFF}, 0, 0x00FFFFFF, false},
        {{1, 0}, kStreamShortRead, 0, false},  // nothing noted after a failed read
    };
    for (const Case& c : cases) {
        // A new stream for each case, so the noted version of one cannot carry over into the
        // cut-short case, which expects 0.
        V_Stream reader(kStreamReading);
        Fill(reader, c.stored);
        EXPECT_EQ(SerializeVersion(reader), c.result);
        EXPECT_EQ(reader.Version(), c.noted);
        EXPECT_EQ(FormatVersionAccepted(reader.Version()), c.accepted);
    }
}

// When writing, 0 means success; when reading, 1 means the stored long matched and 0 that it did
// not. A caller must know the stream's mode before it can interpret the answer.
TEST(TypedField, CheckLongAnswersInOppositeSenses)
{
    V_Stream stream(kStreamWriting);
    EXPECT_EQ(SerializeCheckLong(stream, FourCC("PRSM")), 0);
    EXPECT_EQ(Contents(stream), (Bytes{'P', 'R', 'S', 'M'}));

    struct Case {
        Bytes stored;
        uint32_t expected;
        int32_t answer;
    };
    // A read answer of 0 covers both a different value and a failed read. The cases expecting 0
    // separate a stored zero, which matches, from an absent or partial one, which must not pass as
    // zero.
    const Case cases[] = {
        {{'P', 'R', 'S', 'M'}, FourCC("PRSM"), 1},
        {{'P', 'R', 'S', 'M'}, FourCC("PGRP"), 0},
        {{0, 0, 0, 0}, 0, 1},
        {{}, 0, 0},         // nothing to read: no match, even against 0
        {{0, 0}, 0, 0},     // cut short: no match
    };
    for (const Case& c : cases) {
        V_Stream reader(kStreamReading);
        Fill(reader, c.stored);
        EXPECT_EQ(SerializeCheckLong(reader, c.expected), c.answer);
    }
}

}  // namespace
