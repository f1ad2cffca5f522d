// Large gardens read, settle and write exactly as before the face relations were refreshed
// once a change instead of once an object per neighbour: the sample garden, the planted
// sample and gardens of plants on beds are read as the program reads them, and what their
// faces hold (relations, overlap lists, anchors and hosts, counts) and the bytes written
// again are compared with fingerprints taken from the program before that change.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/layers.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/scene/scene_test_support.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

namespace fs = std::filesystem;
using scene_test::Bytes;
using scene_test::Contents;
using scene_test::ReadStream;

uint64_t Fnv(const void* data, size_t size, uint64_t h = 1469598103934665603ull)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Every face's relations, overlap lists, split, anchor, host, content counts and uncovered
// flags, objects and faces named by their place in the tree.
class RelationDump {
public:
    explicit RelationDump(V_Object3D* root)
    {
        Number(root);
        Dump(root);
    }
    std::string text;
    int32_t faces = 0;
    int32_t links = 0;

private:
    void Number(V_Object3D* o)
    {
        index_[o] = static_cast<int32_t>(index_.size());
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            Number(o->Child(i));
    }
    int32_t At(const V_Object3D* o) const
    {
        const auto found = index_.find(o);
        return o == nullptr ? -1 : found == index_.end() ? -2 : found->second;
    }
    void Link(const V_SurfaceLink& l)
    {
        ++links;
        text += " " + std::to_string(At(l.object)) + ":" + std::to_string(l.surface != nullptr ? l.surface->FaceIndex() : -1);
    }
    void Dump(V_Object3D* o)
    {
        text += "o" + std::to_string(At(o)) + " k" + std::to_string(o->kind) + " p" + std::to_string(At(o->parent)) + "\n";
        for (int32_t f = 0; o->surfaces != nullptr && f < o->surfaces->Count(); ++f) {
            const V_Surface* s = o->surfaces->Item(f);
            if (s == nullptr)
                continue;
            ++faces;
            text += " f" + std::to_string(f) + " h" + std::to_string(At(s->hostObject)) + " a" +
                    std::to_string(At(s->anchorObject)) + " s" + std::to_string(s->overlapSplit) + " u" +
                    std::to_string(s->uncovered[0]) + "," + std::to_string(s->uncovered[1]) + " c";
            for (const int16_t c : s->contentCounts)
                text += std::to_string(c) + ",";
            for (int32_t k = 0; k < 3; ++k) {
                text += " r" + std::to_string(k);
                for (int32_t r = 0; s->relations[k] != nullptr && r < s->relations[k]->Count(); ++r)
                    Link(s->relations[k]->Item(r));
            }
            for (int32_t k = 0; k < 2; ++k) {
                text += " v" + std::to_string(k);
                for (int32_t r = 0; r < s->OverlapCount(k); ++r)
                    Link(s->OverlapAt(k, r));
            }
            text += "\n";
        }
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            Dump(o->Child(i));
    }
    std::unordered_map<const V_Object3D*, int32_t> index_;
};

Bytes FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The world's bytes: the body of the document's 'ROOT' chunk (what goes before it, the
// preferences and the layout, follows settings that other tests in the process change).
Bytes WorldChunk(const Bytes& file)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t length = Get32(file, at + 4);
        if (std::string(reinterpret_cast<const char*>(&file[at]), 4) == "ROOT" && at + 8 + length <= file.size())
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 8 + length + (length & 1);
    }
    return {};
}

Bytes Written(V_DesignDocument* doc)
{
    V_Stream out(kStreamWriting);
    EXPECT_EQ(doc->Serialize(out), 0);
    return Contents(out);
}

class GardenScaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        configHome.Enter("yd_garden_scale_");
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        // Plants find the faces they stand on through the polygon pipeline.
        InitPolygonPipeline();
        ASSERT_EQ(CreateTextureLibrary(), 0);
    }
    void TearDown() override
    {
        for (V_DesignDocument* doc : docs)
            doc->Destroy();
        ExitUndo();
        DestroyTextureLibrary();
        ExitPolygonPipeline();
        InstallDocumentServices(V_DocumentServices{});
        configHome.Leave();
    }
    V_DesignDocument* NewDocument()
    {
        auto* doc = NewObject<V_DesignDocument>();
        EXPECT_EQ(doc->Init(nullptr), 0);
        docs.push_back(doc);
        return doc;
    }
    V_DesignDocument* Read(const Bytes& bytes)
    {
        V_DesignDocument* doc = NewDocument();
        ReadStream s(bytes);
        EXPECT_EQ(doc->Serialize(s), 0);
        return doc;
    }
    ScratchConfigHome configHome;
    std::vector<V_DesignDocument*> docs;
};

struct Fingerprint {
    const char* name;
    int32_t plants;       // a garden of plants on beds; 0 for a sample file
    uint64_t relations;   // of the garden read
    uint64_t written;     // of the world's bytes written again
    int32_t faces;
    int32_t links;
};

// Taken from the program before the refresh was batched (the whole files written then
// matched too, each read in a process of its own).
const Fingerprint kGardens[] = {
    {"garden.rur", 0, 0xf80d35d88577fe44ull, 0x4c94bcc184d36d09ull, 617, 208},
    {"planted.rur", 0, 0xd2c83b706be9ae98ull, 0xf7223ed8024dae4aull, 48, 28},
    {"beds", 1000, 0x85f61d6e46ce3ce8ull, 0xbb1788c02dad12bdull, 1201, 4400},
};

TEST_F(GardenScaleTest, GardensReadWithTheSameFaceRelationsAndWriteTheSameBytes)
{
    for (const Fingerprint& g : kGardens) {
        SCOPED_TRACE(g.name);
        Bytes bytes;
        if (g.plants > 0) {
            // Built on the garden's own layer table, as the sample garden's tool builds.
            reference_garden::InstallReferenceLayers();
            auto* built = NewObject<V_DesignDocument>();
            ASSERT_EQ(built->Init(nullptr), 0);
            const int32_t r = reference_garden::BuildBedsGarden(built->GetScene(), g.plants);
            if (r == 0)
                bytes = Written(built);
            built->Destroy();
            InstallLayerSceneServices();
            ASSERT_EQ(r, 0);
        } else {
            bytes = FileBytes(fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples" / g.name);
        }
        ASSERT_GT(bytes.size(), 1000u);
        V_DesignDocument* doc = Read(bytes);
        const RelationDump dump(doc->GetRoot());
        const Bytes again = WorldChunk(Written(doc));
        ASSERT_FALSE(again.empty());
        const uint64_t relations = Fnv(dump.text.data(), dump.text.size());
        const uint64_t written = Fnv(again.data(), again.size());
        char row[160];
        std::snprintf(row, sizeof row, "{\"%s\", %d, 0x%016llxull, 0x%016llxull, %d, %d}", g.name, g.plants,
                      static_cast<unsigned long long>(relations), static_cast<unsigned long long>(written), dump.faces,
                      dump.links);
        SCOPED_TRACE(row);
        EXPECT_EQ(relations, g.relations);
        EXPECT_EQ(written, g.written);
        EXPECT_EQ(dump.faces, g.faces);
        EXPECT_EQ(dump.links, g.links);
    }
}

// A nest as deep as pasting a garden onto itself makes: boxes each inside the one before,
// all standing on the floor, each floor linked to the one it lies on, and two boxes lying
// one on the other in the innermost. Read with the cover
// tests made together and made at every link, the faces hold the same relations and flags
// and write the same bytes; the read keeps the whole nest.
TEST_F(GardenScaleTest, ADeepNestReadsTheSameWithCoverTestsTogetherOrAtEachLink)
{
    constexpr int32_t kLevels = 60;
    V_DesignDocument* built = NewDocument();
    const V_BoxRecord record{built->GetRoot(), nullptr, built->GetScene(), nullptr};
    for (int32_t i = 0; i < kLevels; ++i) {
        const int32_t side = 600 - 8 * i;
        const int32_t height = 300 - 4 * i;
        V_GardenObject* box = NewGardenBox(record, side, side, height, 0, height / 2, 0, 0x80004000u,
                                           static_cast<uint16_t>(0x1000 + i), 0);
        ASSERT_NE(box, nullptr);
        box->UpdateContainer();
        box->LinkTouchingFaces();
    }
    // In the innermost box, a rug and a mat of its size lying on it: their faces cover each
    // other.
    for (const int32_t z : {2, 6}) {
        V_GardenObject* box = NewGardenBox(record, 20, 20, 4, 0, z, 0, 0x80004000u, 0x1800, 0);
        ASSERT_NE(box, nullptr);
        box->UpdateContainer();
        box->LinkTouchingFaces();
    }
    ASSERT_EQ(built->GetRoot()->LevelsBelow(), kLevels + 1);
    const Bytes bytes = Written(built);
    std::string dumps[2];
    Bytes written[2];
    for (const bool batched : {false, true}) {
        V_CoverBatch::enabled = batched;
        V_DesignDocument* doc = Read(bytes);
        V_CoverBatch::enabled = true;
        EXPECT_EQ(doc->GetRoot()->LevelsBelow(), kLevels + 1);
        const RelationDump dump(doc->GetRoot());
        EXPECT_GE(dump.links, kLevels - 1);
        dumps[batched ? 1 : 0] = dump.text;
        written[batched ? 1 : 0] = WorldChunk(Written(doc));
    }
    EXPECT_NE(dumps[0].find(" u0,"), std::string::npos) << "some face is covered";
    EXPECT_EQ(dumps[0], dumps[1]);
    ASSERT_FALSE(written[0].empty());
    EXPECT_EQ(written[0], written[1]);
}

// A garden pasted onto itself as the Design pane pastes it: every copy of a bed nests in the
// copy before, a rug and a mat lying one on the other on each bed's floor, so each floor's
// overlap list carries the whole nest above it. Built, read, thinned (objects taken out,
// whose blocks leave every list that carried them) and written again, the faces
// hold what the program held before their lists were moved in blocks and searched from
// the end (values recorded from that program).
TEST_F(GardenScaleTest, AStackOfPastedCopiesKeepsItsFaceRelations)
{
    constexpr int32_t kCopies = 40;
    V_DesignDocument* built = NewDocument();
    const V_BoxRecord record{built->GetRoot(), nullptr, built->GetScene(), nullptr};
    for (int32_t i = 0; i < kCopies; ++i) {
        for (const auto& [side, height, z] : {std::array<int32_t, 3>{600, 300, 150}, std::array<int32_t, 3>{20, 4, 2},
                                              std::array<int32_t, 3>{20, 4, 6}}) {
            V_GardenObject* box = NewGardenBox(record, side, side, height, 0, z, 0, 0x80004000u,
                                               static_cast<uint16_t>(0x1000 + side), 0);
            ASSERT_NE(box, nullptr);
            box->UpdateContainer();
            box->LinkTouchingFaces();
        }
    }
    ASSERT_GE(built->GetRoot()->LevelsBelow(), kCopies);
    V_DesignDocument* doc = Read(Written(built));
    const RelationDump read(doc->GetRoot());
    // Ten objects taken out one at a time from the bottom of the nest, each its parent's
    // last; then the bed halfway down, with all it holds.
    const auto deepest = [&] {
        V_Object3D* o = doc->GetRoot();
        while (o->ChildCount() > 0)
            o = o->Child(o->ChildCount() - 1);
        return o;
    };
    const auto takeOut = [](V_Object3D* o) {
        o->parent->RemoveChild(o);
        o->Destroy();
    };
    for (int32_t n = 0; n < 10; ++n)
        takeOut(deepest());
    V_Object3D* half = doc->GetRoot();
    for (int32_t n = 0; n < kCopies / 2 && half->ChildCount() > 0; ++n)
        half = half->Child(0);
    ASSERT_GT(half->ChildCount(), 0);
    takeOut(half);
    const RelationDump thinned(doc->GetRoot());
    const Bytes again = WorldChunk(Written(doc));
    ASSERT_FALSE(again.empty());
    const uint64_t got[3] = {Fnv(read.text.data(), read.text.size()), Fnv(thinned.text.data(), thinned.text.size()),
                             Fnv(again.data(), again.size())};
    char row[160];
    std::snprintf(row, sizeof row, "0x%016llxull, 0x%016llxull, 0x%016llxull; links %d, %d",
                  static_cast<unsigned long long>(got[0]), static_cast<unsigned long long>(got[1]),
                  static_cast<unsigned long long>(got[2]), read.links, thinned.links);
    SCOPED_TRACE(row);
    const uint64_t expected[3] = {0xfed32ab25061af9full, 0x9d01ba6bff040ca2ull, 0x6b8488a0414c3ef6ull};
    EXPECT_EQ(got[0], expected[0]);
    EXPECT_EQ(got[1], expected[1]);
    EXPECT_EQ(got[2], expected[2]);
}

}  // namespace
