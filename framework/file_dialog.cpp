// Start-up probe of the file system's name limits, and the hooks of the file dialogs.
#include "framework/file_dialog.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>

#include "framework/screens.h"
#include "framework/v_file_stream.h"
#include "plat/controls.h"
#include "plat/msgbox.h"
#include "plat/window.h"

int32_t gPlatformId = 0;
int32_t gNewPressed = 0;

void ProbeFileSystem(const std::string& hostFolder)
{
    // Every file system this program writes to on this system takes long names, so a probe
    // that cannot ask still lifts the 8 and 3 of the older systems: kept, they would cut
    // every longer name a file is saved under.
    unsigned long longest = kNameCapacity - 1;
    struct statvfs vfs {};
    if (::statvfs(hostFolder.c_str(), &vfs) == 0 && vfs.f_namemax > 0)
        longest = std::min<unsigned long>(vfs.f_namemax, kNameCapacity - 1);
    const auto limit = static_cast<int16_t>(longest);
    gMaxNameLength = limit;
    gMaxSuffixLength = limit;
    gPlatformId = 2;
}

namespace {

void CentreOnScreen(plat::HWND dialog)
{
    plat::Rect screen{};
    GetScreenRect(screen);
    plat::Rect r{};
    if (!plat::GetWindowRect(dialog, &r))
        return;
    const int32_t x = (screen.Width() - r.Width()) / 2;
    const int32_t y = (screen.Height() - r.Height()) / 2;
    plat::SetWindowPos(dialog, nullptr, x, y, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

// A child's rectangle in its parent's client coordinates.
plat::Rect ChildRect(plat::HWND dialog, plat::HWND child)
{
    plat::Rect r{};
    plat::GetWindowRect(child, &r);
    plat::Point tl{r.left, r.top};
    plat::ScreenToClient(dialog, &tl);
    return r.Offsetted(tl.x - r.left, tl.y - r.top);
}

}  // namespace

uintptr_t CentreDialogHook(plat::HWND dialog, uint32_t message, plat::WPARAM, plat::LPARAM)
{
    if (message == plat::WM_INITDIALOG)
        CentreOnScreen(dialog);
    return 0;
}

uintptr_t NewButtonHook(plat::HWND dialog, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message == plat::WM_INITDIALOG) {
        plat::HWND ok = plat::GetDlgItem(dialog, plat::IDOK);
        plat::HWND cancel = plat::GetDlgItem(dialog, plat::IDCANCEL);
        if (ok != nullptr && cancel != nullptr) {
            const plat::Rect okRect = ChildRect(dialog, ok);
            const plat::Rect cancelRect = ChildRect(dialog, cancel);
            const auto style = static_cast<uint32_t>(plat::GetWindowLongPtr(cancel, plat::GWL_STYLE));
            const auto exStyle = static_cast<uint32_t>(plat::GetWindowLongPtr(cancel, plat::GWL_EXSTYLE));
            plat::HWND button = plat::CreateWindowEx(
                exStyle, plat::kButtonClass, "New", style, okRect.left, 2 * cancelRect.top - okRect.top,
                cancelRect.Width(), cancelRect.Height(), dialog,
                reinterpret_cast<plat::HMENU>(static_cast<intptr_t>(kNewButtonId)), nullptr, nullptr);
            if (button != nullptr) {
                // Created last, it already follows Cancel in the tab order.
                const plat::LRESULT font = plat::SendMessage(cancel, plat::WM_GETFONT, 0, 0);
                plat::SendMessage(button, plat::WM_SETFONT, static_cast<plat::WPARAM>(font), 0);
            }
        }
        gNewPressed = 0;
        CentreOnScreen(dialog);
        return 0;
    }
    if (message == plat::WM_COMMAND && plat::LOWORD(wParam) == kNewButtonId) {
        char text[8] = {};
        plat::GetWindowText(reinterpret_cast<plat::HWND>(lParam), text, sizeof text);
        if (std::strcmp(text, "New") != 0)
            return 0;
        if (plat::HIWORD(wParam) == plat::BN_CLICKED) {
            gNewPressed = 1;
            plat::PostMessage(dialog, plat::WM_COMMAND, plat::IDCANCEL, 1);
        }
        return 1;
    }
    return 0;
}
