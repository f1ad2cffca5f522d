// The Design pane's operations on the selection as a whole: one undo step each (grouping
// and the double-click resets of lock and hide excepted), then the notices that make the
// views draw what changed.
#include <algorithm>

#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "editors/defaults_range.h"
#include "editors/design_pane.h"
#include "plat/window.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/scene.h"
#include "scene/scene_results.h"
#include "scene/scene_services.h"

namespace {

// Action codes of the design's edit actions (document/edit_actions.h).
constexpr int32_t kActionColour = 3;
constexpr int32_t kActionShapeKind = 13;
constexpr int32_t kActionHide = 15;
constexpr int32_t kActionSetAngles = 20;
constexpr int32_t kActionEndCentres = 25;
constexpr int32_t kActionFlipEnds = 27;
constexpr int32_t kActionEndOffsets = 29;
constexpr int32_t kActionSetScale = 31;
constexpr int32_t kActionLock = 41;
constexpr int32_t kActionNotRendered = 45;
constexpr int32_t kActionSides = 47;
constexpr int32_t kActionLevels = 48;
constexpr int32_t kActionTexture = 49;

constexpr int16_t kPartNone = 0;
constexpr int16_t kPartBody = 8;

// Bits of SetLockOrHide's flags, as the lock byte has them.
constexpr int32_t kFlagLock = 1;
constexpr int32_t kFlagHide = 2;

constexpr int32_t kToolEndOffsets = 139;

// Hit parts live on V_GardenObject alone, so other objects, and null, pass through unchanged.
// Objects leaving the selection get part 0, while a new group, freed children and reset objects
// get part 8.
void SetPart(V_Object3D* object, int16_t part)
{
    if (auto* g = dynamic_cast<V_GardenObject*>(object); g != nullptr)
        g->SetHitPart(part);
}

// Copies the wanted pointers into a list of its own, in selection order. Callers go on using that
// list after the selection itself has been emptied or changed. A null list gives an empty result
// and null entries are skipped, so callers need not test the items again.
template <class Keep>
std::vector<V_Object3D*> Pick(const V_TypedArray<V_Object3D*>* list, const Keep& keep)
{
    std::vector<V_Object3D*> out;
    for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
        if (V_Object3D* o = list->Item(i); o != nullptr && keep(*o))
            out.push_back(o);
    return out;
}

bool Anything(const V_Object3D&) { return true; }
bool Shape(const V_Object3D& o) { return o.IsShape(); }

// The template action of `code` as T, without a point index; null when the factory gave
// none of that class.
template <class T>
T* AddAs(V_UndoGroup& group, int32_t code)
{
    // The cast checks the class the factory delivered for the code. Callers answer false from
    // their lambda when it yields null, and RecordStep then abandons the whole step instead of
    // applying half of it.
    auto* action = dynamic_cast<T*>(group.AddAction(code));
    if (action != nullptr)
        action->SetExtra(-1);
    return action;
}

// Null stands both for a garden object without a layer and for an object that is no garden object.
// Whoever compares the result with a layer must first know that the layer is not null.
const V_Layer* LayerOf(const V_Object3D* o)
{
    const auto* g = dynamic_cast<const V_GardenObject*>(o);
    return g != nullptr ? g->GetLayer() : nullptr;
}

// Takes every listed object that `drop` names out of the selection, hit part 0.
template <class Drop>
bool Deselect(V_TypedArray<V_Object3D*>* selection, const Drop& drop)
{
    bool any = false;
    // Runs from the back so that a removal shifts only entries already visited: with four entries,
    // removing index 2 moves the old 3 down, and the loop goes on at 1. A null selection starts at
    // -1 and the body never runs.
    for (int32_t i = selection != nullptr ? selection->Count() - 1 : -1; i >= 0; --i) {
        V_Object3D* o = selection->Item(i);
        if (!drop(o))
            continue;
        SetPart(o, kPartNone);
        (void)selection->Remove(i);
        any = true;
    }
    return any;
}

}  // namespace

// Tells the document, through each object's scene, that the object changed. This is separate from
// Raise, which sends one notice for the whole operation. Callers pass a list made by Pick, not the
// live selection.
void V_DesignPane::TellEach(const std::vector<V_Object3D*>& objects, int32_t code)
{
    for (V_Object3D* o : objects)
        DocumentObjectChanged(o->scene, o, code);
}

// Runs one undo step: `add` puts the template actions into a new group, then the objects become
// its targets, and only then is it applied. True means the step was applied, and callers send
// their notices only then. An empty object list returns before BeginUndo, so the previous step
// stays available for Undo.
template <class AddActions>
bool V_DesignPane::RecordStep(const char* name, const std::vector<V_Object3D*>& objects, const AddActions& add)
{
    if (objects.empty())
        return false;
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return false;
    group->SetName(name);
    bool whole = add(*group);
    // Stops at the first target that cannot be added. One missing target makes the whole step
    // fail, so a change never reaches only part of the selection.
    for (size_t i = 0; whole && i < objects.size(); ++i)
        whole = group->AddTarget(objects[i], nullptr) != nullptr;
    if (!whole) {
        // A step not applied must not be undone later: an empty one takes its place.
        (void)BeginUndo(kUndoObjects, document);
        return false;
    }
    (void)group->Apply();
    Refresh();
    return true;
}

// ---- Shape, sides and levels ----------------------------------------------------------------------

int32_t V_DesignPane::SetShapeStyle(int32_t kind, int32_t end)
{
    // The number of levels comes from the user's defaults. Without an owner, preferences or
    // defaults it is -1, and the action is still recorded with that value.
    V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
    const int32_t levels =
        preferences != nullptr && preferences->Defaults() != nullptr ? preferences->Defaults()->levels : -1;
    const bool done = RecordStep("Shape", Pick(selection, Shape), [&](V_UndoGroup& group) {
        auto* style = AddAs<V_ShapeKindAction>(group, kActionShapeKind);
        if (style == nullptr)
            return false;
        style->SetParams(levels, kind, end);
        // With both values given, the end flip joins the shape change in the same group, so one
        // Undo covers both. If either is -1, only the shape action is recorded.
        if (kind != -1 && end != -1) {
            auto* flip = AddAs<V_FlipEndsAction>(group, kActionFlipEnds);
            if (flip == nullptr)
                return false;
            flip->SetValue(end);
        }
        return true;
    });
    if (done) {
        // The step acts on shapes only, yet the whole selection is told, selected groups included.
        // The same is done after a flip.
        TellEach(Pick(selection, Anything), kCodeSurfaceFeatures);
        Raise(kNotifyModelEdit, kCodeWorldObjects);
    }
    return 1;
}

void V_DesignPane::FlipSelection(int32_t value)
{
    const bool done = RecordStep("Flip", Pick(selection, Shape), [value](V_UndoGroup& group) {
        auto* flip = AddAs<V_FlipEndsAction>(group, kActionFlipEnds);
        if (flip != nullptr)
            flip->SetValue(value);
        return flip != nullptr;
    });
    if (done) {
        // Every selected object is told, the groups the flip passed over too.
        TellEach(Pick(selection, Anything), kCodeSurfaceFeatures);
        Raise(kNotifyModelEdit, kCodeWorldObjects);
    }
}

void V_DesignPane::SetSegments(int32_t count, int32_t mode)
{
    // A nonzero mode sets the sides of round shapes, and fewer than three sides enclose no area: a
    // count of 2 returns here with nothing recorded.
    if (mode != 0 && count < 3)
        return;
    const std::vector<V_Object3D*> objects =
        mode != 0 ? Pick(selection, [](const V_Object3D& o) { return o.IsRoundShape(); })
                  : Pick(selection, [](const V_Object3D& o) {
                        // Levels are offered to domes and ellipsoids only. Other selected shapes
                        // are left out of both the step and the notices after it.
                        return o.IsShape() && (o.shapeKind == kShapeDome || o.shapeKind == kShapeEllipsoid);
                    });
    const bool done =
        RecordStep(mode != 0 ? "Sides" : "Levels", objects, [count, mode](V_UndoGroup& group) {
            auto* segments = AddAs<V_SegmentsAction>(group, mode != 0 ? kActionSides : kActionLevels);
            if (segments != nullptr)
                segments->SetValue(count);
            return segments != nullptr;
        });
    if (done) {
        TellEach(objects, kCodeSurfaceFeatures);
        Raise(kNotifyModelEdit, kCodeWorldObjects);
    }
}

// ---- Colour, fill and texture ---------------------------------------------------------------------

void V_DesignPane::SetFillMode(int32_t word)
{
    // The colour action carries a colour and a fill word together, so changing the word needs a
    // colour to go with it. It is read from the first selected object, which is why an empty
    // selection must return before front() is called. With three objects selected, the action for
    // all three holds the first one's colour.
    const std::vector<V_Object3D*> objects = Pick(selection, Anything);
    if (objects.empty())
        return;
    RGB48 inside{};
    objects.front()->GetColor(inside, 1);
    const bool done = RecordStep("Fill", objects, [&](V_UndoGroup& group) {
        auto* colour = AddAs<V_ColorAction>(group, kActionColour);
        if (colour != nullptr)
            colour->SetColors(inside, static_cast<uint16_t>(word), kSideBoth);
        return colour != nullptr;
    });
    if (done) {
        TellEach(objects, kCodeSurfaceFeatures);
        Raise(kNotifyModelEdit, kCodeDisplaySettings);
    }
}

void V_DesignPane::SetColor(const RGB48& colour)
{
    const std::vector<V_Object3D*> objects = Pick(selection, Anything);
    if (objects.empty())
        return;
    // The counterpart of SetFillMode: here the colour is new, and the word that travels with it is
    // taken from the first selected object.
    const uint16_t word = objects.front()->colorWord;
    const bool done = RecordStep("Color", objects, [&](V_UndoGroup& group) {
        auto* action = AddAs<V_ColorAction>(group, kActionColour);
        if (action != nullptr)
            action->SetColors(colour, word, kSideBoth);
        return action != nullptr;
    });
    if (!done)
        return;
    TellEach(objects, kCodeSurfaceFeatures);
    // A layer without its colour flag lets plan views draw its objects in their own
    // colours: then the plans must be drawn again too, not only the rendered views.
    const bool plansAlike = std::all_of(objects.begin(), objects.end(), [](const V_Object3D* o) {
        return (LayerFlags(LayerOf(o)) & kLayerOwnColour) != 0;
    });
    // One object is enough to widen the notice: with two objects on layers that have the flag and
    // a third on a layer without it, all_of is false and kCodeWorldObjects is raised.
    Raise(kNotifyModelEdit, plansAlike ? kCodeDisplaySettings : kCodeWorldObjects);
}

void V_DesignPane::SetTexture(V_Texture* texture)
{
    // No test for an empty selection is needed here, because nothing is read from the first object
    // and RecordStep refuses an empty list itself.
    const std::vector<V_Object3D*> objects = Pick(selection, Anything);
    const bool done = RecordStep("Texture", objects, [texture](V_UndoGroup& group) {
        auto* action = AddAs<V_TextureAction>(group, kActionTexture);
        if (action != nullptr)
            action->SetTextures(texture, kSideBoth);
        return action != nullptr;
    });
    if (done) {
        TellEach(objects, kCodeSurfaceFeatures);
        Raise(kNotifyModelEdit, kCodeWorldObjects);
    }
}

// ---- Ruler range and resets -----------------------------------------------------------------------

int32_t V_DesignPane::ApplyRulerRange(int32_t axis)
{
    // Needs an owner that can supply ruler ranges and an axis from 1 to 3. Anything else answers 1
    // and leaves the objects and the undo step alone.
    auto* range = dynamic_cast<V_DefaultsRangeSource*>(owner);
    if (range == nullptr || axis < 1 || axis > 3)
        return 1;
    Fixed low = 0, high = 0;
    range->GetDefaultsRange(low, high, axis);
    // The range may arrive in either direction. After the swap the first end always gets the
    // larger value: 40 to -10 on axis 2 becomes low -10 and high 40, giving the vectors (0, 40, 0)
    // and (0, -10, 0).
    if (low > high)
        std::swap(low, high);
    // Only shapes whose own axis is the ruler's take the range. Objects directly under the trace
    // root are left out, so the underlays keep their extent.
    const std::vector<V_Object3D*> objects = Pick(selection, [this, axis](const V_Object3D& o) {
        return o.IsShape() && o.GetAxis() == axis && o.parent != traceRoot;
    });
    auto along = [axis](Fixed v) {
        return V_Vector3{axis == 1 ? v : 0, axis == 2 ? v : 0, axis == 3 ? v : 0};
    };
    const bool done = RecordStep("Ends", objects, [&](V_UndoGroup& group) {
        auto* ends = AddAs<V_TransformAction>(group, kActionEndCentres);
        if (ends != nullptr)
            ends->SetValues(along(high), along(low));
        return ends != nullptr;
    });
    if (done)
        Raise(kNotifyModelEdit, kCodeWorldObjects);
    return 1;
}

void V_DesignPane::ResetTransform(int32_t tool)
{
    // Past this test the tool is one of three, which lets the lambda below treat whatever is
    // neither rotation nor end offsets as scale.
    if (tool != kToolRotate && tool != kToolEndOffsets && tool != kToolScale)
        return;
    const std::vector<V_Object3D*> objects = Pick(selection, Anything);
    const bool done = RecordStep("Reset", objects, [tool](V_UndoGroup& group) {
        if (tool == kToolRotate) {
            auto* turn = AddAs<V_RotateAction>(group, kActionSetAngles);
            if (turn != nullptr)
                turn->SetParams(V_Vector3{}, V_Vector3{});
            return turn != nullptr;
        }
        if (tool == kToolEndOffsets) {
            auto* offsets = AddAs<V_EndOffsetsAction>(group, kActionEndOffsets);
            if (offsets != nullptr)
                offsets->SetOffsets(0, 0, 0, 0);
            return offsets != nullptr;
        }
        // The neutral scale is one on each axis in fixed point, not zero as for the angles and
        // offsets above.
        auto* scale = AddAs<V_ScaleAction>(group, kActionSetScale);
        if (scale != nullptr)
            scale->SetParams(V_Vector3{gFixedOne, gFixedOne, gFixedOne}, V_Vector3{});
        return scale != nullptr;
    });
    if (!done)
        return;
    // The step changed the geometry, so the cached outlines are rebuilt here. The body also
    // becomes the hit part, in place of whichever part was marked before.
    for (V_Object3D* o : objects) {
        SetPart(o, kPartBody);
        if (auto* g = dynamic_cast<V_GardenObject*>(o); g != nullptr)
            (void)g->RefreshAllOutlines();
    }
    // RecordStep refreshed once already, but that was before the hit parts and outlines were
    // renewed in the loop above.
    Refresh();
    if (tool != kToolRotate)
        TellEach(objects, kCodeLayerSelection);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}

// ---- Lock and hide ---------------------------------------------------------------------------------

void V_DesignPane::SetLockOrHide(int32_t flags, int32_t modifiers, int32_t mode)
{
    const bool ctrl = (modifiers & kMouseCtrl) != 0;
    // Keeps the lock and hide bits and drops the rest: flags of 5 leave 1, lock alone, while 3
    // leaves both.
    const auto bits = static_cast<uint8_t>(flags & (kFlagLock | kFlagHide));
    if (mode == 0) {
        // The double-clicked tool frees every object at once; nothing to undo.
        for (V_GardenObject* root : {world, traceRoot})
            if (root != nullptr)
                root->ResetLayerState(bits, ctrl ? 1 : 0);
    } else {
        const std::vector<V_Object3D*> objects = Pick(selection, Anything);
        // Without Ctrl and with neither bit there is no action to record. With Ctrl the bits do
        // not matter, as that step works on the rendering flag alone.
        if (!ctrl && bits == 0)
            return;
        const bool done = RecordStep(ctrl ? "Show" : "Hide", objects, [ctrl, bits](V_UndoGroup& group) {
            if (ctrl)
                return AddAs<V_ObjectFlagsAction>(group, kActionNotRendered) != nullptr;
            // Hide and lock may both be asked for, and then share one group: bits of 3 add the
            // hide action first and the lock action second. If either cannot be made, the lambda
            // answers false and neither is applied.
            if ((bits & kFlagHide) != 0 && AddAs<V_ObjectFlagsAction>(group, kActionHide) == nullptr)
                return false;
            return (bits & kFlagLock) == 0 || AddAs<V_ObjectFlagsAction>(group, kActionLock) != nullptr;
        });
        if (!done)
            return;
        // Hidden and locked objects cannot stay selected.
        (void)Deselect(selection, [](V_Object3D*) { return true; });
    }
    // The lock byte and the rendering flag are saved with the design, though the notice
    // below may be a view-only one: the design is marked changed so that closing asks to
    // save.
    if (document != nullptr)
        document->SetModified(1);
    Refresh();
    if (ctrl)
        Raise(kNotifyModelEdit, kCodeDisplaySettings);
    else
        Raise(kNotifyViewOnly, kCodeWorldObjects);
}

// ---- Group and ungroup ------------------------------------------------------------------------------

void V_DesignPane::GroupOrUngroup(int32_t group)
{
    // A value of 1 groups the selection and any other value ungroups it. Neither direction can be
    // undone: each puts an empty undo step in place of the last one just before the object tree
    // changes.
    if (selection == nullptr || world == nullptr)
        return;
    // Objects of the trace layers stay as they are; what is grouped shares one parent, as
    // the group takes the place of its members there.
    const std::vector<V_Object3D*> members =
        Pick(selection, [this](const V_Object3D& o) { return o.parent != nullptr && o.parent != traceRoot; });
    if (group == 1) {
        if (members.size() < 2)
            return;
        V_Object3D* parent = members.front()->parent;
        // The new group takes its members one level down: none may go deeper than a file
        // may hold.
        const auto tooDeep = [parent](const V_Object3D* o) {
            // The group stands one level below the parent and its members two below, so the
            // deepest descendant lands at parent depth + 2 + levels below. A parent at depth 1 and
            // a member with three levels under it reach 1 + 2 + 3 = 6.
            return parent->Depth() + 2 + o->LevelsBelow() > kMaxChildDepth;
        };
        // Both tests come before anything is created, so a refused grouping beeps and leaves the
        // tree, the selection and the undo step as they were.
        if (std::any_of(members.begin(), members.end(), [parent](const V_Object3D* o) { return o->parent != parent; }) ||
            std::any_of(members.begin(), members.end(), tooDeep)) {
            plat::MessageBeep(0);
            return;
        }
        auto* list = NewObject<V_TypedArray<V_Object3D*>>();
        if (list == nullptr || list->InitItems(0, 4) != 0) {
            if (list != nullptr)
                list->Destroy();
            return;
        }
        for (V_Object3D* o : members)
            (void)list->AppendItem(o);
        V_Scene* scene = world->scene;
        auto* made = dynamic_cast<V_GardenObject*>(scene != nullptr ? scene->CreateRoot() : nullptr);
        // The results of the appends above are not looked at one by one. A count short of the
        // members shows that one failed, and the grouping stops before the tree is touched.
        if (made == nullptr || list->Count() != static_cast<int32_t>(members.size())) {
            list->Destroy();
            return;
        }
        made->Init(scene);
        made->MakeGroup();
        // Made in the world's units, the members keep their sizes on the way in.
        if (const V_UnitScale* units = world->FindUnits(); units != nullptr)
            made->ConvertUnits(*units);
        auto* window = dynamic_cast<V_Object*>(owner);
        // The layer is set while the group is still empty. The undo step is then replaced before
        // GroupChildren moves the members under their new parent.
        made->SetLayer(DesignWindowGetLayer(window, 0), 0);
        (void)BeginUndo(kUndoObjects, document);
        (void)made->GroupChildren(*list);
        list->Destroy();
        (void)Deselect(selection, [](V_Object3D*) { return true; });
        // The group takes the place of its members in the selection. It is marked as hit only if
        // the append succeeded, so an object outside the selection does not carry the mark.
        if (selection->AppendItem(made) >= 0)
            SetPart(made, kPartBody);
        DesignWindowObjectNotify(window, kNotifyListAdd, made, kNotifyObjectAdded);
    } else {
        // The groups are collected first, because the loop below changes the selection. A group
        // with a billboard texture is not taken apart. If none remains, the function returns
        // before the undo step is replaced.
        std::vector<V_Object3D*> groups;
        for (V_Object3D* o : members)
            if (o->IsGroup() && o->billboardTexture == nullptr)
                groups.push_back(o);
        if (groups.empty())
            return;
        (void)BeginUndo(kUndoObjects, document);
        for (V_Object3D* g : groups) {
            // The children are copied to a list of their own, since the group's list is emptied
            // while they move. A group without a child list gives an empty copy and is simply
            // removed. If the copy fails, this group stays whole and the loop goes on with the
            // next.
            auto* children = NewObject<V_TypedArray<V_Object3D*>>();
            if (children == nullptr || children->InitItems(0, 4) != 0 ||
                (g->children != nullptr && g->children->CopyTo(*children) != 0)) {
                if (children != nullptr)
                    children->Destroy();
                continue;
            }
            // The parent is read while the group still hangs under it, and is not null because
            // `members` holds only objects with a parent. The children move up before the group is
            // removed, so it is empty when it is deleted and they do not go with it. Only one
            // level is opened: a group among the children stays a group.
            V_Object3D* parent = g->parent;
            g->RemoveChildren(*children);
            parent->AddChildren(*children);
            parent->RemoveChild(g);
            (void)Deselect(selection, [g](V_Object3D* o) { return o == g; });
            // The freed children become selected in the group's place, each with its body as the
            // hit part.
            for (int32_t i = 0; i < children->Count(); ++i)
                if (selection->AppendItem(children->Item(i)) >= 0)
                    SetPart(children->Item(i), kPartBody);
            children->Destroy();
            // Out of the world: views of it close, then it goes.
            if (auto* garden = dynamic_cast<V_GardenObject*>(g); garden != nullptr)
                garden->Delete();
            else
                g->Destroy();
        }
    }
    Refresh();
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}

// ---- Layers -------------------------------------------------------------------------------------------

int32_t V_DesignPane::LayerChanged(void* layer, int32_t op)
{
    // Answers 0 for operations it does not handle and 1 for the three it does, even when there was
    // nothing to change.
    auto* which = static_cast<V_Layer*>(layer);
    if (op != kLayerOpDelete && op != kLayerOpMoveObjects && op != kLayerOpFlagChanged)
        return 0;
    // Without a layer nothing is on it (a null layer would name every object without one).
    if (which == nullptr)
        return 1;
    auto onLayer = [which](V_Object3D* o) { return LayerOf(o) == which; };
    switch (op) {
    case kLayerOpDelete: {
        (void)Deselect(selection, onLayer);
        // Objects of a trace layer hang under the trace root and the others under the world, so
        // only that one tree is searched. They have already left the selection above, which would
        // otherwise keep pointers to deleted objects.
        V_GardenObject* root = (LayerFlags(which) & kLayerTrace) != 0 ? traceRoot : world;
        if (root != nullptr) {
            // The step kept for Undo may name objects about to be freed: it goes first.
            (void)BeginUndo(kUndoObjects, document);
            root->DeleteLayerObjects(which);
        }
        break;
    }
    case kLayerOpMoveObjects: {
        // Moves the selected objects onto the given layer. The list is taken beforehand, so the
        // test for changed objects below still holds after the selection has been emptied.
        const std::vector<V_Object3D*> objects = Pick(selection, Anything);
        for (V_Object3D* o : objects)
            if (auto* g = dynamic_cast<V_GardenObject*>(o); g != nullptr)
                g->SetLayer(which, 0);
        // Objects just moved onto a locked or hidden layer may not stay selected, the same rule
        // SetLockOrHide keeps.
        if ((LayerFlags(which) & (kLayerLocked | kLayerHidden)) != 0)
            (void)Deselect(selection, [](V_Object3D*) { return true; });
        // The layer numbers go into the file: the design has changed.
        if (!objects.empty())
            Raise(kNotifyModelEdit, kCodeWorldObjects);
        break;
    }
    // Only a flag change gets this far, since other operations returned at the top. The objects on
    // that layer leave the selection whichever flag changed, while those on other layers stay
    // selected.
    default:
        (void)Deselect(selection, onLayer);
        break;
    }
    Refresh();
    return 1;
}
