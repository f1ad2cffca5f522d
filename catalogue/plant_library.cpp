// The plant catalogue manager.
#include "catalogue/plant_library.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/document_hooks.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/bmp_codec.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/v_stream.h"
#include "plat/codepage.h"
#include "plat/config.h"
#include "plat/path.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"

CPlantLibrary* gPlantLibrary = nullptr;
V_Object3D* gPlantTextureHolder = nullptr;
V_TypedArray<V_TextureList*>* gTextureListsByLibrary = nullptr;

namespace {

// A texture keeps 63 characters of its name: a longer botanical name is looked for under
// what the texture kept, or every call would build it anew.
std::string_view TextureName(const char* name)
{
    return std::string_view(name, strnlen(name, kTextureNameCapacity - 1));
}

V_TextureList* NewList()
{
    V_TextureList* list = NewObject<V_TextureList>();
    if (list != nullptr && list->InitList() != 0) {
        list->Destroy();
        list = nullptr;
    }
    return list;
}

// Takes the holder off the texture's users without touching its image, which the texture
// library may have freed already at shut-down.
void ForgetHolder(V_Texture* texture)
{
    if (texture == nullptr || texture->objectUsers == nullptr || gPlantTextureHolder == nullptr)
        return;
    for (int32_t at = texture->objectUsers->FindItem(gPlantTextureHolder); at >= 0;
         at = texture->objectUsers->FindItem(gPlantTextureHolder))
        (void)texture->objectUsers->Remove(at);
}

}  // namespace

bool ReadCatalogueRegistryValue(char* buffer, int32_t length, const char* defaultText, const char* valueName)
{
    if (buffer == nullptr || length < 1 || defaultText == nullptr)
        return false;
    const auto copy = [&](const char* text) {
        const size_t n = std::min(std::strlen(text), static_cast<size_t>(length - 1));
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
    };
    copy(defaultText);
    if (valueName == nullptr)
        return false;
    // No stored value can hold a line break: this default says the value is absent.
    const std::string value = plat::GetProfileString(plat::kClassesKey, valueName, "\n");
    if (value == "\n" || value.empty())
        return false;
    copy(value.c_str());
    return true;
}

std::string CatalogueFilePath(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return std::string();
    if (plat::IsPathSeparator(name[0]) || plat::DrivePrefixLength(name) != 0)
        return name;
    // The program may be started from any folder: its files sit beside it.
    return plat::ProgramFolder() + name;
}

// ---- CPlantLibrary ------------------------------------------------------------------------

CPlantLibrary::CPlantLibrary(const char* defaultFileName)
{
    (void)ReadCatalogueRegistryValue(fPath, kCataloguePathCapacity,
                                     defaultFileName != nullptr ? defaultFileName : kDefaultCatalogueName,
                                     kCatalogueValueName);
    fFullPath = CatalogueFilePath(fPath);
    if (gTextureListsByLibrary == nullptr) {
        auto* lists = NewObject<V_TypedArray<V_TextureList*>>();
        if (lists != nullptr && lists->InitItems(0, 8) != 0) {
            lists->Destroy();
            lists = nullptr;
        }
        gTextureListsByLibrary = lists;
    }
    for (V_TextureList*& list : fLists)
        list = NewList();
    // Without a database every query answers false.
    (void)OdbRun([&] { fDatabase = std::make_unique<CPlantDatabase>(fFullPath.c_str()); });
    // A catalogue that is there but cannot be read leaves the galleries without pictures
    // and the plants without sizes: the user hears why, once.
    if (fDatabase != nullptr) {
        const std::string path = fFullPath;
        fDatabase->SetUnreadableHandler([path](const std::string& reason) {
            const std::string text = "The plant catalogue \"" + plat::CodePageFromUtf8(path) +
                                     "\" could not be read.\n" + reason + ".";
            (void)Alert(text.c_str());
        });
    }
}

CPlantLibrary::~CPlantLibrary()
{
    fDatabase.reset();
    // Thumbnails are this list's alone; season textures that gAllTextures took go with it.
    if (fLists[kPlantThumbnail] != nullptr) {
        V_TextureList* thumbnails = fLists[kPlantThumbnail];
        while (thumbnails->Count() > 0)
            thumbnails->Item(thumbnails->Count() - 1)->Delete();
    }
    for (V_Texture* texture : fOwnedSeasonTextures)
        texture->Delete();
    fOwnedSeasonTextures.clear();
    for (int32_t kind = kPlantSpring; kind < kPlantPictureKinds; ++kind) {
        if (fLists[kind] == nullptr)
            continue;
        // What is left went to gAllTextures, which outlives the holder and the lists: the
        // textures it still holds forget both. Any other was taken care of by whoever took
        // it out of gAllTextures, and is not touched.
        for (int32_t i = 0; i < fLists[kind]->Count(); ++i) {
            V_Texture* texture = fLists[kind]->Item(i);
            if (texture == nullptr || gAllTextures == nullptr || gAllTextures->FindItem(texture) < 0)
                continue;
            ForgetHolder(texture);
            if (texture->ownerList == fLists[kind])
                texture->ownerList = nullptr;
        }
    }
    for (V_TextureList*& list : fLists) {
        if (list == nullptr)
            continue;
        if (gTextureListsByLibrary != nullptr) {
            const int32_t at = gTextureListsByLibrary->FindItem(list);
            if (at >= 0)
                (void)gTextureListsByLibrary->Remove(at);
        }
        list->Destroy();
        list = nullptr;
    }
    // Whoever leaves it empty frees it: the gallery loader may have made it, or freed its
    // own lists first.
    if (gTextureListsByLibrary != nullptr && gTextureListsByLibrary->Count() == 0) {
        gTextureListsByLibrary->Destroy();
        gTextureListsByLibrary = nullptr;
    }
    if (gPlantTextureHolder != nullptr) {
        gPlantTextureHolder->Destroy();
        gPlantTextureHolder = nullptr;
    }
}

bool CPlantLibrary::FindByCommonName(const char* name, uint32_t& id)
{
    return fDatabase != nullptr && fDatabase->FindByCommonName(name, false, id);
}

bool CPlantLibrary::GetCommonName(uint32_t id, PlantName& buffer)
{
    return fDatabase != nullptr && fDatabase->GetCommonName(id, buffer);
}

bool CPlantLibrary::GetBotanicalName(uint32_t id, PlantName& buffer)
{
    return fDatabase != nullptr && fDatabase->GetBotanicalName(id, buffer);
}

bool CPlantLibrary::GetSizeAtAge(uint32_t id, double age, int32_t season, double& height, double& width)
{
    if (!(age > 0.0)) {
        // NaN is no age either: it would grow the plant to nothing.
        if (std::isnan(age))
            return false;
        height = 0.0;
        width = 0.0;
        return true;
    }
    float h = 0;
    float w = 0;
    if (fDatabase == nullptr || !fDatabase->GetSizeAtAge(id, static_cast<float>(age), season, h, w))
        return false;
    height = h;
    width = w;
    return true;
}

bool CPlantLibrary::GetSizeAndTexture(uint32_t id, double age, int32_t season, double& height, double& width,
                                      V_Texture*& texture)
{
    if (std::isnan(age))
        return false;
    if (age <= 0.0) {
        height = 0.0;
        width = 0.0;
        texture = nullptr;
        return true;
    }
    double h = 0;
    double w = 0;
    int32_t kind = 0;
    V_Texture* found = nullptr;
    if (!GetSizeAtAge(id, age, season, h, w) || !SeasonToImageKind(season, kind) ||
        !FindOrBuildTexture(kind, id, found))
        return false;
    height = h;
    width = w;
    texture = found;
    return true;
}

bool CPlantLibrary::GetThumbnail(uint32_t id, V_Offscreen*& offscreen)
{
    V_Texture* texture = nullptr;
    if (!FindOrBuildTexture(kPlantThumbnail, id, texture))
        return false;
    V_Offscreen* icon = texture->GetOffscreen();
    if (icon == nullptr)
        return false;
    offscreen = icon;
    return true;
}

bool CPlantLibrary::ReadImageInto(int32_t kind, uint32_t id, V_Stream& stream)
{
    std::vector<uint8_t> bytes;
    if (!GetImageData(kind, id, bytes) || bytes.size() > static_cast<size_t>(INT_MAX))
        return false;
    if (stream.ReadWrite(bytes.data(), static_cast<int32_t>(bytes.size())) != 0)
        return false;
    bytes.clear();
    bytes.shrink_to_fit();
    (void)stream.SetPosition(0);
    (void)stream.SetMode(kStreamReading);
    return true;
}

bool CPlantLibrary::DrawThumbnail(uint32_t id, V_Offscreen& icon)
{
    V_TextureList* list = nullptr;
    PlantName name = {};
    if (!GetImageList(kPlantThumbnail, list) || !GetBotanicalName(id, name) || name[0] == '\0')
        return false;
    const plat::Rect whole{0, 0, kIconSide, kIconSide};
    if (V_Texture* found = list->FindByName(TextureName(name)); found != nullptr) {
        V_Offscreen* built = found->GetOffscreen();
        if (built == nullptr)
            return false;
        icon.CopyFrom(built, whole, whole);
        return true;
    }
    V_Stream stream(kStreamWriting);
    if (!ReadImageInto(kPlantThumbnail, id, stream))
        return false;

    // The steps a texture's picture takes to its thumbnail, so the pixels are the same:
    // the picture resampled to power-of-two sides, then that fitted into the icon.
    V_Offscreen* picture = nullptr;
    if (V_BmpReader* reader = NewObject<V_BmpReader>(); reader != nullptr) {
        reader->Init(&stream);
        // The gallery draws its rows with what this makes.
        reader->SetReportsProgress(false);
        if (reader->Read() == 0)
            picture = reader->GetOffscreen();
        reader->Free();
    }
    if (picture == nullptr)
        return false;
    plat::Rect from;
    picture->GetBounds(from);
    V_Pixmap* pixmap = GetMemoryState() == 0 ? NewObject<V_Pixmap>() : nullptr;
    if (pixmap == nullptr || pixmap->Create(PowerOfTwoRect(from), 8) != 0) {
        if (pixmap != nullptr)
            pixmap->Dispose();
        picture->Dispose();
        return false;
    }
    plat::Rect resampled;
    pixmap->GetBounds(resampled);
    (void)picture->BeginDraw();
    (void)pixmap->BeginDraw();
    picture->CopyTo(pixmap, from, resampled);
    pixmap->EndDraw();
    picture->EndDraw();
    picture->Dispose();

    const plat::Rect to = ThumbnailRect(resampled.Width(), resampled.Height());
    (void)pixmap->BeginDraw();
    (void)icon.BeginDraw();
    pixmap->CopyToWithRop(&icon, resampled, to, plat::SRCCOPY);
    icon.EndDraw();
    pixmap->EndDraw();
    pixmap->Dispose();
    return true;
}

void CPlantLibrary::GetMaxHeightByName(const char* name, double& height)
{
    uint32_t id = 0;
    if (!FindByCommonName(name, id))
        return;
    float maxHeight = 0;
    height = fDatabase->GetMaxHeight(id, maxHeight) ? maxHeight : 1.0;
}

bool CPlantLibrary::SeasonToImageKind(int32_t season, int32_t& kind)
{
    if (season < 0 || season > 3)
        return false;
    kind = season + 1;
    return true;
}

bool CPlantLibrary::GetImageList(int32_t kind, V_TextureList*& list) const
{
    if (kind < 0 || kind >= kPlantPictureKinds || fLists[kind] == nullptr)
        return false;
    list = fLists[kind];
    return true;
}

bool CPlantLibrary::GetImageData(int32_t kind, uint32_t id, std::vector<uint8_t>& data)
{
    return fDatabase != nullptr && fDatabase->CopyImageData(kind, id, data);
}

void CPlantLibrary::RegisterImageLists()
{
    if (fListsRegistered || gTextureListsByLibrary == nullptr)
        return;
    for (V_TextureList* list : fLists)
        if (list != nullptr)
            (void)gTextureListsByLibrary->AppendItem(list);
    fListsRegistered = true;
}

bool CPlantLibrary::FindOrBuildTexture(int32_t kind, uint32_t id, V_Texture*& texture)
{
    V_TextureList* list = nullptr;
    PlantName name = {};
    if (!GetImageList(kind, list) || !GetBotanicalName(id, name) || name[0] == '\0')
        return false;
    if (V_Texture* found = list->FindByName(TextureName(name)); found != nullptr) {
        texture = found;
        return true;
    }
    return BuildPlantTexture(kind, id, texture);
}

bool CPlantLibrary::BuildPlantTexture(int32_t kind, uint32_t id, V_Texture*& texture)
{
    V_TextureList* list = nullptr;
    if (!GetImageList(kind, list) || gTextureLibrary == nullptr)
        return false;
    if (gPlantTextureHolder == nullptr) {
        gPlantTextureHolder = NewObject<V_Object3D>();
        if (gPlantTextureHolder == nullptr)
            return false;
        gPlantTextureHolder->Init(nullptr);
    }
    RegisterImageLists();
    // An empty botanical name would make a texture every nameless plant shares.
    PlantName name = {};
    V_Stream stream(kStreamWriting);
    if (!GetBotanicalName(id, name) || name[0] == '\0' || !ReadImageInto(kind, id, stream))
        return false;

    V_Texture* made = NewObject<V_Texture>();
    if (made == nullptr)
        return false;
    if (made->Init(list) != 0) {
        made->Delete();
        return false;
    }
    made->drawOverColor = 1;
    made->shaded = 0;
    made->SetName(name);
    V_TextureImage* holder = gTextureLibrary->NewImage(kImageBmp);
    if (holder == nullptr) {
        made->Delete();
        return false;
    }
    made->image = holder;
    auto* bmp = static_cast<V_BmpImage*>(holder->image);
    if (bmp == nullptr || bmp->LoadPixelsFrom(&stream) != 0 || bmp->pixelPort == nullptr) {
        // Nothing half-made stays: the next call tries the picture again.
        made->image = nullptr;
        holder->Destroy();
        made->Delete();
        return false;
    }

    // The 32 x 32 thumbnail keeps the pixels' proportions, centred across the shorter side.
    plat::Rect from;
    bmp->pixelPort->GetBounds(from);
    const plat::Rect to = ThumbnailRect(from.Width(), from.Height());
    holder->iconRect = to;
    if (holder->iconPort != nullptr) {
        (void)bmp->pixelPort->BeginDraw();
        (void)holder->iconPort->BeginDraw();
        bmp->pixelPort->CopyToWithRop(holder->iconPort, from, to, plat::SRCCOPY);
        holder->iconPort->EndDraw();
        bmp->pixelPort->EndDraw();
    }
    // The label gives the picture's own size, not its resampled pixels'.
    std::snprintf(bmp->sizeLabel, sizeof bmp->sizeLabel, "%dh x %dv", bmp->sourceRect.Width(),
                  bmp->sourceRect.Height());

    if (kind != kPlantThumbnail) {
        if (gAllTextures == nullptr || gAllTextures->AppendItem(made) < 0)
            fOwnedSeasonTextures.push_back(made);
    }
    // The pixels are loaded: the holder's use keeps them so.
    (void)made->AddObjectUser(gPlantTextureHolder);
    texture = made;
    return true;
}

// ---- Start-up and shut-down -----------------------------------------------------------------

void OpenContentDatabase()
{
    if (gPlantLibrary == nullptr)
        gPlantLibrary = new CPlantLibrary(kDefaultCatalogueName);
}

void ClosePlantCatalogue()
{
    CPlantLibrary* library = gPlantLibrary;
    gPlantLibrary = nullptr;
    delete library;
}

