// Shared fixture for the window manager tests: a headless screen, a fake clock, and a
// window class whose procedure records every message it receives.
#pragma once

#include "plat/clock.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "plat/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plat::testing {

struct Logged {
    HWND hwnd;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Everything the logging procedure saw, in order; names for readable comparisons.
inline std::vector<Logged> g_log;
inline std::map<HWND, std::string> g_names;
// Per-window hooks: answer true to skip the default processing, with *result set.
inline std::map<HWND, std::function<bool(HWND, uint32_t, WPARAM, LPARAM, LRESULT*)>> g_hooks;
// A hook for windows still being created (their handle is not known yet).
inline std::function<bool(HWND, uint32_t, WPARAM, LPARAM, LRESULT*)> g_creationHook;

// Name given to the next window that logs a message while still unnamed (creation).
inline std::string g_pendingName;

inline LRESULT LoggingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!g_pendingName.empty() && !g_names.count(hwnd)) {
        g_names[hwnd] = g_pendingName;
        g_pendingName.clear();
    }
    g_log.push_back({hwnd, message, wParam, lParam});
    LRESULT result = 0;
    auto it = g_hooks.find(hwnd);
    if (it != g_hooks.end() && it->second && it->second(hwnd, message, wParam, lParam, &result))
        return result;
    if (g_creationHook && g_creationHook(hwnd, message, wParam, lParam, &result)) return result;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline std::string MessageName(uint32_t m)
{
    static const std::map<uint32_t, const char*> names = {
        {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_MOVE, "MOVE"}, {WM_SIZE, "SIZE"},
        {WM_ACTIVATE, "ACTIVATE"}, {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"},
        {WM_ENABLE, "ENABLE"}, {WM_SETTEXT, "SETTEXT"}, {WM_GETTEXT, "GETTEXT"}, {WM_PAINT, "PAINT"},
        {WM_CLOSE, "CLOSE"}, {WM_QUIT, "QUIT"}, {WM_ERASEBKGND, "ERASEBKGND"},
        {WM_SHOWWINDOW, "SHOWWINDOW"}, {WM_ACTIVATEAPP, "ACTIVATEAPP"}, {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
        {WM_CHILDACTIVATE, "CHILDACTIVATE"}, {WM_GETMINMAXINFO, "GETMINMAXINFO"},
        {WM_WINDOWPOSCHANGING, "POSCHANGING"}, {WM_WINDOWPOSCHANGED, "POSCHANGED"},
        {WM_NCCREATE, "NCCREATE"}, {WM_NCDESTROY, "NCDESTROY"}, {WM_NCHITTEST, "NCHITTEST"},
        {WM_NCACTIVATE, "NCACTIVATE"}, {WM_NCMOUSEMOVE, "NCMOUSEMOVE"}, {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"},
        {WM_NCLBUTTONUP, "NCLBUTTONUP"}, {WM_NCLBUTTONDBLCLK, "NCLBUTTONDBLCLK"}, {WM_KEYDOWN, "KEYDOWN"},
        {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"}, {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"},
        {WM_SYSCHAR, "SYSCHAR"}, {WM_COMMAND, "COMMAND"}, {WM_SYSCOMMAND, "SYSCOMMAND"},
        {WM_MOUSEMOVE, "MOUSEMOVE"}, {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "RBUTTONDOWN"}, {WM_RBUTTONUP, "RBUTTONUP"},
        {WM_MBUTTONDOWN, "MBUTTONDOWN"}, {WM_MBUTTONUP, "MBUTTONUP"}, {WM_MOUSEWHEEL, "MOUSEWHEEL"},
        {WM_PARENTNOTIFY, "PARENTNOTIFY"}, {WM_CAPTURECHANGED, "CAPTURECHANGED"},
        {WM_MDIACTIVATE, "MDIACTIVATE"}, {WM_ENTERSIZEMOVE, "ENTERSIZEMOVE"},
        {WM_EXITSIZEMOVE, "EXITSIZEMOVE"}, {WM_QUERYENDSESSION, "QUERYENDSESSION"},
        {WM_ENDSESSION, "ENDSESSION"}, {kPaneTickMessage, "TICK"}, {WM_USER, "USER"},
    };
    auto it = names.find(m);
    return it != names.end() ? it->second : "0x" + std::to_string(m);
}

// "name:MESSAGE" for each logged message of the named windows, leaving out the given
// messages (hit tests and the like that a scenario does not care about).
inline std::vector<std::string> Trace(const std::set<uint32_t>& skip = {})
{
    std::vector<std::string> out;
    for (const Logged& l : g_log) {
        if (skip.count(l.message)) continue;
        auto it = g_names.find(l.hwnd);
        const std::string who = it != g_names.end() ? it->second : "?";
        out.push_back(who + ":" + MessageName(l.message));
    }
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    static constexpr const char* kClass = "TestLogging";
    static constexpr const char* kDblClass = "TestLoggingDbl";

    void SetUp() override
    {
        test::UseFakeClock(1000);
        StartupOptions o;
        o.backend = BackendChoice::Headless;
        o.screenSize = {640, 480};
        ASSERT_TRUE(Startup(o));
        WNDCLASS wc;
        wc.lpfnWndProc = LoggingProc;
        wc.cbWndExtra = 8;
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClass(&wc), 0);
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = kDblClass;
        ASSERT_NE(RegisterClass(&wc), 0);
        g_log.clear();
        g_names.clear();
        g_hooks.clear();
        g_creationHook = nullptr;
        g_pendingName.clear();
    }

    void TearDown() override
    {
        g_hooks.clear();
        g_creationHook = nullptr;
        Shutdown();
        test::UseRealClock();
        g_log.clear();
        g_names.clear();
    }

    // A visible top-level window with caption and sizing frame, logged under name.
    HWND MakeTopLevel(const std::string& name, Rect r, uint32_t style = WS_OVERLAPPEDWINDOW,
                      const char* cls = kClass)
    {
        g_pendingName = name;
        HWND h = CreateWindowEx(0, cls, name.c_str(), style, r.left, r.top, r.Width(), r.Height(),
                                nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        g_pendingName.clear();
        g_names[h] = name;
        return h;
    }

    HWND MakeChild(const std::string& name, HWND parent, Rect r, uint32_t style = WS_VISIBLE,
                   int id = 0, const char* cls = kClass)
    {
        g_pendingName = name;
        HWND h = CreateWindowEx(0, cls, name.c_str(), WS_CHILD | style, r.left, r.top, r.Width(),
                                r.Height(), parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        g_pendingName.clear();
        g_names[h] = name;
        return h;
    }

    static Point ClientPointOnScreen(HWND h, Point p)
    {
        ClientToScreen(h, &p);
        return p;
    }
};

// ---- A list window's own vertical scroll bar, read from the screen --------------------------

// The window's client area in screen coordinates.
inline Rect ClientOnScreen(HWND hwnd)
{
    Rect c{};
    GetClientRect(hwnd, &c);
    Point o{0, 0};
    ClientToScreen(hwnd, &o);
    return c.Offsetted(o.x, o.y);
}

// The bar beside the client area: up arrow, track, down arrow.
inline Rect ListBarOnScreen(HWND list)
{
    const Rect c = ClientOnScreen(list);
    return {c.right, c.top, c.right + metrics::kScrollBar, c.bottom};
}

// [first, last] screen rows of the thumb: what differs from the track's colour in the
// bar's middle column between the arrows ({-1, -1} without a thumb).
inline std::pair<int32_t, int32_t> ThumbRowsOnScreen(HWND list)
{
    constexpr uint32_t kTrackPixel = 0xE2E2E2;  // the bars' track (nonclient_scroll.cpp)
    constexpr int32_t kBar = metrics::kScrollBar;
    const Rect b = ListBarOnScreen(list);
    const Framebuffer& fb = ScreenBuffer();
    std::pair<int32_t, int32_t> span{-1, -1};
    for (int32_t y = b.top + kBar; y < b.bottom - kBar; ++y) {
        if (fb.pixels[static_cast<size_t>(y * fb.width + b.left + kBar / 2)] == kTrackPixel) continue;
        if (span.first < 0) span.first = y;
        span.second = y;
    }
    return span;
}

}  // namespace plat::testing
