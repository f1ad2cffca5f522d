// The Design pane's operations on the selection, on a small garden held by a real scene
// document: a lawn, two beds, a wall, a group, a group shown as a billboard and an object of
// a trace layer. Each operation is run with the selection empty (nothing may be recorded),
// then on its selection: the recorded codes, targets and values, the document's bytes after
// the apply, the undo and the redo, and the notices that go out. Then grouping, layers,
// colours on layers with and without their colour flag, and the double-click resets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/undo.h"
#include "editors/defaults_range.h"
#include "editors/design_pane.h"
#include "framework/fourcc.h"
#include "raster/polygon_pipeline.h"
#include "scene/plan_view.h"
#include "scene/plane.h"
#include "scene/scene_results.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tests/document/undo_document.h"
#include "tests/framework/pane_test_support.h"
#include "tests/scene/garden_fixture.h"

using namespace scene_test;
using undo_test::DocumentChunks;
using undo_test::FirstDifference;
using undo_test::GardenDocument;

namespace {

// The window side of the pane: records what the pane raises and answers the object
// defaults' range along an axis.
class Owner : public V_EditPaneOwner, public V_DefaultsRangeSource {
public:
    // The pane gets the same 160 by 120 rectangle whatever size it is asked to fit. The scroll
    // position chosen in SetUp and the selection bands used further down are laid out for this
    // size, so changing it moves what they cover.
    void LayoutChild(plat::Rect& rect, int32_t, int32_t) override { rect = plat::Rect{0, 0, 160, 120}; }
    void SyncRulersToPane() override {}
    void RedrawRulers() override {}
    void StepRadioGroup(int32_t) override {}
    RGB48 GetCurrentColor() override { return colour; }
    // Kept as text, so that a test can compare a notification with one literal: type 6 with code
    // 1002 becomes "6 1002". The tests mostly look at the last entry and clear the list
    // beforehand.
    void RaiseNotification(int32_t type, int32_t code) override
    {
        raised.push_back(std::to_string(type) + " " + std::to_string(code));
    }
    void KeyNotification(char) override {}
    void FindOrOpenView(V_Object3D*, V_Surface*, const int32_t*, int32_t) override {}
    V_Preferences* GetOwnerPreferences() override { return nullptr; }
    void RunPreferences(int32_t) override {}
    void SetColorBarColor(const RGB48&) override {}
    int32_t GetCurrentTool() override { return kToolSelect; }
    V_Vector3 TrackPointer(plat::Point, int32_t) override { return V_Vector3{}; }
    void ClearInfo() override {}
    // The axis argument is ignored, so the range is 2 to 12 along whichever axis is asked for.
    // Neither bed nor wall is created with these ends, so the ruler range case sees a real change.
    void GetDefaultsRange(Fixed& low, Fixed& high, int32_t) override
    {
        low = IntToFixed(2);
        high = IntToFixed(12);
    }
    void GetDepthRangeRect(plat::Rect& out) override { out = plat::Rect{}; }

    RGB48 colour{0xFFFF, 0, 0};
    std::vector<std::string> raised;
};

// Layers of the garden: the first draws its objects in its colour, the second lets them
// show their own, the third hides, the fourth is a trace layer.
constexpr int kOwnColourLayer = 0;
// These numbers are positions in FakeLayers(). They have to stay in step with the order of the
// flags array in SetUp, because Layer() indexes the list with them unchecked.
constexpr int kPlainLayer = 1;
constexpr int kHiddenLayer = 2;
constexpr int kTraceLayer = 3;

using Bytes = scene_test::Bytes;

// Public throughout: the tables of cases below reach into it.
class DesignOperationsTest : public pane_testing::PaneTest {
public:
    // The order matters: the layers are pushed before the first box, since Box() looks its layer
    // up in that list, and the scene, both roots and the texture exist before the pane is given
    // its world. The pane comes last and is run, scrolled and drawn once, so that a test starts
    // from a settled view.
    void SetUp() override
    {
        PaneTest::SetUp();
        InitPolygonPipeline();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallFakeDocument();
        // The call log is reached through a free function and outlives one fixture, so calls left
        // by an earlier test are dropped before this one adds its own.
        FakeCalls().clear();
        const uint16_t flags[] = {kLayerRendered | kLayerOwnColour, kLayerRendered, kLayerRendered | kLayerHidden,
                                  kLayerRendered | kLayerTrace};
        // The index also sets the green part of the layer's colour: 0, 0x4000, 0x8000 and 0xC000,
        // with blue full and red at zero. The four layers thus differ from one another and from
        // the pure red that the owner answers as the current colour.
        for (int16_t i = 0; i < 4; ++i)
            FakeLayers().push_back(
                std::make_unique<FakeLayer>(FakeLayer{flags[i], i, RGB48{0, static_cast<uint16_t>(0x4000 * i), 0xFFFF}}));
        doc = NewObject<GardenDocument>();
        ASSERT_EQ(doc->Init(nullptr), 0);
        scene = static_cast<V_DesignWorldFactory*>(doc->GetScene());
        root = static_cast<V_GardenObject*>(doc->GetRoot());
        ASSERT_EQ(CreateTextureLibrary(), 0);
        textures = NewObject<V_TextureList>();
        ASSERT_EQ(textures->InitList(), 0);
        doc->UseTextures(textures);
        stone = NewObject<V_Texture>();
        ASSERT_EQ(stone->Init(textures), 0);
        stone->SetName("Stone");

        // The pane shows world x from -10 and y down from 110 at zoom 1.
        lawn = Box("lawn", 0, 0, 0, 40, 30, 1);
        bedA = Box("bedA", 50, 10, 0, 20, 15, 5);
        bedB = Box("bedB", 80, 10, 0, 20, 15, 5);
        // Box() puts everything on the own-colour layer, so bedB is moved afterwards. It is the
        // one bed whose own colour shows in the plan, and the only object that the layer tests
        // find on the plain layer at the start.
        bedB->SetLayer(Layer(kPlainLayer), 1);
        wall = Box("wall", 110, 10, 0, 5, 40, 20);
        pair = NamedGroup(scene, root, "pair", {Box("left", 0, 60, 0, 10, 10, 10), Box("right", 20, 60, 0, 10, 10, 10)});
        hedge = NamedGroup(scene, root, "hedge", {Box("h1", 50, 60, 0, 10, 10, 10), Box("h2", 70, 60, 0, 10, 10, 10)});
        // The billboard texture is what sets hedge apart from pair. Both are groups of two boxes,
        // but ungrouping must leave this one whole.
        hedge->SetBillboardTexture(stone);

        // The trace objects hang under a root of their own, outside the document's root. That is
        // why World() has to walk it separately and TearDown destroys it by itself.
        traceRoot = static_cast<V_GardenObject*>(scene->CreateRoot());
        traceRoot->Init(scene);
        traceRoot->MakeGroup();
        // The record is spelled out here because Box() would put the object under the garden's
        // root and on the own-colour layer.
        plan = NamedBox(V_BoxRecord{traceRoot, nullptr, scene, Layer(kTraceLayer)}, "plan", 110, 70, 0, 20, 20, 1);
        plan->SetLayer(Layer(kTraceLayer), 1);

        pane = NewObject<V_DesignPane>();
        pane->Init(kPaneVScroll | kPaneHScroll);
        pane->AttachWindow(&owner);
        pane->SetWorld(root, doc);
        pane->SetTraceRoot(traceRoot);
        ASSERT_EQ(window->AddPane(pane), 0);
        Run();
        pane->SetView(kViewTop, 0);
        pane->SetZoom(1.0);
        pane->ComputeScrollLimits();
        // The scroll point depends on the view and zoom set just above, so it is worked out after
        // them. Its y is negated on the way into ScrollTo.
        const plat::Point s = pane->WorldToScroll(V_Point2{IntToFixed(-10), IntToFixed(110)});
        pane->ScrollTo(s.x, -s.y, kUpdateScrolled);
        pane->Draw(kPlanUpdateRedraw);
        // Whatever the setup raised is dropped. The first run of every operation checks that this
        // list is still empty, and the fresh undo group begun next gives the tests a current group
        // to compare with.
        owner.raised.clear();
        (void)BeginUndo(kUndoNone);
    }
    void TearDown() override
    {
        // Undo steps hold garden objects as their targets, so the undo state goes first, while
        // those objects still exist.
        ExitUndo();
        // The base is torn down before the garden, because the pane added to its window still
        // points at the document and at both roots.
        PaneTest::TearDown();
        traceRoot->Destroy();
        // The scene is detached from the document first, since it is destroyed separately once the
        // document is gone.
        doc->ReleaseScene();
        doc->Destroy();
        scene->Destroy();
        // The loop relies on Delete taking the texture out of the list: the count shrinks with
        // each pass and the last item is looked up anew. The list itself is destroyed only once it
        // is empty.
        while (textures->Count() > 0)
            textures->Item(textures->Count() - 1)->Delete();
        textures->Destroy();
        DestroyTextureLibrary();
        FakeLayers().clear();
        // Empty service records replace the installed ones, so that a later test in the same
        // process does not call into this fixture's fakes.
        InstallDocumentServices(V_DocumentServices{});
        InstallDesignWindowServices(V_DesignWindowServices{});
        ExitPolygonPipeline();
    }

    static V_Layer* Layer(int n) { return AsLayer(FakeLayers()[static_cast<size_t>(n)].get()); }
    V_GardenObject* Box(const char* name, int32_t x, int32_t y, int32_t z, int32_t w, int32_t d, int32_t h)
    {
        return NamedBox(V_BoxRecord{root, nullptr, scene, Layer(kOwnColourLayer)}, name, x, y, z, w, d, h);
    }
    // Selecting null with 1 empties the selection, and the 0 in the later calls adds to it. The
    // order of the list becomes the order of the selection, which counts: some operations take
    // their colour or word from the first object.
    void SelectOnly(std::initializer_list<V_GardenObject*> objects)
    {
        pane->Select(nullptr, 1);
        for (V_GardenObject* o : objects)
            pane->Select(o, 0);
    }
    // Names come in selection order, joined by commas without spaces, and an empty selection gives
    // an empty string.
    std::string Selected() const
    {
        std::string names;
        for (int32_t i = 0; i < pane->selection->Count(); ++i)
            names += (names.empty() ? "" : ",") + Name(pane->selection->Item(i));
        return names;
    }
    // The document's chunks, then per object in tree order what the file does not hold:
    // the own lock byte and the render flag.
    Bytes World()
    {
        Bytes b = DocumentChunks(*doc);
        AppendState(root, b);
        AppendState(traceRoot, b);
        return b;
    }
    // Two bytes per object, parent before children: pair with its two members gives six bytes, for
    // pair, left and right in that order. A change of the tree therefore shows up as well as a
    // changed flag. The cast is unchecked, so both trees may hold garden objects only.
    static void AppendState(V_Object3D* o, Bytes& b)
    {
        auto* g = static_cast<V_GardenObject*>(o);
        b.push_back(g->lockBits);
        b.push_back(static_cast<uint8_t>(g->notRendered));
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            AppendState(o->Child(i), b);
    }
    // What the step holds: per step its codes, then its target; "codes>target|...".
    static std::string Recorded(const V_UndoGroup* group)
    {
        std::string text;
        // A null group reads as an empty string, the same as a group without steps.
        for (int32_t s = 0; group != nullptr && s < group->Count(); ++s) {
            const V_UndoStep* step = group->Item(s);
            if (!text.empty())
                text += "|";
            // Two actions within one step on bedA read "13,27>bedA", while one action in each of
            // two steps reads "13>bedA|13>wall". The target is taken from the first action alone,
            // so a step with actions on different objects would not show it here.
            for (int32_t a = 0; a < step->Count(); ++a) {
                text += (a > 0 ? "," : "") + std::to_string(step->Item(a)->GetCode());
                // No point index for any of these operations.
                EXPECT_EQ(step->Item(a)->GetExtra(), -1) << text;
            }
            if (step->Count() > 0)
                text += ">" + Name(static_cast<V_Object3D*>(step->Item(0)->GetTarget(0)));
        }
        return text;
    }
    Owner owner;
    GardenDocument* doc = nullptr;
    V_DesignWorldFactory* scene = nullptr;
    V_GardenObject* root = nullptr;
    V_GardenObject* traceRoot = nullptr;
    V_TextureList* textures = nullptr;
    V_Texture* stone = nullptr;
    V_GardenObject* lawn = nullptr;
    V_GardenObject* bedA = nullptr;
    V_GardenObject* bedB = nullptr;
    V_GardenObject* wall = nullptr;
    V_GardenObject* pair = nullptr;
    V_GardenObject* hedge = nullptr;
    V_GardenObject* plan = nullptr;
    V_DesignPane* pane = nullptr;
};

V_Vector3 AnglesOf(const V_Object3D* o)
{
    V_Vector3 v{};
    o->localTransform->GetAngles(v);
    return v;
}
V_Vector3 ScaleOf(const V_Object3D* o)
{
    V_Vector3 v{};
    o->localTransform->GetScale(v);
    return v;
}

// One row of the table. Only prepare may be null; select, run and check are called without a test,
// and an empty std::function would throw. What prepare changes belongs to the state that undo must
// come back to, because the bytes are taken after it has run.
struct Operation {
    const char* name;
    std::function<void(DesignOperationsTest&)> prepare;  // before the selection is made
    std::function<std::vector<V_GardenObject*>(DesignOperationsTest&)> select;
    std::function<void(DesignOperationsTest&)> run;
    const char* recorded;  // Recorded() of the step
    const char* raised;    // the pane's last notification
    std::function<void(DesignOperationsTest&)> check;  // after the apply
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Operation. Without it a failing row would be shown as raw bytes in place of
// its name.
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

// The table is built during static initialization, before a fixture exists, so objects of the
// garden may be touched only inside the lambdas. An object that is selected but missing from the
// recorded text was passed over: in the first row pair is chosen, yet no step names it.
const Operation kOperations[] = {
    {"Convex: the shapes become cones, the group is passed over", nullptr,
     [](auto& t) { return std::vector{t.bedA, t.pair, t.wall}; },
     [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("CONV"), 0); }, "13>bedA|13>wall", "6 1002",
     [](auto& t) {
         EXPECT_EQ(t.bedA->shapeKind, kShapeCone);
         EXPECT_EQ(t.wall->shapeKind, kShapeCone);
     }},
    {"Double-ended: a cone becomes a double cone", [](auto& t) { t.bedA->SetShapeKind(kShapeCone, 4); },
     [](auto& t) { return std::vector{t.bedA}; }, [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("DOBL"), 0); },
     "13>bedA", "6 1002", [](auto& t) { EXPECT_EQ(t.bedA->shapeKind, kShapeDoubleCone); }},
    {"A shape button gives kind and end: the ends follow", nullptr, [](auto& t) { return std::vector{t.bedA}; },
     [](auto& t) { auto& p = *t.pane; (void)p.SetShapeStyle(kShapeCone, 3); }, "13,27>bedA", "6 1002",
     [](auto& t) { EXPECT_EQ(t.bedA->shapeKind, kShapeDoubleCone); }},
    {"Flip: the shape only, both told", nullptr, [](auto& t) { return std::vector{t.pair, t.bedA}; },
     [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("FLIP"), 0); }, "27>bedA", "6 1002",
     [](auto&) {
         const auto& calls = FakeCalls();
         EXPECT_NE(std::find(calls.begin(), calls.end(), "changed 1001 pair"), calls.end());
         EXPECT_NE(std::find(calls.begin(), calls.end(), "changed 1001 bedA"), calls.end());
     }},
    {"Sides: round outlines only", [](auto& t) { t.bedA->SetOutlineStyle(3); },
     [](auto& t) { return std::vector{t.bedA, t.bedB}; }, [](auto& t) { auto& p = *t.pane; p.SetSides(6, 1); }, "47>bedA",
     "6 1002", [](auto& t) { EXPECT_EQ(t.bedA->outline->Count(), 6); }},
    {"Levels: domes and ellipsoids only", [](auto& t) { t.bedA->SetShapeKind(kShapeEllipsoid, 6); },
     [](auto& t) { return std::vector{t.bedA, t.bedB}; }, [](auto& t) { auto& p = *t.pane; p.SetSides(4, 0); }, "48>bedA",
     "6 1002", [](auto& t) { EXPECT_EQ(t.bedA->segments, 4); }},
    {"Translucent: the first object's inside colour with the word", [](auto& t) {
         // Only bedA gets this colour, and with the word 0xFFFF. The check can then tell a copied
         // colour from an untouched one.
         t.bedA->SetColor(RGB48{0x1111, 0x2222, 0x3333}, 0xFFFF, kSideBoth);
     },
     [](auto& t) { return std::vector{t.bedA, t.bedB}; }, [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("TLUC"), 0); },
     "3>bedA|3>bedB", "6 1014",
     [](auto& t) {
         // bedB was not given a colour by prepare, so 0x3333 in its blue part must have come from
         // bedA, the first object selected. The word has to read 0x8000 on both, no longer the
         // 0xFFFF set on bedA.
         for (V_GardenObject* o : {t.bedA, t.bedB}) {
             RGB48 c{};
             o->GetColor(c, 1);
             EXPECT_EQ(o->colorWord, 0x8000);
             EXPECT_EQ(c.blue, 0x3333);
         }
     }},
    {"Colour: the window's colour with the first object's word", [](auto& t) { t.wall->colorWord = 0xF100; },
     [](auto& t) { return std::vector{t.wall, t.bedA}; }, [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("COLR"), 0); },
     "3>wall|3>bedA", "6 1014",
     [](auto& t) {
         // bedA is second in the selection, so it shows both sources at once: the red comes from
         // the owner's current colour, and the word 0xF100 from wall, which was selected first.
         RGB48 c{};
         t.bedA->GetColor(c, 0);
         EXPECT_EQ(c.red, 0xFFFF);
         EXPECT_EQ(c.green, 0);
         EXPECT_EQ(t.bedA->colorWord, 0xF100);
     }},
    {"Texture on both sides", nullptr, [](auto& t) { return std::vector{t.bedA}; },
     [](auto& t) { t.pane->SetTexture(t.stone); }, "49>bedA", "6 1002",
     [](auto& t) {
         EXPECT_EQ(t.bedA->GetTexture(0), t.stone);
         EXPECT_EQ(t.bedA->GetTexture(1), t.stone);
     }},
    {"Ruler range: shapes along the axis take the range as their ends", nullptr,
     [](auto& t) { return std::vector{t.bedA, t.pair, t.wall}; },
     [](auto& t) { auto& p = *t.pane; (void)p.ApplyRulerRange(3); }, "25>bedA|25>wall", "6 1002",
     [](auto& t) {
         // Axis 3 of the call is index 2 of the box. bedA was made 5 high from 0 and now runs from
         // 2 to 12, the range the owner answers, so both its ends moved. The group between the two
         // shapes leaves no step.
         EXPECT_EQ(t.bedA->worldBox.min[2], 2);
         EXPECT_EQ(t.bedA->worldBox.max[2], 12);
         EXPECT_EQ(t.wall->worldBox.max[2], 12);
     }},
    {"Rotate double-clicked: the turn cleared", [](auto& t) { t.bedA->SetAngles(IntToFixed(30), 0, IntToFixed(45)); },
     [](auto& t) { return std::vector{t.bedA}; }, [](auto& t) { auto& p = *t.pane; p.ResetTransform(kToolRotate); },
     "20>bedA", "6 1002", [](auto& t) { EXPECT_EQ(AnglesOf(t.bedA), V_Vector3{}); }},
    {"Axis tool double-clicked: the end offsets cleared",
     [](auto& t) { t.bedA->OffsetEnds(0, 0, IntToFixed(3), IntToFixed(2)); },
     [](auto& t) { return std::vector{t.bedA}; }, [](auto& t) { auto& p = *t.pane; p.ResetTransform(139); }, "29>bedA",
     "6 1002",
     [](auto& t) {
         // prepare set the second end off by 3 and 2, so zeros here come from the reset. This
         // change is announced with code 1012, where Flip uses 1001.
         EXPECT_EQ(t.bedA->end2Offset.x, 0);
         EXPECT_EQ(t.bedA->end2Offset.y, 0);
         const auto& calls = FakeCalls();
         EXPECT_NE(std::find(calls.begin(), calls.end(), "changed 1012 bedA"), calls.end());
     }},
    {"Resize double-clicked: scale 1 for every selected object",
     [](auto& t) {
         // Neither object has scale 1 before the run, so both steps stand for a real change.
         // Unlike the shape operations, this one does not pass over the group, and a step for pair
         // is expected.
         t.bedA->SetScale(IntToFixed(2), IntToFixed(2), IntToFixed(1));
         t.pair->SetScale(IntToFixed(1), IntToFixed(3), IntToFixed(1));
     },
     [](auto& t) { return std::vector{t.bedA, t.pair}; }, [](auto& t) { auto& p = *t.pane; p.ResetTransform(kToolScale); },
     "31>bedA|31>pair", "6 1002",
     [](auto& t) {
         const V_Vector3 one{gFixedOne, gFixedOne, gFixedOne};
         EXPECT_EQ(ScaleOf(t.bedA), one);
         EXPECT_EQ(ScaleOf(t.pair), one);
     }},
    {"Hide All", nullptr, [](auto& t) { return std::vector{t.bedA, t.bedB}; },
     [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("HIAL"), 0); }, "15>bedA|15>bedB", "5 1002",
     [](auto& t) { EXPECT_NE(t.bedA->lockBits & kLockHidden, 0); }},
    {"Lock Selected", nullptr, [](auto& t) { return std::vector{t.bedA, t.wall}; },
     [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("LOCK"), 0); }, "41>bedA|41>wall", "5 1002",
     [](auto& t) { EXPECT_NE(t.wall->lockBits & kLockLocked, 0); }},
    {"Hide with Ctrl: not rendered", nullptr, [](auto& t) { return std::vector{t.bedA}; },
     [](auto& t) { auto& p = *t.pane; (void)p.DoCommand(FourCC("HIAL"), kMouseCtrl); }, "45>bedA", "6 1014",
     [](auto& t) { EXPECT_EQ(t.bedA->notRendered, 1); }},
};

// The parameter is mixed in here and not in the fixture, which keeps DesignOperationsTest usable
// for the plain tests further down. Each row runs as a test of its own with a fresh garden.
class Operations : public DesignOperationsTest, public testing::WithParamInterface<Operation> {};

TEST_P(Operations, RecordOneStepThatUndoAndRedoTakeBackAndForthAndNothingWithoutASelection)
{
    const Operation& op = GetParam();
    if (op.prepare)
        op.prepare(*this);
    auto run = [&] { op.run(*this); };

    // With nothing selected nothing is recorded, changed or told.
    V_UndoGroup* idle = BeginUndo(kUndoNone);
    // Taken after prepare and before the selection is made. The same bytes serve as the reference
    // for the idle run and later for the undo, so the selection itself must not show in them.
    const Bytes before = World();
    run();
    // The pointer is compared as well as the count, so an operation that began a new but empty
    // group would fail here too.
    EXPECT_EQ(CurrentUndo(), idle);
    EXPECT_EQ(idle->Count(), 0);
    EXPECT_EQ(FirstDifference(World(), before), -1);
    EXPECT_TRUE(owner.raised.empty());

    std::vector<V_GardenObject*> chosen = op.select(*this);
    pane->Select(nullptr, 1);
    for (V_GardenObject* o : chosen)
        pane->Select(o, 0);
    // Selecting and preparing can leave entries of their own. Both logs are emptied so that what
    // is checked afterwards comes from the operation alone.
    owner.raised.clear();
    FakeCalls().clear();
    run();
    const V_UndoGroup* group = CurrentUndo();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetDomain(), kUndoObjects);
    EXPECT_EQ(Recorded(group), op.recorded);
    // This has to stop the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(owner.raised.empty());
    EXPECT_EQ(owner.raised.back(), op.raised);
    op.check(*this);
    const Bytes after = World();
    EXPECT_NE(FirstDifference(after, before), -1) << "the apply changed nothing";
    // The same command is sent twice: the first takes the step back and the second, finding it
    // undone, applies it again. This is why the second comparison is with the bytes taken after
    // the apply.
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(FirstDifference(World(), before), -1) << "undo";
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(FirstDifference(World(), after), -1) << "redo";
}

INSTANTIATE_TEST_SUITE_P(Design, Operations, testing::ValuesIn(kOperations));

}  // namespace

namespace {

V_GardenObject* Garden(V_Object3D* o) { return static_cast<V_GardenObject*>(o); }

// The whole text has to match, as in "object 3 1010". The log keeps growing until it is cleared,
// so a test clears it before the action it asks about.
bool Heard(const char* call)
{
    const auto& calls = FakeCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(DesignOperationsTest, GroupingIsNoStepUndoThenDoesNothingAndUngroupGivesTheBedsBack)
{
    SelectOnly({bedA, bedB});
    // This records a step on purpose: the grouping must discard it, and the red it leaves on bedA
    // shows later that Undo did not take it back.
    pane->SetColor(RGB48{0xFFFF, 0, 0});
    const int32_t children = root->ChildCount();
    const V_Box16 boxA = bedA->worldBox;
    FakeCalls().clear();
    owner.raised.clear();

    EXPECT_EQ(pane->DoCommand(FourCC("GRUP"), 0), 1);
    ASSERT_EQ(pane->selection->Count(), 1);
    V_GardenObject* made = Garden(pane->selection->Item(0));
    EXPECT_TRUE(made->IsGroup());
    // A hit part of 8 goes with being selected in these tests, and 0 with having been taken out of
    // the selection.
    EXPECT_EQ(made->GetHitPart(), 8);
    EXPECT_EQ(made->parent, root);
    EXPECT_EQ(bedA->parent, made);
    EXPECT_EQ(bedB->parent, made);
    // The beds lie on different layers, bedA on 0 and bedB on 1, and the new group ends up on 0,
    // the layer of the first one selected.
    EXPECT_EQ(made->GetLayer(), Layer(0));
    // Two beds leave the root and one group joins it, hence one child fewer. Ungrouping reverses
    // this and restores the count.
    EXPECT_EQ(root->ChildCount(), children - 1);
    EXPECT_TRUE(Heard("object 3 1010"));
    EXPECT_EQ(owner.raised.back(), "6 1002");
    // The step before the grouping is gone with it: Undo finds nothing and changes nothing.
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoObjects);
    EXPECT_EQ(CurrentUndo()->Count(), 0);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 0);
    EXPECT_EQ(bedA->parent, made);
    RGB48 colour{};
    bedA->GetColor(colour, 0);
    EXPECT_EQ(colour.red, 0xFFFF);

    EXPECT_EQ(pane->DoCommand(FourCC("UGRP"), 0), 1);
    EXPECT_EQ(bedA->parent, root);
    EXPECT_EQ(bedB->parent, root);
    EXPECT_EQ(Selected(), "bedA,bedB");
    EXPECT_EQ(bedA->GetHitPart(), 8);
    EXPECT_EQ(root->ChildCount(), children);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bedA->worldBox.min[k], boxA.min[k]);
        EXPECT_EQ(bedA->worldBox.max[k], boxA.max[k]);
    }
    EXPECT_EQ(CurrentUndo()->Count(), 0);
}

TEST_F(DesignOperationsTest, GroupedObjectsKeepTheirSizesInWorldsOfAnyUnits)
{
    // Metres per unit for an inch, a metre and a foot. The same root is converted again on each
    // pass, starting from the units of the pass before, and the reference boxes are therefore read
    // after the conversion.
    for (double metres : {0.0254, 1.0, 0.3048}) {
        SCOPED_TRACE(metres);
        auto* units = NewObject<V_UnitScale>();
        units->Set(metres);
        root->ConvertUnits(*units);
        units->Destroy();
        const V_Box16 boxA = bedA->worldBox, boxB = bedB->worldBox;
        // The boxes hold whole numbers and are compared without tolerance, so a rounding error of
        // one unit on the way into the group or out of it fails the test.
        auto same = [](const V_Box16& a, const V_Box16& b) {
            for (int k = 0; k < 3; ++k)
                if (a.min[k] != b.min[k] || a.max[k] != b.max[k])
                    return false;
            return true;
        };
        SelectOnly({bedA, bedB});
        pane->GroupOrUngroup(1);
        ASSERT_EQ(bedA->parent->parent, root);
        EXPECT_TRUE(same(bedA->worldBox, boxA));
        EXPECT_TRUE(same(bedB->worldBox, boxB));
        pane->GroupOrUngroup(0);
        ASSERT_EQ(bedA->parent, root);
        EXPECT_TRUE(same(bedA->worldBox, boxA));
        EXPECT_TRUE(same(bedB->worldBox, boxB));
    }
}

TEST_F(DesignOperationsTest, UngroupLeavesBillboardsAndTraceObjectsWhole)
{
    SelectOnly({pair, hedge, plan});
    // Fetched beforehand, because pair does not survive the ungrouping while its members do.
    V_GardenObject* left = Garden(pair->Child(0));
    pane->GroupOrUngroup(0);
    EXPECT_EQ(left->parent, root);
    // Objects that were not taken apart keep their place in the selection, and the freed members
    // follow them.
    EXPECT_EQ(Selected(), "hedge,plan,left,right");
    EXPECT_EQ(hedge->ChildCount(), 2);
    EXPECT_EQ(hedge->parent, root);
    EXPECT_EQ(plan->parent, traceRoot);
    // The group went with its views told (code 4).
    EXPECT_TRUE(Heard("changed 4 pair"));
}

TEST_F(DesignOperationsTest, GroupingNeedsTwoObjectsUnderOneParentAndLeavesTraceObjectsOut)
{
    V_GardenObject* left = Garden(pair->Child(0));
    // The second case fails for the same reason as the first: the trace object is left out, and
    // one object remains, which is too few for a group.
    const struct {
        const char* what;
        std::vector<V_GardenObject*> chosen;
    } cases[] = {
        {"one object", {bedA}},
        {"one object and a trace object", {bedA, plan}},
        // A member of a group picked in the walk view shares the room, not the parent.
        {"different parents", {left, bedA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pane->Select(nullptr, 1);
        for (V_GardenObject* o : c.chosen)
            pane->Select(o, 0);
        // A refused grouping must leave the very same undo group current and the bytes unchanged;
        // the parents are then checked one by one.
        V_UndoGroup* before = CurrentUndo();
        const Bytes bytes = World();
        pane->GroupOrUngroup(1);
        EXPECT_EQ(CurrentUndo(), before);
        EXPECT_EQ(FirstDifference(World(), bytes), -1);
        EXPECT_EQ(left->parent, pair);
        EXPECT_EQ(bedA->parent, root);
        EXPECT_EQ(plan->parent, traceRoot);
    }
}

// Grouping takes its members one level down: members already as deep as a file holds are
// not grouped (a garden saved with them one level deeper would not open again).
TEST_F(DesignOperationsTest, GroupingStopsAtTheDepthAFileHolds)
{
    V_GardenObject* outer = NamedGroup(scene, root, "deep", {bedA, bedB});
    // Each pass wraps the outermost group once more and so pushes bedA one level down. The loop
    // stops one short of the limit, leaving room for exactly one more group around the beds.
    while (bedA->Depth() < kMaxChildDepth - 1)
        outer = NamedGroup(scene, root, "deep", {outer});
    V_Object3D* holder = bedA->parent;
    SelectOnly({bedA, bedB});
    pane->GroupOrUngroup(1);
    ASSERT_EQ(bedA->Depth(), kMaxChildDepth);
    EXPECT_EQ(bedA->parent->parent, holder);
    pane->GroupOrUngroup(0);
    ASSERT_EQ(bedA->parent, holder);

    // One more wrapping puts the beds at the limit itself, without the grouping under test. A
    // further group would take them to kMaxChildDepth + 1, so the command must refuse and leave
    // their parent as it was.
    outer = NamedGroup(scene, root, "deep", {outer});
    ASSERT_EQ(bedA->Depth(), kMaxChildDepth);
    SelectOnly({bedA, bedB});
    V_UndoGroup* before = CurrentUndo();
    pane->GroupOrUngroup(1);
    EXPECT_EQ(CurrentUndo(), before);
    EXPECT_EQ(bedA->parent, holder);
    EXPECT_EQ(bedB->parent, holder);
    EXPECT_EQ(root->LevelsBelow(), kMaxChildDepth);
}

TEST_F(DesignOperationsTest, LayerChangesMoveDeselectAndDeleteTheSelectedObjects)
{
    // Moving to a visible layer keeps the selection; groups take their members along.
    SelectOnly({bedA, pair});
    EXPECT_EQ(pane->LayerChanged(Layer(kPlainLayer), kLayerOpMoveObjects), 1);
    EXPECT_EQ(bedA->GetLayer(), Layer(kPlainLayer));
    EXPECT_EQ(Garden(pair->Child(1))->GetLayer(), Layer(kPlainLayer));
    EXPECT_EQ(Selected(), "bedA,pair");
    EXPECT_EQ(owner.raised.back(), "6 1002");

    // A hidden layer empties it.
    EXPECT_EQ(pane->LayerChanged(Layer(kHiddenLayer), kLayerOpMoveObjects), 1);
    EXPECT_EQ(bedA->GetLayer(), Layer(kHiddenLayer));
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(bedA->GetHitPart(), 0);

    // A layer that became hidden or locked takes its objects out of the selection.
    SelectOnly({bedA, bedB, wall});
    // The call itself counts here, since the flags of the fake layer are not changed. Only objects
    // of the layer named in it drop out: bedA stays selected although it was moved to the hidden
    // layer above.
    EXPECT_EQ(pane->LayerChanged(Layer(kPlainLayer), kLayerOpFlagChanged), 1);
    EXPECT_EQ(Selected(), "bedA,wall");
    EXPECT_EQ(bedB->GetHitPart(), 0);

    // Deleting a layer deletes its objects; the step recorded before could name them, so
    // it cannot be undone any more.
    SelectOnly({bedB});
    // The recorded step has bedB as its target, which the deletion below removes for good.
    pane->SetColor(RGB48{0, 0xFFFF, 0});
    SelectOnly({wall, bedB});
    EXPECT_EQ(pane->LayerChanged(Layer(kPlainLayer), kLayerOpDelete), 1);
    EXPECT_EQ(Selected(), "wall");
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        EXPECT_NE(Name(root->Child(i)), "bedB");
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 0);
    // A trace layer's objects go from the trace root; a null layer deletes nothing.
    const int32_t children = root->ChildCount();
    EXPECT_EQ(pane->LayerChanged(nullptr, kLayerOpDelete), 1);
    EXPECT_EQ(pane->LayerChanged(Layer(kTraceLayer), kLayerOpDelete), 1);
    EXPECT_EQ(traceRoot->ChildCount(), 0);
    EXPECT_EQ(root->ChildCount(), children);
}

TEST_F(DesignOperationsTest, TheDoubleClickedLockAndHideToolsFreeEveryObjectWithoutAStep)
{
    wall->SetLockByte(kLockLocked);
    plan->SetLockByte(kLockLocked);
    bedA->SetLockByte(kLockHidden);
    bedB->SetRenderHidden(1);
    V_UndoGroup* before = CurrentUndo();
    struct Case {
        int32_t flags, mods;
        const char* raised;
    };
    // Flag 1 goes with the lock and 2 with hiding; with Ctrl, 2 reaches the render flag and raises
    // 6 1014 in place of 5 1002. Nothing is selected, and plan under the trace root has to be
    // freed as well. The states are read after the loop, when the three passes have run.
    for (const Case& c : {Case{1, 0, "5 1002"}, Case{2, 0, "5 1002"}, Case{2, kMouseCtrl, "6 1014"}}) {
        SCOPED_TRACE(c.flags);
        pane->SetSelectionState(c.flags, c.mods, 0);
        EXPECT_EQ(owner.raised.back(), c.raised);
        EXPECT_EQ(CurrentUndo(), before);
    }
    EXPECT_EQ(wall->lockBits, 0);
    EXPECT_EQ(plan->lockBits, 0);
    EXPECT_EQ(bedA->lockBits, 0);
    EXPECT_EQ(bedB->notRendered, 0);
}

// The lock byte and the rendering flag go into the file, though locking and hiding tell
// only the plans: however they are made, the design is left changed, so that closing it
// asks to save.
TEST_F(DesignOperationsTest, LockingAndHidingLeaveTheDesignChanged)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing and get the
        // fixture as their argument.
        void (*run)(DesignOperationsTest& t);
    };
    const Case cases[] = {
        {"the hide tool's band", [](DesignOperationsTest& t) {
             // The tool is set on the pane directly, since the owner answers kToolSelect whenever
             // it is asked. It is put back at the end of each pass.
             t.pane->tool = 57;
             t.pane->SelectRect(plat::Rect{0, 0, 150, 120}, 0);
         }},
        {"the lock tool's band", [](DesignOperationsTest& t) {
             t.pane->tool = 138;
             t.pane->SelectRect(plat::Rect{0, 0, 150, 120}, 0);
         }},
        {"Hide All", [](DesignOperationsTest& t) {
             t.pane->Select(t.bedA, 1);
             (void)t.pane->DoCommand(FourCC("HIAL"), 0);
         }},
        {"Lock Selected", [](DesignOperationsTest& t) {
             t.pane->Select(t.bedA, 1);
             (void)t.pane->DoCommand(FourCC("LOCK"), 0);
         }},
        {"the double-clicked lock tool", [](DesignOperationsTest& t) { t.pane->SetSelectionState(1, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (V_GardenObject* o : {lawn, bedA, bedB, wall})
            o->SetLockByte(0);
        // The double-clicked lock tool only frees objects, so it needs one that is locked to begin
        // with. The other cases change the bytes through the objects left unlocked.
        wall->SetLockByte(kLockLocked);
        const Bytes before = World();
        // Cleared after the lock bytes are set up, so that a modified flag seen below can only
        // come from the case that was run.
        doc->SetModified(0);
        c.run(*this);
        EXPECT_NE(FirstDifference(World(), before), -1) << "nothing was locked or hidden";
        EXPECT_EQ(doc->IsModified(), 1);
        pane->tool = kToolSelect;
    }
}

TEST_F(DesignOperationsTest, AColourChangeRedrawsThePlansOnlyWhereObjectsShowTheirOwnColour)
{
    const struct {
        const char* what;
        std::vector<V_GardenObject*> chosen;
        const char* raised;
        bool planChanges;
    } cases[] = {
        {"layer colour", {bedA}, "6 1014", false},
        {"own colour", {bedB}, "6 1002", true},
        {"both", {bedA, bedB}, "6 1002", true},
    };
    // Raised by 0x3000 before each use, giving 0x4000, 0x7000 and 0xA000. No case repeats the
    // colour of the one before, which would leave the plan unchanged and hide a missing redraw.
    uint16_t green = 0x1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pane->Select(nullptr, 1);
        for (V_GardenObject* o : c.chosen)
            pane->Select(o, 0);
        // Drawn in full after the selection is made, so that the marks of the selection are in the
        // first picture and do not count as a change.
        pane->Draw(kPlanUpdateRedraw);
        const auto before = GrabPane(pane);
        green = static_cast<uint16_t>(green + 0x3000);
        pane->SetColor(RGB48{0, green, 0});
        EXPECT_EQ(owner.raised.back(), c.raised);
        // This is the pane as the colour change left it. Comparing it with a full redraw catches a
        // plan that was left stale, and comparing it with the first picture tells whether the
        // colour shows at all: bedA is drawn in its layer's colour, so for it alone the pixels
        // stay the same.
        const auto shown = GrabPane(pane);
        pane->Draw(kPlanUpdateRedraw);
        EXPECT_EQ(shown, GrabPane(pane)) << "the pane differs from a redraw";
        EXPECT_EQ(shown != before, c.planChanges);
    }
}

}  // namespace
