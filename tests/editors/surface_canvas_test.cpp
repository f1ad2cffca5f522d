// The Surface Editor canvas in a real design on the headless screen, on a wall's front face
// with a door, a window, a round window, a hatch on the other side and a textured panel:
// the changed features redrawn in a Design window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <random>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/drop_source.h"
#include "editors/clip_stream.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "editors/color_bar.h"
#include "editors/design_palettes.h"
#include "editors/editors_hooks.h"
#include "editors/feature_outline.h"
#include "editors/surface_pane.h"
#include "editors/surface_window.h"
#include "framework/fourcc.h"
#include "plat/backend.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "views/views_hooks.h"
#include "framework/doc_frame.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/editors/wall_features_fixture.h"
#include "tests/framework/pane_test_support.h"
#include "tests/framework/stream_test_support.h"

using namespace wall_test;

namespace {

namespace fs = std::filesystem;

using design_testing::ForwardingFrame;
using design_testing::kNoRect;

// A gallery row being dragged: the clip its entry copies (chunks after the type word).
class FakeDropSource : public V_Pane, public V_DropSource {
public:
    void GetDragCaption(char* text, int32_t capacity) override
    {
        if (capacity > 0)
            text[0] = '\0';
    }
    int32_t CopyDraggedEntry(V_Stream& clipboard) override
    {
        if (fail)
            return -1;
        if (BeginClip(clipboard, type) != 0)
            return -1;
        (void)clipboard.SetMode(kStreamWriting);
        return clip.empty() ? 0 : clipboard.ReadWrite(clip.data(), static_cast<int32_t>(clip.size()));
    }
    uint32_t type = FourCC("FEAT");
    std::vector<uint8_t> clip;
    bool fail = false;
};

class SurfaceCanvasTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_surfcanvas_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        RegisterSurfaceActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        InstallFeatureOutlines();
        InstallEditPartMakers();
        InstallColorBarHooks();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();
        plat::test::ResetBeepCount();

        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(frame, doc));
        plan = OpenDesignWindow(kViewTop);
        ASSERT_NE(plan, nullptr);
        (void)doc->ViewEvent(plan->GetWindow(kKindDesignWindow), kViewActivated);
        Run();
        BuildWall(plan);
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
        DestroyTextureLibrary();
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        InstallFeatureOutlineServices(V_FeatureOutlineServices{});
        FreeFeatureScratch();
        gActiveViewKindHook = nullptr;
        gFindOrOpenViewHook = nullptr;
        gSurfaceEditScaleHook = nullptr;
        gEditPartMakers = V_EditPartMakers{};
        gMakeColorBarButtonHook = nullptr;
        gAttachColorBarButtonHook = nullptr;
        gColorBarButtonColorHook = nullptr;
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

    V_DesignWindow* OpenDesignWindow(int16_t kind)
    {
        doc->OpenView(kNoRect, 0, 0, gFixedOne, nullptr, kind);
        Run();
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i));
                w != nullptr && w->planView != nullptr && w->planView->GetViewKind() == kind)
                return w;
        return nullptr;
    }
    // A wall 100 x 6 x 40 on the window's layer, in the middle of what a new front view
    // shows, its front face towards -y, with the five features on it.
    void BuildWall(V_DesignWindow* window)
    {
        const V_BoxRecord record{doc->GetRoot(), window, doc->GetScene(), window->GetLayer()};
        wall = NewGardenBox(record, 100, 6, 40, static_cast<int32_t>((uint32_t{10} << 16) | 200), -150, 0, 0x80004000u,
                            0x2000, 0);
        ASSERT_NE(wall, nullptr);
        AnnounceNewObject(record, 0, wall, 0);
        surface = FrontFace(*wall);
        ASSERT_NE(surface, nullptr);
        features = LayWallFeatures(*surface, kSideInside, nullptr);
    }
    // The Surface Editor on the wall's front face, as the views open it (7 inside, 8 outside).
    V_SurfaceWindow* OpenEditor(int32_t sideKind = kViewSurfaceOutside)
    {
        EXPECT_NE(gFindOrOpenViewHook, nullptr);
        if (gFindOrOpenViewHook != nullptr)
            gFindOrOpenViewHook(doc, wall, gFixedOne, surface, V_Vector3{}, kKindSurfaceEditor, sideKind);
        Run();
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<V_SurfaceWindow*>(doc->WindowAt(i)); w != nullptr)
                editor = w;
        EXPECT_NE(editor, nullptr);
        if (editor != nullptr) {
            pane = editor->Pane();
            CentreFace();
        }
        return editor;
    }
    // The face in the middle of the canvas, whatever scroll position the window settled on
    // (the drags below are placed by the outlines' pixels and need them inside the pane).
    void CentreFace()
    {
        V_Point2 low{};
        V_Point2 high{};
        surface->GetOutlineBounds(low, high);
        Fixed cx = low.x + (high.x - low.x) / 2;
        const Fixed cy = low.y + (high.y - low.y) / 2;
        if (pane->GetViewKind() == kViewSurfaceInside)
            cx = -cx;
        const V_Point2 half =
            pane->ScreenToWorld(plat::Point{pane->localBounds.right / 2, pane->localBounds.bottom / 2}, 0);
        // ScreenToWorld turns y upwards: half.y is negative.
        pane->ShiftOrigin(V_Point2{cx - half.x, cy - half.y}, pane->GetScrollPosition());
        pane->Draw(kPlanUpdateRedraw);
        Run();
    }
    static V_TypedArray<V_GardenFeature*>* ListOf(const std::vector<V_GardenFeature*>& items)
    {
        auto* list = NewObject<V_TypedArray<V_GardenFeature*>>();
        EXPECT_EQ(list->InitItems(0, 4), 0);
        for (V_GardenFeature* f : items)
            EXPECT_GE(list->AppendItem(f), 0);
        return list;
    }
    // The pane's picture once it has painted what it was told to.
    std::vector<uint32_t> Picture(V_Pane* p)
    {
        Run();
        return GrabPane(p);
    }

    // ---- The editor ----
    void UseTool(int32_t tool)
    {
        editor->currentTool = static_cast<int16_t>(tool);
        pane->tool = tool;
    }
    // The selection, in the order given (the last given is the most recent).
    void Select(std::initializer_list<V_GardenFeature*> list)
    {
        pane->SelectFeature(nullptr, 0, 0);
        for (V_GardenFeature* f : list)
            pane->SelectFeature(f, 1, kMouseShift);
    }
    // Outline point i of a feature, and its centre, in the canvas's pixels.
    plat::Point Vertex(V_GardenFeature* f, int32_t i)
    {
        pane->Draw(kPlanUpdateRedraw);
        const PlanPoint p = f->editOutline->WindowPoint(i);
        return plat::Point{p.x, p.y};
    }
    plat::Point EdgeMiddle(V_GardenFeature* f, int32_t i)
    {
        const plat::Point a = Vertex(f, i);
        const plat::Point b = Vertex(f, (i + 1) % f->PointCount());
        return plat::Point{(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    plat::Point Centre(V_GardenFeature* f)
    {
        pane->Draw(kPlanUpdateRedraw);
        const PlanPoint c = f->editOutline->WindowCentre();
        return plat::Point{c.x, c.y};
    }
    // A drag on the canvas with keys held, in two moves.
    void Drag(plat::Point from, plat::Point to, std::initializer_list<int32_t> keys = {})
    {
        for (int32_t k : keys)
            plat::test::KeyDown(k);
        plat::test::MouseMoveTo(At(pane, from.x, from.y));
        Run();
        plat::test::MouseDown(At(pane, from.x, from.y));
        Run();
        plat::test::MouseMoveTo(At(pane, (from.x + to.x) / 2, (from.y + to.y) / 2));
        Run();
        plat::test::MouseMoveTo(At(pane, to.x, to.y));
        Run();
        plat::test::MouseUp(At(pane, to.x, to.y));
        Run();
        for (int32_t k : keys)
            plat::test::KeyUp(k);
        Run();
    }
    // The action codes of the last undoable step when it is the editor's.
    static std::vector<int32_t> Recorded()
    {
        std::vector<int32_t> codes;
        V_UndoGroup* g = CurrentUndo();
        if (g == nullptr || g->GetDomain() != kUndoSurfaces || g->Count() == 0)
            return codes;
        V_UndoStep* step = g->Item(0);
        for (int32_t i = 0; i < step->Count(); ++i)
            codes.push_back(step->Item(i)->GetCode());
        return codes;
    }
    // The face as a file holds it: colours, textures and every feature.
    std::vector<uint8_t> FaceBytes() const
    {
        V_Stream s(kStreamWriting);
        EXPECT_EQ(surface->Serialize(s), 0);
        return stream_test::ReadAll(s);
    }
    int32_t Clip(const char (&code)[5]) { return pane->ClipCommand(FourCC(code), 0); }
    int32_t Command(const char (&code)[5]) { return pane->DoCommand(FourCC(code), 0); }
    int32_t OnFace() const { return surface->FeatureCount(0) + surface->FeatureCount(1) + surface->FeatureCount(2); }
    std::vector<uint8_t> ClipBytes() const { return stream_test::ReadAll(*clipboard); }
    void LoadClip(const std::vector<uint8_t>& bytes) { stream_test::Rewrite(*clipboard, bytes); }
    static std::vector<V_Point2> OutlineOf(const V_GardenFeature* f)
    {
        std::vector<V_Point2> out;
        for (int32_t i = 0; i < f->PointCount(); ++i)
            out.push_back(f->outline->Item(i));
        return out;
    }
    static V_Point2 PositionOf(const V_GardenFeature* f) { return f->placement->GetPosition2D(); }

    ScratchConfigHome configHome;
    fs::path folder;
    std::unique_ptr<V_Stream> clipboard;
    ForwardingFrame* frame = nullptr;
    V_DesignDocument* doc = nullptr;
    V_DesignWindow* plan = nullptr;
    V_GardenObject* wall = nullptr;
    V_GardenSurface* surface = nullptr;
    WallFeatures features;
    V_SurfaceWindow* editor = nullptr;
    V_SurfaceEditPane* pane = nullptr;
};

// A feature changed behind a Design window's back shows where it was until the document
// redraws it there; then the window shows it as it is, and the design is modified.
TEST_F(SurfaceCanvasTest, ADesignWindowShowsAMovedFeatureOnceRedrawn)
{
    V_DesignWindow* front = OpenDesignWindow(kViewFront);
    ASSERT_NE(front, nullptr);
    V_DesignPane* view = front->Pane();
    ASSERT_NE(view, nullptr);
    view->Refresh();
    const std::vector<uint32_t> before = Picture(view);
    ASSERT_GT(Inked(before), 0) << "the wall shows in the front view";

    (void)features.window->Translate(V_Point2{IntToFixed(-30), 0});
    doc->SetModified(0);
    EXPECT_EQ(Picture(view), before) << "nothing told the window yet";
    auto* moved = ListOf({features.window});
    doc->RedrawFeaturesInViews(moved);
    moved->Destroy();
    const std::vector<uint32_t> redrawn = Picture(view);
    EXPECT_NE(redrawn, before);
    EXPECT_EQ(doc->IsModified(), 1);
    // What a full repaint of the present state gives.
    view->Refresh();
    EXPECT_EQ(Picture(view), redrawn);
}


// ---- Drags -----------------------------------------------------------------------------------

// The select tool on the door (free outline), the window (rectangle) and the round window:
// a fold commits nothing and Ctrl allows it; a rectangle's side moves alone, and with Ctrl
// the rectangle turns free first; the body moves. Each step undone gives the face back
// byte for byte.
TEST_F(SurfaceCanvasTest, SelectToolDragsRecordByWhatWasHit)
{
    ASSERT_NE(OpenEditor(), nullptr);
    UseTool(kSurfToolSelect);
    struct Case {
        const char* what;
        V_GardenFeature* WallFeatures::*feature;
        int32_t part;   // vertex or edge index; -1 the body
        bool edge;
        plat::Point by;
        bool ctrl;
        std::vector<int32_t> codes;  // empty: nothing recorded
        int16_t style;               // the outline style after
    };
    const Case cases[] = {
        {"the door's apex pulled below its sill folds it", &WallFeatures::door, 2, false, {0, 40}, false, {}, 1},
        {"with Ctrl the fold is allowed", &WallFeatures::door, 2, false, {0, 40}, true, {22, 9}, 1},
        {"the door's apex raised", &WallFeatures::door, 2, false, {0, -6}, false, {9}, 1},
        {"a rectangle's top edge raised", &WallFeatures::window, 1, true, {0, -6}, false, {8}, 2},
        {"with Ctrl the rectangle turns free first", &WallFeatures::window, 1, true, {0, -6}, true, {22, 8}, 1},
        {"the round window moved whole", &WallFeatures::round, -1, false, {-8, 3}, false, {1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_GardenFeature* f = features.*c.feature;
        const std::vector<uint8_t> before = FaceBytes();
        const std::vector<V_Point2> outline = OutlineOf(f);
        const V_Point2 at = PositionOf(f);
        const int16_t style = f->GetSubtype();
        (void)BeginUndo(kUndoNone);
        const plat::Point from = c.part < 0 ? Centre(f) : c.edge ? EdgeMiddle(f, c.part) : Vertex(f, c.part);
        Select({f});
        Drag(from, plat::Point{from.x + c.by.x, from.y + c.by.y}, c.ctrl ? std::initializer_list<int32_t>{plat::VK_CONTROL}
                                                                         : std::initializer_list<int32_t>{});
        EXPECT_EQ(Recorded(), c.codes);
        EXPECT_EQ(f->GetSubtype(), c.codes.empty() ? style : c.style);
        if (c.codes.empty()) {
            EXPECT_EQ(FaceBytes(), before);
            continue;
        }
        EXPECT_TRUE(OutlineOf(f) != outline || !(PositionOf(f) == at)) << "the feature changed";
        if (c.part < 0) {
            // One pixel a unit: the body moves by the drag, y up on the face.
            EXPECT_EQ(PositionOf(f).x, FixedAdd(at.x, IntToFixed(c.by.x)));
            EXPECT_EQ(PositionOf(f).y, FixedSub(at.y, IntToFixed(c.by.y)));
        }
        EXPECT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(FaceBytes(), before) << "undone";
        EXPECT_EQ(f->GetSubtype(), style);
    }
}

// The point tool removes a vertex (7) or inserts one on an edge (6); a round outline turns
// free first (22) unless Ctrl is held, a rectangle always does.
TEST_F(SurfaceCanvasTest, PointToolRecordsTheFreeOutlineFirstByStyle)
{
    ASSERT_NE(OpenEditor(), nullptr);
    UseTool(kSurfToolPoints);
    struct Case {
        const char* what;
        V_GardenFeature* WallFeatures::*feature;
        int32_t part;
        bool edge;
        bool ctrl;
        int32_t dy;  // pixels, away from the outline's inside for an edge
        std::vector<int32_t> codes;
        int32_t points;  // the outline's points after
    };
    const Case cases[] = {
        {"a round outline's vertex", &WallFeatures::round, 0, false, false, 2, {22, 7}, 7},
        {"with Ctrl no change of style", &WallFeatures::round, 0, false, true, 2, {7}, 7},
        {"a rectangle's vertex, Ctrl or not", &WallFeatures::window, 0, false, true, 2, {22, 7}, 3},
        {"a rectangle's top edge gets a point", &WallFeatures::window, 1, true, false, -3, {22, 6}, 5},
        {"a free outline's sill gets a point", &WallFeatures::door, 4, true, false, 3, {6}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_GardenFeature* f = features.*c.feature;
        const std::vector<uint8_t> before = FaceBytes();
        const int32_t style = f->GetSubtype();
        (void)BeginUndo(kUndoNone);
        Select({f});
        const plat::Point from = c.edge ? EdgeMiddle(f, c.part) : Vertex(f, c.part);
        const plat::Point to{from.x, from.y + c.dy};
        Drag(from, to, c.ctrl ? std::initializer_list<int32_t>{plat::VK_CONTROL} : std::initializer_list<int32_t>{});
        EXPECT_EQ(Recorded(), c.codes);
        EXPECT_EQ(f->PointCount(), c.points);
        EXPECT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(FaceBytes(), before) << "undone";
        EXPECT_EQ(f->GetSubtype(), style);
    }
}

// The resize tool scales by the drag against the selection's middle; Shift takes the larger
// factor for both axes.
TEST_F(SurfaceCanvasTest, ResizeWithShiftTakesTheLargerFactor)
{
    ASSERT_NE(OpenEditor(), nullptr);
    UseTool(kSurfToolResize);
    struct Case {
        bool shift;
        double sx, sy;
    };
    for (const Case c : {Case{false, 2.0, 3.0}, Case{true, 3.0, 3.0}}) {
        SCOPED_TRACE(c.shift ? "Shift" : "plain");
        const std::vector<uint8_t> before = FaceBytes();
        (void)BeginUndo(kUndoNone);
        Select({features.window});
        const plat::Point n = Centre(features.window);
        Drag(plat::Point{n.x + 10, n.y - 4}, plat::Point{n.x + 20, n.y - 12},
             c.shift ? std::initializer_list<int32_t>{plat::VK_SHIFT} : std::initializer_list<int32_t>{});
        EXPECT_EQ(Recorded(), std::vector<int32_t>{30});
        const V_Point2 scale = features.window->placement->GetScale2D();
        EXPECT_NEAR(FixedToDouble(scale.x), c.sx, 0.02);
        EXPECT_NEAR(FixedToDouble(scale.y), c.sy, 0.02);
        EXPECT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(FaceBytes(), before) << "undone";
    }
}


// The rotate, hide and lock tools record their steps on the pressed feature (hide and lock
// take it out of the selection); the colour picker records nothing and takes the
// feature's colour as the window's. Each step undone gives the face back.
TEST_F(SurfaceCanvasTest, RotateHideLockAndPickRecordTheirSteps)
{
    ASSERT_NE(OpenEditor(), nullptr);
    struct Case {
        const char* what;
        int32_t tool;
        bool ctrl;
        std::vector<int32_t> codes;
        bool staysSelected;
    };
    const Case cases[] = {
        {"rotate", kSurfToolRotate, false, {2}, true},
        {"hide", kSurfToolHide, false, {15}, false},
        {"mark with the hide tool and Ctrl", kSurfToolHide, true, {45}, false},
        {"lock", kSurfToolLock, false, {41}, false},
        {"pick the colour", kSurfToolPickColour, false, {}, true},
    };
    features.window->SetColor(RGB48{0x1000, 0x9000, 0x4000}, kColorWordNone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = FaceBytes();
        (void)BeginUndo(kUndoNone);
        UseTool(c.tool);
        Select({features.window});
        const plat::Point from = Centre(features.window);
        // Beyond the rotate tool's threshold of 20 pixels.
        Drag(from, plat::Point{from.x + 30, from.y - 30},
             c.ctrl ? std::initializer_list<int32_t>{plat::VK_CONTROL} : std::initializer_list<int32_t>{});
        EXPECT_EQ(Recorded(), c.codes);
        EXPECT_EQ(pane->IsSelected(features.window), c.staysSelected ? 1 : 0);
        if (c.tool == kSurfToolRotate) {
            EXPECT_TRUE(features.window->IsRotated());
        }
        if (c.tool == kSurfToolHide && !c.ctrl) {
            EXPECT_NE(features.window->GetFlags() & kFeatureHidden, 0);
        }
        if (c.tool == kSurfToolLock) {
            EXPECT_NE(features.window->GetFlags() & kFeatureLocked, 0);
        }
        if (c.tool == kSurfToolPickColour) {
            const RGB48 now = editor->GetCurrentColor();
            EXPECT_EQ(now.red, 0x1000);
            EXPECT_EQ(now.green, 0x9000);
            EXPECT_EQ(now.blue, 0x4000);
            EXPECT_EQ(FaceBytes(), before);
            continue;
        }
        EXPECT_EQ(Clip("UNDO"), 0);
        EXPECT_EQ(FaceBytes(), before) << "undone";
    }
}

// ---- Clipboard ---------------------------------------------------------------------------------

// Three features copied paste back as new features on the face in their selection order;
// the paste undone takes them off again.
TEST_F(SurfaceCanvasTest, ThreeFeaturesPasteBackInSelectionOrder)
{
    ASSERT_NE(OpenEditor(), nullptr);
    Select({features.door, features.window, features.round});
    const std::vector<V_GardenFeature*> copied{pane->SelectedFeature(0), pane->SelectedFeature(1),
                                               pane->SelectedFeature(2)};
    const std::vector<uint8_t> before = FaceBytes();
    const int32_t count = OnFace();
    EXPECT_EQ(Command("COPY"), 1);
    EXPECT_EQ(Command("PAST"), 1);
    ASSERT_EQ(pane->SelectedCount(), 3);
    EXPECT_EQ(OnFace(), count + 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        V_GardenFeature* f = pane->SelectedFeature(i);
        EXPECT_NE(f, copied[static_cast<size_t>(i)]);
        EXPECT_EQ(f->owner, surface);
        EXPECT_EQ(OutlineOf(f), OutlineOf(copied[static_cast<size_t>(i)]));
        EXPECT_EQ(f->GetSubtype(), copied[static_cast<size_t>(i)]->GetSubtype());
    }
    EXPECT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(pane->SelectedCount(), 0);
    EXPECT_EQ(FaceBytes(), before);
}

// A Copy with nothing selected still makes a features clip (the type word and the texture
// table), which Paste is offered for; pasting it adds nothing, beeps and keeps the selection.
TEST_F(SurfaceCanvasTest, AnEmptyCopyPastesNothingAndKeepsTheSelection)
{
    ASSERT_NE(OpenEditor(), nullptr);
    Select({});
    EXPECT_EQ(Clip("COPY"), 1);
    const std::vector<uint8_t> clip = ClipBytes();
    ASSERT_GE(clip.size(), 12u);
    EXPECT_EQ(std::string(clip.begin(), clip.begin() + 4), "FEAT");
    EXPECT_EQ(std::string(clip.begin() + 4, clip.begin() + 8), "TXTB");
    EXPECT_NE(editor->HasData(*clipboard), 0);
    Select({features.door});
    const int32_t count = OnFace();
    plat::test::ResetBeepCount();
    EXPECT_EQ(Command("PAST"), 0);
    EXPECT_EQ(plat::test::BeepCount(), 1u);
    EXPECT_EQ(OnFace(), count);
    ASSERT_EQ(pane->SelectedCount(), 1);
    EXPECT_EQ(pane->SelectedFeature(0), features.door);
    EXPECT_EQ(features.door->GetOutlineHitKind(), kOutlineHitInside);
}

// Features of real colours go on both sides whatever side is painted; others on the side.
TEST_F(SurfaceCanvasTest, RealColoursPasteToBothSides)
{
    ASSERT_NE(OpenEditor(), nullptr);
    ASSERT_EQ(pane->GetPaintSide(), kSideOutside);
    struct Case {
        uint16_t word;
        int32_t side;
    };
    for (const Case c : {Case{0x2000, kSideBoth}, Case{0x0100, kSideBoth}, Case{kColorWordNone, kSideOutside}}) {
        SCOPED_TRACE(c.word);
        features.door->SetColor(features.door->GetColor(), c.word);
        Select({features.door});
        EXPECT_EQ(Command("COPY"), 1);
        EXPECT_EQ(Command("PAST"), 1);
        ASSERT_EQ(pane->SelectedCount(), 1);
        EXPECT_EQ(surface->FindFeatureSide(pane->SelectedFeature(0)), c.side);
    }
}

// After 'VOPP' the view shows the inside while the paint side stays the outside: a paste
// there would hide what it adds, so it adds nothing (what it read is freed), beeps and
// keeps the selection.
TEST_F(SurfaceCanvasTest, APasteTheOppositeViewWouldHideAddsNothing)
{
    ASSERT_NE(OpenEditor(), nullptr);
    Select({features.door, features.round});
    EXPECT_EQ(Command("COPY"), 1);
    EXPECT_EQ(Command("VOPP"), 1);
    ASSERT_EQ(pane->GetViewSide(), kSideInside);
    ASSERT_EQ(pane->GetPaintSide(), kSideOutside);
    Select({features.window});
    const std::vector<uint8_t> before = FaceBytes();
    plat::test::ResetBeepCount();
    EXPECT_EQ(Command("PAST"), 0);
    EXPECT_EQ(plat::test::BeepCount(), 1u);
    EXPECT_EQ(FaceBytes(), before);
    ASSERT_EQ(pane->SelectedCount(), 1);
    EXPECT_EQ(pane->SelectedFeature(0), features.window);
}

// A gallery entry dropped on the canvas lands with its first feature at the drop point
// (snapped to the grid); a copy that fails, or a clip of objects, beeps and adds nothing.
TEST_F(SurfaceCanvasTest, ADropLandsAtThePointOrBeeps)
{
    ASSERT_NE(OpenEditor(), nullptr);
    Select({features.round});
    EXPECT_EQ(Command("COPY"), 1);
    const std::vector<uint8_t> bytes = ClipBytes();
    auto* source = NewObject<FakeDropSource>();
    source->clip.assign(bytes.begin() + 4, bytes.end());
    EXPECT_EQ(pane->AcceptsDrop(source), 1);
    EXPECT_EQ(pane->AcceptsDrop(pane), 0);

    const int32_t count = OnFace();
    const plat::Point at = Centre(features.door);
    const V_Point2 point = pane->ScreenToWorld(at, 1);
    plat::test::ResetBeepCount();
    pane->Drop(at.x, at.y, source);
    EXPECT_EQ(plat::test::BeepCount(), 0u);
    EXPECT_EQ(OnFace(), count + 1);
    ASSERT_EQ(pane->SelectedCount(), 1);
    // The outside view's axes are the face's (the wall is neither scaled nor sheared).
    const V_Point2 landed = PositionOf(pane->SelectedFeature(0));
    const plat::Point steps = editor->GetRulerSteps();
    EXPECT_LE(std::abs(landed.x - point.x), std::max(steps.x, gFixedOne));
    EXPECT_LE(std::abs(landed.y - point.y), std::max(steps.y, gFixedOne));

    Select({features.window});
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        source->fail = variant == 0;
        // The second: a clip that holds no feature (the type word is never what refuses it).
        if (variant == 1) {
            source->type = FourCC("PRSM");
            source->clip.clear();
        }
        plat::test::ResetBeepCount();
        pane->Drop(at.x, at.y, source);
        EXPECT_EQ(plat::test::BeepCount(), 1u);
        EXPECT_EQ(OnFace(), count + 1);
        ASSERT_EQ(pane->SelectedCount(), 1);
        EXPECT_EQ(pane->SelectedFeature(0), features.window);
    }
    source->Destroy();
}

// A gallery entry dropped across the face's edge is moved onto the face where it fits; one
// taller than the face stands on its bottom edge (a door dropped on a low wall), and the
// Walk View then shows it only within the face.
TEST_F(SurfaceCanvasTest, ADropAcrossAnEdgeIsMovedOntoTheFace)
{
    ASSERT_NE(OpenEditor(), nullptr);
    V_GardenFeature* tall = LayFeature(*surface, RectOutline(10, 60), kOutlineAxisAligned, 40, 45, kSideBoth);
    ASSERT_NE(tall, nullptr);
    surface->UpdateOutline(1);
    struct Case {
        const char* what;
        V_GardenFeature* copied;
        V_GardenFeature* dropOn;  // dropped on this feature's centre
        bool keepsX;
        Fixed x, y;               // where it lands, when not kept
    };
    const Case cases[] = {
        // The door (20 x 30, its position its foot's left end) dropped on the round window's
        // centre (88, 26) would reach past the right and top edges of the 100 x 40 face.
        {"past the corner", features.door, features.round, false, Units(80), Units(10)},
        // 60 high on a 40 high face: on the bottom edge, where it was dropped along the face.
        {"taller than the face", tall, features.window, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select({c.copied});
        EXPECT_EQ(Command("COPY"), 1);
        const std::vector<uint8_t> bytes = ClipBytes();
        auto* source = NewObject<FakeDropSource>();
        source->clip.assign(bytes.begin() + 4, bytes.end());
        const plat::Point at = Centre(c.dropOn);
        const V_Point2 point = pane->ScreenToWorld(at, 1);
        plat::test::ResetBeepCount();
        pane->Drop(at.x, at.y, source);
        source->Destroy();
        EXPECT_EQ(plat::test::BeepCount(), 0u);
        ASSERT_EQ(pane->SelectedCount(), 1);
        V_GardenFeature* landed = pane->SelectedFeature(0);
        const plat::Point steps = editor->GetRulerSteps();
        // Within a thousandth of a unit: the moves go through the features' transforms.
        constexpr Fixed kClose = 66;
        if (c.keepsX)
            EXPECT_LE(std::abs(PositionOf(landed).x - point.x), std::max(steps.x, gFixedOne));
        else
            EXPECT_NEAR(PositionOf(landed).x, c.x, kClose);
        EXPECT_NEAR(PositionOf(landed).y, c.y, kClose);
        V_Point2 low{};
        V_Point2 high{};
        landed->GetFaceBounds(low, high);
        EXPECT_GE(low.x, -kClose);
        EXPECT_LE(high.x, Units(100) + kClose);
        EXPECT_NEAR(low.y, c.keepsX ? 0 : Units(10), kClose);
    }
}

// A door or a gate (a feature named "Door" or "Gate", as the doors gallery names a door's
// leaf) dropped on the face stands on the face's bottom edge at the drop point along the
// face, kept within the face; a window, or a name that only starts like one, keeps the
// drop point. An entry of several features (a leaf and its handle) is placed by the first
// it holds.
TEST_F(SurfaceCanvasTest, ADoorOrGateDroppedOnTheFaceStandsOnItsBottomEdge)
{
    ASSERT_NE(OpenEditor(), nullptr);
    // 20 x 10, in the free column between the door and the window, and a handle on it.
    V_GardenFeature* leaf = LayFeature(*surface, RectOutline(20, 10), kOutlineAxisAligned, 30, 28, kSideBoth);
    V_GardenFeature* handle = LayFeature(*surface, RectOutline(2, 4), kOutlineAxisAligned, 46, 31, kSideBoth);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(handle, nullptr);
    surface->UpdateOutline(1);
    struct Case {
        const char* name;         // the leaf's name, or none
        bool withHandle;          // the entry holds the leaf, then the handle
        V_GardenFeature* dropOn;  // dropped on this feature's centre
        bool stands;
        Fixed x;                  // where the leaf lands along the face; 0: at the drop point
    };
    const Case cases[] = {
        {"Door", false, features.window, true, 0},
        {"Gate", false, features.window, true, 0},
        {nullptr, false, features.window, false, 0},
        {"Doormat", false, features.window, false, 0},
        {"Door", true, features.window, true, 0},
        {nullptr, true, features.window, false, 0},
        // On the round window's centre (88, 26) it would reach past the right edge.
        {"Door", false, features.round, true, Units(80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "no name") + (c.withHandle ? " with a handle" : ""));
        if (c.name != nullptr)
            leaf->SetName(reinterpret_cast<const uint8_t*>(c.name), static_cast<int32_t>(std::strlen(c.name)));
        else if (leaf->name != nullptr)
            (void)leaf->name->SetCount(0);
        auto* source = NewObject<FakeDropSource>();
        if (c.withHandle) {
            // The clip runs from the list's last (the leaf) to its first (the handle).
            auto* entry = NewObject<V_TypedArray<V_GardenFeature*>>();
            ASSERT_EQ(entry->InitItems(0, 2), 0);
            ASSERT_GE(entry->AppendItem(handle), 0);
            ASSERT_GE(entry->AppendItem(leaf), 0);
            V_Stream clip(kStreamWriting);
            ASSERT_EQ(WriteFeatureClip(clip, *entry, nullptr, nullptr), 0);
            entry->Destroy();
            source->clip = stream_test::ReadAll(clip);
        } else {
            Select({leaf});
            EXPECT_EQ(Command("COPY"), 1);
            const std::vector<uint8_t> bytes = ClipBytes();
            source->clip.assign(bytes.begin() + 4, bytes.end());
        }
        const plat::Point at = Centre(c.dropOn);
        const V_Point2 point = pane->ScreenToWorld(at, 1);
        const int32_t count = OnFace();
        plat::test::ResetBeepCount();
        pane->Drop(at.x, at.y, source);
        source->Destroy();
        EXPECT_EQ(plat::test::BeepCount(), 0u);
        ASSERT_EQ(OnFace(), count + (c.withHandle ? 2 : 1));
        ASSERT_EQ(pane->SelectedCount(), c.withHandle ? 2 : 1);
        // The leaf: the one of the two that is 20 wide.
        V_GardenFeature* landed = pane->SelectedFeature(0);
        V_Point2 low{};
        V_Point2 high{};
        for (int32_t i = 0; i < pane->SelectedCount(); ++i) {
            pane->SelectedFeature(i)->GetFaceBounds(low, high);
            if (high.x - low.x > Units(10))
                landed = pane->SelectedFeature(i);
        }
        const V_Point2 at2 = PositionOf(landed);
        const plat::Point steps = editor->GetRulerSteps();
        constexpr Fixed kClose = 66;
        if (c.x == 0)
            EXPECT_LE(std::abs(at2.x - point.x), std::max(steps.x, gFixedOne));
        else
            EXPECT_NEAR(at2.x, c.x, kClose);
        if (c.stands)
            EXPECT_NEAR(at2.y, 0, kClose) << "not on the bottom edge";
        else
            EXPECT_LE(std::abs(at2.y - point.y), std::max(steps.y, gFixedOne)) << "not at the drop point";
        // The handle keeps its place on the leaf.
        for (int32_t i = 0; i < pane->SelectedCount(); ++i)
            if (V_GardenFeature* f = pane->SelectedFeature(i); f != landed) {
                EXPECT_NEAR(PositionOf(f).x - at2.x, Units(16), kClose);
                EXPECT_NEAR(PositionOf(f).y - at2.y, Units(3), kClose);
            }
    }
}

// Duplicate, move the duplicate, Duplicate again: the third stands off the second as the
// second stands off the first.
TEST_F(SurfaceCanvasTest, DuplicateRepeatsTheStep)
{
    ASSERT_NE(OpenEditor(), nullptr);
    UseTool(kSurfToolSelect);
    Select({features.window});
    EXPECT_EQ(Command("DUPL"), 1);
    ASSERT_EQ(pane->SelectedCount(), 1);
    V_GardenFeature* first = pane->SelectedFeature(0);
    ASSERT_NE(first, features.window);
    const plat::Point c = Centre(first);
    Drag(c, plat::Point{c.x + 12, c.y - 5});
    EXPECT_EQ(Recorded(), std::vector<int32_t>{1});
    const V_Point2 a = PositionOf(features.window);
    const V_Point2 b = PositionOf(first);
    ASSERT_FALSE(a == b);
    EXPECT_EQ(Command("DUPL"), 1);
    ASSERT_EQ(pane->SelectedCount(), 1);
    V_GardenFeature* second = pane->SelectedFeature(0);
    ASSERT_NE(second, first);
    const V_Point2 d = PositionOf(second);
    EXPECT_NEAR(FixedToDouble(d.x - b.x), FixedToDouble(b.x - a.x), 0.01);
    EXPECT_NEAR(FixedToDouble(d.y - b.y), FixedToDouble(b.y - a.y), 0.01);
}

// The feature a Duplicate stepped from leaves the face (and is freed): the next Duplicate
// does not step from it.
TEST_F(SurfaceCanvasTest, ADuplicateSourceThatLeftIsNotSteppedFrom)
{
    ASSERT_NE(OpenEditor(), nullptr);
    Select({features.round});
    EXPECT_EQ(Command("DUPL"), 1);
    V_GardenFeature* copy = pane->SelectedFeature(0);
    ASSERT_NE(copy, nullptr);
    // The round window goes by a step of its own, which the next one frees.
    V_UndoGroup* group = BeginUndo(kUndoSurfaces);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->AddAction(5), nullptr);
    ASSERT_NE(group->AddTarget(surface, features.round), nullptr);
    ASSERT_EQ(group->Apply(), 0);
    (void)BeginUndo(kUndoNone);
    features.round = nullptr;
    const V_Point2 b = PositionOf(copy);
    EXPECT_EQ(Command("DUPL"), 1);
    V_GardenFeature* next = pane->SelectedFeature(0);
    ASSERT_NE(next, copy);
    Fixed origins[3] = {};
    editor->GetRulerOrigins(origins);
    const V_Point2 d = PositionOf(next);
    // Moved by the rulers' origins only.
    EXPECT_EQ(std::abs(FixedSub(d.x, b.x)), std::abs(origins[0]));
    EXPECT_EQ(std::abs(FixedSub(d.y, b.y)), std::abs(origins[1]));
}

// Clips cut short or damaged: a paste adds only whole features to the face or nothing,
// and the selection holds features of the face either way.
TEST_F(SurfaceCanvasTest, CutOrDamagedClipsPasteSafely)
{
    ASSERT_NE(OpenEditor(), nullptr);
    features.panel->SetColor(features.panel->GetColor(), 0x1000);
    Select({features.door, features.round, features.panel});
    EXPECT_EQ(Command("COPY"), 1);
    const std::vector<uint8_t> clip = ClipBytes();
    std::mt19937 rng(49);
    const auto paste = [&](const std::vector<uint8_t>& bytes) {
        LoadClip(bytes);
        Select({features.window});
        (void)Command("PAST");
        for (int32_t i = 0; i < pane->SelectedCount(); ++i) {
            EXPECT_EQ(pane->SelectedFeature(i)->owner, surface);
            EXPECT_TRUE(pane->SelectedFeature(i)->IsPolygon());
        }
    };
    for (size_t n = 0; n < clip.size(); n += 3) {
        SCOPED_TRACE(n);
        paste(std::vector<uint8_t>(clip.begin(), clip.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> bad = clip;
        for (int k = 0; k < 3; ++k)
            bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
        paste(bad);
    }
}

}  // namespace
