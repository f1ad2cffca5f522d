// The stand-in plan pane on the headless screen: outlines drawn where the objects lie, a
// click selecting the top-level object, a drag moving it by the world offset of the pointer
// in each view kind with one undo group, and undo and redo giving back the pixels.
#include "editors/design_pane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/document_hooks.h"
#include "document/edit_actions.h"
#include "editors/editors_hooks.h"
#include "framework/app_messages.h"
#include "plat/backend.h"
#include "plat/clock.h"
#include "plat/keys.h"
#include "plat/metrics.h"
#include "document/undo.h"
#include "framework/fourcc.h"
#include "framework/print_port.h"
#include "plat/controls.h"
#include "plat/gdi.h"
#include "plat/msgbox.h"
#include "plat/print.h"
#include "raster/polygon_pipeline.h"
#include "scene/garden_surface.h"
#include "scene/plan_outline.h"
#include "scene/plan_view.h"
#include "tests/document/undo_mark.h"
#include "tests/framework/pane_test_support.h"
#include "tests/scene/garden_fixture.h"

using namespace scene_test;

namespace {

// The window side the pane talks to: it records what the pane raises.
class FakeOwner : public V_EditPaneOwner {
public:
    void LayoutChild(plat::Rect& rect, int32_t, int32_t) override { rect = place; }
    void SyncRulersToPane() override {}
    void RedrawRulers() override {}
    void StepRadioGroup(int32_t) override {}
    RGB48 GetCurrentColor() override { return RGB48{}; }
    void RaiseNotification(int32_t type, int32_t code) override
    {
        raised.push_back(std::to_string(type) + " " + std::to_string(code));
    }
    void KeyNotification(char) override {}
    void FindOrOpenView(V_Object3D*, V_Surface*, const int32_t*, int32_t) override {}
    V_Preferences* GetOwnerPreferences() override { return nullptr; }
    void RunPreferences(int32_t) override {}
    void SetColorBarColor(const RGB48&) override {}
    int32_t GetCurrentTool() override { return tool; }
    V_Vector3 TrackPointer(plat::Point, int32_t) override { return V_Vector3{}; }
    void ClearInfo() override {}

    plat::Rect place{0, 0, 160, 120};
    std::vector<std::string> raised;
    int32_t tool = kToolSelect;
};

// The pane with its dialogs answered and its press and levels calls noted.
class ProbePane : public V_DesignPane {
public:
    int32_t PressHook(int32_t x, int32_t y, int32_t mods) override
    {
        const int32_t result = V_DesignPane::PressHook(x, y, mods);
        presses.push_back(result);
        return result;
    }
    void SetSides(int32_t count, int32_t mode) override
    {
        sides.push_back(std::to_string(count) + " " + std::to_string(mode));
    }
    void OpenView(V_Object3D* object, V_Surface* surface, int32_t kind) override
    {
        opened.push_back(Name(object) + " " + std::to_string(kind) + (surface != nullptr ? " surface" : ""));
    }

    std::vector<int32_t> presses;
    std::vector<std::string> sides;
    std::vector<std::string> opened;
    std::string asked;
    const char* answer = nullptr;  // null: Cancel

protected:
    int32_t AskText(const char* title, const char* prompt, char* text, int32_t) override
    {
        asked = std::string(title) + "|" + prompt + "|" + text;
        if (answer == nullptr)
            return 0;
        std::snprintf(text, 64, "%s", answer);
        return 1;
    }
};

std::vector<std::string> g_alerts;
std::vector<V_Object3D*> g_propertiesFor;

using Pixels = std::vector<uint32_t>;

class DesignPaneTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        InitPolygonPipeline();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallFakeDocument();
        FakeCalls().clear();
        for (int16_t i = 0; i < 2; ++i)
            FakeLayers().push_back(std::make_unique<FakeLayer>(FakeLayer{kLayerRendered, i, RGB48{}}));
        scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        root = static_cast<V_GardenObject*>(scene->root);

        // The pane shows world x from -10 and y down from 110 at zoom 1.
        bed = Box("bed", 20, 40, 3, 30, 20, 6);
        shed = Box("shed", 90, 20, 15, 20, 20, 30);
        post = Box("post", 100, 80, 5, 6, 6, 10);
        wall = Box("wall", 70, 70, 5, 10, 10, 10);
        wall->SetLockByte(kLockLocked);

        pane = probe = NewObject<ProbePane>();
        pane->Init(kPaneVScroll | kPaneHScroll);
        pane->AttachWindow(&owner);
        pane->SetWorld(root, nullptr);
        ASSERT_EQ(window->AddPane(pane), 0);
        Run();
        Look(kViewTop, 1.0, V_Point2{IntToFixed(-10), IntToFixed(110)});
        owner.raised.clear();
        (void)BeginUndo(kUndoNone);
    }
    void TearDown() override
    {
        ExitUndo();
        PaneTest::TearDown();
        scene->Destroy();
        FakeLayers().clear();
        InstallDocumentServices(V_DocumentServices{});
        InstallDesignWindowServices(V_DesignWindowServices{});
        ExitPolygonPipeline();
    }

    V_GardenObject* Box(const char* name, int32_t x, int32_t y, int32_t z, int32_t w, int32_t d, int32_t h)
    {
        return NamedBox(V_BoxRecord{root, nullptr, scene, AsLayer(FakeLayers()[0].get())}, name, x, y, z, w, d, h);
    }
    // Points the pane at a view kind, a zoom and the world point at its top-left pixel.
    void Look(int16_t kind, double zoom, V_Point2 topLeft)
    {
        pane->SetView(kind, 0);
        pane->SetZoom(zoom);
        pane->ComputeScrollLimits();
        // Scroll positions come in steps: the view starts at the step nearest the point.
        const plat::Point s = pane->WorldToScroll(topLeft);
        pane->ScrollTo(s.x, -s.y, kUpdateScrolled);
    }
    Pixels Grab() { return GrabPane(pane); }
    // The pane pixel of an object's outline centre in the present view.
    plat::Point CentreOf(V_GardenObject* o)
    {
        pane->Draw(kPlanUpdateRedraw);
        const V_PlanOutline* outline = o->GetPlanOutline(0);
        EXPECT_NE(outline, nullptr);
        if (outline == nullptr)
            return {};
        const PlanPoint origin = pane->planView->GetOrigin();
        return plat::Point{outline->centre.x - origin.x, outline->centre.y - origin.y};
    }
    void Drag(plat::Point from, plat::Point to)
    {
        plat::test::MouseMoveTo(At(pane, from.x, from.y));
        plat::test::MouseDown(At(pane, from.x, from.y));
        Run();
        const plat::Point mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
        plat::test::MouseMoveTo(At(pane, mid.x, mid.y));
        Run();
        plat::test::MouseMoveTo(At(pane, to.x, to.y));
        Run();
        plat::test::MouseUp(At(pane, to.x, to.y));
        Run();
    }
    void Click(plat::Point at) { Drag(at, at); }
    std::string Selected() const
    {
        std::string names;
        for (int32_t i = 0; pane->selection != nullptr && i < pane->selection->Count(); ++i)
            names += (names.empty() ? "" : ",") + Name(pane->selection->Item(i));
        return names;
    }
    static V_Box16 BoxOf(const V_Object3D* o) { return o->worldBox; }

    FakeOwner owner;
    V_DesignWorldFactory* scene = nullptr;
    V_GardenObject* root = nullptr;
    V_GardenObject* bed = nullptr;
    V_GardenObject* shed = nullptr;
    V_GardenObject* post = nullptr;
    V_GardenObject* wall = nullptr;
    V_DesignPane* pane = nullptr;
    ProbePane* probe = nullptr;
};

TEST_F(DesignPaneTest, OutlinesAreDrawnWhereTheObjectsLieAndNothingElse)
{
    const Pixels shown = Grab();
    EXPECT_GT(Inked(shown), 0);
    // Every inked pixel lies on or next to the outline box of one of the objects.
    const V_GardenObject* objects[] = {bed, shed, post, wall};
    const PlanPoint origin = pane->planView->GetOrigin();
    const int32_t width = pane->localBounds.right;
    for (int32_t y = 0; y < pane->localBounds.bottom; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (shown[static_cast<size_t>(y * width + x)] == 0xFFFFFF)
                continue;
            bool near = false;
            for (const V_GardenObject* o : objects) {
                const V_PlanOutline* outline = o->GetPlanOutline(0);
                ASSERT_NE(outline, nullptr);
                near = near || (x + origin.x >= outline->minH && x + origin.x <= outline->maxH &&
                                y + origin.y >= outline->minV && y + origin.y <= outline->maxV);
            }
            EXPECT_TRUE(near) << x << "," << y;
        }
    // An empty world shows a blank pane.
    pane->SetWorld(nullptr, nullptr);
    pane->Draw(kPlanUpdateRedraw);
    EXPECT_EQ(Inked(Grab()), 0);
}

TEST_F(DesignPaneTest, AClickSelectsTheTopLevelObjectUnderIt)
{
    (void)NamedGroup(scene, root, "pair", {post});
    struct Case {
        V_GardenObject* target;  // clicked at its centre; null: an empty place
        const char* selected;
    };
    const Case cases[] = {
        {bed, "bed"},
        {post, "pair"},  // a member of a group selects the group
        {shed, "shed"},
        {nullptr, ""},
        {wall, ""},      // locked
        {bed, "bed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        const plat::Point at = c.target != nullptr ? CentreOf(c.target) : plat::Point{60, 30};
        Click(at);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(pane->dragState, kDragIdle);
    }
    // A click changes no object and records no edit.
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoNone);
    for (const std::string& r : owner.raised)
        EXPECT_NE(r, "6 1002");
}

TEST_F(DesignPaneTest, ADragMovesTheObjectByThePointersWorldOffsetInEveryView)
{
    struct Case {
        int16_t kind;
        double zoom;
        plat::Point by;      // pixels
        int32_t world[3];    // expected change of the world box, whole units
    };
    const Case cases[] = {
        {kViewTop, 1.0, {20, 10}, {20, -10, 0}},
        {kViewTop, 2.0, {20, -12}, {10, 6, 0}},
        {kViewBottom, 1.0, {16, 0}, {-16, 0, 0}},
        {kViewFront, 1.0, {12, 0}, {12, 0, 0}},
        {kViewBack, 1.0, {12, 0}, {-12, 0, 0}},
        {kViewRight, 1.0, {14, 0}, {0, 14, 0}},
        {kViewLeft, 1.0, {14, 0}, {0, -14, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PlanViewKindName(c.kind));
        // Each view centred on the bed.
        const V_Vector3 middle{IntToFixed(35), IntToFixed(50), IntToFixed(3)};
        const V_Vector3 inView = V_PlanView::MapPointInKind(c.kind, kMapWorldToView, middle);
        const double half = 60.0 / c.zoom;
        Look(c.kind, c.zoom, V_Point2{inView.x - DoubleToFixed(half * 4 / 3), inView.y + DoubleToFixed(half)});
        const V_Box16 before = BoxOf(bed);
        const plat::Point from = CentreOf(bed);
        // A press on an unselected object takes its body whatever part is under the
        // pointer; a selected one would be reshaped by the edge the press finds.
        pane->Select(nullptr, 1);
        owner.raised.clear();
        Drag(from, plat::Point{from.x + c.by.x, from.y + c.by.y});
        const V_Box16 after = BoxOf(bed);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(after.min[k] - before.min[k], c.world[k]) << "axis " << k;
            EXPECT_EQ(after.max[k] - before.max[k], c.world[k]) << "axis " << k;
        }
        V_UndoGroup* group = CurrentUndo();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetDomain(), kUndoObjects);
        ASSERT_EQ(group->Count(), 1);
        ASSERT_NE(group->FindAction(1), nullptr);
        EXPECT_EQ(group->Item(0)->Item(0)->GetTarget(0), bed);
        ASSERT_FALSE(owner.raised.empty());
        EXPECT_EQ(owner.raised.back(), "6 1002");
    }
}

// The scroll bars reach every object, whatever part of the world the pane shows when it
// was framed and wherever objects were put since: pressing an arrow brings a far object
// that way into the pane before the bar stops.
TEST_F(DesignPaneTest, TheScrollBarsReachEveryObject)
{
    constexpr int32_t kBar = plat::metrics::kScrollBar;
    struct Case {
        const char* what;
        int32_t x, y;      // the far box's corner, whole units
        bool vertical;     // the arrow pressed: the top one, else the left one
        bool framedAfter;  // there before the view was framed (as after a read), else put since
    };
    const Case cases[] = {
        {"a box far up the plan", 40, 400, true, false},
        {"a box far to the left", -420, 50, false, false},
        {"a box far up when the view is framed", 60, 300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_GardenObject* far = c.framedAfter ? Box(c.what, c.x, c.y, 0, 10, 10, 5) : nullptr;
        Look(kViewTop, 1.0, V_Point2{IntToFixed(-10), IntToFixed(110)});
        if (far == nullptr) {
            far = Box(c.what, c.x, c.y, 0, 10, 10, 5);
            // What the design window does when its document says the world grew.
            pane->RecomputeContent();
        }
        plat::Rect r{};
        plat::GetClientRect(pane->GetHwnd(), &r);
        plat::Point o{0, 0};
        plat::ClientToScreen(pane->GetHwnd(), &o);
        const plat::Rect client = r.Offsetted(o.x, o.y);
        const plat::Point arrow = c.vertical ? plat::Point{client.right + kBar / 2, client.top + kBar / 2}
                                             : plat::Point{client.left + kBar / 2, client.bottom + kBar / 2};
        // At zoom 1 the pane shows one unit a pixel from its scroll position down and right.
        const auto shown = [&] {
            const V_Point2 topLeft = pane->GetScrollPosition();
            const double x = c.x + 5 - FixedToDouble(topLeft.x), y = FixedToDouble(topLeft.y) - (c.y + 5);
            return x >= 0 && x < pane->localBounds.right && y >= 0 && y < pane->localBounds.bottom;
        };
        for (int32_t i = 0; i < 400 && !shown(); ++i) {
            const int32_t before = c.vertical ? pane->GetVScrollPos() : pane->GetHScrollPos();
            plat::test::MouseDown(arrow);
            plat::test::MouseUp(arrow);
            Run();
            if ((c.vertical ? pane->GetVScrollPos() : pane->GetHScrollPos()) == before)
                break;
        }
        EXPECT_TRUE(shown()) << "the bar stopped before the box came into the pane";
        root->RemoveChild(far);
        far->Destroy();
    }
}

// A door on a wall keeps a plan outline of its own: after a zoom it is drawn at the new
// zoom along the wall, as a redraw with every outline projected afresh draws it, not where
// the old zoom put it.
TEST_F(DesignPaneTest, AZoomDrawsTheDoorsOnAWallAtTheNewZoom)
{
    FakeLayers()[0]->flags |= kLayerFeatures;
    V_Surface* front = nullptr;
    for (int32_t f = 0; f < shed->FaceCount() && front == nullptr; ++f) {
        const V_PiecePolygon* p = shed->GetPiecePolygon(f);
        if (p != nullptr && p->worldNormal.y < 0 && p->worldNormal.x == 0 && p->worldNormal.z == 0)
            front = shed->GetSurface(f);
    }
    ASSERT_NE(front, nullptr);
    auto* door = static_cast<V_GardenFeature*>(front->NewFeature());
    door->Init();
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    ASSERT_EQ(points->InitItems(0, 4), 0);
    for (const V_Point2 p : {V_Point2{0, 0}, V_Point2{0, IntToFixed(12)}, V_Point2{IntToFixed(8), IntToFixed(12)},
                             V_Point2{IntToFixed(8), 0}})
        ASSERT_GE(points->AppendItem(p), 0);
    door->MakePolygon(*points, IntToFixed(6), 0);
    points->Destroy();
    door->SetSubtype(kOutlineFree);
    door->SetColor(RGB48{0x8000, 0x2000, 0x2000}, 0xFFFF);
    front->AddFeature(door, 0);
    shed->AddPlanView(pane->planView);

    // Drawn once at zoom 1, then twice as large with the shed in the pane (the view kept,
    // as the zoom tools keep it).
    pane->Draw(kPlanUpdateRedraw);
    pane->SetZoom(2.0);
    pane->ComputeScrollLimits();
    const plat::Point s = pane->WorldToScroll(V_Point2{IntToFixed(50), IntToFixed(60)});
    pane->ScrollTo(s.x, -s.y, kUpdateScrolled);
    pane->Draw(kPlanUpdateRedraw);
    const Pixels zoomed = Grab();

    shed->RefreshOutlines(1);
    pane->Draw(kPlanUpdateRedraw);
    const Pixels fresh = Grab();
    EXPECT_EQ(zoomed, fresh) << "the door was drawn where the old zoom put it";
    // The door shows in that picture: without the layer's features it differs.
    FakeLayers()[0]->flags &= ~kLayerFeatures;
    pane->Draw(kPlanUpdateRedraw);
    EXPECT_NE(Grab(), fresh);
}

TEST_F(DesignPaneTest, UndoAndRedoOfAMoveGiveBackThePixels)
{
    const Pixels original = Grab();
    const V_Box16 home = BoxOf(shed);
    const plat::Point from = CentreOf(shed);
    Drag(from, plat::Point{from.x - 30, from.y + 25});
    const Pixels moved = Grab();
    // The drag's outline is gone: what shows is the picture drawn afresh.
    pane->Draw(kPlanUpdateRedraw);
    EXPECT_EQ(Grab(), moved);
    EXPECT_NE(moved, original);
    const V_Box16 away = BoxOf(shed);
    EXPECT_NE(away, home);

    owner.raised.clear();
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(BoxOf(shed), home);
    EXPECT_EQ(owner.raised, (std::vector<std::string>{"6 1002", "6 1002", "6 1008"}));
    // The selection look stays on the shed; so the picture is the first one with it.
    pane->ClearSelection();
    pane->Draw(kPlanUpdateRedraw);
    EXPECT_EQ(Grab(), original);

    // Undoing the undo moves it again, to the same place.
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(BoxOf(shed), away);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(BoxOf(shed), home);
}

TEST_F(DesignPaneTest, NothingToUndoAndStillDragsChangeNothing)
{
    const V_Box16 home = BoxOf(bed);
    // The empty group of a new document: nothing to take back (the pane beeps).
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 0);
    EXPECT_EQ(BoxOf(bed), home);
    EXPECT_TRUE(owner.raised.empty());
    // A press and release in one place selects and records nothing.
    Click(CentreOf(bed));
    EXPECT_EQ(Selected(), "bed");
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoNone);
    EXPECT_EQ(BoxOf(bed), home);
    // Without the program's clipboard stream Cut cannot copy, so it removes nothing.
    EXPECT_EQ(pane->DoCommand(FourCC("CUTT"), 0), 0);
    EXPECT_EQ(root->ChildCount(), 4);
}

// ---- Printing -----------------------------------------------------------------------------------

std::string g_printFile;
int32_t g_printDialogs = 0;

void AnswerPrintDialog(plat::HWND dialog)
{
    ++g_printDialogs;
    plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kPrintFileField), g_printFile.c_str());
    plat::SendMessage(plat::GetDlgItem(dialog, plat::IDOK), plat::BM_CLICK, 0, 0);
}

// The page of a one-page PDF rendered by pdftoppm at `dpi` as grey levels, row by row;
// empty when it cannot be rendered.
struct Page {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> grey;
};
Page RenderPage(const std::filesystem::path& pdf, int32_t dpi)
{
    const std::filesystem::path out = pdf.parent_path() / "page";
    const std::string command =
        "pdftoppm -gray -r " + std::to_string(dpi) + " -singlefile '" + pdf.string() + "' '" + out.string() + "'";
    Page page;
    if (std::system(command.c_str()) != 0)
        return page;
    std::ifstream in(out.string() + ".pgm", std::ios::binary);
    std::string magic;
    int32_t maxValue = 0;
    in >> magic >> page.width >> page.height >> maxValue;
    in.get();
    page.grey.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
    in.read(reinterpret_cast<char*>(page.grey.data()), static_cast<std::streamsize>(page.grey.size()));
    if (magic != "P5" || !in)
        page = Page{};
    return page;
}

int32_t PageCount(const std::filesystem::path& pdf)
{
    std::ifstream in(pdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t pages = 0;
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        if (text.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    return pages;
}

// The text of a one-page PDF as pdftotext reads it.
std::string PageText(const std::filesystem::path& pdf)
{
    const std::filesystem::path out = pdf.parent_path() / "page.txt";
    const std::string command = "pdftotext '" + pdf.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(out);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

V_Object3D* g_ground = nullptr;

// 'PRNT' prints one page: the whole garden, wherever the pane looks, fitted to the page at
// a round scale and centred under a header with the day and the scale (it printed the
// pane's visible part at the screen's size, clipped, in the page's top-left corner). The
// ground of a new garden, far wider than the rest, is left out while there is a rest. The
// screen shows the same afterwards.
TEST_F(DesignPaneTest, PrintingPutsTheWholeGardenOnThePageAtARoundScale)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("yd-plan-print-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    g_ground = Box("ground", 0, 0, -2, 4000, 4000, 2);
    V_PlantListServices services;
    services.getGroundObject = [] { return g_ground; };
    InstallPlantListServices(services);
    g_printFile = (work / "plan.pdf").string();
    g_printDialogs = 0;
    ReleasePrintRecord();
    plat::test::SetPrintDialogShownHook(AnswerPrintDialog);
    // The pane looks at none of the garden.
    Look(kViewTop, 2.0, V_Point2{IntToFixed(900), IntToFixed(900)});
    pane->Draw(kPlanUpdateRedraw);
    const Pixels before = Grab();

    EXPECT_EQ(pane->DoCommand(FourCC("PRNT"), 0), 1);
    Run();
    plat::test::SetPrintDialogShownHook(nullptr);
    InstallPlantListServices(V_PlantListServices{});
    EXPECT_EQ(g_printDialogs, 1);
    ASSERT_TRUE(fs::exists(g_printFile));
    EXPECT_EQ(PageCount(g_printFile), 1);

    // The objects span world x 5 to 103 and y 10 to 83 (98 by 73 inches): on A4, with half
    // an inch of margin and the header, 1.5 ft to the inch is the first round scale to fit.
    const std::string text = PageText(g_printFile);
    EXPECT_NE(text.find("Scale: 1 in = 1.5 ft"), std::string::npos) << text;
    char year[8];
    const std::time_t now = std::time(nullptr);
    std::strftime(year, sizeof year, "%Y", std::localtime(&now));
    EXPECT_NE(text.find(year), std::string::npos) << text;

    // Rendered at 100 dpi: the plan's room starts below the header's three 10-point lines
    // (14 pixels each) and half an inch from each edge; 18 world inches make 100 pixels.
    const Page page = RenderPage(g_printFile, 100);
    ASSERT_GT(page.width, 0);
    const int32_t roomLeft = 50, roomTop = 50 + 3 * 14, roomRight = page.width - 50, roomBottom = page.height - 50;
    int32_t left = page.width, right = -1, top = page.height, bottom = -1;
    for (int32_t y = roomTop; y < roomBottom; ++y)
        for (int32_t x = roomLeft; x < roomRight; ++x)
            if (page.grey[static_cast<size_t>(y * page.width + x)] < 230) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing printed";
    const double perUnit = 100.0 / 18.0;
    const double middleX = (roomLeft + roomRight) / 2.0, middleY = (roomTop + roomBottom) / 2.0;
    const double slack = perUnit + 2;
    EXPECT_NEAR(right - left, 98 * perUnit, 2 * slack);
    EXPECT_NEAR(bottom - top, 73 * perUnit, 2 * slack);
    EXPECT_NEAR((left + right) / 2.0, middleX, slack);
    EXPECT_NEAR((top + bottom) / 2.0, middleY, slack);
    // Nothing else is on the page's plan: the ground's edges lie beyond the paper.
    for (int32_t y = roomTop; y < roomBottom; ++y)
        for (int32_t x = roomLeft; x < roomRight; ++x)
            if (x < left - 1 || x > right + 1 || y < top - 1 || y > bottom + 1) {
                ASSERT_GE(page.grey[static_cast<size_t>(y * page.width + x)], 230) << x << ", " << y;
            }

    pane->Draw(kPlanUpdateRedraw);
    EXPECT_EQ(Grab(), before);
    ReleasePrintRecord();
    fs::remove_all(work);
}

}  // namespace

// ---- Selection, commands and tools ----------------------------------------------------------

class DesignPaneToolsTest : public DesignPaneTest {
protected:
    void SetUp() override
    {
        DesignPaneTest::SetUp();
        g_alerts.clear();
        g_propertiesFor.clear();
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        gOpenObjectPropertiesHook = [](V_Object*, V_Object3D* o) { g_propertiesFor.push_back(o); };
        plat::test::ResetBeepCount();
    }
    void TearDown() override
    {
        gDocumentAlertHook = nullptr;
        gOpenObjectPropertiesHook = nullptr;
        DesignPaneTest::TearDown();
    }
    void ShiftClick(plat::Point at)
    {
        plat::test::MouseMoveTo(At(pane, at.x, at.y));
        plat::test::KeyDown(plat::VK_SHIFT);
        plat::test::MouseDown(At(pane, at.x, at.y));
        Run();
        plat::test::MouseUp(At(pane, at.x, at.y));
        plat::test::KeyUp(plat::VK_SHIFT);
        Run();
    }
    // A press of the hide or lock tool on the bed: the step it records and the bed's lock
    // bits before and after.
    struct LockToolCase {
        int32_t tool;
        int32_t mods;
        uint8_t before;
        int32_t action;
        uint8_t after;
    };
};

TEST_F(DesignPaneToolsTest, ShiftTogglesAnEmptyClickClearsAndTheRoomsRuleRefusesWithOneAlertAndBeep)
{
    V_GardenObject* seedling = Box("seedling", 24, 44, 4, 4, 4, 2);
    seedling->MoveToGroup(bed);
    ASSERT_EQ(seedling->FindOwner(), bed);
    Click(CentreOf(shed));
    EXPECT_EQ(Selected(), "shed");
    ShiftClick(CentreOf(bed));
    EXPECT_EQ(Selected(), "shed,bed");
    ShiftClick(CentreOf(shed));
    EXPECT_EQ(Selected(), "bed");
    EXPECT_EQ(shed->GetHitPart(), 0);
    EXPECT_EQ(bed->GetHitPart(), 8);
    // Nothing under the click: the selection empties.
    Click(plat::Point{60, 30});
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(bed->GetHitPart(), 0);

    // The seedling lives inside the bed, the shed in the world: not together.
    Click(CentreOf(shed));
    probe->presses.clear();
    ShiftClick(CentreOf(seedling));
    EXPECT_EQ(Selected(), "shed");
    EXPECT_EQ(g_alerts, std::vector<std::string>{"Can not select objects in separate rooms."});
    EXPECT_EQ(plat::test::BeepCount(), 1u);
    EXPECT_EQ(probe->presses, std::vector<int32_t>{128});
    EXPECT_EQ(pane->dragState, kDragIdle);
    EXPECT_EQ(seedling->GetHitPart(), 0);
}

TEST_F(DesignPaneToolsTest, SelectAllTakesTheVisibleUnlockedObjectsAndNeverTheWorldRoot)
{
    post->SetLockByte(kLockHidden);
    pane->SelectAll(1);
    EXPECT_EQ(Selected(), "bed,shed");  // the wall is locked, the post hidden
    pane->SelectAll(0);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(pane->SelectObject(root, 1), 0);
    EXPECT_EQ(pane->SelectObject(root, 0), 0);
    EXPECT_EQ(Selected(), "");
    // Through the command the Edit menu posts.
    EXPECT_EQ(pane->DoCommand(FourCC("SEAL"), 0), 1);
    EXPECT_EQ(Selected(), "bed,shed");
    EXPECT_EQ(pane->DoCommand(FourCC("DEAL"), 0), 1);
    EXPECT_EQ(Selected(), "");
}

TEST_F(DesignPaneToolsTest, LevelsAreAskedForReadAndLimited)
{
    struct Case {
        const char* answer;  // null: Cancel
        int32_t mods;
        std::vector<std::string> sides;
        bool asked;
    };
    // Without preferences the stored count is 1.
    const Case cases[] = {
        {"0", 0, {"1 0"}, true},
        {"40", 0, {"16 0"}, true},
        {"7", 0, {"7 0"}, true},
        {"abc", 0, {"1 0"}, true},  // no number: the stored count
        {nullptr, 0, {}, true},
        {"9", kMouseCtrl, {"1 0"}, false},  // Ctrl: the stored count, no dialog
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer != nullptr ? c.answer : "cancel");
        probe->answer = c.answer;
        probe->asked.clear();
        probe->sides.clear();
        EXPECT_EQ(pane->DoCommand(FourCC("LEVL"), c.mods), 1);
        EXPECT_EQ(probe->sides, c.sides);
        EXPECT_EQ(probe->asked, c.asked ? "Set Number of Levels|Levels|1" : "");
    }
}

TEST_F(DesignPaneToolsTest, ObjectPropertiesOpensForOneSelectedObjectAndCommandsWaitForADrag)
{
    EXPECT_EQ(pane->DoCommand(FourCC("OBJP"), 0), 1);
    EXPECT_TRUE(g_propertiesFor.empty());
    pane->SelectAll(1);
    EXPECT_EQ(pane->DoCommand(FourCC("OBJP"), 0), 1);
    EXPECT_TRUE(g_propertiesFor.empty());  // three selected
    Click(plat::Point{60, 30});
    Click(CentreOf(bed));
    EXPECT_EQ(pane->DoCommand(FourCC("OBJP"), 0), 1);
    EXPECT_EQ(g_propertiesFor, std::vector<V_Object3D*>{bed});

    // A right click on the shed selects it and opens its properties.
    g_propertiesFor.clear();
    const plat::Point at = CentreOf(shed);
    pane->MouseDown(at.x, at.y, kMouseRight);
    EXPECT_EQ(Selected(), "shed");
    EXPECT_EQ(g_propertiesFor, std::vector<V_Object3D*>{shed});

    g_propertiesFor.clear();
    probe->answer = "3";
    pane->dragState = kDragMoving;
    for (uint32_t code : {FourCC("OBJP"), FourCC("LEVL"), FourCC("VOPP"), FourCC("VTOP"), FourCC("OCTO")})
        EXPECT_EQ(pane->DoCommand(static_cast<int32_t>(code), 0), 0) << code;
    pane->dragState = kDragIdle;
    EXPECT_TRUE(g_propertiesFor.empty());
    EXPECT_TRUE(probe->sides.empty());
}

TEST_F(DesignPaneToolsTest, EachToolReachesThePressOfItsRoute)
{
    struct Case {
        int32_t tool;
        size_t presses;  // a click on the bed
        int32_t domain;  // of the undo step after it: only the hide tool's click records one
    };
    const Case cases[] = {
        {57, 1, kUndoObjects}, {63, 1, kUndoNone}, {67, 1, kUndoNone}, {101, 1, kUndoNone},
        {139, 1, kUndoNone},  // the select tool's press
        {74, 1, kUndoNone}, {106, 1, kUndoNone},  // a press at the release
        {35, 0, kUndoNone}, {50, 0, kUndoNone}, {53, 0, kUndoNone},  // outline tools: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        bed->SetLockByte(0);
        (void)BeginUndo(kUndoNone);
        owner.tool = c.tool;
        probe->presses.clear();
        Click(CentreOf(bed));
        EXPECT_EQ(probe->presses.size(), c.presses);
        EXPECT_EQ(pane->dragState, kDragIdle);
        EXPECT_EQ(CurrentUndo()->GetDomain(), c.domain);
    }
}

TEST_F(DesignPaneToolsTest, HideAndLockToolsRecordOneStepTakenBackByUndo)
{
    const LockToolCase cases[] = {
        {57, 0, 0, 15, kLockHidden},
        {138, 0, 0, 41, kLockLocked},
    };
    for (const LockToolCase& c : cases) {
        SCOPED_TRACE(c.tool);
        bed->SetLockByte(c.before);
        owner.tool = c.tool;
        const plat::Point at = CentreOf(bed);
        Drag(at, plat::Point{at.x + 6, at.y + 4});
        EXPECT_EQ(bed->GetLockFlags() & (kLockHidden | kLockLocked), c.after);
        V_UndoGroup* group = CurrentUndo();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetDomain(), kUndoObjects);
        EXPECT_NE(group->FindAction(c.action), nullptr);
        EXPECT_EQ(Selected(), "");
        EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
        EXPECT_EQ(bed->GetLockFlags() & (kLockHidden | kLockLocked), c.before);
    }
    // A rubber band with the lock tool and Ctrl unlocks the locked wall inside it.
    owner.tool = 138;
    const plat::Point w = CentreOf(wall);
    ASSERT_NE(wall->GetLockFlags() & kLockLocked, 0);
    plat::test::MouseMoveTo(At(pane, w.x - 12, w.y - 12));
    plat::test::KeyDown(plat::VK_CONTROL);
    plat::test::MouseDown(At(pane, w.x - 12, w.y - 12));
    Run();
    plat::test::MouseMoveTo(At(pane, w.x + 2, w.y + 2));
    Run();
    plat::test::MouseMoveTo(At(pane, w.x + 12, w.y + 12));
    Run();
    plat::test::MouseUp(At(pane, w.x + 12, w.y + 12));
    plat::test::KeyUp(plat::VK_CONTROL);
    Run();
    EXPECT_EQ(wall->GetLockFlags() & kLockLocked, 0);
    EXPECT_NE(CurrentUndo()->FindAction(42), nullptr);
}

// Delete ('CLER') removes the selection in one step (it used to report a deletion that did
// not happen); Undo puts the objects back and a second Undo removes them again. With
// nothing selected nothing is recorded and the command is refused (the pane beeps).
TEST_F(DesignPaneToolsTest, DeleteRemovesTheSelectionInOneUndoableStep)
{
    EXPECT_EQ(pane->DoCommand(FourCC("CLER"), 0), 0);
    EXPECT_EQ(CurrentUndo()->FindAction(5), nullptr);

    Click(CentreOf(bed));
    ASSERT_EQ(Selected(), "bed");
    owner.raised.clear();
    EXPECT_EQ(pane->DoCommand(FourCC("CLER"), 0), 1);
    EXPECT_EQ(bed->parent, nullptr);
    EXPECT_EQ(shed->parent, root);
    EXPECT_EQ(Selected(), "");
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoObjects);
    EXPECT_NE(CurrentUndo()->FindAction(5), nullptr);
    EXPECT_EQ(owner.raised, (std::vector<std::string>{"4 1002", "6 1008"}));

    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(bed->parent, root);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(bed->parent, nullptr);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(bed->parent, root);
}

// The frame's accelerator lookup hands Delete and Backspace to the pane as its own key
// word (512), not as the virtual key: both must delete, and other keys must not.
TEST_F(DesignPaneToolsTest, TheDeleteKeyDeletesWhateverWayItArrives)
{
    const struct {
        int32_t key;
        bool deletes;
    } cases[] = {
        {AcceleratorKeyCode(46), true},  // Delete through the accelerator lookup
        {AcceleratorKeyCode(8), true},   // Backspace through it
        {46, true},                      // Delete straight from the pane's window
        {512 + 1, false},
        {'D', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Click(CentreOf(bed));
        ASSERT_EQ(Selected(), "bed");
        EXPECT_EQ(pane->KeyDown(c.key, 0), c.deletes ? 1 : 0);
        EXPECT_EQ(bed->parent == nullptr, c.deletes);
        if (c.deletes) {
            ASSERT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
        }
        ASSERT_EQ(bed->parent, root);
    }
}

// An action of the Surface Editor's domain that counts its applications.
int32_t g_surfaceApplies = 0;
class SurfaceStepAction : public V_Action {
public:
    int32_t Apply() override
    {
        ++g_surfaceApplies;
        return 0;
    }
    int32_t Invert() override { return 0; }
    V_Action* Clone() override
    {
        auto* copy = NewAction<SurfaceStepAction>();
        if (copy != nullptr)
            CopyBaseTo(*copy);
        return copy;
    }
};

// The Design pane undoes only design steps: after a step of another domain its Undo leaves
// that step (and the garden) alone, and the step stays there for its own editor.
TEST_F(DesignPaneToolsTest, UndoAfterAStepOfAnotherDomainDoesNothing)
{
    constexpr int32_t kCode = 1;
    const ActionMaker before =
        RegisterActionMaker(kUndoSurfaces, kCode, []() -> V_Action* { return NewAction<SurfaceStepAction>(); });
    Click(CentreOf(bed));
    ASSERT_EQ(pane->DoCommand(FourCC("CLER"), 0), 1);
    ASSERT_EQ(bed->parent, nullptr);

    V_UndoGroup* surfaceStep = BeginUndo(kUndoSurfaces);
    ASSERT_NE(surfaceStep, nullptr);
    ASSERT_NE(surfaceStep->AddAction(kCode), nullptr);
    ASSERT_NE(surfaceStep->AddTarget(shed, nullptr), nullptr);
    ASSERT_EQ(surfaceStep->Apply(), 0);
    g_surfaceApplies = 0;
    owner.raised.clear();

    EXPECT_EQ(pane->ClipCommand(FourCC("UNDO"), 0), -1);
    EXPECT_EQ(g_surfaceApplies, 0);
    EXPECT_EQ(CurrentUndo(), surfaceStep);
    EXPECT_EQ(shed->parent, root);
    EXPECT_TRUE(owner.raised.empty());
    (void)RegisterActionMaker(kUndoSurfaces, kCode, before);
}

TEST_F(DesignPaneToolsTest, ABedMovedIntoAnotherShapeChangesOwnerInOneStepAndUndoPutsItBack)
{
    V_GardenObject* pond = Box("pond", 0, 75, 0, 40, 30, 10);
    const V_Box16 before = BoxOf(bed);

    Click(CentreOf(bed));
    const plat::Point from = CentreOf(bed);
    Drag(from, CentreOf(pond));
    EXPECT_EQ(bed->parent, pond);
    EXPECT_GT(BoxOf(bed).min[1] - before.min[1], 20);
    V_UndoGroup* group = CurrentUndo();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Count(), 1);
    EXPECT_NE(group->FindAction(23), nullptr);
    EXPECT_NE(group->FindAction(1), nullptr);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(bed->parent, root);
    EXPECT_EQ(BoxOf(bed).min[1], before.min[1]);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(bed->parent, pond);

    // A still click records nothing.
    Click(CentreOf(shed));
    EXPECT_EQ(CurrentUndo(), group);
}

TEST_F(DesignPaneToolsTest, ResizeScalesAlongTheDraggedAxisAndShiftTakesTheLargestFactor)
{
    struct Case {
        int32_t mods;
        int32_t width, depth, height;  // the bed's box after, whole units
    };
    // The bed is 30 wide, 20 deep and 6 high; the handle goes from 10 to 20 pixels right of
    // its centre on the centre's row, so the vertical divisor is 0.
    const Case cases[] = {
        {0, 60, 20, 6},
        {kMouseShift, 60, 40, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mods);
        undo_test::UndoMark mark;
        const V_Box16 was = BoxOf(bed);
        owner.tool = kToolSelect;
        Click(plat::Point{60, 30});
        Click(CentreOf(bed));
        owner.tool = kToolScale;
        const plat::Point middle = CentreOf(bed);
        if (c.mods != 0)
            plat::test::KeyDown(plat::VK_SHIFT);
        Drag(plat::Point{middle.x + 10, middle.y}, plat::Point{middle.x + 20, middle.y});
        if (c.mods != 0)
            plat::test::KeyUp(plat::VK_SHIFT);
        // The handle's pixels stand for the world to within a unit.
        const V_Box16 after = BoxOf(bed);
        EXPECT_NEAR(after.max[0] - after.min[0], c.width, 1);
        EXPECT_NEAR(after.max[1] - after.min[1], c.depth, 1);
        EXPECT_NEAR(after.max[2] - after.min[2], c.height, 1);
        ASSERT_TRUE(mark.NewStep());
        EXPECT_NE(CurrentUndo()->FindAction(30), nullptr);
        EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
        EXPECT_EQ(BoxOf(bed).max[0] - BoxOf(bed).min[0], was.max[0] - was.min[0]);
    }
}

// Reshaping drags of the bed (30 wide, 20 deep, 6 high, a four-point outline swept up the
// vertical axis). Pixels and world units match one for one at this zoom.
class DesignPaneReshapeTest : public DesignPaneToolsTest {
protected:
    // The pane pixel of a world point in the top view set up by the fixture.
    static plat::Point TopPixel(int32_t x, int32_t y) { return plat::Point{x + 10, 110 - y}; }
    void DragWith(int32_t key, plat::Point from, plat::Point to)
    {
        if (key != 0)
            plat::test::KeyDown(key);
        Drag(from, to);
        if (key != 0)
            plat::test::KeyUp(key);
    }
    struct Shape {
        V_Box16 box;
        int32_t points;
        uint16_t style;
    };
    Shape ShapeOf(const V_GardenObject* o) const
    {
        return Shape{o->worldBox, o->outline != nullptr ? o->outline->Count() : -1, o->GetOutlineStyle()};
    }
    static bool Same(const Shape& a, const Shape& b)
    {
        for (int i = 0; i < 3; ++i)
            if (a.box.min[i] != b.box.min[i] || a.box.max[i] != b.box.max[i])
                return false;
        return a.points == b.points && a.style == b.style;
    }
};

TEST_F(DesignPaneReshapeTest, EachReshapingToolRecordsItsCodesAndUndoAndRedoRoundTrip)
{
    const V_Box16 b = BoxOf(bed);
    const int32_t midY = (b.min[1] + b.max[1]) / 2;
    struct Case {
        const char* what;
        int32_t tool;
        int32_t key;
        plat::Point from;     // pressed on the selected bed
        plat::Point by;       // pixels moved
        int32_t codes[2];     // recorded, in order; 0 for none
        int32_t widthChange;  // of the bed's box, world units
        int32_t pointChange;  // of the outline
    };
    const Case cases[] = {
        {"vertex", kToolSelect, 0, TopPixel(b.max[0], b.max[1]), {10, 0}, {9, 0}, 10, 0},
        {"vertex, Ctrl frees the outline first", kToolSelect, plat::VK_CONTROL, TopPixel(b.max[0], b.max[1]), {10, 0},
         {22, 9}, 10, 0},
        {"edge seen along the axis", kToolSelect, 0, TopPixel(b.max[0], midY), {10, 0}, {8, 0}, 10, 0},
        // The pane acts on a release after the pointer moved, so the points tool is nudged.
        {"points tool at a vertex", 63, 0, TopPixel(b.max[0], b.max[1]), {0, 2}, {7, 0}, 0, -1},
        {"points tool on an edge", 63, 0, TopPixel(b.max[0], midY), {0, 2}, {6, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.tool = kToolSelect;
        Click(plat::Point{2, 2});
        Click(CentreOf(bed));
        ASSERT_EQ(Selected(), "bed");
        const Shape was = ShapeOf(bed);
        undo_test::UndoMark mark;
        owner.tool = c.tool;
        DragWith(c.key, c.from, plat::Point{c.from.x + c.by.x, c.from.y + c.by.y});
        V_UndoGroup* group = CurrentUndo();
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(mark.NewStep());
        const int32_t count = c.codes[1] != 0 ? 2 : 1;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_NE(group->FindAction(c.codes[i]), nullptr) << c.codes[i];
        // Nothing else is recorded: no move, and the outline style only when asked for.
        EXPECT_EQ(group->FindAction(1), nullptr);
        if (count == 1) {
            EXPECT_EQ(group->FindAction(22), nullptr);
        }
        const Shape done = ShapeOf(bed);
        EXPECT_NEAR((done.box.max[0] - done.box.min[0]) - (was.box.max[0] - was.box.min[0]), c.widthChange, 1);
        EXPECT_EQ(done.points - was.points, c.pointChange);
        if (c.key == plat::VK_CONTROL) {
            EXPECT_EQ(done.style, 1);
        }
        EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
        EXPECT_TRUE(Same(ShapeOf(bed), was));
        EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
        EXPECT_TRUE(Same(ShapeOf(bed), done));
        EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
        EXPECT_TRUE(Same(ShapeOf(bed), was));
    }
}

TEST_F(DesignPaneReshapeTest, EndsMoveFromTheSideViewWithTheSelectAndAxisTools)
{
    // From the front the bed's top end is a horizontal edge: dragging it up raises the top.
    Look(kViewFront, 1.0, V_Point2{IntToFixed(-10), IntToFixed(40)});
    const V_Box16 b = BoxOf(bed);
    const plat::Point centre = CentreOf(bed);
    owner.tool = kToolSelect;
    Click(centre);
    ASSERT_EQ(Selected(), "bed");
    const int32_t topRow = centre.y - (b.max[2] - b.min[2]) / 2;
    const Shape was = ShapeOf(bed);
    for (int32_t tool : {kToolSelect, 139}) {
        SCOPED_TRACE(tool);
        owner.tool = tool;
        Drag(plat::Point{centre.x, topRow}, plat::Point{centre.x, topRow - 4});
        V_UndoGroup* group = CurrentUndo();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->FindAction(11) != nullptr || group->FindAction(18) != nullptr);
        EXPECT_NEAR(BoxOf(bed).max[2] - b.max[2], 4, 1);
        EXPECT_EQ(BoxOf(bed).min[2], b.min[2]);
        EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
        EXPECT_TRUE(Same(ShapeOf(bed), was));
        owner.tool = kToolSelect;
        Click(centre);
    }
}

// An edge drag (an edge hit) of a shape seen from the side, on an edge that belongs to neither
// end, has no end to move: the step already begun stays empty. Pinned as it stands: the
// shape is unchanged and Undo then finds nothing to take back (the pane beeps), so the
// earlier hide is out of Undo's reach. Box edges seen from the side hit as ends or as
// handles, so the press is set up by hand.
TEST_F(DesignPaneReshapeTest, AnEdgeDragOnASideThatIsNoEndLeavesAnEmptyStep)
{
    Look(kViewFront, 1.0, V_Point2{IntToFixed(-10), IntToFixed(60)});
    owner.tool = 57;
    const plat::Point b = CentreOf(bed);
    Drag(b, plat::Point{b.x + 3, b.y});
    ASSERT_NE(bed->GetLockFlags() & kLockHidden, 0);
    owner.tool = kToolSelect;
    const plat::Point centre = CentreOf(shed);
    Click(centre);
    ASSERT_EQ(Selected(), "shed");
    const V_Box16 box = BoxOf(shed);
    const Shape was = ShapeOf(shed);
    const plat::Point left{centre.x - (box.max[0] - box.min[0]) / 2, centre.y};
    shed->SetHitPart(2);
    shed->SetHitIndex(1);
    ASSERT_EQ(shed->GetFacingSide(*pane->planView), 3);
    ASSERT_NE(shed->GetAxis(), pane->planView->GetDepthAxis());
    ASSERT_EQ(pane->dragList->SetCount(0), 0);
    ASSERT_GE(pane->dragList->AppendItem(shed), 0);
    pane->tracking[V_EditPane::kPressPoint] = left;
    pane->tracking[V_EditPane::kLastDrawnPoint] = plat::Point{left.x - 6, left.y};
    undo_test::UndoMark mark;
    pane->CommitDrag(0);
    V_UndoGroup* group = CurrentUndo();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(mark.NewStep());
    EXPECT_EQ(group->Count(), 0);
    EXPECT_TRUE(Same(ShapeOf(shed), was));
    plat::test::ResetBeepCount();
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 0);
    EXPECT_EQ(plat::test::BeepCount(), 1u);
    EXPECT_TRUE(Same(ShapeOf(shed), was));
    EXPECT_NE(bed->GetLockFlags() & kLockHidden, 0);
    (void)pane->dragList->SetCount(0);
}

TEST_F(DesignPaneReshapeTest, ATurnRecordsOneStepThatUndoTakesBack)
{
    owner.tool = kToolSelect;
    Click(CentreOf(bed));
    ASSERT_EQ(Selected(), "bed");
    const Shape was = ShapeOf(bed);
    undo_test::UndoMark mark;
    owner.tool = kToolRotate;
    const plat::Point c = CentreOf(bed);
    Drag(c, plat::Point{c.x + 30, c.y - 30});
    V_UndoGroup* group = CurrentUndo();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(mark.NewStep());
    EXPECT_NE(group->FindAction(2), nullptr);
    EXPECT_FALSE(Same(ShapeOf(bed), was));
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_TRUE(Same(ShapeOf(bed), was));
}

namespace {

// ---- Hover, connecting faces, editors, help -----------------------------------------------------

// The select tool's hover shows the handles of the room under the pointer while a bed is
// dragged over a pond; dragged back to where it started nothing is recorded, and every
// handle and outline drawn on the way has been taken away again.
TEST_F(DesignPaneToolsTest, HoverHandlesLeaveNoPixelsBehindADragThatEndsWhereItBegan)
{
    V_GardenObject* pond = Box("pond", 0, 75, 0, 40, 30, 10);
    (void)pond;
    Click(CentreOf(bed));
    ASSERT_EQ(Selected(), "bed");
    const plat::Point from = CentreOf(bed);
    const plat::Point over = CentreOf(pond);
    pane->Draw(kPlanUpdateRedraw);
    const Pixels before = Grab();
    V_UndoGroup* group = CurrentUndo();
    plat::test::MouseMoveTo(At(pane, from.x, from.y));
    plat::test::MouseDown(At(pane, from.x, from.y));
    Run();
    for (const plat::Point p : {plat::Point{from.x, from.y - 8}, over, plat::Point{over.x + 3, over.y}, from}) {
        plat::test::MouseMoveTo(At(pane, p.x, p.y));
        Run();
    }
    plat::test::MouseUp(At(pane, from.x, from.y));
    Run();
    EXPECT_EQ(CurrentUndo(), group);
    EXPECT_EQ(bed->parent, root);
    EXPECT_EQ(Grab(), before);
}

// The connect tool: the bed's right side, pressed where its outline shows the side edge-on,
// dragged onto the hedge's left side, meets it: one step of a move and a face link, with a
// beep for the face found. Undo puts the bed back; released over nothing, nothing happens.
TEST_F(DesignPaneToolsTest, ConnectMovesTheDraggedFaceOntoTheFaceUnderTheReleaseAndLinksThem)
{
    V_GardenObject* hedge = Box("hedge", 70, 40, 3, 6, 20, 6);
    const V_Box16 b = BoxOf(bed);
    const V_Box16 h = BoxOf(hedge);
    ASSERT_GT(h.min[0], b.max[0]);
    auto topPixel = [](int32_t x, int32_t y) { return plat::Point{x + 10, 110 - y}; };
    Click(CentreOf(bed));
    ASSERT_EQ(Selected(), "bed");
    owner.tool = 67;
    plat::test::ResetBeepCount();
    undo_test::UndoMark mark;
    const plat::Point from = topPixel(b.max[0], (b.min[1] + b.max[1]) / 2);
    Drag(from, topPixel(h.min[0], (b.min[1] + b.max[1]) / 2));
    V_UndoGroup* group = CurrentUndo();
    ASSERT_TRUE(mark.NewStep());
    EXPECT_NE(group->FindAction(1), nullptr);
    EXPECT_NE(group->FindAction(12), nullptr);
    EXPECT_EQ(group->FindAction(2), nullptr);  // the two sides face each other already
    EXPECT_GE(plat::test::BeepCount(), 1u);
    EXPECT_EQ(BoxOf(bed).max[0], h.min[0]);
    EXPECT_EQ(BoxOf(bed).max[0] - BoxOf(bed).min[0], b.max[0] - b.min[0]);
    EXPECT_EQ(bed->parent, root);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(BoxOf(bed).max[0], b.max[0]);

    // Released in empty ground: no face, no step.
    owner.tool = kToolSelect;
    Click(plat::Point{2, 2});
    Click(CentreOf(bed));
    owner.tool = 67;
    mark.Reset();
    Drag(from, plat::Point{from.x + 4, 4});
    EXPECT_FALSE(mark.NewStep());
    EXPECT_EQ(BoxOf(bed).max[0], b.max[0]);
}

// A side pressed onto a face that looks another way turns the object about the line of
// sight as well, so that the two faces meet: the bed's right side onto the bottom of a
// fence above it leaves the bed below the fence, touching it, a quarter turn round.
TEST_F(DesignPaneToolsTest, ConnectTurnsTheObjectSoThatTheFacesMeet)
{
    V_GardenObject* fence = Box("fence", 60, 85, 3, 30, 4, 6);
    const V_Box16 b = BoxOf(bed);
    const V_Box16 f = BoxOf(fence);
    ASSERT_GT(f.min[1], b.max[1]);
    auto topPixel = [](int32_t x, int32_t y) { return plat::Point{x + 10, 110 - y}; };
    Click(CentreOf(bed));
    ASSERT_EQ(Selected(), "bed");
    owner.tool = 67;
    Drag(topPixel(b.max[0], (b.min[1] + b.max[1]) / 2), topPixel((f.min[0] + f.max[0]) / 2, f.min[1]));
    V_UndoGroup* group = CurrentUndo();
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->FindAction(2), nullptr);
    EXPECT_NE(group->FindAction(12), nullptr);
    const V_Box16 after = BoxOf(bed);
    EXPECT_NEAR(after.max[0] - after.min[0], b.max[1] - b.min[1], 1);
    EXPECT_NEAR(after.max[1] - after.min[1], b.max[0] - b.min[0], 1);
    EXPECT_NEAR(after.max[1], f.min[1], 1);
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    EXPECT_EQ(BoxOf(bed), b);
}

// The surface tools press again on release: on a selected object they open their editor
// for it and the face the press found; never on a group, nor on an unselected object.
TEST_F(DesignPaneToolsTest, SurfaceToolsOpenTheirEditorForTheSelectedObject)
{
    struct Case {
        int32_t tool;
        int32_t kind;
    };
    for (const Case& c : {Case{61, 63}, Case{74, 66}, Case{106, 64}}) {
        SCOPED_TRACE(c.tool);
        owner.tool = kToolSelect;
        Click(plat::Point{2, 2});
        owner.tool = c.tool;
        probe->opened.clear();
        Click(CentreOf(bed));  // not selected: nothing
        EXPECT_TRUE(probe->opened.empty());
        owner.tool = kToolSelect;
        Click(CentreOf(bed));
        owner.tool = c.tool;
        Click(CentreOf(bed));
        EXPECT_EQ(probe->opened, std::vector<std::string>{"bed " + std::to_string(c.kind) + " surface"});
        EXPECT_EQ(pane->dragState, kDragIdle);
    }
    // A group is never opened, yet the click does not pass in silence: it beeps, and while
    // the pointer stays over the group with that tool the status line says what to do.
    (void)NamedGroup(scene, root, "pair", {post});
    const plat::Point inGroup = CentreOf(post);
    const plat::Point beside = CentreOf(bed);
    struct Refusal {
        int32_t tool;
        const char* help;
        const char* ordinary;  // the tool's text elsewhere
    };
    for (const Refusal& r : {Refusal{61, kGroupFaceHelp, "Click on a surface to edit it, or click on the edge of an "
                                                          "object to edit that surface."},
                             Refusal{106, kGroupEditorHelp, ""}, Refusal{74, kGroupEditorHelp, ""}}) {
        SCOPED_TRACE(r.tool);
        owner.tool = kToolSelect;
        Click(inGroup);
        ASSERT_EQ(Selected(), "pair");
        owner.tool = r.tool;
        probe->opened.clear();
        plat::test::ResetBeepCount();
        Click(inGroup);
        EXPECT_TRUE(probe->opened.empty());
        EXPECT_EQ(plat::test::BeepCount(), 1u);
        const char* over = pane->HelpText(inGroup.x, inGroup.y, 0);
        EXPECT_EQ(over != nullptr ? std::string(over) : "", r.help);
        // Another tool, or the pointer off the group, and the tool's own text is back.
        const char* off = pane->HelpText(beside.x, beside.y, 0);
        EXPECT_EQ(off != nullptr ? std::string(off) : "", r.ordinary);
        over = pane->HelpText(inGroup.x, inGroup.y, 0);
        EXPECT_EQ(over != nullptr ? std::string(over) : "", r.ordinary) << "forgotten once the pointer left";
    }
    // An object that is not a group clicked with the tool: no beep, no such text.
    owner.tool = kToolSelect;
    Click(beside);
    owner.tool = 61;
    plat::test::ResetBeepCount();
    probe->opened.clear();
    Click(beside);
    EXPECT_EQ(probe->opened.size(), 1u);
    EXPECT_EQ(plat::test::BeepCount(), 0u);
}

TEST_F(DesignPaneToolsTest, HelpTextsFollowTheToolAndCtrlAndWaitForADrag)
{
    const std::string zoomOut = "Click to zoom out from an area by a factor of two.";
    const std::string zoomIn = "Click to zoom into an area by a factor of two.";
    struct Case {
        int32_t tool;
        int32_t mods;
        std::string text;
    };
    const Case cases[] = {
        {56, 0, "Click on an object to select and reshape it. Drag to select multiple objects."},
        {61, 0, "Click on a surface to edit it, or click on the edge of an object to edit that surface."},
        {178, 0, zoomOut},
        {178, kMouseCtrl, zoomIn},
        {180, 0, zoomIn},
        {180, kMouseCtrl, zoomOut},
        {140, 0, "Click an object and drag its handles to resize it."},
        {73, 0, "Click an object and drag around in a circle to change its rotation."},
        {57, 0, ""},
        {139, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        owner.tool = c.tool;
        const char* text = pane->HelpText(40, 40, c.mods);
        EXPECT_EQ(text != nullptr ? std::string(text) : std::string(), c.text);
    }
    owner.tool = kToolSelect;
    pane->dragState = kDragMoving;
    EXPECT_EQ(pane->HelpText(40, 40, 0), nullptr);
    pane->dragState = kDragIdle;
}

}  // namespace

// The points tool works by clicks: a still click on a corner of the selected bed's outline
// deletes that corner, one step Undo takes back. The press comes long after the clock started, as
// in a running program.
TEST_F(DesignPaneToolsTest, AClickOfThePointsToolOnACornerDeletesIt)
{
    plat::test::UseFakeClock(100000);
    struct RealClock {
        ~RealClock() { plat::test::UseRealClock(); }
    } realClock;
    // The tool reshapes the selected object.
    owner.tool = kToolSelect;
    Click(CentreOf(bed));
    ASSERT_EQ(Selected(), "bed");
    owner.tool = 63;
    const auto corners = [&] {
        pane->Draw(kPlanUpdateRedraw);
        const V_PlanOutline* outline = bed->GetPlanOutline(0);
        return outline != nullptr ? outline->PointCount() : 0;
    };
    const int32_t before = corners();
    ASSERT_GT(before, 3);
    const PlanPoint corner = bed->GetPlanOutline(0)->CornerInWindow(0);
    Click(plat::Point{corner.x, corner.y});
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_NE(CurrentUndo()->FindAction(7), nullptr) << "a click on a corner deletes it";
    EXPECT_LT(corners(), before);
    EXPECT_EQ(pane->dragState, kDragIdle);
    EXPECT_EQ(pane->ClipCommand(FourCC("UNDO"), 0), 0);
    EXPECT_EQ(corners(), before);
}

// A plain click of the hide or lock tool on an object acts as their drag does (with Ctrl the
// lock tool unlocks and the hide tool marks the object not rendered); a right click with
// them only selects and shows the object's properties.
TEST_F(DesignPaneToolsTest, AClickOfTheHideOrLockToolActsOnTheObject)
{
    const LockToolCase cases[] = {
        {57, 0, 0, 15, kLockHidden},
        {138, 0, 0, 41, kLockLocked},
        // Ctrl with the hide tool marks the object not rendered, as the Hide command
        // with Ctrl does; its lock byte is left alone.
        {57, kMouseCtrl, 0, 45, 0},
        {138, kMouseCtrl, kLockLocked, 42, 0},
    };
    for (const LockToolCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + (c.mods != 0 ? " with Ctrl" : ""));
        bed->SetLockByte(c.before);
        owner.tool = c.tool;
        const plat::Point at = CentreOf(bed);
        if (c.mods != 0)
            plat::test::KeyDown(plat::VK_CONTROL);
        Click(at);
        if (c.mods != 0)
            plat::test::KeyUp(plat::VK_CONTROL);
        EXPECT_EQ(bed->GetLockFlags() & (kLockHidden | kLockLocked), c.after);
        EXPECT_EQ(bed->notRendered != 0, c.action == 45);
        bed->SetRenderHidden(0);
        ASSERT_NE(CurrentUndo(), nullptr);
        EXPECT_NE(CurrentUndo()->FindAction(c.action), nullptr);
        EXPECT_EQ(pane->dragState, kDragIdle);
        EXPECT_EQ(pane->dragList->Count(), 0);
    }

    bed->SetLockByte(0);
    for (int32_t tool : {57, 138}) {
        SCOPED_TRACE(tool);
        owner.tool = tool;
        g_propertiesFor.clear();
        (void)BeginUndo(kUndoNone);
        const plat::Point at = CentreOf(bed);
        pane->MouseDown(at.x, at.y, kMouseRight);
        EXPECT_EQ(bed->GetLockFlags(), 0);
        EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoNone);
        EXPECT_EQ(g_propertiesFor, std::vector<V_Object3D*>{bed});
    }
}
