// The gallery and texture catalogue: the object library files of the 2-D and 3-D
// galleries, the texture library files and their textures, and the loose BMP and DIB
// pictures of the program's TEXTURES folder. Start-up loads it once (LoadGalleryCatalogues);
// exit frees it (FreeGalleryCatalogues). The galleries' drop-down, the gallery frames, the
// texture bars and picker, the sky and the library previews read what it holds.
//
// Also here: the current choices of the galleries and of the texture set, which the
// gallery selector changes and the side panel and texture bars follow.
#pragma once

#include <cstdint>
#include <string>

#include "framework/v_array.h"

class V_FileStream;
class V_TextureList;

// One file object (dialog kind 11) per gallery library file: the 2-D list leads with the
// shipped galleries LAWNS, PAVING and DOORS in that order, the 3-D list with PLANTS; the
// other files follow by name. Null until loaded.
extern V_TypedArray<V_FileStream*>* gGallery2DLibraries;
extern V_TypedArray<V_FileStream*>* gGallery3DLibraries;
// One file object per texture library file, sorted by name with "TEXTURES" first.
extern V_TypedArray<V_FileStream*>* gTextureLibraries;
// One texture list per texture library, in the order of gTextureLibraries, then the list
// of loose textures (gLooseTextures). Null until loaded.
extern V_TypedArray<V_TextureList*>* gTextureListsByLibrary;

// The folder settings (config store names) and their defaults. A folder is absolute when
// it starts with '/' or a drive prefix, else it lies in the program's folder.
inline constexpr const char* kGallery2DFolderName = "2-D Gallery";
inline constexpr const char* kGallery3DFolderName = "3-D Gallery";
inline constexpr const char* kTextureFolderName = "Textures";
inline constexpr const char* kGallery2DFolderDefault = "2GALLERY";
inline constexpr const char* kGallery3DFolderDefault = "3GALLERY";
inline constexpr const char* kTextureFolderDefault = "TEXTURES";

// The folder to search for a folder setting: as it is when it starts with a separator or a
// drive prefix ("D:\\LIBS"), else the program's folder followed by it.
[[nodiscard]] std::string GalleryFolderPath(const char* folder);
// Lists GalleryFolderPath(folder)/*.EXT into `list` (file objects of dialog kind 11): the
// file whose name, upper-cased, is `firstName` at index 0, the others by name after it. A
// missing folder lists nothing.
void ListCatalogueFolder(V_TypedArray<V_FileStream*>* list, const char* folder, const char* firstName,
                         uint32_t extension);
// Makes a texture in `list` for every BMP and DIB file of the program's own TEXTURES folder
// (whatever the textures setting says), named by its path, second settings flag 0. A
// picture that does not load gives no texture. Nothing without a list.
void LoadLooseTextures(V_TextureList* list);

// Lists the galleries, reads every texture library and every loose picture, and gathers
// all textures in gAllTextures. Does nothing when any of the three library lists exists.
void LoadGalleryCatalogues();
// Frees everything LoadGalleryCatalogues made; each texture is deleted once. Safe to call
// again, and without a load.
void FreeGalleryCatalogues();

// The current choices: the gallery library index shown in each side panel (-1 none), and
// the current texture library with its texture list (null before a choice).
extern int32_t gSelected2DGallery;
extern int32_t gSelected3DGallery;
extern int32_t gCurrentTextureLibraryIndex;
extern V_TextureList* gCurrentTextureList;

// With a texture-library list that is not empty and 0 <= n < its count, n becomes the
// current texture library and its list the current texture list; otherwise nothing changes.
void SelectTextureLibrary(int32_t n);

// Installs the galleries' hooks: gGalleryLibraryIndexHook (a file's index in the 3-D gallery
// list, or -1) and the galleries' steps of the catalogue hook record (document_hooks.h).
void InstallGalleryCatalogueHooks();

// The program folder the loader takes relative folders and the loose pictures from; null
// or "" puts back the folder of the running program. For tests, which cannot put files
// beside the test program without meeting each other.
void SetGalleryProgramFolder(const char* folder);
