#include "catalogue/gallery_catalogue.h"

V_TypedArray<V_FileStream*>* gGallery2DLibraries = nullptr;
V_TypedArray<V_FileStream*>* gGallery3DLibraries = nullptr;
V_TypedArray<V_FileStream*>* gTextureLibraries = nullptr;
V_TypedArray<V_TextureList*>* gTextureListsByLibrary = nullptr;

int32_t gSelected2DGallery = -1;
int32_t gSelected3DGallery = -1;
int32_t gCurrentTextureLibraryIndex = -1;
V_TextureList* gCurrentTextureList = nullptr;

void LoadGalleryCatalogues() {}

void FreeGalleryCatalogues() {}

void SelectTextureLibrary(int32_t n)
{
    if (gTextureListsByLibrary == nullptr || gTextureLibraries == nullptr)
        return;
    if (n < 0 || n >= gTextureLibraries->Count() || n >= gTextureListsByLibrary->Count())
        return;
    gCurrentTextureLibraryIndex = n;
    gCurrentTextureList = gTextureListsByLibrary->Item(n);
}
