#include "catalogue/gallery_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "catalogue/icon_strip.h"
#include "catalogue/plant_library.h"
#include "document/document_hooks.h"
#include "framework/folder_scan.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "plat/path.h"
#include "scene/scene_services.h"
#include "scene/texture.h"

V_TypedArray<V_FileStream*>* gGallery2DLibraries = nullptr;
V_TypedArray<V_FileStream*>* gGallery3DLibraries = nullptr;
V_TypedArray<V_FileStream*>* gTextureLibraries = nullptr;
// gTextureListsByLibrary is defined with the plant catalogue, which may make it first.

int32_t gSelected2DGallery = -1;
int32_t gSelected3DGallery = -1;
int32_t gCurrentTextureLibraryIndex = -1;
V_TextureList* gCurrentTextureList = nullptr;

namespace {

constexpr const char* kProgressTitle = "Yardora Plantwright";
constexpr const char* kReadingFormat = "Reading: %s";
constexpr uint32_t kLibraryExtension = FourCC("AMB\0");
constexpr uint32_t kTextureLibraryExtension = FourCC("TLB\0");
constexpr uint32_t kBmpExtension = FourCC("BMP\0");
constexpr uint32_t kDibExtension = FourCC("DIB\0");

// Empty while the program's own folder counts (see SetGalleryProgramFolder).
std::string g_programFolder;

// The texture lists this loader made, in the order of gTextureLibraries, then the loose
// list. Other lists in gTextureListsByLibrary (the plant catalogue's) are not ours.
std::vector<V_TextureList*> g_ownLists;

std::string ProgramFolder() { return g_programFolder.empty() ? plat::ProgramFolder() : g_programFolder; }

V_TypedArray<V_FileStream*>* NewFileList()
{
    auto* list = NewObject<V_TypedArray<V_FileStream*>>();
    if (list != nullptr && list->InitItems(0, 4) != 0) {
        list->Destroy();
        list = nullptr;
    }
    return list;
}

V_TextureList* NewTextureList()
{
    auto* list = NewObject<V_TextureList>();
    if (list != nullptr && list->InitList() != 0) {
        list->Destroy();
        list = nullptr;
    }
    return list;
}

void DestroyFileList(V_TypedArray<V_FileStream*>*& list)
{
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (V_FileStream* file = list->Item(i); file != nullptr)
            file->Destroy();
    list->Destroy();
    list = nullptr;
}

// Lists folder/*.EXT into `list`; a folder whose path does not fit lists nothing.
void ScanInto(V_TypedArray<V_FileStream*>* list, const std::string& folder, const char* firstName,
              uint32_t extension)
{
    if (list == nullptr)
        return;
    V_PathRecord record;
    if (record.SetPath(folder) != 0)
        return;
    record.nameEnd = static_cast<int32_t>(folder.size());
    (void)ScanDirectory(record, firstName, extension, list);
}

// The shipped 2-D galleries in the order a designer meets them: the ground first (LAWNS,
// PAVING), then what goes on walls and buildings (DOORS). Galleries of other names follow
// by name.
constexpr const char* kShipped2DOrder[] = {"LAWNS", "PAVING", "DOORS"};

// Moves the files of `list` whose names, upper-cased, are `names` to its head in that order;
// the others keep their order after them. The list keeps every file whatever happens.
template <size_t N>
void LeadWith(V_TypedArray<V_FileStream*>* list, const char* const (&names)[N])
{
    if (list == nullptr)
        return;
    int32_t head = 0;
    for (const char* wanted : names)
        for (int32_t i = head; i < list->Count(); ++i) {
            V_FileStream* file = list->Item(i);
            std::string name = file != nullptr ? file->GetName() : std::string{};
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (name != wanted)
                continue;
            // Inserted before it is removed: a failed insert leaves the list as it was.
            if (i != head) {
                if (list->InsertItem(head, file) != 0)
                    return;
                (void)list->Remove(i + 1);
            }
            ++head;
            break;
        }
}

// The progress lines for one file: its name and extension, and its size as the range.
void ShowReading(V_FileStream& file)
{
    const std::string name = file.GetFileName();
    char text[kProgressTextCapacity];
    std::snprintf(text, sizeof text, kReadingFormat, name.c_str());
    SetProgressSubText(text);
    int32_t length = 0;
    if (file.IsOpen() != 0)
        (void)file.GetLength(&length);
    SetProgressRange(std::max(length, 0));
    SetProgressPosition(0);
}

// Opens the progress window for the loader; false when someone else's is open (theirs is
// left alone) or progress is hidden.
bool OpenLoaderProgress()
{
    if (OpenProgressWindowNoButton() != 0)
        return false;
    SetProgressTitle(kProgressTitle);
    ShowProgressWindow();
    return true;
}

// One texture library file read into `list`. A file that cannot be opened or read leaves
// the list with what was read before the fault (nothing for a file that is not a library).
void ReadTextureLibrary(V_FileStream& file, V_TextureList* list)
{
    (void)file.SetMode(kStreamReading);
    if (file.Open() != 0)
        return;
    ShowReading(file);
    if (gTextureLibrary != nullptr) {
        gTextureLibrary->BeginLibrary(&file, list);
        (void)gTextureLibrary->SerializeForm(file);
        gTextureLibrary->EndLibrary(&file);
    }
    (void)file.CloseFile();
}

void AppendList(V_TextureList* list)
{
    g_ownLists.push_back(list);
    if (gTextureListsByLibrary != nullptr)
        (void)gTextureListsByLibrary->AppendItem(list);
}

int32_t GalleryIndexOf(V_FileStream* file)
{
    if (file == nullptr || gGallery3DLibraries == nullptr)
        return -1;
    std::string path;
    if (file->GetFullPath(path) != 0)
        return -1;
    const std::filesystem::path wanted = plat::ResolvePath(path);
    for (int32_t i = 0; i < gGallery3DLibraries->Count(); ++i) {
        V_FileStream* library = gGallery3DLibraries->Item(i);
        std::string libraryPath;
        if (library == nullptr || library->GetFullPath(libraryPath) != 0)
            continue;
        if (library->IsPath(path) != 0)
            return i;
        // The same file however it was spelled (case, separators, a drive prefix, links).
        std::error_code ec;
        if (std::filesystem::equivalent(wanted, plat::ResolvePath(libraryPath), ec) && !ec)
            return i;
    }
    return -1;
}

}  // namespace

void SetGalleryProgramFolder(const char* folder)
{
    g_programFolder = folder != nullptr ? folder : "";
    if (!g_programFolder.empty() && !plat::IsPathSeparator(g_programFolder.back()))
        g_programFolder.push_back('/');
}

std::string GalleryFolderPath(const char* folder)
{
    const std::string text = folder != nullptr ? folder : "";
    if (!text.empty() && (plat::IsPathSeparator(text[0]) || plat::DrivePrefixLength(text) != 0))
        return text;
    return ProgramFolder() + text;
}

void ListCatalogueFolder(V_TypedArray<V_FileStream*>* list, const char* folder, const char* firstName,
                         uint32_t extension)
{
    ScanInto(list, GalleryFolderPath(folder), firstName, extension);
}

void LoadLooseTextures(V_TextureList* list)
{
    if (list == nullptr)
        return;
    V_TypedArray<V_FileStream*>* files = NewFileList();
    if (files == nullptr)
        return;
    // Always the program's own folder: a textures folder set elsewhere holds libraries only.
    const std::string folder = ProgramFolder() + kTextureFolderDefault;
    ScanInto(files, folder, nullptr, kBmpExtension);
    ScanInto(files, folder, nullptr, kDibExtension);
    const bool ownProgress = files->Count() > 0 && OpenLoaderProgress();
    for (int32_t i = 0; i < files->Count(); ++i) {
        V_FileStream* file = files->Item(i);
        std::string path;
        if (file == nullptr || file->GetFullPath(path) != 0)
            continue;
        (void)file->SetMode(kStreamReading);
        if (file->Open() != 0)
            continue;
        ShowReading(*file);
        V_Texture* texture = nullptr;
        if (list->LoadTexture(path, *file, &texture) == 0 && texture != nullptr)
            texture->shaded = 0;
        (void)file->CloseFile();
    }
    if (ownProgress)
        CloseProgressWindow();
    DestroyFileList(files);
}

void LoadGalleryCatalogues()
{
    if (gGallery2DLibraries != nullptr || gGallery3DLibraries != nullptr || gTextureLibraries != nullptr)
        return;
    constexpr int32_t kFolderCapacity = 257;  // 256 characters and the terminator
    char folder2D[kFolderCapacity];
    char folder3D[kFolderCapacity];
    char folderTextures[kFolderCapacity];
    (void)ReadCatalogueRegistryValue(folder2D, kFolderCapacity, kGallery2DFolderDefault, kGallery2DFolderName);
    (void)ReadCatalogueRegistryValue(folder3D, kFolderCapacity, kGallery3DFolderDefault, kGallery3DFolderName);
    (void)ReadCatalogueRegistryValue(folderTextures, kFolderCapacity, kTextureFolderDefault, kTextureFolderName);

    gGallery2DLibraries = NewFileList();
    gGallery3DLibraries = NewFileList();
    gTextureLibraries = NewFileList();
    if (gAllTextures == nullptr)
        gAllTextures = NewTextureList();
    if (gDocumentTextures == nullptr)
        gDocumentTextures = NewTextureList();

    ListCatalogueFolder(gGallery2DLibraries, folder2D, kShipped2DOrder[0], kLibraryExtension);
    LeadWith(gGallery2DLibraries, kShipped2DOrder);
    ListCatalogueFolder(gGallery3DLibraries, folder3D, "PLANTS", kLibraryExtension);
    ListCatalogueFolder(gTextureLibraries, folderTextures, "TEXTURES", kTextureLibraryExtension);

    if (gTextureListsByLibrary == nullptr) {
        auto* lists = NewObject<V_TypedArray<V_TextureList*>>();
        if (lists != nullptr && lists->InitItems(0, 8) != 0) {
            lists->Destroy();
            lists = nullptr;
        }
        gTextureListsByLibrary = lists;
    }

    gLoadingCatalogues = 1;
    // No window flashes up when there is nothing to read.
    const bool ownProgress = gTextureLibraries != nullptr && gTextureLibraries->Count() > 0 && OpenLoaderProgress();
    for (int32_t i = 0; gTextureLibraries != nullptr && i < gTextureLibraries->Count(); ++i) {
        V_TextureList* list = NewTextureList();
        if (list == nullptr)
            break;
        if (V_FileStream* file = gTextureLibraries->Item(i); file != nullptr)
            ReadTextureLibrary(*file, list);
        AppendList(list);
    }
    if (ownProgress)
        CloseProgressWindow();
    // Without memory for every library's list the later ones are dropped, so list n stays
    // library n's.
    while (gTextureLibraries != nullptr && gTextureLibraries->Count() > static_cast<int32_t>(g_ownLists.size())) {
        const int32_t last = gTextureLibraries->Count() - 1;
        if (V_FileStream* file = gTextureLibraries->Item(last); file != nullptr)
            file->Destroy();
        (void)gTextureLibraries->Remove(last);
    }

    if (V_TextureList* loose = NewTextureList(); loose != nullptr) {
        LoadLooseTextures(loose);
        AppendList(loose);
        gLooseTextures = loose;
    }
    gLoadingCatalogues = 0;

    if (gAllTextures != nullptr)
        for (V_TextureList* list : g_ownLists)
            for (int32_t i = 0; i < list->Count(); ++i)
                (void)gAllTextures->AppendItem(list->Item(i));
}

void FreeGalleryCatalogues()
{
    DestroyFileList(gGallery2DLibraries);
    DestroyFileList(gGallery3DLibraries);
    DestroyFileList(gTextureLibraries);

    // Every texture once, whichever lists hold it: gAllTextures may name one twice, and a
    // texture of our lists may have left gAllTextures.
    std::vector<V_Texture*> doomed;
    std::unordered_set<V_Texture*> seen;
    const auto collect = [&](const V_TextureList* list) {
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            if (V_Texture* t = list->Item(i); t != nullptr && seen.insert(t).second)
                doomed.push_back(t);
    };
    collect(gAllTextures);
    // Brought-in textures still shown at the last close (a texture bar's preview) are
    // deleted here with the rest.
    collect(gDocumentTextures);
    for (V_TextureList* list : g_ownLists)
        collect(list);
    for (V_Texture* texture : doomed)
        texture->Delete();
    if (gAllTextures != nullptr) {
        gAllTextures->Destroy();
        gAllTextures = nullptr;
    }
    // Documents delete what they brought in when they close; the list is ours.
    if (gDocumentTextures != nullptr) {
        gDocumentTextures->Destroy();
        gDocumentTextures = nullptr;
    }

    // Our lists go; the plant catalogue's stay in gTextureListsByLibrary for it to free.
    for (V_TextureList* list : g_ownLists) {
        if (gTextureListsByLibrary != nullptr) {
            const int32_t at = gTextureListsByLibrary->FindItem(list);
            if (at >= 0)
                (void)gTextureListsByLibrary->Remove(at);
        }
        list->Destroy();
    }
    g_ownLists.clear();
    gLooseTextures = nullptr;
    if (gTextureListsByLibrary != nullptr && gTextureListsByLibrary->Count() == 0) {
        gTextureListsByLibrary->Destroy();
        gTextureListsByLibrary = nullptr;
    }
    gCurrentTextureList = nullptr;
    gCurrentTextureLibraryIndex = -1;
}

void SelectTextureLibrary(int32_t n)
{
    if (gTextureLibraries == nullptr || n < 0 || n >= gTextureLibraries->Count() ||
        n >= static_cast<int32_t>(g_ownLists.size()))
        return;
    gCurrentTextureLibraryIndex = n;
    gCurrentTextureList = g_ownLists[static_cast<size_t>(n)];
}

void InstallGalleryCatalogueHooks()
{
    gGalleryLibraryIndexHook = GalleryIndexOf;
    gCatalogueHooks.createIconStrips = [] { (void)CreateIconStrips(); };
    gCatalogueHooks.loadGalleries = LoadGalleryCatalogues;
    gCatalogueHooks.shrinkTextureStrip = [] {
        if (gTextureIconStrip != nullptr)
            (void)gTextureIconStrip->Shrink(1);
    };
    gCatalogueHooks.freeGalleries = FreeGalleryCatalogues;
    gCatalogueHooks.destroyIconStrips = DestroyIconStrips;
}
