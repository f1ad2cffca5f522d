// The Design window's side of the program's clipboard, and the pane's clipboard commands.
#include "editors/design_pane.h"
#include "editors/design_window.h"

#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/undo.h"
#include "framework/fourcc.h"
#include "framework/v_pane.h"
#include "scene/garden_object.h"

namespace {

constexpr int32_t kActionRemove = 5;
constexpr int16_t kPartNone = 0;
constexpr int32_t kTargetObjects = 1;

template <class T>
V_TypedArray<T>* NewList(int32_t growStep)
{
    auto* list = NewObject<V_TypedArray<T>>();
    if (list != nullptr && list->InitItems(0, growStep) != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

}  // namespace

int32_t V_DesignWindow::HasData(V_Stream& stream) { return ClipboardHasObjects(stream); }

int32_t V_DesignPane::ClearSelected(int32_t modifiers)
{
    if (selection == nullptr || selection->Count() == 0)
        return -1;
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return -1;
    group->SetName("Delete");
    V_Action* remove = group->AddAction(kActionRemove);
    if (remove == nullptr)
        return -1;
    if ((modifiers & kMouseCtrl) != 0)
        if (auto* edit = dynamic_cast<V_EditAction*>(remove); edit != nullptr)
            edit->SetMode(0);
    for (int32_t i = 0; i < selection->Count(); ++i) {
        V_Object3D* o = selection->Item(i);
        if (group->AddTarget(o, nullptr) == nullptr)
            return -1;
        if (auto* g = dynamic_cast<V_GardenObject*>(o); g != nullptr)
            g->SetHitPart(kPartNone);
    }
    // Objects on their way out of the world must not stay in either list.
    (void)selection->SetCount(0);
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    const int32_t result = group->Apply();
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyListRemove, kCodeWorldObjects);
    Raise(kNotifyModelEdit, kCodeClipboardRemoved);
    return result < 0 ? result : 0;
}

int32_t V_DesignPane::UndoLast()
{
    // Steps of the Surface Editor and of the rulers are undone where they were made: here
    // they would act on objects this pane does not own.
    V_UndoGroup* group = CurrentUndo();
    if (group == nullptr || group->GetDomain() != kUndoObjects || group->Count() == 0)
        return -1;
    V_TypedArray<void*>* targets = NewList<void*>(4);
    if (targets == nullptr)
        return kArrayOutOfMemory;
    (void)group->CollectTargets(kTargetObjects, *targets);
    group->Reverse();
    Raise(kNotifyModelEdit, kCodeWorldObjects);
    const int32_t result = group->Apply();
    // A failed apply has taken itself back and destroyed the group, whose actions may have
    // owned objects out of the world: its targets are not looked at again.
    if (result == 0 && selection != nullptr) {
        for (int32_t i = 0; i < targets->Count(); ++i) {
            auto* object = static_cast<V_Object3D*>(targets->Item(i));
            auto* garden = dynamic_cast<V_GardenObject*>(object);
            const int32_t at = selection->FindItem(object);
            if (garden != nullptr && garden->GetHitPart() == kHitBody) {
                if (at < 0)
                    (void)selection->AppendItem(object);
            } else if (at >= 0) {
                (void)selection->Remove(at);
            }
        }
    }
    targets->Destroy();
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
    Raise(kNotifyModelEdit, kCodeClipboardRemoved);
    return result < 0 ? result : 0;
}

int32_t V_DesignPane::ClipCommand(int32_t code, int32_t modifiers)
{
    if (code == FourCC("CLER"))
        return ClearSelected(modifiers);
    if (code == FourCC("UNDO"))
        return UndoLast();
    return 0;
}
