// The colours run_planted.sh looks for in the planted sample's Walk View, read from the
// files themselves on the headless screen: the colours of the "Sunny" sky of the weather
// library in <content>/TEXTURES, and the colours of the plant pictures the garden carries
// that no other texture of the set or of the garden has (so a pixel of such a colour can
// only have come from a plant's picture).
//
// Also the planting size of each plant named after the garden, read from the catalogue, for
// run_planted_gallery.sh to measure a dropped plant by.
//
// Usage: yd_planted_colours <content folder> <planted.rur> [common name ...]
// Prints "sky r g b" and "plant r g b" lines, one colour a line, then
// "planting <width m> <height m> <common name>" and "picture r g b" lines for each name (the
// colours of its summer picture, without its white ground).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/plant_database.h"
#include "catalogue/plant_record.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "framework/app_palette.h"
#include "framework/bmp_codec.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/v_stream.h"
#include "odb/odb_fail.h"
#include "plat/window.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"

namespace {

namespace fs = std::filesystem;

// The screen colours (0xRRGGBB) of a texture's picture.
std::set<uint32_t> Colours(V_Texture* texture)
{
    std::set<uint32_t> out;
    if (texture == nullptr || texture->AcquireImage() != 0)
        return out;
    if (V_Pixmap* pixels = texture->GetPixels(0); pixels != nullptr) {
        const plat::Rect r = texture->GetImageRect();
        uint8_t** rows = pixels->GetRowTable();
        for (int32_t y = 0; rows != nullptr && y < r.bottom - r.top; ++y)
            for (int32_t x = 0; x < r.right - r.left; ++x) {
                RGB48 c;
                CubeColor(c, rows[y][x]);
                out.insert(static_cast<uint32_t>(c.red >> 8) << 16 | static_cast<uint32_t>(c.green >> 8) << 8 |
                           static_cast<uint32_t>(c.blue >> 8));
            }
    }
    texture->ReleaseImage();
    return out;
}

void Print(const char* what, const std::set<uint32_t>& colours)
{
    for (const uint32_t c : colours)
        std::printf("%s %u %u %u\n", what, c >> 16, (c >> 8) & 0xFF, c & 0xFF);
}

// The colours of a catalogue plant's summer picture, without the white ground.
std::set<uint32_t> SummerPictureColours(CPlantDatabase& catalogue, uint32_t id)
{
    std::set<uint32_t> out;
    std::vector<uint8_t> bytes;
    if (!catalogue.CopyImageData(kPlantSummer, id, bytes) || bytes.empty())
        return out;
    V_Stream stream(kStreamWriting);
    if (stream.ReadWrite(bytes.data(), static_cast<int32_t>(bytes.size())) != 0 ||
        stream.SetMode(kStreamReading) != 0 || stream.SetPosition(0) != 0)
        return out;
    auto* reader = NewObject<V_BmpReader>();
    if (reader == nullptr)
        return out;
    reader->Init(&stream);
    if (reader->Read() == 0)
        if (V_Offscreen* picture = reader->GetOffscreen(); picture != nullptr) {
            plat::Rect r;
            picture->GetBounds(r);
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x) {
                    const RGB48 c = picture->GetPixel(x, y);
                    const uint32_t rgb = static_cast<uint32_t>(c.red >> 8) << 16 |
                                         static_cast<uint32_t>(c.green >> 8) << 8 | static_cast<uint32_t>(c.blue >> 8);
                    if (rgb != 0xFFFFFF)
                        out.insert(rgb);
                }
        }
    reader->Free();
    return out;
}

template <class Visit>
void ForEach(V_Object3D* object, const Visit& visit)
{
    visit(object);
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        ForEach(object->Child(i), visit);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: yd_planted_colours <content folder> <planted.rur> [common name ...]\n");
        return 2;
    }
    const fs::path settings = fs::temp_directory_path() / ("yd_planted_colours_" + std::to_string(::getpid()));
    fs::create_directories(settings);
    ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {640, 480};
    options.screenDepth = 32;
    if (!plat::Startup(options) || CreateTextureLibrary() != 0) {
        std::fprintf(stderr, "yd_planted_colours: the headless screen did not start\n");
        return 1;
    }
    int result = 0;
    SetGalleryProgramFolder(argv[1]);
    LoadGalleryCatalogues();
    V_Texture* sunny = gAllTextures != nullptr ? gAllTextures->FindByName("Sunny") : nullptr;
    const std::set<uint32_t> sky = Colours(sunny);
    std::set<uint32_t> others;
    for (int32_t i = 0; gAllTextures != nullptr && i < gAllTextures->Count(); ++i)
        for (const uint32_t c : Colours(gAllTextures->Item(i)))
            others.insert(c);

    // The garden read without the catalogue: the plants keep the pictures the file holds.
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto* doc = NewObject<V_DesignDocument>();
    V_Stream stream(kStreamWriting);
    std::set<uint32_t> plants;
    if (bytes.empty() || doc == nullptr || doc->Init(nullptr) != 0 ||
        stream.ReadWrite(const_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size())) != 0 ||
        stream.SetMode(kStreamReading) != 0 || stream.SetPosition(0) != 0 || doc->Serialize(stream) != 0) {
        std::fprintf(stderr, "yd_planted_colours: %s does not read\n", argv[2]);
        result = 1;
    } else {
        std::set<V_Texture*> pictures;
        ForEach(doc->GetRoot(), [&pictures](V_Object3D* o) {
            if (o->billboardTexture != nullptr)
                pictures.insert(o->billboardTexture);
        });
        for (V_Texture* t : pictures)
            for (const uint32_t c : Colours(t))
                plants.insert(c);
        V_TextureList* own = doc->GetTextureList();
        for (int32_t i = 0; own != nullptr && i < own->Count(); ++i)
            if (pictures.count(own->Item(i)) == 0)
                for (const uint32_t c : Colours(own->Item(i)))
                    others.insert(c);
    }
    for (const uint32_t c : others)
        plants.erase(c);
    if (sunny == nullptr || sky.empty() || plants.empty()) {
        std::fprintf(stderr, "yd_planted_colours: no Sunny sky or no plant colours of their own\n");
        result = 1;
    }
    Print("sky", sky);
    Print("plant", plants);

    std::unique_ptr<CPlantDatabase> catalogue;
    const std::string cataloguePath = (fs::path(argv[1]) / "content.db").string();
    if (argc > 3)
        (void)OdbRun([&] { catalogue = std::make_unique<CPlantDatabase>(cataloguePath.c_str()); });
    for (int i = 3; i < argc; ++i) {
        uint32_t id = 0;
        float width = 0;
        float height = 0;
        if (catalogue == nullptr || !catalogue->FindByCommonName(argv[i], false, id) ||
            !catalogue->GetWidth(id, width) || !catalogue->GetHeight(id, height)) {
            std::fprintf(stderr, "yd_planted_colours: no planting size for \"%s\" in %s\n", argv[i],
                         cataloguePath.c_str());
            result = 1;
            continue;
        }
        std::printf("planting %.3f %.3f %s\n", static_cast<double>(width), static_cast<double>(height), argv[i]);
        const std::set<uint32_t> picture = SummerPictureColours(*catalogue, id);
        if (picture.empty()) {
            std::fprintf(stderr, "yd_planted_colours: the summer picture of \"%s\" does not read\n", argv[i]);
            result = 1;
        }
        Print("picture", picture);
    }
    catalogue.reset();
    if (doc != nullptr)
        doc->Destroy();
    ExitUndo();
    FreeGalleryCatalogues();
    SetGalleryProgramFolder(nullptr);
    DestroyTextureLibrary();
    InstallDocumentServices(V_DocumentServices{});
    plat::Shutdown();
    fs::remove_all(settings);
    return result;
}
