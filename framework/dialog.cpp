// The dialog pane, its push buttons and its own modal loop.
#include "framework/dialog.h"

#include <cstring>
#include <vector>

#include "framework/app_messages.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "framework/item_list.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_window.h"
#include "plat/dialog_nav.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/message.h"
#include "plat/window.h"

void V_DialogPane::Destroy()
{
    if (running > 0) {
        // The window goes (or went) while the dialog's loop runs: the loop ends with the
        // close answer, and the pane with its items lives on until its caller closes it,
        // so nothing the caller still reads is freed under it.
        if (closedUnder == 0)
            result = CloseAnswer();
        closedUnder = 1;
        if (window == nullptr)
            dialogWindow = nullptr;  // taken out by its dying window
        return;
    }
    dialogWindow = nullptr;
    focusItem = nullptr;
    V_Pane::Destroy();
}

void V_DialogPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    if (fillBackground != 0)
        FillRectSysColor(localBounds, kColourButtonFace);
    SetBackgroundMode(kBackgroundTransparent);
    V_Pane::Update(code, hScrollPos, vScrollPos);
}

int32_t V_DialogPane::KeyDown(int32_t key, int32_t flags)
{
    if ((key == 13 || key == 43) && (flags & 0x12) == 0)
        PressFocusItem();
    return 0;
}

void V_DialogPane::OpenWindow(const plat::Rect& r, int32_t minW, int32_t minH, int32_t maxW, int32_t maxH,
                              int32_t compactW, int32_t compactH)
{
    hRes = vRes = kPortResolution;
    fillBackground = 0;
    result = 0;
    focusItem = nullptr;
    Init(0);
    active = 1;
    previousActive = plat::GetActiveWindow();
    dialogWindow = NewObject<V_Window>();
    if (dialogWindow == nullptr)
        return;
    dialogWindow->Create(r, title, minW, minH, maxW, maxH, compactW, compactH, kWindowCaption | kWindowDialogLike,
                         kCloseDestroy);
    (void)dialogWindow->AddPane(this);
}

void V_DialogPane::Open(const plat::Rect& r)
{
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    OpenWindow(r, w, h, w, h, 0, 0);
    SetKind(kPortDialogPane);
}

void V_DialogPane::SetTitle(const char* text)
{
    // memmove: the text may be the title itself.
    const char* from = text != nullptr ? text : "";
    const size_t length = strnlen(from, kDialogTitleCapacity - 1);
    std::memmove(title, from, length);
    title[length] = '\0';
    if (dialogWindow != nullptr)
        dialogWindow->SetTitle(title);
}

void V_DialogPane::Show()
{
    if (dialogWindow == nullptr)
        return;
    dialogWindow->Show();
    if (items != nullptr && items->TabCount() > 0)
        items->FocusNext(nullptr);
    else if (focusItem != nullptr)
        focusItem->SetControlFocus();
}

void V_DialogPane::EndModal()
{
    if (dialogWindow != nullptr && dialogWindow->GetHwnd() != nullptr)
        plat::PostMessage(dialogWindow->GetHwnd(), kAppNotification, 0, kNotifyEndLoop);
}

int32_t V_DialogPane::CloseAnswer()
{
    int32_t buttons = 0, only = result;
    for (int32_t i = 0; items != nullptr && i < items->Count(); ++i) {
        auto* button = dynamic_cast<V_PushButton*>(items->Item(i));
        if (button == nullptr)
            continue;
        if (button->controlId == kControlIdCancel)
            return button->buttonValue;
        ++buttons;
        only = button->buttonValue;
    }
    // A dialog with one button (an alert's OK) has only that answer to give.
    return buttons == 1 ? only : result;
}

namespace {

// While a dialog runs, the windows it uncovers (and the dialog itself) draw as on any
// screen: a dialog raised while a print job or an export draws in a way of its own (through
// GDI only, into the job's context, with a pane focused for it) would otherwise leave
// them drawn wrongly or not at all, their update areas spent. The way is given back after.
class ScreenDrawingRestored {
public:
    ScreenDrawingRestored()
        : pane_(gCurrentPane), dc_(GetCurrentDC()), gdiOnly_(SetGdiOnly(0))
    {
        gCurrentPane = nullptr;
        SetCurrentDC(nullptr);
    }
    ~ScreenDrawingRestored()
    {
        (void)SetGdiOnly(gdiOnly_);
        SetCurrentDC(dc_);
        gCurrentPane = pane_;
    }
    ScreenDrawingRestored(const ScreenDrawingRestored&) = delete;
    ScreenDrawingRestored& operator=(const ScreenDrawingRestored&) = delete;

private:
    V_Pane* pane_;
    plat::HDC dc_;
    int32_t gdiOnly_;
};

}  // namespace

int32_t V_DialogPane::RunModal()
{
    if (dialogWindow == nullptr || dialogWindow->GetHwnd() == nullptr)
        return closedUnder != 0 ? result : CloseAnswer();
    if (plat::GetCapture() != nullptr)
        plat::ReleaseCapture();
    plat::HWND own = dialogWindow->GetHwnd();
    const ScreenDrawingRestored screenDrawing;
    ++running;
    // End signals meant for other loops wait for them: the frame would turn one into a
    // quit request that ends this dialog too.
    std::vector<plat::MSG> heldBack;
    plat::MSG msg;
    for (;;) {
        if (closedUnder != 0)
            break;
        if (!plat::IsWindow(own)) {
            // Destroyed by the window system (with its owner): the same as a close.
            result = CloseAnswer();
            break;
        }
        const int32_t got = plat::GetMessage(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // Not ours to take: the loop around us must see the quit request too.
            plat::PostQuitMessage(static_cast<int32_t>(msg.wParam));
            break;
        }
        if (msg.message == kAppNotification && msg.lParam == kNotifyEndLoop) {
            if (msg.hwnd == own)
                break;
            heldBack.push_back(msg);
            continue;
        }
        if (hwnd != nullptr && plat::IsDialogMessage(hwnd, &msg))
            continue;
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
    --running;
    for (const plat::MSG& m : heldBack)
        plat::PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    return result;
}

void V_DialogPane::Close()
{
    plat::HWND previous = previousActive;
    if (dialogWindow != nullptr) {
        V_Window* w = dialogWindow;
        dialogWindow = nullptr;
        w->Close();  // destroys this pane with the window
    } else {
        V_DialogPane::Destroy();  // its window went while the dialog ran
    }
    // The windows under the dialog are enabled again: the one active before it returns.
    if (previous != nullptr && plat::IsWindow(previous) && plat::IsWindowEnabled(previous))
        plat::SetActiveWindow(previous);
}

void V_DialogPane::SetFocusItem(V_Item* item)
{
    if (item != nullptr && item == focusItem)
        return;
    if (auto* old = dynamic_cast<V_DefaultButton*>(focusItem))
        old->SetDefault(0);
    focusItem = item;
    if (item == nullptr)
        return;
    if (auto* button = dynamic_cast<V_DefaultButton*>(item))
        button->SetDefault(1);
    else
        item->SetControlFocus();
}

void V_DialogPane::PressFocusItem()
{
    if (items == nullptr || items->Count() == 0 || focusItem == nullptr)
        return;
    if (auto* button = dynamic_cast<V_ButtonItem*>(focusItem))
        button->Clicked();
}

void V_DialogPane::FillRectSysColor(const plat::Rect& rect, int32_t colourIndex)
{
    if (plat::HDC dc = GetCurrentDC())
        plat::FillRectWithSysColor(dc, &rect, colourIndex);
}

// ---- Push button ------------------------------------------------------------------------------

void V_PushButton::Init()
{
    V_DefaultButton::Init();
    buttonValue = 0;
}

void V_PushButton::Clicked()
{
    auto* dialog = dynamic_cast<V_DialogPane*>(owner);
    if (dialog == nullptr)
        return;
    dialog->result = buttonValue;
    dialog->EndModal();
}

// ---- Placement ------------------------------------------------------------------------------

int32_t PlaceDialogRect(plat::Rect& rect, int32_t width, int32_t height, int32_t textWidth)
{
    plat::Rect screen{};
    GetScreenRect(screen);
    const int32_t screenW = screen.right - screen.left;
    const int32_t screenH = screen.bottom - screen.top;
    if (textWidth > 0) {
        int32_t cap = 2 * (screenW / 3);
        if (cap > 400)
            cap = 400;
        if (width > cap)
            width = cap;
    }
    rect.left = (screenW >> 1) - (width >> 1);
    rect.right = rect.left + width;
    rect.top = screenH / 3;
    rect.bottom = rect.top + height;
    if (textWidth <= 0)
        return 1;
    int32_t usable = width - (13 * 2 + 32 + 11);
    usable -= usable / 10;
    // A dialog too narrow for any text gets one line rather than an endless count.
    if (usable <= 0)
        return 1;
    return 1 + (textWidth - 1) / usable;
}

V_TextItem* AddTextItem(V_DialogPane* dialog, const plat::Rect& r, const char* text)
{
    auto* item = NewItem<V_TextItem>();
    if (item == nullptr)
        return nullptr;
    item->Init();
    item->SetBounds(r);
    item->SetText(text);
    dialog->AddItem(item);
    return item;
}

V_EditItem* AddEditItem(V_DialogPane* dialog, const plat::Rect& r, const char* text)
{
    auto* item = NewItem<V_EditItem>();
    if (item == nullptr)
        return nullptr;
    item->Init();
    item->SetBounds(r);
    item->SetText(text);
    dialog->AddItem(item);
    return item;
}
