// V_DesignPane: the edit pane of a Design window. It draws the plan outlines of the
// world's objects, keeps the selection (one room at a time; the trace layers' objects join
// any selection), moves the selection by a drag into whatever shape it is dropped on,
// hides, shows, locks and unlocks with its tools, each change one undoable step, and
// carries out Cut, Copy, Paste, Delete, Duplicate, Undo and gallery drops through the
// program's clipboard stream (design_clipboard.cpp), and the operations on the selection
// that its commands and its window hand it (shape style, sides and levels, colour, fill,
// texture, ruler range, resets, lock and hide, group and ungroup, layer changes;
// design_operations.cpp).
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
#include <vector>

#include "document/edit_pane.h"
#include "document/edit_window.h"
#include "views/design_observer.h"

class V_Controller;
class V_GardenObject;
class V_PlanView;
class V_Surface;
class V_Texture;
class V_Transform;
class V_UndoGroup;

// What the status line says over a group a surface tool was refused on: the Surface tool's
// text, and the Tumble and Lighting tools'.
inline constexpr const char* kGroupFaceHelp =
    "This is a group: choose Design > Ungroup, then click the face again. The Walk View's surface "
    "mode opens a face of a group as it stands.";
inline constexpr const char* kGroupEditorHelp =
    "This is a group, which no editor opens: choose Design > Ungroup, then click the object again.";

class V_DesignPane : public V_EditPane {
public:
    // The edit pane's Init (its plan-view record: Top, index 0), then the selection list.
    void Init(int32_t flags) override;
    // Takes the view's outlines out of the world and frees the list; then the edit pane's.
    void Destroy() override;
    // Printing (code 10 into a print port): the whole garden on the page (PrintPlan). Any
    // other drawing is the edit pane's.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The edit pane's guide lines, then the outlines and the selection look over the grid.
    // Drawn here, inside the pane's update before the rulers are redrawn: the rulers take
    // the current port when they draw. Code 11 draws no outlines.
    void DrawGuideLines(int32_t code) override;
    // The zoom changed: the outlines of this view are projected again before their next use.
    void InvalidateGeometry() override;
    // The scroll range: the box of every object of the world and the traces, in this view's
    // axes (world units, y up), so the bars reach each of them whatever the pane shows.
    void GetWorldRect(plat::Rect& out) override;
    // The plan pane's limits over the content kept so far and wherever the objects lie now.
    void ComputeScrollLimits() override;

    // The select tool's drag machine also runs the hide (57, with its rubber band), points
    // (63), connect (67), colour pick (101) and axis (139) tools; the lighting (74) and
    // tumble (106) tools press on release, as the surface tool does.
    [[nodiscard]] int32_t ToolRoute(int32_t tool) const override;
    // The right button: a click of the current tool, then Object Properties for what it
    // selected. Other presses are the edit pane's; the connect tool then starts looking for
    // a face at the press point at once.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    // A press: a selected object hit first (Shift takes it out of the selection), else the
    // object under the point (the lock tool with Ctrl finds only locked ones) becomes the
    // selection, or joins it with Shift. The drag list is then the selection (a move) or
    // the hit object. 128 when the rooms rule refuses the object; 0 when nothing is hit.
    [[nodiscard]] int32_t PressHook(int32_t x, int32_t y, int32_t modifiers) override;
    // The drag list's outlines moved from the press to the point drawn last (inverting);
    // the hide and lock tools draw them in place. 0 for tools that commit nothing.
    [[nodiscard]] int32_t DrawDragOutline(int32_t modifiers) override;
    // One undo group of domain 1 by tool, applied, then the pane redrawn and (6, 1002)
    // raised (5 for hiding and locking). The select tool moves the drag list by the drag's
    // world offset (code 1), first into the shape under the release point (code 23) when
    // that is not the room it left; trace objects keep their owner. Hide 15 (Ctrl: show
    // 45) and lock 41 (Ctrl: unlock 42) take the objects out of the selection. The resize
    // tool scales them (30). A drag that did not move records nothing.
    void CommitDrag(int32_t modifiers) override;
    // Select All (1) selects every child of the world and trace roots that is neither
    // locked nor hidden; anything else empties the selection.
    void SelectAll(int32_t select) override;
    // The rubber band: the objects of both roots inside the rectangle, selected one by one
    // with the select tool, hidden or locked at once with the hide and lock tools.
    void SelectRect(const plat::Rect& rect, int32_t modifiers) override;
    // Object Properties for the one selected object (gOpenObjectPropertiesHook); nothing
    // unless exactly one is selected.
    void ShowProperties() override;
    // The clipboard commands, through the program's clipboard stream (gClipboardStream):
    // 'COPY' CopySelection; 'CUTT' CopySelection, then ClearSelected when the copy did not
    // fail; 'PAST' PasteClip; 'DUPL' Duplicate; 'CLER' (the Delete key) ClearSelected;
    // 'UNDO' UndoLast. 0 on success, -1 with nothing to act on (the pane beeps), or the
    // failing step's result; other codes 0.
    [[nodiscard]] int32_t ClipCommand(int32_t code, int32_t modifiers) override;
    // The stream emptied and an objects clip begun (type word 'PRSM'), then
    // SerializeSelection; 1 (the type word alone) for an empty selection.
    [[nodiscard]] int32_t CopySelection();
    // Writing: the selection as the objects clip's chunks; 1 when nothing is selected.
    // Reading (the stream past its type word): the clip's objects, each read whole,
    // given inches when they carry no units, converted to the world's units and appended
    // to the selection, not yet in the world; unknown chunks and objects that fail to read
    // are passed over. 1 when no object was read. The document's textures are bound for
    // the pass either way.
    [[nodiscard]] int32_t SerializeSelection(V_Stream& stream);
    // Paste: when the window allows new objects in its layer, the selection is put aside
    // and the clip read; the objects read are placed (PlacePasted) and (6, 1014) raised.
    // With none, the old selection comes back and -1 is answered. A non-empty caption
    // names the plant the pasted objects are linked to (gAttachPlantLinkHook), for this
    // paste alone.
    [[nodiscard]] int32_t PasteClip(const char* caption);
    // Duplicate: Copy, then the clip read back and placed (PlaceDuplicates). When the
    // source of the last Duplicate is still in the world, each copy repeats the step from
    // it to the present source; otherwise the copies move by the rulers' origin point.
    // (6, 1014) and (6, 1008); the present source becomes the last. -1 with nothing
    // selected; a failed read brings the selection back.
    [[nodiscard]] int32_t Duplicate(int32_t modifiers);
    // The objects read (the selection) added to the world in one undoable step (actions 1
    // and 4): the first lands on the last pointer point, snapped to the grid from the
    // rulers' origins, and the lowest point of the set on the floor of the object-defaults
    // box. They take the window's layer and become the selection; (6, 1033).
    [[nodiscard]] int32_t PlacePasted();
    // The copies read (the selection) added to the world in one undoable step: with a step
    // and the previous source, each copy is moved by the step in the previous source's
    // frame; without, by the rulers' origin point (action 1).
    [[nodiscard]] int32_t PlaceDuplicates(const V_Transform* step, V_Object3D* previous);
    // A pane that offers a V_DropSource: its entry is copied into the clipboard stream and
    // pasted at the drop point, linked to the plant named by the row's caption. A failed
    // copy or paste beeps and changes nothing in the garden.
    [[nodiscard]] int32_t AcceptsDrop(V_Pane* source) override;
    void Drop(int32_t x, int32_t y, V_Pane* source) override;
    // The current undo group, when it is a design step (domain 1), reversed and applied,
    // so a second call redoes it: its targets that came back (hit part 8) join the
    // selection and the others leave it; the drag list is emptied; (6, 1002) before,
    // (6, 1002) and (6, 1008) after. -1 (the pane beeps) with nothing of domain 1 to undo.
    [[nodiscard]] int32_t UndoLast();
    // Removes the selected objects from the world in one undoable step of domain 1 (action
    // 5; with Ctrl, mode 0, which hands their children up to their parents); the selection
    // and the drag list are emptied; (4, 1002) and (6, 1008). -1 with nothing selected.
    [[nodiscard]] int32_t ClearSelected(int32_t modifiers);
    // 1 when one object is selected.
    [[nodiscard]] int32_t HasSingleSelection() override;
    // 'VTOP', 'VBOT', 'VFRN', 'VBAK', 'VRIT', 'VLFT' turn the window to that side, 'VOPP' to
    // the opposite one; 'OBJP' opens Object Properties; 'LEVL' asks for the number of
    // levels (Ctrl: the stored one) and sets it; 'OCTR' makes the pane's centre the home
    // point's two in-plane coordinates; 'OCTO' centres the view on the home point;
    // 'EXTR', 'CONV' and 'ELLP' make the selected shapes prisms, cones or domes, 'DOBL' and
    // 'SNGL' give them two ends or one, 'FLIP' turns their ends over. Each answers 1, or 0
    // while a drag is going; the rest is the edit pane's.
    [[nodiscard]] int32_t DoCommand(int32_t code, int32_t modifiers) override;

    // The world root whose tree the pane shows and the document its undo groups note.
    // Outlines of this view are made in the new world (and dropped from the old one).
    // A design document's trace root comes with it.
    void SetWorld(V_GardenObject* root, V_Controller* document);
    // The root of the trace layers' objects: exempt from the rooms rule, tested after the
    // world root; never selected itself.
    void SetTraceRoot(V_GardenObject* root) { traceRoot = root; }
    // The look (view kinds 1 to 6) and the outline slot (the window number) of the view.
    // Outlines kept under the old index are dropped.
    void SetView(int16_t viewKind, int32_t viewIndex);
    [[nodiscard]] V_GardenObject* GetWorld() const { return world; }
    // Empties the selection (objects about to leave the world must not stay in it).
    void ClearSelection();
    // The object has left the world, whatever took it: it leaves the selection and the drag
    // list, and no room is remembered in it. Whoever took it may free it at any later time
    // (an undo step holding it is dropped), so nothing here may keep it.
    void ForgetObject(V_Object3D* object);

    // ---- What the window asks of it ----------------------------------------------------------
    // The centre of the drag list's world bounds in view axes (h, v, depth); the zoom
    // anchor and depth 0 when the list is empty.
    [[nodiscard]] V_Vector3 GetMouseWorldPoint() override;
    // The first look of a new view: centred on the home point of the object defaults, as
    // 'OCTO'. When that shows nothing of the garden (the world's objects other than the
    // ground; of a garden with none, when it does not show the walker), the view moves to
    // show the walker and the garden both: as little off the home point as brings him inside
    // its edge, or, when the garden is still beyond the view, towards the middle of the two
    // as far as he stays inside; zoomed out (by halves) only when no part of the garden can
    // share the view with him otherwise.
    void FirstLook();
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
    // Redraws only the pixels the objects and their children may cover in this view (and
    // what a paste or Duplicate took the selection from here): the background, grid and
    // guide lines under a clip to that area, and of the world only the objects whose boxes
    // meet it. The pixels come out as a whole redraw makes them.
    void DrawObjectsArea(const V_TypedArray<V_Object3D*>& objects);
    virtual void RedrawObjects(void* features);
    virtual void FillSelection(V_Object3D* object, int32_t flag);
    virtual void RedrawObserver();
    // Fits the picture to the window again (the world or the view changed).
    virtual void RecomputeContent();
    // Exclusive (non-zero): the selection becomes the object alone (null: none). Otherwise
    // a selected object leaves the selection and another joins it, unless its room (nearest
    // owner that is not a group) differs from the first selected object's and neither is
    // the trace root: then the beep and the alert "Can not select objects in separate
    // rooms." and 1. The world and trace roots are never added. 0 otherwise. Select is
    // the window's call, which does not ask for the answer.
    [[nodiscard]] int32_t SelectObject(V_Object3D* object, int32_t exclusive);
    virtual void Select(V_Object3D* object, int32_t exclusive) { (void)SelectObject(object, exclusive); }
    // The view centres on the object's middle.
    virtual void CenterOnObject(V_Object3D* object);

    // ---- Operations on the selection (design_operations.cpp) --------------------------------
    // Each undoable one does nothing with an empty selection; otherwise it makes one undo
    // step of domain 1 over the objects it concerns, applies it, redraws and tells. "Told"
    // below is the object-change notice (ObjectChanged) for each object, then the pane's
    // notification.
    // The selected shapes take the kind (action 13 with the object defaults' levels) and
    // end style (-1 keeps either); with both given the ends follow (27). Every selected
    // object is told 1001, then (6, 1002). 1.
    [[nodiscard]] virtual int32_t SetShapeStyle(int32_t kind, int32_t end);
    // 'FLIP': the selected shapes' ends flipped (27 with `value`); told as SetShapeStyle.
    void FlipSelection(int32_t value);
    // Mode 1: the round outlines (style 3) get `count` sides (47; nothing below 3). Mode 0:
    // shapes of kind 4 and 5 get `count` levels (48). Told 1001, then (6, 1002).
    void SetSegments(int32_t count, int32_t mode);
    // Colour word 0, 0x8000 or 0xFFFF with the first selected object's inside colour (3).
    // Told 1001, then (6, 1014).
    void SetFillMode(int32_t word);
    // The colour with the first selected object's colour word (3). Told 1001, then
    // (6, 1014) when every selected object's layer draws in the layer's colour (0x10), as
    // plan views then look the same; (6, 1002) otherwise.
    void SetColor(const RGB48& colour) override;
    // The texture on both sides (49; null takes textures off). Told 1001, then (6, 1002).
    void SetTexture(V_Texture* texture);
    // The texture bar's choice: SetTexture.
    void ApplyTexture(V_Texture* texture) override { SetTexture(texture); }
    // The selected shapes along the ruler's axis (not the trace objects) take the window's
    // object-defaults range along it as their ends (25, the larger value first). (6, 1002).
    // 1.
    [[nodiscard]] virtual int32_t ApplyRulerRange(int32_t axis);
    // A double-clicked tool: 73 clears the turn (20), 139 the end offsets (29), 140 the
    // scale (31); 139 and 140 tell each object 1012. Then (6, 1002).
    void ResetTransform(int32_t tool) override;
    // Mode 1: the selection hidden (flags bit 2, action 15) and locked (bit 1, 41), taken
    // out of the selection, (5, 1002); with Ctrl not rendered (45) and the selection
    // emptied, (6, 1014). Mode 0 records nothing: those lock-byte bits (Ctrl: the not
    // rendered flags) are cleared on every object of both roots, then the same notices.
    void SetLockOrHide(int32_t flags, int32_t modifiers, int32_t mode);
    // Not undoable: each begins an empty undo step, so Undo afterwards does nothing. Group
    // (1) puts two or more selected objects into a new group on the window's layer, which
    // becomes the selection; the window is told of the new object (1010). Ungroup (0)
    // hands each selected group's children to its parent and selects them; groups shown as
    // billboards and trace objects stay whole. Then (6, 1002).
    void GroupOrUngroup(int32_t group);
    // After the window's confirmation: 4 deletes the layer's objects (from the trace root
    // for a trace layer), 5 moves the selection onto the layer (emptied when the layer
    // hides or locks), 6 takes the layer's objects out of the selection. 1.
    [[nodiscard]] int32_t LayerChanged(void* layer, int32_t op) override;
    // The edit pane's commands and buttons reach the operations through these.
    void SetSides(int32_t count, int32_t mode) override { SetSegments(count, mode); }
    void SetOpacity(int32_t word) override { SetFillMode(word); }
    void SetSelectionState(int32_t flags, int32_t modifiers, int32_t mode) override
    {
        SetLockOrHide(flags, modifiers, mode);
    }
    void Group(int32_t group) override { GroupOrUngroup(group); }

    // ---- The observer glyph, hover, help and editors ---------------------------------------
    // The observer the pane draws and its tools move and turn, with the document's two
    // glyph images. SetWorld takes them from a design document.
    void SetObserver(V_DesignObserver* newObserver, const V_ObserverGlyphs& images);
    [[nodiscard]] V_DesignObserver* GetObserver() const { return observer; }
    // Each pointer move of a drag (phases 0 moved, 2 begun, 4 released): the select tool's
    // move climbs to the room under the pointer and shows that room's handles; the connect
    // tool looks for the face under the pointer (a beep for each new one).
    void TrackDrag(int32_t x, int32_t y, int32_t modifiers, int32_t phase) override;
    // A still click of the hide, lock, pick-colour or points tool on an object commits as
    // their drag does (not a right click). An observer drag that never moved still hands the
    // window back its tool.
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    // The status line's text for the point: the observer's near the glyph, else the tool's.
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    [[nodiscard]] const char* HelpText(int32_t x, int32_t y, int32_t modifiers);
    // The surface tools' release on a selected object: OpenEditor.
    void CancelDrag() override;
    // The editor of the tool (61 Surface Editor 63, 74 Lighting Model 66, 106 Tumble
    // Editor 64) for the pressed object and the face its press hit. Never for a group: that
    // click beeps, and while the pointer stays over the group with the same tool the status
    // line says how to reach its faces (kGroupFaceHelp, kGroupEditorHelp).
    void OpenEditor();

protected:
    ~V_DesignPane() override = default;
    // Finds or opens the editor view through the design document.
    virtual void OpenView(V_Object3D* object, V_Surface* surface, int32_t kind);

private:
    // The observer glyph pressed: the window takes tool 10 (Ctrl: 11) for this drag.
    [[nodiscard]] int32_t PressObserver(int32_t x, int32_t y, int32_t mods);
    // Tools 10 and 11 released: the observer moves (keeping its height) or turns toward
    // the release point; not undoable.
    void CommitObserver(int32_t mods);
    void EndObserverDrag();
    // Tool 101: the object's colour and texture of one side become the window's.
    void CommitPickColour(int32_t mods);
    // 'TILT', 'CTOV', 'OTCV', 'CTRV', 'CTRO'.
    void ObserverCommand(uint32_t code);
    // The object under the point for the select tool's move, climbing out of rooms.
    [[nodiscard]] V_Object3D* RoomUnder(plat::Point at);
    void DrawRoomHandles(V_Object3D* room);
    void TrackConnect(plat::Point at);
    void CommitConnect(int32_t mods);
    void DrawObserverGlyph();

    V_DesignObserver* observer = nullptr;
    V_ObserverGlyphs glyphs{};
    int32_t previousTool = 0;
    int16_t observerDrag = 0;  // the observer tool (10 or 11) of the drag going on, else 0
    // The room whose children the press noted (the hover looks only while it has some).
    V_Object3D* pressRoom = nullptr;
    // The connect tool: the face of the current room under the pointer (-1 none).
    int32_t roomFace = -1;
    // The release of a right click is going on: it only selects.
    bool rightClick = false;
    // A surface tool refused a group: the tool, and the group's outline box in pixel space
    // (left, top, right, bottom) while the status line explains it; tool 0 when none.
    int32_t refusedTool = 0;
    int32_t refusedBox[4] = {};

private:
    // Points the plan-view record at the pane's present zoom, scroll and size; during an
    // area redraw its world window shrinks to what can reach the area, so that the objects
    // beyond it are passed over (the pixel window, which clips the outlines, stays).
    void FrameView();
    // The window pixels (right and bottom outside) the object's drawing can reach: its box
    // in this view, widened by the pens and the selection handles; empty for an empty box.
    [[nodiscard]] plat::Rect DrawnPixels(const V_GardenObject& object) const;
    // A world box's corners, each pushed `widen` units outwards, in this view's axes (16.16,
    // y up): the box they bound. False for an empty box or without a view record.
    [[nodiscard]] bool BoxInView(const V_Box16& box, int32_t widen, V_Point2& low, V_Point2& high) const;
    // One page (plan_print.cpp): the garden's objects (the ground only when there is
    // nothing else; hidden ones left out) fitted to the page at a round scale and centred,
    // under the garden's name, the day and the scale; the pane's zoom and scroll position
    // come back afterwards and its outlines are projected again for the screen.
    void PrintPlan();
    // The box (view axes, 16.16) of what PrintPlan prints; false for a garden with nothing.
    [[nodiscard]] bool PrintedExtent(V_Point2& low, V_Point2& high) const;
    // A redraw clipped to `area` (window pixels), objects culled to it.
    void DrawArea(const plat::Rect& area);
    // Projects every stale outline of this view, so hit tests see the present zoom.
    void ProjectOutlines();
    void Raise(int32_t type, int32_t code);
    // The object-change notice of every listed object (design_operations.cpp).
    void TellEach(const std::vector<V_Object3D*>& objects, int32_t code);
    // One undo step of domain 1 named `name`: the actions `add` puts in the group, a
    // target for each object; applied, the pane redrawn. False when nothing was recorded
    // (no objects, or memory ran out before the step was whole: the step is dropped).
    template <class AddActions>
    bool RecordStep(const char* name, const std::vector<V_Object3D*>& objects, const AddActions& add);
    // Scrolls so that the world point (view axes) lies at the pane's middle.
    void CentreView(V_Point2 w);
    // The object's room: its owner, or the world root when it has none.
    [[nodiscard]] V_Object3D* RoomOf(V_Object3D* object) const;
    [[nodiscard]] int32_t SetLevels(int32_t modifiers);
    // The hide or lock step of the drag list (the commit of tools 57 and 138).
    void CommitFlags(int32_t modifiers);
    // The step made for a drag takes the drag list, is applied, and the plan redrawn.
    void ApplyToDragged(V_UndoGroup* group);
    // The resize step (code 30): per world axis the handle's distance from the anchor now
    // over at the press; an axis without change, or with a zero divisor, keeps scale 1;
    // Shift takes the largest factor for all three about the anchor at the drag list's
    // depth.
    void CommitResize(int32_t modifiers);
    // Point, edge, end and origin drags, point insertion and deletion, and turns.
    void CommitReshape(int32_t modifiers);
    // ---- The clipboard's helpers (design_clipboard.cpp) ---------------------------------------
    // The selection copied aside (null without memory) and emptied, hit parts cleared.
    [[nodiscard]] V_TypedArray<V_Object3D*>* TakeSelection();
    // The selection put back from `saved` with hit part 8 (empty when it cannot be).
    void RestoreSelection(V_TypedArray<V_Object3D*>* saved);
    // The clipboard opened and read (SerializeSelection); 1 when it holds no object.
    [[nodiscard]] int32_t ReadClip();
    // Destroys the selected objects that never reached the world, and empties the list.
    void DropUnplaced();
    // The undo step of PlacePasted and PlaceDuplicates: action 1 by `offset` when given,
    // action 4 into the world root; the objects join the selection.
    [[nodiscard]] int32_t AddPlaced(V_TypedArray<V_Object3D*>& objects, const V_Vector3* offset);
    // The document's last Duplicate source, when it is still in this world.
    [[nodiscard]] V_Object3D* LastDuplicate() const;

    V_GardenObject* world = nullptr;
    V_GardenObject* traceRoot = nullptr;
    // The pixels of the selection a paste or Duplicate put aside, left to the area redraw
    // that ends it (nothing else draws them without their selection look).
    plat::Rect staleArea{};
    // The area of the redraw going on; empty when the whole pane is drawn.
    plat::Rect drawArea{};
    V_Controller* document = nullptr;
    // The room of the object pressed on; a move into another shape changes owner.
    V_Object3D* currentRoom = nullptr;
    V_Vector3 referencePoint{};
    V_Vector3 storedViewPoint{};
    // The caption of the drop being pasted; null outside a drop's paste.
    const char* pasteCaption = nullptr;
};
