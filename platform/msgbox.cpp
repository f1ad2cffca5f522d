// The system message box, drawn and run by the layer itself.
#include "plat/msgbox.h"

#include "plat/codepage.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/message.h"
#include "plat/metrics.h"
#include "plat/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

// msgbox_icon.cpp: plat/icons.h and plat/window.h name HICON differently, so the
// icon calls live in a file of their own.
bool HasAlertIcon(int iconId);
void DrawAlertIcon(HDC dc, int x, int y, int iconId);

namespace {

test::MessageBoxObserver g_observer = nullptr;

constexpr int32_t kMargin = 12;
constexpr int32_t kIconSize = 32;
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
constexpr int32_t kButtonGap = 8;
constexpr int32_t kMaxTextWidth = 420;

struct Button {
    const char* label;
    int32_t id;
    Rect rect;
};

// One box at a time runs its loop; a box opened from inside another nests its own state.
struct BoxState {
    std::string text;
    int iconId = 0;  // IDI_* of plat/icons.h, 0 for none
    std::vector<Button> buttons;
    Rect textRect{};
    int32_t escapeId = IDCANCEL;
    int32_t result = 0;
    bool done = false;
};

constexpr int32_t kStateSlot = 0;

BoxState* StateOf(HWND hwnd) { return reinterpret_cast<BoxState*>(GetWindowLongPtr(hwnd, kStateSlot)); }

void Finish(HWND hwnd, int32_t id)
{
    BoxState* s = StateOf(hwnd);
    if (s == nullptr || s->done)
        return;
    s->result = id;
    s->done = true;
}

void Paint(HWND hwnd, BoxState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Rect client{};
    GetClientRect(hwnd, &client);
    FillRectWithSysColor(dc, &client, COLOR_BTNFACE);
    if (s.iconId != 0)
        DrawAlertIcon(dc, kMargin, kMargin, s.iconId);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    Rect tr = s.textRect;
    DrawText(dc, s.text.c_str(), -1, &tr, DT_WORDBREAK | DT_NOPREFIX);
    HBRUSH frame = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        Rect r = s.buttons[i].rect;
        FrameRect(dc, &r, frame);
        if (i == 0) {  // the default button has the heavier frame
            Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            FrameRect(dc, &inner, frame);
        }
        DrawText(dc, s.buttons[i].label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(hwnd, &ps);
}

LRESULT BoxProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    BoxState* s = StateOf(hwnd);
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, kStateSlot, reinterpret_cast<intptr_t>(cs->lpCreateParams));
        return 0;
    }
    case WM_PAINT:
        if (s != nullptr) {
            Paint(hwnd, *s);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (s != nullptr) {
            if (wParam == VK_RETURN || wParam == VK_SPACE) {
                Finish(hwnd, s->buttons.front().id);
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                Finish(hwnd, s->escapeId);
                return 0;
            }
            // Y and N answer Yes and No, with or without Alt, as the buttons' letters.
            for (const Button& b : s->buttons)
                if ((b.id == IDYES && wParam == 'Y') || (b.id == IDNO && wParam == 'N')) {
                    Finish(hwnd, b.id);
                    return 0;
                }
        }
        break;
    case WM_LBUTTONUP:
        if (s != nullptr) {
            const Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            for (const Button& b : s->buttons)
                if (p.x >= b.rect.left && p.x < b.rect.right && p.y >= b.rect.top && p.y < b.rect.bottom)
                    Finish(hwnd, b.id);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (s != nullptr)
            Finish(hwnd, s->escapeId);
        return 0;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool RegisterBoxClass()
{
    WNDCLASS probe;
    if (GetClassInfo(nullptr, test::kMessageBoxClass, &probe))
        return true;
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = BoxProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = test::kMessageBoxClass;
    return RegisterClass(&wc) != 0;
}

void SetButtons(BoxState& s, uint32_t type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        s.buttons = {{"OK", IDOK, {}}, {"Cancel", IDCANCEL, {}}};
        break;
    case MB_YESNOCANCEL:
        s.buttons = {{"Yes", IDYES, {}}, {"No", IDNO, {}}, {"Cancel", IDCANCEL, {}}};
        break;
    case MB_YESNO:
        s.buttons = {{"Yes", IDYES, {}}, {"No", IDNO, {}}};
        break;
    default:
        s.buttons = {{"OK", IDOK, {}}};
        break;
    }
    // Escape means Cancel where there is one; a box without Cancel has only its first
    // answer to give (Yes/No boxes close on No, as their last button).
    s.escapeId = s.buttons.back().id == IDCANCEL ? IDCANCEL : s.buttons.back().id;
    if (s.buttons.size() == 1)
        s.escapeId = IDOK;
}

int IconId(uint32_t type)
{
    // IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_INFORMATION (plat/icons.h).
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return 32513;
    case MB_ICONQUESTION: return 32514;
    case MB_ICONEXCLAMATION: return 32515;
    case MB_ICONINFORMATION: return 32516;
    default: return 0;
    }
}

struct Disabled {
    std::vector<HWND> windows;
};

bool DisableOthers(HWND hwnd, LPARAM param)
{
    auto* d = reinterpret_cast<Disabled*>(param);
    if (IsWindowEnabled(hwnd)) {
        char name[64] = {};
        GetClassName(hwnd, name, sizeof name);
        if (std::strcmp(name, test::kMessageBoxClass) != 0) {
            EnableWindow(hwnd, false);
            d->windows.push_back(hwnd);
        }
    }
    return true;
}

}  // namespace

void test::SetMessageBoxObserver(MessageBoxObserver observer) { g_observer = observer; }

int32_t MessageBox(HWND owner, const char* text, const char* caption, uint32_t type)
{
    const std::string body = text != nullptr ? text : "";
    const std::string title = (caption != nullptr && caption[0] != '\0') ? caption : "Error";
    // The terminal reads UTF-8; the box's text is in the program's code page.
    std::fprintf(stderr, "%s: %s\n", Utf8FromCodePage(title).c_str(), Utf8FromCodePage(body).c_str());
    std::fflush(stderr);
    if (g_observer != nullptr)
        return g_observer(body.c_str(), title.c_str(), type);

    BoxState s;
    s.text = body;
    SetButtons(s, type);
    const int32_t fallback = s.buttons.front().id;
    if (!IsStarted() || !RegisterBoxClass())
        return fallback;
    if (const int iconId = IconId(type); iconId != 0 && HasAlertIcon(iconId))
        s.iconId = iconId;

    // Measure the text with the context the box will paint with.
    HDC screenDC = GetDC(nullptr);
    // Long words (paths) wrap too, so the box never grows past its widest text.
    s.text = BreakTextLines(screenDC, s.text, kMaxTextWidth);
    Rect measure{0, 0, kMaxTextWidth, 0};
    DrawText(screenDC, s.text.c_str(), -1, &measure, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    ReleaseDC(nullptr, screenDC);
    const int32_t textLeft = kMargin + (s.iconId != 0 ? kIconSize + kMargin : 0);
    const int32_t textHeight = std::max<int32_t>(measure.bottom - measure.top,
                                                 s.iconId != 0 ? kIconSize : 0);
    s.textRect = {textLeft, kMargin, textLeft + (measure.right - measure.left), kMargin + textHeight};
    const int32_t buttonsWidth = static_cast<int32_t>(s.buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    const int32_t clientWidth = std::max(s.textRect.right + kMargin, buttonsWidth + 2 * kMargin);
    const int32_t buttonTop = s.textRect.bottom + kMargin;
    const int32_t clientHeight = buttonTop + kButtonHeight + kMargin;
    int32_t x = (clientWidth - buttonsWidth) / 2;
    for (Button& b : s.buttons) {
        b.rect = {x, buttonTop, x + kButtonWidth, buttonTop + kButtonHeight};
        x += kButtonWidth + kButtonGap;
    }

    const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Rect outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, style, false, WS_EX_DLGMODALFRAME);
    const int32_t w = outer.right - outer.left, h = outer.bottom - outer.top;
    const int32_t sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);

    HWND previousActive = GetActiveWindow();
    Disabled disabled;
    EnumWindows(DisableOthers, reinterpret_cast<LPARAM>(&disabled));
    HWND box = CreateWindowEx(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, test::kMessageBoxClass, title.c_str(),
                              style, (sx - w) / 2, (sy - h) / 3, w, h, owner, nullptr, nullptr, &s);
    int32_t quitCode = 0;
    bool quit = false;
    if (box != nullptr) {
        ShowWindow(box, SW_SHOW);
        SetActiveWindow(box);
        SetFocus(box);
        UpdateWindow(box);
        MSG msg;
        while (!s.done && IsWindow(box)) {
            const int32_t got = GetMessage(&msg, nullptr, 0, 0);
            if (got == 0) {
                quit = true;
                quitCode = static_cast<int32_t>(msg.wParam);
                break;
            }
            if (got < 0)
                break;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // The windows come back before the box goes, and the one active before the box is
    // active again (its focus with it): destroyed over disabled windows, the box would
    // leave nothing active, and keys typed next would reach no window.
    for (HWND w2 : disabled.windows)
        if (IsWindow(w2))
            EnableWindow(w2, true);
    if (box != nullptr && IsWindow(box))
        DestroyWindow(box);
    if (IsWindow(previousActive) && IsWindowVisible(previousActive) && IsWindowEnabled(previousActive))
        SetActiveWindow(previousActive);
    if (quit)
        PostQuitMessage(quitCode);
    return s.done ? s.result : fallback;
}

}  // namespace plat
