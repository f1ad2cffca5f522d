// The small gardens of the undo tests, held by a real scene document so that their bytes
// are the document's own: the file is written through the document's writer and the
// 'ROOT' and 'TXTB' chunks are taken out of it, headers included.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document/scene_document.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "scene/box_factory.h"
#include "scene/texture.h"
#include "tests/scene/object_io_fixture.h"
#include "views/scene_observer.h"

namespace undo_test {

using scene_test::Bytes;

// A scene document whose world is a design world and whose texture list is the test's.
// The test keeps the scene: ReleaseScene before Destroy leaves it to the test's fixture.
class GardenDocument : public V_SceneDocument {
public:
    V_Scene* MakeScene() override { return NewObject<V_DesignWorldFactory>(); }
    void UseTextures(V_TextureList* list)
    {
        if (ownsTextures != 0 && textures != nullptr)
            textures->Destroy();
        textures = list;
        ownsTextures = 0;
    }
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
    QuietDefaults()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        ::setenv("XDG_CONFIG_HOME", "/nonexistent/yardowri-undo-tests", 1);
    }
    ~QuietDefaults()
    {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    QuietDefaults(const QuietDefaults&) = delete;
    QuietDefaults& operator=(const QuietDefaults&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

}  // namespace undo_test
