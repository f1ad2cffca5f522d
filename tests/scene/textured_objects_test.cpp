// Textures on objects, surfaces and features: side overrides and their flags, the texture
// coordinates of polygons and features, billboards, moving and detaching users, and a
// document pass over all three that reads back to the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/pixmap.h"
#include "plat/msgbox.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "shape_fixture.h"
#include "tests/framework/offscreen_test_support.h"

namespace {

using scene_test::Bytes;
using scene_test::F;

constexpr uint32_t kChunkObjectTextures = FourCC("PLTX");

// The texture library must exist before a list or texture is made, and must outlast them; SetUp
// and TearDown keep that order round the shape fixture.
class TexturedObjects : public scene_test::ShapeFixture {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return 1; });
        ASSERT_EQ(CreateTextureLibrary(), 0);
        ShapeFixture::SetUp();
        list = NewObject<V_TextureList>();
        ASSERT_EQ(list->InitList(), 0);
    }
    void TearDown() override
    {
        ShapeFixture::TearDown();  // objects first: they leave their textures' user lists
        for (V_TextureList* l : {list, other}) {
            if (l == nullptr)
                continue;
            // Textures are deleted from the end, and the loop relies on Delete taking the texture
            // out of its list. By now no object, surface or feature may still hold one.
            while (l->Count() > 0) {
                V_Texture* t = l->Item(l->Count() - 1);
                EXPECT_EQ(t->ObjectUserCount() + t->SurfaceUserCount() + t->FeatureUserCount(), 0) << t->name;
                t->Delete();
            }
            l->Destroy();
        }
        DestroyTextureLibrary();
        plat::test::SetMessageBoxObserver(nullptr);
        offscreen_test::StopScreen();
    }

    // Makes a texture with its own embedded picture of w by h pixels. The first colour value
    // follows x and the second y in steps of 40, wrapped to a byte: x = 7 gives 280, stored as 24.
    // The picture is given up at once, so callers look after only the texture.
    V_Texture* Pictured(V_TextureList* into, const char* name, int32_t w, int32_t h)
    {
        V_Texture* t = NewObject<V_Texture>();
        EXPECT_EQ(t->Init(into), 0);
        t->SetName(name);
        EXPECT_EQ(t->MakeEmbeddedImage(), 0);
        V_Offscreen* picture = NewObject<V_Offscreen>();
        EXPECT_EQ(picture->Create(plat::Rect{0, 0, w, h}, -1, nullptr), 0);
        offscreen_test::Paint(*picture, w, h, [](int32_t x, int32_t y) {
            return offscreen_test::Exact(static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 0);
        });
        EXPECT_EQ(t->SetImageFromOffscreen(picture), 0);
        picture->Dispose();
        return t;
    }
    // Lays a rectangle of 3 by 2 units on the surface and leaves the texture to the caller. Its
    // four corners account for the four texture coordinates the tests later expect.
    V_Feature* LaidFeature(V_Surface* surface)
    {
        V_Feature* f = surface->NewFeature();
        f->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : std::vector<V_Point2>{{0, 0}, {0, F(2)}, {F(3), F(2)}, {F(3), 0}})
            EXPECT_GE(points->AppendItem(p), 0);
        f->MakePolygon(*points, F(1), F(1));
        points->Destroy();
        surface->AddFeature(f, 0);
        return f;
    }
    // Copies the array's points so that they can be compared after a refit has changed the
    // original. The cast is unchecked, so the array must hold V_Point2 items; a null array gives
    // an empty vector.
    static std::vector<V_Point2> Pairs(const V_Array* a)
    {
        if (a == nullptr)
            return {};
        const auto* p = static_cast<const V_Point2*>(a->Data());
        return std::vector<V_Point2>(p, p + a->Count());
    }

    V_TextureList* list = nullptr;
    V_TextureList* other = nullptr;
};

TEST_F(TexturedObjects, SurfaceOverridesAndTheirFlags)
{
    V_Texture* t1 = Pictured(list, "t1", 8, 8);
    V_Texture* t2 = Pictured(list, "t2", 8, 8);
    V_Object3D* box = Box(0, 0, 0, 10, 10, 10);
    Adopt(root, box);
    V_Surface* s = box->GetSurface(0);
    ASSERT_NE(s, nullptr);
    box->ApplyTexture(t1, kSideInside);
    EXPECT_EQ(s->GetSideTexture(kSideInside), t1) << "no override: the object's";
    // Asked for both sides, the surface answers null while only one of them has a texture; once
    // both hold t2 it answers t2.
    EXPECT_EQ(s->GetSideTexture(kSideBoth), nullptr);

    // A null override is kept as a flag, since the null pointer alone would look like no override
    // and let the object's texture through. On a side where the object has no texture, no flag is
    // stored.
    s->StoreSideTexture(nullptr, kSideInside);
    EXPECT_NE(s->flags & kSurfaceOutsideTexture, 0) << "a null override over the object's texture";
    EXPECT_EQ(s->GetSideTexture(kSideInside), nullptr);
    s->StoreSideTexture(nullptr, kSideOutside);
    EXPECT_EQ(s->flags & kSurfaceInsideTexture, 0) << "the object has no inside texture to hide";

    // Setting both sides registers the surface twice with t2, one entry per side, and fits
    // coordinates, one for each mapping point.
    s->SetSideTexture(t2, kSideBoth);
    EXPECT_EQ(s->flags & kSurfaceAnyTexture, kSurfaceOutsideTexture | kSurfaceInsideTexture);
    EXPECT_EQ(s->GetSideTexture(kSideBoth), t2);
    EXPECT_EQ(t2->SurfaceUserCount(), 2);
    EXPECT_EQ(s->texCoords[0] != nullptr ? s->texCoords[0]->Count() : 0, s->mappingPoints->Count());

    // The polygon reads the override of a flagged side, else the object's texture.
    V_PiecePolygon* polygon = box->singlePiece->FindPolygon(0);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetSideTexture(kSideInside), t2);
    // Unlike the surface, the polygon answers null for kSideBoth even though both sides hold t2,
    // so callers must ask for one side.
    EXPECT_EQ(polygon->GetSideTexture(kSideBoth), nullptr);
    V_PiecePolygon* side = box->singlePiece->FindPolygon(1);
    EXPECT_EQ(side->GetSideTexture(kSideInside), t1);

    // Detaching t2 clears only the sides that hold it.
    t2->DetachAllUsers();
    EXPECT_EQ(t2->SurfaceUserCount(), 0);
    EXPECT_EQ(s->outsideTexture, nullptr);
    EXPECT_EQ(s->insideTexture, nullptr);
    EXPECT_EQ(box->outsideTexture, t1);
}

TEST_F(TexturedObjects, PolygonsAndFeaturesGetTextureCoordinates)
{
    V_Texture* t = Pictured(list, "t", 16, 16);
    V_Object3D* box = Box(0, 0, 0, 10, 10, 10);
    Adopt(root, box);
    box->ApplyTexture(t, kSideInside);
    ASSERT_NE(box->singlePiece, nullptr);
    // The faces are squares of 10 units, so a texture fitted once runs over pixels 0 to 15 in both
    // directions.
    for (int32_t i = 0; i < box->singlePiece->PolygonCount(); ++i) {
        V_PiecePolygon* p = box->singlePiece->Polygon(i);
        const std::vector<V_Point2> uv = Pairs(p->GetSideTexCoords(kSideInside));
        ASSERT_EQ(uv.size(), static_cast<size_t>(p->GetMappingPoints()->Count())) << "polygon " << i;
        Fixed maxU = 0, maxV = 0;
        for (const V_Point2& q : uv) {
            EXPECT_GE(q.x, 0);
            EXPECT_GE(q.y, 0);
            maxU = std::max(maxU, q.x);
            maxV = std::max(maxV, q.y);
        }
        EXPECT_EQ(maxU, F(15)) << "the face spans the 16-pixel buffer once";
        EXPECT_EQ(maxV, F(15));
        EXPECT_TRUE(Pairs(p->GetSideTexCoords(kSideOutside)).empty()) << "no inside texture";
    }
    // A real-size texture on an object without units: 0.0254 m per unit.
    t->realSizeX = 1;
    box->RecomputeTextureMapping();
    V_PiecePolygon* top = box->singlePiece->FindPolygon(0);
    Fixed maxU = 0;
    for (const V_Point2& q : Pairs(top->GetSideTexCoords(kSideInside)))
        maxU = std::max(maxU, q.x);
    // 10 units x 0.0254 m over (16 px / 32 px per foot) x 0.3048 m: 1.6667 repeats.
    EXPECT_NEAR(maxU / 65536.0, 15 * (10 * 0.0254) / (0.5 * 0.3048), 0.01);

    V_Feature* f = LaidFeature(box->GetSurface(0));
    f->SetTexture(t);
    EXPECT_EQ(t->FeatureUserCount(), 1);
    const std::vector<V_Point2> uv = Pairs(f->GetTexCoords());
    ASSERT_EQ(uv.size(), 4u);
    t->realSizeX = 0;
    t->RefreshUsers();
    Fixed fu = 0;
    for (const V_Point2& q : Pairs(f->GetTexCoords()))
        fu = std::max(fu, q.x);
    EXPECT_EQ(fu, F(15));
    f->SetTexture(nullptr);
    EXPECT_EQ(t->FeatureUserCount(), 0);
    // The feature holds t again when the test ends, so TearDown also checks that destroying the
    // objects empties the texture's feature list.
    f->SetTexture(t);

    // A group has no piece of its own: nothing to map.
    V_Object3D* group = New();
    group->MakeGroup();
    loose.push_back(group);
    group->ApplyTexture(t, kSideBoth);
    EXPECT_EQ(t->ObjectUserCount(), 3);
}

// Every side's list of the object's piece, both sides of each polygon in turn.
std::vector<std::vector<V_Point2>> SideLists(V_Object3D* object)
{
    std::vector<std::vector<V_Point2>> out;
    V_Piece* piece = object->singlePiece;
    // Polygon i fills entries 2i and 2i + 1, kSideInside first. A side without coordinates adds an
    // empty list rather than none, so positions still match when two results are compared. An
    // object without a piece gives no lists.
    for (int32_t i = 0; piece != nullptr && i < piece->PolygonCount(); ++i)
        for (const int32_t side : {kSideInside, kSideOutside}) {
            const V_Array* a = piece->Polygon(i)->GetSideTexCoords(side);
            const auto* p = a != nullptr ? static_cast<const V_Point2*>(a->Data()) : nullptr;
            out.emplace_back(p, p + (a != nullptr ? a->Count() : 0));
        }
    return out;
}

// Mapping again keeps a side's list (an object's or a surface's) only while its texture's
// values, its points and the unit size are those it was fitted from. After each change the lists must be what
// fitting every side from scratch (nothing remembered) gives, and a change that moves
// the mapping must move the lists.
TEST_F(TexturedObjects, MappingAgainFollowsEveryChangeOfItsInputs)
{
    // t and same agree in size and values, so swapping them need not move a list; wide differs in
    // size. neighbour shows t too, so t can be fitted by an object other than the one under test.
    V_Texture* t = Pictured(list, "t", 16, 16);
    V_Texture* same = Pictured(list, "same", 16, 16);
    V_Texture* wide = Pictured(list, "wide", 32, 8);
    V_Object3D* box = Box(0, 0, 0, 10, 10, 10);
    V_Object3D* neighbour = Box(20, 0, 0, 30, 10, 10);
    Adopt(root, box);
    Adopt(root, neighbour);
    box->ApplyTexture(t, kSideBoth);
    neighbour->ApplyTexture(t, kSideInside);
    V_Surface* top = box->GetSurface(0);
    ASSERT_NE(top, nullptr);
    const V_Surface::TextureState plain = top->GetTextureState();

    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;  // the lists must differ from before
    };
    // The cases run in order and their changes add up: real size in y is switched on early, for
    // example, and that is what lets the later change of units move the lists.
    const std::vector<Case> cases = {
        {"nothing", [] {}, false},
        {"another texture of the same values", [&] { box->SetTexture(same, kSideInside); }, false},
        {"the first texture again", [&] { box->SetTexture(t, kSideInside); }, false},
        {"repeat", [&] { t->repeatX = F(3); }, true},
        {"real size", [&] { t->realSizeY = 1; }, true},
        {"pixels per unit", [&] { t->pixelsPerUnitY = F(64); }, true},
        {"size unit", [&] { t->sizeUnitY = 7; }, true},
        {"back to the first values, seen by another object between",
         [&] {
             // t's values end as they began, but the neighbour was fitted at a repeat of 5 in
             // between. What the box remembers must not be mistaken for that fit, and its lists
             // must come out as they were.
             t->repeatX = F(5);
             neighbour->RecomputeTextureMapping();
             t->repeatX = F(3);
         },
         false},
        {"another image size", [&] { box->SetTexture(wide, kSideOutside); }, true},
        {"units", [&] {
             box->units = NewObject<V_UnitScale>();
             box->units->Init();
             box->units->Set(0.5);
         },
         true},
        {"a surface override", [&] { top->StoreSideTexture(wide, kSideInside); }, true},
        {"the override's values", [&] { wide->repeatY = F(2); }, true},
        {"the surface's points",
         [&] {
             V_PiecePolygon* shown = box->GetPiecePolygon(0);
             ASSERT_NE(shown, nullptr);
             auto* moved = NewObject<V_TypedArray<V_Vector3>>();
             ASSERT_EQ(moved->InitItems(0, 4), 0);
             // The slant turns a corner at x = 10, y = 10 into x = 20 and leaves those at y = 0
             // alone. Only the surface gets these points; the box's own vertices are copied item
             // by item and stay as they were.
             for (int32_t i = 0; i < box->modelVertices->Count(); ++i) {
                 V_Vector3 v = box->modelVertices->Item(i);
                 v.x = v.x + v.y;  // a slant, which no fitting scales away
                 ASSERT_GE(moved->AppendItem(v), 0);
             }
             top->SetFaceGeometry(shown->modelNormal, shown->indexes, moved);
             moved->Destroy();
         },
         true},
        {"the override taken off", [&] { top->RestoreTextureState(plain); }, true},
    };
    box->RecomputeTextureMapping();
    std::vector<std::vector<V_Point2>> before = SideLists(box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        box->RecomputeTextureMapping();
        const std::vector<std::vector<V_Point2>> got = SideLists(box);
        top->RecomputeTexturePlacement();
        const std::vector<V_Point2> surfaceGot = Pairs(top->texCoords[0]);
        // Zeroing both stamps of each polygon forces the next mapping to fit from scratch. Without
        // it the second result could just be the kept lists again, and the comparison would prove
        // nothing.
        for (int32_t i = 0; i < box->singlePiece->PolygonCount(); ++i) {
            V_PiecePolygon* p = box->singlePiece->Polygon(i);
            p->fittedValues[0] = p->fittedValues[1] = 0;
        }
        top->fittedValues[0] = top->fittedValues[1] = 0;
        box->RecomputeTextureMapping();
        EXPECT_TRUE(SideLists(box) == got) << "lists kept that fitting from scratch changes";
        top->RecomputeTexturePlacement();
        EXPECT_TRUE(Pairs(top->texCoords[0]) == surfaceGot) << "the surface kept a list fitting changes";
        EXPECT_EQ(got != before, c.moves);
        before = got;
    }
    box->SetTexture(nullptr, kSideBoth);
}

TEST_F(TexturedObjects, BillboardsShowTheirTextureOnTheSlab)
{
    V_Texture* t = Pictured(list, "season", 8, 8);
    V_Object3D* group = New();
    group->MakeGroup();
    Adopt(root, group);
    V_Object3D* slab = Box(0, 0, 0, 4, 1, 6);
    // The class code marks the box as the slab, and it has to be in place when the group receives
    // its billboard texture.
    slab->classCode = kClassBillboardSlab;
    Adopt(group, slab);
    group->SetBillboardTexture(t);
    V_Surface* face = slab->GetSurface(4);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetSideTexture(kSideOutside), t);
    EXPECT_EQ(t->ObjectUserCount(), 1);
    EXPECT_EQ(t->SurfaceUserCount(), 1);
    // Merging moves the billboard and the slab's override alike.
    V_Texture* kept = Pictured(list, "season", 4, 4);
    // The names agree, and that is enough: the kept picture is 4 by 4 and the old one 8 by 8.
    EXPECT_EQ(gTextureLibrary->MergeInto(kept, t), 1);
    EXPECT_EQ(group->billboardTexture, kept);
    EXPECT_EQ(face->insideTexture, kept);
    EXPECT_EQ(t->ObjectUserCount() + t->SurfaceUserCount(), 0);
}

TEST_F(TexturedObjects, DocumentPassOverObjectsSurfacesAndFeatures)
{
    V_Texture* brick = Pictured(list, "brick", 8, 4);
    V_Texture* tile = Pictured(list, "tile", 4, 4);
    V_Texture* paint = Pictured(list, "paint", 2, 2);
    // No user asks for an id for this texture, so it is left out of the table; the search for its
    // name and the count of 3 read back rest on it.
    Pictured(list, "unused", 2, 2);
    V_Object3D* box = Box(0, 0, 0, 10, 10, 10);
    Adopt(root, box);
    box->ApplyTexture(brick, kSideInside);
    V_Surface* s = box->GetSurface(0);
    s->SetSideTexture(tile, kSideOutside);
    s->StoreSideTexture(nullptr, kSideInside);
    V_Feature* f = LaidFeature(s);
    f->SetTexture(paint);

    // The pass: 'PLTX', 'SUTX' and 'SFTX' bodies, then the table.
    const auto write = [](V_TextureList* textures, V_Object3D* o, V_Surface* surface, V_Feature* feature) {
        V_Stream out(kStreamWriting);
        // The list is bound before the bodies are written, because writing a user asks for its
        // texture's file id. The table follows them: only then is it known which textures were
        // used.
        gTextureLibrary->BeginDocument(nullptr, textures);
        EXPECT_EQ(out.BeginChunk(kChunkObjectTextures), 0);
        EXPECT_EQ(o->SerializeTextures(out), 0);
        EXPECT_EQ(out.EndChunk(), 0);
        EXPECT_EQ(out.BeginChunk(kChunkSurfaceTexture), 0);
        EXPECT_EQ(surface->SerializeTextures(out), 0);
        EXPECT_EQ(out.EndChunk(), 0);
        EXPECT_EQ(out.BeginChunk(kChunkFeatureTexture), 0);
        EXPECT_EQ(feature->SerializeTexture(out), 0);
        EXPECT_EQ(out.EndChunk(), 0);
        EXPECT_EQ(gTextureLibrary->SerializeForm(out), 0);
        gTextureLibrary->EndDocument(nullptr);
        return scene_test::Contents(out);
    };
    const Bytes written = write(list, box, s, f);
    const std::string text(written.begin(), written.end());
    EXPECT_EQ(text.find("unused"), std::string::npos);

    other = NewObject<V_TextureList>();
    ASSERT_EQ(other->InitList(), 0);
    // The bodies carry textures but no geometry, so the reader needs a box and a feature of the
    // same make already there. The new position has no effect on the bytes.
    V_Object3D* box2 = Box(20, 0, 0, 30, 10, 10);
    Adopt(root, box2);
    V_Surface* s2 = box2->GetSurface(0);
    V_Feature* f2 = LaidFeature(s2);
    scene_test::ReadStream in(written);
    // Reading binds an empty list. The bodies meet ids it does not know and get placeholders,
    // which SerializeForm then fills with names and pictures. Chunks must be read in the order
    // written.
    gTextureLibrary->BeginDocument(nullptr, other);
    ASSERT_EQ(in.ReadChunkHeader(), kChunkObjectTextures);
    EXPECT_EQ(box2->SerializeTextures(in), 0);
    EXPECT_EQ(in.EndChunk(), 0);
    ASSERT_EQ(in.ReadChunkHeader(), kChunkSurfaceTexture);
    EXPECT_EQ(s2->SerializeTextures(in), 0);
    EXPECT_EQ(in.EndChunk(), 0);
    ASSERT_EQ(in.ReadChunkHeader(), kChunkFeatureTexture);
    EXPECT_EQ(f2->SerializeTexture(in), 0);
    EXPECT_EQ(in.EndChunk(), 0);
    EXPECT_EQ(gTextureLibrary->SerializeForm(in), 0);
    gTextureLibrary->EndDocument(nullptr);

    ASSERT_EQ(other->Count(), 3);
    ASSERT_NE(box2->outsideTexture, nullptr);
    EXPECT_STREQ(box2->outsideTexture->name, "brick");
    EXPECT_EQ(s2->GetSideTexture(kSideInside), nullptr) << "the null override read back hides the object's";
    ASSERT_NE(s2->GetSideTexture(kSideOutside), nullptr);
    EXPECT_STREQ(s2->GetSideTexture(kSideOutside)->name, "tile");
    ASSERT_NE(f2->texture, nullptr);
    EXPECT_STREQ(f2->texture->name, "paint");
    EXPECT_NE(f2->texture->GetPixels(0), nullptr);
    EXPECT_EQ(Pairs(f2->GetTexCoords()).size(), 4u) << "placed by the end of the pass";
    EXPECT_EQ(write(other, box2, s2, f2), written);

    // A table entry dropped after the fact takes its texture off every kind of user.
    f2->texture->DetachAllUsers();
    EXPECT_EQ(f2->texture, nullptr);
    box2->outsideTexture->DetachAllUsers();
    EXPECT_EQ(box2->outsideTexture, nullptr);
}

TEST_F(TexturedObjects, ObjectChunksCarryTheirTexturesThroughAWholeDocument)
{
    V_Texture* brick = Pictured(list, "brick", 8, 4);
    V_Texture* tile = Pictured(list, "tile", 4, 4);
    V_Texture* paint = Pictured(list, "paint", 2, 2);
    V_Object3D* box = Box(0, 0, 0, 10, 10, 10);
    Adopt(root, box);
    V_Object3D* inner = Box(2, 2, 2, 4, 4, 4);
    Adopt(root, inner);
    box->ApplyTexture(brick, kSideInside);
    inner->ApplyTexture(tile, kSideOutside);
    // Surface 2 holds an override for the side on which the box shows brick, so the copy must
    // bring back both, the face's tile and the box's brick.
    box->GetSurface(2)->SetSideTexture(tile, kSideInside);
    LaidFeature(box->GetSurface(0))->SetTexture(paint);

    // The document body: the world, then the table that resolves its ids.
    const auto write = [](V_Scene* from, V_TextureList* textures) {
        V_Stream out(kStreamWriting);
        gTextureLibrary->BeginDocument(nullptr, textures);
        EXPECT_EQ(out.BeginChunk(FourCC("ROOT")), 0);
        EXPECT_EQ(from->root->SerializeWorld(out), 0);
        EXPECT_EQ(out.EndChunk(), 0);
        EXPECT_EQ(gTextureLibrary->SerializeForm(out), 0);
        gTextureLibrary->EndDocument(nullptr);
        return scene_test::Contents(out);
    };
    const Bytes written = write(scene, list);
    const std::string text(written.begin(), written.end());
    EXPECT_NE(text.find("PLTX"), std::string::npos);
    EXPECT_NE(text.find("SUTX"), std::string::npos);
    EXPECT_NE(text.find("SFTX"), std::string::npos);

    // Read into a fresh scene and list: placeholders first, filled by the table.
    const auto read = [](const Bytes& bytes, V_Scene*& into, V_TextureList*& textures) {
        // A failed ASSERT leaves only this lambda, and the test goes on. The scene and list come
        // back through references, since gtest's ASSERT needs a function returning void.
        textures = NewObject<V_TextureList>();
        ASSERT_EQ(textures->InitList(), 0);
        into = NewObject<V_Scene>();
        into->Attach(nullptr);
        scene_test::ReadStream in(bytes);
        gTextureLibrary->BeginDocument(nullptr, textures);
        ASSERT_EQ(in.ReadChunkHeader(), FourCC("ROOT"));
        EXPECT_EQ(into->root->SerializeWorld(in), 0);
        EXPECT_EQ(in.EndChunk(), 0);
        EXPECT_EQ(gTextureLibrary->SerializeForm(in), 0);
        gTextureLibrary->EndDocument(nullptr);
    };
    V_Scene* copy = nullptr;
    read(written, copy, other);
    ASSERT_EQ(copy->root->ChildCount(), 2);
    V_Object3D* box2 = copy->root->Child(0);
    ASSERT_NE(box2->outsideTexture, nullptr);
    EXPECT_STREQ(box2->outsideTexture->name, "brick");
    EXPECT_NE(box2->outsideTexture->GetPixels(0), nullptr) << "shown, so loaded";
    EXPECT_STREQ(copy->root->Child(1)->insideTexture->name, "tile");
    ASSERT_NE(box2->GetSurface(2)->GetSideTexture(kSideInside), nullptr);
    EXPECT_STREQ(box2->GetSurface(2)->GetSideTexture(kSideInside)->name, "tile");
    EXPECT_EQ(other->Count(), 3);
    // The table follows the list's order, which a document read back has in file-id
    // order: from then on the document is saved byte for byte as it was read.
    const Bytes again = write(copy, other);
    // The first list was made in the order brick, tile, paint, which need not be file-id order, so
    // table entries may change places between the first two saves; only the sizes are compared.
    EXPECT_EQ(again.size(), written.size());
    V_Scene* copy2 = nullptr;
    V_TextureList* list2 = nullptr;
    read(again, copy2, list2);
    EXPECT_EQ(write(copy2, list2), again);
    // The scene goes before its textures so that no user is left when they are deleted. list2 is
    // local and out of TearDown's reach, so the test empties it here; other is left to TearDown,
    // after copy is gone.
    copy2->Destroy();
    while (list2->Count() > 0)
        list2->Item(list2->Count() - 1)->Delete();
    list2->Destroy();
    copy->Destroy();
}

}  // namespace

// ---- The end of a texture pass ---------------------------------------------------------------
// A pass refits the users it added; an old user only when its texture's values moved since
// its users were fitted as a whole. What every pass leaves must be what fitting every user
// from scratch gives.

namespace {

// A garden of boxes showing one texture, the first box's top face holding an override of
// another and a feature of a third: users of all three kinds.
class TexturePassEnds : public TexturedObjects {
protected:
    // Call once, before Pass, Now or Fresh, with at least one box, since boxes[0] carries the
    // surface and the feature. The boxes start 20 units apart and widen by one: the third runs
    // from x = 40 to 52, so their faces do not share one shape.
    void Build(int32_t boxCount)
    {
        t = Pictured(list, "t", 16, 8);
        over = Pictured(list, "over", 8, 8);
        paint = Pictured(list, "paint", 4, 2);
        for (int32_t i = 0; i < boxCount; ++i) {
            V_Object3D* box = Box(20 * i, 0, 0, 20 * i + 10 + i, 10, 10);
            Adopt(root, box);
            box->ApplyTexture(t, kSideBoth);
            boxes.push_back(box);
        }
        top = boxes[0]->GetSurface(0);
        ASSERT_NE(top, nullptr);
        top->SetSideTexture(over, kSideInside);
        feature = LaidFeature(top);
        feature->SetTexture(paint);
    }
    void Pass(const std::function<void()>& during = [] {})
    {
        gTextureLibrary->BeginDocument(nullptr, list);
        during();
        gTextureLibrary->EndDocument(nullptr);
    }
    struct Lists {
        std::vector<std::vector<std::vector<V_Point2>>> objects;
        std::vector<V_Point2> surface, feature;
        bool operator==(const Lists&) const = default;
    };
    Lists Now() const
    {
        Lists out;
        for (V_Object3D* box : boxes)
            out.objects.push_back(SideLists(box));
        out.surface = Pairs(top->texCoords[0]);
        out.feature = Pairs(feature->GetTexCoords());
        return out;
    }
    // Every list as fitting from nothing makes it, the stamps that let a fit be kept
    // forgotten; the lists are left so.
    Lists Fresh()
    {
        // The stamps must be cleared before the fit, or a list already there could be kept. The
        // feature has no stamp cleared here and is simply placed again.
        for (V_Object3D* box : boxes) {
            for (int32_t i = 0; i < box->singlePiece->PolygonCount(); ++i) {
                V_PiecePolygon* p = box->singlePiece->Polygon(i);
                p->fittedValues[0] = p->fittedValues[1] = 0;
            }
            box->RecomputeTextureMapping();
        }
        top->fittedValues[0] = top->fittedValues[1] = 0;
        top->RecomputeTexturePlacement();
        feature->PlaceTexture();
        return Now();
    }
    void TearDown() override
    {
        // The boxes are cleared first: a null stored on top while its box still had a texture
        // would be a null override rather than no override. top and feature are null if Build did
        // not get that far.
        for (V_Object3D* box : boxes)
            box->SetTexture(nullptr, kSideBoth);
        if (top != nullptr)
            top->StoreSideTexture(nullptr, kSideBoth);
        if (feature != nullptr)
            feature->SetTexture(nullptr);
        TexturedObjects::TearDown();
    }

    V_Texture* t = nullptr;
    V_Texture* over = nullptr;
    V_Texture* paint = nullptr;
    // The boxes expected to show t. Build's come first, and boxes the tests add are appended, so
    // Now and Fresh cover them and TearDown clears them.
    std::vector<V_Object3D*> boxes;
    V_Surface* top = nullptr;
    V_Feature* feature = nullptr;
};

}  // namespace

TEST_F(TexturePassEnds, APassRefitsTheUsersItAddedWhateverTheGardenHolds)
{
    Build(3);
    // Three boxes with two entries of t each, one entry of over and one of paint: 8.
    Pass();
    // A box showing t on both sides is in t's list twice: entries are counted.
    EXPECT_EQ(gTextureLibrary->lastPassRefits, 2 * 3 + 2) << "the first pass fits every user once";
    Pass();
    EXPECT_EQ(gTextureLibrary->lastPassRefits, 0) << "a pass that added nothing refits nothing";

    // The garden grows by passes, each storing five boxes' texture without fitting them (as
    // a read does), one of them after an old user of the same texture left, so that the
    // pass's users begin a place further down.
    for (int32_t round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<V_Object3D*> added;
        for (int32_t i = 0; i < 5; ++i) {
            const double x = -20.0 * (5 * round + i + 1);
            added.push_back(Box(x, 0, 0, x + 7 + i, 10, 10));
            Adopt(root, added.back());
        }
        // Rounds 0 to 5 take boxes 1 to 6, so box 0, which carries the override and the feature,
        // stays put.
        V_Object3D* leaving = boxes[1 + round];
        // SetTexture registers a box without fitting it, which leaves the work to the end of the
        // pass. The leaver goes after the first arrival, so t's list shrinks in front of entries
        // the pass has already added. A remembered start position must move down with it, or
        // added[0] could be passed over.
        Pass([&] {
            added[0]->SetTexture(t, kSideBoth);
            leaving->SetTexture(nullptr, kSideBoth);
            for (int32_t i = 1; i < 5; ++i)
                added[i]->SetTexture(t, kSideBoth);
        });
        EXPECT_EQ(gTextureLibrary->lastPassRefits, 2 * 5) << "garden of " << boxes.size() << " boxes";
        for (V_Object3D* box : added)
            EXPECT_FALSE(SideLists(box).front().empty()) << "a box the pass added was left unfitted";
        boxes.insert(boxes.end(), added.begin(), added.end());
        // Putting the leaver back with ApplyTexture fits it at once, outside a pass, so the next
        // round still counts only its own ten entries.
        leaving->ApplyTexture(t, kSideBoth);
        EXPECT_TRUE(Now() == Fresh());
    }

    // A user that left and came back within one pass is the pass's again.
    Pass([&] {
        boxes[2]->SetTexture(nullptr, kSideBoth);
        boxes[2]->SetTexture(t, kSideBoth);
    });
    EXPECT_EQ(gTextureLibrary->lastPassRefits, 2);
}

TEST_F(TexturePassEnds, OldUsersOfATextureChangedBetweenPassesAreFittedAgain)
{
    Build(3);
    // The first pass settles the users Build made, so a later refit can only come from a case's
    // change.
    Pass();
    const auto units = [](V_Object3D* object, double metres) {
        V_UnitScale* scale = NewObject<V_UnitScale>();
        scale->Init();
        scale->Set(metres);
        object->ConvertUnits(*scale);
        scale->Destroy();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool fittedAtOnce;  // the change fits its users itself, no pass needed
    };
    const std::vector<Case> cases = {
        {"the objects' texture's repeat", [&] { t->repeatX = F(3); }, false},
        {"the override's repeat", [&] { over->repeatY = F(2); }, false},
        {"the feature's texture's real size", [&] { paint->realSizeX = 1; }, false},
        {"the objects' texture's values, moved and back with one object fitted between",
         [&] {
             // The repeat goes back to its old value, so comparing values with those of the last
             // pass would show no change. Yet box 1 was fitted at 5 in between and is stale; that
             // fit must itself be noted.
             const Fixed kept = t->repeatY;
             t->repeatY = F(5);
             boxes[1]->RecomputeTextureMapping();
             t->repeatY = kept;
         },
         false},
        {"the feature's texture's values, moved and back with the feature placed between",
         [&] {
             const Fixed kept = paint->repeatY;
             paint->repeatY = F(2);
             feature->PlaceTexture();
             paint->repeatY = kept;
         },
         false},
        // From here the unit size counts for t's users.
        {"the objects' texture made real-size", [&] { t->realSizeX = t->realSizeY = 1; }, false},
        {"the world's unit size, given where it had none", [&] { units(root, 0.01); }, true},
        {"the world's unit size, the world scaled to it", [&] { units(root, 0.5); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Taken after the change and before the pass, to prove below that there was something to
        // refit.
        const Lists stale = Now();
        if (c.fittedAtOnce) {
            // Now is stored first because Fresh refits the lists in place and C++ does not fix
            // which side of == is evaluated first.
            const Lists now = Now();
            EXPECT_TRUE(now == Fresh()) << "left stale until something fits every user";
        } else {
            Pass();
            const Lists now = Now();
            EXPECT_TRUE(now == Fresh()) << "the pass left old users stale";
            EXPECT_TRUE(now != stale) << "nothing was stale: the case shows nothing";
            // With no change in between, the pass before must have recorded the new values, so
            // this one finds nothing to do.
            Pass();
            EXPECT_EQ(gTextureLibrary->lastPassRefits, 0) << "refitted once, not at every pass";
        }
    }
}
