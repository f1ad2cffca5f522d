// V_GardenObject: the object class of design documents. On top of V_Object3D it keeps
// one cached plan outline per open plan view, the object's layer, its own lock and hide
// bits, and what the last plan-view hit test found on it. Every object a design scene
// makes (reading, pasting, dropping) is one: V_DesignWorldFactory::CreateRoot makes them.
//
// Chunks of its own, beside the standard object chunks (object3d_io.cpp):
//   before them (WriteChunks), unless the object is the world root:
//     'LOCK' 16-bit: 1 when locked (bit 0 of lockBits), else 0. Hidden is never stored.
//     'LNUM' 16-bit: the index of the object's layer (LayerIndex); 0 without a layer.
//   after them (WriteTrailingChunks):
//     'ELGT' the lights' on flags (V_LightList::SerializeOnFlags), when the object is no
//            group and has a light list;
//     'ESLC' 16-bit count, then each slicing plane's extras (V_SlicePlane::WriteExtras),
//            when the object is neither the world root nor a group and has a plane list.
// Reading 'LOCK' only ever sets the lock; 'LNUM' n takes layer n of the scene's document,
// or the document's first layer when there is no layer n (an object must have a layer
// for the hit tests and the 'LNUM' writer); a layer whose render flag is off makes the
// object not rendered. 'ESLC' counts beyond what the chunk holds are refused.
//
// Ownership: the object owns its plan outline records and their list; not its layer.
#pragma once

#include <cstdint>

#include "framework/fourcc.h"
#include "scene/object3d.h"
#include "scene/plan_outline.h"
#include "scene/plan_view.h"
#include "scene/scene.h"

class V_Layer;
class V_PlanOutline;

// Chunk tags. Frozen: on disk.
inline constexpr uint32_t kChunkLock = FourCC("LOCK");
inline constexpr uint32_t kChunkLayerNumber = FourCC("LNUM");
inline constexpr uint32_t kChunkLightFlags = FourCC("ELGT");
inline constexpr uint32_t kChunkSliceExtras = FourCC("ESLC");

// lockBits.
inline constexpr uint8_t kLockLocked = 0x01;
inline constexpr uint8_t kLockHidden = 0x02;

// hitPart values.
inline constexpr int16_t kHitNothing = 0;
inline constexpr int16_t kHitPoint = 1;
inline constexpr int16_t kHitEdge = 2;
inline constexpr int16_t kHitHandle = 4;
inline constexpr int16_t kHitBody = 8;

// The notification code the document's object-change operation gets for a removal.
inline constexpr int32_t kObjectChangeRemoved = 4;

// One saved face link: face ownFace of the object that collected it lies on face
// otherFace of `other`. Undoable edits keep the links of their target in a set of three
// lists, one per relation kind (0 siblings, 1 parent, 2 children), so that undo and redo
// restore them with the geometry (garden_settle.cpp).
struct V_FaceLinkRecord {
    V_Object3D* other = nullptr;
    int16_t otherFace = 0;
    int16_t ownFace = 0;
};
struct V_FaceLinkSet {
    V_TypedArray<V_FaceLinkRecord>* lists[3] = {nullptr, nullptr, nullptr};
    // Makes the lists that are missing (grow step 4). 0 or kArrayOutOfMemory.
    [[nodiscard]] int32_t Make();
    // Destroys the lists; the set is empty again.
    void Release();
};

// Containment answers of ClassifyObject and CompareBoundsOnAxis.
inline constexpr int32_t kContainApart = 1;
inline constexpr int32_t kContainOverlap = 2;
inline constexpr int32_t kContainInside = 3;

class V_GardenObject : public V_Object3D {
public:
    V_GardenObject() = default;

    // ---- Virtual operations -----------------------------------------------------------
    // V_Object3D::Init, then an empty outline list, no layer, hit state (0, -1, -1),
    // outline style 1 and lockBits 0.
    void Init(V_Scene* newScene) override;
    // Deletes the outline records and their list, then V_Object3D::Destroy.
    void Destroy() override;
    // The base's, then RefreshPlanOutlines (1).
    void Rebuild() override;
    // The base's, then RefreshPlanOutlines (IsAxisTilted).
    void Update() override;
    // A zero-filled V_SlicePlane / V_GardenSurface, uninitialised.
    [[nodiscard]] V_Plane* NewPlane() override;
    [[nodiscard]] V_Surface* NewSurface() override;
    [[nodiscard]] int32_t ReadChunk(V_Stream& stream, uint32_t tag) override;
    [[nodiscard]] int32_t WriteChunks(V_Stream& stream) override;
    [[nodiscard]] int32_t WriteTrailingChunks(V_Stream& stream) override;

    // ---- Plan outlines ----------------------------------------------------------------
    // For the whole subtree: makes the outline of `view` (keeping one already there), and
    // one for every feature of the surfaces that show features.
    void AddPlanView(V_PlanView* view);
    // For the whole subtree: deletes the view's outlines (object's and features').
    void RemovePlanView(V_PlanView* view);
    // Every record: rebuilt when rebuildAll or in box mode, then its box refreshed from
    // worldBox and marked stale.
    void RefreshPlanOutlines(int32_t rebuildAll);
    // For the subtree: RefreshPlanOutlines (mode == 2) and the features' UpdateOutline.
    void RefreshOutlines(int32_t mode);
    int32_t RefreshAllOutlines()
    {
        RefreshOutlines(1);
        return 0;
    }
    // 1 for groups and meshes, and for shapes whose world transform turns the shape axis
    // off its own direction; 0 otherwise.
    [[nodiscard]] int32_t IsAxisTilted() const;
    // The object's outline for the view index, or null.
    [[nodiscard]] V_PlanOutline* GetPlanOutline(int32_t viewIndex) const;

    // ---- Layers, lock and hide ------------------------------------------------------------
    // Stores the layer; for all == 1 or a group, also in every descendant.
    void SetLayer(V_Layer* newLayer, int32_t all);
    [[nodiscard]] V_Layer* GetLayer() const { return layer; }
    // 3 for the world root; else the layer's hidden (2) and locked (1) flags or'ed with
    // lockBits.
    [[nodiscard]] int32_t GetLockFlags() const;
    // Shapes and meshes store it; a group stores it in its descendants and itself; the
    // world root, empty objects and the ground object are left alone.
    void SetLockByte(uint8_t value);
    void ApplyLayerRenderFlag(V_Layer* which);
    void ResetLayerState(uint8_t bits, int32_t mode);
    // Deletes every object of the subtree on the layer, children first; an object
    // deleted hands its remaining children up first.
    void DeleteLayerObjects(V_Layer* which);

    // ---- Tree ----------------------------------------------------------------------------
    // Out of its parent, NotifyRemoval, Destroy.
    void Delete();
    // Out of its parent, NotifyRemoval, not selected; the object survives. 0.
    int32_t Remove();
    // Tells the scene's document that the subtree goes (code 4), children first. 1.
    int32_t NotifyRemoval();
    // From the current parent into newParent (the object must have a parent).
    void MoveToGroup(V_Object3D* newParent);
    // A shape or mesh hands its children, last first, to its owner; a group does this
    // for each of its children.
    void ReleaseChildren();
    [[nodiscard]] V_TypedArray<V_Object3D*>* GetOwnerChildren() const;
    // World root only: widens min and max (16.16 points) to the children's boxes; 1 when
    // they changed, else 0.
    int32_t WidenRootBounds(V_Vector3& min, V_Vector3& max) const;

    // ---- Hit state ---------------------------------------------------------------------------
    void SetHitPart(int16_t value) { hitPart = value; }
    [[nodiscard]] int16_t GetHitPart() const { return hitPart; }
    void SetHitIndex(int16_t value) { hitIndex = value; }
    void SetHitFace(int16_t value) { hitFace = value; }
    // The hit outline index as the view shows it (reversed in bottom, front and left).
    [[nodiscard]] int32_t GetViewPointIndex(const V_PlanView& view) const;
    [[nodiscard]] int32_t GetHitSide(const V_PlanView&) const { return hitFace; }
    // Rubber-band selection in one view: `rect` in the view's pixels (top the larger
    // vertical value); hits share one parent, kept in firstParent.
    void HitTestInView(V_TypedArray<V_Object3D*>& list, const PlanRect& rect, V_Object3D*& firstParent,
                       const V_PlanView& view, int32_t mode);
    // Whether a flip of the shape's ends may be done under condition code `code`.
    [[nodiscard]] int32_t AllowsOperation(int32_t code) const;

    // ---- Containment and face links (garden_settle.cpp) --------------------------------
    // An edit is settled by UpdateContainer, RecheckFaceLinks and LinkTouchingFaces, in
    // that order. Faces are numbered as in V_Object3D.
    // The world boxes along axis 1 to 3 (CompareBoxes): 1 apart or the same object, 3
    // other's interval within this one's, 2 otherwise.
    [[nodiscard]] int32_t CompareBoundsOnAxis(const V_Object3D& other, int32_t boxAxis) const
    {
        return CompareBoxes(other, boxAxis);
    }
    // 0 when the world boxes are apart on all three axes at once; else whether the
    // bounding spheres of the two single pieces meet (sums in 64 bits).
    [[nodiscard]] int32_t BoundingSpheresIntersect(const V_Object3D& other) const;
    // Whether this object contains `candidate`: 1 apart, 2 overlapping, 3 inside.
    [[nodiscard]] int32_t ClassifyObject(const V_Object3D& candidate) const;
    // Settling one object asks each object alike (the copies a garden pasted onto itself
    // stacks on one spot) only once, taking its answer for the others; off, each is asked.
    static bool shareContainmentAnswers;
    // How many times an object's vertices were tested against a solid container so far.
    [[nodiscard]] static int64_t ContainmentTests();
    // How many pairs of objects were compared to share those answers so far.
    [[nodiscard]] static int64_t ShapeComparisons();
    // Linking touching faces takes, for a partner lying exactly as one tested in the same
    // link (vertex for vertex, face for face), the pairs that one gave; off, each is tested.
    static bool shareTouchAnswers;
    // How many pairs of faces LinkTouchingFaces tested so far.
    [[nodiscard]] static int64_t FaceTouchTests();
    // Non-zero when face ownFace of this object and face otherFace of `other` lie on each
    // other: opposite normals for siblings (alike otherwise), meeting spheres, the other
    // face's first vertex within 2.0 of this face's plane, and projections that share an
    // area.
    [[nodiscard]] int32_t FacesTouch(const V_Object3D& other, int32_t otherFace, int32_t ownFace) const;
    // The innermost object containing this one (null for none or an empty object; the
    // world root answers itself). The object must lie in the world tree.
    [[nodiscard]] V_Object3D* FindContainer();
    // Moves the object under its container, then RegroupContents.
    void UpdateContainer();
    // Hands up the children the object no longer contains; adopts the siblings it now
    // contains.
    void RegroupContents();
    // Links every touching pair of faces with the parent, the depth-order partners of the
    // object's piece and the children.
    void LinkTouchingFaces();
    // Re-tests the object's links: one still touching is made again (its relation kind
    // may have changed), the others are removed.
    void RecheckFaceLinks();
    // Appends the object's links to the set's lists by relation kind (the set must have
    // been made). -1 when the object has no surface array, else 0.
    int32_t CollectFaceLinks(V_FaceLinkSet& set) const;
    // LinkFaces for every record, list by list. 0.
    int32_t RestoreFaceLinks(const V_FaceLinkSet& set);

    // ---- Plan-view hit tests (plan_hit.cpp); points in the view's pixel space -----------
    // What the plan drawing and projection need of this object in `view`.
    void FillPlanDrawInfo(V_PlanView* view, PlanDrawInfo& info) const;
    // The shape mode of the object's outline in the view (0 without one).
    [[nodiscard]] int32_t GetOutlineMode(const V_PlanView& view) const;
    // The face under an outline edge (edges of edge-on faces, 5 pixels), or -1; -1 for
    // groups and hidden objects.
    [[nodiscard]] int32_t HitTestOutline(PlanPoint point, const V_PlanView& view) const;
    // The whole object selected under the point: the last-drawn hit first, groups taking
    // over their children's hits, locked or hidden objects refused by mode (1 only locked,
    // 2 only hidden, 4 neither, 7 all). Sets hit parts along the way.
    V_Object3D* HitTestTree(PlanPoint point, const V_PlanView& view, V_Object3D* hitParent, int32_t mode);
    // The part under the point for the select and reshape tools (kHit...): sets hit part,
    // hit index and hit face; a corner or edge moves `viewPoint` (16.16 view coordinates)
    // onto it.
    int32_t HitTestParts(PlanPoint point, V_Point2& viewPoint, const V_PlanView& view);
    // Which end a drag acts on: 1 the first end's, 2 the second end's, 3 the side.
    [[nodiscard]] int32_t GetFacingSide(const V_PlanView& view) const;

    // ---- Edit operations of the design tools (garden_edit.cpp) --------------------------
    // World offsets are taken into a frame without its translation; outline-plane pairs
    // and heights follow the shape axis. The outline-edit operations return the index
    // their undoable action keeps.
    int32_t MoveBy(const V_Vector3& d);
    int32_t MoveOrigin(const V_Vector3& d);
    // Lifts the object so its world box does not reach below z 0.
    void RestOnGround();
    int32_t ShiftEnds(const V_Vector3& d1, const V_Vector3& d2);
    // p1 and p2: the new world end centres in, the previous ones out.
    int32_t SetEndHeightsFromPoints(V_Vector3& p1, V_Vector3& p2);
    int32_t DragHandle(const V_Vector3& d, int32_t index);
    int32_t DragOutlinePoint(const V_Vector3& d, int32_t index);
    int32_t InsertPointAt(const V_Vector3& p, int32_t index);
    // -1 when fewer than four points are left; `out` receives the removed point's world
    // position (free and axis-aligned outlines).
    int32_t DeletePoint(V_Vector3& out, int32_t index);
    // Reshapes the outline by its style (no rebuild); the index afterwards.
    int32_t ReshapeOutline(const V_Point2& u, int32_t index);
    // This new, empty group takes the listed objects (under their first one's parent)
    // and stands at the centre of their boxes. 1; nothing for an empty list.
    int32_t GroupChildren(const V_TypedArray<V_Object3D*>& list);
    // 16.16 corners of the object's vertices (groups: of their children); the empty-box
    // values 32767.0 and -32767.0 when there are none.
    void GetBounds(V_Vector3& min, V_Vector3& max) const;
    // Trace underlays: the outline becomes the rectangle around the features of each face
    // carrying features, the features moved to its corner. Objects without features are
    // left unchanged.
    void FitOutlineToFeatures();
    // `point` projected onto the plane of `face` (unchanged without a piece polygon).
    void SnapToFacePlane(V_Vector3& out, const V_Vector3& point, int32_t face) const;
    // The face's world normal as whole 16.16 values; zero without a piece polygon.
    void GetFacePolygonNormal(V_Vector3& out, int32_t face) const;
    // Object-frame images of a world point and of a world offset.
    [[nodiscard]] V_Vector3 WorldToObject(const V_Vector3& p) const;
    [[nodiscard]] V_Vector3 WorldOffsetToObject(const V_Vector3& d) const;
    // (outline-plane pair, height along the axis) of an object-frame vector.
    void SplitShapeCoordinates(const V_Vector3& v, V_Point2& u, Fixed& h) const;

    // The 'ESLC' body both ways.
    [[nodiscard]] int32_t SerializeSliceExtras(V_Stream& stream);

    // Fields added after the base's, in the design's order.
    V_TypedArray<V_PlanOutline*>* planOutlines = nullptr;
    V_Layer* layer = nullptr;
    uint8_t lockBits = 0;
    int16_t hitPart = 0;
    int16_t hitIndex = 0;
    int16_t hitFace = 0;

protected:
    ~V_GardenObject() override = default;

private:
    void BuildOutline(V_PlanOutline& outline) const;
};

// The design document's scene: every object it makes is a garden object.
class V_DesignWorldFactory : public V_Scene {
public:
    V_DesignWorldFactory() = default;
    [[nodiscard]] V_Object3D* CreateRoot() override;
    [[nodiscard]] bool IsDesignScene() const override { return true; }

protected:
    ~V_DesignWorldFactory() override = default;
};

// The object under `point` (pixel space) that could receive `skip` (the object being
// dragged): shapes and meshes whose body is hit within a margin of 6 and which are not
// apart from `skip` along the view's depth axis, the deepest first found in list order;
// the world root as the last resort. Nothing inside `skip` or listed in `exclusions`
// after its first entry.
[[nodiscard]] V_Object3D* PickPlanObject(V_Object3D* object, V_Object3D* skip, const V_PlanView& view,
                                         PlanPoint point, const V_TypedArray<V_Object3D*>* exclusions);

// The reshaping that object and feature outlines share (garden_edit.cpp): point `index`
// moves by u; an axis-aligned outline (style 2) drags its neighbours along so it stays a
// rectangle (axisTwo picks the neighbour rule of shape axis 2: for indexes 1 and 3 the
// previous point takes u's second component); a circular one (3) is laid out again
// around the origin through point index + u, and the index becomes 0; a free one does
// not change. An outline left wound the wrong way is reversed and the index mapped to
// n - index - 1. Returns the index.
int32_t ReshapeOutlinePoints(V_TypedArray<V_Point2>& outline, int32_t style, bool axisTwo, const V_Point2& u,
                             int32_t index);
// The offset from a 16.16 point to its projection onto the plane a x + b y + c z + d = 0;
// zero for a zero normal.
[[nodiscard]] V_Vector3 PlaneProjectionOffset(const V_Vector3& point, Fixed a, Fixed b, Fixed c, Fixed d);

// A zero-filled, uninitialised garden object (null without memory).
[[nodiscard]] V_GardenObject* NewGardenObject();
