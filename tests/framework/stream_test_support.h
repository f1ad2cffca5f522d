// Helpers shared by the stream tests: a stream's whole contents, a stream filled with given
// bytes and rewound for reading, and a stream read or rewritten in place (a clipboard).
#pragma once

#include "framework/v_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace stream_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Contents(V_Stream& stream)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    V_Stream copy(kStreamWriting);
    (void)stream.Serialize(copy);
    (void)copy.SetMode(kStreamReading);
    (void)copy.SetPosition(0);
    Bytes out(static_cast<size_t>(length));
    if (length > 0) {
        EXPECT_EQ(copy.ReadWrite(out.data(), length), 0);
    }
    return out;
}

inline void Fill(V_Stream& stream, const Bytes& bytes)
{
    (void)stream.SetMode(kStreamWriting);
    Bytes copy = bytes;
    EXPECT_EQ(stream.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
}

// The whole of a stream, read from its start; the stream is left in the mode it was in.
inline Bytes ReadAll(V_Stream& stream)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    const int32_t mode = stream.Mode();
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    if (length > 0) {
        EXPECT_EQ(stream.ReadWrite(out.data(), length), 0);
    }
    (void)stream.SetMode(mode);
    return out;
}

// A stream's contents replaced by bytes, left writing at their end as a writer leaves it.
inline void Rewrite(V_Stream& stream, const Bytes& bytes)
{
    (void)stream.SetMode(kStreamWriting);
    (void)stream.SetPosition(0);
    ASSERT_EQ(stream.SetLength(0), 0);
    if (!bytes.empty()) {
        Bytes copy = bytes;
        ASSERT_EQ(stream.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    }
}

}  // namespace stream_test
