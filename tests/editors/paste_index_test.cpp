// A paste finds what its objects meet, hold and lie in through indexes kept while it adds
// them; the garden it leaves must be the one the walk over every object leaves: the same
// separating planes in the same order, the same owners, the same face links and overlap
// lists, and the same bytes written. Each fixture stands in a field of posts, so that the
// root holds enough children for the settling to use its index.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/partner_index.h"
#include "scene/scene_services.h"
#include "scene/shade_tables.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "tests/framework/stream_test_support.h"
#include "tests/scene/scene_test_support.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

using design_testing::ForwardingFrame;

// Objects by their place in the tree (depth first, children in order); what each holds:
// its parent, its pieces' separating planes in list order, and its faces' relations and
// overlap lists.
std::string Dump(V_Object3D* root)
{
    std::unordered_map<const V_Object3D*, int32_t> at;
    std::unordered_map<const V_Piece*, std::string> pieceAt;
    std::vector<V_Object3D*> order;
    const std::function<void(V_Object3D*)> number = [&](V_Object3D* o) {
        at[o] = static_cast<int32_t>(order.size());
        order.push_back(o);
        for (int32_t k = 0; k < o->PieceCount(); ++k)
            pieceAt[o->PieceAt(k)] = std::to_string(at[o]) + "." + std::to_string(k);
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            number(o->Child(i));
    };
    number(root);
    const auto name = [&](const V_Object3D* o) {
        const auto found = at.find(o);
        return o == nullptr ? std::string("-") : found == at.end() ? std::string("?") : std::to_string(found->second);
    };
    const auto link = [&](const V_SurfaceLink& l) {
        return " " + name(l.object) + ":" + std::to_string(l.surface != nullptr ? l.surface->FaceIndex() : -1);
    };
    std::string text;
    for (V_Object3D* o : order) {
        text += "o" + name(o) + " p" + name(o->parent) + "\n";
        for (int32_t k = 0; k < o->PieceCount(); ++k) {
            const V_Piece* piece = o->PieceAt(k);
            text += " planes";
            for (int32_t n = 0; n < piece->SeparatingPlaneCount(); ++n) {
                const V_SeparatingPlane p = piece->separatingPlanes->Item(n);
                const auto found = pieceAt.find(p.other);
                text += " " + (found == pieceAt.end() ? std::string("?") : found->second) + "(" +
                        std::to_string(p.point.x) + "," + std::to_string(p.point.y) + "," + std::to_string(p.point.z) +
                        ";" + std::to_string(p.normal.x) + "," + std::to_string(p.normal.y) + "," +
                        std::to_string(p.normal.z) + ")";
            }
            text += "\n";
        }
        for (int32_t f = 0; o->surfaces != nullptr && f < o->surfaces->Count(); ++f) {
            const V_Surface* s = o->surfaces->Item(f);
            if (s == nullptr)
                continue;
            text += " f" + std::to_string(f) + " h" + name(s->hostObject) + " a" + name(s->anchorObject) + " u" +
                    std::to_string(s->uncovered[0]) + "," + std::to_string(s->uncovered[1]);
            for (int32_t k = 0; k < 3; ++k) {
                text += " r" + std::to_string(k);
                for (int32_t r = 0; s->relations[k] != nullptr && r < s->relations[k]->Count(); ++r)
                    text += link(s->relations[k]->Item(r));
            }
            for (int32_t k = 0; k < 2; ++k) {
                text += " v" + std::to_string(k);
                for (int32_t r = 0; r < s->OverlapCount(k); ++r)
                    text += link(s->OverlapAt(k, r));
            }
            text += "\n";
        }
    }
    return text;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The body of the document's 'ROOT' chunk: the world as written (what goes before it
// follows the windows' places).
std::vector<uint8_t> WorldChunk(const std::vector<uint8_t>& file)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t length = Get32(file, at + 4);
        if (std::string(reinterpret_cast<const char*>(&file[at]), 4) == "ROOT" && at + 8 + length <= file.size())
            return {file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)};
        at += 8 + length + (length & 1);
    }
    return {};
}

// What a fixture does with its garden: it makes objects (Bed) and pastes (Paste).
class Garden;
using Steps = std::function<void(Garden&)>;

struct Outcome {
    std::string dump;
    std::vector<uint8_t> world;
    int32_t objects = 0;
    int64_t builds = 0;  // indexes built during the pastes
};

class Garden {
public:
    // A design in a frame with its Top View, a field of 70 posts along its south edge.
    Garden()
    {
        design_testing::OpenDesignFrame(frame, doc);
        window = design_testing::OpenTopView(doc);
        pane = window != nullptr ? window->Pane() : nullptr;
        root = doc != nullptr ? doc->GetRoot() : nullptr;
        for (int32_t i = 0; i < 70 && pane != nullptr; ++i)
            (void)Bed(-175 + 5 * i, -150, 2, 2, 4);
        (void)BeginUndo(kUndoNone);
    }
    ~Garden()
    {
        if (doc != nullptr)
            doc->Destroy();
        if (frame != nullptr) {
            frame->model = nullptr;
            frame->Destroy();
            frame->Free();
        }
        ExitUndo();
        plat::test::RunUntilIdle();
    }
    Garden(const Garden&) = delete;
    Garden& operator=(const Garden&) = delete;

    // A box of w x d x h whole units centred on (x, y), standing at height z.
    V_GardenObject* Bed(int32_t x, int32_t y, int32_t w, int32_t d, int32_t h, int32_t z = 0)
    {
        V_GardenObject* made = design_testing::StandingBox(doc, window, x, y, w, d, h);
        if (made == nullptr)
            return nullptr;
        if (z != 0) {
            made->Translate(0, 0, IntToFixed(z));
            made->UpdateContainer();
            made->LinkTouchingFaces();
        }
        return made;
    }
    // Copies `objects` and pastes them with the first one's place on the pane's pixel
    // (px, py), `times` times.
    void Paste(const std::vector<V_Object3D*>& objects, int32_t px, int32_t py, int32_t times = 1)
    {
        pane->Select(objects.empty() ? nullptr : objects[0], 1);
        for (size_t i = 1; i < objects.size(); ++i)
            (void)pane->SelectObject(objects[i], 0);
        ASSERT_EQ(pane->ClipCommand(FourCC("COPY"), 0), 0);
        plat::Point screen{px, py};
        plat::ClientToScreen(pane->GetHwnd(), &screen);
        plat::test::MouseMoveTo(screen);
        plat::test::RunUntilIdle();
        const int64_t before = V_PartnerIndex::BuildCount();
        for (int32_t i = 0; i < times; ++i)
            ASSERT_EQ(pane->ClipCommand(FourCC("PAST"), 0), 0);
        builds += V_PartnerIndex::BuildCount() - before;
    }
    Outcome Result()
    {
        Outcome out;
        out.dump = Dump(root);
        out.objects = root->CountObjects(1);
        V_Stream s(kStreamWriting);
        EXPECT_EQ(doc->Serialize(s), 0);
        out.world = WorldChunk(stream_test::ReadAll(s));
        out.builds = builds;
        return out;
    }

    ForwardingFrame* frame = nullptr;
    V_DesignDocument* doc = nullptr;
    V_DesignWindow* window = nullptr;
    V_DesignPane* pane = nullptr;
    V_Object3D* root = nullptr;
    int64_t builds = 0;
};

class PasteIndexTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        configHome.Enter("yd_paste_index_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignDocumentHooks();
        gClipboardStream = &clipboard;
    }
    void TearDown() override
    {
        V_PartnerIndex::enabled = true;
        gClipboardStream = nullptr;
        DestroyTextureLibrary();
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }
    Outcome RunSteps(const Steps& steps, bool indexed)
    {
        V_PartnerIndex::enabled = indexed;
        Garden garden;
        EXPECT_NE(garden.pane, nullptr);
        if (garden.pane == nullptr)
            return {};
        steps(garden);
        V_PartnerIndex::enabled = true;
        return garden.Result();
    }

    ScratchConfigHome configHome;
    V_Stream clipboard{kStreamWriting};
};

struct Fixture {
    const char* name;
    Steps steps;
};

// The pane's pixel over world point (x, y) of the Top View (x across, y up the pane).
plat::Point PixelOf(V_DesignPane* pane, int32_t x, int32_t y)
{
    plat::Point p{-1, -1};
    for (int32_t px = 0; px < 2000 && p.x < 0; ++px)
        if (FixedRound(pane->ScreenToWorld(plat::Point{px, 0}, 1).x) == x)
            p.x = px;
    for (int32_t py = 0; py < 2000 && p.y < 0; ++py)
        if (FixedRound(pane->ScreenToWorld(plat::Point{0, py}, 1).y) == y)
            p.y = py;
    return p;
}

void PasteAt(Garden& g, const std::vector<V_Object3D*>& objects, int32_t x, int32_t y, int32_t times = 1)
{
    const plat::Point p = PixelOf(g.pane, x, y);
    ASSERT_GE(p.x, 0) << "world x " << x << " is not on the pane";
    ASSERT_GE(p.y, 0) << "world y " << y << " is not on the pane";
    g.Paste(objects, p.x, p.y, times);
}

const Fixture kFixtures[] = {
    // Three beds copied and pasted in open ground, away from everything.
    {"far apart",
     [](Garden& g) {
         std::vector<V_Object3D*> beds{g.Bed(-100, 60, 20, 10, 6), g.Bed(-60, 60, 20, 10, 6), g.Bed(-20, 60, 20, 10, 6)};
         PasteAt(g, beds, 40, -60);
     }},
    // Beds pasted across others: their boxes overlap without one holding another.
    {"overlapping",
     [](Garden& g) {
         std::vector<V_Object3D*> beds{g.Bed(-100, 60, 30, 14, 6), g.Bed(-60, 60, 30, 14, 8)};
         (void)g.Bed(10, -40, 30, 14, 10);
         (void)g.Bed(40, -40, 30, 14, 4);
         PasteAt(g, beds, 18, -34);
     }},
    // Beds side by side with plants standing on their tops, pasted so that a pasted bed
    // meets a standing one face to face: face links between the two sets.
    {"touching",
     [](Garden& g) {
         V_GardenObject* a = g.Bed(-100, 60, 20, 20, 6);
         V_GardenObject* b = g.Bed(-80, 60, 20, 20, 6);
         V_GardenObject* p = g.Bed(-100, 60, 4, 4, 12, 6);
         V_GardenObject* q = g.Bed(-80, 60, 4, 4, 12, 6);
         (void)g.Bed(20, 0, 20, 20, 6);
         (void)g.Bed(20, 0, 4, 4, 12, 6);
         PasteAt(g, {a, b, p, q}, 40, 0);
     }},
    // Seedlings pasted into a standing room or pot settle inside it; a room pasted over standing
    // seedlings takes them in; a room holding a seedling pasted twice onto the same spot.
    {"nested",
     [](Garden& g) {
         (void)g.Bed(60, 40, 60, 60, 20);
         V_GardenObject* s1 = g.Bed(-120, 80, 4, 4, 2);
         V_GardenObject* s2 = g.Bed(-110, 80, 4, 4, 2);
         PasteAt(g, {s1, s2}, 55, 35);
         // A pot no wider than a post, so that its reach lies among the posts' by x.
         (void)g.Bed(6, -84, 8, 8, 6);  // where the pointer below snaps to
         PasteAt(g, {s1}, 11, -89);
         (void)g.Bed(-40, -60, 4, 4, 2);
         (void)g.Bed(-30, -55, 4, 4, 2);
         V_GardenObject* room = g.Bed(-100, 20, 40, 40, 20);
         V_GardenObject* seedling = g.Bed(-95, 25, 4, 4, 2);
         PasteAt(g, {room, seedling}, -35, -55, 2);
     }},
    // Rooms and seedlings copied side by side and settled by the paste itself: a seedling
    // pasted after its room lies in it, a room pasted after its seedling takes it in, both
    // among objects the same paste added after the first (which made the indexes).
    {"settling among the pasted",
     [](Garden& g) {
         V_GardenObject* first = g.Bed(-150, 80, 6, 6, 4);
         V_GardenObject* room = g.Bed(-100, 40, 40, 40, 20);
         V_GardenObject* seedling = g.Bed(-95, 45, 4, 4, 2);
         V_GardenObject* room2 = g.Bed(-40, 40, 40, 40, 20);
         V_GardenObject* seedling2 = g.Bed(-35, 45, 4, 4, 2);
         ASSERT_EQ(seedling->parent, g.root);
         PasteAt(g, {first, room, seedling, seedling2, room2}, 20, 60);
     }},
    // Forty pots, then a seedling for each, copied apart and settled by the paste: the
    // later seedlings find their pots among many objects the same paste added.
    {"many settling among the pasted",
     [](Garden& g) {
         std::vector<V_Object3D*> clip;
         for (int32_t i = 0; i < 40; ++i)
             clip.push_back(g.Bed(-170 + 9 * i, 100, 8, 8, 6));
         for (int32_t i = 0; i < 40; ++i)
             clip.push_back(g.Bed(-170 + 9 * i, 100, 2, 2, 2));
         PasteAt(g, clip, -170, 40);
     }},
    // The whole garden, posts and all, pasted onto itself three times: every pasted object
    // meets its twins, and the root's children double and more.
    {"stacked",
     [](Garden& g) {
         (void)g.Bed(0, 0, 30, 30, 6);
         (void)g.Bed(0, 0, 4, 4, 10, 6);
         std::vector<V_Object3D*> all;
         for (int32_t i = 0; i < g.root->ChildCount(); ++i)
             all.push_back(g.root->Child(i));
         PasteAt(g, all, -175, -150, 3);
     }},
    // Rows of posts one above another, a long bed running across them along y, and beds
    // pasted over the rows: what a pasted bed meets, holds or lies in stands in the rows
    // above and below its own as well as beside it, across the index's bands along y.
    {"rows",
     [](Garden& g) {
         for (int32_t row = 0; row < 6; ++row)
             for (int32_t i = 0; i < 12; ++i)
                 (void)g.Bed(-100 + 7 * i + (row % 2) * 3, -20 + 9 * row, 3, 5, 4);
         (void)g.Bed(-40, 10, 3, 80, 5);
         std::vector<V_Object3D*> clip{g.Bed(120, 60, 20, 14, 6), g.Bed(140, 60, 6, 30, 6), g.Bed(160, 60, 2, 2, 2)};
         PasteAt(g, clip, -90, -10);
         PasteAt(g, clip, -70, 16);
     }},
    // Edits between pastes, made outside any paste (an undo, a cut, a move, a recolour),
    // each followed by a paste onto the spot it changed: the indexes one paste keeps for
    // the next must see each change.
    {"edited between pastes",
     [](Garden& g) {
         V_GardenObject* a = g.Bed(-100, 60, 20, 10, 6);
         V_GardenObject* b = g.Bed(-60, 60, 20, 10, 6);
         V_GardenObject* c = g.Bed(20, -40, 30, 14, 10);
         PasteAt(g, {a, b}, 18, -34);  // across c
         ASSERT_EQ(g.pane->ClipCommand(FourCC("UNDO"), 0), 0);
         PasteAt(g, {a, b}, 22, -30);
         g.pane->Select(c, 1);
         ASSERT_EQ(g.pane->ClipCommand(FourCC("CUTT"), 0), 0);
         PasteAt(g, {a}, 20, -40);  // where c stood
         b->Translate(IntToFixed(40), 0, 0);
         b->UpdateContainer();
         b->LinkTouchingFaces();
         PasteAt(g, {a}, -20, 60);  // onto b moved
         a->SetColor(RGB48{0x9000, 0x2000, 0x1000}, kColorWordNone, kSideBoth);
         PasteAt(g, {b}, -100, 60);  // onto a recoloured
     }},
};

}  // namespace

TEST_F(PasteIndexTest, APasteThroughTheIndexesLeavesTheGardenTheWalkLeaves)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const Outcome walked = RunSteps(f.steps, false);
        const Outcome indexed = RunSteps(f.steps, true);
        ASSERT_FALSE(walked.dump.empty());
        EXPECT_EQ(walked.builds, 0) << "the walk builds no index";
        EXPECT_GT(indexed.builds, 0) << "the index was never asked";
        EXPECT_EQ(walked.objects, indexed.objects);
        EXPECT_TRUE(walked.dump == indexed.dump) << "walked:\n" << walked.dump << "\nindexed:\n" << indexed.dump;
        EXPECT_FALSE(walked.world.empty());
        EXPECT_TRUE(walked.world == indexed.world) << walked.world.size() << " bytes walked, " << indexed.world.size()
                                                   << " through the index";
    }
}

// A paste of many objects extends the indexes with each object added: they are built a
// few times for the whole paste, not once an object.
TEST_F(PasteIndexTest, APasteOfManyObjectsBuildsItsIndexesAFewTimes)
{
    const Outcome indexed = RunSteps(kFixtures[6].steps, true);
    const int32_t pasted = 3 * 72;
    EXPECT_GE(indexed.objects, 70 + 2 + pasted);
    EXPECT_GT(indexed.builds, 0);
    EXPECT_LE(indexed.builds, 3 * 4) << "three pastes of " << pasted / 3 << " objects";
}

// A paste takes up the indexes the paste before it kept, when nothing changed between
// them: pasting the garden onto itself a second time builds none.
TEST_F(PasteIndexTest, APasteAfterAPasteBuildsNoIndexAgain)
{
    Garden g;
    ASSERT_NE(g.pane, nullptr);
    (void)g.Bed(0, 0, 30, 30, 6);
    std::vector<V_Object3D*> all;
    for (int32_t i = 0; i < g.root->ChildCount(); ++i)
        all.push_back(g.root->Child(i));
    PasteAt(g, all, -175, -150);
    const int64_t first = g.builds;
    EXPECT_GT(first, 0);
    PasteAt(g, all, -175, -150);
    EXPECT_EQ(g.builds, first) << "the second paste built its indexes again";
}

// A garden just read has its root's indexes made by the read and kept for the first edit:
// moves in edits after it, with a walk frame's move between them, build no index and
// leave the planes and face relations the walk over every object leaves.
TEST_F(PasteIndexTest, AGardenJustReadKeepsItsIndexesForTheFirstEdits)
{
    reference_garden::InstallReferenceLayers();
    std::vector<uint8_t> bytes;
    {
        auto* built = NewObject<V_DesignDocument>();
        ASSERT_EQ(built->Init(nullptr), 0);
        ASSERT_EQ(reference_garden::BuildBedsGarden(built->GetScene(), 100), 0);
        V_Stream s(kStreamWriting);
        ASSERT_EQ(built->Serialize(s), 0);
        bytes = stream_test::ReadAll(s);
        built->Destroy();
    }
    // `o` moved by whole units so that its box's centre lands on `onto`'s.
    const auto moveOnto = [](V_Object3D* o, V_Object3D* onto, int32_t aside) {
        auto* a = dynamic_cast<V_GardenObject*>(o);
        auto* b = dynamic_cast<V_GardenObject*>(onto);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        V_Vector3 a0{}, a1{}, b0{}, b1{};
        a->GetBounds(a0, a1);
        b->GetBounds(b0, b1);
        const Fixed dx = IntToFixed(FixedRound(b0.x / 2 + b1.x / 2) - FixedRound(a0.x / 2 + a1.x / 2) + aside);
        const Fixed dy = IntToFixed(FixedRound(b0.y / 2 + b1.y / 2) - FixedRound(a0.y / 2 + a1.y / 2));
        o->localTransform->Translate(dx, dy, 0);
        o->Update();
    };
    std::string dumps[2];
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "walked");
        V_PartnerIndex::enabled = indexed;
        auto* doc = NewObject<V_DesignDocument>();
        ASSERT_EQ(doc->Init(nullptr), 0);
        const int64_t beforeRead = V_PartnerIndex::BuildCount();
        {
            scene_test::ReadStream s(bytes);
            ASSERT_EQ(doc->Serialize(s), 0);
        }
        const int64_t read = V_PartnerIndex::BuildCount() - beforeRead;
        V_Object3D* root = doc->GetRoot();
        ASSERT_GT(root->ChildCount(), 100);
        const auto child = [root](int32_t i) { return root->Child(i % root->ChildCount()); };
        int64_t edits = -V_PartnerIndex::BuildCount();
        {
            const V_PartnerIndex edit(V_PartnerIndex::Use::Edits);
            moveOnto(child(20), child(57), 0);
            moveOnto(child(33), child(90), 3);
        }
        edits += V_PartnerIndex::BuildCount();
        {
            const V_PartnerIndex frame(V_PartnerIndex::Use::Frame);  // builds its own
            moveOnto(child(71), child(12), 0);
        }
        edits -= V_PartnerIndex::BuildCount();
        {
            const V_PartnerIndex edit(V_PartnerIndex::Use::Edits);
            moveOnto(child(45), child(12), 2);  // onto what the frame moved there
            moveOnto(child(64), child(33), -2);
        }
        edits += V_PartnerIndex::BuildCount();
        if (indexed) {
            EXPECT_EQ(read, 2) << "the read made the root's two indexes";
            EXPECT_EQ(edits, 0) << "an edit after the read built its index again";
        }
        dumps[indexed ? 0 : 1] = Dump(root);
        doc->Destroy();
    }
    V_PartnerIndex::enabled = true;
    InstallLayerSceneServices();
    EXPECT_TRUE(dumps[0] == dumps[1]) << "indexed:\n" << dumps[0] << "\nwalked:\n" << dumps[1];
}

namespace {

// Every face's shading, in tree order: lit colours, shade rows and colours.
std::string Shading(const V_Object3D* o)
{
    std::string text;
    char line[96];
    for (int32_t i = 0; i < o->PieceCount(); ++i) {
        const V_Piece* piece = o->PieceAt(i);
        for (int32_t k = 0; k < piece->PolygonCount(); ++k) {
            const V_PiecePolygon* p = piece->Polygon(k);
            std::snprintf(line, sizeof line, "%04x%04x%04x %04x%04x%04x %d %d %04x%04x%04x\n", p->litColor[0].red,
                          p->litColor[0].green, p->litColor[0].blue, p->litColor[1].red, p->litColor[1].green,
                          p->litColor[1].blue, static_cast<int>(p->shadeEntry[0] - gShadeTables),
                          static_cast<int>(p->shadeEntry[1] - gShadeTables), p->color[1].red, p->color[1].green,
                          p->color[1].blue);
            text += line;
        }
    }
    for (int32_t i = 0; i < o->ChildCount(); ++i)
        text += Shading(o->Child(i));
    return text;
}

}  // namespace

// A room and a seedling pasted onto one spot again and again: each room takes in those
// pasted before it, and a seedling pasted there settles down the chain; the last paste is undone, done again and
// undone. A container taking in what lies within it leaves the faces' shading as it was
// instead of shading them on the way out and again on arrival: the garden, its bytes and
// every face's shading are those of shading on the way, and shading the whole tree afresh
// changes nothing.
TEST_F(PasteIndexTest, RoomsPastedOntoRoomsShadeAsWhenShadedOnEveryMove)
{
    const Steps steps = [](Garden& g) {
        V_GardenObject* room = g.Bed(-100, 20, 40, 40, 20);
        V_GardenObject* seedling = g.Bed(-95, 25, 4, 4, 2);
        room->SetColor(RGB48{0x9000, 0x6000, 0x2000}, kColorWordNone, kSideBoth);
        PasteAt(g, {room, seedling}, -35, -55, 3);
        PasteAt(g, {seedling}, -30, -50, 2);
        for (int32_t i = 0; i < 3; ++i)
            ASSERT_EQ(g.pane->ClipCommand(FourCC("UNDO"), 0), 0);
    };
    struct Run {
        Outcome outcome;
        std::string shading;
        std::string shadedAfresh;
        int64_t shaded = 0;
    };
    const auto run = [&](bool keep) {
        Run r;
        V_Object3D::moveKeepsShading = keep;
        Garden garden;
        EXPECT_NE(garden.pane, nullptr);
        if (garden.pane == nullptr)
            return r;
        const int64_t before = FacesShaded();
        steps(garden);
        r.shaded = FacesShaded() - before;
        V_Object3D::moveKeepsShading = true;
        r.outcome = garden.Result();
        r.shading = Shading(garden.root);
        garden.root->PropagateColors();
        r.shadedAfresh = Shading(garden.root);
        return r;
    };
    const Run twice = run(false);
    const Run kept = run(true);
    ASSERT_FALSE(twice.shading.empty());
    EXPECT_TRUE(kept.outcome.dump == twice.outcome.dump) << "kept:\n" << kept.outcome.dump << "\ntwice:\n"
                                                         << twice.outcome.dump;
    EXPECT_TRUE(kept.outcome.world == twice.outcome.world);
    EXPECT_TRUE(kept.shading == twice.shading);
    EXPECT_TRUE(kept.shading == kept.shadedAfresh);
    EXPECT_LT(kept.shaded, twice.shaded) << "no container took anything in";
}
