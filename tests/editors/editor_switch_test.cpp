// Editors opening editors, driven as a user drives them: real presses through the input
// queue on a real design document in a document frame on the headless screen. Each switch
// takes over the Design window's window and removes the panes in it, the pane whose press,
// release or command asked for the switch among them; under the sanitizers these tests
// catch a switch that runs while that pane's event is still running. Paths: the Design
// pane to each editor, the Surface Editor to the Tumble Editor and back, the Tumble
// Editor to the Lighting Model, and every editor giving the Design window back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/color_bar.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/feature_outline.h"
#include "editors/lighting_window.h"
#include "editors/surface_pane.h"
#include "editors/surface_window.h"
#include "editors/tumble_edit_pane.h"
#include "editors/tumble_window.h"
#include "framework/after_event.h"
#include "framework/app_messages.h"
#include "framework/button_group.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/clock.h"
#include "plat/input.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "views/views_hooks.h"

namespace {

namespace fs = std::filesystem;
using design_testing::ForwardingFrame;

int32_t NoApply(const char*, const char*, const char*, int32_t) { return 0; }

class EditorSwitchTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_switch_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        RegisterSurfaceActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        InstallFeatureOutlines();
        InstallEditPartMakers();
        gEditPartMakers.textureBar = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_EditPartPane>(); };
        InstallColorBarHooks();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();
        InstallDesignDocumentHooks();
        gLightApplyQuestion = NoApply;
        if (gClipboardStream == nullptr) {
            gClipboardStream = NewObject<V_Stream>(kStreamWriting);
            ownClipboard = true;
        }
        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(design, doc));
        plan = design_testing::OpenTopView(doc, DoubleToFixed(2.0));
        ASSERT_NE(plan, nullptr);
        (void)doc->ViewEvent(plan->GetWindow(kKindDesignWindow), kViewActivated);
        planWindow = plan->GetWindow(kKindDesignWindow);
        Run();
        const V_BoxRecord record{doc->GetRoot(), plan, doc->GetScene(), nullptr};
        wall = NewGardenBox(record, 60, 30, 40, 0, 0, 0, 0x80004000u, 0x2000, 0);
        ASSERT_NE(wall, nullptr);
        AnnounceNewObject(record, 0, wall, 0);
        // The wall at the Top View's middle, where a click finds it whole.
        plan->Pane()->CenterOnObject(wall);
        Run();
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        design->model = nullptr;
        ExitUndo();
        DestroyTextureLibrary();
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
        if (ownClipboard) {
            gClipboardStream->Destroy();
            gClipboardStream = nullptr;
        }
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

    template <class W>
    W* Find() const
    {
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<W*>(doc->WindowAt(i)); w != nullptr)
                return w;
        return nullptr;
    }
    // How many editors of any kind are open.
    int32_t Editors() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < doc->WindowCount(); ++i) {
            const int32_t kind = doc->WindowAt(i)->GetKind();
            n += kind == kKindSurfaceEditor || kind == kKindTumbleEditor || kind == kKindLightingModel ? 1 : 0;
        }
        return n;
    }
    // A press and a release at a pane point, each followed by the loop running until idle,
    // far enough in time from the last that no double click is made.
    void Click(V_Pane* pane, plat::Point at)
    {
        plat::test::AdvanceClock(2000);
        const plat::Point s = At(pane, at.x, at.y);
        plat::test::MouseMoveTo(s);
        plat::test::MouseDown(s);
        Run();
        plat::test::MouseUp(s);
        Run();
    }
    static plat::Point Middle(V_Pane* pane)
    {
        return plat::Point{pane->localBounds.right / 2, pane->localBounds.bottom / 2};
    }
    // A point of the wall in the Top View.
    plat::Point WallInPlan()
    {
        V_DesignPane* pane = plan->Pane();
        pane->Draw(kPlanUpdateRedraw);
        const V_PlanOutline* outline = wall->GetPlanOutline(pane->planView->GetIndex());
        EXPECT_NE(outline, nullptr);
        if (outline == nullptr)
            return {};
        const PlanPoint origin = pane->planView->GetOrigin();
        // Beside the middle: the observer stands at the origin, in the wall, and a press on
        // its glyph moves it.
        return plat::Point{outline->centre.x - origin.x + 40, outline->centre.y - origin.y};
    }
    // The wall selected with the select tool, then clicked with `tool`.
    void ClickWallInPlan(int32_t tool)
    {
        plan->DoButton(kToolSelect, 0, 1);
        const plat::Point at = WallInPlan();
        Click(plan->Pane(), at);
        ASSERT_EQ(plan->Pane()->HasSingleSelection(), 1) << at.x << "," << at.y << " in " << plan->Pane()->localBounds.right
                                                   << "x" << plan->Pane()->localBounds.bottom;
        plan->DoButton(tool, 0, 1);
        Click(plan->Pane(), WallInPlan());
    }
    // The Design window is back as it was: its panes in its window, no editor left.
    void ExpectDesignWindowBack()
    {
        EXPECT_EQ(Editors(), 0);
        EXPECT_EQ(doc->GetTakenOverWindow(), nullptr);
        EXPECT_EQ(plan->Pane()->GetWindow(), planWindow);
        EXPECT_EQ(doc->IsSwitchWaiting(), 0);
    }
    // The window's close box, as the window manager sends it.
    void CloseBox()
    {
        plat::PostMessage(planWindow->GetHwnd(), plat::WM_CLOSE, 0, 0);
        Run();
    }
    // Surface Editor to Tumble Editor: tool 106 on the selected face.
    V_TumbleWindow* SurfaceToTumble(V_SurfaceWindow* surface)
    {
        V_SurfaceEditPane* pane = surface->Pane();
        EXPECT_EQ(pane->IsSurfaceSelected(), 1);
        surface->DoButton(kSurfToolTumble, 0, 1);
        Click(pane, Middle(pane));
        return Find<V_TumbleWindow>();
    }
    // Tumble Editor to Surface Editor: tool 61 on the face at the canvas's middle. Answers
    // the surface of that face, as the select tool finds it there first.
    V_GardenSurface* TumbleToSurface(V_TumbleWindow* tumble)
    {
        V_TumbleEditPane* canvas = tumble->Canvas();
        tumble->DoButton(kTumbleToolSelect, 0, 1);
        Click(canvas, Middle(canvas));
        EXPECT_EQ(canvas->SelectedFaceCount(), 1) << "a face lies at the canvas's middle";
        if (canvas->SelectedFaceCount() != 1)
            return nullptr;
        auto* face = dynamic_cast<V_GardenSurface*>(canvas->GetFaceSurface(canvas->SelectedFace(0)));
        tumble->DoButton(kTumbleToolSurface, 0, 1);
        Click(canvas, Middle(canvas));
        return face;
    }

    // The Surface Editor's Return, from the tools palette's button: the command reaches the
    // editor's pane.
    void Return()
    {
        ASSERT_EQ(PostAppNotification(static_cast<int32_t>(FourCC("VRGB"))), 1);
        Run();
    }
    // What the tools palette holds, pane by pane in its order: the pane's class and place,
    // and for a host the icons of its buttons with the icons of each button's alternatives.
    std::string PaletteContents() const
    {
        std::ostringstream out;
        V_Window* palette = doc->GetPaletteWindow(kKindStartWindowA);
        for (int32_t i = 0; palette != nullptr && i < palette->PaneCount(); ++i) {
            V_Pane* pane = palette->PaneAt(i);
            const plat::Rect& r = pane->frameRect;
            out << typeid(*pane).name() << " (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
            const auto* host = dynamic_cast<V_PopupPane*>(pane);
            const V_ButtonGroup* group = host != nullptr ? host->GetButtonGroup() : nullptr;
            for (int32_t b = 0; group != nullptr && b < group->Count(); ++b) {
                out << " " << group->ButtonIcon(b);
                const V_ButtonCell* cell = group->Cell(b);
                for (int32_t a = 0; cell != nullptr && cell->alternatives != nullptr && a < cell->alternatives->Count(); ++a)
                    out << (a == 0 ? "{" : ",") << cell->alternatives->ButtonIcon(a)
                        << (a + 1 == cell->alternatives->Count() ? "}" : "");
            }
            out << "\n";
        }
        return out.str();
    }

    ScratchConfigHome configHome;
    fs::path folder;
    ForwardingFrame* design = nullptr;
    V_DesignDocument* doc = nullptr;
    V_DesignWindow* plan = nullptr;
    V_Window* planWindow = nullptr;
    V_GardenObject* wall = nullptr;
    bool ownClipboard = false;
};

// The Design pane's surface tools on the selected wall: each opens its editor on the wall
// in the Design window's window; the editor's close box gives the Design window back.
TEST_F(EditorSwitchTest, TheDesignPaneOpensEachEditorInItsWindowAndGetsItBack)
{
    struct Case {
        int32_t tool, kind;
    };
    for (const Case& c : {Case{61, kKindSurfaceEditor}, Case{106, kKindTumbleEditor}, Case{74, kKindLightingModel}}) {
        SCOPED_TRACE(c.tool);
        ClickWallInPlan(c.tool);
        ASSERT_EQ(Editors(), 1);
        V_Controller* editor = doc->GetActiveView();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->GetKind(), c.kind);
        EXPECT_EQ(editor->EditsObject(wall), 1);
        EXPECT_EQ(editor->GetWindow(c.kind), planWindow) << "the Design window is taken over";
        EXPECT_EQ(doc->GetTakenOverWindow(), planWindow);
        if (auto* surface = dynamic_cast<V_SurfaceWindow*>(editor); surface != nullptr) {
            ASSERT_NE(surface->GetSurface(), nullptr);
            EXPECT_EQ(surface->GetSurface()->owner, wall) << "a face of the wall clicked";
        }
        CloseBox();
        ExpectDesignWindowBack();
    }
}

// Surface to Tumble to Surface to Tumble in the one window: every switch closes the editor
// whose press asked for it. The Tumble Editor's tool 61 opens the Surface Editor on the
// face clicked, of the object tumbled; Return gives the Design window back.
TEST_F(EditorSwitchTest, SurfaceAndTumbleOpenEachOtherOnTheClickedFace)
{
    ClickWallInPlan(61);
    auto* surface = Find<V_SurfaceWindow>();
    ASSERT_NE(surface, nullptr);
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        V_TumbleWindow* tumble = SurfaceToTumble(surface);
        ASSERT_NE(tumble, nullptr);
        EXPECT_EQ(Editors(), 1) << "the Surface Editor went";
        EXPECT_EQ(tumble->Canvas()->GetSubject(), wall);
        EXPECT_EQ(tumble->GetWindow(kKindTumbleEditor), planWindow);
        EXPECT_EQ(doc->GetActiveView(), tumble);

        V_GardenSurface* face = TumbleToSurface(tumble);
        ASSERT_NE(face, nullptr);
        surface = Find<V_SurfaceWindow>();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(Editors(), 1) << "the Tumble Editor went";
        EXPECT_EQ(surface->GetSurface(), face) << "the face clicked";
        EXPECT_EQ(surface->GetSubject(), wall);
        EXPECT_EQ(surface->Pane()->GetSurface(), face);
        EXPECT_STREQ(surface->Title(), "Surface:Outside");
        EXPECT_EQ(surface->GetWindow(kKindSurfaceEditor), planWindow);
    }
    // Return, from the tools palette's button: the command reaches the editor's pane.
    ASSERT_EQ(PostAppNotification(static_cast<int32_t>(FourCC("VRGB"))), 1);
    Run();
    ExpectDesignWindowBack();
}

// The Tumble Editor's Lighting Model button, double-clicked: the Lighting Model takes the
// window from the Tumble Editor whose canvas's command asked for it; its close box gives the Design
// window back.
TEST_F(EditorSwitchTest, TheTumbleEditorOpensTheLightingModelWhichGivesTheWindowBack)
{
    ClickWallInPlan(106);
    auto* tumble = Find<V_TumbleWindow>();
    ASSERT_NE(tumble, nullptr);
    // The button's double click, as its group reports it; the command it posts goes
    // through the queue to the Tumble Editor's canvas.
    tumble->DoButton(kTumbleToolLight, 0, 2);
    Run();
    auto* lighting = Find<V_LightingWindow>();
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(Find<V_TumbleWindow>(), nullptr);
    EXPECT_EQ(Editors(), 1);
    EXPECT_EQ(lighting->GetWindow(kKindLightingModel), planWindow);
    CloseBox();
    ExpectDesignWindowBack();
}

// Every way between the editors, each ended by the close box and, where the Surface Editor
// is the last, by its Return: the Design window's tools palette ends holding exactly what
// it held before (its tool group with the colour field under it among them), and each
// editor's palette is the same whichever editor it was opened from.
TEST_F(EditorSwitchTest, EveryPathBetweenTheEditorsGivesTheDesignPaletteBackWhole)
{
    enum Step { kSurface, kTumble, kLighting };
    struct Path {
        const char* name;
        std::vector<Step> steps;
    };
    const Path paths[] = {
        {"Surface", {kSurface}},
        {"Tumble", {kTumble}},
        {"Lighting Model", {kLighting}},
        {"Surface, Tumble", {kSurface, kTumble}},
        {"Tumble, Surface", {kTumble, kSurface}},
        {"Tumble, Lighting Model", {kTumble, kLighting}},
        {"Surface, Tumble, Surface", {kSurface, kTumble, kSurface}},
        {"Surface, Tumble, Lighting Model", {kSurface, kTumble, kLighting}},
        {"Tumble, Surface, Tumble, Lighting Model", {kTumble, kSurface, kTumble, kLighting}},
    };
    const std::string design = PaletteContents();
    ASSERT_NE(design, "");
    // Each editor's palette as it shows when opened straight from the Design window.
    std::string editorPalette[3];
    for (const Path& path : paths)
        for (const bool closeBox : {true, false}) {
            if (!closeBox && path.steps.back() != kSurface)
                continue;
            SCOPED_TRACE(std::string(path.name) + (closeBox ? ", close box" : ", Return"));
            for (size_t i = 0; i < path.steps.size(); ++i) {
                const Step step = path.steps[i];
                if (i == 0) {
                    ClickWallInPlan(step == kSurface ? 61 : step == kTumble ? 106 : 74);
                } else if (step == kTumble) {
                    auto* surface = Find<V_SurfaceWindow>();
                    ASSERT_NE(surface, nullptr);
                    ASSERT_NE(SurfaceToTumble(surface), nullptr);
                } else {
                    auto* tumble = Find<V_TumbleWindow>();
                    ASSERT_NE(tumble, nullptr);
                    if (step == kSurface) {
                        ASSERT_NE(TumbleToSurface(tumble), nullptr);
                    } else {
                        // The Lighting tool's double click, as its group reports it.
                        tumble->DoButton(kTumbleToolLight, 0, 2);
                        Run();
                    }
                }
                ASSERT_EQ(Editors(), 1);
                const int32_t kind = step == kSurface ? kKindSurfaceEditor : step == kTumble ? kKindTumbleEditor
                                                                                              : kKindLightingModel;
                ASSERT_EQ(doc->GetActiveView()->GetKind(), kind);
                std::string& expected = editorPalette[step];
                if (expected.empty())
                    expected = PaletteContents();
                else
                    EXPECT_EQ(PaletteContents(), expected) << "the editor's palette after " << i << " switches";
            }
            if (closeBox)
                CloseBox();
            else
                Return();
            ExpectDesignWindowBack();
            EXPECT_EQ(PaletteContents(), design);
        }
}

// An editor asked for waits for the asking event: nothing opens before the loop runs, a
// later request replaces it, and its subject leaving the world drops it.
TEST_F(EditorSwitchTest, AnEditorRequestWaitsForTheLoopAndGoesWithItsSubject)
{
    doc->FindOrOpenView(wall, gFixedOne, nullptr, kKindLightingModel);
    doc->FindOrOpenView(wall, gFixedOne, nullptr, kKindTumbleEditor);
    EXPECT_EQ(Editors(), 0) << "not inside the asking call";
    EXPECT_EQ(doc->IsSwitchWaiting(), 1);
    Run();
    EXPECT_EQ(Editors(), 1);
    EXPECT_NE(Find<V_TumbleWindow>(), nullptr) << "the later request";
    CloseBox();
    ExpectDesignWindowBack();

    doc->FindOrOpenView(wall, gFixedOne, nullptr, kKindTumbleEditor);
    ASSERT_EQ(doc->IsSwitchWaiting(), 1);
    (void)doc->ObjectChanged(wall, kObjectLeftWorld);
    EXPECT_EQ(doc->IsSwitchWaiting(), 0);
    EXPECT_EQ(IsAfterEventWaiting(doc), 0);
    Run();
    EXPECT_EQ(Editors(), 0);
}

}  // namespace
