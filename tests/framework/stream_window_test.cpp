// The streams copy small transfers straight through memory they already hold (the memory
// stream's buffer, the file stream's write-behind and read-ahead windows) instead of taking
// the ordinary transfer. A class derived from a stream never gets that shortcut, so a
// derived twin doing the same operations shows what the ordinary path answers: every
// result, position, length, chunk error, value read and byte stored must agree, at buffer
// and window edges, across gaps, mode switches, chunk ends and edits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "stream_test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Derived, so without the shortcut.
class PlainMemoryStream : public V_Stream {
public:
    PlainMemoryStream() : V_Stream(kStreamWriting) {}
};
class PlainFileStream : public V_FileStream {};

// Runs the same random operations on `fast` and `plain` and stops at the first
// difference. `big` transfers are long enough to cross a file stream's windows.
void RunTwins(V_Stream& fast, V_Stream& plain, uint32_t seed, int32_t steps, bool edits)
{
    std::mt19937 rng(seed);
    const int32_t types[] = {kValueByte,   kValueBig16,    kValueBig32,    kValueBig64, kValueString,
                             kValueLittle16, kValueLittle32, kValueLittle64, 3};
    const int32_t fixedTypes[] = {kValueByte, kValueBig16, kValueBig32, kValueBig64,
                                  kValueLittle16, kValueLittle32, kValueLittle64};
    std::array<V_Stream*, 2> both = {&fast, &plain};
    Bytes source(8 * 700);
    for (int32_t step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        for (auto& b : source)
            b = static_cast<uint8_t>(rng());
        int32_t length = 0;
        (void)plain.GetLength(&length);
        const uint32_t pick = rng() % 100;
        std::array<int32_t, 2> result = {0, 0};
        std::array<Bytes, 2> got;
        if (pick < 6) {
            const int32_t mode = rng() % 2 == 0 ? kStreamWriting : kStreamReading;
            for (size_t k = 0; k < 2; ++k)
                result[k] = both[k]->SetMode(mode);
        } else if (pick < 14) {
            // Anywhere, just behind the end, at it, past it (a gap), or before the start.
            int32_t to = 0;
            switch (rng() % 5) {
            case 0: to = length > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(length)) : 0; break;
            case 1: to = std::max(0, length - 1 - static_cast<int32_t>(rng() % 16)); break;
            case 2: to = length; break;
            case 3: to = length + 1 + static_cast<int32_t>(rng() % 40); break;
            default: to = rng() % 8 == 0 ? -3 : std::max(0, length - 4); break;
            }
            for (size_t k = 0; k < 2; ++k)
                result[k] = both[k]->SetPosition(to);
        } else if (pick < 44) {
            const int32_t type = types[rng() % std::size(types)];
            uint8_t text = static_cast<uint8_t>(rng() % 24);
            for (size_t k = 0; k < 2; ++k) {
                got[k] = source;
                got[k][0] = text;  // a string's length byte when written
                result[k] = both[k]->ReadWriteValue(got[k].data(), type);
            }
        } else if (pick < 62) {
            const int32_t type = fixedTypes[rng() % std::size(fixedTypes)];
            const int32_t perGroup = 1 + static_cast<int32_t>(rng() % 3);
            int32_t count = perGroup * static_cast<int32_t>(rng() % 12);
            if (rng() % 10 == 0)
                count = perGroup * static_cast<int32_t>(rng() % 230);
            for (size_t k = 0; k < 2; ++k) {
                got[k] = source;
                result[k] = both[k]->ReadWriteValues(got[k].data(), type, count, perGroup);
            }
        } else if (pick < 74) {
            const uint32_t tag = FourCC("CH00") + rng() % 4;
            for (size_t k = 0; k < 2; ++k) {
                if (both[k]->Mode() == kStreamWriting)
                    result[k] = both[k]->BeginChunk(tag);
                else
                    result[k] = static_cast<int32_t>(both[k]->ReadChunkHeader());
            }
        } else if (pick < 84) {
            for (size_t k = 0; k < 2; ++k)
                result[k] = both[k]->EndChunk();
        } else if (pick < 96 || !edits) {
            int32_t n = 1 + static_cast<int32_t>(rng() % 20);
            if (rng() % 12 == 0)
                n = 70000 + static_cast<int32_t>(rng() % 200000);
            for (size_t k = 0; k < 2; ++k) {
                got[k].assign(static_cast<size_t>(n), 0x5A);
                std::copy(source.begin(), source.begin() + std::min<int32_t>(n, 64), got[k].begin());
                result[k] = both[k]->ReadWrite(got[k].data(), n);
            }
        } else {
            const int32_t at = length > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(length)) : 0;
            const int32_t n = static_cast<int32_t>(rng() % 9);
            const uint32_t edit = rng() % 3;
            for (size_t k = 0; k < 2; ++k) {
                const int32_t was = both[k]->Mode();
                (void)both[k]->SetMode(kStreamWriting);
                result[k] = edit == 0   ? both[k]->InsertBytes(at, n)
                            : edit == 1 ? both[k]->DeleteBytes(at, n)
                                        : both[k]->SetLength(at + n);
                (void)both[k]->SetMode(was);
            }
        }
        ASSERT_EQ(result[0], result[1]) << "pick " << pick;
        ASSERT_EQ(got[0], got[1]) << "pick " << pick;
        ASSERT_EQ(fast.Position(), plain.Position()) << "pick " << pick;
        ASSERT_EQ(fast.ChunkError(), plain.ChunkError());
        ASSERT_EQ(fast.ChunkBytesLeft(), plain.ChunkBytesLeft());
        std::array<int32_t, 2> lengths = {-1, -2};
        ASSERT_EQ(fast.GetLength(&lengths[0]), plain.GetLength(&lengths[1]));
        ASSERT_EQ(lengths[0], lengths[1]) << "pick " << pick;
    }
}

TEST(StreamWindow, MemoryStreamAnswersAsTheOrdinaryPath)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        V_Stream fast(kStreamWriting);
        PlainMemoryStream plain;
        RunTwins(fast, plain, seed, 4000, true);
        ASSERT_EQ(stream_test::Contents(fast), stream_test::Contents(plain));
    }
}

class FileTwins : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "yd_window_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        folder_ = templ;
        savedMaxName_ = gMaxNameLength;
        gMaxNameLength = 255;
    }
    void TearDown() override
    {
        gMaxNameLength = savedMaxName_;
        fs::remove_all(folder_);
    }
    void Open(V_FileStream& s, const char* name, int32_t mode)
    {
        ASSERT_EQ(s.InitFromPath(folder_ + "/" + name), 0);
        (void)s.SetMode(mode);
        ASSERT_EQ(s.Open(), 0);
    }
    Bytes Stored(const char* name)
    {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;
    int16_t savedMaxName_ = 0;
};

TEST_F(FileTwins, FileStreamAnswersAsTheOrdinaryPathWritingAndReading)
{
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        {
            // Written as a new version (the write-behind window), with reads in between.
            V_FileStream fast;
            PlainFileStream plain;
            Open(fast, "fast.bin", kStreamWriting);
            Open(plain, "plain.bin", kStreamWriting);
            RunTwins(fast, plain, seed, 3000, true);
            ASSERT_EQ(fast.CloseFile(), 0);
            ASSERT_EQ(plain.CloseFile(), 0);
        }
        const Bytes written = Stored("plain.bin");
        ASSERT_EQ(Stored("fast.bin"), written);
        {
            // Opened for reading (the read-ahead window), then edited in place.
            V_FileStream fast;
            PlainFileStream plain;
            Open(fast, "fast.bin", kStreamReading);
            Open(plain, "plain.bin", kStreamReading);
            RunTwins(fast, plain, seed + 100, 3000, false);
            ASSERT_EQ(fast.CloseFile(), plain.CloseFile());
        }
        ASSERT_EQ(Stored("fast.bin"), Stored("plain.bin"));
    }
}

// A document-like run of chunks and values lands byte for byte as the ordinary path puts
// it, with the length fields patched in place, whether the chunk began inside the file
// stream's write-behind window or long before it.
TEST_F(FileTwins, ChunkLengthsArePatchedInsideAndOutsideTheWindow)
{
    auto write = [](V_Stream& s) {
        EXPECT_EQ(s.BeginChunk(FourCC("FORM")), 0);
        for (int32_t i = 0; i < 40000; ++i) {
            EXPECT_EQ(s.BeginChunk(FourCC("PNTS")), 0);
            int32_t point[3] = {i, -i, i * 7};
            EXPECT_EQ(s.ReadWriteValues(point, kValueBig32, 3), 0);
            uint8_t odd = static_cast<uint8_t>(i);
            if (i % 3 == 0) {
                EXPECT_EQ(s.ReadWriteValue(&odd, kValueByte), 0);  // a pad byte follows
            }
            EXPECT_EQ(s.EndChunk(), 0);
        }
        EXPECT_EQ(s.EndChunk(), 0);  // 600 KB back, long out of the window
    };
    V_FileStream fast;
    PlainFileStream plain;
    Open(fast, "fast.bin", kStreamWriting);
    Open(plain, "plain.bin", kStreamWriting);
    write(fast);
    write(plain);
    ASSERT_EQ(fast.CloseFile(), 0);
    ASSERT_EQ(plain.CloseFile(), 0);
    const Bytes stored = Stored("fast.bin");
    ASSERT_EQ(stored, Stored("plain.bin"));
    ASSERT_GT(stored.size(), 8u);
    EXPECT_EQ(stored[4] * 0x1000000u + stored[5] * 0x10000u + stored[6] * 0x100u + stored[7], stored.size() - 8);

    // Read back through the read-ahead window, chunk by chunk.
    V_FileStream in;
    Open(in, "fast.bin", kStreamReading);
    ASSERT_EQ(in.ReadChunkHeader(), FourCC("FORM"));
    for (int32_t i = 0; i < 40000; ++i) {
        ASSERT_EQ(in.ReadChunkHeader(), FourCC("PNTS")) << i;
        int32_t point[3] = {};
        ASSERT_EQ(in.ReadWriteValues(point, kValueBig32, 3), 0);
        ASSERT_EQ(point[2], i * 7);
        int32_t beyond = 0;
        EXPECT_EQ(in.ReadWriteValue(&beyond, kValueBig32), kStreamShortRead) << "the chunk ends here";
        EXPECT_EQ(beyond, 0);
        ASSERT_EQ(in.EndChunk(), 0);
    }
    EXPECT_EQ(in.ReadChunkHeader(), 0u);
    EXPECT_EQ(in.ChunkError(), 0);
    ASSERT_EQ(in.EndChunk(), 0);
    EXPECT_EQ(in.CloseFile(), 0);
}

}  // namespace
