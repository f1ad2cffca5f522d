// The export options dialog, its panels and the number fields that apply them on '+'.
#include "files/export_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "document/controller.h"
#include "document/preferences.h"
#include "document/scene_document.h"
#include "files/export_popups.h"
#include "framework/display.h"
#include "framework/v_array.h"
#include "framework/v_window.h"
#include "plat/window.h"
#include "views/scene_observer.h"

namespace {

// Flag bits of the picture and movie panels: which controls they show.
constexpr int32_t kFlagSize = 0x1;
// One colour row serves four bits. Either depth bit gives a popup and overrides the radio bits;
// otherwise this bit gives Color and Grayscale, and kFlagThreeColours adds B && W. Load and Store
// test in the same order, so the three must be changed together.
constexpr int32_t kFlagTwoColours = 0x2;
constexpr int32_t kFlagThreeColours = 0x4;
constexpr int32_t kFlagDepth = 0x8;
constexpr int32_t kFlagDepth24 = 0x10;
// Shares the compression row with kFlagLzw. Build lets this bit win, but Load and Store handle
// each bit separately, so a panel should set just one of the two.
constexpr int32_t kFlagOnOff = 0x20;
constexpr int32_t kFlagPreview = 0x40;
constexpr int32_t kFlagFormat = 0x80;
constexpr int32_t kFlagFrames = 0x100;
constexpr int32_t kFlagRate = 0x200;
constexpr int32_t kFlagLzw = 0x400;
// Takes effect only beside a depth popup. The EPS flags 0x843 include it without a depth bit, so
// that panel shows radios and no box.
constexpr int32_t kFlagGrayBox = 0x800;
// Besides the codec row, this bit chooses V_SizePopup, the size popup that can be tied to a codec
// popup.
constexpr int32_t kFlagCodec = 0x1000;

// Layout: labels in a column on the left, their controls from kControlLeft.
constexpr int32_t kMargin = 10;
constexpr int32_t kControlLeft = 92;
// A control is 20 high, which leaves 6 between rows. The panel heights given to Describe must
// leave room for the rows above the buttons.
constexpr int32_t kRowHeight = 26;
constexpr int32_t kFirstRow = 32;
constexpr int32_t kControlHeight = 20;
constexpr int32_t kButtonWidth = 61;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kButtonGap = 20;
constexpr int32_t kButtonBottomGap = 13;

// Sizes a picture can be made at; a typed size outside them is no size.
constexpr long kLargestSide = 16384;

// Answers null when the group cannot be made or set up; callers then add their buttons without a
// group.
V_TypedArray<V_ButtonItem*>* NewGroup()
{
    auto* group = NewObject<V_TypedArray<V_ButtonItem*>>();
    if (group != nullptr && group->InitItems(0, 4) != 0) {
        group->Destroy();
        group = nullptr;
    }
    return group;
}

// The number a field holds as "%i" reads it; false when it holds none.
bool ReadNumber(V_EditItem* field, long& out)
{
    if (field == nullptr)
        return false;
    // One more than the length, for the terminating zero; an empty field still gets a valid
    // one-byte buffer.
    std::vector<char> text(static_cast<size_t>(field->GetTextLength()) + 1, '\0');
    field->GetText(text.data());
    // Reading stops at the first character that is no digit: "12 frames" gives 12. Empty text or
    // plain letters convert nothing, so the answer is false and `out` keeps its value, which
    // callers use as their fallback.
    return std::sscanf(text.data(), "%ld", &out) == 1;
}

void WriteNumber(V_EditItem* field, long value)
{
    if (field == nullptr)
        return;
    // Room for the longest 64-bit value, 20 characters with its sign, and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%li", value);
    field->SetText(text);
}

// A control that could not be made reads as off, so Store can run on a panel that was built in
// part.
int32_t Checked(V_ButtonItem* item) { return item != nullptr ? item->GetValue() : 0; }
void Check(V_ButtonItem* item, int32_t on)
{
    if (item != nullptr)
        item->SetValue(on != 0 ? 1 : 0);
}

// The record holds 16-bit numbers. Clamping keeps 40000 at 32767, where a plain cast would turn it
// negative.
int16_t ClampToShort(long v)
{
    if (v > INT16_MAX)
        return INT16_MAX;
    if (v < INT16_MIN)
        return INT16_MIN;
    return static_cast<int16_t>(v);
}

// "/sec   (s.t seconds)" for the frame range at the rate, "/sec   (m:ss.t minutes)" from a
// minute on; a rate that gives no duration (0 or less, as a file may hold) shows "/sec"
// alone.
void DurationText(int32_t from, int32_t to, int32_t rate, char* out, size_t size)
{
    if (rate <= 0) {
        std::snprintf(out, size, "%s", "/sec");
        return;
    }
    // Both ends count, so frames 0 to 9 are 10. The sum is made in 64 bits, and a range that runs
    // backwards shows 0.0 seconds.
    int64_t frames = int64_t{to} - from + 1;
    if (frames < 1)
        frames = 0;
    // Rounded once to whole tenths, so that a part second near the next carries into the
    // seconds and minutes instead of reading ".10".
    const int64_t allTenths = (frames * 10 + rate / 2) / rate;
    // 100 frames at 15 a second are (1000 + 7) / 15 = 67 tenths, shown as 6.7 seconds. 1799 frames
    // at 30 round to 600 tenths and read 1:00.0 minutes, not 59.10 or 60.0 seconds.
    const int64_t minutes = allTenths / 600;
    const int64_t seconds = allTenths / 10 % 60;
    const int64_t tenths = allTenths % 10;
    if (minutes == 0)
        std::snprintf(out, size, "%s   (%d.%d %s)", "/sec", static_cast<int>(seconds), static_cast<int>(tenths),
                      "seconds");
    else
        std::snprintf(out, size, "%s   (%d:%02d.%d %s)", "/sec", static_cast<int>(minutes),
                      static_cast<int>(seconds), static_cast<int>(tenths), "minutes");
}

}  // namespace

// ---- The dialog ---------------------------------------------------------------------------

V_ExportPanel* MakeExportPanel(int32_t format, int32_t mode)
{
    V_ExportPanel* panel = nullptr;
    switch (format) {
    case 1:
        // Format 1 is the one format whose panel depends on the mode; the others give the same
        // panel for export and import.
        if (mode == kExportOptionsExport)
            panel = NewObject<V_Dxf3DExportPanel>();
        else
            panel = NewObject<V_Dxf3DImportPanel>();
        break;
    case 2: panel = NewObject<V_Dxf2DExportPanel>(); break;
    case 3: panel = NewObject<V_PictExportPanel>(); break;
    case 4: panel = NewObject<V_PicsExportPanel>(); break;
    case 5: panel = NewObject<V_QuickTimeExportPanel>(); break;
    case 6: panel = NewObject<V_MacDrawExportPanel>(); break;
    case 7: panel = NewObject<V_ClarisCadExportPanel>(); break;
    case 8: panel = NewObject<V_EpsExportPanel>(); break;
    case 11: panel = NewObject<V_JpegExportPanel>(); break;
    case 12: panel = NewObject<V_BmpExportPanel>(); break;
    case 13: panel = NewObject<V_TiffExportPanel>(); break;
    case 14: panel = NewObject<V_AnimatorExportPanel>(); break;
    case 15: panel = NewObject<V_IllustratorExportPanel>(); break;
    case 16: panel = NewObject<V_AviExportPanel>(); break;
    default: return nullptr;  // 9, 10 and ids read from a damaged file have no panel
    }
    // Init gives the panel its size, title and flags, so the panel can be measured and built as
    // soon as it is returned.
    if (panel != nullptr)
        panel->Init();
    return panel;
}

// Loads the preferences' record into a panel, runs the pane modally and stores the controls back
// on a confirmed answer. A missing document, record, panel or pane answers 0, just as a cancel
// does.
int32_t RunExportOptionsDialog(V_SceneDocument* document, int32_t format, int32_t mode)
{
    V_Preferences* preferences = document != nullptr ? document->GetPreferences() : nullptr;
    V_PrefTransfer* record = preferences != nullptr ? preferences->Transfer() : nullptr;
    if (record == nullptr)
        return 0;
    V_ExportPanel* panel = MakeExportPanel(format, mode);
    if (panel == nullptr)
        return 0;
    auto* pane = NewObject<V_ExportOptionsPane>();
    // The panel exists already and has no owner but this function, so it is destroyed before
    // leaving.
    if (pane == nullptr) {
        panel->Destroy();
        return 0;
    }
    panel->document = document;

    plat::Rect size{};
    panel->GetSize(size);
    plat::Rect screen{};
    GetScreenRect(screen);
    // Centred by halves: a panel of 287 x 184 on a screen of 1024 x 768 starts at 512 - 143 = 369
    // and 384 - 92 = 292.
    const int32_t w = size.right - size.left, h = size.bottom - size.top;
    const int32_t left = (screen.right - screen.left) / 2 - w / 2;
    const int32_t top = (screen.bottom - screen.top) / 2 - h / 2;
    pane->Open(plat::Rect{left, top, left + w, top + h});
    pane->SetTitle(panel->GetTitle());
    pane->document = document;
    pane->panel = panel;
    // Build makes the controls that Load fills, so the order is fixed, and both come before Show
    // so that the pane appears with its values in place.
    panel->Build(pane);
    panel->Load(*record);
    pane->fillBackground = 1;
    pane->Show();
    const int32_t result = pane->RunModal();
    // A cancel stores nothing, but values already applied with '+' stay in the record.
    if (result != 0)
        panel->Store(*record);
    // The pane still holds its fields here, and their window procedure reaches the panel through
    // this pointer. It is cleared before the panel goes, so messages that arrive during Close find
    // null instead of a dead object.
    pane->panel = nullptr;
    panel->Destroy();
    pane->Close();
    return result != 0 ? 1 : 0;
}

// Stores and then loads again, so that the fields show what the record accepted: a typed rate of 0
// comes back as 1, and an end frame beyond the last viewpoint comes back as the last one.
void ApplyExportOptions(V_DialogPane* pane)
{
    // The field may sit in some other kind of pane; then there is nothing to apply.
    auto* options = dynamic_cast<V_ExportOptionsPane*>(pane);
    if (options == nullptr || options->panel == nullptr || options->document == nullptr)
        return;
    V_Preferences* preferences = options->document->GetPreferences();
    V_PrefTransfer* record = preferences != nullptr ? preferences->Transfer() : nullptr;
    if (record == nullptr)
        return;
    options->panel->Store(*record);
    options->panel->Load(*record);
    options->Draw(kUpdateFull);
}

// ---- Number field -------------------------------------------------------------------------

void V_NumberField::SetOwner(V_Pane* pane)
{
    V_EditItem::SetOwner(pane);
    // The edit control keeps its own typing; the field only listens for '+' first.
    if (control != nullptr && fieldProc == nullptr) {
        // The pointer to the field is set before the procedure is swapped, because Proc looks the
        // field up from the first message it receives. A filled fieldProc means the control is
        // already listened to; swapping twice would make Proc its own predecessor.
        plat::SetWindowLongPtr(control, plat::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
        fieldProc = reinterpret_cast<plat::WNDPROC>(
            plat::SetWindowLongPtr(control, plat::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&V_NumberField::Proc)));
    }
}

plat::LRESULT V_NumberField::Proc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    auto* field = reinterpret_cast<V_NumberField*>(plat::GetWindowLongPtr(hwnd, plat::GWLP_USERDATA));
    // Without a field there is no earlier procedure to pass the message to, so the default one
    // takes it.
    if (field == nullptr || field->fieldProc == nullptr)
        return plat::DefWindowProc(hwnd, message, wParam, lParam);
    // Copied first, since the WM_NCDESTROY branch clears the member and the message must still
    // reach the control's own procedure below.
    plat::WNDPROC own = field->fieldProc;
    // A handled '+' ends here and never enters the text.
    if (message == plat::WM_CHAR && wParam == '+' && field->KeyDown('+', kTypedKey) != 0)
        return 0;
    // Clearing fieldProc also lets SetOwner attach itself to a new control made for the same
    // field.
    if (message == plat::WM_NCDESTROY) {
        // The control goes: the next one is listened to afresh.
        field->fieldProc = nullptr;
        plat::SetWindowLongPtr(hwnd, plat::GWLP_USERDATA, 0);
    }
    const plat::LRESULT result = plat::CallWindowProc(own, hwnd, message, wParam, lParam);
    // The panel is told after the control has handled the message, so FieldsEdited reads the text
    // as it now stands. The list covers typing, deleting and the clipboard.
    if (message == plat::WM_CHAR || message == plat::WM_KEYDOWN || message == plat::WM_PASTE ||
        message == plat::WM_CUT || message == plat::WM_CLEAR) {
        auto* options = dynamic_cast<V_ExportOptionsPane*>(field->owner);
        if (options != nullptr && options->panel != nullptr)
            options->panel->FieldsEdited();
    }
    return result;
}

int32_t V_NumberField::KeyDown(int32_t key, int32_t flags)
{
    // The flag limits this to a typed '+'; a 1 tells Proc that the key is used up. Other keys go
    // to the ordinary edit item.
    if (key == '+' && (flags & kTypedKey) != 0) {
        ApplyExportOptions(dynamic_cast<V_DialogPane*>(owner));
        return 1;
    }
    return V_EditItem::KeyDown(key, flags);
}

// ---- Base panel ---------------------------------------------------------------------------

void V_ExportPanel::Init()
{
    // Stand-by values that Describe replaces. A derived Init must call this one before Describe,
    // or its size, title and heading would be reset.
    width = 270;
    height = 207;
    title = "";
    headingText[0] = '\0';
    rowTop = kFirstRow;
}

void V_ExportPanel::Destroy() { V_Object::Destroy(); }

void V_ExportPanel::GetSize(plat::Rect& out) { out = plat::Rect{0, 0, width, height}; }

const char* V_ExportPanel::GetTitle() { return title; }

// With `colon` the heading joins as "Export Options: PICT...", without it as "BMP Options". The
// heading is copied and cut to its buffer, but `dialogTitle` is kept as a pointer and must outlive
// the panel, as string literals do.
void V_ExportPanel::Describe(int32_t w, int32_t h, const char* dialogTitle, const char* first, const char* second,
                             bool colon)
{
    width = w;
    height = h;
    title = dialogTitle;
    std::snprintf(headingText, sizeof headingText, colon ? "%s: %s" : "%s %s", first, second);
}

// The heading label is made empty by the base Build and filled here. Derived Builds call this at
// their end; a repeat through several levels sets the same text again.
void V_ExportPanel::SetHeading()
{
    if (heading != nullptr)
        heading->SetText(headingText);
}

// Hands out the top of the next row and moves on: 32, 58, 84 and so forth. Rows must therefore be
// asked for in the order they appear.
int32_t V_ExportPanel::NextRow()
{
    const int32_t top = rowTop;
    rowTop += kRowHeight;
    return top;
}

// Derived Builds call this first: it starts the rows afresh and makes the heading and the two
// buttons, whose places depend on the panel's size and not on the rows.
void V_ExportPanel::Build(V_DialogPane* pane)
{
    rowTop = kFirstRow;
    heading = AddLabel(pane, kMargin, 8, width - kMargin, "");
    V_TypedArray<V_ButtonItem*>* group = NewGroup();
    // The pair is 142 wide with its gap. In a panel of 287 x 184, OK runs from 72 to 133 and
    // Cancel from 153 to 214, both from 143 down to 171.
    const int32_t left = (width - (2 * kButtonWidth + kButtonGap)) / 2;
    const int32_t bottom = height - kButtonBottomGap, top = bottom - kButtonHeight;
    struct Button {
        const char* label;
        int32_t x, id, value;
        V_PushButton** out;
    } const buttons[] = {{"OK", left, kControlIdOk, 1, &okButton},
                         {"Cancel", left + kButtonWidth + kButtonGap, kControlIdCancel, 0, &cancelButton}};
    // The table's `out` pointers fill okButton and cancelButton. A button that cannot be made
    // leaves its member null and the loop goes on to the other.
    for (const Button& b : buttons) {
        auto* button = NewItem<V_PushButton>();
        *b.out = button;
        if (button == nullptr)
            continue;
        button->Init();
        button->SetBounds(plat::Rect{b.x, top, b.x + kButtonWidth, bottom});
        button->SetTitle(b.label);
        button->SetControlId(b.id);
        // OK carries 1 and Cancel 0, in line with RunExportOptionsDialog, which stores the panel
        // on a non-zero answer.
        button->SetResult(b.value);
        if (group != nullptr)
            button->SetGroup(group);
        pane->AddItem(button);
    }
    if (okButton != nullptr)
        pane->SetFocusItem(okButton);
}

void V_ExportPanel::Load(const V_PrefTransfer&) {}
void V_ExportPanel::Store(V_PrefTransfer&) {}

// Answers null when the item cannot be made; a caller that keeps the pointer has to test it. The
// pane receives the item, and the panel holds no more than a pointer to it.
V_TextItem* V_ExportPanel::AddLabel(V_DialogPane* pane, int32_t left, int32_t top, int32_t right, const char* text)
{
    auto* item = NewItem<V_TextItem>();
    if (item == nullptr)
        return nullptr;
    item->Init();
    // The text box is 14 high and starts 3 below the row's top, which centres it against controls
    // that are 20 high.
    item->SetBounds(plat::Rect{left, top + 3, right, top + 17});
    item->SetText(text);
    pane->AddItem(item);
    return item;
}

V_CheckBoxItem* V_ExportPanel::AddCheckBox(V_DialogPane* pane, int32_t left, int32_t top, int32_t right,
                                           const char* text)
{
    auto* item = NewItem<V_CheckBoxItem>();
    if (item == nullptr)
        return nullptr;
    item->Init();
    item->SetBounds(plat::Rect{left, top, right, top + kControlHeight});
    item->SetTitle(text);
    pane->AddItem(item);
    return item;
}

// Places the buttons side by side in one group. `titles`, `widths` and `out` must each hold
// `count` entries; a button that cannot be made leaves null in its slot and takes no room in the
// row.
void V_ExportPanel::AddRadios(V_DialogPane* pane, int32_t left, int32_t top, const char* const* titles,
                              const int32_t* widths, int32_t count, V_RadioButtonItem** out)
{
    V_TypedArray<V_ButtonItem*>* group = NewGroup();
    for (int32_t i = 0; i < count; ++i) {
        auto* item = NewItem<V_RadioButtonItem>();
        out[i] = item;
        if (item == nullptr)
            continue;
        item->Init();
        item->SetBounds(plat::Rect{left, top, left + widths[i], top + kControlHeight});
        item->SetTitle(titles[i]);
        if (group != nullptr)
            item->SetGroup(group);
        pane->AddItem(item);
        // Three units separate the buttons: widths 55, 76 and 56 from 92 give 92 to 147, 150 to
        // 226 and 229 to 285, just inside a panel 287 wide.
        left += widths[i] + 3;
    }
}

V_NumberField* V_ExportPanel::AddNumberField(V_DialogPane* pane, int32_t left, int32_t top, int32_t right)
{
    auto* item = NewItem<V_NumberField>();
    if (item == nullptr)
        return nullptr;
    item->Init();
    item->SetBounds(plat::Rect{left, top, right, top + kControlHeight});
    pane->AddItem(item);
    return item;
}

// T can be any item that NewItem makes and that has Init and SetBounds. The caller keeps the
// answer in a typed member and must allow for null.
template <class T>
T* V_ExportPanel::AddPopup(V_DialogPane* pane, int32_t left, int32_t top, int32_t right)
{
    auto* item = NewItem<T>();
    if (item == nullptr)
        return nullptr;
    item->Init();
    item->SetBounds(plat::Rect{left, top, right, top + kControlHeight});
    pane->AddItem(item);
    return item;
}

// ---- Picture panels -----------------------------------------------------------------------

void V_PictExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 184, "Export Options", "Export Options", "PICT...", true);
    // 0x89 is size (0x1), depth popup (0x8) and format (0x80): three rows.
    flags = 0x89;
}

void V_BmpExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 184, "Export Options", "BMP", "Options", false);
    // 0x831 is size (0x1), the 24 variant of the depth popup (0x10), compression on or off (0x20)
    // and the grayscale box (0x800).
    flags = 0x831;
}

void V_JpegExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 184, "Export Options", "JPEG", "Options", false);
    // Size alone, so Load and Store leave the colour and compression fields of the record as they
    // are.
    flags = 0x1;
}

void V_TiffExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 184, "Snapshot Options", "Snapshot Options", "TIFF...", true);
    // 0x405 is size (0x1), three colour choices (0x4) and the LZW, PackBits and None row (0x400).
    flags = 0x405;
}

void V_EpsExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 184, "Snapshot Options", "Snapshot Options", "EPS...", true);
    // 0x843 is size, two colour choices, the preview box and the grayscale bit, which has no
    // effect without a depth popup.
    flags = 0x843;
}

void V_IllustratorExportPanel::Init()
{
    // Runs the EPS Init for its flags and then replaces the heading; a change to the EPS flags
    // changes this panel too.
    V_EpsExportPanel::Init();
    Describe(287, 184, "Snapshot Options", "Snapshot Options", "Illustrator...", true);
}

void V_PicsExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 184, "Snapshot Options", "Snapshot Options", "PICS...", true);
    // 0x109 is size, depth popup and frames. There is no rate bit, so the record's frame rate is
    // left alone and no duration is shown.
    flags = 0x109;
}

void V_QuickTimeExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 211, "Export Options", "QuickTime", "Options", false);
    flags = 0x109;
}

void V_AnimatorExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 211, "Export Options", "Animator Pro", "Options", false);
    // 0x303 is size, two colour choices, frames and rate: four rows, for which the panel is 211
    // high instead of 184.
    flags = 0x303;
}

void V_AviExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(287, 211, "Export Options", "Video for Windows", "Options", false);
    // 0x1301 is size, frames, rate and codec. With no colour bit the record's depth and colour
    // flag pass through unchanged.
    flags = 0x1301;
}

// The window of the active view, which some size presets are measured from. Null when there is no
// document, no active view or no window for it.
void* V_BitmapExportPanel::ViewWindow() const
{
    const V_Controller* front = document != nullptr ? document->GetActiveView() : nullptr;
    const V_Window* window = front != nullptr ? document->FindViewWindow(front->GetKind()) : nullptr;
    return window != nullptr ? window->GetHwnd() : nullptr;
}

// Preset 0 means the custom size. For other presets the custom size is filled in first, so it
// remains when GetExportSizePreset cannot find a size.
void V_BitmapExportPanel::RecordSize(const V_PrefTransfer& record, int32_t& w, int32_t& h)
{
    w = record.customRect.right;
    h = record.customRect.bottom;
    if (record.sizePreset != 0)
        GetExportSizePreset(record.sizePreset, w, h, ViewWindow());
}

void V_BitmapExportPanel::Build(V_DialogPane* pane)
{
    V_ExportPanel::Build(pane);
    if ((flags & kFlagSize) != 0) {
        const int32_t y = NextRow();
        (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Size:");
        // Held through the type both popups share; the movie panel later asks for V_SizePopup
        // again to tie it to the codec popup.
        V_SizePopupMovie* popup = nullptr;
        if ((flags & kFlagCodec) != 0)
            popup = AddPopup<V_SizePopup>(pane, kControlLeft, y, kControlLeft + 80);
        else
            popup = AddPopup<V_SizePopupMovie>(pane, kControlLeft, y, kControlLeft + 80);
        sizePopup = popup;
        widthField = AddNumberField(pane, kControlLeft + 84, y, kControlLeft + 122);
        (void)AddLabel(pane, kControlLeft + 126, y, kControlLeft + 136, "x");
        heightField = AddNumberField(pane, kControlLeft + 138, y, kControlLeft + 176);
        // The popup is given the view's window and both fields; a field that could not be made is
        // passed as null.
        if (sizePopup != nullptr) {
            sizePopup->SetView(ViewWindow());
            sizePopup->SetSizeFields(widthField, heightField);
        }
    }
    if ((flags & (kFlagTwoColours | kFlagThreeColours | kFlagDepth | kFlagDepth24)) != 0) {
        const int32_t y = NextRow();
        (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Colors:");
        if ((flags & (kFlagDepth | kFlagDepth24)) != 0) {
            if ((flags & kFlagDepth) != 0)
                depthPopup = AddPopup<V_DepthPopup>(pane, kControlLeft, y, kControlLeft + 80);
            else
                depthPopup = AddPopup<V_DepthPopup24>(pane, kControlLeft, y, kControlLeft + 80);
            if ((flags & kFlagGrayBox) != 0)
                grayBox = AddCheckBox(pane, kControlLeft + 88, y, width - kMargin, "Grayscale");
        } else {
            // The doubled ampersand shows as a single one in a button title, where one alone would
            // mark the next letter as the access key.
            const char* const titles[] = {"Color", "Grayscale", "B && W"};
            const int32_t widths[] = {55, 76, 56};
            // Starts as nulls, so with two colours blackWhiteRadio stays null, and Check and
            // Checked pass over it.
            V_RadioButtonItem* radios[3] = {};
            AddRadios(pane, kControlLeft, y, titles, widths, (flags & kFlagThreeColours) != 0 ? 3 : 2, radios);
            colourRadio = radios[0];
            grayRadio = radios[1];
            blackWhiteRadio = radios[2];
        }
    }
    if ((flags & (kFlagOnOff | kFlagLzw)) != 0) {
        const int32_t y = NextRow();
        (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Compression:");
        if ((flags & kFlagOnOff) != 0) {
            const char* const titles[] = {"On", "Off"};
            const int32_t widths[] = {48, 48};
            V_RadioButtonItem* radios[2] = {};
            AddRadios(pane, kControlLeft, y, titles, widths, 2, radios);
            onRadio = radios[0];
            offRadio = radios[1];
        } else {
            const char* const titles[] = {"LZW", "PackBits", "None"};
            const int32_t widths[] = {50, 72, 54};
            V_RadioButtonItem* radios[3] = {};
            AddRadios(pane, kControlLeft, y, titles, widths, 3, radios);
            lzwRadio = radios[0];
            packBitsRadio = radios[1];
            noneRadio = radios[2];
        }
    }
    if ((flags & kFlagPreview) != 0)
        previewBox = AddCheckBox(pane, kMargin, NextRow(), width - kMargin, "Include Preview");
    if ((flags & kFlagFormat) != 0) {
        const int32_t y = NextRow();
        (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Format:");
        const char* const titles[] = {"Bitmap", "Object"};
        const int32_t widths[] = {64, 64};
        V_RadioButtonItem* radios[2] = {};
        AddRadios(pane, kControlLeft, y, titles, widths, 2, radios);
        bitmapRadio = radios[0];
        objectRadio = radios[1];
    }
    // Comes last because the label was created empty by the base Build.
    SetHeading();
}

// Fills the controls from the record without changing it. Each block tests the same bits as Build,
// and Check ignores a control that is missing.
void V_BitmapExportPanel::Load(const V_PrefTransfer& record)
{
    if ((flags & kFlagSize) != 0 && sizePopup != nullptr) {
        sizePopup->SelectPreset(record.sizePreset);
        int32_t w = 0, h = 0;
        // The fields show the size in effect, so a preset appears as numbers too and not just as
        // the popup's choice.
        RecordSize(record, w, h);
        WriteNumber(widthField, w);
        WriteNumber(heightField, h);
    }
    if (depthPopup != nullptr) {
        depthPopup->SelectDepth(record.depth);
        // The box is the reverse of the flag: colourFlag 0 means grayscale and checks it.
        if ((flags & kFlagGrayBox) != 0)
            Check(grayBox, record.colourFlag == 0);
    } else if ((flags & kFlagThreeColours) != 0) {
        // Depth decides first: 1 or less is black and white whatever the colour flag says; above
        // that the flag chooses colour or grayscale. Depth 8 with flag 0 therefore checks
        // Grayscale.
        const bool colour = record.colourFlag != 0;
        Check(colourRadio, record.depth > 1 && colour);
        Check(grayRadio, record.depth > 1 && !colour);
        Check(blackWhiteRadio, record.depth <= 1);
    } else if ((flags & kFlagTwoColours) != 0) {
        Check(colourRadio, record.colourFlag == 1);
        Check(grayRadio, record.colourFlag == 0);
    }
    if ((flags & kFlagOnOff) != 0) {
        Check(onRadio, record.compression != 0);
        Check(offRadio, record.compression == 0);
    }
    if ((flags & kFlagLzw) != 0) {
        Check(lzwRadio, record.compression == 1);
        Check(packBitsRadio, record.compression == 2);
        Check(noneRadio, record.compression == 0);
    }
    if ((flags & kFlagPreview) != 0)
        Check(previewBox, record.includePreview);
    if ((flags & kFlagFormat) != 0) {
        Check(bitmapRadio, record.formatFlag != 0);
        Check(objectRadio, record.formatFlag == 0);
    }
}

// Writes back just the fields whose controls this panel has, so one record can serve all formats
// and keep what the others set.
void V_BitmapExportPanel::Store(V_PrefTransfer& record)
{
    if ((flags & kFlagSize) != 0 && sizePopup != nullptr) {
        // The preset's own size; a preset that needs a window there is none of counts
        // the custom rectangle's.
        int32_t presetW = record.customRect.right, presetH = record.customRect.bottom;
        // GetPreset takes both sizes by reference and they start as the custom rectangle's, so
        // that size stands if the popup supplies none.
        int32_t preset = sizePopup->GetPreset(presetW, presetH);
        // A typed size replaces the preset's when it is a size a picture can have.
        int32_t w = record.customRect.right, h = record.customRect.bottom;
        if (preset != 0) {
            w = presetW;
            h = presetH;
        }
        // Width and height are read separately: an empty or out-of-range width keeps the earlier
        // width while a valid height still counts.
        long typed = 0;
        if (ReadNumber(widthField, typed) && typed >= 1 && typed <= kLargestSide)
            w = static_cast<int32_t>(typed);
        if (ReadNumber(heightField, typed) && typed >= 1 && typed <= kLargestSide)
            h = static_cast<int32_t>(typed);
        // A size kept from the record (nothing typed that could be a size) is held to the
        // same limits: the record may come from any garden file.
        w = static_cast<int32_t>(std::clamp<long>(w, 1, kLargestSide));
        h = static_cast<int32_t>(std::clamp<long>(h, 1, kLargestSide));
        // A preset survives only while the final size equals its own. If the preset measures 640 x
        // 480 and 800 is typed as the width, the preset becomes 0 and the custom rectangle 800 x
        // 480.
        if (w != presetW || h != presetH)
            preset = 0;
        // While a preset is chosen the custom rectangle is not written, so the last custom size is
        // still there to go back to.
        if (preset == 0)
            record.customRect = plat::Rect{0, 0, w, h};
        record.sizePreset = static_cast<int16_t>(preset);
    }
    if (depthPopup != nullptr) {
        record.depth = static_cast<int16_t>(depthPopup->GetDepth());
        if ((flags & kFlagGrayBox) != 0)
            record.colourFlag = Checked(grayBox) != 0 ? 0 : 1;
    } else if ((flags & kFlagThreeColours) != 0) {
        // Black and white is stored as depth 1 with the colour flag off, the pair that Load reads
        // back as this choice.
        if (Checked(blackWhiteRadio) != 0) {
            record.depth = 1;
            record.colourFlag = 0;
        } else {
            record.colourFlag = Checked(colourRadio) != 0 ? 1 : 0;
            // Depth 1 would load again as black and white, so a change to colour or grayscale
            // raises it to 8. A greater depth is kept.
            if (record.depth <= 1)
                record.depth = 8;
        }
    } else if ((flags & kFlagTwoColours) != 0) {
        record.colourFlag = Checked(colourRadio) != 0 ? 1 : 0;
    }
    if ((flags & kFlagOnOff) != 0)
        record.compression = Checked(onRadio) != 0 ? 1 : 0;
    // 1 is LZW, 2 PackBits and 0 none, the values Load compares with. If no button is checked the
    // result is none.
    if ((flags & kFlagLzw) != 0)
        record.compression = Checked(lzwRadio) != 0 ? 1 : Checked(packBitsRadio) != 0 ? 2 : 0;
    if ((flags & kFlagPreview) != 0)
        record.includePreview = Checked(previewBox) != 0 ? 1 : 0;
    if ((flags & kFlagFormat) != 0)
        record.formatFlag = Checked(bitmapRadio) != 0 ? 1 : 0;
}

// ---- Movie panels -------------------------------------------------------------------------

void V_MovieExportPanel::Build(V_DialogPane* pane)
{
    // The movie rows continue from where the picture rows stopped, so the base Build has to run
    // first.
    V_BitmapExportPanel::Build(pane);
    if ((flags & kFlagCodec) != 0) {
        const int32_t y = NextRow();
        (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Compression:");
        codecPopup = AddPopup<V_CodecPopup>(pane, kControlLeft, y, width - kMargin);
        // The size popup was made before the codec popup existed, so the two are tied together
        // here. The cast gives null for a plain V_SizePopupMovie or a missing popup, and the step
        // is skipped.
        if (auto* sizes = dynamic_cast<V_SizePopup*>(sizePopup))
            sizes->SetCodecPopup(codecPopup);
    }
    if ((flags & kFlagFrames) != 0) {
        const int32_t y = NextRow();
        (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Frames:");
        fromField = AddNumberField(pane, kControlLeft, y, kControlLeft + 38);
        (void)AddLabel(pane, kControlLeft + 42, y, kControlLeft + 58, "to");
        toField = AddNumberField(pane, kControlLeft + 60, y, kControlLeft + 98);
        smoothBox = AddCheckBox(pane, kControlLeft + 104, y, width - kMargin, "Smooth Path");
    }
    if ((flags & kFlagRate) != 0) {
        const int32_t y = NextRow();
        (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Rate:");
        // The label after the field starts as "/sec" and is rewritten by ShowDuration, which needs
        // the pointer kept.
        rateField = AddNumberField(pane, kControlLeft, y, kControlLeft + 38);
        rateText = AddLabel(pane, kControlLeft + 42, y, width - 4, "/sec");
    }
    SetHeading();
}

void V_MovieExportPanel::Load(const V_PrefTransfer& record)
{
    V_BitmapExportPanel::Load(record);
    if (codecPopup != nullptr) {
        (void)codecPopup->SelectHandler(static_cast<uint32_t>(record.compressor));
        // The codec is checked against the size in effect, preset or custom, and after the handler
        // is selected, so that the check concerns the record's codec.
        int32_t w = 0, h = 0;
        RecordSize(record, w, h);
        codecPopup->CheckSize(plat::Rect{0, 0, w, h}, 24);
    }
    // Kept for FieldsEdited, which has no record at hand and falls back on these when a field
    // holds no number.
    loadedFirst = record.firstFrame;
    loadedLast = record.lastFrame;
    loadedRate = record.frameRate;
    if ((flags & kFlagFrames) != 0) {
        // The record counts frames from 0 and the fields from 1: 0 to 9 shows as 1 to 10. An empty
        // range of 0 to -1 shows as 1 to 0.
        WriteNumber(fromField, long{record.firstFrame} + 1);
        WriteNumber(toField, long{record.lastFrame} + 1);
        Check(smoothBox, record.smoothPath);
    }
    if ((flags & kFlagRate) != 0) {
        WriteNumber(rateField, record.frameRate);
        ShowDuration(record.firstFrame, record.lastFrame, record.frameRate);
    }
}

// Clamps its numbers as Store would, so the duration agrees with what would be saved.
void V_MovieExportPanel::ShowDuration(long from, long to, long rate)
{
    if (rateText == nullptr)
        return;
    char text[96];
    DurationText(ClampToShort(from), ClampToShort(to), ClampToShort(rate), text, sizeof text);
    // FieldsEdited runs on each key message, including those that change nothing, so an equal text
    // is not set again.
    if (std::strcmp(rateText->Text(), text) != 0)
        rateText->SetText(text);
}

// `from` and `to` come in as the fallback, counted from 0, and go out as a range within the
// viewpoints. With ten viewpoints, 5 to 20 typed gives 4 to 9, and 8 to 3 gives 7 to 7.
void V_MovieExportPanel::TypedFrames(long& from, long& to) const
{
    const V_SceneObserver* observer = document != nullptr ? document->GetObserver() : nullptr;
    const long count = observer != nullptr ? observer->ViewpointCount() : 0;
    long typed = 0;
    if (ReadNumber(fromField, typed))
        from = typed - 1;
    if (ReadNumber(toField, typed))
        to = typed - 1;
    // The upper limit is applied before the lower one: with no viewpoints it gives -1, which the
    // tests below raise to 0, so the result is 0 to 0 and never negative.
    if (to >= count)
        to = count - 1;
    if (from >= count)
        from = count - 1;
    if (from < 0)
        from = 0;
    if (to < 0)
        to = 0;
    // A reversed range becomes the single frame `from`; the start is trusted over the end.
    if (to < from)
        to = from;
}

// A typed 0 or less becomes 1 and 40000 becomes 32767. Without a number the fallback is returned
// as it is, even if it is 0 or less, a case DurationText handles.
long V_MovieExportPanel::TypedRate(long fallback) const
{
    long rate = 0;
    if (!ReadNumber(rateField, rate))
        return fallback;
    return rate <= 0 ? 1 : ClampToShort(rate);
}

// Refreshes the duration while the user types. It reads the fields but writes neither them nor the
// record, so half-typed numbers are not corrected under the user's hands.
void V_MovieExportPanel::FieldsEdited()
{
    // No rate row means no duration text to refresh.
    if ((flags & kFlagRate) == 0)
        return;
    long from = loadedFirst, to = loadedLast;
    if ((flags & kFlagFrames) != 0)
        TypedFrames(from, to);
    ShowDuration(from, to, TypedRate(loadedRate));
}

void V_MovieExportPanel::Store(V_PrefTransfer& record)
{
    V_BitmapExportPanel::Store(record);
    if (codecPopup != nullptr) {
        record.compressor = static_cast<int32_t>(codecPopup->GetHandler());
        record.quality = codecPopup->GetQuality();
    }
    if ((flags & kFlagFrames) != 0) {
        // The record's own range is the fallback for a field without a number, and it too is held
        // to the viewpoints there are.
        long from = record.firstFrame, to = record.lastFrame;
        TypedFrames(from, to);
        record.firstFrame = ClampToShort(from);
        record.lastFrame = ClampToShort(to);
        record.smoothPath = Checked(smoothBox) != 0 ? 1 : 0;
    }
    // The cast loses nothing: TypedRate answers either a clamped number or the record's own 16-bit
    // value.
    if ((flags & kFlagRate) != 0)
        record.frameRate = static_cast<int16_t>(TypedRate(record.frameRate));
}

// ---- Vector panels ------------------------------------------------------------------------

void V_ViewExportPanel::Build(V_DialogPane* pane)
{
    // Adds the view row that the vector panels build on; they continue with NextRow after it.
    V_ExportPanel::Build(pane);
    const int32_t y = NextRow();
    (void)AddLabel(pane, kMargin, y, 78, "View:");
    viewPopup = AddPopup<V_ViewPopup>(pane, 80, y, width - kMargin);
    SetHeading();
}

void V_ViewExportPanel::Load(const V_PrefTransfer& record)
{
    // The view is kept as a direction of three components, not as a position in the popup, so the
    // popup has to find the entry that fits.
    if (viewPopup != nullptr)
        viewPopup->SelectViewVector(record.viewDirection[0], record.viewDirection[1], record.viewDirection[2]);
}

void V_ViewExportPanel::Store(V_PrefTransfer& record)
{
    // Without a popup the stored direction stays as it was.
    if (viewPopup != nullptr)
        viewPopup->GetViewVector(record.viewDirection);
}

void V_VectorExportPanel::Build(V_DialogPane* pane)
{
    // The view row comes first, then the fill and the frame box, giving rows at 32, 58 and 84.
    V_ViewExportPanel::Build(pane);
    const int32_t y = NextRow();
    (void)AddLabel(pane, kMargin, y, 78, "Fill Color:");
    fillPopup = AddPopup<V_FillPopup>(pane, 80, y, width - kMargin);
    blackFrameBox = AddCheckBox(pane, kMargin, NextRow(), width - kMargin, "Black Frame");
    SetHeading();
}

void V_VectorExportPanel::Load(const V_PrefTransfer& record)
{
    V_ViewExportPanel::Load(record);
    if (fillPopup != nullptr)
        fillPopup->SelectFill(record.fill);
    Check(blackFrameBox, record.blackFrame);
}

void V_VectorExportPanel::Store(V_PrefTransfer& record)
{
    V_ViewExportPanel::Store(record);
    // A missing popup keeps the stored fill, whereas a missing Black Frame box below stores 0.
    if (fillPopup != nullptr)
        record.fill = static_cast<int16_t>(fillPopup->GetFill());
    record.blackFrame = Checked(blackFrameBox) != 0 ? 1 : 0;
}

void V_MacDrawExportPanel::Init()
{
    V_ExportPanel::Init();
    // At 146 high the buttons start at 105, and the third row of a vector panel ends at 104, so
    // another row would need a taller panel.
    Describe(217, 146, "Export Options", "Export Options", "MacDraw II", true);
}

void V_ClarisCadExportPanel::Init()
{
    V_ExportPanel::Init();
    // The same size as the MacDraw II panel, and the same limit of three rows.
    Describe(217, 146, "Export Options", "Export Options", "Claris CAD", true);
}

// ---- Text panels --------------------------------------------------------------------------

void V_TextExportPanel::Build(V_DialogPane* pane)
{
    V_ExportPanel::Build(pane);
    (void)AddLabel(pane, kMargin, NextRow(), width - kMargin, "Line Termination:");
    {
        const char* const titles[] = {"Macintosh", "PC", "Unix"};
        const int32_t widths[] = {80, 44, 52};
        // The label took the row at 32 and left rowTop at 58. The radios go at 52, closer beneath
        // it, and rowTop moves to 78, where "Color By:" follows.
        AddRadios(pane, kMargin + 10, rowTop - 6, titles, widths, 3, lineRadios);
        rowTop += kRowHeight - 6;
    }
    const int32_t y = NextRow();
    (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Color By:");
    const char* const titles[] = {"Object", "Layer"};
    const int32_t widths[] = {64, 60};
    AddRadios(pane, kControlLeft, y, titles, widths, 2, colourByRadios);
    SetHeading();
}

void V_TextExportPanel::Load(const V_PrefTransfer& record)
{
    // The record counts from 1: 1 Macintosh, 2 PC, 3 Unix. Another value checks none of the three.
    for (int32_t i = 0; i < 3; ++i)
        Check(lineRadios[i], record.lineTermination == i + 1);
    Check(colourByRadios[0], record.colourByObject == 1);
    Check(colourByRadios[1], record.colourByObject == 0);
}

void V_TextExportPanel::Store(V_PrefTransfer& record)
{
    // With none of the buttons checked nothing is written, so a value the panel could not show is
    // kept.
    for (int32_t i = 0; i < 3; ++i)
        if (Checked(lineRadios[i]) != 0)
            record.lineTermination = static_cast<int16_t>(i + 1);
    // Both buttons are tested so that, with neither checked, the record keeps its value instead of
    // falling to 0.
    if (Checked(colourByRadios[0]) != 0)
        record.colourByObject = 1;
    else if (Checked(colourByRadios[1]) != 0)
        record.colourByObject = 0;
}

void V_Dxf2DExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(263, 211, "Export Options", "Export Options", "DXF 2D...", true);
}

void V_Dxf2DExportPanel::Build(V_DialogPane* pane)
{
    // The text rows end with rowTop at 104, where the view popup goes; its lower edge at 124 is
    // well above the buttons at 170.
    V_TextExportPanel::Build(pane);
    const int32_t y = NextRow();
    (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "View:");
    viewPopup = AddPopup<V_ViewPopup>(pane, kControlLeft, y, width - kMargin);
    SetHeading();
}

void V_Dxf2DExportPanel::Load(const V_PrefTransfer& record)
{
    // The text fields are loaded by the base; the direction is handled here as in
    // V_ViewExportPanel, because the view row is this panel's own.
    V_TextExportPanel::Load(record);
    if (viewPopup != nullptr)
        viewPopup->SelectViewVector(record.viewDirection[0], record.viewDirection[1], record.viewDirection[2]);
}

void V_Dxf2DExportPanel::Store(V_PrefTransfer& record)
{
    V_TextExportPanel::Store(record);
    if (viewPopup != nullptr)
        viewPopup->GetViewVector(record.viewDirection);
}

void V_Dxf3DExportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(263, 211, "Export Options", "Export Options", "DXF 3D...", true);
}

void V_Dxf3DExportPanel::Build(V_DialogPane* pane)
{
    // The text rows come first, then the surface radios at 104 and the extrusions box at 130.
    V_TextExportPanel::Build(pane);
    const int32_t y = NextRow();
    (void)AddLabel(pane, kMargin, y, kControlLeft - 2, "Surface Type:");
    const char* const titles[] = {"POLYLINE", "3DFACE"};
    const int32_t widths[] = {80, 70};
    AddRadios(pane, kControlLeft, y, titles, widths, 2, surfaceRadios);
    extrusionsBox = AddCheckBox(pane, kMargin, NextRow(), width - kMargin, "Use Extrusions");
    SetHeading();
}

void V_Dxf3DExportPanel::Load(const V_PrefTransfer& record)
{
    V_TextExportPanel::Load(record);
    // The values run against the order on screen: POLYLINE, the first button, is 2 and 3DFACE, the
    // second, is 1. Store uses the same pairs.
    Check(surfaceRadios[0], record.surfaceType == 2);
    Check(surfaceRadios[1], record.surfaceType == 1);
    Check(extrusionsBox, record.extrusions);
}

void V_Dxf3DExportPanel::Store(V_PrefTransfer& record)
{
    V_TextExportPanel::Store(record);
    // As with the colour choice, a record value that matches neither button survives when neither
    // is checked.
    if (Checked(surfaceRadios[0]) != 0)
        record.surfaceType = 2;
    else if (Checked(surfaceRadios[1]) != 0)
        record.surfaceType = 1;
    record.extrusions = Checked(extrusionsBox) != 0 ? 1 : 0;
}

void V_Dxf3DImportPanel::Init()
{
    V_ExportPanel::Init();
    Describe(240, 163, "Import Options", "Import Options", "DXF 3D...", true);
}

void V_Dxf3DImportPanel::Build(V_DialogPane* pane)
{
    V_ExportPanel::Build(pane);
    const char* const titles[] = {"Patch Non-planar Holes", "Discard Non-convex Objects", "Discard Degenerate Objects",
                                  "Discard Orphan Surfaces"};
    // The boxes stand 20 apart instead of a full row: tops at 32, 52, 72 and 92, the last ending
    // at 112. The buttons start at 122 in a panel 163 high.
    for (int32_t i = 0; i < 4; ++i) {
        importBoxes[i] = AddCheckBox(pane, kMargin, rowTop, width - kMargin, titles[i]);
        rowTop += 20;
    }
    SetHeading();
}

void V_Dxf3DImportPanel::Load(const V_PrefTransfer& record)
{
    // Box i shows bit i, so the order of the titles in Build fixes the meaning of the bits; moving
    // a title would change what stored flags say.
    for (int32_t i = 0; i < 4; ++i)
        Check(importBoxes[i], (record.importFlags >> i) & 1);
}

void V_Dxf3DImportPanel::Store(V_PrefTransfer& record)
{
    // The four low bits are rebuilt from the boxes and the higher ones are kept. Flags of 0x15
    // with the second and fourth boxes checked become 0x10 | 0x2 | 0x8 = 0x1A.
    int32_t bits = record.importFlags & ~0xF;
    for (int32_t i = 0; i < 4; ++i)
        if (Checked(importBoxes[i]) != 0)
            bits |= 1 << i;
    record.importFlags = static_cast<int16_t>(bits);
}
