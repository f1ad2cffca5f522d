// The design tools' edit operations on garden objects and the surface editor's on
// features: every undoable action undone by its inverse, and the outline, end and
// snapping rules one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/convex.h"
#include "scene/garden_surface.h"
#include "scene/surface.h"
#include "tests/scene/garden_fixture.h"

using namespace scene_test;

namespace {

// Builds small prisms, boxes and face features with known outlines, edits them, and checks the
// resulting outline, ends and position. The two table-driven tests take a snapshot, apply one
// operation, derive its inverse, apply that and compare with the snapshot. The round trip relies
// on operations writing changed indices and points back, so the inverse has to be formed after the
// first application. The remaining tests pin the results of single rules. Outlines are copied out
// of their lists here, a null list giving an empty vector, so later edits cannot alter a saved
// one.
std::vector<V_Point2> Points(const V_TypedArray<V_Point2>* list)
{
    std::vector<V_Point2> out;
    for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
        out.push_back(list->Item(i));
    return out;
}

// One whole unit of slack, inclusive, absorbs the rounding of turned transforms. Widening to 64
// bits first keeps the difference of two far-apart fixed-point values from overflowing.
bool Near(Fixed a, Fixed b) { return std::abs(int64_t{a} - b) <= gFixedOne; }
bool Near(const V_Point2& a, const V_Point2& b) { return Near(a.x, b.x) && Near(a.y, b.y); }
bool Near(const V_Vector3& a, const V_Vector3& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

// Equal within a unit point by point, or (circular outlines) up to where the ring starts.
bool SameOutline(const std::vector<V_Point2>& a, const std::vector<V_Point2>& b, bool anyStart)
{
    // Equal sizes are what make the wrapped index into b valid below.
    if (a.size() != b.size())
        return false;
    const size_t n = a.size();
    // A shift of 3 on eight points compares a[0] with b[3] and a[5] with b[0]. Direction still
    // counts: a ring listed the other way round does not match under rotation alone.
    for (size_t shift = 0; shift < (anyStart ? n : 1); ++shift) {
        bool all = true;
        for (size_t i = 0; i < n && all; ++i)
            all = Near(a[i], b[(i + shift) % n]);
        if (all)
            return true;
    }
    // With anyStart an empty outline skips the loop entirely, so two empty outlines are accepted
    // here; for n above zero, arriving here means no rotation matched.
    return n == 0;
}

// Dividing by 65536 turns the 16.16 coordinates into plain units for the failure messages.
std::string Describe(const std::vector<V_Point2>& points)
{
    std::string s;
    for (const V_Point2& p : points)
        s += "(" + std::to_string(p.x / 65536.0) + "," + std::to_string(p.y / 65536.0) + ") ";
    return s;
}

// A snapshot by value of what the edits can change. The position is the one relative to the
// parent, so in a turned group it is in the group's axes.
struct ShapeState {
    std::vector<V_Point2> outline;
    Fixed end1Height = 0, end2Height = 0;
    V_Point2 end1Offset{}, end2Offset{};
    V_Vector3 position{};

    static ShapeState Of(const V_GardenObject& o)
    {
        ShapeState s;
        s.outline = Points(o.outline);
        s.end1Height = o.end1Height;
        s.end2Height = o.end2Height;
        s.end1Offset = o.end1Offset;
        s.end2Offset = o.end2Offset;
        o.localTransform->GetPosition(s.position);
        return s;
    }
};

// One transform action as the design's undo holder applies it: the two points, the
// index it keeps, and the inverse that undoing applies.
struct Action {
    // The default 0 is no known action, so applying an Action whose type was not set is reported
    // as a test failure.
    int32_t type = 0;
    V_Vector3 p1{}, p2{};
    // For types 6 to 9 this is the outline index. Dragging overwrites it, because the dragged
    // point or edge may have another index once the outline has been rebuilt or reversed.
    int32_t extra = 0;

    void Apply(V_GardenObject& o)
    {
        // Most types use only this difference. Types 6 and 7 use p2 alone as a place in the world,
        // and type 25 uses both points as places.
        const V_Vector3 d{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
        switch (type) {
        case 1: o.MoveBy(d); break;
        case 6: o.InsertPointAt(p2, extra); break;
        // DeletePoint writes the removed point's world position into p2, which is where the
        // inverse insertion then reads it.
        case 7: o.DeletePoint(p2, extra); break;
        case 8: extra = o.DragHandle(d, extra); break;
        case 9: extra = o.DragOutlinePoint(d, extra); break;
        case 11: o.ShiftEnds(d, V_Vector3{}); break;
        case 17: o.MoveOrigin(d); break;
        case 18: o.ShiftEnds(V_Vector3{}, d); break;
        // The call replaces p1 and p2 with the previous end centres, which is why the same action
        // applied twice restores the heights.
        case 25: o.SetEndHeightsFromPoints(p1, p2); break;
        default: ADD_FAILURE() << "type " << type;
        }
    }
    // Call this only after Apply, since it works from the index and points that Apply left behind.
    void Invert()
    {
        switch (type) {
        // Insertion takes the index of the point before the new one: inserting at 1 puts the point
        // at 2, so the inverse deletes at 2. Deletion goes the other way, from 2 back to 1.
        case 6: type = 7; extra += 1; break;
        case 7: type = 6; extra -= 1; break;
        case 25: break;  // applying again restores
        // Swapping the points negates the displacement: from (1,2,3) to (8,-1,5) is (7,-3,2), and
        // after the swap it is (-7,3,-2).
        default: std::swap(p1, p2); break;
        }
    }
};

class EditTest : public GardenFixture {
protected:
    // A prism of the outline, standing on z 40..70 (axis 3) at (x, y) under `parent`.
    V_GardenObject* Prism(const char* name, const std::vector<V_Point2>& outline, uint16_t style,
                          V_Object3D* parent, double x = 30, double y = 20)
    {
        V_GardenObject* o = NewGardenObject();
        o->Init(scene);
        // End 1 is at height 30 and end 2 at 0, so with the position's z of 40 the ends stand at
        // 70 and 40.
        o->MakeShape(3, kShapePrism, outline.data(), static_cast<int32_t>(outline.size()), F(30), F(0));
        o->SetOutlineStyle(style);
        o->SetName(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(std::string(name).size()));
        // The position is relative to the parent, so under a turned group x and y are measured
        // along the group's axes.
        o->SetPosition(F(x), F(y), F(40));
        parent->AddChild(o);
        return o;
    }
    // A group turned about z and scaled, somewhere off the origin.
    V_GardenObject* TurnedGroup()
    {
        // Each call adds another group under the root, so every turned case starts from its own
        // parent. The turn makes world displacements differ from object ones, which exposes an
        // edit that mixes the two up.
        V_GardenObject* group = NewGardenObject();
        group->Init(scene);
        group->MakeGroup();
        group->SetPosition(F(100), F(50), F(10));
        group->SetAngles(0, 0, F(0.6));
        root->AddChild(group);
        return group;
    }
    static std::vector<V_Point2> Pentagon()
    {
        // Convex and with no edge parallel to an axis, so it has no accidental axis-aligned
        // behaviour. It runs clockwise with y upwards, the direction for which PolygonWinding
        // gives 1 in these tests.
        return {{F(0), F(0)}, {F(-5), F(10)}, {F(8), F(18)}, {F(20), F(9)}, {F(14), F(-4)}};
    }
    // 20 by 12, clockwise like the pentagon. Points 0 and 1 share x, points 1 and 2 share y, and
    // the axis-aligned drags below depend on that order.
    static std::vector<V_Point2> Rectangle() { return {{0, 0}, {0, F(12)}, {F(20), F(12)}, {F(20), 0}}; }
    static std::vector<V_Point2> Circle(int n, double r)
    {
        auto* list = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(list->InitItems(0, 4), 0);
        (void)MakeCirclePoints(*list, 0, 0, F(r), 0, n);
        // The points have to be copied out before the list is destroyed.
        std::vector<V_Point2> out = Points(list);
        list->Destroy();
        return out;
    }
    // The world position of the object's end centre (1 or 2).
    static V_Vector3 EndCentre(const V_GardenObject& o, int end)
    {
        // Offsets and height are in shape axes, so they go through the object's axes first and
        // only then through the world transform. This holds for a turned parent too.
        const V_Vector3 local = end == 1 ? o.ShapeToObjectAxes(o.end1Offset.x, o.end1Offset.y, o.end1Height)
                                         : o.ShapeToObjectAxes(o.end2Offset.x, o.end2Offset.y, o.end2Height);
        return o.worldTransform->Apply(local);
    }
};

TEST_F(EditTest, EveryActionUndoneByItsInverse)
{
    struct Shape {
        const char* name;
        std::vector<V_Point2> outline;
        uint16_t style;
    };
    const Shape shapes[] = {
        {"free", Pentagon(), kOutlineFree},
        {"axis-aligned", Rectangle(), kOutlineAxisAligned},
        {"circular", Circle(8, 15), kOutlineCircular},
    };
    const int32_t types[] = {1, 6, 7, 8, 9, 11, 17, 18, 25};
    for (const bool turned : {false, true}) {
        for (const Shape& shape : shapes) {
            for (const int32_t type : types) {
                const bool circular = shape.style == kOutlineCircular;
                // A circle's deleted point is not handed back, and dragging its handle
                // sets the radius from the handle's midpoint: neither has an inverse.
                if (circular && (type == 7 || type == 8))
                    continue;
                SCOPED_TRACE(testing::Message() << shape.name << " type " << type << (turned ? " in a turned group" : ""));
                // A new parent and a new prism for each combination keep a failed undo from
                // spoiling the cases after it.
                V_Object3D* parent = turned ? static_cast<V_Object3D*>(TurnedGroup()) : root;
                V_GardenObject* o = Prism(shape.name, shape.outline, shape.style, parent);
                const ShapeState before = ShapeState::Of(*o);
                Action action;
                action.type = type;
                // A start point away from zero shows that displacement actions depend on p2 - p1
                // and not on p2 alone.
                action.p1 = V_Vector3{F(1), F(2), F(3)};
                switch (type) {
                // The displacement is (7,-3,2). It goes upwards, so neither the move nor its
                // inverse reaches the ground, where MoveBy would stop short and the round trip
                // would fail.
                case 1: action.p2 = V_Vector3{F(8), F(-1), F(5)}; break;
                case 6:
                    // Just outside the edge from point 1 to point 2 (or 3 to 4 on the circle).
                    action.p2 = o->worldTransform->Apply(circular ? V_Vector3{F(-14.8), F(-6.1), 0}
                                                                  : V_Vector3{F(0), F(16), 0});
                    action.extra = circular ? 3 : 1;
                    break;
                // p2 stays zero because the deletion fills it in.
                case 7: action.extra = 2; break;
                // The displacement is (4,4,0) on handle 1, which is an edge; type 9 below moves
                // the single point 2 by (3,-3,1).
                case 8: action.p2 = V_Vector3{F(5), F(6), F(3)}; action.extra = 1; break;
                case 9: action.p2 = V_Vector3{F(4), F(-1), F(4)}; action.extra = 2; break;
                case 11: action.p2 = V_Vector3{F(6), F(4), F(6)}; break;
                case 17: action.p2 = V_Vector3{F(7), F(-2), F(5)}; break;
                case 18: action.p2 = V_Vector3{F(-2), F(7), F(1)}; break;
                case 25:
                    // Starting from the real centres and changing only z asks for heights of 34
                    // and -3 instead of 30 and 0 on this upright prism. Any other start would mix
                    // in a change that the test did not intend.
                    action.p1 = EndCentre(*o, 1);
                    action.p1.z += F(4);
                    action.p2 = EndCentre(*o, 2);
                    action.p2.z -= F(3);
                    break;
                }
                action.Apply(*o);
                const ShapeState applied = ShapeState::Of(*o);
                // Without this check an operation that did nothing would pass, because its inverse
                // would also do nothing.
                EXPECT_FALSE(SameOutline(applied.outline, before.outline, false) && applied.end1Height == before.end1Height &&
                             applied.end2Height == before.end2Height && applied.end1Offset == before.end1Offset &&
                             applied.end2Offset == before.end2Offset && applied.position == before.position)
                    << "the action changed nothing";
                // The inverse is taken from the same Action, now holding the index and points that
                // the first application wrote back.
                action.Invert();
                action.Apply(*o);
                const ShapeState after = ShapeState::Of(*o);
                // A regenerated circle may start at another point, so only circular outlines are
                // compared under rotation.
                EXPECT_TRUE(SameOutline(after.outline, before.outline, circular))
                    << Describe(after.outline) << " against " << Describe(before.outline);
                EXPECT_TRUE(Near(after.end1Height, before.end1Height)) << after.end1Height;
                EXPECT_TRUE(Near(after.end2Height, before.end2Height)) << after.end2Height;
                EXPECT_TRUE(Near(after.end1Offset, before.end1Offset));
                EXPECT_TRUE(Near(after.end2Offset, before.end2Offset));
                EXPECT_TRUE(Near(after.position, before.position));
            }
        }
    }
}

TEST_F(EditTest, MovingRestsOnTheGroundButMovingTheOriginDoesNot)
{
    V_GardenObject* o = Prism("o", Rectangle(), kOutlineFree, root);
    ASSERT_EQ(o->worldBox.min[2], 40);
    // From z 40 this would put the base at -15; the move stops with the base at 0.
    o->MoveBy(V_Vector3{0, 0, F(-55)});
    EXPECT_EQ(o->worldBox.min[2], 0);
    // The base is now on the origin. Lowering the origin by 30 while the geometry stays means the
    // base has to lie 30 above the origin.
    o->MoveOrigin(V_Vector3{0, 0, F(-30)});
    EXPECT_EQ(o->worldBox.min[2], 0) << "the geometry stays where it was";
    V_Vector3 position;
    o->localTransform->GetPosition(position);
    EXPECT_EQ(position.z, F(-30)) << "the origin went below the ground and stays there";
}

TEST_F(EditTest, MoveOriginInATurnedGroupKeepsTheGeometryInPlace)
{
    V_GardenObject* o = Prism("o", Pentagon(), kOutlineFree, TurnedGroup());
    // World positions are copied first, and compared index by index afterwards, so the edit must
    // keep the order of the vertices as well as their places.
    std::vector<V_Vector3> before;
    for (int32_t i = 0; i < o->worldVertices->Count(); ++i)
        before.push_back(o->worldVertices->Item(i));
    // The object's own zero point in world coordinates is its origin.
    const V_Vector3 origin = o->worldTransform->Apply(V_Vector3{});
    o->MoveOrigin(V_Vector3{F(6), F(-3), F(2)});
    // The loop indexes the saved vector by the new count, so a differing count has to stop the
    // test here.
    ASSERT_EQ(o->worldVertices->Count(), static_cast<int32_t>(before.size()));
    for (int32_t i = 0; i < o->worldVertices->Count(); ++i)
        EXPECT_TRUE(Near(o->worldVertices->Item(i), before[static_cast<size_t>(i)])) << "vertex " << i;
    const V_Vector3 moved = o->worldTransform->Apply(V_Vector3{});
    // The displacement arrives unrotated in world axes although the parent group is turned.
    EXPECT_TRUE(Near(moved, V_Vector3{origin.x + F(6), origin.y - F(3), origin.z + F(2)}));
}

TEST_F(EditTest, ShiftEndsOnAnUprightPrism)
{
    V_GardenObject* o = Prism("o", Rectangle(), kOutlineFree, root);
    // The first vector moves end 1 and the second end 2. On an axis 3 prism x goes into the end's
    // offset and leaves its height alone, while z in the next call goes into the height, 30 + 5 =
    // 35.
    o->ShiftEnds(V_Vector3{F(10), 0, 0}, V_Vector3{});
    EXPECT_EQ(o->end1Offset, (V_Point2{F(10), 0}));
    EXPECT_EQ(o->end2Offset, V_Point2{});
    EXPECT_EQ(o->end1Height, F(30));
    o->ShiftEnds(V_Vector3{0, 0, F(5)}, V_Vector3{});
    EXPECT_EQ(o->end1Height, F(35));
    EXPECT_EQ(o->end2Height, 0);
}

TEST_F(EditTest, SetEndHeightsHandsBackThePreviousCentres)
{
    V_GardenObject* o = Prism("o", Rectangle(), kOutlineFree, root);
    // The prism's origin is at z 40, so world heights 80 and 45 become 40 and 5. The points handed
    // back are the old ends, 40 + 30 = 70 and 40 + 0 = 40.
    V_Vector3 p1{F(30), F(20), F(80)}, p2{F(30), F(20), F(45)};
    o->SetEndHeightsFromPoints(p1, p2);
    EXPECT_EQ(o->end1Height, F(40));
    EXPECT_EQ(o->end2Height, F(5));
    EXPECT_EQ(p1, (V_Vector3{F(30), F(20), F(70)}));
    EXPECT_EQ(p2, (V_Vector3{F(30), F(20), F(40)}));
}

TEST_F(EditTest, DeletePointRules)
{
    V_Vector3 out{F(-1), F(-1), F(-1)};
    const std::vector<V_Point2> triangle = {{0, 0}, {0, F(10)}, {F(10), 0}};
    V_GardenObject* t = Prism("t", triangle, kOutlineFree, root);
    // Three points are the fewest an outline may have, so the deletion is refused with -1 and the
    // outline is kept.
    EXPECT_EQ(t->DeletePoint(out, 1), -1);
    EXPECT_EQ(t->outline->Count(), 3);

    V_GardenObject* r = Prism("r", Rectangle(), kOutlineAxisAligned, root);
    EXPECT_EQ(r->DeletePoint(out, 2), 2);
    EXPECT_EQ(r->outline->Count(), 3);
    // Without (20,12) the outline has a slanting edge from (0,12) to (20,0), so it can no longer
    // count as axis-aligned.
    EXPECT_EQ(r->GetOutlineStyle(), kOutlineFree);
    // The removed point (20, 12) at height 0, placed in the world.
    EXPECT_EQ(out, (V_Vector3{F(50), F(32), F(40)}));
}

TEST_F(EditTest, InsertIntoACircleMakesALargerCircle)
{
    V_GardenObject* o = Prism("o", Circle(8, 15), kOutlineCircular, root);
    // Read before the insertion, because the whole ring is generated anew.
    const V_Point2 old3 = o->outline->Item(3);
    const int32_t r = o->InsertPointAt(o->worldTransform->Apply(V_Vector3{F(-14.8), F(-6.1), 0}), 3);
    ASSERT_EQ(o->outline->Count(), 9);
    // The returned index is where the old direction ended up. Either side of the ring's seam is
    // accepted.
    EXPECT_TRUE(r == 0 || r == 8) << r;
    // The ring starts in the old point 3's direction, at its radius.
    EXPECT_TRUE(Near(o->outline->Item(r), old3));
    // The inserted point lies about 16 from the centre, yet the radius stays 15: the circle gains
    // a point, not size.
    for (const V_Point2& p : Points(o->outline))
        EXPECT_NEAR(std::hypot(p.x / 65536.0, p.y / 65536.0), 15.0, 0.01);
    EXPECT_EQ(PolygonWinding(*o->outline), 1);
}

TEST_F(EditTest, DragHandleRules)
{
    V_GardenObject* free = Prism("free", Pentagon(), kOutlineFree, root);
    const std::vector<V_Point2> before = Points(free->outline);
    // Handle 4 is the edge from point 4 to the next, which wraps to point 0. So (14,-4) becomes
    // (17,0) and (0,0) becomes (3,4), while the z part has no effect on the outline.
    EXPECT_EQ(free->DragHandle(V_Vector3{F(3), F(4), F(9)}, 4), 4);
    const std::vector<V_Point2> after = Points(free->outline);
    for (size_t i = 0; i < before.size(); ++i) {
        const bool moved = i == 4 || i == 0;
        const V_Point2 expected = moved ? V_Point2{before[i].x + F(3), before[i].y + F(4)} : before[i];
        EXPECT_EQ(after[i], expected) << i;
    }

    V_GardenObject* rect = Prism("rect", Rectangle(), kOutlineAxisAligned, root);
    // Edge 0 runs along y, so it can only move across itself: x takes the -3 and the 5 in y is
    // dropped.
    EXPECT_EQ(rect->DragHandle(V_Vector3{F(-3), F(5), 0}, 0), 0);
    const std::vector<V_Point2> expected = {{F(-3), 0}, {F(-3), F(12)}, {F(20), F(12)}, {F(20), 0}};
    EXPECT_EQ(Points(rect->outline).size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Points(rect->outline)[i], expected[i]) << i;

    V_GardenObject* round = Prism("round", Circle(8, 15), kOutlineCircular, root);
    // The answer is an index into the regenerated ring, here 0 although handle 2 was dragged. The
    // number of points stays the same.
    EXPECT_EQ(round->DragHandle(V_Vector3{F(10), 0, 0}, 2), 0);
    EXPECT_EQ(round->outline->Count(), 8);
}

TEST_F(EditTest, ReshapeThatTurnsTheWindingReversesTheOutline)
{
    V_GardenObject* rect = Prism("rect", Rectangle(), kOutlineAxisAligned, root);
    // Point 0 dragged past the opposite side folds the rectangle over.
    const int32_t r = rect->ReshapeOutline(V_Point2{F(30), 0}, 0);
    // The drag gives (30,0), (30,12), (20,12), (20,0), which winds the other way. Reversing the
    // list restores the winding and moves the dragged point from index 0 to 3, and the return
    // value tells the caller so.
    EXPECT_EQ(r, 3);
    EXPECT_EQ(PolygonWinding(*rect->outline), 1);
    EXPECT_EQ(rect->outline->Item(r), (V_Point2{F(30), 0}));
    EXPECT_EQ(rect->outline->Item(0), (V_Point2{F(20), 0}));
}

TEST_F(EditTest, BoundsAndGrouping)
{
    V_Vector3 min, max;
    // With nothing under the root the bounds come back inverted, minimum above maximum, so an
    // empty result can be told from a real box.
    root->GetBounds(min, max);
    EXPECT_EQ(min, (V_Vector3{F(32767), F(32767), F(32767)}));
    EXPECT_EQ(max, (V_Vector3{F(-32767), F(-32767), F(-32767)}));

    V_GardenObject* a = Box("a", 5, 0, 5, 10, 10, 10);    // x 0..10
    V_GardenObject* b = Box("b", 26, 0, 5, 11, 10, 10);   // x 20..31 (the halves of 11 are 5)
    ASSERT_EQ(b->worldBox.max[0], 31);
    a->GetBounds(min, max);
    EXPECT_EQ(min, (V_Vector3{0, F(-5), 0}));
    EXPECT_EQ(max, (V_Vector3{F(10), F(5), F(10)}));

    V_GardenObject* group = NewGardenObject();
    group->Init(scene);
    group->MakeGroup();
    auto* list = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    EXPECT_EQ(group->GroupChildren(*list), 0) << "an empty list does nothing";
    // The group has not been added anywhere yet; it is the successful call below that puts it
    // under the root.
    EXPECT_EQ(group->parent, nullptr);
    ASSERT_GE(list->AppendItem(a), 0);
    ASSERT_GE(list->AppendItem(b), 0);
    EXPECT_EQ(group->GroupChildren(*list), 1);
    list->Destroy();
    V_Vector3 position;
    group->localTransform->GetPosition(position);
    // The members span x 0 to 31, whose middle 15.5 becomes the whole unit 15.
    EXPECT_EQ(position.x, F(15));
    EXPECT_EQ(group->parent, root);
    EXPECT_EQ(a->parent, group);
    EXPECT_EQ(b->parent, group);
    // The members now hang under a parent at x 15, so their own positions had to change for their
    // world boxes to stay.
    EXPECT_EQ(a->worldBox.min[0], 0) << "the members stay where they were";
    group->GetBounds(min, max);
    EXPECT_EQ(min.x, 0);
    EXPECT_EQ(max.x, F(31));
}

TEST_F(EditTest, SnappingOntoAFace)
{
    V_GardenObject* o = Box("o", 0, 0, 5, 20, 20, 10);  // top face at z 10
    int32_t top = -1;
    // A face may have no polygon, so that is tested before its normal is read. The upward normal
    // picks out the top face without relying on its number.
    for (int32_t f = 0; f < o->FaceCount(); ++f)
        if (o->GetPiecePolygon(f) != nullptr && o->GetPiecePolygon(f)->worldNormal.z > 200)
            top = f;
    ASSERT_GE(top, 0);
    V_Vector3 out;
    // The point is 3 above the face, so only z changes, from 13 to 10.
    o->SnapToFacePlane(out, V_Vector3{F(3), F(-4), F(13)}, top);
    EXPECT_TRUE(Near(out, V_Vector3{F(3), F(-4), F(10)}));
    EXPECT_EQ(out.z, F(10));
    // For a face number that does not exist the point comes back unchanged, and the normal below
    // comes back zero.
    o->SnapToFacePlane(out, V_Vector3{F(3), F(-4), F(13)}, 99);
    EXPECT_EQ(out, (V_Vector3{F(3), F(-4), F(13)}));
    V_Vector3 normal;
    o->GetFacePolygonNormal(normal, top);
    EXPECT_EQ(normal, (V_Vector3{0, 0, F(256)}));
    o->GetFacePolygonNormal(normal, 99);
    EXPECT_EQ(normal, V_Vector3{});
    // Collinear vertices give no plane: the point stays.
    EXPECT_EQ(PlaneProjectionOffset(V_Vector3{F(1), F(2), F(3)}, 0, 0, 0, F(5)), V_Vector3{});
    // The plane 2z - 2 = 0 lies at z 1, so the point at z 3 needs an offset of -2. The normal has
    // length 2, so the projection has to allow for normals that are not of unit length.
    EXPECT_EQ(PlaneProjectionOffset(V_Vector3{F(1), F(2), F(3)}, 0, 0, F(2), F(-2)), (V_Vector3{0, 0, F(-2)}));
}

TEST_F(EditTest, FitOutlineLeavesAnObjectWithoutFeaturesAlone)
{
    V_GardenObject* o = Prism("o", Pentagon(), kOutlineFree, root);
    const std::vector<V_Point2> before = Points(o->outline);
    o->FitOutlineToFeatures();
    EXPECT_EQ(Points(o->outline).size(), before.size());
    EXPECT_TRUE(SameOutline(Points(o->outline), before, false));
}

TEST_F(EditTest, FitOutlineToTheFeaturesOfAFace)
{
    V_GardenObject* o = Box("o", 0, 0, 5, 100, 100, 10);
    int32_t top = -1;
    for (int32_t f = 0; f < o->FaceCount(); ++f)
        if (o->GetPiecePolygon(f) != nullptr && o->GetPiecePolygon(f)->worldNormal.z > 200)
            top = f;
    ASSERT_GE(top, 0);
    V_Surface* surface = o->GetSurface(top);
    auto* feature = static_cast<V_GardenFeature*>(surface->NewFeature());
    // The order here is Init, then the polygon, then adding to the surface. The temporary point
    // list can be destroyed as soon as MakePolygon returns.
    feature->Init();
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    ASSERT_EQ(points->InitItems(0, 4), 0);
    for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(20)}, V_Point2{F(30), F(20)}, V_Point2{F(30), 0}})
        ASSERT_GE(points->AppendItem(p), 0);
    feature->MakePolygon(*points, F(10), F(5));
    points->Destroy();
    surface->AddFeature(feature, 0);
    // The top face shrinks from 100 by 100 to the 30 by 20 of its one feature.
    o->FitOutlineToFeatures();
    ASSERT_EQ(o->outline->Count(), 4);
    // A rectangle the size of the feature, with the feature at its corner.
    const std::vector<V_Point2> outline = Points(o->outline);
    // Point 2 is the corner opposite point 0. Only the sizes are compared, so the outline may
    // extend in either direction.
    const Fixed w = outline[2].x, v = outline[2].y;
    EXPECT_EQ(std::abs(w), F(30));
    EXPECT_EQ(std::abs(v), F(20));
    V_Point2 lo, hi;
    feature->GetFaceBounds(lo, hi);
    // The feature was placed at (10,5) and has been moved to keep its place on the smaller face.
    EXPECT_EQ(lo, V_Point2{});
}

TEST_F(EditTest, FitOutlineUsesTheLastFeaturedFaceOnItsOwn)
{
    // Two objects alike but for a feature on the top face of the first: each featured face
    // is measured alone, so the last one (a side face) decides for both.
    const auto addFeature = [&](V_GardenObject* o, int32_t face, double w, double h, double x, double y) {
        V_Surface* surface = o->GetSurface(face);
        auto* feature = static_cast<V_GardenFeature*>(surface->NewFeature());
        feature->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(h)}, V_Point2{F(w), F(h)}, V_Point2{F(w), 0}})
            EXPECT_GE(points->AppendItem(p), 0);
        feature->MakePolygon(*points, F(x), F(y));
        points->Destroy();
        surface->AddFeature(feature, 0);
        return feature;
    };
    V_GardenObject* both = Box("both", 0, 0, 25, 100, 100, 50);
    V_GardenObject* side = Box("side", 0, 0, 25, 100, 100, 50);
    // The top feature differs from the side one in size and place, so if the faces were measured
    // together the outlines of the two objects would differ.
    V_GardenFeature* onTop = addFeature(both, 0, 30, 20, 40, 35);
    addFeature(both, 2, 8, 6, 12, 9);
    addFeature(side, 2, 8, 6, 12, 9);
    both->FitOutlineToFeatures();
    side->FitOutlineToFeatures();
    ASSERT_EQ(both->outline->Count(), 4);
    // Exact equality is right here, as both objects should go through the same arithmetic.
    EXPECT_EQ(Points(both->outline), Points(side->outline));
    V_Vector3 a, b;
    both->localTransform->GetPosition(a);
    side->localTransform->GetPosition(b);
    EXPECT_EQ(a, b);
    // The top face's features still moved to their own corner.
    V_Point2 lo, hi;
    onTop->GetFaceBounds(lo, hi);
    EXPECT_EQ(lo, V_Point2{});
}

// ---- Features -----------------------------------------------------------------------------

class FeatureEditTest : public EditTest {
protected:
    // A feature of the outline and style on the top face of a box, placed at (x, y) and
    // turned by `angle` (16.16 radians).
    V_GardenFeature* Feature(const std::vector<V_Point2>& outline, int16_t style, Fixed angle)
    {
        // Made on first use and shared by the features of one test, which therefore pile up on the
        // same face. Its 200 by 200 size leaves room for them.
        if (box == nullptr)
            box = Box("box", 0, 0, 5, 200, 200, 10);
        V_Surface* surface = box->GetSurface(0);
        auto* feature = static_cast<V_GardenFeature*>(surface->NewFeature());
        feature->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : outline)
            EXPECT_GE(points->AppendItem(p), 0);
        feature->MakePolygon(*points, F(10), F(-20));
        points->Destroy();
        // A feature keeps its outline style as its subtype, and GetSubtype is how the tests read
        // it back.
        feature->SetSubtype(style);
        if (angle != 0)
            feature->SetAngle(angle);
        surface->AddFeature(feature, 0);
        return feature;
    }
    V_GardenObject* box = nullptr;
};

TEST_F(FeatureEditTest, EveryActionUndoneByItsInverse)
{
    struct Shape {
        const char* name;
        std::vector<V_Point2> outline;
        int16_t style;
    };
    const Shape shapes[] = {
        {"free", Pentagon(), kOutlineFree},
        {"axis-aligned", Rectangle(), kOutlineAxisAligned},
        {"circular", Circle(8, 15), kOutlineCircular},
    };
    for (const Fixed angle : {Fixed{0}, F(0.7)}) {
        for (const Shape& shape : shapes) {
            // These are the operations that act on an outline or a place. The end and origin types
            // of the object test are left out.
            for (const int32_t type : {1, 6, 7, 8, 9}) {
                const bool circular = shape.style == kOutlineCircular;
                if (circular && (type == 7 || type == 8))
                    continue;
                SCOPED_TRACE(testing::Message() << shape.name << " type " << type << (angle != 0 ? " turned" : ""));
                V_GardenFeature* f = Feature(shape.outline, shape.style, angle);
                const std::vector<V_Point2> before = Points(f->outline);
                const V_Point2 place = f->placement->GetPosition2D();
                // Displacements come from p2 - p1 again, with both points in the face's two
                // dimensions.
                V_Point2 p1{F(1), F(2)}, p2{};
                int32_t extra = 0;
                switch (type) {
                case 1: p2 = V_Point2{F(9), F(-4)}; break;
                case 6:
                    // The point is chosen in the feature's own axes and placed on the face, so it
                    // lies by the same edge when the feature is turned.
                    p2 = circular ? f->placement->Apply2D(F(-14.8), F(-6.1)) : f->placement->Apply2D(0, F(16));
                    extra = circular ? 3 : 1;
                    break;
                case 7: extra = 2; break;
                case 8: p2 = V_Point2{F(5), F(6)}; extra = 1; break;
                case 9: p2 = V_Point2{F(4), F(-1)}; extra = 2; break;
                }
                // The captures are by reference: the second call sees the swapped points, the
                // index that a drag returned and the point that a deletion wrote into p2.
                const auto apply = [&](int32_t t) {
                    const V_Point2 d{p2.x - p1.x, p2.y - p1.y};
                    switch (t) {
                    case 1: f->Translate(d); break;
                    case 6: f->InsertPointAt(p2, extra); break;
                    case 7: f->DeletePoint(p2, extra); break;
                    case 8: extra = f->DragHandle(d, extra); break;
                    case 9: extra = f->DragPoint(d, extra); break;
                    }
                };
                apply(type);
                int32_t inverse = type;
                // The same index rule as for objects: insertion at 1 is undone by deletion at 2,
                // and deletion at 2 by insertion at 1.
                if (type == 6) {
                    inverse = 7;
                    extra += 1;
                } else if (type == 7) {
                    inverse = 6;
                    extra -= 1;
                } else {
                    std::swap(p1, p2);
                }
                apply(inverse);
                EXPECT_TRUE(SameOutline(Points(f->outline), before, circular))
                    << Describe(Points(f->outline)) << " against " << Describe(before);
                // The place is compared as well, since an edit could keep the outline's shape and
                // still shift the feature.
                EXPECT_TRUE(Near(f->placement->GetPosition2D(), place));
            }
        }
    }
}

TEST_F(FeatureEditTest, EdgeCases)
{
    V_Point2 out{F(-1), F(-1)};
    V_GardenFeature* triangle = Feature({{0, 0}, {0, F(10)}, {F(10), 0}}, kOutlineFree, 0);
    EXPECT_EQ(triangle->DeletePoint(out, 0), -1);
    V_GardenFeature* rect = Feature(Rectangle(), kOutlineAxisAligned, 0);
    // As with objects, the index is returned and losing a corner turns the style to free.
    EXPECT_EQ(rect->DeletePoint(out, 1), 1);
    EXPECT_EQ(rect->GetSubtype(), kOutlineFree);
    EXPECT_EQ(out, (V_Point2{F(10), F(-8)})) << "point (0, 12) placed at (10, -20)";

    // A circle's handle answers the index its regeneration gives.
    V_GardenFeature* round = Feature(Circle(8, 15), kOutlineCircular, 0);
    const int32_t r = round->DragHandle(V_Point2{F(3), F(3)}, 2);
    EXPECT_TRUE(r == 0 || r == 7) << r;

    // A point far outside the outline is inserted all the same.
    V_GardenFeature* free = Feature(Pentagon(), kOutlineFree, 0);
    // Index 4 is the last point, so the new one goes on the closing edge. The feature is placed at
    // (10,-20), so the face point (500,500) is stored as (490,520).
    EXPECT_EQ(free->InsertPointAt(V_Point2{F(500), F(500)}, 4), 4);
    ASSERT_EQ(free->outline->Count(), 6);
    const std::vector<V_Point2> grown = Points(free->outline);
    EXPECT_NE(std::find(grown.begin(), grown.end(), V_Point2{F(490), F(520)}), grown.end());

    // The axis-aligned rule of features is the one of shape axes 1 and 3 whatever the face.
    V_GardenFeature* aligned = Feature(Rectangle(), kOutlineAxisAligned, 0);
    // Point 1 moves from (0,12) to (2,15). Its neighbours follow in one coordinate each, point 0
    // taking x 2 and point 2 taking y 15, which keeps the edges parallel to the axes.
    EXPECT_EQ(aligned->DragPoint(V_Point2{F(2), F(3)}, 1), 1);
    const std::vector<V_Point2> expected = {{F(2), 0}, {F(2), F(15)}, {F(20), F(15)}, {F(20), 0}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Points(aligned->outline)[i], expected[i]) << i;
}

}  // namespace
