// The framework's calls upward: where framework/ must ask a higher folder (the polygon
// pipeline, the documents, the texture table, the embedding services, the controllers) to
// act, it calls through one of these pointers, which that folder installs. Every upward
// hook of framework/ is declared here and nowhere else, with who installs it and when;
// inside framework/ modules call each other directly.
//
// A null hook is a hook not installed: the framework then does what is said beside it
// (mostly nothing). Start-up reports every hook left null (CheckFrameworkHooks), so a
// missing installer shows at once instead of as a feature that silently does nothing.
#pragma once

#include <cstdint>
#include <span>

#include "framework/colour.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Controller;
class V_DocFrame;
class V_FileStream;
class V_Offscreen;
class V_Pane;

// ---- Graphics start-up (framework/drawing_layer.cpp InitGraphics, ShutdownGraphics) -----
// Installed by app/ (ConnectFramework, first thing of start-up) with raster/'s
// InitPolygonPipeline and ExitPolygonPipeline. Null: no pipeline is started or ended.
extern void (*gInitPolygonPipelineHook)();
extern void (*gExitPolygonPipelineHook)();

// ---- The title screen's card (framework/splash.cpp) -------------------------------------
// Installed by raster/ (InstallCardDrawing, from InitPolygonPipeline at the start-up step
// "graphics"). Outline points are in `target`'s pixels; each answers 0 when it drew
// nothing. Null, or an answer of 0: the title screen stretches each face's picture over
// the face itself and draws no rim.
// A face filled with its picture (texture-mapped; `mirrored` for the face seen from behind).
using DrawTexturedPolygon2Proc = int32_t (*)(V_Offscreen* target, const plat::Point* outline, int32_t count,
                                             V_Offscreen* picture, int32_t mirrored);
// The card's rim and outline through the frame's clip region.
using DrawRegionPolygonProc = int32_t (*)(V_Offscreen* target, const plat::Point* outline, int32_t count,
                                          const RGB48& colour);
extern DrawTexturedPolygon2Proc gDrawTexturedPolygon2Hook;
extern DrawRegionPolygonProc gClipRegionDrawPolygonHook;

// ---- Shading tables on an 8-bit screen (framework/screens.cpp) --------------------------
// Installed by the texture table when it is made. For a light level (0..31) and a dither
// cell (0..3) it hands out the source byte table (cube indices) and the destination byte
// table, each of kCubeSize bytes; false when the tables do not exist. Null: no tables to
// remap.
extern bool (*gShadeTablePairHook)(int32_t level, int32_t cell, const uint8_t** source,
                                   uint8_t** destination);

// ---- Documents (framework/doc_frame.cpp) -----------------------------------------------
// Installed by document/ (InitAppSubsystems, start-up step "application"). Opens a document
// from the file (or an untitled one for null) by start code; takes the stream over. The
// frame's New commands and dropped files go through it. Null: nothing opens.
extern void (*gOpenDocumentFileHook)(V_FileStream* file, int32_t startCode);
// Installed by files/ (InstallDocumentCommands, start-up step "application"). When the
// session ends without asking (a termination signal, plat/signals.h), writes the frame's
// changed document to a recovery copy, never over its own file. 0, or -1 when no copy could
// be written. Null: the changes are lost.
extern int32_t (*gWriteRecoveryCopyHook)(V_DocFrame* frame);

// ---- Pane input (framework/pane_input.cpp) ----------------------------------------------
// Installed by the document frames that have library windows. The two windows and the
// side-panel switch that change what right presses and Shift+Ctrl presses mean. Null: the
// framework's own frame names none (null windows, switch off).
extern plat::HWND (*gFirstShiftedWindowHook)(V_DocFrame* frame);
extern plat::HWND (*gSecondShiftedWindowHook)(V_DocFrame* frame);
extern int32_t (*gSecondLibraryShownHook)(V_DocFrame* frame);
// Installed by the embedding services. Starts an OLE drag from the pane. Null: a drag
// leaving the program's windows does nothing.
extern void (*gStartDragDropHook)(V_Pane* pane);

// ---- Controllers (framework/list_item.cpp) ----------------------------------------------
// Installed by the document controllers. A radio or mode group's chosen button: its icon
// character, the mouse flags of the click (0 from DoSelect) and the click kind (2 for a
// double click, else 1). Null: the choice goes nowhere.
extern void (*gControllerDoButtonHook)(V_Controller* owner, int32_t icon, int32_t flags,
                                       int32_t clickKind);
// A notification passed on to the controller's views: sender (or null), value, code, extra.
extern void (*gControllerNotifyHook)(V_Controller* owner, void* sender, int32_t value, int32_t code,
                                     int32_t extra);
// The rectangle of a child pane: `rect` is the window's client rectangle on entry; `child`
// names the pane asking (9: the edit list). Null: the rectangle stays as it is.
extern void (*gControllerLayoutChildHook)(V_Controller* owner, plat::Rect& rect, int32_t flag,
                                          int32_t child);

// ---- Start-up check ----------------------------------------------------------------------

// Calls report(name, installer) for every hook above that is null, in the order above;
// answers how many were. Start-up runs it once everything that installs hooks has started.
int32_t CheckFrameworkHooks(void (*report)(const char* name, const char* installer));

// One hook of a start-up check: its name, whether it is installed, who installs it.
struct V_HookEntry {
    const char* name;
    bool installed;
    const char* installer;
};
// The loop of every folder's check: report(name, installer) for each entry not installed,
// in order (report may be null); answers how many were not.
int32_t ReportMissingHooks(std::span<const V_HookEntry> entries, void (*report)(const char* name, const char* installer));
