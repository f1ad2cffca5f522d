// The design document's windows: which window serves each view kind, opening, closing and
// activation, and the window placements.
#include "editors/design_document.h"

#include "document/controller.h"
#include "document/notifications.h"

// 1 opens the placed windows, 7 closes every window (also before a document body is read).
int32_t V_DesignDocument::OnState(int32_t state) { return V_SceneDocument::OnState(state); }

V_Window* V_DesignDocument::GetWindow(int32_t kind) { return V_SceneDocument::GetWindow(kind); }

void V_DesignDocument::OpenView(const plat::Rect& rect, int32_t word1, int32_t word2, int32_t word3,
                                V_Object* object, int32_t kind)
{
    lastViewRect = rect;
    V_SceneDocument::OpenView(rect, word1, word2, word3, object, kind);
}

int32_t V_DesignDocument::ViewEvent(V_Window* window, int32_t event)
{
    return V_SceneDocument::ViewEvent(window, event);
}

void* V_DesignDocument::LayoutFrame(V_Controller* controller, int32_t fullScreen)
{
    return V_SceneDocument::LayoutFrame(controller, fullScreen);
}

void V_DesignDocument::SavePlacements(V_Preferences*) {}
