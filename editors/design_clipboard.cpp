// The Design window's side of the program's clipboard, and the pane's clipboard commands.
#include "editors/design_pane.h"
#include "editors/design_window.h"

#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/undo.h"
#include "framework/v_pane.h"
#include "scene/garden_object.h"

namespace {

constexpr int32_t kActionRemove = 5;
constexpr int16_t kPartNone = 0;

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
