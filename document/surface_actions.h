// Undoable edits of surfaces and their features (domain 2) and of the ruler markers
// (domain 4). Each Apply performs its change and keeps what takes it back; Invert turns
// the action into its own inverse, so a group applied, reversed and applied again leaves
// the document as it was before the first apply.
//
// RegisterSurfaceActions fills the factory table of the undo groups with these classes
// (start-up calls it; calling it again is harmless).
#pragma once

#include <cstdint>

#include "document/undo.h"
#include "framework/v_array.h"

class V_RulerMark;

void RegisterSurfaceActions();

// ---- Domain 4: ruler markers --------------------------------------------------------------

// 21 moves the marker by `value` (16.16): which 1 its position, 2 its end, 3 both, other
// values nothing; inverse negates the value. 43 appends the marker to the list, 44 finds
// it there and removes it; they invert to each other. Apply answers 0 for every code.
// Ownership: after a 44 took its marker out of the list the action holds it; Release
// frees a marker only then (and only when the list does not hold it again), so a
// template, a recorded 44 never applied and a marker back in the list are never freed.
class V_RulerAction : public V_Action {
public:
    void Init() override;
    void Release() override;
    [[nodiscard]] int32_t Apply() override;
    [[nodiscard]] int32_t Invert() override;
    [[nodiscard]] V_Action* Clone() override;
    // Domain 4 targets the marker; the second pointer is ignored.
    void SetTargets(void* target, void* second) override;

    void SetMarkerList(V_TypedArray<V_RulerMark*>* list) { markerList_ = list; }
    void SetMarker(V_RulerMark* marker) { target_ = marker; }
    [[nodiscard]] V_RulerMark* GetMarker() const { return static_cast<V_RulerMark*>(target_); }
    void SetValue(int32_t value) { value_ = value; }
    [[nodiscard]] int32_t GetValue() const { return value_; }
    // which: 1 position, 2 end, 3 both; axis and tag are kept for the ruler pane.
    void SetWhich(int32_t which, int32_t axis, int32_t tag)
    {
        which_ = static_cast<uint8_t>(which);
        axis_ = static_cast<uint8_t>(axis);
        tag_ = tag;
    }
    [[nodiscard]] int32_t GetWhich() const { return which_; }
    [[nodiscard]] int32_t GetAxis() const { return axis_; }
    [[nodiscard]] int32_t GetTag() const { return tag_; }

private:
    V_TypedArray<V_RulerMark*>* markerList_ = nullptr;  // the edit window's, not owned
    int32_t value_ = 0;                                 // 16.16
    int32_t tag_ = 0;
    uint8_t which_ = 0;
    uint8_t axis_ = 0;
    bool holdsMarker_ = false;  // this action's apply took the marker out (never cloned)
};
