// V_SurfaceEditPane: the canvas of the Surface Editor. It shows one face of an object flat,
// seen from the inside (plan view kind 7, x mirrored) or the outside (kind 8), with the
// features of the shown side and of both sides; keeps the selection of features and a
// selected state of the face itself; and carries out the view, Arrange, colour, texture,
// fill, lock and hide, side, clipboard and undo commands on the selected features. Every
// change to features is one undoable step of the surface domain (kUndoSurfaces).
//
// Lists. The edit pane's selection and drag lists hold object references; here they hold
// features. The references go in and out only through FeatureRef and RefFeature below and
// the helpers of the class, and nothing in the edit pane looks through them (the window
// answers the selection flags itself). The selection list is the window's (SetSelectionList);
// the most recently added feature is element 0. The drag list is the pane's own and is
// filled at each press.
//
// Sides are the indexes the scene keeps (kSideInside, kSideBoth, kSideOutside of
// scene/object3d.h), passed unchanged: the inside view (kViewSurfaceInside) shows side 0,
// the outside view (kViewSurfaceOutside) side 2. A feature shows in a view when its side is
// 1 or the view's side (GetViewSide).
//
// The drag hooks (MapTrackPoints, DrawToolFeedback, CommitDrag, GetMouseWorldPoint) live in
// surface_canvas.cpp; the clipboard (ClipCommand, SerializeSelection, PlacePasted,
// PlaceDuplicates, the gallery drop) in surface_clipboard.cpp; the rest in surface_pane.cpp.
#pragma once

#include <cstdint>

#include "document/edit_pane.h"
#include "framework/colour.h"
#include "framework/v_array.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/vector3.h"

class V_GardenFeature;
class V_GardenSurface;
class V_Object3D;
class V_Controller;
class V_Stream;
class V_Texture;
class V_Transform;
class V_UndoGroup;

// The pane's commands beside the edit pane's.
inline constexpr int32_t kCmdViewInside = 0x56494E53;    // 'VINS'
inline constexpr int32_t kCmdViewOutside = 0x564F5554;   // 'VOUT'
inline constexpr int32_t kCmdViewBoth = 0x424F5448;      // 'BOTH'
inline constexpr int32_t kCmdViewOpposite = 0x564F5050;  // 'VOPP'
inline constexpr int32_t kCmdReturn = 0x56524742;        // 'VRGB'
inline constexpr int32_t kCmdMoveForward = 0x50504F50;   // 'PPOP'
inline constexpr int32_t kCmdMoveToFront = 0x50465254;   // 'PFRT'
inline constexpr int32_t kCmdMoveBackward = 0x50505553;  // 'PPUS'
inline constexpr int32_t kCmdMoveToBack = 0x5042414B;    // 'PBAK'

// The type word of a features clip.
inline constexpr uint32_t kFeatureClipType = 0x46454154;  // 'FEAT'

// Tools the canvas knows by number.
inline constexpr int32_t kSurfToolSelect = 56;
inline constexpr int32_t kSurfToolHide = 57;
inline constexpr int32_t kSurfToolPoints = 63;
inline constexpr int32_t kSurfToolRotate = 73;
inline constexpr int32_t kSurfToolLighting = 74;
inline constexpr int32_t kSurfToolPickColour = 101;
inline constexpr int32_t kSurfToolTumble = 106;
inline constexpr int32_t kSurfToolLock = 138;
inline constexpr int32_t kSurfToolResize = 140;

// The help text of every point of the canvas (with its trailing blank).
inline constexpr const char* kSurfaceEditorHelp = "The Surface Editor allows you to edit features on the object surface. ";

// A feature carried in the edit pane's lists, and back.
[[nodiscard]] inline V_Object3D* FeatureRef(V_GardenFeature* feature) { return reinterpret_cast<V_Object3D*>(feature); }
[[nodiscard]] inline V_GardenFeature* RefFeature(V_Object3D* item) { return reinterpret_cast<V_GardenFeature*>(item); }

// What the canvas asks of the window holding it: the side shown, the view side it sets and
// the document. The Surface Editor window answers; the canvas never needs its class.
class V_SurfaceCanvasHost {
public:
    [[nodiscard]] virtual int32_t GetSide() const = 0;
    virtual void SetViewSide(int32_t newSide) = 0;
    [[nodiscard]] virtual V_Controller* GetDocument() const = 0;

protected:
    ~V_SurfaceCanvasHost() = default;
};

class V_SurfaceEditPane : public V_EditPane {
public:
    // No selection list; the edit pane's Init; no duplicate source; the face selected.
    void Init(int32_t flags) override;
    // Frees the editor outlines of the face and its features, then the edit pane's.
    void Destroy() override;
    // The window's placement; the first one (reason 1) centres the face's outline bounds.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // The view and Arrange commands (1 when handled); nothing (0) while a drag is under
    // way; the rest is the edit pane's.
    int32_t DoCommand(int32_t code, int32_t modifiers) override;
    // The face's edit bounds (left and right mirrored in the inside view) over the
    // edit pane's rectangle.
    void GetContentRect(plat::Rect& out) override;
    // A gallery entry dropped on the canvas: copied into the clipboard stream and pasted
    // at the drop point, moved onto the face where it fits; a door or a gate stands on the
    // face's bottom edge below the drop point. A failure beeps.
    [[nodiscard]] int32_t AcceptsDrop(V_Pane* source) override;
    void Drop(int32_t x, int32_t y, V_Pane* source) override;
    // kSurfaceEditorHelp while no drag is under way.
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    [[nodiscard]] const char* HelpText() const;
    // The face's outline is projected again, then the edit pane's.
    void InvalidateGeometry() override;
    // The face and its features (codes 10 and 11 without handles), then the guide lines.
    void DrawGuideLines(int32_t code) override;
    // The press-rule tools (57, 63, 74, 101, 106) take the select tool's path.
    [[nodiscard]] int32_t ToolRoute(int32_t tool) const override;

    // ---- The edit pane's hooks ----------------------------------------------------------------
    // The Texture Bar's texture (by its file id) onto the selection.
    void ApplyTexture(V_Texture* texture) override { SetTexture(texture); }
    // 1 when the face is selected or exactly one feature is.
    [[nodiscard]] int32_t HasSingleSelection() override;
    // The press of a tool: hit tests and selection; answers the drag kind.
    [[nodiscard]] int32_t PressHook(int32_t x, int32_t y, int32_t modifiers) override;
    [[nodiscard]] int32_t DrawDragOutline(int32_t modifiers) override { return DrawToolFeedback(modifiers); }
    // The inverting feedback of the drag by tool; the last feature's answer.
    [[nodiscard]] int32_t DrawToolFeedback(int32_t modifiers);
    // The undoable edit of the drag by tool; the drag list is emptied.
    void CommitDrag(int32_t modifiers) override;
    // 'COPY', 'CUTT', 'CLER', 'PAST', 'DUPL', 'UNDO'; a negative answer makes the pane beep.
    [[nodiscard]] int32_t ClipCommand(int32_t code, int32_t modifiers) override;
    void SelectAll(int32_t select) override;
    void SelectRect(const plat::Rect& rect, int32_t modifiers) override;
    void SetColor(const RGB48& colour) override;
    void SetOpacity(int32_t word) override { SetFillMode(word); }
    void SetSides(int32_t count, int32_t flag) override;
    void ResetTransform(int32_t tool) override;
    void SetSelectionState(int32_t bits, int32_t modifiers, int32_t on) override { SetLockOrHide(bits, modifiers, on); }
    // The middle of the dragged features' plan bounds, in view axes.
    [[nodiscard]] V_Vector3 GetMouseWorldPoint() override;

    // ---- Its own operations -------------------------------------------------------------------
    // The face edited: the object becomes its owner, the editor outlines are made for the
    // pane's plan view, which is set for the outside.
    void SetSurface(V_GardenSurface* newSurface);
    [[nodiscard]] V_GardenSurface* GetSurface() const { return surface; }
    [[nodiscard]] V_Object3D* GetObject() const { return object; }
    // The window's feature selection (not owned).
    void SetSelectionList(V_TypedArray<V_Object3D*>* list) { selection = list; }
    // The feature (Shift toggles it) becomes the selection; null empties it (not with
    // Shift). Clears the duplicate source; a selected face is deselected while features are.
    void SelectFeature(V_GardenFeature* feature, int32_t count, int32_t modifiers);
    // A feature or null: the handles of it or of every selected feature.
    void DrawSelectionHandles(V_GardenFeature* feature);
    // The window's side (0 inside, 1 both, 2 outside): new, pasted and recoloured features.
    [[nodiscard]] int32_t GetPaintSide() const;
    // The side the view shows: 0 for kind 7, 2 for kind 8.
    [[nodiscard]] int32_t GetViewSide() const;
    [[nodiscard]] int32_t GetViewKind() const;
    // t from the side buttons (97 → 2, 98 → 1, 99 → 0) as seen from the view.
    void SetFeatureSide(int32_t side);
    // Action 33 by `amount` places over the selection (±32000: the ends of the list).
    void MoveFeatures(int32_t amount);
    void SetTexture(V_Texture* texture);
    void SetFillMode(int32_t word);
    // The round features of the selection get `count` points (action 47).
    void SetSegments(int32_t count);
    // With `on`: action 15 (hide, bit 2), 41 (lock, bit 1) or with Ctrl 45 (mark) over the
    // selection. Without: the bits (Ctrl: the marks) cleared on every feature, unrecorded.
    void SetLockOrHide(int32_t bits, int32_t modifiers, int32_t on);
    // The Tumble Editor on the face's object.
    void OpenEditor();
    // The features clip's chunks of the selection (writing) or read into it (reading).
    [[nodiscard]] int32_t SerializeSelection(V_Stream& stream);
    // The features read (the selection) laid on the face in one undoable step at the last
    // pointer point.
    [[nodiscard]] int32_t PlacePasted();
    // The duplicates read (the selection) laid on the face; with a step each continues the
    // move from `previous` to the present source.
    [[nodiscard]] int32_t PlaceDuplicates(const V_Transform* step, V_GardenFeature* previous);
    // Mode 1: pointer points into the unscaled face plane; mode 0 back.
    void MapTrackPoints(int32_t mode, V_TypedArray<V_Point2>& points);

    // ---- The lists ---------------------------------------------------------------------------
    [[nodiscard]] int32_t SelectedCount() const { return selection != nullptr ? selection->Count() : 0; }
    [[nodiscard]] V_GardenFeature* SelectedFeature(int32_t index) const
    {
        return selection != nullptr ? RefFeature(selection->Item(index)) : nullptr;
    }
    [[nodiscard]] int32_t IsSelected(V_GardenFeature* feature) const
    {
        return selection != nullptr && selection->FindItem(FeatureRef(feature)) >= 0 ? 1 : 0;
    }
    [[nodiscard]] int32_t DragCount() const { return dragList != nullptr ? dragList->Count() : 0; }
    [[nodiscard]] V_GardenFeature* DraggedFeature(int32_t index) const
    {
        return dragList != nullptr ? RefFeature(dragList->Item(index)) : nullptr;
    }
    // Takes the feature out of the selection (its hit kind 0); 1 when it was in.
    int32_t Deselect(V_GardenFeature* feature);
    // Empties the selection, every hit kind 0, without drawing.
    void ClearSelection();
    [[nodiscard]] int32_t IsSurfaceSelected() const { return surfaceSelected; }
    void SetSurfaceSelected(int32_t flag);
    [[nodiscard]] V_SurfaceCanvasHost* Window() const;

    // Fields after the edit pane's.
    V_Object3D* object = nullptr;         // the face's owner; not owned
    V_GardenSurface* surface = nullptr;   // not owned; its editor outlines are the pane's
    V_GardenFeature* duplicateSource = nullptr;
    int32_t surfaceSelected = 0;
    int32_t laidOut = 0;                  // the first placement has centred the face
    V_Point2 lastPointer{};               // world units: where pastes land
    plat::Point lastPointerPixel{};
    int32_t dropping = 0;                 // a gallery drop's paste is under way

protected:
    ~V_SurfaceEditPane() override = default;

private:
    // One surface-domain step: `add` puts the action(s) in the group, then every feature of
    // `targets` (null: the selection), and the face when `withSurface`, is a target;
    // applied. False when nothing was recorded.
    template <class AddActions>
    bool RecordStep(const AddActions& add, bool withSurface, const V_TypedArray<V_Object3D*>* targets = nullptr);
    // A colour, texture or fill step on the selected features, and on the face when it is
    // selected (the document then hears the object changed); the model edit is raised.
    template <class AddActions>
    bool RecordPaintStep(const AddActions& add);
    void Raise(int32_t type, int32_t code);
    void Redraw();
    void TellDocumentObjectChanged();
    // Selected features of `side` leave the selection (last to first).
    void DeselectSide(int32_t side);
    // Turns the plan view to `kind`, mirroring the scroll position when it changes.
    void TurnView(int32_t kind);

    // ---- The face plane and the clipboard's steps (surface_canvas.cpp, surface_clipboard.cpp) ----
    // A point of the view's axes (as the base tracks the pointer) in the face's own
    // coordinates, where the features' outline edits work, and back.
    [[nodiscard]] V_Point2 ViewToFace(const V_Point2& seen) const;
    [[nodiscard]] V_Point2 FaceToView(const V_Point2& face) const;
    [[nodiscard]] int32_t CopyFeatures();
    [[nodiscard]] int32_t ClearFeatures();
    [[nodiscard]] int32_t PasteFeatures();
    [[nodiscard]] int32_t DuplicateFeatures();
    [[nodiscard]] int32_t UndoFeatures();
    // The selection emptied into a new list (null without memory); hit kinds 0.
    [[nodiscard]] V_TypedArray<V_Object3D*>* TakeFeatureSelection();
    // Features a failed paste read are on no face and owned by no one: freed.
    void DropUnplaced();
    // The saved selection back (hit kinds 8, handles drawn), or an empty one.
    void RestoreFeatureSelection(const V_TypedArray<V_Object3D*>* saved);
    // One step laying `features` (the selection's, taken out) on the face: moved by
    // `offset` (face units) when given, added to `side`; on the window's layer, selected.
    [[nodiscard]] int32_t AddPlaced(V_TypedArray<V_GardenFeature*>& features, int32_t side, const V_Point2* offset,
                                    const char* name);
    // The duplicate source while its feature is still on the face, else none.
    [[nodiscard]] V_GardenFeature* LiveDuplicateSource();
};
