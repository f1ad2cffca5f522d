// The views' calls upward: where views/ needs what only the documents or the editors know,
// it calls through one of these pointers, which that folder installs. Every upward hook of
// views/ is declared here and nowhere else, with who installs it; a null hook does what is
// said beside it. Notifications and child layouts go through the framework's controller
// services (framework/list_item.h: ControllerNotify, ControllerLayoutChild).
// Start-up names each hook left null (CheckViewsHooks). The beep of scene_observer.h and
// the drawn-polygon listener of walk_render.h are listening points for tests and tools,
// not calls upward.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "scene/vector3.h"

class V_Controller;
class V_Object3D;
class V_Surface;

// ---- The walk pane's commands (views/walk_pane.cpp) --------------------------------------
// Installed by the scene document (document/): the home position of the object-defaults
// preferences section of the controller's document, 16.16 world units.
// Get answers 1 with the position, 0 when there is none (null: the origin is home).
extern int32_t (*gGetHomePositionHook)(V_Controller* controller, V_Vector3& out);
// Null: 'CTRV' keeps nothing.
extern void (*gSetHomePositionHook)(V_Controller* controller, const V_Vector3& home);
// Installed by the scene document (document/): non-zero when the render section of the
// controller's document asks for black-and-white printing. Null: colour.
extern int32_t (*gPrintBlackAndWhiteHook)(V_Controller* controller);
// Installed by the scene document (document/): the frame rate a movie export of the
// controller's document uses, which play and orbit keep to. Null or 0: 10 a second.
extern int32_t (*gPlayFrameRateHook)(V_Controller* controller);

// ---- Clicks in the walk pane (views/walk_pane.cpp) ----------------------------------------
// Installed by the design document (editors/). The scale of the plan view a Surface Editor
// opens with: the first Surface Editor window's, else the first Design window's unless an
// editor has taken that window over; 1.0 otherwise (null: 1.0).
extern Fixed (*gSurfaceEditScaleHook)(V_Controller* controller);
// Installed by the design document (editors/): finds or opens the editor window of `kind`
// (63, the Surface Editor) on the object's surface, for the side `sideKind` names (7 the
// inside, 8 the outside), at `origin`. Null: nothing opens.
extern void (*gFindOrOpenViewHook)(V_Controller* controller, V_Object3D* object, Fixed scale, V_Surface* surface,
                                   const V_Vector3& origin, int32_t kind, int32_t sideKind);
// Installed by the document frame (document/): when the main frame's library-pane flag is
// 0, swaps its two library sub-windows. Null: nothing changes.
extern void (*gShowLibraryPaneHook)();

// ---- Start-up check ----------------------------------------------------------------------
// Calls report(name, installer) for every hook above that is null, in the order above
// (report may be null); answers how many were. Start-up runs it beside the framework's.
int32_t CheckViewsHooks(void (*report)(const char* name, const char* installer));
