// The sample garden opened in a design document frame on the headless screen, as the user
// meets it: the placed windows open (a Top plan window showing the garden's outlines and
// the Walk View showing the garden), an object dragged in the plan window moves there and
// marks the document, and Undo gives back the world's bytes, the object's place among its
// siblings and both windows' first pixels. A new garden, the samples and a garden whose
// walker stands far from its beds open with the walker and the garden in the Top View.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/scene_document.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/undo.h"
#include "document/walk_window.h"
#include "views/walk_pane.h"
#include "views/walk_tool_panes.h"
#include "editors/color_bar.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "framework/file_dialog.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "framework/v_file_stream.h"
#include "plat/gdi.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/plan_outline.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/sample_garden_fixture.h"
#include "tests/framework/pane_test_support.h"
#include "views/observer.h"
#include "views/scene_observer.h"
#include "framework/v_stream.h"
#include "tests/scene/scene_test_support.h"

namespace {

namespace fs = std::filesystem;

using Pixels = std::vector<uint32_t>;

// Where the walker and the garden fall in a Top plan window, read from its pane: the part
// of the pane its scroll bars leave (the window's client area), the walker's pixel, the
// dark pixels of his glyph there, and how many of the garden's objects (the world's but the
// ground) reach into the part shown.
struct TopViewLook {
    plat::Rect shown{};
    plat::Point walker{};
    int32_t glyphInk = 0;
    int32_t objectsShown = 0;
    V_Point2 middle{};  // the world point at the middle of the part shown
};

TopViewLook LookAt(V_DesignDocument* doc, V_DesignPane* pane, const std::vector<uint32_t>& pixels)
{
    TopViewLook look;
    EXPECT_TRUE(plat::GetClientRect(pane->GetHwnd(), &look.shown));
    const V_Vector3 eye = pane->planView->MapPoint(kMapWorldToView, doc->GetObserver()->position);
    look.walker = pane->WorldToScreen(V_Point2{eye.x, eye.y}, 1);
    const int32_t width = pane->localBounds.right;
    for (int32_t y = look.walker.y - 8; y <= look.walker.y + 8; ++y)
        for (int32_t x = look.walker.x - 8; x <= look.walker.x + 8; ++x) {
            if (x < 0 || y < 0 || x >= width || y >= pane->localBounds.bottom)
                continue;
            const uint32_t c = pixels[static_cast<size_t>(y * width + x)];
            look.glyphInk += ((c >> 16) & 0xFF) < 64 && ((c >> 8) & 0xFF) < 64 && (c & 0xFF) < 64 ? 1 : 0;
        }
    const V_Object3D* ground = PlantListGetGroundObject();
    for (int32_t i = 0; i < doc->GetRoot()->ChildCount(); ++i) {
        const V_Object3D* o = doc->GetRoot()->Child(i);
        if (o == ground)
            continue;
        const V_Box16& b = o->worldBox;
        const V_Vector3 lo = pane->planView->MapPoint(
            kMapWorldToView, V_Vector3{IntToFixed(b.min[0]), IntToFixed(b.min[1]), IntToFixed(b.min[2])});
        const V_Vector3 hi = pane->planView->MapPoint(
            kMapWorldToView, V_Vector3{IntToFixed(b.max[0]), IntToFixed(b.max[1]), IntToFixed(b.max[2])});
        const plat::Point a = pane->WorldToScreen(V_Point2{lo.x, lo.y}, 1);
        const plat::Point c = pane->WorldToScreen(V_Point2{hi.x, hi.y}, 1);
        look.objectsShown += std::min(a.x, c.x) < look.shown.right && std::max(a.x, c.x) >= look.shown.left &&
                                     std::min(a.y, c.y) < look.shown.bottom && std::max(a.y, c.y) >= look.shown.top
                                 ? 1
                                 : 0;
    }
    look.middle = pane->ScreenToWorld(
        plat::Point{(look.shown.left + look.shown.right) / 2, (look.shown.top + look.shown.bottom) / 2}, 1);
    return look;
}

bool Inside(const plat::Point& p, const plat::Rect& r, int32_t inset)
{
    return p.x >= r.left + inset && p.x < r.right - inset && p.y >= r.top + inset && p.y < r.bottom - inset;
}

// The walker's glyph drawn inside the part shown.
void ExpectWalkerShown(const TopViewLook& look)
{
    EXPECT_TRUE(Inside(look.walker, look.shown, 8))
        << "the walker's glyph at " << look.walker.x << "," << look.walker.y << " of a view " << look.shown.right
        << " by " << look.shown.bottom;
    EXPECT_GT(look.glyphInk, 20) << "no glyph drawn where the walker stands";
}

V_DesignPane* TopViewOf(V_DesignDocument* doc)
{
    for (int32_t i = 0; i < doc->WindowCount(); ++i)
        if (auto* plan = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i));
            plan != nullptr && plan->planView->GetViewKind() == kViewTop)
            return plan->Pane();
    return nullptr;
}

class GardenRoadTest : public SampleGardenTest {
protected:
    void SetUp() override
    {
        StartWithSample("yd_road_", "garden.rur", "GARDEN.RUR");
    }

    // The Top View of the frame's garden drawn, and where the walker and the garden fall in
    // it; the document and the pane through `doc` and `pane` (null when there is none).
    TopViewLook ShownTopView(V_DocFrame* frame, V_DesignDocument*& doc, V_DesignPane*& pane)
    {
        auto* design = dynamic_cast<V_DesignDocWindow*>(frame);
        doc = design != nullptr ? dynamic_cast<V_DesignDocument*>(design->Model()) : nullptr;
        pane = doc != nullptr ? TopViewOf(doc) : nullptr;
        if (pane == nullptr)
            return {};
        pane->Draw(kUpdateFull);
        Run();
        const TopViewLook look = LookAt(doc, pane, GrabPane(pane));
        ExpectWalkerShown(look);
        return look;
    }

};

TEST_F(GardenRoadTest, AnObjectDraggedInThePlanWindowMovesAndUndoGivesBothWindowsBackTheirPixels)
{
    V_DesignDocument* doc = OpenCopy();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->IsModified(), 0);

    // The placed windows: a Top plan window and the Walk View.
    V_DesignWindow* plan = nullptr;
    V_Controller* walk = nullptr;
    for (int32_t i = 0; i < doc->WindowCount(); ++i) {
        if (auto* p = dynamic_cast<V_DesignWindow*>(doc->WindowAt(i)); p != nullptr)
            plan = p;
        else if (doc->WindowAt(i)->GetKind() == kKindWalkWindow)
            walk = doc->WindowAt(i);
    }
    ASSERT_EQ(doc->WindowCount(), 2);
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(plan->planView->GetViewKind(), kViewTop);
    V_DesignPane* pane = plan->Pane();
    V_Pane* planWindow = pane;
    V_Window* walkSystemWindow = walk->GetWindow(kKindWalkWindow);
    ASSERT_NE(walkSystemWindow, nullptr);
    V_Pane* walkWindow = nullptr;
    for (int32_t i = 0; i < walkSystemWindow->PaneCount(); ++i)
        if (auto* p = dynamic_cast<V_WalkPane*>(walkSystemWindow->PaneAt(i)); p != nullptr)
            walkWindow = p;
    ASSERT_NE(walkWindow, nullptr);
    pane->Draw(kUpdateFull);
    Run();
    EXPECT_GT(Inked(GrabPane(planWindow)), 1000);
    EXPECT_GT(Inked(GrabPane(walkWindow)), 1000);

    // The observer moves from the garden's edge, where it opens, to the origin among the
    // beds, its eye a little up; the plan window looks at where it stands, and the Walk View
    // draws afresh from there.
    Fixed position[3] = {};
    Fixed angles[3] = {};
    doc->GetObserverPose(position, angles);
    position[0] = position[1] = 0;
    position[2] = IntToFixed(30);
    doc->MoveObserverEverywhere(position, angles);
    doc->Notify(nullptr, kNotifyRefresh, kCodeWorldObjects, 0);
    {
        const double zoom = FixedToDouble(pane->GetZoomFixed());
        const V_Point2 topLeft{position[0] - DoubleToFixed(pane->localBounds.right / 2 / zoom),
                               position[1] + DoubleToFixed(pane->localBounds.bottom / 2 / zoom)};
        const plat::Point s = pane->WorldToScroll(topLeft);
        pane->ScrollTo(s.x, -s.y, kUpdateScrolled);
        Run();
    }
    // An object whose outline lies well inside the plan pane.
    V_ListRows* layers = doc->GetLayers();
    ASSERT_GE(layers->Count(), 2);
    // Beds, paths, walls or buildings, drawn in the present view.
    const V_Layer* ground = LayerAt(layers, 0);
    const V_Layer* plants = LayerAt(layers, layers->Count() - 1);
    V_GardenObject* object = nullptr;
    plat::Point at{};
    const PlanPoint origin = pane->planView->GetOrigin();
    const Pixels planShown = GrabPane(planWindow);
    const Pixels walkBefore = GrabPane(walkWindow);
    for (int32_t i = 0; i < doc->GetRoot()->ChildCount() && object == nullptr; ++i) {
        auto* o = dynamic_cast<V_GardenObject*>(doc->GetRoot()->Child(i));
        const V_PlanOutline* outline = o != nullptr ? o->GetPlanOutline(pane->planView->GetIndex()) : nullptr;
        if (o == nullptr || o->GetLayer() == ground || o->GetLayer() == plants || outline == nullptr || o->IsGroup() ||
            outline->updateState != 0 || pane->planView->IntersectsWorldRect(outline->worldBox) == 0)
            continue;
        const plat::Point c{outline->centre.x - origin.x, outline->centre.y - origin.y};
        if (c.x <= 40 || c.y <= 40 || c.x >= pane->localBounds.right - 80 || c.y >= pane->localBounds.bottom - 40)
            continue;
        object = o;
        at = c;
    }
    ASSERT_NE(object, nullptr) << "no object in the plan window";
    const V_Box16 home = object->worldBox;
    auto worldBytes = [&] {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(doc->GetRoot()->SerializeWorld(out), 0);
        return scene_test::Contents(out);
    };
    const scene_test::Bytes worldBefore = worldBytes();
    auto placeOf = [&] {
        for (int32_t i = 0; i < doc->GetRoot()->ChildCount(); ++i)
            if (doc->GetRoot()->Child(i) == object)
                return i;
        return -1;
    };
    const int32_t placeBefore = placeOf();

    plat::test::MouseMoveTo(At(pane, at.x, at.y));
    plat::test::MouseDown(At(pane, at.x, at.y));
    Run();
    plat::test::MouseMoveTo(At(pane, at.x + 20, at.y + 5));
    Run();
    plat::test::MouseMoveTo(At(pane, at.x + 40, at.y + 10));
    Run();
    plat::test::MouseUp(At(pane, at.x + 40, at.y + 10));
    Run();
    EXPECT_NE(object->worldBox, home);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoObjects);
    EXPECT_NE(doc->IsModified(), 0);
    const Pixels planMoved = GrabPane(planWindow);
    EXPECT_NE(planMoved, planShown);

    // Undo: the object back where it was, both windows as they were (the selection is let go
    // first, since its look is not part of the first picture).
    EXPECT_EQ(pane->DoCommand(FourCC("UNDO"), 0), 1);
    Run();
    EXPECT_EQ(object->worldBox, home);
    pane->ClearSelection();
    pane->Draw(kUpdateFull);
    Run();
    EXPECT_TRUE(GrabPane(planWindow) == planShown);
    EXPECT_TRUE(worldBytes() == worldBefore);
    EXPECT_EQ(placeOf(), placeBefore);
    EXPECT_TRUE(GrabPane(walkWindow) == walkBefore);
}

// The ground a new garden is given belongs to the empty garden: it leaves the front
// document unmodified, so closing an untouched new garden asks nothing.
TEST_F(GardenRoadTest, ANewGardensGroundLeavesTheFrontDocumentUnmodified)
{
    design = NewObject<V_DesignDocWindow>();
    ASSERT_EQ(design->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    design->RestoreParkedPosition();
    Run();
    ASSERT_EQ(GetActiveDocFrame(), design);
    V_SceneDocument* doc = design->Model();
    ASSERT_NE(doc, nullptr);
    doc->SetModified(1);
    V_BoxRecord record;
    record.root = doc->GetRoot();
    record.scene = doc->GetScene();
    ASSERT_NE(CreateGroundPlane(record), nullptr);
    EXPECT_EQ(doc->IsModified(), 0);
}

}  // namespace

namespace {

size_t Colours(const Pixels& pixels) { return std::set<uint32_t>(pixels.begin(), pixels.end()).size(); }

// The Walk View of a garden whose layout places the tools palette: in front, it puts its
// tool column there in place of the plan window's parts, and the column draws: the lettered
// cube as the orientation pane draws it alone, and the mode buttons. The plan window in
// front takes the palette back.
// The Walk View's column has the document's colour button, reporting to the Walk View:
// the colour it sends goes onto the world.
TEST_F(GardenRoadTest, TheWalkViewsColourButtonColoursTheWorld)
{
    V_DesignDocument* doc = OpenCopy();
    ASSERT_NE(doc, nullptr);
    auto* walk = dynamic_cast<V_WalkWindow*>(doc->FindView(kKindWalkWindow));
    ASSERT_NE(walk, nullptr);
    walk->GetWindow(kKindWalkWindow)->Activate();
    Run();
    auto* button = dynamic_cast<V_ColorBarButton*>(walk->colorButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->owner, walk);
    ASSERT_NE(button->palette, nullptr) << "the palette of the document's object defaults";
    ASSERT_NE(walk->world, nullptr);
    const RGB48 colour{0x1100, 0x8800, 0x3300};
    RGB48 before{};
    before = walk->world->outsideColor;  // the root answers black through GetColor
    ASSERT_NE(before, colour);
    gEditPartMakers.setButtonColour(button, colour);
    EXPECT_EQ(button->DoCommand(static_cast<int32_t>(kCommandColour), 0), 1);
    RGB48 after{};
    after = walk->world->outsideColor;
    EXPECT_EQ(after, colour);
    EXPECT_NE(doc->IsModified(), 0);
}

TEST_F(GardenRoadTest, TheWalkViewsToolColumnDrawsInTheToolsPalette)
{
    V_DesignDocument* doc = OpenCopy();
    ASSERT_NE(doc, nullptr);
    auto* walk = dynamic_cast<V_WalkWindow*>(doc->FindView(kKindWalkWindow));
    ASSERT_NE(walk, nullptr);
    V_Controller* plan = doc->FindView(kKindDesignWindow);
    ASSERT_NE(plan, nullptr);
    // As the placement of code 8 opens it.
    doc->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, gFixedOne, nullptr, kKindStartWindowA);
    V_Window* palette = doc->GetPaletteWindow(kKindStartWindowA);
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(plat::IsWindowVisible(palette->GetHwnd()));

    // The cube an orientation pane of the size draws alone in a window for the angles.
    const auto cubeAlone = [this](int32_t width, int32_t height, int32_t rollAndPitch, int32_t yaw) {
        auto* window = NewObject<V_Window>();
        window->Create(plat::Rect{300, 200, 300 + width, 200 + height}, "Cube", 10, 10, 1000, 1000, 0, 0,
                       kWindowCaption | kWindowSysMenu | kWindowFloating, kCloseHide);
        EXPECT_EQ(design->AddWindow(window), 0);
        window->Show();
        auto* alone = NewObject<V_OrientationPane>();
        alone->Init(0);
        EXPECT_EQ(window->AddPane(alone), 0);
        alone->ShowAngles(rollAndPitch, yaw);
        Run();
        Pixels out = GrabPane(alone);
        (void)window->RemovePane(alone);
        alone->Destroy();
        (void)design->RemoveWindow(window);
        window->Destroy();
        Run();
        return out;
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        walk->GetWindow(kKindWalkWindow)->Activate();
        Run();
        ASSERT_EQ(doc->GetActiveView(), walk);
        for (int32_t i = 0; i < palette->PaneCount(); ++i) {
            const V_Pane* p = palette->PaneAt(i);
            EXPECT_TRUE(p == walk->popupPane || p == walk->colorButton || p == walk->orientationPane ||
                        p == walk->placeholderPane)
                << "another window's part is laid over the column";
        }
        for (V_Pane* part : {static_cast<V_Pane*>(walk->popupPane), static_cast<V_Pane*>(walk->orientationPane),
                             static_cast<V_Pane*>(walk->placeholderPane)})
            EXPECT_EQ(part->GetWindow(), palette);

        const plat::Rect& place = walk->orientationPane->frameRect;
        const Pixels cube = GrabPane(walk->orientationPane);
        ASSERT_EQ(cube.size(), static_cast<size_t>((place.right - place.left) * (place.bottom - place.top)));
        EXPECT_GE(Colours(cube), 2u) << "no cube drawn";
        const V_SceneObserver* observer = walk->observer;
        ASSERT_NE(observer, nullptr);
        EXPECT_TRUE(cube == cubeAlone(place.right - place.left, place.bottom - place.top,
                                      PackRollPitch(observer->roll, observer->pitch), observer->yaw))
            << "the cube in the palette is not the one the pane draws alone";
        const Pixels buttons = GrabPane(walk->popupPane);
        EXPECT_GT(walk->popupPane->frameRect.bottom, walk->popupPane->frameRect.top);
        EXPECT_GE(Colours(buttons), 3u) << "the mode buttons are not drawn";
        EXPECT_LT(std::count(buttons.begin(), buttons.end(), 0xFFFFFFu), static_cast<long>(buttons.size()) / 2);

        plan->GetWindow(kKindDesignWindow)->Activate();
        Run();
        ASSERT_EQ(doc->GetActiveView(), plan);
        // The pop-up pane is a part both windows share; the cube and placeholder are not.
        EXPECT_EQ(walk->orientationPane->GetWindow(), nullptr);
        EXPECT_EQ(walk->placeholderPane->GetWindow(), nullptr);
    }
}

}  // namespace

namespace {

// A design whose layout names the tools palette shows it as it opens, with the tool column
// of the Walk View in front drawn in it: the inert placeholder, above the cube, shows the
// panes' background where the plan windows' colour button stand-in would have pushed it
// out of the column.
TEST_F(GardenRoadTest, ALayoutNamingTheToolsPaletteOpensItWithTheColumnDrawn)
{
    V_DesignDocument* doc = OpenCopy();
    ASSERT_NE(doc, nullptr);
    V_PrefWindows* section = doc->GetPreferences()->Windows();
    std::vector<V_Placement> read;
    for (int32_t i = 0; i < section->placements->Count(); ++i)
        read.push_back(section->placements->Item(i));
    section->ClearPlacements();
    // The palette placed left of the sample's windows, in the column its layout leaves free
    // of them.
    plat::Rect client{};
    design->GetClientScreenRect(client);
    section->AddPlacement(plat::Rect{client.left + 16, client.top + 40, client.left + 91, client.top + 360}, gFixedOne, 8);
    // The Walk View first, so that it opens in front.
    for (int16_t code : {int16_t{12}, int16_t{7}, int16_t{1}})
        for (const V_Placement& p : read)
            if (p.code == code)
                section->AddPlacement(p.rect, p.zoom, p.code);
    (void)doc->OnState(7);
    // The sample opened with its palette (its layout names none, and the Walk View opens
    // it): the layout under test makes it anew.
    doc->DestroyPaletteWindows();
    Run();
    (void)doc->OnState(1);
    Run();
    auto* walk = dynamic_cast<V_WalkWindow*>(doc->FindView(kKindWalkWindow));
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(doc->GetActiveView(), walk);
    V_Window* palette = doc->GetPaletteWindow(kKindStartWindowA);
    ASSERT_TRUE(plat::IsWindowVisible(palette->GetHwnd()));
    ASSERT_EQ(walk->placeholderPane->GetWindow(), palette);
    // The placeholder fills the column from its top down to the cube, on the panes' grey.
    const plat::Rect& blank = walk->placeholderPane->frameRect;
    EXPECT_EQ(blank.top, 0);
    EXPECT_EQ(blank.bottom, walk->orientationPane->frameRect.top);
    EXPECT_GT(blank.bottom - blank.top, 100);
    const Pixels shown = GrabPane(walk->placeholderPane);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), plat::GetSysColor(plat::COLOR_APPWORKSPACE) & 0xFFFFFFu),
              static_cast<long>(shown.size()));
    EXPECT_GE(Colours(GrabPane(walk->orientationPane)), 2u);
}

}  // namespace

namespace {


// File > New, as the program makes it: the Top View opens with the walker's glyph inside
// it, and the world point at its middle (where a drop there lands) lies ahead of the walker
// along his heading, within an easy walk and in front of his eye.
TEST_F(GardenRoadTest, ANewGardensTopViewShowsTheWalkerAFewStepsBeforeItsMiddle)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    Run();
    ASSERT_EQ(gDocumentList->Count(), 1);
    V_DesignDocument* doc = nullptr;
    V_DesignPane* pane = nullptr;
    const TopViewLook look = ShownTopView(gDocumentList->Item(0), doc, pane);
    ASSERT_NE(pane, nullptr);

    Fixed position[3] = {};
    Fixed angles[3] = {};
    doc->GetObserverPose(position, angles);
    const double metres = doc->GetRoot()->UnitSizeMetres();
    const double dx = FixedToDouble(look.middle.x - position[0]) * metres;
    const double dy = FixedToDouble(look.middle.y - position[1]) * metres;
    // Heading 0, level: he looks along +y.
    EXPECT_EQ(angles[0], 0);
    EXPECT_EQ(angles[1], 0);
    EXPECT_EQ(angles[2], 0);
    EXPECT_GT(dy, 2.0) << "the middle is not ahead of the walker";
    EXPECT_LT(std::hypot(dx, dy), 100 * 0.3048) << "the middle is further than 100 ft from the walker";
    EXPECT_LT(std::abs(dx), dy / 10) << "the middle is off to the side of his heading";
    // He stands on the ground at eye height, and the home point is the view's middle.
    const V_Object3D* ground = PlantListGetGroundObject();
    ASSERT_NE(ground, nullptr);
    const double eye = (FixedToDouble(position[2]) - ground->worldBox.max[2]) * metres;
    EXPECT_GT(eye, 1.5);
    EXPECT_LT(eye, 1.7);
    const int32_t* home = doc->GetPreferences()->Defaults()->home;
    EXPECT_NEAR(FixedToDouble(home[0]), FixedToDouble(look.middle.x), 1.0 / FixedToDouble(pane->GetZoomFixed()));
    EXPECT_NEAR(FixedToDouble(home[1]), FixedToDouble(look.middle.y), 1.0 / FixedToDouble(pane->GetZoomFixed()));
}

// The samples, and a garden whose walker stands far south of its beds (as a new garden of
// an older version placed him), open with the walker's glyph and the garden both in the Top
// View (zoomed out for the far one); a garden whose home point shows both keeps the view
// and the zoom it was saved with.
TEST_F(GardenRoadTest, AReopenedGardensTopViewShowsTheWalkerAndTheGarden)
{
    const fs::path samples = fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples";
    // A copy of the sample with its walker and home point at (x, y) ("moved": by (x, y)).
    const auto moved = [this](const char* name, bool by, int32_t x, int32_t y) {
        const fs::path out = folder / name;
        std::ifstream in(copy, std::ios::binary);
        const scene_test::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto* doc = NewObject<V_DesignDocument>();
        EXPECT_EQ(doc->Init(nullptr), 0);
        scene_test::ReadStream s(bytes);
        EXPECT_EQ(doc->Serialize(s), 0);
        Fixed position[3] = {};
        Fixed angles[3] = {};
        doc->GetObserverPose(position, angles);
        position[0] = (by ? position[0] : 0) + IntToFixed(x);
        position[1] = (by ? position[1] : 0) + IntToFixed(y);
        doc->SetObserverPose(position, angles);
        int32_t* home = doc->GetPreferences()->Defaults()->home;
        home[0] = position[0];
        home[1] = position[1];
        V_Stream written(kStreamWriting);
        EXPECT_EQ(doc->Serialize(written), 0);
        const scene_test::Bytes data = scene_test::Contents(written);
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        doc->Destroy();
        return out;
    };
    enum class Zoom { Any, Kept, Out };
    struct Case {
        const char* what;
        fs::path file;
        Zoom zoom;
    } cases[] = {
        {"garden.rur", samples / "garden.rur", Zoom::Any},
        {"planted.rur", samples / "planted.rur", Zoom::Any},
        {"walker 600 ft south of the garden", moved("FAR.RUR", true, 0, -7200), Zoom::Out},
        {"walker and home among the beds", moved("AMONG.RUR", false, 0, 0), Zoom::Kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* file = NewObject<V_FileStream>();
        ASSERT_EQ(file->InitFromPath(c.file.string()), 0);
        design = NewObject<V_DesignDocWindow>();
        ASSERT_EQ(design->Init(kStartNamedFile, file, kFrameWithWindow), 1);
        design->RestoreParkedPosition();
        Run();
        V_DesignDocument* doc = nullptr;
        V_DesignPane* pane = nullptr;
        const TopViewLook look = ShownTopView(design, doc, pane);
        ASSERT_NE(pane, nullptr);
        EXPECT_GE(look.objectsShown, 3) << "the view shows too little of the garden";
        const double saved = 0.5;  // the samples' Top View zoom
        if (c.zoom == Zoom::Out) {
            EXPECT_LT(pane->GetMagnification(), saved);
        }
        if (c.zoom == Zoom::Kept) {
            EXPECT_EQ(pane->GetMagnification(), saved);
            const int32_t* home = doc->GetPreferences()->Defaults()->home;
            EXPECT_NEAR(FixedToDouble(home[0]), FixedToDouble(look.middle.x), 1 / saved);
            EXPECT_NEAR(FixedToDouble(home[1]), FixedToDouble(look.middle.y), 1 / saved);
        }
        design->Destroy();
        design->Free();
        design = nullptr;
        Run();
    }
}

}  // namespace

