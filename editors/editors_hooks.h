// The editors' calls upward: where editors/ must ask a higher folder to act, it calls
// through one of these pointers, which that folder installs. Every upward hook of editors/
// is declared here, with who installs it; a null hook does what is said beside it.
#pragma once

#include <cstdint>

class V_Controller;
class V_Menu;
class V_Object;
class V_Object3D;

// ---- The design document's menus (editors/design_document.cpp, Init) --------------------
// Installed by files/ with the frame menus (InstallFrameMenuHooks). Each makes the menu,
// builds it for the owner frame and points it at the document; the document destroys it.
// Null hook or null answer: the design has no such menu.
extern V_Menu* (*gMakeWalkMenuHook)(V_Object* ownerFrame, V_Controller* document);
extern V_Menu* (*gMakeDesignMenuHook)(V_Object* ownerFrame, V_Controller* document);

// ---- Pasting in the Design pane --------------------------------------------------------
// Installed by the catalogue's plant list (InstallPlantServices). Called for every object
// a gallery drop pastes, with the dragged row's caption (never for Paste or Duplicate):
// links the object to the plant of that common name, or brings an existing link up to
// date. Null: nothing.
extern void (*gAttachPlantLinkHook)(const char* commonName, V_Object3D* object);

// ---- Object Properties (editors/design_pane.cpp, ShowProperties) ---------------------------
// Installed by the Object Properties dialog. Opens the dialog for the window (the pane's
// owner) and its one selected object. Null hook: Object Properties opens nothing.
extern void (*gOpenObjectPropertiesHook)(V_Object* window, V_Object3D* object);

// ---- Start-up check ----------------------------------------------------------------------
// Calls report(name, installer) for every hook above that is null, in the order above
// (report may be null); answers how many were. Start-up runs it beside the framework's.
int32_t CheckEditorsHooks(void (*report)(const char* name, const char* installer));
