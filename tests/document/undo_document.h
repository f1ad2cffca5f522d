// The small gardens of the undo tests, held by a real scene document so that their bytes
// are the document's own: the file is written through the document's writer and the
// 'ROOT' and 'TXTB' chunks are taken out of it, headers included.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "document/scene_document.h"
#include "document/undo.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "scene/box_factory.h"
#include "scene/texture.h"
#include "tests/scene/object_io_fixture.h"
#include "views/scene_observer.h"
#include "tests/scoped_env.h"

namespace undo_test {

using scene_test::Bytes;

// A scene document whose world is a design world and whose texture list is the test's.
// The test keeps the scene: ReleaseScene before Destroy leaves it to the test's fixture.
class GardenDocument : public V_SceneDocument {
public:
    V_Scene* MakeScene() override { return NewObject<V_DesignWorldFactory>(); }
    // The observer walks the scene's pieces, so it goes first, while the scene still stands.
    void ReleaseScene()
    {
        if (observer != nullptr)
            observer->Destroy();
        observer = nullptr;
        scene = nullptr;
        root = nullptr;
    }
};

// The 'ROOT' and 'TXTB' chunks of the document's file, in file order.
inline Bytes DocumentChunks(V_SceneDocument& doc)
{
    V_Stream stream(kStreamWriting);
    EXPECT_EQ(doc.Serialize(stream), 0);
    const Bytes file = scene_test::Contents(stream);
    const auto get32 = [&file](size_t at) {
        return (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) |
               file[at + 3];
    };
    Bytes chunks;
    int found = 0;
    // After the 'FORM' header and the form type.
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t tag = get32(at);
        const size_t end = at + 8 + get32(at + 4) + (get32(at + 4) & 1);
        if (end > file.size())
            break;
        if (tag == kTagRoot || tag == kTagTextureTable) {
            chunks.insert(chunks.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(end));
            ++found;
        }
        at = end;
    }
    EXPECT_EQ(found, 2) << "the file lacks 'ROOT' or 'TXTB'";
    return chunks;
}

// Keeps the user's defaults file out of the documents a test makes.
class QuietDefaults {
public:
    QuietDefaults() : env_("XDG_CONFIG_HOME", "/nonexistent/yardowri-undo-tests") {}

private:
    ScopedEnv env_;
};

// The first offset where two byte strings differ, or -1.
inline long FirstDifference(const Bytes& a, const Bytes& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i])
            return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// The action of `code` the group adds, as T.
template <class T>
T* Add(V_UndoGroup& g, int32_t code)
{
    V_Action* a = g.AddAction(code);
    EXPECT_NE(a, nullptr) << code;
    return static_cast<T*>(a);
}

// Applies the recorded group, undoes it and redoes it. The apply must change the bytes
// `world` gives exactly when `changes`; the undo must give back `before`, the redo the
// bytes after the apply. `check` runs after the apply.
inline void ExpectUndoRedo(V_UndoGroup& g, const Bytes& before, const std::function<Bytes()>& world, bool changes,
                           const std::function<void()>& check = nullptr)
{
    ASSERT_GT(g.Count(), 0);
    ASSERT_EQ(g.Apply(), 0);
    const Bytes after = world();
    EXPECT_EQ(after != before, changes);
    if (check)
        check();
    g.Reverse();
    ASSERT_EQ(g.Apply(), 0);
    EXPECT_EQ(FirstDifference(world(), before), -1) << "undo, of " << before.size() << " bytes";
    g.Reverse();
    ASSERT_EQ(g.Apply(), 0);
    EXPECT_EQ(FirstDifference(world(), after), -1) << "redo, of " << after.size() << " bytes";
}

// The garden fixture with its scene made the world of a GardenDocument, so that the bytes
// compared are the document's chunks as its writer puts them in the file, and a texture
// list of the test's in the document.
class DocumentFixture : public scene_test::GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        scene->Destroy();
        doc = NewObject<GardenDocument>();
        ASSERT_EQ(doc->Init(nullptr), 0);
        scene = static_cast<V_DesignWorldFactory*>(doc->GetScene());
        root = static_cast<V_GardenObject*>(doc->GetRoot());
        ASSERT_EQ(CreateTextureLibrary(), 0);
        textures = NewObject<V_TextureList>();
        ASSERT_EQ(textures->InitList(), 0);
        doc->UseTextures(textures);
    }
    void TearDown() override
    {
        ExitUndo();
        if (doc != nullptr) {
            doc->ReleaseScene();
            doc->Destroy();
        }
        GardenFixture::TearDown();  // the objects go before their textures
        if (textures != nullptr) {
            while (textures->Count() > 0)
                textures->Item(textures->Count() - 1)->Delete();
            textures->Destroy();
        }
        DestroyTextureLibrary();
    }
    // A texture of that name in the document's table.
    V_Texture* NewTexture(const char* name)
    {
        auto* t = NewObject<V_Texture>();
        EXPECT_EQ(t->Init(textures), 0);
        t->SetName(name);
        return t;
    }

    QuietDefaults quiet;
    GardenDocument* doc = nullptr;
    V_TextureList* textures = nullptr;
};

}  // namespace undo_test
