// The edit control: typing, selection by keys and mouse, deletion, the clipboard keys, the
// length limit, notifications, the caret and the text's survival across messages.
#include "window_internal.h"
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/keys.h"

#include <string>
#include <utility>

namespace plat::testing {
namespace {

using Codes = std::vector<uint32_t>;

class EditTest : public WindowTest {
protected:
    static constexpr int kId = 5011;

    void SetUp() override
    {
        WindowTest::SetUp();
        dialog = MakeTopLevel("D", {40, 40, 400, 240}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        edit = CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 200, 24,
                              dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        test::RunUntilIdle();
        g_log.clear();
    }

    std::string Text() const
    {
        char buf[300] = {};
        GetWindowText(edit, buf, sizeof buf);
        return buf;
    }

    std::pair<uint32_t, uint32_t> Sel() const
    {
        uint32_t a = 0, b = 0;
        SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }

    // The notification codes the edit sent to its parent, in order.
    Codes Notes() const
    {
        Codes out;
        for (const Logged& l : g_log)
            if (l.hwnd == dialog && l.message == WM_COMMAND) {
                EXPECT_EQ(LOWORD(l.wParam), kId);
                EXPECT_EQ(reinterpret_cast<HWND>(l.lParam), edit);
                out.push_back(HIWORD(l.wParam));
            }
        return out;
    }

    static void Press(int32_t vk, std::initializer_list<int32_t> mods = {})
    {
        for (int32_t m : mods) test::KeyDown(m);
        test::KeyDown(vk);
        test::KeyUp(vk);
        for (int32_t m : mods) test::KeyUp(m);
    }

    static void Type(const std::string& letters)
    {
        for (char c : letters) Press(c >= 'a' && c <= 'z' ? c - 32 : c);
    }

    // Screen point inside the field at the boundary before character index i.
    Point AtIndex(int32_t i) const
    {
        HDC dc = GetDC(edit);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        const std::string t = Text();
        Size sz{};
        GetTextExtentPoint32(dc, t.data(), i, &sz);
        ReleaseDC(edit, dc);
        return ClientPointOnScreen(edit, {2 + sz.width, 11});
    }

    HWND dialog = nullptr;
    HWND edit = nullptr;
};

TEST_F(EditTest, TypingSelectingAndDeletingWithKeys)
{
    Type("abcd");
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "abcd");
    EXPECT_EQ(Sel(), std::make_pair(4u, 4u));
    // Each typed character: EN_UPDATE then EN_CHANGE.
    EXPECT_EQ(Notes(), (Codes{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));

    g_log.clear();
    Press(VK_LEFT, {VK_SHIFT});
    Press(VK_LEFT, {VK_SHIFT});
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(2u, 4u));
    EXPECT_TRUE(Notes().empty());  // moving the selection changes no text

    Type("x");  // replaces the selection
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "abx");

    struct Step {
        int32_t vk;
        std::initializer_list<int32_t> mods;
        const char* text;
        std::pair<uint32_t, uint32_t> sel;
    };
    const Step steps[] = {
        {VK_BACK, {}, "ab", {2, 2}},
        {VK_HOME, {}, "ab", {0, 0}},
        {VK_DELETE, {}, "b", {0, 0}},
        {VK_END, {VK_SHIFT}, "b", {0, 1}},
        {VK_RIGHT, {}, "b", {1, 1}},           // Right collapses the selection to its end
        {VK_DELETE, {}, "b", {1, 1}},          // nothing after the caret
        {VK_HOME, {VK_SHIFT}, "b", {0, 1}},
        {VK_DELETE, {}, "", {0, 0}},           // the selection goes
        {VK_BACK, {}, "", {0, 0}},             // nothing before the caret
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string("after key ") + std::to_string(s.vk) + " -> " + s.text);
        g_log.clear();
        const std::string before = Text();
        Press(s.vk, s.mods);
        test::RunUntilIdle();
        EXPECT_EQ(Text(), s.text);
        EXPECT_EQ(Sel(), s.sel);
        EXPECT_EQ(Notes().size(), before == s.text ? 0u : 2u);  // EN_CHANGE only for a change
    }
}

TEST_F(EditTest, WordMovesWithCtrl)
{
    SetWindowText(edit, "one two  three");
    SendMessage(edit, EM_SETSEL, 14, 14);
    Press(VK_LEFT, {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(9u, 9u));
    Press(VK_LEFT, {VK_CONTROL, VK_SHIFT});
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(4u, 9u));
    Press(VK_RIGHT, {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(9u, 9u));
}

TEST_F(EditTest, ClipboardKeysCopyCutAndPaste)
{
    // Pasting an empty clipboard keeps the selected text.
    SetWindowText(edit, "keep");
    SendMessage(edit, EM_SETSEL, 0, -1);
    Press('V', {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "keep");

    SetWindowText(edit, "hello world");
    SendMessage(edit, EM_SETSEL, 0, 5);
    Press('C', {VK_CONTROL});
    Press(VK_END);
    Press('V', {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "hello worldhello");

    SendMessage(edit, EM_SETSEL, 5, 11);  // " world"
    Press('X', {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "hellohello");
    EXPECT_EQ(Sel(), std::make_pair(5u, 5u));
    Press('V', {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "hello worldhello");

    // The other keys of the same commands.
    SendMessage(edit, EM_SETSEL, 0, 1);
    Press(VK_INSERT, {VK_CONTROL});  // copy "h"
    Press(VK_END);
    Press(VK_INSERT, {VK_SHIFT});    // paste
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "hello worldhelloh");
    SendMessage(edit, EM_SETSEL, 0, 6);
    Press(VK_DELETE, {VK_SHIFT});    // cut "hello "
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "worldhelloh");

    // Copy with nothing selected leaves the clipboard as it was.
    SendMessage(edit, EM_SETSEL, 3, 3);
    Press('C', {VK_CONTROL});
    test::RunUntilIdle();
    SendMessage(edit, EM_SETSEL, 0, -1);
    Press('V', {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "hello ");
}

TEST_F(EditTest, PastedLineBreaksAndCharactersBeyondTheCodePage)
{
    // The clipboard is UTF-8; the field keeps 8-bit text and one line.
    SetWindowText(edit, "caf\xe9");  // e acute in the program's code page
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_COPY, 0, 0);
    SendMessage(edit, EM_SETSEL, -1, 0);
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), "caf\xe9" "caf\xe9");
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("first\r\nsecond"));
    EXPECT_EQ(Text(), "caf\xe9" "caf\xe9" "first");
}

TEST_F(EditTest, PastedMalformedUtf8BecomesQuestionMarksAndDecodingGoesOn)
{
    // What another program put on the clipboard need not be well-formed UTF-8. A bad
    // byte is one '?', and the byte after it is read afresh: nothing is swallowed and no
    // NUL gets into the field by an overlong form.
    struct Case {
        const char* what;
        std::string clipboard;
        std::string text;
    };
    const Case cases[] = {
        {"overlong NUL", std::string("a\xC0\x80z", 4), "a??z"},
        {"missing continuation", "\xC3\x41", "?A"},
        {"cut short", "x\xE2\x82", "x??"},
        {"euro sign is in the page", "\xE2\x82\xAC" "5", "\x80" "5"},
        {"character the page lacks", "\xE2\x9C\x93", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowText(edit, "");
        g_wm.backend->SetClipboardText(c.clipboard);
        SendMessage(edit, WM_PASTE, 0, 0);
        EXPECT_EQ(GetWindowTextLength(edit), static_cast<int>(c.text.size()));
        EXPECT_EQ(Text(), c.text);
    }
}

// Text typed through the keyboard layout (the backend's text input) lands in the field as
// the same code-page bytes as the same text pasted, each character once, whatever key's
// US meaning typed it.
TEST_F(EditTest, TypedTextBeyondAsciiLandsAsPastedTextDoes)
{
    struct Case {
        const char* what;
        int32_t key;  // the key that typed it
        std::string typed;
    };
    const Case cases[] = {
        {"e acute on its own key", VK_OEM_7, "\xC3\xA9"},
        {"o umlaut where a US board has ';'", VK_OEM_1, "\xC3\xB6"},
        {"euro sign", 'E', "\xE2\x82\xAC"},
        {"a letter of another alphabet", 'D', "\xD0\xB6"},
        {"two characters from an input method", 'A', "\xC3\xA5\xC3\xA6"},
        {"an ASCII letter", 'Q', "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowText(edit, "");
        g_wm.backend->SetClipboardText(c.typed);
        SendMessage(edit, WM_PASTE, 0, 0);
        const std::string pasted = Text();
        SetWindowText(edit, "");
        test::KeyDown(c.key);
        InputEvent text;
        text.kind = InputKind::Text;
        text.text = c.typed;
        test::PostInput(text);
        test::KeyUp(c.key);
        test::RunUntilIdle();
        EXPECT_EQ(Text(), pasted);
    }
}

TEST_F(EditTest, LimitCutsTypingAndPastingAndTellsTheParent)
{
    SendMessage(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 3);
    Type("abcd");
    test::RunUntilIdle();
    EXPECT_EQ(Text(), "abc");
    const Codes notes = Notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), EN_MAXTEXT);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), EN_CHANGE), 3);

    // A selection makes room: "bc" replaced by what fits of "xyz".
    SendMessage(edit, EM_SETSEL, 1, 3);
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("xyz"));
    EXPECT_EQ(Text(), "axy");
    // WM_SETTEXT is the program's, not the user's: the limit does not apply.
    SetWindowText(edit, "longer text");
    EXPECT_EQ(Text(), "longer text");
    SendMessage(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 32767);
}

TEST_F(EditTest, MouseSetsTheCaretAndDragsOrShiftClicksASelection)
{
    SetWindowText(edit, "abcdef");
    test::RunUntilIdle();
    test::MouseDown(AtIndex(2));
    test::MouseUp(AtIndex(2));
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(2u, 2u));

    test::MouseDown(AtIndex(1));
    test::MouseMoveTo(AtIndex(4));
    test::MouseUp(AtIndex(4));
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(1u, 4u));
    EXPECT_EQ(GetCapture(), nullptr);

    test::KeyDown(VK_SHIFT);
    test::MouseDown(AtIndex(6));
    test::MouseUp(AtIndex(6));
    test::KeyUp(VK_SHIFT);
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(1u, 6u));

    // Past the text's end is the end.
    test::MouseDown(ClientPointOnScreen(edit, {190, 11}));
    test::MouseUp(ClientPointOnScreen(edit, {190, 11}));
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(6u, 6u));
}

// Ctrl+A selects the whole text, as does a third click after a double click (which selects
// the word under the pointer); the next plain click places the caret again.
TEST_F(EditTest, CtrlAOrATripleClickSelectsTheWholeText)
{
    SetWindowText(edit, "garden plan.pdf");
    test::RunUntilIdle();
    Press(VK_HOME);
    Press('A', {VK_CONTROL});
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(0u, 15u));
    EXPECT_EQ(Text(), "garden plan.pdf") << "Ctrl+A types nothing";

    const auto click = [this](int32_t i) {
        test::MouseDown(AtIndex(i));
        test::MouseUp(AtIndex(i));
    };
    Press(VK_END);
    click(9);
    click(9);
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(7u, 11u)) << "a double click selects the word";
    click(9);
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(0u, 15u)) << "the third click selects everything";
    click(3);
    test::RunUntilIdle();
    EXPECT_EQ(Sel(), std::make_pair(3u, 3u));
}

TEST_F(EditTest, SetSelAndSetTextFollowTheProgramsRules)
{
    SetWindowText(edit, "abcdef");
    const Codes notes = Notes();
    EXPECT_EQ(notes, (Codes{EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
    EXPECT_EQ(GetWindowTextLength(edit), 6);
    struct Case {
        intptr_t start, end;
        std::pair<uint32_t, uint32_t> sel;
    };
    const Case cases[] = {
        {0, -1, {0, 6}},     // all
        {4, 2, {2, 4}},      // reversed: the caret at 2
        {-1, 0, {2, 2}},     // no selection, the caret stays
        {3, 100, {3, 6}},    // past the end: the end
        {0, 0x7FFF, {0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.end));
        SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        EXPECT_EQ(Sel(), c.sel);
    }
    const auto packed = static_cast<uintptr_t>(SendMessage(edit, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(packed), 0);
    EXPECT_EQ(HIWORD(packed), 6);
    // A short buffer gets what fits and the terminator.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetWindowText(edit, small, 4), 3);
    EXPECT_STREQ(small, "abc");
}

TEST_F(EditTest, ParentMayDestroyTheFieldFromAChange)
{
    HWND e = edit;
    g_hooks[dialog] = [e](HWND, uint32_t m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_COMMAND || HIWORD(w) != EN_UPDATE) return false;
        DestroyWindow(e);
        *r = 0;
        return true;
    };
    Type("a");
    test::RunUntilIdle();
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(GetCaretWindow(), nullptr);
    g_hooks.erase(dialog);
}

TEST_F(EditTest, FocusNotifiesAndCarriesTheCaret)
{
    HWND other = MakeChild("O", dialog, {10, 100, 50, 120});
    SetFocus(other);
    EXPECT_EQ(Notes(), (Codes{EN_KILLFOCUS}));
    EXPECT_EQ(GetCaretWindow(), nullptr);
    g_log.clear();
    SetFocus(edit);
    EXPECT_EQ(Notes(), (Codes{EN_SETFOCUS}));
    EXPECT_EQ(GetCaretWindow(), edit);
    SetWindowText(edit, "ab");
    SendMessage(edit, EM_SETSEL, 2, 2);
    Point caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    Point want = AtIndex(2);
    ScreenToClient(edit, &want);
    EXPECT_EQ(caret.x, want.x);

    // The caret is the field's white inverted; a repaint neither loses nor doubles it,
    // and hiding it or losing the focus gives the white back.
    auto pixel = [&] {
        HDC dc = GetDC(edit);
        const COLORREF c = GetPixel(dc, caret.x, caret.y + 2);
        ReleaseDC(edit, dc);
        return c;
    };
    EXPECT_EQ(pixel(), RGB(0, 0, 0));
    InvalidateRect(edit, nullptr, true);
    UpdateWindow(edit);
    EXPECT_EQ(pixel(), RGB(0, 0, 0));
    HideCaret(edit);
    HideCaret(edit);
    EXPECT_EQ(pixel(), RGB(255, 255, 255));
    ShowCaret(edit);
    EXPECT_EQ(pixel(), RGB(255, 255, 255));  // hide calls nest
    ShowCaret(edit);
    EXPECT_EQ(pixel(), RGB(0, 0, 0));
    SetFocus(other);
    EXPECT_EQ(pixel(), RGB(255, 255, 255));
}

}  // namespace
}  // namespace plat::testing
