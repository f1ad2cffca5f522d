// Fuzz entry: a plant catalogue file of arbitrary bytes met by the catalogue manager as
// the program meets it: every plant asked for its names, sizes, maximum height, season
// textures and thumbnail (its pictures decoded as BMP files), then the catalogue closed.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/plant_library.h"
#include "plat/config.h"
#include "plat/msgbox.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/scoped_env.h"

namespace fuzz {

namespace {

// Plant IDs asked for: those a small file can hold, and a few beyond.
constexpr uint32_t kLastID = 12;

// The catalogue is named by the settings of a folder of this entry's own; the settings
// other entries use are put back afterwards.
class CatalogueSettings {
public:
    explicit CatalogueSettings(const std::string& catalogue)
    {
        const std::string home = std::string(ScratchFolder()) + "catalogue_config";
        fConfigHome.Set("XDG_CONFIG_HOME", home.c_str());
        static const bool written = [&] {
            Require(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, catalogue.c_str()),
                    "the catalogue's setting is written");
            return true;
        }();
        (void)written;
    }

private:
    ScopedEnv fConfigHome;
};

void AskEveryPlant(CPlantLibrary& library)
{
    for (uint32_t id = 0; id <= kLastID; ++id) {
        PlantName common;
        PlantName botanical;
        std::memset(common, 0x55, sizeof common);
        std::memset(botanical, 0x55, sizeof botanical);
        if (library.GetCommonName(id, common)) {
            Require(strnlen(common, sizeof common) < sizeof common, "a common name ends inside its buffer");
            // A damaged file may hide the plant from the walk over every name.
            uint32_t found = 0;
            if (library.FindByCommonName(common, found)) {
                Require(found != 0, "a name finds a plant");
                double maxHeight = -1.0;
                library.GetMaxHeightByName(common, maxHeight);
                Require(std::isfinite(maxHeight) && maxHeight > 0.0, "a maximum height is a height");
            }
        }
        if (library.GetBotanicalName(id, botanical))
            Require(strnlen(botanical, sizeof botanical) < sizeof botanical, "a botanical name ends inside its buffer");
        for (int32_t season = 0; season < 4; ++season) {
            double height = -1.0;
            double width = -1.0;
            V_Texture* texture = nullptr;
            if (library.GetSizeAndTexture(id, 3.5, season, height, width, texture)) {
                Require(std::isfinite(height) && std::isfinite(width), "sizes are finite");
                Require(texture != nullptr && texture->GetPixels(0) != nullptr, "a texture answered has pixels");
                Require(std::strncmp(texture->name, botanical, kTextureNameCapacity - 1) == 0,
                        "a texture is named by the botanical name");
            }
        }
        V_Offscreen* icon = nullptr;
        if (library.GetThumbnail(id, icon))
            Require(icon != nullptr, "a thumbnail answered is there");
    }
}

}  // namespace

void CatalogueFileEntry(const uint8_t* data, size_t size)
{
    StartHeadlessScreen();
    // The BMP reader's refusals are alerts: answered at once.
    static const bool quiet = [] {
        plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return plat::IDOK; });
        return true;
    }();
    (void)quiet;
    const std::string path = std::string(ScratchFolder()) + "content.db";
    std::remove((path + "-journal").c_str());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr, "the scratch catalogue can be written");
    if (size > 0)
        Require(std::fwrite(data, 1, size, out) == size, "the scratch catalogue takes the data");
    std::fclose(out);

    CatalogueSettings settings(path);
    const bool ownLibrary = gTextureLibrary == nullptr;
    if (ownLibrary)
        Require(CreateTextureLibrary() == 0, "the texture library is made");
    OpenContentDatabase();
    Require(gPlantLibrary != nullptr && gPlantLibrary->CataloguePath() == path, "the catalogue is the scratch file");
    AskEveryPlant(*gPlantLibrary);
    // Asked again, everything comes from what was built or cached.
    AskEveryPlant(*gPlantLibrary);
    ClosePlantCatalogue();
    Require(gPlantLibrary == nullptr && gPlantTextureHolder == nullptr, "closing frees the catalogue");
    if (ownLibrary)
        DestroyTextureLibrary();
}

}  // namespace fuzz
