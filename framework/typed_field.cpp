// The typed-field codec. Each code stops at the first transfer that is not 0.
#include "framework/typed_field.h"

#include <algorithm>
#include <cstring>

#include "framework/v_stream.h"

namespace {

// A 32-bit value as two big-endian 16-bit halves, upper first: the same bytes as one
// big-endian 32-bit value, so a run of them goes as one transfer. A read stores a value
// only when both halves arrived.
int32_t TransferLongs(V_Stream& stream, int32_t* values, int count)
{
    return stream.ReadWriteValues(values, kValueBig32, count);
}

// Integers stored as their low 16 bits; reading sign-extends the ones that arrived.
int32_t TransferShortInts(V_Stream& stream, int32_t* values, int count)
{
    int16_t low[4];
    for (int k = 0; k < count; ++k)
        low[k] = static_cast<int16_t>(values[k]);
    const int32_t start = stream.Position();
    const int32_t r = stream.ReadWriteValues(low, kValueBig16, count);
    if (stream.Mode() == kStreamReading) {
        const int arrived = r == 0 ? count : std::clamp((stream.Position() - start) / 2, 0, count);
        for (int k = 0; k < arrived; ++k)
            values[k] = low[k];
    }
    return r;
}

int32_t TransferShorts(V_Stream& stream, uint16_t* values, int count)
{
    return stream.ReadWriteValues(values, kValueBig16, count);
}

// Colours keep the upper byte of each channel: 0x00RRGGBB, with the fourth word's upper
// byte on top for code 111.
int32_t TransferColor(V_Stream& stream, uint16_t* channels, bool withFourth)
{
    uint32_t packed = 0;
    if (stream.Mode() == kStreamWriting) {
        packed = (static_cast<uint32_t>(channels[0] & 0xFF00) << 8) | (channels[1] & 0xFF00u) |
                 (static_cast<uint32_t>(channels[2]) >> 8);
        if (withFourth)
            packed |= static_cast<uint32_t>(channels[3] & 0xFF00) << 16;
        return stream.ReadWriteValue(&packed, kValueBig32);
    }
    const int32_t r = stream.ReadWriteValue(&packed, kValueBig32);
    if (r != 0)
        return r;  // the caller's colour keeps its defaults
    channels[0] = static_cast<uint16_t>((packed >> 8) & 0xFF00);
    channels[1] = static_cast<uint16_t>(packed & 0xFF00);
    channels[2] = static_cast<uint16_t>((packed << 8) & 0xFF00);
    if (withFourth)
        channels[3] = static_cast<uint16_t>((packed >> 16) & 0xFF00);
    return 0;
}

// Length byte, the characters, and a zero pad byte when the length is even, so that the
// field's size is always even.
int32_t TransferCharsAndPad(V_Stream& stream, uint8_t* chars, uint8_t n)
{
    if (const int32_t r = stream.ReadWrite(chars, n); r != 0)
        return r;
    if ((n & 1) == 0) {
        uint8_t pad = 0;
        return stream.ReadWrite(&pad, 1);
    }
    return 0;
}

int32_t TransferCString(V_Stream& stream, char* text)
{
    uint8_t n = 0;
    if (stream.Mode() == kStreamWriting) {
        const size_t length = strnlen(text, 256);
        n = static_cast<uint8_t>(length >= 256 ? 255 : length);
    }
    if (const int32_t r = stream.ReadWrite(&n, 1); r != 0)
        return r;
    const int32_t r = TransferCharsAndPad(stream, reinterpret_cast<uint8_t*>(text), n);
    if (stream.Mode() != kStreamWriting)
        text[n] = '\0';  // n <= 255, inside the 256-byte buffer
    return r;
}

int32_t TransferPString(V_Stream& stream, uint8_t* text)
{
    if (const int32_t r = stream.ReadWrite(&text[0], 1); r != 0)
        return r;
    return TransferCharsAndPad(stream, text + 1, text[0]);
}

}  // namespace

int32_t SerializeTypedField(V_Stream& stream, void* value, int32_t code)
{
    switch (code) {
    case kFieldLong: return TransferLongs(stream, static_cast<int32_t*>(value), 1);
    case kFieldPoint: return TransferShortInts(stream, static_cast<int32_t*>(value), 2);
    case kFieldRect: return TransferShortInts(stream, static_cast<int32_t*>(value), 4);
    case kFieldShorts:
    case kFieldShorts2: return TransferShorts(stream, static_cast<uint16_t*>(value), 3);
    case kFieldLongPair: return TransferLongs(stream, static_cast<int32_t*>(value), 2);
    case kFieldVector:
    case kFieldAngles:
    case kFieldShear: return TransferLongs(stream, static_cast<int32_t*>(value), 3);
    case kFieldColor: return TransferColor(stream, static_cast<uint16_t*>(value), false);
    case kFieldColorAlpha: return TransferColor(stream, static_cast<uint16_t*>(value), true);
    case kFieldCString: return TransferCString(stream, static_cast<char*>(value));
    case kFieldPString: return TransferPString(stream, static_cast<uint8_t*>(value));
    default: return 0;
    }
}

int32_t SerializeVersion(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        stream.SetVersion(kFormatVersion);
        int32_t version = kFormatVersion;
        return stream.ReadWriteValue(&version, kValueBig32);
    }
    int32_t version = 0;
    const int32_t r = stream.ReadWriteValue(&version, kValueBig32);
    if (r == 0)
        stream.SetVersion(version);
    return r;
}

int32_t SerializeCheckLong(V_Stream& stream, uint32_t value)
{
    if (stream.Mode() == kStreamWriting)
        return stream.ReadWriteValue(&value, kValueBig32);
    uint32_t found = 0;
    if (stream.ReadWriteValue(&found, kValueBig32) != 0)
        return 0;
    return found == value ? 1 : 0;
}
