// Surface, feature and ruler actions: domains 2 and 4 of the undo groups.
#include "document/surface_actions.h"

#include "document/preferences.h"

namespace {

template <class T>
V_Action* MakeOne()
{
    return NewAction<T>();
}

bool MarkerInList(const V_TypedArray<V_RulerMark*>* list, V_RulerMark* marker)
{
    return list != nullptr && list->FindItem(marker) >= 0;
}

}  // namespace

// ---- V_RulerAction ------------------------------------------------------------------------

void V_RulerAction::Init()
{
    V_Action::Init();
    markerList_ = nullptr;
    target_ = second_ = nullptr;
    value_ = tag_ = 0;
    which_ = axis_ = 0;
    holdsMarker_ = false;
}

void V_RulerAction::Release()
{
    // A marker taken out of the list (44 applied) belongs to the action. The list is
    // asked as well, so a marker some other path put back is never freed twice.
    V_RulerMark* marker = GetMarker();
    if (code_ == 44 && holdsMarker_ && marker != nullptr && !MarkerInList(markerList_, marker))
        marker->Delete();
    V_Action::Release();
}

int32_t V_RulerAction::Apply()
{
    V_RulerMark* marker = GetMarker();
    if (marker == nullptr)
        return 0;
    switch (code_) {
    case 21: {
        // 16.16 additions wrap like the stored 32-bit values they change.
        const auto add = [this](int32_t v) {
            return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(value_));
        };
        if (which_ == 1 || which_ == 3)
            marker->SetPosition(add(marker->GetPosition()));
        if (which_ == 2 || which_ == 3)
            marker->SetEnd(add(marker->GetEnd()));
        break;
    }
    case 43:
        if (markerList_ != nullptr && !MarkerInList(markerList_, marker) && markerList_->AppendItem(marker) >= 0)
            holdsMarker_ = false;
        break;
    case 44:
        if (markerList_ != nullptr) {
            const int32_t at = markerList_->FindItem(marker);
            if (at >= 0 && markerList_->Remove(at) == 0)
                holdsMarker_ = true;
        }
        break;
    default:
        break;
    }
    return 0;
}

int32_t V_RulerAction::Invert()
{
    switch (code_) {
    case 21:
        value_ = static_cast<int32_t>(0u - static_cast<uint32_t>(value_));
        break;
    case 43:
        code_ = 44;
        break;
    case 44:
        code_ = 43;
        break;
    default:
        break;
    }
    return 0;
}

V_Action* V_RulerAction::Clone()
{
    auto* copy = NewAction<V_RulerAction>();
    if (copy == nullptr)
        return nullptr;
    CopyBaseTo(*copy);
    copy->markerList_ = markerList_;
    copy->value_ = value_;
    copy->tag_ = tag_;
    copy->which_ = which_;
    copy->axis_ = axis_;
    return copy;
}

void V_RulerAction::SetTargets(void* target, void*)
{
    target_ = target;
    second_ = nullptr;
}

void RegisterSurfaceActions()
{
    for (int32_t code : {21, 43, 44})
        (void)RegisterActionMaker(kUndoRulers, code, MakeOne<V_RulerAction>);
}
