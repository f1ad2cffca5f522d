// The walk's render records: pieces set up and drawn from them look as they would from
// their polygons, and a change made after a frame shows in the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/garden_walk.h"
#include "tools/walk_harness/walk_harness.h"
#include "views/walk_render.h"
#include "raster/projected_vertex.h"
#include "views/walk_stats.h"

namespace {

using namespace walk_test;

// What the drawn-polygon hook was handed, corner by corner.
std::vector<int64_t> gHeard;
void Hear(const V_DrawnPolygon& d)
{
    gHeard.push_back(d.count);
    gHeard.push_back(int64_t{d.fill.red} << 32 | int64_t{d.fill.green} << 16 | d.fill.blue);
    for (int32_t i = 0; i < d.count; ++i) {
        const V_ProjectedVertex& v = d.records[d.indexes != nullptr ? d.indexes[i] : i];
        gHeard.push_back(int64_t{v.x} << 48 | int64_t{static_cast<uint16_t>(v.y)} << 32 |
                         int64_t{static_cast<uint16_t>(v.depth)} << 16 | static_cast<uint16_t>(v.lateral));
        gHeard.push_back(int64_t{v.reciprocal} << 16 | static_cast<uint16_t>(v.height));
    }
}

class WalkRenderRecordTest : public WalkGardenFixture {
protected:
    void SetUp() override { Open(160, 120, 60); }
    // The garden first: its objects hold the textures made here.
    void TearDown() override
    {
        WalkGardenFixture::TearDown();
        if (textures_ != nullptr) {
            while (textures_->Count() > 0)
                textures_->Item(textures_->Count() - 1)->Delete();
            textures_->Destroy();
            textures_ = nullptr;
        }
    }

    // A texture of red and blue squares, drawn at full light.
    V_Texture* Checked()
    {
        if (textures_ == nullptr) {
            textures_ = NewObject<V_TextureList>();
            if (textures_ == nullptr || textures_->InitList() != 0)
                return nullptr;
        }
        V_Texture* t = walk_harness::MakePicturedTexture(textures_, "Checked", 8, 8, [](int32_t x, int32_t y) {
            return ((x ^ y) & 2) != 0 ? 0xE01010u : 0x1010E0u;
        });
        if (t != nullptr)
            t->shaded = 0;
        return t;
    }

    void Pose(int32_t i, int32_t poses)
    {
        const walk_harness::PathPose p = walk_harness::GardenPathPose(i, poses);
        observer->SetPosition(p.x, p.y, p.z);
        observer->SetAngles(0, 0, p.yaw);
    }

    // A fresh frame (nothing kept from the last), with or without the records.
    std::vector<uint8_t> Draw(bool records, V_WalkFrameStats* stats = nullptr)
    {
        gWalkUsesRenderRecords = records;
        gWalkFrameStats = stats;
        NextStamp(garden.Scene()->frameStamp);
        harness.Draw(*observer);
        gWalkFrameStats = nullptr;
        gWalkUsesRenderRecords = true;
        return harness.RawRows();
    }

    // The object whose single piece the last frame set up from its record and that shows
    // the most of itself (its screen box within the view's), or null; `bestArea` that area.
    V_Object3D* LargestFromRecord(int64_t& bestArea) const
    {
        V_Object3D* best = nullptr;
        bestArea = 0;
        std::vector<V_Object3D*> open{garden.Scene()->root};
        while (!open.empty()) {
            V_Object3D* o = open.back();
            open.pop_back();
            for (int32_t i = 0; i < o->ChildCount(); ++i)
                open.push_back(o->Child(i));
            if (o->PieceCount() != 1)
                continue;
            const V_Piece& p = *o->PieceAt(0);
            if (p.visible == 0 || (p.renderState & V_Piece::kSetUpFromRecord) == 0 || p.outsideShown == 0)
                continue;
            const int64_t w = std::min(p.screenMax[0], 80) - std::max(p.screenMin[0], -80);
            const int64_t h = std::min(p.screenMax[2], 60) - std::max(p.screenMin[2], -60);
            const int64_t area = w > 0 && h > 0 ? w * h : 0;
            if (area > bestArea) {
                best = o;
                bestArea = area;
            }
        }
        return best;
    }

private:
    V_TextureList* textures_ = nullptr;
};

// Along the path, in the reference garden (a textured lawn, cards turning to the eye,
// doors and windows, which the records cannot cover or leave to the polygons) and in a
// garden of plain plants on beds, the frames are the same with the records and without.
TEST_F(WalkRenderRecordTest, RenderRecordsDrawWhatThePolygonsWould)
{
    struct Case {
        const char* what;
        int32_t plants;
    };
    const Case cases[] = {{"the reference garden", 0}, {"plants on beds", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen(160, 120, c.plants);
        if (HasFatalFailure())
            return;
        constexpr int32_t kPoses = 12;
        int64_t fromRecord = 0;
        int64_t fromListed = 0;
        int64_t shown = 0;
        for (int32_t i = 0; i < kPoses; ++i) {
            Pose(i, kPoses);
            const BothWays both = DrawBothWays(
                gWalkUsesRenderRecords, garden.Scene()->frameStamp, [&] { harness.Draw(*observer); },
                [&] { return harness.RawRows(); });
            EXPECT_TRUE(both.rows[0] == both.rows[1]) << "pose " << i;
            EXPECT_EQ(both.stats[0].piecesShown, both.stats[1].piecesShown) << "pose " << i;
            EXPECT_EQ(both.stats[0].rasterCalls, both.stats[1].rasterCalls) << "pose " << i;
            EXPECT_EQ(both.stats[0].piecesFromRecord, 0) << "pose " << i;
            EXPECT_EQ(both.stats[0].piecesFromListed, 0) << "pose " << i;
            EXPECT_LE(both.stats[1].piecesFromListed, both.stats[1].piecesFromRecord) << "pose " << i;
            fromRecord += both.stats[1].piecesFromRecord;
            fromListed += both.stats[1].piecesFromListed;
            shown += both.stats[1].piecesShown;
            // Drawn again with the lists kept, the records' set-up is drawn as it stands.
            harness.Draw(*observer);
            EXPECT_TRUE(harness.RawRows() == both.rows[0]) << "pose " << i << ", repeated";
        }
        EXPECT_GT(fromRecord, shown / 2) << "the records served few of the pieces shown";
        // Most of what the records set up is drawn from the lists' copies of them.
        EXPECT_GT(fromListed, fromRecord / 2) << "the lists drew few of the plain pieces";
        if (c.plants == 0) {
            EXPECT_LT(fromRecord, shown) << "every piece had a record";
        }
    }
}

// A change to what a record copies, made after a frame that used it, shows in the next
// frame exactly as the polygons draw it: a record that was not made again would draw
// the piece as it was.
TEST_F(WalkRenderRecordTest, AChangeAfterAFrameShowsInTheNext)
{
    struct Case {
        const char* what;
        std::function<void(V_Object3D&)> change;
    };
    const Case cases[] = {
        {"the object's colour", [](V_Object3D& o) { o.SetColor(RGB48{0xFFFF, 0x1000, 0x1000}, o.colorWord, kSideBoth); }},
        {"its faces' surfaces made and coloured",
         [](V_Object3D& o) {
             for (int32_t f = 0; f < o.FaceCount(); ++f) {
                 if (V_Surface* s = o.GetSurface(f); s != nullptr)
                     s->SetSideColor(RGB48{0x1000, 0x1000, 0xFFFF}, s->colorWord, kSideBoth);
             }
         }},
        {"turned about its centre",
         [](V_Object3D& o) {
             const Fixed cx = IntToFixed((o.worldBox.min[0] + o.worldBox.max[0]) / 2);
             const Fixed cy = IntToFixed((o.worldBox.min[1] + o.worldBox.max[1]) / 2);
             o.RotateAbout(0, 0, DoubleToFixed(0.5), cx, cy, 0);
         }},
        {"moved", [](V_Object3D& o) { o.Translate(IntToFixed(60), IntToFixed(-40), 0); }},
        // A colour of its own makes every face one the face renderer draws: the piece can
        // have no record, and is drawn from its polygons.
        {"a colour of its own", [](V_Object3D& o) { o.SetColor(RGB48{0x2000, 0xC000, 0x2000}, 0x0123, kSideBoth); }},
        // A texture leaves the record as it was: a piece drawn plain from its list's copy of
        // the record in the frame before must now be drawn textured.
        {"a texture on its outside",
         [this](V_Object3D& o) {
             V_Texture* t = Checked();
             ASSERT_NE(t, nullptr);
             o.ApplyTexture(t, kSideOutside);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen(160, 120, 400);
        if (HasFatalFailure())
            return;
        // The pose of the path that shows most of a piece drawn from its record.
        int32_t bestPose = -1;
        int64_t bestArea = 0;
        for (int32_t i = 0; i < 12; ++i) {
            Pose(i, 12);
            (void)Draw(true);
            int64_t area = 0;
            if (LargestFromRecord(area) != nullptr && area > bestArea) {
                bestArea = area;
                bestPose = i;
            }
        }
        ASSERT_GE(bestPose, 0) << "no piece was drawn from its record";
        Pose(bestPose, 12);
        const std::vector<uint8_t> before = Draw(true);
        int64_t area = 0;
        V_Object3D* o = LargestFromRecord(area);
        ASSERT_NE(o, nullptr);
        c.change(*o);
        V_WalkFrameStats stats;
        const std::vector<uint8_t> withRecords = Draw(true, &stats);
        EXPECT_GT(stats.piecesFromRecord, 0);
        EXPECT_TRUE(withRecords != before) << "the change shows nowhere";
        EXPECT_TRUE(withRecords == Draw(false)) << "a stale record was drawn";
    }
}

// A frame set up from the records leaves plain objects' projected records unwritten; a
// redraw of it through the drawn-polygon hook (the lists kept, nothing set up again) hands
// on the records the polygons' set-up would have written, not those of an earlier pose.
TEST_F(WalkRenderRecordTest, TheDrawnHookHearsWhatThePolygonsGive)
{
    Reopen(160, 120, 400);
    if (HasFatalFailure())
        return;
    int32_t heard = 0;
    for (int32_t i = 1; i < 12; ++i) {
        SCOPED_TRACE(i);
        Pose(i - 1, 12);
        (void)Draw(false);  // every object's records written from the pose before
        Pose(i, 12);
        (void)Draw(true);
        gHeard.clear();
        gWalkDrawnHook = Hear;
        harness.Draw(*observer);
        gWalkDrawnHook = nullptr;
        const std::vector<int64_t> kept = gHeard;
        gHeard.clear();
        gWalkDrawnHook = Hear;
        (void)Draw(false);
        gWalkDrawnHook = nullptr;
        EXPECT_TRUE(kept == gHeard);
        heard += gHeard.empty() ? 0 : 1;
    }
    EXPECT_GT(heard, 6) << "few poses drew anything";
}

}  // namespace
