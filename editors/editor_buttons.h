// V_EditorButtonGroup: the side-and-fill group of the Surface and Tumble Editors. The first
// three buttons are the fill modes of the mode group (96 opaque, 95 translucent, 94
// clear), the next three the sides a feature is put on (97 outside, 98 both, 99 inside).
// The two sets are radio sets of their own; clicks go to the owner's DoButton, which acts
// on a double click only.
#pragma once

#include <cstdint>

#include "framework/button_group.h"

// Icons of the group.
inline constexpr int32_t kIconFillOpaque = 96;
inline constexpr int32_t kIconFillTranslucent = 95;
inline constexpr int32_t kIconFillClear = 94;
inline constexpr int32_t kIconSideOutside = 97;
inline constexpr int32_t kIconSideBoth = 98;
inline constexpr int32_t kIconSideInside = 99;

class V_EditorButtonGroup : public V_ModeGroup {
public:
    // Three columns: 96, 95, 94, 97, 98, 99; 94 and 98 down.
    void Populate() override;

protected:
    ~V_EditorButtonGroup() override = default;
};
