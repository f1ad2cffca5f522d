// Fuzz entry: nested chunks and typed values, read from memory and from a file.
#include <cstdio>
#include <string>

#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

constexpr int32_t kValueTypes[] = {kValueByte,     kValueBig16,    kValueBig32,    kValueBig64,
                                   kValueString,   kValueLittle16, kValueLittle32, kValueLittle64};

// Walks the chunk list at the position: chunks whose tag is odd are read as nested lists,
// the others as runs of typed values chosen by the tag. Every header read is closed.
void Walk(V_Stream& s, int32_t depth, int32_t& budget)
{
    while (budget-- > 0) {
        const uint32_t tag = s.ReadChunkHeader();
        if (tag == 0)
            break;
        const int32_t left = s.ChunkBytesLeft();
        Require(left >= 0, "an open chunk has no negative length");
        if ((tag & 1) != 0 && depth < 16) {
            Walk(s, depth + 1, budget);
        } else {
            uint8_t value[256] = {};
            for (int32_t i = 0; i < 64 && budget-- > 0; ++i) {
                const int32_t type = kValueTypes[(tag >> (i % 24)) & 7];
                if (s.ReadWriteValue(value, type) != 0)
                    break;
            }
        }
        const int32_t before = s.Position();
        (void)s.EndChunk();
        Require(s.Position() >= before, "closing a chunk never moves back");
    }
}

void WalkAll(V_Stream& s, int32_t length)
{
    int32_t budget = 4096;
    Walk(s, 0, budget);
    Require(s.Position() >= 0 && s.Position() <= length + 1, "reading stays within the data");
    // The data read again as one run of values from the start.
    (void)s.SetPosition(0);
    uint8_t value[256] = {};
    for (int32_t i = 0; i < 256; ++i) {
        if (s.ReadWriteValue(value, kValueTypes[i & 7]) < 0)
            break;
    }
}

}  // namespace

void ChunkStreamEntry(const uint8_t* data, size_t size)
{
    const auto n = static_cast<int32_t>(size);
    V_Stream memory(kStreamWriting);
    if (n > 0)
        (void)memory.ReadWrite(const_cast<uint8_t*>(data), n);
    (void)memory.SetMode(kStreamReading);
    (void)memory.SetPosition(0);
    WalkAll(memory, n);

    const std::string path = std::string(ScratchFolder()) + "chunks.dat";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr, "the scratch file can be written");
    if (size > 0)
        Require(std::fwrite(data, 1, size, out) == size, "the scratch file takes the data");
    std::fclose(out);
    V_FileStream file;
    Require(file.InitFromPath(path) == 0, "the scratch path is taken");
    (void)file.SetMode(kStreamReading);
    Require(file.Open() == 0, "the scratch file opens");
    WalkAll(file, n);
    (void)file.CloseFile();
}

}  // namespace fuzz
