// The framework's upward hooks and the start-up check that names those left null.
#include "framework/framework_hooks.h"

// Holds the hook pointers that higher folders fill in, and the check that counts those still
// empty. The null values are constant initialisers, set before any constructor of a global object
// runs, so a hook installed that early is not overwritten later.
void (*gInitPolygonPipelineHook)() = nullptr;
void (*gExitPolygonPipelineHook)() = nullptr;
DrawTexturedPolygon2Proc gDrawTexturedPolygon2Hook = nullptr;
DrawRegionPolygonProc gClipRegionDrawPolygonHook = nullptr;
bool (*gShadeTablePairHook)(int32_t, int32_t, const uint8_t**, uint8_t**) = nullptr;
void (*gOpenDocumentFileHook)(V_FileStream*, int32_t) = nullptr;
int32_t (*gWriteRecoveryCopyHook)(V_DocFrame*) = nullptr;
plat::HWND (*gFirstShiftedWindowHook)(V_DocFrame*) = nullptr;
plat::HWND (*gSecondShiftedWindowHook)(V_DocFrame*) = nullptr;
int32_t (*gSecondLibraryShownHook)(V_DocFrame*) = nullptr;
void (*gStartDragDropHook)(V_Pane*) = nullptr;
void (*gControllerDoButtonHook)(V_Controller*, int32_t, int32_t, int32_t) = nullptr;
void (*gControllerNotifyHook)(V_Controller*, void*, int32_t, int32_t, int32_t) = nullptr;
void (*gControllerLayoutChildHook)(V_Controller*, plat::Rect&, int32_t, int32_t) = nullptr;

// Takes a snapshot: each installed flag is worked out when the table is built, on every call. A
// hook set after that counts as missing until the next call. The table is kept by hand, so a hook
// left out of it would never be reported.
int32_t CheckFrameworkHooks(void (*report)(const char* name, const char* installer))
{
    // In the header's order; a hook added there is added here.
    const V_HookEntry entries[] = {
        {"gInitPolygonPipelineHook", gInitPolygonPipelineHook != nullptr, "the program's start-up"},
        {"gExitPolygonPipelineHook", gExitPolygonPipelineHook != nullptr, "the program's start-up"},
        {"gDrawTexturedPolygon2Hook", gDrawTexturedPolygon2Hook != nullptr, "the rasteriser"},
        {"gClipRegionDrawPolygonHook", gClipRegionDrawPolygonHook != nullptr, "the rasteriser"},
        {"gShadeTablePairHook", gShadeTablePairHook != nullptr, "the texture table"},
        {"gOpenDocumentFileHook", gOpenDocumentFileHook != nullptr, "the documents"},
        {"gWriteRecoveryCopyHook", gWriteRecoveryCopyHook != nullptr, "the file commands"},
        {"gFirstShiftedWindowHook", gFirstShiftedWindowHook != nullptr, "the document frames"},
        {"gSecondShiftedWindowHook", gSecondShiftedWindowHook != nullptr, "the document frames"},
        {"gSecondLibraryShownHook", gSecondLibraryShownHook != nullptr, "the document frames"},
        {"gStartDragDropHook", gStartDragDropHook != nullptr, "the embedding services"},
        {"gControllerDoButtonHook", gControllerDoButtonHook != nullptr, "the document controllers"},
        {"gControllerNotifyHook", gControllerNotifyHook != nullptr, "the document controllers"},
        {"gControllerLayoutChildHook", gControllerLayoutChildHook != nullptr, "the document controllers"},
    };
    // The table lives only for this call, but its names and installers are string literals, so
    // report may keep the pointers it is given.
    return ReportMissingHooks(entries, report);
}

// Only reads the entries and changes no hook, so it can be run repeatedly. An empty span answers
// 0.
int32_t ReportMissingHooks(std::span<const V_HookEntry> entries, void (*report)(const char* name, const char* installer))
{
    int32_t missing = 0;
    for (const V_HookEntry& e : entries) {
        if (e.installed)
            continue;
        // Counted before report is looked at, so a null report still gives the right number: three
        // entries with one installed answer 2.
        ++missing;
        if (report != nullptr)
            report(e.name, e.installer);
    }
    return missing;
}
