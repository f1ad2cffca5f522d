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

// A zero-filled, uninitialised garden object (null without memory).
[[nodiscard]] V_GardenObject* NewGardenObject();
