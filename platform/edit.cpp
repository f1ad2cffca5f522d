// The single-line edit control ("EDIT"): text, selection, caret, sideways scrolling, keys,
// mouse selection and the clipboard.
//
// The selection runs from `anchor` to `caret` (either may be the smaller); the caret end
// is where typing goes and where the caret is drawn. Both are byte indexes into the text,
// always within [0, text length].
#include "control_internal.h"

#include "plat/codepage.h"
#include "plat/font.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"
#include "window_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace plat {

namespace {

// Turns window messages into changes of one EditState per window and draws the field from it.
// EditProc looks up the state and hands keys, characters, clipboard messages and painting to
// helpers; typed, pasted and deleted text all goes through ReplaceSelection. Refresh then scrolls,
// paints and places the caret in that order, since the caret's position depends on the scroll
// offset. A change of text notifies the parent, which may destroy the window and its state, so
// code running after a notification asks IsWindow before it touches the state again.
constexpr int32_t kDefaultLimit = 32767;
constexpr int32_t kInsetPx = 2;  // between the border and the text

// Made in WM_NCCREATE and freed in WM_NCDESTROY. The text is in the program's code page, one byte
// to a character, which is why indexes, lengths and the limit all count bytes. The font handle is
// borrowed: nothing here deletes it.
struct EditState {
    std::string text;
    int32_t anchor = 0;
    int32_t caret = 0;
    // Bounds what ReplaceSelection inserts. The creation text and WM_SETTEXT do not consult it, so
    // the text can be longer than the limit.
    int32_t limit = kDefaultLimit;
    int32_t scrollPx = 0;  // text pixels scrolled out at the left
    HFONT font = nullptr;
    bool modified = false;
    bool selecting = false;  // a press is dragging the selection
    // A double click selected a word at this message time: a third press soon after
    // selects the whole text.
    bool doubleClicked = false;
    uint32_t doubleClickTime = 0;
};

EditState* StateOf(HWND hwnd) { return ControlState<EditState>(hwnd); }

int32_t SelStart(const EditState& s) { return std::min(s.anchor, s.caret); }
int32_t SelEnd(const EditState& s) { return std::max(s.anchor, s.caret); }
int32_t Len(const EditState& s) { return static_cast<int32_t>(s.text.size()); }

// Measures with the control's font on a context of its own.
class Measure {
public:
    explicit Measure(HWND hwnd, const EditState& s) : m_hwnd(hwnd), m_dc(GetDC(hwnd))
    {
        if (m_dc) SelectObject(m_dc, ctl::FontOf(s.font));
    }
    ~Measure()
    {
        if (m_dc) ReleaseDC(m_hwnd, m_dc);
    }
    // A copy would release the same context a second time.
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    // Measures the first `count` bytes as one run from the start of the text; 0 for an empty run
    // or without a context.
    int32_t Width(const std::string& t, int32_t count) const
    {
        Size sz{};
        if (m_dc && count > 0) GetTextExtentPoint32(m_dc, t.data(), count, &sz);
        return sz.width;
    }
    int32_t Height() const
    {
        TEXTMETRIC tm{};
        if (m_dc) GetTextMetrics(m_dc, &tm);
        return tm.tmHeight;
    }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// Centres the line: a 13 pixel font in a client area 20 high starts at (20 - 13) / 2 = 3. A font
// taller than the field starts at 0, losing its foot and not its head.
int32_t TextTop(HWND hwnd, int32_t fontHeight)
{
    Rect c{};
    GetClientRect(hwnd, &c);
    return std::max(0, (c.Height() - fontHeight) / 2);
}

int32_t InnerWidth(HWND hwnd)
{
    Rect c{};
    GetClientRect(hwnd, &c);
    return std::max(1, c.Width() - 2 * kInsetPx);
}

// Scrolls so that the caret is inside the field and no more text than needed is hidden.
void KeepCaretInView(HWND hwnd, EditState& s)
{
    Measure m(hwnd, s);
    const int32_t caretX = m.Width(s.text, s.caret);
    const int32_t inner = InnerWidth(hwnd);
    // With 96 pixels inside and the caret at 120, an offset of 0 becomes 120 - 96 + 1 = 25, which
    // puts the caret on the last inner pixel, 95.
    if (caretX - s.scrollPx > inner - 1) s.scrollPx = caretX - inner + 1;
    if (caretX < s.scrollPx) s.scrollPx = caretX;
    const int32_t total = m.Width(s.text, Len(s));
    // After a deletion the old offset may hide text that would now fit; a total of 50 in 96 pixels
    // brings it back to 0. The extra pixel leaves room for the caret behind the last character.
    s.scrollPx = std::clamp(s.scrollPx, 0, std::max(0, total - inner + 1));
}

void PlaceCaret(HWND hwnd, EditState& s)
{
    // Without the focus the caret may belong to another window, and moving it would disturb that
    // one.
    if (GetCaretWindow() != hwnd) return;
    Measure m(hwnd, s);
    SetCaretPos(kInsetPx + m.Width(s.text, s.caret) - s.scrollPx, TextTop(hwnd, m.Height()));
}

void Refresh(HWND hwnd, EditState& s)
{
    KeepCaretInView(hwnd, s);
    InvalidateRect(hwnd, nullptr, false);
    UpdateWindow(hwnd);
    PlaceCaret(hwnd, s);
}

// Finds the character boundary nearest to a client x by measuring ever longer prefixes. With
// characters 8 pixels wide, text x 3 is below the midpoint 4 and gives index 0, while 4 gives
// index 1. Anything beyond the last midpoint gives the text's length.
int32_t IndexAtX(HWND hwnd, const EditState& s, int32_t clientX)
{
    Measure m(hwnd, s);
    const int32_t x = clientX - kInsetPx + s.scrollPx;
    int32_t prev = 0;
    for (int32_t i = 1; i <= Len(s); ++i) {
        const int32_t w = m.Width(s.text, i);
        if (x < (prev + w + 1) / 2) return i - 1;  // nearer the boundary before character i
        prev = w;
    }
    return Len(s);
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Skips what is no word character, then the word itself. In "foo, bar" index 8 goes to 5, and 5
// goes to 0.
int32_t WordLeft(const EditState& s, int32_t i)
{
    while (i > 0 && !IsWordChar(s.text[static_cast<size_t>(i - 1)])) --i;
    while (i > 0 && IsWordChar(s.text[static_cast<size_t>(i - 1)])) --i;
    return i;
}

// The mirror of WordLeft, but it stops at the start of the next word: in "foo, bar" index 0 passes
// "foo" and then ", ", ending at 5.
int32_t WordRight(const EditState& s, int32_t i)
{
    const int32_t n = Len(s);
    while (i < n && IsWordChar(s.text[static_cast<size_t>(i)])) ++i;
    while (i < n && !IsWordChar(s.text[static_cast<size_t>(i)])) ++i;
    return i;
}

// EN_UPDATE goes out before the new text is drawn and EN_CHANGE after. Either may end in the
// field's destruction, so callers must not use `s` afterwards without asking IsWindow.
void TextChanged(HWND hwnd, EditState& s)
{
    s.modified = true;
    ctl::Notify(hwnd, EN_UPDATE);
    if (!IsWindow(hwnd)) return;
    Refresh(hwnd, s);
    ctl::Notify(hwnd, EN_CHANGE);
}

// Replaces the selection with what fits of `insert` (up to the first line break); the
// caret ends after it. Answers whether the text changed; EN_MAXTEXT when the limit cut
// anything off.
bool ReplaceSelection(HWND hwnd, EditState& s, std::string insert, bool notify)
{
    const size_t lineEnd = insert.find_first_of("\r\n");
    if (lineEnd != std::string::npos) insert.resize(lineEnd);
    const int32_t start = SelStart(s), end = SelEnd(s);
    // The selected bytes are about to go, so they count as free: limit 10, length 9 and 4 selected
    // leave room for 10 - (9 - 4) = 5. The lower bound of 0 covers a text already over its limit.
    const int32_t room = std::max(0, s.limit - (Len(s) - (end - start)));
    const bool cut = static_cast<int32_t>(insert.size()) > room;
    if (cut) insert.resize(static_cast<size_t>(room));
    // An insertion cut down to nothing, with no selection to remove, is no change: the parent then
    // hears EN_MAXTEXT but no EN_CHANGE.
    const bool changed = end > start || !insert.empty();
    if (changed) {
        s.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
        s.anchor = s.caret = start + static_cast<int32_t>(insert.size());
        if (notify) TextChanged(hwnd, s);
        else Refresh(hwnd, s);
    }
    if (cut && notify && IsWindow(hwnd)) ctl::Notify(hwnd, EN_MAXTEXT);
    return changed;
}

void Copy(const EditState& s)
{
    if (SelEnd(s) == SelStart(s) || !g_wm.backend) return;
    g_wm.backend->SetClipboardText(
        Utf8FromCodePage(s.text.substr(static_cast<size_t>(SelStart(s)), static_cast<size_t>(SelEnd(s) - SelStart(s)))));
}

void Cut(HWND hwnd, EditState& s)
{
    if (SelEnd(s) == SelStart(s)) return;
    Copy(s);
    ReplaceSelection(hwnd, s, {}, true);
}

void Paste(HWND hwnd, EditState& s)
{
    if (!g_wm.backend) return;
    // The clipboard holds UTF-8 (plat/codepage.h).
    const std::string t = CodePageFromUtf8(g_wm.backend->ClipboardText());
    if (t.empty()) return;  // an empty clipboard leaves the selection alone
    ReplaceSelection(hwnd, s, t, true);
}

// Moves the caret; with extend the anchor stays, else the selection collapses there.
void MoveCaret(HWND hwnd, EditState& s, int32_t to, bool extend)
{
    // Callers may pass one step too far, as Left does at index 0 and Right at the end; the clamp
    // keeps the index rule for them.
    s.caret = std::clamp(to, 0, Len(s));
    if (!extend) s.anchor = s.caret;
    Refresh(hwnd, s);
}

void KeyDown(HWND hwnd, EditState& s, int32_t vk)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Without Shift or Ctrl, an arrow collapses a selection to its edge on that side instead of
    // stepping on from the caret: with 2 to 5 selected, Left goes to 2 and Right to 5.
    const bool hasSel = s.anchor != s.caret;
    switch (vk) {
    case VK_LEFT:
        if (ctrl) MoveCaret(hwnd, s, WordLeft(s, s.caret), shift);
        else if (hasSel && !shift) MoveCaret(hwnd, s, SelStart(s), false);
        else MoveCaret(hwnd, s, s.caret - 1, shift);
        break;
    case VK_RIGHT:
        if (ctrl) MoveCaret(hwnd, s, WordRight(s, s.caret), shift);
        else if (hasSel && !shift) MoveCaret(hwnd, s, SelEnd(s), false);
        else MoveCaret(hwnd, s, s.caret + 1, shift);
        break;
    case VK_HOME:
        MoveCaret(hwnd, s, 0, shift);
        break;
    case VK_END:
        MoveCaret(hwnd, s, Len(s), shift);
        break;
    case VK_DELETE:
        if (shift) {
            Cut(hwnd, s);
        } else if (hasSel) {
            ReplaceSelection(hwnd, s, {}, true);
        } else if (s.caret < Len(s)) {
            // Selects the character after the caret so that ReplaceSelection removes it: caret 3
            // makes the selection 3 to 4. Backspace in Char does the same towards the left.
            s.anchor = s.caret + 1;
            ReplaceSelection(hwnd, s, {}, true);
        }
        break;
    case VK_INSERT:
        if (ctrl) Copy(s);
        else if (shift) Paste(hwnd, s);
        break;
    default:
        break;
    }
}

void SelectAll(HWND hwnd, EditState& s)
{
    s.anchor = 0;
    s.caret = Len(s);
    Refresh(hwnd, s);
}

// Ctrl with a letter arrives as a control code, A being 1 and X being 24, so these shortcuts are
// handled here and not in KeyDown. Bytes from 128 up are letters of the code page and are typed
// like the rest.
void Char(HWND hwnd, EditState& s, unsigned char c)
{
    switch (c) {
    case 1:  // Ctrl+A
        SelectAll(hwnd, s);
        return;
    case 3:  // Ctrl+C
        Copy(s);
        return;
    case 22:  // Ctrl+V
        Paste(hwnd, s);
        return;
    case 24:  // Ctrl+X
        Cut(hwnd, s);
        return;
    case '\b':
        if (s.anchor == s.caret) {
            if (s.caret == 0) return;
            s.anchor = s.caret - 1;
        }
        ReplaceSelection(hwnd, s, {}, true);
        return;
    default:
        break;
    }
    if (c < 32 || c == 127) return;  // Tab, Return, Escape and other controls type nothing
    ReplaceSelection(hwnd, s, std::string(1, static_cast<char>(c)), true);
}

void Paint(HWND hwnd, EditState& s)
{
    CaretHideForPaint(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Rect c{};
    GetClientRect(hwnd, &c);
    const bool enabled = IsWindowEnabled(hwnd);
    ctl::FillSolid(dc, c, enabled ? ctl::kField : ctl::kFace);
    SelectObject(dc, ctl::FontOf(s.font));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const int32_t y = TextTop(hwnd, tm.tmHeight);
    // The whole text is drawn from here and clipped to `inner`; with 25 pixels scrolled out it
    // starts at 2 - 25 = -23.
    const int32_t x0 = kInsetPx - s.scrollPx;
    Rect inner{kInsetPx, 0, c.right - kInsetPx, c.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? ctl::kText : ctl::kGreyText);
    ExtTextOut(dc, x0, y, ETO_CLIPPED, &inner, s.text.data(), Len(s), nullptr);
    // The selection shows only while the field has the focus.
    if (GetFocus() == hwnd && s.anchor != s.caret) {
        const int32_t a = SelStart(s), b = SelEnd(s);
        Size before{}, upto{};
        GetTextExtentPoint32(dc, s.text.data(), a, &before);
        GetTextExtentPoint32(dc, s.text.data(), b, &upto);
        Rect sel{x0 + before.width, y, x0 + upto.width, y + tm.tmHeight};
        // The selected part is drawn a second time over the plain text, in highlight colours.
        // Cutting the rectangle to `inner` keeps a selection that runs out of view from painting
        // over the insets.
        sel = sel.Intersected(inner);
        ctl::FillSolid(dc, sel, ctl::kHighlight);
        SetTextColor(dc, ctl::kHighlightText);
        ExtTextOut(dc, x0 + before.width, y, ETO_CLIPPED, &sel, s.text.data() + a, b - a, nullptr);
    }
    EndPaint(hwnd, &ps);
    CaretShowAfterPaint(hwnd);
}

// Places the caret again after a key, even one that changed nothing, so that its blink
// starts over with the block on. The parent may have destroyed the field meanwhile.
void ShowCaretAfterInput(HWND hwnd)
{
    if (!IsWindow(hwnd)) return;
    if (EditState* s = StateOf(hwnd)) PlaceCaret(hwnd, *s);
}

LRESULT EditProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    EditState* s = StateOf(hwnd);
    // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no state, and the cases
    // below use `s` unchecked.
    if (s == nullptr && message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        auto* st = new EditState;
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The first text is stored without any notification and leaves `modified` false, with the
        // caret at the start.
        if (cs && cs->lpszName) st->text = cs->lpszName;
        SetControlState(hwnd, st);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_NCDESTROY:
        CaretForget(hwnd);
        FreeControlState(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_SIZE:
        KeepCaretInView(hwnd, *s);
        InvalidateRect(hwnd, nullptr, false);
        PlaceCaret(hwnd, *s);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) Refresh(hwnd, *s);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        s->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // The old indexes may lie beyond the new text, so the selection is reset before anything
        // can measure or paint with it.
        s->anchor = s->caret = 0;
        s->scrollPx = 0;
        s->modified = false;
        ctl::Notify(hwnd, EN_UPDATE);
        if (!IsWindow(hwnd)) return 1;
        Refresh(hwnd, *s);
        ctl::Notify(hwnd, EN_CHANGE);
        return 1;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (buf == nullptr || wParam == 0) return 0;
        // One byte is kept for the terminator: a buffer of 4 receives "hel" from "hello", and the
        // answer is 3.
        const size_t n = std::min(s->text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buf, s->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return Len(*s);
    case WM_GETDLGCODE:
        // IsDialogMessage leaves arrows and characters to the field but still takes Tab, Return
        // and Escape. DLGC_HASSETSEL also makes navigation select all the text and keeps it from
        // being read as a label with a mnemonic.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        // The caret is created before it is placed, because PlaceCaret does nothing while this
        // window does not own the caret.
        CreateCaret(hwnd, nullptr, 1, Measure(hwnd, *s).Height());
        PlaceCaret(hwnd, *s);
        ShowCaret(hwnd);
        InvalidateRect(hwnd, nullptr, false);
        ctl::Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // The window gaining the focus may already have made its own caret, which must not be
        // destroyed here.
        if (GetCaretWindow() == hwnd) DestroyCaret();
        InvalidateRect(hwnd, nullptr, false);
        ctl::Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        KeyDown(hwnd, *s, static_cast<int32_t>(wParam));
        ShowCaretAfterInput(hwnd);
        return 0;
    case WM_CHAR:
        Char(hwnd, *s, static_cast<unsigned char>(wParam));
        ShowCaretAfterInput(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // Taking the focus sends EN_SETFOCUS, and the parent may destroy the field in answer.
        if (!IsWindow(hwnd)) return 0;
        const int32_t at = IndexAtX(hwnd, *s, GET_X_LPARAM(lParam));
        const bool third = message == WM_LBUTTONDOWN && s->doubleClicked &&
                           GetMessageTime() - s->doubleClickTime <= GetDoubleClickTime();
        // Cleared on each press, so a fourth quick press places the caret again instead of
        // selecting everything once more.
        s->doubleClicked = false;
        if (third) {
            SelectAll(hwnd, *s);
            return 0;
        }
        if (message == WM_LBUTTONDBLCLK && (wParam & MK_SHIFT) == 0) {
            // The word under the pointer (or the gap between words).
            int32_t from = at, to = at;
            const bool word = at < Len(*s) && IsWordChar(s->text[static_cast<size_t>(at)]);
            while (from > 0 && IsWordChar(s->text[static_cast<size_t>(from - 1)]) == word) --from;
            while (to < Len(*s) && IsWordChar(s->text[static_cast<size_t>(to)]) == word) ++to;
            s->anchor = from;
            s->caret = to;
            Refresh(hwnd, *s);
            s->doubleClicked = true;
            s->doubleClickTime = GetMessageTime();
            return 0;
        }
        MoveCaret(hwnd, *s, at, (wParam & MK_SHIFT) != 0);
        // With the mouse captured, moves outside the field still arrive and extend the selection
        // from the anchor set by this press.
        s->selecting = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->selecting && (wParam & MK_LBUTTON))
            MoveCaret(hwnd, *s, IndexAtX(hwnd, *s, GET_X_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (s->selecting) {
            s->selecting = false;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Whoever took the capture will also get the button's release, so the drag has to end
        // here.
        s->selecting = false;
        return 0;
    case WM_CUT:
        Cut(hwnd, *s);
        return 0;
    case WM_COPY:
        Copy(*s);
        return 0;
    case WM_PASTE:
        Paste(hwnd, *s);
        return 0;
    case WM_CLEAR:
        ReplaceSelection(hwnd, *s, {}, true);
        return 0;
    case EM_GETSEL: {
        const auto a = static_cast<uint32_t>(SelStart(*s)), b = static_cast<uint32_t>(SelEnd(*s));
        if (wParam) *reinterpret_cast<uint32_t*>(wParam) = a;
        if (lParam) *reinterpret_cast<uint32_t*>(lParam) = b;
        // The packed answer holds 16 bits for each end; the two optional pointers receive the full
        // values.
        return MAKELPARAM(static_cast<int32_t>(a), static_cast<int32_t>(b));
    }
    case EM_SETSEL: {
        const auto start = static_cast<int32_t>(static_cast<intptr_t>(wParam));
        const auto end = static_cast<int32_t>(lParam);
        // A start of -1 drops the selection where the caret is, while 0 with an end of -1 selects
        // everything. Start 4 with end 2 is kept that way round, with the caret at 2.
        if (start == -1) {
            s->anchor = s->caret;
        } else {
            const int32_t n = Len(*s);
            s->anchor = std::clamp(start, 0, n);
            s->caret = end < 0 ? n : std::min(end, n);
        }
        Refresh(hwnd, *s);
        return 1;
    }
    case EM_REPLACESEL:
        ReplaceSelection(hwnd, *s, lParam ? reinterpret_cast<const char*>(lParam) : "", true);
        return 0;
    case EM_LIMITTEXT: {
        const auto n = static_cast<int32_t>(std::min<uintptr_t>(wParam, 0x7FFFFFFF));
        // A limit of 0 restores the default instead of blocking all typing.
        s->limit = n > 0 ? n : kDefaultLimit;
        return 0;
    }
    case EM_GETLIMITTEXT:
        return s->limit;
    case EM_GETMODIFY:
        return s->modified ? 1 : 0;
    case EM_SETMODIFY:
        s->modified = wParam != 0;
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterEditClass()
{
    // Without CS_DBLCLKS no WM_LBUTTONDBLCLK arrives, and neither word selection nor the third
    // press would work.
    RegisterControlClass(kEditClass, EditProc, CS_DBLCLKS);
}

}  // namespace plat
