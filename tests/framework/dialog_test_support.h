// Shared fixture of the dialog, alert and progress tests: the pane fixture (headless
// screen, a document frame with a view window) plus a driver that runs test steps from
// inside a dialog's own loop. A step is queued before the dialog is asked; the dialog's
// loop dispatches it once the dialog is shown, and the step looks at the dialog and posts
// the input that answers it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/app_init.h"
#include "framework/controls_items.h"
#include "framework/dialog.h"
#include "framework/item_list.h"
#include "framework/v_window.h"
#include "pane_test_support.h"
#include "plat/dialog_nav.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"

namespace dialog_testing {

constexpr uint32_t kStepMessage = plat::WM_USER + 77;
inline std::deque<std::function<void()>> g_steps;
inline plat::HWND g_driver = nullptr;

inline plat::LRESULT DriverProc(plat::HWND hwnd, uint32_t message, plat::WPARAM w, plat::LPARAM l)
{
    if (message == kStepMessage) {
        if (!g_steps.empty()) {
            std::function<void()> step = std::move(g_steps.front());
            g_steps.pop_front();
            step();
        }
        return 0;
    }
    return plat::DefWindowProc(hwnd, message, w, l);
}

// Runs `step` at the next turn of whatever loop is running.
inline void Then(std::function<void()> step)
{
    g_steps.push_back(std::move(step));
    plat::PostMessage(g_driver, kStepMessage, 0, 0);
}

// The front dialog: the active windoid's V_Window and its pane window.
inline V_Window* FrontDialogWindow()
{
    plat::HWND active = plat::GetActiveWindow();
    char name[64] = {};
    if (active == nullptr || plat::GetClassName(active, name, sizeof name) == 0 ||
        std::string(name) != kWindoidClassName)
        return nullptr;
    return reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(active, 0));
}
inline plat::HWND FrontDialogPane()
{
    V_Window* w = FrontDialogWindow();
    return w != nullptr ? w->FindPaneWindowAt(0, 0) : nullptr;
}

// The front dialog's pane object.
inline V_DialogPane* FrontDialog()
{
    plat::HWND pane = FrontDialogPane();
    return pane != nullptr ? dynamic_cast<V_DialogPane*>(reinterpret_cast<V_Pane*>(plat::GetWindowLongPtr(pane, 0)))
                           : nullptr;
}

// The client rectangle of a top-level window in screen coordinates.
inline plat::Rect ClientOnScreen(plat::HWND window)
{
    plat::Rect r{};
    plat::GetClientRect(window, &r);
    plat::Point origin{0, 0};
    plat::ClientToScreen(window, &origin);
    return plat::Rect{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
}

inline std::string WindowText(plat::HWND window)
{
    char buffer[256] = {};
    plat::GetWindowText(window, buffer, sizeof buffer);
    return buffer;
}

// One item of a dialog as the user sees it: 'I' an icon (value: its IDI_ number), 'T' a
// static text, 'E' an edit field, 'B' a push button (its label, value and control id).
struct ItemShot {
    char kind = '?';
    plat::Rect bounds{};
    std::string text;
    int32_t value = 0;
    int32_t id = 0;
    bool operator==(const ItemShot&) const = default;
};

inline void PrintTo(const ItemShot& s, std::ostream* os)
{
    *os << s.kind << " {" << s.bounds.left << ", " << s.bounds.top << ", " << s.bounds.right << ", "
        << s.bounds.bottom << "} \"" << s.text << "\" value " << s.value << " id " << s.id;
}

inline std::vector<ItemShot> Sorted(std::vector<ItemShot> v)
{
    std::sort(v.begin(), v.end(), [](const ItemShot& a, const ItemShot& b) {
        return std::tie(a.kind, a.bounds.left, a.bounds.top) < std::tie(b.kind, b.bounds.left, b.bounds.top);
    });
    return v;
}

// The dialog's items by kind, then left to right, top to bottom.
inline std::vector<ItemShot> Shoot(V_DialogPane* pane)
{
    std::vector<ItemShot> out;
    V_ItemList* items = pane != nullptr ? pane->GetItems() : nullptr;
    for (int32_t i = 0; items != nullptr && i < items->Count(); ++i) {
        V_Item* item = items->Item(i);
        ItemShot s;
        s.bounds = item->bounds;
        if (auto* icon = dynamic_cast<V_IconItem*>(item)) {
            s.kind = 'I';
            s.value = icon->iconId;
        } else if (auto* edit = dynamic_cast<V_EditItem*>(item)) {
            s.kind = 'E';
            std::vector<char> text(static_cast<size_t>(edit->GetTextLength()) + 1, '\0');
            edit->GetText(text.data());
            s.text = text.data();
        } else if (auto* text = dynamic_cast<V_TextItem*>(item)) {
            s.kind = 'T';
            s.text = text->Text();
        } else if (auto* button = dynamic_cast<V_PushButton*>(item)) {
            s.kind = 'B';
            s.text = button->Title();
            s.value = button->buttonValue;
            s.id = button->controlId;
        }
        out.push_back(s);
    }
    return Sorted(out);
}

inline void Key(int32_t vk, bool alt = false)
{
    if (alt)
        plat::test::KeyDown(plat::VK_MENU);
    plat::test::KeyDown(vk);
    plat::test::KeyUp(vk);
    if (alt)
        plat::test::KeyUp(plat::VK_MENU);
}

// Presses and releases the mouse over the middle of the control with that identifier in
// the front dialog.
inline void ClickControl(int32_t id)
{
    plat::HWND pane = FrontDialogPane();
    ASSERT_NE(pane, nullptr);
    plat::HWND c = plat::GetDlgItem(pane, id);
    ASSERT_NE(c, nullptr) << "no control " << id;
    plat::Rect r{};
    plat::GetWindowRect(c, &r);
    const plat::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::test::MouseMoveTo(p);
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
}

inline plat::HWND ControlText(int32_t id, std::string& out)
{
    plat::HWND c = plat::GetDlgItem(FrontDialogPane(), id);
    char buffer[256] = {};
    if (c != nullptr)
        plat::GetWindowText(c, buffer, sizeof buffer);
    out = buffer;
    return c;
}

// Paints the front dialog and its controls now.
inline void PaintFront()
{
    if (V_Window* w = FrontDialogWindow())
        plat::RedrawWindow(w->GetHwnd(), nullptr, nullptr,
                           plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
}

class DialogTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        plat::WNDCLASS wc;
        wc.lpfnWndProc = DriverProc;
        wc.lpszClassName = "DialogTestDriver";
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        g_driver = plat::CreateWindowEx(0, "DialogTestDriver", "", plat::WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        nullptr, nullptr);
        ASSERT_NE(g_driver, nullptr);
        g_steps.clear();
        ASSERT_NE(GetActiveDocFrame(), nullptr);
    }
    void TearDown() override
    {
        EXPECT_TRUE(g_steps.empty()) << "steps left over: the dialog ended early";
        g_steps.clear();
        plat::DestroyWindow(g_driver);
        g_driver = nullptr;
        PaneTest::TearDown();
    }
};

// ---- Golden pictures --------------------------------------------------------------------
// A golden is a binary PPM (P6) of a rectangle of a window, kept in tests/data/. Running the
// tests with YD_UPDATE_GOLDEN=1 rewrites every golden from what is drawn now; do that only
// when the look changed on purpose, and look at the new pictures before committing them.

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline std::filesystem::path GoldenPath(const std::string& name)
{
#ifdef YD_TEST_DATA_DIR
    return std::filesystem::path(YD_TEST_DATA_DIR) / name;
#else
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / name;
#endif
}

inline Picture Grab(plat::HWND window, const plat::Rect& r)
{
    Picture p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    // Read from the screen, so that child controls over the window show.
    plat::Point origin{0, 0};
    plat::ClientToScreen(window, &origin);
    plat::HDC dc = plat::GetDC(nullptr);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const plat::COLORREF c = plat::GetPixel(dc, origin.x + x, origin.y + y);
            p.rgb.push_back(static_cast<uint8_t>(c & 0xFF));
            p.rgb.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
            p.rgb.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
        }
    plat::ReleaseDC(nullptr, dc);
    return p;
}

inline bool WritePicture(const std::filesystem::path& path, const Picture& p)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
    const bool ok = std::fwrite(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
    return std::fclose(f) == 0 && ok;
}

inline bool ReadPicture(const std::filesystem::path& path, Picture& p)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    int w = 0, h = 0, max = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF && w > 0 && h > 0 &&
              w <= 4096 && h <= 4096 && max == 255;
    if (ok) {
        p.width = w;
        p.height = h;
        p.rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
        ok = std::fread(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
    }
    std::fclose(f);
    return ok;
}

// Compares a picture with the golden of that name under tests/data (or rewrites the
// golden, making its folder).
inline void ExpectPictureGolden(const Picture& now, const std::string& name)
{
    const std::filesystem::path path = GoldenPath(name);
    if (const char* e = std::getenv("YD_UPDATE_GOLDEN"); e != nullptr && std::string(e) == "1") {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        ASSERT_TRUE(WritePicture(path, now)) << path;
        return;
    }
    Picture golden;
    ASSERT_TRUE(ReadPicture(path, golden)) << "missing golden " << path << " (YD_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(golden.width, now.width);
    ASSERT_EQ(golden.height, now.height);
    size_t differing = 0;
    for (size_t i = 0; i < now.rgb.size(); ++i)
        differing += golden.rgb[i] != now.rgb[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << name << " differs from its golden";
}

// Compares the rectangle of the window with the golden (or rewrites the golden).
inline void ExpectGolden(plat::HWND window, const plat::Rect& r, const std::string& name)
{
    ExpectPictureGolden(Grab(window, r), name);
}

// How many pixels of the rectangle differ from the colour of its top-left pixel (text shows).
inline int32_t InkPixels(plat::HWND window, const plat::Rect& r)
{
    const Picture p = Grab(window, r);
    int32_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += (p.rgb[i] != p.rgb[0] || p.rgb[i + 1] != p.rgb[1] || p.rgb[i + 2] != p.rgb[2]) ? 1 : 0;
    return n;
}

}  // namespace dialog_testing
