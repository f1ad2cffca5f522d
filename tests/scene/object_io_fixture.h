// Writing and reading whole scenes as a test form 'VMDL' holding 'ROOT' (the document's
// own file is the documents' business), a byte builder for hand-made bodies, and the
// small fixture scene holding one of everything the object chunks carry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "scene/feature.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/light.h"
#include "scene/plane.h"
#include "scene/scene_results.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/scene/garden_fixture.h"

namespace scene_test {

inline constexpr uint32_t kFormModel = FourCC("VMDL");
inline constexpr uint32_t kChunkRoot = FourCC("ROOT");

// The world of `scene` as FORM 'VMDL' { 'ROOT' }, and 'TXTB' for `textures` (the
// scene's texture list) when one is given and the texture library exists.
inline int32_t WriteModel(V_Scene* scene, V_Stream& stream, V_TextureList* textures = nullptr)
{
    const bool table = textures != nullptr && gTextureLibrary != nullptr;
    if (table)
        gTextureLibrary->BeginDocument(nullptr, textures);
    int32_t r = stream.BeginChunk(kChunkForm);
    if (r == 0) {
        uint32_t type = kFormModel;
        r = stream.ReadWriteValue(&type, kValueBig32);
        if (r == 0)
            r = stream.BeginChunk(kChunkRoot);
        if (r == 0) {
            r = scene->root->SerializeWorld(stream);
            const int32_t e = stream.EndChunk();
            if (r == 0)
                r = e;
        }
        if (r == 0 && table)
            r = gTextureLibrary->SerializeForm(stream);
        const int32_t e = stream.EndChunk();
        if (r == 0)
            r = e;
    }
    if (table)
        gTextureLibrary->EndDocument(nullptr);
    return r;
}

inline Bytes WriteModelBytes(V_Scene* scene, V_TextureList* textures = nullptr)
{
    V_Stream stream(kStreamWriting);
    EXPECT_EQ(WriteModel(scene, stream, textures), 0);
    return Contents(stream);
}

// Reads FORM 'VMDL' { 'ROOT' 'TXTB' } into the root of `scene` and `textures`; the first
// error, or -1 when the frame or the root is not there.
inline int32_t ReadModel(V_Scene* scene, V_Stream& stream, V_TextureList* textures = nullptr)
{
    if (stream.ReadChunkHeader() != kChunkForm)
        return -1;
    uint32_t type = 0;
    if (stream.ReadWriteValue(&type, kValueBig32) != 0 || type != kFormModel) {
        (void)stream.EndChunk();
        return -1;
    }
    const bool table = textures != nullptr && gTextureLibrary != nullptr;
    if (table)
        gTextureLibrary->BeginDocument(nullptr, textures);
    int32_t r = -1;
    for (uint32_t tag = stream.ReadChunkHeader(); tag != 0; tag = stream.ReadChunkHeader()) {
        if (tag == kChunkRoot)
            r = scene->root->SerializeWorld(stream);
        else if (tag == kChunkTextureTable && table && r == 0)
            r = gTextureLibrary->SerializeTable(stream);
        const int32_t e = stream.EndChunk();
        if (r == 0)
            r = e;
        if (r != 0)
            break;
    }
    if (table)
        gTextureLibrary->EndDocument(nullptr);
    const int32_t e = stream.EndChunk();
    return r != 0 ? r : e;
}

// A fresh design scene (the caller destroys it).
inline V_DesignWorldFactory* NewDesignScene()
{
    auto* scene = NewObject<V_DesignWorldFactory>();
    scene->Attach(nullptr);
    return scene;
}

// Builds bodies by hand: chunks, big-endian values, typed fields.
class BodyBuilder {
public:
    BodyBuilder& Chunk(const char (&tag)[5], const std::function<void(BodyBuilder&)>& body = {})
    {
        EXPECT_EQ(stream_.BeginChunk(FourCC(tag)), 0);
        if (body)
            body(*this);
        EXPECT_EQ(stream_.EndChunk(), 0);
        return *this;
    }
    BodyBuilder& U8(uint8_t v) { return Value(&v, kValueByte); }
    BodyBuilder& U16(int32_t v)
    {
        auto w = static_cast<uint16_t>(v);
        return Value(&w, kValueBig16);
    }
    BodyBuilder& U32(uint32_t v) { return Value(&v, kValueBig32); }
    BodyBuilder& Text(const std::string& s)
    {
        std::string copy = s;
        EXPECT_EQ(stream_.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
        return *this;
    }
    // A square prism outline 'POLY' of half-size h, heights 1 and -1.
    BodyBuilder& Prism(int32_t h = 5)
    {
        return Chunk("POLY", [h](BodyBuilder& b) {
            b.U16(1).U8(3).U8(1).U16(1).U32(0x10000).U32(0xFFFF0000u);
            b.U32(0).U32(0).U32(0).U32(0).U16(4);
            const int32_t pts[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
            for (const auto& p : pts)
                b.U32(static_cast<uint32_t>(p[0]) << 16).U32(static_cast<uint32_t>(p[1]) << 16);
        });
    }
    BodyBuilder& Name(const std::string& s)
    {
        return Chunk("NAME", [s](BodyBuilder& b) { b.Text(s); });
    }
    // A placed prism child named `name` at x (whole units).
    BodyBuilder& PrismChild(const std::string& name, int32_t x = 0)
    {
        return Chunk("PRSM", [name, x](BodyBuilder& b) {
            b.Name(name).Prism();
            b.Chunk("POSN", [x](BodyBuilder& p) {
                p.U32(static_cast<uint32_t>(x) << 16).U32(0).U32(0);
                for (int i = 0; i < 6; ++i)
                    p.U32(0);
                p.U32(0x10000).U32(0x10000).U32(0x10000);
            });
        });
    }
    Bytes Take() { return Contents(stream_); }

private:
    BodyBuilder& Value(void* v, int32_t type)
    {
        EXPECT_EQ(stream_.ReadWriteValue(v, type), 0);
        return *this;
    }
    V_Stream stream_{kStreamWriting};
};

// A model file whose root body is `root`.
inline Bytes ModelWithRoot(const std::function<void(BodyBuilder&)>& root)
{
    BodyBuilder b;
    b.Chunk("FORM", [&](BodyBuilder& form) {
        form.U32(kFormModel);
        form.Chunk("ROOT", root);
    });
    return b.Take();
}

}  // namespace scene_test
