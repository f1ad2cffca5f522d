// What every control shares: registration of the control classes, notifications to the
// parent, fonts, the flat palette's fills and frames, mnemonics and the modal dialogs' loop.
#include "control_internal.h"

#include "plat/font.h"
#include "plat/metrics.h"
#include "plat/window.h"

#include <algorithm>
#include <cctype>

namespace plat {

// Registers the control window classes, runs the nested message loop of modal dialogs, and
// supplies the painting, notification and mnemonic helpers that controls share. Registration has
// to come before the first window of these classes is created. A modal dialog disables the other
// enabled windows, pumps messages until it is done, then puts enabling and activation back.
void RegisterControlClasses()
{
    CaretReset();
    RegisterEditClass();
    RegisterButtonClass();
    RegisterComboClass();
    RegisterStaticClass();
}

uint16_t RegisterControlClass(const char* name, WNDPROC proc, uint32_t style)
{
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = kControlExtraBytes;
    wc.lpszClassName = name;
    return RegisterClass(&wc);
}

namespace {

// Records only the windows it disables itself, so one that was already disabled stays so after the
// dialog. Returning true keeps the enumeration going.
bool DisableEnabled(HWND hwnd, LPARAM param)
{
    if (IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, false);
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    }
    return true;
}

}  // namespace

// done is a reference because message handlers set it while the loop runs; it is tested again
// before each wait. build creates the dialog's contents and returns the window that gets the
// focus.
void RunModalDialog(const ModalDialog& d, const bool& done, const std::function<HWND(HWND dialog)>& build,
                    void (*shownHook)(HWND dialog))
{
    const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Rect outer{0, 0, d.clientW, d.clientH};
    AdjustWindowRectEx(&outer, style, false, WS_EX_DLGMODALFRAME);
    const int32_t w = outer.Width(), h = outer.Height();
    const int32_t sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);

    HWND previousActive = GetActiveWindow();
    std::vector<HWND> disabled;
    // Runs before the dialog exists, otherwise the dialog would be disabled too.
    EnumWindows(DisableEnabled, reinterpret_cast<LPARAM>(&disabled));
    // A third of the spare height goes above: a 300 high dialog on a 768 high screen starts at
    // 156. The max keeps an oversized dialog's top left corner on screen.
    HWND dialog = CreateWindowEx(WS_EX_DLGMODALFRAME, d.className, d.title, style, std::max(0, (sx - w) / 2),
                                 std::max(0, (sy - h) / 3), w, h, d.owner, nullptr, nullptr, d.state);
    bool quit = false;
    int32_t quitCode = 0;
    if (dialog != nullptr) {
        HWND field = build(dialog);
        ShowWindow(dialog, SW_SHOW);
        SetActiveWindow(dialog);
        SetFocus(field);
        SendMessage(field, EM_SETSEL, 0, -1);
        UpdateWindow(dialog);
        if (shownHook != nullptr) shownHook(dialog);
        MSG msg;
        while (!done && IsWindow(dialog)) {
            const int32_t got = GetMessage(&msg, nullptr, 0, 0);
            // Zero means WM_QUIT, which this loop has now consumed; it is posted again at the end
            // so the outer loop also stops, with the same code.
            if (got == 0) {
                quit = true;
                quitCode = static_cast<int32_t>(msg.wParam);
                break;
            }
            if (got < 0) break;
            if (!IsDialogMessage(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        if (IsWindow(dialog)) DestroyWindow(dialog);
    }
    // Also reached when the dialog could not be created, so the windows never stay disabled.
    for (HWND window : disabled)
        if (IsWindow(window)) EnableWindow(window, true);
    if (IsWindow(previousActive) && IsWindowVisible(previousActive)) SetActiveWindow(previousActive);
    if (quit) PostQuitMessage(quitCode);
}

namespace ctl {

// SendMessage returns only after the parent has handled the notification, so the parent's code
// runs inside the control's own call.
void Notify(HWND control, uint32_t code)
{
    HWND parent = GetParent(control);
    if (parent == nullptr) return;
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), static_cast<int32_t>(code)),
                reinterpret_cast<LPARAM>(control));
}

HFONT FontOf(HFONT given)
{
    return given != nullptr ? given : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

void FillSolid(HDC dc, const Rect& r, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void FrameSolid(HDC dc, const Rect& r, COLORREF colour, int32_t thickness)
{
    HBRUSH b = CreateSolidBrush(colour);
    Rect f = r;
    // Each ring lies one pixel further in; a 4 pixel wide rectangle takes two rings, whatever the
    // thickness.
    for (int32_t i = 0; i < thickness && !f.IsEmpty(); ++i) {
        FrameRect(dc, &f, b);
        f.Inflate(-1, -1);
    }
    DeleteObject(b);
}

void DrawFocusMark(HDC dc, const Rect& r)
{
    // Every other pixel along the inside of r.
    for (int32_t x = r.left; x < r.right; x += 2) {
        SetPixel(dc, x, r.top, kFocusMark);
        SetPixel(dc, x, r.bottom - 1, kFocusMark);
    }
    for (int32_t y = r.top; y < r.bottom; y += 2) {
        SetPixel(dc, r.left, y, kFocusMark);
        SetPixel(dc, r.right - 1, y, kFocusMark);
    }
}

char MnemonicOf(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        // A doubled ampersand is a literal one, so "Save && &Exit" gives 'e'.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

bool IsEnabledAndVisible(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

}  // namespace ctl

}  // namespace plat
