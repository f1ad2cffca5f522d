// Shows the alert, the save prompt and the progress window on the real screen, one after
// the other, for run_dialog_shots.sh to photograph and answer through X.
//
// The program runs as yardowri does, and its main loop shows the windows. For each window it prints, once the window is
// painted,
//     area <stage> <golden file> <x> <y> <width> <height>   (one per golden, screen pixels)
//     press <stage> <x> <y>                                  (where to click, if anywhere)
//     ready <stage>
// and then waits for the answer the script gives by keyboard or mouse, which it prints as
//     answer <stage> <code>
// The stages are "alert" (answered by Return), "save" (by Escape) and "progress" (by a
// click on Cancel). Then the frame is closed and the program ends as usual, with exit
// code 0 when every answer was the expected one.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "app/app_main.h"
#include "dialog_goldens.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/dialog.h"
#include "framework/progress.h"
#include "framework/v_window.h"
#include "plat/message.h"
#include "plat/window.h"
#include "tests/app/xvfb/stage_program.h"

namespace {

using namespace stage_program;

// Paints the window now and prints where its golden areas are on the screen.
void PrintAreas(const char* stage, plat::HWND window, const std::vector<dialog_goldens::Area>& areas)
{
    plat::RedrawWindow(plat::GetAncestor(window, plat::GA_ROOT), nullptr, nullptr,
                       plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
    for (const dialog_goldens::Area& a : areas) {
        plat::Point origin{a.rect.left, a.rect.top};
        plat::ClientToScreen(window, &origin);
        Print("area %s %s %d %d %d %d\n", stage, a.file, origin.x, origin.y, a.rect.right - a.rect.left,
              a.rect.bottom - a.rect.top);
    }
}

// The pane of the front dialog.
plat::HWND FrontDialogPane()
{
    plat::HWND active = plat::GetActiveWindow();
    auto* w = active != nullptr ? reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(active, 0)) : nullptr;
    return w != nullptr ? w->FindPaneWindowAt(0, 0) : nullptr;
}

int32_t ShowAlert()
{
    AnnounceLater([] {
        PrintAreas("alert", FrontDialogPane(), dialog_goldens::AlertAreas());
        Print("ready alert\n");
    });
    return Alert(dialog_goldens::kAlertText);
}

int32_t ShowSavePrompt()
{
    AnnounceLater([] {
        plat::HWND pane = FrontDialogPane();
        PrintAreas("save", pane, dialog_goldens::SavePromptAreas(pane));
        Print("ready save\n");
    });
    return AskSavePrompt(dialog_goldens::kDocumentName);
}

// A long task in steps that the progress window's Cancel ends: answers kLoadCancelled
// then, or 0 when nobody pressed it within a minute.
int32_t RunProgress()
{
    if (OpenProgressWindow() != 0)
        return -1;
    SetProgressTitle(dialog_goldens::kProgressTitle);
    SetProgressText(dialog_goldens::kDocumentName);
    SetProgressRange(dialog_goldens::kProgressRange);
    ShowProgressWindow();
    SetProgressPosition(dialog_goldens::kProgressPosition);
    (void)StepProgress(0);
    plat::HWND pane = gProgressWindow->GetHwnd();
    PrintAreas("progress", pane, dialog_goldens::ProgressAreas());
    const plat::Rect b = gProgressWindow->button->bounds;
    plat::Point press{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    plat::ClientToScreen(pane, &press);
    Print("press progress %d %d\n", press.x, press.y);
    Print("ready progress\n");

    int32_t result = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (StepProgress(0) != 0) {
            result = kLoadCancelled;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CloseProgressWindow();
    return result;
}

// Shows the three windows in turn, then closes the frame as the user would, which ends
// the program's loop.
void RunStages()
{
    struct Stage {
        const char* name;
        std::function<int32_t()> show;
        int32_t expected;
    };
    const Stage stages[] = {
        {"alert", [] { return ShowAlert(); }, 1},
        {"save", [] { return ShowSavePrompt(); }, kPromptCancel},
        {"progress", [] { return RunProgress(); }, kLoadCancelled},
    };
    for (const Stage& s : stages) {
        const int32_t answer = s.show();
        Print("answer %s %d\n", s.name, answer);
        if (answer != s.expected) {
            std::fprintf(stderr, "dialog_shots: %s answered %d, expected %d\n", s.name, answer, s.expected);
            ++g_failures;
        }
    }
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

}  // namespace

int main()
{
    return Run("dialog_shots", RunStages);
}
