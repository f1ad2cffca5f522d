// The stand-in plan pane on the headless screen: outlines drawn where the objects lie, a
// click selecting the top-level object, a drag moving it by the world offset of the pointer
// in each view kind with one undo group, and undo and redo giving back the pixels.
#include "editors/design_pane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/edit_actions.h"
#include "document/undo.h"
#include "framework/fourcc.h"
#include "framework/print_port.h"
#include "plat/controls.h"
#include "plat/gdi.h"
#include "plat/msgbox.h"
#include "plat/print.h"
#include "raster/polygon_pipeline.h"
#include "scene/plan_outline.h"
#include "scene/plan_view.h"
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
    void FindOrOpenView(V_Object3D*, const int32_t*, int32_t) override {}
    V_Preferences* GetOwnerPreferences() override { return nullptr; }
    void RunPreferences(int32_t) override {}
    void SetColorBarColor(const RGB48&) override {}
    int32_t GetCurrentTool() override { return kToolSelect; }
    V_Vector3 TrackPointer(plat::Point, int32_t) override { return V_Vector3{}; }
    void ClearInfo() override {}

    plat::Rect place{0, 0, 160, 120};
    std::vector<std::string> raised;
};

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

        pane = NewObject<V_DesignPane>();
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
        EXPECT_EQ(owner.raised.back(), "6 1002");
    }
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
    EXPECT_EQ(owner.raised, (std::vector<std::string>{"6 1002", "6 1002"}));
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
    // Other clipboard commands are the full pane's: ignored here.
    EXPECT_EQ(pane->DoCommand(FourCC("CUTT"), 0), 1);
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

// 'PRNT' prints one page: the plan as the pane shows it, scaled to fill the page's width
// (the pane is wider than the page is, in proportion), the outlines where the objects lie;
// the screen shows the same afterwards.
TEST_F(DesignPaneTest, PrintingPutsThePlanOnOnePageAndLeavesTheScreenAsItWas)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("yd-plan-print-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    g_printFile = (work / "plan.pdf").string();
    g_printDialogs = 0;
    ReleasePrintRecord();
    plat::test::SetPrintDialogShownHook(AnswerPrintDialog);
    pane->Draw(kPlanUpdateRedraw);
    const Pixels before = Grab();

    EXPECT_EQ(pane->DoCommand(FourCC("PRNT"), 0), 1);
    Run();
    plat::test::SetPrintDialogShownHook(nullptr);
    EXPECT_EQ(g_printDialogs, 1);
    ASSERT_TRUE(fs::exists(g_printFile));
    EXPECT_EQ(PageCount(g_printFile), 1);

    // Where the ink is on the page: the objects (placed by their centres) span world x 5 to
    // 103 and y 10 to 83, shown from x -10 and y 110 in a pane of the width below.
    const Page page = RenderPage(g_printFile, 100);
    ASSERT_GT(page.width, 0);
    int32_t left = page.width, right = -1, top = page.height, bottom = -1;
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x)
            if (page.grey[static_cast<size_t>(y * page.width + x)] < 230) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing printed";
    const double paneWidth = pane->frameRect.right - pane->frameRect.left;
    const double unitsPerPage = paneWidth;  // zoom 1: one unit a pixel on the screen
    const double pageUnit = static_cast<double>(page.width) / unitsPerPage;
    EXPECT_NEAR(left, (5 + 10) * pageUnit, pageUnit);
    EXPECT_NEAR(right, (103 + 10) * pageUnit, pageUnit);
    EXPECT_NEAR(top, (110 - 83) * pageUnit, pageUnit);
    EXPECT_NEAR(bottom, (110 - 10) * pageUnit, pageUnit);

    pane->Draw(kPlanUpdateRedraw);
    EXPECT_EQ(Grab(), before);
    ReleasePrintRecord();
    fs::remove_all(work);
}

}  // namespace
