// Dialog keyboard navigation: tab order, groups, the default and Cancel buttons and
// mnemonics (IsDialogMessage).
#include "plat/dialog_nav.h"

#include "control_internal.h"

#include "plat/input.h"
#include "plat/keys.h"
#include "plat/msgbox.h"
#include "plat/window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace plat {

namespace {

bool HasStyle(HWND hwnd, uint32_t bits)
{
    return (static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)) & bits) != 0;
}

uint32_t DlgCode(HWND hwnd, MSG* msg)
{
    if (hwnd == nullptr) return 0;
    return static_cast<uint32_t>(SendMessage(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0,
                                             reinterpret_cast<LPARAM>(msg)));
}

// The direct child of dialog that holds w (w itself when it is one), or null.
HWND ChildOfDialog(HWND dialog, HWND w)
{
    while (w != nullptr && IsWindow(w) && GetAncestor(w, GA_PARENT) != dialog) {
        if (!HasStyle(w, WS_CHILD)) return nullptr;
        w = GetAncestor(w, GA_PARENT);
    }
    return IsWindow(w) ? w : nullptr;
}

// Moves the focus to a control as navigation does: a radio button group hands it to its
// checked button (when Tab entered the group), an edit field selects all its text.
void FocusControl(HWND control, bool enteringGroup)
{
    if (control == nullptr) return;
    if (enteringGroup && (DlgCode(control, nullptr) & DLGC_RADIOBUTTON)) {
        for (HWND member : GroupOf(control)) {
            if (ctl::IsEnabledAndVisible(member) && (DlgCode(member, nullptr) & DLGC_RADIOBUTTON) &&
                SendMessage(member, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                control = member;
                break;
            }
        }
    }
    SetFocus(control);
    if (IsWindow(control) && (DlgCode(control, nullptr) & DLGC_HASSETSEL)) SendMessage(control, EM_SETSEL, 0, -1);
}

// WM_COMMAND (the button's id, BN_CLICKED, the button) to the dialog, unless the button is
// disabled. A null button is a command no control sends (IDCANCEL without a Cancel button).
void Press(HWND dialog, int32_t id, HWND button)
{
    if (button != nullptr && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, static_cast<int32_t>(BN_CLICKED)),
                reinterpret_cast<LPARAM>(button));
}

// The command of the button with that id.
void Command(HWND dialog, int32_t id)
{
    Press(dialog, id, GetDlgItem(dialog, id));
}

void PressDefault(HWND dialog, HWND focus, uint32_t focusCode)
{
    // The focused button itself, not the first of its id: two buttons whose labels are no
    // standard answer share one id, and Return on the second pressed the first.
    if (focus != nullptr && (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        Press(dialog, GetDlgCtrlID(focus), focus);
        return;
    }
    const auto defId = static_cast<uintptr_t>(SendMessage(dialog, DM_GETDEFID, 0, 0));
    if (HIWORD(defId) == DC_HASDEFID) {
        Command(dialog, LOWORD(defId));
        return;
    }
    for (HWND c : ChildrenInTabOrder(dialog)) {
        if (IsWindowVisible(c) && (DlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON)) {
            Press(dialog, GetDlgCtrlID(c), c);
            return;
        }
    }
    Command(dialog, IDOK);
}

// The control whose text marks the letter, acted on; false when there is none.
bool Mnemonic(HWND dialog, char typed)
{
    const char want = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
    if (want == 0 || want == ' ') return false;
    for (HWND c : ChildrenInTabOrder(dialog)) {
        if (!ctl::IsEnabledAndVisible(c)) continue;
        const uint32_t code = DlgCode(c, nullptr);
        if (code & (DLGC_HASSETSEL | DLGC_WANTCHARS)) continue;  // a field's text is no label
        if ((code & DLGC_STATIC) && HasStyle(c, SS_NOPREFIX)) continue;
        const int32_t n = GetWindowTextLength(c);
        std::string text(static_cast<size_t>(n) + 1, '\0');
        GetWindowText(c, text.data(), n + 1);
        text.resize(static_cast<size_t>(n));
        if (ctl::MnemonicOf(text) != want) continue;
        if (code & DLGC_STATIC) {
            FocusControl(GetNextDlgTabItem(dialog, c, false), true);
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessage(c, BM_CLICK, 0, 0);
        } else if (code & DLGC_BUTTON) {
            SetFocus(c);
            if (IsWindow(c)) SendMessage(c, BM_CLICK, 0, 0);
        } else {
            FocusControl(c, false);
        }
        return true;
    }
    return false;
}

}  // namespace

std::vector<HWND> ChildrenInTabOrder(HWND parent)
{
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<HWND> GroupOf(HWND control)
{
    HWND parent = GetAncestor(control, GA_PARENT);
    if (parent == nullptr) return {};
    const std::vector<HWND> all = ChildrenInTabOrder(parent);
    const auto it = std::find(all.begin(), all.end(), control);
    if (it == all.end()) return {};
    auto first = it;
    while (first != all.begin() && !HasStyle(*first, WS_GROUP)) --first;
    auto last = it + 1;
    while (last != all.end() && !HasStyle(*last, WS_GROUP)) ++last;
    return {first, last};
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous)
{
    if (!IsWindow(dialog)) return nullptr;
    std::vector<HWND> all = ChildrenInTabOrder(dialog);
    if (previous) std::reverse(all.begin(), all.end());
    const auto n = all.size();
    if (n == 0) return nullptr;
    const auto at = std::find(all.begin(), all.end(), ChildOfDialog(dialog, control));
    // Start after the control, or at the first entry when there is none.
    const size_t start = at == all.end() ? 0 : static_cast<size_t>(at - all.begin()) + 1;
    for (size_t k = 0; k < n; ++k) {
        HWND c = all[(start + k) % n];
        if (HasStyle(c, WS_TABSTOP) && ctl::IsEnabledAndVisible(c)) return c;
    }
    return nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous)
{
    HWND own = ChildOfDialog(dialog, control);
    if (own == nullptr) return nullptr;
    std::vector<HWND> group = GroupOf(own);
    if (previous) std::reverse(group.begin(), group.end());
    const auto at = std::find(group.begin(), group.end(), own);
    const size_t n = group.size();
    const auto start = static_cast<size_t>(at - group.begin()) + 1;
    for (size_t k = 0; k < n; ++k) {
        HWND c = group[(start + k) % n];
        if (ctl::IsEnabledAndVisible(c)) return c;
    }
    return nullptr;
}

bool IsDialogMessage(HWND dialog, MSG* msg)
{
    if (msg == nullptr || !IsWindow(dialog)) return false;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return false;
    const bool ctrlOrAlt = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    HWND focus = ChildOfDialog(dialog, GetFocus());
    switch (msg->message) {
    case WM_KEYDOWN: {
        const uint32_t code = DlgCode(msg->hwnd == dialog ? nullptr : msg->hwnd, msg);
        if (code & DLGC_WANTMESSAGE) break;
        switch (static_cast<int32_t>(msg->wParam)) {
        case VK_TAB:
            if ((code & DLGC_WANTTAB) || ctrlOrAlt) break;
            FocusControl(GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0), true);
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) break;
            const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = focus ? GetNextDlgGroupItem(dialog, focus, back) : nullptr;
            if (next != nullptr && next != focus) {
                SetFocus(next);
                if (IsWindow(next) && (DlgCode(next, nullptr) & DLGC_RADIOBUTTON))
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return true;
        }
        case VK_RETURN:
            PressDefault(dialog, focus, focus ? DlgCode(focus, nullptr) : 0);
            return true;
        case VK_ESCAPE:
            Command(dialog, IDCANCEL);
            return true;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        const uint32_t code = DlgCode(msg->hwnd == dialog ? nullptr : msg->hwnd, msg);
        if ((code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) == 0 && !ctrlOrAlt &&
            Mnemonic(dialog, static_cast<char>(msg->wParam)))
            return true;
        break;
    }
    case WM_SYSCHAR:
        if (Mnemonic(dialog, static_cast<char>(msg->wParam))) return true;
        break;
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
}

}  // namespace plat
