// The design document's windows on the headless screen: plan windows numbered with the
// lowest free number, activation bringing a view to the front, an editor taking over a
// plan window and giving it back (also with two plan windows, and the take-over mends),
// the palette windows across a minimised frame, and window placements saved front first
// and opened again with their codes, rectangles and zooms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "document/window_menu.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/metrics.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "tests/scene/scene_test_support.h"

namespace {

namespace fs = std::filesystem;

using design_testing::ForwardingFrame;
using design_testing::kNoRect;
constexpr int32_t kTumble = kKindTumbleEditor;

// An editor standing in for the Tumble and Lighting Model windows: it puts one pane of its
// own into the window the document gives it.
class FakeEditor : public V_Controller {
public:
    int32_t OnState(int32_t code) override
    {
        if (code == 3 && GetDelegate() != nullptr) {
            window = GetDelegate()->GetWindow(GetKind());
            pane = NewObject<pane_testing::RecPane>();
            pane->Init(0);
            if (window != nullptr) {
                EXPECT_EQ(window->AddPane(pane), 0);
            }
        }
        return V_Controller::OnState(code);
    }
    V_Window* GetWindow(int32_t) override { return window; }
    int32_t EditsObject(V_Object* object) override { return object != nullptr && object == subject ? 1 : 0; }
    void Destroy() override
    {
        if (pane != nullptr)
            pane->Destroy();
        pane = nullptr;
        V_Controller::Destroy();
    }
    V_Window* window = nullptr;
    V_Pane* pane = nullptr;
    V_Object* subject = nullptr;
};

class TestDesign : public V_DesignDocument {
public:
    V_Controller* MakeEditorWindow(int32_t kind) override
    {
        return kind == kKindTumbleEditor || kind == kKindLightingModel ? NewObject<FakeEditor>() : nullptr;
    }
    [[nodiscard]] V_TypedArray<int32_t>* Numbers() const { return windowNumbers; }
    [[nodiscard]] V_WindowMenu* Menu() const { return windowMenu; }
};

// The frame passes its windows' events to the document, as the document frames do, and
// lets the document take a window's close.
class ClosingFrame : public ForwardingFrame {
public:
    int32_t TakeWindowClose(V_Window* window) override
    {
        return model != nullptr && window != nullptr ? model->TakeWindowClose(window) : 0;
    }
};

class DesignWindowsTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_designwin_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();

        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(design, doc));
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        design->model = nullptr;
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        gActiveViewKindHook = nullptr;
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

    V_DesignWindow* OpenPlan(int32_t viewKind, double zoom = 1.0, plat::Rect rect = kNoRect)
    {
        // The new window is the one that was not there before: one closed earlier may have
        // left it its address, so the windows once opened cannot tell it.
        std::vector<V_Controller*> there;
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            there.push_back(doc->WindowAt(i));
        doc->OpenView(rect, 0, 0, DoubleToFixed(zoom), nullptr, viewKind);
        Run();
        EXPECT_EQ(doc->WindowCount(), static_cast<int32_t>(there.size()) + 1);
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i));
                w != nullptr && std::find(there.begin(), there.end(), w) == there.end())
                return w;
        ADD_FAILURE() << "no new plan window";
        return nullptr;
    }
    static V_Window* WindowOf(V_Controller* c) { return c->GetWindow(c->GetKind()); }
    static int32_t Number(V_DesignWindow* w) { return w->planView->GetIndex(); }
    static std::string Caption(V_Window* w)
    {
        char text[256] = {};
        plat::GetWindowText(w->GetHwnd(), text, sizeof text);
        return text;
    }
    static std::vector<V_Pane*> Panes(const V_Window* w)
    {
        std::vector<V_Pane*> out;
        for (int32_t i = 0; i < w->PaneCount(); ++i)
            out.push_back(w->PaneAt(i));
        return out;
    }
    // Takes the four-character commands posted to the frame (the menu bar's own requests
    // are left out).
    std::vector<int32_t> PostedCommands()
    {
        std::vector<int32_t> out;
        plat::MSG m;
        while (plat::PeekMessage(&m, design->FrameWindow(), kAppNotification, kAppNotification, plat::PM_REMOVE))
            if (m.lParam > 0xFFFF)
                out.push_back(static_cast<int32_t>(m.lParam));
        return out;
    }
    std::vector<int32_t> NumberSlots() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < doc->Numbers()->Count(); ++i)
            out.push_back(doc->Numbers()->Item(i));
        return out;
    }

    ScratchConfigHome configHome;
    fs::path folder;
    ClosingFrame* design = nullptr;
    TestDesign* doc = nullptr;
};

TEST_F(DesignWindowsTest, PlanWindowsTakeTheLowestFreeNumber)
{
    V_DesignWindow* top = OpenPlan(kViewTop);
    V_DesignWindow* front = OpenPlan(kViewFront);
    V_DesignWindow* right = OpenPlan(kViewRight);
    EXPECT_EQ(Number(top), 0);
    EXPECT_EQ(Number(front), 1);
    EXPECT_EQ(Number(right), 2);
    EXPECT_EQ(Caption(WindowOf(top)), "Top View");
    EXPECT_EQ(Caption(WindowOf(right)), "Right View");
    EXPECT_EQ(right->GetKind(), kKindDesignWindow);
    // The pane draws through the record of its number: the world's outlines sit in that slot.
    EXPECT_EQ(right->Pane()->planView->GetIndex(), 2);
    EXPECT_EQ(right->Pane()->planView->GetViewKind(), kViewRight);

    // The second one closes: its number is free and the next plan window takes it.
    WindowOf(front)->Destroy();
    Run();
    EXPECT_EQ(doc->WindowCount(), 2);
    EXPECT_EQ(NumberSlots(), (std::vector<int32_t>{0, -1, 2}));
    V_DesignWindow* back = OpenPlan(kViewBack);
    EXPECT_EQ(Number(back), 1);
    EXPECT_EQ(Number(OpenPlan(kViewLeft)), 3);
    EXPECT_EQ(NumberSlots(), (std::vector<int32_t>{0, 1, 2, 3}));

    // Events for windows that are not the document's.
    EXPECT_EQ(doc->ViewEvent(nullptr, kViewActivated), kKindDocument);
    EXPECT_EQ(doc->ViewEvent(window, kViewActivated), -1);
}

TEST_F(DesignWindowsTest, AnActivatedViewGoesToTheFront)
{
    V_DesignWindow* a = OpenPlan(kViewTop);
    V_DesignWindow* b = OpenPlan(kViewFront);
    struct Step {
        V_DesignWindow* window;
        int32_t event;
        V_DesignWindow* front;
        int32_t state;  // the window's state afterwards
    };
    // Shown last, b is the active view.
    EXPECT_EQ(doc->GetActiveView(), b);
    const Step steps[] = {
        {a, kViewActivated, a, 1},   // the other plan window was active: same kind
        {a, kViewActivated, a, 12},  // already active
        {a, 2, a, 2},                // deactivated: stays in front
        {b, kViewActivated, b, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(doc->ViewEvent(WindowOf(s.window), s.event), kKindDesignWindow);
        EXPECT_EQ(doc->WindowAt(0), s.front);
        EXPECT_EQ(s.window->GetState(), s.state);
    }
    EXPECT_EQ(doc->GetActiveView(), b);
    EXPECT_EQ(gActiveViewKindHook(doc), kKindDesignWindow);
    // The last view closing gives the document back as the active view.
    WindowOf(a)->Destroy();
    WindowOf(b)->Destroy();
    Run();
    EXPECT_EQ(doc->GetActiveView(), doc);
    EXPECT_EQ(gActiveViewKindHook(doc), kKindDocument);
}

// Whichever side a new Design window looks from and whatever its zoom, the world point at
// the middle of what its pane shows (the scroll bars left out) is the home point of the
// design's object defaults seen from that side.
TEST_F(DesignWindowsTest, ANewDesignWindowShowsTheHomePointAtItsMiddle)
{
    V_PrefDefaults* defaults = doc->GetPreferences()->Defaults();
    ASSERT_NE(defaults, nullptr);
    // Off the origin on every axis, inside the world's extent (the scroll range), at zooms
    // where the pane shows less than that extent.
    const V_Vector3 home{DoubleToFixed(60), DoubleToFixed(-45), DoubleToFixed(30)};
    defaults->home[0] = home.x;
    defaults->home[1] = home.y;
    defaults->home[2] = home.z;
    // The walker stands there too: a view that would not show him looks elsewhere.
    const Fixed position[3] = {home.x, home.y, home.z};
    const Fixed angles[3] = {};
    doc->SetObserverPose(position, angles);
    struct Case {
        int32_t kind;
        double zoom;
    };
    const Case cases[] = {{kViewTop, 2.0}, {kViewTop, 4.0}, {kViewBottom, 2.0}, {kViewFront, 4.0},
                          {kViewBack, 2.0}, {kViewRight, 4.0}, {kViewLeft, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.zoom);
        V_DesignWindow* w = OpenPlan(c.kind, c.zoom);
        ASSERT_NE(w, nullptr);
        V_DesignPane* pane = w->Pane();
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(pane->planView, nullptr);
        // The middle of what the user sees: the pane's window less its scroll bars.
        plat::Rect client{};
        ASSERT_TRUE(plat::GetClientRect(pane->GetHwnd(), &client));
        ASSERT_LT(client.right, pane->localBounds.right) << "the pane has no vertical scroll bar";
        ASSERT_LT(client.bottom, pane->localBounds.bottom) << "the pane has no horizontal scroll bar";
        const plat::Point middle{client.right / 2, client.bottom / 2};
        const V_Point2 shown = pane->ScreenToWorld(middle, 1);
        const V_Vector3 wanted = pane->planView->MapPoint(kMapWorldToView, home);
        // Within a pixel at the window's zoom.
        const double slop = 1.0 / c.zoom + 0.01;
        EXPECT_NEAR(FixedToDouble(shown.x), FixedToDouble(wanted.x), slop);
        EXPECT_NEAR(FixedToDouble(shown.y), FixedToDouble(wanted.y), slop);
    }
}

TEST_F(DesignWindowsTest, AnEditorTakesOverTheFrontPlanWindowAndGivesItBack)
{
    for (int32_t planWindows : {1, 2}) {
        SCOPED_TRACE(planWindows);
        V_DesignWindow* other = planWindows == 2 ? OpenPlan(kViewFront) : nullptr;
        V_DesignWindow* plan = OpenPlan(kViewTop);
        (void)doc->ViewEvent(WindowOf(plan), kViewActivated);
        V_Window* window = WindowOf(plan);
        const std::vector<V_Pane*> planPanes = Panes(window);
        ASSERT_GE(planPanes.size(), 3u);
        const std::vector<V_Pane*> otherPanes = other != nullptr ? Panes(WindowOf(other)) : std::vector<V_Pane*>{};
        (void)PostedCommands();

        doc->OpenView(kNoRect, 0, 0, 0, nullptr, kTumble);
        Run();
        ASSERT_EQ(doc->WindowCount(), planWindows + 1);
        // The editor is the active view at once, though the window it took was active
        // already and showing it activated nothing.
        auto* editor = dynamic_cast<FakeEditor*>(doc->WindowAt(0));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->GetState(), 7);
        EXPECT_EQ(editor->window, window);
        EXPECT_EQ(doc->GetTakenOverWindow(), window);
        EXPECT_EQ(Panes(window), std::vector<V_Pane*>{editor->pane});
        ASSERT_NE(doc->GetSavedPanes(), nullptr);
        EXPECT_EQ(doc->GetSavedPanes()->Count(), static_cast<int32_t>(planPanes.size()));
        // The window's events reach the editor, not the plan window waiting in it.
        EXPECT_EQ(doc->ViewEvent(window, kViewActivated), kTumble);
        EXPECT_EQ(doc->GetActiveView(), editor);
        if (other != nullptr) {
            EXPECT_EQ(Panes(WindowOf(other)), otherPanes);
        }

        doc->RestoreDesignWindow(nullptr);
        EXPECT_EQ(doc->WindowCount(), planWindows);
        EXPECT_EQ(doc->GetTakenOverWindow(), nullptr);
        EXPECT_EQ(doc->GetSavedPanes(), nullptr);
        EXPECT_EQ(Panes(window), planPanes);  // back in their order
        // The select tool is chosen again: by the document, and by the window pressing its
        // palette's Select button again as it becomes active.
        const std::vector<int32_t> posted = PostedCommands();
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(std::count(posted.begin(), posted.end(), static_cast<int32_t>(FourCC("ARRO"))),
                  static_cast<long>(posted.size()));
        EXPECT_EQ(doc->ViewEvent(window, kViewActivated), kKindDesignWindow);
        EXPECT_EQ(Caption(window), "Top View");
        // Giving back a window that is not taken over does nothing.
        doc->RestoreDesignWindow(window);
        EXPECT_EQ(Panes(window), planPanes);
        EXPECT_TRUE(PostedCommands().empty());

        doc->OnState(7);
        Run();
        EXPECT_EQ(doc->WindowCount(), 0);
    }
}

TEST_F(DesignWindowsTest, WhileAWindowIsTakenOverTheNextEditorGoesIntoIt)
{
    V_DesignWindow* second = OpenPlan(kViewFront);
    V_DesignWindow* plan = OpenPlan(kViewTop);
    (void)doc->ViewEvent(WindowOf(plan), kViewActivated);
    V_Window* window = WindowOf(plan);
    V_Window* secondWindow = WindowOf(second);
    const std::vector<V_Pane*> planPanes = Panes(window);
    const std::vector<V_Pane*> secondPanes = Panes(secondWindow);

    doc->OpenView(kNoRect, 0, 0, 0, nullptr, kTumble);
    doc->OpenView(kNoRect, 0, 0, 0, nullptr, kKindLightingModel);
    Run();
    // The first editor made way; the second plan window kept its panes.
    ASSERT_EQ(doc->WindowCount(), 3);
    auto* lighting = dynamic_cast<FakeEditor*>(doc->WindowAt(0));
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->GetKind(), kKindLightingModel);
    EXPECT_EQ(lighting->window, window);
    EXPECT_EQ(Panes(window), std::vector<V_Pane*>{lighting->pane});
    EXPECT_EQ(Panes(secondWindow), secondPanes);
    doc->RestoreDesignWindow(nullptr);
    EXPECT_EQ(Panes(window), planPanes);

    // Closing a taken-over window closes the plan window waiting in it as well.
    doc->OpenView(kNoRect, 0, 0, 0, nullptr, kTumble);
    Run();
    ASSERT_EQ(doc->GetTakenOverWindow(), window);
    window->Destroy();
    Run();
    EXPECT_EQ(doc->WindowCount(), 1);
    EXPECT_EQ(doc->WindowAt(0), second);
    EXPECT_EQ(doc->GetTakenOverWindow(), nullptr);
    EXPECT_EQ(NumberSlots(), (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(Panes(secondWindow), secondPanes);
}

// An editor is a mode of the Design window it took over. Its close box, and its subject
// leaving the world, end the mode and give the plan its window back, shown; they used to
// hide the editor with the plan waiting under it, or close both and leave an empty window.
TEST_F(DesignWindowsTest, ClosingAnEditorOrLosingItsSubjectGivesTheDesignWindowBack)
{
    V_Object* subject = NewObject<V_Object>();
    struct Case {
        const char* name;
        void (*close)(V_DesignDocument* doc, V_Window* window, V_Object* subject);
    };
    const Case cases[] = {
        {"close box", [](V_DesignDocument*, V_Window* w, V_Object*) { plat::SendMessage(w->GetHwnd(), plat::WM_CLOSE, 0, 0); }},
        {"subject left the world", [](V_DesignDocument* d, V_Window*, V_Object* s) { (void)d->ObjectChanged(s, kObjectLeftWorld); }},
    };
    V_DesignWindow* plan = OpenPlan(kViewTop);
    ASSERT_NE(plan, nullptr);
    V_Window* window = WindowOf(plan);
    const std::vector<V_Pane*> planPanes = Panes(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)doc->ViewEvent(window, kViewActivated);
        doc->OpenView(kNoRect, 0, 0, 0, nullptr, kTumble);
        Run();
        auto* editor = dynamic_cast<FakeEditor*>(doc->WindowAt(0));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(doc->GetTakenOverWindow(), window);
        editor->subject = subject;

        c.close(doc, window, subject);
        Run();
        EXPECT_EQ(doc->WindowCount(), 1);
        EXPECT_EQ(doc->WindowAt(0), plan);
        EXPECT_EQ(doc->GetTakenOverWindow(), nullptr);
        EXPECT_EQ(WindowOf(plan), window);
        EXPECT_EQ(Panes(window), planPanes);
        EXPECT_NE(window->IsVisible(), 0);
        EXPECT_EQ(Caption(window), "Top View");
    }
    // With no editor in it, the close box hides the plan window as before.
    plat::SendMessage(window->GetHwnd(), plat::WM_CLOSE, 0, 0);
    Run();
    EXPECT_EQ(window->IsVisible(), 0);
    EXPECT_EQ(doc->FindView(kKindDesignWindow), plan);
    subject->Destroy();
}

TEST_F(DesignWindowsTest, MinimisingHidesThePalettesAndRestoringShowsOnlyThoseThatShowed)
{
    struct Case {
        bool tools, depth;
    };
    const Case cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tools) + std::to_string(c.depth));
        for (const auto& [kind, shown] : {std::pair{kKindStartWindowA, c.tools}, std::pair{kKindStartWindowB, c.depth}}) {
            doc->OpenView(kNoRect, 0, 0, 0, nullptr, kind);
            doc->ShowPaletteWindow(kind, shown ? 3 : 4);
        }
        const int32_t visible = (c.tools ? 1 : 0) | (c.depth ? 2 : 0);
        EXPECT_EQ(doc->GetVisibleViews() & 3, visible);
        (void)doc->LayoutFrame(nullptr, 1);
        EXPECT_EQ(doc->GetVisibleViews() & 3, 0);
        (void)doc->LayoutFrame(nullptr, 1);  // told twice: still remembers the first
        (void)doc->LayoutFrame(nullptr, 0);
        EXPECT_EQ(doc->GetVisibleViews() & 3, visible);
    }
    // The palettes are the frame's windoids, made once.
    EXPECT_EQ(doc->GetPaletteWindow(kKindStartWindowA), doc->GetWindow(1011));
    EXPECT_EQ(doc->GetPaletteWindow(kKindStartWindowB), doc->GetWindow(1024));
    EXPECT_NE(doc->GetPaletteWindow(kKindStartWindowA), doc->GetPaletteWindow(kKindStartWindowB));
}

// The tools palette first stands in the frame's client area beside the side panel, in the
// column the default layout leaves it, below the caption and menus; a place it was given is
// saved as it is and comes back unchanged, so a design opened and saved again keeps its
// placements.
TEST_F(DesignWindowsTest, TheToolsPaletteStandsBesideTheSidePanelAndKeepsItsSavedPlace)
{
    for (const plat::Rect frameClient : {plat::Rect{40, 80, 1000, 700}, plat::Rect{200, 150, 700, 560}}) {
        SCOPED_TRACE(frameClient.left);
        design->SetClientScreenRect(frameClient.left, frameClient.top, frameClient.right, frameClient.bottom);
        doc->DestroyPaletteWindows();
        V_Window* palette = doc->GetPaletteWindow(kKindStartWindowA);
        ASSERT_NE(palette, nullptr);
        plat::Rect outer{};
        plat::GetWindowRect(palette->GetHwnd(), &outer);
        plat::Rect client{};
        design->GetClientScreenRect(client);
        plat::Rect status{};
        design->StatusLineRect(status);
        const int32_t floor = status.bottom > status.top ? status.top : client.bottom;
        EXPECT_GE(outer.left, client.left + kSidePanelWidth) << "over the side panel";
        EXPECT_GE(outer.top, client.top) << "over the frame's caption or menus";
        EXPECT_LE(outer.right, client.left + kSidePanelWidth + kToolsPaletteColumn);
        EXPECT_LE(outer.bottom, floor);
        plat::Rect inner{};
        palette->GetScreenBounds(inner);
        EXPECT_EQ(inner.right - inner.left, 75);
        EXPECT_GE(inner.bottom - inner.top, 305);
    }

    // Places inside the frame's client area (the last one above): one outside it would be
    // moved in as the design opens again.
    OpenPlan(kViewTop, 0.5, plat::Rect{300, 200, 690, 500});
    const plat::Rect place{250, 200, 325, 520};
    doc->OpenView(place, 0, 0, gFixedOne, nullptr, kKindStartWindowA);
    Run();
    const auto saved = [this] {
        doc->SavePlacements(doc->GetPreferences());
        std::vector<V_Placement> out;
        const V_TypedArray<V_Placement>* list = doc->GetPreferences()->Windows()->placements;
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            out.push_back(list->Item(i));
        return out;
    };
    const std::vector<V_Placement> first = saved();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].code, 8);
    EXPECT_EQ(first[0].rect, place);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        (void)doc->OnState(7);
        Run();
        doc->ShowPaletteWindow(kKindStartWindowA, 4);
        (void)doc->OnState(1);
        Run();
        const std::vector<V_Placement> again = saved();
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(again[i].code, first[i].code);
            EXPECT_EQ(again[i].rect, first[i].rect) << "record " << i;
        }
    }
}

TEST_F(DesignWindowsTest, PlacementsAreSavedFrontFirstAndOpenedAgainLastFirst)
{
    const plat::Rect topRect{260, 120, 620, 380};
    const plat::Rect rightRect{300, 160, 700, 460};
    // All inside the frame's client area: they come back where they were saved.
    const plat::Rect walkRect{240, 300, 640, 560};
    V_DesignWindow* top = OpenPlan(kViewTop, 0.5, topRect);
    V_DesignWindow* right = OpenPlan(kViewRight, 2.0, rightRect);
    doc->OpenView(walkRect, 0, 0, 0, nullptr, kKindWalkWindow);
    doc->OpenView(kNoRect, 0, 0, 0, nullptr, kKindGalleryWindow);
    doc->OpenView(kNoRect, 0, 0, 0, nullptr, kKindStartWindowA);
    Run();
    ASSERT_EQ(doc->WindowCount(), 4);
    // Right in front, then Top; the walk views stay behind.
    (void)doc->ViewEvent(WindowOf(top), kViewActivated);
    (void)doc->ViewEvent(WindowOf(right), kViewActivated);

    doc->SavePlacements(doc->GetPreferences());
    const V_TypedArray<V_Placement>* list = doc->GetPreferences()->Windows()->placements;
    ASSERT_NE(list, nullptr);
    struct Expected {
        int16_t code;
        Fixed zoom;
    };
    // The gallery is not saved: under the Walk View's code it would come back as one.
    const Expected expected[] = {{8, gFixedOne}, {12, gFixedOne}, {4, 2 * gFixedOne}, {1, gFixedOne / 2}, {7, gFixedOne}};
    ASSERT_EQ(list->Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->Item(i).code, expected[i].code);
        EXPECT_EQ(list->Item(i).zoom, expected[i].zoom);
    }
    EXPECT_EQ(list->Item(2).rect, rightRect);
    EXPECT_EQ(list->Item(3).rect, topRect);
    EXPECT_EQ(list->Item(4).rect, walkRect);

    // Every view closes; the placements open them again, the first record's in front.
    (void)doc->OnState(7);
    Run();
    ASSERT_EQ(doc->WindowCount(), 0);
    (void)doc->OnState(1);
    Run();
    ASSERT_EQ(doc->WindowCount(), 3);
    auto* again = dynamic_cast<V_DesignWindow*>(doc->WindowAt(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->planView->GetViewKind(), kViewRight);
    EXPECT_DOUBLE_EQ(again->GetZoom(), 2.0);
    EXPECT_EQ(GetActiveChildWindow(design), WindowOf(again));
    plat::Rect r{};
    WindowOf(again)->GetScreenBounds(r);
    EXPECT_EQ(r, rightRect);
    int32_t walks = 0;
    for (int32_t i = 0; i < doc->WindowCount(); ++i) {
        V_Controller* c = doc->WindowAt(i);
        if (c->GetKind() == kKindWalkWindow) {
            ++walks;
            WindowOf(c)->GetScreenBounds(r);
            EXPECT_EQ(r, walkRect);
        } else if (c != again) {
            auto* plan = dynamic_cast<V_DesignWindow*>(c);
            ASSERT_NE(plan, nullptr);
            EXPECT_EQ(plan->planView->GetViewKind(), kViewTop);
            EXPECT_DOUBLE_EQ(plan->GetZoom(), 0.5);
        }
    }
    EXPECT_EQ(walks, 1);
    EXPECT_TRUE(doc->GetPaletteWindow(kKindStartWindowA)->IsVisible() != 0);
    // Told again, a document with its views open opens nothing more.
    (void)doc->OnState(1);
    EXPECT_EQ(doc->WindowCount(), 3);
}

TEST_F(DesignWindowsTest, WithNoViewOpenTheDefaultLayoutIsSavedAndOpensATopWindowAndTheWalkView)
{
    doc->SavePlacements(doc->GetPreferences());
    const V_TypedArray<V_Placement>* list = doc->GetPreferences()->Windows()->placements;
    ASSERT_NE(list, nullptr);
    std::vector<int16_t> codes;
    for (int32_t i = 0; i < list->Count(); ++i)
        codes.push_back(list->Item(i).code);
    EXPECT_EQ(codes, (std::vector<int16_t>{12, 1, 7}));
    (void)doc->OnState(1);
    Run();
    ASSERT_EQ(doc->WindowCount(), 2);
    EXPECT_NE(dynamic_cast<V_DesignWindow*>(doc->WindowAt(0)), nullptr);
    EXPECT_EQ(doc->WindowAt(1)->GetKind(), kKindWalkWindow);

    // A list naming no window the design shows still gets a Top plan window.
    (void)doc->OnState(7);
    Run();
    doc->GetPreferences()->Windows()->ClearPlacements();
    doc->GetPreferences()->Windows()->AddPlacement(plat::Rect{100, 100, 400, 300}, gFixedOne * 3, 16);
    (void)doc->OnState(1);
    Run();
    ASSERT_EQ(doc->WindowCount(), 1);
    auto* plan = dynamic_cast<V_DesignWindow*>(doc->WindowAt(0));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->planView->GetViewKind(), kViewTop);
    EXPECT_DOUBLE_EQ(plan->GetZoom(), 3.0);
}

}  // namespace

namespace {

TEST_F(DesignWindowsTest, FindOrOpenViewOpensOnlyWhatIsNotShownAndPlacesItBelowTheFrontView)
{
    const plat::Rect place{200, 150, 600, 400};
    V_DesignWindow* top = OpenPlan(kViewTop, 1.0, place);
    (void)doc->ViewEvent(WindowOf(top), kViewActivated);
    // A Top view exists: asking for one opens nothing.
    doc->FindOrOpenView(nullptr, gFixedOne, nullptr, kViewTop);
    EXPECT_EQ(doc->WindowCount(), 1);
    // A Front view opens a caption's height below the front window, at the zoom asked.
    doc->FindOrOpenView(nullptr, 2 * gFixedOne, nullptr, kViewFront);
    Run();
    ASSERT_EQ(doc->WindowCount(), 2);
    V_DesignWindow* front = nullptr;
    for (int32_t i = 0; i < doc->WindowCount(); ++i)
        if (doc->WindowAt(i) != top)
            front = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->planView->GetViewKind(), kViewFront);
    EXPECT_DOUBLE_EQ(front->GetZoom(), 2.0);
    plat::Rect r{};
    WindowOf(front)->GetScreenBounds(r);
    const int32_t caption = plat::GetSystemMetrics(plat::SM_CYCAPTION);
    EXPECT_EQ(r, (plat::Rect{place.left, place.top + caption, place.right, place.bottom + caption}));
    // Kinds the design opens nothing for.
    doc->OpenView(kNoRect, 0, 0, 0, nullptr, 67);
    doc->OpenView(kNoRect, 0, 0, 0, nullptr, kKindSurfaceEditor);
    EXPECT_EQ(doc->WindowCount(), 2);
}

}  // namespace

TEST_F(DesignWindowsTest, PlacementsOpenedAgainAreSavedAgainInTheSameOrder)
{
    V_PrefWindows* section = doc->GetPreferences()->Windows();
    struct Record {
        plat::Rect rect;
        Fixed zoom;
        int16_t code;
    };
    // Mixed kinds, so that a reversed or rotated list cannot compare equal by chance.
    const Record records[] = {
        {{300, 160, 700, 460}, 2 * gFixedOne, 4},
        {{240, 420, 640, 700}, gFixedOne, 7},
        {{260, 120, 620, 380}, gFixedOne / 2, 1},
        {{280, 140, 660, 400}, gFixedOne, 2},
    };
    std::vector<std::pair<int16_t, Fixed>> expected;
    for (const Record& r : records)
        expected.emplace_back(r.code, r.zoom);
    auto viewRecords = [&] {
        std::vector<std::pair<int16_t, Fixed>> out;
        const V_TypedArray<V_Placement>* list = section->placements;
        for (int32_t i = 0; i < list->Count(); ++i)
            if (list->Item(i).code <= 7)
                out.emplace_back(list->Item(i).code, list->Item(i).zoom);
        return out;
    };
    // Shown windows are activated one after the other as they open; a document shown
    // embedded opens its windows unshown, so no activation orders them.
    for (const int32_t embedded : {0, 1}) {
        SCOPED_TRACE(embedded);
        gEmbedded = embedded;
        section->ClearPlacements();
        for (const Record& r : records)
            section->AddPlacement(r.rect, r.zoom, r.code);
        // Open, save, close, open again, save again: each round keeps the order.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            (void)doc->OnState(1);
            Run();
            ASSERT_EQ(doc->WindowCount(), 4);
            doc->SavePlacements(doc->GetPreferences());
            EXPECT_EQ(viewRecords(), expected);
            (void)doc->OnState(7);
            Run();
            ASSERT_EQ(doc->WindowCount(), 0);
        }
    }
    gEmbedded = 0;
}

namespace {

// Items of the design's Window menu, and whether one is enabled and checked.
constexpr int32_t kMenuDesign = 2;
constexpr int32_t kMenuWalk = 3;
constexpr int32_t kMenuTools = 8;

std::string MenuState(V_WindowMenu* menu, int32_t item)
{
    menu->Update();
    const int32_t f = menu->ItemRecord(item)->itemFlags;
    return (f & kMenuItemEnabled) == 0 ? "-" : (f & kMenuItemChecked) != 0 ? "C" : "E";
}

// A view window's close box only hides it: the controller, its window and its panes stay,
// and the view's Window menu item shows it again as it was. Closed views used to be
// destroyed, and the menu item then had nothing to show.
TEST_F(DesignWindowsTest, AClosedViewHidesAndItsWindowMenuItemShowsItAgain)
{
    V_DesignWindow* plan = OpenPlan(kViewTop, 0.5, plat::Rect{300, 120, 700, 400});
    doc->OpenView(plat::Rect{300, 440, 700, 700}, 0, 0, 0, nullptr, kKindWalkWindow);
    Run();
    ASSERT_NE(plan, nullptr);
    V_WindowMenu* menu = doc->Menu();
    ASSERT_NE(menu, nullptr);
    struct Case {
        int32_t kind;
        int32_t item;
    };
    for (const Case c : {Case{kKindWalkWindow, kMenuWalk}, Case{kKindDesignWindow, kMenuDesign}}) {
        SCOPED_TRACE(c.kind);
        V_Controller* view = doc->FindView(c.kind);
        ASSERT_NE(view, nullptr);
        V_Window* window = WindowOf(view);
        ASSERT_NE(window, nullptr);
        const std::vector<V_Pane*> panes = Panes(window);
        plat::Rect place{};
        window->GetScreenBounds(place);
        EXPECT_EQ(MenuState(menu, c.item), "C");

        plat::SendMessage(window->GetHwnd(), plat::WM_CLOSE, 0, 0);
        Run();
        ASSERT_EQ(doc->FindView(c.kind), view) << "the closed view was destroyed";
        EXPECT_EQ(doc->WindowCount(), 2);
        EXPECT_EQ(WindowOf(view), window);
        EXPECT_EQ(window->IsVisible(), 0);
        EXPECT_EQ(MenuState(menu, c.item), "E");

        menu->DoCommand(c.item, 0);
        Run();
        EXPECT_NE(window->IsVisible(), 0);
        EXPECT_EQ(Panes(window), panes);
        plat::Rect again{};
        window->GetScreenBounds(again);
        EXPECT_EQ(again, place);
        EXPECT_EQ(MenuState(menu, c.item), "C");
    }
    EXPECT_EQ(doc->GetActiveView()->GetKind(), kKindDesignWindow) << "the view shown again is the active one";

    // With two plan windows, closing one leaves "Design" unchecked; the item shows the
    // closed one, and chosen again hides both.
    V_DesignWindow* front = OpenPlan(kViewFront);
    ASSERT_NE(front, nullptr);
    plat::SendMessage(WindowOf(front)->GetHwnd(), plat::WM_CLOSE, 0, 0);
    Run();
    EXPECT_EQ(MenuState(menu, kMenuDesign), "E");
    menu->DoCommand(kMenuDesign, 0);
    Run();
    EXPECT_NE(WindowOf(front)->IsVisible(), 0);
    EXPECT_NE(WindowOf(plan)->IsVisible(), 0);
    menu->DoCommand(kMenuDesign, 0);
    EXPECT_EQ(WindowOf(front)->IsVisible(), 0);
    EXPECT_EQ(WindowOf(plan)->IsVisible(), 0);
}

// Whether two screen rectangles share a pixel.
bool Overlap(const plat::Rect& a, const plat::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The tools palette holds the Walk View's mode buttons and orientation cube. A layout that
// does not place it (the default one, the sample garden's) opens it with the Walk View, in
// the frame's client area over the side panel, clear of the views' captions; a layout that
// places it keeps its place, and one without a Walk View opens no palette. The Window
// menu's "Tools" shows and hides it, and brings it back after its close box hid it.
TEST_F(DesignWindowsTest, TheToolsPaletteOpensWithTheWalkViewAndTheWindowMenuShowsAndHidesIt)
{
    design->SetClientScreenRect(40, 80, 1000, 700);
    V_PrefWindows* section = doc->GetPreferences()->Windows();
    const plat::Rect placed{250, 140, 325, 460};
    struct Place {
        plat::Rect rect;
        int16_t code;
    };
    struct Case {
        const char* name;
        std::vector<Place> layout;  // empty: the default layout
        bool shown;
        bool atPlace;
    };
    const Case cases[] = {
        {"default layout", {}, true, false},
        {"no palette placed", {{{360, 120, 900, 380}, 1}, {{360, 420, 900, 680}, 7}}, true, false},
        {"palette placed", {{placed, 8}, {{300, 420, 900, 680}, 7}}, true, true},
        {"no Walk View", {{{300, 120, 900, 380}, 1}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)doc->OnState(7);
        Run();
        doc->DestroyPaletteWindows();
        section->ClearPlacements();
        if (c.layout.empty())
            section->SetDefaultLayout();
        for (const Place& p : c.layout)
            section->AddPlacement(p.rect, gFixedOne, p.code);
        (void)doc->OnState(1);
        Run();
        V_Window* palette = doc->FindViewWindow(kKindStartWindowA);
        if (!c.shown) {
            EXPECT_TRUE(palette == nullptr || palette->IsVisible() == 0);
            continue;
        }
        ASSERT_NE(palette, nullptr);
        EXPECT_NE(palette->IsVisible(), 0);
        plat::Rect outer{};
        plat::GetWindowRect(palette->GetHwnd(), &outer);
        if (c.atPlace) {
            plat::Rect inner{};
            palette->GetScreenBounds(inner);
            EXPECT_EQ(inner, placed);
            continue;
        }
        plat::Rect client{};
        design->GetClientScreenRect(client);
        EXPECT_GE(outer.left, client.left);
        EXPECT_GE(outer.top, client.top);
        EXPECT_LE(outer.right, client.right);
        EXPECT_LE(outer.bottom, client.bottom);
        const int32_t captionHeight = plat::GetSystemMetrics(plat::SM_CYCAPTION) + plat::GetSystemMetrics(plat::SM_CYFRAME);
        for (int32_t i = 0; i < doc->WindowCount(); ++i) {
            plat::Rect view{};
            plat::GetWindowRect(WindowOf(doc->WindowAt(i))->GetHwnd(), &view);
            const plat::Rect caption{view.left, view.top, view.right, view.top + captionHeight};
            EXPECT_FALSE(Overlap(outer, caption)) << "over the caption of view " << i;
        }
    }

    // The last case opened no palette: "Tools" opens it; then it hides and shows.
    V_WindowMenu* menu = doc->Menu();
    EXPECT_EQ(MenuState(menu, kMenuTools), "E");
    menu->DoCommand(kMenuTools, 0);
    Run();
    V_Window* palette = doc->FindViewWindow(kKindStartWindowA);
    ASSERT_NE(palette, nullptr);
    EXPECT_NE(palette->IsVisible(), 0);
    EXPECT_EQ(MenuState(menu, kMenuTools), "C");
    menu->DoCommand(kMenuTools, 0);
    EXPECT_EQ(palette->IsVisible(), 0);
    menu->DoCommand(kMenuTools, 0);
    EXPECT_NE(palette->IsVisible(), 0);
    // Shown again, the palette leaves the keys (the menus' among them) with the frame.
    Run();
    EXPECT_EQ(plat::GetActiveWindow(), design->FrameWindow());
    plat::SendMessage(palette->GetHwnd(), plat::WM_CLOSE, 0, 0);
    Run();
    EXPECT_EQ(doc->FindViewWindow(kKindStartWindowA), palette);
    EXPECT_EQ(MenuState(menu, kMenuTools), "E");
    menu->DoCommand(kMenuTools, 0);
    EXPECT_NE(palette->IsVisible(), 0);
}

}  // namespace

namespace {

// The garden's windows opened from saved places on a screen smaller than the one they were
// saved on: 900 x 600, the frame maximised on it.
class SmallScreenWindowsTest : public DesignWindowsTest {
protected:
    void SetUp() override
    {
        DesignWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        plat::InputEvent resize;
        resize.kind = plat::InputKind::Resize;
        resize.size = {900, 600};
        plat::test::PostInput(resize);
        Run();
        plat::ShowWindow(design->FrameWindow(), plat::SW_MAXIMIZE);
        Run();
        area = Area();
        ASSERT_FALSE(area.IsEmpty());
        ASSERT_LE(area.right, 900);
        ASSERT_LE(area.bottom, 600);
    }
    // The MDI client area on the screen: the views' room, below the menu bar.
    plat::Rect Area() const
    {
        plat::Rect r{};
        plat::Point o{0, 0};
        plat::GetClientRect(design->MdiClientWindow(), &r);
        plat::ClientToScreen(design->MdiClientWindow(), &o);
        return r.Offsetted(o.x, o.y);
    }
    // A saved place (the window's client area, as saved) grown to the whole window, and back.
    static plat::Rect Outer(const plat::Rect& saved)
    {
        return {saved.left - kFrame, saved.top - kFrame - kCaption, saved.right + kFrame, saved.bottom + kFrame};
    }
    static plat::Rect Saved(const plat::Rect& outer)
    {
        return {outer.left + kFrame, outer.top + kFrame + kCaption, outer.right - kFrame, outer.bottom - kFrame};
    }
    static plat::Rect OuterOf(V_Controller* c)
    {
        plat::Rect r{};
        plat::GetWindowRect(WindowOf(c)->GetHwnd(), &r);
        return r;
    }
    // The pointer finds the window on its caption's left end, middle and top and bottom
    // rows: nothing in front of the caption, nor the menu bar, nor the screen's edge.
    static void ExpectCaptionInReach(V_Controller* c)
    {
        const plat::Rect r = OuterOf(c);
        const int32_t left = r.left + kFrame + kCaption;
        const int32_t middle = (r.left + r.right) / 2;
        for (const plat::Point p : {plat::Point{left, r.top + kFrame}, plat::Point{left, r.top + kFrame + kCaption - 1},
                                    plat::Point{middle, r.top + kFrame + kCaption / 2}}) {
            plat::HWND at = plat::WindowFromPoint(p);
            EXPECT_EQ(at, WindowOf(c)->GetHwnd()) << "caption point " << p.x << ", " << p.y;
        }
    }
    void ExpectInside(V_Controller* c) const
    {
        const plat::Rect r = OuterOf(c);
        EXPECT_EQ(r.Intersected(area), r) << "window " << r.left << ", " << r.top << ", " << r.right << ", "
                                          << r.bottom << " outside " << area.left << ", " << area.top << ", "
                                          << area.right << ", " << area.bottom;
    }
    V_Controller* Opened(int32_t kind) const
    {
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (doc->WindowAt(i)->GetKind() == kind)
                return doc->WindowAt(i);
        return nullptr;
    }
    void OpenPlaced(const std::vector<std::pair<plat::Rect, int16_t>>& places)
    {
        (void)doc->OnState(7);
        Run();
        V_PrefWindows* section = doc->GetPreferences()->Windows();
        section->ClearPlacements();
        for (const auto& [rect, code] : places)
            section->AddPlacement(rect, gFixedOne / 2, code);
        (void)doc->OnState(1);
        Run();
    }
    plat::Rect SavedPlace(int16_t code) const
    {
        doc->SavePlacements(doc->GetPreferences());
        const V_TypedArray<V_Placement>* list = doc->GetPreferences()->Windows()->placements;
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            if (list->Item(i).code == code)
                return list->Item(i).rect;
        ADD_FAILURE() << "no saved place of code " << code;
        return {};
    }

    static constexpr int32_t kFrame = plat::metrics::kFrame;
    static constexpr int32_t kCaption = plat::metrics::kCaption;
    plat::Rect area{};
};

// One plan window per saved place. A window that fits stays where it was saved; one past
// an edge, with its caption under the menu bar or at a negative origin moves in at its own
// size; one larger than the room is made as large as the room. Each ends wholly in the
// frame's client area with its caption in reach, and the next save stores where it stands.
TEST_F(SmallScreenWindowsTest, EachSavedPlaceEndsInsideTheRoomWithItsCaptionInReach)
{
    const plat::Rect& a = area;
    struct Case {
        const char* name;
        plat::Rect saved;  // the client area, as a garden stores it
        bool moves;
        bool shrinks;
    };
    const Case cases[] = {
        {"fits", {a.left + 60, a.top + 80, a.left + 460, a.top + 330}, false, false},
        {"off right", {a.right - 150, a.top + 80, a.right + 250, a.top + 330}, true, false},
        {"off bottom", {a.left + 60, a.bottom - 120, a.left + 460, a.bottom + 130}, true, false},
        {"caption under the menu bar", {a.left + 60, a.top + 4, a.left + 460, a.top + 254}, true, false},
        {"larger than the screen", {-40, -30, 1400, 1000}, true, true},
        {"negative origin", {-300, -200, 100, 50}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPlaced({{c.saved, 1}});
        V_Controller* top = Opened(kKindDesignWindow);
        ASSERT_NE(top, nullptr);
        const plat::Rect placed = OuterOf(top);
        ExpectInside(top);
        ExpectCaptionInReach(top);
        if (c.shrinks) {
            EXPECT_EQ(placed, a);
        } else {
            EXPECT_EQ(placed.Width(), Outer(c.saved).Width());
            EXPECT_EQ(placed.Height(), Outer(c.saved).Height());
        }
        EXPECT_EQ(placed == Outer(c.saved), !c.moves);
        // Saved again: the place it was saved at where it fitted, else where it now stands.
        EXPECT_EQ(SavedPlace(1), Saved(placed));
    }
}

// The Top View over the Walk View, both as wide as the frame they were saved in and
// together nearly as tall as this room: moved in one above the other, neither covers the
// other's caption. Too tall to move in together, the Walk View (behind) starts below the
// Top View instead of sliding under it, cut at the room's bottom.
TEST_F(SmallScreenWindowsTest, WindowsSavedOneAboveTheOtherKeepTheirCaptionsClear)
{
    const plat::Rect& a = area;
    struct Layout {
        const char* name;
        plat::Rect top;   // whole windows
        plat::Rect walk;
        bool together;  // moved in by the same step
    };
    const Layout layouts[] = {
        {"fits together", {a.right - 580, a.top + 26, a.right + 8, a.top + 290},
         {a.right - 580, a.top + 292, a.right + 8, a.bottom + 16}, true},
        {"too tall together", {a.right - 580, a.top + 10, a.right + 8, a.top + 250},
         {a.right - 580, a.top + 252, a.right + 8, a.bottom + 150}, false},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        OpenPlaced({{Saved(l.top), 1}, {Saved(l.walk), 7}});
        V_Controller* top = Opened(kKindDesignWindow);
        V_Controller* walk = Opened(kKindWalkWindow);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(walk, nullptr);
        EXPECT_EQ(doc->WindowAt(0), top) << "the first saved is in front";
        const plat::Rect t = OuterOf(top);
        const plat::Rect w = OuterOf(walk);
        for (V_Controller* c : {top, walk}) {
            ExpectInside(c);
            ExpectCaptionInReach(c);
        }
        EXPECT_EQ(t.Width(), l.top.Width());
        EXPECT_EQ(t.Height(), l.top.Height());
        EXPECT_EQ(w.Width(), l.walk.Width());
        if (l.together) {
            EXPECT_EQ(w.Height(), l.walk.Height());
            EXPECT_EQ(w.top - t.top, l.walk.top - l.top.top);
            EXPECT_EQ(w.left, t.left);
        } else {
            EXPECT_EQ(t, l.top.Offsetted(a.right - l.top.right, 0)) << "the Top View moves only to the left";
            EXPECT_EQ(w.top, t.bottom);
            EXPECT_EQ(w.bottom, a.bottom);
        }
    }
}

// A frame that is not maximised, saved running past this screen, comes back wholly on it;
// the tools palette saved beyond the frame comes back over the frame's client area, at its
// own size.
TEST_F(SmallScreenWindowsTest, TheFrameAndThePaletteSavedBeyondTheScreenComeBackOnIt)
{
    plat::ShowWindow(design->FrameWindow(), plat::SW_RESTORE);
    Run();
    const plat::Rect palette{1000, 500, 1075, 820};
    OpenPlaced({{{300, 200, 1300, 900}, 12}, {palette, 8}, {{400, 300, 800, 500}, 1}});
    plat::Rect frame{};
    plat::GetWindowRect(design->FrameWindow(), &frame);
    EXPECT_EQ(frame, (plat::Rect{0, 0, 900, 600})) << "the frame is as large as the screen, on it";
    V_Window* tools = doc->GetPaletteWindow(kKindStartWindowA);
    ASSERT_NE(tools, nullptr);
    plat::Rect client{};
    design->GetClientScreenRect(client);
    plat::Rect outer{};
    plat::GetWindowRect(tools->GetHwnd(), &outer);
    EXPECT_EQ(outer.Intersected(client), outer) << "the palette runs past the frame's client area";
    plat::Rect inner{};
    tools->GetScreenBounds(inner);
    EXPECT_EQ(inner.Width(), palette.Width());
    EXPECT_EQ(inner.Height(), palette.Height());
    V_Controller* top = Opened(kKindDesignWindow);
    ASSERT_NE(top, nullptr);
    area = Area();
    ExpectInside(top);
}

// The sample garden, saved for a larger screen, read and opened here: its Top View and
// Walk View lie in the frame's client area with both captions in reach.
TEST_F(SmallScreenWindowsTest, TheSampleGardensWindowsOpenInsideWithTheirCaptionsInReach)
{
    const fs::path path = fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples" / "garden.rur";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const scene_test::Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    scene_test::ReadStream s(file);
    ASSERT_EQ(doc->Serialize(s), 0);
    (void)doc->OnState(1);
    Run();
    V_Controller* top = Opened(kKindDesignWindow);
    V_Controller* walk = Opened(kKindWalkWindow);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(walk, nullptr);
    for (V_Controller* c : {top, walk}) {
        ExpectInside(c);
        ExpectCaptionInReach(c);
    }
    EXPECT_LE(OuterOf(top).bottom, OuterOf(walk).top) << "the Top View covers the Walk View";
}

}  // namespace
