// The documents' calls upward: where document/ must ask a higher folder to act, it calls
// through one of these pointers, which that folder installs. Every upward hook of
// document/ is declared here, with who installs it; a null hook does what is said beside it.
#pragma once

#include <cstdint>

// ---- The garden (document/preferences.cpp, the environment section) ---------------------
// Installed by the catalogue's plant list when it starts. Hands the season (0..3) and the
// weather (0..4) to the garden without regrowing the plants. Null: nothing is told.
extern void (*gSetGardenEnvironmentHook)(int32_t season, int32_t weather);

// ---- The object-defaults section's colour palette (document/preferences.cpp) --------------
class V_CustomColourKeeper;
// Installed by the editors with the colour palette: a new palette, its Init run, that the
// section owns (ending it with DestroyKeeper). Null hook or null answer: the section keeps
// no custom colours; it reads past stored ones and stores none.
extern V_CustomColourKeeper* (*gMakeColorPaletteHook)();

// ---- The walk window's tool column and exports (document/walk_window.cpp) ----------------
class V_Controller;
class V_MovieWriter;
class V_Pane;
class V_Offscreen;
class V_StillWriter;
class V_Stream;
class V_Viewpoint;
struct RGB48;
template <class T>
class V_TypedArray;
// Installed by the editors with their colour bar button. Make answers the
// button, Init(0) run; null hook or null answer: the column has no colour button.
extern V_Pane* (*gMakeColorBarButtonHook)();
// Binds the button to the window controller; a null window lets the button's window go
// (a window that goes calls it). Null hook: nothing.
extern void (*gAttachColorBarButtonHook)(V_Pane* button, V_Controller* window);
// The button's current colour: 1 with it, 0 without. Null: no colour.
extern int32_t (*gColorBarButtonColorHook)(V_Pane* button, RGB48& out);
// Installed by files/ with each writer: a new writer of that format, not yet Init.
// Null hook or null answer: the export answers -1 and writes nothing.
// The still writer comes bound to its stream and offscreen (its Init run); the export calls
// Write and then Destroy.
extern V_StillWriter* (*gMakeJpegWriterHook)(V_Stream* file, V_Offscreen* source);
extern V_MovieWriter* (*gMakePicsWriterHook)();
extern V_MovieWriter* (*gMakeQuickTimeWriterHook)();
extern V_MovieWriter* (*gMakeFlcWriterHook)();
extern V_MovieWriter* (*gMakeAviWriterHook)();
// Installed by files/ with the smooth-path resampler: fills `out` with frames resampled
// from the recorded viewpoints first..last of `recorded` (4-byte viewpoint references),
// `steps` per segment. Null: the plain range is copied instead.
extern void (*gResamplePathHook)(const V_TypedArray<V_Viewpoint*>& recorded, int32_t first, int32_t last,
                                 int32_t steps, V_TypedArray<V_Viewpoint*>& out);

// ---- Document frames (document/doc_window.cpp, document/app_documents.cpp) ------------------
class V_DocWindow;
class V_SceneDocument;
class V_FileStream;
// Installed by files/ when it starts; tests install stand-ins. Each null member does what
// is said beside it.
struct V_DocumentFrameHooks {
    // Makes the frame's Help, File and Edit menus and appends them to its menu bar (Setup).
    // Null: the frame has no menus of its own.
    void (*buildMenus)(V_DocWindow* frame) = nullptr;
    // Destroys them (Cleanup). Null: nothing.
    void (*destroyMenus)(V_DocWindow* frame) = nullptr;
    // Points the File and Edit menus at the frame's model (null: none). Null: nothing.
    void (*bindMenus)(V_DocWindow* frame) = nullptr;
    // ReadWriteDocument(frame, mode): the file commands' transfer with its backup, progress
    // and read-only warning; answers an outcome (1 transferred, 2 cancelled, 4 out of
    // memory, 5 failed, 7 transferred read-only). Null: the frame transfers through its file
    // object itself (a save replaces the file safely).
    int32_t (*readWriteDocument)(V_DocWindow* frame, int32_t mode) = nullptr;
    // Opens three-dimensional library n3 and two-dimensional library n2 in the frame's side
    // panels. Null: nothing.
    void (*openLibraries)(V_DocWindow* frame, int32_t n3, int32_t n2) = nullptr;
    // The side panel's own steps (files/side_panel.h), each null doing nothing: opening
    // gallery library n of one kind (threeD 1 or 0) into the panel, swapping the two library
    // windows when `flag` is the frame's side-panel flag, and laying the frame out around
    // the panel (toggle 1 shows or hides it). The notification answers 1 when it took the
    // code (the gallery choices and the texture set), 0 to leave it to the frame.
    void (*openLibrary)(V_DocWindow* frame, int32_t threeD, int32_t n) = nullptr;
    void (*swapLibraryPanes)(V_DocWindow* frame, int32_t flag) = nullptr;
    void (*layoutSidePanel)(V_DocWindow* frame, int32_t toggle) = nullptr;
    int32_t (*libraryNotify)(V_DocWindow* frame, int32_t code) = nullptr;
    // Moves a library frame to the panel of `host` (detached from where it was, attached
    // there, and pointed at it). Null: only detached and attached.
    void (*attachLibrary)(V_DocWindow* library, V_DocWindow* host) = nullptr;
    // The design frame's file commands (V_DesignDocWindow::OpenCommand and SaveCommand),
    // with their answers. Null: the frame's own, which know no Send and no sibling type.
    int32_t (*openCommand)(V_DocWindow* frame, int32_t code) = nullptr;
    int32_t (*saveCommand)(V_DocWindow* frame, int32_t kind) = nullptr;
    // Runs the preferences dialog on the frame's model: the Time And Environment page when
    // `environment` is non-zero, else the page the preferences remember. Null: nothing.
    void (*showPreferences)(V_DocWindow* frame, int32_t environment) = nullptr;
    // The design frame's OLE object: stage 0 makes the controlling object before the
    // document opens, stage 1 its interfaces once it is open. Null: the frame has none.
    void (*makeOleObject)(V_DocWindow* frame, int32_t stage) = nullptr;
    // Tells the containers that the window went and closed, withdraws the object from the
    // running object table and the clipboard and frees it (the frame's end). Null: nothing.
    void (*releaseOleObject)(V_DocWindow* frame) = nullptr;
};
extern V_DocumentFrameHooks gDocumentFrameHooks;

// V_DocWindow::CreateModel's maker, installed by editors/ (the design document): a new
// model, made but not initialised. Null: a plain scene document.
extern V_SceneDocument* (*gMakeDesignDocumentHook)();

// Installed by the catalogue: the index of the file in the three-dimensional gallery list,
// or -1. Null: -1 (no library file opens).
extern int32_t (*gGalleryLibraryIndexHook)(V_FileStream* file);

// ---- The edit windows' parts (document/edit_window.cpp) --------------------------------------
class V_EditInfoBar;
class V_EditPartPane;
class V_EditWindow;
// Installed by the editors (info bar, colour bar and button, tool and hide-tools hosts,
// frame pane) and the catalogue (texture bars and pop-up, caption pane). A maker answers
// its part made but not initialised (the window runs Init and binds it). A null maker or
// a null answer: the window has no such part (without a texture bar it keeps no texture).
// The other members: null does nothing.
struct V_EditPartMakers {
    V_EditInfoBar* (*infoBar)() = nullptr;
    V_EditPartPane* (*hideToolsHost)(V_EditWindow* window) = nullptr;
    V_EditPartPane* (*toolPaletteHost)(V_EditWindow* window) = nullptr;
    V_EditPartPane* (*colorBar)(V_EditWindow* window) = nullptr;
    V_EditPartPane* (*texturePopup)(V_EditWindow* window) = nullptr;
    V_EditPartPane* (*textureGalleryBar)(V_EditWindow* window) = nullptr;
    V_EditPartPane* (*textureBar)(V_EditWindow* window) = nullptr;  // the window's pop-up is made first
    V_EditPartPane* (*framePane)(V_EditWindow* window) = nullptr;
    V_EditPartPane* (*captionPane)(V_EditWindow* window) = nullptr;  // null: none
    // The colour button's colour (the button comes from gMakeColorBarButtonHook).
    void (*setButtonColour)(V_Pane* button, const RGB48& colour) = nullptr;
    // The preferences dialog at a page (files/).
    void (*runPreferences)(V_EditWindow* window, int32_t page) = nullptr;
};
extern V_EditPartMakers gEditPartMakers;

// ---- The documents' alerts (document/doc_window.cpp, DocumentAlert) ----------------------
// Installed by the program's start-up (app/, ConnectFramework) with the framework's
// alert; tests install a recorder. Null: the platform's message box over the front frame.
extern void (*gDocumentAlertHook)(const char* message);

// ---- An opening under way (document/app_documents.cpp, OpenDocumentFile) -------------------
// Non-zero while a document opens: views asked to redraw then only invalidate, so the
// garden is drawn once, when the opening is done.
extern int32_t gDocumentOpenings;

// ---- The Window menu (document/window_menu.cpp) -----------------------------------------------
// Installed by the design document's windows (editors/, InstallDesignWindowHooks): the kind
// of the document's active view. Null: 0.
extern int32_t (*gActiveViewKindHook)(V_Controller* document);
// Installed by the catalogue's gallery: the frame's gallery toggle (LayoutGallery with 1).
// Null: nothing.
extern void (*gToggleGalleryHook)(V_Controller* document);

// ---- The plant catalogue and the galleries (document/app_documents.cpp) ---------------------
// Installed by the program's start-up (app/) before InitAppSubsystems runs, with the
// catalogue's. InitAppSubsystems calls open before anything else and ShutdownAppSubsystems
// calls close after everything else. Null: nothing (plants keep what their documents stored).
// The galleries' members run where InitAppSubsystems and ShutdownAppSubsystems say: the icon
// strips before the texture library (texture thumbnails go into the texture strip), the
// galleries and texture sets once the application frame exists, then the texture strip
// shrunk to its used cells; at shut-down the galleries freed after the texture library, then
// the strips. Null: no galleries, texture sets or strips.
struct V_CatalogueHooks {
    void (*open)() = nullptr;
    void (*close)() = nullptr;
    void (*createIconStrips)() = nullptr;
    void (*loadGalleries)() = nullptr;
    void (*shrinkTextureStrip)() = nullptr;
    void (*freeGalleries)() = nullptr;
    void (*destroyIconStrips)() = nullptr;
};
extern V_CatalogueHooks gCatalogueHooks;

// ---- Start-up check ----------------------------------------------------------------------
// Calls report(name, installer) for every hook above that is null, in the order above
// (report may be null); answers how many were. Start-up runs it beside the framework's.
int32_t CheckDocumentHooks(void (*report)(const char* name, const char* installer));
