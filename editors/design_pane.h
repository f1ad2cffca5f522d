// V_DesignPane: the edit pane of a Design window. It draws the plan outlines of the
// world's objects, selects the top-level object under a click, moves the selection by a
// drag (an XOR outline follows the pointer; the release records one undoable move) and
// answers 'UNDO'. The other tools and the operations on the selection that the window
// hands it (shape styles, ruler ranges, colour and texture) are not carried out yet: they
// answer 0 and change nothing, so a window already calls them where it will.
//
// The pane's plan-view record (the edit pane's own) takes its view kind and index from the
// window: the index is the Design window's number, the slot each object keeps its outline
// in for this view. The pane keeps a selection list of its own. The world and the document
// come from the window (SetWorld); without a world the pane draws only its background and
// grid.
//
// Every edit goes out as notification (6, 1002) through the owner window's
// RaiseNotification, which reaches the document and through it every view.
#pragma once

#include <cstdint>

#include "document/edit_pane.h"
#include "document/edit_window.h"

class V_Controller;
class V_GardenObject;
class V_PlanView;

class V_DesignPane : public V_EditPane {
public:
    // The edit pane's Init (its plan-view record: Top, index 0), then the selection list.
    void Init(int32_t flags) override;
    // Takes the view's outlines out of the world and frees the list; then the edit pane's.
    void Destroy() override;
    // The edit pane's guide lines, then the outlines and the selection look over the grid.
    // Drawn here, inside the pane's update before the rulers are redrawn: the rulers take
    // the current port when they draw. Code 11 draws no outlines; code 10 (printing) draws
    // the outlines alone, at the zoom that fits the on-screen extent to the page, and
    // leaves them to be projected again for the screen.
    void DrawGuideLines(int32_t code) override;
    // The zoom changed: the outlines of this view are projected again before their next use.
    void InvalidateGeometry() override;

    // A press on an object selects the top-level object it belongs to (a locked or hidden
    // one is not taken) and makes it the drag list; elsewhere the selection is emptied and
    // the press becomes a rubber band, which selects nothing.
    [[nodiscard]] int32_t PressHook(int32_t x, int32_t y, int32_t modifiers) override;
    // The drag list's outlines moved from the press to the point drawn last (inverting).
    [[nodiscard]] int32_t DrawDragOutline(int32_t modifiers) override;
    // One undo group of domain 1 with a code-1 move of the drag list by the drag's world
    // offset, applied; then the pane redrawn and (6, 1002) raised. A drag that did not move
    // records nothing.
    void CommitDrag(int32_t modifiers) override;
    // 'UNDO': the current group reversed, (6, 1002); applied, (6, 1002). -1 (the pane
    // beeps) when there is nothing to undo; every other clipboard command is ignored (0).
    [[nodiscard]] int32_t ClipCommand(int32_t code, int32_t modifiers) override;
    // 1 when one object is selected.
    [[nodiscard]] int32_t HasSingleSelection() override;
    // 'VTOP', 'VBOT', 'VFRN', 'VBAK', 'VRIT', 'VLFT' turn the window to that side, 'VOPP' to
    // the opposite one (1). Refused (0) while a drag is going; the rest is the edit pane's.
    [[nodiscard]] int32_t DoCommand(int32_t code, int32_t modifiers) override;

    // The world root whose tree the pane shows and the document its undo groups note.
    // Outlines of this view are made in the new world (and dropped from the old one).
    void SetWorld(V_GardenObject* root, V_Controller* document);
    // The look (view kinds 1 to 6) and the outline slot (the window number) of the view.
    // Outlines kept under the old index are dropped.
    void SetView(int16_t viewKind, int32_t viewIndex);
    [[nodiscard]] V_GardenObject* GetWorld() const { return world; }
    // Empties the selection (objects about to leave the world must not stay in it).
    void ClearSelection();

    // ---- What the window asks of it ----------------------------------------------------------
    // The centre of the drag list's world bounds in view axes (h, v, depth); the zoom
    // anchor and depth 0 when the list is empty.
    [[nodiscard]] V_Vector3 GetMouseWorldPoint() override;
    // The reference point in view axes: the view centres on its h and v.
    virtual void SetReferencePoint(const V_Vector3& point);
    [[nodiscard]] const V_Vector3& GetReferencePoint() const { return referencePoint; }
    // The object-defaults section's view point, kept for the tools.
    void SetStoredViewPoint(const V_Vector3& point) { storedViewPoint = point; }
    [[nodiscard]] const V_Vector3& GetStoredViewPoint() const { return storedViewPoint; }
    // Redraws: the whole picture (Refresh), one object, the objects of some features, the
    // fill of one object or of the selection (null), the observer glyph.
    virtual void Refresh();
    virtual void DrawObject(V_Object3D* object);
    virtual void RedrawObjects(void* features);
    virtual void FillSelection(V_Object3D* object, int32_t flag);
    virtual void RedrawObserver();
    // Fits the picture to the window again (the world or the view changed).
    virtual void RecomputeContent();
    // The object (null: none) becomes the selection; mode is the selection mode.
    virtual void Select(V_Object3D* object, int32_t mode);
    // The view centres on the object's middle.
    virtual void CenterOnObject(V_Object3D* object);
    // Not carried out yet: 0.
    [[nodiscard]] virtual int32_t SetShapeStyle(int32_t kind, int32_t variant);
    [[nodiscard]] virtual int32_t ApplyRulerRange(int32_t axis);

protected:
    ~V_DesignPane() override = default;

private:
    // Points the plan-view record at the pane's present zoom, scroll and size.
    void FrameView();
    // Projects every stale outline of this view, so hit tests see the present zoom.
    void ProjectOutlines();
    void Raise(int32_t type, int32_t code);
    // Scrolls so that the world point (view axes) lies at the pane's middle.
    void CentreView(V_Point2 w);

    V_GardenObject* world = nullptr;
    V_Controller* document = nullptr;
    V_Vector3 referencePoint{};
    V_Vector3 storedViewPoint{};
};
