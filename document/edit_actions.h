// Undoable edits of the objects of the world (domain 1 of the undo groups): moving,
// turning and scaling objects, reshaping outlines and ends, adding and removing objects,
// face links, colours, textures, flags, names and data, shape kinds and segments. Each
// Apply performs its change through the scene model and keeps what takes it back; after
// the group is reversed the same Apply undoes it, and reversing again redoes it.
//
// RegisterEditActions fills the factory table of the undo groups with these classes
// (start-up calls it; calling it again is harmless).
#pragma once

#include <cstdint>
#include <vector>

#include "document/undo.h"
#include "document/undo_bytes.h"
#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "scene/garden_object.h"
#include "scene/vector3.h"

class V_SlicePlane;
class V_Stream;
class V_Texture;
class V_Transform;

void RegisterEditActions();

// The base of domain 1. Target: the object changed (set by AddTarget). Second target: the
// owner the object belongs under, for actions that move objects between owners (cleared
// when it equals the target). Mode 1 after Init; 0 makes transforms keep the children in
// place in the world and add/remove hand the children to the nearest owner first.
class V_EditAction : public V_Action {
public:
    // The base's target by number stays callable beside the typed GetTarget below.
    using V_Action::GetTarget;
    void Init() override;
    // Frees the saved face links, then the action.
    void Release() override;
    // The class's change (ApplyChange). An inverse apply first puts back the parent,
    // place and links the forward step had before it was settled. (In a step of several
    // actions that happens when the first recorded action, applied last, comes.)
    [[nodiscard]] int32_t Apply() final;
    // Settles the target after a forward step: into its container, links re-tested,
    // touching faces linked, after noting its parent, place and links. An inverse step
    // is not settled (its last action put those back), nor a target outside the world. 0.
    [[nodiscard]] int32_t FinishStep() override;
    // Flips between the recorded and the inverse form, then InvertValues.
    [[nodiscard]] int32_t Invert() final;
    [[nodiscard]] V_Action* Clone() override;
    // The target; the second pointer, when given, becomes the second target.
    void SetTargets(void* target, void* second) override;
    // Mode, code, extra and domain as 16-bit values; 0 or the first stream error.
    [[nodiscard]] virtual int32_t Write(V_Stream& stream);

    void SetTarget(V_GardenObject* target) { target_ = target; }
    [[nodiscard]] V_GardenObject* GetTarget() const { return static_cast<V_GardenObject*>(target_); }
    void SetSecondTarget(V_Object3D* second) { second_ = second; }
    [[nodiscard]] V_Object3D* GetSecondTarget() const { return static_cast<V_Object3D*>(second_); }
    void SetMode(int32_t mode) { mode_ = static_cast<int16_t>(mode); }
    [[nodiscard]] int32_t GetMode() const { return mode_; }
    // Takes the lists of `set` (which becomes empty); the old saved lists are freed.
    void SetSavedLinks(V_FaceLinkSet* set);
    // The target's face links into new lists of `set` (made here). 0 or a failure.
    [[nodiscard]] int32_t CollectLinks(V_FaceLinkSet& set) const;

protected:
    // The change itself; -1 for codes the class does not handle.
    [[nodiscard]] virtual int32_t ApplyChange() { return -1; }
    // Turns the values into their inverse; the base has nothing to turn (applying again
    // restores). 0.
    [[nodiscard]] virtual int32_t InvertValues() { return 0; }

    // Copies this action's values into a new T; owned blocks stay with this action.
    template <class T>
    T* CloneAs() const
    {
        T* copy = NewAction<T>();
        if (copy != nullptr) {
            *copy = *static_cast<const T*>(this);
            copy->links_ = V_FaceLinkSet{};
            copy->savedChildren_ = nullptr;
            copy->settled_ = Settled{};
            static_cast<V_EditAction*>(copy)->ForgetOwned();
        }
        return copy;
    }
    // Clears pointers to blocks a clone must not share (a subclass's own).
    virtual void ForgetOwned() {}
    // An inverse apply calls it first, while the target still lies where the forward step
    // and its settling left it. The base does nothing.
    virtual void BeforeInverse() {}
    // The owner step of transforms and slices. With a second target that is not the
    // target's owner, the target moves into it (back to its former place there, when it
    // has one) and the previous parent becomes the second target. A forward apply takes
    // it after its change, an inverse one before, so the change is undone under the
    // parent it was made under.
    void ChangeOwner();

    V_TypedArray<V_Object3D*>* savedChildren_ = nullptr;  // during a mode 0 transform only
    V_FaceLinkSet links_{};
    int16_t mode_ = 1;
    bool reversed_ = false;  // the inverse form (Invert called an odd number of times)
    int32_t ownerPlace_ = -1;  // the index among its parent's children the target last left

private:
    // Where the forward step left the target before settling it.
    struct Settled {
        V_Object3D* parent = nullptr;
        int32_t place = -1;
        V_FaceLinkSet links{};
        bool held = false;
    };
    void PutBackSettledParent();
    void PutBackSettled();
    Settled settled_{};
};

// What a transform action overwrites: the target's local transform and, for shapes, the
// outline points, end heights and end offsets, as they were before the last forward apply.
// The inverse apply runs the opposite operation (which keeps surfaces and links on their
// faces) and then puts these values back, since moves rest objects on the ground and
// turns, scales and reshapes round in 16.16.
class V_TransformSnapshot {
public:
    void Take(const V_Object3D& object);
    // Nothing when the object has another parent than when taken.
    void Restore(V_Object3D& object) const;

private:
    const V_Object3D* parent_ = nullptr;
    V_Vector3 position_{}, angles_{}, scale_{}, shear_{};
    Fixed heights_[2] = {};
    V_Point2 offsets_[2] = {};
    std::vector<V_Point2> outline_;
    bool taken_ = false;
};

// Codes 1 move, 6 insert point, 7 delete point, 8 drag handle, 9 drag point, 11 and 18
// shift an end, 17 move the origin, 25 set the end centres. d = new - old (16.16).
class V_TransformAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_TransformAction>(); }
    void SetValues(const V_Vector3& oldValue, const V_Vector3& newValue)
    {
        old_ = oldValue;
        new_ = newValue;
    }
    [[nodiscard]] V_Vector3 GetOld() const { return old_; }
    [[nodiscard]] V_Vector3 GetNew() const { return new_; }
    // The change itself; -1 for codes the class does not handle.
    [[nodiscard]] virtual int32_t ApplyByCode();

protected:
    V_Vector3 old_{};
    V_Vector3 new_{};
    V_TransformSnapshot before_{};
};

// 2 turns by the second angle triple about the centre (the old triple); 20 sets the angles.
class V_RotateAction : public V_TransformAction {
public:
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_RotateAction>(); }
    [[nodiscard]] int32_t ApplyByCode() override;
    void SetParams(const V_Vector3& centre, const V_Vector3& angles)
    {
        old_ = centre;
        angles2_ = angles;
    }

private:
    V_Vector3 angles1_{};
    V_Vector3 angles2_{};
};

// 30 scales by the factors about the centre; 31 sets the scale (shear cleared). A factor
// of 0 is refused (-1) before anything changes.
class V_ScaleAction : public V_TransformAction {
public:
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_ScaleAction>(); }
    [[nodiscard]] int32_t ApplyByCode() override;
    void SetParams(const V_Vector3& factors, const V_Vector3& centre)
    {
        factors_ = factors;
        centre_ = centre;
    }

private:
    V_Vector3 factors_{};
    V_Vector3 centre_{};
};

// 29: the four end offsets (bottom x, y, top x, y) swapped with the target's.
class V_EndOffsetsAction : public V_TransformAction {
public:
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_EndOffsetsAction>(); }
    [[nodiscard]] int32_t ApplyByCode() override;
    void SetOffsets(Fixed x1, Fixed y1, Fixed x2, Fixed y2)
    {
        offsets_[0] = x1;
        offsets_[1] = y1;
        offsets_[2] = x2;
        offsets_[3] = y2;
    }

private:
    Fixed offsets_[4] = {};
};

// 3: both colours and the word swapped with the target's (side as SetColor takes it:
// 0 outside, 2 inside, 1 both). Applying again restores.
class V_ColorAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_ColorAction>(); }
    void SetColors(const RGB48& colour, uint16_t word, int32_t side)
    {
        outside_ = inside_ = colour;
        word_ = word;
        side_ = static_cast<int16_t>(side);
    }

private:
    RGB48 outside_{};
    RGB48 inside_{};
    uint16_t word_ = 0;
    int16_t side_ = 0;
    bool saved_ = false;  // outside_/inside_ hold a whole previous state
};

// 4 adds the target (under the second target when set), 5 removes it from the world;
// they invert to each other. A removed target is held by the action and destroyed by
// Release while it is out. In mode 0 a remove first hands the target's children to its
// owner, and its inverse takes them back. The inverse of an add takes away everything
// the add brought, the target with the objects it held, wherever settling put them, and
// hands back to the owner whatever settling put inside it.
class V_AddObjectsAction : public V_EditAction {
public:
    void Release() override;
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_AddObjectsAction>(); }

protected:
    void ForgetOwned() override { holdsTarget_ = false; }
    void BeforeInverse() override;

private:
    // An object the target held when it was added, under which parent and at which index.
    struct Held {
        V_Object3D* object;
        V_Object3D* parent;
        int32_t place;
    };
    int32_t place_ = -1;  // the target's index among its parent's children before a remove
    bool holdsTarget_ = false;
    std::vector<V_Object3D*> released_;  // children a mode 0 remove handed up, in order
    std::vector<Held> brought_;  // what an add brought below the target, parents first
};

// 12 links face `extra` with the other object's face, 19 unlinks them; inverses.
class V_FaceLinkAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FaceLinkAction>(); }
    void SetLink(int32_t face, V_Object3D* other, int32_t otherFace)
    {
        SetExtra(face);
        other_ = other;
        otherFace_ = static_cast<int16_t>(otherFace);
    }

private:
    V_Object3D* other_ = nullptr;
    int16_t otherFace_ = 0;
};

// 13: the shape kind and segment count by the conversion rules; applying again restores.
class V_ShapeKindAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_ShapeKindAction>(); }
    void SetParams(int32_t segments, int32_t kind, int32_t conversion)
    {
        segments_ = static_cast<int16_t>(segments);
        kind_ = static_cast<int8_t>(kind);
        conversion_ = static_cast<int16_t>(conversion);
    }

private:
    int16_t segments_ = 0;
    int8_t kind_ = -1;
    int16_t conversion_ = -1;
};

// 15 hide, 26 show, 41 lock, 42 unlock (the object's own lock byte, the previous byte kept
// and put back exactly by the inverse), 45 and 46 rendering off and on.
class V_ObjectFlagsAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] int32_t InvertValues() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_ObjectFlagsAction>(); }

private:
    uint8_t previousByte_ = 0;
    uint16_t previousRender_ = 0;
    bool inverted_ = false;
};

// 22: the outline style swapped with the target's.
class V_OutlineStyleAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_OutlineStyleAction>(); }
    void SetValue(int32_t style) { style_ = static_cast<uint16_t>(style); }

private:
    uint16_t style_ = 0;
};

// 23: the target moves into the second target; the previous owner becomes the second.
class V_OwnerAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_OwnerAction>(); }

private:
    int32_t place_ = -1;  // the index the target left, given back when it returns
};

// 27: the ends flipped when the operation code is -1 or the object allows it.
class V_FlipEndsAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_FlipEndsAction>(); }
    void SetValue(int32_t operation) { operation_ = static_cast<int16_t>(operation); }

private:
    int16_t operation_ = -1;
};

// 35 name, 36 data: the action's bytes swapped with the target's name or data. An object
// without the array gets it back absent (the file tells an absent name from an empty one).
class V_ObjectDataAction : public V_BytesAction<V_EditAction> {
public:
    [[nodiscard]] int32_t ApplyChange() override { return SwapNameOrData(GetTarget()); }
    [[nodiscard]] V_Action* Clone() override { return CloneWithBytes<V_ObjectDataAction>(); }
};

// 47 outline points (a circle of that many points), 48 segments; the old count kept.
// 47 refuses a count below 3 (-1) before anything changes.
class V_SegmentsAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_SegmentsAction>(); }
    void SetValue(int32_t count) { count_ = static_cast<int16_t>(count); }

    void Release() override;

protected:
    void ForgetOwned() override { oldOutline_ = nullptr; }

private:
    int16_t count_ = 0;
    V_TypedArray<V_Point2>* oldOutline_ = nullptr;  // the outline 47 replaced, owned
};

// 37 changes the plane's values (swapped with the stored ones), 38 gives the plane the
// stored coefficients negated (the stored copy unchanged; the inverse negates it and
// swaps the extent corners), 39 adds the plane (the one 40 took out, or a new one made
// from the stored values), 40 takes it out keeping it. A plane held out of its object is
// destroyed by Release. Face links collected before the change are saved, those saved by
// the previous apply re-created.
class V_SliceAction : public V_EditAction {
public:
    void Release() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_SliceAction>(); }
    void SetSlicePlane(V_SlicePlane* plane) { plane_ = plane; }
    [[nodiscard]] V_SlicePlane* GetSlicePlane() const { return plane_; }
    void SetReferencePoint(const V_Vector3& point) { reference_ = point; }
    void SetExtent(const V_Point2& corner1, const V_Point2& corner2)
    {
        corners_[0] = corner1;
        corners_[1] = corner2;
    }
    void SetPlane(Fixed a, Fixed b, Fixed c, Fixed d)
    {
        coefficients_[0] = a;
        coefficients_[1] = b;
        coefficients_[2] = c;
        coefficients_[3] = d;
    }

protected:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] int32_t InvertValues() override;
    void ForgetOwned() override { holdsPlane_ = false; }

private:
    V_SlicePlane* plane_ = nullptr;
    V_Vector3 reference_{};
    V_Point2 corners_[2] = {};
    Fixed coefficients_[4] = {};
    bool holdsPlane_ = false;
    int32_t formerPlace_ = 0;  // 40: the plane's index in the list plus 1; 0 = append
};

// 49: the texture applied to the side (0 outside, 2 inside, 1 both). The first apply keeps
// both sides' previous textures; every later apply swaps the target's pair with the kept
// one, so the undo of a texture on both sides gives each side its own back.
class V_TextureAction : public V_EditAction {
public:
    [[nodiscard]] int32_t ApplyChange() override;
    [[nodiscard]] V_Action* Clone() override { return CloneAs<V_TextureAction>(); }
    void SetTextures(V_Texture* texture, int32_t side)
    {
        texture_ = texture;
        side_ = static_cast<int16_t>(side);
    }

private:
    V_Texture* texture_ = nullptr;
    int16_t side_ = 0;
    V_Texture* kept_[2] = {};  // outside, inside
    bool taken_ = false;       // kept_ holds a whole previous pair
};
