// The editors' upward hooks and the start-up check that names those left null.
#include "editors/editors_hooks.h"

#include "framework/framework_hooks.h"

V_Menu* (*gMakeWalkMenuHook)(V_Object* ownerFrame, V_Controller* document) = nullptr;
V_Menu* (*gMakeDesignMenuHook)(V_Object* ownerFrame, V_Controller* document) = nullptr;
void (*gOpenObjectPropertiesHook)(V_Object* window, V_Object3D* object) = nullptr;

int32_t CheckEditorsHooks(void (*report)(const char* name, const char* installer))
{
    // In the header's order; a hook added there is added here.
    const V_HookEntry entries[] = {
        {"gMakeWalkMenuHook", gMakeWalkMenuHook != nullptr, "the frame menus"},
        {"gMakeDesignMenuHook", gMakeDesignMenuHook != nullptr, "the frame menus"},
        {"gOpenObjectPropertiesHook", gOpenObjectPropertiesHook != nullptr, "the Object Properties dialog"},
    };
    return ReportMissingHooks(entries, report);
}
