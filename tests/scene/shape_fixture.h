// A scene and the shapes the geometry and piece tests build: regular outlines wound the
// way shapes keep them, boxes placed in the world, meshes from plain lists.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/object3d.h"
#include "scene/convex.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/transform.h"
#include "scene_test_support.h"

namespace scene_test {

// n points on a circle of radius r, clockwise with y up (the order shapes keep).
inline std::vector<V_Point2> RegularOutline(int n, double r)
{
    std::vector<V_Point2> points;
    for (int i = 0; i < n; ++i) {
        const double a = -2.0 * M_PI * i / n;
        points.push_back(V_Point2{F(std::round(r * std::cos(a) * 64) / 64), F(std::round(r * std::sin(a) * 64) / 64)});
    }
    return points;
}

class ShapeFixture : public testing::Test {
protected:
    void SetUp() override
    {
        InstallPlantListServices(V_PlantListServices{});
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        root = scene->root;
    }
    void TearDown() override
    {
        for (V_Object3D* o : loose)
            o->Destroy();
        scene->Destroy();
    }

    V_Object3D* New()
    {
        V_Object3D* o = scene->CreateRoot();
        o->Init(scene);
        return o;
    }
    // A shape outside the tree (destroyed by the fixture).
    V_Object3D* Shape(uint8_t kind, int segments, const std::vector<V_Point2>& outline, double h1, double h2,
                      uint8_t axis = 3)
    {
        V_Object3D* o = New();
        o->MakeShape(axis, kind, outline.data(), static_cast<int32_t>(outline.size()), F(h1), F(h2));
        if (segments != 1) {
            o->segments = static_cast<int16_t>(segments);
            o->Rebuild();
        }
        loose.push_back(o);
        return o;
    }
    // An axis-aligned box with corners lo and hi (whole units), outside the tree.
    V_Object3D* Box(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const std::vector<V_Point2> square = {{F(-hx), F(-hy)}, {F(-hx), F(hy)}, {F(hx), F(hy)}, {F(hx), F(-hy)}};
        V_Object3D* o = Shape(kShapePrism, 1, square, z1, z0);
        o->SetPosition(F((x0 + x1) / 2), F((y0 + y1) / 2), 0);
        return o;
    }
    // Moves a loose object under `parent` (the tree destroys it from then on).
    void Adopt(V_Object3D* parent, V_Object3D* child)
    {
        std::erase(loose, child);
        parent->AddChild(child);
    }
    V_Object3D* Mesh(const std::vector<V_Vector3>& vertices, const std::vector<std::vector<uint16_t>>& faces)
    {
        V_Object3D* o = New();
        SetMeshGeometry(*o, vertices, faces);
        o->Rebuild();
        loose.push_back(o);
        return o;
    }
    static V_Plane* Plane(double a, double b, double c, double d)
    {
        auto* p = NewObject<V_Plane>();
        p->Init(F(a), F(b), F(c), F(d));
        return p;
    }
    // Polygon vertices (model or world) as doubles.
    static std::vector<std::array<double, 3>> Corners(const V_Object3D* o, const V_PiecePolygon* polygon, bool world)
    {
        const V_TypedArray<V_Vector3>* list = world ? o->worldVertices : o->modelVertices;
        std::vector<std::array<double, 3>> out;
        for (int32_t i = 0; i < polygon->IndexCount(); ++i) {
            const V_Vector3 v = list->Item(polygon->Indexes()[i]);
            out.push_back({v.x / 65536.0, v.y / 65536.0, v.z / 65536.0});
        }
        return out;
    }
    // Every polygon's normal points away from the object's centre (model or world).
    static void ExpectOutwardNormals(const V_Object3D* o, bool world)
    {
        // The centre of the corners the polygons use (a cut leaves some vertices unused).
        double centre[3] = {0, 0, 0};
        int used = 0;
        for (int32_t i = 0; i < o->PieceAt(0)->PolygonCount(); ++i) {
            for (const auto& c : Corners(o, o->PieceAt(0)->Polygon(i), world)) {
                for (int k = 0; k < 3; ++k)
                    centre[k] += c[static_cast<size_t>(k)];
                ++used;
            }
        }
        for (double& c : centre)
            c /= std::max(used, 1);
        const V_Piece* piece = o->PieceAt(0);
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            const V_PiecePolygon* polygon = piece->Polygon(i);
            double mid[3] = {0, 0, 0};
            const auto corners = Corners(o, polygon, world);
            for (const auto& c : corners)
                for (int k = 0; k < 3; ++k)
                    mid[k] += c[static_cast<size_t>(k)] / static_cast<double>(corners.size());
            const V_Direction16& n = world ? polygon->worldNormal : polygon->modelNormal;
            const double dot = n.x * (mid[0] - centre[0]) + n.y * (mid[1] - centre[1]) + n.z * (mid[2] - centre[2]);
            EXPECT_GT(dot, 0) << "face " << polygon->faceIndex;
        }
    }

    V_Scene* scene = nullptr;
    V_Object3D* root = nullptr;
    std::vector<V_Object3D*> loose;
};

}  // namespace scene_test
