// Drives the export options dialog as a user does, from inside its own loop: a step is
// queued before the dialog is asked for, runs once the dialog's loop turns, and posts the
// mouse and keyboard input that answers it. Input a step posts in the middle is taken at
// once (Settle) so the step can look at its effect; the click that ends the dialog is the
// step's last act and is left to the dialog's loop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "files/export_options.h"
#include "framework/controls_items.h"
#include "framework/v_window.h"
#include "plat/controls.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/message.h"
#include "plat/window.h"

namespace export_steps {

constexpr uint32_t kStepMessage = plat::WM_USER + 78;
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

// Makes the driver window; after the platform started. Answers false when it failed.
inline bool StartDriver()
{
    // The platform forgets its classes when it shuts down: registered once per start.
    plat::WNDCLASS wc;
    wc.lpfnWndProc = DriverProc;
    wc.lpszClassName = "ExportStepsDriver";
    (void)plat::RegisterClass(&wc);
    g_steps.clear();
    g_driver = plat::CreateWindowEx(0, "ExportStepsDriver", "", plat::WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    nullptr, nullptr);
    return g_driver != nullptr;
}

inline void StopDriver()
{
    g_steps.clear();
    if (g_driver != nullptr)
        plat::DestroyWindow(g_driver);
    g_driver = nullptr;
}

// Runs `step` at the next turn of whatever loop is running.
inline void Then(std::function<void()> step)
{
    g_steps.push_back(std::move(step));
    plat::PostMessage(g_driver, kStepMessage, 0, 0);
}

// Takes the input posted so far.
inline void Settle() { (void)plat::test::RunUntilIdle(); }

// The options dialog in front, or null.
inline V_ExportOptionsPane* FrontOptions()
{
    plat::HWND active = plat::GetActiveWindow();
    if (active == nullptr)
        return nullptr;
    auto* window = reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(active, 0));
    plat::HWND pane = window != nullptr ? window->FindPaneWindowAt(0, 0) : nullptr;
    if (pane == nullptr)
        return nullptr;
    return dynamic_cast<V_ExportOptionsPane*>(reinterpret_cast<V_Pane*>(plat::GetWindowLongPtr(pane, 0)));
}

inline void Press(int32_t vk)
{
    plat::test::KeyDown(vk);
    plat::test::KeyUp(vk);
}

// Presses and releases the mouse over the middle of a control.
inline void ClickControl(plat::HWND control)
{
    ASSERT_NE(control, nullptr);
    plat::Rect r{};
    plat::GetWindowRect(control, &r);
    const plat::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::test::MouseMoveTo(p);
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
}

// Clicks a check box or radio button and takes the click.
inline void Click(V_ButtonItem* item)
{
    ASSERT_NE(item, nullptr);
    ClickControl(item->control);
    Settle();
}

// Clicks into the field, empties it and types `text` (digits, '-' and '+').
inline void Type(V_EditItem* field, const char* text)
{
    ASSERT_NE(field, nullptr);
    ClickControl(field->control);
    Press(plat::VK_END);
    const int32_t length = field->GetTextLength();
    for (int32_t i = 0; i < length + 1; ++i)
        Press(plat::VK_BACK);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '+')
            Press(plat::VK_ADD);
        else if (*c == '-')
            Press(plat::VK_SUBTRACT);
        else
            Press(static_cast<unsigned char>(*c));
    }
    Settle();
}

// Opens the drop-down list and chooses its item `n` (from 1) with the keys.
inline void Choose(V_ComboItem* combo, int32_t n)
{
    ASSERT_NE(combo, nullptr);
    ClickControl(combo->control);
    Settle();
    Press(plat::VK_HOME);
    for (int32_t i = 1; i < n; ++i)
        Press(plat::VK_DOWN);
    Press(plat::VK_RETURN);
    Settle();
}

inline std::string FieldText(V_EditItem* field)
{
    if (field == nullptr)
        return "<none>";
    std::vector<char> text(static_cast<size_t>(field->GetTextLength()) + 1, '\0');
    field->GetText(text.data());
    return text.data();
}

// The entries of a drop-down list as its control holds them.
inline std::vector<std::string> Entries(V_ComboItem* combo)
{
    std::vector<std::string> out;
    if (combo == nullptr || combo->control == nullptr)
        return out;
    const auto n = static_cast<int32_t>(plat::SendMessage(combo->control, plat::CB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i) {
        char buf[300] = {};
        plat::SendMessage(combo->control, plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(i),
                          reinterpret_cast<plat::LPARAM>(buf));
        out.emplace_back(buf);
    }
    return out;
}

// Ends the dialog with OK or Cancel, clicked; the dialog's loop takes the click.
inline void ClickOk(V_ExportOptionsPane* pane)
{
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->panel, nullptr);
    ClickControl(pane->panel->okButton->control);
}
inline void ClickCancel(V_ExportOptionsPane* pane)
{
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->panel, nullptr);
    ClickControl(pane->panel->cancelButton->control);
}

}  // namespace export_steps
