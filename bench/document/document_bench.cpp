// Writing and reading whole documents ('FORM' 'VMDL' with preferences, observer, world and
// texture table) through memory and file streams, in MB/s, beside memcpy of the same bytes
// timed in the same run. Two documents: the reference garden, and a large one holding the
// garden's objects repeated until it passes 100 MB. The target is 200 MB/s.
//
// Every iteration times memcpy of the document's bytes and then the operation, both in the
// thread's CPU time (page faults and system calls included), so other programs on a busy
// machine count for neither; `ratio_to_memcpy` is memcpy's best time over the operation's
// (1.0 would be memcpy's speed) and `best_MB/s` the operation's best. Reading goes into a
// fresh document each time; making and destroying it is not timed. The large document
// takes some 30 bytes of memory per byte of file: it is written first, then released
// before it is read back, so only one copy lives at a time.
//
// The large document: world coordinates are 16-bit units and the garden's ground alone is
// 22,800 units wide, so some 180 copies cannot stand side by side; laid over each other
// under one root, every piece would meet its 180 twins and the separating planes between
// them would grow with the square of the copies. Each copy therefore hangs under its own
// small holder box (a shape's children meet only their siblings), which keeps the large
// document what a large garden is to the reader: many objects, each meeting a few
// neighbours. Its bytes are put together from the garden's own chunks, then read once to
// give the large document that the writing benchmarks write.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/scene_document.h"
#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The large document's world passes this; YD_BENCH_LARGE_MB sets another size (profiling).
size_t LargeBytes()
{
    const char* mb = std::getenv("YD_BENCH_LARGE_MB");
    return (mb != nullptr && std::atoi(mb) > 0 ? static_cast<size_t>(std::atoi(mb)) : 100) << 20;
}

class BenchDocument : public V_SceneDocument {
public:
    V_Scene* MakeScene() override { return NewObject<V_DesignWorldFactory>(); }
};

Bytes Contents(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    if (length > 0)
        (void)s.ReadWriteAt(out.data(), length, 0);
    return out;
}

// ---- Chunks of a byte image: tag, 32-bit big-endian length, data padded to even ----------

uint32_t Big32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

struct ChunkAt {
    uint32_t tag;
    size_t start;  // of the header
    size_t data;   // of the data
    size_t end;    // past the pad byte
};

// The chunks laid one after the other in bytes[from, to).
std::vector<ChunkAt> ChunksIn(const Bytes& bytes, size_t from, size_t to)
{
    std::vector<ChunkAt> out;
    while (from + 8 <= to) {
        const uint32_t length = Big32(&bytes[from + 4]);
        const size_t end = from + 8 + length + (length & 1);
        if (end > to)
            break;
        out.push_back(ChunkAt{Big32(&bytes[from]), from, from + 8, end});
        from = end;
    }
    return out;
}

void AppendChunk(Bytes& out, uint32_t tag, const std::vector<std::pair<const uint8_t*, size_t>>& parts)
{
    size_t length = 0;
    for (const auto& part : parts)
        length += part.second;
    const size_t at = out.size();
    out.resize(at + 8);
    PutBig32(&out[at], tag);
    PutBig32(&out[at + 4], static_cast<uint32_t>(length));
    for (const auto& part : parts)
        out.insert(out.end(), part.first, part.first + part.second);
    if ((length & 1) != 0)
        out.push_back(0);
}

// The garden's document with its world's children repeated `copies` times, each copy under
// a holder whose 'PRSM' body is `holder`. Empty when the document is not laid out as
// expected.
Bytes Repeated(const Bytes& garden, const Bytes& holder, int32_t copies)
{
    const std::vector<ChunkAt> top = ChunksIn(garden, 0, garden.size());
    if (top.size() != 1 || top[0].tag != FourCC("FORM"))
        return {};
    const size_t body = top[0].data + 4;  // past the form type
    Bytes out(garden.begin(), garden.begin() + static_cast<std::ptrdiff_t>(body));
    bool found = false;
    for (const ChunkAt& chunk : ChunksIn(garden, body, top[0].end)) {
        if (chunk.tag != FourCC("ROOT")) {
            out.insert(out.end(), garden.begin() + static_cast<std::ptrdiff_t>(chunk.start),
                       garden.begin() + static_cast<std::ptrdiff_t>(chunk.end));
            continue;
        }
        // The world's bytes end where its last chunk does (no pad inside 'ROOT'); the root's
        // own chunks come before its first child.
        const size_t worldEnd = chunk.data + Big32(&garden[chunk.start + 4]);
        size_t children = worldEnd;
        for (const ChunkAt& inner : ChunksIn(garden, chunk.data, chunk.end)) {
            if (inner.tag == FourCC("PRSM") || inner.tag == FourCC("PGRP")) {
                children = inner.start;
                break;
            }
        }
        Bytes world(garden.begin() + static_cast<std::ptrdiff_t>(chunk.data),
                    garden.begin() + static_cast<std::ptrdiff_t>(children));
        for (int32_t i = 0; i < copies; ++i)
            AppendChunk(world, FourCC("PRSM"), {{holder.data(), holder.size()}, {&garden[children], worldEnd - children}});
        AppendChunk(out, FourCC("ROOT"), {{world.data(), world.size()}});
        found = true;
    }
    if (!found)
        return {};
    PutBig32(&out[4], static_cast<uint32_t>(out.size() - 8));
    if ((out.size() & 1) != 0)
        out.push_back(0);
    return out;
}

// ---- The two documents --------------------------------------------------------------------

// A document, its bytes and a file holding them.
struct Fixture {
    BenchDocument* doc = nullptr;
    V_TextureList* textures = nullptr;
    Bytes bytes;
    std::string path;
    const char* label = "";
};

BenchDocument* NewDocument(V_TextureList*& textures)
{
    auto* doc = NewObject<BenchDocument>();
    if (doc->Init(nullptr) != 0)
        std::fprintf(stderr, "no document\n");
    textures = NewObject<V_TextureList>();
    (void)textures->InitList();
    doc->UseTextures(textures);
    return doc;
}

void FreeDocument(BenchDocument* doc, V_TextureList* textures)
{
    doc->Destroy();
    while (textures->Count() > 0)
        textures->Item(textures->Count() - 1)->Delete();
    textures->Destroy();
    PlantListSetGroundObject(nullptr);
}

int32_t ReadFrom(BenchDocument& doc, const std::string& path)
{
    auto* file = NewObject<V_FileStream>();
    (void)file->InitFromPath(path);
    int32_t r = file->Open();
    if (r == 0)
        r = doc.Serialize(*file);
    file->Destroy();
    return r;
}

struct Setting {
    fs::path folder;
    reference_garden::Garden built;
    Fixture garden;
    Fixture large;

    Setting()
    {
        folder = fs::temp_directory_path() / ("yd_bench_document_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        reference_garden::InstallReferenceLayers();
        if (CreateTextureLibrary() != 0)
            std::fprintf(stderr, "no texture library\n");

        garden.label = "garden";
        garden.doc = NewObject<BenchDocument>();
        if (garden.doc->Init(nullptr) != 0)
            std::fprintf(stderr, "no document\n");
        if (reference_garden::BuildGarden(garden.doc->GetScene(), built) != 0)
            std::fprintf(stderr, "the reference garden could not be built\n");
        garden.doc->UseTextures(built.textures);
        garden.bytes = Written(*garden.doc);
        garden.path = Store(garden.bytes, "garden.rur");

        large.label = "large";
        const Bytes holder = HolderBody(*garden.doc);
        const size_t perCopy = Repeated(garden.bytes, holder, 2).size() - Repeated(garden.bytes, holder, 1).size();
        const auto copies = static_cast<int32_t>(LargeBytes() / std::max<size_t>(perCopy, 1)) + 1;
        const Bytes repeated = Repeated(garden.bytes, holder, copies);
        if (repeated.empty())
            std::fprintf(stderr, "the garden's document has no world to repeat\n");
        const std::string repeatedPath = Store(repeated, "repeated.rur");
        large.doc = NewDocument(large.textures);
        const auto t0 = std::chrono::steady_clock::now();
        if (ReadFrom(*large.doc, repeatedPath) != 0)
            std::fprintf(stderr, "the large document could not be read\n");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Written again, the large document is what the reading benchmarks read.
        large.bytes = Written(*large.doc);
        large.path = Store(large.bytes, "large.rur");
        std::fprintf(stderr,
                     "reference garden: %s; document %zu bytes; large document %d copies, %zu bytes "
                     "(put together %zu bytes, read once in %.2f s of wall time)\n",
                     reference_garden::Describe(built.counts).c_str(), garden.bytes.size(), copies,
                     large.bytes.size(), repeated.size(), seconds);
    }

    // The stored documents take a few hundred megabytes: they go with the run.
    ~Setting()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static Bytes Written(BenchDocument& doc)
    {
        V_Stream s(kStreamWriting);
        if (doc.Serialize(s) != 0)
            std::fprintf(stderr, "the document could not be written\n");
        return Contents(s);
    }

    // The 'PRSM' body of a 20-unit box under the ground's corner, holding nothing yet.
    static Bytes HolderBody(BenchDocument& doc)
    {
        V_BoxRecord record;
        record.root = doc.GetRoot();
        record.scene = doc.GetScene();
        V_Object3D* box = NewPlainBox(record, 20, 20, 20, 0, -40, 0, 0x80008000u, 0x8000, 0);
        if (box == nullptr)
            return {};
        V_Stream s(kStreamWriting);
        if (box->Serialize(s) != 0)
            std::fprintf(stderr, "the holder could not be written\n");
        box->Destroy();
        return Contents(s);
    }

    std::string Store(const Bytes& bytes, const char* name) const
    {
        const std::string path = (folder / name).string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            std::fprintf(stderr, "%s could not be stored\n", path.c_str());
        if (out != nullptr)
            std::fclose(out);
        return path;
    }
};

Setting& The()
{
    static Setting setting;
    return setting;
}

Fixture& Pick(const benchmark::State& state) { return state.range(0) == 0 ? The().garden : The().large; }

double ThreadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const std::function<void()>& f)
{
    const double t0 = ThreadSeconds();
    f();
    return ThreadSeconds() - t0;
}

// Each iteration: memcpy of the document's bytes, `before` (untimed), the operation, `after`
// (untimed). Reports the bests side by side.
void Measure(benchmark::State& state, const Fixture& f, const std::function<void()>& before,
             const std::function<void()>& op, const std::function<void()>& after)
{
    const size_t size = f.bytes.size();
    Bytes to(size);
    double base = 1e9, mine = 1e9;
    for (auto _ : state) {
        base = std::min(base, Seconds([&] {
                            std::memcpy(to.data(), f.bytes.data(), size);
                            benchmark::DoNotOptimize(to.data());
                            benchmark::ClobberMemory();
                        }));
        before();
        const double t = Seconds(op);
        after();
        mine = std::min(mine, t);
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.SetLabel(f.label);
    state.counters["ratio_to_memcpy"] = base / mine;
    state.counters["memcpy_MB/s"] = static_cast<double>(size) / base / 1e6;
    state.counters["best_MB/s"] = static_cast<double>(size) / mine / 1e6;
}

void Nothing() {}

void BM_WriteMemory(benchmark::State& state)
{
    Fixture& f = Pick(state);
    if (f.doc == nullptr) {
        state.SkipWithError("the document was released");
        return;
    }
    Measure(state, f, Nothing,
            [&] {
                V_Stream s(kStreamWriting);
                if (f.doc->Serialize(s) != 0)
                    state.SkipWithError("write failed");
                benchmark::DoNotOptimize(&s);
            },
            Nothing);
}

void BM_WriteFile(benchmark::State& state)
{
    Fixture& f = Pick(state);
    if (f.doc == nullptr) {
        state.SkipWithError("the document was released");
        return;
    }
    Measure(state, f, Nothing,
            [&] {
                auto* file = NewObject<V_FileStream>();
                (void)file->InitFromPath(f.path);
                (void)file->SetMode(kStreamWriting);
                // The safe replacement: written beside the file, synced, renamed over it.
                if (file->Open() != 0 || f.doc->Serialize(*file) != 0 || file->CloseFile() != 0)
                    state.SkipWithError("write failed");
                file->Destroy();
            },
            Nothing);
}

// Reads with `source` into a fresh document made and freed outside the timing.
void ReadInto(benchmark::State& state, Fixture& f, const std::function<int32_t(BenchDocument&)>& source)
{
    BenchDocument* doc = nullptr;
    V_TextureList* textures = nullptr;
    Measure(
        state, f, [&] { doc = NewDocument(textures); },
        [&] {
            if (source(*doc) != 0)
                state.SkipWithError("read failed");
        },
        [&] { FreeDocument(doc, textures); });
}

// The large document's world once its writing was measured: reading makes another.
void ReleaseWritten(Fixture& f)
{
    if (&f == &The().large && f.doc != nullptr) {
        FreeDocument(f.doc, f.textures);
        f.doc = nullptr;
    }
}

void BM_ReadMemory(benchmark::State& state)
{
    Fixture& f = Pick(state);
    ReleaseWritten(f);
    V_Stream source(kStreamWriting);
    (void)source.ReadWrite(f.bytes.data(), static_cast<int32_t>(f.bytes.size()));
    (void)source.SetMode(kStreamReading);
    ReadInto(state, f, [&](BenchDocument& doc) {
        (void)source.SetPosition(0);
        return doc.Serialize(source);
    });
}

void BM_ReadFile(benchmark::State& state)
{
    Fixture& f = Pick(state);
    ReleaseWritten(f);
    ReadInto(state, f, [&](BenchDocument& doc) { return ReadFrom(doc, f.path); });
}

// Range 0: the reference garden, best of 9; 1: the large document, once.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Arg(0)->Iterations(9);
}
void Large(benchmark::internal::Benchmark* b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Arg(1)->Iterations(1);
}

BENCHMARK(BM_WriteMemory)->Apply(Sizes);
BENCHMARK(BM_ReadMemory)->Apply(Sizes);
BENCHMARK(BM_WriteFile)->Apply(Sizes);
BENCHMARK(BM_ReadFile)->Apply(Sizes);
BENCHMARK(BM_WriteMemory)->Apply(Large);
BENCHMARK(BM_WriteFile)->Apply(Large);
BENCHMARK(BM_ReadMemory)->Apply(Large);
BENCHMARK(BM_ReadFile)->Apply(Large);

}  // namespace
