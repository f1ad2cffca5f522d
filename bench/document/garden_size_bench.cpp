// Gardens of 100, 1,000 and 10,000 plants on beds (built by code, ten plants a bed), read
// from memory, in one run: the reading time per object of each size and the ratio of the
// largest to the smallest (1.0: a garden costs in proportion to its objects; the target is
// at most 1.5), the heap each plant holds once read (at most twice a 100-plant garden's),
// and 1,000 plants with their beds pasted into each garden, timed per object the same way.
//
// A paste here is what the Design pane's paste does to the world: each object of the clip
// is read from its chunk and adopted by the world. Times are the thread's CPU time, best of
// five; making and freeing the documents is not timed, and the reading time of a document
// with the ground alone (preferences, observer, tables) is taken off each reading time.
// BM_StackedGarden below reads a garden pasted onto itself.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "document/scene_document.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/partner_index.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/vector3.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

class SizeDocument : public V_SceneDocument {
public:
    V_Scene* MakeScene() override { return NewObject<V_DesignWorldFactory>(); }
};

double CpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

SizeDocument* NewDocument()
{
    auto* doc = NewObject<SizeDocument>();
    if (doc->Init(nullptr) != 0)
        std::fprintf(stderr, "no document\n");
    return doc;
}

std::vector<uint8_t> Contents(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    std::vector<uint8_t> out(static_cast<size_t>(length));
    (void)s.SetMode(kStreamReading);
    (void)s.ReadWriteAt(out.data(), length, 0);
    return out;
}

// The document of a garden of `plants` plants, as bytes.
std::vector<uint8_t> GardenBytes(int32_t plants)
{
    SizeDocument* doc = NewDocument();
    if (reference_garden::BuildBedsGarden(doc->GetScene(), plants) != 0)
        std::fprintf(stderr, "the garden of %d plants could not be built\n", plants);
    V_Stream s(kStreamWriting);
    if (doc->Serialize(s) != 0)
        std::fprintf(stderr, "the garden of %d plants could not be written\n", plants);
    doc->Destroy();
    return Contents(s);
}

// The world's objects of a garden of `plants` plants as a clip: one 'PRSM' chunk each.
std::vector<uint8_t> ClipBytes(int32_t plants, int32_t& objects)
{
    SizeDocument* doc = NewDocument();
    if (reference_garden::BuildBedsGarden(doc->GetScene(), plants) != 0)
        std::fprintf(stderr, "the clip could not be built\n");
    V_Stream s(kStreamWriting);
    V_Object3D* root = doc->GetRoot();
    objects = 0;
    // The ground stays: only the beds and their plants are pasted.
    for (int32_t i = 1; i < root->ChildCount(); ++i) {
        V_Object3D* o = root->Child(i);
        objects += o->CountObjects(1);
        if (s.BeginChunk(FourCC("PRSM")) != 0 || o->Serialize(s) != 0 || s.EndChunk() != 0)
            std::fprintf(stderr, "the clip could not be written\n");
    }
    doc->Destroy();
    return Contents(s);
}

// Reads the clip's objects, then adopts each into `root`, finding what each meets through
// the indexes the Design pane's paste keeps while it adds, told where the objects go as
// that paste tells them. False on a failed read.
bool Paste(V_Object3D* root, V_Stream& clip)
{
    const V_PartnerIndex near(V_PartnerIndex::Use::Edits);
    (void)clip.SetPosition(0);
    std::vector<V_Object3D*> read;
    for (;;) {
        const uint32_t tag = clip.ReadChunkHeader();
        if (tag == 0)
            break;
        V_Object3D* o = root->scene->CreateRoot();
        o->Init(root->scene);
        const int32_t r = o->Serialize(clip);
        (void)clip.EndChunk();
        if (r != 0) {
            o->Destroy();
            for (V_Object3D* made : read)
                made->Destroy();
            return false;
        }
        read.push_back(o);
    }
    V_PartnerIndex::Focus(read, V_Vector3{});
    for (V_Object3D* o : read)
        root->AddChild(o);
    return true;
}

// `s`, a fresh writing stream, holds `bytes` and is set for reading them.
void Load(V_Stream& s, const std::vector<uint8_t>& bytes)
{
    (void)s.ReadWrite(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    (void)s.SetMode(kStreamReading);
}

// The layers, pipeline and texture library the gardens are built with; false (the run
// skipped) without a texture library.
bool StartScene(benchmark::State& state)
{
    reference_garden::InstallReferenceLayers();
    InitPolygonPipeline();
    if (CreateTextureLibrary() != 0) {
        state.SkipWithError("no texture library");
        return false;
    }
    return true;
}

struct SizeResult {
    int32_t plants = 0;
    int32_t objects = 0;
    double readPerObject = 1e9;   // seconds
    double pastePerObject = 1e9;  // seconds
    double heapPerPlant = 0;      // bytes
    double freePerObject = 1e9;   // seconds: the whole garden destroyed, pasted objects and all
};

void BM_GardenSizes(benchmark::State& state)
{
    if (!StartScene(state))
        return;
    int32_t clipObjects = 0;
    V_Stream clip(kStreamWriting);
    Load(clip, ClipBytes(1000, clipObjects));

    std::vector<SizeResult> results;
    for (auto _ : state) {
        results.clear();
        double empty = 0;
        for (const int32_t plants : {0, 100, 1000, 10000}) {
            SizeResult r;
            r.plants = plants;
            const std::vector<uint8_t> bytes = GardenBytes(plants);
            V_Stream source(kStreamWriting);
            Load(source, bytes);
            double bestRead = 1e9;
            for (int32_t round = 0; round < 5; ++round) {
                SizeDocument* doc = NewDocument();
                (void)source.SetPosition(0);
                const size_t heap = HeapInUse();
                const double t0 = CpuSeconds();
                if (doc->Serialize(source) != 0)
                    state.SkipWithError("read failed");
                bestRead = std::min(bestRead, CpuSeconds() - t0);
                r.heapPerPlant = static_cast<double>(HeapInUse() - heap) / std::max(plants, 1);
                r.objects = doc->GetRoot()->CountObjects(1);
                r.readPerObject = (bestRead - empty) / r.objects;
                const double t1 = CpuSeconds();
                if (!Paste(doc->GetRoot(), clip))
                    state.SkipWithError("paste failed");
                r.pastePerObject = std::min(r.pastePerObject, (CpuSeconds() - t1) / clipObjects);
                const int32_t held = doc->GetRoot()->CountObjects(1);
                const double t2 = CpuSeconds();
                doc->Destroy();
                r.freePerObject = std::min(r.freePerObject, (CpuSeconds() - t2) / held);
            }
            if (plants == 0)
                empty = bestRead;
            else
                results.push_back(r);
        }
    }
    DestroyTextureLibrary();
    ExitPolygonPipeline();

    std::fprintf(stderr, "%8s %8s %14s %15s %15s %14s\n", "plants", "objects", "read us/object", "paste us/object",
                 "heap B/plant", "free us/object");
    double readLo = 1e9, readHi = 0, pasteLo = 1e9, pasteHi = 0;
    for (const SizeResult& r : results) {
        std::fprintf(stderr, "%8d %8d %14.2f %15.2f %15.0f %14.2f\n", r.plants, r.objects, r.readPerObject * 1e6,
                     r.pastePerObject * 1e6, r.heapPerPlant, r.freePerObject * 1e6);
        readLo = std::min(readLo, r.readPerObject);
        readHi = std::max(readHi, r.readPerObject);
        pasteLo = std::min(pasteLo, r.pastePerObject);
        pasteHi = std::max(pasteHi, r.pastePerObject);
    }
    if (results.size() == 3) {
        state.counters["read_ratio"] = readHi / readLo;
        state.counters["paste_ratio"] = pasteHi / pasteLo;
        state.counters["heap_ratio_10000_to_100"] = results[2].heapPerPlant / results[0].heapPerPlant;
        state.counters["read_us_per_object_10000"] = results[2].readPerObject * 1e6;
        state.counters["free_ratio_10000_to_100"] = results[2].freePerObject / results[0].freePerObject;
        std::fprintf(stderr, "free per object, 10,000 over 100 plants %.2f\n",
                     results[2].freePerObject / results[0].freePerObject);
        std::fprintf(stderr,
                     "read per object, largest/smallest %.2f (target <= 1.5); paste of %d objects per object, "
                     "largest/smallest %.2f; heap per plant, 10,000 over 100 plants %.2f (target <= 2)\n",
                     readHi / readLo, clipObjects, pasteHi / pasteLo, results[2].heapPerPlant / results[0].heapPerPlant);
    }
}

BENCHMARK(BM_GardenSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

// A garden pasted onto itself, as a user grows one by pasting without moving the copies:
// the 100-plant garden with 1, 4, 16 and 64 copies of its beds and plants standing in the
// same place. Every copy of an object overlaps the same object of every other copy, so
// the separating planes (one for each pair of overlapping pieces under one owner, which
// the walk view orders pieces by) grow with the square of the copies while the objects
// grow with the copies. Reading then costs in proportion to objects plus planes: printed
// per object and per plane record, with the ratio of the most copies to the fewest (a
// per-plane ratio at or under 1 shows nothing else grows faster).
void BM_StackedGarden(benchmark::State& state)
{
    if (!StartScene(state))
        return;
    int32_t clipObjects = 0;
    V_Stream clip(kStreamWriting);
    Load(clip, ClipBytes(100, clipObjects));

    struct Stacked {
        int32_t copies = 0;
        int32_t objects = 0;
        int64_t planes = 0;
        double read = 1e9;  // seconds, best of five
    };
    std::vector<Stacked> results;
    for (auto _ : state) {
        results.clear();
        for (const int32_t copies : {1, 4, 16, 64}) {
            Stacked r;
            r.copies = copies;
            SizeDocument* made = NewDocument();
            if (reference_garden::BuildBedsGarden(made->GetScene(), 100) != 0)
                state.SkipWithError("the garden could not be built");
            for (int32_t c = 1; c < copies; ++c)
                if (!Paste(made->GetRoot(), clip))
                    state.SkipWithError("paste failed");
            V_Stream written(kStreamWriting);
            if (made->Serialize(written) != 0)
                state.SkipWithError("the stacked garden could not be written");
            made->Destroy();
            const std::vector<uint8_t> bytes = Contents(written);
            V_Stream source(kStreamWriting);
            Load(source, bytes);
            for (int32_t round = 0; round < 5; ++round) {
                SizeDocument* doc = NewDocument();
                (void)source.SetPosition(0);
                const double t0 = CpuSeconds();
                if (doc->Serialize(source) != 0)
                    state.SkipWithError("read failed");
                r.read = std::min(r.read, CpuSeconds() - t0);
                r.objects = doc->GetRoot()->CountObjects(1);
                r.planes = reference_garden::PlaneRecords(doc->GetRoot());
                doc->Destroy();
            }
            results.push_back(r);
        }
    }
    DestroyTextureLibrary();
    ExitPolygonPipeline();

    std::fprintf(stderr, "%8s %8s %14s %14s %15s\n", "copies", "objects", "plane records", "read us/object",
                 "read us/record");
    for (const Stacked& r : results)
        std::fprintf(stderr, "%8d %8d %14lld %14.2f %15.3f\n", r.copies, r.objects, static_cast<long long>(r.planes),
                     r.read / r.objects * 1e6, r.read / static_cast<double>(std::max<int64_t>(r.planes, 1)) * 1e6);
    if (results.size() == 4) {
        const Stacked& lo = results.front();
        const Stacked& hi = results.back();
        const double perObject = (hi.read / hi.objects) / (lo.read / lo.objects);
        const double perRecord = (hi.read / static_cast<double>(hi.planes)) / (lo.read / static_cast<double>(lo.planes));
        state.counters["read_per_object_64_to_1"] = perObject;
        state.counters["read_per_plane_64_to_1"] = perRecord;
        std::fprintf(stderr, "64 copies over 1: plane records per object %.2f, read per object %.2f, read per plane record %.2f\n",
                     (static_cast<double>(hi.planes) / hi.objects) / (static_cast<double>(lo.planes) / lo.objects),
                     perObject, perRecord);
    }
}

BENCHMARK(BM_StackedGarden)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
