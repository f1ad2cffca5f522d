// Undo: every undoable edit is one V_UndoGroup, a list of steps, each step a list of
// actions applied together to one target. Only the last edit can be undone; undoing turns
// the group into its inverse, so undoing again redoes it.
//
// Recording (every editor): BeginUndo(domain, document[, window]); AddAction(code) for
// each kind of action, setting its values; AddTarget once per target (clones of the
// template actions make the step); Apply. Undo: CurrentUndo, CollectTargets, Reverse,
// Apply.
//
// Ownership: the holder owns the one current group; the group owns its steps, its template
// step and every action in them (each released exactly once). A group notes the document
// it edits (and, in the ruler domain, the window); when either is destroyed it calls
// ForgetUndoFor, which destroys the group, so no group outlives what its actions point at.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "framework/v_array.h"

class V_Controller;

// Domains. Frozen: the editors and their action classes use these numbers.
constexpr int32_t kUndoNone = 0;      // an empty group, so nothing older can be undone
constexpr int32_t kUndoObjects = 1;   // design and tumble object edits
constexpr int32_t kUndoSurfaces = 2;  // surface and tumble surface edits
constexpr int32_t kUndoRulers = 4;    // the ruler pane
constexpr int32_t kUndoMaxDomain = 4;
constexpr int32_t kUndoMaxCode = 49;

// The root of all actions; no program-object base. Made by the factory or Clone with
// NewAction, ended by Release.
class V_Action {
public:
    // Code and extra become -1.
    virtual void Init();
    // Frees the action.
    virtual void Release();
    // Performs the action on its target(s); 0 or a failure code. The base fails (-1).
    [[nodiscard]] virtual int32_t Apply();
    // Called on the first action of a step after the step was applied; 0 or a failure.
    [[nodiscard]] virtual int32_t FinishStep();
    // Turns the action into its own inverse; 0 or a failure.
    [[nodiscard]] virtual int32_t Invert();
    // A new action of the same class with the same values, or null without memory.
    [[nodiscard]] virtual V_Action* Clone();
    // Points the action at its target: domain 1 the object (second null), domain 2 the
    // object and the feature, domain 4 the ruler marker. The base keeps both.
    virtual void SetTargets(void* target, void* second);
    // The target (which 0) or the second target (which 1) given to SetTargets.
    [[nodiscard]] virtual void* GetTarget(int32_t which) const;

    void SetCode(int32_t code) { code_ = static_cast<int16_t>(code); }
    [[nodiscard]] int32_t GetCode() const { return code_; }
    void SetDomain(int32_t domain) { domain_ = static_cast<int16_t>(domain); }
    [[nodiscard]] int32_t GetDomain() const { return domain_; }
    void SetExtra(int32_t extra) { extra_ = static_cast<int16_t>(extra); }
    [[nodiscard]] int32_t GetExtra() const { return extra_; }

protected:
    V_Action() = default;
    virtual ~V_Action() = default;
    V_Action(const V_Action&) = default;
    V_Action& operator=(const V_Action&) = default;

    // Copies the base fields into a clone.
    void CopyBaseTo(V_Action& other) const
    {
        other.domain_ = domain_;
        other.code_ = code_;
        other.extra_ = extra_;
        other.target_ = target_;
        other.second_ = second_;
    }

    int16_t domain_ = 0;
    int16_t code_ = 0;
    int16_t extra_ = 0;
    void* target_ = nullptr;
    void* second_ = nullptr;

    template <class T>
    friend T* NewAction();
};

// A zero-filled T from global memory, constructed; null without memory. Release frees it.
template <class T>
[[nodiscard]] T* NewAction()
{
    void* block = GlobalAllocZeroed(sizeof(T));
    return block != nullptr ? ::new (block) T() : nullptr;
}

// The factory: the action classes register a maker for each (domain, code) they handle.
// A pair without a maker makes no action. Answers the maker registered before (null when
// none), so a test can put it back.
using ActionMaker = V_Action* (*)();
ActionMaker RegisterActionMaker(int32_t domain, int32_t code, ActionMaker maker);
// The action class the pair names, made but not initialised; null for unknown pairs.
[[nodiscard]] V_Action* MakeAction(int32_t domain, int32_t code);
// Registers T (made by NewAction) as the maker of each of `codes` in the domain.
template <class T>
void RegisterActionClass(int32_t domain, std::initializer_list<int32_t> codes)
{
    for (int32_t code : codes)
        (void)RegisterActionMaker(domain, code, []() -> V_Action* { return NewAction<T>(); });
}

using V_UndoStep = V_TypedArray<V_Action*>;

class V_UndoGroup : public V_TypedArray<V_UndoStep*> {
public:
    // No steps; an empty template step; name "Empty"; domain 0. 0 or kArrayOutOfMemory.
    [[nodiscard]] int32_t Init(int32_t count, int32_t elementSize, int32_t growStep) override;
    // Releases every action once, the steps, the template, then the group.
    void Destroy() override;
    // Turns the group into its inverse: each step's actions inverted in order (stopping
    // at the first failure) and reversed; then the order of the steps reversed.
    void Reverse() override;

    // Makes the factory's action for (domain, code), initialised, with the code and the
    // group's domain, appended to the template step. Null for unknown codes. Call before
    // the first AddTarget.
    V_Action* AddAction(int32_t code);
    // Appends a step of clones of the template actions, each pointed at the target(s).
    // The step, or null without memory (the group is then unchanged).
    V_UndoStep* AddTarget(void* target, void* second);
    V_UndoStep* AddObjectTarget(void* target, void* second) { return AddTarget(target, second); }

    // Applies the steps in order. Answers 0, or the first failure: a step without actions
    // (-1), an action's Apply, or the step's FinishStep. On failure what was applied is
    // undone (inverted copies applied in reverse order) and, when this is the current
    // group, it is destroyed and the holder emptied: the caller must not use it again.
    [[nodiscard]] int32_t Apply();

    [[nodiscard]] int32_t GetDomain() const { return domain_; }
    void SetDomain(int32_t domain) { domain_ = domain; }
    void SetName(const char* text);
    [[nodiscard]] const char* GetName() const { return name_; }
    // The first action of step 0 with that code; null without steps.
    [[nodiscard]] V_Action* FindAction(int32_t code) const;
    // Appends one target per step (of the step's first action) to `list`: domain 1 with
    // mask bit 0 the object, domain 2 with bit 1 the feature, domain 4 with bit 2 the
    // marker. Answers the domain, or 0 without steps.
    int32_t CollectTargets(int32_t mask, V_TypedArray<void*>& list) const;

    void SetOwners(V_Controller* document, V_Controller* window)
    {
        document_ = document;
        window_ = window;
    }
    [[nodiscard]] bool NotesOwner(const V_Controller* controller) const
    {
        return controller != nullptr && (controller == document_ || controller == window_);
    }
    [[nodiscard]] V_UndoStep* TemplateStep() const { return template_; }

protected:
    ~V_UndoGroup() override = default;

private:
    char name_[256] = {};
    V_UndoStep* template_ = nullptr;
    int32_t domain_ = 0;
    V_Controller* document_ = nullptr;
    V_Controller* window_ = nullptr;
};

// Destroys the current group and makes a new empty one of the domain, noting the document
// (and, for the ruler domain, the window) it edits. Null without memory (the holder is
// then empty).
V_UndoGroup* BeginUndo(int32_t domain, V_Controller* document = nullptr, V_Controller* window = nullptr);
// The current group, or null.
[[nodiscard]] V_UndoGroup* CurrentUndo();
// Destroys the current group when it notes `controller` (a document or window going away).
void ForgetUndoFor(const V_Controller* controller);
// Takes the current group out of the holder and hands it to the caller (null when none):
// work that may end up leaving the document as it was (reading another garden in its
// place) keeps the document's last edit undoable. The caller gives it back with
// PutUndoBack or destroys it (V_UndoGroup::Destroy) before the document it notes goes.
[[nodiscard]] V_UndoGroup* SetUndoAside();
// Makes a group set aside the current one again; the current one is destroyed.
void PutUndoBack(V_UndoGroup* group);
// Destroys the current group and the holder (ShutdownAppSubsystems; harmless twice).
void ExitUndo();
