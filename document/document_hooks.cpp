// The start-up check of the documents' upward hooks: which higher folder has not installed
// its side yet.
#include "document/document_hooks.h"

#include "framework/framework_hooks.h"

// Tells start-up which of the documents' calls to higher folders would find no function behind
// them. The catalogue's group of pointers is defined here; its members begin as null and stay so
// until an installer fills them in. CheckDocumentHooks compares the pointers with null, pairs each
// result with the hook's name and the part of the program that installs it, and hands the table to
// ReportMissingHooks. It reads the hook globals and changes none of them, so the answer depends on
// when it is called: run before the installers, it would list hooks that are merely not yet set.
V_CatalogueHooks gCatalogueHooks;

// The comparisons run while the table is built, on each call, so the result is a picture of that
// moment and a later call sees hooks installed since. Grouped hooks are tested member by member:
// with only gCatalogueHooks.open and gCatalogueHooks.close unset, two rows carry false, both
// naming the plant catalogue. A null hook need not stop the program, as the header gives a
// fallback for it; the count lets start-up notice a feature that would otherwise quietly do
// nothing. A pointer without a row here is neither reported nor counted.
int32_t CheckDocumentHooks(void (*report)(const char* name, const char* installer))
{
    // In the header's order; a hook added there is added here.
    const V_HookEntry entries[] = {
        {"gSetGardenEnvironmentHook", gSetGardenEnvironmentHook != nullptr, "the catalogue's plant list"},
        {"gMakeColorPaletteHook", gMakeColorPaletteHook != nullptr, "the editors' colour palette"},
        {"gMakeColorBarButtonHook", gMakeColorBarButtonHook != nullptr, "the editors' colour bar"},
        {"gAttachColorBarButtonHook", gAttachColorBarButtonHook != nullptr, "the editors' colour bar"},
        {"gColorBarButtonColorHook", gColorBarButtonColorHook != nullptr, "the editors' colour bar"},
        {"gMakeJpegWriterHook", gMakeJpegWriterHook != nullptr, "the picture writers"},
        {"gMakePicsWriterHook", gMakePicsWriterHook != nullptr, "the movie writers"},
        {"gMakeQuickTimeWriterHook", gMakeQuickTimeWriterHook != nullptr, "the movie writers"},
        {"gMakeFlcWriterHook", gMakeFlcWriterHook != nullptr, "the movie writers"},
        {"gMakeAviWriterHook", gMakeAviWriterHook != nullptr, "the movie writers"},
        {"gResamplePathHook", gResamplePathHook != nullptr, "the smooth-path resampler"},
        {"gDocumentFrameHooks.buildMenus", gDocumentFrameHooks.buildMenus != nullptr, "the file commands"},
        {"gDocumentFrameHooks.destroyMenus", gDocumentFrameHooks.destroyMenus != nullptr, "the file commands"},
        {"gDocumentFrameHooks.bindMenus", gDocumentFrameHooks.bindMenus != nullptr, "the file commands"},
        {"gDocumentFrameHooks.readWriteDocument", gDocumentFrameHooks.readWriteDocument != nullptr,
         "the file commands"},
        {"gDocumentFrameHooks.openLibraries", gDocumentFrameHooks.openLibraries != nullptr, "the library windows"},
        {"gDocumentFrameHooks.openLibrary", gDocumentFrameHooks.openLibrary != nullptr, "the library windows"},
        {"gDocumentFrameHooks.swapLibraryPanes", gDocumentFrameHooks.swapLibraryPanes != nullptr,
         "the library windows"},
        {"gDocumentFrameHooks.layoutSidePanel", gDocumentFrameHooks.layoutSidePanel != nullptr,
         "the library windows"},
        {"gDocumentFrameHooks.libraryNotify", gDocumentFrameHooks.libraryNotify != nullptr, "the library windows"},
        {"gDocumentFrameHooks.attachLibrary", gDocumentFrameHooks.attachLibrary != nullptr, "the library windows"},
        {"gDocumentFrameHooks.openCommand", gDocumentFrameHooks.openCommand != nullptr, "the file commands"},
        {"gDocumentFrameHooks.saveCommand", gDocumentFrameHooks.saveCommand != nullptr, "the file commands"},
        {"gDocumentFrameHooks.showPreferences", gDocumentFrameHooks.showPreferences != nullptr,
         "the preferences dialog"},
        {"gDocumentFrameHooks.makeOleObject", gDocumentFrameHooks.makeOleObject != nullptr, "the embedding services"},
        {"gDocumentFrameHooks.releaseOleObject", gDocumentFrameHooks.releaseOleObject != nullptr,
         "the embedding services"},
        {"gMakeDesignDocumentHook", gMakeDesignDocumentHook != nullptr, "the design document"},
        {"gGalleryLibraryIndexHook", gGalleryLibraryIndexHook != nullptr, "the catalogue's galleries"},
        {"gEditPartMakers.infoBar", gEditPartMakers.infoBar != nullptr, "the editors"},
        {"gEditPartMakers.hideToolsHost", gEditPartMakers.hideToolsHost != nullptr, "the editors"},
        {"gEditPartMakers.toolPaletteHost", gEditPartMakers.toolPaletteHost != nullptr, "the editors"},
        {"gEditPartMakers.colorBar", gEditPartMakers.colorBar != nullptr, "the editors"},
        {"gEditPartMakers.texturePopup", gEditPartMakers.texturePopup != nullptr, "the catalogue's texture bars"},
        {"gEditPartMakers.textureGalleryBar", gEditPartMakers.textureGalleryBar != nullptr,
         "the catalogue's texture bars"},
        {"gEditPartMakers.textureBar", gEditPartMakers.textureBar != nullptr, "the catalogue's texture bars"},
        {"gEditPartMakers.framePane", gEditPartMakers.framePane != nullptr, "the editors"},
        {"gEditPartMakers.captionPane", gEditPartMakers.captionPane != nullptr, "the catalogue"},
        {"gEditPartMakers.setButtonColour", gEditPartMakers.setButtonColour != nullptr, "the editors' colour bar"},
        {"gEditPartMakers.runPreferences", gEditPartMakers.runPreferences != nullptr, "the preferences dialog"},
        {"gDocumentAlertHook", gDocumentAlertHook != nullptr, "the program's start-up"},
        {"gActiveViewKindHook", gActiveViewKindHook != nullptr, "the design document's windows"},
        {"gToggleGalleryHook", gToggleGalleryHook != nullptr, "the catalogue's gallery"},
        {"gCatalogueHooks.open", gCatalogueHooks.open != nullptr, "the plant catalogue"},
        {"gCatalogueHooks.close", gCatalogueHooks.close != nullptr, "the plant catalogue"},
        {"gCatalogueHooks.createIconStrips", gCatalogueHooks.createIconStrips != nullptr, "the catalogue's galleries"},
        {"gCatalogueHooks.loadGalleries", gCatalogueHooks.loadGalleries != nullptr, "the catalogue's galleries"},
        {"gCatalogueHooks.shrinkTextureStrip", gCatalogueHooks.shrinkTextureStrip != nullptr,
         "the catalogue's galleries"},
        {"gCatalogueHooks.freeGalleries", gCatalogueHooks.freeGalleries != nullptr, "the catalogue's galleries"},
        {"gCatalogueHooks.destroyIconStrips", gCatalogueHooks.destroyIconStrips != nullptr,
         "the catalogue's galleries"},
    };
    // The rows go over as one array with no separate count, so adding a row needs no number
    // changed elsewhere. The strings are literals, which live as long as the program, while the
    // table is a local that ends with this call, so nothing may hold on to the rows themselves.
    // The answer is the number of rows whose flag is false, 0 when the hooks are all in place, and
    // it does not depend on whether a reporter is passed.
    return ReportMissingHooks(entries, report);
}
