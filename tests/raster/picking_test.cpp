// Picking: a fake view draws scripted polygons back to front when asked to redraw; the
// records name real scene pieces and features, whose polygon codes decide openings.
#include "raster/picking.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "framework/list_item.h"
#include "plat/region.h"
#include "raster/clip_region.h"
#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/garden_object.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Four garden objects, made and destroyed by the fixture; a test locks one through its
// lock byte, as the design window does.
V_GardenObject* gObjects[4] = {};
V_GardenObject* Obj(int i) { return gObjects[i]; }
void Lock(V_GardenObject* object) { object->lockBits = kLockLocked; }
void UnlockAll()
{
    for (V_GardenObject* object : gObjects)
        object->lockBits = 0;
}

// Four pieces without face polygons and four features with the default colour word of
// new features (0xFFFF), made and destroyed by the fixture.
V_Piece* gPieces[4] = {};
V_Feature* gFeatures[4] = {};
V_Piece* Piece(int i) { return gPieces[i]; }
V_Feature* Feature(int i) { return gFeatures[i]; }

// Gives face `face` of the piece a polygon with that code (a face's polygon code is its
// piece polygon's colour word).
void SetFaceCode(V_Piece* piece, int32_t face, uint16_t code)
{
    V_PiecePolygon* polygon = piece->FindPolygon(face);
    if (polygon == nullptr) {
        polygon = NewObject<V_PiecePolygon>();
        polygon->piece = piece;
        polygon->faceIndex = static_cast<int16_t>(face);
        ASSERT_GE(piece->polygons->AppendItem(polygon), 0);
    }
    polygon->colorWord = code;
}

void ClearFaceCodes()
{
    for (V_Piece* piece : gPieces) {
        for (int32_t i = 0; i < piece->PolygonCount(); ++i)
            piece->Polygon(i)->Destroy();
        (void)piece->polygons->SetCount(0);
    }
}

void ResetFeatureCodes()
{
    for (V_Feature* feature : gFeatures)
        feature->colorWord = 0xFFFF;
}

struct Scripted {
    std::vector<Point2> device;  // clockwise on the screen
    V_PickRecord record;
    bool withRecord = true;
};

struct FakeView {
    std::vector<Scripted> polygons;  // back to front
    std::vector<int32_t> notifications;
    int32_t regionModes = 0;   // OR of the raster modes of the regions made while drawing
    int32_t pickModeSeen = 0;
    bool throughRegion = false;
};
FakeView* gView = nullptr;

void ViewNotify(V_Controller*, void* sender, int32_t value, int32_t code, int32_t extra)
{
    gView->notifications.push_back(code);
    EXPECT_EQ(sender, nullptr);
    EXPECT_EQ(value, kPickNotifyType);
    EXPECT_EQ(extra, 0);
    if (code != kPickNotifyCode)
        return;
    gView->pickModeSeen = gPickMode;
    // The view makes its region afresh for the frame, as the walk view does.
    RegionOwner unbounded(NewUnbounded());
    gView->regionModes |= unbounded->rasterMode;
    RegionOwner frame(gView->throughRegion ? unbounded->FromRect(0, 0, 400, 300) : nullptr);
    V_ClipRegion* region = frame.get() != nullptr ? frame.get() : unbounded.get();
    gView->regionModes |= region->rasterMode;
    for (const Scripted& s : gView->polygons) {
        std::vector<Point2> logical;
        for (const Point2& p : s.device)
            logical.push_back({p.x, -p.y});  // no pane: device = (x, -y)
        region->DrawPolygon(logical, 8, 1, 0, nullptr, nullptr, 1, s.withRecord ? &s.record : nullptr);
    }
}

class PickingTest : public SoftwareTest {
protected:
    void SetUp() override
    {
        SoftwareTest::SetUp();
        gView = &view;
        gControllerNotifyHook = &ViewNotify;
        for (V_Piece*& piece : gPieces) {
            piece = NewObject<V_Piece>();
            ASSERT_EQ(piece->Init(nullptr), 0);
        }
        for (V_Feature*& feature : gFeatures) {
            feature = NewObject<V_Feature>();
            feature->Init();
        }
        ResetFeatureCodes();
        for (V_GardenObject*& object : gObjects) {
            object = NewGardenObject();
            ASSERT_NE(object, nullptr);
            object->Init(nullptr);
        }
    }
    void TearDown() override
    {
        gControllerNotifyHook = nullptr;
        for (V_GardenObject*& object : gObjects) {
            if (object != nullptr)
                object->Destroy();
            object = nullptr;
        }
        for (V_Piece*& piece : gPieces) {
            if (piece != nullptr)
                piece->Destroy();
            piece = nullptr;
        }
        for (V_Feature*& feature : gFeatures) {
            if (feature != nullptr)
                feature->Destroy();
            feature = nullptr;
        }
        gView = nullptr;
        SoftwareTest::TearDown();
    }
    V_PickRecord Pick(int32_t x, int32_t y)
    {
        V_PickRecord out{Obj(3), Piece(3), Feature(3), 77, 77};
        PickAtPoint(nullptr, x, y, out);
        EXPECT_EQ(gPickMode, 0);
        return out;
    }
    FakeView view;
};

plat::Region RegionOf(const std::vector<Point2>& pts)
{
    std::vector<plat::Point> p;
    for (const Point2& q : pts)
        p.push_back({q.x, q.y});
    return plat::Region::FromPolygon(p, plat::FillMode::Winding);
}

}  // namespace

TEST_F(PickingTest, TheLastPolygonUnderThePointWins)
{
    std::mt19937 rng(3);
    for (int scene = 0; scene < 20; ++scene) {
        view.polygons.clear();
        view.throughRegion = scene % 2 == 1;
        for (int i = 0; i < 6; ++i) {
            V_PickRecord rec{Obj(i % 3), Piece(i % 4), nullptr, i, (i % 2) * 2};
            view.polygons.push_back({RandomConvex(rng, 0, 0, 400, 300, 8), rec});
        }
        for (int k = 0; k < 40; ++k) {
            std::uniform_int_distribution<int32_t> xd(0, 399), yd(0, 299);
            const int32_t x = xd(rng), y = yd(rng);
            V_PickRecord expected = kPickNothing;
            for (const Scripted& s : view.polygons)
                if (RegionOf(s.device).Contains({x, y}))
                    expected = s.record;
            // Within a pixel of a polygon's edge the row rule and the region rule may part.
            bool nearEdge = false;
            for (const Scripted& s : view.polygons)
                nearEdge = nearEdge || OutlineDistance({double(x), double(y)}, ToDouble(s.device)) < 1.5;
            const V_PickRecord got = Pick(x, y);
            if (!nearEdge) {
                EXPECT_EQ(got, expected) << "scene " << scene << " at " << x << "," << y;
            }
        }
    }
    // Every region made during the picks was a GDI-mode region, though software drawing
    // was available.
    EXPECT_EQ(view.regionModes, kRasterModeGdi);
    EXPECT_EQ(view.pickModeSeen, 1);
    EXPECT_EQ(view.notifications.back(), kPickNotifyCode);
    RegionOwner after(NewUnbounded());
    EXPECT_EQ(after->rasterMode, kRasterModeSoftware);
}

TEST_F(PickingTest, OpeningsLockedObjectsAndPolygonsWithoutRecords)
{
    const std::vector<Point2> back{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const std::vector<Point2> front{{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    const V_PickRecord backRec{Obj(0), Piece(0), nullptr, 1, 2};
    struct Case {
        const char* name;
        V_PickRecord frontRec;
        bool frontHasRecord;
        std::function<void()> arrange;
        V_PickRecord expected;
    };
    const V_PickRecord face{Obj(1), Piece(1), nullptr, 4, 0};
    const V_PickRecord feature{Obj(1), Piece(1), Feature(1), 4, 2};
    const Case cases[] = {
        {"the front face wins", face, true, [] {}, face},
        {"a face opening (0x0800) shows the one behind", face, true, [] { SetFaceCode(Piece(1), 4, 0x0800); },
         backRec},
        {"the code of the face's own polygon counts", face, true,
         [] {
             SetFaceCode(Piece(1), 3, 0x0800);
             SetFaceCode(Piece(1), 4, 0x1000);
         },
         face},
        {"a face without a piece polygon stays pickable", face, true, [] { SetFaceCode(Piece(1), 5, 0x0800); },
         face},
        {"a feature opening shows the one behind", feature, true, [] { Feature(1)->colorWord = 0x0FFF; }, backRec},
        {"a feature's own code counts, not its face's", feature, true, [] { SetFaceCode(Piece(1), 4, 0x0800); },
         feature},
        {"a translucent feature is picked", feature, true, [] { Feature(1)->colorWord = 0x1000; }, feature},
        {"a locked front object gives nothing", face, true, [] { Lock(Obj(1)); }, kPickNothing},
        {"a locked object behind an opening gives nothing", face, true,
         [] {
             SetFaceCode(Piece(1), 4, 0x0800);
             Lock(Obj(0));
         },
         kPickNothing},
        {"a polygon drawn without a record is nobody's", face, false, [] {}, kPickNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearFaceCodes();
        ResetFeatureCodes();
        UnlockAll();
        c.arrange();
        view.polygons = {{back, backRec, true}, {front, c.frontRec, c.frontHasRecord}};
        EXPECT_EQ(Pick(50, 50), c.expected);
        EXPECT_EQ(Pick(10, 10), (Obj(0)->GetLockFlags() & kLockLocked) != 0 ? kPickNothing : backRec);
        EXPECT_EQ(Pick(150, 150), kPickNothing);
    }
}

TEST_F(PickingTest, RegionBandsDecideAtTheirRows)
{
    // A pick inside a bounded GDI region: the band test uses the region's rows. The point
    // on the first row's y (the largest) is outside; on a later row's y it is tested
    // against the band above that row.
    view.throughRegion = true;
    view.polygons = {{{{0, 0}, {400, 0}, {400, 300}, {0, 300}}, {Obj(2), Piece(2), nullptr, 0, 0}, true}};
    EXPECT_EQ(Pick(10, 300), kPickNothing);
    EXPECT_EQ(Pick(10, 299).object, Obj(2));
    EXPECT_EQ(Pick(10, 0).object, Obj(2));
    EXPECT_EQ(Pick(410, 10), kPickNothing);
}
