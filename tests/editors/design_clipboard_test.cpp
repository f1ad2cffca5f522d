// The Design pane's clipboard in a real design on the headless screen: Copy, Cut, Clear,
// Paste and Duplicate through the program's clipboard stream, Undo of each, the units of a
// pasted clip, gallery drops from a fake drag source, and clips cut short or damaged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "editors/clip_stream.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/drop_source.h"
#include "editors/editors_hooks.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/plan_view.h"
#include "scene/plane.h"
#include "scene/scene_results.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "tests/framework/stream_test_support.h"
#include "views/design_observer.h"

namespace {

namespace fs = std::filesystem;

using design_testing::ForwardingFrame;
using design_testing::kNoRect;

// A gallery row being dragged: its caption and the clip its entry copies.
class FakeDropSource : public V_Pane, public V_DropSource {
public:
    void GetDragCaption(char* text, int32_t capacity) override
    {
        std::snprintf(text, static_cast<size_t>(capacity), "%s", caption.c_str());
    }
    int32_t CopyDraggedEntry(V_Stream& clipboard) override
    {
        ++copies;
        if (fail)
            return -1;
        if (BeginClip(clipboard, FourCC("PRSM")) != 0)
            return -1;
        (void)clipboard.SetMode(kStreamWriting);
        return clipboard.ReadWrite(clip.data(), static_cast<int32_t>(clip.size()));
    }
    std::string caption;
    std::vector<uint8_t> clip;  // the chunks after the type word
    bool fail = false;
    int32_t copies = 0;
};

std::vector<std::string> g_linked;

V_Vector3 Diff(const V_Vector3& a, const V_Vector3& b) { return V_Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }

class DesignClipboardTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_designclip_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        ASSERT_EQ(CreateTextureLibrary(), 0);
        // Objects leaving the world reach the document, as in the program.
        InstallDesignDocumentHooks();
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();
        g_linked.clear();
        gAttachPlantLinkHook = [](const char* name, V_Object3D*) { g_linked.emplace_back(name); };
        plat::test::ResetBeepCount();

        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(frame, doc));
        window = design_testing::OpenTopView(doc);
        ASSERT_NE(window, nullptr);
        pane = window->Pane();
        ASSERT_NE(pane, nullptr);
        root = static_cast<V_GardenObject*>(doc->GetRoot());
        // The floor of the object-defaults box at height 0; the rulers' origin point, by
        // which a first Duplicate moves its copies, 50 units along x.
        V_PrefDefaults* d = doc->GetPreferences()->Defaults();
        for (int32_t i = 0; i < 3; ++i) {
            d->cornerA[i] = IntToFixed(-200);
            d->cornerB[i] = IntToFixed(200);
            d->second[i] = 0;
        }
        d->cornerA[2] = 0;
        d->second[0] = IntToFixed(50);
        bed = Bed(20, 30, 30, 20, 6);
        wall = Bed(-40, -30, 10, 40, 20);
        ASSERT_NE(bed, nullptr);
        ASSERT_NE(wall, nullptr);
        (void)BeginUndo(kUndoNone);
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        frame->model = nullptr;
        ExitUndo();
        gClipboardStream = nullptr;
        clipboard.reset();
        gAttachPlantLinkHook = nullptr;
        DestroyTextureLibrary();
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

    V_GardenObject* Bed(int32_t x, int32_t y, int32_t w, int32_t d, int32_t h)
    {
        return design_testing::StandingBox(doc, window, x, y, w, d, h);
    }
    int32_t Clip(const char (&code)[5]) { return pane->ClipCommand(FourCC(code), 0); }
    void SelectOnly(V_Object3D* o) { pane->Select(o, 1); }
    int32_t Selected() const { return pane->selection != nullptr ? pane->selection->Count() : 0; }
    V_Object3D* SelectedAt(int32_t i) const { return pane->selection->Item(i); }
    int32_t Children() const { return root->ChildCount(); }
    static V_Vector3 PositionOf(const V_Object3D* o)
    {
        V_Vector3 p{};
        o->worldTransform->GetPosition(p);
        return p;
    }
    static V_Vector3 Size(const V_GardenObject* o)
    {
        V_Vector3 a{}, b{};
        o->GetBounds(a, b);
        return V_Vector3{b.x - a.x, b.y - a.y, b.z - a.z};
    }
    static Fixed Lowest(const V_GardenObject* o)
    {
        V_Vector3 a{}, b{};
        o->GetBounds(a, b);
        return a.z;
    }
    std::vector<uint8_t> ClipBytes() const { return stream_test::ReadAll(*clipboard); }
    void LoadClip(const std::vector<uint8_t>& bytes) { stream_test::Rewrite(*clipboard, bytes); }
    // Moves the pointer over the pane: the last pointer point a paste lands on.
    void PointAt(int32_t x, int32_t y)
    {
        plat::test::MouseMoveTo(At(pane, x, y));
        Run();
    }
    V_Point2 WorldAt(int32_t x, int32_t y) const { return pane->ScreenToWorld(plat::Point{x, y}, 1); }
    // A Front View of the design opened beside the Top View: its window, or null.
    V_DesignWindow* OpenFrontView()
    {
        doc->OpenView(kNoRect, 0, 0, gFixedOne, nullptr, kViewFront);
        Run();
        V_DesignWindow* other = nullptr;
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i)); w != nullptr && w != window)
                other = w;
        return other;
    }

    ScratchConfigHome configHome;
    fs::path folder;
    std::unique_ptr<V_Stream> clipboard;
    ForwardingFrame* frame = nullptr;
    V_DesignDocument* doc = nullptr;
    V_DesignWindow* window = nullptr;
    V_DesignPane* pane = nullptr;
    V_GardenObject* root = nullptr;
    V_GardenObject* bed = nullptr;
    V_GardenObject* wall = nullptr;
};

// With nothing selected: Copy writes the type word alone (and Paste greys), Cut, Clear and
// Duplicate answer -1 and record nothing.
TEST_F(DesignClipboardTest, AnEmptySelectionCopiesTheMarkAloneAndRefusesTheRest)
{
    SelectOnly(nullptr);
    EXPECT_EQ(Clip("COPY"), 1);
    EXPECT_EQ(ClipBytes(), (std::vector<uint8_t>{'P', 'R', 'S', 'M'}));
    EXPECT_EQ(window->HasData(*clipboard), 1);
    for (const uint32_t code : {FourCC("CUTT"), FourCC("CLER"), FourCC("DUPL")}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(pane->ClipCommand(static_cast<int32_t>(code), 0), -1);
        EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoNone);
    }
    // A clip with no object pastes nothing and leaves the selection as it was.
    SelectOnly(wall);
    const int32_t before = Children();
    EXPECT_EQ(Clip("PAST"), -1);
    EXPECT_EQ(Children(), before);
    ASSERT_EQ(Selected(), 1);
    EXPECT_EQ(SelectedAt(0), wall);
    EXPECT_EQ(wall->GetHitPart(), kHitBody);
}

// Paste greys and ungreys with the clip's type word, wherever the stream's position stands.
TEST_F(DesignClipboardTest, PasteIsOfferedOnlyForAnObjectsClip)
{
    EXPECT_EQ(window->HasData(*clipboard), 0);
    SelectOnly(bed);
    ASSERT_EQ(Clip("COPY"), 0);
    EXPECT_EQ(window->HasData(*clipboard), 1);
    ASSERT_EQ(Clip("PAST"), 0);
    EXPECT_EQ(window->HasData(*clipboard), 1) << "a paste leaves the clip to paste again";
    ASSERT_EQ(BeginClip(*clipboard, FourCC("FEAT")), 0);
    EXPECT_EQ(window->HasData(*clipboard), 0);
}

// Copy then Paste twice: two copies, each with its first object on the last pointer point
// and its lowest point on the floor; each Paste one step that Undo takes back, the copies
// selected and the original untouched.
TEST_F(DesignClipboardTest, PastingTwicePastesTwoSetsOnThePointerAndTheFloor)
{
    SelectOnly(bed);
    (void)pane->SelectObject(wall, 0);
    ASSERT_EQ(Selected(), 2);
    ASSERT_EQ(Clip("COPY"), 0);
    const int32_t before = Children();
    const V_Vector3 bedSize = Size(bed);
    const V_Vector3 bedHome = PositionOf(bed);
    const V_Vector3 apart = Diff(PositionOf(wall), PositionOf(bed));

    for (int32_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        PointAt(40 + 30 * round, 50);
        const V_Point2 pointer = WorldAt(40 + 30 * round, 50);
        ASSERT_EQ(Clip("PAST"), 0);
        EXPECT_EQ(Children(), before + 2 * round);
        ASSERT_EQ(Selected(), 2);
        auto* first = dynamic_cast<V_GardenObject*>(SelectedAt(0));
        auto* second = dynamic_cast<V_GardenObject*>(SelectedAt(1));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, bed);
        EXPECT_EQ(first->parent, root);
        EXPECT_EQ(first->GetHitPart(), kHitBody);
        EXPECT_EQ(Size(first), bedSize);
        // Snapped to the rulers' grid: within one minor step of the pointer.
        const plat::Point steps = window->GetRulerSteps();
        const V_Vector3 at = PositionOf(first);
        EXPECT_LE(std::abs(at.x - pointer.x), std::max(steps.x, gFixedOne));
        EXPECT_LE(std::abs(at.y - pointer.y), std::max(steps.y, gFixedOne));
        EXPECT_EQ(std::min(Lowest(first), Lowest(second)), 0) << "the set stands on the floor";
        EXPECT_EQ(Diff(PositionOf(second), PositionOf(first)), apart) << "the set keeps its shape";
        EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoObjects);
    }
    EXPECT_EQ(PositionOf(bed), bedHome);

    // Undo takes the second paste away (and the selection with it); Undo again redoes it.
    EXPECT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(Children(), before + 2);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(Children(), before + 4);
    EXPECT_EQ(Selected(), 2);
}

// Two objects, one of which settles inside the other as the paste places them: both are
// selected, and Copy writes the settled one once, inside its container, so Copy then Paste
// gives the same two objects again, and a second Copy a clip of the same size.
TEST_F(DesignClipboardTest, ACopyOfAPasteThatSettledOneObjectInTheOtherPastesTheSameObjects)
{
    V_GardenObject* room = Bed(100, 100, 40, 40, 20);
    V_GardenObject* seedling = Bed(105, 105, 4, 4, 2);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(seedling, nullptr);
    ASSERT_EQ(seedling->parent, root);
    SelectOnly(room);
    (void)pane->SelectObject(seedling, 0);
    ASSERT_EQ(Clip("COPY"), 0);
    const auto countAll = [](const V_Object3D* o, const auto& self) -> int32_t {
        int32_t n = 1;
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            n += self(o->Child(i), self);
        return n;
    };
    std::vector<uint8_t> previous;
    for (int32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int32_t before = countAll(root, countAll);
        // Each round lands apart from the others, so that no copy settles in another.
        PointAt(40 + 90 * (round - 1), 40);
        ASSERT_EQ(Clip("PAST"), 0);
        EXPECT_EQ(countAll(root, countAll), before + 2);
        // The pasted seedling stands inside the pasted room: selected beside it after the
        // first paste, carried by it after a paste of the copy.
        ASSERT_EQ(Selected(), round == 1 ? 2 : 1);
        EXPECT_EQ(countAll(SelectedAt(0), countAll), 2);
        ASSERT_EQ(Clip("COPY"), 0);
        const std::vector<uint8_t> bytes = ClipBytes();
        if (round > 1) {
            EXPECT_EQ(bytes.size(), previous.size()) << "a copy of what pasted writes what it pasted";
        }
        previous = bytes;
    }
}

// A paste tests the faces its objects come to lie on for cover once, when all are in: the
// faces of a pasted rug and the mat of its size lying on it, which cover each other, and
// every other face end with the overlap lists and uncovered flags testing at every link
// leaves.
TEST_F(DesignClipboardTest, APasteLeavesTheCoverFlagsTestingEachLinkLeaves)
{
    V_GardenObject* room = Bed(100, 100, 40, 40, 20);
    V_GardenObject* rug = Bed(105, 105, 20, 20, 2);
    V_GardenObject* mat = Bed(105, 105, 20, 20, 2);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(rug, nullptr);
    ASSERT_NE(mat, nullptr);
    mat->Translate(0, 0, IntToFixed(2));
    SelectOnly(room);
    (void)pane->SelectObject(rug, 0);
    (void)pane->SelectObject(mat, 0);
    ASSERT_EQ(Clip("COPY"), 0);
    // Overlap counts and uncovered flags of every face of the pasted objects.
    const auto faces = [](const V_Object3D* o, const auto& self, std::vector<int32_t>& out) -> void {
        for (int32_t f = 0; f < o->FaceCount(); ++f) {
            const V_Surface* s = o->FindSurface(f);
            if (s == nullptr)
                continue;
            out.insert(out.end(), {f, s->OverlapCount(0), s->OverlapCount(1), s->uncovered[0], s->uncovered[1]});
        }
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            self(o->Child(i), self, out);
    };
    std::vector<int32_t> made[2];
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "each link");
        V_CoverBatch::enabled = batched;
        PointAt(60, 60);
        ASSERT_EQ(Clip("PAST"), 0);
        ASSERT_GE(Selected(), 1);
        const V_Object3D* pasted = SelectedAt(0);
        ASSERT_EQ(pasted->ChildCount(), 2) << "the rug and the mat on it settle in the room";
        std::vector<int32_t>& out = made[batched ? 1 : 0];
        faces(pasted, faces, out);
        // The mat lies on the rug, the same size: the rug's top and the mat's underside cover
        // each other.
        bool covered = false;
        for (size_t i = 0; i + 4 < out.size(); i += 5)
            covered = covered || out[i + 3] == 0;
        EXPECT_TRUE(covered);
        ASSERT_EQ(Clip("UNDO"), 0);
    }
    V_CoverBatch::enabled = true;
    ASSERT_FALSE(made[0].empty());
    EXPECT_EQ(made[0], made[1]);
}

// A paste lands on the pointer snapped to the rulers' grid only while Snap to Grid is on;
// with it off the first object lands on the pointer itself.
TEST_F(DesignClipboardTest, PasteSnapsToTheGridOnlyWithSnapToGrid)
{
    SelectOnly(bed);
    ASSERT_EQ(Clip("COPY"), 0);
    V_PrefEditor* editor = doc->GetPreferences()->Editor();
    ASSERT_NE(editor, nullptr);
    // A pointer point between the grid's lines at any zoom the test runs at.
    PointAt(47, 53);
    const V_Point2 pointer = WorldAt(47, 53);
    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap ? "snap on" : "snap off");
        editor->flags = snap ? editor->flags | kEditorSnapToGrid : editor->flags & ~kEditorSnapToGrid;
        window->SettingsChanged(doc->GetPreferences(), 1);
        ASSERT_EQ(Clip("PAST"), 0);
        ASSERT_EQ(Selected(), 1);
        const V_Vector3 at = PositionOf(SelectedAt(0));
        Fixed origins[3] = {};
        window->GetRulerOrigins(origins);
        const plat::Point steps = window->GetRulerSteps();
        ASSERT_GT(steps.x, 0);
        ASSERT_GT(steps.y, 0);
        ASSERT_NE((pointer.x - origins[0]) % steps.x, 0) << "the pointer lies on a grid line";
        if (snap) {
            EXPECT_EQ((at.x - origins[0]) % steps.x, 0);
            EXPECT_EQ((at.y - origins[1]) % steps.y, 0);
            EXPECT_LE(std::abs(at.x - pointer.x), steps.x);
            EXPECT_LE(std::abs(at.y - pointer.y), steps.y);
        } else {
            EXPECT_EQ(at.x, pointer.x);
            EXPECT_EQ(at.y, pointer.y);
        }
    }
}

// A plain click of the pick-colour tool on an object makes its inside colour the window's,
// as a drag from it does.
TEST_F(DesignClipboardTest, AClickOfThePickColourToolTakesTheObjectsColour)
{
    // A bed under the pane pixel clicked.
    const plat::Point at{60, 50};
    const V_Point2 there = WorldAt(at.x, at.y);
    V_GardenObject* pot = Bed(FixedFloor(there.x), FixedFloor(there.y), 12, 12, 4);
    ASSERT_NE(pot, nullptr);
    pot->SetColor(RGB48{0x4444, 0x5555, 0x6666}, pot->colorWord, kSideBoth);
    window->SetTool(101);
    ASSERT_EQ(window->GetCurrentTool(), 101);
    window->SetCurrentColor(RGB48{0x1111, 0x2222, 0x3333}, nullptr);
    PointAt(at.x, at.y);
    plat::test::MouseDown(At(pane, at.x, at.y));
    Run();
    plat::test::MouseUp(At(pane, at.x, at.y));
    Run();
    const RGB48 now = window->GetCurrentColor();
    EXPECT_EQ(now.red, 0x4444);
    EXPECT_EQ(now.green, 0x5555);
    EXPECT_EQ(now.blue, 0x6666);
    EXPECT_EQ(pane->dragState, kDragIdle);
}

// Cut is Copy then Clear; Undo brings the objects back selected and a second Undo removes
// them again; the clip still pastes them after.
TEST_F(DesignClipboardTest, CutThenUndoAndRedoThenPaste)
{
    SelectOnly(bed);
    const int32_t before = Children();
    ASSERT_EQ(Clip("CUTT"), 0);
    EXPECT_EQ(bed->parent, nullptr);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(bed->parent, root);
    ASSERT_EQ(Selected(), 1);
    EXPECT_EQ(SelectedAt(0), bed);
    EXPECT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(bed->parent, nullptr);
    EXPECT_EQ(Selected(), 0);
    ASSERT_EQ(Clip("PAST"), 0);
    EXPECT_EQ(Children(), before);
}

// The clip carries the table of the textures its objects use, and no other; pasted, the
// copy shows the same texture.
TEST_F(DesignClipboardTest, TheClipCarriesTheTexturesItsObjectsUse)
{
    V_TextureList* list = doc->GetTextureList();
    ASSERT_NE(list, nullptr);
    V_Texture* textures[2] = {NewObject<V_Texture>(), NewObject<V_Texture>()};
    const char* names[2] = {"Flagstone", "Mossbank"};
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(textures[i]->Init(list), 0);
        textures[i]->SetName(names[i]);
    }
    bed->ApplyTexture(textures[0], 1);
    ASSERT_TRUE(bed->outsideTexture == textures[0] || bed->insideTexture == textures[0]);
    SelectOnly(bed);
    ASSERT_EQ(Clip("COPY"), 0);
    const std::vector<uint8_t> bytes = ClipBytes();
    const std::string text(bytes.begin(), bytes.end());
    // The table is the clip's last chunk: one entry, named as the bed's texture.
    const size_t table = text.rfind("TXTB");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(text.find("TXTE", table), text.rfind("TXTE"));
    EXPECT_NE(text.find(names[0], table), std::string::npos);
    EXPECT_EQ(text.find(names[1]), std::string::npos);

    PointAt(100, 60);
    ASSERT_EQ(Clip("PAST"), 0);
    ASSERT_EQ(Selected(), 1);
    const V_Object3D* copy = SelectedAt(0);
    const V_Texture* shown = copy->outsideTexture != nullptr ? copy->outsideTexture : copy->insideTexture;
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->name, names[0]);
}

// A grown plant pasted: the copy's billboard slab is made again across its members, so the
// copy has the size of the plant it was copied from.
TEST_F(DesignClipboardTest, APastedGrownPlantKeepsItsSizeAndSlab)
{
    V_GardenObject* plant = NewGardenObject();
    ASSERT_NE(plant, nullptr);
    plant->Init(doc->GetScene());
    plant->MakeGroup();
    for (V_GardenObject* member : {bed, wall}) {
        root->RemoveChild(member);
        plant->AddChild(member);
    }
    root->AddChild(plant);
    V_Texture* picture = NewObject<V_Texture>();
    ASSERT_EQ(picture->Init(doc->GetTextureList()), 0);
    picture->SetName("Hollyhock");
    plant->SetBillboardTexture(picture);
    plant->AddBillboard();
    // Grown as a plant is: scaled about the ground below its position.
    plant->ScaleAbout(DoubleToFixed(1.8), DoubleToFixed(1.8), DoubleToFixed(2.5), 0, 0, 0);
    const V_Vector3 size = Size(plant);

    SelectOnly(plant);
    ASSERT_EQ(Clip("COPY"), 0);
    PointAt(100, 60);
    ASSERT_EQ(Clip("PAST"), 0);
    ASSERT_EQ(Selected(), 1);
    auto* copy = dynamic_cast<V_GardenObject*>(SelectedAt(0));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, plant);
    V_Box16 members = EmptyBox16();
    V_Object3D* slab = nullptr;
    for (int32_t i = 0; i < copy->ChildCount(); ++i) {
        if (copy->Child(i)->classCode == kClassBillboardSlab)
            slab = copy->Child(i);
        else
            UnionBox16(members, copy->Child(i)->worldBox);
    }
    ASSERT_NE(slab, nullptr);
    for (int k : {0, 2}) {
        EXPECT_NEAR(slab->worldBox.min[k], members.min[k], 1) << "axis " << k;
        EXPECT_NEAR(slab->worldBox.max[k], members.max[k], 1) << "axis " << k;
    }
    const V_Vector3 copied = Size(copy);
    EXPECT_NEAR(FixedToDouble(copied.x), FixedToDouble(size.x), 2.0);
    EXPECT_NEAR(FixedToDouble(copied.y), FixedToDouble(size.y), 2.0);
    EXPECT_NEAR(FixedToDouble(copied.z), FixedToDouble(size.z), 2.0);
    EXPECT_LE(std::abs(Lowest(copy)), gFixedOne) << "the copy stands on the floor";
}

// A clip written in inches without a units record is scaled into the world's units.
TEST_F(DesignClipboardTest, AnInchClipWithoutUnitsIsScaledToTheWorldsUnits)
{
    ASSERT_NE(root->FindUnits(), nullptr);
    root->FindUnits()->Set(1.0);  // the world in metres
    ASSERT_EQ(bed->units, nullptr);
    ASSERT_EQ(BeginClip(*clipboard, FourCC("PRSM")), 0);
    ASSERT_EQ(clipboard->BeginChunk(FourCC("PRSM")), 0);
    ASSERT_EQ(bed->Serialize(*clipboard), 0);
    ASSERT_EQ(clipboard->EndChunk(), 0);
    SelectOnly(nullptr);
    ASSERT_EQ(Clip("PAST"), 0);
    ASSERT_EQ(Selected(), 1);
    const V_Vector3 got = Size(dynamic_cast<V_GardenObject*>(SelectedAt(0)));
    const V_Vector3 was = Size(bed);
    EXPECT_NEAR(FixedToDouble(got.x), FixedToDouble(was.x) * 0.0254, 0.001);
    EXPECT_NEAR(FixedToDouble(got.y), FixedToDouble(was.y) * 0.0254, 0.001);
    EXPECT_NEAR(FixedToDouble(got.z), FixedToDouble(was.z) * 0.0254, 0.001);
}

// Duplicate, move the copy, Duplicate again: the third lies as far from the second as the
// second from the first. A selection of the user's own ends the run.
TEST_F(DesignClipboardTest, DuplicateRepeatsTheStepTheUserMadeFromTheLastSource)
{
    SelectOnly(bed);
    ASSERT_EQ(Clip("DUPL"), 0);
    ASSERT_EQ(Selected(), 1);
    V_Object3D* second = SelectedAt(0);
    EXPECT_NE(second, bed);
    EXPECT_EQ(Diff(PositionOf(second), PositionOf(bed)), (V_Vector3{IntToFixed(50), 0, 0}))
        << "moved by the rulers' origin point";
    EXPECT_EQ(second->parent, root);
    EXPECT_EQ(doc->GetLastDuplicate(), bed);

    second->Translate(IntToFixed(40), IntToFixed(-10), 0);
    ASSERT_EQ(Clip("DUPL"), 0);
    ASSERT_EQ(Selected(), 1);
    V_Object3D* third = SelectedAt(0);
    EXPECT_EQ(Diff(PositionOf(third), PositionOf(second)), Diff(PositionOf(second), PositionOf(bed)));
    EXPECT_EQ(doc->GetLastDuplicate(), second);

    // Undo takes the third away and a second Undo brings it back.
    const int32_t count = Children();
    EXPECT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(Children(), count - 1);
    EXPECT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(Children(), count);

    SelectOnly(third);
    EXPECT_EQ(doc->GetLastDuplicate(), nullptr);
    ASSERT_EQ(Clip("DUPL"), 0);
    EXPECT_EQ(Diff(PositionOf(SelectedAt(0)), PositionOf(third)), (V_Vector3{IntToFixed(50), 0, 0}));
}

// A paste or a Duplicate draws each Design window again only where the new objects, and
// the selection it put aside, lie; the pixels must be those of a whole redraw: the old
// selection's handles gone, outlines crossing the area's edge whole on both sides, the
// selection handles of the new objects at every zoom, in a top and a front view alike.
TEST_F(DesignClipboardTest, EveryPlanAfterAPasteIsWhatAWholeRedrawDraws)
{
    V_DesignWindow* front = OpenFrontView();
    ASSERT_NE(front, nullptr);
    // Side by side, so that neither hides the other's pixels.
    plat::MoveWindow(pane->GetWindow()->GetHwnd(), 0, 0, 620, 520, true);
    plat::MoveWindow(front->Pane()->GetWindow()->GetHwnd(), 640, 0, 620, 520, true);
    Run();
    V_DesignPane* panes[] = {pane, front->Pane()};
    // A neighbour reaching a unit into where the first Duplicate of the bed lands (50 units
    // along x): the redrawn area ends inside it, and its edge there must still be drawn.
    (void)Bed(90, 30, 12, 4, 4);

    struct Case {
        const char* what;
        double zoom;
        const char* command;
        plat::Point pointer;  // where a paste lands, pane pixels
        bool both;            // the wall joins the bed in the selection copied
        // Where the walker stands (whole units): its glyph is drawn inverted, and so must be
        // inverted once over a fresh background where the area meets it, and not at all
        // where the area misses it.
        int32_t walkerX = -300, walkerY = -300;
    };
    const Case cases[] = {
        {"a paste beside its source", 1.0, "PAST", {150, 60}, false},
        {"a paste over the wall, both copied", 1.0, "PAST", {60, 90}, true},
        {"zoomed in: a unit is several pixels", 3.0, "PAST", {120, 80}, false},
        {"zoomed out", 0.5, "PAST", {90, 40}, true},
        {"a Duplicate", 1.0, "DUPL", {0, 0}, false},
        {"a second Duplicate repeats the step", 2.0, "DUPL", {0, 0}, false},
        {"a Duplicate of the bed the walker stands on", 1.0, "DUPL", {0, 0}, false, 35, 40},
        {"a Duplicate beside the walker, its glyph half in the area", 1.0, "DUPL", {0, 0}, false, 58, 40},
        {"a Duplicate away from the walker", 1.0, "DUPL", {0, 0}, false, -20, 80},
    };
    auto* walker = dynamic_cast<V_DesignObserver*>(doc->GetObserver());
    ASSERT_NE(walker, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walker->SetPositionFixed(IntToFixed(c.walkerX), IntToFixed(c.walkerY), IntToFixed(5));
        pane->SetZoom(c.zoom);
        for (V_DesignPane* p : panes)
            p->Refresh();
        SelectOnly(bed);
        if (c.both)
            (void)pane->SelectObject(wall, 0);
        pane->Refresh();
        if (c.pointer.x != 0)
            PointAt(c.pointer.x, c.pointer.y);
        const bool paste = std::strcmp(c.command, "PAST") == 0;
        if (paste) {
            ASSERT_EQ(Clip("COPY"), 0);
        }
        const std::vector<uint32_t> before = GrabPane(pane);
        ASSERT_EQ(Clip(paste ? "PAST" : "DUPL"), 0);
        ASSERT_GT(Selected(), 0);
        const std::vector<uint32_t> drawn[] = {GrabPane(panes[0]), GrabPane(panes[1])};
        EXPECT_NE(drawn[0], before) << "the new objects were drawn";
        for (int32_t k = 0; k < 2; ++k) {
            panes[k]->Refresh();
            const std::vector<uint32_t> whole = GrabPane(panes[k]);
            int32_t differ = 0;
            for (size_t i = 0; i < whole.size() && i < drawn[k].size(); ++i)
                differ += whole[i] != drawn[k][i] ? 1 : 0;
            EXPECT_EQ(drawn[k].size(), whole.size());
            EXPECT_EQ(differ, 0) << (k == 0 ? "top view" : "front view");
        }
    }
}

// The last Duplicate's source is a handle: when it leaves the world it is forgotten, and
// the next Duplicate, after the source was freed, neither follows it nor repeats its step.
TEST_F(DesignClipboardTest, TheLastDuplicateIsForgottenWhenItsObjectLeavesTheWorld)
{
    SelectOnly(bed);
    ASSERT_EQ(Clip("DUPL"), 0);
    V_Object3D* copy = SelectedAt(0);
    copy->Translate(IntToFixed(25), 0, 0);
    ASSERT_EQ(doc->GetLastDuplicate(), bed);

    // The bed goes without the pane: an undo step of some other window.
    V_UndoGroup* group = BeginUndo(kUndoObjects, doc);
    ASSERT_NE(group->AddAction(5), nullptr);
    ASSERT_NE(group->AddTarget(bed, nullptr), nullptr);
    ASSERT_EQ(group->Apply(), 0);
    EXPECT_EQ(doc->GetLastDuplicate(), nullptr);
    (void)BeginUndo(kUndoNone);  // frees the bed

    ASSERT_EQ(Selected(), 1);
    ASSERT_EQ(SelectedAt(0), copy);
    ASSERT_EQ(copy->parent, root);
    ASSERT_EQ(Clip("DUPL"), 0);
    EXPECT_EQ(Diff(PositionOf(SelectedAt(0)), PositionOf(copy)), (V_Vector3{IntToFixed(50), 0, 0}));
}

// Whatever takes an object out of the world takes it out of every Design pane's selection
// too, children of a room that goes included: the step holding them may free them at any
// later time, and a pane still selecting them would draw and delete freed objects.
TEST_F(DesignClipboardTest, ObjectsThatLeaveTheWorldByAnyRouteLeaveEverySelection)
{
    V_DesignWindow* other = OpenFrontView();
    ASSERT_NE(other, nullptr);
    V_DesignPane* otherPane = other->Pane();
    ASSERT_NE(otherPane, nullptr);
    struct Route {
        const char* name;
        bool selectRoom;  // this window's pane selects the room, else the seedling in it
        // Takes the room or the seedling out of the world, through the other window or
        // around both.
        std::function<void(V_GardenObject* room, V_GardenObject* seedling)> remove;
    };
    const Route routes[] = {
        {"another window deletes the room", false,
         [&](V_GardenObject* room, V_GardenObject*) {
             otherPane->Select(room, 1);
             ASSERT_EQ(otherPane->ClipCommand(FourCC("CLER"), 0), 0);
         }},
        {"another window deletes the seedling", false,
         [&](V_GardenObject*, V_GardenObject* seedling) {
             otherPane->Select(seedling, 1);
             ASSERT_EQ(otherPane->ClipCommand(FourCC("CLER"), 0), 0);
         }},
        {"an undo step of another editor takes the room", false,
         [&](V_GardenObject* room, V_GardenObject*) {
             V_UndoGroup* group = BeginUndo(kUndoObjects, doc);
             ASSERT_NE(group->AddAction(5), nullptr);
             ASSERT_NE(group->AddTarget(room, nullptr), nullptr);
             ASSERT_EQ(group->Apply(), 0);
         }},
        {"another window undoes the paste of the room", true,
         [&](V_GardenObject*, V_GardenObject*) { ASSERT_EQ(otherPane->ClipCommand(FourCC("UNDO"), 0), 0); }},
    };
    auto inWorld = [this](const V_Object3D* o) {
        while (o != nullptr && o != root)
            o = o->parent;
        return o == root;
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        // A pasted room (the last undo step) with a seedling inside it.
        V_GardenObject* seedling = Bed(-30, -25, 4, 4, 2);
        ASSERT_NE(seedling, nullptr);
        SelectOnly(wall);
        ASSERT_EQ(Clip("COPY"), 0);
        ASSERT_EQ(Clip("PAST"), 0);
        ASSERT_EQ(Selected(), 1);
        auto* room = dynamic_cast<V_GardenObject*>(SelectedAt(0));
        ASSERT_NE(room, nullptr);
        seedling->MoveToGroup(room);
        ASSERT_EQ(seedling->FindOwner(), room);
        V_GardenObject* chosen = route.selectRoom ? room : seedling;
        SelectOnly(chosen);
        ASSERT_EQ(Selected(), 1);

        route.remove(room, seedling);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(inWorld(chosen));
        EXPECT_EQ(Selected(), 0);
        EXPECT_EQ(otherPane->selection->Count(), 0);

        // The step holding what left goes, and frees it.
        (void)BeginUndo(kUndoNone);
        pane->Draw(kPlanUpdateRedraw);
        EXPECT_EQ(Clip("CLER"), -1);
        EXPECT_EQ(Clip("DUPL"), -1);
    }
}

// A gallery drop pastes the row's entry at the drop point on the floor, and the plant hook
// sees the row's caption for that paste alone: a later Paste links nothing.
TEST_F(DesignClipboardTest, ADropLandsAtThePointAndLinksItsPlantOnce)
{
    SelectOnly(bed);
    ASSERT_EQ(Clip("COPY"), 0);
    std::vector<uint8_t> bytes = ClipBytes();
    auto* source = NewObject<FakeDropSource>();
    source->caption = "Lavender";
    source->clip.assign(bytes.begin() + 4, bytes.end());
    ASSERT_EQ(BeginClip(*clipboard, FourCC("FEAT")), 0);  // whatever was there before

    EXPECT_EQ(pane->AcceptsDrop(source), 1);
    EXPECT_EQ(pane->AcceptsDrop(pane), 0);
    const int32_t before = Children();
    const V_Point2 point = WorldAt(90, 40);
    pane->Drop(90, 40, source);
    EXPECT_EQ(source->copies, 1);
    EXPECT_EQ(plat::test::BeepCount(), 0);
    EXPECT_EQ(Children(), before + 1);
    ASSERT_EQ(Selected(), 1);
    auto* dropped = dynamic_cast<V_GardenObject*>(SelectedAt(0));
    ASSERT_NE(dropped, nullptr);
    const plat::Point steps = window->GetRulerSteps();
    EXPECT_LE(std::abs(PositionOf(dropped).x - point.x), std::max(steps.x, gFixedOne));
    EXPECT_LE(std::abs(PositionOf(dropped).y - point.y), std::max(steps.y, gFixedOne));
    EXPECT_EQ(Lowest(dropped), 0);
    EXPECT_EQ(g_linked, (std::vector<std::string>{"Lavender"}));
    EXPECT_EQ(plat::test::BeepCount(), 0);

    PointAt(20, 90);
    ASSERT_EQ(Clip("PAST"), 0);
    EXPECT_EQ(Children(), before + 2);
    EXPECT_EQ(g_linked.size(), 1u) << "Paste never links plants by name";
    source->Destroy();
}

// A source whose copy fails, or whose clip holds nothing to paste, beeps and changes
// nothing in the garden or the selection.
TEST_F(DesignClipboardTest, AFailedDropBeepsAndChangesNothing)
{
    auto* source = NewObject<FakeDropSource>();
    source->caption = "Rose";
    SelectOnly(wall);
    const int32_t before = Children();
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail);
        plat::test::ResetBeepCount();
        source->fail = fail;
        pane->Drop(50, 50, source);
        EXPECT_EQ(plat::test::BeepCount(), 1);
        EXPECT_EQ(Children(), before);
        ASSERT_EQ(Selected(), 1);
        EXPECT_EQ(SelectedAt(0), wall);
        EXPECT_TRUE(g_linked.empty());
    }
    source->Destroy();
}

// Clips are hostile (libraries write them): cut at every length, or with any byte flipped,
// a paste takes the objects read whole and refuses the rest; with none, the selection
// comes back. The leak checker and ASan watch the objects refused.
TEST_F(DesignClipboardTest, DamagedClipsPasteWholeObjectsOrNone)
{
    V_GardenObject* lid = Bed(60, 60, 8, 8, 2);
    SelectOnly(bed);
    (void)pane->SelectObject(wall, 0);
    (void)pane->SelectObject(lid, 0);
    ASSERT_EQ(Clip("COPY"), 0);
    const std::vector<uint8_t> whole = ClipBytes();
    // Where each object's chunk ends (past its pad byte), to know what a cut leaves whole.
    std::vector<size_t> objectEnds;
    for (size_t at = 4; at + 8 <= whole.size();) {
        const uint32_t tag = (uint32_t{whole[at]} << 24) | (uint32_t{whole[at + 1]} << 16) |
                             (uint32_t{whole[at + 2]} << 8) | whole[at + 3];
        const size_t length = (size_t{whole[at + 4]} << 24) | (size_t{whole[at + 5]} << 16) |
                              (size_t{whole[at + 6]} << 8) | whole[at + 7];
        const size_t end = at + 8 + length;
        if (tag == FourCC("PRSM"))
            objectEnds.push_back(end);
        at = end + (length & 1);
    }
    ASSERT_EQ(objectEnds.size(), 3u);

    const auto pasteAndCheck = [&](const std::vector<uint8_t>& bytes, int32_t expected) {
        LoadClip(bytes);
        SelectOnly(wall);
        const int32_t before = Children();
        const int32_t r = Clip("PAST");
        const int32_t pasted = Children() - before;
        if (expected >= 0) {
            EXPECT_EQ(pasted, expected);
        }
        EXPECT_LE(pasted, 3);
        if (pasted == 0) {
            EXPECT_EQ(r, -1);
            ASSERT_EQ(Selected(), 1);
            EXPECT_EQ(SelectedAt(0), wall);
            return;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(Selected(), pasted);
        for (int32_t i = 0; i < Selected(); ++i)
            EXPECT_NE(SelectedAt(i)->HasValidGeometry(), 0);
        // Undo takes them out, and the next step frees them.
        EXPECT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(Children(), before);
        (void)BeginUndo(kUndoNone);
    };

    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        int32_t whole_objects = 0;
        for (const size_t end : objectEnds)
            whole_objects += end <= cut ? 1 : 0;
        pasteAndCheck(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                      whole_objects);
        if (HasFatalFailure())
            return;
    }
    for (size_t at = 0; at < whole.size(); ++at) {
        SCOPED_TRACE("flipped at " + std::to_string(at));
        std::vector<uint8_t> bytes = whole;
        bytes[at] ^= 0xFF;
        pasteAndCheck(bytes, -1);
        if (HasFatalFailure())
            return;
    }
}


// Every object in the tree under `o`, `o` counted.
int32_t CountTree(const V_Object3D* o)
{
    int32_t n = 1;
    for (int32_t i = 0; i < o->ChildCount(); ++i)
        n += CountTree(o->Child(i));
    return n;
}

// Whether `o` lies in the tree under `root`. Pointers are compared, never followed.
bool InWorld(const V_Object3D* root, const V_Object3D* o)
{
    if (root == o)
        return true;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        if (InWorld(root->Child(i), o))
            return true;
    return false;
}

// A pasted, duplicated or dropped room comes with what it holds: a seedling inside it and a
// lamp that lies apart (settling moves the lamp out beside the room). Undo takes all three
// away, wherever settling put them; Undo again brings all three back.
TEST_F(DesignClipboardTest, UndoOfAPasteDuplicateOrDropTakesAwayEverythingItAdded)
{
    V_GardenObject* room = Bed(100, 100, 40, 40, 20);
    V_GardenObject* seedling = Bed(105, 105, 4, 4, 2);
    V_GardenObject* lamp = Bed(100, 160, 4, 4, 8);
    ASSERT_NE(lamp, nullptr);
    for (V_GardenObject* held : {seedling, lamp}) {
        root->RemoveChild(held);
        room->AddChild(held);
    }
    ASSERT_EQ(CountTree(room), 3);
    SelectOnly(room);
    ASSERT_EQ(Clip("COPY"), 0);
    const std::vector<uint8_t> bytes = ClipBytes();

    auto* source = NewObject<FakeDropSource>();
    source->caption = "Room";
    source->clip.assign(bytes.begin() + 4, bytes.end());
    const struct {
        const char* how;
        std::function<int32_t()> add;
    } ways[] = {
        {"paste", [&] {
             PointAt(40, 40);
             return Clip("PAST");
         }},
        {"duplicate", [&] {
             SelectOnly(room);
             return Clip("DUPL");
         }},
        {"drop", [&] {
             pane->Drop(40, 120, source);
             return plat::test::BeepCount() == 0 ? 0 : -1;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        LoadClip(bytes);
        const int32_t before = CountTree(root);
        ASSERT_EQ(way.add(), 0);
        ASSERT_EQ(CountTree(root), before + 3);
        ASSERT_GE(Selected(), 1);
        std::vector<V_Object3D*> added;
        const auto collect = [&](V_Object3D* o, const auto& self) -> void {
            added.push_back(o);
            for (int32_t i = 0; i < o->ChildCount(); ++i)
                self(o->Child(i), self);
        };
        for (int32_t i = 0; i < Selected(); ++i)
            collect(SelectedAt(i), collect);
        // The lamp was moved out beside the pasted room: it is no longer inside it.
        EXPECT_EQ(added.size(), 2u);

        ASSERT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(CountTree(root), before) << "Undo left objects of the step in the garden";
        for (const V_Object3D* o : added)
            EXPECT_FALSE(InWorld(root, o));
        EXPECT_EQ(Selected(), 0);

        ASSERT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(CountTree(root), before + 3) << "Redo did not bring all of it back";
        for (const V_Object3D* o : added)
            EXPECT_TRUE(InWorld(root, o));
        ASSERT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(CountTree(root), before);
        (void)BeginUndo(kUndoNone);
    }
    source->Destroy();
}

// A pasted or duplicated room that lands around objects of the garden takes them in as it
// settles; Undo gives them back to the garden (it takes away only what it added), and Redo
// takes them in again.
TEST_F(DesignClipboardTest, UndoOfAPasteGivesBackWhatTheAddedObjectsTookIn)
{
    V_GardenObject* room = Bed(100, 100, 40, 40, 20);
    ASSERT_NE(room, nullptr);
    for (const char* how : {"DUPL", "PAST"}) {
        SCOPED_TRACE(how);
        const bool paste = std::string(how) == "PAST";
        // A Duplicate lands 50 units along x (the rulers' origin point); a paste on the
        // pointer.
        const V_Point2 pointer = WorldAt(90, 40);
        V_GardenObject* stone =
            paste ? Bed(FixedRound(pointer.x), FixedRound(pointer.y), 4, 4, 2) : Bed(150, 100, 4, 4, 2);
        ASSERT_NE(stone, nullptr);
        ASSERT_EQ(stone->parent, root);
        const int32_t before = CountTree(root);
        SelectOnly(room);
        if (paste) {
            ASSERT_EQ(Clip("COPY"), 0);
            PointAt(90, 40);
        }
        ASSERT_EQ(paste ? Clip("PAST") : Clip("DUPL"), 0);
        ASSERT_EQ(Selected(), 1);
        V_Object3D* copy = SelectedAt(0);
        ASSERT_EQ(stone->parent, copy) << "the stone inside the new room is taken in";
        ASSERT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(stone->parent, root) << "Undo took away a stone that was the garden's";
        EXPECT_EQ(CountTree(root), before);
        ASSERT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(stone->parent, copy);
        EXPECT_EQ(CountTree(root), before + 1);
        ASSERT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(stone->parent, root);
        SelectOnly(stone);
        ASSERT_EQ(Clip("CLER"), 0);
        (void)BeginUndo(kUndoNone);
    }
}

// A clip holding an object with more levels below it than fit under the world root (a
// file holds 256 in all) is refused whole, by Paste and by a drop: the garden, the
// selection and the step Undo takes back stay as they were. One level fewer pastes, and
// the garden still saves.
TEST_F(DesignClipboardTest, AClipTooDeepForTheWorldIsRefusedWholeAndUndoStays)
{
    for (const int32_t levels : {kMaxChildDepth - 1, kMaxChildDepth}) {
        SCOPED_TRACE(levels);
        // A chain of boxes, each inside the one before, to copy (a garden could not save
        // it in its world).
        V_GardenObject* top = Bed(-100, 100, 4 + 2 * levels, 4 + 2 * levels, 4 + 2 * levels);
        V_Object3D* last = top;
        for (int32_t i = 1; i <= levels; ++i) {
            const int32_t side = 4 + 2 * (levels - i);
            V_GardenObject* next = Bed(-100, 100, side, side, side);
            ASSERT_NE(next, nullptr);
            root->RemoveChild(next);
            last->AddChild(next);
            last = next;
        }
        ASSERT_EQ(top->LevelsBelow(), levels);
        SelectOnly(top);
        ASSERT_EQ(Clip("COPY"), 0);
        const std::vector<uint8_t> bytes = ClipBytes();
        ASSERT_EQ(Clip("CLER"), 0);
        // The step to keep: the bed cleared.
        SelectOnly(bed);
        ASSERT_EQ(Clip("CLER"), 0);
        ASSERT_EQ(bed->parent, nullptr);
        SelectOnly(wall);
        const int32_t before = CountTree(root);

        LoadClip(bytes);
        PointAt(60, 60);
        const int32_t pasted = Clip("PAST");
        auto* source = NewObject<FakeDropSource>();
        source->caption = "Tower";
        source->clip.assign(bytes.begin() + 4, bytes.end());
        plat::test::ResetBeepCount();
        if (levels == kMaxChildDepth) {
            ASSERT_EQ(pasted, -1);
            pane->Drop(60, 60, source);
            EXPECT_EQ(plat::test::BeepCount(), 1);
            EXPECT_EQ(CountTree(root), before);
            ASSERT_EQ(Selected(), 1);
            EXPECT_EQ(SelectedAt(0), wall);
            ASSERT_EQ(Clip("UNDO"), 0);
            EXPECT_EQ(bed->parent, root) << "the step before the refused paste is undone";
        } else {
            ASSERT_EQ(pasted, 0);
            EXPECT_EQ(CountTree(root), before + levels + 1);
            EXPECT_EQ(root->LevelsBelow(), kMaxChildDepth);
            V_Stream saved(kStreamWriting);
            EXPECT_EQ(doc->Serialize(saved), 0);
            ASSERT_EQ(Clip("UNDO"), 0);
            EXPECT_EQ(CountTree(root), before);
            // The bed stays cleared (a later step owns it no more): put one back.
            bed = Bed(20, 30, 30, 20, 6);
        }
        source->Destroy();
        (void)BeginUndo(kUndoNone);
    }
}

// A clip keeps each object's lock as it was copied: a slab lying across the spot a
// garden's ground is found by (what a garden file's reader makes the ground, locked)
// pastes unlocked, and the garden keeps its ground; a locked box pastes locked.
TEST_F(DesignClipboardTest, APasteKeepsEachObjectsLockAsTheClipHoldsIt)
{
    V_GardenObject* slab = Bed(7600, 5400, 200, 200, 4);
    V_GardenObject* locked = Bed(60, 60, 8, 8, 2);
    ASSERT_NE(slab, nullptr);
    ASSERT_NE(locked, nullptr);
    slab->Translate(0, 0, IntToFixed(-4));
    slab->Update();
    V_Vector3 a{}, b{};
    slab->GetBounds(a, b);
    ASSERT_LT(a.z, 0);
    ASSERT_LE(b.z, 0);
    locked->SetLockByte(kLockLocked);
    SelectOnly(slab);
    ASSERT_GE(pane->selection->AppendItem(locked), 0);
    ASSERT_EQ(Clip("COPY"), 0);
    V_Object3D* ground = PlantListGetGroundObject();

    PointAt(40, 40);
    ASSERT_EQ(Clip("PAST"), 0);
    ASSERT_EQ(Selected(), 2);
    auto* pastedSlab = dynamic_cast<V_GardenObject*>(SelectedAt(0));
    auto* pastedLocked = dynamic_cast<V_GardenObject*>(SelectedAt(1));
    ASSERT_NE(pastedSlab, nullptr);
    ASSERT_NE(pastedLocked, nullptr);
    EXPECT_EQ(pastedSlab->lockBits & kLockLocked, 0) << "a paste locked an object copied unlocked";
    EXPECT_NE(pastedLocked->lockBits & kLockLocked, 0);
    EXPECT_EQ(PlantListGetGroundObject(), ground) << "a pasted object became the garden's ground";
}

}  // namespace
