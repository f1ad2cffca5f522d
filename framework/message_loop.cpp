// The message loop, the accelerator lookup, the application notification and the polls.
#include "framework/message_loop.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "framework/app_init.h"
#include "framework/menu_hooks.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/mdi.h"
#include "plat/path.h"
#include "plat/window.h"

extern char** environ;

V_MenuHooks gMenuHooks;
void (*gOpenHelpHook)(const char* path) = nullptr;
int32_t (*gDialogMessageHook)(plat::HWND paneWindow, plat::MSG* msg) = nullptr;

void RunMessageLoop(int32_t nested)
{
    bool frameSeen = false;
    bool dialogSeen = false;
    plat::HWND dialogPane = nullptr;
    bool handled = false;
    plat::MSG msg;
    while (plat::GetMessage(&msg, nullptr, 0, 0) > 0) {
        if (plat::HWND active = plat::GetActiveWindow()) {
            char name[33] = {};
            plat::GetClassName(active, name, sizeof name);
            if (std::strcmp(name, kDocFrameClassName) == 0) {
                frameSeen = true;
            } else if (std::strcmp(name, kWindoidClassName) == 0) {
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
                return;
            handled = gDialogMessageHook != nullptr && gDialogMessageHook(dialogPane, &msg) != 0;
        }
        if (!handled) {
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
    }
}

int32_t AcceleratorKeyCode(int32_t virtualKey)
{
    switch (virtualKey) {
    case 8:
    case 46: return kKeyDelete;
    case 13: return kKeyEnter;
    case 186: return ';';
    case 187: return '=';
    case 188: return ',';
    case 189: return '-';
    case 191: return '/';
    case 219: return '[';
    case 221: return ']';
    default: return virtualKey;
    }
}

int32_t GetModifierBits()
{
    int32_t bits = 0;
    if (plat::GetKeyState(plat::VK_SHIFT) < 0) bits |= kKeyShift;
    if (plat::GetKeyState(plat::VK_CONTROL) < 0) bits |= kKeyCtrl;
    if (plat::GetKeyState(plat::VK_MENU) < 0) bits |= kKeyAlt;
    return bits;
}

int32_t TranslateAppAccelerator(plat::HWND frameWindow, plat::MSG* msg)
{
    if (msg == nullptr || msg->message != plat::WM_KEYDOWN)
        return 0;
    const auto vk = static_cast<int32_t>(msg->wParam);
    const bool special = vk == plat::VK_F1 || vk == 8 || vk == 13 || vk == 46;
    if (!special && !(vk > 32 && plat::GetKeyState(plat::VK_CONTROL) < 0))
        return 0;
    if (vk == plat::VK_F1)
        OpenHelpFile(frameWindow);
    else
        msg->wParam = static_cast<plat::WPARAM>(AcceleratorKeyCode(vk));
    if (gMenuHooks.findMenuKey == nullptr)
        return 0;
    const int32_t command = gMenuHooks.findMenuKey(static_cast<int32_t>(msg->wParam), GetModifierBits());
    if (command == 0)
        return 0;
    if (gMenuHooks.hiliteCommand != nullptr)
        gMenuHooks.hiliteCommand(frameWindow, command, true);
    plat::PostMessage(frameWindow, plat::WM_COMMAND, plat::MAKEWPARAM(command, 0), 0);
    if (gMenuHooks.hiliteCommand != nullptr)
        gMenuHooks.hiliteCommand(frameWindow, command, false);
    return 1;
}

int32_t PostAppNotification(int32_t code)
{
    if (gFrontFrameWindow == nullptr)
        return 0;
    return plat::PostMessage(gFrontFrameWindow, kAppNotification, 0, code) ? 1 : 0;
}

namespace {

bool Waiting(uint32_t message)
{
    plat::MSG m;
    return plat::PeekMessage(&m, nullptr, message, message, plat::PM_NOREMOVE | plat::PM_NOYIELD);
}

}  // namespace

int32_t PollInput(int32_t kinds)
{
    int32_t arrived = plat::LOWORD(plat::GetQueueStatus(static_cast<uint32_t>(kinds)));
    if (arrived == 0)
        return 0;
    if ((arrived & 1) != 0 && !(Waiting(plat::WM_KEYDOWN) && Waiting(plat::WM_KEYUP)))
        arrived &= ~1;
    // FIXME: the window system translates no device input past a queued press, so the
    // release of a click is not a message while its press waits, and a click is seen only
    // as a held button here. Needs the window system to tell a finished click.
    if ((arrived & 4) != 0 && !(Waiting(plat::WM_LBUTTONDOWN) && Waiting(plat::WM_LBUTTONUP)))
        arrived &= ~4;
    return arrived & kinds;
}

void FlushInputEvents()
{
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, 0x100, 0x108, plat::PM_REMOVE) &&
           plat::PeekMessage(&m, nullptr, 0x200, 0x209, plat::PM_REMOVE)) {
    }
}

int32_t IsAbortRequested() { return 0; }
int32_t IsButtonStillDown() { return 0; }

std::string HelpFilePath() { return plat::ProgramFolder() + kHelpFileName; }

void OpenHelpFile(plat::HWND frameWindow)
{
    const std::string path = HelpFilePath();
    if (frameWindow == nullptr)
        return;
    if (gOpenHelpHook != nullptr) {
        gOpenHelpHook(path.c_str());
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return;
    // A grandchild runs xdg-open, so nothing is left for this process to reap.
    const pid_t child = ::fork();
    if (child == 0) {
        pid_t grandchild = 0;
        char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path.c_str()), nullptr};
        const int r = ::posix_spawnp(&grandchild, "xdg-open", nullptr, nullptr, argv, environ);
        ::_exit(r == 0 ? 0 : 1);
    }
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}
