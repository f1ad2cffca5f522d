// The parts around a Design window's plan pane on the headless screen: the coordinate
// bar's readouts per view (values, angles, ratios, the field set and which readouts are
// redrawn), the tool bar driven by real clicks (tools, views, 'ARRO', a Surface Editor's
// way back, hiding the tools) and the depth ruler's paced automatic scroll.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "document/controller.h"
#include "document/document_hooks.h"
#include "document/edit_window.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/walk_window.h"
#include "editors/color_bar.h"
#include "editors/defaults_range.h"
#include "editors/design_palettes.h"
#include "editors/info_bar.h"
#include "framework/app_messages.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "plat/clock.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/path.h"
#include "scene/plan_view.h"
#include "tests/framework/pane_test_support.h"

namespace {

constexpr Fixed F(int32_t n) { return IntToFixed(n); }

// The object-defaults box every test window offers: x -10..40, y -20..50, z -30..60.
constexpr Fixed kBoxLow[3] = {F(-10), F(-20), F(-30)};
constexpr Fixed kBoxHigh[3] = {F(40), F(50), F(60)};

struct FixedBox : V_DefaultsRangeSource {
    void GetDefaultsRange(Fixed& low, Fixed& high, int32_t axis) override
    {
        low = axis >= 1 && axis <= 3 ? kBoxLow[axis - 1] : 0;
        high = axis >= 1 && axis <= 3 ? kBoxHigh[axis - 1] : 0;
    }
    void GetDepthRangeRect(plat::Rect& out) override { out = plat::Rect{0, 60, 0, -30}; }
};

V_PlanView* NewView(int16_t kind)
{
    auto* view = NewObject<V_PlanView>();
    view->Init();
    view->SetViewKind(kind);
    return view;
}

// ---- Readout values ---------------------------------------------------------------------------

TEST(InfoBarValues, PositionAndDepthReadoutsFollowTheViewsDepthAxis)
{
    V_InfoDragRecord r{};
    const Fixed start[3] = {F(1), F(2), F(3)};
    const Fixed current[3] = {F(5), F(7), F(11)};
    for (int32_t i = 0; i < 3; ++i) {
        r.start[i] = start[i];
        r.current[i] = current[i];
    }
    FixedBox box;
    struct Case {
        int16_t kind;
        const char* name;
        int32_t expect[8];  // fields 4..9, 18, 19 in whole units
    } cases[] = {
        // Top looks down z: z is the box's low end, dz its height.
        {kViewTop, "Top", {5, 7, -30, 4, 5, 90, -30, 90}},
        // Front looks along y.
        {3, "Front", {5, -20, 11, 4, 70, 8, -20, 70}},
        // Right looks along x.
        {5, "Right", {-10, 7, 11, 50, 5, 8, -10, 50}},
    };
    const int32_t fields[8] = {4, 5, 6, 7, 8, 9, kInfoFieldFront, kInfoFieldDepth};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_PlanView* view = NewView(c.kind);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(InfoFieldValue(fields[i], r, view, &box), F(c.expect[i])) << "field " << fields[i];
        view->Destroy();
    }
}

TEST(InfoBarValues, AnglesAboveHalfATurnAreShownNegative)
{
    const std::pair<Fixed, Fixed> cases[] = {
        {F(180) + 0x8000, F(180) + 0x8000},  // 180.5: its integer part is not above 180
        {F(181), F(-179)},
        {F(270), F(-90)},
        {F(359), F(-1)},
        {F(180), F(180)},
        {F(0), F(0)},
    };
    for (const auto& [angle, shown] : cases) {
        V_InfoDragRecord r{};
        r.angle[2] = angle;
        EXPECT_EQ(InfoFieldValue(kInfoFieldAngle, r, nullptr, nullptr), shown) << angle;
        EXPECT_EQ(InfoFieldValue(kInfoFieldAngleRelative, r, nullptr, nullptr), shown) << angle;
    }
}

TEST(InfoBarValues, ResizeRatiosAreOneUntilBothDistancesAreNonZero)
{
    V_PlanView* top = NewView(kViewTop);
    // Unmoved: the pointer still on the start, the reference point elsewhere.
    V_InfoDragRecord still{};
    for (int32_t i = 0; i < 3; ++i) {
        still.start[i] = still.current[i] = F(4);
        still.reference[i] = F(10);
    }
    for (int32_t field = 13; field <= 17; ++field)
        EXPECT_EQ(InfoFieldValue(field, still, top, nullptr), gFixedOne) << field;

    // Each world axis scales by its own distances: x by 6/3, y by 1/4, z not at all (its
    // reference lies on the start).
    V_InfoDragRecord moved{};
    const Fixed start[3] = {F(1), F(2), F(3)}, current[3] = {F(7), F(3), F(9)}, reference[3] = {F(4), F(6), F(3)};
    for (int32_t i = 0; i < 3; ++i) {
        moved.start[i] = start[i];
        moved.current[i] = current[i];
        moved.reference[i] = reference[i];
    }
    EXPECT_EQ(InfoFieldValue(15, moved, top, nullptr), F(2));
    EXPECT_EQ(InfoFieldValue(16, moved, top, nullptr), F(1) / 4);
    EXPECT_EQ(InfoFieldValue(17, moved, top, nullptr), gFixedOne);
    // In a Top view h is x and v is y.
    EXPECT_EQ(InfoFieldValue(13, moved, top, nullptr), F(2));
    EXPECT_EQ(InfoFieldValue(14, moved, top, nullptr), F(1) / 4);
    top->Destroy();
}

// ---- The window and its parts -----------------------------------------------------------------

// One part per id for all its windows, one system window per kind.
class PartsDocument : public V_Controller {
public:
    V_Object* CreateChild(V_Controller* parent, int32_t id) override
    {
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
    V_Preferences* GetPreferences() override { return preferences; }
    void ReleaseParts()
    {
        for (auto& [id, kept] : parts) {
            if (DisposalForPart(id) == PartDisposal::PopupWithGroup)
                static_cast<V_PopupPane*>(kept)->SetButtonGroup(nullptr);
            kept->Destroy();
        }
        parts.clear();
    }
    std::map<int32_t, V_Object*> parts;
    std::map<int32_t, V_Window*> windows;
    V_Preferences* preferences = nullptr;

protected:
    ~PartsDocument() override = default;
};

// Records the fill a double click on a fill-mode button applies.
class FillPane : public V_EditPane {
public:
    void SetOpacity(int32_t o) override { fills.push_back(o); }
    std::vector<int32_t> fills;

protected:
    ~FillPane() override = default;
};

// An editor window with the object-defaults box, recording its buttons and ruler ranges.
class BoxWindow : public V_EditWindow, public FixedBox {
public:
    V_EditPane* CreateEditPane() override { return NewObject<FillPane>(); }
    void DoButton(int32_t icon, int32_t flags, int32_t clickKind) override
    {
        buttons.push_back(icon);
        V_EditWindow::DoButton(icon, flags, clickKind);
    }
    void ApplyRulerRange(int32_t axis) override { appliedAxes.push_back(axis); }
    std::vector<int32_t> buttons;
    std::vector<int32_t> appliedAxes;

protected:
    ~BoxWindow() override = default;
};

// The front frame's application notifications, in order.
std::vector<uint32_t> g_posted;

class PalettesTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        ASSERT_GT(plat::AddFontResource(FontFile().c_str()), 0) << FontFile();
        InstallControllerHooks();
        InstallEditPartMakers();
        // The catalogue's texture bars are above this folder: plain parts hold their places.
        gEditPartMakers.textureBar = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_EditPartPane>(); };
        gEditPartMakers.textureGalleryBar = [](V_EditWindow*) -> V_EditPartPane* {
            return NewObject<V_EditPartPane>();
        };
        InstallColorBarHooks();
        SetFrontFrame(frame);
        frameWatch = gFrontFrameWindow;
        preferences = NewObject<V_Preferences>();
        ASSERT_EQ(preferences->Init(), 0);
        document = NewObject<PartsDocument>();
        ASSERT_EQ(document->Init(frame), 0);
        document->SetDelegate(document);
        document->preferences = preferences;
        document->windows[kDesignWindowKind] = MakeSystemWindow(plat::Rect{0, 0, 400, 290}, "Design");
        document->windows[kSurfaceEditorKind] = MakeSystemWindow(plat::Rect{0, 310, 400, 590}, "Surface");
        document->windows[kWindowKindDocumentFrame] = MakeSystemWindow(plat::Rect{420, 0, 600, 400}, "Side");
        g_posted.clear();
    }
    void TearDown() override
    {
        for (V_EditWindow* w : opened)
            w->Destroy();
        document->ReleaseParts();
        document->Destroy();
        preferences->Destroy();
        gEditPartMakers.infoBar = nullptr;
        gEditPartMakers.toolPaletteHost = nullptr;
        gEditPartMakers.hideToolsHost = nullptr;
        gEditPartMakers.framePane = nullptr;
        gEditPartMakers.colorBar = nullptr;
        gEditPartMakers.textureBar = nullptr;
        gEditPartMakers.textureGalleryBar = nullptr;
        gEditPartMakers.setButtonColour = nullptr;
        gMakeColorBarButtonHook = nullptr;
        gAttachColorBarButtonHook = nullptr;
        gColorBarButtonColorHook = nullptr;
        plat::RemoveFontResource(FontFile().c_str());
        PaneTest::TearDown();
    }
    static std::string FontFile() { return plat::ProgramFolder() + "../bin/VUD.FON"; }
    V_Window* MakeSystemWindow(plat::Rect r, const char* title)
    {
        auto* w = NewObject<V_Window>();
        w->Create(r, title, 50, 40, 1000, 800, 0, 0, kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
        EXPECT_EQ(frame->AddWindow(w), 0);
        w->Show();
        return w;
    }
    BoxWindow* Open(int32_t kind)
    {
        auto* w = NewObject<BoxWindow>();
        w->SetDelegate(document);
        w->SetKind(kind);
        EXPECT_EQ(w->Init(frame), 0);
        (void)w->OnState(3);
        (void)w->OnState(7);
        Run();
        opened.push_back(w);
        return w;
    }
    static V_ToolPaletteHost* Host(V_EditWindow* w) { return dynamic_cast<V_ToolPaletteHost*>(w->toolPaletteHost); }
    static V_HideToolsHost* HideHost(V_EditWindow* w) { return dynamic_cast<V_HideToolsHost*>(w->hideToolsHost); }
    // A real click in the middle of a button of a host's group.
    void ClickButton(V_Pane* host, V_ButtonGroup* group, int32_t index)
    {
        plat::Rect r{};
        group->ButtonBounds(index, r);
        const plat::Point at = At(host, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        plat::test::MouseMoveTo(at);
        plat::test::MouseDown(at);
        plat::test::MouseUp(at);
        Run();
        // Far enough apart that no two clicks make a double click.
        plat::test::AdvanceClock(2000);
    }
    // The four-character commands the front frame was notified of since the last call.
    std::vector<uint32_t> Posted()
    {
        std::vector<uint32_t> out;
        for (int32_t code : frame->notified)
            if (code > 0xFFFFFF)
                out.push_back(static_cast<uint32_t>(code));
        frame->notified.clear();
        return out;
    }
    static std::vector<int32_t> Down(const V_ButtonGroup* g)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < g->Count(); ++i)
            if (g->ButtonState(i) != kButtonUp)
                out.push_back(i);
        return out;
    }

    plat::HWND frameWatch = nullptr;
    V_Preferences* preferences = nullptr;
    PartsDocument* document = nullptr;
    std::vector<V_EditWindow*> opened;
};

TEST_F(PalettesTest, EveryEditorWindowGetsTheEditorsParts)
{
    BoxWindow* w = Open(kDesignWindowKind);
    EXPECT_NE(dynamic_cast<V_InfoBar*>(w->infoBar), nullptr);
    ASSERT_NE(Host(w), nullptr);
    ASSERT_NE(HideHost(w), nullptr);
    EXPECT_NE(dynamic_cast<V_FramePane*>(w->framePane), nullptr);
    // The info bar keeps the bottom 83 pixels above the palette host.
    plat::Rect host{};
    w->paletteHost->GetBounds(host);
    plat::Rect bar{};
    w->infoBar->GetBounds(bar);
    EXPECT_EQ(bar.bottom, host.top);
    EXPECT_EQ(bar.bottom - bar.top, kInfoBarHeight);
    // The tool host stands left of the rulers, 75 wide, as tall as its bar.
    plat::Rect tools{};
    Host(w)->GetBounds(tools);
    EXPECT_EQ(tools.right, kToolHostWidth);
    EXPECT_EQ(tools.bottom - tools.top, 4 * kCellHeightActive) << "ten buttons in rows of three";
    plat::Rect ruler{};
    w->hRuler->GetBounds(ruler);
    EXPECT_EQ(ruler.left, kToolHostWidth + w->vRuler->thickness + 2);
    // The colour bar, the texture bars and the frame pane stand in the column below it.
    plat::Rect colour{};
    w->colorBar->GetBounds(colour);
    EXPECT_EQ(colour, (plat::Rect{0, tools.bottom, kToolHostWidth, tools.bottom + 15}));
    plat::Rect frame{};
    w->framePane->GetBounds(frame);
    plat::Rect textures{};
    w->textureBar->GetBounds(textures);
    EXPECT_EQ(frame.top, textures.bottom);
    EXPECT_EQ(frame.right, textures.right);
    // The set list under the colour bar and the Texture Bar under it, as wide as the column.
    plat::Rect sets{};
    w->textureGalleryBar->GetBounds(sets);
    EXPECT_EQ(sets, (plat::Rect{0, colour.bottom, kToolHostWidth, colour.bottom + 18}));
    EXPECT_EQ(textures, (plat::Rect{0, sets.bottom, kToolHostWidth, sets.bottom + 49}));
}

TEST_F(PalettesTest, ToolBarClicksTellTheToolAndKeepTheOtherSet)
{
    BoxWindow* w = Open(kDesignWindowKind);
    V_ToolPaletteHost* host = Host(w);
    ASSERT_NE(host, nullptr);
    V_DesignToolBar* bar = host->bar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{0, 6})) << "Select and Top at start";
    (void)Posted();
    w->buttons.clear();

    // Resize: the window hears 140; Select goes up, Top stays down.
    ClickButton(host, bar, 4);
    EXPECT_EQ(w->buttons, std::vector<int32_t>{kToolScale});
    EXPECT_EQ(w->currentTool, kToolScale);
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{4, 6}));
    EXPECT_TRUE(Posted().empty());

    // Front: posts 'VFRN', Top and Right up, Resize still down and still the tool.
    ClickButton(host, bar, 7);
    EXPECT_EQ(Posted(), std::vector<uint32_t>{FourCC("VFRN")});
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{4, 7}));
    EXPECT_EQ(w->currentTool, kToolScale);
    EXPECT_EQ(host->viewIndex, 7);

    // Rotate and Lock among the tools.
    ClickButton(host, bar, 5);
    EXPECT_EQ(w->buttons.back(), kToolRotate);
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{5, 7}));

    // 'ARRO' through the front frame: Select down, the other tools up, Front kept.
    (void)PostAppNotification(static_cast<int32_t>(FourCC("ARRO")));
    Run();
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(host->DoCommand(static_cast<int32_t>(FourCC("UNDO")), 0), 0) << "only 'ARRO' is taken";

    // The Select button itself posts 'ARRO' through the window.
    ClickButton(host, bar, 3);
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{3, 7}));
    (void)Posted();
    ClickButton(host, bar, 0);
    EXPECT_EQ(Posted(), std::vector<uint32_t>{FourCC("ARRO")});
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{0, 7}));
}

TEST_F(PalettesTest, HelpTextsAreTheButtonsOwn)
{
    BoxWindow* w = Open(kDesignWindowKind);
    V_DesignToolBar* bar = Host(w)->bar;
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->ButtonHelp(0), "Use the Select tool to select, move, and reshape objects.");
    EXPECT_STREQ(bar->ButtonHelp(7), "When this button is pressed, your view of objects is from the Front.");
    EXPECT_STREQ(bar->ButtonHelp(9), "Use the Edit Surface tool to select surfaces for editing.");
}

TEST_F(PalettesTest, ASurfaceEditorsLastButtonGoesBackAndChoosesNoTool)
{
    BoxWindow* w = Open(kSurfaceEditorKind);
    V_ToolPaletteHost* host = Host(w);
    ASSERT_NE(host, nullptr);
    V_DesignToolBar* bar = host->bar;
    const int32_t icons[] = {kBarIconOutside, kBarIconInside, kBarIconBoth, kBarIconBack};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(bar->ButtonIcon(kBarFirstView + i), icons[i]);
    EXPECT_STREQ(bar->ButtonHelp(9), "Click here to return to the main Design View window.");
    ClickButton(host, bar, 4);  // Resize
    (void)Posted();
    w->buttons.clear();

    ClickButton(host, bar, 9);
    EXPECT_EQ(Posted(), std::vector<uint32_t>{FourCC("VRGB")});
    EXPECT_TRUE(w->buttons.empty()) << "no tool";
    EXPECT_EQ(w->currentTool, kToolScale);
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{4, 6}));

    // The side buttons post their side.
    ClickButton(host, bar, 7);
    EXPECT_EQ(Posted(), std::vector<uint32_t>{FourCC("VINS")});
    host->SelectSide(1);
    EXPECT_EQ(Down(bar), (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(host->viewIndex, 6);
}

TEST_F(PalettesTest, HidingTheToolsFoldsTheHostAndShowingThemBringsItBack)
{
    BoxWindow* w = Open(kDesignWindowKind);
    V_HideToolsHost* hide = HideHost(w);
    ASSERT_NE(hide, nullptr);
    ASSERT_NE(hide->bar, nullptr);
    EXPECT_STREQ(hide->bar->ButtonHelp(0), "Click here to hide the tools.");
    EXPECT_EQ(Down(hide->bar), std::vector<int32_t>{0});

    ClickButton(hide, hide->bar, 0);
    EXPECT_EQ(Host(w)->ToolsShown(), 0);
    EXPECT_EQ(Host(w)->frameRect.right, Host(w)->frameRect.left) << "no width";
    EXPECT_STREQ(hide->bar->ButtonHelp(0), "Click here to show the tools.");
    EXPECT_TRUE(Down(hide->bar).empty());
    const int32_t thick = w->vRuler->thickness + 2;
    EXPECT_EQ(w->vRuler->frameRect.left, 0) << "the rulers take the column";
    EXPECT_EQ(w->hRuler->frameRect.left, thick);

    ClickButton(hide, hide->bar, 0);
    EXPECT_EQ(Host(w)->ToolsShown(), 1);
    EXPECT_EQ(Host(w)->frameRect.right, kToolHostWidth);
    EXPECT_STREQ(hide->bar->ButtonHelp(0), "Click here to hide the tools.");
    EXPECT_EQ(w->vRuler->frameRect.left, kToolHostWidth);
    // A toggle asked with its flag set changes nothing.
    hide->bar->Toggle(0, 1);
    EXPECT_EQ(Host(w)->ToolsShown(), 1);
}

// ---- The Design palettes --------------------------------------------------------------------

std::vector<int32_t> Icons(const V_ButtonGroup* g)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < g->Count(); ++i)
        out.push_back(g->ButtonIcon(i));
    return out;
}

TEST_F(PalettesTest, ThePalettesHoldTheirIconsWithTheirFirstChoicesDown)
{
    auto* tools = NewChildGroup<V_DesignToolPalette>(3);
    auto* views = NewChildGroup<V_DesignViewPalette>(3);
    auto* shapes = NewChildGroup<V_ShapePalette>(3);
    ASSERT_TRUE(tools != nullptr && views != nullptr && shapes != nullptr);
    struct Case {
        const V_ButtonGroup* group;
        int32_t columns;
        std::vector<int32_t> icons;
        std::vector<int32_t> down;
    } cases[] = {
        {tools, 3, {85, 65, 56, 35, 53, 50, 67, 63, 73, 74, 61, 106}, {2}},
        {views, 3, {73, 140, 139}, {0}},
        {shapes, 3, {96, 95, 94, 110, 107, 111}, {0, 3}},
        {shapes->groupA, 3, {110, 105, 102}, {0}},
        {shapes->groupB, 2, {107, 103}, {}},
        {shapes->groupC, 2, {111, 104}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.group, nullptr);
        SCOPED_TRACE(c.icons.front());
        EXPECT_EQ(c.group->columns, c.columns);
        EXPECT_EQ(Icons(c.group), c.icons);
        EXPECT_EQ(Down(c.group), c.down);
    }
    EXPECT_EQ(shapes->Cell(3)->alternatives, shapes->groupA);
    EXPECT_EQ(shapes->Cell(4)->alternatives, shapes->groupB);
    EXPECT_EQ(shapes->Cell(5)->alternatives, shapes->groupC);
    // The shape palette frees its three groups with itself (the leak check watches).
    shapes->Destroy();
    views->Destroy();
    tools->Destroy();
}

TEST_F(PalettesTest, TheShapePaletteKeepsOneFillAndOneShapeAndAppliesAFillOnADoubleClick)
{
    BoxWindow* w = Open(kDesignWindowKind);
    auto* shapes = NewChildGroup<V_ShapePalette>(3);
    ASSERT_NE(shapes, nullptr);
    shapes->SetOwner(w);
    auto* pane = static_cast<FillPane*>(w->editPane);

    shapes->PressButton(1, 0, 8);  // half fill, single click: chosen, nothing applied
    EXPECT_EQ(Down(shapes), (std::vector<int32_t>{1, 3}));
    EXPECT_TRUE(pane->fills.empty());
    shapes->PressButton(4, 0, 8);  // another shape: the fill stays
    EXPECT_EQ(Down(shapes), (std::vector<int32_t>{1, 4}));

    const std::pair<int32_t, int32_t> doubles[] = {{0, 0xFFFF}, {1, 0x8000}, {2, 0}};
    for (const auto& [index, fill] : doubles) {
        shapes->SetButtonState(index, kButtonUp);
        shapes->PressButton(index, kMouseDoubleClick, 8);
        ASSERT_FALSE(pane->fills.empty());
        EXPECT_EQ(pane->fills.back(), fill) << index;
        EXPECT_EQ(Down(shapes), (std::vector<int32_t>{index, 4}));
    }
    shapes->Destroy();
}

TEST_F(PalettesTest, TheHeaderPaneIsAWhiteStripAlongTheBottomWithItsSymbolAtTheRight)
{
    V_Window* palette = MakeSystemWindow(plat::Rect{0, 0, 120, 60}, "Header");
    V_DesignHeaderPane* header = NewHeaderPane();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(palette->AddPane(header), 0);
    Run();
    plat::Rect client{};
    plat::GetClientRect(palette->GetHwnd(), &client);
    EXPECT_EQ(header->frameRect, (plat::Rect{0, client.bottom - 16, client.right, client.bottom}));
    header->Draw(kUpdateFull);
    const std::vector<uint32_t> pixels = GrabPane(header);
    const int32_t width = header->localBounds.right;
    auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * width + x)]; };
    EXPECT_EQ(at(width / 2, 8), 0xFFFFFFu) << "white strip";
    EXPECT_EQ(at(width / 2, 0), 0u) << "line along the top";
    EXPECT_EQ(at(width - 15, 8), 0u) << "separator of the right-hand box";
    int32_t inked = 0;
    for (int32_t y = 1; y < 16; ++y)
        for (int32_t x = width - 14; x < width; ++x)
            inked += at(x, y) == 0 ? 1 : 0;
    // Some ink: which glyph depends on the faces the process loaded first (the font list
    // keeps the first font it made for a face and size).
    EXPECT_GT(inked, 0) << "the symbol in its box";
    ASSERT_EQ(palette->RemovePane(header), 0);
    header->Destroy();
}

// ---- The bar on the screen ----------------------------------------------------------------

TEST_F(PalettesTest, TheBarShowsAtMostEightRowsAndRedrawsOnlyChangedReadouts)
{
    BoxWindow* w = Open(kDesignWindowKind);
    auto* bar = dynamic_cast<V_InfoBar*>(w->infoBar);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetWindow(), nullptr);

    // Nine indexes announced, eight in the set: the ninth is never read. -1 and 20 are
    // no readouts and are skipped.
    auto set = std::make_unique<std::array<int32_t, 8>>(std::array<int32_t, 8>{0, 1, 4, 5, 6, 11, 15, 19});
    bar->ShowFieldSet(9, set->data());
    ASSERT_EQ(bar->VisibleCount(), 8);
    for (int32_t row = 0; row < 8; ++row) {
        const V_InfoField& f = bar->Field(bar->VisibleIndex(row));
        EXPECT_EQ(f.rect.top, 5 + 13 * row);
        EXPECT_EQ(f.rect.bottom - f.rect.top, 10);
    }
    const int32_t odd[] = {-1, 4, 20, 10};
    bar->ShowFieldSet(4, odd);
    ASSERT_EQ(bar->VisibleCount(), 2);
    EXPECT_EQ(bar->VisibleIndex(0), 4);
    EXPECT_EQ(bar->VisibleIndex(1), 10);
    EXPECT_EQ(bar->Field(10).rect.top, 18);

    const int32_t shown[] = {0, 1, 4, 5};
    bar->ShowFieldSet(4, shown);
    auto counts = [&] {
        std::vector<int32_t> c;
        for (int32_t i : shown)
            c.push_back(bar->Field(i).drawCount);
        return c;
    };
    V_InfoDragRecord r{};
    r.current[0] = F(3);
    r.current[1] = F(4);
    bar->UpdateFields(r);
    const std::vector<int32_t> before = counts();
    // Only x moves: in a Top view h and x change, v and y stay.
    r.current[0] = F(8);
    bar->UpdateFields(r);
    std::vector<int32_t> after = counts();
    EXPECT_EQ(after, (std::vector<int32_t>{before[0] + 1, before[1], before[2] + 1, before[3]}));
    // Nothing moves: nothing is redrawn, unless the record asks for all.
    bar->UpdateFields(r);
    EXPECT_EQ(counts(), after);
    r.flags = kInfoRedrawAll;
    bar->UpdateFields(r);
    EXPECT_EQ(counts(), (std::vector<int32_t>{after[0] + 1, after[1] + 1, after[2] + 1, after[3] + 1}));
    EXPECT_EQ(bar->FieldText(4), FormatMeasurement(bar->hUnits, F(8)));
}

TEST_F(PalettesTest, AnUnmovedResizeReadsOneHundredPercent)
{
    BoxWindow* w = Open(kDesignWindowKind);
    auto* bar = dynamic_cast<V_InfoBar*>(w->infoBar);
    ASSERT_NE(bar, nullptr);
    const int32_t ratios[] = {13, 14, 15, 16, 17};
    bar->ShowFieldSet(5, ratios);
    V_InfoDragRecord r{};
    for (int32_t i = 0; i < 3; ++i) {
        r.start[i] = r.current[i] = F(2);
        r.reference[i] = F(9);
    }
    bar->UpdateFields(r);
    for (int32_t field : ratios) {
        EXPECT_EQ(bar->Field(field).stored, gFixedOne) << field;
        EXPECT_EQ(bar->FieldText(field), " 100%") << field;
    }
    // The angle readout is in degrees.
    EXPECT_EQ(bar->UnitsFor(kInfoFieldAngle).GetKind(), kUnitDegree);
}

TEST_F(PalettesTest, TheBarIsGreyWithTheReadoutsOfAnEmptyDrag)
{
    BoxWindow* w = Open(kDesignWindowKind);
    auto* bar = dynamic_cast<V_InfoBar*>(w->infoBar);
    ASSERT_NE(bar, nullptr);
    const int32_t shown[] = {4, 6};
    bar->ShowFieldSet(2, shown);
    V_InfoDragRecord r{};
    r.current[0] = F(12);
    bar->UpdateFields(r);
    const int32_t drawn = bar->Field(6).drawCount;
    bar->Draw(kUpdateFull);
    EXPECT_EQ(bar->Field(4).stored, 0) << "an all-zero record";
    EXPECT_EQ(bar->Field(6).stored, kBoxLow[2]) << "the box's low z in a Top view";
    EXPECT_EQ(bar->Field(6).drawCount, drawn + 1) << "every readout drawn";
    plat::HDC dc = plat::GetDC(bar->GetHwnd());
    const uint32_t grey = plat::GetPixel(dc, bar->localBounds.right - 2, bar->localBounds.bottom - 3) & 0xFFFFFF;
    plat::ReleaseDC(bar->GetHwnd(), dc);
    EXPECT_EQ(grey, 0xBABABAu);
}

// ---- The depth ruler ------------------------------------------------------------------------

TEST_F(PalettesTest, AMarkerHeldPastTheDepthRulersEndScrollsAtMostOncePerTwelveTicks)
{
    BoxWindow* w = Open(kDesignWindowKind);
    V_Window* palette = MakeSystemWindow(plat::Rect{0, 0, 60, 200}, "Depth");
    V_DesignRuler* ruler = NewDepthRuler();
    ASSERT_NE(ruler, nullptr);
    ruler->SetOwnerWindow(w);
    ASSERT_EQ(palette->AddPane(ruler), 0);
    Run();
    EXPECT_EQ(ruler->GetFlags(1), 19);
    EXPECT_EQ(ruler->PixelToValue(ruler->localBounds.bottom / 2, 1), 0) << "0 at the middle";
    plat::Rect content{};
    ruler->GetContentRect(content);
    EXPECT_EQ(content, (plat::Rect{0, -60, 0, 30})) << "the box's depth range, upside down";

    // Ctrl-press on the marker strip takes the range marker; then the pointer stays below
    // the ruler while the button is held.
    const plat::Rect strip = ruler->MarkerStripRect();
    const int32_t x = (strip.left + strip.right) / 2;
    ruler->MouseDown(x, ruler->localBounds.bottom / 2, kMouseCtrl);
    ASSERT_NE(ruler->dragging, 0);
    const Fixed origin = ruler->origin;
    const uint32_t started = plat::GetAppTicks();
    for (int32_t i = 0; i < 5; ++i)
        ruler->MouseTrack(x, ruler->localBounds.bottom + 20, kMouseHeld, 0);
    EXPECT_EQ(ruler->scrollSteps, 5);
    EXPECT_GE(plat::GetAppTicks() - started, 5u * 12u) << "each step waits out its twelve ticks";
    EXPECT_LT(ruler->origin, origin) << "below the end the values go down";
    ruler->GetContentRect(content);
    EXPECT_GE(content.bottom, -FixedFloor(ruler->origin)) << "the content takes in the scrolled top";
    ruler->MouseUp(x, ruler->localBounds.bottom + 20, 0);

    // A double click on the range marker applies it along the ruler's axis.
    ruler->MouseDown(x, ruler->localBounds.bottom / 2, kMouseCtrl | kMouseDoubleClick);
    EXPECT_EQ(w->appliedAxes, std::vector<int32_t>{3});
    EXPECT_EQ(ruler->dragging, 0);

    // The settings' origin marker (flag byte 27) outlives a refit of the palette window.
    ruler->SetFlags(27, 1);
    palette->RelayoutPanes();
    Run();
    EXPECT_EQ(ruler->GetFlags(1), 27);

    ASSERT_EQ(palette->RemovePane(ruler), 0);
    ruler->Destroy();
}

}  // namespace
