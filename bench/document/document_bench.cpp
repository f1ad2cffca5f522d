// Writing and reading whole documents ('FORM' 'VMDL' with preferences, observer, world and
// texture table) through memory and file streams, in MB/s, beside memcpy of the same bytes
// measured in the same run. Two documents: the reference garden, and a large one holding
// the garden's objects repeated until it passes 100 MB. The target is 200 MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/scene_document.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kLargeBytes = 100 << 20;

class BenchDocument : public V_SceneDocument {
public:
    V_Scene* MakeScene() override { return NewObject<V_DesignWorldFactory>(); }
    void UseTextures(V_TextureList* list)
    {
        if (ownsTextures != 0 && textures != nullptr)
            textures->Destroy();
        textures = list;
        ownsTextures = 0;
    }
};

std::vector<uint8_t> Contents(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    std::vector<uint8_t> out(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    if (length > 0)
        (void)s.ReadWriteAt(out.data(), length, 0);
    return out;
}

// A document, its bytes and a file holding them.
struct Fixture {
    BenchDocument* doc = nullptr;
    reference_garden::Garden garden;
    std::vector<uint8_t> bytes;
    std::string path;
};

struct Setting {
    fs::path folder;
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
        Build(garden, 1, "garden.rur");
        // The garden's world read again and again into one root until the file passes 100 MB.
        const int32_t copies = static_cast<int32_t>(kLargeBytes / static_cast<int64_t>(garden.bytes.size())) + 1;
        Build(large, copies, "large.rur");
        std::fprintf(stderr, "reference garden: %s; document %zu bytes; large document %d copies, %zu bytes\n",
                     reference_garden::Describe(garden.garden.counts).c_str(), garden.bytes.size(), copies,
                     large.bytes.size());
    }

    void Build(Fixture& f, int32_t copies, const char* name)
    {
        f.doc = NewObject<BenchDocument>();
        if (f.doc->Init(nullptr) != 0)
            std::fprintf(stderr, "no document\n");
        if (reference_garden::BuildGarden(f.doc->GetScene(), f.garden) != 0)
            std::fprintf(stderr, "the reference garden could not be built\n");
        f.doc->UseTextures(f.garden.textures);
        if (copies > 1) {
            V_Stream world(kStreamWriting);
            gTextureLibrary->BeginDocument(nullptr, f.garden.textures);
            (void)f.doc->GetRoot()->SerializeWorld(world);
            gTextureLibrary->EndDocument(nullptr);
            std::vector<uint8_t> body = Contents(world);
            for (int32_t i = 1; i < copies; ++i) {
                V_Stream again(kStreamWriting);
                (void)again.ReadWrite(body.data(), static_cast<int32_t>(body.size()));
                (void)again.SetMode(kStreamReading);
                (void)again.SetPosition(0);
                gTextureLibrary->BeginDocument(nullptr, f.garden.textures);
                if (f.doc->GetRoot()->SerializeWorld(again) != 0)
                    std::fprintf(stderr, "copy %d of the world failed\n", i);
                gTextureLibrary->EndDocument(nullptr);
            }
        }
        V_Stream s(kStreamWriting);
        if (f.doc->Serialize(s) != 0)
            std::fprintf(stderr, "the document could not be written\n");
        f.bytes = Contents(s);
        f.path = (folder / name).string();
        std::FILE* out = std::fopen(f.path.c_str(), "wb");
        if (out != nullptr) {
            (void)std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
            std::fclose(out);
        }
    }
};

Setting& The()
{
    static Setting setting;
    return setting;
}

Fixture& Pick(const benchmark::State& state) { return state.range(0) == 0 ? The().garden : The().large; }

void SetBytes(benchmark::State& state, const Fixture& f)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.bytes.size()));
    state.SetLabel(state.range(0) == 0 ? "garden" : "large");
}

void BM_Memcpy(benchmark::State& state)
{
    Fixture& f = Pick(state);
    std::vector<uint8_t> copy(f.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, f);
}

void BM_WriteMemory(benchmark::State& state)
{
    Fixture& f = Pick(state);
    for (auto _ : state) {
        V_Stream s(kStreamWriting);
        if (f.doc->Serialize(s) != 0)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(&s);
    }
    SetBytes(state, f);
}

void BM_WriteFile(benchmark::State& state)
{
    Fixture& f = Pick(state);
    for (auto _ : state) {
        auto* file = NewObject<V_FileStream>();
        (void)file->InitFromPath(f.path);
        (void)file->SetMode(kStreamWriting);
        // The safe replacement: written beside the file, synced, renamed over it.
        if (file->Open() != 0 || f.doc->Serialize(*file) != 0 || file->CloseFile() != 0)
            state.SkipWithError("write failed");
        file->Destroy();
    }
    SetBytes(state, f);
}

// Reads into a fresh document each time; making and releasing it is not timed.
template <class Source>
void ReadInto(benchmark::State& state, Fixture& f, Source&& source)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto* doc = NewObject<BenchDocument>();
        (void)doc->Init(nullptr);
        auto* textures = NewObject<V_TextureList>();
        (void)textures->InitList();
        doc->UseTextures(textures);
        state.ResumeTiming();
        if (source(*doc) != 0)
            state.SkipWithError("read failed");
        state.PauseTiming();
        doc->Destroy();
        while (textures->Count() > 0)
            textures->Item(textures->Count() - 1)->Delete();
        textures->Destroy();
        PlantListSetGroundObject(nullptr);
        state.ResumeTiming();
    }
    SetBytes(state, f);
}

void BM_ReadMemory(benchmark::State& state)
{
    Fixture& f = Pick(state);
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
    ReadInto(state, f, [&](BenchDocument& doc) {
        auto* file = NewObject<V_FileStream>();
        (void)file->InitFromPath(f.path);
        int32_t r = file->Open();
        if (r == 0)
            r = doc.Serialize(*file);
        file->Destroy();
        return r;
    });
}

// Range 0: the reference garden; 1: the large document.
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
