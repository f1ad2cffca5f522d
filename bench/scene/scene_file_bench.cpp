// Writing and reading the reference garden's world and texture table (FORM 'VMDL' holding
// 'ROOT' and 'TXTB') in MB/s,
// beside memcpy of the same number of bytes measured in the same run: the floor any
// stored form is held against (the document target of 200 MB/s rests on these).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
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

int32_t WriteModel(V_Scene* scene, V_TextureList* textures, V_Stream& s)
{
    gTextureLibrary->BeginDocument(nullptr, textures);
    uint32_t type = kModel;
    int32_t r = s.BeginChunk(kChunkForm);
    if (r == 0)
        r = s.ReadWriteValue(&type, kValueBig32);
    if (r == 0)
        r = s.BeginChunk(kRoot);
    if (r == 0)
        r = scene->root->SerializeWorld(s);
    if (r == 0)
        r = s.EndChunk();
    if (r == 0)
        r = gTextureLibrary->SerializeForm(s);
    if (r == 0)
        r = s.EndChunk();
    gTextureLibrary->EndDocument(nullptr);
    return r;
}

int32_t ReadModel(V_Scene* scene, V_TextureList* textures, V_Stream& s)
{
    uint32_t type = 0;
    if (s.ReadChunkHeader() != kChunkForm || s.ReadWriteValue(&type, kValueBig32) != 0 || s.ReadChunkHeader() != kRoot)
        return -1;
    gTextureLibrary->BeginDocument(nullptr, textures);
    int32_t r = scene->root->SerializeWorld(s);
    if (r == 0)
        r = s.EndChunk();
    if (r == 0 && s.ReadChunkHeader() == kChunkTextureTable) {
        r = gTextureLibrary->SerializeTable(s);
        if (r == 0)
            r = s.EndChunk();
    }
    gTextureLibrary->EndDocument(nullptr);
    if (r == 0)
        r = s.EndChunk();
    return r;
}

// The garden, built once, and its world's bytes.
struct World {
    V_DesignWorldFactory* scene = nullptr;
    reference_garden::Garden garden;
    std::vector<uint8_t> bytes;

    World()
    {
        reference_garden::InstallReferenceLayers();
        if (CreateTextureLibrary() != 0)
            std::fprintf(stderr, "no texture library\n");
        scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        if (reference_garden::BuildGarden(scene, garden) != 0)
            std::fprintf(stderr, "the reference garden could not be built\n");
        V_Stream s(kStreamWriting);
        (void)WriteModel(scene, garden.textures, s);
        int32_t length = 0;
        (void)s.GetLength(&length);
        bytes.resize(static_cast<size_t>(length));
        (void)s.SetMode(kStreamReading);
        (void)s.SetPosition(0);
        (void)s.ReadWrite(bytes.data(), length);
        std::fprintf(stderr, "reference garden: %s; world %zu bytes\n",
                     reference_garden::Describe(garden.counts).c_str(), bytes.size());
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_MemcpyBaseline(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = TheWorld().bytes;
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemcpyBaseline);

void BM_WriteGardenWorld(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        V_Stream s(kStreamWriting);
        if (WriteModel(world.scene, world.garden.textures, s) != 0)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(&s);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.bytes.size()));
}
BENCHMARK(BM_WriteGardenWorld)->Unit(benchmark::kMillisecond);

void BM_ReadGardenWorld(benchmark::State& state)
{
    World& world = TheWorld();
    V_Stream source(kStreamWriting);
    std::vector<uint8_t> copy = world.bytes;
    (void)source.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
    (void)source.SetMode(kStreamReading);
    for (auto _ : state) {
        (void)source.SetPosition(0);
        auto* scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        auto* textures = NewObject<V_TextureList>();
        (void)textures->InitList();
        if (ReadModel(scene, textures, source) != 0)
            state.SkipWithError("read failed");
        state.PauseTiming();
        scene->Destroy();
        while (textures->Count() > 0)
            textures->Item(textures->Count() - 1)->Delete();
        textures->Destroy();
        PlantListSetGroundObject(nullptr);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(world.bytes.size()));
}
BENCHMARK(BM_ReadGardenWorld)->Unit(benchmark::kMillisecond);

}  // namespace
