// Gardens of 100, 1,000 and 10,000 plants, read from memory into a fresh document and
// opened as the program opens them, in one run, in two arrangements: spread on beds
// (BM_GardenSizes: built by code, ten plants a bed in rows of forty beds) and stacked
// (BM_StackedSizes: one bed with its ten plants pasted onto itself 10, 100 and 1,000 times,
// every copy on the same spot, as a designer's repeated paste without moving leaves them).
// For each size, per object: the read; the walk view's first frame of it (sizing the lists,
// making the render records, turning what turns) at 640x480; a paste into it (the spread
// gardens take the beds and plants of the 100-plant garden in one paste, the stacked ones
// ten more copies of their bed, a paste each); and freeing the garden, read and drawn
// again with nothing pasted. Per plant: the heap the read holds, and what the first frame
// adds. The close (the walk's observer and the document destroyed) in milliseconds, and the
// process's resident memory after the largest garden's first frame. Printed with the
// ratios of 10,000 plants over 100 and their targets: the open (read and first frame) at
// most 1.5 times the CPU per object, memory per plant at most twice, paste and free at most
// 1.5 times per object, and a close of 10,000 plants in under a second.
//
// A paste here does to the world what the Design pane's paste does: each object of the
// clip is read from its chunk, and one undoable add puts them in the world and settles
// each (the object that holds it, the faces it touches), the cover tests made once at its
// end. Times are the thread's CPU time, best of five rounds, each over every size in turn
// (YD_SCALE_ROUNDS sets another count, YD_SCALE_SIZES="100,10000" the sizes); making the
// documents is not timed, and the read and first frame of a document with the ground alone
// (preferences, observer, tables) are taken off each size's. BM_StackedGarden below reads
// a garden pasted onto itself and counts its separating planes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "document/edit_actions.h"
#include "document/scene_document.h"
#include "document/undo.h"
#include "framework/fourcc.h"
#include "framework/global_memory.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/partner_index.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "scene/vector3.h"
#include "tools/reference_garden/reference_garden.h"
#include "tools/walk_harness/walk_harness.h"
#include "views/observer.h"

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

// What the heap holds in use, its blocks of their own mapping too.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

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

// How a paste puts the clip's objects into the world. Settled: as the Design pane's paste
// does, an undoable add that settles each object (its container, the faces it touches, the
// cover tests once at the end); adopted: the world takes them as they were read, unlinked,
// which is enough for building the gardens that are then written and read.
enum class Adopt { Settled, AsRead };

// The objects' undo domain's add (what the Design pane's paste records).
constexpr int32_t kAddObjects = 4;

// The undo groups of the measured pastes, put aside so that the next paste does not drop
// them within its time; dropped before the garden is freed, untimed.
std::vector<V_UndoGroup*> gPasteUndo;

void DropPasteUndo()
{
    for (V_UndoGroup* group : gPasteUndo)
        group->Destroy();
    gPasteUndo.clear();
}

// Reads the clip's objects, then adds each to `root`, finding what each meets through the
// indexes the Design pane's paste keeps while it adds, told where the objects go as that
// paste tells them; each object is first moved `north` units along y. False on a failed
// read or add.
bool Paste(V_Object3D* root, V_Stream& clip, int32_t north = 0, Adopt adopt = Adopt::AsRead)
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
        if (north != 0 && o->localTransform != nullptr) {
            o->localTransform->Translate(0, IntToFixed(north), 0);
            o->Update();
        }
        read.push_back(o);
    }
    if (adopt == Adopt::AsRead) {
        V_PartnerIndex::Focus(read, V_Vector3{});
        for (V_Object3D* o : read)
            root->AddChild(o);
        return true;
    }
    V_UndoGroup* group = BeginUndo(kUndoObjects);
    auto* add = group != nullptr ? dynamic_cast<V_EditAction*>(group->AddAction(kAddObjects)) : nullptr;
    bool targeted = add != nullptr;
    if (add != nullptr)
        add->SetMode(0);
    for (size_t i = 0; targeted && i < read.size(); ++i)
        targeted = group->AddTarget(read[i], root) != nullptr;
    if (!targeted) {
        // Never applied, the group holds none of the objects.
        if (V_UndoGroup* aside = SetUndoAside(); aside != nullptr)
            aside->Destroy();
        for (V_Object3D* o : read)
            o->Destroy();
        return false;
    }
    int32_t applied = 0;
    {
        V_CoverBatch cover;
        V_PartnerIndex::Focus(read, V_Vector3{});
        applied = group->Apply();
    }
    // A failed apply has taken the objects back out and destroyed the group.
    if (applied != 0)
        return false;
    if (V_UndoGroup* aside = SetUndoAside(); aside != nullptr)
        gPasteUndo.push_back(aside);
    return true;
}

// The pastes measured, apart from those that build the gardens: a profiler can be told
// to count this function alone (callgrind --toggle-collect='*MeasuredPaste*').
[[gnu::noinline]] bool MeasuredPaste(V_Object3D* root, V_Stream& clip, int32_t north = 0)
{
    return Paste(root, clip, north, Adopt::Settled);
}

// The frees measured, apart from those of the gardens made to be written: a profiler can be
// told to count this function alone (callgrind --toggle-collect='*MeasuredFree*').
[[gnu::noinline]] void MeasuredFree(V_SceneDocument* doc)
{
    doc->Destroy();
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

// Where the gardens are walked from: the observer stands at eye height 1,000 units south
// of the middle of the root's children but the first (the ground), looking north over them.
void PoseBefore(V_Object3D* root, V_Observer& observer)
{
    V_Vector3 low{IntToFixed(32767), IntToFixed(32767), 0}, high{IntToFixed(-32767), IntToFixed(-32767), 0};
    for (int32_t i = 1; i < root->ChildCount(); ++i) {
        auto* o = dynamic_cast<V_GardenObject*>(root->Child(i));
        if (o == nullptr)
            continue;
        V_Vector3 a{}, b{};
        o->GetBounds(a, b);
        low.x = std::min(low.x, a.x);
        low.y = std::min(low.y, a.y);
        high.x = std::max(high.x, b.x);
    }
    if (low.x > high.x)
        low = high = V_Vector3{};
    const int32_t x = FixedFloor(low.x / 2 + high.x / 2);
    const int32_t y = std::max(FixedFloor(low.y) - 1000, -32000);
    observer.SetPosition(static_cast<int16_t>(x), static_cast<int16_t>(y), 160);
    observer.SetAngles(0, 0, 0);
}

// The pages the process holds in memory, in bytes.
double Resident()
{
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"); f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Writes 64 MB, more than the caches hold, so that what follows finds the garden in memory
// alone whatever its size (YD_SCALE_COLD=1 does so before each paste and close).
void SweepCaches()
{
    static std::vector<uint8_t> sweep(size_t{64} << 20);
    static uint8_t value = 0;
    std::memset(sweep.data(), ++value, sweep.size());
    benchmark::DoNotOptimize(sweep.data());
}

// Objects under `o` (itself included, groups and the root too) that the walk view has
// made its render lists for: they hold more blocks than one never drawn.
int32_t CountDrawn(const V_Object3D& o)
{
    int32_t drawn = o.faceCache != nullptr ? 1 : 0;
    for (int32_t i = 0; i < o.ChildCount(); ++i)
        if (const V_Object3D* child = o.Child(i); child != nullptr)
            drawn += CountDrawn(*child);
    return drawn;
}

// Faces under `o` with a surface of their own: a face another object stands on or
// overlaps has one, with its lists of those objects, its frame and its outline, each a
// block of its own to free.
int32_t CountSurfaces(const V_Object3D& o)
{
    int32_t surfaces = 0;
    for (int32_t i = 0; o.surfaces != nullptr && i < o.surfaces->Count(); ++i)
        surfaces += o.surfaces->Item(i) != nullptr ? 1 : 0;
    for (int32_t i = 0; i < o.ChildCount(); ++i)
        if (const V_Object3D* child = o.Child(i); child != nullptr)
            surfaces += CountSurfaces(*child);
    return surfaces;
}

// The walk view's options, as the program opens it.
constexpr uint32_t kWalkOptions = kOptFill | kOptSeeInto | kOptSeeOut | kOptLinked | kOptTextures;
// The size the walk frame is measured at.
constexpr int32_t kViewWidth = 640;
constexpr int32_t kViewHeight = 480;

// One way of laying out gardens of a given number of plants, and what is pasted into them.
struct Arrangement {
    const char* name;
    std::function<std::vector<uint8_t>(int32_t plants)> garden;  // the document's bytes
    int32_t clipPlants;   // the clip: the beds and plants of a garden of this many plants
    int32_t clipPastes;   // pasted this many times, each a paste of its own
    int32_t apartNorth;   // when not 0, the clip is also pasted this far north, clear of the garden
};

struct SizeResult {
    int32_t plants = 0;
    int32_t objects = 0;
    double readPerObject = 1e9;   // seconds, the empty document's read taken off
    double framePerObject = 1e9;  // seconds, the empty document's first frame taken off
    double heapPerPlant = 0;      // bytes the read holds
    double walkPerPlant = 0;      // bytes the first frame adds (lists, render records), the empty garden's taken off
    double resident = 0;          // bytes the process held after the first frame, at most
    double pastePerObject = 1e9;  // seconds
    double apartPerObject = 1e9;  // seconds, the clip pasted clear of the garden
    double freePerObject = 1e9;   // seconds: the garden as read and drawn destroyed
    double blocksPerObject = 0;   // separate blocks that destroy freed, per object
    double drawnShare = 0;        // of the objects freed, those the walk view had drawn
    double facesRelated = 0;      // faces with a surface of their own (relations, overlaps), per object freed
    double close = 1e9;           // seconds: the walk view's observer and the document destroyed
};

// The sizes to run: YD_SCALE_SIZES ("100,10000") or those given; rounds by YD_SCALE_ROUNDS.
std::vector<int32_t> SizesToRun(std::vector<int32_t> sizes)
{
    if (const char* only = std::getenv("YD_SCALE_SIZES"); only != nullptr && *only != 0) {
        sizes.clear();
        for (const char* p = only; *p != 0;) {
            char* end = nullptr;
            const long n = std::strtol(p, &end, 10);
            if (end == p)
                break;
            if (n > 0)
                sizes.push_back(static_cast<int32_t>(n));
            p = *end == ',' ? end + 1 : end;
        }
    }
    return sizes;
}

int32_t RoundsToRun(int32_t rounds)
{
    const char* given = std::getenv("YD_SCALE_ROUNDS");
    return given != nullptr && std::atoi(given) > 0 ? std::atoi(given) : rounds;
}

// Reads each size's garden `rounds` times into a fresh document (best of each figure), draws
// the walk view's first frame of it, pastes the arrangement's clip and destroys it all;
// prints each size and the ratios of 10,000 plants over 100 against the targets (the whole
// open, read and first frame, at most 1.5 times the CPU per object; memory per plant at most
// twice; paste and free at most 1.5 times per object; closing in under a second).
void MeasureScale(benchmark::State& state, const Arrangement& arrangement, const std::vector<int32_t>& sizes)
{
    walk_harness::Harness harness;
    if (!harness.Start(kViewWidth, kViewHeight, 32)) {
        state.SkipWithError("no headless walk view");
        return;
    }
    reference_garden::InstallReferenceLayers();
    RegisterEditActions();
    int32_t clipObjects = 0;
    V_Stream clip(kStreamWriting);
    Load(clip, ClipBytes(arrangement.clipPlants, clipObjects));
    const int32_t rounds = RoundsToRun(5);
    const char* coldSet = std::getenv("YD_SCALE_COLD");
    const bool cold = coldSet != nullptr && std::atoi(coldSet) != 0;

    // Each size's garden as bytes, the empty one (the ground alone) first; a result each.
    std::vector<int32_t> all{0};
    all.insert(all.end(), sizes.begin(), sizes.end());
    std::vector<std::unique_ptr<V_Stream>> sources;
    std::vector<SizeResult> measured(all.size());
    std::vector<double> bestRead(all.size(), 1e9), bestFrame(all.size(), 1e9), walkHeap(all.size(), 0);
    for (size_t i = 0; i < all.size(); ++i) {
        sources.push_back(std::make_unique<V_Stream>(kStreamWriting));
        Load(*sources.back(), arrangement.garden(all[i]));
        measured[i].plants = all[i];
    }

    // One size after another within each round, so that a spell of load falls on every size.
    const auto measure = [&](size_t i) {
        SizeResult& r = measured[i];
        const int32_t plants = r.plants;
        SizeDocument* doc = NewDocument();
        (void)sources[i]->SetPosition(0);
        const size_t heap = HeapInUse();
        const double t0 = CpuSeconds();
        if (doc->Serialize(*sources[i]) != 0)
            state.SkipWithError("read failed");
        bestRead[i] = std::min(bestRead[i], CpuSeconds() - t0);
        const size_t read = HeapInUse();
        r.heapPerPlant = static_cast<double>(read - heap) / std::max(plants, 1);
        r.objects = doc->GetRoot()->CountObjects(1);

        V_Observer* observer = harness.MakeObserver(doc->GetScene(), kWalkOptions);
        if (observer == nullptr) {
            state.SkipWithError("no observer");
            doc->Destroy();
            return;
        }
        PoseBefore(doc->GetRoot(), *observer);
        const double t1 = CpuSeconds();
        harness.Draw(*observer);
        bestFrame[i] = std::min(bestFrame[i], CpuSeconds() - t1);
        walkHeap[i] = static_cast<double>(HeapInUse() - read);
        r.resident = std::max(r.resident, Resident());

        if (arrangement.apartNorth != 0) {
            if (cold)
                SweepCaches();
            const double t = CpuSeconds();
            if (!MeasuredPaste(doc->GetRoot(), clip, arrangement.apartNorth))
                state.SkipWithError("paste failed");
            r.apartPerObject = std::min(r.apartPerObject, (CpuSeconds() - t) / clipObjects);
        }
        if (cold)
            SweepCaches();
        const double t2 = CpuSeconds();
        for (int32_t k = 0; k < arrangement.clipPastes; ++k)
            if (!MeasuredPaste(doc->GetRoot(), clip))
                state.SkipWithError("paste failed");
        r.pastePerObject = std::min(r.pastePerObject, (CpuSeconds() - t2) / (clipObjects * arrangement.clipPastes));
        DropPasteUndo();
        observer->Destroy();
        doc->Destroy();

        // The free and the close take a garden as the program opens it, read and drawn, with
        // nothing pasted: a clip of a fixed size would be most of the smaller garden and a
        // sliver of the larger, and the two would free unlike objects.
        doc = NewDocument();
        (void)sources[i]->SetPosition(0);
        observer = doc->Serialize(*sources[i]) == 0 ? harness.MakeObserver(doc->GetScene(), kWalkOptions) : nullptr;
        if (observer == nullptr) {
            state.SkipWithError("the garden could not be opened again");
            doc->Destroy();
            return;
        }
        PoseBefore(doc->GetRoot(), *observer);
        harness.Draw(*observer);
        const int32_t held = doc->GetRoot()->CountObjects(1);
        r.drawnShare = static_cast<double>(CountDrawn(*doc->GetRoot())) / held;
        r.facesRelated = static_cast<double>(CountSurfaces(*doc->GetRoot())) / held;
        if (cold)
            SweepCaches();
        const double t3 = CpuSeconds();
        observer->Destroy();
        const int64_t blocksBefore = GlobalMemoryFreedBlocks();
        const double t4 = CpuSeconds();
        MeasuredFree(doc);
        const double t5 = CpuSeconds();
        r.blocksPerObject = static_cast<double>(GlobalMemoryFreedBlocks() - blocksBefore) / held;
        r.freePerObject = std::min(r.freePerObject, (t5 - t4) / held);
        r.close = std::min(r.close, t5 - t3);
    };

    std::vector<SizeResult> results;
    for (auto _ : state) {
        // The process's first frame sets up what every later one reuses: made once before
        // the rounds, with the empty garden, it counts for no size.
        measure(0);
        for (int32_t round = 0; round < rounds; ++round)
            for (size_t i = 0; i < all.size(); ++i)
                measure(i);
        results.clear();
        for (size_t i = 1; i < all.size(); ++i) {
            SizeResult r = measured[i];
            r.readPerObject = (bestRead[i] - bestRead[0]) / r.objects;
            r.framePerObject = (bestFrame[i] - bestFrame[0]) / r.objects;
            r.walkPerPlant = (walkHeap[i] - walkHeap[0]) / r.plants;
            results.push_back(r);
        }
    }

    std::fprintf(stderr, "%s: pasted %d x %d objects%s%s\n", arrangement.name, arrangement.clipPastes, clipObjects,
                 cold ? "; paste and close after the caches are swept" : "",
                 "; the free and close of the garden as read and drawn, nothing pasted");
    std::fprintf(stderr, "%8s %8s %14s %15s %15s %13s %13s %14s %10s\n", "plants", "objects", "read us/object",
                 "frame us/object", "paste us/object", "heap B/plant", "walk B/plant", "free us/object", "close ms");
    double readLo = 1e9, readHi = 0, pasteLo = 1e9, pasteHi = 0;
    const SizeResult* hundred = nullptr;
    const SizeResult* tenThousand = nullptr;
    for (const SizeResult& r : results) {
        std::fprintf(stderr, "%8d %8d %14.2f %15.2f %15.2f %13.0f %13.0f %14.2f %10.1f\n", r.plants, r.objects,
                     r.readPerObject * 1e6, r.framePerObject * 1e6, r.pastePerObject * 1e6, r.heapPerPlant,
                     r.walkPerPlant, r.freePerObject * 1e6, r.close * 1e3);
        readLo = std::min(readLo, r.readPerObject);
        readHi = std::max(readHi, r.readPerObject);
        pasteLo = std::min(pasteLo, r.pastePerObject);
        pasteHi = std::max(pasteHi, r.pastePerObject);
        if (r.plants == 100)
            hundred = &r;
        if (r.plants == 10000)
            tenThousand = &r;
    }
    if (!results.empty())
        std::fprintf(stderr, "the process held %.0f MB after the %d-plant garden's first frame\n",
                     results.back().resident / (1 << 20), results.back().plants);
    if (results.size() > 1) {
        state.counters["read_ratio"] = readHi / readLo;
        state.counters["paste_ratio"] = pasteHi / pasteLo;
    }
    if (hundred != nullptr && tenThousand != nullptr) {
        const SizeResult& a = *hundred;
        const SizeResult& b = *tenThousand;
        const double open = (b.readPerObject + b.framePerObject) / (a.readPerObject + a.framePerObject);
        const double read = b.readPerObject / a.readPerObject;
        const double frame = b.framePerObject / a.framePerObject;
        const double heap = b.heapPerPlant / a.heapPerPlant;
        const double memory = (b.heapPerPlant + b.walkPerPlant) / (a.heapPerPlant + a.walkPerPlant);
        const double paste = b.pastePerObject / a.pastePerObject;
        const double freed = b.freePerObject / a.freePerObject;
        const double apart = b.apartPerObject / a.apartPerObject;
        state.counters["open_ratio_10000_to_100"] = open;
        state.counters["read_ratio_10000_to_100"] = read;
        state.counters["frame_ratio_10000_to_100"] = frame;
        state.counters["heap_ratio_10000_to_100"] = heap;
        state.counters["memory_ratio_10000_to_100"] = memory;
        state.counters["paste_ratio_10000_to_100"] = paste;
        state.counters["free_ratio_10000_to_100"] = freed;
        if (arrangement.apartNorth != 0)
            state.counters["paste_apart_ratio_10000_to_100"] = apart;
        state.counters["close_s_10000"] = b.close;
        state.counters["read_us_per_object_10000"] = b.readPerObject * 1e6;
        std::fprintf(stderr,
                     "%s, 10,000 plants over 100, per object: open %.2f (read %.2f, first frame %.2f; target <= 1.5), "
                     "heap per plant %.2f, with the walk's %.2f (target <= 2), paste %.2f, free %.2f (target <= "
                     "1.5); close of 10,000 plants %.3f s (target < 1)\n",
                     arrangement.name, open, read, frame, heap, memory, paste, freed, b.close);
        // The cost a block, the blocks an object, the share drawn and the related faces show
        // how much of the free ratio is memory and how much the objects freed differ.
        const double perBlockA = a.freePerObject / a.blocksPerObject;
        const double perBlockB = b.freePerObject / b.blocksPerObject;
        state.counters["free_block_ratio_10000_to_100"] = perBlockB / perBlockA;
        std::fprintf(stderr,
                     "free per block: %.0f ns at 100 plants, %.0f at 10,000 (10,000 over 100: %.2f); blocks freed an "
                     "object: %.1f and %.1f (%.2f); drawn: %.0f %% and %.0f %% of the objects freed; faces with a "
                     "surface an object: %.2f and %.2f\n",
                     perBlockA * 1e9, perBlockB * 1e9, perBlockB / perBlockA, a.blocksPerObject, b.blocksPerObject,
                     b.blocksPerObject / a.blocksPerObject, a.drawnShare * 100, b.drawnShare * 100, a.facesRelated,
                     b.facesRelated);
        state.counters["free_blocks_per_object_100"] = a.blocksPerObject;
        state.counters["free_blocks_per_object_10000"] = b.blocksPerObject;
        if (arrangement.apartNorth != 0)
            std::fprintf(stderr,
                         "the clip pasted clear of the garden: %.2f us an object into 100 plants, %.2f into 10,000 "
                         "(10,000 over 100: %.2f; target <= 1.5)\n",
                         a.apartPerObject * 1e6, b.apartPerObject * 1e6, apart);
    }
    harness.Stop();
}

// Gardens of 100, 1,000 and 10,000 plants on beds, ten plants a bed in rows of forty beds;
// the beds and plants of the 100-plant garden pasted into each where they stood in their
// own garden, so that at every size each copy lands on the bed or plant it was copied from
// (the beds of every garden start alike): the same paste meeting the same objects, with a
// garden of 100 or of 10,000 plants around it. They are also pasted 8,000 units north,
// clear of every garden's ground, where they meet only one another. (The Design pane's
// paste in bench/editors lands a clip on bare ground in the smallest garden and on beds
// and plants in the largest.)
void BM_GardenSizes(benchmark::State& state)
{
    const Arrangement beds{"spread on beds", GardenBytes, 100, 1, 8000};
    MeasureScale(state, beds, SizesToRun({100, 1000, 10000}));
}

BENCHMARK(BM_GardenSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The document of `plants` plants stacked: one bed and its ten plants (the 10-plant beds
// garden) pasted onto itself until the garden holds that many, every copy in the same
// place, as a designer's repeated paste leaves them.
std::vector<uint8_t> StackedBytes(int32_t plants)
{
    int32_t unitObjects = 0;
    V_Stream unit(kStreamWriting);
    Load(unit, ClipBytes(10, unitObjects));
    SizeDocument* made = NewDocument();
    if (reference_garden::BuildBedsGarden(made->GetScene(), std::min(plants, 10)) != 0)
        std::fprintf(stderr, "the stacked garden could not be built\n");
    for (int32_t held = 10; held < plants; held += 10)
        if (!Paste(made->GetRoot(), unit))
            std::fprintf(stderr, "the stacked garden could not be pasted\n");
    V_Stream s(kStreamWriting);
    if (made->Serialize(s) != 0)
        std::fprintf(stderr, "the stacked garden could not be written\n");
    made->Destroy();
    return Contents(s);
}

// Gardens of 100, 1,000 and 10,000 plants stacked (10, 100 and 1,000 copies of a bed of
// ten plants on one spot); ten more copies pasted into each, one paste at a time.
void BM_StackedSizes(benchmark::State& state)
{
    const Arrangement stacked{"stacked", StackedBytes, 10, 10, 0};
    MeasureScale(state, stacked, SizesToRun({100, 1000, 10000}));
}

BENCHMARK(BM_StackedSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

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
