// The application notification, the key words of the accelerator lookup and the input
// polls.
#include "framework/app_messages.h"

#include "framework/app_init.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"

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

int32_t PostAppNotification(int32_t code)
{
    if (gFrontFrameWindow == nullptr)
        return 0;
    return plat::PostMessage(gFrontFrameWindow, kAppNotification, 0, code) ? 1 : 0;
}

namespace {

// A message of the kind waits, or the device input it will become: input behind a queued
// button press is translated only once the press is taken, so the release of a click
// waits there while its press is a message.
bool Waiting(uint32_t message, plat::InputKind heldBack, int32_t button)
{
    plat::MSG m;
    return plat::PeekMessage(&m, nullptr, message, message, plat::PM_NOREMOVE | plat::PM_NOYIELD) ||
           plat::HeldBackInputWaiting(heldBack, button);
}

}  // namespace

int32_t StrokeWaiting(int32_t kinds)
{
    int32_t whole = 0;
    if ((kinds & 1) != 0 && Waiting(plat::WM_KEYDOWN, plat::InputKind::KeyDown, 0) &&
        Waiting(plat::WM_KEYUP, plat::InputKind::KeyUp, 0))
        whole |= 1;
    // A press that came within the double-click time of the one before is a double click,
    // and a press all the same.
    if ((kinds & 4) != 0 &&
        (Waiting(plat::WM_LBUTTONDOWN, plat::InputKind::ButtonDown, 1) ||
         Waiting(plat::WM_LBUTTONDBLCLK, plat::InputKind::ButtonDown, 1)) &&
        Waiting(plat::WM_LBUTTONUP, plat::InputKind::ButtonUp, 1))
        whole |= 4;
    return whole;
}

int32_t PollInput(int32_t kinds)
{
    const int32_t arrived = plat::LOWORD(plat::GetQueueStatus(static_cast<uint32_t>(kinds)));
    if (arrived == 0)
        return 0;
    return ((arrived & ~5) | StrokeWaiting(arrived & 5)) & kinds;
}

void FlushInputEvents()
{
    // Every key and mouse message goes, not only as many as make pairs: a lone key release
    // left behind would reach the window shown next. Taking a press lets the device input
    // held behind it become messages, so the loop runs until neither kind is left.
    plat::MSG m;
    for (;;) {
        const bool key = plat::PeekMessage(&m, nullptr, 0x100, 0x108, plat::PM_REMOVE);
        const bool mouse = plat::PeekMessage(&m, nullptr, 0x200, 0x209, plat::PM_REMOVE);
        if (!key && !mouse)
            break;
    }
}

int32_t IsAbortRequested() { return 0; }
int32_t IsButtonStillDown() { return 0; }
