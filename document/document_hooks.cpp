// The start-up check of the documents' upward hooks: which higher folder has not installed
// its side yet.
#include "document/document_hooks.h"

int32_t CheckDocumentHooks(void (*report)(const char* name, const char* installer))
{
    struct Entry {
        const char* name;
        bool installed;
        const char* installer;
    };
    // In the header's order; a hook added there is added here.
    const Entry entries[] = {
        {"gSetGardenEnvironmentHook", gSetGardenEnvironmentHook != nullptr, "the catalogue's plant list"},
        {"gDocumentFrameHooks.buildMenus", gDocumentFrameHooks.buildMenus != nullptr, "the file commands"},
        {"gDocumentFrameHooks.destroyMenus", gDocumentFrameHooks.destroyMenus != nullptr, "the file commands"},
        {"gDocumentFrameHooks.bindMenus", gDocumentFrameHooks.bindMenus != nullptr, "the file commands"},
        {"gDocumentFrameHooks.readWriteDocument", gDocumentFrameHooks.readWriteDocument != nullptr,
         "the file commands"},
        {"gDocumentFrameHooks.openLibraries", gDocumentFrameHooks.openLibraries != nullptr, "the library windows"},
        {"gDocumentFrameHooks.openCommand", gDocumentFrameHooks.openCommand != nullptr, "the file commands"},
        {"gDocumentFrameHooks.saveCommand", gDocumentFrameHooks.saveCommand != nullptr, "the file commands"},
        {"gDocumentFrameHooks.showPreferences", gDocumentFrameHooks.showPreferences != nullptr,
         "the preferences dialog"},
        {"gMakeDesignDocumentHook", gMakeDesignDocumentHook != nullptr, "the design document"},
        {"gGalleryLibraryIndexHook", gGalleryLibraryIndexHook != nullptr, "the catalogue's galleries"},
    };
    int32_t missing = 0;
    for (const Entry& e : entries) {
        if (e.installed)
            continue;
        ++missing;
        if (report != nullptr)
            report(e.name, e.installer);
    }
    return missing;
}
