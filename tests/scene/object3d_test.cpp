// The object tree: the scene holder, moving objects between parents (world places and
// units), counts, colours, the plant list's ground and sky, lights, queries and boxes.
#include "scene/object3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/light.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/transform.h"
#include "scene_test_support.h"

namespace {

using scene_test::F;

// A scene whose factory counts what it makes, as the design scene's would.
class CountingScene : public V_Scene {
public:
    // Adds one to `made` on every request and leaves the making to V_Scene. The fixture's New()
    // asks through here as well, so `made` is 1 just until a test makes its first object.
    V_Object3D* CreateRoot() override
    {
        ++made;
        return V_Scene::CreateRoot();
    }
    int made = 0;
};

// Gives each test its own scene with a world root and no other objects. What New, NewShape and
// NewGroup return has no parent yet: a test either puts it under `root`, so that it goes with the
// scene in TearDown, or destroys it itself.
class Object3DTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The default services have to be installed before the two clears, because the setters go
        // through whatever services are installed at that moment. This order leaves neither a
        // test's own services nor its ground and sky objects to the next test.
        InstallPlantListServices(V_PlantListServices{});
        PlantListSetGroundObject(nullptr);
        PlantListSetSkyObject(nullptr);
        scene = NewObject<CountingScene>();
        scene->Attach(nullptr);
        root = scene->root;
    }
    void TearDown() override
    {
        // A test that destroys the scene itself sets `scene` to null, which keeps it from being
        // destroyed a second time here.
        if (scene != nullptr)
            scene->Destroy();
    }

    V_Object3D* New()
    {
        V_Object3D* o = scene->CreateRoot();
        o->Init(scene);
        return o;
    }
    // Builds a prism two units wide, deep and high around its own origin, then places it. It is
    // updated while it still has no parent, so a test that reads world values under another parent
    // has to update it again after adding it.
    V_Object3D* NewShape(double x = 0, double y = 0, double z = 0)
    {
        V_Object3D* o = New();
        // Wound the way shapes keep their outlines, so building leaves the order alone.
        const V_Point2 square[] = {{F(-1), F(-1)}, {F(-1), F(1)}, {F(1), F(1)}, {F(1), F(-1)}};
        o->MakeShape(3, kShapePrism, square, 4, F(1), F(-1));
        o->localTransform->SetPosition(V_Vector3{F(x), F(y), F(z)});
        o->Update();
        return o;
    }
    V_Object3D* NewGroup()
    {
        V_Object3D* o = New();
        o->MakeGroup();
        return o;
    }
    // Takes the child out before adding it, since AddChild refuses an object that still has a
    // parent. The ASSERT lines leave just this helper when they fail, not the test that called it,
    // so the caller goes on with its own checks.
    void Move(V_Object3D* child, V_Object3D* to)
    {
        child->parent->RemoveChild(child);
        ASSERT_EQ(child->parent, nullptr);
        to->AddChild(child);
        ASSERT_EQ(child->parent, to);
        child->Update();
    }

    CountingScene* scene = nullptr;
    V_Object3D* root = nullptr;
};

TEST_F(Object3DTest, SceneMakesTheWorldRootThroughItsFactory)
{
    // Attach in SetUp has asked the factory once, for the root, and New has not run yet in this
    // test.
    EXPECT_EQ(scene->made, 1);
    EXPECT_EQ(scene->frameStamp, 1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, kObjectWorldRoot);
    EXPECT_EQ(root->scene, scene);
    EXPECT_EQ(root->parent, nullptr);

    // The root answers black and colour word 0 whatever its fields say.
    root->outsideColor = kColorWhite;
    root->insideColor = kColorWhite;
    root->colorWord = 7;
    RGB48 c{1, 2, 3};
    root->GetColor(c, 0);
    EXPECT_EQ(c, kColorBlack);
    root->GetColor(c, 1);
    EXPECT_EQ(c, kColorBlack);
    EXPECT_EQ(root->GetColorWord(), 0);
}

// A child's world placement has to survive both a removal and an adoption, so its local placement
// must be worked out anew. In the "flat" case the group stands at (5, -3, 1) and the shape at
// world (3, 4, 5), which makes its place inside the group (-2, 7, 4).
TEST_F(Object3DTest, ChildrenKeepTheirWorldPlaceBetweenParents)
{
    struct GroupSetup {
        double position[3];
        double angles[3];
        double scale[3];
    };
    struct Case {
        const char* name;
        std::vector<GroupSetup> groups;  // nested, outermost first
    };
    const Case cases[] = {
        {"flat", {{{5, -3, 1}, {0, 0, 0}, {1, 1, 1}}}},
        {"turned", {{{2, 1, 0}, {0.2, 0.1, 0.7}, {1, 1, 1}}}},
        {"scaled", {{{0, 4, -2}, {0, 0, 0}, {2, 0.5, 1.5}}}},
        {"nested", {{{1, 1, 1}, {0, 0, 0.5}, {2, 2, 2}}, {{-3, 0, 2}, {0.3, 0, -0.2}, {0.5, 1, 1}}}},
    };
    // The origin shows an error in position alone; the two opposite corners also move when the
    // rotation or the scale comes out wrong.
    const V_Vector3 points[] = {{0, 0, 0}, {F(1), F(-1), F(1)}, {F(-1), F(1), F(-1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the loop below as the innermost group. With "nested" the shape therefore moves
        // through two transforms at once, the outer one scaled by 2 and the inner one turned and
        // scaled unevenly.
        V_Object3D* outer = root;
        for (const GroupSetup& g : c.groups) {
            V_Object3D* group = NewGroup();
            group->localTransform->SetPosition(V_Vector3{F(g.position[0]), F(g.position[1]), F(g.position[2])});
            group->localTransform->SetAngles(V_Vector3{F(g.angles[0]), F(g.angles[1]), F(g.angles[2])});
            group->localTransform->SetScale(V_Vector3{F(g.scale[0]), F(g.scale[1]), F(g.scale[2])});
            outer->AddChild(group);
            group->Update();
            outer = group;
        }
        V_Object3D* shape = NewShape(3, 4, 5);
        shape->localTransform->SetAngles(V_Vector3{0, F(0.25), F(-0.5)});
        root->AddChild(shape);
        shape->Update();
        std::vector<V_Vector3> before;
        for (const V_Vector3& p : points)
            before.push_back(shape->worldTransform->Apply(p));

        // The first trip goes from the root into the innermost group and the second goes back.
        // Both are measured against the points taken before the first, so rounding from the two
        // trips adds up and must still fit the tolerance.
        for (int trip = 0; trip < 2; ++trip) {
            Move(shape, trip == 0 ? outer : root);
            for (size_t k = 0; k < before.size(); ++k) {
                const V_Vector3 now = shape->worldTransform->Apply(points[k]);
                // Coordinates are 16.16 fixed point, so 64 raw steps are 64/65536, just under a
                // thousandth of a unit.
                EXPECT_NEAR(now.x, before[k].x, 64) << "trip " << trip << " point " << k;
                EXPECT_NEAR(now.y, before[k].y, 64) << "trip " << trip << " point " << k;
                EXPECT_NEAR(now.z, before[k].z, 64) << "trip " << trip << " point " << k;
            }
        }
    }
}

// Adoption rescales the child by its own unit divided by the group's: 1.0 / 0.01 gives 100, so a
// corner at (1, 1) becomes (100, 100) and a position of 0.5 becomes 50. The definition itself is
// scaled and the transform's scale factors stay at one.
TEST_F(Object3DTest, UnitsRuleWhenChildrenMove)
{
    struct Case {
        const char* name;
        double childUnit;
        double groupUnit;
        double factor;  // the expected scaling of the child's coordinates
    };
    // In the last three rows the factor falls back to 1. The ratio 1.00005 is too near one to
    // matter, 1e6 is above the 16.16 limit of just under 32768, and 1e-6 is below its smallest
    // step of 1/65536.
    const Case cases[] = {
        {"ratio 100", 1.0, 0.01, 100.0},
        {"ratio within the dead band", 1.00005, 1.0, 1.0},
        {"ratio too large for 16.16", 1.0, 1e-6, 1.0},
        {"ratio too small for 16.16", 1.0, 1e6, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* group = NewGroup();
        root->AddChild(group);  // adoption drops a child's own units: give them after
        group->units = NewObject<V_UnitScale>();
        group->units->Set(c.groupUnit);

        V_Object3D* shape = NewShape(0.5, -0.25, 0.125);
        shape->units = NewObject<V_UnitScale>();
        shape->units->Set(c.childUnit);
        // Set before the adoption so that the end offset is seen to scale with the outline and the
        // heights: 0.25 becomes 25 at a factor of 100.
        shape->end1Offset = V_Point2{F(0.25), 0};
        group->AddChild(shape);

        EXPECT_EQ(shape->units, nullptr);  // it inherits the group's
        EXPECT_EQ(shape->FindUnits(), group->units);
        // Item 2 is the (1, 1) corner of NewShape's square, so both coordinates should equal the
        // factor itself, within one raw step of rounding.
        const V_Point2 p = shape->outline->Item(2);
        EXPECT_NEAR(p.x, F(c.factor), 1);
        EXPECT_NEAR(p.y, F(c.factor), 1);
        EXPECT_NEAR(shape->end1Height, F(c.factor), 1);
        EXPECT_NEAR(shape->end2Height, F(-c.factor), 1);
        EXPECT_NEAR(shape->end1Offset.x, F(0.25 * c.factor), 1);
        EXPECT_NEAR(shape->localTransform->Position().x, F(0.5 * c.factor), 1);
        EXPECT_NEAR(shape->localTransform->Position().y, F(-0.25 * c.factor), 1);
        EXPECT_EQ(shape->localTransform->ScaleFactors(), (V_Vector3{gFixedOne, gFixedOne, gFixedOne}));

        // Leaving: a copy of the group's units, no rescale.
        group->RemoveChild(shape);
        // Outside the group the shape has nobody to inherit from, so it needs units of its own.
        // They hold the group's value, because its coordinates were already converted on the way
        // in; rescaling again would change its real size.
        ASSERT_NE(shape->units, nullptr);
        EXPECT_EQ(shape->units->Get(), c.groupUnit);
        EXPECT_NEAR(shape->outline->Item(2).x, F(c.factor), 1);
        shape->Destroy();
    }
}

TEST_F(Object3DTest, CountsFindersAndHiding)
{
    V_Object3D* group = NewGroup();
    root->AddChild(group);
    V_Object3D* inner = NewGroup();
    V_Object3D* a = NewShape();
    V_Object3D* b = NewShape();
    group->AddChild(a);
    group->AddChild(b);
    // With 0 only the two shapes are counted. With 1 the groups count too, and so does the object
    // asked: root, group, a and b make 4.
    EXPECT_EQ(root->CountObjects(0), 2);
    EXPECT_EQ(root->CountObjects(1), 4);

    group->AddChild(inner);
    V_Object3D* c = NewShape();
    inner->AddChild(c);
    // The chain here is root, group, inner, c. FindOwner climbs to the world root and FindTopGroup
    // stops one step below it, at `group` rather than `inner`. The root is its own top group but
    // has no owner.
    EXPECT_EQ(c->FindOwner(), root);
    EXPECT_EQ(c->FindTopGroup(), group);
    EXPECT_EQ(group->FindTopGroup(), group);
    EXPECT_EQ(root->FindTopGroup(), root);
    EXPECT_EQ(root->FindOwner(), nullptr);
    EXPECT_EQ(c->FindPlacementParent(nullptr, 3, V_Vector3{}), root);

    // Hiding runs down through nested groups to every shape below. Showing one child again
    // afterwards changes that child alone and leaves its group hidden.
    group->SetRenderHidden(1);
    EXPECT_EQ(c->notRendered, 1);
    EXPECT_EQ(a->notRendered, 1);
    a->SetRenderHidden(0);
    EXPECT_EQ(a->notRendered, 0);
    EXPECT_EQ(group->notRendered, 1);
}

TEST_F(Object3DTest, EmptyObjectsRefuseTheTree)
{
    // New without MakeShape or MakeGroup leaves the object with no content, and such an object can
    // neither be adopted nor adopt. Both refusals are silent, so a caller has to look at the
    // parent or the child count to learn of them.
    V_Object3D* empty = New();
    V_Object3D* shape = NewShape();
    root->AddChild(empty);
    EXPECT_EQ(empty->parent, nullptr);
    empty->AddChild(shape);
    EXPECT_EQ(shape->parent, nullptr);
    EXPECT_EQ(empty->ChildCount(), 0);

    // A child still in a tree is not adopted twice.
    V_Object3D* group = NewGroup();
    root->AddChild(group);
    root->AddChild(shape);
    group->AddChild(shape);
    EXPECT_EQ(shape->parent, root);
    EXPECT_EQ(group->ChildCount(), 0);
    // Removing a child from an object that is not its parent does nothing; the child stays where
    // it is.
    empty->RemoveChild(shape);
    EXPECT_EQ(shape->parent, root);

    // Arrays of objects move together.
    V_Object3D* other = NewShape();
    root->AddChild(other);
    auto* both = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(both->InitItems(0, 4), 0);
    ASSERT_GE(both->AppendItem(shape), 0);
    ASSERT_GE(both->AppendItem(other), 0);
    root->RemoveChildren(*both);
    EXPECT_EQ(shape->parent, nullptr);
    EXPECT_EQ(other->parent, nullptr);
    group->AddChildren(*both);
    EXPECT_EQ(group->ChildCount(), 2);
    EXPECT_EQ(other->parent, group);
    // Frees the array alone. The two shapes stay children of `group` and go with the scene.
    both->Destroy();

    // Colours of an empty object stay as they are.
    empty->SetColor(kColorWhite, 3, kSideBoth);
    RGB48 out;
    empty->GetColor(out, 0);
    EXPECT_EQ(out, kColorBlack);
    EXPECT_EQ(empty->colorWord, 0);
    empty->Destroy();
}

// What the side argument does depends on the colour word. With a special word only one side takes
// the colour, and going by the results kSideInside colours the outside and kSideOutside the
// inside. A real word colours both sides whichever is asked for.
TEST_F(Object3DTest, SetColorSideRules)
{
    const RGB48 red{0xFF00, 0, 0};
    struct Case {
        const char* name;
        uint16_t word;
        int32_t side;
        bool outside;
        bool inside;
    };
    // The words bracket the border between the two sorts: 0xEFFF still acts as a real word, while
    // 0xF001 is already special.
    const Case cases[] = {
        {"outside, special word", kColorWordNone, kSideInside, true, false},
        {"inside, special word", 0xF001, kSideOutside, false, true},
        {"both sides", kColorWordNone, kSideBoth, true, true},
        {"outside, real word sets both", 0x0005, kSideInside, true, true},
        {"inside, real word sets both", 0xEFFF, kSideOutside, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* shape = NewShape();
        shape->SetColor(red, c.word, c.side);
        RGB48 out, in;
        shape->GetColor(out, 0);
        shape->GetColor(in, 1);
        EXPECT_EQ(out, c.outside ? red : kColorBlack);
        EXPECT_EQ(in, c.inside ? red : kColorBlack);
        EXPECT_EQ(shape->GetColorWord(), c.word);
        shape->Destroy();
    }
}

// The plant list holds plain pointers to its ground and sky, so an object has to take itself out
// when it is destroyed, whether alone or with its whole scene. Otherwise the list would go on
// pointing at freed memory.
TEST_F(Object3DTest, GroundAndSkyAreClearedWhenTheirObjectsGo)
{
    V_Object3D* ground = NewShape();
    V_Object3D* sky = NewShape();
    root->AddChild(ground);
    root->AddChild(sky);
    PlantListSetGroundObject(ground);
    PlantListSetSkyObject(sky);

    // Destroyed on its own: out of the plant list and out of its parent's children.
    ground->Destroy();
    EXPECT_EQ(PlantListGetGroundObject(), nullptr);
    EXPECT_EQ(PlantListGetSkyObject(), sky);
    EXPECT_EQ(root->ChildCount(), 1);

    // Destroyed with the scene.
    V_Object3D* ground2 = NewShape();
    root->AddChild(ground2);
    PlantListSetGroundObject(ground2);
    scene->Destroy();
    scene = nullptr;
    EXPECT_EQ(PlantListGetGroundObject(), nullptr);
    EXPECT_EQ(PlantListGetSkyObject(), nullptr);
}

TEST_F(Object3DTest, InstalledPlantListReceivesTheCalls)
{
    // Static, so that the lambdas below can reach them without capturing anything.
    static V_Object3D* sGround = nullptr;
    static int sSets = 0;
    V_PlantListServices services;
    services.getGroundObject = [] { return sGround; };
    services.setGroundObject = [](V_Object3D* o) {
        sGround = o;
        ++sSets;
    };
    InstallPlantListServices(services);
    V_Object3D* shape = NewShape();
    PlantListSetGroundObject(shape);
    EXPECT_EQ(sGround, shape);
    shape->Destroy();
    EXPECT_EQ(sGround, nullptr);
    // One call came from the test's own set and the second from the shape's Destroy, which cleared
    // the ground through the same installed setter.
    EXPECT_EQ(sSets, 2);
    InstallPlantListServices(V_PlantListServices{});
}

TEST_F(Object3DTest, LightsNamesAndData)
{
    V_Object3D* group = NewGroup();
    root->AddChild(group);
    V_Object3D* shape = NewShape();
    group->AddChild(shape);
    EXPECT_EQ(shape->FindLights(), nullptr);
    V_LightList* list = group->GetOrCreateLights();
    ASSERT_NE(list, nullptr);
    // The search goes up the parents first, so the shape is given the group's list and none is
    // made for it. Its own `lights` field stays null until SetLights gives it one.
    EXPECT_EQ(shape->GetOrCreateLights(), list);
    EXPECT_EQ(shape->lights, nullptr);

    auto* own = NewObject<V_LightList>();
    ASSERT_EQ(own->Init(), 0);
    shape->SetLights(own);
    EXPECT_EQ(shape->FindLights(), own);
    auto* replacement = NewObject<V_LightList>();
    ASSERT_EQ(replacement->Init(), 0);
    auto* light = NewObject<V_Light>();
    light->Init();
    ASSERT_GE(replacement->Append(light), 0);
    shape->SetLights(replacement);  // the old list goes
    EXPECT_EQ(shape->FindLights()->Count(), 1);

    const uint8_t text[] = {'R', 'o', 's', 'e'};
    shape->SetName(text, 4);
    ASSERT_NE(shape->GetName(), nullptr);
    EXPECT_EQ(shape->GetName()->Count(), 4);
    EXPECT_EQ(shape->GetName()->Item(3), 'e');
    // A second name replaces the first instead of being added to it, so the count falls from 4 to
    // 2. The length passed is what counts, as the text has no terminating zero.
    shape->SetName(text, 2);
    EXPECT_EQ(shape->GetName()->Count(), 2);
    shape->SetData(text, 0);
    // Setting no bytes leaves an empty array, not a null one, so the count can still be asked for.
    EXPECT_EQ(shape->GetData()->Count(), 0);
}

namespace {

// A lit colour no light sum gives these faces: shading that ran since it was put there
// replaced it.
constexpr RGB48 kStale{1, 2, 3};

// Every lit colour and shade entry of the object's own polygons and their features.
struct OwnShading {
    std::vector<RGB48> lit;
    // Compared as pointers: shading counts as equal when it picked the very same entry, not merely
    // an entry with the same contents.
    std::vector<const V_ShadeRecord*> entries;
    bool operator==(const OwnShading&) const = default;
};

// Walks the polygons in piece order and adds both sides of each, followed by its surface's
// features. The order is fixed, so two results for the same object can be compared item by item.
// Children are left out, unlike in MarkStale.
OwnShading ShadingOf(const V_Object3D* o)
{
    OwnShading out;
    for (int32_t k = 0; k < o->PieceCount(); ++k) {
        for (int32_t i = 0; i < o->PieceAt(k)->PolygonCount(); ++i) {
            const V_PiecePolygon* p = o->PieceAt(k)->Polygon(i);
            out.lit.insert(out.lit.end(), {p->litColor[0], p->litColor[1]});
            out.entries.insert(out.entries.end(), {p->shadeEntry[0], p->shadeEntry[1]});
            // The surface is tested first because a polygon may have none; the loop then ends
            // before the count is asked for.
            for (int32_t f = 0; p->surface != nullptr && f < p->surface->FeatureCount(kSideBoth); ++f) {
                const V_Feature* feature = p->surface->FeatureAt(kSideBoth, f);
                out.lit.insert(out.lit.end(), {feature->outsideLit, feature->insideLit});
                out.entries.insert(out.entries.end(), {feature->outsideShade, feature->insideShade});
            }
        }
    }
    return out;
}

// Puts the stale colour and no shade entry on every polygon and feature of `o` and below.
void MarkStale(V_Object3D* o)
{
    for (int32_t k = 0; k < o->PieceCount(); ++k) {
        for (int32_t i = 0; i < o->PieceAt(k)->PolygonCount(); ++i) {
            V_PiecePolygon* p = o->PieceAt(k)->Polygon(i);
            p->litColor[0] = p->litColor[1] = kStale;
            p->shadeEntry[0] = p->shadeEntry[1] = nullptr;
            for (int32_t f = 0; p->surface != nullptr && f < p->surface->FeatureCount(kSideBoth); ++f) {
                V_Feature* feature = p->surface->FeatureAt(kSideBoth, f);
                feature->outsideLit = feature->insideLit = kStale;
                feature->outsideShade = feature->insideShade = nullptr;
            }
        }
    }
    for (int32_t i = 0; i < o->ChildCount(); ++i)
        MarkStale(o->Child(i));
}

// Whether every colour and entry of `s` is still the stale mark.
bool AllStale(const OwnShading& s)
{
    // An object without faces passes as well, since both counts are then 0 of 0. That is why the
    // caller leaves out empty results before trusting the answer.
    return std::count(s.lit.begin(), s.lit.end(), kStale) == static_cast<std::ptrdiff_t>(s.lit.size()) &&
           std::count(s.entries.begin(), s.entries.end(), nullptr) == static_cast<std::ptrdiff_t>(s.entries.size());
}

// The list belongs to the object it is then handed to. The checks are EXPECT and not ASSERT,
// because ASSERT can't be used in a function that returns a value.
V_LightList* OneLight(int16_t x, int16_t y, int16_t z, const RGB48& colour)
{
    auto* list = NewObject<V_LightList>();
    EXPECT_EQ(list->Init(), 0);
    auto* light = NewObject<V_Light>();
    light->Init();
    light->SetDirection(x, y, z);
    light->SetColor(colour);
    EXPECT_GE(list->Append(light), 0);
    return list;
}

}  // namespace

// A face's outside takes the first light list up from its object, its inside the first up
// from the parent. A new list must shade again what it lights, features included, and
// leave alone what it does not: the objects beside it, and what lies under an object with a
// list of its own.
TEST_F(Object3DTest, NewLightsShadeWhatTheyLightAndNothingElse)
{
    //  root
    //   +- group (no list) - inGroup
    //   +- lamp (own list) - underLamp
    //   +- beside
    V_Object3D* group = NewGroup();
    root->AddChild(group);
    V_Object3D* inGroup = NewShape(5, 0, 0);
    group->AddChild(inGroup);
    V_Object3D* lamp = NewShape(-5, 0, 0);
    root->AddChild(lamp);
    V_Object3D* underLamp = NewShape(-5, 5, 0);
    lamp->AddChild(underLamp);
    V_Object3D* beside = NewShape(0, -5, 0);
    root->AddChild(beside);
    for (V_Object3D* o : {inGroup, lamp, underLamp, beside})
        o->SetColor(RGB48{0xC000, 0x8000, 0x4000}, kColorWordNone, kSideBoth);
    // A window on one of the lamp's sides: features take their object's lights too.
    V_Surface* side = lamp->GetSurface(1);
    ASSERT_NE(side, nullptr);
    auto* window = static_cast<V_Feature*>(side->NewFeature());
    window->Init();
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    ASSERT_EQ(points->InitItems(0, 4), 0);
    for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(1)}, V_Point2{F(1), F(1)}, V_Point2{F(1), 0}})
        ASSERT_GE(points->AppendItem(p), 0);
    window->MakePolygon(*points, F(0.5), F(0.5));
    points->Destroy();
    window->SetColor(RGB48{0x4000, 0x3000, 0x2000}, 0);
    side->AddFeature(window, kSideBoth);
    ASSERT_EQ(window->owner, side);

    root->SetLights(OneLight(0, 0, 256, kColorWhite));
    lamp->SetLights(OneLight(0, 0, 256, RGB48{0xFFFF, 0x8000, 0x8000}));
    const std::vector<V_Object3D*> all = {root, group, inGroup, lamp, underLamp, beside};
    // Gives the reference result: everything is made stale and then coloured from the root down.
    // It overwrites the tree's shading, so what SetLights did has to be collected before this is
    // called.
    const auto fresh = [&] {
        std::vector<OwnShading> out;
        MarkStale(root);
        root->PropagateColors();
        for (V_Object3D* o : all)
            out.push_back(ShadingOf(o));
        return out;
    };

    struct Case {
        const char* what;
        V_Object3D* changed;
        V_LightList* list;
        std::vector<V_Object3D*> relit;
    };
    // The rows run in order on the same tree and each builds on the one before. The last can
    // expect `underLamp` to change because the third has already taken the lamp's list away; with
    // that list still there it would keep its shading.
    const Case cases[] = {
        // The lamp's outsides and the whole object under it.
        {"the lamp's list", lamp, OneLight(256, 0, 0, kColorWhite), {lamp, underLamp}},
        // Everything but what lies under the lamp, whose list lights it on both sides;
        // the lamp itself, whose insides the root lights.
        {"the root's list", root, OneLight(0, 256, 0, RGB48{0x8000, 0xFFFF, 0x8000}),
         {root, group, inGroup, lamp, beside}},
        // Without its list the lamp and what it holds take the root's lights.
        {"the lamp's list taken away", lamp, nullptr, {lamp, underLamp}},
        {"no lights at all", root, nullptr, {root, group, inGroup, lamp, underLamp, beside}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkStale(root);
        c.changed->SetLights(c.list);
        // The object keeps the very list it was handed, not a copy, so each row needs a list of
        // its own.
        EXPECT_EQ(c.changed->lights, c.list);
        std::vector<OwnShading> got;
        for (V_Object3D* o : all)
            got.push_back(ShadingOf(o));
        const std::vector<OwnShading> expected = fresh();
        int32_t faced = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "object " << i);
            if (got[i].lit.empty())
                continue;  // the root and the group have no faces
            ++faced;
            // Makes sure the reference itself was shaded. Otherwise two stale results would
            // compare equal and the check below would prove nothing.
            EXPECT_FALSE(expected[i].lit.empty() || AllStale(expected[i]));
            if (std::find(c.relit.begin(), c.relit.end(), all[i]) != c.relit.end())
                EXPECT_TRUE(got[i] == expected[i]) << "not shaded as fresh shading does";
            else
                EXPECT_TRUE(AllStale(got[i])) << "shaded again though its lights did not change";
        }
        // inGroup, lamp, underLamp and beside. The count fails if an object loses its faces and
        // slips out through the `continue`.
        EXPECT_EQ(faced, 4);
    }
}

// Scaling by 4 multiplies lengths that define the shape: vertex (1, -2, 0.5) becomes (4, -8, 2),
// the plane's distance -1 becomes -4 and the positions 3 and 1 become 12 and 4. The scale factor
// stays 2, as changing it too would scale the mesh twice.
TEST_F(Object3DTest, ScaleGeometryScalesDefinitionsNotScaleFactors)
{
    V_Object3D* mesh = New();
    mesh->kind = kObjectMesh;
    mesh->meshVertices = NewObject<V_TypedArray<V_Vector3>>();
    ASSERT_EQ(mesh->meshVertices->InitItems(0, 4), 0);
    ASSERT_GE(mesh->meshVertices->AppendItem(V_Vector3{F(1), F(-2), F(0.5)}), 0);
    mesh->slicePlanes = NewObject<V_TypedArray<V_Plane*>>();
    ASSERT_EQ(mesh->slicePlanes->InitItems(0, 4), 0);
    V_Plane* plane = mesh->NewPlane();
    plane->Init(F(1), 0, 0, F(-1));
    ASSERT_GE(mesh->slicePlanes->AppendItem(plane), 0);
    mesh->localTransform->SetScale(V_Vector3{F(2), F(2), F(2)});
    mesh->localTransform->SetPosition(V_Vector3{F(1), 0, 0});

    V_Object3D* group = NewGroup();
    group->AddChild(mesh);
    group->localTransform->SetPosition(V_Vector3{F(3), 0, 0});
    group->ScaleGeometry(F(4));
    EXPECT_EQ(group->localTransform->Position().x, F(12));
    EXPECT_EQ(mesh->meshVertices->Item(0), (V_Vector3{F(4), F(-8), F(2)}));
    EXPECT_EQ(plane->d, F(-4));
    EXPECT_EQ(mesh->localTransform->Position().x, F(4));
    EXPECT_EQ(mesh->localTransform->ScaleFactors().x, F(2));
    group->Destroy();
}

TEST_F(Object3DTest, QueriesAndBoxes)
{
    V_Object3D* shape = NewShape();
    struct KindCase {
        uint8_t kind;
        bool prism, kind23, swept;
        int32_t rings;
    };
    const KindCase kinds[] = {
        {kShapePrism, true, false, false, 1},     {kShapeCone, false, true, false, 1},
        {kShapeDoubleCone, false, true, false, 2}, {kShapeDome, false, false, true, 1},
        {kShapeEllipsoid, false, false, true, 2},
    };
    for (const KindCase& k : kinds) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        shape->shapeKind = k.kind;
        EXPECT_EQ(shape->IsPlainPrism(), k.prism);
        EXPECT_EQ(shape->IsShapeKind2Or3(), k.kind23);
        EXPECT_EQ(shape->IsSweptShape(), k.swept);
        EXPECT_EQ(shape->RingsPerStep(), k.rings);
    }
    V_Object3D* group = NewGroup();
    EXPECT_EQ(group->RingsPerStep(), 0);
    EXPECT_TRUE(group->IsGroup());
    EXPECT_FALSE(shape->HasEndOffsets());
    // One raw step, the smallest offset there is, already counts. The same holds for the angle set
    // below, so neither query has a tolerance.
    shape->end2Offset.y = 1;
    EXPECT_TRUE(shape->HasEndOffsets());
    EXPECT_FALSE(shape->IsScaled());
    EXPECT_FALSE(shape->IsRotated());
    shape->localTransform->SetAngles(V_Vector3{0, 1, 0});
    EXPECT_TRUE(shape->IsRotated());

    const Fixed a = 1, b = 2, c = 3;
    // Each axis code turns the shape's (a, b, c) round in a cycle, and the table below undoes it.
    // With code 1, (1, 2, 3) becomes (3, 1, 2), and the way back takes its second and third
    // values, 1 and 2. Code 4 names no axis and gives zeros.
    const V_Vector3 axes[] = {{c, a, b}, {b, c, a}, {a, b, c}, {0, 0, 0}};
    const V_Point2 flat[] = {{2, 3}, {3, 1}, {1, 2}, {0, 0}};
    for (uint8_t code = 1; code <= 4; ++code) {
        shape->axis = code;
        EXPECT_EQ(shape->ShapeToObjectAxes(a, b, c), axes[code - 1]);
        EXPECT_EQ(shape->ObjectToShapeAxes(1, 2, 3), flat[code - 1]);
    }

    // CompareBoxes along x: same, apart, touching, within, overlapping, bad axis.
    V_Object3D* other = NewShape();
    shape->worldBox = V_Box16{{0, 0, 0}, {10, 10, 10}};
    struct BoxCase {
        int16_t min, max;
        int32_t axis, expected;
    };
    // Measured against 0..10, 1 means no overlap, and touching at 10 or at 0 counts as that. 3
    // means the other lies within or matches exactly, and 2 is any other overlap, including
    // -1..11, which encloses the box. An axis of 4 also answers 2.
    const BoxCase boxes[] = {{20, 30, 1, 1}, {10, 12, 1, 1}, {-5, 0, 1, 1}, {2, 8, 1, 3},
                             {0, 10, 2, 3},  {5, 15, 1, 2},  {-1, 11, 3, 2}, {2, 8, 4, 2}};
    for (const BoxCase& bc : boxes) {
        other->worldBox = V_Box16{{bc.min, bc.min, bc.min}, {bc.max, bc.max, bc.max}};
        EXPECT_EQ(shape->CompareBoxes(*other, bc.axis), bc.expected) << bc.min << ".." << bc.max;
    }
    // A box compared with its own object answers 1, although an equal box on another object
    // answers 3.
    EXPECT_EQ(shape->CompareBoxes(*shape, 1), 1);

    // A group's box is the union of its children's, and empty without children.
    other->worldBox = V_Box16{{-1, 2, 3}, {4, 11, 5}};
    group->AddChild(shape);
    group->AddChild(other);
    EXPECT_EQ(group->worldBox, (V_Box16{{-1, 0, 0}, {10, 11, 10}}));
    group->RemoveChild(shape);
    group->RemoveChild(other);
    EXPECT_EQ(group->worldBox, EmptyBox16());
    for (V_Object3D* o : {shape, other, group})
        o->Destroy();
}

}  // namespace
