// The Design window on the headless screen, with a document that records what its windows
// pass on and panes that record what the window asks of them: the parts every Design window
// of a document shares, palette clicks, titles, the ruler ranges from the object-defaults
// box, the depth ruler's settings, the two notification tables, new boxes landing in the
// current layer, and the view turning about the selection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "document/window_menu.h"
#include "editors/color_bar.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/popup.h"
#include "plat/backend.h"
#include "plat/keys.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/plan_outline.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tests/document/config_home.h"
#include "tests/document/undo_mark.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/editors/scripted_palette.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/framework/pane_test_support.h"

namespace {

namespace fs = std::filesystem;

using design_testing::ForwardingFrame;
using design_testing::kNoRect;

std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

std::string Call(const char* what, int32_t a, int32_t b) { return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b); }

// What the window asks of its pane, in order.
class RecordingPane : public V_DesignPane {
public:
    void Refresh() override
    {
        calls.emplace_back("refresh");
        V_DesignPane::Refresh();
    }
    void DrawObject(V_Object3D* object) override
    {
        calls.emplace_back("draw object");
        drawn.push_back(object);
    }
    void FillSelection(V_Object3D*, int32_t flag) override { calls.push_back(Call("fill", flag, 0)); }
    void RedrawObserver() override { calls.emplace_back("observer"); }
    void SetColor(const RGB48& colour) override
    {
        calls.emplace_back("colour");
        V_DesignPane::SetColor(colour);
    }
    void RecomputeContent() override { calls.emplace_back("recompute"); }
    void Select(V_Object3D* object, int32_t mode) override
    {
        calls.push_back(Call("select", object != nullptr ? 1 : 0, mode));
        V_DesignPane::Select(object, mode);
    }
    void CenterOnObject(V_Object3D* object) override
    {
        calls.emplace_back("centre");
        V_DesignPane::CenterOnObject(object);
    }
    int32_t SetShapeStyle(int32_t kind, int32_t variant) override
    {
        calls.push_back(Call("shape", kind, variant));
        return V_DesignPane::SetShapeStyle(kind, variant);
    }
    // The calls other than plain redraws, which every broadcast brings.
    [[nodiscard]] std::vector<std::string> Asked() const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c != "refresh")
                out.push_back(c);
        return out;
    }
    std::vector<std::string> calls;
    std::vector<V_Object3D*> drawn;
};

class RecordingWindow : public V_DesignWindow {
public:
    V_EditPane* CreateEditPane() override { return NewObject<RecordingPane>(); }
    [[nodiscard]] RecordingPane* Rec() const { return dynamic_cast<RecordingPane*>(editPane); }
};

// An editor standing in for the Tumble Editor: it takes over a Design window's window.
class FakeEditor : public V_Controller {
public:
    int32_t OnState(int32_t code) override
    {
        if (code == 3 && GetDelegate() != nullptr)
            window = GetDelegate()->GetWindow(GetKind());
        return V_Controller::OnState(code);
    }
    V_Window* GetWindow(int32_t) override { return window; }
    V_Window* window = nullptr;
};

// The design as it is, except that it records what its Design windows pass on.
class RecordingDesign : public V_DesignDocument {
public:
    V_EditWindow* MakePlanWindow() override { return NewObject<RecordingWindow>(); }
    V_Controller* MakeEditorWindow(int32_t kind) override
    {
        return kind == kKindTumbleEditor ? NewObject<FakeEditor>() : nullptr;
    }
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override
    {
        if (dynamic_cast<V_DesignWindow*>(static_cast<V_Controller*>(sender)) != nullptr)
            Heard().push_back(Call("doc", type, code));
        V_DesignDocument::Notify(sender, type, code, extra);
    }
};

int32_t gAnswer = 1;

class DesignWindowTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_designwindow_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();
        V_LayerServices layerAnswers;
        layerAnswers.question = [](const char*, const char*, const char*, int32_t) { return gAnswer; };
        layerAnswers.askText = [](const char*, const char*, char*, int32_t) { return gAnswer; };
        InstallLayerServices(layerAnswers);
        gAnswer = 1;

        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(frame, doc));
        Heard().clear();
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        frame->model = nullptr;
        ExitUndo();
        DestroyTextureLibrary();
        InstallLayerServices(V_LayerServices{});
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        gActiveViewKindHook = nullptr;
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

    RecordingWindow* Open(int32_t viewKind)
    {
        const int32_t before = doc->WindowCount();
        doc->OpenView(kNoRect, 0, 0, gFixedOne, nullptr, viewKind);
        Run();
        if (doc->WindowCount() != before + 1)
            return nullptr;
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<RecordingWindow*>(doc->WindowAt(i)); w != nullptr && !Seen(w)) {
                opened.push_back(w);
                Heard().clear();
                w->Rec()->calls.clear();
                return w;
            }
        return nullptr;
    }
    bool Seen(V_Controller* c) const { return std::find(opened.begin(), opened.end(), c) != opened.end(); }
    static V_Window* WindowOf(V_Controller* c) { return c->GetWindow(c->GetKind()); }
    V_PrefDefaults* Defaults() const { return doc->GetPreferences()->Defaults(); }
    void SetBox(V_Vector3 a, V_Vector3 b)
    {
        for (int32_t i = 0; i < 3; ++i) {
            Defaults()->cornerA[i] = (&a.x)[i];
            Defaults()->cornerB[i] = (&b.x)[i];
        }
    }
    V_GardenObject* Bed(V_Object* window, int32_t x, int32_t y, int32_t w, int32_t d, int32_t h)
    {
        const V_BoxRecord record{doc->GetRoot(), window, doc->GetScene(), nullptr};
        const int32_t packed = static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
        V_GardenObject* bed = NewGardenBox(record, w, d, h, packed, 0, 0, 0x80004000u, 0x2000, 0);
        if (bed != nullptr)
            AnnounceNewObject(record, 0, bed, 0);
        return bed;
    }

    ScratchConfigHome configHome;
    fs::path folder;
    ForwardingFrame* frame = nullptr;
    RecordingDesign* doc = nullptr;
    std::vector<V_Controller*> opened;
};

Fixed Units(double v) { return DoubleToFixed(v); }

// ---- Shared parts ---------------------------------------------------------------------------------

TEST_F(DesignWindowTest, TwoDesignWindowsShareTheirPalettesDepthRulerAndHeader)
{
    RecordingWindow* top = Open(kViewTop);
    RecordingWindow* front = Open(kViewFront);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(front, nullptr);
    for (V_Object* part : {static_cast<V_Object*>(top->toolPalette), static_cast<V_Object*>(top->shapePalette),
                           static_cast<V_Object*>(top->depthRuler), static_cast<V_Object*>(top->headerPane),
                           static_cast<V_Object*>(top->viewPalette)})
        EXPECT_NE(part, nullptr);
    EXPECT_EQ(top->toolPalette, front->toolPalette);
    EXPECT_EQ(top->shapePalette, front->shapePalette);
    EXPECT_EQ(top->depthRuler, front->depthRuler);
    EXPECT_EQ(top->headerPane, front->headerPane);
    EXPECT_EQ(top->viewPalette, front->viewPalette);
    EXPECT_NE(dynamic_cast<V_DesignToolPalette*>(top->toolPalette), nullptr);
    EXPECT_NE(dynamic_cast<V_ShapePalette*>(top->shapePalette), nullptr);
    EXPECT_NE(dynamic_cast<V_DesignRuler*>(top->depthRuler), nullptr);
    EXPECT_NE(dynamic_cast<V_DesignHeaderPane*>(top->headerPane), nullptr);
    EXPECT_NE(dynamic_cast<V_DesignViewPalette*>(top->viewPalette), nullptr);
    // The tool palette hangs in the shared host whichever window binds it.
    auto* host = dynamic_cast<V_PopupPane*>(top->part2);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetButtonGroup(), top->toolPalette);

    // A tool chosen in one window shows pressed in the other's palette.
    for (int32_t tool : {53, 63, 56}) {
        SCOPED_TRACE(tool);
        top->SetTool(tool);
        const int32_t down = front->toolPalette->FirstDown();
        ASSERT_GE(down, 0);
        EXPECT_EQ(front->toolPalette->ButtonIcon(down), tool);
    }
}

TEST_F(DesignWindowTest, ClosingTheDepthRulersWindowHandsTheRulerToTheOther)
{
    RecordingWindow* front = Open(kViewFront);
    RecordingWindow* top = Open(kViewTop);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(top, nullptr);
    (void)doc->ViewEvent(WindowOf(top), kViewActivated);
    V_RulerPane* ruler = top->depthRuler;
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->owner, static_cast<V_RulerOwner*>(top));
    EXPECT_EQ(ruler->axis, 3);  // a Top view looks down z

    auto* shapes = dynamic_cast<V_ShapePalette*>(top->shapePalette);
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->owner, static_cast<V_Controller*>(top));
    WindowOf(top)->Destroy();
    Run();
    ASSERT_EQ(doc->WindowCount(), 1);
    EXPECT_EQ(ruler->owner, static_cast<V_RulerOwner*>(front));
    // No shared palette (nor the groups it carries) is left answering to the closed window.
    for (V_Controller* owner : {shapes->owner, front->toolPalette->owner, front->viewPalette->owner,
                                shapes->groupA != nullptr ? shapes->groupA->owner : nullptr})
        EXPECT_NE(owner, static_cast<V_Controller*>(top));
    EXPECT_EQ(ruler->planView, static_cast<void*>(front->planView));
    EXPECT_EQ(ruler->axis, 2);  // a Front view looks along y

    // The last one closing leaves the ruler to nobody (the document keeps it).
    WindowOf(front)->Destroy();
    Run();
    EXPECT_EQ(ruler->owner, nullptr);
    EXPECT_EQ(ruler->planView, nullptr);
}

// ---- Palette clicks, titles ---------------------------------------------------------------------

TEST_F(DesignWindowTest, PaletteClicksChooseToolsAndADoubleClickRestylesShapes)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    struct Case {
        int32_t icon;
        int32_t click;
        int32_t tool;        // the current tool afterwards (-1: as before)
        std::string asked;   // what the pane heard ("" nothing)
    };
    const Case cases[] = {
        {10, 1, 10, ""},         {11, 1, 11, ""},         {67, 1, 67, ""},         {400, 2, 400, ""},
        {110, 1, -1, ""},        {110, 2, -1, "shape 1 3"}, {105, 2, -1, "shape 2 3"}, {102, 2, -1, "shape 4 3"},
        {107, 2, -1, "shape 2 1"}, {111, 2, -1, "shape 2 2"}, {103, 2, -1, "shape 4 1"}, {104, 2, -1, "shape 4 2"},
        {102, 1, -1, ""},        {63, 1, 63, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.icon) + " click " + std::to_string(c.click));
        w->currentTool = 50;
        w->Rec()->calls.clear();
        w->DoButton(c.icon, 0, c.click);
        EXPECT_EQ(w->currentTool, c.tool < 0 ? 50 : c.tool);
        EXPECT_EQ(w->Rec()->Asked(), c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked});
    }

    // After the zoom mode, a click leaves the mode; the zoom-mode button itself keeps it.
    w->currentTool = 50;
    w->zoomMode = 1;
    w->DoButton(10, 0, 1);
    EXPECT_EQ(w->zoomMode, 0);
    // After tools 53 and 140 a drag still going is ended instead, and the mode stays.
    for (int16_t before : {int16_t{53}, int16_t{140}}) {
        SCOPED_TRACE(before);
        w->currentTool = before;
        w->zoomMode = 1;
        w->editPane->dragState = kDragPressed;
        w->DoButton(11, 0, 1);
        EXPECT_EQ(w->editPane->dragState, kDragIdle);
        EXPECT_EQ(w->zoomMode, 1);
    }
}

TEST_F(DesignWindowTest, ShapeButtonsResetsAndTheRulerRangeReachTheSelectedShapes)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    V_GardenObject* bed = Bed(w, 10, 10, 30, 20, 6);
    ASSERT_NE(bed, nullptr);
    w->Rec()->Select(bed, 1);

    // Resize double-clicked: every scale back to 1 in one step, which Undo takes back.
    bed->SetScale(Units(2), Units(3), Units(1));
    w->DoButton(kToolScale, 0, 2);
    V_Vector3 scale{};
    bed->localTransform->GetScale(scale);
    EXPECT_EQ(scale, (V_Vector3{gFixedOne, gFixedOne, gFixedOne}));
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_EQ(CurrentUndo()->Count(), 1);
    EXPECT_NE(CurrentUndo()->FindAction(31), nullptr);
    EXPECT_EQ(w->editPane->DoCommand(FourCC("UNDO"), 0), 1);
    bed->localTransform->GetScale(scale);
    EXPECT_EQ(scale, (V_Vector3{Units(2), Units(3), Units(1)}));

    // A double click on a shape button restyles the selection.
    w->DoButton(105, 0, 2);
    EXPECT_EQ(bed->shapeKind, kShapeDoubleCone);

    // The ruler's range along the shape's axis becomes its extent.
    SetBox(V_Vector3{Units(0), Units(0), Units(14)}, V_Vector3{Units(10), Units(10), Units(4)});
    w->InvalidateDefaults();
    w->ApplyRulerRange(3);
    EXPECT_EQ(bed->worldBox.min[2], 4);
    EXPECT_EQ(bed->worldBox.max[2], 14);

    // A colour picked in the colour bar (6, 1006) colours the selection.
    const RGB48 picked = w->GetCurrentColor();
    bed->SetColor(RGB48{static_cast<uint16_t>(picked.red ^ 0xFFFF), 0, 0}, bed->colorWord, kSideBoth);
    w->Notify(nullptr, kNotifyModelEdit, kCodeColourPicked, 0);
    RGB48 now{};
    bed->GetColor(now, 0);
    EXPECT_EQ(now.red, picked.red);
    EXPECT_EQ(now.green, picked.green);
    EXPECT_EQ(now.blue, picked.blue);
}

TEST_F(DesignWindowTest, TheTitleNamesTheSideTheViewLooksFrom)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    const char* titles[] = {"Top View", "Bottom View", "Front View", "Back View", "Right View", "Left View"};
    for (int32_t kind : {3, 5, 2, 4, 6, 1}) {
        w->SetViewKind(kind);
        EXPECT_STREQ(w->Title(), titles[kind - 1]);
        char caption[64] = {};
        plat::GetWindowText(WindowOf(w)->GetHwnd(), caption, sizeof caption);
        EXPECT_STREQ(caption, titles[kind - 1]);
    }
    // Whatever text it is handed.
    w->SetTitle("Elsewhere");
    EXPECT_STREQ(w->Title(), "Top View");
}

// ---- The object-defaults cache and the rulers ---------------------------------------------------

TEST_F(DesignWindowTest, RulerRangesFollowTheirFlags)
{
    RecordingWindow* w = Open(kViewFront);
    ASSERT_NE(w, nullptr);
    // Corners in any order: the rulers show each axis low to high.
    SetBox(V_Vector3{Units(40), Units(-5), Units(12)}, V_Vector3{Units(-20), Units(30), Units(2)});
    V_RulerMark* hMark = w->hRuler->GetMarker(kMarkExtent);
    V_RulerMark* vMark = w->vRuler->GetMarker(kMarkExtent);
    V_RulerMark* dMark = w->depthRuler->GetMarker(kMarkExtent);
    ASSERT_NE(hMark, nullptr);
    ASSERT_NE(vMark, nullptr);
    ASSERT_NE(dMark, nullptr);
    auto* mark = NewObject<V_RulerMark>();
    mark->Init();
    mark->SetKind(kMarkList);
    mark->SetStyle(1);
    ASSERT_GE(w->rulerMarks->AppendItem(mark), 0);

    struct Case {
        int32_t flags;
        bool rulers, depth, marks;
    };
    const Case cases[] = {{7, true, true, false}, {14, false, true, false}, {9, false, false, false},
                          {11, false, false, false}, {17, false, false, true}, {4, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        for (V_RulerMark* m : {hMark, vMark, dMark}) {
            m->SetPosition(0);
            m->SetEnd(0);
        }
        w->hRuler->ClearListMarkers();
        w->InvalidateDefaults();
        w->UpdateRulerRanges(c.flags);
        // Front: x across, z up, y deep.
        EXPECT_EQ(hMark->GetPosition(), c.rulers ? Units(-20) : 0);
        EXPECT_EQ(hMark->GetEnd(), c.rulers ? Units(40) : 0);
        EXPECT_EQ(vMark->GetPosition(), c.rulers ? Units(2) : 0);
        EXPECT_EQ(vMark->GetEnd(), c.rulers ? Units(12) : 0);
        EXPECT_EQ(dMark->GetPosition(), c.depth ? Units(-5) : 0);
        EXPECT_EQ(dMark->GetEnd(), c.depth ? Units(30) : 0);
        EXPECT_EQ(w->hRuler->ListHandleCount(), c.marks ? 1 : 0);
    }
}

TEST_F(DesignWindowTest, TheDepthRangeIsTheBoxAlongTheLineOfSightInWholeUnitsRoundedHalfUp)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    SetBox(V_Vector3{Units(1), Units(-7.25), Units(3.5)}, V_Vector3{Units(2), Units(9.75), Units(-2.5)});
    struct Case {
        int32_t kind;
        int32_t top, bottom;
    };
    // Top: depth z from -2.5 (gives -2) to 3.5 (gives 4). Front looks along +y, so its
    // depth is -y: from -9.75 (gives -10) to 7.25 (gives 7).
    for (const Case& c : {Case{kViewTop, 4, -2}, Case{kViewFront, 7, -10}}) {
        SCOPED_TRACE(c.kind);
        w->SetViewKind(c.kind);
        w->InvalidateDefaults();
        plat::Rect r{1, 1, 1, 1};
        w->GetDepthRangeRect(r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 0);
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.bottom, c.bottom);
        EXPECT_TRUE(w->DefaultsCached());
    }
    // The cache answers until it is invalidated: a changed box is read on the next use.
    SetBox(V_Vector3{0, 0, Units(-1)}, V_Vector3{0, 0, Units(1)});
    Fixed low = 0, high = 0;
    w->GetDefaultsRange(low, high, 2);
    EXPECT_EQ(low, Units(-7.25));
    w->HandleNotification(nullptr, kNotifyViewOnly, kCodeZoomRange, 0);
    w->GetDefaultsRange(low, high, 3);
    EXPECT_EQ(low, Units(-1));
    EXPECT_EQ(high, Units(1));
}

TEST_F(DesignWindowTest, SettingsGiveTheDepthRulerItsSnapAndFlagBytes)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    struct Case {
        int32_t editorFlags;
        int32_t snap, flagByte;
    };
    for (const Case& c : {Case{0, 0, 19}, Case{0x20, 1, 19}, Case{8, 0, 27}, Case{0x28, 1, 27}, Case{0x23, 1, 19}}) {
        SCOPED_TRACE(c.editorFlags);
        doc->GetPreferences()->Editor()->flags = c.editorFlags;
        w->SettingsChanged(doc->GetPreferences(), 1);
        EXPECT_EQ(w->depthRuler->GetFlags(4), c.snap);
        EXPECT_EQ(w->depthRuler->GetFlags(1), c.flagByte);
    }
    // A changed box reaches the rulers through the settings.
    SetBox(V_Vector3{Units(-3), Units(-4), Units(-5)}, V_Vector3{Units(3), Units(4), Units(5)});
    w->SettingsChanged(doc->GetPreferences(), 1);
    EXPECT_EQ(w->hRuler->GetMarker(kMarkExtent)->GetPosition(), Units(-3));
    EXPECT_EQ(w->depthRuler->GetMarker(kMarkExtent)->GetEnd(), Units(5));
}

TEST_F(DesignWindowTest, ChangedEditorColoursReachTheDepthRulerAsTheyReachTheOtherRulers)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    V_PrefEditor* editor = doc->GetPreferences()->Editor();
    const RGB48 paper{0x1111, 0x2222, 0x3333}, ink{0x4444, 0x5555, 0x6666};
    const RGB48 origin{0x7777, 0x8888, 0x9999}, range{0xAAAA, 0xBBBB, 0xCCCC};
    editor->colours[0] = paper;
    editor->colours[2] = ink;
    editor->colours[3] = origin;
    editor->colours[5] = range;
    // Told through the section's change mark, not forced.
    editor->SetChange(1);
    w->SettingsChanged(doc->GetPreferences(), 0);
    editor->SetChange(0);
    auto same = [](const RGB48& a, const RGB48& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
    for (V_RulerPane* r : {static_cast<V_RulerPane*>(w->depthRuler), static_cast<V_RulerPane*>(w->hRuler)}) {
        EXPECT_TRUE(same(r->paper, paper));
        EXPECT_TRUE(same(r->ink, ink));
        EXPECT_TRUE(same(r->GetMarkerColor(kMarkOrigin), V_RulerMark::RecordColour(origin)));
        EXPECT_TRUE(same(r->GetMarkerColor(kMarkExtent), V_RulerMark::RecordColour(range)));
    }
    // An untouched section changes nothing.
    editor->colours[0] = RGB48{};
    editor->SetChange(-1);
    w->SettingsChanged(doc->GetPreferences(), 0);
    EXPECT_TRUE(same(w->depthRuler->paper, paper));
}

// ---- The notification tables -----------------------------------------------------------------------

TEST_F(DesignWindowTest, NotificationsFromBelowArePassedOnOrTakenByTheWindow)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    struct Case {
        int32_t type, code;
        int32_t answer;            // the user's answer to a layer question
        std::string doc;           // what the document heard ("" nothing)
    };
    const Case cases[] = {
        {1, 1002, 1, ""},          {2, 1002, 1, ""},         {3, 1002, 1, "doc 3 1002"}, {3, 1003, 0, ""},
        {4, 1003, 1, "doc 4 1002"}, {4, 1003, 0, ""},        {4, 1034, 1, ""},          {4, 1035, 1, ""},
        {4, 1002, 1, "doc 4 1002"}, {5, 1003, 1, ""},        {5, 1004, 1, "doc 5 1004"}, {5, 1005, 1, "doc 5 1004"},
        {5, 1008, 1, ""},          {5, 1011, 1, ""},         {5, 1002, 1, "doc 5 1002"}, {6, 1004, 1, "doc 6 1004"},
        {6, 1006, 1, ""},          {6, 1007, 1, ""},         {6, 1008, 1, ""},          {6, 1012, 1, "doc 5 1002"},
        {6, 1025, 1, "doc 6 1025"}, {6, 1002, 1, "doc 6 1002"}, {7, 1004, 1, ""},       {7, 1024, 1, ""},
        {7, 1002, 1, "doc 7 1002"}, {1012, 1002, 1, ""},     {2000, 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code) + " answer " + std::to_string(c.answer));
        gAnswer = c.answer;
        Heard().clear();
        w->Notify(nullptr, c.type, c.code, 0);
        EXPECT_EQ(Heard(), c.doc.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.doc});
    }
    // The cache goes with 5/1004, 7/1004 and 7/1024.
    for (const auto& [type, code] : {std::pair{5, 1004}, std::pair{7, 1004}, std::pair{7, 1024}}) {
        Fixed low = 0, high = 0;
        w->GetDefaultsRange(low, high, 1);
        ASSERT_TRUE(w->DefaultsCached());
        w->Notify(nullptr, type, code, 0);
        EXPECT_FALSE(w->DefaultsCached()) << type << "/" << code;
    }
    // 6/1004 comes back from the document, which has the rulers show the new box at once.
    SetBox(V_Vector3{Units(-6), 0, 0}, V_Vector3{Units(6), 0, 0});
    w->Notify(nullptr, kNotifyModelEdit, kCodeZoomRange, 0);
    EXPECT_EQ(w->hRuler->GetMarker(kMarkExtent)->GetPosition(), Units(-6));
}

TEST_F(DesignWindowTest, ADeletedLayerIsAskedForFirst)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->layerList, nullptr);
    // A second layer to delete.
    gAnswer = 1;
    w->Notify(nullptr, kNotifyListAdd, kCodeLayers, 0);
    const int32_t layers = doc->GetLayers()->Count();
    ASSERT_GE(layers, 2);
    for (int32_t answer : {0, 1}) {
        SCOPED_TRACE(answer);
        gAnswer = answer;
        w->Notify(nullptr, kNotifyListRemove, kCodeLayers, 0);
        EXPECT_EQ(doc->GetLayers()->Count(), answer != 0 ? layers - 1 : layers);
    }
}

TEST_F(DesignWindowTest, WithoutItsDepthRulerTheWindowZoomsAndTurnsLeavingTheRulerAlone)
{
    RecordingWindow* front = Open(kViewFront);
    RecordingWindow* top = Open(kViewTop);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(top, nullptr);
    (void)doc->ViewEvent(WindowOf(front), kViewActivated);
    V_RulerPane* ruler = front->depthRuler;
    ASSERT_EQ(ruler->owner, static_cast<V_RulerOwner*>(front));
    const double zoom = ruler->GetZoom();

    // The ruler left the Top window: it must no more steer it.
    top->Notify(nullptr, kNotifyListRemove, kCodeGroundSky, 0);
    EXPECT_EQ(top->depthRuler, nullptr);
    EXPECT_TRUE(Heard().empty());
    top->StepZoom(1);
    top->SetViewKind(kViewRight);
    top->UpdateRulerRanges(0x1F);
    top->SettingsChanged(doc->GetPreferences(), 1);
    (void)top->OnState(1);
    (void)top->OnState(7);
    WindowOf(top)->Destroy();
    Run();
    EXPECT_EQ(ruler->axis, 2);
    EXPECT_EQ(ruler->GetZoom(), zoom);
    EXPECT_EQ(ruler->owner, static_cast<V_RulerOwner*>(front));
}

TEST_F(DesignWindowTest, BroadcastsFromAboveRedrawTheRightParts)
{
    RecordingWindow* w = Open(kViewTop);
    RecordingWindow* other = Open(kViewFront);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(other, nullptr);
    struct Case {
        int32_t type, code;
        void* sender;
        std::vector<std::string> asked;
        bool refreshed;
    };
    const std::vector<Case> cases = {
        {1, 1002, nullptr, {"recompute"}, false},   {1, 1015, nullptr, {"observer"}, false},
        {3, 1001, other, {}, true},                  {3, 1002, w, {}, false},
        {4, 1002, nullptr, {}, true},                {4, 1003, nullptr, {"recompute"}, false},
        {5, 1002, nullptr, {}, true},                {5, 1003, nullptr, {"recompute"}, false},
        {5, 1015, nullptr, {"observer"}, false},     {6, 1012, nullptr, {}, true},
        {6, 1015, nullptr, {"observer"}, false},     {7, 1002, nullptr, {"recompute"}, false},
        {7, 1026, nullptr, {"recompute"}, false},    {7, 1033, nullptr, {"recompute"}, false},
        {7, 1015, nullptr, {"observer"}, false},     {5, 1099, nullptr, {}, false},
        {8, 1002, nullptr, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code));
        w->Rec()->calls.clear();
        w->HandleNotification(c.sender, c.type, c.code, 0);
        EXPECT_EQ(w->Rec()->Asked(), c.asked);
        EXPECT_EQ(std::count(w->Rec()->calls.begin(), w->Rec()->calls.end(), "refresh") > 0, c.refreshed);
    }

    // 7/1011: the Select tool again, pressed in the palette.
    w->SetTool(53);
    w->HandleNotification(nullptr, kNotifyRefresh, kCodeToolChanged, 0);
    EXPECT_EQ(w->currentTool, 56);
    ASSERT_GE(w->toolPalette->FirstDown(), 0);
    EXPECT_EQ(w->toolPalette->ButtonIcon(w->toolPalette->FirstDown()), 56);

    // 6/1004: the box is read again and the rulers show it.
    SetBox(V_Vector3{Units(-8), 0, 0}, V_Vector3{Units(8), 0, 0});
    w->HandleNotification(nullptr, kNotifyModelEdit, kCodeZoomRange, 0);
    EXPECT_EQ(w->hRuler->GetMarker(kMarkExtent)->GetPosition(), Units(-8));

    // 1/1028: the window takes the section's marker list and the document's layers.
    auto* marks = Defaults()->marks;
    ASSERT_NE(marks, nullptr);
    w->AdoptRulerMarks(nullptr);
    w->HandleNotification(nullptr, kNotifyDocument, kCodeReset, 0);
    EXPECT_EQ(w->rulerMarks, marks);
    EXPECT_EQ(w->ownsRulerMarks, 0);
    EXPECT_EQ(w->layerList->rows, doc->GetLayers());
    EXPECT_EQ(w->GetLayer(), LayerAt(doc->GetLayers(), 0));
}

TEST_F(DesignWindowTest, APickedObjectIsSelectedOnlyWhenThereIsOne)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    V_GardenObject* bed = Bed(w, 10, 20, 8, 4, 1);
    ASSERT_NE(bed, nullptr);
    // An editor takes the window over; a pick gives it back.
    doc->OpenView(kNoRect, 0, 0, gFixedOne, doc->GetRoot(), kKindTumbleEditor);
    Run();
    ASSERT_NE(doc->GetTakenOverWindow(), nullptr);
    w->Rec()->Select(bed, 0);
    w->Rec()->calls.clear();

    w->HandleNotification(nullptr, kNotifyModelEdit, kCodeObjectPicked, 3);
    EXPECT_EQ(doc->GetTakenOverWindow(), nullptr);
    EXPECT_EQ(w->Rec()->Asked(), std::vector<std::string>{});
    // The selection is left as it was.
    ASSERT_EQ(w->Rec()->selection->Count(), 1);
    EXPECT_EQ(w->Rec()->selection->Item(0), bed);

    w->Rec()->ClearSelection();
    w->HandleNotification(bed, kNotifyModelEdit, kCodeObjectPicked, 3);
    EXPECT_EQ(w->Rec()->Asked(), (std::vector<std::string>{"select 1 3", "centre"}));
    ASSERT_EQ(w->Rec()->selection->Count(), 1);
    EXPECT_EQ(w->Rec()->selection->Item(0), bed);
}

// ---- New objects and the view turning ---------------------------------------------------------------

TEST_F(DesignWindowTest, ABoxFromTheFactoriesLandsInTheCurrentLayerAndEveryWindowDrawsItOnce)
{
    RecordingWindow* w = Open(kViewTop);
    RecordingWindow* other = Open(kViewRight);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(other, nullptr);
    // A second layer, made the current one.
    gAnswer = 1;
    w->Notify(nullptr, kNotifyListAdd, kCodeLayers, 0);
    V_Layer* current = w->GetLayer();
    ASSERT_NE(current, nullptr);
    ASSERT_GE(doc->GetLayers()->Count(), 2);
    w->Rec()->calls.clear();
    other->Rec()->calls.clear();

    V_GardenObject* bed = Bed(w, 0, 0, 10, 10, 1);
    ASSERT_NE(bed, nullptr);
    EXPECT_EQ(bed->GetLayer(), current);
    for (RecordingWindow* each : {w, other}) {
        EXPECT_EQ(std::count(each->Rec()->calls.begin(), each->Rec()->calls.end(), "draw object"), 1);
        ASSERT_EQ(each->Rec()->drawn.size(), 1u);
        EXPECT_EQ(each->Rec()->drawn[0], bed);
    }
    EXPECT_EQ(doc->IsModified(), 1);

    // The document's selection redraw reaches every Design window's fill.
    w->Rec()->calls.clear();
    other->Rec()->calls.clear();
    doc->RedrawSelectionInViews(bed, 2);
    for (RecordingWindow* each : {w, other})
        EXPECT_EQ(each->Rec()->Asked(), std::vector<std::string>{"fill 2 0"});
}

TEST_F(DesignWindowTest, TurningTheViewKeepsTheSelectionsCentreAndTheDepthRulerFollows)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    (void)doc->ViewEvent(WindowOf(w), kViewActivated);
    V_GardenObject* bed = Bed(w, 120, -40, 30, 12, 4);
    ASSERT_NE(bed, nullptr);
    V_Vector3 low{}, high{};
    bed->GetBounds(low, high);
    const double centre[3] = {FixedToDouble(low.x / 2 + high.x / 2), FixedToDouble(low.y / 2 + high.y / 2),
                              FixedToDouble(low.z / 2 + high.z / 2)};
    w->Rec()->Select(bed, 0);

    w->SetViewKind(kViewFront);
    EXPECT_EQ(w->planView->GetViewKind(), kViewFront);
    EXPECT_STREQ(w->Title(), "Front View");
    // The reference point is the bed's centre seen from the front.
    const V_Vector3 world = w->planView->MapPoint(kMapViewToWorld, w->Rec()->GetReferencePoint());
    EXPECT_NEAR(FixedToDouble(world.x), centre[0], 1.0);
    EXPECT_NEAR(FixedToDouble(world.y), centre[1], 1.0);
    EXPECT_NEAR(FixedToDouble(world.z), centre[2], 1.0);
    // And the pane looks at it: the middle pixel of what it shows (its scroll bars left
    // out) shows the bed's x and z.
    plat::Rect b{};
    ASSERT_TRUE(plat::GetClientRect(w->editPane->GetHwnd(), &b));
    const V_Point2 middle = w->editPane->ScreenToWorld(plat::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, 1);
    EXPECT_NEAR(FixedToDouble(middle.x), centre[0], 1.0);
    EXPECT_NEAR(FixedToDouble(middle.y), centre[2], 1.0);
    // The depth ruler measures y now, and the selection is not in the drag list.
    EXPECT_EQ(w->depthRuler->axis, 2);
    EXPECT_EQ(w->editPane->dragList->Count(), 0);
    EXPECT_EQ(w->Rec()->selection->Count(), 1);
}

// The view commands reach the pane of the window they are posted to and turn the window,
// except in the middle of a drag.
TEST_F(DesignWindowTest, ViewCommandsTurnTheWindowUnlessADragIsGoing)
{
    RecordingWindow* w = Open(kViewTop);
    ASSERT_NE(w, nullptr);
    struct Case {
        uint32_t code;
        int32_t kind;
        const char* title;
    };
    for (const Case& c : {Case{FourCC("VFRN"), kViewFront, "Front View"}, Case{FourCC("VOPP"), kViewBack, "Back View"},
                          Case{FourCC("VRIT"), kViewRight, "Right View"}, Case{FourCC("VOPP"), kViewLeft, "Left View"},
                          Case{FourCC("VBOT"), kViewBottom, "Bottom View"}, Case{FourCC("VOPP"), kViewTop, "Top View"},
                          Case{FourCC("VLFT"), kViewLeft, "Left View"}, Case{FourCC("VTOP"), kViewTop, "Top View"},
                          Case{FourCC("VBAK"), kViewBack, "Back View"}}) {
        SCOPED_TRACE(c.title);
        // As the frame hands a posted command to its active window.
        EXPECT_EQ(WindowOf(w)->HandleNotification(static_cast<int32_t>(c.code), 0), 1);
        EXPECT_EQ(w->planView->GetViewKind(), c.kind);
        EXPECT_STREQ(w->Title(), c.title);
    }
    w->editPane->dragState = kDragPressed;
    EXPECT_EQ(w->editPane->DoCommand(static_cast<int32_t>(FourCC("VTOP")), 0), 0);
    EXPECT_EQ(w->planView->GetViewKind(), kViewBack);
    w->editPane->dragState = kDragIdle;
}

}  // namespace

// ---- The observer glyph and the colour picker ----------------------------------------------------

namespace {

class DesignWindowToolsTest : public DesignWindowTest {
protected:
    void SetUp() override
    {
        // The window's current colour is its Color Bar's, its palette a scripted one.
        InstallColorBarHooks();
        ScriptedPalette::Install();
        DesignWindowTest::SetUp();
        w = Open(kViewTop);
        ASSERT_NE(w, nullptr);
        (void)doc->ViewEvent(WindowOf(w), kViewActivated);
        Run();
        pane = w->Rec();
        observer = dynamic_cast<V_DesignObserver*>(doc->GetObserver());
        ASSERT_NE(observer, nullptr);
        ASSERT_EQ(pane->GetObserver(), observer);
        observer->SetPositionFixed(IntToFixed(40), IntToFixed(30), IntToFixed(5));
        EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(FourCC("CTOV")), 0), 1);
        pane->Draw(kPlanUpdateRedraw);
    }
    void TearDown() override
    {
        DesignWindowTest::TearDown();
        gMakeColorBarButtonHook = nullptr;
        gAttachColorBarButtonHook = nullptr;
        gColorBarButtonColorHook = nullptr;
        gEditPartMakers.colorBar = nullptr;
        gEditPartMakers.setButtonColour = nullptr;
        gMakeColorPaletteHook = nullptr;
    }
    plat::Point Glyph() const
    {
        const PlanPoint p = observer->PlaceInView(*pane->planView, observer->position);
        return plat::Point{p.x, p.y};
    }
    void Drag(plat::Point from, plat::Point to, int32_t key = 0)
    {
        if (key != 0)
            plat::test::KeyDown(key);
        plat::test::MouseMoveTo(At(pane, from.x, from.y));
        plat::test::MouseDown(At(pane, from.x, from.y));
        Run();
        plat::test::MouseMoveTo(At(pane, (from.x + to.x) / 2, (from.y + to.y) / 2));
        Run();
        toolDuringDrag = w->GetCurrentTool();
        plat::test::MouseMoveTo(At(pane, to.x, to.y));
        Run();
        plat::test::MouseUp(At(pane, to.x, to.y));
        Run();
        if (key != 0)
            plat::test::KeyUp(key);
    }
    static int32_t HeardCount(const char* what)
    {
        return static_cast<int32_t>(std::count(Heard().begin(), Heard().end(), std::string(what)));
    }

    RecordingWindow* w = nullptr;
    RecordingPane* pane = nullptr;
    V_DesignObserver* observer = nullptr;
    int32_t toolDuringDrag = 0;
};

Fixed Whole(int32_t v) { return IntToFixed(v); }

// The glyph lies over a bed: a press on it drags the observer, not the bed; the move keeps
// the observer's height, is no undoable step, and the window's tool comes back after it.
TEST_F(DesignWindowToolsTest, TheObserverIsDraggedBeforeTheObjectBeneathAndHandsTheToolBack)
{
    // 'CTOV' has put it in the middle of what the pane shows, its scroll bars left out.
    const plat::Point centre = Glyph();
    plat::Rect b{};
    ASSERT_TRUE(plat::GetClientRect(pane->GetHwnd(), &b));
    EXPECT_NEAR(centre.x, (b.left + b.right) / 2, 1);
    EXPECT_NEAR(centre.y, (b.top + b.bottom) / 2, 1);
    V_GardenObject* bed = Bed(w, 30, 20, 20, 20, 4);
    ASSERT_NE(bed, nullptr);
    const V_Box16 bedBox = bed->worldBox;
    V_UndoGroup* group = CurrentUndo();
    Heard().clear();
    Drag(Glyph(), plat::Point{Glyph().x + 20, Glyph().y - 10});
    EXPECT_EQ(toolDuringDrag, 10);
    EXPECT_EQ(w->GetCurrentTool(), kToolSelect);
    EXPECT_EQ(observer->position.x, Whole(60));
    EXPECT_EQ(observer->position.y, Whole(40));
    EXPECT_EQ(observer->position.z, Whole(5));
    EXPECT_EQ(bed->worldBox, bedBox);
    EXPECT_EQ(pane->selection->Count(), 0);
    EXPECT_EQ(CurrentUndo(), group);
    EXPECT_EQ(HeardCount("doc 6 1015"), 1);
    // What the moves left on the pane is the picture drawn afresh, and the glyph drawn twice
    // over it (inverting) leaves it as it was.
    const auto shown = GrabPane(pane);
    pane->Draw(kUpdateFull);
    EXPECT_TRUE(GrabPane(pane) == shown);
    pane->Focus();
    V_ObserverGlyphs images;
    images.images[0] = doc->GetGlyphImage(0);
    images.images[1] = doc->GetGlyphImage(1);
    observer->Draw(*pane->planView, images);
    EXPECT_FALSE(GrabPane(pane) == shown);
    observer->Draw(*pane->planView, images);
    pane->Unfocus();
    EXPECT_TRUE(GrabPane(pane) == shown);

    // A press that never moves hands the tool back too, and moves nothing.
    plat::test::MouseMoveTo(At(pane, Glyph().x, Glyph().y));
    plat::test::MouseDown(At(pane, Glyph().x, Glyph().y));
    Run();
    plat::test::MouseUp(At(pane, Glyph().x, Glyph().y));
    Run();
    EXPECT_EQ(w->GetCurrentTool(), kToolSelect);
    EXPECT_EQ(observer->position.x, Whole(60));
}

// An offscreen drawn on earlier (a texture's icon made while a clip was read) stays the
// raster target after its drawing ends. The pane's next drawing must still put the glyph's
// picture on the pane, not into that offscreen: the walker vanished from the Top View after
// pasting a clip that held textures.
TEST_F(DesignWindowToolsTest, TheGlyphIsDrawnOnThePaneWhateverOffscreenWasDrawnOnBefore)
{
    pane->Draw(kUpdateFull);
    const auto shown = GrabPane(pane);
    offscreen_test::OffscreenOwner icon;
    ASSERT_EQ(icon->Create(plat::Rect{0, 0, 64, 64}, -1, nullptr), 0);
    icon->BeginDraw();
    icon->EndDraw();
    ASSERT_EQ(gRasterTarget, icon.get()) << "the target stays after an offscreen's drawing";
    std::vector<RGB48> iconBefore(64 * 64), iconAfter(64 * 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            iconBefore[static_cast<size_t>(y * 64 + x)] = icon->GetPixel(x, y);
    pane->Draw(kUpdateFull);
    EXPECT_TRUE(GrabPane(pane) == shown) << "the glyph went missing from the pane";
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            iconAfter[static_cast<size_t>(y * 64 + x)] = icon->GetPixel(x, y);
    EXPECT_TRUE(iconAfter == iconBefore) << "the glyph was drawn into the offscreen";
    gRasterTarget = nullptr;
}

// With Ctrl the observer turns toward the release point: a quarter turn apart for a release
// to the right and one straight up; its place stays.
TEST_F(DesignWindowToolsTest, CtrlTurnsTheObserverTowardTheRelease)
{
    Drag(Glyph(), plat::Point{Glyph().x + 30, Glyph().y}, plat::VK_CONTROL);
    EXPECT_EQ(toolDuringDrag, 11);
    EXPECT_EQ(w->GetCurrentTool(), kToolSelect);
    const int32_t right = FixedFloor(observer->angles.z);
    Drag(Glyph(), plat::Point{Glyph().x, Glyph().y - 30}, plat::VK_CONTROL);
    const int32_t up = FixedFloor(observer->angles.z);
    EXPECT_EQ(((up - right) % 256 + 256) % 256, 64);
    EXPECT_EQ(observer->position.x, Whole(40));
    EXPECT_EQ(observer->position.y, Whole(30));
}

// The walker faces the drop point, whichever way the drag goes: a step forward afterwards
// brings it nearer the drop (the Top View shows +x to the right and +y up the screen).
TEST_F(DesignWindowToolsTest, CtrlDragFacesTheDropPointInEveryDirection)
{
    struct Case {
        int32_t dx, dy;         // the drop, pixels from the glyph
        double worldX, worldY;  // the direction the walker must face
    };
    const Case cases[] = {{30, 0, 1, 0}, {-30, 0, -1, 0}, {0, -30, 0, 1}, {0, 30, 0, -1}, {30, -30, 0.7071, 0.7071}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drop " << c.dx << ", " << c.dy);
        Drag(Glyph(), plat::Point{Glyph().x + c.dx, Glyph().y + c.dy}, plat::VK_CONTROL);
        // Move's forward direction for the observer's yaw: yaw 0 looks along +y.
        const double turn = observer->yaw * 2.0 * 3.14159265358979 / 256.0;
        const double faceX = -std::sin(turn);
        const double faceY = std::cos(turn);
        EXPECT_GT(faceX * c.worldX + faceY * c.worldY, 0.98) << "yaw " << observer->yaw;
    }
}

TEST_F(DesignWindowToolsTest, ObserverCommandsMoveItWithinTheViewAndStoreItsPlace)
{
    V_PrefDefaults* home = Defaults();
    Heard().clear();
    // 'CTRV' stores the observer's place as the home point.
    EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(FourCC("CTRV")), 0), 1);
    EXPECT_EQ(home->home[0], Whole(40));
    EXPECT_EQ(home->home[1], Whole(30));
    EXPECT_EQ(home->home[2], Whole(5));
    // 'CTRO' takes it to the home point within the view's plane: its height stays.
    home->home[0] = Whole(-20);
    home->home[1] = Whole(10);
    home->home[2] = Whole(99);
    EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(FourCC("CTRO")), 0), 1);
    EXPECT_EQ(observer->position.x, Whole(-20));
    EXPECT_EQ(observer->position.y, Whole(10));
    EXPECT_EQ(observer->position.z, Whole(5));
    // 'OTCV' brings it back to the middle of the pane, which still shows (40, 30).
    EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(FourCC("OTCV")), 0), 1);
    EXPECT_NEAR(FixedToDouble(observer->position.x), 40.0, 1.0);
    EXPECT_NEAR(FixedToDouble(observer->position.y), 30.0, 1.0);
    EXPECT_EQ(observer->position.z, Whole(5));
    // 'TILT' levels it.
    observer->TurnTo(DoubleToFixed(0.2), DoubleToFixed(0.3), DoubleToFixed(0.5));
    ASSERT_TRUE(observer->pitch != 0 || observer->roll != 0);
    EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(FourCC("TILT")), 0), 1);
    EXPECT_EQ(observer->pitch, 0);
    EXPECT_EQ(observer->roll, 0);
    EXPECT_EQ(HeardCount("doc 6 1015"), 3);
    // None of them during a drag.
    pane->dragState = kDragMoving;
    for (uint32_t code : {FourCC("TILT"), FourCC("CTOV"), FourCC("OTCV"), FourCC("CTRV"), FourCC("CTRO")})
        EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(code), 0), 0) << code;
    pane->dragState = kDragIdle;
}

// The Design window as the program makes it: its tool column with the Color Bar under it.
class DesignWindowColorBarTest : public DesignWindowToolsTest {
protected:
    void SetUp() override
    {
        InstallEditPartMakers();
        DesignWindowToolsTest::SetUp();
    }
    void TearDown() override
    {
        DesignWindowToolsTest::TearDown();
        gEditPartMakers.infoBar = nullptr;
        gEditPartMakers.toolPaletteHost = nullptr;
        gEditPartMakers.hideToolsHost = nullptr;
        gEditPartMakers.framePane = nullptr;
    }
};

// The user's way to colour a bed: a click selects it, the window's Color Bar held pops up
// the palette, and the release on a spectrum cell colours the bars and the bed.
TEST_F(DesignWindowColorBarTest, AColourReleasedOnTheColorBarsPaletteColoursTheSelectedBed)
{
    V_GardenObject* bed = Bed(w, -20, -20, 20, 20, 4);
    ASSERT_NE(bed, nullptr);
    const RGB48 before{0x1200, 0x3400, 0x5600};
    bed->SetColor(before, kColorWordNone, kSideBoth);
    // Its layer draws its objects in their own colours, so the plan shows the bed's.
    ASSERT_NE(bed->GetLayer(), nullptr);
    bed->GetLayer()->SetFlag(kLayerOwnColour, 0);
    pane->Draw(kPlanUpdateRedraw);
    Run();
    const V_PlanOutline* outline = bed->GetPlanOutline(pane->planView->GetIndex());
    ASSERT_NE(outline, nullptr);
    const PlanPoint origin = pane->planView->GetOrigin();
    const plat::Point at{outline->centre.x - origin.x, outline->centre.y - origin.y};
    w->SetTool(kToolSelect);
    Drag(at, at);
    ASSERT_EQ(pane->selection->Count(), 1);

    auto* bar = dynamic_cast<V_ColorBarButton*>(w->colorBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->IsPlaced(), 0);
    auto* palette = dynamic_cast<ScriptedPalette*>(Defaults()->palette);
    ASSERT_NE(palette, nullptr);
    const int32_t column = 5, row = 0;  // pure red
    palette->script = [&] {
        const plat::Rect cell = palette->SpectrumCellRect(column, row);
        plat::test::MouseMoveTo(At(palette, cell.left + 3, cell.top + 3));
        plat::test::MouseUp(At(palette, cell.left + 3, cell.top + 3));
    };
    undo_test::UndoMark mark;
    pane->calls.clear();
    const plat::Point held = At(bar, bar->localBounds.left + 20, bar->localBounds.top + 5);
    plat::test::AdvanceClock(2000);
    plat::test::MouseMoveTo(held);
    plat::test::MouseDown(held);
    Run();
    Tick(static_cast<int32_t>(kColorBarHoldTicks) + 2);
    plat::test::MouseMoveTo(plat::Point{held.x + 1, held.y});
    Run();
    ASSERT_GE(palette->shown, 1) << "no palette popped up";
    EXPECT_EQ(palette->GetHwnd(), nullptr) << "the pop-up is over";

    const RGB48 chosen = palette->GetSpectrumColor(column, row);
    Run();
    const std::vector<uint32_t> after = GrabPane(pane);
    EXPECT_GT(std::count(after.begin(), after.end(), 0x0000FFu), 10) << "the plan does not draw the bed red";
    EXPECT_EQ(bar->GetColor(), chosen);
    EXPECT_EQ(w->GetCurrentColor(), chosen);
    EXPECT_EQ(pane->selection->Count(), 1) << "the selection went with the press on the bar";
    for (int32_t side : {0, 2}) {
        RGB48 now{};
        bed->GetColor(now, side);
        EXPECT_EQ(now, chosen) << "side " << side;
    }
    EXPECT_TRUE(mark.NewStep()) << "colouring is a step";
    EXPECT_EQ(std::count(pane->calls.begin(), pane->calls.end(), "colour"), 1) << "one release, one step";
}

// The colour picker gives the window the inside colour of the object it is dragged from,
// with Ctrl the outside one; no step is recorded.
TEST_F(DesignWindowToolsTest, ThePickedColourBecomesTheWindowsColour)
{
    V_GardenObject* bed = Bed(w, -20, -20, 20, 20, 4);
    ASSERT_NE(bed, nullptr);
    const RGB48 outside{0x1200, 0x3400, 0x5600};
    const RGB48 inside{0xAB00, 0xCD00, 0xEF00};
    bed->SetColor(outside, kColorWordNone, 0);
    bed->SetColor(inside, kColorWordNone, 2);
    pane->Draw(kPlanUpdateRedraw);
    const V_PlanOutline* outline = bed->GetPlanOutline(pane->planView->GetIndex());
    ASSERT_NE(outline, nullptr);
    const PlanPoint origin = pane->planView->GetOrigin();
    const plat::Point at{outline->centre.x - origin.x, outline->centre.y - origin.y};
    V_UndoGroup* group = CurrentUndo();
    auto same = [](const RGB48& a, const RGB48& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
    w->SetTool(101);
    Drag(at, plat::Point{at.x + 4, at.y + 3});
    EXPECT_TRUE(same(w->GetCurrentColor(), inside));
    w->SetTool(101);
    Drag(at, plat::Point{at.x + 4, at.y + 3}, plat::VK_CONTROL);
    EXPECT_TRUE(same(w->GetCurrentColor(), outside));
    EXPECT_EQ(CurrentUndo(), group);
    EXPECT_EQ(bed->parent, doc->GetRoot());
}

}  // namespace
