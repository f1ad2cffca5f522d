// V_EditWindow: the window controller the two-dimensional editors (Design, Tumble and
// Surface windows) derive from. It owns the two rulers along the top and left of its one
// edit pane, asks its document for the parts every editor window of the document shares
// (pop-up hosts, info bar, layer list, colour button, palettes), turns palette clicks into
// tools and zoom steps, turns the preferences into grid, ruler, snap and unit settings,
// asks the layer confirmations, and keeps rulers, pane and info bar in step while the
// user drags.
//
// Life: the document makes it (NewObject, kind and delegate set), then Init(owner frame),
// then OnState(3) once its system window should exist; OnState(7) when it becomes the
// active view again (the shared parts are re-bound to it), OnState(2) abandons a drag.
// Destroy frees what the window owns: the rulers, the edit pane, its own panes, the
// texture pop-up and the marker list when the window made it (a list adopted from the
// object-defaults section stays with the preferences). Shared parts stay with the
// document.
//
// The parts of the editors and the catalogue (info bar, colour bar and button, tool and
// hide-tools hosts, frame pane, texture bars and pop-up, caption pane) come from
// gEditPartMakers (document/document_hooks.h). A window whose maker is missing has no such
// part: then it shows no texture and GetTexture answers null.
#pragma once

#include <cstdint>

#include "document/controller.h"
#include "document/edit_pane.h"
#include "document/ruler_pane.h"
#include "document/units.h"
#include "framework/button_group.h"
#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "framework/v_pane.h"

class V_EditWindow;
class V_Layer;
class V_LayerListPane;
class V_PlanView;
class V_PopupPane;
class V_Stream;
class V_Texture;

// ---- Part ids the window answers (CreateChild) and layout codes (LayoutChild) -------------
constexpr int32_t kEditPartColorStrip = 2;
constexpr int32_t kEditPartSideHost = 3;
constexpr int32_t kEditPartPaletteHost = 4;
constexpr int32_t kEditPartColorButton = 7;
constexpr int32_t kEditPartInfoBar = 8;
constexpr int32_t kEditPartLayerList = 9;
constexpr int32_t kEditPartShapeGroup = 10;
constexpr int32_t kEditPartToolPalette = 11;
constexpr int32_t kEditPartViewGroup = 55;
constexpr int32_t kEditPartModeGroup = 56;

constexpr int32_t kEditLayoutPane = 4;
constexpr int32_t kEditLayoutCorner = 33;
constexpr int32_t kEditLayoutCornerToo = 57;
constexpr int32_t kEditLayoutToolHost = 34;
constexpr int32_t kEditLayoutUnderColorBar = 35;
constexpr int32_t kEditLayoutUnderGallery = 36;
constexpr int32_t kEditLayoutGallery = 47;

// Palette icons with a meaning of their own to the window.
constexpr int32_t kIconZoomIn = 93;
constexpr int32_t kIconZoomOut = 92;
constexpr int32_t kIconZoomMode = 91;
constexpr int32_t kToolZoomOutTool = 178;
constexpr int32_t kToolZoomInTool = 180;

// Export formats handed to the edit pane (the walk window's constants, walk_window.h).
// Any other format answers -1.

// What the info bar shows of a drag or of the pointer: the drag's first point and the
// pointer in world coordinates (16.16), the scale tool's reference point, an angle
// record, and whether both points are meant. `empty` clears the bar.
struct V_EditDragRecord {
    Fixed first[3] = {};
    Fixed second[3] = {};
    Fixed reference[3] = {};  // the scale tool's reference point while it drags
    int32_t angle = 0;
    int32_t bothPoints = 0;
    int32_t empty = 0;
};

// The coordinate readouts of the editor windows (part 8). The editors derive their info
// bar from it; this base is a plain pane placed by layout code 8 that keeps what it was
// told (tests install it as their info bar and look).
class V_EditInfoBar : public V_Pane {
public:
    void Init(int32_t flags) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    virtual void SetOwner(V_EditWindow* window) { owner = window; }
    virtual void SetPlanView(V_PlanView* view) { planView = view; }
    // Shows the record (world coordinates; the bar maps them into its readouts).
    virtual void ShowRecord(const V_EditDragRecord& record);
    // A readout set: count (0..8) and the readout indices.
    virtual void ShowFieldSet(int32_t count, const int32_t* indices);
    virtual void SetUnits(const V_Units& newUnits) { units.CopyFrom(newUnits); }
    virtual void SetUnitOffsets(Fixed h, Fixed v)
    {
        offsets[0] = h;
        offsets[1] = v;
    }

    V_EditWindow* owner = nullptr;
    V_PlanView* planView = nullptr;
    V_EditDragRecord shown{};
    int32_t recordsShown = 0;  // how many records were shown: a clear counts too
    int32_t fieldCount = 0;
    int32_t fields[8] = {};
    V_Units units{};
    Fixed offsets[2] = {};

protected:
    ~V_EditInfoBar() override = default;
};

// The other parts of the editors and the catalogue that an edit window makes or places.
// Their own classes derive from it; this base is a plain grey pane placed by its layout
// code (none: an empty rectangle), never shown as a tool host, keeping the texture (or
// colour) it is given.
class V_EditPartPane : public V_Pane {
public:
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // Ties the pane to the window and the layout code it asks with (0: none).
    virtual void Bind(V_EditWindow* window, int32_t code);
    // Tool hosts: 1 while the tools show.
    [[nodiscard]] virtual int32_t IsShown() { return 0; }
    // The colour button and the colour bar.
    [[nodiscard]] virtual RGB48 GetColour() { return colour; }
    virtual void SetColour(const RGB48& value) { colour = value; }
    // The texture bar: the texture it shows (null: none).
    [[nodiscard]] virtual V_Texture* GetTexture() { return texture; }
    virtual void SetTexture(V_Texture* value) { texture = value; }

    V_EditWindow* window = nullptr;
    int32_t layoutCode = 0;
    RGB48 colour{};
    V_Texture* texture = nullptr;

protected:
    ~V_EditPartPane() override = default;
};

// Part 11: zoom in, zoom out (both spring back at once) and the zoom-mode switch.
class V_EditToolPalette : public V_RadioGroup {
public:
    // Three columns; 93, 92, 91; none down.
    void Populate() override;
    // The owner's DoButton with the icon and click kind 0; 92 and 93 come up again first.
    void Click(int32_t index, int32_t flags) override;

protected:
    ~V_EditToolPalette() override = default;
};

// The edit window's rulers: a ruler whose place is its Layout (the window's codes 1034 and
// 1035).
class V_EditRulerPane : public V_RulerPane {
public:
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;

protected:
    ~V_EditRulerPane() override = default;
};

class V_EditWindow : public V_Controller, public V_RulerOwner, public V_EditPaneOwner {
public:
    // ---- Overrides of V_Controller, in slot order ---------------------------------------
    // The controller's Init, the shared parts asked of the document, the rulers, the
    // window's own panes and the edit pane. 0, or kArrayOutOfMemory when the rulers, the
    // marker list or the pane could not be made (Destroy is then still safe).
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    void Destroy() override;
    // Re-binds the shared parts (every state but 2 and 12), then: 1 ends the zoom mode, 2
    // abandons a drag, 3 places the panes and sets up the rulers, 7 places the side parts.
    int32_t OnState(int32_t code) override;
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    void LayoutChild(plat::Rect& rect, int32_t flag, int32_t child) override;
    // Any kind but 1011 and 1024: the edit pane's window when placed; else the document's.
    [[nodiscard]] V_Window* GetWindow(int32_t kind) override;
    void DoButton(int32_t icon, int32_t flags, int32_t clickKind) override;
    // The key notification (type 1011): '[' the zoom mode, '\\' zoom out, ']' zoom in.
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    // The document's unit scale changed by `ratio`: the picture stays where it is. 0.
    [[nodiscard]] int32_t ScaleChanged(double ratio) override;
    // ApplySettings, then the redraw it asks for.
    void SettingsChanged(V_Preferences* preferences, int32_t force) override;
    // (stream, format): 3, 8, 11, 12, 13, 15 go to the edit pane's picture export; -1 else.
    [[nodiscard]] int32_t Export(intptr_t stream, intptr_t format) override;
    [[nodiscard]] int32_t HasSingleSelection();
    void ShowProperties();
    // Whether anything is selected (Cut, Copy, Clear) and what (the pane's flags); an
    // editor whose pane selects something other than objects answers for itself.
    [[nodiscard]] virtual int32_t HasSelection();
    // 0 when the stream holds less than a type word; else whether it starts with 'PRSM',
    // wherever its position stands. The stream's position and mode are kept.
    [[nodiscard]] int32_t ClipboardHasObjects(V_Stream& stream);
    [[nodiscard]] virtual int32_t GetSelectionFlags();

    // ---- Its own virtual operations -------------------------------------------------------
    // Kind 1..8 of the plan view; rulers, title, zoom and readouts follow.
    virtual void SetViewKind(int32_t kind);
    virtual void SetupRulers();
    // The zoom through the horizontal ruler's scale state, copied to the vertical ruler and
    // the pane; with `clamp` the zoom anchor is first kept inside the visible area.
    virtual void SetZoom(double zoom, int32_t clamp);
    // A bare edit pane, not initialised; derived windows make their own.
    [[nodiscard]] virtual V_EditPane* CreateEditPane();
    // Places the side parts (2, 7, 3, 4, 8, 9) in the document frame's window.
    virtual void AttachSideParts();
    // The texture bar's texture (null: none, and always without a bar). Setting it stores
    // the reference only: nothing is applied.
    virtual void SetTexture(V_Texture* texture);
    [[nodiscard]] virtual V_Texture* GetTexture();

    // Applies the editor (1), object-defaults (4) and units (5) sections of the preferences
    // whose change mark is not -1 (all three with `force`) and answers the redraw they need:
    // 0 none, 1 or 3 the pane (which redraws the rulers after it), 2 the rulers, 4 the
    // zoom re-applied and rulers, hide-tools host and pane re-fitted.
    [[nodiscard]] int32_t ApplySettings(V_Preferences* preferences, int32_t force);
    void RedrawForSettings(int32_t redraw);

    // ---- Zoom, tools and palettes -------------------------------------------------------------
    [[nodiscard]] double GetZoom() const;
    // Zoom x 2 (in) or / 2 (out), clamped, redrawn, and (5, 1011) raised.
    void StepZoom(int32_t in);
    void SetZoomMode(int32_t mode);
    void SetSubject(V_Object* object) { subject = object; }
    [[nodiscard]] V_Object* GetSubject() const { return subject; }
    // Request 2 becomes 3 with Ctrl (modifier 8); toolGroup's selection takes it.
    void StepRadioGroup(int32_t modifiers, int32_t request);
    // Records the tool; for a tool of toolGroup also presses its button.
    void SetTool(int32_t tool);
    // 0, 0x8000 (icon 95 down) or 0xFFFF (96) of the opacity group.
    [[nodiscard]] int32_t GetFillMode() const;
    [[nodiscard]] V_Layer* GetLayer();
    // The three ruler origins of a Design window (object defaults), else 0, 0, 0.
    void GetRulerOrigins(Fixed out[3]);
    [[nodiscard]] plat::Point GetRulerSteps() const;
    // GetRulerSteps, with 0 for a ruler whose Snap to Grid is off (that axis is not snapped).
    [[nodiscard]] plat::Point GetRulerSnapSteps() const;
    void ShowRulerOffsets();
    void RebuildRulerMarks();
    // Takes the preferences' list of markers; the window's own list is freed, the adopted
    // one stays the preferences'.
    void AdoptRulerMarks(V_TypedArray<V_RulerMark*>* list);
    // The pane's scroll position moved to where the rulers' origins fall; the pane gets the
    // rulers' tick and marker lists.
    void SyncRulersToPane(int32_t scrollX, int32_t scrollY);
    void ScrollPane(int32_t dx, int32_t dy) override;
    void RedrawRulers(int32_t code);
    void SetCurrentColor(const RGB48& colour, V_Texture* texture);
    [[nodiscard]] int32_t ConfirmCreateInLayer();
    [[nodiscard]] int32_t ConfirmLayerChange(V_Layer* layer, int32_t op, int32_t code);
    // Finds or opens a view of the kind through the document's hook, at this zoom.
    void FindOrOpenView(V_Object3D* object, V_Surface* surface, const int32_t position[3], int32_t kind) override;

    // ---- V_RulerOwner ---------------------------------------------------------------------------
    void DrawGuideLine(int32_t pixel, int32_t orientation, int32_t mode) override;
    void RulerMarkChanged(int32_t op, V_RulerMark* marker) override;
    void ShowInfoFields(int32_t count, const int32_t* fields) override;
    void ShowDragInfo(const V_RulerDragInfo& info) override;
    void ClearInfo() override;
    [[nodiscard]] int32_t GetOwnerKind() override { return kind_; }
    [[nodiscard]] V_Preferences* GetOwnerPreferences() override { return GetPreferences(); }
    [[nodiscard]] V_TypedArray<V_RulerMark*>* GetMarkerList() override { return rulerMarks; }
    [[nodiscard]] V_RulerPane* GetOtherRuler(V_RulerPane* self) override;
    void ApplyRulerRange(int32_t axis) override;
    [[nodiscard]] V_Controller* GetUndoDocument() override { return ForwardTarget(); }
    [[nodiscard]] V_Controller* GetUndoWindow() override { return this; }

    // ---- V_EditPaneOwner ---------------------------------------------------------------------
    void SyncRulersToPane() override;
    void RedrawRulers() override { RedrawRulers(1); }
    void StepRadioGroup(int32_t request) override { StepRadioGroup(0, request); }
    [[nodiscard]] RGB48 GetCurrentColor() override;
    void RaiseNotification(int32_t type, int32_t code) override { Notify(nullptr, type, code, 0); }
    void KeyNotification(char key) override { Notify(nullptr, kKeyNotification, static_cast<uint8_t>(key), 0); }
    void RunPreferences(int32_t page) override;
    void SetColorBarColor(const RGB48& colour) override;
    [[nodiscard]] int32_t HasPreferencesDialog() override;
    // The Lighting Model opens through the views' hook once the design document set it.
    [[nodiscard]] int32_t HasLightingEditor() override;
    [[nodiscard]] int32_t GetCurrentTool() override { return zoomMode == 1 ? kIconZoomMode : currentTool; }
    // Shows the pointer (pane pixel) on both rulers and in the readouts and answers the
    // rulers' values at it in view axes (h, v, 0). With the rotate tool and the ruler snap
    // on, the pane's angle is snapped to 5 degrees first (358 gives 0).
    [[nodiscard]] V_Vector3 TrackPointer(plat::Point pixel, int32_t modifiers) override;
    void SetWindowZoom(double zoom) override;
    [[nodiscard]] double GetWindowZoom() override { return GetZoom(); }
    void ShowReadouts(int32_t count, const int32_t* fields) override { ShowInfoFields(count, fields); }
    [[nodiscard]] V_PlanView* GetOwnerPlanView() override { return planView; }
    [[nodiscard]] int32_t GetWindowKind() override { return kind_; }

    // The key notification's type.
    static constexpr int32_t kKeyNotification = 1011;

    // Fields in the design's order after the controller's.
    V_Object* subject = nullptr;
    V_PopupPane* paletteHost = nullptr;  // part 4
    V_PopupPane* part3 = nullptr;
    V_PopupPane* part2 = nullptr;
    V_Pane* sidePane = nullptr;
    V_EditInfoBar* infoBar = nullptr;  // part 8
    V_LayerListPane* layerList = nullptr;  // part 9
    V_EditToolPalette* editToolPalette = nullptr;  // part 11
    V_Pane* colorButton = nullptr;  // part 7
    V_RadioGroup* modeGroup = nullptr;  // part 56
    V_RadioGroup* viewGroup = nullptr;  // part 55, when a derived window asks
    V_RadioGroup* shapeGroup = nullptr;  // part 10, when a derived window asks
    V_ButtonGroup* opacityGroup = nullptr;  // set by the derived window
    V_ButtonGroup* extraGroup = nullptr;    // set by the derived window, may stay null
    V_PlanView* planView = nullptr;  // the edit pane's
    V_EditPane* editPane = nullptr;  // owned
    V_EditPartPane* hideToolsHost = nullptr;  // owned
    V_EditPartPane* toolPaletteHost = nullptr;  // owned
    V_EditPartPane* colorBar = nullptr;  // owned
    V_EditPartPane* texturePopup = nullptr;  // owned
    V_EditPartPane* textureBar = nullptr;  // owned
    V_EditPartPane* textureGalleryBar = nullptr;  // owned
    V_EditPartPane* framePane = nullptr;  // owned
    V_EditRulerPane* hRuler = nullptr;  // owned
    V_EditRulerPane* vRuler = nullptr;  // owned
    V_RadioGroup* toolGroup = nullptr;  // set by the derived window
    V_TypedArray<V_RulerMark*>* rulerMarks = nullptr;
    int16_t zoomMode = 0;
    int16_t currentTool = 0;
    int16_t toolGroupParam = 0;
    // Whether rulerMarks (and its records) is the window's to free.
    int16_t ownsRulerMarks = 0;

protected:
    ~V_EditWindow() override = default;
    // The document (delegate) when it is another controller.
    [[nodiscard]] V_Controller* Document() const { return ForwardTarget(); }

private:
    [[nodiscard]] V_Object* AskDocument(int32_t id);
    void BindSharedParts();
    void AddPanesToWindow();
    void RedrawAfterZoom();
    void FillPointerRecord(V_EditDragRecord& record, Fixed h, Fixed v, int32_t angle);
    void ShowViewRecord(V_EditDragRecord record);
    // The maker's part, initialised and bound; none without a maker (or its part).
    [[nodiscard]] V_EditPartPane* MakePart(V_EditPartPane* (*maker)(V_EditWindow*), int32_t initFlags,
                                           int32_t layoutCode);
    void FreeRulerMarks();
};

// The unit kind and prefix power a units choice of the preferences (0..12) stands for.
struct V_UnitChoice {
    int32_t kind;
    int32_t prefix;
};
[[nodiscard]] V_UnitChoice UnitForChoice(int32_t choice);
