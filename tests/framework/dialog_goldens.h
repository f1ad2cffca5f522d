// What the golden pictures of the standard dialogs show: the alert, the save prompt and
// the progress window are asked with these texts, and each listed rectangle of the
// window's client area must match its picture in tests/data/; likewise the status line's
// text box. The headless tests and the
// program run under Xvfb share this list, so both check the same pixels.
#pragma once

#include <vector>

#include "plat/geometry.h"
#include "plat/window.h"

namespace dialog_goldens {

struct Area {
    plat::Rect rect;   // client coordinates of the window the pictures are taken of
    const char* file;  // the picture in tests/data/
};

constexpr const char* kAlertText = "The garden was saved.";
constexpr const char* kDocumentName = "Garden 1";
constexpr const char* kProgressTitle = "Opening";
constexpr int32_t kProgressRange = 10;
constexpr int32_t kProgressPosition = 3;

// Of the alert's pane: the message, the icon and the OK button.
inline std::vector<Area> AlertAreas()
{
    return {{{56, 22, 216, 35}, "alert_message.ppm"},
            {{11, 13, 43, 45}, "alert_icon.ppm"},
            {{129, 86, 190, 114}, "alert_ok.ppm"}};
}

// Of the save prompt's pane: the question, and the row of buttons across the pane.
inline std::vector<Area> SavePromptAreas(plat::HWND pane)
{
    plat::Rect r{};
    plat::GetClientRect(pane, &r);
    return {{{56, 22, 250, 35}, "save_prompt_message.ppm"}, {{0, 60, r.right, 96}, "save_prompt_buttons.ppm"}};
}

// Of the progress window's pane: the whole of it, text, bar and button.
inline std::vector<Area> ProgressAreas() { return {{{0, 0, 297, 82}, "progress_window.ppm"}}; }

// Of a frame's status line pane, the pointer over its text box: the start of the box with
// the line's own help. The pane lies over the bottom 20 rows of the frame's client area
// (tests/app/xvfb/run_app_xvfb.sh takes the box from there).
inline Area StatusTextArea() { return {{3, 3, 243, 17}, "status_text.ppm"}; }

}  // namespace dialog_goldens
