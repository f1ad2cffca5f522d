// V_DialogPane: the base of every dialog. A dialog is one dialog pane alone in a
// dialog-like windoid with a caption; the pane holds texts, icons, edit fields and push
// buttons, and RunModal runs the dialog's own message loop until a push button ends it.
//
// Calling order: make the pane (NewObject), PlaceDialogRect, Open, SetTitle, add items,
// SetResult on each push button, SetFocusItem, set fillBackground, Show, RunModal, read
// the items, Close. Close destroys the window and the pane with its items: the pointer is
// dead afterwards.
//
// The end signal (kAppNotification with kNotifyEndLoop) is posted to the dialog's own
// window and only that dialog's loop ends on it, so a dialog ends the same way whether a
// document frame exists or not, and an alert over a dialog ends only the alert. A quit
// request that arrives while a dialog runs ends the dialog (result unchanged) and is posted
// again for the loop around it.
#pragma once

#include <cstdint>

#include "framework/controls_items.h"
#include "framework/v_pane.h"
#include "plat/geometry.h"

class V_Window;

constexpr int32_t kDialogTitleCapacity = 256;
// System colour of dialog backgrounds (the button face).
constexpr int32_t kColourButtonFace = 15;

class V_DialogPane : public V_Pane {
public:
    void Destroy() override;
    // Fills the background when fillBackground is set, then draws the items with a
    // transparent background.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // Enter (13) or key 43 without Alt presses the focus item. Always 0 (not taken).
    int32_t KeyDown(int32_t key, int32_t flags) override;

    // Makes the hidden window at the screen rectangle (client area) and places the pane.
    void Open(const plat::Rect& screenRect);
    void SetTitle(const char* text);
    // Shows the window and gives the keyboard focus to the first of the focus order, or
    // to the focus item when the pane has no focus order.
    void Show();
    // Runs the dialog's loop until a push button (or a quit request) ends it; `result`.
    // A dialog whose window is closed or destroyed while it runs ends at once with
    // CloseAnswer; the pane then stays until Close.
    int32_t RunModal();
    // Closes the window by its close kind; the pane goes with it. Also the only way to
    // free a pane whose window went while it ran.
    void Close();
    // The answer of a dialog closed without a choice: the Cancel button's value, else the
    // only button's value, else the result as it stands.
    [[nodiscard]] int32_t CloseAnswer();
    void SetFocusItem(V_Item* item);
    void PressFocusItem();
    // Ends this dialog's loop (a push button calls it after storing its value).
    void EndModal();
    static void FillRectSysColor(const plat::Rect& rect, int32_t colourIndex);

    [[nodiscard]] V_Window* DialogWindow() const { return dialogWindow; }
    [[nodiscard]] const char* Title() const { return title; }

    int32_t fillBackground = 0;
    int32_t result = 0;
    V_Item* focusItem = nullptr;

protected:
    ~V_DialogPane() override = default;
    // The window is made with these; the progress window changes them.
    void OpenWindow(const plat::Rect& screenRect, int32_t minW, int32_t minH, int32_t maxW, int32_t maxH,
                    int32_t compactW, int32_t compactH);

    char title[kDialogTitleCapacity] = {};
    V_Window* dialogWindow = nullptr;
    int32_t running = 0;  // nesting depth of RunModal on this pane
    int32_t closedUnder = 0;  // the window went while RunModal ran
    plat::HWND previousActive = nullptr;  // active before the dialog; active again after it
};

// A push button of a dialog: a click stores buttonValue into the owning dialog's result
// and ends the dialog's loop.
class V_PushButton : public V_DefaultButton {
public:
    void Init() override;
    void Clicked() override;
    void SetResult(int32_t v) { buttonValue = v; }

    int32_t buttonValue = 0;
};

// Places a dialog of width by height on the display: centred horizontally, top at a third
// of the display height. With textWidth above 0 the width is capped at two thirds of the
// display and at 400, and the answer is the number of lines a message of that pixel
// width needs in the dialog; otherwise 1.
int32_t PlaceDialogRect(plat::Rect& rect, int32_t width, int32_t height, int32_t textWidth);

// A static text item at `r` added to the dialog; null when it could not be made.
V_TextItem* AddTextItem(V_DialogPane* dialog, const plat::Rect& r, const char* text);
// An edit field at `r` holding `text` added to the dialog; null when it could not be made.
V_EditItem* AddEditItem(V_DialogPane* dialog, const plat::Rect& r, const char* text);
// A titled control (push button, check box, radio button) at `r` answering to `id`, added
// to the dialog; null when it could not be made.
template <class Item>
Item* AddButtonItem(V_DialogPane* dialog, const plat::Rect& r, const char* title, int32_t id)
{
    auto* item = NewItem<Item>();
    if (item == nullptr)
        return nullptr;
    item->Init();
    item->SetBounds(r);
    item->SetTitle(title);
    item->SetControlId(id);
    dialog->AddItem(item);
    return item;
}
