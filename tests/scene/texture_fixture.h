// What the texture tests share: a headless 32-bit screen, the texture library, a scratch
// folder, small pictures, and library files holding a picture's 'TXPD' at a known offset.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/bmp_codec.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/v_file_stream.h"
#include "plat/msgbox.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "scene_test_support.h"
#include "tests/framework/offscreen_test_support.h"

namespace scene_test {

class TextureFixture : public testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(depth_);
        // The BMP reader's refusals are alerts: recorded, never waited for.
        Messages().clear();
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            Messages().emplace_back(text);
            return 1;
        });
        ASSERT_EQ(CreateTextureLibrary(), 0);
        namespace fs = std::filesystem;
        std::string templ = (fs::temp_directory_path() / "yd_texture_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = fs::canonical(templ).string() + "/";
        savedName_ = gMaxNameLength;
        savedSuffix_ = gMaxSuffixLength;
        gMaxNameLength = 255;
        gMaxSuffixLength = 255;
        InstallPlantListServices(V_PlantListServices{});
        scene_ = NewObject<V_Scene>();
        scene_->Attach(nullptr);
    }
    void TearDown() override
    {
        for (V_Object3D* o : objects_)
            o->Destroy();
        objects_.clear();
        scene_->Destroy();
        for (V_TextureList* list : lists_) {
            while (list->Count() > 0)
                list->Item(list->Count() - 1)->Delete();
            list->Destroy();
        }
        lists_.clear();
        DestroyTextureLibrary();
        gMaxNameLength = savedName_;
        gMaxSuffixLength = savedSuffix_;
        std::filesystem::remove_all(dir_);
        plat::test::SetMessageBoxObserver(nullptr);
        offscreen_test::StopScreen();
    }

    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }

    V_TextureList* NewList()
    {
        V_TextureList* list = NewObject<V_TextureList>();
        EXPECT_EQ(list->InitList(), 0);
        lists_.push_back(list);
        return list;
    }
    V_Texture* NewTexture(V_TextureList* list, const char* name)
    {
        V_Texture* t = NewObject<V_Texture>();
        EXPECT_EQ(t->Init(list), 0);
        t->SetName(name);
        return t;
    }
    // A group (groups take textures without any geometry), destroyed by the fixture.
    V_Object3D* NewGroup()
    {
        V_Object3D* o = scene_->CreateRoot();
        o->Init(scene_);
        o->MakeGroup();
        objects_.push_back(o);
        return o;
    }
    void DestroyObject(V_Object3D* o)
    {
        std::erase(objects_, o);
        o->Destroy();
    }

public:
    // A w x h offscreen whose pixels follow a pattern of cube colours (owned by the caller).
    static V_Offscreen* Picture(int32_t w, int32_t h)
    {
        V_Offscreen* o = NewObject<V_Offscreen>();
        EXPECT_EQ(o->Create(plat::Rect{0, 0, w, h}, -1, nullptr), 0);
        offscreen_test::Paint(*o, w, h, [](int32_t x, int32_t y) {
            return offscreen_test::Exact(static_cast<uint8_t>((x * 51) % 256), static_cast<uint8_t>((y * 51) % 256),
                                         static_cast<uint8_t>(((x + y) % 2) * 255));
        });
        return o;
    }

protected:
    // Writes a file of `padding` bytes then the 'TXPD' chunk of a w x h picture; answers
    // the chunk's offset.
    int32_t WriteLibraryFile(const std::string& name, int32_t padding, int32_t w, int32_t h)
    {
        V_FileStream file;
        EXPECT_EQ(file.InitFromPath(dir_ + name), 0);
        (void)file.SetMode(kStreamWriting);
        EXPECT_EQ(file.Open(), 0);
        std::vector<uint8_t> pad(static_cast<size_t>(padding), 0x5A);
        if (padding > 0) {
            EXPECT_EQ(file.ReadWrite(pad.data(), padding), 0);
        }
        V_Offscreen* picture = Picture(w, h);
        EXPECT_EQ(file.BeginChunk(kChunkTexturePixels), 0);
        EXPECT_EQ(picture->ReadWrite(file, nullptr, 0), 0);
        EXPECT_EQ(file.EndChunk(), 0);
        picture->Dispose();
        EXPECT_EQ(file.CloseFile(), 0);
        return padding;
    }

    // Writes `bytes` as the whole of file `name` in the test folder; answers its path.
    std::string WriteFile(const std::string& name, Bytes bytes)
    {
        V_FileStream file;
        EXPECT_EQ(file.InitFromPath(dir_ + name), 0);
        (void)file.SetMode(kStreamWriting);
        EXPECT_EQ(file.Open(), 0);
        EXPECT_EQ(file.ReadWrite(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        EXPECT_EQ(file.CloseFile(), 0);
        return dir_ + name;
    }

    // Writes a w x h 24-bit BMP of the pattern picture; answers its path.
    std::string WriteBmp(const std::string& name, int32_t w, int32_t h)
    {
        V_FileStream file;
        EXPECT_EQ(file.InitFromPath(dir_ + name), 0);
        (void)file.SetMode(kStreamWriting);
        EXPECT_EQ(file.Open(), 0);
        V_Offscreen* picture = Picture(w, h);
        V_BmpWriter* writer = NewObject<V_BmpWriter>();
        writer->Init(&file, picture);
        EXPECT_EQ(writer->Write(24, 0, 0), 0);
        writer->Free();
        picture->Dispose();
        EXPECT_EQ(file.CloseFile(), 0);
        return dir_ + name;
    }

    V_PathRecord PathOf(const std::string& name) const
    {
        V_PathRecord record;
        EXPECT_EQ(record.SetPath(dir_ + name), 0);
        return record;
    }

    // A type-4 holder for the 'TXPD' at `offset` of a library file.
    V_TextureImage* LibraryHolder(const std::string& name, int32_t offset)
    {
        V_TextureImage* holder = gTextureLibrary->NewImage(kImageLibrary);
        EXPECT_NE(holder, nullptr);
        V_FileStream file;
        EXPECT_EQ(file.InitFromPath(dir_ + name), 0);
        EXPECT_EQ(holder->SetFileOffset(offset), 0);
        EXPECT_EQ(holder->SetFile(&file), 0);
        return holder;
    }

    int32_t depth_ = 32;
    std::string dir_;
    V_Scene* scene_ = nullptr;
    std::vector<V_Object3D*> objects_;
    std::vector<V_TextureList*> lists_;
    int16_t savedName_ = 0;
    int16_t savedSuffix_ = 0;
};

}  // namespace scene_test
