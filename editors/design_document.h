// V_DesignDocument: the garden design, the scene document that the user opens, edits in
// plan windows and walks through. On top of the scene document it owns the layers, the
// selection, the trace underlays and their own root, the credits, the numbering of plan
// windows and the world extent that bounds scrolling and unit changes.
//
// Its chunks in the document file (inside the scene document's 'FORM' 'VMDL'):
//   'CRED'  after 'VERS', only when credits exist: 'BMAP' (the picture, offscreen image
//           stream) then 'TEXT' (the text bytes), each only when present
//   'LAYR'  before 'ROOT', always: the layer table (document/layers.h)
//   'TRAC'  after 'LAYR', one per underlay whose object hangs under the trace root
// Reading: a cancelled 'CRED' answers kLoadCancelled; a bad 'TRAC' is dropped and the
// load goes on; a document without 'LAYR' gets the default layer.
//
// The window operations (OnState, GetWindow, OpenView, ViewEvent, SavePlacements,
// LayoutFrame, palette windows, take-over) live in editors/design_windows.cpp.
#pragma once

#include <cstdint>

#include "document/scene_document.h"
#include "document/walk_window.h"
#include "framework/fixed.h"
#include "framework/list_pane.h"
#include "framework/v_array.h"
#include "plat/geometry.h"

class V_GardenFeature;
class V_GardenObject;
class V_EditWindow;
class V_Menu;
class V_Object3D;
class V_Offscreen;
class V_Pane;
class V_PlanView;
class V_Preferences;
class V_TraceRecord;
class V_Window;
class V_WindowMenu;

// Chunk tags of the design; frozen: on disk.
constexpr uint32_t kTagCredits = 0x43524544;        // 'CRED'
constexpr uint32_t kTagCreditsPicture = 0x424D4150; // 'BMAP'
constexpr uint32_t kTagCreditsText = 0x54455854;    // 'TEXT'

// Reading 'CRED': no memory for the picture or the text.
constexpr int32_t kCreditsNoMemory = -3;

// Child ids the design document answers itself (CreateChild).
constexpr int32_t kChildToolsPaletteEmptied = 1;
constexpr int32_t kChildSelection = 26;
constexpr int32_t kChildLayers = 27;
constexpr int32_t kChildWindowNumbers = 28;

// Words of a view's context (V_ControllerContext) the design document fills; the scene
// document fills word 0 (world root) and word 3 (observer).
constexpr int32_t kContextTraceRoot = 1;
constexpr int32_t kContextSelection = 2;
constexpr int32_t kContextLayers = 4;
constexpr int32_t kContextPlanView = 5;

// Export formats that only the Walk View writes (movies). kExportPics and kExportQuickTime
// are the Walk View's own (document/walk_window.h); the other two are this document's names
// for the walk window's kExportFlc and kExportAvi.
constexpr int32_t kExportAnimator = 14;
constexpr int32_t kExportVideoForWindows = 16;

// The world extent never shrinks inside this cube (whole units).
constexpr int32_t kWorldExtentMinimumCube = 300;
// Unit changes that would put a bound beyond this many units are refused.
constexpr int32_t kScaleLimit = 16383;

// Characters of the symbol font drawn into the four glyph images.
constexpr int32_t kGlyphCount = 4;

class V_DesignDocument : public V_SceneDocument {
public:
    // ---- Document operations (design_document.cpp) --------------------------------------
    // The scene document's Init wrapped in the design's own parts; BeginUndo(0) at the end.
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    void Destroy() override;
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    // Code kObjectLeftWorld closes the editors showing the object; other codes go to
    // every window showing it as command type 7.
    int32_t ObjectChanged(V_Object* object, int32_t code) override;
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    // Non-zero refuses: a bound beyond ±kScaleLimit, or the whole world inside -1..1.
    [[nodiscard]] int32_t ScaleChanged(double ratio) override;
    // Movies to the Walk View (-1 without one), everything else to the active view.
    [[nodiscard]] int32_t Export(intptr_t request, intptr_t format) override;
    void FillViewContext(V_Controller* controller) override;
    [[nodiscard]] V_Scene* MakeScene() override;
    [[nodiscard]] V_SceneObserver* MakeObserver() override;
    void SetOwner(V_DocFrame* owner) override;
    [[nodiscard]] int32_t ReadDocumentChunk(V_Stream& stream, uint32_t tag) override;
    [[nodiscard]] int32_t WriteLeadingChunks(V_Stream& stream) override;
    [[nodiscard]] int32_t WriteModelChunks(V_Stream& stream) override;

    // The 'CRED' chunk when credits exist; 0 when none.
    [[nodiscard]] int32_t WriteCredits(V_Stream& stream);
    // 'LAYR', then 'TRAC' per attached underlay; the result is that of 'LAYR'.
    [[nodiscard]] int32_t WriteLayersAndTraces(V_Stream& stream);

    void GetWorldExtent(Fixed minimum[3], Fixed maximum[3]) const;
    // 1 when the extent grew (only for the world root or a direct child of it).
    int32_t UpdateWorldExtent(V_Object3D* object);
    // Design windows (kind 62) get type 7, code 1013 with the object as sender; the
    // document is then modified.
    void RedrawObjectInViews(void* sender, V_Object3D* object);
    void RedrawSelectionInViews(V_Object3D* object, int32_t flag);
    // Features the Surface Editor changed: their plan outlines are marked for rebuilding,
    // every Design window redraws them, and the document is modified.
    void RedrawFeaturesInViews(V_TypedArray<V_GardenFeature*>* features);
    void SetSelectionMark(int32_t value) { selectionMark = value; }
    [[nodiscard]] int32_t GetSelectionMark() const { return selectionMark; }
    // The source of the last Duplicate, which the next one repeats the step from. A handle,
    // not an owner: ObjectChanged clears it when its object leaves the world, so it is
    // never followed to a freed object.
    void SetLastDuplicate(V_Object3D* object) { lastDuplicate = object; }
    [[nodiscard]] V_Object3D* GetLastDuplicate() const { return lastDuplicate; }
    // Empties the selection and makes a record with a fresh group object under the trace
    // root's class; null without memory.
    [[nodiscard]] V_TraceRecord* NewTraceRecord();
    void RefreshTrace(V_TraceRecord* record);
    // Opens the record's file, refreshes it and hangs its object under the trace root.
    void AttachTrace(V_TraceRecord* record);

    // The credits; the document takes over what it is given (null clears).
    void SetCreditsPicture(V_Offscreen* picture);
    void SetCreditsText(const char* text, int32_t length);
    [[nodiscard]] V_Offscreen* GetCreditsPicture() const { return creditsPicture; }
    [[nodiscard]] V_TypedArray<char>* GetCreditsText() const { return creditsText; }

    [[nodiscard]] V_ListRows* GetLayers() const { return layers; }
    [[nodiscard]] V_TypedArray<V_Object3D*>* GetSelection() const { return selection; }
    [[nodiscard]] V_TypedArray<int32_t>* GetWindowNumbers() const { return windowNumbers; }
    [[nodiscard]] V_TypedArray<V_TraceRecord*>* GetTraces() const { return traces; }
    [[nodiscard]] V_GardenObject* GetTraceRoot() const { return traceRoot; }
    [[nodiscard]] V_Offscreen* GetGlyphImage(int32_t i) const { return glyphs[i]; }

    // ---- Window operations (design_windows.cpp) ------------------------------------------
    // 1 opens the placed windows (when no view is open yet), 7 closes every view.
    int32_t OnState(int32_t state) override;
    // 1011 the tools palette window, 1024 the depth-ruler palette window; 62, 65 and 68 a
    // new window in the last view rectangle; 63, 64 and 66 the window an editor takes over
    // (TakeOverWindow); others the scene document's.
    [[nodiscard]] V_Window* GetWindow(int32_t kind) override;
    // (rectangle, two ignored words, zoom 16.16, subject, kind): 1..6 a plan window looking
    // from that side, 7 and 8 the surface editor, 58 and 59 a palette window moved there and
    // shown, 63, 64 and 66 an editor, 67 nothing; 65 (Walk View) and 68 (gallery) are the
    // scene document's. All four corners 0x8000: no rectangle.
    void OpenView(const plat::Rect& rect, int32_t word1, int32_t word2, int32_t zoom, V_Object* object,
                  int32_t kind) override;
    // Event 1 activated (the view goes to the front of the list), 2 deactivated, 5 closed;
    // the view's kind, 60 when the last view closed, -1 for a window with no record; a null
    // window answers the document's kind.
    int32_t ViewEvent(V_Window* window, int32_t event) override;
    // An editor's close box gives the Design window waiting under it back.
    int32_t TakeWindowClose(V_Window* window) override;
    // Every plan window takes its first look again (V_DesignPane::FirstLook).
    void LookFromHome() override;
    // No controller: the frame was minimised (flag 1: the visible palette windows are
    // remembered and hidden) or restored (0: the remembered ones shown again). With a
    // controller: the scene document's full-screen layout of that view.
    void* LayoutFrame(V_Controller* controller, int32_t flag) override;
    // The window placements into the preferences' window section, before 'PREF' is written:
    // the visible palettes (8, 9), the frame (12), then every plan window (1..6, with its
    // zoom) and the Walk View (7) front first; the default layout when no view is open.
    void SavePlacements(V_Preferences* prefs);
    // Opens a view of `kind` on `subject` (null: the world root) unless one shows it
    // already; 63 and its sides 7 and 8 (the surface editor) also compare the surface. The
    // new view goes a caption's height below the front one.
    // An editor (63, 7, 8, 64, 66) opens only once the event that asked for it has
    // returned (framework/after_event.h): it takes over a window whose panes go, and the
    // asking pane is usually among them. Until then the request waits; a later one, or a
    // give-back asked after it, replaces it; its subject leaving the world drops it.
    void FindOrOpenView(V_Object* subject, Fixed zoom, V_Object* surface, int32_t kind);
    // RestoreDesignWindow(nullptr) once the asking event has returned: how an editor's own
    // pane gives its window back (Return). It replaces a waiting editor request.
    void RestoreDesignWindowAfterEvent();
    // 1 while an editor request or a give-back waits for its event to return.
    [[nodiscard]] int32_t IsSwitchWaiting() const { return pendingSwitch.kind != 0 ? 1 : 0; }
    // 1 the tools palette window is visible, 2 the depth-ruler palette window, 0x20 the frame.
    [[nodiscard]] int32_t GetVisibleViews();
    // How: 3 shows a hidden palette window, 4 hides a visible one.
    void ShowPaletteWindow(int32_t kind, int32_t how);
    // The palette window of kind 58 (tools) or 59 (depth ruler), made on first use.
    [[nodiscard]] V_Window* GetPaletteWindow(int32_t kind);
    // Where the tools palette first stands: inside the frame's client area, over the side
    // panel; `screen` is the display limited to 800 x 600, which bounds its height.
    [[nodiscard]] plat::Rect ToolsPaletteRect(const plat::Rect& screen) const;
    // Destroys the panes in a palette window.
    void ClearPaletteWindow(int32_t kind);
    // Takes the panes out of a palette window without destroying them: they are parts the
    // document keeps for all its windows.
    void EmptyPaletteWindow(int32_t kind);
    // The palette windows go (their shared panes stay with the document).
    void DestroyPaletteWindows();
    // Gives the taken-over window (null: whichever it is) back to its plan window: the
    // editor closed, the plan panes back in their order, the select tool chosen ('ARRO');
    // the 3-D library back in the side panel when a Surface Editor had turned it, by
    // Return and the close box alike.
    void RestoreDesignWindow(V_Window* window);
    // A plan-view record of the kind; kinds 1..6 (plan windows) take the lowest free
    // window number as their index. Null without memory.
    [[nodiscard]] V_PlanView* NewPlanView(int32_t kind);
    [[nodiscard]] V_Window* GetTakenOverWindow() const { return takenOverWindow; }
    [[nodiscard]] const V_TypedArray<V_Pane*>* GetSavedPanes() const { return savedPanes; }
    [[nodiscard]] const plat::Rect& GetLastViewRect() const { return lastViewRect; }

protected:
    ~V_DesignDocument() override = default;

    // The editor windows of kinds 63, 64 and 66, made but not initialised; null while the
    // editors do not exist (nothing opens then).
    [[nodiscard]] virtual V_Controller* MakeEditorWindow(int32_t kind);
    // The surface a surface editor shows (null: none).
    [[nodiscard]] virtual V_Object* SurfaceOf(V_Controller* editor) const;
    // The plan window (a V_DesignWindow), made but not initialised.
    [[nodiscard]] virtual V_EditWindow* MakePlanWindow();

    // Fields in the design's order.
    V_TypedArray<int32_t>* windowNumbers = nullptr;
    V_ListRows* layers = nullptr;
    V_TypedArray<V_Object3D*>* selection = nullptr;
    V_TypedArray<V_TraceRecord*>* traces = nullptr;
    V_GardenObject* traceRoot = nullptr;
    int32_t selectionMark = 0;
    V_Object3D* lastDuplicate = nullptr;
    Fixed extentMin[3] = {};
    Fixed extentMax[3] = {};
    V_Menu* designMenu = nullptr;
    V_Menu* walkMenu = nullptr;
    V_TypedArray<V_Pane*>* savedPanes = nullptr;
    V_Window* takenOverWindow = nullptr;
    V_WindowMenu* windowMenu = nullptr;
    plat::Rect lastViewRect{};
    uint16_t paletteFlags = 0;
    V_Offscreen* glyphs[kGlyphCount] = {};
    V_Offscreen* creditsPicture = nullptr;
    V_TypedArray<char>* creditsText = nullptr;
    // Kept beside the design's fields: whether the frame is minimised (LayoutFrame).
    uint8_t frameMinimised = 0;
    // The switch of the taken-over window that waits for its asking event to return:
    // kind 0 none, kGiveBack the window given back, else the view kind asked for
    // (63, 7, 8, 64 or 66) with its subject, surface and zoom. Handles, not owners.
    struct V_WindowSwitch {
        static constexpr int32_t kGiveBack = -1;
        int32_t kind = 0;
        V_Object* subject = nullptr;
        V_Object* surface = nullptr;
        Fixed zoom = 0;
    };
    V_WindowSwitch pendingSwitch{};
    // 1 from a Surface Editor's opening, which brought the 2-D library forward in the side
    // panel, until the Design window is given back and the 3-D one comes back with it.
    uint8_t libraryTurned = 0;

private:
    // The window side (design_windows.cpp).
    void OpenPlanWindow(const plat::Rect& rect, int32_t zoom, int32_t viewKind);
    void OpenEditor(const plat::Rect& rect, int32_t zoom, V_Object* object, int32_t kind, int32_t side);
    void OpenPlacedWindows();
    // The windows just opened from the placements, each moved in (and a sizable one made
    // smaller only where it is larger) to lie wholly within the screen's room for it: the
    // frame on the screen, the palettes over the frame's client area and the views in it,
    // below the menu bar and beside the side panel, each caption in reach. A window that
    // fits keeps its place; the place a window was moved to is the one saved next.
    void FitPlacedWindows();
    void CloseAllViews();
    // Destroys the view's controller and record; a plan window waiting under an editor
    // goes with the editor's window when `alsoWaiting`.
    void CloseView(V_ViewRecord* record, bool alsoWaiting);
    void CloseEditorsIn(V_Window* window);
    // The editor switches: asked (queued after the event), run, dropped.
    void AskSwitch(const V_WindowSwitch& request);
    static void RunSwitch(void* document);
    void DropSwitch();
    void OpenViewNow(V_Object* subject, Fixed zoom, V_Object* surface, int32_t kind);
    [[nodiscard]] V_Window* TakeOverWindow();
    [[nodiscard]] V_Window* NewViewWindow(int32_t kind);
    void FreeWindowNumber(int32_t number);
    [[nodiscard]] V_ViewRecord* RecordOfController(const V_Controller* controller) const;
    [[nodiscard]] V_Window* WindowOfController(const V_Controller* controller) const;
    [[nodiscard]] V_ViewRecord* PaletteRecord(int32_t kind) const;
    [[nodiscard]] int32_t CountViews(int32_t kind) const;

    [[nodiscard]] int32_t ReadCredits(V_Stream& stream);
    [[nodiscard]] int32_t ReadTrace(V_Stream& stream);
    // Empties (or makes) the layer list, then appends the default layer when asked.
    void ResetLayers(bool withDefault);
    // The default layer, when the list is empty.
    void EnsureDefaultLayer();
    // Every object of the world and of the underlays forgets its layer.
    void DetachObjectsFromLayers();
    void ReleaseTraces();
};

// Points document/'s gMakeDesignDocumentHook at the design document's maker and installs
// the scene's layer calls (objects reach their layers and their document's ObjectChanged
// through their scene's owner). Run at start-up by the program; harmless twice.
void InstallDesignDocumentHooks();
// Points document/window_menu.h's gActiveViewKindHook at the kind of a document's active
// view. Run by InstallDesignDocumentHooks.
void InstallDesignWindowHooks();
