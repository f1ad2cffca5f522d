// A colour palette that plays the user's input into itself once it has drawn as a pop-up:
// the tests post the moves and the release the nested loop of the pop-up then takes.
#pragma once

#include <functional>

#include "document/document_hooks.h"
#include "editors/color_palette.h"
#include "plat/window.h"

class ScriptedPalette : public V_ColorPalettePane {
public:
    void Update(int32_t code, int32_t h, int32_t v) override
    {
        V_ColorPalettePane::Update(code, h, v);
        ++shown;
        if (script && (options & kPaneRunsAsPopup) != 0) {
            if (GetHwnd() != nullptr)
                plat::GetWindowRect(GetHwnd(), &shownAt);
            auto run = script;
            script = nullptr;
            run();
        }
    }
    // Makes the preferences' palettes scripted ones (gMakeColorPaletteHook).
    static void Install()
    {
        gMakeColorPaletteHook = []() -> V_CustomColourKeeper* {
            auto* p = NewObject<ScriptedPalette>();
            p->Init(0);
            return p;
        };
    }
    std::function<void()> script;
    int32_t shown = 0;
    plat::Rect shownAt{};  // the pop-up's window on the screen when the script ran

protected:
    ~ScriptedPalette() override = default;
};
