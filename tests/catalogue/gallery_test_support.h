// What the gallery tests share: library entries made with the program's own object and
// feature writers, and a library document opened over a file on the headless screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/gallery_grid.h"
#include "catalogue/gallery_panes.h"
#include "catalogue/library_document.h"
#include "catalogue/library_items.h"
#include "catalogue_test_support.h"
#include "document/app_documents.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "library_test_support.h"
#include "raster/polygon_pipeline.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/framework/offscreen_test_support.h"
#include "views/scene_observer.h"
#include "tests/scoped_env.h"

namespace catalogue_test {

inline std::vector<uint8_t> StreamBytes(V_Stream& s)
{
    int32_t n = 0;
    (void)s.GetLength(&n);
    std::vector<uint8_t> b(static_cast<size_t>(n));
    (void)s.SetMode(kStreamReading);
    if (n > 0) {
        EXPECT_EQ(s.ReadWriteAt(b.data(), n, 0), 0);
    }
    return b;
}

// An entry body written as the editors write a clip: the kind word, 'VERS', an optional
// 'NAME', then the chunks `more` writes.
template <class Fn>
std::vector<uint8_t> EntryBody(uint32_t kind, const std::string& name, Fn more)
{
    V_Stream w(kStreamWriting);
    uint32_t k = kind;
    EXPECT_EQ(w.ReadWriteValue(&k, kValueBig32), 0);
    EXPECT_EQ(w.BeginChunk(FourCC("VERS")), 0);
    EXPECT_EQ(SerializeVersion(w), 0);
    EXPECT_EQ(w.EndChunk(), 0);
    if (!name.empty()) {
        char text[256] = {};
        std::snprintf(text, sizeof text, "%s", name.c_str());
        EXPECT_EQ(w.BeginChunk(FourCC("NAME")), 0);
        EXPECT_EQ(SerializeTypedField(w, text, kFieldCString), 0);
        EXPECT_EQ(w.EndChunk(), 0);
    }
    more(w);
    return StreamBytes(w);
}

// A box of w x d x h units at (x, y, z) as one 'PRSM' chunk.
inline void WriteBox(V_Stream& w, int32_t x, int32_t y, int32_t z, int32_t wide, int32_t deep, int32_t high)
{
    V_Scene* scene = NewObject<V_Scene>();
    scene->Attach(nullptr);
    V_Object3D* o = scene->CreateRoot();
    o->Init(scene);
    const V_Point2 outline[4] = {{0, 0}, {0, deep * 65536}, {wide * 65536, deep * 65536}, {wide * 65536, 0}};
    o->MakeShape(3, kShapePrism, outline, 4, 0, high * 65536);
    o->Translate(x * 65536, y * 65536, z * 65536);
    EXPECT_EQ(w.BeginChunk(kLibraryKindPrism), 0);
    EXPECT_EQ(o->Serialize(w), 0);
    EXPECT_EQ(w.EndChunk(), 0);
    o->Destroy();
    scene->Destroy();
}

inline std::vector<uint8_t> BoxEntry(uint32_t kind, const std::string& name, int32_t x = 40, int32_t y = 30,
                                     int32_t z = 5, int32_t size = 20)
{
    return EntryBody(kind, name, [&](V_Stream& w) { WriteBox(w, x, y, z, size, size, size); });
}

// A 2-D entry: its units, then one square feature `side` units wide, its outline from
// `from` (16.16) and placed at `at`.
inline std::vector<uint8_t> FeatureEntry(const std::string& name, double units, int32_t side,
                                         V_Point2 at = V_Point2{10 * 65536, 10 * 65536}, V_Point2 from = V_Point2{})
{
    return EntryBody(kLibraryKindFeature, name, [&](V_Stream& w) {
        V_UnitScale* scale = NewObject<V_UnitScale>();
        scale->Set(units);
        EXPECT_EQ(w.BeginChunk(FourCC("UNIT")), 0);
        EXPECT_EQ(scale->Serialize(w), 0);
        EXPECT_EQ(w.EndChunk(), 0);
        scale->Destroy();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (V_Point2 p : {V_Point2{0, 0}, V_Point2{side * 65536, 0}, V_Point2{side * 65536, side * 65536},
                           V_Point2{0, side * 65536}})
            (void)points->AppendItem(V_Point2{from.x + p.x, from.y + p.y});
        auto* feature = NewObject<V_Feature>();
        feature->Init();
        feature->MakePolygon(*points, at.x, at.y);
        EXPECT_EQ(w.BeginChunk(kLibraryKindFeature), 0);
        EXPECT_EQ(feature->Serialize(w), 0);
        EXPECT_EQ(w.EndChunk(), 0);
        feature->Destroy();
        points->Destroy();
    });
}

// A 20-unit box whose every side shows a texture of its own pixels, all of one colour,
// with the texture table after it, as a garden writes a textured entry.
inline std::vector<uint8_t> TexturedBoxEntry(const std::string& name, RGB48 colour = offscreen_test::Exact(200, 40, 40))
{
    return EntryBody(kLibraryKindPrism, name, [&](V_Stream& w) {
        V_TextureList* list = NewObject<V_TextureList>();
        EXPECT_EQ(list->InitList(), 0);
        V_Texture* texture = NewObject<V_Texture>();
        EXPECT_EQ(texture->Init(list), 0);
        texture->SetName(name);
        EXPECT_EQ(texture->MakeEmbeddedImage(), 0);
        V_Offscreen* picture = NewObject<V_Offscreen>();
        EXPECT_EQ(picture->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
        offscreen_test::Paint(*picture, 8, 8, [colour](int32_t, int32_t) { return colour; });
        EXPECT_EQ(texture->SetImageFromOffscreen(picture), 0);
        picture->Dispose();
        V_Scene* scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        V_Object3D* o = scene->CreateRoot();
        o->Init(scene);
        const V_Point2 outline[4] = {{0, 0}, {0, 20 * 65536}, {20 * 65536, 20 * 65536}, {20 * 65536, 0}};
        o->MakeShape(3, kShapePrism, outline, 4, 0, 20 * 65536);
        o->SetColor(offscreen_test::Exact(40, 200, 40), kColorWordNone, kSideBoth);
        o->SetTexture(texture, kSideBoth);
        gTextureLibrary->BeginDocument(nullptr, list);
        EXPECT_EQ(w.BeginChunk(kLibraryKindPrism), 0);
        EXPECT_EQ(o->Serialize(w), 0);
        EXPECT_EQ(w.EndChunk(), 0);
        EXPECT_EQ(w.BeginChunk(kChunkTextureTable), 0);
        EXPECT_EQ(gTextureLibrary->SerializeTable(w), 0);
        EXPECT_EQ(w.EndChunk(), 0);
        gTextureLibrary->EndDocument(nullptr);
        o->Destroy();
        scene->Destroy();
        texture->Delete();
        list->Destroy();
    });
}

// The document, then the window it made: a document without a frame has no one else to
// close its window.
struct DocDeleter {
    void operator()(V_LibraryDocument* d) const
    {
        V_Window* window = d->FindViewWindow(kKindGalleryWalk);
        d->Destroy();
        if (window != nullptr)
            window->Destroy();
    }
};
using LibraryDocPtr = std::unique_ptr<V_LibraryDocument, DocDeleter>;

// The headless screen, the renderer, the texture library, a clipboard stream and a
// private configuration folder; libraries written into a scratch folder.
class GalleryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        InitPolygonPipeline();
        InstallControllerHooks();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();
    }
    void TearDown() override
    {
        docs.clear();
        gClipboardStream = nullptr;
        clipboard.reset();
        DestroyTextureLibrary();
        configHome.Restore();
        offscreen_test::StopScreen();
    }

    std::string WriteLibrary(const std::string& name, const std::vector<std::vector<uint8_t>>& bodies)
    {
        const std::string path = dir.File(name);
        WriteFileBytes(path, LibraryOf(bodies));
        return path;
    }
    // A library document over the file with its window open, the library read.
    V_LibraryDocument* Open(const std::string& path, int32_t* loadResult = nullptr)
    {
        auto* doc = NewObject<V_LibraryDocument>();
        EXPECT_EQ(doc->Init(nullptr), 0);
        docs.emplace_back(doc);
        auto* stream = NewObject<V_FileStream>();
        EXPECT_EQ(stream->InitFromPath(path), 0);
        doc->SetLibraryStream(stream);
        const plat::Rect none{0x8000, 0x8000, 0x8000, 0x8000};
        doc->OpenView(none, 0, 0, 0, nullptr, kKindGalleryWalk);
        EXPECT_NE(doc->GetLibraryWindow(), nullptr);
        const int32_t r = doc->LoadLibrary();
        if (loadResult != nullptr)
            *loadResult = r;
        return doc;
    }
    static V_LibraryWalkWindow& Window(V_LibraryDocument* doc) { return *doc->GetLibraryWindow(); }
    static V_GalleryGridPane& Grid(V_LibraryDocument* doc) { return *doc->GetLibraryWindow()->Grid(); }

    ScratchFolder dir;
    ScratchFolder config;
    ScopedEnv configHome;
    std::unique_ptr<V_Stream> clipboard;
    std::vector<LibraryDocPtr> docs;
};

}  // namespace catalogue_test

namespace catalogue_test {

// A group of one box, w x d x h units, as one 'PGRP' chunk: how plants are stored.
inline void WriteGroup(V_Stream& w, int32_t wide, int32_t deep, int32_t high)
{
    V_Scene* scene = NewObject<V_Scene>();
    scene->Attach(nullptr);
    V_Object3D* group = scene->CreateRoot();
    group->Init(scene);
    group->MakeGroup();
    V_Object3D* box = scene->CreateRoot();
    box->Init(scene);
    const V_Point2 outline[4] = {{0, 0}, {0, deep * 65536}, {wide * 65536, deep * 65536}, {wide * 65536, 0}};
    box->MakeShape(3, kShapePrism, outline, 4, 0, high * 65536);
    group->AddChild(box);
    EXPECT_EQ(w.BeginChunk(kLibraryKindGroup), 0);
    EXPECT_EQ(group->SerializeGroup(w), 0);
    EXPECT_EQ(w.EndChunk(), 0);
    group->Destroy();
    scene->Destroy();
}

}  // namespace catalogue_test
