// The edit pane's drag arithmetic, shared by the editor panes: the Shift constraints of a
// drag (15-degree steps for the rotate tool, a lock to horizontal, vertical or diagonal
// chosen once per drag for the others), the 5-degree snap of the rulers' angle readout,
// the scale factors of a scale drag, and the number-of-sides entry; and V_EditPane, the
// drawing and editing surface those panes derive from.
#pragma once

#include <cstdint>

#include "document/plan_view_pane.h"
#include "document/ruler_pane.h"
#include "document/ruler_scale.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "plat/geometry.h"
#include "plat/handles.h"

// Directions a Shift drag can lock to. Frozen: kept in the pane's drag state.
constexpr int32_t kDragLockNone = 0;
constexpr int32_t kDragLockHorizontal = 1;
constexpr int32_t kDragLockVertical = 2;
constexpr int32_t kDragLockDiagonal = 7;

// Tools whose Shift drags are not locked.
constexpr int32_t kToolRotate = 73;
constexpr int32_t kToolScale = 140;

// The lock a drag from the press to (press + (dx, dy)) takes: diagonal when the two
// distances differ by less than twice the smaller (integer halving), none while they
// are equal (and 0), else the axis of the larger.
[[nodiscard]] int32_t ChooseDragLock(int32_t dx, int32_t dy);
// The point moved onto the lock's line through the press: horizontal keeps the press's
// y, vertical its x, diagonal goes the smaller distance along both axes with their signs.
[[nodiscard]] plat::Point ApplyDragLock(plat::Point point, plat::Point press, int32_t lock);

// A rotate drag's direction (whole degrees 0..359) in steps of 15: 353..359 give 360.
[[nodiscard]] int32_t SnapRotateAngle(int32_t degrees);
// The rulers' readout of the rotate tool in steps of 5, wrapped below 360 (358 gives 0).
[[nodiscard]] int32_t SnapRulerAngle(int32_t degrees);

// The scale factors (16.16) of a point a against b about an origin e: per axis the ratio
// of the distances from e, 1.0 when either is 0; uniform takes the larger for both.
struct V_ScaleRatio {
    Fixed x = 0x10000;
    Fixed y = 0x10000;
};
[[nodiscard]] V_ScaleRatio RatioOfRects(plat::Point a, plat::Point b, plat::Point e, int32_t uniform);

// The number of sides typed into the sides dialog ("%i"), or `current` when the text
// holds no number; limited to 3..32 either way.
[[nodiscard]] int32_t SidesFromText(const char* text, int32_t current);

// ---- The edit pane ---------------------------------------------------------------------------


class V_Controller;
class V_Object;
class V_Object3D;
class V_PlanView;
class V_Preferences;
class V_Stream;
class V_Surface;
class V_Texture;

// What an edit pane asks of the window that owns it (the edit window implements it).
class V_EditPaneOwner {
public:
    // Places the pane (layout code 4).
    virtual void LayoutChild(plat::Rect& rect, int32_t code, int32_t id) = 0;
    // Moves the pane's scroll position to what the rulers give.
    virtual void SyncRulersToPane() = 0;
    virtual void RedrawRulers() = 0;
    // Space and key 202 step the tool radio group (request 2).
    virtual void StepRadioGroup(int32_t request) = 0;
    // The colour button's colour.
    [[nodiscard]] virtual RGB48 GetCurrentColor() = 0;
    // Raises a notification of the window (new layer: 3, 1003; delete layer: 4, 1003).
    virtual void RaiseNotification(int32_t type, int32_t code) = 0;
    // The key notification (type 1011) with one key: "]" zooms in, "\\" out.
    virtual void KeyNotification(char key) = 0;
    // Opens or brings forward the view of `kind` on the object (66: the lighting editor;
    // 63: the Surface Editor on `surface`, one of the object's faces).
    virtual void FindOrOpenView(V_Object3D* object, V_Surface* surface, const int32_t position[3], int32_t kind) = 0;
    [[nodiscard]] virtual V_Preferences* GetOwnerPreferences() = 0;
    // The preferences dialog at a page; the hook runs it (nothing while none is installed).
    virtual void RunPreferences(int32_t page) = 0;
    virtual void SetColorBarColor(const RGB48& colour) = 0;
    // Whether the preferences dialog and the lighting editor are there to open: until they
    // are, the pane leaves 'DEFL' and 'ELIT' untaken.
    [[nodiscard]] virtual int32_t HasPreferencesDialog() { return 0; }
    [[nodiscard]] virtual int32_t HasLightingEditor() { return 0; }
    // The palette's current tool.
    [[nodiscard]] virtual int32_t GetCurrentTool() = 0;
    // Shows the pointer on the rulers and readouts; answers its world position.
    [[nodiscard]] virtual V_Vector3 TrackPointer(plat::Point pixel, int32_t modifiers) = 0;
    virtual void ClearInfo() = 0;
    // The zoom tools: the window's zoom (rulers and pane together). Without a window that
    // does it, the pane zooms alone.
    virtual void SetWindowZoom(double zoom) { (void)zoom; }
    [[nodiscard]] virtual double GetWindowZoom() { return 0.0; }
    // A readout set for the info bar (count, indices). Nothing without an info bar.
    virtual void ShowReadouts(int32_t count, const int32_t* fields)
    {
        (void)count;
        (void)fields;
    }
    // The window's kind (62 a Design window: its readouts add the depth pair).
    [[nodiscard]] virtual int32_t GetWindowKind() { return 0; }
    // The window's plan view, whose kind and index the pane takes when attached.
    [[nodiscard]] virtual V_PlanView* GetOwnerPlanView() { return nullptr; }

protected:
    ~V_EditPaneOwner() = default;
};

// Drag states.
constexpr int16_t kDragIdle = 0;
constexpr int16_t kDragPressed = 1;
constexpr int16_t kDragRubberBand = 2;
constexpr int16_t kDragMoving = 3;

// Display flags.
constexpr uint8_t kShowGridLines = 1;
constexpr uint8_t kShowMarkerLines = 2;
constexpr uint8_t kShowMainHandleLines = 4;

// Selection attribute bits (GetSelectionFlags).
constexpr int32_t kSelPlainPrism = 0x1;
constexpr int32_t kSelCone = 0x2;
constexpr int32_t kSelSwept = 0x4;
constexpr int32_t kSelNoColour = 0x10;
constexpr int32_t kSelTexture = 0x20;
constexpr int32_t kSelColour = 0x40;
constexpr int32_t kSelRotated = 0x100;
constexpr int32_t kSelScaled = 0x200;
constexpr int32_t kSelEndOffsets = 0x400;
constexpr int32_t kSelOneRing = 0x1000;
constexpr int32_t kSelTwoRings = 0x2000;
constexpr int32_t kSelSwept2 = 0x4000;
constexpr int32_t kSelRound = 0x8000;
constexpr int32_t kSelGroup = 0x10000;
constexpr int32_t kSelSeveral = 0x20000;

// How a tool's mouse events travel through the drag machine (ToolRoute bits). A tool
// with no bits gets nothing from the pane's mouse handlers.
constexpr int32_t kRoutePress = 1;          // the press starts the select tool's drag
constexpr int32_t kRouteTrack = 2;          // its moves and release run that drag
constexpr int32_t kRouteRubberBand = 4;     // a drag from empty space selects by rectangle
constexpr int32_t kRouteRotateScale = 8;    // the rotate and resize tracker
constexpr int32_t kRouteSurfaceRelease = 16;  // the release presses again and opens an editor

// Tools the pane knows by id.
constexpr int32_t kToolSelect = 56;
constexpr int32_t kToolPolygon = 53;
constexpr int32_t kToolSkew = 139;

// The drawing and editing surface of the two-dimensional editors. The base edits
// nothing: its hooks do nothing or answer neutrally, so a bare pane shows and zooms.
class V_EditPane : public V_PlanViewPane {
public:
    void Init(int32_t flags) override;
    void Destroy() override;
    // displayFlags (1 byte), lineColor (6 bytes), then the root protocol.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    int32_t KeyDown(int32_t key, int32_t flags) override;
    int32_t DoCommand(int32_t code, int32_t modifiers) override;
    void SetZoom(double magnification) override;

    virtual void AttachWindow(V_EditPaneOwner* owner);
    // Makes the window the owner of a part the pane keeps (a button group or a layer);
    // other objects are left alone.
    void SetPartOwner(V_Object* part, V_Controller* window);
    virtual void DrawGuideLines(int32_t code);

    // ---- Hooks (the derived panes' work) ----
    virtual void TrackDrag(int32_t x, int32_t y, int32_t modifiers, int32_t mode);
    virtual void Hook38(int32_t value);
    // Gives the selection the texture chosen on the texture bar (null: none).
    virtual void ApplyTexture(V_Texture* texture);
    [[nodiscard]] virtual int32_t HasSingleSelection();
    virtual void ShowProperties();
    [[nodiscard]] virtual int32_t PressHook(int32_t x, int32_t y, int32_t modifiers);
    [[nodiscard]] virtual int32_t DrawDragOutline(int32_t modifiers);
    virtual void CommitDrag(int32_t modifiers);
    [[nodiscard]] virtual int32_t ClipCommand(int32_t code, int32_t modifiers);
    [[nodiscard]] virtual int32_t Hook46(int32_t a, int32_t b, int32_t c);
    virtual void CreateFromTrack(int32_t x, int32_t y, int32_t modifiers);
    virtual void Group(int32_t group);
    virtual void SelectAll(int32_t select);
    virtual void SelectRect(const plat::Rect& rect, int32_t modifiers);
    virtual void SetColor(const RGB48& colour);
    virtual void SetOpacity(int32_t opacity);
    virtual void SetSides(int32_t count, int32_t flag);
    virtual void DragScrollHook(int32_t x, int32_t y, int32_t a, int32_t b);
    virtual void CancelDrag();
    [[nodiscard]] virtual int32_t Hook56(int32_t value);
    virtual void ResetTransform(int32_t tool);
    virtual void SetSelectionState(int32_t kind, int32_t modifiers, int32_t on);
    [[nodiscard]] virtual int32_t LayerChanged(void* layer, int32_t op);
    [[nodiscard]] virtual V_Vector3 GetMouseWorldPoint();

    // ---- Settings from the window ----
    void SetTicks(V_RulerMarkArray* h, V_RulerMarkArray* v);
    void SetMarks(V_TypedArray<V_RulerMarkHandle*>* h, V_RulerMarkHandle* hMain,
                  V_TypedArray<V_RulerMarkHandle*>* v, V_RulerMarkHandle* vMain);
    void SetDisplayFlags(uint8_t flags) { displayFlags = flags; }
    void SetReadoutMode(uint8_t mode) { readoutMode = mode; }
    void SetLineColor(const RGB48& c) { lineColor = c; }
    void SetMarkColor(const RGB48& c) { markColor = c; }

    [[nodiscard]] int32_t GetSelectionFlags() const;
    [[nodiscard]] int32_t HasSelection() const;
    // Formats 11 (JPEG, through its writer hook) and 12 (BMP): the pane drawn into an
    // 8-bit offscreen of the export rectangle and written; the writer's or offscreen's
    // error, 0 when written; -1 and nothing written for any other format, or JPEG
    // without its writer.
    [[nodiscard]] int32_t ExportPicture(V_Stream* stream, int32_t format);
    // A ruler's guide line at `position`: axis 1 full height, else full width; mode 1
    // flips the marquee phase first, modes 0, 2, 3, 4 use the dotted pen, above 4 nothing.
    void DrawGuideLine(int32_t position, int32_t axis, int32_t mode);
    void DrawGrid();
    void DrawPendingPolyline();
    // Gives planView the visible pixel rectangle, the world it shows, the pixel origin,
    // the zoom and the depth code (the derived panes project through it).
    void SetPlanViewFrame();
    [[nodiscard]] V_EditPaneOwner* GetOwner() const { return owner; }

    // ---- Mouse tracking and drags ----
    // The route bits of a tool. The base routes the select and lock tools (press, moves,
    // release, rubber band), 186 (press), the observer tools 10 and 11 (moves, release),
    // rotate and resize (their tracker) and the surface tool (release); a derived pane
    // adds its own tools and asks the base for the rest.
    [[nodiscard]] virtual int32_t ToolRoute(int32_t tool) const;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    // Shift locks and the rotate tool's 15-degree steps; the rulers' answer.
    virtual V_Vector3 ConstrainPoint(plat::Point& point, int32_t modifiers);
    // Phases: 1 press, 2 move, 3 release, 4 pointer outside the pane.
    void TrackEvent(int32_t x, int32_t y, int32_t modifiers, int32_t phase);
    void RotateScaleDrag(int32_t x, int32_t y, int32_t modifiers, int32_t phase);
    // Modes: 0 moved, 1 still, 2 begins, 3 around a scroll, 4 ends.
    void DragSelection(int32_t x, int32_t y, int32_t modifiers, int32_t mode);
    void DrawToolFeedback(int32_t mode);
    // The XOR glyph of a drag (SRCINVERT): centred on pressPoint for the rotate tool, on
    // markerPoint for the scale tool, at lastDrawnPoint - (5, 5) for the others. Drawing
    // it twice erases it. The pane must be focused.
    void DrawReferenceMarker();
    // A click with Ctrl: the reference marker (dragFlags 1) moves to the pixel.
    void MoveReferenceMarker(plat::Point pixel);
    void ResetDrag(int32_t mode);
    void AddTrackPoint(V_Point2 world, plat::Point pixel, int32_t mode);
    void CancelTracking();
    // The zoom tools' release: the window's zoom doubled (in) or halved, (5, 1011) raised,
    // the drag reset. ZoomDrag fits a dragged rectangle (only when a drag was started).
    void ZoomStep(int32_t in);
    void ZoomDrag();
    // The info bar's readout set: mode 1 the pointer alone, mode 2 a drag of the tool.
    void ChooseReadouts(int32_t mode);
    // Tracking points by role.
    static constexpr int32_t kPressPoint = 0;
    static constexpr int32_t kCurrentPoint = 1;
    static constexpr int32_t kLastDrawnPoint = 2;
    static constexpr int32_t kMarkerPoint = 3;
    static constexpr int32_t kLastMousePoint = 5;

    // Fields after V_PlanViewPane's.
    V_PlanView* planView = nullptr;  // owned, made at Init
    V_TypedArray<V_Object3D*>* selection = nullptr;
    V_TypedArray<V_Object3D*>* dragList = nullptr;
    void* auxList = nullptr;
    V_TypedArray<plat::Point>* trackPixels = nullptr;
    V_TypedArray<V_Point2>* trackWorld = nullptr;
    V_RulerMarkArray* hTicks = nullptr;
    V_RulerMarkArray* vTicks = nullptr;
    V_TypedArray<V_RulerMarkHandle*>* hMarks = nullptr;
    V_TypedArray<V_RulerMarkHandle*>* vMarks = nullptr;
    V_RulerMarkHandle* hMainHandle = nullptr;
    V_RulerMarkHandle* vMainHandle = nullptr;
    V_EditPaneOwner* owner = nullptr;
    V_Vector3 dragStart{};
    V_Vector3 dragSecond{};
    Fixed scaleShown[2] = {0x10000, 0x10000};
    Fixed scaleNow[2] = {0x10000, 0x10000};
    Fixed angle = 0;
    Fixed angleShown = 0;
    Fixed angleExtra = 0;
    int32_t tool = kToolSelect;
    int32_t pressMode = 0;
    int16_t dragState = kDragIdle;
    int16_t dragAlways = 0;
    int32_t modifiers = 0;
    int32_t outlineModifiers = 0;
    int32_t pressTick = -1;
    uint8_t axisLock = 0;
    RGB48 lineColor{};
    RGB48 markColor{};
    uint8_t displayFlags = kShowGridLines;
    uint8_t dragFlags = 0;
    uint8_t readoutMode = 0;

protected:
    ~V_EditPane() override = default;
    // The dialogs, separate so that a pane under test answers them itself. AskColor: 1
    // with `colour` changed when confirmed. AskText: 1 with `text` on OK.
    [[nodiscard]] virtual int32_t AskColor(const char* title, RGB48& colour);
    [[nodiscard]] virtual int32_t AskText(const char* title, const char* prompt, char* text, int32_t capacity);
    [[nodiscard]] virtual int32_t DepthCode() const;

private:
    void DrawOutline(int32_t dotted, int32_t mods);
    void DrawPersistentMarker();
    static void DrawGlyphInverted(plat::HDC dc, plat::Point at, const uint16_t* glyph);
    void ScrollDuringDrag(int32_t x, int32_t y, bool selectionDrag);
    void CommandColourDialog();
    void CommandSides(int32_t modifiers);
    void CommandDefaults();
};
