// Writing and reading the reference garden in MB/s: its world ('ROOT'), its texture table
// ('TXTB', the pictures included) and both together as a FORM 'VMDL', each beside memcpy
// of the same number of bytes timed in the same run. `ratio_to_memcpy` is memcpy's time
// over ours (1.0 would be memcpy's speed); the document target of 200 MB/s rests on these.
//
// Each figure is the best of alternating runs of memcpy and of the operation, so a busy
// machine slows both alike; reading builds a fresh scene every run (its destruction is not
// timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

constexpr uint32_t kModel = FourCC("VMDL");
constexpr uint32_t kRoot = FourCC("ROOT");

using Bytes = std::vector<uint8_t>;

// What one stored form holds.
enum class Stored { World, Table, Model };

// Writes `what` of the scene in one document pass over `textures`.
int32_t Write(Stored what, V_Scene* scene, V_TextureList* textures, V_Stream& s)
{
    gTextureLibrary->BeginDocument(nullptr, textures);
    int32_t r = 0;
    if (what == Stored::Model) {
        uint32_t type = kModel;
        r = s.BeginChunk(kChunkForm);
        if (r == 0)
            r = s.ReadWriteValue(&type, kValueBig32);
    }
    if (r == 0 && what != Stored::Table) {
        r = s.BeginChunk(kRoot);
        if (r == 0)
            r = scene->root->SerializeWorld(s);
        if (r == 0)
            r = s.EndChunk();
    }
    if (what == Stored::Table) {
        // The world's pass numbers the textures its objects show; alone, number them all.
        for (int32_t i = 0; i < textures->Count(); ++i)
            (void)gTextureLibrary->IdForTexture(textures->Item(i));
    }
    if (r == 0 && what != Stored::World)
        r = gTextureLibrary->SerializeForm(s);
    if (r == 0 && what == Stored::Model)
        r = s.EndChunk();
    gTextureLibrary->EndDocument(nullptr);
    return r;
}

int32_t Read(Stored what, V_Scene* scene, V_TextureList* textures, V_Stream& s)
{
    if (what == Stored::Model) {
        uint32_t type = 0;
        if (s.ReadChunkHeader() != kChunkForm || s.ReadWriteValue(&type, kValueBig32) != 0)
            return -1;
    }
    gTextureLibrary->BeginDocument(nullptr, textures);
    int32_t r = 0;
    if (what != Stored::Table) {
        r = s.ReadChunkHeader() == kRoot ? scene->root->SerializeWorld(s) : -1;
        if (r == 0)
            r = s.EndChunk();
    }
    if (r == 0 && what != Stored::World) {
        r = s.ReadChunkHeader() == kChunkTextureTable ? gTextureLibrary->SerializeTable(s) : -1;
        if (r == 0)
            r = s.EndChunk();
    }
    gTextureLibrary->EndDocument(nullptr);
    if (r == 0 && what == Stored::Model)
        r = s.EndChunk();
    return r;
}

Bytes Contents(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    Bytes bytes(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(0);
    (void)s.ReadWrite(bytes.data(), length);
    return bytes;
}

// The garden, built once, and the bytes of each form.
struct Garden {
    V_DesignWorldFactory* scene = nullptr;
    reference_garden::Garden garden;
    Bytes bytes[3];

    Garden()
    {
        reference_garden::InstallReferenceLayers();
        if (CreateTextureLibrary() != 0)
            std::fprintf(stderr, "no texture library\n");
        scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        if (reference_garden::BuildGarden(scene, garden) != 0)
            std::fprintf(stderr, "the reference garden could not be built\n");
        for (const Stored what : {Stored::World, Stored::Table, Stored::Model}) {
            V_Stream s(kStreamWriting);
            if (Write(what, scene, garden.textures, s) != 0)
                std::fprintf(stderr, "the garden could not be written\n");
            bytes[static_cast<int>(what)] = Contents(s);
        }
        std::fprintf(stderr, "reference garden: %s; world %zu bytes, table %zu bytes, both %zu bytes\n",
                     reference_garden::Describe(garden.counts).c_str(), bytes[0].size(), bytes[1].size(),
                     bytes[2].size());
    }
};

Garden& TheGarden()
{
    static Garden garden;
    return garden;
}

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best seconds of memcpy of `size` bytes and of `op`, run alternately `runs` times.
// `after` tidies up after each run of `op`, untimed.
std::pair<double, double> BestSeconds(size_t size, const std::function<void()>& op,
                                      const std::function<void()>& after, int runs)
{
    Bytes from(size, 1), to(size);
    double base = 1e9, mine = 1e9;
    for (int i = 0; i < runs; ++i) {
        base = std::min(base, Seconds([&] {
                            std::memcpy(to.data(), from.data(), size);
                            benchmark::DoNotOptimize(to.data());
                            benchmark::ClobberMemory();
                        }));
        mine = std::min(mine, Seconds(op));
        after();
    }
    return {base, mine};
}

void Report(benchmark::State& state, size_t size, double base, double mine)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["ratio_to_memcpy"] = base / mine;
    state.counters["memcpy_MB/s"] = static_cast<double>(size) / base / 1e6;
    state.counters["best_MB/s"] = static_cast<double>(size) / mine / 1e6;
}

void BM_Write(benchmark::State& state, Stored what)
{
    Garden& g = TheGarden();
    const size_t size = g.bytes[static_cast<int>(what)].size();
    const auto op = [&] {
        V_Stream s(kStreamWriting);
        if (Write(what, g.scene, g.garden.textures, s) != 0)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(&s);
    };
    const auto [base, mine] = BestSeconds(size, op, [] {}, 9);
    for (auto _ : state)
        op();
    Report(state, size, base, mine);
}

// A fresh design scene and texture list to read into, destroyed by Clear.
struct Target {
    V_DesignWorldFactory* scene = nullptr;
    V_TextureList* textures = nullptr;

    void Make()
    {
        scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        textures = NewObject<V_TextureList>();
        (void)textures->InitList();
    }
    void Clear()
    {
        scene->Destroy();
        while (textures->Count() > 0)
            textures->Item(textures->Count() - 1)->Delete();
        textures->Destroy();
        PlantListSetGroundObject(nullptr);
    }
};

void BM_Read(benchmark::State& state, Stored what)
{
    Garden& g = TheGarden();
    Bytes copy = g.bytes[static_cast<int>(what)];
    V_Stream source(kStreamWriting);
    (void)source.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
    (void)source.SetMode(kStreamReading);
    Target target;
    target.Make();
    const auto op = [&] {
        (void)source.SetPosition(0);
        if (Read(what, target.scene, target.textures, source) != 0)
            state.SkipWithError("read failed");
    };
    const auto after = [&] {
        target.Clear();
        target.Make();
    };
    const auto [base, mine] = BestSeconds(copy.size(), op, after, 9);
    for (auto _ : state) {
        op();
        state.PauseTiming();
        after();
        state.ResumeTiming();
    }
    target.Clear();
    Report(state, copy.size(), base, mine);
}

BENCHMARK_CAPTURE(BM_Write, World, Stored::World)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, World, Stored::World)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, Table, Stored::Table)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, Table, Stored::Table)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, WorldAndTable, Stored::Model)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, WorldAndTable, Stored::Model)->Unit(benchmark::kMillisecond);

}  // namespace
