// Feature and surface actions (domain 2) through real undo groups on a box whose top face
// carries three features, held by a scene document: its 'ROOT' and 'TXTB' chunks before
// the apply, after it, after the undo and after the redo; then removed features and their
// owner, and refused groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document/surface_actions.h"
#include "document/undo.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tests/document/undo_document.h"
#include "tests/scene/object_io_fixture.h"

using namespace scene_test;
using undo_test::Add;
using undo_test::ExpectUndoRedo;
using undo_test::FirstDifference;

namespace {

// These pointers are borrowed: the document, its surface or an undo group frees what they point
// to. An index into features is a fixed feature number that stays the same when the drawing order
// changes.
struct Top {
    V_GardenSurface* surface = nullptr;
    V_GardenFeature* features[3] = {};
    V_Texture* stone = nullptr;  // both in the document's texture table
    V_Texture* moss = nullptr;
};

struct Case {
    const char* name;
    // Adds actions and targets to an open group but does not apply it. The test applies, reverses
    // and redoes the group afterwards.
    std::function<void(V_UndoGroup&, Top&)> record;
    // False for a group that must apply without error and still leave the bytes as they were, such
    // as moving the first feature further back.
    bool changes = true;
    // Changes made before the edit (textures the sides or the box already have).
    std::function<void(Top&)> prepare = nullptr;
};

// GoogleTest finds this by name lookup and prints the case's name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Takes plain units and gives 16.16 fixed point, so Q(3.5, -2) holds 229376 and -131072.
V_Point2 Q(double x, double y) { return V_Point2{F(x), F(y)}; }

class SurfaceActions : public undo_test::DocumentFixture {
protected:
    // Leaves three features on side 0, numbered 0 to 2 from the first added, with positions (10,
    // -20), (50, -10) and (90, 0).
    void SetUp() override
    {
        DocumentFixture::SetUp();
        RegisterSurfaceActions();
        top.stone = NewTexture("Stone");
        top.moss = NewTexture("Moss");
        box = Box("box", 0, 0, 5, 200, 200, 10);
        top.surface = static_cast<V_GardenSurface*>(box->GetSurface(0));
        for (int i = 0; i < 3; ++i)
            top.features[i] = AddFeature(10.0 + 40 * i, -20.0 + 10 * i);
        // Only feature 1 is given a name here. The name_0_bytes case empties it, so the undo has
        // these four bytes to bring back.
        top.features[1]->SetName(reinterpret_cast<const uint8_t*>("gate"), 4);
    }
    // The surface holds the feature once it is added, so callers keep the returned pointer only to
    // look at it or to name it as a target.
    V_GardenFeature* AddFeature(double x, double y)
    {
        auto* feature = static_cast<V_GardenFeature*>(top.surface->NewFeature());
        feature->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        // The outline has no symmetry, so a result that is mirrored or turned the wrong way cannot
        // give the same points by chance.
        for (const V_Point2& p : {Q(0, 0), Q(-3, 10), Q(8, 18), Q(20, 9), Q(14, -4)})
            EXPECT_GE(points->AppendItem(p), 0);
        feature->MakePolygon(*points, F(x), F(y));
        points->Destroy();
        top.surface->AddFeature(feature, 0);
        return feature;
    }
    // The document's chunks, then each feature's flags and mark (not in the file).
    Bytes World()
    {
        // Each feature adds two bytes after the chunks. With three features on side 0 the last six
        // bytes are flag and mark pairs, so a first difference there means the file data matched.
        Bytes b = undo_test::DocumentChunks(*doc);
        for (int side = 0; side < 3; ++side) {
            for (int32_t i = 0; i < top.surface->FeatureCount(side); ++i) {
                auto* f = static_cast<V_GardenFeature*>(top.surface->FeatureAt(side, i));
                b.push_back(f->GetFlags());
                b.push_back(static_cast<uint8_t>(f->mark));
            }
        }
        return b;
    }

    V_GardenObject* box = nullptr;
    Top top;
};

// A class of its own keeps the parameter away from the plain tests on SurfaceActions. GoogleTest
// builds a new fixture for each case, so no case sees another's edits.
class SurfaceCodes : public SurfaceActions, public testing::WithParamInterface<Case> {};

TEST_P(SurfaceCodes, UndoGivesTheFirstBytesAndRedoTheSecond)
{
    const Case& c = GetParam();
    // This must come before the first World call. In show_hidden, for example, the undo has to
    // return to the flags 3 set here and not to those left by SetUp.
    if (c.prepare)
        c.prepare(top);
    const Bytes before = World();
    V_UndoGroup* g = BeginUndo(kUndoSurfaces);
    c.record(*g, top);
    ExpectUndoRedo(*g, before, [this] { return World(); }, c.changes);
}

// One action of `code` on feature `which` (or on the surface's side for -1), its values
// set by `set` before the target is added (the step is made of clones).
template <class T>
void On(V_UndoGroup& g, Top& t, int32_t code, int which, const std::function<void(T*)>& set = nullptr)
{
    // The set callback runs before this function returns, so a lambda that captures the caller's
    // Top by reference does not outlive it.
    T* a = Add<T>(g, code);
    if (set)
        set(a);
    // A null feature makes the surface itself the target, and the action then works on one or both
    // of its sides.
    g.AddObjectTarget(t.surface, which >= 0 ? t.features[which] : nullptr);
}

// Counts down from 255, so Block(255) runs from 255 to 1 without a zero byte. Data cut short at a
// zero, or shifted by one place, would show in the comparison.
std::vector<uint8_t> Block(int n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    return b;
}

// The number given with each action is its undo code, and one class can serve several codes. Names
// become GoogleTest names, so they must be unique and use only letters, digits and underscores.
const Case kCases[] = {
    {"move", [](V_UndoGroup& g, Top& t) {
         Add<V_FeatureOutlineAction>(g, 1)->SetPoints(Q(0, 0), Q(3.5, -2));
         g.AddObjectTarget(t.surface, t.features[0]);
     }},
    {"insert_after_2", [](V_UndoGroup& g, Top& t) {
         auto* a = Add<V_FeatureOutlineAction>(g, 6);
         // The extra value chooses the outline point that codes 6 to 9 work on, and must be set
         // before the target is added.
         a->SetExtra(2);
         a->SetPoints(Q(0, 0), Q(40, 5));
         g.AddObjectTarget(t.surface, t.features[0]);
     }},
    {"delete_3", [](V_UndoGroup& g, Top& t) {
         Add<V_FeatureOutlineAction>(g, 7)->SetExtra(3);
         g.AddObjectTarget(t.surface, t.features[1]);
     }},
    {"drag_handle", [](V_UndoGroup& g, Top& t) {
         auto* a = Add<V_FeatureOutlineAction>(g, 8);
         a->SetExtra(2);
         a->SetPoints(Q(0, 0), Q(2, 0.5));
         g.AddObjectTarget(t.surface, t.features[1]);
     }},
    {"drag_point", [](V_UndoGroup& g, Top& t) {
         auto* a = Add<V_FeatureOutlineAction>(g, 9);
         a->SetExtra(1);
         a->SetPoints(Q(0, 0), Q(1.25, 2));
         g.AddObjectTarget(t.surface, t.features[2]);
     }},
    {"rotate_rounding", [](V_UndoGroup& g, Top& t) {
         auto* a = Add<V_FeatureRotateAction>(g, 2);
         // The raw value goes where set_angle passes F(0.7). 0x4D2F is 19759, or about 0.3015
         // radians, so the turned coordinates do not fall on whole fixed-point steps and the undo
         // has to bring back the exact originals.
         a->SetParams(0, 0x4D2F);
         a->SetPoints(Q(12, -15), Q(0, 0));
         g.AddObjectTarget(t.surface, t.features[0]);
     }},
    {"set_angle", [](V_UndoGroup& g, Top& t) {
         Add<V_FeatureRotateAction>(g, 20)->SetParams(0, F(0.7));
         g.AddObjectTarget(t.surface, t.features[0]);
     }},
    {"scale_2_3", [](V_UndoGroup& g, Top& t) {
         // The factors differ and the centre is not the origin, so swapped axes or a lost centre
         // would change the result.
         Add<V_FeatureScaleAction>(g, 30)->SetParams(F(2), F(3), Q(15, -10));
         g.AddObjectTarget(t.surface, t.features[0]);
     }},
    {"set_scale", [](V_UndoGroup& g, Top& t) {
         Add<V_FeatureScaleAction>(g, 31)->SetParams(F(0.5), F(1.5), Q(0, 0));
         g.AddObjectTarget(t.surface, t.features[1]);
     }},
    {"feature_colour", [](V_UndoGroup& g, Top& t) {
         On<V_FeatureColorAction>(g, t, 3, 1, [](V_FeatureColorAction* a) { a->SetColor(RGB48{0x1200, 0x3400, 0x5600}, 0); });
     }},
    {"feature_colour_word", [](V_UndoGroup& g, Top& t) { On<V_FeatureColorWordAction>(g, t, 32, 1, [](V_FeatureColorWordAction* a) { a->SetValue(0x0021); }); }},
    // The surface's own sides start without an override: undo must take the flags away.
    {"side_colour_outside", [](V_UndoGroup& g, Top& t) {
         // For a surface the second argument picks the side: 0 is the outside, 2 the inside and 1
         // both. The same numbers choose the side for textures and for features.
         On<V_FeatureColorAction>(g, t, 3, -1, [](V_FeatureColorAction* a) { a->SetColor(RGB48{0x1200, 0x3400, 0x5600}, 0); });
     }},
    {"side_colour_inside", [](V_UndoGroup& g, Top& t) {
         On<V_FeatureColorAction>(g, t, 3, -1, [](V_FeatureColorAction* a) { a->SetColor(RGB48{0x1200, 0x3400, 0x5600}, 2); });
     }},
    {"side_colour_both", [](V_UndoGroup& g, Top& t) {
         On<V_FeatureColorAction>(g, t, 3, -1, [](V_FeatureColorAction* a) { a->SetColor(RGB48{0xFF00, 0, 0x0100}, 1); });
     }},
    {"side_colour_word", [](V_UndoGroup& g, Top& t) { On<V_FeatureColorWordAction>(g, t, 32, -1, [](V_FeatureColorWordAction* a) { a->SetValue(0x0021); }); }},
    {"side_colour_then_word", [](V_UndoGroup& g, Top& t) {
         // Both actions work on the same surface, so the second meets the state the first has
         // left. A single undo of the group must take back both.
         On<V_FeatureColorAction>(g, t, 3, -1, [](V_FeatureColorAction* a) { a->SetColor(RGB48{0x1200, 0x3400, 0x5600}, 2); });
         On<V_FeatureColorWordAction>(g, t, 32, -1, [](V_FeatureColorWordAction* a) { a->SetValue(0x0021); });
     }},
    {"feature_texture", [](V_UndoGroup& g, Top& t) {
         On<V_FeatureTextureAction>(g, t, 49, 2, [&t](V_FeatureTextureAction* a) { a->SetTexture(t.stone, 0); });
     }},
    {"side_texture", [](V_UndoGroup& g, Top& t) {
         On<V_FeatureTextureAction>(g, t, 49, -1, [&t](V_FeatureTextureAction* a) { a->SetTexture(t.stone, 2); });
     }},
    // Both sides hold different textures: the undo must give each side its own back.
    {"side_texture_both_over_different_sides", [](V_UndoGroup& g, Top& t) {
         On<V_FeatureTextureAction>(g, t, 49, -1, [&t](V_FeatureTextureAction* a) { a->SetTexture(t.stone, 1); });
     }, true, [](Top& t) {
         // Stone is outside and moss inside before the edit, which then asks for stone on both.
         // The inside goes from moss to stone, so one remembered texture would not be enough to
         // restore the two sides.
         t.surface->SetSideTexture(t.stone, 0);
         t.surface->SetSideTexture(t.moss, 2);
     }},
    // The side shows the box's texture without an override of its own: the undo takes the
    // override away instead of storing the box's texture as one.
    {"side_texture_over_the_objects", [](V_UndoGroup& g, Top& t) {
         On<V_FeatureTextureAction>(g, t, 49, -1, [&t](V_FeatureTextureAction* a) { a->SetTexture(t.moss, 0); });
     }, true, [](Top& t) { static_cast<V_Object3D*>(t.surface->owner)->ApplyTexture(t.stone, 1); }},
    {"order_up_clamped", [](V_UndoGroup& g, Top& t) { On<V_FeatureOrderAction>(g, t, 33, 1, [](V_FeatureOrderAction* a) { a->SetDelta(5); }); }},
    {"order_down_clamped", [](V_UndoGroup& g, Top& t) { On<V_FeatureOrderAction>(g, t, 33, 1, [](V_FeatureOrderAction* a) { a->SetDelta(-5); }); }},
    {"order_first_back", [](V_UndoGroup& g, Top& t) { On<V_FeatureOrderAction>(g, t, 33, 0, [](V_FeatureOrderAction* a) { a->SetDelta(-1); }); }, false},
    {"to_inside", [](V_UndoGroup& g, Top& t) { On<V_FeatureSideAction>(g, t, 34, 1, [](V_FeatureSideAction* a) { a->SetValue(2); }); }},
    {"remove", [](V_UndoGroup& g, Top& t) { On<V_AddFeatureAction>(g, t, 5, 1); }},
    {"hide", [](V_UndoGroup& g, Top& t) { On<V_FeatureFlagsAction>(g, t, 15, 0); }},
    {"lock", [](V_UndoGroup& g, Top& t) { On<V_FeatureFlagsAction>(g, t, 41, 2); }},
    {"show_hidden", [](V_UndoGroup& g, Top& t) { On<V_FeatureFlagsAction>(g, t, 26, 0); }, true,
     [](Top& t) { t.features[0]->SetFlags(3); }},
    {"unlock", [](V_UndoGroup& g, Top& t) { On<V_FeatureFlagsAction>(g, t, 42, 1); }, true,
     [](Top& t) { t.features[1]->SetFlags(1); }},
    {"unmark", [](V_UndoGroup& g, Top& t) { On<V_FeatureFlagsAction>(g, t, 46, 2); }, true,
     [](Top& t) { t.features[2]->SetMarked(1); }},
    // A new feature added on the inside; after the redo the surface holds it and frees it.
    {"add_new_feature", [](V_UndoGroup& g, Top& t) {
         // The new feature is not in the surface's list yet, so the bytes taken before the edit do
         // not include it. It joins the list when the action is applied.
         auto* feature = static_cast<V_GardenFeature*>(t.surface->NewFeature());
         feature->Init();
         auto* points = NewObject<V_TypedArray<V_Point2>>();
         EXPECT_EQ(points->InitItems(0, 4), 0);
         for (const V_Point2& p : {Q(0, 0), Q(0, 6), Q(6, 6), Q(6, 0)})
             EXPECT_GE(points->AppendItem(p), 0);
         feature->MakePolygon(*points, F(-50), F(30));
         points->Destroy();
         // Side 2 is also walked by World, so the trailing flag and mark bytes grow from six to
         // eight after the apply and must shrink back to six after the undo.
         Add<V_AddFeatureAction>(g, 4)->SetValue(2);
         g.AddObjectTarget(t.surface, feature);
     }},
    {"mark", [](V_UndoGroup& g, Top& t) { On<V_FeatureFlagsAction>(g, t, 45, 2); }},
    {"style", [](V_UndoGroup& g, Top& t) { On<V_FeatureOutlineStyleAction>(g, t, 22, 0, [](V_FeatureOutlineStyleAction* a) { a->SetValue(2); }); }},
    {"name_0_bytes", [](V_UndoGroup& g, Top& t) {
         // A null pointer is accepted with length 0, and this empties the name that feature 1 got
         // in SetUp.
         On<V_FeatureDataAction>(g, t, 35, 1, [](V_FeatureDataAction* a) { EXPECT_EQ(a->SetBlock(nullptr, 0), 0); });
     }},
    {"data_255_bytes", [](V_UndoGroup& g, Top& t) {
         // The vector ends with this lambda, before the group is applied, so the action cannot
         // rely on the pointer it is given. 255 is also the largest length that fits in one byte.
         const std::vector<uint8_t> b = Block(255);
         auto* a = Add<V_FeatureDataAction>(g, 36);
         EXPECT_EQ(a->SetBlock(b.data(), 255), 0);
         g.AddObjectTarget(t.surface, t.features[0]);
     }},
    {"circle_of_7", [](V_UndoGroup& g, Top& t) { On<V_FeatureSegmentsAction>(g, t, 47, 2, [](V_FeatureSegmentsAction* a) { a->SetValue(7); }); }},
};

INSTANTIATE_TEST_SUITE_P(Codes, SurfaceCodes, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(SurfaceActions, OrderIsClampedAtBothEnds)
{
    // Each row starts from the order 0, 1, 2, because the loop undoes every move. Feature 1 moved
    // by 5 would reach place 6 and stops at 2, giving 0, 2, 1; moved by -5 it would reach -4 and
    // stops at 0, giving 1, 0, 2. The last two rows are already at an end and stay there.
    struct Move {
        int which;
        int32_t delta;
        std::vector<int> order;  // feature numbers after the move
    } const moves[] = {{1, 5, {0, 2, 1}}, {1, -5, {1, 0, 2}}, {0, -1, {0, 1, 2}}, {2, 1, {0, 1, 2}}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.delta);
        V_UndoGroup* g = BeginUndo(kUndoSurfaces);
        On<V_FeatureOrderAction>(*g, top, 33, m.which, [&](V_FeatureOrderAction* a) { a->SetDelta(m.delta); });
        ASSERT_EQ(g->Apply(), 0);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(top.surface->FeatureAt(0, static_cast<int32_t>(i)), top.features[m.order[i]]);
        // An undo takes two calls: Reverse turns the group round and the next Apply runs it
        // backwards.
        g->Reverse();
        ASSERT_EQ(g->Apply(), 0);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(top.surface->FeatureAt(0, i), top.features[i]);
    }
}

// Where the Surface Editor shows a face point: the face as it looks on its scaled and
// sheared object, in the face's own flat coordinates (in units, as doubles).
struct SeenPoint {
    double x, y;
};
SeenPoint Seen(const V_GardenSurface& surface, const V_Point2& p)
{
    // Only scale and shear are taken from the object, since its turn and position do not change
    // the shape of the face.
    V_Transform s, f;
    s.Init();
    f.Init();
    s.SetScale(surface.owner->worldTransform->ScaleFactors());
    s.SetShear(surface.owner->worldTransform->ShearFactors());
    surface.faceFrame->CopyTo(f);
    // With the frame's position cleared, the point goes through the scale and shear relative to
    // the origin, and the face's distance from the object's centre does not enter the result.
    f.SetPosition(V_Vector3{});
    // Read from the inside out: face to object axes, then scale and shear, then back to face axes.
    // On an object with scale 1 and no shear the point returns to itself, so Q(12, -15) gives (12,
    // -15) up to rounding.
    const V_Vector3 q = f.ApplyInverse(s.Apply(f.Apply(V_Vector3{p.x, p.y, 0})));
    return SeenPoint{q.x / 65536.0, q.y / 65536.0};
}

// The editor shows a face as it looks on its object, so a turn recorded there must be a
// turn as seen on the object, whatever the object's scale and shear; the undo puts the
// feature back exactly.
TEST_F(SurfaceActions, AFeatureTurnsAsSeenOnItsScaledOrShearedObject)
{
    struct Owner {
        const char* name;
        double sx, sy, sz, shear;
    } const owners[] = {
        {"plain", 1, 1, 1, 0},
        {"scaled_2_1", 2, 1, 1, 0},
        {"scaled_1_3_2", 1, 3, 2, 0},
        {"sheared", 1.5, 1, 1, 0.375},
    };
    const V_Point2 centre = Q(12, -15);
    const double angle = 0.5;
    V_GardenFeature* f = top.features[0];
    for (const Owner& o : owners) {
        SCOPED_TRACE(o.name);
        // Every pass writes the shear and all three scales, so nothing is left over from the owner
        // before.
        box->localTransform->SetShear(V_Vector3{F(o.shear), 0, 0});
        box->SetScale(F(o.sx), F(o.sy), F(o.sz));
        // Taken after the box is reshaped, because the undo has to restore the feature and not the
        // box's earlier scale.
        const Bytes before = World();
        std::vector<SeenPoint> was;
        // The outline is in the feature's own coordinates. The placement takes each point to the
        // face and Seen takes it to the view, so these are the positions before the turn.
        for (int32_t i = 0; i < f->PointCount(); ++i)
            was.push_back(Seen(*top.surface, f->placement->Apply2D(f->outline->Item(i).x, f->outline->Item(i).y)));

        V_UndoGroup* g = BeginUndo(kUndoSurfaces);
        auto* a = Add<V_FeatureRotateAction>(*g, 2);
        a->SetParams(0, F(angle));
        a->SetPoints(centre, Q(0, 0));
        g->AddObjectTarget(top.surface, f);
        ASSERT_EQ(g->Apply(), 0);
        // The centre can be computed after the apply because it depends on the surface alone,
        // which the turn does not alter.
        const SeenPoint c = Seen(*top.surface, centre);
        for (int32_t i = 0; i < f->PointCount(); ++i) {
            const SeenPoint now = Seen(*top.surface, f->placement->Apply2D(f->outline->Item(i).x, f->outline->Item(i).y));
            // The expected place is the old offset from the centre turned by 0.5 radians. An
            // offset of (-2, -5) becomes about (0.64, -5.35). The 0.01 unit allowed is about 655
            // fixed-point steps, which leaves room for rounding, whereas the undo is compared byte
            // for byte.
            const double dx = was[static_cast<size_t>(i)].x - c.x, dy = was[static_cast<size_t>(i)].y - c.y;
            EXPECT_NEAR(now.x, c.x + dx * std::cos(angle) - dy * std::sin(angle), 0.01) << "point " << i;
            EXPECT_NEAR(now.y, c.y + dx * std::sin(angle) + dy * std::cos(angle), 0.01) << "point " << i;
        }
        g->Reverse();
        ASSERT_EQ(g->Apply(), 0);
        EXPECT_EQ(FirstDifference(World(), before), -1) << "undo";
        // The group belongs to the box as it is shaped now, so it is dropped before the next owner
        // changes the scale.
        ExitUndo();
    }
}

TEST_F(SurfaceActions, ARemovedFeatureIsFreedOnlyWhileOut)
{
    V_UndoGroup* g = BeginUndo(kUndoSurfaces);
    On<V_AddFeatureAction>(*g, top, 5, 2);
    ASSERT_EQ(g->Apply(), 0);
    // The feature is off the surface but still alive, held by the group, so it can be read here.
    // Once the group is gone, top.features[2] points to freed memory and must not be used.
    EXPECT_EQ(top.features[2]->owner, nullptr);
    EXPECT_EQ(top.surface->FeatureCount(0), 2);
    ExitUndo();  // frees the feature; LeakSanitizer reports it otherwise

    g = BeginUndo(kUndoSurfaces);
    On<V_AddFeatureAction>(*g, top, 5, 0);
    ASSERT_EQ(g->Apply(), 0);
    g->Reverse();
    ASSERT_EQ(g->Apply(), 0);
    EXPECT_EQ(top.surface->FeatureAt(0, 0), top.features[0]);  // back at its place
    ExitUndo();  // the surface owns it again; the scene frees it once

    g = BeginUndo(kUndoSurfaces);
    Add<V_AddFeatureAction>(*g, 5);
    ExitUndo();  // a template alone frees nothing
    EXPECT_EQ(top.surface->FeatureCount(0), 2);
}

TEST_F(SurfaceActions, RefusedGroupsLeaveTheBytesUnchanged)
{
    // Code 17 can be made by the factory but is refused when applied. One zero among the two scale
    // factors is enough for a refusal, and so is a circle of 2, while the cases above accept 7.
    struct Refused {
        const char* name;
        std::function<void(V_UndoGroup&, Top&)> record;
    } const cases[] = {
        {"code_17", [](V_UndoGroup& g, Top& t) { On<V_FeatureOutlineAction>(g, t, 17, 0); }},
        {"second_step_without_feature",
         [](V_UndoGroup& g, Top& t) {
             // One action gets two targets, the first good and the second without a feature. The
             // first must not stay hidden when the second is refused.
             Add<V_FeatureFlagsAction>(g, 15);
             g.AddObjectTarget(t.surface, t.features[0]);
             g.AddObjectTarget(t.surface, nullptr);
         }},
        {"scale_by_zero",
         [](V_UndoGroup& g, Top& t) { On<V_FeatureScaleAction>(g, t, 30, 0, [](V_FeatureScaleAction* a) { a->SetParams(F(2), 0, Q(0, 0)); }); }},
        {"circle_of_2", [](V_UndoGroup& g, Top& t) { On<V_FeatureSegmentsAction>(g, t, 47, 0, [](V_FeatureSegmentsAction* a) { a->SetValue(2); }); }},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = World();
        V_UndoGroup* g = BeginUndo(kUndoSurfaces);
        c.record(*g, top);
        EXPECT_EQ(g->Apply(), -1);
        // A refused group is no longer the current one after Apply, so no ExitUndo follows and g
        // is not used again.
        EXPECT_EQ(CurrentUndo(), nullptr);
        EXPECT_EQ(FirstDifference(World(), before), -1);
    }
}

TEST_F(SurfaceActions, TheFactoryMakesExactlyTheSurfaceCodes)
{
    // A new surface code has to be added here as well. The list includes codes that are refused
    // when applied, since only their making is tested.
    const std::vector<int32_t> codes{1,  2,  3,  4,  5,  6,  7,  8,  9,  15, 17, 20, 22, 26,
                                     30, 31, 32, 33, 34, 35, 36, 41, 42, 45, 46, 47, 49};
    V_UndoGroup* g = BeginUndo(kUndoSurfaces);
    // Walking the whole range checks both directions: a listed code that gives null fails, and so
    // does an unlisted code that gives an action.
    for (int32_t code = 1; code <= kUndoMaxCode; ++code) {
        SCOPED_TRACE(code);
        const bool listed = std::find(codes.begin(), codes.end(), code) != codes.end();
        EXPECT_EQ(g->AddAction(code) != nullptr, listed);
    }
}

}  // namespace
