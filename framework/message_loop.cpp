// The message loop, the accelerator lookup, the application notification and the polls.
#include "framework/message_loop.h"

#include <cstring>

#include "framework/app_init.h"
#include "framework/menu_table.h"
#include "framework/v_window.h"
#include "plat/dialog_nav.h"
#include "plat/help.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/mdi.h"
#include "plat/path.h"
#include "plat/window.h"

// Fetches messages one at a time, updates what it has seen from the active window's class, then
// offers each message to the accelerators or the dialog navigation before ordinary dispatch. A
// seen frame outranks a seen dialog for the rest of the run, so a nested run starts with fresh
// flags of its own.
int32_t RunMessageLoop(int32_t nested, const int32_t* endWhenSet)
{
    bool frameSeen = false;
    bool dialogSeen = false;
    plat::HWND dialogPane = nullptr;
    bool handled = false;
    plat::MSG msg;
    for (;;) {
        // Tested before GetMessage, which blocks: a flag set by the last dispatched message ends
        // the loop without waiting for another.
        if (endWhenSet != nullptr && *endWhenSet != 0)
            return kLoopEndedWithoutQuit;
        const int32_t got = plat::GetMessage(&msg, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int32_t>(msg.wParam);
        // GetMessage answers -1 on failure, when msg holds nothing to dispatch.
        if (got < 0)
            return kLoopEndedWithoutQuit;
        if (plat::HWND active = plat::GetActiveWindow()) {
            char name[33] = {};
            plat::GetClassName(active, name, sizeof name);
            if (std::strcmp(name, kDocFrameClassName) == 0) {
                frameSeen = true;
            } else if (std::strcmp(name, kWindoidClassName) == 0) {
                // The window object's pointer is kept in the window's extra bytes at offset 0 and
                // may still be null.
                auto* window = reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(active, 0));
                if (window != nullptr && (window->Flags() & kWindowDialogLike) != 0) {
                    if (plat::HWND pane = window->FindPaneWindowAt(0, 0)) {
                        dialogSeen = true;
                        dialogPane = pane;
                    }
                }
            }
        }
        if (frameSeen) {
            handled = TranslateAppAccelerator(gFrontFrameWindow, &msg) != 0;
            if (!handled && msg.wParam != 0)
                handled = plat::TranslateMDISysAccel(gFrontMdiClient, &msg);
        } else if (dialogSeen) {
            if (nested != 0 && msg.message == kAppNotification && msg.lParam == kNotifyEndLoop)
                return kLoopEndedWithoutQuit;
            // The dialog navigation of the windoid's pane: Tab, the arrows, Return, Escape.
            handled = plat::IsDialogMessage(dialogPane, &msg);
        }
        // IsDialogMessage has already dispatched what it handled, so dispatching again would
        // deliver the message twice.
        if (!handled) {
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
    }
}

int32_t TranslateAppAccelerator(plat::HWND frameWindow, plat::MSG* msg)
{
    if (msg == nullptr || msg->message != plat::WM_KEYDOWN)
        return 0;
    const auto vk = static_cast<int32_t>(msg->wParam);
    const bool special = vk == plat::VK_F1 || vk == 8 || vk == 13 || vk == 46;
    // Ordinary keys need Ctrl down, which GetKeyState shows as a negative value. Ctrl+S (83) goes
    // on, plain S stops here, and Ctrl+Tab (9) is left for the MDI keys.
    if (!special && !(vk > 32 && plat::GetKeyState(plat::VK_CONTROL) < 0))
        return 0;
    // F1 keeps its key code and still goes through the menu lookup after help opens.
    if (vk == plat::VK_F1)
        OpenHelpFile(frameWindow);
    else
        msg->wParam = static_cast<plat::WPARAM>(AcceleratorKeyCode(vk));
    const int32_t command = FindMenuKey(gMenuTable, static_cast<int32_t>(msg->wParam), GetModifierBits());
    if (command == 0)
        return 0;
    HiliteMenuCommand(frameWindow, command, true);
    // Posting returns at once, so the highlight is taken off before the command runs.
    plat::PostMessage(frameWindow, plat::WM_COMMAND, plat::MAKEWPARAM(command, 0), 0);
    HiliteMenuCommand(frameWindow, command, false);
    return 1;
}

std::string HelpFilePath() { return plat::ProgramFolder() + kHelpFileName; }

void OpenHelpFile(plat::HWND frameWindow)
{
    // The named string keeps the characters behind c_str() alive during the WinHelp call.
    const std::string path = HelpFilePath();
    if (frameWindow != nullptr)
        (void)plat::WinHelp(frameWindow, path.c_str(), plat::HELP_INDEX, 0);
}
