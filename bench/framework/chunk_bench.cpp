// Chunk writing and reading of a large nested document, in MB/s and as a fraction of
// memcpy of the same number of bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "framework/fourcc.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"

namespace {

// A document shaped like a design file: a 'FORM' holding a version chunk and `objects`
// object chunks, each with a name, a transform of typed fields, a vertex block and a
// nested surface list.
constexpr int kVertexBytes = 240;

// Each BeginChunk needs its own EndChunk, innermost first. Results are OR-ed into r, so zero means
// every step succeeded, while a nonzero value may mix several codes and tells only that something
// failed. ReadDocument and ReadList depend on this layout, so change them together.
int32_t WriteDocument(V_Stream& s, int objects)
{
    int32_t r = s.BeginChunk(kChunkForm);
    // The form type is a bare value directly after the FORM header, not a chunk. ReadDocument has
    // to take it off before ReadList looks for the first chunk header.
    uint32_t formType = FourCC("VMDL");
    r |= s.ReadWriteValue(&formType, kValueBig32);
    r |= s.BeginChunk(FourCC("VERS"));
    r |= SerializeVersion(s);
    r |= s.EndChunk();
    char name[256] = "Object";
    int32_t transform[3] = {0x00010000, -0x00020000, 0x00030000};
    uint16_t colour[3] = {0xFFFF, 0x8000, 0x1234};
    uint8_t vertices[kVertexBytes];
    for (int i = 0; i < kVertexBytes; ++i)
        vertices[i] = static_cast<uint8_t>(i);
    // Every object adds eleven chunks: OBJ, NAME, POSN, POLY, SRFL and six SURF. With VERS that
    // makes 11 * objects + 1 below the FORM, or 2201 for 200 objects.
    for (int k = 0; k < objects; ++k) {
        r |= s.BeginChunk(FourCC("OBJ "));
        r |= s.BeginChunk(FourCC("NAME"));
        r |= SerializeTypedField(s, name, kFieldCString);
        r |= s.EndChunk();
        r |= s.BeginChunk(FourCC("POSN"));
        // The same vector goes out four times, which gives POSN four typed fields without needing
        // four sets of data.
        for (int field = 0; field < 4; ++field)
            r |= SerializeTypedField(s, transform, kFieldVector);
        r |= s.EndChunk();
        r |= s.BeginChunk(FourCC("POLY"));
        r |= s.ReadWrite(vertices, kVertexBytes);
        r |= s.EndChunk();
        r |= s.BeginChunk(FourCC("SRFL"));
        for (int face = 0; face < 6; ++face) {
            r |= s.BeginChunk(FourCC("SURF"));
            r |= SerializeTypedField(s, colour, kFieldColor);
            // ReadWriteValue works through a pointer, so the int loop counter is copied to a
            // 16-bit variable that matches kValueBig16.
            int16_t faceNumber = static_cast<int16_t>(face);
            r |= s.ReadWriteValue(&faceNumber, kValueBig16);
            r |= s.EndChunk();
        }
        r |= s.EndChunk();
        r |= s.EndChunk();
    }
    r |= s.EndChunk();
    return r;
}

// Walks every chunk and reads every leaf's bytes; answers the number of chunks.
int64_t ReadList(V_Stream& s, uint8_t* scratch)
{
    int64_t chunks = 0;
    // A zero tag ends the list at this level; the caller then closes the enclosing chunk.
    while (uint32_t tag = s.ReadChunkHeader()) {
        ++chunks;
        // Only these two tags are entered recursively. Any other chunk is read as one flat block,
        // so a new container tag must be added here or its children go uncounted. The block goes
        // to scratch in a single read, so scratch must hold the largest leaf.
        if (tag == FourCC("OBJ ") || tag == FourCC("SRFL")) {
            chunks += ReadList(s, scratch);
        } else {
            (void)s.ReadWrite(scratch, s.ChunkBytesLeft());
        }
        (void)s.EndChunk();
    }
    return chunks;
}

// Rewinds first, so the same stream can be read again on each iteration. Answers -1 if the
// document doesn't start with a FORM; otherwise the count leaves out the FORM itself.
int64_t ReadDocument(V_Stream& s, uint8_t* scratch)
{
    (void)s.SetPosition(0);
    if (s.ReadChunkHeader() != kChunkForm)
        return -1;
    uint32_t formType = 0;
    (void)s.ReadWriteValue(&formType, kValueBig32);
    const int64_t chunks = ReadList(s, scratch);
    (void)s.EndChunk();
    return chunks;
}

// Finds the size by writing the whole document once into a memory stream, so callers do this
// before starting their clock.
int32_t DocumentBytes(int objects)
{
    V_Stream s(kStreamWriting);
    (void)WriteDocument(s, objects);
    int32_t length = 0;
    (void)s.GetLength(&length);
    return length;
}

// memcpy throughput in bytes per second for blocks of `bytes`, measured here, now.
double MemcpyRate(int32_t bytes)
{
    std::vector<uint8_t> from(static_cast<size_t>(bytes), 0x5A);
    // Both vectors are filled when constructed, so their memory has already been touched before
    // timing starts.
    std::vector<uint8_t> to(static_cast<size_t>(bytes));
    using Clock = std::chrono::steady_clock;
    int64_t copies = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
        // Sixteen copies run between clock readings to keep the clock's own cost small in the
        // result, even for small blocks.
        for (int i = 0; i < 16; ++i) {
            std::memcpy(to.data(), from.data(), from.size());
            // These two calls keep the compiler from dropping copies whose result is never used.
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        copies += 16;
        now = Clock::now();
    } while (now - start < std::chrono::milliseconds(100));
    return static_cast<double>(copies) * bytes / std::chrono::duration<double>(now - start).count();
}

// Called after the timed loop with the seconds already worked out, so the memcpy measurement made
// here doesn't count against the chunk code. Rates use 1e6 bytes per MB, but doc_KB uses 1024
// bytes.
void Report(benchmark::State& state, int32_t bytes, double seconds)
{
    const double rate = static_cast<double>(state.iterations()) * bytes / seconds;
    const double memcpyRate = MemcpyRate(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.counters["doc_KB"] = bytes / 1024.0;
    state.counters["MB/s"] = rate / 1e6;
    state.counters["memcpy_MB/s"] = memcpyRate / 1e6;
    state.counters["ratio_vs_memcpy"] = rate / memcpyRate;
}

void BM_ChunkWrite(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    const int32_t bytes = DocumentBytes(objects);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state) {
        // A new stream per iteration means that growing its memory from empty and freeing it are
        // part of the measured time.
        V_Stream s(kStreamWriting);
        benchmark::DoNotOptimize(WriteDocument(s, objects));
    }
    Report(state, bytes, std::chrono::duration<double>(Clock::now() - start).count());
}

void BM_ChunkRead(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    V_Stream s(kStreamWriting);
    // The document is built once, outside the timing, and the stream is then switched to reading.
    if (WriteDocument(s, objects) != 0) {
        state.SkipWithError("could not build the document");
        return;
    }
    (void)s.SetMode(kStreamReading);
    int32_t bytes = 0;
    (void)s.GetLength(&bytes);
    std::vector<uint8_t> scratch(1024);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadDocument(s, scratch.data()));
    Report(state, bytes, std::chrono::duration<double>(Clock::now() - start).count());
}

// The baseline on its own line: memcpy of one document's bytes.
void BM_MemcpyDocument(benchmark::State& state)
{
    const int32_t bytes = DocumentBytes(static_cast<int>(state.range(0)));
    std::vector<uint8_t> from(static_cast<size_t>(bytes), 0x5A);
    std::vector<uint8_t> to(static_cast<size_t>(bytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.counters["doc_KB"] = bytes / 1024.0;
}

// 200 objects is about 90 KB, 2000 about 0.9 MB and 8000 about 3.5 MB.
BENCHMARK(BM_MemcpyDocument)->Arg(200)->Arg(2000)->Arg(8000);
// The argument is the object count. All three benchmarks use the same sizes so that their lines
// can be compared.
BENCHMARK(BM_ChunkWrite)->Arg(200)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChunkRead)->Arg(200)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
