// The views' upward hooks and the start-up check that names those left null.
#include "views/views_hooks.h"

#include "framework/framework_hooks.h"

// Holds the pointers through which the views call code above them, and reports those still unset.
// Each pointer starts null and stays so until its installer assigns it. CheckViewsHooks reads them
// as they stand when it is called, so it has to run after the installers, or hooks that are merely
// not set yet would be reported.
int32_t (*gGetHomePositionHook)(V_Controller* controller, V_Vector3& out) = nullptr;
void (*gSetHomePositionHook)(V_Controller* controller, const V_Vector3& home) = nullptr;
int32_t (*gPrintBlackAndWhiteHook)(V_Controller* controller) = nullptr;
int32_t (*gPlayFrameRateHook)(V_Controller* controller) = nullptr;
Fixed (*gSurfaceEditScaleHook)(V_Controller* controller) = nullptr;
void (*gFindOrOpenViewHook)(V_Controller* controller, V_Object3D* object, Fixed scale, V_Surface* surface,
                            const V_Vector3& origin, int32_t kind, int32_t sideKind) = nullptr;
void (*gShowLibraryPaneHook)() = nullptr;

int32_t CheckViewsHooks(void (*report)(const char* name, const char* installer))
{
    // In the header's order; a hook added there is added here.
    const V_HookEntry entries[] = {
        {"gGetHomePositionHook", gGetHomePositionHook != nullptr, "the scene document"},
        {"gSetHomePositionHook", gSetHomePositionHook != nullptr, "the scene document"},
        {"gPrintBlackAndWhiteHook", gPrintBlackAndWhiteHook != nullptr, "the scene document"},
        {"gPlayFrameRateHook", gPlayFrameRateHook != nullptr, "the scene document"},
        {"gSurfaceEditScaleHook", gSurfaceEditScaleHook != nullptr, "the design document"},
        {"gFindOrOpenViewHook", gFindOrOpenViewHook != nullptr, "the design document"},
        {"gShowLibraryPaneHook", gShowLibraryPaneHook != nullptr, "the document frame"},
    };
    // The null tests were taken while the local table was filled, so a second call sees hooks
    // installed since the first; a static table would keep the first answers.
    return ReportMissingHooks(entries, report);
}
