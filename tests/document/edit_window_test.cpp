// The edit window over a recording document: the parts it shares with its sibling windows,
// the layout of rulers and pane, zoom steps through the rulers' scale state, the palette
// buttons and keys, the rulers' axes per view kind, the pointer readouts, the preferences
// mapping, the layer confirmations, the marker list's owner and the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document/document_hooks.h"
#include "document/edit_window.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "document/walk_window.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/message.h"
#include "plat/path.h"
#include "document/surface_actions.h"
#include "scene/garden_object.h"
#include "scene/plan_view.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "tests/document/undo_mark.h"
#include "tests/framework/dialog_test_support.h"

namespace {

struct Notice {
    int32_t type, code;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// A document that keeps one part per id for all its windows (as the scene document does),
// answers one system window per window kind, and records what it is told.
class PartsDocument : public V_Controller {
public:
    V_Object* CreateChild(V_Controller* parent, int32_t id) override
    {
        asked.push_back(id);
        if (auto it = parts.find(id); it != parts.end())
            return it->second;
        V_Object* made = parent != nullptr && parent != this ? parent->CreateChild(parent, id) : nullptr;
        if (made != nullptr)
            parts[id] = made;
        return made;
    }
    V_Window* GetWindow(int32_t kind) override
    {
        auto it = windows.find(kind);
        return it != windows.end() ? it->second : nullptr;
    }
    void Notify(void*, int32_t type, int32_t code, int32_t) override { notices.push_back({type, code}); }
    V_Preferences* GetPreferences() override { return preferences; }
    void ReleaseParts()
    {
        for (auto& [id, kept] : parts) {
            switch (DisposalForPart(id)) {
            case PartDisposal::PopupWithGroup:
                static_cast<V_PopupPane*>(kept)->SetButtonGroup(nullptr);
                kept->Destroy();
                break;
            default:
                kept->Destroy();
                break;
            }
        }
        parts.clear();
    }

    std::map<int32_t, V_Object*> parts;
    std::map<int32_t, V_Window*> windows;
    std::vector<int32_t> asked;
    std::vector<Notice> notices;
    V_Preferences* preferences = nullptr;

protected:
    ~PartsDocument() override = default;
};

// Records the hooks the window calls and answers the layer hook.
class HookPane : public V_EditPane {
public:
    void SelectAll(int32_t s) override { Note("selectall " + std::to_string(s)); }
    void SetSelectionState(int32_t kind, int32_t mods, int32_t on) override
    {
        Note("state " + std::to_string(kind) + " " + std::to_string(mods) + " " + std::to_string(on));
    }
    void ResetTransform(int32_t t) override { Note("reset " + std::to_string(t)); }
    void SetOpacity(int32_t o) override { Note("opacity " + std::to_string(o)); }
    int32_t LayerChanged(void*, int32_t op) override
    {
        Note("layer " + std::to_string(op));
        return layerAnswer;
    }
    // A small square at the outline's place, sized by the scale and angle it shows.
    int32_t DrawDragOutline(int32_t) override
    {
        const plat::Point p = tracking[kLastDrawnPoint];
        const int32_t r = 6 + (scaleShown[0] >> 16) + (angleShown >> 20);
        FrameRectFromCorners(p.x - r, p.y - r, p.x + r, p.y + r);
        return 1;
    }
    void Note(std::string text) { hooks.push_back(std::move(text)); }
    std::vector<std::string> hooks;
    int32_t layerAnswer = 7;

protected:
    ~HookPane() override = default;
};

// Records the raised notifications a derived window would handle.
class NoticeWindow : public V_EditWindow {
public:
    V_EditPane* CreateEditPane() override { return NewObject<HookPane>(); }
    [[nodiscard]] HookPane* Pane() const { return static_cast<HookPane*>(editPane); }
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override
    {
        raised.push_back({type, code});
        V_EditWindow::Notify(sender, type, code, extra);
    }
    std::vector<Notice> raised;

protected:
    ~NoticeWindow() override = default;
};

class EditWindowTest : public dialog_testing::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The rulers' faces before any ruler asks for them (the font list keeps what it
        // made first, for every later test too).
        ASSERT_GT(plat::AddFontResource(FontFile().c_str()), 0) << FontFile();
        InstallControllerHooks();
        // The recording bases stand for the editors' info bar, tool hosts and frame pane.
        gEditPartMakers.infoBar = []() -> V_EditInfoBar* { return NewObject<V_EditInfoBar>(); };
        gEditPartMakers.hideToolsHost = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_EditPartPane>(); };
        gEditPartMakers.toolPaletteHost = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_EditPartPane>(); };
        gEditPartMakers.framePane = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_EditPartPane>(); };
        // The same bases, keeping a colour, stand for the editors' colour bar and button.
        gEditPartMakers.colorBar = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_EditPartPane>(); };
        gMakeColorBarButtonHook = []() -> V_Pane* {
            auto* button = NewObject<V_EditPartPane>();
            button->Init(0);
            return button;
        };
        gAttachColorBarButtonHook = [](V_Pane* button, V_Controller* w) {
            static_cast<V_EditPartPane*>(button)->Bind(dynamic_cast<V_EditWindow*>(w), kEditPartColorButton);
        };
        gColorBarButtonColorHook = [](V_Pane* button, RGB48& out) -> int32_t {
            out = static_cast<V_EditPartPane*>(button)->GetColour();
            return 1;
        };
        gEditPartMakers.setButtonColour = [](V_Pane* button, const RGB48& c) {
            static_cast<V_EditPartPane*>(button)->SetColour(c);
        };
        preferences = NewObject<V_Preferences>();
        ASSERT_EQ(preferences->Init(), 0);
        document = NewObject<PartsDocument>();
        ASSERT_EQ(document->Init(frame), 0);
        document->SetDelegate(document);
        document->preferences = preferences;
        document->windows[kKindDesignWindow] = MakeSystemWindow(plat::Rect{0, 0, 320, 240}, "Edit");
        document->windows[kKindSurfaceEditor] = MakeSystemWindow(plat::Rect{330, 0, 650, 240}, "Edit 2");
        document->windows[kWindowKindDocumentFrame] = MakeSystemWindow(plat::Rect{660, 0, 800, 400}, "Tools");
        window = Open(kKindDesignWindow);
    }
    void TearDown() override
    {
        for (V_EditWindow* w : opened)
            w->Destroy();
        document->ReleaseParts();
        document->Destroy();
        preferences->Destroy();
        gEditPartMakers.infoBar = nullptr;
        gEditPartMakers.hideToolsHost = nullptr;
        gEditPartMakers.toolPaletteHost = nullptr;
        gEditPartMakers.framePane = nullptr;
        gEditPartMakers.colorBar = nullptr;
        gEditPartMakers.setButtonColour = nullptr;
        gMakeColorBarButtonHook = nullptr;
        gAttachColorBarButtonHook = nullptr;
        gColorBarButtonColorHook = nullptr;
        plat::RemoveFontResource(FontFile().c_str());
        DialogTest::TearDown();
    }
    static std::string FontFile() { return plat::ProgramFolder() + "../bin/VUD.FON"; }
    NoticeWindow* Open(int32_t kind)
    {
        auto* w = NewObject<NoticeWindow>();
        w->SetDelegate(document);
        w->SetKind(kind);
        EXPECT_EQ(w->Init(frame), 0);
        (void)w->OnState(3);
        Run();
        opened.push_back(w);
        return w;
    }
    V_Window* MakeSystemWindow(plat::Rect r, const char* title)
    {
        auto* w = NewObject<V_Window>();
        w->Create(r, title, 50, 40, 1000, 800, 0, 0, kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
        EXPECT_EQ(frame->AddWindow(w), 0);
        w->Show();
        return w;
    }
    static bool SameColour(const RGB48& a, const RGB48& b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    static bool SameState(V_RulerPane* a, V_RulerPane* b)
    {
        V_RulerScaleState sa{}, sb{};
        a->GetScaleState(sa);
        b->GetScaleState(sb);
        return std::memcmp(&sa, &sb, sizeof sa) == 0;
    }

    V_Preferences* preferences = nullptr;
    PartsDocument* document = nullptr;
    NoticeWindow* window = nullptr;
    std::vector<V_EditWindow*> opened;
};

TEST_F(EditWindowTest, OpensWithRulersAlongThePaneAndTheSharedPartsOfTheDocument)
{
    EXPECT_EQ(document->asked, (std::vector<int32_t>{2, 7, 3, 4, 8, 56, 11, 9}));
    V_Window* system = document->windows[kKindDesignWindow];
    ASSERT_EQ(window->editPane->GetWindow(), system);
    ASSERT_EQ(window->hRuler->GetWindow(), system);
    ASSERT_EQ(window->vRuler->GetWindow(), system);
    EXPECT_EQ(window->GetWindow(kKindDesignWindow), system);

    plat::Rect client{};
    plat::GetClientRect(system->GetHwnd(), &client);
    const plat::Rect h = window->hRuler->frameRect;
    const plat::Rect v = window->vRuler->frameRect;
    const int32_t thick = window->hRuler->thickness + 2;
    EXPECT_EQ(h, (plat::Rect{thick, 0, client.right, thick}));
    EXPECT_EQ(v, (plat::Rect{0, thick, thick, client.bottom}));
    EXPECT_EQ(window->editPane->frameRect, (plat::Rect{v.right, h.bottom, h.right, v.bottom}));
    EXPECT_EQ(window->hideToolsHost->frameRect, (plat::Rect{0, 0, thick, thick})) << "the corner where the rulers meet";

    // The pane's plan view is the window's and the rulers'.
    EXPECT_EQ(window->planView, window->editPane->planView);
    EXPECT_EQ(window->hRuler->planView, window->planView);
    EXPECT_EQ(window->toolGroupParam, 2);
    EXPECT_EQ(window->ownsRulerMarks, 1);
}

TEST_F(EditWindowTest, WithoutTheEditorsMakersAWindowHasNoToolHostsOrFramePane)
{
    gEditPartMakers.hideToolsHost = nullptr;
    gEditPartMakers.toolPaletteHost = nullptr;
    gEditPartMakers.framePane = nullptr;
    NoticeWindow* bare = Open(kKindSurfaceEditor);
    EXPECT_EQ(bare->hideToolsHost, nullptr);
    EXPECT_EQ(bare->toolPaletteHost, nullptr);
    EXPECT_EQ(bare->framePane, nullptr);
    // The rulers and the pane still fill the window from its left edge.
    const int32_t thick = bare->hRuler->thickness + 2;
    EXPECT_EQ(bare->hRuler->frameRect.left, thick);
    EXPECT_EQ(bare->vRuler->frameRect.left, 0);
    EXPECT_EQ(bare->editPane->frameRect.left, thick);
}

TEST_F(EditWindowTest, TwoWindowsShareTheirPartsAndActivationRebindsThem)
{
    NoticeWindow* second = Open(kKindSurfaceEditor);
    EXPECT_EQ(second->infoBar, window->infoBar);
    EXPECT_EQ(second->colorButton, window->colorButton);
    EXPECT_EQ(second->layerList, window->layerList);
    EXPECT_EQ(second->editToolPalette, window->editToolPalette);
    EXPECT_EQ(second->modeGroup, window->modeGroup);
    EXPECT_NE(second->hRuler, window->hRuler) << "rulers and pane are each window's own";
    EXPECT_NE(second->editPane, window->editPane);
    EXPECT_EQ(window->infoBar->owner, second) << "the last window to open holds them";

    (void)window->OnState(7);
    EXPECT_EQ(window->infoBar->owner, window);
    EXPECT_EQ(window->infoBar->planView, window->planView);
    EXPECT_EQ(window->editToolPalette->owner, window);
    EXPECT_EQ(window->layerList->target, window);
    EXPECT_EQ(window->paletteHost->GetButtonGroup(), window->editToolPalette);
    // State 7 placed the side parts in the document frame's window.
    EXPECT_EQ(window->infoBar->GetWindow(), document->windows[kWindowKindDocumentFrame]);
    EXPECT_EQ(window->layerList->GetWindow(), document->windows[kWindowKindDocumentFrame]);

    // A state that only abandons a drag re-binds nothing.
    (void)second->OnState(2);
    EXPECT_EQ(window->infoBar->owner, window);
}

TEST_F(EditWindowTest, ZoomingOutTwiceFromOneGivesAQuarterWithTheRulersInStep)
{
    window->SetZoom(1.0, 1);
    ASSERT_DOUBLE_EQ(window->GetZoom(), 1.0);
    for (int32_t step = 0; step < 2; ++step) {
        window->DoButton(kToolZoomOutTool, 0, 2);
        EXPECT_TRUE(SameState(window->hRuler, window->vRuler)) << step;
        EXPECT_EQ(window->editPane->GetZoomFixed(), window->hRuler->zoom) << step;
    }
    EXPECT_DOUBLE_EQ(window->GetZoom(), 0.25);
    EXPECT_EQ(window->currentTool, kToolZoomOutTool);
    // Each step raised (5, 1011).
    EXPECT_EQ(window->raised, (std::vector<Notice>{{5, 1011}, {5, 1011}}));

    // A single click on the zoom-in tool only chooses it.
    window->DoButton(kToolZoomInTool, 0, 1);
    EXPECT_DOUBLE_EQ(window->GetZoom(), 0.25);
    window->DoButton(kIconZoomIn, 0, 0);
    window->DoButton(kIconZoomIn, 0, 0);
    EXPECT_DOUBLE_EQ(window->GetZoom(), 1.0);
    EXPECT_TRUE(SameState(window->hRuler, window->vRuler));
}

TEST_F(EditWindowTest, PaletteButtonsChooseToolsAndDoubleClicksReachThePane)
{
    struct Case {
        int32_t icon;
        int32_t clicks;
        int32_t tool;  // currentTool afterwards
        std::vector<std::string> hooks;
    };
    const Case cases[] = {
        {37, 1, 35, {}},
        {39, 2, 35, {}},  // 'DEFL' is posted
        {53, 2, 53, {}},
        {186, 1, 186, {}},
        {56, 1, 56, {}},
        {56, 2, 56, {"selectall 1"}},
        {57, 2, 57, {"state 2 4 0"}},
        {138, 1, 138, {}},
        {138, 2, 138, {"state 1 4 0"}},
        {73, 1, 73, {}},
        {73, 2, 73, {"reset 73"}},
        {139, 2, 139, {"reset 139"}},
        {140, 2, 140, {"reset 140"}},
        {74, 2, 74, {}},
        {65, 2, 65, {}},
        {94, 2, 65, {"opacity 0"}},  // opacity buttons keep the tool
        {95, 2, 65, {"opacity 32768"}},
        {96, 2, 65, {"opacity 65535"}},
        {95, 1, 65, {}},
        {200, 2, 65, {}},  // not a button of the window
    };
    window->currentTool = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.icon) + " x" + std::to_string(c.clicks));
        window->Pane()->hooks.clear();
        window->DoButton(c.icon, kMouseShift, c.clicks);
        EXPECT_EQ(window->currentTool, c.tool);
        EXPECT_EQ(window->Pane()->hooks, c.hooks);
    }

    // The scale tool's button forgets the reference marker.
    window->editPane->dragFlags = 3;
    window->DoButton(kToolScale, 0, 1);
    EXPECT_EQ(window->editPane->dragFlags, 2);
}

TEST_F(EditWindowTest, TheZoomModeFollowsTheThirdPaletteButtonAndKeysStepTheZoom)
{
    V_EditToolPalette* palette = window->editToolPalette;
    ASSERT_EQ(palette->Count(), 3);
    EXPECT_EQ(palette->ButtonIcon(2), kIconZoomMode);
    window->currentTool = 56;

    palette->SetButtonState(2, kButtonDown);
    window->Notify(nullptr, V_EditWindow::kKeyNotification, '[', 0);
    EXPECT_EQ(window->zoomMode, 1);
    EXPECT_EQ(window->GetCurrentTool(), kIconZoomMode);
    // Activation by a window of the same kind ends the mode and releases the button.
    (void)window->OnState(1);
    EXPECT_EQ(window->zoomMode, 0);
    EXPECT_EQ(palette->ButtonState(2), kButtonUp);
    EXPECT_EQ(window->GetCurrentTool(), 56);

    // The zoom buttons spring back and step the zoom through the palette's click.
    window->SetZoom(1.0, 1);
    palette->SetButtonState(0, kButtonDown);
    palette->Click(0, 0);
    EXPECT_EQ(palette->ButtonState(0), kButtonUp);
    EXPECT_DOUBLE_EQ(window->GetZoom(), 2.0);

    window->raised.clear();
    window->Notify(nullptr, V_EditWindow::kKeyNotification, ']', 0);
    EXPECT_DOUBLE_EQ(window->GetZoom(), 4.0);
    window->Notify(nullptr, V_EditWindow::kKeyNotification, '\\', 0);
    window->Notify(nullptr, V_EditWindow::kKeyNotification, '\\', 0);
    EXPECT_DOUBLE_EQ(window->GetZoom(), 1.0);
    const Notice key{V_EditWindow::kKeyNotification, 0};
    std::vector<Notice> raised;
    for (const Notice& n : window->raised)
        if (n.type != key.type)
            raised.push_back(n);
    EXPECT_EQ(raised, (std::vector<Notice>{{5, 1011}, {7, 1004}, {5, 1011}, {7, 1004}, {5, 1011}, {7, 1004}}));
    EXPECT_TRUE(SameState(window->hRuler, window->vRuler));
    // Other keys change nothing.
    window->Notify(nullptr, V_EditWindow::kKeyNotification, 'a', 0);
    EXPECT_DOUBLE_EQ(window->GetZoom(), 1.0);
}

TEST_F(EditWindowTest, RulerAxesAndDirectionFollowTheViewKind)
{
    struct Case {
        int32_t kind;
        int32_t hAxis, vAxis, hDirection;
    };
    const Case cases[] = {
        {kViewTop, 1, 2, 4},    {kViewBottom, 1, 2, 8},         {kViewFront, 1, 3, 4},
        {kViewBack, 1, 3, 8},   {kViewRight, 2, 3, 4},          {kViewLeft, 2, 3, 8},
        {kViewSurfaceInside, 1, 2, 8}, {kViewSurfaceOutside, 1, 2, 4},
    };
    // A list marker of each axis, to see which ruler takes it.
    for (int32_t axis = 1; axis <= 3; ++axis) {
        auto* m = NewObject<V_RulerMark>();
        m->Init();
        m->SetStyle(axis);
        ASSERT_GE(window->rulerMarks->AppendItem(m), 0);
    }
    window->SetZoom(2.0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        window->raised.clear();
        window->SetViewKind(c.kind);
        EXPECT_EQ(window->planView->GetViewKind(), c.kind);
        EXPECT_EQ(window->hRuler->axis, c.hAxis);
        EXPECT_EQ(window->vRuler->axis, c.vAxis);
        EXPECT_EQ(window->hRuler->direction, c.hDirection);
        EXPECT_EQ(window->vRuler->direction, kRulerDirectionNormal);
        ASSERT_EQ(window->hRuler->ListHandleCount(), 1);
        ASSERT_EQ(window->vRuler->ListHandleCount(), 1);
        EXPECT_EQ(window->hRuler->ListHandle(0)->marker, window->rulerMarks->Item(c.hAxis - 1));
        EXPECT_EQ(window->vRuler->ListHandle(0)->marker, window->rulerMarks->Item(c.vAxis - 1));
        EXPECT_DOUBLE_EQ(window->GetZoom(), 2.0) << "the zoom is applied again";
        EXPECT_TRUE(SameState(window->hRuler, window->vRuler));
        EXPECT_EQ(window->raised, (std::vector<Notice>{{5, 1011}}));
    }
}

TEST_F(EditWindowTest, RotateAnglesSnapToFiveOnTheRulersOnlyWithSnapAndTheRotateTool)
{
    struct Case {
        int32_t tool;
        int32_t snap;
        int32_t angle, shown;
    };
    const Case cases[] = {
        {kToolRotate, 1, 358, 0},  {kToolRotate, 1, 357, 355}, {kToolRotate, 1, 360, 0},
        {kToolRotate, 1, 3, 5},    {kToolRotate, 1, 2, 0},     {kToolRotate, 0, 358, 358},
        {kToolSelect, 1, 358, 358}, {kToolScale, 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + " " + std::to_string(c.angle));
        window->currentTool = static_cast<int16_t>(c.tool);
        window->hRuler->SetFlags(c.snap, 4);
        window->editPane->angle = IntToFixed(c.angle);
        const int32_t shownBefore = window->infoBar->recordsShown;
        (void)window->TrackPointer(plat::Point{30, 20}, 0);
        EXPECT_EQ(window->editPane->angle, IntToFixed(c.shown));
        EXPECT_EQ(window->infoBar->shown.angle, c.shown);
        EXPECT_EQ(window->infoBar->recordsShown, shownBefore + 1);
    }
}

TEST_F(EditWindowTest, ThePointerReadsTheRulersAndLeavingClearsTheInfoBarOnce)
{
    window->SetViewKind(kViewTop);
    window->SetZoom(1.0, 0);
    window->hRuler->SetFlags(0, 4);
    const V_Vector3 at = window->TrackPointer(plat::Point{30, 20}, 0);
    int32_t hp = 30, vp = 20;
    EXPECT_EQ(at.x, window->hRuler->ValueAtPixel(hp));
    EXPECT_EQ(at.y, window->vRuler->ValueAtPixel(vp));
    // Top view: world x, y are the view's h, v.
    EXPECT_EQ(window->infoBar->shown.second[0], at.x);
    EXPECT_EQ(window->infoBar->shown.second[1], at.y);
    EXPECT_EQ(window->infoBar->shown.empty, 0);

    window->editPane->MouseTrack(30, 20, 0, 1);
    const int32_t before = window->infoBar->recordsShown;
    window->editPane->MouseTrack(500, 30, 0, 0);
    window->editPane->MouseTrack(520, 30, 0, 0);
    window->editPane->MouseTrack(540, 30, 0, 0);
    EXPECT_EQ(window->infoBar->recordsShown, before + 1);
    EXPECT_EQ(window->infoBar->shown.empty, 1);
}

TEST_F(EditWindowTest, PreferenceSectionsReachTheirTargetsAndAskForTheirRedraw)
{
    V_PrefEditor* editor = preferences->Editor();
    window->hRuler->EnsureSecondHandle();
    window->vRuler->EnsureSecondHandle();
    // Every section applied once, so that the targets hold the preferences.
    ASSERT_GE(window->ApplySettings(preferences, 1), 0);
    for (int32_t id : {1, 4, 5})
        preferences->GetSection(id)->SetChange(-1);
    struct Saved {
        RGB48 colours[6];
        int32_t flags, grid;
    } saved{};
    std::copy(std::begin(editor->colours), std::end(editor->colours), saved.colours);
    saved.flags = editor->flags;
    saved.grid = editor->grid;
    auto* mark = NewObject<V_RulerMark>();
    mark->Init();
    mark->SetColor(editor->colours[4]);
    ASSERT_GE(window->rulerMarks->AppendItem(mark), 0);

    const RGB48 red{0xFFFF, 0, 0};
    // Markers keep what their record stores: the high byte of each channel.
    const RGB48 markRed{0xFF00, 0, 0};
    struct Case {
        const char* name;
        std::function<void(V_PrefEditor&)> change;
        int32_t redraw;
        std::function<bool()> applied;
    };
    V_EditWindow* w = window;
    const Case cases[] = {
        {"colour 1: grid and paper", [&](V_PrefEditor& e) { e.colours[0] = red; }, 1,
         [&] { return SameColour(w->editPane->background, red) && SameColour(w->hRuler->paper, red) &&
                      SameColour(w->vRuler->paper, red); }},
        {"colour 2: lines", [&](V_PrefEditor& e) { e.colours[1] = red; }, 1,
         [&] { return SameColour(w->editPane->lineColor, red); }},
        {"colour 3: ink", [&](V_PrefEditor& e) { e.colours[2] = red; }, 2,
         [&] { return SameColour(w->hRuler->ink, red) && SameColour(w->vRuler->ink, red); }},
        {"colour 5: listed markers", [&](V_PrefEditor& e) { e.colours[4] = red; }, 2,
         [&] { return SameColour(mark->GetColor(), markRed) && SameColour(w->editPane->markColor, red); }},
        {"colour 6: second handles of a Design window", [&](V_PrefEditor& e) { e.colours[5] = red; }, 2,
         [&] { return SameColour(w->hRuler->GetMarkerColor(3), markRed); }},
        {"colour 4: main handles, outright", [&](V_PrefEditor& e) { e.colours[3] = red; }, 3,
         [&] { return SameColour(w->hRuler->GetMarkerColor(2), markRed) && SameColour(w->vRuler->GetMarkerColor(2), markRed); }},
        {"colours 1 and 3 combine", [&](V_PrefEditor& e) { e.colours[0] = e.colours[2] = red; }, 3,
         [&] { return SameColour(w->hRuler->ink, red); }},
        {"colours 3 and 4: 4 sets 3", [&](V_PrefEditor& e) { e.colours[2] = e.colours[3] = red; }, 3,
         [&] { return SameColour(w->hRuler->ink, red); }},
        {"snap: no redraw", [&](V_PrefEditor& e) { e.flags ^= 0x20; }, 0,
         [&] { return (w->hRuler->snap != 0) == ((editor->flags & 0x20) != 0) && w->hRuler->snap == w->vRuler->snap; }},
        {"grid off", [&](V_PrefEditor& e) { e.flags &= ~2; }, 1,
         [&] { return (w->editPane->displayFlags & kShowGridLines) == 0; }},
        {"marker lines: ruler flags too", [&](V_PrefEditor& e) { e.flags |= 0x10; }, 4,
         [&] { return (w->editPane->displayFlags & kShowMarkerLines) != 0 &&
                      w->hRuler->GetFlags(1) == (kRulerTicks | kRulerListMarks | 0x22); }},
        {"handle lines", [&](V_PrefEditor& e) { e.flags |= 8; }, 4,
         [&] { return (w->editPane->displayFlags & kShowMainHandleLines) != 0 &&
                      w->vRuler->GetFlags(1) == (kRulerTicks | kRulerOriginMark | 0x22); }},
        {"extent marks", [&](V_PrefEditor& e) { e.flags |= 4; }, 4,
         [&] { return w->hRuler->GetFlags(1) == (kRulerTicks | kRulerExtentMark | 0x22); }},
        {"world coordinates: readouts, no redraw", [&](V_PrefEditor& e) { e.grid = 1; }, 0,
         [&] { return w->editPane->readoutMode == 1 && w->infoBar->fieldCount == 4 && w->infoBar->fields[3] == 19; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::copy(std::begin(saved.colours), std::end(saved.colours), editor->colours);
        editor->flags = saved.flags;
        editor->grid = saved.grid;
        editor->SetChange(-1);
        ASSERT_GE(window->ApplySettings(preferences, 1), 0);
        c.change(*editor);
        // Unchanged section, not forced: nothing happens.
        EXPECT_EQ(window->ApplySettings(preferences, 0), 0);
        EXPECT_FALSE(c.applied()) << "applied without a change mark";
        editor->SetChange(1);
        EXPECT_EQ(window->ApplySettings(preferences, 0), c.redraw);
        EXPECT_TRUE(c.applied());
        editor->SetChange(-1);
        EXPECT_EQ(window->ApplySettings(preferences, 0), 0);
    }
}

TEST_F(EditWindowTest, SecondHandlesTakeColourSixOnlyInADesignWindow)
{
    NoticeWindow* surface = Open(kKindSurfaceEditor);
    surface->hRuler->EnsureSecondHandle();
    ASSERT_GE(surface->ApplySettings(preferences, 1), 0);
    const RGB48 before = surface->hRuler->GetMarkerColor(3);
    preferences->Editor()->colours[5] = RGB48{0x1234, 0x5678, 0x9ABC};
    preferences->Editor()->SetChange(1);
    EXPECT_EQ(surface->ApplySettings(preferences, 0), 0);
    EXPECT_TRUE(SameColour(surface->hRuler->GetMarkerColor(3), before));
}

TEST_F(EditWindowTest, UnitChoicesBecomeTheRulersAndInfoBarsUnits)
{
    const std::pair<int32_t, V_UnitChoice> table[] = {
        {0, {kUnitCustom, 0}}, {1, {kUnitInch, 0}},       {2, {kUnitFoot, 0}},  {3, {kUnitYard, 0}},
        {4, {kUnitMile, 0}},   {5, {kUnitMetre, -1}},     {6, {kUnitCentimetre, 0}}, {7, {kUnitMetre, 0}},
        {8, {kUnitMetre, 1}},  {9, {kUnitPica, 0}},       {10, {kUnitPoint, 0}}, {11, {kUnitAngstrom, 0}},
        {12, {kUnitParsec, 0}},
    };
    V_PrefUnits* units = preferences->Units();
    for (const auto& [choice, unit] : table) {
        SCOPED_TRACE(choice);
        units->unit = static_cast<int16_t>(choice);
        units->customScale = 2.5;
        units->flagWord = 0;
        units->SetChange(1);
        EXPECT_EQ(window->ApplySettings(preferences, 0), 4);
        for (const V_Units* u : {&window->hRuler->Units(), &window->vRuler->Units(),
                                 static_cast<const V_Units*>(&window->infoBar->units)}) {
            EXPECT_EQ(u->GetKind(), unit.kind);
            EXPECT_EQ(u->GetPrefix(), unit.prefix);
            EXPECT_EQ(u->GetScale(), DoubleToFixed(2.5));
            EXPECT_EQ(u->GetFlag(), 0);
        }
        EXPECT_TRUE(SameState(window->hRuler, window->vRuler));
    }
    EXPECT_STREQ(window->hRuler->Units().label, "") << "only the custom unit takes the section's label";
    units->unit = 0;
    units->SetChange(1);
    (void)window->ApplySettings(preferences, 0);
    EXPECT_STREQ(window->hRuler->Units().label, units->abbreviation);

    // The object defaults' colour goes to the colour button.
    preferences->Defaults()->colour = RGB48{0x1000, 0x2000, 0x3000};
    preferences->Defaults()->SetChange(1);
    (void)window->ApplySettings(preferences, 0);
    EXPECT_TRUE(SameColour(window->GetCurrentColor(), RGB48{0x1000, 0x2000, 0x3000}));
}

struct Question {
    std::string message, second, first;
    int32_t flags;
};
std::vector<Question> gQuestions;
int32_t gQuestionAnswer = 1;

class LayerConfirmTest : public EditWindowTest {
protected:
    void SetUp() override
    {
        EditWindowTest::SetUp();
        gQuestions.clear();
        gQuestionAnswer = 1;
        saved = LayerServices();
        V_LayerServices fake = saved;
        fake.question = [](const char* m, const char* second, const char* first, int32_t flags) {
            gQuestions.push_back({m, second, first, flags});
            return gQuestionAnswer;
        };
        InstallLayerServices(fake);
        rows = NewObject<V_ListRows>();
        ASSERT_EQ(rows->InitItems(0, 4), 0);
        for (const char* name : {"a", "b", "c"})
            ASSERT_GE(rows->AppendItem(NewLayer(name)), 0);
        window->layerList->SetLayers(rows);
    }
    void TearDown() override
    {
        window->layerList->SetLayers(nullptr);
        ClearLayers(*rows);
        rows->Destroy();
        InstallLayerServices(saved);
        EditWindowTest::TearDown();
    }
    V_Layer* Layer(int32_t i) { return static_cast<V_Layer*>(rows->Item(i)); }

    V_LayerServices saved;
    V_ListRows* rows = nullptr;
};

TEST_F(LayerConfirmTest, DeletingAndMovingAskFirstAndFlagChangesReachThePane)
{
    HookPane* pane = window->Pane();
    // Deleting: asked with the focus on Cancel; cancelled changes nothing.
    gQuestionAnswer = 0;
    EXPECT_EQ(window->ConfirmLayerChange(Layer(0), kLayerOpDelete, 0), 0);
    ASSERT_EQ(gQuestions.size(), 1u);
    EXPECT_EQ(gQuestions[0].message, "Are you sure you want to delete this layer?");
    EXPECT_EQ(gQuestions[0].first, "OK");
    EXPECT_EQ(gQuestions[0].second, "Cancel");
    EXPECT_EQ(gQuestions[0].flags, 1);
    EXPECT_TRUE(pane->hooks.empty());
    EXPECT_EQ(rows->Count(), 3);
    gQuestionAnswer = 1;
    EXPECT_EQ(window->ConfirmLayerChange(Layer(0), kLayerOpDelete, 0), 1);
    EXPECT_EQ(pane->hooks, (std::vector<std::string>{"layer 4"}));
    EXPECT_EQ(rows->Count(), 2);

    // Moving the selection: the pane's answer when confirmed, 0 when not.
    pane->hooks.clear();
    gQuestions.clear();
    EXPECT_EQ(window->ConfirmLayerChange(Layer(0), kLayerOpMoveObjects, 0), 7);
    EXPECT_EQ(gQuestions.at(0).message, "Move selected objects to this layer?");
    EXPECT_EQ(gQuestions.at(0).flags, 0);
    gQuestionAnswer = 0;
    EXPECT_EQ(window->ConfirmLayerChange(Layer(0), kLayerOpMoveObjects, 0), 0);
    EXPECT_EQ(pane->hooks, (std::vector<std::string>{"layer 5"}));

    // A flag changed: only locked or hidden layers reach the pane; never a question.
    pane->hooks.clear();
    gQuestions.clear();
    EXPECT_EQ(window->ConfirmLayerChange(Layer(0), kLayerOpFlagChanged, 0), 1);
    Layer(1)->SetFlag(kLayerHidden, 1);
    EXPECT_EQ(window->ConfirmLayerChange(Layer(1), kLayerOpFlagChanged, 0), 1);
    EXPECT_EQ(window->ConfirmLayerChange(Layer(1), 9, 0), 1);
    EXPECT_EQ(pane->hooks, (std::vector<std::string>{"layer 6"}));
    EXPECT_TRUE(gQuestions.empty());
}

TEST_F(LayerConfirmTest, TheRenderFlagGoesToTheObjectsOfThatLayerOnly)
{
    InstallPlantListServices(V_PlantListServices{});
    auto* scene = NewObject<V_Scene>();
    scene->Attach(nullptr);
    V_Object3D* root = scene->root;
    ASSERT_NE(root, nullptr);
    std::vector<V_GardenObject*> objects;
    for (int32_t i = 0; i < 3; ++i) {
        auto* g = NewObject<V_GardenObject>();
        g->Init(scene);
        const V_Point2 square[] = {{0, 0}, {0, 0x10000}, {0x10000, 0x10000}, {0x10000, 0}};
        g->MakeShape(3, kShapePrism, square, 4, 0x10000, 0);
        g->SetLayer(Layer(i == 2 ? 1 : 0), 0);
        root->AddChild(g);
        objects.push_back(g);
    }
    window->SetSubject(root);
    Layer(0)->SetFlag(kLayerRendered, 0);
    EXPECT_EQ(window->ConfirmLayerChange(Layer(0), kLayerOpFlagChanged, kCodeDisplaySettings), 1);
    EXPECT_EQ(objects[0]->notRendered, 1);
    EXPECT_EQ(objects[1]->notRendered, 1);
    EXPECT_EQ(objects[2]->notRendered, 0) << "another layer's object";
    Layer(0)->SetFlag(kLayerRendered, 1);
    EXPECT_EQ(window->ConfirmLayerChange(Layer(0), kLayerOpFlagChanged, kCodeDisplaySettings), 1);
    EXPECT_EQ(objects[0]->notRendered, 0);
    EXPECT_TRUE(window->Pane()->hooks.empty());
    window->SetSubject(nullptr);
    scene->Destroy();
}

TEST_F(EditWindowTest, AnAdoptedMarkerListStaysWithThePreferences)
{
    V_PrefDefaults* defaults = preferences->Defaults();
    auto* kept = NewObject<V_RulerMark>();
    kept->Init();
    kept->SetStyle(1);
    ASSERT_GE(defaults->marks->AppendItem(kept), 0);
    // The window's own list, with a record of its own, goes when the list is adopted.
    auto* own = NewObject<V_RulerMark>();
    own->Init();
    ASSERT_GE(window->rulerMarks->AppendItem(own), 0);
    window->AdoptRulerMarks(defaults->marks);
    EXPECT_EQ(window->rulerMarks, defaults->marks);
    EXPECT_EQ(window->ownsRulerMarks, 0);
    window->RebuildRulerMarks();
    EXPECT_EQ(window->hRuler->ListHandleCount(), 1);

    window->Destroy();
    opened.erase(std::find(opened.begin(), opened.end(), window));
    // Still the preferences': readable and freed once, with them.
    ASSERT_EQ(defaults->marks->Count(), 1);
    EXPECT_EQ(defaults->marks->Item(0)->GetStyle(), 1);
}

TEST_F(EditWindowTest, ClosingTheWindowDropsAnUndoGroupThatPointsAtItsMarkers)
{
    RegisterSurfaceActions();
    auto* mark = NewObject<V_RulerMark>();
    mark->Init();
    ASSERT_GE(window->rulerMarks->AppendItem(mark), 0);
    struct Case {
        const char* name;
        void* target;
        bool dropped;
    };
    NoticeWindow* other = Open(kKindSurfaceEditor);
    auto* elsewhere = NewObject<V_RulerMark>();
    elsewhere->Init();
    ASSERT_GE(other->rulerMarks->AppendItem(elsewhere), 0);

    // A group that notes only the document but moves the window's marker.
    V_UndoGroup* group = BeginUndo(kUndoRulers, document);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->AddAction(kRulerMoveAction), nullptr);
    ASSERT_NE(group->AddTarget(mark, nullptr), nullptr);
    const undo_test::UndoMark undoMark;
    // Closing another window leaves it.
    other->Destroy();
    opened.erase(std::find(opened.begin(), opened.end(), other));
    EXPECT_FALSE(undoMark.NewStep());
    window->Destroy();
    opened.erase(std::find(opened.begin(), opened.end(), window));
    // The group is gone; a new, empty one may have taken its address.
    V_UndoGroup* now = CurrentUndo();
    EXPECT_TRUE(now == nullptr || undoMark.NewStep());
    if (now != nullptr) {
        EXPECT_EQ(now->GetDomain(), kUndoNone);
        EXPECT_EQ(now->Count(), 0);
    }
    ExitUndo();
}

TEST_F(EditWindowTest, TheClipboardHoldsObjectsOnlyBehindTheirMark)
{
    V_Stream empty(kStreamWriting);
    EXPECT_EQ(window->ClipboardHasObjects(empty), 0);

    const std::pair<uint32_t, int32_t> cases[] = {{FourCC("PRSM"), 1}, {FourCC("FEAT"), 0}};
    for (const auto& [mark, answer] : cases) {
        V_Stream s(kStreamWriting);
        ASSERT_EQ(SerializeCheckLong(s, mark), 0);
        uint32_t more = 0x01020304;
        ASSERT_EQ(s.ReadWriteValue(&more, kValueBig32), 0);
        EXPECT_EQ(window->ClipboardHasObjects(s), answer);
        EXPECT_EQ(s.Position(), 8) << "the position is kept";
        EXPECT_EQ(s.Mode(), kStreamWriting) << "the mode is kept";
        // A paste leaves the clip rewound or read part-way: it still holds what it held.
        for (const int32_t at : {0, 4}) {
            (void)s.SetMode(kStreamReading);
            ASSERT_EQ(s.SetPosition(at), 0);
            EXPECT_EQ(window->ClipboardHasObjects(s), answer) << "at " << at;
            EXPECT_EQ(s.Position(), at);
            EXPECT_EQ(s.Mode(), kStreamReading);
        }
    }
    // Shorter than a type word: nothing to paste, whatever the bytes.
    V_Stream stub(kStreamWriting);
    uint8_t half[2] = {'P', 'R'};
    ASSERT_EQ(stub.ReadWrite(half, 2), 0);
    EXPECT_EQ(window->ClipboardHasObjects(stub), 0);
}

TEST_F(EditWindowTest, StillExportsGoToThePaneAndTheBmpHoldsItsPixels)
{
    window->SetZoom(1.0, 0);
    window->editPane->Draw(kUpdateFull);
    Run();
    const plat::Rect bounds = window->editPane->localBounds;
    V_PrefTransfer* options = preferences->Transfer();
    options->sizePreset = 0;
    options->customRect = plat::Rect{0, 0, 48, 32};
    options->depth = 24;
    options->colourFlag = 1;
    ASSERT_GE(bounds.right, 48);
    ASSERT_GE(bounds.bottom, 32);

    for (intptr_t format : std::initializer_list<intptr_t>{4, 5, 14, 16, 99, kExportJpeg}) {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(window->Export(reinterpret_cast<intptr_t>(&out), format), -1) << format;
        int32_t length = -1;
        (void)out.GetLength(&length);
        EXPECT_EQ(length, 0) << format;
    }

    V_Stream bmp(kStreamWriting);
    ASSERT_EQ(window->Export(reinterpret_cast<intptr_t>(&bmp), kExportBmp), 0);
    int32_t length = 0;
    (void)bmp.GetLength(&length);
    std::vector<uint8_t> b(static_cast<size_t>(length));
    (void)bmp.SetMode(kStreamReading);
    (void)bmp.SetPosition(0);
    ASSERT_EQ(bmp.ReadWrite(b.data(), length), 0);
    ASSERT_GE(length, 54);
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    const int32_t width = static_cast<int32_t>(u32(18));
    const int32_t height = static_cast<int32_t>(u32(22));
    const int32_t bits = b[28];
    ASSERT_EQ(width, 48);
    ASSERT_EQ(height, 32);
    ASSERT_TRUE(bits == 8 || bits == 24) << bits;
    const size_t pixels = u32(10);
    const size_t stride = static_cast<size_t>((width * bits / 8 + 3) & ~3);
    ASSERT_LE(pixels + stride * static_cast<size_t>(height), b.size());

    const dialog_testing::Picture screen = dialog_testing::Grab(window->editPane->GetHwnd(), plat::Rect{0, 0, 48, 32});
    int32_t differing = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = b.data() + pixels + stride * static_cast<size_t>(height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t rgb[3];
            if (bits == 24) {
                rgb[0] = row[x * 3 + 2];
                rgb[1] = row[x * 3 + 1];
                rgb[2] = row[x * 3];
            } else {
                const size_t entry = 54 + 4 * size_t(row[x]);
                rgb[0] = b[entry + 2];
                rgb[1] = b[entry + 1];
                rgb[2] = b[entry];
            }
            const size_t at = (static_cast<size_t>(y) * 48 + static_cast<size_t>(x)) * 3;
            differing += (rgb[0] != screen.rgb[at] || rgb[1] != screen.rgb[at + 1] || rgb[2] != screen.rgb[at + 2]) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "the picture is the pane as it shows";
}

// A window made larger (a maximised frame, Tile) paints its pane's grid over the whole new
// size at once: the first picture after growing equals a full redraw, and that shows grid
// lines in the part that was not there before.
TEST_F(EditWindowTest, AGrownPaneDrawsItsGridOverItsNewSize)
{
    window->SetZoom(1.0, 0);
    (void)window->ApplySettings(preferences, 1);
    V_EditPane* pane = window->editPane;
    ASSERT_NE(pane->displayFlags & kShowGridLines, 0);
    pane->Draw(kUpdateFull);
    Run();
    const plat::Rect small = pane->localBounds;
    plat::HWND system = document->windows[kKindDesignWindow]->GetHwnd();
    plat::Rect outer{};
    plat::GetWindowRect(system, &outer);
    plat::SetWindowPos(system, nullptr, 0, 0, outer.Width() * 2, outer.Height() * 2,
                       plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    Run();
    const plat::Rect big = pane->localBounds;
    ASSERT_GT(big.right, small.right + 100);
    ASSERT_GT(big.bottom, small.bottom + 100);
    plat::Rect client{};
    plat::GetClientRect(pane->GetHwnd(), &client);
    const dialog_testing::Picture first = dialog_testing::Grab(pane->GetHwnd(), client);
    pane->Draw(kUpdateFull);
    Run();
    const dialog_testing::Picture again = dialog_testing::Grab(pane->GetHwnd(), client);
    ASSERT_EQ(first.rgb.size(), again.rgb.size());
    size_t differing = 0;
    for (size_t i = 0; i < first.rgb.size(); i += 3)
        differing += std::memcmp(&first.rgb[i], &again.rgb[i], 3) != 0 ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "pixels the first paint after growing left without their grid";
    // Grid lines cross the part beyond the first size (not only its plain paper).
    std::vector<uint32_t> colours;
    for (int32_t y = small.bottom + 10; y < std::min(client.bottom, big.bottom); ++y)
        for (int32_t x = small.right + 10; x < std::min(client.right, big.right); ++x) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(again.width) + static_cast<size_t>(x)) * 3;
            const uint32_t c = again.rgb[at] | (again.rgb[at + 1] << 8) | (again.rgb[at + 2] << 16);
            if (std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
    EXPECT_GE(colours.size(), 2u);
}

TEST_F(EditWindowTest, EveryDragLeavesTheWindowsPixelsAsTheyWere)
{
    window->SetZoom(1.0, 0);
    (void)window->ApplySettings(preferences, 1);
    V_EditPane* pane = window->editPane;
    pane->Draw(kUpdateFull);
    Run();
    V_Window* system = document->windows[kKindDesignWindow];
    plat::Rect client{};
    plat::GetClientRect(system->GetHwnd(), &client);
    auto grab = [&] { return dialog_testing::Grab(system->GetHwnd(), client).rgb; };
    // The pointer tick shows on the rulers where the pointer is: start and end there.
    pane->MouseTrack(40, 40, 0, 1);
    std::vector<uint8_t> before = grab();

    // Never dereferenced by the base: it only copies and counts the selection.
    alignas(16) static char standIn[16];
    auto* selection = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(selection->InitItems(0, 4), 0);
    ASSERT_GE(selection->AppendItem(reinterpret_cast<V_Object3D*>(standIn)), 0);
    struct Case {
        const char* name;
        int32_t tool;
        int32_t modifiers;
        int16_t always;
        bool selected;
        bool scrolls;
    };
    const Case cases[] = {
        {"rubber band", kToolSelect, 0, 0, false, false},
        {"rubber band, Shift", kToolSelect, kMouseShift, 0, false, false},
        {"rubber band of the other select tool", 138, 0, 0, false, false},
        {"selection outline", kToolSelect, 0, 1, false, false},
        {"selection outline, Ctrl on the way", kToolSelect, kMouseCtrl, 1, false, false},
        {"rotate", kToolRotate, 0, 0, true, false},
        {"scale, Shift", kToolScale, kMouseShift, 0, true, false},
        {"rubber band past the edge", kToolSelect, 0, 0, false, true},
        {"selection outline past the edge", kToolSelect, 0, 1, false, true},
        {"rotate past the edge", kToolRotate, 0, 0, true, true},
        {"scale past the edge", kToolScale, 0, 0, true, true},
    };
    const plat::Rect b = pane->localBounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->currentTool = static_cast<int16_t>(c.tool);
        pane->dragAlways = c.always;
        pane->selection = c.selected ? selection : nullptr;
        const int32_t held = kMouseHeld | c.modifiers;
        pane->MouseDown(40, 40, held & ~kMouseCtrl);
        bool shown = false;
        const plat::Point path[] = {{45, 42}, {70, 60}, {70, 60}, {95, 80}, {95, 80}, {100, 70}, {120, 90}};
        for (size_t i = 0; i < std::size(path); ++i) {
            // Ctrl pressed half way changes the outline without moving; repeated points
            // are the still ticks.
            const int32_t mods = (c.modifiers == kMouseCtrl && i >= 3) ? held : (held & ~kMouseCtrl);
            pane->MouseTrack(path[i].x, path[i].y, mods, 1);
            shown = shown || grab() != before;
        }
        if (c.scrolls) {
            // Out of the pane with the button held: the pane and the rulers scroll around
            // the feedback.
            pane->MouseTrack(b.right + 10, 60, held & ~kMouseCtrl, 1);
            pane->MouseTrack(b.right + 10, 60, held & ~kMouseCtrl, 1);
            pane->MouseTrack(120, 90, held & ~kMouseCtrl, 1);
        }
        EXPECT_TRUE(shown) << "the feedback showed during the drag";
        pane->MouseUp(120, 90, c.modifiers & ~kMouseCtrl);
        EXPECT_EQ(pane->dragState, kDragIdle);
        pane->MouseTrack(40, 40, 0, 1);
        const std::vector<uint8_t> after = grab();
        if (!c.scrolls) {
            EXPECT_TRUE(after == before) << "no trace of the feedback";
            continue;
        }
        // Scrolled: against the window drawn afresh where it is now.
        EXPECT_NE(pane->GetScrollPosition().x, 0) << "the pane scrolled";
        pane->Draw(kPlanUpdateRedraw);
        pane->MouseTrack(40, 40, 0, 1);
        EXPECT_TRUE(after == grab()) << "no trace of the feedback";
        // The next case starts from the window as it is now.
        before = grab();
    }
    pane->selection = nullptr;
    selection->Destroy();
}

TEST_F(EditWindowTest, ZoomToolClicksStepTheWindowsZoomAndToolsChooseTheirCursors)
{
    struct Case {
        int32_t tool;
        plat::Point release;  // the press is at (40, 40)
        int32_t modifiers;
        double zoom;          // from 1.0
    };
    const Case cases[] = {
        {kToolZoomInTool, {46, 40}, 0, 2.0},           // 6 pixels: a click
        {kToolZoomInTool, {40, 34}, 0, 2.0},
        {kToolZoomInTool, {47, 40}, 0, 1.0},           // 7 pixels: a rectangle, none started
        {kToolZoomInTool, {40, 40}, kMouseCtrl, 0.5},  // Ctrl swaps
        {kToolZoomOutTool, {40, 40}, 0, 0.5},
        {kToolZoomOutTool, {60, 60}, 0, 0.5},          // zooming out ignores the distance
        {kToolZoomOutTool, {40, 40}, kMouseCtrl, 2.0},
    };
    V_EditPane* pane = window->editPane;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + " to " + std::to_string(c.release.x) + "," +
                     std::to_string(c.release.y) + " mods " + std::to_string(c.modifiers));
        window->SetZoom(1.0, 0);
        window->currentTool = static_cast<int16_t>(c.tool);
        window->raised.clear();
        pane->MouseDown(40, 40, kMouseHeld | c.modifiers);
        pane->MouseUp(c.release.x, c.release.y, c.modifiers);
        EXPECT_DOUBLE_EQ(window->GetZoom(), c.zoom);
        EXPECT_TRUE(SameState(window->hRuler, window->vRuler));
        EXPECT_EQ(pane->GetZoomFixed(), window->hRuler->zoom);
        // The zoom-in tool's emptied track tells the window too (5, 1010).
        std::vector<Notice> raised;
        if (c.zoom != 1.0)
            raised.push_back({5, 1011});
        if (c.zoom != 1.0 && c.tool == kToolZoomInTool)
            raised.push_back({5, 1010});
        EXPECT_EQ(window->raised, raised);
        EXPECT_EQ(pane->dragState, kDragIdle);
    }

    const std::tuple<int32_t, int32_t, int32_t> cursors[] = {
        {kToolSelect, 0, 0},          {138, 0, 10001},   {138, kMouseCtrl, 10016},
        {kToolRotate, 0, 10000},      {kToolScale, 0, 10000}, {61, 0, 10000},
        {kToolZoomOutTool, 0, 10012}, {kToolZoomOutTool, kMouseCtrl, 10013},
        {kToolZoomInTool, 0, 10013},  {kToolZoomInTool, kMouseCtrl, 10012}, {186, 0, 0},
    };
    for (const auto& [tool, mods, cursor] : cursors) {
        SCOPED_TRACE(std::to_string(tool) + " mods " + std::to_string(mods));
        SetCursorKind(kCursorIBeam);
        window->currentTool = static_cast<int16_t>(tool);
        pane->MouseTrack(50, 50, mods, 1);
        EXPECT_EQ(GetCursorKind(), cursor);
    }
}

TEST_F(EditWindowTest, AbandonedDragsAndTheReferenceMarkerLeaveNoStaleFeedback)
{
    window->SetZoom(1.0, 0);
    V_EditPane* pane = window->editPane;
    pane->Draw(kUpdateFull);
    Run();
    const plat::Rect all = pane->localBounds;
    auto grab = [&] { return dialog_testing::Grab(pane->GetHwnd(), all).rgb; };
    pane->MouseTrack(40, 40, 0, 1);
    const std::vector<uint8_t> before = grab();

    // A rubber band abandoned when the window is deactivated (state 2) is erased.
    window->currentTool = kToolSelect;
    pane->MouseDown(40, 40, kMouseHeld);
    pane->MouseTrack(90, 80, kMouseHeld, 1);
    pane->MouseTrack(100, 90, kMouseHeld, 1);
    ASSERT_EQ(pane->dragState, kDragRubberBand);
    ASSERT_TRUE(grab() != before);
    (void)window->OnState(2);
    EXPECT_EQ(pane->dragState, kDragIdle);
    pane->MouseTrack(40, 40, 0, 1);
    EXPECT_TRUE(grab() == before) << "the abandoned rubber band was erased";

    // A rotate drag shows the marker glyph at the press while it runs, and takes it away.
    alignas(16) static char standIn[16];
    auto* selection = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(selection->InitItems(0, 4), 0);
    ASSERT_GE(selection->AppendItem(reinterpret_cast<V_Object3D*>(standIn)), 0);
    pane->selection = selection;
    window->currentTool = kToolRotate;
    pane->MouseDown(60, 60, kMouseHeld);
    const std::vector<uint8_t> during = grab();
    const size_t centre = (static_cast<size_t>(60) * static_cast<size_t>(all.right) + 60) * 3;
    EXPECT_NE(during[centre], before[centre]) << "the glyph's cross passes through the press";
    pane->MouseTrack(100, 100, kMouseHeld, 1);
    pane->MouseUp(100, 100, 0);
    pane->MouseTrack(40, 40, 0, 1);
    EXPECT_TRUE(grab() == before);

    // A Ctrl click with the scale tool moves the reference marker: shown at the click,
    // the old one gone; abandoning a drag forgets it and its picture.
    window->currentTool = kToolScale;
    pane->MouseDown(70, 50, kMouseHeld | kMouseCtrl);
    pane->MouseUp(70, 50, kMouseCtrl);
    EXPECT_EQ(pane->dragFlags & 1, 1);
    EXPECT_EQ(pane->tracking[V_EditPane::kMarkerPoint], (plat::Point{70, 50}));
    pane->MouseDown(30, 90, kMouseHeld | kMouseCtrl);
    pane->MouseUp(30, 90, kMouseCtrl);
    EXPECT_EQ(pane->tracking[V_EditPane::kMarkerPoint], (plat::Point{30, 90}));
    pane->MouseTrack(40, 40, 0, 1);
    const std::vector<uint8_t> marked = grab();
    auto at = [&](const std::vector<uint8_t>& p, int32_t x, int32_t y) {
        return p[(static_cast<size_t>(y) * static_cast<size_t>(all.right) + static_cast<size_t>(x)) * 3];
    };
    EXPECT_NE(at(marked, 30, 90), at(before, 30, 90)) << "the marker shows at the new click";
    EXPECT_EQ(at(marked, 70, 50), at(before, 70, 50)) << "and no longer at the old one";
    // A scale drag keeps the marker where it is.
    pane->MouseDown(60, 60, kMouseHeld);
    pane->MouseTrack(110, 100, kMouseHeld, 1);
    pane->MouseUp(110, 100, 0);
    pane->MouseTrack(40, 40, 0, 1);
    EXPECT_TRUE(grab() == marked);
    // Abandoning a drag forgets the marker.
    pane->MouseDown(60, 60, kMouseHeld);
    pane->MouseTrack(110, 100, kMouseHeld, 1);
    (void)window->OnState(2);
    EXPECT_EQ(pane->dragFlags & 1, 0);
    pane->MouseTrack(40, 40, 0, 1);
    EXPECT_TRUE(grab() == before);
    pane->selection = nullptr;
    selection->Destroy();
}

TEST_F(EditWindowTest, ThePanesPlanViewFollowsWhatThePaneShows)
{
    window->SetViewKind(kViewFront);
    window->SetZoom(2.0, 0);
    V_EditPane* pane = window->editPane;
    pane->Draw(kUpdateFull);
    const V_PlanView* view = window->planView;
    EXPECT_EQ(view->GetViewKind(), kViewFront);
    EXPECT_EQ(view->GetScale(), pane->GetZoomFixed());
    const plat::Rect b = pane->localBounds;
    const V_Point2 tl = pane->ScreenToWorld(plat::Point{0, 0}, 1);
    const V_Point2 br = pane->ScreenToWorld(plat::Point{b.right, b.bottom}, 1);
    EXPECT_EQ(view->GetWorldRect(), (PlanRect{FixedRound(tl.x), FixedRound(tl.y), FixedRound(br.x), FixedRound(br.y)}));
    EXPECT_GE(view->GetWorldRect().top, view->GetWorldRect().bottom) << "y up";
    EXPECT_EQ(view->GetOrigin(), (PlanPoint{pane->origin.x, pane->origin.y}));
    // Five pixels of margin around what shows.
    EXPECT_EQ(view->GetPixelRect(), (PlanRect{-5, -5, b.right + 5, b.bottom + 5}));
}

TEST_F(LayerConfirmTest, TheLayersAskTheirEditWindowAndPartsTakeTheirOwner)
{
    Layer(0)->SetOwner(nullptr);
    window->editPane->SetPartOwner(Layer(0), window);
    EXPECT_EQ(Layer(0)->GetOwner(), window);
    window->editPane->SetPartOwner(window->modeGroup, window);
    EXPECT_EQ(window->modeGroup->owner, window);

    gQuestionAnswer = 1;
    EXPECT_EQ(LayerServices().confirmLayerChange(window, Layer(0), kLayerOpMoveObjects, 0), 7);
    ASSERT_EQ(gQuestions.size(), 1u);
    EXPECT_EQ(gQuestions[0].message, "Move selected objects to this layer?");
    // Another owner is not asked.
    EXPECT_EQ(LayerServices().confirmLayerChange(document, Layer(0), kLayerOpDelete, 0), 1);
    EXPECT_EQ(gQuestions.size(), 1u);
}

TEST_F(EditWindowTest, MovedRulerMarkersGoToTheObjectDefaultsOfADesignWindowOnly)
{
    V_PrefDefaults* defaults = preferences->Defaults();
    NoticeWindow* surface = Open(kKindSurfaceEditor);
    for (NoticeWindow* w : {window, surface}) {
        const bool design = w == window;
        SCOPED_TRACE(design ? "design window" : "surface editor");
        for (int32_t i = 0; i < 3; ++i) {
            defaults->second[i] = IntToFixed(7);
            defaults->cornerA[i] = defaults->cornerB[i] = 0;
        }
        auto* m = NewObject<V_RulerMark>();
        m->Init();

        w->raised.clear();
        w->RulerMarkChanged(kMarkList, m);
        EXPECT_EQ(w->raised, (std::vector<Notice>{{6, 1034}}));

        // An origin handle of axis 2 moved to 12.
        m->SetStyle(2);
        m->SetPosition(IntToFixed(12));
        w->raised.clear();
        w->RulerMarkChanged(kMarkOrigin, m);
        EXPECT_EQ(w->raised, (std::vector<Notice>{{6, 1025}}));
        EXPECT_EQ(defaults->second[1], IntToFixed(design ? 12 : 7));
        EXPECT_EQ(defaults->second[0], IntToFixed(7));

        // An extent of axis 3 dragged backwards is put in order and stored in any window.
        m->SetStyle(3);
        m->SetPosition(IntToFixed(30));
        m->SetEnd(IntToFixed(-4));
        w->raised.clear();
        w->RulerMarkChanged(kMarkExtent, m);
        EXPECT_EQ(w->raised, (std::vector<Notice>{{6, 1004}}));
        EXPECT_EQ(m->GetPosition(), IntToFixed(-4));
        EXPECT_EQ(m->GetEnd(), IntToFixed(30));
        EXPECT_EQ(defaults->cornerA[2], IntToFixed(-4));
        EXPECT_EQ(defaults->cornerB[2], IntToFixed(30));
        m->Delete();
    }
}

TEST_F(EditWindowTest, AChangeOfUnitScaleKeepsThePictureInPlace)
{
    window->SetZoom(2.0, 0);
    window->editPane->SetZoomAnchor(V_Point2{IntToFixed(10), IntToFixed(-6)});
    EXPECT_EQ(window->ScaleChanged(2.0), 0);
    EXPECT_EQ(window->editPane->GetZoomAnchor(), (V_Point2{IntToFixed(20), IntToFixed(-12)}));
    EXPECT_DOUBLE_EQ(window->GetZoom(), 1.0);
    EXPECT_TRUE(SameState(window->hRuler, window->vRuler));
    EXPECT_EQ(window->editPane->GetZoomFixed(), window->hRuler->zoom);
}

TEST_F(EditWindowTest, DoubleClicksPostTheirCommandsToTheFrontFrame)
{
    const plat::HWND kept = gFrontFrameWindow;
    gFrontFrameWindow = document->windows[kWindowKindDocumentFrame]->GetHwnd();
    auto posted = [] {
        std::vector<uint32_t> codes;
        plat::MSG m;
        while (plat::PeekMessage(&m, gFrontFrameWindow, kAppNotification, kAppNotification, plat::PM_REMOVE))
            codes.push_back(static_cast<uint32_t>(m.lParam));
        return codes;
    };
    (void)posted();
    const std::tuple<int32_t, int32_t, std::vector<uint32_t>> cases[] = {
        {37, 2, {FourCC("DEFL")}}, {37, 1, {}},
        {65, 2, {FourCC("DEFL")}}, {65, 1, {}},
        {74, 2, {FourCC("ELIT")}}, {74, 1, {}},
        {56, 1, {FourCC("ARRO")}}, {56, 2, {FourCC("ARRO")}},  // every click of the select tool
        {73, 2, {}},
    };
    for (const auto& [icon, clicks, codes] : cases) {
        SCOPED_TRACE(std::to_string(icon) + " x" + std::to_string(clicks));
        window->DoButton(icon, 0, clicks);
        EXPECT_EQ(posted(), codes);
    }
    gFrontFrameWindow = kept;
}

}  // namespace
