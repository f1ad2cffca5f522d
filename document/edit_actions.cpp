// Design edit actions: domain 1 of the undo groups. The changes themselves are the scene
// model's operations; these classes only call them and keep what takes them back.
#include "document/edit_actions.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "document/flag_codes.h"
#include "framework/plane_geometry.h"
#include "framework/v_stream.h"
#include "scene/partner_index.h"
#include "scene/plane.h"
#include "scene/transform.h"

namespace {

// Carries out, takes back and repeats editing steps on one garden object. Apply calls the class's
// ApplyChange, which often leaves the replaced values in the action's own fields so that the same
// call can go the other way; Invert switches the direction and adjusts codes or values in between.
// After a forward step FinishStep notes parent, place and face links, then lets the object settle
// in its surroundings; a reversed Apply takes that settling back before the change itself.
// RegisterEditActions ties the codes to the classes.
V_Vector3 Minus(const V_Vector3& a, const V_Vector3& b)
{
    // 16.16 subtraction wraps like the stored values.
    const auto sub = [](Fixed x, Fixed y) {
        // Unsigned arithmetic gives the wrap a defined result, which signed overflow lacks.
        // 0x00010000 minus 0x00004000 is 0x0000C000, that is 1.0 - 0.25 = 0.75.
        return static_cast<Fixed>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
    };
    return V_Vector3{sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)};
}

V_Vector3 Negated(const V_Vector3& v)
{
    const auto neg = [](Fixed x) { return static_cast<Fixed>(0u - static_cast<uint32_t>(x)); };
    return V_Vector3{neg(v.x), neg(v.y), neg(v.z)};
}

// The index of `child` among its parent's children, or -1. Searched from the end: an
// object just added (every object of a paste into a garden of thousands) is last.
int32_t PlaceOf(const V_Object3D* child)
{
    const V_Object3D* parent = child->parent;
    for (int32_t i = parent != nullptr ? parent->ChildCount() - 1 : -1; i >= 0; --i) {
        if (parent->Child(i) == child)
            return i;
    }
    return -1;
}

// Moves `child` to index `place` among its parent's children, when valid.
void MoveToPlace(V_Object3D* child, int32_t place)
{
    V_Object3D* parent = child->parent;
    V_TypedArray<V_Object3D*>* list = parent != nullptr ? parent->children : nullptr;
    // A place of -1, PlaceOf's answer for not found, ends here, so callers can pass on a noted
    // place without testing it.
    if (list == nullptr || place < 0 || place >= list->Count())
        return;
    const int32_t from = PlaceOf(child);
    if (from < 0 || place == from)
        return;
    // The list is edited directly, so the child keeps its parent and only the order changes. With
    // A, B, C, D and D going to place 1, Remove(3) leaves A, B, C and the insert gives A, D, B, C.
    if (list->Remove(from) == 0)
        (void)list->InsertItem(place, child);
    // The indexes of an open scope know children and leaves in their order.
    V_PartnerIndex::Drop();
}

// Moves the last child of `parent` (just adopted) to index `place`, when valid.
void MoveLastChildTo(V_Object3D* parent, int32_t place)
{
    V_TypedArray<V_Object3D*>* list = parent->children;
    if (list != nullptr && list->Count() > 0)
        MoveToPlace(list->Item(list->Count() - 1), place);
}

}  // namespace

// ---- V_EditAction --------------------------------------------------------------------------

void V_EditAction::Init()
{
    V_Action::Init();
    target_ = second_ = nullptr;
    savedChildren_ = nullptr;
    links_ = V_FaceLinkSet{};
    settled_ = Settled{};
    mode_ = 1;
    reversed_ = false;
    ownerPlace_ = -1;
}

void V_EditAction::Release()
{
    links_.Release();
    settled_.links.Release();
    if (savedChildren_ != nullptr) {
        savedChildren_->Destroy();
        savedChildren_ = nullptr;
    }
    V_Action::Release();
}

int32_t V_EditAction::Apply()
{
    // The settling is undone first (it came last): parent, place and links as the change
    // left them; then the change itself is undone in that frame.
    if (reversed_) {
        // The order matters. BeforeInverse needs the target still where settling left it, the
        // parent goes back before the links because these were noted under that parent, and
        // PutBackSettled comes last as it clears the held flag that PutBackSettledParent tests.
        BeforeInverse();
        PutBackSettledParent();
        PutBackSettled();
    }
    return ApplyChange();
}

int32_t V_EditAction::Invert()
{
    // Changes only the action; the garden follows at the next Apply. One call prepares the undo, a
    // second one the redo, after which FinishStep records a new settling.
    reversed_ = !reversed_;
    return InvertValues();
}

void V_EditAction::PutBackSettledParent()
{
    V_GardenObject* t = GetTarget();
    if (!settled_.held || t == nullptr || t->parent == nullptr)
        return;
    // Settling may have moved the target into another container. AddChild brings it back under the
    // old parent and MoveToPlace then restores the index; with the parent unchanged only the index
    // is corrected.
    if (t->parent != settled_.parent && settled_.parent != nullptr) {
        t->parent->RemoveChild(t);
        settled_.parent->AddChild(t);
    }
    MoveToPlace(t, settled_.place);
}

void V_EditAction::PutBackSettled()
{
    V_GardenObject* t = GetTarget();
    if (!settled_.held || t == nullptr)
        return;
    settled_.held = false;
    if (t->parent != nullptr) {
        // Links that settling made must go before the noted ones are restored, or they would
        // outlive the undo.
        t->UnlinkFaces(-1, nullptr, 0, -1);
        (void)t->RestoreFaceLinks(settled_.links);
    }
    settled_.links.Release();
}

int32_t V_EditAction::FinishStep()
{
    V_GardenObject* t = GetTarget();
    if (reversed_ || t == nullptr || t->parent == nullptr)
        return 0;
    settled_.links.Release();
    // With the flag down first, running out of memory leaves no half-filled record for a later
    // undo to use, and the settling below is not done either.
    settled_.held = false;
    if (settled_.links.Make() != 0)
        return kArrayOutOfMemory;
    (void)t->CollectFaceLinks(settled_.links);
    // Parent, place and links are noted before the three calls that settle the object, since those
    // can change them.
    settled_.parent = t->parent;
    settled_.place = PlaceOf(t);
    settled_.held = true;
    t->UpdateContainer();
    t->RecheckFaceLinks();
    t->LinkTouchingFaces();
    return 0;
}

V_Action* V_EditAction::Clone() { return CloneAs<V_EditAction>(); }

// A null second keeps the one set earlier. A second equal to the target is dropped, since an owner
// change would otherwise put the object under itself.
void V_EditAction::SetTargets(void* target, void* second)
{
    target_ = target;
    if (second != nullptr)
        second_ = second;
    if (second_ == target_)
        second_ = nullptr;
}

int32_t V_EditAction::Write(V_Stream& stream)
{
    // The stream gets copies, so the fields stay as they are whatever it does with the pointer.
    // The first error ends the writing, with earlier values already passed on.
    int16_t values[4] = {mode_, code_, extra_, domain_};
    for (int16_t& v : values) {
        const int32_t r = stream.ReadWriteValue(&v, kValueBig16);
        if (r != 0)
            return r;
    }
    return 0;
}

// Takes the set over: its contents move into the action and the caller's set is emptied, so a
// single holder frees the lists. Null just drops the saved links.
void V_EditAction::SetSavedLinks(V_FaceLinkSet* set)
{
    links_.Release();
    if (set != nullptr) {
        links_ = *set;
        *set = V_FaceLinkSet{};
    }
}

int32_t V_EditAction::CollectLinks(V_FaceLinkSet& set) const
{
    const V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    const int32_t r = set.Make();
    if (r != 0)
        return r;
    (void)t->CollectFaceLinks(set);
    return 0;
}

// Exchanges the owner with the action's own notes, so a second call undoes the first. A target at
// index 2 under A with second target B ends under B, while second_ becomes A and ownerPlace_ 2;
// the next call returns it to index 2 under A. The target must not be null, which the callers have
// checked.
void V_EditAction::ChangeOwner()
{
    V_GardenObject* t = GetTarget();
    auto* second = GetSecondTarget();
    if (second == nullptr || t->parent == nullptr || t->FindOwner() == second)
        return;
    V_Object3D* previous = t->parent;
    // Read before RemoveChild, after which the index is lost.
    const int32_t from = PlaceOf(t);
    previous->RemoveChild(t);
    second->AddChild(t);
    MoveLastChildTo(second, ownerPlace_);
    ownerPlace_ = from;
    second_ = previous;
}

// ---- Transforms -----------------------------------------------------------------------------

int32_t V_TransformAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    // In mode 0 the children are taken off for the length of the change, so that it reaches the
    // target alone. If the list for them cannot be made, the step ends before anything has
    // changed. They are put back below even when the change itself fails.
    if (mode_ == 0 && t->ChildCount() > 0) {
        savedChildren_ = NewObject<V_TypedArray<V_Object3D*>>();
        if (savedChildren_ == nullptr || savedChildren_->InitItems(0, 4) != 0) {
            if (savedChildren_ != nullptr)
                savedChildren_->Destroy();
            savedChildren_ = nullptr;
            return kArrayOutOfMemory;
        }
        for (int32_t i = 0; i < t->ChildCount(); ++i)
            (void)savedChildren_->AppendItem(t->Child(i));
        t->RemoveChildren(*savedChildren_);
    }
    // The owner change comes after the change and is undone before it, so the snapshot
    // is put back under the parent it was taken under.
    int32_t r = 0;
    if (reversed_) {
        ChangeOwner();
        r = ApplyByCode();
        // The opposite operation can miss the former values by rounding, so the snapshot then sets
        // them exactly. When the operation fails the snapshot is not applied.
        if (r == 0)
            before_.Restore(*t);
    } else {
        before_.Take(*t);
        r = ApplyByCode();
        ChangeOwner();
    }
    if (savedChildren_ != nullptr) {
        t->AddChildren(*savedChildren_);
        savedChildren_->Destroy();
        savedChildren_ = nullptr;
    }
    return r;
}

// The moves and drags use d, the step from old_ to new_, while the point codes use new_ as a
// position. InvertValues swaps the two for a move, so going from x 2.0 to 5.0 gives a d of 3.0 and
// its undo -3.0.
int32_t V_TransformAction::ApplyByCode()
{
    V_GardenObject* t = GetTarget();
    const V_Vector3 d = Minus(new_, old_);
    switch (code_) {
    case 1:
        t->MoveBy(d);
        return 0;
    case 6:
        t->InsertPointAt(new_, extra_);
        return 0;
    case 7: {
        // Undoing an insert keeps the recorded point, so the redo inserts it again
        // exactly (the removed position comes back through the world frame, rounded).
        V_Vector3 removed = new_;
        if (t->DeletePoint(removed, extra_) < 0)
            return -1;
        if (!reversed_)
            new_ = removed;
        return 0;
    }
    case 8:
        extra_ = static_cast<int16_t>(t->DragHandle(d, extra_));
        return 0;
    case 9:
        extra_ = static_cast<int16_t>(t->DragOutlinePoint(d, extra_));
        return 0;
    case 11:
        t->ShiftEnds(d, V_Vector3{});
        return 0;
    case 17:
        t->MoveOrigin(d);
        return 0;
    case 18:
        t->ShiftEnds(V_Vector3{}, d);
        return 0;
    case 25:
        t->SetEndHeightsFromPoints(old_, new_);
        return 0;
    default:
        return -1;
    }
}

int32_t V_TransformAction::InvertValues()
{
    // 25: applying again puts the previous centres back.
    if (!InvertPointCode(code_, extra_) && code_ != 25)
        std::swap(old_, new_);
    return 0;
}

// Copies values instead of keeping pointers, so later changes to the object do not reach them. An
// object without a local transform leaves taken_ false, and Restore then does nothing.
void V_TransformSnapshot::Take(const V_Object3D& object)
{
    taken_ = object.localTransform != nullptr;
    if (!taken_)
        return;
    parent_ = object.parent;
    object.localTransform->GetPosition(position_);
    object.localTransform->GetAngles(angles_);
    object.localTransform->GetScale(scale_);
    object.localTransform->GetShear(shear_);
    heights_[0] = object.end1Height;
    heights_[1] = object.end2Height;
    offsets_[0] = object.end1Offset;
    offsets_[1] = object.end2Offset;
    outline_.clear();
    for (int32_t i = 0; object.outline != nullptr && i < object.outline->Count(); ++i)
        outline_.push_back(object.outline->Item(i));
}

void V_TransformSnapshot::Restore(V_Object3D& object) const
{
    // The local transform is relative to the parent, so under another parent the same numbers
    // would put the object elsewhere; the snapshot is then left unused.
    if (!taken_ || object.localTransform == nullptr || object.IsRootOrEmpty() || object.parent != parent_)
        return;
    bool rebuild = false;
    // A rebuild is asked for only when a height, an offset or an outline point differs, so undoing
    // a plain move does not remake the shape.
    if (object.IsShape()) {
        rebuild = object.end1Height != heights_[0] || object.end2Height != heights_[1] ||
                  object.end1Offset != offsets_[0] || object.end2Offset != offsets_[1];
        object.end1Height = heights_[0];
        object.end2Height = heights_[1];
        object.end1Offset = offsets_[0];
        object.end2Offset = offsets_[1];
        // Only point positions: the opposite operation has put the count back.
        V_TypedArray<V_Point2>* list = object.outline;
        if (list != nullptr && static_cast<size_t>(list->Count()) == outline_.size()) {
            for (int32_t i = 0; i < list->Count(); ++i) {
                if (list->Item(i) != outline_[static_cast<size_t>(i)]) {
                    (void)list->SetItem(i, outline_[static_cast<size_t>(i)]);
                    rebuild = true;
                }
            }
        }
    }
    object.localTransform->SetPosition(position_);
    object.localTransform->SetAngles(angles_);
    object.localTransform->SetScale(scale_);
    object.localTransform->SetShear(shear_);
    if (rebuild)
        object.Rebuild();
    object.Update();
}

int32_t V_RotateAction::ApplyByCode()
{
    V_GardenObject* t = GetTarget();
    switch (code_) {
    case 2:
        // The inverse is the snapshot put back by the transform apply.
        if (!reversed_) {
            // Turns by angles2_ about the point in old_. Resting on the ground can also shift the
            // object, which an opposite rotation alone would not take back; the snapshot covers
            // both.
            t->RotateAbout(angles2_.x, angles2_.y, angles2_.z, old_.x, old_.y, old_.z);
            if (t->parent != nullptr)
                t->RestOnGround();
        }
        return 0;
    case 20: {
        // The present angles are noted before they are replaced. Going from 10 to 90 leaves 10 in
        // angles1_; InvertValues swaps the pair, and the next apply sets 10 and notes 90.
        if (t->localTransform != nullptr)
            t->localTransform->GetAngles(angles1_);
        t->SetAngles(angles2_.x, angles2_.y, angles2_.z);
        return 0;
    }
    default:
        return V_TransformAction::ApplyByCode();
    }
}

int32_t V_RotateAction::InvertValues()
{
    // For code 2 the undo relies on the snapshot and does not use the negated angles; a second
    // inversion gives the original angles back for the redo.
    switch (code_) {
    case 2:
        angles1_ = Negated(angles1_);
        angles2_ = Negated(angles2_);
        return 0;
    case 20:
        std::swap(angles1_, angles2_);
        return 0;
    default:
        return V_TransformAction::InvertValues();
    }
}

int32_t V_ScaleAction::ApplyByCode()
{
    V_GardenObject* t = GetTarget();
    switch (code_) {
    case 30:
    case 31:
        if (reversed_)
            return 0;  // the snapshot put back by the transform apply is the inverse
        if (code_ == 30 && (factors_.x == 0 || factors_.y == 0 || factors_.z == 0))
            return -1;
        if (code_ == 30) {
            t->ScaleAbout(factors_.x, factors_.y, factors_.z, centre_.x, centre_.y, centre_.z);
            if (t->parent != nullptr)
                t->RestOnGround();
        } else if (t->localTransform != nullptr) {
            t->localTransform->SetShear(V_Vector3{});
            t->SetScale(factors_.x, factors_.y, factors_.z);
        }
        return 0;
    default:
        return V_TransformAction::ApplyByCode();
    }
}

int32_t V_ScaleAction::InvertValues()
{
    // The factors stay as given, because the undo does not use them and the redo needs them
    // unchanged.
    if (code_ == 30 || code_ == 31)
        return 0;
    return V_TransformAction::InvertValues();
}

int32_t V_EndOffsetsAction::ApplyByCode()
{
    if (code_ != 29)
        return V_TransformAction::ApplyByCode();
    V_GardenObject* t = GetTarget();
    // offsets_ holds the wanted offsets while OffsetEnds takes steps, so the present ones are
    // subtracted. Going from 1.0 to 4.0 the step is 3.0 and offsets_ then keeps 1.0, which makes
    // the next step -3.0.
    const Fixed previous[4] = {t->end1Offset.x, t->end1Offset.y, t->end2Offset.x, t->end2Offset.y};
    const auto sub = [](Fixed x, Fixed y) {
        return static_cast<Fixed>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
    };
    t->OffsetEnds(sub(offsets_[0], previous[0]), sub(offsets_[1], previous[1]), sub(offsets_[2], previous[2]),
                  sub(offsets_[3], previous[3]));
    std::memcpy(offsets_, previous, sizeof offsets_);
    return 0;
}

// ---- Colours, links, kinds, flags, styles, owners, ends --------------------------------------

int32_t V_ColorAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    // The present state is read before the change and stored after it, so fields and object change
    // places on each apply. saved_ alternates: the first apply sets the chosen side through
    // SetColor, the second writes both sides back exactly, the third works like the first.
    RGB48 outside{}, inside{};
    t->GetColor(outside, 0);
    t->GetColor(inside, 1);
    const uint16_t word = t->colorWord;
    if (saved_) {
        // Putting a previous state back: both sides and the word exactly as they were.
        t->outsideColor = outside_;
        t->insideColor = inside_;
        t->colorWord = word_;
        t->PropagateColors();
    } else {
        t->SetColor(side_ == 2 ? inside_ : outside_, word_, side_);
    }
    outside_ = outside;
    inside_ = inside;
    word_ = word;
    saved_ = !saved_;
    return 0;
}

void V_AddObjectsAction::Release()
{
    // The target belongs to the action only while it is out of the garden. holdsTarget_ says that
    // the action took it out, and the parent test spares an object that has since been placed
    // somewhere.
    if (holdsTarget_ && GetTarget() != nullptr && GetTarget()->parent == nullptr)
        GetTarget()->Destroy();
    V_EditAction::Release();
}

int32_t V_AddObjectsAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr || (code_ != 4 && code_ != 5))
        return -1;
    V_FaceLinkSet collected{};
    if (CollectLinks(collected) != 0) {
        collected.Release();
        return kArrayOutOfMemory;
    }
    // Removing in mode 0 takes the target alone: its children are handed up and remembered in
    // released_, so that undoing the remove can fetch them.
    if (mode_ == 0 && code_ == 5 && !reversed_) {
        released_.clear();
        for (int32_t i = 0; i < t->ChildCount(); ++i)
            released_.push_back(t->Child(i));
        t->ReleaseChildren();
    }
    if (code_ == 4 && !reversed_) {
        // What comes with the target, so that taking the add back takes all of it.
        brought_.clear();
        // The lambda gets itself as an argument in order to recurse, and notes a parent before its
        // children. A target with A, which holds C, and B gives A at 0, C at 0 under A, then B at
        // 1.
        const auto note = [this](V_Object3D* o, const auto& self) -> void {
            for (int32_t i = 0; i < o->ChildCount(); ++i) {
                brought_.push_back(Held{o->Child(i), o, i});
                self(o->Child(i), self);
            }
        };
        note(t, note);
    }
    if (code_ == 4) {
        (void)t->RefreshAllOutlines();
        auto* second = GetSecondTarget();
        if (second != nullptr && t->parent == nullptr) {
            second->AddChild(t);
            MoveLastChildTo(second, place_);
        }
        t->SetHitPart(8);
        second_ = nullptr;
        holdsTarget_ = false;
        if (reversed_) {
            // Undoing a mode 0 remove: the children it handed up come back.
            for (V_Object3D* child : released_) {
                if (child->parent != nullptr && child->parent != t) {
                    child->parent->RemoveChild(child);
                    t->AddChild(child);
                }
            }
            released_.clear();
        }
    } else {
        second_ = t->parent;
        place_ = PlaceOf(t);
        (void)t->Remove();
        t->SetHitPart(0);
        // When Remove has left the target without a parent, the action becomes its owner, and
        // Release destroys it unless a later add clears the flag.
        holdsTarget_ = t->parent == nullptr;
    }
    if (code_ == 4 && links_.lists[0] != nullptr)
        (void)t->RestoreFaceLinks(links_);
    SetSavedLinks(&collected);
    return 0;
}

void V_AddObjectsAction::BeforeInverse()
{
    // Only the inverse of an add (now a remove) has settling of its own to take back.
    V_GardenObject* t = GetTarget();
    if (code_ != 5 || t == nullptr || t->parent == nullptr)
        return;
    // Sorted once so that objects met in the walk are found by binary search; scanning the whole
    // list for each would grow with the square of a large paste.
    std::vector<const V_Object3D*> ours;
    ours.reserve(brought_.size());
    for (const Held& h : brought_)
        ours.push_back(h.object);
    std::sort(ours.begin(), ours.end());
    const auto isOurs = [&ours](const V_Object3D* o) { return std::binary_search(ours.begin(), ours.end(), o); };
    // Objects of the world that settling put inside what was added go back to the owner
    // they were taken from, before the added objects leave.
    std::vector<V_Object3D*> taken;
    // The walk goes down through our own objects and stops at a foreign one, which later moves as
    // a whole with what it holds. They are gathered first because moving them at once would change
    // the child lists being walked.
    const auto find = [&](const V_Object3D* o, const auto& self) -> void {
        for (int32_t i = 0; i < o->ChildCount(); ++i) {
            V_Object3D* child = o->Child(i);
            if (isOurs(child))
                self(child, self);
            else
                taken.push_back(child);
        }
    };
    find(t, find);
    V_Object3D* owner = t->FindOwner();
    for (V_Object3D* o : taken) {
        if (owner == nullptr)
            break;
        o->parent->RemoveChild(o);
        owner->AddChild(o);
    }
    // Objects that came with the target and that settling moved out of it (lying apart
    // from what held them) come back to where they were, in their order.
    for (const Held& h : brought_) {
        // brought_ lists parents before children and siblings by rising index, so when an object
        // is put at its place, those that belong before it have already been dealt with.
        if (h.object->parent != h.parent) {
            if (h.object->parent != nullptr)
                h.object->parent->RemoveChild(h.object);
            h.parent->AddChild(h.object);
        }
        MoveToPlace(h.object, h.place);
    }
}

int32_t V_AddObjectsAction::InvertValues()
{
    code_ = static_cast<int16_t>(code_ == 4 ? 5 : code_ == 5 ? 4 : code_);
    return 0;
}

int32_t V_FaceLinkAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr || other_ == nullptr)
        return -1;
    if (code_ == 12)
        t->LinkFaces(extra_, other_, otherFace_);
    else if (code_ == 19)
        t->UnlinkFaces(extra_, other_, otherFace_, -1);
    else
        return -1;
    return 0;
}

int32_t V_FaceLinkAction::InvertValues()
{
    code_ = static_cast<int16_t>(code_ == 12 ? 19 : code_ == 19 ? 12 : code_);
    return 0;
}

int32_t V_ShapeKindAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr || !t->IsShape())
        return -1;
    const int32_t k = t->shapeKind;
    const int32_t s = t->segments;
    // The kinds 2 and 3 form a pair, as do 4 and 5, with the odd one counted as round. conversion_
    // 3 asks for the round partner and 4 for the other.
    const bool roundK = k == 3 || k == 5;
    int32_t aim = kind_;
    int32_t kept = roundK ? 3 : 4;
    // With no kind given, the conversion alone picks the partner: kind_ -1, conversion_ 3 and a
    // shape of kind 4 aim at 5. The fields then hold 4 and 4, so the next apply takes kind 5 back
    // to 4.
    if (conversion_ == -1 || kind_ == -1) {
        if (conversion_ == 4 && (k == 5 || k == 3))
            aim = k - 1;
        else if (conversion_ == 3 && (k == 4 || k == 2))
            aim = k + 1;
        else if (roundK && (aim == 2 || aim == 4))
            aim += 1;
        if (conversion_ == -1)
            kept = -1;
        if (aim < 0)
            aim = k;
    } else if (aim != 1 && conversion_ == 3 && (aim == 4 || aim == 2)) {
        aim += 1;
    }
    const int32_t segs = segments_ > 0 ? segments_ : s;
    if (aim != k || segs != s)
        t->SetShapeKind(static_cast<uint8_t>(aim), segs);
    kind_ = static_cast<int8_t>(k);
    segments_ = static_cast<int16_t>(s);
    conversion_ = static_cast<int16_t>(kept);
    return 0;
}

int32_t V_ObjectFlagsAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    switch (code_) {
    case 15:
    case 26:
    case 41:
    case 42: {
        // The undo puts the whole noted byte back; applying the paired code instead could alter
        // bits that were already set before the step.
        if (inverted_) {
            t->SetLockByte(previousByte_);
        } else {
            previousByte_ = t->lockBits;
            t->SetLockByte(ApplyFlagCode(code_, t->lockBits));
        }
        t->SetHitPart(code_ == 15 || code_ == 41 ? 0 : 8);
        return 0;
    }
    case 45:
    case 46:
        if (inverted_) {
            t->SetRenderHidden(previousRender_);
        } else {
            previousRender_ = t->notRendered;
            t->SetRenderHidden(code_ == 45 ? 1 : 0);
        }
        return 0;
    default:
        return -1;
    }
}

int32_t V_ObjectFlagsAction::InvertValues()
{
    const int32_t paired = PairedFlagCode(code_);
    if (paired == 0)
        return 0;
    // The code changes along with inverted_, since ApplyChange still chooses the hit part by it. A
    // second inversion clears inverted_ again, and the redo notes the byte afresh.
    SetCode(paired);
    inverted_ = !inverted_;
    return 0;
}

int32_t V_OutlineStyleAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    const uint16_t previous = t->GetOutlineStyle();
    t->SetOutlineStyle(style_);
    style_ = previous;
    return 0;
}

int32_t V_OwnerAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    V_Object3D* noted = t->parent;
    auto* second = GetSecondTarget();
    if (second != nullptr && noted != nullptr && second != noted) {
        // Index and parent are read before the move and then replace the ones just used, so the
        // next apply returns the target to its former index.
        const int32_t from = PlaceOf(t);
        t->MoveToGroup(second);
        MoveLastChildTo(second, place_);
        place_ = from;
        second_ = noted;
    }
    return 0;
}

int32_t V_FlipEndsAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    // Flipping twice gives the first state back, so undo and redo can run the same call. An
    // operation of -1 skips the permission test, and a refused flip still answers 0.
    if (operation_ == -1 || t->AllowsOperation(operation_) != 0)
        t->FlipEnds();
    return 0;
}

// ---- Names and data, segments, textures -------------------------------------------------------

void V_SegmentsAction::Release()
{
    if (oldOutline_ != nullptr)
        oldOutline_->Destroy();
    oldOutline_ = nullptr;
    V_EditAction::Release();
}

int32_t V_SegmentsAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr || !t->IsShape())
        return -1;
    if (code_ == 48) {
        const int32_t previous = t->segments;
        if (previous != count_)
            t->SetSegments(count_);
        count_ = static_cast<int16_t>(previous);
        return 0;
    }
    if (code_ != 47)
        return -1;
    // A new outline needs at least three points. While an old outline waits to be put back, count_
    // is merely its length and is not tested.
    if (oldOutline_ == nullptr && count_ < 3)
        return -1;
    V_TypedArray<V_Point2>* outline = t->outline;
    const int32_t previous = outline != nullptr ? outline->Count() : 0;
    // Going from 8 points to 12 keeps a copy of the 8 and sets count_ to 8. The undo installs that
    // copy, destroys the 12 and sets count_ to 12, so a redo builds the circle anew.
    if (oldOutline_ != nullptr) {
        // Putting the replaced outline back exactly.
        t->outline = oldOutline_;
        oldOutline_ = nullptr;
        if (outline != nullptr)
            outline->Destroy();
        t->Rebuild();
    } else if (previous != count_ && outline != nullptr && previous > 0) {
        auto* kept = NewObject<V_TypedArray<V_Point2>>();
        if (kept == nullptr || kept->InitItems(0, 4) != 0) {
            if (kept != nullptr)
                kept->Destroy();
            return kArrayOutOfMemory;
        }
        for (int32_t i = 0; i < previous; ++i)
            (void)kept->AppendItem(outline->Item(i));
        const V_Point2 first = outline->Item(0);
        if (count_ > previous)
            t->AddOutlinePoints(count_ - previous);
        else
            t->RemoveOutlinePoints(previous - count_);
        (void)MakeCirclePoints(*t->outline, 0, 0, first.x, first.y, count_);
        t->Rebuild();
        oldOutline_ = kept;
    }
    count_ = static_cast<int16_t>(previous);
    return 0;
}

int32_t V_TextureAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr)
        return -1;
    V_Texture* const previous[2] = {t->GetTexture(0), t->GetTexture(1)};
    // The first apply gives texture_ to the chosen side. From then on taken_ stays set and both
    // sides change places with kept_, for undo and redo alike.
    if (taken_) {
        t->SetTexture(kept_[0], kSideInside);
        t->ApplyTexture(kept_[1], kSideOutside);
    } else {
        t->ApplyTexture(texture_, side_);
    }
    kept_[0] = previous[0];
    kept_[1] = previous[1];
    taken_ = true;
    return 0;
}

// ---- Slicing planes ----------------------------------------------------------------------------

void V_SliceAction::Release()
{
    // A plane outside the object's list belongs to the action. One that is in the list belongs to
    // the object and is only forgotten here.
    if (holdsPlane_ && plane_ != nullptr)
        plane_->Delete();
    plane_ = nullptr;
    V_EditAction::Release();
}

int32_t V_SliceAction::ApplyChange()
{
    V_GardenObject* t = GetTarget();
    if (t == nullptr || code_ < 37 || code_ > 40)
        return -1;
    if (code_ != 39 && (plane_ == nullptr || holdsPlane_))
        return -1;
    if (reversed_)
        ChangeOwner();
    V_FaceLinkSet collected{};
    if (CollectLinks(collected) != 0) {
        collected.Release();
        return kArrayOutOfMemory;
    }
    switch (code_) {
    case 37: {
        // The plane's present values are copied, replaced by the action's and stored in their
        // stead, so applying again swaps them back and InvertValues has nothing to do for this
        // code.
        const V_Vector3 reference = plane_->orientation;
        const V_Point2 corners[2] = {plane_->extentCorner1, plane_->extentCorner2};
        const Fixed coefficients[4] = {plane_->a, plane_->b, plane_->c, plane_->d};
        plane_->SetOrientation(reference_.x, reference_.y, reference_.z);
        plane_->SetExtent(corners_[0].x, corners_[0].y, corners_[1].x, corners_[1].y);
        plane_->SetPlane(coefficients_[0], coefficients_[1], coefficients_[2], coefficients_[3]);
        reference_ = reference;
        corners_[0] = corners[0];
        corners_[1] = corners[1];
        std::memcpy(coefficients_, coefficients, sizeof coefficients_);
        t->Rebuild();
        break;
    }
    case 38: {
        const auto neg = [](Fixed x) { return static_cast<Fixed>(0u - static_cast<uint32_t>(x)); };
        // Turns the plane to face the other way. coefficients_ must hold the plane as it was: (0,
        // 1, 0, -2) sets (0, -1, 0, 2), and once InvertValues has negated the fields the undo sets
        // (0, 1, 0, -2) again.
        plane_->SetPlane(neg(coefficients_[0]), neg(coefficients_[1]), neg(coefficients_[2]), neg(coefficients_[3]));
        t->Rebuild();
        break;
    }
    case 39:
        // Made on the first apply only; a redo puts the same plane object back, so other
        // references to it stay valid.
        if (plane_ == nullptr) {
            plane_ = static_cast<V_SlicePlane*>(t->NewPlane());
            if (plane_ == nullptr) {
                collected.Release();
                return kArrayOutOfMemory;
            }
            plane_->Init(coefficients_[0], coefficients_[1], coefficients_[2], coefficients_[3]);
            plane_->SetOrientation(reference_.x, reference_.y, reference_.z);
            plane_->SetExtent(corners_[0].x, corners_[0].y, corners_[1].x, corners_[1].y);
        }
        // A plane this action took out goes back to its former place.
        if (formerPlace_ > 0)
            t->InsertSlicePlane(plane_, formerPlace_ - 1);
        else
            t->AddSlicePlane(plane_);
        // Whether the object took the plane is read from its list. A plane that did not get in
        // stays with the action, and Release deletes it.
        holdsPlane_ = t->slicePlanes == nullptr || t->slicePlanes->FindItem(plane_) < 0;
        break;
    case 40:
        reference_ = plane_->orientation;
        corners_[0] = plane_->extentCorner1;
        corners_[1] = plane_->extentCorner2;
        SetPlane(plane_->a, plane_->b, plane_->c, plane_->d);
        // Stored one higher than the index so that 0 can mean no former place: index 2 is kept as
        // 3, and the insert above uses 2. It must be read before the removal.
        formerPlace_ = t->slicePlanes != nullptr ? t->slicePlanes->FindItem(plane_) + 1 : 0;
        t->RemoveSlicePlane(plane_);
        holdsPlane_ = t->slicePlanes == nullptr || t->slicePlanes->FindItem(plane_) < 0;
        break;
    default:
        break;
    }
    // Done after the change, since the links must fit the faces it leaves. The links from before
    // it are then saved for the opposite direction.
    if (links_.lists[0] != nullptr)
        (void)t->RestoreFaceLinks(links_);
    SetSavedLinks(&collected);
    if (!reversed_)
        ChangeOwner();
    return 0;
}

int32_t V_SliceAction::InvertValues()
{
    switch (code_) {
    case 38: {
        const auto neg = [](Fixed x) { return static_cast<Fixed>(0u - static_cast<uint32_t>(x)); };
        for (Fixed& c : coefficients_)
            c = neg(c);
        std::swap(corners_[0], corners_[1]);
        break;
    }
    case 39:
        code_ = 40;
        break;
    case 40:
        code_ = 39;
        break;
    default:
        break;
    }
    return 0;
}

// Ties each code to the class that carries it out, with no code listed twice. Code 19 has no entry
// because a face link action reaches it by inverting 12. A new code has to be added here as well
// as in its class.
void RegisterEditActions()
{
    RegisterActionClass<V_SliceAction>(kUndoObjects, {37, 38, 39, 40});
    RegisterActionClass<V_TransformAction>(kUndoObjects, {1, 6, 7, 8, 9, 11, 17, 18, 25});
    RegisterActionClass<V_RotateAction>(kUndoObjects, {2, 20});
    RegisterActionClass<V_ScaleAction>(kUndoObjects, {30, 31});
    RegisterActionClass<V_EndOffsetsAction>(kUndoObjects, {29});
    RegisterActionClass<V_ColorAction>(kUndoObjects, {3});
    RegisterActionClass<V_AddObjectsAction>(kUndoObjects, {4, 5});
    RegisterActionClass<V_FaceLinkAction>(kUndoObjects, {12});
    RegisterActionClass<V_ShapeKindAction>(kUndoObjects, {13});
    RegisterActionClass<V_ObjectFlagsAction>(kUndoObjects, {15, 26, 41, 42, 45, 46});
    RegisterActionClass<V_OutlineStyleAction>(kUndoObjects, {22});
    RegisterActionClass<V_OwnerAction>(kUndoObjects, {23});
    RegisterActionClass<V_FlipEndsAction>(kUndoObjects, {27});
    RegisterActionClass<V_ObjectDataAction>(kUndoObjects, {35, 36});
    RegisterActionClass<V_SegmentsAction>(kUndoObjects, {47, 48});
    RegisterActionClass<V_TextureAction>(kUndoObjects, {49});
}
