// The colour chooser dialog: colour cells drawn by the dialog itself, the sample, the
// red, green and blue fields and the buttons as the layer's controls, run by a modal loop
// of its own with the layer's dialog navigation.
#include "plat/colour_chooser.h"

#include "control_internal.h"

#include "plat/dialog_nav.h"
#include "plat/font.h"
#include "plat/msgbox.h"
#include "plat/window.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace plat {

namespace {

test::ColourChooserShownHook g_shownHook = nullptr;

// Layout, client coordinates.
constexpr int32_t kMargin = 10;
constexpr int32_t kCellW = 24, kCellH = 20, kCellGap = 4, kColumns = 8;
constexpr int32_t kBasicRows = 6, kCustomRows = 2;
constexpr int32_t kBasicTop = 28;
// The vertical positions build on each other: 28 + 6 * 24 + 4 puts this label at 176, the custom
// cells at 194 and the buttons at 252. A changed cell size or row count moves everything below it
// and the client height, 288.
constexpr int32_t kCustomLabelTop = kBasicTop + kBasicRows * (kCellH + kCellGap) + 4;
constexpr int32_t kCustomTop = kCustomLabelTop + 18;
constexpr int32_t kRightLeft = kMargin + kColumns * (kCellW + kCellGap) + 10;
constexpr int32_t kRightWidth = 100;
constexpr Rect kSample{kRightLeft, kBasicTop, kRightLeft + kRightWidth, kBasicTop + 60};
constexpr int32_t kFieldTop = kSample.bottom + 12, kFieldStep = 28, kFieldH = 22;
constexpr int32_t kFieldLeft = kRightLeft + 50;
constexpr int32_t kButtonsTop = kCustomTop + kCustomRows * (kCellH + kCellGap) + 10;
constexpr int32_t kButtonW = 75, kButtonH = 26;
constexpr int32_t kClientW = kRightLeft + kRightWidth + kMargin;
constexpr int32_t kClientH = kButtonsTop + kButtonH + kMargin;

// Lives on the stack of ChooseColor, and the dialog window only refers to it, so it must outlast
// the window. `current` is the one colour that the cells, the sample and the fields all show;
// `done` and `confirmed` carry the outcome back to ChooseColor.
struct ChooserState {
    std::array<COLORREF, kBasicRows * kColumns> basic{};
    std::array<COLORREF, 16> custom{};
    COLORREF current = 0;
    bool done = false;
    bool confirmed = false;
    bool settingFields = false;  // the dialog is writing the fields: their changes are its own
    HWND fields[3] = {};
};

ChooserState* StateOf(HWND hwnd) { return ControlState<ChooserState>(hwnd); }

// Eight hues in five strengths (pale to dark), then a row of greys.
std::array<COLORREF, kBasicRows * kColumns> BasicColours()
{
    static constexpr uint8_t kHues[kColumns][3] = {
        {255, 0, 0}, {255, 128, 0}, {255, 255, 0}, {0, 192, 0},
        {0, 255, 255}, {0, 0, 255}, {128, 0, 255}, {255, 0, 255},
    };
    static constexpr int32_t kWhiteMix[5] = {192, 96, 0, 0, 0};  // of 256, towards white
    static constexpr int32_t kKeep[5] = {256, 256, 256, 176, 96};  // of 256, of the hue
    std::array<COLORREF, kBasicRows * kColumns> out{};
    for (int32_t row = 0; row < 5; ++row) {
        for (int32_t col = 0; col < kColumns; ++col) {
            uint8_t ch[3];
            for (int32_t k = 0; k < 3; ++k) {
                // The hue is first darkened by kKeep, then moved towards 255 by kWhiteMix. For the
                // orange {255, 128, 0}, row 0 keeps 128 and adds 127 * 192 / 256 = 95, giving
                // {255, 223, 191}; row 4 keeps 96 of 256 and gives {95, 48, 0}.
                const int32_t hue = kHues[col][k] * kKeep[row] / 256;
                ch[k] = static_cast<uint8_t>(hue + (255 - hue) * kWhiteMix[row] / 256);
            }
            out[static_cast<size_t>(row * kColumns + col)] = RGB(ch[0], ch[1], ch[2]);
        }
    }
    for (int32_t col = 0; col < kColumns; ++col) {
        // Dividing by kColumns - 1 makes the row run from pure black to pure white: 0, 36, 72 and
        // so on up to 255.
        const auto g = static_cast<uint8_t>(col * 255 / (kColumns - 1));
        out[static_cast<size_t>(5 * kColumns + col)] = RGB(g, g, g);
    }
    return out;
}

// Painting, the click test and the test helper all take their cells from here, so they agree on
// the place. Basic index 9 is row 1, column 1: left 10 + 28 = 38, top 28 + 24 = 52. The index is
// not checked here.
Rect CellRect(bool custom, int32_t index)
{
    const int32_t row = index / kColumns, col = index % kColumns;
    const int32_t top = (custom ? kCustomTop : kBasicTop) + row * (kCellH + kCellGap);
    const int32_t left = kMargin + col * (kCellW + kCellGap);
    return {left, top, left + kCellW, top + kCellH};
}

int32_t ChannelOf(HWND field)
{
    char buf[16] = {};
    GetWindowText(field, buf, sizeof buf);
    int32_t v = 0;
    // Characters other than digits are skipped and an empty field reads as 0. The cap is applied
    // at each digit, so 999 goes 9, 99, 255 and the result fits a byte.
    for (const char* p = buf; *p != 0; ++p)
        if (*p >= '0' && *p <= '9') v = std::min(255, v * 10 + (*p - '0'));
    return v;
}

void ShowColourInFields(ChooserState& s)
{
    const uint8_t ch[3] = {GetRValue(s.current), GetGValue(s.current), GetBValue(s.current)};
    // Without the flag, a change notice from the red field would make ChooserProc rebuild
    // `current` from the new red and the old green and blue.
    s.settingFields = true;
    for (int32_t k = 0; k < 3; ++k) SetWindowText(s.fields[k], std::to_string(ch[k]).c_str());
    s.settingFields = false;
}

void Paint(HWND hwnd, ChooserState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Rect c{};
    GetClientRect(hwnd, &c);
    // The whole client area is filled first, because ChooserProc answers WM_ERASEBKGND without
    // erasing; this also removes the mark around the cell chosen before.
    ctl::FillSolid(dc, c, GetSysColor(COLOR_BTNFACE));
    auto cell = [&](const Rect& r, COLORREF colour) {
        ctl::FillSolid(dc, r, colour);
        ctl::FrameSolid(dc, r, ctl::kOutline);
        // The mark goes by colour, not by cell, so each cell holding the current colour gets one.
        // It reaches 2 pixels out into the 4-pixel gap and so stays clear of the neighbouring
        // cells.
        if (colour == s.current) {
            Rect mark = r;
            mark.Inflate(2, 2);
            ctl::FrameSolid(dc, mark, ctl::kHighlight);
        }
    };
    for (int32_t i = 0; i < static_cast<int32_t>(s.basic.size()); ++i) cell(CellRect(false, i), s.basic[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < static_cast<int32_t>(s.custom.size()); ++i) cell(CellRect(true, i), s.custom[static_cast<size_t>(i)]);
    ctl::FillSolid(dc, kSample, s.current);
    ctl::FrameSolid(dc, kSample, ctl::kOutline);
    EndPaint(hwnd, &ps);
}

void Finish(ChooserState& s, bool confirmed)
{
    // The first outcome stands: a later close or button press cannot turn a confirmed choice into
    // a cancel, or the reverse.
    if (s.done) return;
    // Read the fields once more: a value typed just before Return counts.
    if (confirmed)
        s.current = RGB(static_cast<uint8_t>(ChannelOf(s.fields[0])), static_cast<uint8_t>(ChannelOf(s.fields[1])),
                        static_cast<uint8_t>(ChannelOf(s.fields[2])));
    s.confirmed = confirmed;
    s.done = true;
}

LRESULT ChooserProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // The state is tied to the window in WM_CREATE; messages that arrive before then find none and
    // take the default handling below.
    ChooserState* s = StateOf(hwnd);
    if (message == WM_CREATE) {
        TakeCreateParam(hwnd, lParam);
        return 0;
    }
    if (s == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the erase as done, since Paint covers the whole client area; erasing first would
        // only make it flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_LBUTTONDOWN: {
        const Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The basic cells are tried first, then the custom ones. A press in a gap or elsewhere on
        // the dialog falls through both passes and changes nothing.
        for (int32_t pass = 0; pass < 2; ++pass) {
            const bool custom = pass == 1;
            const int32_t n = custom ? 16 : kBasicRows * kColumns;
            for (int32_t i = 0; i < n; ++i) {
                if (!CellRect(custom, i).Contains(p)) continue;
                s->current = custom ? s->custom[static_cast<size_t>(i)] : s->basic[static_cast<size_t>(i)];
                // The fields must follow the cell at once, because Finish reads the result back
                // from them and not from the cell.
                ShowColourInFields(*s);
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            }
        }
        return 0;
    }
    case WM_COMMAND: {
        const int32_t id = LOWORD(wParam);
        const uint32_t code = HIWORD(wParam);
        if (id == IDOK && code == BN_CLICKED) Finish(*s, true);
        else if (id == IDCANCEL && code == BN_CLICKED) Finish(*s, false);
        else if (code == EN_CHANGE && !s->settingFields) {
            // A typed change flows the other way, from the fields to `current`; the fields are not
            // rewritten, which would disturb the typing. The repaint updates the sample and the
            // marks.
            s->current = RGB(static_cast<uint8_t>(ChannelOf(s->fields[0])),
                             static_cast<uint8_t>(ChannelOf(s->fields[1])),
                             static_cast<uint8_t>(ChannelOf(s->fields[2])));
            InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
    }
    case WM_CLOSE:
        Finish(*s, false);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

bool RegisterChooserClass()
{
    WNDCLASS probe;
    // The class is registered on first use, and later dialogs find it here.
    if (GetClassInfo(nullptr, test::kColourChooserClass, &probe)) return true;
    return RegisterControlClass(test::kColourChooserClass, ChooserProc) != 0;
}

HWND MakeControl(HWND dialog, const char* cls, const char* text, uint32_t style, const Rect& r, int32_t id)
{
    // For a child window the menu argument carries the control's id, which comes back in the low
    // word of WM_COMMAND.
    return CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                          r.Width(), r.Height(), dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                          nullptr, nullptr);
}

void BuildControls(HWND dialog, ChooserState& s)
{
    MakeControl(dialog, kStaticClass, "Basic colors:", SS_LEFT, {kMargin, 8, kRightLeft - 10, 26}, 0xFFFF);
    MakeControl(dialog, kStaticClass, "Custom colors:", SS_LEFT,
                {kMargin, kCustomLabelTop, kRightLeft - 10, kCustomLabelTop + 18}, 0xFFFF);
    // Each label is created just before its field, since Windows-style dialog navigation takes a
    // label's access key to the control that follows it.
    static constexpr const char* kLabels[3] = {"&Red:", "&Green:", "Bl&ue:"};
    static constexpr int32_t kIds[3] = {test::kColourRedField, test::kColourGreenField, test::kColourBlueField};
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t top = kFieldTop + k * kFieldStep;
        MakeControl(dialog, kStaticClass, kLabels[k], SS_LEFT, {kRightLeft, top + 3, kFieldLeft - 4, top + kFieldH},
                    0xFFFF);
        // WS_GROUP on each field starts a new group, so the arrow keys do not carry the focus from
        // one field to the next, while Tab stops at each.
        s.fields[k] = MakeControl(dialog, kEditClass, "", WS_BORDER | WS_TABSTOP | WS_GROUP | uint32_t{ES_LEFT},
                                  {kFieldLeft, top, kRightLeft + kRightWidth, top + kFieldH}, kIds[k]);
        // Three characters are enough for 255; a larger number such as 300 can still be typed and
        // is capped by ChannelOf.
        SendMessage(s.fields[k], EM_LIMITTEXT, 3, 0);
    }
    // The buttons are set from the right margin, 344: Cancel spans 269 to 344 and OK 186 to 261, 8
    // pixels apart.
    const int32_t right = kClientW - kMargin;
    MakeControl(dialog, kButtonClass, "OK", uint32_t{BS_DEFPUSHBUTTON} | WS_TABSTOP | WS_GROUP,
                {right - 2 * kButtonW - 8, kButtonsTop, right - kButtonW - 8, kButtonsTop + kButtonH}, IDOK);
    MakeControl(dialog, kButtonClass, "Cancel", uint32_t{BS_PUSHBUTTON} | WS_TABSTOP | WS_GROUP,
                {right - kButtonW, kButtonsTop, right, kButtonsTop + kButtonH}, IDCANCEL);
}

}  // namespace

void test::SetColourChooserShownHook(ColourChooserShownHook hook) { g_shownHook = hook; }

// Gives the cell in screen coordinates, and false for a null `out`, a dead window or an index out
// of range, leaving `out` untouched.
bool test::ColourCellRect(HWND dialog, bool custom, int32_t index, Rect* out)
{
    if (out == nullptr || !IsWindow(dialog) || index < 0 || index >= (custom ? 16 : kBasicRows * kColumns))
        return false;
    *out = CellRect(custom, index);
    // Only the corner is converted; the rectangle is then shifted by the difference, which keeps
    // its size.
    Point tl{out->left, out->top};
    ClientToScreen(dialog, &tl);
    *out = out->Offsetted(tl.x - out->left, tl.y - out->top);
    return true;
}

// Blocks until the dialog is closed. On failure or cancel it returns false and leaves rgbResult as
// it was. The custom colours are only read.
bool ChooseColor(CHOOSECOLOR* cc)
{
    if (cc == nullptr || !IsStarted() || !RegisterChooserClass()) return false;
    ChooserState s;
    s.basic = BasicColours();
    s.custom.fill(RGB(255, 255, 255));
    // The caller's array must hold 16 colours; without one the custom cells stay white.
    if (cc->lpCustColors != nullptr) std::copy(cc->lpCustColors, cc->lpCustColors + 16, s.custom.begin());
    // The top byte is cleared so that the value can equal a cell's colour in Paint and get its
    // mark. Without CC_RGBINIT the dialog starts at black.
    s.current = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0x00FFFFFF) : 0;

    // The controls have to be built before the colour is shown, because ShowColourInFields writes
    // to the handles that BuildControls stores in `fields`.
    RunModalDialog({test::kColourChooserClass, "Color", kClientW, kClientH, cc->hwndOwner, &s}, s.done,
                   [&s](HWND dialog) {
                       BuildControls(dialog, s);
                       ShowColourInFields(s);
                       return s.fields[0];
                   },
                   g_shownHook);
    if (!s.confirmed) return false;
    cc->rgbResult = s.current;
    return true;
}

}  // namespace plat
