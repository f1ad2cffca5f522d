// Texture library files written with the program's own texture table writer: a 'FORM' of
// type 'VMDL' holding one 'TXTB' whose entries carry their pixels. Each texture is one
// plain colour, so a picture drawn with it shows where it went. Needs the texture library
// (CreateTextureLibrary) and a screen for the offscreens. Header only: the catalogue tests
// and the Xvfb scripts' maker share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/colour.h"
#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "scene/texture.h"

namespace texture_library_writer {

struct PlainTexture {
    std::string name;
    RGB48 colour;
    int32_t width = 16;
    int32_t height = 16;
};

// Writes `textures` to `path`. 0, or the first error.
inline int32_t WriteTextureLibrary(const std::string& path, const std::vector<PlainTexture>& textures)
{
    if (gTextureLibrary == nullptr)
        return -1;
    auto* list = NewObject<V_TextureList>();
    if (list == nullptr || list->InitList() != 0)
        return -1;
    int32_t result = 0;
    for (const PlainTexture& t : textures) {
        auto* texture = NewObject<V_Texture>();
        if (texture == nullptr || texture->Init(list) != 0) {
            result = -1;
            break;
        }
        texture->SetName(t.name);
        V_Offscreen* picture = NewObject<V_Offscreen>();
        if (picture == nullptr || picture->Create(plat::Rect{0, 0, t.width, t.height}, -1, nullptr) != 0) {
            result = -1;
            break;
        }
        picture->Lock();
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x)
                picture->SetPixel(x, y, t.colour);
        picture->Unlock();
        if (texture->MakeEmbeddedImage() != 0 || texture->SetImageFromOffscreen(picture) != 0)
            result = -1;
        picture->Dispose();
        if (result != 0)
            break;
    }

    V_FileStream file;
    if (result == 0 && (file.InitFromPath(path) != 0 || file.SetMode(kStreamWriting) != 0 || file.Open() != 0))
        result = -1;
    if (result == 0) {
        gTextureLibrary->BeginLibrary(&file, list);
        // Only numbered textures are written: number them all.
        for (int32_t i = 0; i < list->Count(); ++i)
            (void)gTextureLibrary->IdForTexture(list->Item(i));
        uint32_t type = kFormDesign;
        result = file.BeginChunk(kChunkForm);
        if (result == 0)
            result = file.ReadWriteValue(&type, kValueBig32);
        if (result == 0)
            result = gTextureLibrary->SerializeForm(file);
        const int32_t closed = file.EndChunk();
        if (result == 0)
            result = closed;
        gTextureLibrary->EndLibrary(&file);
        const int32_t written = file.CloseFile();
        if (result == 0)
            result = written;
    }
    while (list->Count() > 0)
        list->Item(list->Count() - 1)->Delete();
    list->Destroy();
    return result;
}

}  // namespace texture_library_writer
