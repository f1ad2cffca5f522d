// The plant catalogue manager: the program's one way to the plant catalogue. It finds the
// catalogue file, owns its database and turns plant records into what the program draws
// with: sizes at an age, textures made from the season pictures and 32 x 32 thumbnails.
//
// Textures. A plant texture is named by the plant's botanical name (cut to the 63
// characters a texture name keeps) and lives in the list of its picture kind, so one plant
// and kind is built once and found by name afterwards; plants with the same botanical name
// share their textures. Every plant texture has gPlantTextureHolder as a user, which keeps
// its pixels loaded. Season textures also join gAllTextures when it exists.
//
// Life: OpenContentDatabase makes gPlantLibrary at the start of the application's own
// start-up; the file opens on the first query. ClosePlantCatalogue, at the end of its
// shut-down, frees the database, the thumbnail textures, the season textures gAllTextures
// did not take, the five lists and the holder; afterwards gPlantLibrary is null.
//
// Failures answer false and leave the outputs untouched (a non-positive age gives zero
// sizes and no texture, and succeeds). Nothing is shown to the user, except the BMP
// reader's own alert for a picture it refuses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/plant_database.h"
#include "framework/v_array.h"

class V_Object3D;
class V_Offscreen;
class V_Stream;
class V_Texture;
class V_TextureList;

// The catalogue file's name when the configuration names none.
inline constexpr const char* kDefaultCatalogueName = "content.db";
// The configuration value naming it (under plat::kClassesKey).
inline constexpr const char* kCatalogueValueName = "Database";
inline constexpr int32_t kCataloguePathCapacity = 260;

class CPlantLibrary {
public:
    // Reads the catalogue's name from the configuration (the default when absent; a
    // relative name is taken from the program's folder), makes the texture list of every
    // library when missing, the five image lists and the database.
    explicit CPlantLibrary(const char* defaultFileName);
    ~CPlantLibrary();
    CPlantLibrary(const CPlantLibrary&) = delete;
    CPlantLibrary& operator=(const CPlantLibrary&) = delete;

    [[nodiscard]] bool FindByCommonName(const char* name, uint32_t& id);
    [[nodiscard]] bool GetCommonName(uint32_t id, PlantName& buffer);
    [[nodiscard]] bool GetBotanicalName(uint32_t id, PlantName& buffer);
    // Sizes in metres at an age in years; season 0..3.
    [[nodiscard]] bool GetSizeAtAge(uint32_t id, double age, int32_t season, double& height, double& width);
    // The sizes and the season's texture (built on first use).
    [[nodiscard]] bool GetSizeAndTexture(uint32_t id, double age, int32_t season, double& height, double& width,
                                         V_Texture*& texture);
    // The plant's 32 x 32 thumbnail offscreen (owned by the texture image).
    [[nodiscard]] bool GetThumbnail(uint32_t id, V_Offscreen*& offscreen);
    // The same pixels drawn into `icon`, a white 32 x 32 depth-8 offscreen of the caller's,
    // without keeping a texture: a thumbnail built before is copied, otherwise the picture
    // is decoded for this drawing alone and let go (a gallery shows a plant's icon long
    // after it needs the picture, and most plants it lists are never planted).
    [[nodiscard]] bool DrawThumbnail(uint32_t id, V_Offscreen& icon);
    // The maximum height of the plant of that common name: untouched when there is none,
    // 1.0 when its record holds no usable height.
    void GetMaxHeightByName(const char* name, double& height);

    [[nodiscard]] static bool SeasonToImageKind(int32_t season, int32_t& kind);
    [[nodiscard]] bool GetImageList(int32_t kind, V_TextureList*& list) const;
    [[nodiscard]] bool GetImageData(int32_t kind, uint32_t id, std::vector<uint8_t>& data);
    // The plant's picture of that kind read into `stream`, ready to be read from its start;
    // the bytes are held only by the stream.
    [[nodiscard]] bool ReadImageInto(int32_t kind, uint32_t id, V_Stream& stream);
    // Appends the five lists (thumbnails, spring, summer, fall, winter) to
    // gTextureListsByLibrary, once.
    void RegisterImageLists();
    // A new texture of that kind from the plant's picture. A picture that does not decode
    // leaves nothing behind (a later call tries again).
    [[nodiscard]] bool BuildPlantTexture(int32_t kind, uint32_t id, V_Texture*& texture);

    // The name as configured, and the file it names.
    [[nodiscard]] const char* ConfiguredName() const { return fPath; }
    [[nodiscard]] const std::string& CataloguePath() const { return fFullPath; }
    [[nodiscard]] CPlantDatabase* Database() const { return fDatabase.get(); }

private:
    // The plant's texture of a kind: found by name in the kind's list, else built.
    [[nodiscard]] bool FindOrBuildTexture(int32_t kind, uint32_t id, V_Texture*& texture);

    char fPath[kCataloguePathCapacity] = {};
    std::string fFullPath;
    bool fListsRegistered = false;
    std::unique_ptr<CPlantDatabase> fDatabase;
    V_TextureList* fLists[kPlantPictureKinds] = {};
    // Season textures no other list took over (gAllTextures missing or full).
    std::vector<V_Texture*> fOwnedSeasonTextures;
};

// The one catalogue manager; null before OpenContentDatabase and after ClosePlantCatalogue.
extern CPlantLibrary* gPlantLibrary;
// The object that uses every plant texture, so their pixels stay loaded; made with the
// first plant texture, never placed in a scene.
extern V_Object3D* gPlantTextureHolder;
// One texture list per texture library, then the loose textures (gallery_catalogue.h);
// the catalogue's image lists join once the first plant texture is built. Made by whichever
// comes first, the catalogue or the gallery loader, and freed by whichever leaves it empty.
extern V_TypedArray<V_TextureList*>* gTextureListsByLibrary;

// Makes gPlantLibrary over the default catalogue name (nothing when it exists).
void OpenContentDatabase();
// Frees gPlantLibrary and what it made; harmless when there is none.
void ClosePlantCatalogue();
// Installs the two above in the documents' catalogue hooks (document/document_hooks.h),
// with the galleries' (InstallGalleryCatalogueHooks); opening also installs the plant
// list's hooks (plant_link.cpp). The texture picker and bars' makers go in with them.
void InstallCatalogueHooks();

// The configuration value `valueName` under plat::kClassesKey into buffer (at most
// length - 1 characters and the terminator). The buffer holds the default first; true only
// when the value was there (an empty value counts as absent). False at once for a null
// buffer or default, or a length below 1.
bool ReadCatalogueRegistryValue(char* buffer, int32_t length, const char* defaultText, const char* valueName);
// A configured file name as a path: relative names are taken from the program's folder.
[[nodiscard]] std::string CatalogueFilePath(const char* name);
