// Object chunks: whole scenes written and read back byte for byte, the reader's rules,
// the garden object's own chunks, writer failures, and hostile bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "scene/object3d.h"
#include "scene/scene_results.h"
#include "scene/scene_services.h"
#include "scene/transform.h"
#include "tests/scene/object_io_fixture.h"

using namespace scene_test;

namespace {

// Builds scenes through the garden fixture, writes them as chunks into memory or a file, reads
// them into fresh scenes and compares the bytes, names, links and boxes. ObjectIoTest keeps every
// scene and texture list it hands out, so that TearDown can free objects before the textures they
// use. BuildSmallScene supplies the rich scene for the round trip, file and truncation tests,
// while other tests put chunk bodies together by hand to reach cases the writer does not produce.
// The layers, the plant services and the icon and progress globals are shared state, so tests that
// change the globals put them back.
V_Light* NewLight(int16_t x, int16_t y, int16_t z, uint16_t grey, int16_t on)
{
    auto* light = NewObject<V_Light>();
    light->Init();
    light->SetDirection(x, y, z);
    light->SetGrey(grey);
    light->SetOn(on);
    return light;
}

V_LightList* NewLights(std::initializer_list<V_Light*> lights)
{
    auto* list = NewObject<V_LightList>();
    EXPECT_EQ(list->Init(), 0);
    for (V_Light* l : lights)
        EXPECT_GE(list->Append(&l), 0);
    return list;
}

// Makes a rectangle of 3 by 2 at (x, y) on the surface, which owns it only once the caller passes
// it to AddFeature. The point array is destroyed straight after MakePolygon, so the feature must
// not depend on it.
V_GardenFeature* NewFeature(V_Surface* surface, double x, double y, uint16_t word)
{
    auto* f = static_cast<V_GardenFeature*>(surface->NewFeature());
    f->Init();
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    EXPECT_EQ(points->InitItems(0, 4), 0);
    for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(2)}, V_Point2{F(3), F(2)}, V_Point2{F(3), 0}})
        EXPECT_GE(points->AppendItem(p), 0);
    f->MakePolygon(*points, F(x), F(y));
    points->Destroy();
    f->SetColor(RGB48{0x1100, 0x2200, 0x3300}, word);
    return f;
}

// The names of the objects under `o`, depth first.
void Names(const V_Object3D* o, std::vector<std::string>& out)
{
    for (int32_t i = 0; i < o->ChildCount(); ++i) {
        out.push_back(Name(o->Child(i)));
        Names(o->Child(i), out);
    }
}

// Starts below the root, so the root's own name is not in the list.
std::vector<std::string> Names(const V_Scene* scene)
{
    std::vector<std::string> out;
    Names(scene->root, out);
    return out;
}

// Checks the object itself before its children and returns the first match, so a test needs
// distinct names to be sure of the object it gets. Null means that nothing at or below `o` has the
// name.
V_Object3D* Find(V_Object3D* o, const std::string& name)
{
    if (Name(o) == name)
        return o;
    for (int32_t i = 0; i < o->ChildCount(); ++i)
        if (V_Object3D* found = Find(o->Child(i), name); found != nullptr)
            return found;
    return nullptr;
}

// The catalogue's link is not part of the scene; this fake keeps a 'PLNT' body's bytes so
// the reader and writer can be checked to hand them over whole.
struct FakeLink {
    std::vector<uint8_t> bytes;
};

// Stands in for the catalogue. The link pointer is a FakeLink in disguise and is cast back before
// every use. Making and serialising belong to the link services but deleting to the plant list
// services, so both have to be installed together.
void InstallFakeLinks()
{
    V_PlantLinkServices links;
    links.newPlantLink = [](V_Object3D*) { return reinterpret_cast<CPlantLink*>(new FakeLink); };
    links.serializePlantLink = [](CPlantLink* link, V_Stream& stream) -> int32_t {
        auto* fake = reinterpret_cast<FakeLink*>(link);
        // When reading, the size comes from what is left of the chunk, held at zero or above. When
        // writing, the bytes kept from that reading set the length.
        if (stream.Mode() == kStreamReading)
            fake->bytes.resize(static_cast<size_t>(std::max(stream.ChunkBytesLeft(), int32_t{0})));
        // An empty link returns success without touching the stream, since an empty vector may
        // have no data pointer to pass.
        return fake->bytes.empty() ? 0 : stream.ReadWrite(fake->bytes.data(), static_cast<int32_t>(fake->bytes.size()));
    };
    InstallPlantLinkServices(links);
    V_PlantListServices list;
    list.deletePlantLink = [](CPlantLink* link) { delete reinterpret_cast<FakeLink*>(link); };
    InstallPlantListServices(list);
}

class ObjectIoTest : public GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        InstallFakeLinks();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        textures = NewList();
    }
    // The order matters. Every scene goes first, while the fake services can still delete plant
    // links; then the services are reset, then the textures are deleted, and the library goes
    // last.
    void TearDown() override
    {
        for (V_Scene* s : scenes)
            s->Destroy();
        GardenFixture::TearDown();  // the objects go before their textures
        InstallPlantLinkServices(V_PlantLinkServices{});
        InstallPlantListServices(V_PlantListServices{});
        for (V_TextureList* list : lists) {
            // Deleting a texture takes it out of its list, which is what makes this loop end. It
            // works from the last one back.
            while (list->Count() > 0)
                list->Item(list->Count() - 1)->Delete();
            list->Destroy();
        }
        DestroyTextureLibrary();
    }
    // Registered in `lists` so that TearDown frees it along with any textures a read has put in
    // it.
    V_TextureList* NewList()
    {
        auto* list = NewObject<V_TextureList>();
        EXPECT_EQ(list->InitList(), 0);
        lists.push_back(list);
        return list;
    }
    // Goes into `textures`, the list that is written with the scene, so the order of these calls
    // sets the order of the entries.
    V_Texture* NewTexture(const char* name)
    {
        auto* t = NewObject<V_Texture>();
        EXPECT_EQ(t->Init(textures), 0);
        t->SetName(name);
        return t;
    }
    // The scene lives until TearDown. Loops that need very many scenes call NewDesignScene and
    // destroy each one themselves.
    V_DesignWorldFactory* Fresh()
    {
        V_DesignWorldFactory* s = NewDesignScene();
        scenes.push_back(s);
        return s;
    }
    V_GardenObject* Shape(const char* name, uint8_t kind, int16_t segments, double x)
    {
        V_GardenObject* o = NewGardenObject();
        o->Init(scene);
        std::vector<V_Point2> hexagon;
        for (int i = 0; i < 6; ++i) {
            // The negative angle sends the corners round clockwise. Each is rounded to a whole
            // unit so that its fixed-point value is exact: corner 1 lies at -60 degrees and
            // becomes (4, -7) from (4, -6.93).
            const double a = -2.0 * M_PI * i / 6;
            hexagon.push_back(V_Point2{F(std::round(8 * std::cos(a))), F(std::round(8 * std::sin(a)))});
        }
        o->MakeShape(3, kind, hexagon.data(), 6, F(12), 0);
        // MakeShape takes no segment count, so a shape with more than one, such as the dome with
        // 3, is given its kind again together with the count.
        if (segments != 1)
            o->SetShapeKind(kind, segments);
        o->SetName(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(std::string(name).size()));
        root->AddChild(o);
        o->SetPosition(F(x), F(40), F(6));
        o->SetLayer(AsLayer(FakeLayers()[1].get()), 0);
        return o;
    }
    // A tetrahedron with corners at the origin and 10 units along each axis. Its four triangles
    // should still be four faces after reading, which the round trip checks.
    V_GardenObject* Mesh(const char* name)
    {
        V_GardenObject* o = NewGardenObject();
        o->Init(scene);
        SetMeshGeometry(*o, {V_Vector3{0, 0, 0}, V_Vector3{F(10), 0, 0}, V_Vector3{0, F(10), 0}, V_Vector3{0, 0, F(10)}},
                        {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
        o->Rebuild();
        o->SetName(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(std::string(name).size()));
        root->AddChild(o);
        o->SetPosition(F(-60), F(-60), 0);
        return o;
    }

    // One of everything the object chunks carry.
    void BuildSmallScene()
    {
        root->units = NewObject<V_UnitScale>();
        root->units->Init();
        root->units->Set(0.0254);
        root->SetLights(NewLights({NewLight(100, 50, -200, 0xC000, 1), NewLight(-30, 0, 90, 0x4000, 0)}));
        // The low bytes 0x34 and 0x23 are there to be lost: the file keeps the high byte of each
        // colour value and word, so they come back as 0x1200 and 0xF100.
        root->SetColor(RGB48{0x1234, 0x5600, 0x9A00}, 0xF123, 1);
        root->SetData(reinterpret_cast<const uint8_t*>("root data"), 9);

        V_GardenObject* a = Box("a", 0, 0, 5, 40, 40, 10);
        a->SetLockByte(kLockLocked);
        a->SetColor(RGB48{0x8000, 0x4000, 0x2000}, 0xF123, 0);
        V_Surface* top = a->GetSurface(0);
        top->SetSideColor(RGB48{0xFF00, 0, 0}, 0x2000, 0);
        top->AddFeature(NewFeature(top, 2, 2, 0x0800), 0);   // a window, an opening
        top->AddFeature(NewFeature(top, 10, 10, 0x3000), 2);  // glass
        a->GetSurface(3)->SetSideColor(RGB48{0, 0xFF00, 0}, 0xFFFF, 2);
        // As with colours, kSideInside is the outside in effect: "Brick" is read back from
        // `outsideTexture`.
        a->SetTexture(NewTexture("Brick"), kSideInside);
        a->SetTexture(NewTexture("Plaster"), kSideOutside);
        // Made in the order the writer meets them (the feature's face comes first), so
        // that the table read back lists them as they were.
        top->FeatureAt(0, 0)->SetTexture(NewTexture("Shutter"));
        a->GetSurface(4)->SetSideTexture(NewTexture("Tiles"), kSideOutside);
        V_GardenObject* b = Box("b", 40, 0, 5, 40, 40, 10);
        b->SetLayer(AsLayer(FakeLayers()[2].get()), 0);
        b->lockBits = kLockHidden;  // hidden but not locked: 'LOCK' 0
        a->LinkFaces(2, b, 4);      // siblings: kind 0

        V_GardenObject* guest = Box("guest", 0, 0, 12, 6, 6, 4);
        // Box has already placed the guest in the tree, and an object with a parent can't be
        // adopted, so it is taken out first. The link is made afterwards because its kind follows
        // from how the two objects are related at that time.
        guest->parent->RemoveChild(guest);
        a->AddChild(guest);
        guest->LinkFaces(5, a, 0);  // the parent's face: kind 1

        (void)Shape("cone", kShapeCone, 1, 80);
        (void)Shape("dome", kShapeDome, 3, 110);
        (void)Mesh("mesh");

        V_GardenObject* sliced = Box("sliced", -80, 40, 5, 20, 20, 10);
        auto* plane = static_cast<V_SlicePlane*>(sliced->NewPlane());
        // The normal has length one, as 0.6 squared and 0.8 squared add up to 1. Its orientation
        // and extent are set too, since those travel in a chunk of their own, apart from the plane
        // itself.
        plane->Init(F(0.6), 0, F(-0.8), F(2));
        plane->SetOrientation(F(0.25), 0, F(1.5));
        plane->SetExtent(F(-5), F(-5), F(5), F(5));
        sliced->AddSlicePlane(plane);
        sliced->SetLights(NewLights({NewLight(0, 0, -256, 0xFFFF, 0)}));
        sliced->RotateAbout(0, 0, F(0.5), F(-80), F(40), 0);

        V_GardenObject* g1 = Box("g1", -40, -40, 5, 8, 8, 10);
        V_GardenObject* g2 = Box("g2", -30, -40, 5, 8, 8, 10);
        V_GardenObject* group = Group("group", {g1, g2});
        // The fake link gets its contents only by reading a 'PLNT' chunk, so one is made by hand
        // and read in. It then holds these 19 bytes and hands them back whenever the scene is
        // written.
        BodyBuilder plant;
        plant.Chunk("PLNT", [](BodyBuilder& b) { b.Text("catalogue record 42"); });
        ReadStream stream(plant.Take());
        ASSERT_EQ(stream.ReadChunkHeader(), FourCC("PLNT"));
        group->plantLink = PlantLinkNew(group);
        ASSERT_EQ(PlantLinkSerialize(group->plantLink, stream), 0);
        (void)stream.EndChunk();
        // The texture is set before the slab is added, as the slab is there to show it.
        group->SetBillboardTexture(NewTexture("Oak"));
        group->AddBillboard();
        V_GardenObject* empty = Group("empty group", {});
        (void)empty;
    }

    std::vector<V_Scene*> scenes;
    std::vector<V_TextureList*> lists;
    V_TextureList* textures = nullptr;
};

}  // namespace

TEST_F(ObjectIoTest, SmallSceneRoundTripsByteForByte)
{
    BuildSmallScene();
    const Bytes first = WriteModelBytes(scene, textures);
    // Shows that the texture table was really written. Without it the later comparisons would say
    // nothing about textures.
    ASSERT_NE(std::string(first.begin(), first.end()).find("TXTB"), std::string::npos);
    V_DesignWorldFactory* copy = Fresh();
    V_TextureList* read = NewList();
    ReadStream in(first);
    ASSERT_EQ(ReadModel(copy, in, read), 0);
    EXPECT_EQ(Names(copy), Names(scene));
    // Writing the copy gives the same bytes even though the file drops the low bytes of colours,
    // because what was dropped the first time is no longer there to drop.
    EXPECT_EQ(WriteModelBytes(copy, read), first);
    EXPECT_EQ(read->Count(), textures->Count());

    // What the bytes mean came back too.
    V_Object3D* a = Find(copy->root, "a");
    V_Object3D* b = Find(copy->root, "b");
    V_Object3D* guest = Find(copy->root, "guest");
    ASSERT_TRUE(a && b && guest);
    EXPECT_EQ(static_cast<V_GardenObject*>(a)->lockBits, kLockLocked);
    EXPECT_EQ(static_cast<V_GardenObject*>(b)->lockBits, 0);  // hidden is never stored
    EXPECT_EQ(static_cast<V_GardenObject*>(b)->GetLayer(), AsLayer(FakeLayers()[2].get()));
    EXPECT_TRUE(a->HasFaceRelations(b, kRelationSiblings));
    EXPECT_TRUE(guest->HasFaceRelations(a, kRelationParent));
    EXPECT_EQ(a->GetColorWord(), 0xF100);  // only the high byte survives
    EXPECT_EQ(a->FindSurface(0)->FeatureCount(0), 1);
    EXPECT_EQ(a->FindSurface(0)->FeatureCount(2), 1);
    EXPECT_EQ(a->worldBox, Find(scene->root, "a")->worldBox);
    EXPECT_EQ(Find(copy->root, "sliced")->worldBox, Find(scene->root, "sliced")->worldBox);
    EXPECT_EQ(Find(copy->root, "dome")->FaceCount(), Find(scene->root, "dome")->FaceCount());
    EXPECT_EQ(Find(copy->root, "mesh")->FaceCount(), 4);
    ASSERT_NE(copy->root->units, nullptr);
    EXPECT_EQ(copy->root->units->Get(), 0.0254);
    V_Object3D* group = Find(copy->root, "group");
    EXPECT_NE(group->plantLink, nullptr);
    // The group's 'BLBD' made a new slab showing the billboard texture inside face 4.
    ASSERT_NE(group->billboardTexture, nullptr);
    char textureName[kTextureNameCapacity];
    group->billboardTexture->GetName(textureName);
    EXPECT_STREQ(textureName, "Oak");
    // The two members come first and the slab made by the reader last, which is why child 2 is
    // taken for the slab.
    ASSERT_EQ(group->ChildCount(), 3);
    V_Object3D* slab = group->Child(2);
    EXPECT_EQ(slab->classCode, kClassBillboardSlab);
    EXPECT_EQ(slab->billboardGroup, group);
    EXPECT_EQ(group->Child(0)->classCode, kClassBillboardChild);
    ASSERT_NE(slab->FindSurface(4), nullptr);
    EXPECT_EQ(slab->FindSurface(4)->insideTexture, group->billboardTexture);
    // Being used on a billboard also marks the texture itself: it is drawn over the colour and
    // left unshaded.
    EXPECT_EQ(group->billboardTexture->drawOverColor, 1);
    EXPECT_EQ(group->billboardTexture->shaded, 0);
    ASSERT_NE(a->outsideTexture, nullptr);
    a->outsideTexture->GetName(textureName);
    EXPECT_STREQ(textureName, "Brick");
    // The root's colours travel although its queries answer black.
    EXPECT_EQ(copy->root->outsideColor, (RGB48{0x1200, 0x5600, 0x9A00}));
    EXPECT_EQ(copy->root->colorWord, 0xF100);
}

// A billboard group's slab is made again when the group is read, from its members' box.
// Wherever the group was moved to and however it was scaled, the group and its slab come
// back where they were written; a turned group gets its slab across its members again.
TEST_F(ObjectIoTest, BillboardGroupsReadBackWithTheirBoxAndSlab)
{
    struct Case {
        const char* name;
        int32_t dx, dy;
        double sx, sy, sz;
        double turn;
    };
    // The rows vary one thing after another: nothing, position, growth, shrinking far from the
    // origin, and turning. Each becomes a group named after its row, and all of them go through a
    // single write and read.
    const Case cases[] = {
        {"as made", 0, 0, 1, 1, 1, 0},
        {"moved", 300, -120, 1, 1, 1, 0},
        {"grown and moved", 300, -120, 1.6, 1.6, 2.5, 0},
        {"shrunk far out", 480, 200, 0.35, 0.4, 0.5, 0},
        {"turned and moved", -200, 90, 1, 1, 1, 0.5},
    };
    const auto slabOf = [](V_Object3D* group) -> V_Object3D* {
        for (int32_t i = 0; i < group->ChildCount(); ++i)
            if (group->Child(i)->classCode == kClassBillboardSlab)
                return group->Child(i);
        return nullptr;
    };
    // The members' box, the slab left out.
    const auto membersBox = [](V_Object3D* group) {
        // Starts from the empty box, which takes on the first member's box when the two are
        // united.
        V_Box16 box = EmptyBox16();
        for (int32_t i = 0; i < group->ChildCount(); ++i)
            if (group->Child(i)->classCode != kClassBillboardSlab)
                UnionBox16(box, group->Child(i)->worldBox);
        return box;
    };
    // Allows one unit on every face of the box, since world boxes hold whole numbers and the read
    // transforms may round the other way.
    const auto near = [](const V_Box16& a, const V_Box16& b) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(a.min[k] - b.min[k]) > 1 || std::abs(a.max[k] - b.max[k]) > 1)
                return false;
        return true;
    };
    const auto text = [](const V_Box16& b) {
        char s[96];
        std::snprintf(s, sizeof s, "x %d..%d y %d..%d z %d..%d", b.min[0], b.max[0], b.min[1], b.max[1], b.min[2],
                      b.max[2]);
        return std::string(s);
    };
    for (const Case& c : cases) {
        V_GardenObject* trunk = Box((std::string(c.name) + " trunk").c_str(), 20, 30, 20, 6, 6, 40);
        V_GardenObject* crown = Box((std::string(c.name) + " crown").c_str(), 20, 30, 50, 30, 24, 20);
        V_GardenObject* group = Group(c.name, {trunk, crown});
        group->SetBillboardTexture(NewTexture(c.name));
        group->AddBillboard();
        // Grown as a plant is, about the point on the ground below its position.
        V_Vector3 at{};
        // The pivot is read once, before anything changes. Scaling and turning both use it, so the
        // move has to come last; after a move the point would no longer lie below the group.
        group->worldTransform->GetPosition(at);
        group->ScaleAbout(DoubleToFixed(c.sx), DoubleToFixed(c.sy), DoubleToFixed(c.sz), at.x, at.y, 0);
        group->RotateAbout(0, 0, DoubleToFixed(c.turn), at.x, at.y, 0);
        group->Translate(F(c.dx), F(c.dy), 0);
    }
    const Bytes bytes = WriteModelBytes(scene, textures);
    V_DesignWorldFactory* copy = Fresh();
    ReadStream in(bytes);
    ASSERT_EQ(ReadModel(copy, in, NewList()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* written = Find(scene->root, c.name);
        V_Object3D* read = Find(copy->root, c.name);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->ChildCount(), 3);
        V_Object3D* slab = slabOf(read);
        ASSERT_NE(slab, nullptr);
        EXPECT_EQ(slab->billboardGroup, read);
        // The members come back where they were.
        const V_Box16 members = membersBox(read);
        EXPECT_TRUE(near(members, membersBox(written))) << text(members) << " written " << text(membersBox(written));
        // The slab spans the members across and up, 3 units deep through their middle.
        const V_Box16 s = slab->worldBox;
        EXPECT_NEAR(s.min[0], members.min[0], 1) << text(s) << " members " << text(members);
        EXPECT_NEAR(s.max[0], members.max[0], 1) << text(s) << " members " << text(members);
        EXPECT_NEAR(s.min[2], members.min[2], 1) << text(s) << " members " << text(members);
        EXPECT_NEAR(s.max[2], members.max[2], 1) << text(s) << " members " << text(members);
        // Compares the two middles without halving: the sum of both ends is twice the middle, so a
        // tolerance of 2 stands for one unit.
        EXPECT_NEAR(s.min[1] + s.max[1], members.min[1] + members.max[1], 2) << text(s) << " members " << text(members);
        // The slab is 3 units deep and rounding to whole numbers may add one.
        EXPECT_LE(s.max[1] - s.min[1], 4) << text(s);
        if (c.turn == 0) {
            // Not turned, the written slab lay the same way: group and slab read back as written.
            EXPECT_TRUE(near(read->worldBox, written->worldBox))
                << text(read->worldBox) << " written " << text(written->worldBox);
            EXPECT_TRUE(near(s, slabOf(written)->worldBox)) << text(s) << " written " << text(slabOf(written)->worldBox);
        } else {
            // The written slab had turned with its group, while the read one is laid afresh, so
            // the two are not compared. The new slab lies inside the members' box, which leaves
            // the group's box equal to theirs.
            EXPECT_TRUE(near(read->worldBox, members)) << text(read->worldBox) << " members " << text(members);
        }
    }
}

// The same scene goes to a file, is read from it and is then written over the same file from the
// copy. Memory bytes serve as the reference for both, so file streams can't differ from memory
// streams unnoticed.
TEST_F(ObjectIoTest, FileStreamsWriteTheSameBytes)
{
    BuildSmallScene();
    const Bytes memory = WriteModelBytes(scene, textures);
    const std::string path = (std::filesystem::temp_directory_path() / "oio20.vmd").string();
    const auto viaFile = [&path](V_Scene* s, V_TextureList* list) {
        auto* out = NewObject<V_FileStream>();
        EXPECT_EQ(out->InitFromPath(path), 0);
        (void)out->SetMode(kStreamWriting);
        EXPECT_EQ(out->Open(), 0);
        EXPECT_EQ(WriteModel(s, *out, list), 0);
        EXPECT_EQ(out->CloseFile(), 0);
        out->Destroy();
    };
    viaFile(scene, textures);
    auto* in = NewObject<V_FileStream>();
    ASSERT_EQ(in->InitFromPath(path), 0);
    (void)in->SetMode(kStreamReading);
    ASSERT_EQ(in->Open(), 0);
    V_DesignWorldFactory* copy = Fresh();
    V_TextureList* read = NewList();
    EXPECT_EQ(ReadModel(copy, *in, read), 0);
    EXPECT_EQ(in->CloseFile(), 0);
    in->Destroy();
    EXPECT_EQ(WriteModelBytes(copy, read), memory);
    // Writes over the file already there, so the comparison at the end also shows that nothing of
    // the first writing is left behind.
    viaFile(copy, read);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Sixteen bytes more than expected, so that a file that is too long shows up as a difference.
    // With a buffer of the exact size, fread would stop there and the extra bytes would go unseen.
    Bytes onDisk(memory.size() + 16);
    onDisk.resize(std::fread(onDisk.data(), 1, onDisk.size(), f));
    std::fclose(f);
    std::filesystem::remove(path);
    EXPECT_EQ(onDisk, memory);
}

TEST_F(ObjectIoTest, WriterAnswersEveryFailure)
{
    // A few objects of each body, with surfaces, features and links.
    V_GardenObject* a = Box("a", 0, 0, 5, 40, 40, 10);
    V_Surface* top = a->GetSurface(0);
    top->SetSideColor(RGB48{0xFF00, 0, 0}, 0x2000, 0);
    top->AddFeature(NewFeature(top, 2, 2, 0x0800), 0);
    V_GardenObject* b = Box("b", 40, 0, 5, 40, 40, 10);
    a->LinkFaces(2, b, 4);
    (void)Group("g", {Box("g1", -40, -40, 5, 8, 8, 10)});
    // The lambda writes the same unchanged scene each time it is called, so any difference in the
    // outcome comes from the stream it is given. No texture list is passed, which keeps this to
    // the object chunks.
    ExpectWriterAnswersEveryFailure([this](V_Stream& stream) { return WriteModel(scene, stream); });
}

TEST_F(ObjectIoTest, ReaderRules)
{
    struct Case {
        const char* what;
        std::function<void(BodyBuilder&)> root;
        int32_t result;
        std::vector<std::string> names;
    };
    // Apart from the expected names, every row returns 0: the reader ignores or drops what breaks
    // these rules and carries on, without reporting an error.
    const Case cases[] = {
        {"a second NAME is ignored",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) { o.Name("first").Name("second").Prism(); });
         },
         0, {"first"}},
        {"a NAME after the first child is ignored",
         [](BodyBuilder& b) {
             // The group keeps having no name, hence the "?" in front of "inner".
             b.Chunk("PGRP", [](BodyBuilder& g) { g.PrismChild("inner").Name("late"); });
         },
         0, {"?", "inner"}},
        {"a child before the outline is lost; the shape is still built",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) { o.Name("shape").PrismChild("early").Prism(); });
         },
         0, {"shape"}},
        {"an unknown tag is skipped",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) {
                 o.Chunk("ZZZZ", [](BodyBuilder& z) { z.Text("anything"); }).Name("known").Prism();
             });
         },
         0, {"known"}},
        {"an empty object is dropped, an empty group kept",
         [](BodyBuilder& b) { b.Chunk("PRSM").Chunk("PGRP"); }, 0, {"?"}},
        {"an object without an outline is dropped with its children",
         [](BodyBuilder& b) { b.Chunk("PRSM", [](BodyBuilder& o) { o.Name("flat"); }); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_DesignWorldFactory* s = Fresh();
        ReadStream in(ModelWithRoot(c.root));
        EXPECT_EQ(ReadModel(s, in), c.result);
        EXPECT_EQ(Names(s), c.names);
    }
}

TEST_F(ObjectIoTest, LinksSkipDroppedChildren)
{
    // Three children, the second invalid: (0, 1, 2, 3) is read as (0, 1, 1, 3), and a link
    // naming the dropped child goes.
    const Bytes model = ModelWithRoot([](BodyBuilder& b) {
        b.PrismChild("c0", 0).Chunk("PRSM", [](BodyBuilder& o) { o.Name("bad"); }).PrismChild("c2", 30);
        b.Chunk("CONN", [](BodyBuilder& l) {
            // Reads as child 0, face 1 to child 2, face 3. Written child 2 becomes child 1 when
            // "bad" is dropped, so the link joins face 1 of c0 with face 3 of c2.
            l.U16(4).U16(0).U16(1).U16(2).U16(3);   // kept, renumbered
            l.U16(1).U16(0).U16(2).U16(0);          // names the dropped child
            l.U16(0).U16(1).U16(9).U16(0);          // no such child
            l.U16(0).U16(99).U16(2).U16(0);         // no such face
        });
    });
    V_DesignWorldFactory* s = Fresh();
    ReadStream in(model);
    ASSERT_EQ(ReadModel(s, in), 0);
    ASSERT_EQ(Names(s), (std::vector<std::string>{"c0", "c2"}));
    V_Object3D* c0 = s->root->Child(0);
    V_Object3D* c2 = s->root->Child(1);
    EXPECT_TRUE(c0->HasFaceRelations(c2, kRelationSiblings));
    ASSERT_NE(c0->FindSurface(1), nullptr);
    EXPECT_TRUE(c0->FindSurface(1)->HasRelation(c2, c2->FindSurface(3), kRelationSiblings));
    // Entries that are thrown out must leave nothing behind, so no surface appears for a face that
    // only they could have brought in.
    EXPECT_EQ(c0->FindSurface(0), nullptr);
    EXPECT_EQ(c0->FindSurface(99), nullptr);
}

// A list longer than the reader links at a time: every kept entry is linked, in the
// order the list gives, with the dropped child's and the bad faces' entries going wherever
// they stand. Child 1 is dropped; the hub (child 0) meets the others in the list's order,
// the last child first.
TEST_F(ObjectIoTest, ALongLinkListLinksEveryKeptEntryInItsOrder)
{
    constexpr int32_t kChildren = 80;
    std::vector<int32_t> listed;  // written indexes, in the list's order
    // Runs from 79 down to 2, which gives 78 partners. The order is the reverse of the children's,
    // so links made in child order instead of list order would fail below.
    for (int32_t i = kChildren - 1; i >= 2; --i)
        listed.push_back(i);
    const Bytes model = ModelWithRoot([&](BodyBuilder& b) {
        for (int32_t i = 0; i < kChildren; ++i) {
            if (i == 1)
                b.Chunk("PRSM", [](BodyBuilder& o) { o.Name("bad"); });
            else
                b.PrismChild("c" + std::to_string(i), 0);
        }
        b.Chunk("CONN", [&](BodyBuilder& l) {
            // Three entries are written for every partner and one of them is kept, so the chunk
            // announces 234 links and the hub ends with 78.
            l.U16(static_cast<uint16_t>(listed.size() * 3));
            for (const int32_t i : listed) {
                l.U16(0).U16(1).U16(static_cast<uint16_t>(i)).U16(3);  // kept
                l.U16(0).U16(1).U16(1).U16(3);                         // names the dropped child
                l.U16(0).U16(1).U16(static_cast<uint16_t>(i)).U16(99);  // no such face
            }
        });
    });
    V_DesignWorldFactory* s = Fresh();
    ReadStream in(model);
    ASSERT_EQ(ReadModel(s, in), 0);
    // 79 children remain of the 80 written. The first partner listed, 79, is therefore found at
    // index 78.
    ASSERT_EQ(s->root->ChildCount(), kChildren - 1);
    const V_Surface* hub = s->root->Child(0)->FindSurface(1);
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(hub->RelationCount(kRelationSiblings), static_cast<int32_t>(listed.size()));
    for (size_t n = 0; n < listed.size(); ++n) {
        // Written index i is child i - 1 once the dropped child is gone.
        const V_Object3D* partner = s->root->Child(listed[n] - 1);
        const V_SurfaceLink link = hub->relations[kRelationSiblings]->Item(static_cast<int32_t>(n));
        EXPECT_EQ(link.object, partner) << "entry " << n;
        EXPECT_EQ(link.surface, partner->FindSurface(3)) << "entry " << n;
        EXPECT_EQ(partner->FindSurface(99), nullptr);
    }
}

TEST_F(ObjectIoTest, GardenChunks)
{
    // Puts the extra chunks in front of the name and the outline, so the lock and layer are read
    // before the shape has been built. Every call reads into a fresh scene, and null comes back if
    // the object was not kept.
    const auto readObject = [this](const std::function<void(BodyBuilder&)>& extra) {
        V_DesignWorldFactory* s = Fresh();
        ReadStream in(ModelWithRoot([&](BodyBuilder& b) {
            b.Chunk("PRSM", [&](BodyBuilder& o) {
                extra(o);
                o.Name("x").Prism();
            });
        }));
        EXPECT_EQ(ReadModel(s, in), 0);
        EXPECT_EQ(s->root->ChildCount(), 1);
        return s->root->ChildCount() > 0 ? static_cast<V_GardenObject*>(s->root->Child(0)) : nullptr;
    };
    V_GardenObject* o = readObject([](BodyBuilder& b) { b.Chunk("LOCK", [](BodyBuilder& l) { l.U16(1); }); });
    EXPECT_EQ(o->lockBits, kLockLocked);
    o = readObject([](BodyBuilder& b) {
        b.Chunk("LOCK", [](BodyBuilder& l) { l.U16(1); }).Chunk("LOCK", [](BodyBuilder& l) { l.U16(0); });
    });
    EXPECT_EQ(o->lockBits, kLockLocked);  // reading never clears the lock
    o = readObject([](BodyBuilder& b) { b.Chunk("LNUM", [](BodyBuilder& l) { l.U16(2); }); });
    EXPECT_EQ(o->GetLayer(), AsLayer(FakeLayers()[2].get()));
    // A number naming no layer (3 of three) takes the first one.
    o = readObject([](BodyBuilder& b) { b.Chunk("LNUM", [](BodyBuilder& l) { l.U16(3); }); });
    EXPECT_EQ(o->GetLayer(), AsLayer(FakeLayers()[0].get()));
    o = readObject([](BodyBuilder& b) { b.Chunk("LNUM", [](BodyBuilder& l) { l.U16(-1); }); });
    EXPECT_EQ(o->GetLayer(), AsLayer(FakeLayers()[0].get()));
    // The fake layers are shared and the flag stays cleared for the rest of this test. An object
    // read into this layer has to take over its hidden state at once.
    FakeLayers()[1]->flags = 0;  // not rendered
    o = readObject([](BodyBuilder& b) { b.Chunk("LNUM", [](BodyBuilder& l) { l.U16(1); }); });
    EXPECT_EQ(o->notRendered, 1);
    o = readObject([](BodyBuilder& b) { b.Chunk("LNUM"); });  // failed read: no layer
    EXPECT_EQ(o->GetLayer(), nullptr);

    // 'ESLC' fills the planes there are and ignores the rest; a count beyond the chunk's
    // bytes is refused.
    const auto withSlices = [](int32_t planes, int32_t count, int32_t stored) {
        // `planes` is how many planes the object has, `count` is what the 'ESLC' chunk claims and
        // `stored` is how many entries it really holds. Keeping them apart lets a case claim more
        // or fewer than there are.
        return [=](BodyBuilder& o) {
            o.Name("s").Prism();
            o.Chunk("SLIC", [&](BodyBuilder& b) {
                b.U16(planes);
                for (int i = 0; i < planes; ++i)
                    b.U32(0).U32(0).U32(0xFFFF0000u).U32(0);
            });
            o.Chunk("ESLC", [&](BodyBuilder& b) {
                b.U16(count);
                for (int i = 0; i < stored; ++i) {
                    // An entry is ten values of four bytes. The fourth is the one read back as
                    // orientation.x, so the first entry gives 1 and the second would give 2.
                    b.U32(0).U32(0).U32(0).U32(static_cast<uint32_t>(i + 1) << 16).U32(0).U32(0);
                    b.U32(0).U32(0).U32(0).U32(0);
                }
            });
        };
    };
    struct SliceCase {
        int32_t planes, count, stored;
        int32_t result;
        Fixed firstOrientation;
    };
    // With one plane and two entries, the first is used and the second ignored. With none stored,
    // the orientation stays 0. A count of 3 needs 120 bytes where 40 are left, so the read fails.
    const SliceCase slices[] = {{1, 2, 2, 0, F(1)}, {2, 0, 0, 0, 0}, {1, 3, 1, kSceneBadBody, 0}};
    for (const SliceCase& c : slices) {
        SCOPED_TRACE(testing::Message() << c.planes << " planes, count " << c.count);
        V_DesignWorldFactory* s = Fresh();
        ReadStream in(ModelWithRoot([&](BodyBuilder& b) { b.Chunk("PRSM", withSlices(c.planes, c.count, c.stored)); }));
        EXPECT_EQ(ReadModel(s, in), c.result);
        if (c.result == 0) {
            ASSERT_EQ(s->root->ChildCount(), 1);
            auto* plane = static_cast<V_SlicePlane*>(s->root->Child(0)->slicePlanes->Item(0));
            EXPECT_EQ(plane->orientation.x, c.firstOrientation);
        }
    }

    // The world root writes no 'LOCK' and no 'LNUM'; an object without a layer writes 0.
    V_GardenObject* loner = Box("loner", 0, 0, 0);
    loner->SetLayer(nullptr, 0);
    const Bytes bytes = WriteModelBytes(scene);
    const std::string text(bytes.begin(), bytes.end());
    // 'LOCK' and 'LNUM' each take 8 bytes of header and 2 of data, which puts the name 20 bytes
    // after the lock. A lock written for the root would come earlier and break this.
    EXPECT_EQ(text.find("LOCK"), text.find("NAME") - 20);  // the first LOCK is the box's
    // The length 10 is passed because the text contains zero bytes; without it the search would
    // stop after the four letters. The bytes say a length of 2 and a layer number of 0.
    EXPECT_EQ(text.find("LNUM\0\0\0\2\0\0", 0, 10), text.find("LOCK") + 10);
}

// Reading one model three ways shows what the recognition depends on. A design scene takes the
// object as its ground and locks it, although the file holds no 'LOCK'; the same scene type while
// icons are being built, and a plain V_Scene, leave the ground alone.
TEST_F(ObjectIoTest, GroundIsRecognisedOnlyInDesignScenes)
{
    const Bytes model = ModelWithRoot([](BodyBuilder& b) {
        b.Chunk("PRSM", [](BodyBuilder& o) {
            o.Name("ground");
            o.Chunk("POLY", [](BodyBuilder& p) {
                p.U16(1).U8(3).U8(1).U16(1).U32(0xFFFF0000u).U32(0xFFFD0000u);
                p.U32(0).U32(0).U32(0).U32(0).U16(4);
                const int32_t pts[4][2] = {{0, 0}, {0, 10000}, {10000, 10000}, {10000, 0}};
                for (const auto& q : pts)
                    p.U32(static_cast<uint32_t>(q[0]) << 16).U32(static_cast<uint32_t>(q[1]) << 16);
            });
        });
    });
    V_DesignWorldFactory* s = Fresh();
    ReadStream in(model);
    ASSERT_EQ(ReadModel(s, in), 0);
    ASSERT_EQ(s->root->ChildCount(), 1);
    EXPECT_EQ(PlantListGetGroundObject(), s->root->Child(0));
    EXPECT_EQ(static_cast<V_GardenObject*>(s->root->Child(0))->lockBits, kLockLocked);

    // The first read has set the ground and its scene is still alive, so it is cleared here;
    // otherwise the next two checks could not tell an old value from a new one.
    PlantListSetGroundObject(nullptr);
    gBuildingIcons = 1;
    V_DesignWorldFactory* icons = Fresh();
    ReadStream again(model);
    EXPECT_EQ(ReadModel(icons, again), 0);
    // Set back before the check, so that the flag does not reach the third read or another test.
    gBuildingIcons = 0;
    EXPECT_EQ(PlantListGetGroundObject(), nullptr);

    auto* plain = NewObject<V_Scene>();
    plain->Attach(nullptr);
    scenes.push_back(plain);
    ReadStream third(model);
    EXPECT_EQ(ReadModel(plain, third), 0);
    EXPECT_EQ(PlantListGetGroundObject(), nullptr);
}

TEST_F(ObjectIoTest, HostileCountsIndexesAndNesting)
{
    struct Case {
        const char* what;
        std::function<void(BodyBuilder&)> root;
        int32_t result;
    };
    // A count that its chunk can't hold ends the read with an error, while an index that points
    // nowhere is dropped and the read succeeds. The expected results keep these two sorts apart.
    const Case cases[] = {
        {"outline count beyond the chunk",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) {
                 o.Chunk("POLY", [](BodyBuilder& p) {
                     // 30000 points of 8 bytes would need 240000 bytes, but 4 follow the count.
                     p.U16(1).U8(3).U8(1).U16(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U16(30000).U32(0);
                 });
             });
         },
         kSceneBadBody},
        {"negative outline count",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) {
                 o.Chunk("POLY", [](BodyBuilder& p) {
                     p.U16(1).U8(3).U8(1).U16(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U16(-3);
                 });
             });
         },
         kSceneBadBody},
        {"mesh vertex count beyond the chunk",
         [](BodyBuilder& b) { b.Chunk("PRSM", [](BodyBuilder& o) { o.Chunk("MESH", [](BodyBuilder& m) { m.U16(5000); }); }); },
         kSceneBadBody},
        {"mesh index count beyond the chunk",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) {
                 o.Chunk("MESH", [](BodyBuilder& m) { m.U16(0).U16(1).U16(20000).U16(0); });
             });
         },
         kSceneBadBody},
        {"mesh indexes beyond the vertices: dropped",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) {
                 o.Chunk("MESH", [](BodyBuilder& m) {
                     m.U16(3);
                     for (int i = 0; i < 9; ++i)
                         m.U32(static_cast<uint32_t>(i) << 16);
                     // One triangle with the indexes 0, 1 and 7, where just three vertices exist.
                     // The triangle is discarded and reading goes on without an error.
                     m.U16(1).U16(3).U16(0).U16(1).U16(7);
                 });
             });
         },
         0},
        {"slice count beyond the chunk",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) { o.Prism().Chunk("SLIC", [](BodyBuilder& s) { s.U16(900); }); });
         },
         kSceneBadBody},
        {"link count beyond the chunk",
         [](BodyBuilder& b) { b.PrismChild("c").Chunk("CONN", [](BodyBuilder& l) { l.U16(70).U16(0); }); },
         kSceneBadBody},
        {"surface index beyond the faces: ignored",
         [](BodyBuilder& b) {
             b.Chunk("PRSM", [](BodyBuilder& o) {
                 o.Prism().Chunk("SURF", [](BodyBuilder& s) { s.U16(77); });
             });
         },
         0},
        {"a chunk header running past its parent",
         [](BodyBuilder& b) { b.Chunk("PRSM", [](BodyBuilder& o) { o.Text("NAME").U32(5000).Text("xy"); }); },
         kStreamBadChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_DesignWorldFactory* s = Fresh();
        ReadStream in(ModelWithRoot(c.root));
        EXPECT_EQ(ReadModel(s, in), c.result);
    }

    // Groups nested deeper than the limit are refused with an error.
    const auto nested = [](int depth) {
        // A std::function, because the lambda has to call itself through a name. The references
        // stay valid since each body runs while Chunk is still being called, before `nest` goes
        // out of scope.
        std::function<void(BodyBuilder&, int)> nest = [&nest](BodyBuilder& b, int left) {
            if (left == 0) {
                b.PrismChild("leaf");
                return;
            }
            b.Chunk("PGRP", [&nest, left](BodyBuilder& g) { nest(g, left - 1); });
        };
        return ModelWithRoot([&](BodyBuilder& b) { nest(b, depth); });
    };
    V_DesignWorldFactory* deep = Fresh();
    ReadStream tooDeep(nested(kMaxChildDepth + 1));
    EXPECT_EQ(ReadModel(deep, tooDeep), kSceneTooDeep);
    V_DesignWorldFactory* fine = Fresh();
    ReadStream deepEnough(nested(kMaxChildDepth - 1));
    EXPECT_EQ(ReadModel(fine, deepEnough), 0);
    // One less than the limit in groups, plus the leaf and the root, makes kMaxChildDepth + 1. The
    // full count shows that the allowed nesting was read whole and not cut short.
    EXPECT_EQ(fine->root->CountObjects(1), kMaxChildDepth + 1);
}

namespace {

// Chunks of the object bodies whose data holds further chunks, with the bytes before them.
int32_t NestedPrefix(uint32_t tag)
{
    switch (tag) {
    case FourCC("FORM"): return 4;
    case FourCC("SURF"):
    case FourCC("FEAT"): return 2;
    case FourCC("ROOT"):
    case FourCC("PRSM"):
    case FourCC("PGRP"):
    case FourCC("BLBD"):
    case FourCC("PLTX"):
    case FourCC("TXTB"):
    case FourCC("TXTE"): return 0;
    default: return -1;
    }
}

// Reads four bytes without checking the size, so `at` must leave room for them.
uint32_t Big32(const Bytes& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Offsets of every chunk header in `b[from, to)`, nested ones included.
void ChunkHeaders(const Bytes& b, size_t from, size_t to, std::vector<size_t>& out)
{
    size_t at = from;
    while (at + 8 <= to) {
        const uint32_t tag = Big32(b, at);
        const size_t length = Big32(b, at + 4);
        out.push_back(at);
        if (const int32_t prefix = NestedPrefix(tag); prefix >= 0)
            ChunkHeaders(b, at + 8 + static_cast<size_t>(prefix), at + 8 + length, out);
        // Chunks of odd length are followed by one filler byte. Nine bytes of data therefore put
        // the next header 8 + 9 + 1 = 18 bytes further on.
        at += 8 + length + (length & 1);
    }
}

}  // namespace

TEST_F(ObjectIoTest, EveryTruncationAndCorruptionIsRefusedOrDropped)
{
    BuildSmallScene();
    const Bytes model = WriteModelBytes(scene, textures);
    const int32_t objects = scene->root->CountObjects(1);
    std::vector<size_t> headers;
    ChunkHeaders(model, 0, model.size(), headers);
    // Makes sure the walk went into the nested chunks. If it had stopped at the outer ones, the
    // cuts below would leave the inner lengths as they were.
    ASSERT_GT(headers.size(), 40u);
    // Each cut shortens every chunk it falls in, so the readers inside see data that ends
    // early rather than a header that does not fit.
    for (size_t n = 0; n < model.size(); ++n) {
        Bytes cut(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(n));
        for (size_t h : headers) {
            if (h + 8 > n)
                continue;
            const size_t end = h + 8 + Big32(model, h + 4);
            // The chunk begins before the cut and ends after it, so its length is rewritten to
            // what is left. For a header at 100 with 50 bytes of data, a cut at 120 gives 120 -
            // 100 - 8 = 12.
            if (end > n) {
                const auto length = static_cast<uint32_t>(n - h - 8);
                for (int k = 0; k < 4; ++k)
                    cut[h + 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (24 - 8 * k));
            }
        }
        SCOPED_TRACE(testing::Message() << "cut at " << n);
        V_DesignWorldFactory* s = NewDesignScene();
        V_TextureList* list = NewList();
        ReadStream in(cut);
        const int32_t r = ReadModel(s, in, list);
        // Success is 0 and errors are negative, so a positive value would mean a result that
        // nobody defined. Which error comes back depends on where the cut falls and is left open.
        EXPECT_LE(r, 0);
        // Cutting the file can lose objects but not add any. The corruption below is allowed some
        // more, because changed bytes can turn into objects that were not there.
        EXPECT_LE(s->root->CountObjects(1), objects);
        // Destroyed at once, as the loop makes a scene for every byte of the model.
        s->Destroy();
    }
    ForEachCorruption(model, 400, 20261212u, [this, objects](const Bytes& bad) {
        V_DesignWorldFactory* s = NewDesignScene();
        V_TextureList* list = NewList();
        ReadStream in(bad);
        EXPECT_LE(ReadModel(s, in, list), 0);
        EXPECT_LE(s->root->CountObjects(1), objects + 64);
        // Whatever was read can be written again.
        V_Stream out(kStreamWriting);
        EXPECT_EQ(WriteModel(s, out, list), 0);
        s->Destroy();
    });
}

TEST_F(ObjectIoTest, CancelGivesMinusTwo)
{
    (void)Box("a", 0, 0, 5);
    // Written before the window opens, because the writer answers to the same button and would be
    // cancelled too.
    const Bytes model = WriteModelBytes(scene);
    ASSERT_EQ(OpenProgressWindow(), 0);
    ASSERT_NE(gProgressWindow, nullptr);
    gProgressWindow->result = 1;  // the button was pressed
    V_DesignWorldFactory* s = Fresh();
    ReadStream in(model);
    EXPECT_EQ(ReadModel(s, in), kLoadCancelled);
    // A cancelled read leaves the root without children, not with some of them.
    EXPECT_EQ(s->root->ChildCount(), 0);
    V_Stream out(kStreamWriting);
    EXPECT_EQ(WriteModel(scene, out), kLoadCancelled);
    // No child was written: the cancel came before the children.
    const Bytes partial = Contents(out);
    EXPECT_EQ(std::string(partial.begin(), partial.end()).find("PRSM"), std::string::npos);
    // Building gallery icons skips the reader's steps, so nothing cancels it.
    gBuildingIcons = 1;
    ReadStream again(model);
    EXPECT_EQ(ReadModel(Fresh(), again), 0);
    // Both globals are put back before the window closes, so that later tests neither skip the
    // reader's steps nor find a button already pressed.
    gBuildingIcons = 0;
    gProgressWindow->result = 0;
    CloseProgressWindow();
}
