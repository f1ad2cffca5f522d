// Writing texture library files from drawn pictures.
#include "tools/content/texture_library_file.h"

#include "framework/app_palette.h"
#include "framework/offscreen.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "scene/texture.h"
#include "scene/texture_image.h"

namespace {

// The length unit code of centimetres (framework/unit_length.h).
constexpr int32_t kUnitCentimetre = 6;

}  // namespace

// Each picture passes through a temporary offscreen: its cube indices become colours there, and
// the offscreen then supplies the texture's embedded image. An error stops the loop at once, so
// the caller has to empty the list whatever the result.
int32_t MakeTextures(const std::vector<TextureArt>& pictures, V_TextureList& list)
{
    for (const TextureArt& art : pictures) {
        // The sign tests come first because a negative size cast to size_t would turn huge. The
        // exact pixel count is what keeps the unchecked indexing in the copy loop within the
        // vector.
        if (art.width <= 0 || art.height <= 0 ||
            art.pixels.size() != static_cast<size_t>(art.width) * static_cast<size_t>(art.height))
            return -1;
        auto* texture = NewObject<V_Texture>();
        if (texture == nullptr)
            return kImageNoMemory;
        // Only a texture whose Init fails is deleted here. After later errors it is left for
        // whoever empties the list.
        if (const int32_t r = texture->Init(&list); r != 0) {
            texture->Delete();
            return r;
        }
        texture->SetName(art.name);
        if (!art.lit)
            texture->shaded = 0;
        if (art.tileCm > 0) {
            // Shown at its real size: pixels per centimetre, in 16.16.
            texture->realSizeX = texture->realSizeY = 1;
            texture->sizeUnitX = texture->sizeUnitY = kUnitCentimetre;
            // A picture 128 pixels wide on a 50 cm tile gives 128 * 65536 / 50 = 167772, about
            // 2.56 pixels per centimetre. The product is formed in 64 bits because it would
            // overflow 32 bits from a width of 32768.
            texture->pixelsPerUnitX = static_cast<Fixed>(int64_t{art.width} * 65536 / art.tileCm);
            texture->pixelsPerUnitY = static_cast<Fixed>(int64_t{art.height} * 65536 / art.tileCm);
        }
        V_Offscreen* picture = NewObject<V_Offscreen>();
        if (picture == nullptr)
            return kImageNoMemory;
        if (picture->Create(plat::Rect{0, 0, art.width, art.height}, -1, nullptr) != 0) {
            picture->Dispose();
            return kImageNoMemory;
        }
        const RGB48* colours = CubeColorsOfBytes();
        picture->Lock();
        // Rows are stored one after another: at width 64, x = 3, y = 2 reads pixel 2 * 64 + 3 =
        // 131.
        for (int32_t y = 0; y < art.height; ++y)
            for (int32_t x = 0; x < art.width; ++x)
                picture->SetPixel(x, y, colours[art.pixels[static_cast<size_t>(y) * static_cast<size_t>(art.width) + static_cast<size_t>(x)]]);
        picture->Unlock();
        int32_t r = texture->MakeEmbeddedImage();
        if (r == 0)
            r = texture->SetImageFromOffscreen(picture);
        // The offscreen goes on success and failure alike, so r is tested only afterwards.
        picture->Dispose();
        if (r != 0)
            return r;
    }
    return 0;
}

int32_t WriteTextureLibraryFile(const std::string& path, const std::vector<TextureArt>& pictures)
{
    if (gTextureLibrary == nullptr)
        return -1;
    auto* list = NewObject<V_TextureList>();
    if (list == nullptr)
        return kImageNoMemory;
    int32_t result = list->InitList();
    if (result == 0)
        result = MakeTextures(pictures, *list);

    V_FileStream file;
    if (result == 0) {
        result = file.InitFromPath(path);
        if (result == 0)
            result = file.SetMode(kStreamWriting);
        if (result == 0)
            result = file.Open();
    }
    if (result == 0) {
        // The numbering has to fall between BeginLibrary and SerializeForm, or the table would be
        // written without these textures.
        gTextureLibrary->BeginLibrary(&file, list);
        // The table holds only numbered textures: number them all, in list order.
        for (int32_t i = 0; i < list->Count(); ++i)
            (void)gTextureLibrary->IdForTexture(list->Item(i));
        uint32_t type = kFormDesign;
        result = file.BeginChunk(kChunkForm);
        if (result == 0)
            result = file.ReadWriteValue(&type, kValueBig32);
        if (result == 0)
            result = gTextureLibrary->SerializeForm(file);
        // The chunk is closed and the file shut even after a failed write; their codes count only
        // if nothing failed earlier, so the first error is the one returned.
        const int32_t closed = file.EndChunk();
        if (result == 0)
            result = closed;
        gTextureLibrary->EndLibrary(&file);
        const int32_t written = file.CloseFile();
        if (result == 0)
            result = written;
    }
    // Runs on every path from InitList onwards, including a partly filled list. The loop relies on
    // Delete taking the texture out of the list, which lowers Count.
    while (list->Count() > 0)
        list->Item(list->Count() - 1)->Delete();
    list->Destroy();
    return result;
}
