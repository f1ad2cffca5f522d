// Shape and mesh geometry: vertex and face counts and numbering per shape kind, normals,
// outline winding, surface slots kept on their faces through every edit, and hostile
// definitions.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "scene/surface.h"
#include "shape_fixture.h"

namespace {

using scene_test::F;
using scene_test::RegularOutline;

class GeometryTest : public scene_test::ShapeFixture {};

// Each case fixes how many vertices and faces a shape gets and in which order its faces are
// numbered. The later tests, and Roles in particular, depend on that order: high cap first if
// there is one, then the rows of sides from high to low, then the low cap.
TEST_F(GeometryTest, CountsAndNumberingPerShapeKind)
{
    struct Case {
        const char* name;
        uint8_t kind;
        int segments;
        int points;
        double h1, h2;
        int vertices, faces;
        int highCap, lowCap;  // EndCapFaceIndex(+1), (-1)
        int highApex;         // index of the vertex at the high end's apex, -1 none
    };
    // With n points and S segments, a prism has 2n vertices and n + 2 faces, a cone or dome S * n
    // + 1 of both, and a double cone or ellipsoid (2S - 1) * n + 2 vertices and 2S * n faces. The
    // ellipsoid with S 3 and n 4 thus has 5 * 4 + 2 = 22 vertices and 24 faces. A cone or dome has
    // its apex at end 1, so when end 1 is the lower one its only cap is the high one, face 0.
    const Case cases[] = {
        {"box", kShapePrism, 1, 4, 1, -1, 8, 6, 0, 5, -1},
        {"box with swapped heights", kShapePrism, 1, 4, -1, 1, 8, 6, 0, 5, -1},
        {"prism ignores stored segments", kShapePrism, 7, 5, 2, 0, 10, 7, 0, 6, -1},
        {"cone, end 1 above", kShapeCone, 1, 4, 1, -1, 5, 5, -1, 4, 0},
        {"cone, end 1 below", kShapeCone, 1, 4, -1, 1, 5, 5, 0, -1, -1},
        {"cone ignores stored segments", kShapeCone, 9, 6, 3, 0, 7, 7, -1, 6, 0},
        {"dome S 4, n 6", kShapeDome, 4, 6, 1, 0, 25, 25, -1, 24, 0},
        {"dome S 4, n 6, upside down", kShapeDome, 4, 6, 0, 1, 25, 25, 0, -1, -1},
        {"dome of one segment is a cone", kShapeDome, 1, 5, 2, 0, 6, 6, -1, 5, 0},
        {"double cone", kShapeDoubleCone, 1, 5, 1, -1, 7, 10, -1, -1, 0},
        {"ellipsoid S 3, n 4", kShapeEllipsoid, 3, 4, 1, -1, 22, 24, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* o = Shape(c.kind, c.segments, RegularOutline(c.points, 10), c.h1, c.h2);
        ASSERT_EQ(o->HasValidGeometry(), 1);
        EXPECT_EQ(o->modelVertices->Count(), c.vertices);
        EXPECT_EQ(o->FaceCount(), c.faces);
        EXPECT_EQ(o->OwnFaceCount(), c.faces);
        EXPECT_EQ(o->EndCapFaceIndex(1), c.highCap);
        EXPECT_EQ(o->EndCapFaceIndex(-1), c.lowCap);
        ASSERT_EQ(o->PieceCount(), 1);
        const V_Piece* piece = o->PieceAt(0);
        // Fatal on a mismatch, because the checks below use face numbers as polygon positions.
        // That holds only while no face is dropped and the polygons come in face order.
        ASSERT_EQ(piece->PolygonCount(), c.faces) << "every face has area";
        for (int32_t f = 0; f < c.faces; ++f)
            EXPECT_EQ(piece->Polygon(f)->faceIndex, f);
        // The first vertex is always at the high end.
        const double top = std::max(c.h1, c.h2);
        EXPECT_EQ(o->modelVertices->Item(0).z, F(top));
        if (c.highApex >= 0) {
            EXPECT_EQ(o->modelVertices->Item(c.highApex).x, 0);
            // A shape with its apex at the high end has no high cap, so faces 0 to n - 1 are the
            // topmost row of sides, and each must start at the apex vertex.
            for (int b = 0; b < c.points; ++b)
                EXPECT_EQ(piece->Polygon(b)->Indexes()[0], c.highApex) << "face " << b << " meets the apex";
        }
        if (c.highCap >= 0) {
            EXPECT_EQ(piece->Polygon(c.highCap)->modelNormal, (V_Direction16{0, 0, 256}));
        }
        if (c.lowCap >= 0) {
            // The low cap faces down, so it must list its vertices in the opposite sense to the
            // high cap. Each index is one more than the next, as in 7, 6, 5, 4 for a ring holding
            // vertices 4 to 7.
            const V_PiecePolygon* cap = piece->Polygon(c.lowCap);
            EXPECT_EQ(cap->modelNormal, (V_Direction16{0, 0, -256}));
            // The low cap runs its ring backwards.
            for (int32_t i = 0; i + 1 < cap->IndexCount(); ++i)
                EXPECT_EQ(cap->Indexes()[i], cap->Indexes()[i + 1] + 1);
        }
        ExpectOutwardNormals(o, false);
        // Side face 1 of every step lies between the rays through points 0 and 1.
        const V_Point2 p0 = o->outline->Item(0), p1 = o->outline->Item(1);
        // A side face is numbered by the point that ends its edge, so side 1 runs from point 0 to
        // point 1. Rings shrink or grow along the rays from the axis through these points, so the
        // corners of side 1 must stay on those two rays at every step.
        for (int32_t step = 0; step < o->SideFacesPerPoint(); ++step) {
            for (const auto& v : Corners(o, piece->Polygon(o->SideFaceIndex(1, step)), false)) {
                // An apex lies on the axis and has no direction, so the dot product below would be
                // 0 and the ray test would fail for it.
                if (std::abs(v[0]) < 1e-6 && std::abs(v[1]) < 1e-6)
                    continue;  // an apex
                bool onRay = false;
                for (const V_Point2& p : {p0, p1}) {
                    const double px = p.x / 65536.0, py = p.y / 65536.0;
                    // The cross product is near 0 when the corner is in line with the point, and
                    // the dot product is positive only on the same side of the axis. For point
                    // (10, 0), corner (5, 0) passes with 0 and 50, while (-5, 0) fails with 0 and
                    // -50.
                    onRay |= std::abs(v[0] * py - v[1] * px) < 1e-2 && v[0] * px + v[1] * py > 0;
                }
                EXPECT_TRUE(onRay) << "step " << step;
            }
        }
    }
}

TEST_F(GeometryTest, AxesAndWindingAndObliqueSides)
{
    // A counter-clockwise outline is reversed in place, so its faces still face out.
    std::vector<V_Point2> ccw = RegularOutline(5, 10);
    std::reverse(ccw.begin(), ccw.end());
    V_Object3D* rewound = Shape(kShapePrism, 1, ccw, 2, -2);
    EXPECT_EQ(rewound->outline->Item(0), ccw.back());
    ExpectOutwardNormals(rewound, false);

    // Heights run along the axis: x for axis 1, y for axis 2.
    for (uint8_t axis : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(axis);
        // End 1 carries the apex and is the higher end here, so vertex 0 must be the apex itself,
        // at 4 on the chosen axis and 0 on the other two.
        V_Object3D* o = Shape(kShapeDome, 3, RegularOutline(6, 10), 4, 0, axis);
        EXPECT_EQ(o->modelVertices->Item(0), axis == 1 ? (V_Vector3{F(4), 0, 0}) : (V_Vector3{0, F(4), 0}));
        ExpectOutwardNormals(o, false);
    }

    // A plain prism's sides take the outline edge's normal; an oblique or flat one's the
    // polygon's own.
    V_Object3D* plain = Shape(kShapePrism, 1, RegularOutline(4, 10), 1, -1);
    V_Vector3 n{};
    // The sides of an upright prism are parallel to the axis, so the normal given for one must be
    // non-zero and have no z part.
    plain->GetFaceNormal(n, plain->SideFaceIndex(2, 0));
    EXPECT_NE(n, V_Vector3{});
    EXPECT_EQ(n.z, 0);
    V_Object3D* oblique = Shape(kShapePrism, 1, RegularOutline(4, 10), 1, -1);
    oblique->OffsetEnds(F(3), 0, 0, 0);
    // A zero vector is the answer that means the polygon's own normal applies. Since n still holds
    // the non-zero normal of the plain prism, the check also proves that the call writes its
    // result and does not leave n as it was.
    oblique->GetFaceNormal(n, oblique->SideFaceIndex(2, 0));
    EXPECT_EQ(n, V_Vector3{});
    EXPECT_EQ(oblique->PieceAt(0)->PolygonCount(), 6);
    ExpectOutwardNormals(oblique, false);
    // Beyond the surface array: null, never made.
    EXPECT_EQ(oblique->FindSurface(3), nullptr);
    // A box has faces 0 to 5, so 6 is the first number past the end. FindSurface only looks a
    // surface up, which is why it also gives null for the existing face 3; GetSurface makes one on
    // demand, but only for a face that exists.
    EXPECT_EQ(oblique->FindSurface(6), nullptr);
    EXPECT_EQ(oblique->GetSurface(6), nullptr);
}

// A crossing outline whose winding answers 0 either way round keeps its order however
// often it is built (it used to turn round on every rebuild, so a file read and saved
// twice changed); one that a turn settles is turned once.
TEST_F(GeometryTest, RebuildingKeepsTheOrderOfAnOutlineItCannotSettle)
{
    // The edge from (2, 0) to (0, 2) and the closing edge from (2, 1) to (1, 0) cross at (1.5,
    // 0.5), so neither order of the points makes this a simple outline.
    const std::vector<V_Point2> crossing = {{F(1), 0}, {F(2), 0}, {0, F(2)}, {F(2), F(1)}};
    std::vector<V_Point2> ccw = RegularOutline(5, 10);
    std::reverse(ccw.begin(), ccw.end());
    std::vector<V_Point2> settled = ccw;
    std::reverse(settled.begin(), settled.end());
    const struct {
        const char* what;
        std::vector<V_Point2> outline, built;
    } cases[] = {{"crossing", crossing, crossing}, {"counter-clockwise", ccw, settled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        V_Object3D* o = Shape(kShapePrism, 1, c.outline, 2, -2);
        // The first pass sees the outline as Shape built it, the later ones as a rebuild left it.
        // An outline turned round on every build would show the wrong order on the second pass.
        for (int build = 0; build < 3; ++build) {
            SCOPED_TRACE(build);
            ASSERT_EQ(o->outline->Count(), static_cast<int32_t>(c.built.size()));
            for (int32_t i = 0; i < o->outline->Count(); ++i)
                EXPECT_EQ(o->outline->Item(i), c.built[static_cast<size_t>(i)]) << i;
            o->Rebuild();
        }
    }
}

// The geometric role of every face, worked out from the definition alone: caps by the
// height of their end, sides by the point ending their edge, the end whose apex their
// half runs to and their step counted from that apex; slice caps by their plane.
std::vector<std::string> Roles(const V_Object3D* o)
{
    const int n = o->outline->Count();
    // Equal heights count as end 1 low, which matters to the roles of shapes whose apex is at end
    // 1.
    const bool end1High = o->end1Height > o->end2Height;
    const uint8_t k = o->shapeKind;
    const int steps = k <= kShapeDoubleCone ? 1 : o->segments;
    const bool single = k == kShapeCone || k == kShapeDome;
    // A cone or dome is closed by a flat cap only at end 2, away from its apex. The cap is
    // therefore high exactly when end 1 is not.
    const bool highCap = k == kShapePrism || (single && !end1High);
    const bool lowCap = k == kShapePrism || (single && end1High);
    std::vector<std::string> roles;
    if (highCap)
        roles.push_back("cap H");
    const int rows = k == kShapePrism ? 1 : (single ? steps : 2 * steps);
    // Roles are pushed in face order, so entry f describes face f. The step counts from the apex
    // of its half: an ellipsoid with 3 segments gives rows H 0, H 1, H 2, L 2, L 1, L 0, while a
    // dome with its apex low gives L 2, L 1, L 0.
    for (int row = 0; row < rows; ++row) {
        for (int p = 0; p < n; ++p) {
            // Sides are named by coordinates and not by point number, so inserting or deleting
            // another point leaves a side's role alone although its face number shifts. This needs
            // outlines without repeated points, since two equal ones would share a role.
            const V_Point2 q = o->outline->Item(p);
            char half = 'H';
            int step = row;
            if (k == kShapePrism) {
                // A prism has no apex, so its sides are given the half of end 1. That is where a
                // cone or dome gets its apex, so after a change of kind the old sides match step 0
                // of the new shape.
                half = end1High ? 'H' : 'L';
            } else if (single && !end1High) {
                half = 'L';
                step = steps - 1 - row;
            } else if (!single && row >= steps) {
                half = 'L';
                step = 2 * steps - 1 - row;
            }
            roles.push_back("side " + std::to_string(q.x) + "," + std::to_string(q.y) + " " + half + " " +
                            std::to_string(step));
        }
    }
    if (lowCap)
        roles.push_back("cap L");
    // A slice cap is known by the address of its plane, so it keeps its role when planes before it
    // in the list come or go.
    for (int i = 0; o->slicePlanes != nullptr && i < o->slicePlanes->Count(); ++i)
        roles.push_back("slice " + std::to_string(reinterpret_cast<uintptr_t>(o->slicePlanes->Item(i))));
    return roles;
}

std::string Flipped(std::string role)
{
    // The letters H and L occur in a role only as the name of an end, so swapping them character
    // by character is enough: "side 5,0 H 2" becomes "side 5,0 L 2". The else keeps a letter just
    // changed from being changed back.
    for (char& c : role) {
        if (c == 'H') c = 'L';
        else if (c == 'L') c = 'H';
    }
    return role;
}

// Every face is given a surface and marked with the role it should have after the edit. The roles
// are then worked out again from the edited shape, and each face must show the surface marked with
// its role, or none if the role is new.
TEST_F(GeometryTest, SurfacesStayOnTheirFacesThroughEveryEdit)
{
    V_Plane* kept = nullptr;
    struct Case {
        const char* name;
        uint8_t kind;
        int segments;
        int points;
        double h1, h2;
        std::function<void(V_Object3D*)> edit;
        bool flips = false;  // ends swap: roles of high and low swap
    };
    const V_Point2 extra{F(20), F(1)};
    const Case cases[] = {
        {"insert a point into a box", kShapePrism, 1, 4, 1, -1, [&](V_Object3D* o) { o->InsertOutlinePoint(1, extra); }},
        {"append a point to a dome", kShapeDome, 3, 5, 2, 0, [&](V_Object3D* o) { o->InsertOutlinePoint(5, extra); }},
        {"insert into an ellipsoid", kShapeEllipsoid, 2, 4, 1, -1,
         [&](V_Object3D* o) { o->InsertOutlinePoint(0, extra); }},
        {"delete a point of a pentagon", kShapePrism, 1, 5, 1, -1, [](V_Object3D* o) { o->DeleteOutlinePoint(2); }},
        {"delete the last point of a dome", kShapeDome, 2, 5, 0, 1, [](V_Object3D* o) { o->DeleteOutlinePoint(4); }},
        {"three points are the floor", kShapePrism, 1, 3, 1, -1, [](V_Object3D* o) { o->DeleteOutlinePoint(0); }},
        {"add and remove points", kShapeDome, 3, 4, 2, 0,
         [](V_Object3D* o) {
             // The outline has 4 points, so the added ones are numbers 4 and 5. They are moved to
             // different places before the rebuild so that each side has a role of its own;
             // removing one then leaves 5 points, and the original four sides must still have
             // their surfaces.
             o->AddOutlinePoints(2);
             o->OffsetOutlinePoint(4, F(1), F(7));
             o->OffsetOutlinePoint(5, F(9), F(3));
             o->Rebuild();
             o->RemoveOutlinePoints(1);
             o->Rebuild();
         }},
        {"box to dome S 3", kShapePrism, 1, 4, 1, -1, [](V_Object3D* o) { o->SetShapeKind(kShapeDome, 3); }},
        {"box to dome S 3, end 1 low", kShapePrism, 1, 4, -1, 1, [](V_Object3D* o) { o->SetShapeKind(kShapeDome, 3); }},
        {"dome to ellipsoid", kShapeDome, 3, 4, 1, -1, [](V_Object3D* o) { o->SetShapeKind(kShapeEllipsoid, 3); }},
        {"dome to ellipsoid, end 1 low", kShapeDome, 3, 4, -1, 1,
         [](V_Object3D* o) { o->SetShapeKind(kShapeEllipsoid, 3); }},
        {"ellipsoid to cone", kShapeEllipsoid, 3, 4, 1, -1, [](V_Object3D* o) { o->SetShapeKind(kShapeCone, 1); }},
        {"ellipsoid to cone, end 1 low", kShapeEllipsoid, 2, 5, -1, 1,
         [](V_Object3D* o) { o->SetShapeKind(kShapeCone, 1); }},
        {"double cone to box", kShapeDoubleCone, 1, 4, 1, -1, [](V_Object3D* o) { o->SetShapeKind(kShapePrism, 1); }},
        {"dome S 3 to S 5 to S 2", kShapeDome, 3, 4, 1, -1,
         [](V_Object3D* o) {
             // Growing adds steps 3 and 4 without surfaces, and shrinking to 2 drops steps 2 to 4.
             // Steps 0 and 1, nearest the apex, must come through both changes.
             o->SetSegments(5);
             o->SetSegments(2);
         }},
        {"dome S 3 to S 5 to S 2, end 1 low", kShapeDome, 3, 4, -1, 1,
         [](V_Object3D* o) {
             // With the apex low, steps run against the face order. Going from 3 to 2 segments
             // moves step 1 from the second row of sides to the first, so keeping surfaces by row
             // number would give it the wrong one.
             o->SetSegments(5);
             o->SetSegments(2);
         }},
        {"ellipsoid S 2 to S 4 to S 1", kShapeEllipsoid, 2, 4, 1, -1,
         [](V_Object3D* o) {
             o->SetSegments(4);
             o->SetSegments(1);  // kind 3 from here on: SetSegments refuses
             o->SetSegments(3);
         }},
        {"flip a cone", kShapeCone, 1, 5, 1, -1, [](V_Object3D* o) { o->FlipEnds(); }, true},
        {"flip a dome", kShapeDome, 3, 4, 1, -1, [](V_Object3D* o) { o->FlipEnds(); }, true},
        {"flip a dome back", kShapeDome, 4, 4, -1, 1, [](V_Object3D* o) { o->FlipEnds(); }, true},
        {"add slicing planes", kShapePrism, 1, 4, 1, -1,
         [](V_Object3D* o) {
             o->AddSlicePlane(Plane(0, 0, -1, 0.5));
             o->AddSlicePlane(Plane(-1, 0, 0, 5));
         }},
        {"remove a slicing plane", kShapeDome, 2, 6, 2, 0,
         [&](V_Object3D* o) {
             // The dome has 2 * 6 + 1 = 13 faces of its own, so the caps of the two planes are
             // faces 13 and 14. Taking the first plane away makes the second one's cap face 13,
             // and its surface must move with it.
             V_Plane* first = o->slicePlanes->Item(0);
             o->RemoveSlicePlane(first);
             kept = first;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* o = Shape(c.kind, c.segments, RegularOutline(c.points, 10), c.h1, c.h2);
        // The planes have to be there before the roles are recorded, as the edit takes one away.
        // The case is picked by its exact name, so the name in the table and this string must be
        // changed together.
        if (std::string(c.name) == "remove a slicing plane") {
            o->AddSlicePlane(Plane(0, 0, -1, 1.5));
            o->AddSlicePlane(Plane(0, -1, 0, 6));
        }
        const std::vector<std::string> before = Roles(o);
        ASSERT_EQ(static_cast<int>(before.size()), o->FaceCount());
        std::map<const V_Surface*, std::string> marks;
        // GetSurface makes the surface of each face here, and its address serves as the mark. For
        // a flip the mark is stored with high and low swapped, because the faces change ends along
        // with their surfaces.
        for (int32_t f = 0; f < o->FaceCount(); ++f)
            marks[o->GetSurface(f)] = c.flips ? Flipped(before[static_cast<size_t>(f)]) : before[static_cast<size_t>(f)];
        ASSERT_EQ(marks.size(), before.size());

        c.edit(o);

        const std::vector<std::string> after = Roles(o);
        ASSERT_EQ(static_cast<int>(after.size()), o->FaceCount());
        ASSERT_NE(o->surfaces, nullptr);
        EXPECT_EQ(o->surfaces->Count(), o->FaceCount());
        std::map<std::string, const V_Surface*> byRole;
        for (const auto& [surface, role] : marks)
            byRole[role] = surface;
        for (int32_t f = 0; f < o->FaceCount(); ++f) {
            const std::string& role = after[static_cast<size_t>(f)];
            const auto found = byRole.find(role);
            // A role absent before the edit expects null: a new face must not inherit a
            // neighbour's surface. FindSurface is used for the comparison because GetSurface would
            // make the missing one.
            const V_Surface* expected = found != byRole.end() ? found->second : nullptr;
            EXPECT_EQ(o->FindSurface(f), expected) << "face " << f << ", " << role;
            // A face may have no polygon, for instance when a slicing plane removes it entirely.
            // Where there is one, its own surface pointer must agree with the slot, or it would
            // still refer to the surface from before the edit.
            if (const V_PiecePolygon* polygon = o->GetPiecePolygon(f); polygon != nullptr) {
                EXPECT_EQ(polygon->surface, o->FindSurface(f)) << "face " << f;
            }
        }
    }
    if (kept != nullptr)
        kept->Destroy();
}

TEST_F(GeometryTest, EditsThatAreRefused)
{
    V_Object3D* prism = Shape(kShapePrism, 1, RegularOutline(4, 10), 1, -1);
    prism->SetSegments(4);
    EXPECT_EQ(prism->shapeKind, kShapePrism);
    EXPECT_EQ(prism->FaceCount(), 6);
    V_Object3D* dome = Shape(kShapeDome, 3, RegularOutline(4, 10), 1, -1);
    for (int bad : {0, -1, 257, 65535}) {
        dome->SetSegments(bad);
        // A refused segment count must refuse the whole call, so the kind stays a dome too and is
        // not changed ahead of the check.
        dome->SetShapeKind(kShapeEllipsoid, bad);
        EXPECT_EQ(dome->segments, 3);
        EXPECT_EQ(dome->shapeKind, kShapeDome);
    }
    V_Plane* stranger = Plane(1, 0, 0, 0);
    dome->RemoveSlicePlane(stranger);
    // Still 3 * 4 + 1 faces, so neither the refused calls above nor removing a plane the dome does
    // not have altered it.
    EXPECT_EQ(dome->FaceCount(), 13);
    stranger->Destroy();
    dome->InsertOutlinePoint(9, V_Point2{});
    dome->DeleteOutlinePoint(-1);
    // Taking 2 of the 4 points would leave fewer than three. The request is refused outright, not
    // cut down to removing one.
    dome->RemoveOutlinePoints(2);
    EXPECT_EQ(dome->outline->Count(), 4);
}

TEST_F(GeometryTest, MovingAChildOfARotatedGroupAboutAWorldPoint)
{
    V_Object3D* group = New();
    group->MakeGroup();
    root->AddChild(group);
    // A quarter turn and an offset make the group's axes differ from the world's, so a pivot or a
    // shift taken in the wrong space would land somewhere else.
    group->localTransform->SetAngles(V_Vector3{0, 0, gFixedHalfPi});
    group->localTransform->SetPosition(V_Vector3{F(5), 0, 0});
    group->Update();
    V_Object3D* box = Box(9, -1, -1, 11, 1, 1);  // world centre (10, 0, 0) once placed
    Adopt(group, box);
    box->Update();
    const V_Vector3 before = box->worldTransform->Apply(V_Vector3{});
    // Positions are fixed point with 65536 to the unit, so 64 allows an error of about 0.001 for
    // rounding in the rotation.
    EXPECT_NEAR(before.x, F(10), 64);
    // A half turn about the vertical through world (12, 0, 0) puts the centre at (14, 0).
    box->RotateAbout(0, 0, gFixedPi, F(12), 0, 0);
    const V_Vector3 after = box->worldTransform->Apply(V_Vector3{});
    EXPECT_NEAR(after.x, F(14), 64);
    EXPECT_NEAR(after.y, 0, 64);
    EXPECT_NEAR(box->worldBox.min[0], 13, 1);
    EXPECT_NEAR(box->worldBox.max[0], 15, 1);
    // Translating moves along the parent's axes: the group's x is the world's y.
    const int16_t minY = box->worldBox.min[1];
    box->Translate(F(1), 0, 0);
    EXPECT_EQ(box->worldBox.min[1], minY + 1);
}

TEST_F(GeometryTest, HostileDefinitionsGiveFiniteGeometryOrInvalidObjects)
{
    for (int segments : {-1, 0, 65535, 257}) {
        SCOPED_TRACE(segments);
        for (uint8_t kind : {kShapeDome, kShapeEllipsoid}) {
            V_Object3D* o = Shape(kind, segments, RegularOutline(5, 10), 1, -1);
            EXPECT_EQ(o->HasValidGeometry(), 0);
            EXPECT_EQ(o->PieceCount(), 0);
            // An object without valid geometry must still take edits and surface requests without
            // failing, so these calls have no expectations of their own.
            o->FlipEnds();
            o->InsertOutlinePoint(0, V_Point2{});
            (void)o->GetSurface(0);
        }
        // Kinds 1 to 3 build with one segment whatever is stored.
        V_Object3D* cone = Shape(kShapeDoubleCone, segments, RegularOutline(5, 10), 1, -1);
        EXPECT_EQ(cone->HasValidGeometry(), 1);
        EXPECT_EQ(cone->FaceCount(), 10);
    }
    // Equal heights: rings by their number, all finite.
    V_Object3D* flat = Shape(kShapeDome, 4, RegularOutline(6, 10), 2, 2);
    EXPECT_EQ(flat->modelVertices->Count(), 25);
    for (int32_t i = 0; i < flat->modelVertices->Count(); ++i) {
        const V_Vector3 v = flat->modelVertices->Item(i);
        EXPECT_LE(std::abs(v.x), F(10.1));
        EXPECT_LE(std::abs(v.y), F(10.1));
    }
    // Far heights do not wrap when averaged.
    V_Object3D* tall = Shape(kShapeEllipsoid, 2, RegularOutline(4, 10), 30000, -30000);
    EXPECT_EQ(tall->modelBox.max[2], 30000);
    EXPECT_EQ(tall->modelBox.min[2], -30000);

    // Meshes: no polygons, a short polygon, an index at or beyond the vertex count.
    const std::vector<V_Vector3> tri = {{0, 0, 0}, {F(1), 0, 0}, {0, F(1), 0}};
    EXPECT_EQ(Mesh(tri, {})->HasValidGeometry(), 0);
    EXPECT_EQ(Mesh(tri, {{0, 1}})->HasValidGeometry(), 0);
    V_Object3D* beyond = Mesh(tri, {{0, 1, 3}});
    EXPECT_EQ(beyond->HasValidGeometry(), 0);
    EXPECT_EQ(beyond->PieceCount(), 0);
    // The same triangle listed in both directions counts as two faces, and neither may be dropped
    // as a duplicate.
    V_Object3D* good = Mesh(tri, {{0, 1, 2}, {2, 1, 0}});
    EXPECT_EQ(good->HasValidGeometry(), 1);
    EXPECT_EQ(good->PieceAt(0)->PolygonCount(), 2);

    // 40,000 outline points: a prism's 80,000 vertices do not fit 16-bit indexes; a cone
    // builds.
    std::vector<V_Point2> many = RegularOutline(40000, 10000);
    EXPECT_EQ(Shape(kShapePrism, 1, many, 1, -1)->HasValidGeometry(), 0);
    V_Object3D* bigCone = Shape(kShapeCone, 1, many, 1, -1);
    EXPECT_EQ(bigCone->HasValidGeometry(), 1);
    // The cone needs one vertex per point and one apex, 40001 in all, which fits below 65536. Its
    // faces come to the same number: 40000 sides and one cap.
    EXPECT_EQ(bigCone->modelVertices->Count(), 40001);
    EXPECT_EQ(bigCone->FaceCount(), 40001);
}

}  // namespace

TEST_F(GeometryTest, APlaneInsertedInTheMiddleTakesThatPlaceAndTheOtherCapsKeepTheirSurfaces)
{
    struct Case {
        int32_t index;
        int32_t expectedAt;  // clamped into the list
    } const cases[] = {{0, 0}, {1, 1}, {2, 2}, {-4, 0}, {9, 2}};
    // The two caps get their surfaces before the insertion. Inserting at 0 moves both planes up
    // one place, at 1 only b, and at 2 neither, so the list covers each way the caps can shift; -4
    // and 9 must act like 0 and 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        V_Object3D* o = Shape(kShapePrism, 1, RegularOutline(4, 10), 4, -1);
        V_Plane* a = Plane(0, 0, -1, 1.5);
        V_Plane* b = Plane(0, -1, 0, 6);
        o->AddSlicePlane(a);
        o->AddSlicePlane(b);
        const V_Surface* capA = o->GetSurface(o->SliceCapFaceIndex(0));
        const V_Surface* capB = o->GetSurface(o->SliceCapFaceIndex(1));
        V_Plane* inserted = Plane(-1, 0, 0, 5);
        o->InsertSlicePlane(inserted, c.index);
        ASSERT_EQ(o->SlicePlaneCount(), 3);
        EXPECT_EQ(o->slicePlanes->Item(c.expectedAt), inserted);
        // What remains without the new plane must be a and then b, so the insertion may shift the
        // old planes but not reorder them.
        std::vector<V_Plane*> others;
        for (int32_t i = 0; i < 3; ++i) {
            if (i != c.expectedAt)
                others.push_back(o->slicePlanes->Item(i));
        }
        EXPECT_EQ(others, (std::vector<V_Plane*>{a, b}));
        // The caps of the planes already there still show their own surfaces.
        EXPECT_EQ(o->FindSurface(o->SliceCapFaceIndex(o->slicePlanes->FindItem(a))), capA);
        EXPECT_EQ(o->FindSurface(o->SliceCapFaceIndex(o->slicePlanes->FindItem(b))), capB);
    }
}
