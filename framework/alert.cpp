// The standard dialogs and their fixed layouts (pixels, pane coordinates).
#include "framework/alert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/v_object.h"
#include "framework/v_window.h"
#include "plat/controls.h"
#include "plat/dialog_nav.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/icons.h"
#include "plat/metrics.h"
#include "plat/msgbox.h"

void (*gBeforeMessageShows)() = nullptr;

namespace {

// The alert and the question.
constexpr int32_t kMargin = 13;      // top, bottom and right
constexpr int32_t kLeftMargin = 11;
constexpr int32_t kLineHeight = 13;
constexpr int32_t kIconSize = 32;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kButtonWidth = 61;
constexpr int32_t kButtonGap = 20;
constexpr int32_t kMinMessageWidth = 250;
constexpr int32_t kAlertHeight = 110;
constexpr int32_t kTextLeft = kLeftMargin + kIconSize + kMargin;               // 56
constexpr int32_t kTextTop = kMargin + (kIconSize - kLineHeight) / 2;          // 22
constexpr plat::Rect kIconRect{kLeftMargin, kMargin, kLeftMargin + kIconSize, kMargin + kIconSize};

// The prompts.
constexpr int32_t kPromptMargin = 30;
constexpr int32_t kPromptGap = 20;
constexpr int32_t kPromptWideButton = 80;
constexpr int32_t kPromptButton = 64;
constexpr int32_t kPromptButtonTop = 64;
constexpr int32_t kPromptButtonBottom = 92;

const char* ActiveFrameTitle()
{
    V_DocFrame* frame = GetActiveDocFrame();
    return frame != nullptr ? frame->Title() : nullptr;
}

// Width of the text on a screen context in the system font.
int32_t MeasureSystemFont(const char* text)
{
    plat::HDC dc = plat::GetDC(nullptr);
    if (dc == nullptr)
        return 0;
    plat::HDC before = GetCurrentDC();
    SetCurrentDC(dc);
    (void)SelectFont(kFaceSystem, 0, 0);
    const int32_t w = TextWidth(text, 0, static_cast<int32_t>(std::strlen(text)));
    SetCurrentDC(before);
    plat::ReleaseDC(nullptr, dc);
    return w;
}

// Width of the text on a screen context in the context's own font.
int32_t MeasureDefaultFont(const char* text)
{
    plat::HDC dc = plat::GetDC(nullptr);
    if (dc == nullptr)
        return 0;
    plat::Size size{};
    plat::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
    plat::ReleaseDC(nullptr, dc);
    return size.width;
}

// The text broken into lines of at most `width` pixels in the font text items draw with
// (face 7, size 8, bold: V_Item::Init).
std::string WrapToTextItem(const char* text, int32_t width)
{
    plat::HDC dc = plat::GetDC(nullptr);
    if (dc == nullptr)
        return text;
    plat::HFONT font = GetAppFont(7, 8, kStyleBold);
    plat::HGDIOBJ before = font != nullptr ? plat::SelectObject(dc, font) : nullptr;
    std::string out = plat::BreakTextLines(dc, text, width);
    if (font != nullptr)
        plat::SelectObject(dc, before);
    plat::ReleaseDC(nullptr, dc);
    return out;
}

void AddIcon(V_DialogPane* pane, int32_t id)
{
    auto* item = NewItem<V_IconItem>();
    if (item == nullptr)
        return;
    item->Init();
    item->SetBounds(kIconRect);
    item->SetIcon(id);
    pane->AddItem(item);
}

// The button Escape presses where no button is "Cancel": Escape sends the dialog a cancel
// command that no control sends, and this button takes it as a press, as a message box
// whose only button is OK closes on Escape. The alert's OK is one, and a question's second
// answer ("Not Now"): without it Escape did nothing there.
class V_EscapeButton : public V_PushButton {
public:
    [[nodiscard]] int32_t Notify(plat::HWND from, int32_t code) override
    {
        if (from == nullptr && code == static_cast<int32_t>(plat::BN_CLICKED) && control != nullptr) {
            Clicked();
            return 1;
        }
        return V_PushButton::Notify(from, code);
    }
};

template <class Button = V_PushButton>
V_PushButton* AddButton(V_DialogPane* pane, const plat::Rect& r, const char* label, int32_t value,
                        V_TypedArray<V_ButtonItem*>* group)
{
    auto* button = NewItem<Button>();
    if (button == nullptr)
        return nullptr;
    button->Init();
    button->SetBounds(r);
    button->SetTitle(label);
    button->SetControlId(V_ButtonItem::IdForTitle(label));
    button->SetResult(value);
    if (group != nullptr)
        button->SetGroup(group);
    pane->AddItem(button);
    return button;
}

V_TypedArray<V_ButtonItem*>* NewGroup()
{
    auto* group = NewObject<V_TypedArray<V_ButtonItem*>>();
    if (group != nullptr && group->InitItems(0, 4) != 0) {
        group->Destroy();
        group = nullptr;
    }
    return group;
}

// Shows the laid-out dialog, runs it and closes it; the result.
int32_t RunAndClose(V_DialogPane* pane)
{
    pane->fillBackground = 1;
    pane->Show();
    const int32_t result = pane->RunModal();
    pane->Close();
    return result;
}

// A message asked while start-up still runs under its title screen ends that screen first:
// kept above every window, the picture hid the message (its caption alone showed) and the
// program seemed to hang on it until a key answered what could not be read.
void EndTitleScreenForMessage()
{
    if (gBeforeMessageShows != nullptr)
        gBeforeMessageShows();
}

// The alert and the question share one layout. Returns the result; the pane is gone.
int32_t RunMessageDialog(V_DialogPane* pane, const char* message, int32_t iconId, const char* firstLabel,
                         const char* secondLabel, int32_t flags, const char* title = nullptr)
{
    EndTitleScreenForMessage();
    int32_t w = MeasureSystemFont(message);
    if (w < kMinMessageWidth)
        w = kMinMessageWidth;
    plat::Rect r{};
    int32_t lines = PlaceDialogRect(r, w + kTextLeft + kMargin, kAlertHeight, w);
    // The count above is an estimate from the system font; the text is drawn in the text
    // item's own font, broken at spaces and after path separators to the item's width, so
    // that a long path wraps rather than running out of the alert. It takes more lines
    // only when the estimate was short.
    const std::string wrapped = WrapToTextItem(message, (r.right - r.left) - kMargin - kTextLeft);
    lines = std::max<int32_t>(lines, 1 + static_cast<int32_t>(std::count(wrapped.begin(), wrapped.end(), '\n')));
    r.bottom += (lines - 1) * kLineHeight + 4;
    pane->Open(r);
    if (const char* t = title != nullptr ? title : ActiveFrameTitle())
        pane->SetTitle(t);
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    AddIcon(pane, iconId);
    AddTextItem(pane, plat::Rect{kTextLeft, kTextTop, width - kMargin, kTextTop + lines * kLineHeight + 7},
            wrapped.c_str());
    const int32_t bottom = height - kMargin, top = bottom - kButtonHeight;
    if (secondLabel == nullptr) {
        const int32_t left = (width - kButtonWidth) / 2;
        V_PushButton* ok = AddButton<V_EscapeButton>(pane, plat::Rect{left, top, left + kButtonWidth, bottom},
                                                      firstLabel, 1, nullptr);
        pane->SetFocusItem(ok);
    } else {
        V_TypedArray<V_ButtonItem*>* group = NewGroup();
        const int32_t mid = (width - kButtonGap) / 2;
        const int32_t leftValue = (flags & kQuestionSwapValues) != 0 ? 0 : 1;
        V_PushButton* first = AddButton(pane, plat::Rect{mid - kButtonWidth, top, mid, bottom}, firstLabel,
                                        leftValue, group);
        V_PushButton* second = AddButton<V_EscapeButton>(
            pane, plat::Rect{mid + kButtonGap, top, mid + kButtonGap + kButtonWidth, bottom}, secondLabel,
            1 - leftValue, group);
        pane->SetFocusItem((flags & kQuestionFocusSecond) != 0 ? second : first);
    }
    return RunAndClose(pane);
}

std::string Format(const char* pattern, const char* name)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, pattern, name != nullptr ? name : "");
    return buffer;
}

}  // namespace

int32_t Alert(const char* message)
{
    if (message == nullptr)
        message = "";
    if (GetActiveDocFrame() == nullptr) {
        EndTitleScreenForMessage();
        (void)plat::MessageBox(nullptr, message, "", plat::MB_OK | plat::MB_ICONINFORMATION);
        return 0;
    }
    auto* pane = NewObject<V_AlertPane>();
    if (pane == nullptr)
        return 0;
    return RunMessageDialog(pane, message, plat::IDI_ASTERISK, "OK", nullptr, 0);
}

int32_t AskQuestion(const char* message, const char* secondLabel, const char* firstLabel, int32_t flags)
{
    return AskQuestion(message, secondLabel, firstLabel, flags, nullptr);
}

int32_t AskQuestion(const char* message, const char* secondLabel, const char* firstLabel, int32_t flags,
                    const char* title)
{
    auto* pane = NewObject<V_ChoicePane>();
    if (pane == nullptr)
        return 0;
    return RunMessageDialog(pane, message != nullptr ? message : "", plat::IDI_EXCLAMATION,
                            firstLabel != nullptr ? firstLabel : "", secondLabel != nullptr ? secondLabel : "", flags,
                            title);
}

int32_t FitPromptText(plat::Rect& dialogRect, plat::Rect& textRect, int32_t textWidth, int32_t, int32_t minWidth)
{
    dialogRect.right = dialogRect.left + minWidth;
    textRect.right = dialogRect.right - 10;
    if (textRect.left + textWidth < textRect.right)
        return 0;
    if ((textRect.left - dialogRect.left) + textWidth + 10 > plat::GetSystemMetrics(plat::SM_CXSCREEN))
        return 1;
    dialogRect.right = textRect.left + textWidth + 10;
    textRect.right = dialogRect.right - 10;
    return 0;
}

int32_t V_SavePromptPane::Ask(const char* documentName)
{
    std::string message = Format("Save changes to \"%s\"?", documentName);
    const int32_t textWidth = MeasureDefaultFont(message.c_str());
    plat::Rect dialog{0, 0, 310, 105};
    plat::Rect text{kTextLeft, 22, 390, 35};
    const int32_t minWidth = 2 * kPromptMargin + 2 * kPromptGap + kPromptWideButton + 2 * kPromptButton;
    const bool tall = FitPromptText(dialog, text, textWidth, 13, minWidth) != 0;
    plat::Rect yes{}, no{}, cancel{};
    if (tall) {
        dialog = plat::Rect{0, 0, 370, 165};
        text = plat::Rect{kTextLeft, 22, 360, 109};
        message = Format("Save changes to:\n\"%s\"?", documentName);
        yes = plat::Rect{51, 124, 128, 152};
        no = plat::Rect{159, 124, 220, 152};
        cancel = plat::Rect{252, 124, 313, 152};
    } else {
        const int32_t cx = (dialog.right - dialog.left) / 2;
        const int32_t half = kPromptButton / 2;
        yes = plat::Rect{cx - half - kPromptGap - kPromptWideButton, kPromptButtonTop, cx - half - kPromptGap,
                         kPromptButtonBottom};
        no = plat::Rect{cx - half, kPromptButtonTop, cx + half, kPromptButtonBottom};
        cancel = plat::Rect{cx + half + kPromptGap, kPromptButtonTop, cx + half + kPromptGap + kPromptButton,
                            kPromptButtonBottom};
    }
    plat::Rect r{};
    (void)PlaceDialogRect(r, dialog.right - dialog.left, dialog.bottom - dialog.top, 0);
    Open(r);
    if (const char* t = ActiveFrameTitle())
        SetTitle(t);
    AddTextItem(this, text, message.c_str());
    V_TypedArray<V_ButtonItem*>* group = NewGroup();
    V_PushButton* first = AddButton(this, yes, "&Yes", kPromptYes, group);
    (void)AddButton(this, no, "&No", kPromptNo, group);
    (void)AddButton(this, cancel, "Cancel", kPromptCancel, group);
    SetFocusItem(first);
    AddIcon(this, plat::IDI_EXCLAMATION);
    const int32_t answer = RunAndClose(this);
    // A dialog ended by a quit request chose nothing: that is a cancel.
    return answer == 0 ? kPromptCancel : answer;
}

int32_t AskSavePrompt(const char* documentName)
{
    auto* pane = NewObject<V_SavePromptPane>();
    if (pane == nullptr)
        return kPromptCancel;
    return pane->Ask(documentName);
}

int32_t AskDiscardChanges(const char* documentName)
{
    auto* pane = NewObject<V_DiscardPane>();
    if (pane == nullptr)
        return 0;
    const std::string message = Format("Discard changes to \"%s\"?", documentName);
    const int32_t textWidth = MeasureDefaultFont(message.c_str());
    plat::Rect dialog{0, 0, 320, 105};
    plat::Rect fitted = dialog;
    plat::Rect text{kTextLeft, 22, 410, 35};
    const int32_t minWidth = 2 * kPromptMargin + kPromptButton + kPromptGap + kPromptButton;
    const bool tall = FitPromptText(fitted, text, textWidth, 13, minWidth) != 0;
    plat::Rect yes{}, no{};
    if (tall) {
        dialog = plat::Rect{0, 0, 370, 165};
        text = plat::Rect{kTextLeft, 22, 360, 109};
        yes = plat::Rect{98, 124, 159, 152};
        no = plat::Rect{191, 124, 252, 152};
    } else {
        // The dialog keeps its 320 pixels unless the fitted message needs more; a message
        // wider than the dialog would be cut off.
        if (fitted.right > dialog.right)
            dialog.right = fitted.right;
        const int32_t cx = (dialog.right - dialog.left) / 2;
        yes = plat::Rect{cx - 10 - kPromptButton, kPromptButtonTop, cx - 10, kPromptButtonBottom};
        no = plat::Rect{cx + 10, kPromptButtonTop, cx + 10 + kPromptButton, kPromptButtonBottom};
    }
    plat::Rect r{};
    (void)PlaceDialogRect(r, dialog.right - dialog.left, dialog.bottom - dialog.top, 0);
    pane->Open(r);
    if (const char* t = ActiveFrameTitle())
        pane->SetTitle(t);
    AddTextItem(pane, text, message.c_str());
    V_TypedArray<V_ButtonItem*>* group = NewGroup();
    V_PushButton* first = AddButton(pane, yes, "&Yes", 1, group);
    (void)AddButton(pane, no, "&No", 0, group);
    pane->SetFocusItem(first);
    AddIcon(pane, plat::IDI_EXCLAMATION);
    return RunAndClose(pane);
}

int32_t V_NameDialog::AskText(const char* dialogTitle, const char* prompt, char* text, int32_t fieldKind,
                              int32_t capacity)
{
    plat::Rect r{};
    (void)PlaceDialogRect(r, 200, 122, 0);
    Open(r);
    SetTitle(dialogTitle);
    AddTextItem(this, plat::Rect{11, 13, 200, 26}, prompt);
    auto* field = NewItem<V_EditItem>();
    if (field != nullptr) {
        field->Init();
        field->SetBounds(fieldKind == kFieldNarrow ? plat::Rect{11, 33, 44, 53} : plat::Rect{11, 33, 189, 53});
        field->SetText(text != nullptr ? text : "");
        AddItem(field);
    }
    V_TypedArray<V_ButtonItem*>* group = NewGroup();
    V_PushButton* ok = AddButton(this, plat::Rect{23, 81, 84, 109}, "OK", 1, group);
    (void)AddButton(this, plat::Rect{116, 81, 177, 109}, "Cancel", 0, group);
    SetFocusItem(ok);
    fillBackground = 1;
    Show();
    // The field takes the keyboard; OK stays the default button for Return.
    if (field != nullptr)
        V_EditItem::SelectAll(field);
    const int32_t answer = RunModal();
    int32_t taken = 0;
    if (answer != 0 && field != nullptr && text != nullptr && capacity > 0) {
        std::vector<char> edited(static_cast<size_t>(field->GetTextLength()) + 1, '\0');
        field->GetText(edited.data());
        size_t n = std::strlen(edited.data());
        if (n > static_cast<size_t>(capacity - 1))
            n = static_cast<size_t>(capacity - 1);
        std::memcpy(text, edited.data(), n);
        text[n] = '\0';
        taken = 1;
    }
    Close();
    return taken;
}

