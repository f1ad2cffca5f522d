// Undo groups, their steps and the action factory.
#include "document/undo.h"

#include <cstring>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The holder of the current group: at most one, index 0. Made by the first BeginUndo,
// released by ExitUndo.
V_TypedArray<V_UndoGroup*>* gUndoHolder = nullptr;

// Indexed directly by domain and code, hence the extra entry in each dimension: domains 0 to 4 and
// codes 0 to 49. Unregistered pairs stay null.
ActionMaker gActionMakers[kUndoMaxDomain + 1][kUndoMaxCode + 1] = {};

// Takes each action out of the step before releasing it, so the step never holds a freed pointer.
// A null step is accepted, which lets a group without a template be destroyed.
void ReleaseStep(V_UndoStep* step)
{
    if (step == nullptr)
        return;
    while (step->Count() > 0) {
        V_Action* action = step->Item(0);
        (void)step->Remove(0);
        if (action != nullptr)
            action->Release();
    }
    step->Destroy();
}

void DropCurrent()
{
    if (gUndoHolder == nullptr || gUndoHolder->Count() == 0)
        return;
    // The holder is emptied before the group is destroyed, so code that runs while the actions are
    // released finds no current group and cannot destroy it a second time.
    V_UndoGroup* group = gUndoHolder->Item(0);
    (void)gUndoHolder->SetCount(0);
    if (group == nullptr)
        return;
    group->Destroy();
#if defined(__GLIBC__)
    // A step may hold a whole pasted copy of a garden, freed here only after the next paste
    // read its own: the allocator keeps the pages of the freed copy, and each such round
    // would leave the program that much larger. They go back to the system now.
    (void)malloc_trim(0);
#endif
}

// Puts back what a failed Apply did: for each applied action, last first, an inverted copy
// is applied; the step's finishing runs again after its actions are undone.
void RollBack(const std::vector<std::vector<V_Action*>>& applied)
{
    // With steps {a, b} and {c} applied, the order is: inverse of c, finish, inverse of b, inverse
    // of a, finish. Only clones are inverted, so the recorded actions keep their values.
    for (auto step = applied.rbegin(); step != applied.rend(); ++step) {
        V_Action* first = nullptr;
        for (auto it = step->rbegin(); it != step->rend(); ++it) {
            V_Action* copy = (*it)->Clone();
            if (copy == nullptr)
                continue;
            if (copy->Invert() == 0)
                (void)copy->Apply();
            // Only one copy is kept at a time. Going backwards, the last one kept comes from the
            // front of the step, matching Apply, which finishes a step through its first action.
            if (first != nullptr)
                first->Release();
            first = copy;
        }
        if (first != nullptr) {
            (void)first->FinishStep();
            first->Release();
        }
    }
}

}  // namespace

// ---- V_Action ------------------------------------------------------------------------------

void V_Action::Init()
{
    code_ = -1;
    extra_ = -1;
}

void V_Action::Release()
{
    // NewAction constructs the object in global memory with placement new, so it is destroyed and
    // freed by hand; delete would not match. The destructor is virtual, so the subclass part is
    // destroyed too.
    this->~V_Action();
    GlobalFree(this);
}

int32_t V_Action::Apply() { return -1; }
int32_t V_Action::FinishStep() { return 0; }
int32_t V_Action::Invert() { return 0; }

V_Action* V_Action::Clone()
{
    V_Action* copy = NewAction<V_Action>();
    if (copy != nullptr)
        CopyBaseTo(*copy);
    return copy;
}

void V_Action::SetTargets(void* target, void* second)
{
    target_ = target;
    second_ = second;
}

void* V_Action::GetTarget(int32_t which) const { return which == 0 ? target_ : second_; }

ActionMaker RegisterActionMaker(int32_t domain, int32_t code, ActionMaker maker)
{
    if (domain < 0 || domain > kUndoMaxDomain || code < 0 || code > kUndoMaxCode)
        return nullptr;
    ActionMaker old = gActionMakers[domain][code];
    gActionMakers[domain][code] = maker;
    return old;
}

V_Action* MakeAction(int32_t domain, int32_t code)
{
    // Stricter than registration, which accepts 0: nothing is made for domain 0, so AddAction
    // answers null in a kUndoNone group.
    if (domain <= 0 || domain > kUndoMaxDomain || code <= 0 || code > kUndoMaxCode)
        return nullptr;
    ActionMaker maker = gActionMakers[domain][code];
    return maker != nullptr ? maker() : nullptr;
}

// ---- V_UndoGroup ---------------------------------------------------------------------------

int32_t V_UndoGroup::Init(int32_t count, int32_t, int32_t growStep)
{
    const int32_t r = V_TypedArray<V_UndoStep*>::Init(count, 0, growStep);
    if (r != 0)
        return r;
    SetName("Empty");
    domain_ = kUndoNone;
    template_ = NewObject<V_UndoStep>();
    if (template_ == nullptr || template_->InitItems(0, 4) != 0)
        return kArrayOutOfMemory;
    return 0;
}

void V_UndoGroup::Destroy()
{
    while (Count() > 0) {
        V_UndoStep* step = Item(0);
        (void)Remove(0);
        ReleaseStep(step);
    }
    ReleaseStep(template_);
    template_ = nullptr;
    V_TypedArray<V_UndoStep*>::Destroy();
}

void V_UndoGroup::SetName(const char* text)
{
    const char* from = text != nullptr ? text : "";
    const size_t length = strnlen(from, sizeof name_ - 1);
    // Text is cut to 255 bytes to leave room for the terminator. memmove allows it to point into
    // name_ itself.
    std::memmove(name_, from, length);
    name_[length] = '\0';
}

V_Action* V_UndoGroup::AddAction(int32_t code)
{
    if (template_ == nullptr)
        return nullptr;
    V_Action* action = MakeAction(domain_, code);
    if (action == nullptr)
        return nullptr;
    // Init comes before SetCode because the base Init resets the code to -1.
    action->Init();
    action->SetCode(code);
    action->SetDomain(domain_);
    if (template_->AppendItem(action) < 0) {
        action->Release();
        return nullptr;
    }
    return action;
}

V_UndoStep* V_UndoGroup::AddTarget(void* target, void* second)
{
    if (template_ == nullptr)
        return nullptr;
    auto* step = NewObject<V_UndoStep>();
    if (step == nullptr)
        return nullptr;
    if (step->InitItems(0, 4) != 0) {
        step->Destroy();
        return nullptr;
    }
    for (int32_t i = 0; i < template_->Count(); ++i) {
        V_Action* copy = template_->Item(i)->Clone();
        if (copy == nullptr || step->AppendItem(copy) < 0) {
            // A clone that could not be appended has no owner yet, so it is released here;
            // ReleaseStep then frees the clones already in the step.
            if (copy != nullptr)
                copy->Release();
            ReleaseStep(step);
            return nullptr;
        }
        copy->SetTargets(target, second);
    }
    if (AppendItem(step) < 0) {
        ReleaseStep(step);
        return nullptr;
    }
    return step;
}

int32_t V_UndoGroup::Apply()
{
    // Holds, step by step, only the actions whose Apply succeeded, so the action that failed is
    // not itself undone. The pointers are borrowed from the steps.
    std::vector<std::vector<V_Action*>> applied;
    int32_t result = 0;
    for (int32_t s = 0; s < Count() && result == 0; ++s) {
        V_UndoStep* step = Item(s);
        if (step->Count() == 0) {
            result = -1;
            break;
        }
        applied.emplace_back();
        for (int32_t a = 0; a < step->Count(); ++a) {
            V_Action* action = step->Item(a);
            result = action->Apply();
            if (result != 0)
                break;
            applied.back().push_back(action);
        }
        if (result == 0)
            result = step->Item(0)->FinishStep();
    }
    if (result != 0) {
        RollBack(applied);
        // DropCurrent destroys this very group, so after it only the local result may be used. A
        // group outside the holder survives the failure and stays with its caller.
        if (CurrentUndo() == this)
            DropCurrent();
    }
    return result;
}

// Steps {a, b} and {c, d} become {d', c'} and {b', a'}. Afterwards Apply calls FinishStep on what
// was each step's last action, and FindAction searches what was the last step.
void V_UndoGroup::Reverse()
{
    for (int32_t s = 0; s < Count(); ++s) {
        V_UndoStep* step = Item(s);
        int32_t r = 0;
        for (int32_t a = 0; a < step->Count() && r == 0; ++a)
            r = step->Item(a)->Invert();
        step->V_Array::Reverse();
        if (r != 0)
            break;
    }
    // The qualified name reaches the base version; a plain call would recurse into this override.
    V_Array::Reverse();
}

V_Action* V_UndoGroup::FindAction(int32_t code) const
{
    if (Count() == 0)
        return nullptr;
    V_UndoStep* step = Item(0);
    for (int32_t a = 0; a < step->Count(); ++a) {
        if (step->Item(a)->GetCode() == code)
            return step->Item(a);
    }
    return nullptr;
}

int32_t V_UndoGroup::CollectTargets(int32_t mask, V_TypedArray<void*>& list) const
{
    if (Count() == 0)
        return 0;
    // Surface groups report the second target, the others the first. A mask without the domain's
    // bit adds nothing, yet the domain is still answered: domain 2 with mask 5 leaves the list as
    // it was and returns 2.
    int32_t which = -1;
    if (domain_ == kUndoObjects && (mask & 1) != 0)
        which = 0;
    else if (domain_ == kUndoSurfaces && (mask & 2) != 0)
        which = 1;
    else if (domain_ == kUndoRulers && (mask & 4) != 0)
        which = 0;
    if (which >= 0) {
        for (int32_t s = 0; s < Count(); ++s) {
            V_UndoStep* step = Item(s);
            if (step->Count() > 0)
                (void)list.AppendItem(step->Item(0)->GetTarget(which));
        }
    }
    return domain_;
}

// ---- The holder ----------------------------------------------------------------------------

V_UndoGroup* BeginUndo(int32_t domain, V_Controller* document, V_Controller* window)
{
    if (gUndoHolder == nullptr) {
        gUndoHolder = NewObject<V_TypedArray<V_UndoGroup*>>();
        if (gUndoHolder == nullptr)
            return nullptr;
        if (gUndoHolder->InitItems(0, 4) != 0) {
            gUndoHolder->Destroy();
            gUndoHolder = nullptr;
            return nullptr;
        }
    }
    DropCurrent();
    auto* group = NewObject<V_UndoGroup>();
    if (group == nullptr)
        return nullptr;
    if (group->Init(0, 0, 4) != 0) {
        group->Destroy();
        return nullptr;
    }
    group->SetDomain(domain);
    // The window is noted only for rulers, so closing a window does not discard an object or
    // surface edit through ForgetUndoFor.
    group->SetOwners(document, domain == kUndoRulers ? window : nullptr);
    if (gUndoHolder->AppendItem(group) < 0) {
        group->Destroy();
        return nullptr;
    }
    return group;
}

V_UndoGroup* CurrentUndo()
{
    if (gUndoHolder == nullptr || gUndoHolder->Count() == 0)
        return nullptr;
    return gUndoHolder->Item(0);
}

void ForgetUndoFor(const V_Controller* controller)
{
    V_UndoGroup* group = CurrentUndo();
    if (group != nullptr && group->NotesOwner(controller))
        DropCurrent();
}

V_UndoGroup* SetUndoAside()
{
    V_UndoGroup* group = CurrentUndo();
    // Emptying the holder does not destroy the group, so ownership passes to the caller. A current
    // group also proves that the holder exists.
    if (group != nullptr)
        (void)gUndoHolder->SetCount(0);
    return group;
}

void PutUndoBack(V_UndoGroup* group)
{
    // Runs for null too, so putting back null leaves no current group. The group passed in must
    // not still be in the holder, or it would be destroyed here.
    DropCurrent();
    if (group == nullptr)
        return;
    // When the group cannot be stored it is destroyed, so the caller gives up ownership either
    // way.
    if (gUndoHolder == nullptr || gUndoHolder->AppendItem(group) < 0)
        group->Destroy();
}

void ExitUndo()
{
    // The group is destroyed before the holder that points to it. Setting the holder to null
    // afterwards lets a later BeginUndo make a new one.
    DropCurrent();
    if (gUndoHolder != nullptr) {
        gUndoHolder->Destroy();
        gUndoHolder = nullptr;
    }
}
