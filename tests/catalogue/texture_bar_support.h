// A texture picker for tests: it counts its openings and plays the user's input (posted
// events) into itself once it shows as a pop-up.
#pragma once

#include <functional>

#include "catalogue/texture_picker.h"

namespace texture_bar_testing {

class ScriptedPicker : public V_TexturePopupPane {
public:
    void AdjustFrame(plat::Rect& rect, int32_t& h, int32_t& v, int32_t reason, int32_t flag) override
    {
        V_TexturePopupPane::AdjustFrame(rect, h, v, reason, flag);
        if (reason == kAdjustPopup)
            opening = true;
    }
    void Update(int32_t code, int32_t h, int32_t v) override
    {
        V_TexturePopupPane::Update(code, h, v);
        if (opening && (options & kPaneRunsAsPopup) != 0) {
            opening = false;
            ++openings;
            if (script)
                script();
        }
    }
    std::function<void()> script;
    int32_t openings = 0;
    bool opening = false;

protected:
    ~ScriptedPicker() override = default;
};

}  // namespace texture_bar_testing
