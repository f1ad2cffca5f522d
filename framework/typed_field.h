// The typed-field codec shared by every serialiser: small composite values (points,
// rectangles, 16.16 triples, colours, strings) stored by field code, plus the format
// version word and the check-long marker at the start of a stream.
#pragma once

#include <cstdint>

class V_Stream;

// Field codes and the value each expects in memory. Frozen: they fix layouts on disk.
constexpr int32_t kFieldLong = 101;        // int32 (16.16 or integer): 4 bytes big-endian
constexpr int32_t kFieldPoint = 102;       // int32[2]: low 16 bits of each, big-endian
constexpr int32_t kFieldRect = 103;        // int32[4] left, top, right, bottom: as 102
constexpr int32_t kFieldShorts = 104;      // int16[3]: each big-endian
constexpr int32_t kFieldShorts2 = 105;     // int16[3]: as 104
constexpr int32_t kFieldLongPair = 106;    // int32[2]: each as 101
constexpr int32_t kFieldVector = 107;      // int32[3] (16.16 vector): each as 101
constexpr int32_t kFieldAngles = 108;      // int32[3] rotation angles: as 107
constexpr int32_t kFieldShear = 109;       // int32[3] shear factors: as 107
constexpr int32_t kFieldColor = 110;       // uint16[3] RGB48: bytes 00 RR GG BB
constexpr int32_t kFieldColorAlpha = 111;  // uint16[4] RGB48 + word: bytes AA RR GG BB
constexpr int32_t kFieldCString = 112;     // char[256], zero-terminated
constexpr int32_t kFieldPString = 113;     // uint8[256], first byte the length

// Transfers one field in the direction of the stream's mode. Returns 0, or the first
// transfer result that is not 0 (fields before it stay transferred). Reading stores each
// value only when it arrived whole; points and rectangles read back sign-extended from
// their 16 bits; colours keep only the upper byte of each channel (0x1234 reads back
// as 0x1200). Strings: 112 writes at most 255 characters; both string codes pad to an
// even field size and a read of 112 stores a terminating zero. A code outside 101..113
// transfers nothing and answers 0 (a library reader relies on going on).
[[nodiscard]] int32_t SerializeTypedField(V_Stream& stream, void* value, int32_t code);

// The format version word the program writes, and the range document and preference
// readers accept (they refuse anything else with the result 1).
constexpr int32_t kFormatVersion = 0x01000000;
constexpr int32_t kFormatVersionFirst = 0x01000000;
constexpr int32_t kFormatVersionLast = 0x01FFFFFF;
constexpr bool FormatVersionAccepted(int32_t version)
{
    return version >= kFormatVersionFirst && version <= kFormatVersionLast;
}

// Writing: notes kFormatVersion on the stream and writes it (32-bit big-endian).
// Reading: reads the word and, when that succeeded, notes it (V_Stream::Version).
// Returns the transfer's result.
[[nodiscard]] int32_t SerializeVersion(V_Stream& stream);

// Writing: writes `value` (32-bit big-endian) and returns the transfer's result, 0 on
// success. Reading: answers 1 when the word read equals `value`, else 0 (a failed read
// is no match). The senses differ: 0 is success writing, 1 is success reading.
[[nodiscard]] int32_t SerializeCheckLong(V_Stream& stream, uint32_t value);
