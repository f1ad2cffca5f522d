// The standard dialogs answering mouse and keyboard, their layouts and texts, the message
// box fallback and the hooks they are wired to.
//
// Goldens: the screenshots of the alert, the save prompt and the progress window are
// compared with small pictures in tests/data/*.ppm. When their look changes on purpose,
// rewrite them with
//     YD_UPDATE_GOLDEN=1 ctest --test-dir build/<yours> -R "Golden"
// and look at the new pictures before committing them. The program run under Xvfb
// (tests/app/xvfb, app_xvfb_dialog_shots) compares the real screen with the same pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_goldens.h"
#include "dialog_test_support.h"
#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/message_loop.h"
#include "framework/offscreen.h"
#include "framework/v_file_stream.h"
#include "plat/font.h"
#include "plat/icons.h"
#include "plat/msgbox.h"
#include "plat/screen.h"

using namespace dialog_testing;

namespace {

// Opens the standard dialogs one after another and checks the answer returned, the layout on
// screen and what is left in the caller's buffer. An asking call does not return until its dialog
// has been answered, so a test first queues code with Then and makes the call afterwards; the
// queued code runs while the dialog is up, looks at it and ends it with a key or a click. Layout
// tests fill a DialogShot from that queued code and compare it after the call. The active and
// front frames are shared state: a test that clears them puts them back, because later steps read
// them again.
class AlertTest : public DialogTest {};

// One row of the answer table. The asking call is held as a function so that the loop can queue
// the answer before it opens the dialog.
struct AnswerCase {
    const char* name;
    std::function<int32_t()> ask;
    std::function<void()> answer;
    int32_t expected;
};

// Sends key codes, not characters. A letter key has the code of its capital, so 'o' is sent as 'O'
// (0x4F); with no Shift held the field still receives "oak" in small letters. Other characters are
// sent unchanged.
void TypeLetters(const char* letters)
{
    for (const char* c = letters; *c != '\0'; ++c)
        Key(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
}

TEST_F(AlertTest, EachDialogAnswersTheCodeOfTheButtonChosenByMouseOrKeyboard)
{
    // The flags are captured by value because the returned function runs later, when the parameter
    // is gone.
    const auto question = [](int32_t flags) {
        return [flags] { return AskQuestion("Delete the layer?", "Cancel", "OK", flags); };
    };
    // Labels that are no standard answer give both buttons one control id.
    const auto ownLabels = [](int32_t flags) {
        // The rows built on this answer by keyboard alone, since a click by control id could not
        // tell the two buttons apart.
        return [flags] { return AskQuestion("Open the copy?", "Not Now", "Open", flags); };
    };
    const auto save = [] { return AskSavePrompt("Garden 1"); };
    const auto discard = [] { return AskDiscardChanges("Garden 1"); };
    // The left button of a question is worth 1 and the right one 0, unless kQuestionSwapValues
    // exchanges them. Escape takes the value of the right button, so with the values swapped it
    // gives 1 and not 0. In the plain question control 1 is OK on the left and control 2 is Cancel
    // on the right.
    const AnswerCase cases[] = {
        {"alert click", [] { return Alert("The file is damaged."); }, [] { ClickControl(1); }, 1},
        {"alert Return", [] { return Alert("The file is damaged."); }, [] { Key(plat::VK_RETURN); }, 1},
        {"question click OK", question(0), [] { ClickControl(1); }, 1},
        {"question click Cancel", question(0), [] { ClickControl(2); }, 0},
        {"question Return on the left button", question(0), [] { Key(plat::VK_RETURN); }, 1},
        {"question Escape", question(0), [] { Key(plat::VK_ESCAPE); }, 0},
        {"question focus right, Return", question(kQuestionFocusSecond), [] { Key(plat::VK_RETURN); }, 0},
        {"question focus right, Tab wraps to the left", question(kQuestionFocusSecond),
         [] { Key(plat::VK_TAB); Key(plat::VK_RETURN); }, 1},
        {"question swapped values", question(kQuestionSwapValues), [] { ClickControl(1); }, 0},
        {"own labels Return on the left button", ownLabels(0), [] { Key(plat::VK_RETURN); }, 1},
        {"own labels focus right, Return", ownLabels(kQuestionFocusSecond), [] { Key(plat::VK_RETURN); }, 0},
        {"own labels Tab then Return", ownLabels(0), [] { Key(plat::VK_TAB); Key(plat::VK_RETURN); }, 0},
        {"own labels Escape", ownLabels(0), [] { Key(plat::VK_ESCAPE); }, 0},
        {"own labels swapped, Escape", ownLabels(kQuestionSwapValues), [] { Key(plat::VK_ESCAPE); }, 1},
        {"save click Yes", save, [] { ClickControl(plat::IDYES); }, kPromptYes},
        {"save click No", save, [] { ClickControl(plat::IDNO); }, kPromptNo},
        {"save click Cancel", save, [] { ClickControl(plat::IDCANCEL); }, kPromptCancel},
        {"save Return", save, [] { Key(plat::VK_RETURN); }, kPromptYes},
        {"save Escape", save, [] { Key(plat::VK_ESCAPE); }, kPromptCancel},
        {"save Tab then Return", save, [] { Key(plat::VK_TAB); Key(plat::VK_RETURN); }, kPromptNo},
        {"save mnemonic N", save, [] { Key('N'); }, kPromptNo},
        // The Alt release after it reaches the frame once the dialog is gone, and must not
        // open the menu bar there: the next dialog would not get its keys.
        {"save Alt+Y", save, [] { Key('Y', true); }, kPromptYes},
        {"discard click No", discard, [] { ClickControl(plat::IDNO); }, 0},
        {"discard Return", discard, [] { Key(plat::VK_RETURN); }, 1},
        {"discard mnemonic N", discard, [] { Key('N'); }, 0},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the asking call: once that has started, nothing after it runs until
        // the dialog is answered.
        Then(c.answer);
        EXPECT_EQ(c.ask(), c.expected);
        EXPECT_EQ(FrontDialogWindow(), nullptr) << "the dialog is still there";
        // Handles what the answer left in the queue, such as the Alt release, so that it cannot
        // reach the next row's dialog.
        Run();
    }
}

// The buffer is both input and output: it holds the text first shown and receives the new one on
// OK. Typing "oak" over "Elm" gives "oak" and not "Elmoak", so the first text is replaced as soon
// as typing starts.
TEST_F(AlertTest, TextEntryGivesTheTypedTextForOkAndLeavesTheBufferAfterCancel)
{
    struct Case {
        const char* name;
        std::function<void()> answer;
        int32_t expected;
        const char* text;
    };
    const Case cases[] = {
        {"type and Return", [] { TypeLetters("oak"); Key(plat::VK_RETURN); }, 1, "oak"},
        {"Return keeps the text", [] { Key(plat::VK_RETURN); }, 1, "Elm"},
        {"click OK", [] { TypeLetters("yew"); ClickControl(1); }, 1, "yew"},
        {"type and Escape", [] { TypeLetters("oak"); Key(plat::VK_ESCAPE); }, 0, "Elm"},
        {"click Cancel", [] { TypeLetters("oak"); ClickControl(2); }, 0, "Elm"},
        // Tab order: field, OK, Cancel.
        {"Tab Tab Return", [] { Key(plat::VK_TAB); Key(plat::VK_TAB); Key(plat::VK_RETURN); }, 0, "Elm"},
        {"Tab Return", [] { TypeLetters("ash"); Key(plat::VK_TAB); Key(plat::VK_RETURN); }, 1, "ash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled anew for each row, since an earlier OK would have changed it.
        char text[32] = "Elm";
        Then(c.answer);
        auto* dialog = NewObject<V_NameDialog>();
        EXPECT_EQ(dialog->AskText("Layer Name", "Name:", text, kFieldWide, sizeof text), c.expected);
        EXPECT_STREQ(text, c.text);
        Run();
    }
}

TEST_F(AlertTest, TextEntryNeverWritesPastTheCallersBuffer)
{
    // Room for three characters and the ending zero, so the eight typed letters come back as
    // "abc", and the answer is still 1.
    char text[4] = "ab";
    Then([] { TypeLetters("abcdefgh"); Key(plat::VK_RETURN); });
    auto* dialog = NewObject<V_NameDialog>();
    EXPECT_EQ(dialog->AskText("Sides", "Sides:", text, kFieldNarrow, sizeof text), 1);
    EXPECT_STREQ(text, "abc");

    // A caller with room gets the whole text, however long.
    std::vector<char> big(1024, '\0');
    // The 400 letters are copied into a buffer of 1024 zeros, so the text is terminated without
    // further work. Return accepts it untouched; a fixed limit below 400 anywhere on the way in or
    // out would shorten it.
    const std::string path(400, 'p');
    std::copy(path.begin(), path.end(), big.begin());
    Then([] { Key(plat::VK_RETURN); });
    EXPECT_EQ(NewObject<V_NameDialog>()->AskText("Path", "Path:", big.data(), kFieldWide,
                                                  static_cast<int32_t>(big.size())), 1);
    EXPECT_EQ(std::string(big.data()), path);
}

TEST_F(AlertTest, AlertLayoutFollowsTheMessageWidthAndTheDisplay)
{
    // One word is laid out as 250 pixels: 319 wide, two lines (the usable width keeps a
    // tenth in reserve), so 110 + 13 + 4 high; top a third of the way down.
    plat::Rect window{}, ok{};
    // The measuring is done in the queued code because the window has to exist for it. Return
    // comes last, as it ends the dialog.
    Then([&] {
        V_Window* w = FrontDialogWindow();
        ASSERT_NE(w, nullptr);
        w->GetBounds(window);
        plat::GetWindowRect(plat::GetDlgItem(FrontDialogPane(), 1), &ok);
        plat::Point origin{0, 0};
        plat::ClientToScreen(FrontDialogPane(), &origin);
        // GetWindowRect answers in screen coordinates. Taking off the pane's origin gives a
        // rectangle that does not depend on where the dialog was placed.
        ok = plat::Rect{ok.left - origin.x, ok.top - origin.y, ok.right - origin.x, ok.bottom - origin.y};
        char title[64] = {};
        plat::GetWindowText(w->GetHwnd(), title, sizeof title);
        EXPECT_STREQ(title, GetActiveDocFrame()->Title());
        Key(plat::VK_RETURN);
    });
    EXPECT_EQ(Alert("Done."), 1);
    EXPECT_EQ(window.right - window.left, 319);
    EXPECT_EQ(window.bottom - window.top, 127);
    // The button is 61 by 28 and centred: 129 and 190 have their middle at 159.5, half of 319. It
    // ends 13 above the lower edge, 127 - 114.
    EXPECT_EQ(ok, (plat::Rect{129, 86, 190, 114}));
}

// The usable text width is the dialog width less 69, less a tenth of the rest: 319 - 69 = 250, and
// 250 - 25 = 225. The line count is the text width divided by that, rounded up, so 450 gives two
// lines and 451 gives three. A dialog of 50 has no usable width and still reports one line.
TEST_F(AlertTest, PlaceDialogRectCapsCentresAndCountsLines)
{
    struct Case {
        int32_t width, textWidth, expectWidth, expectLines;
    };
    // Display 1024 x 768: the cap is 400 (two thirds would be 682).
    const Case cases[] = {
        {319, 250, 319, 2},   // usable 225
        {319, 225, 319, 1},
        {319, 450, 319, 2},
        {319, 451, 319, 3},
        {900, 831, 400, 3},   // capped: usable 331 - 33 = 298
        {500, 0, 500, 1},     // no text: no cap
        {50, 100, 50, 1},     // too narrow for any text
    };
    for (const Case& c : cases) {
        // Puts both inputs into one number for the failure message: 319 and 451 show as 3190451.
        SCOPED_TRACE(c.width * 10000 + c.textWidth);
        plat::Rect r{};
        EXPECT_EQ(PlaceDialogRect(r, c.width, 110, c.textWidth), c.expectLines);
        EXPECT_EQ(r.right - r.left, c.expectWidth);
        // Half the width is rounded down, so a dialog of 319 starts at 512 - 159 = 353.
        EXPECT_EQ(r.left, 512 - (c.expectWidth >> 1));
        EXPECT_EQ(r.top, 256);
        // The height stays at the 110 passed in, whatever the line count. The count is returned,
        // and making room for more lines is left to the caller.
        EXPECT_EQ(r.bottom, 366);
    }
}

// The text starts at 56 and needs 10 free pixels to its right, so the dialog has to reach 56 +
// width + 10. For 400 that is 466. For 960 it is 1026, more than the display's 1024: the answer is
// 1 and the dialog stays at its minimum of 308.
TEST_F(AlertTest, FitPromptTextWidensOrAsksForTheTallLayout)
{
    struct Case {
        int32_t textWidth, expect, dialogRight, textRight;
    };
    const Case cases[] = {
        {200, 0, 308, 298},   // fits in the minimum width
        {242, 0, 308, 298},   // 56 + 242 = 298 is not left of 298: widen
        {400, 0, 466, 456},
        {960, 1, 308, 298},   // wider than the display
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textWidth);
        // Both rectangles are changed by the call, so every row starts from new ones. The right
        // edges 310 and 390 differ from every expected result, which shows that the call did set
        // them.
        plat::Rect dialog{0, 0, 310, 105}, text{56, 22, 390, 35};
        EXPECT_EQ(FitPromptText(dialog, text, c.textWidth, 13, 308), c.expect);
        // This row sits on the boundary: 56 + 242 + 10 is 308, the minimum itself, so widening and
        // not widening give the same dialog edge. The text edge is not compared here.
        if (c.textWidth == 242) {
            EXPECT_EQ(dialog.right, 56 + 242 + 10);
            continue;
        }
        EXPECT_EQ(dialog.right, c.dialogRight);
        EXPECT_EQ(text.right, c.textRight);
    }
}

// The first prompt has to switch to the tall size, 370 by 165. The second, with a short name, has
// to be back at a height of 105, so the tall layout must not carry over from one prompt to the
// next.
TEST_F(AlertTest, SavePromptUsesTheTallLayoutForAVeryLongName)
{
    const std::string longName(200, 'w');
    std::string shown;
    plat::Rect window{};
    Then([&] {
        FrontDialogWindow()->GetBounds(window);
        ClickControl(plat::IDCANCEL);
    });
    EXPECT_EQ(AskSavePrompt(longName.c_str()), kPromptCancel);
    EXPECT_EQ(window.right - window.left, 370);
    EXPECT_EQ(window.bottom - window.top, 165);

    Then([&] {
        FrontDialogWindow()->GetBounds(window);
        std::string yes;
        ControlText(plat::IDYES, yes);
        // The label is compared with its ampersand, which marks Y as the mnemonic letter.
        EXPECT_EQ(yes, "&Yes");
        ClickControl(plat::IDYES);
    });
    EXPECT_EQ(AskSavePrompt("Garden"), kPromptYes);
    EXPECT_GE(window.right - window.left, 308);
    EXPECT_EQ(window.bottom - window.top, 105);
}

// Width of the text on a screen context in its default font (what the prompts fit).
int32_t DefaultFontWidth(const std::string& text)
{
    plat::HDC dc = plat::GetDC(nullptr);
    plat::Size size{};
    plat::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // A context from GetDC has to be given back; the size was copied out before.
    plat::ReleaseDC(nullptr, dc);
    return size.width;
}

// Takes the front dialog's placement, title and items, then clicks the control.
struct DialogShot {
    // In screen coordinates, while the item bounds and the focus rectangle are relative to the
    // pane.
    plat::Rect client{};
    std::string title;
    std::vector<ItemShot> items;
    // Stays empty when no item has the focus, so a missing focus fails the comparison with a
    // button's bounds.
    plat::Rect focus{};
};

// This just queues the work, so it has to be called before the asking call. The shot is captured
// by reference and must live until that call has returned.
void ShootThenAnswer(DialogShot& shot, int32_t controlId)
{
    Then([&shot, controlId] {
        V_Window* w = FrontDialogWindow();
        ASSERT_NE(w, nullptr);
        shot.client = ClientOnScreen(w->GetHwnd());
        shot.title = WindowText(w->GetHwnd());
        V_DialogPane* pane = FrontDialog();
        ASSERT_NE(pane, nullptr);
        shot.items = Shoot(pane);
        if (pane->focusItem != nullptr)
            shot.focus = pane->focusItem->bounds;
        // The click comes last because it ends the dialog, and everything above reads from it
        // while it is open.
        ClickControl(controlId);
    });
}

TEST_F(AlertTest, EscapeClosesTheOkAlertAsItDoesAMessageBox)
{
    // Return follows Escape: an alert that ignored Escape would take the Return instead
    // and leave no key behind.
    Then([] {
        // Both keys are sent in one go. Escape should end the alert, which leaves the Return
        // unread in the queue for the check below.
        Key(plat::VK_ESCAPE);
        Key(plat::VK_RETURN);
    });
    EXPECT_EQ(Alert("The file is damaged."), 1);
    EXPECT_EQ(FrontDialogWindow(), nullptr);
    plat::MSG m{};
    // The filter lets through key presses and nothing else, so other waiting messages cannot be
    // mistaken for the Return. PM_REMOVE takes it out, or it would answer the next dialog to open.
    ASSERT_TRUE(plat::PeekMessage(&m, nullptr, plat::WM_KEYDOWN, plat::WM_KEYDOWN, plat::PM_REMOVE))
        << "the alert took the Return: Escape did not close it";
    EXPECT_EQ(m.wParam, static_cast<plat::WPARAM>(plat::VK_RETURN));
    Run();
}

TEST_F(AlertTest, LongPathsWrapAtSeparatorsWithinTheAlert)
{
    // A path has no spaces to wrap at: it wraps after its separators, every line within
    // the text item, and the alert grows a line for each so none is cut off.
    std::string path = "/home/gardener";
    // Builds /home/gardener/designs-of-spring-0 and so on up to designs-of-spring-5, too long for
    // one or two lines and without a space.
    for (int i = 0; i < 6; ++i)
        path += "/designs-of-spring-" + std::to_string(i);
    const std::string message = "Cannot load \"" + path + "/backyard-with-pond.rur.\"";
    DialogShot shot;
    ShootThenAnswer(shot, plat::IDOK);
    EXPECT_EQ(Alert(message.c_str()), 1);
    // The message is the one text item of an alert, so the first 'T' found is the right one.
    const auto text = std::find_if(shot.items.begin(), shot.items.end(), [](const ItemShot& i) { return i.kind == 'T'; });
    ASSERT_NE(text, shot.items.end());
    // The item's text carries a line break at each wrap. With the breaks taken out it must equal
    // the message again.
    std::string joined = text->text;
    std::erase(joined, '\n');
    EXPECT_EQ(joined, message) << "nothing lost at the breaks";
    plat::HDC dc = plat::GetDC(nullptr);
    // Widths depend on the font, so it is selected before measuring. The previous one is kept and
    // selected again before the context is released.
    plat::HGDIOBJ before = plat::SelectObject(dc, GetAppFont(7, 8, kStyleBold));
    int32_t lines = 0;
    // Measures line by line. For the last line find returns npos, which min turns into the text
    // size. With "ab\ncd" the pieces are 0 to 2 and 3 to 5; start then becomes 6, past the size of
    // 5, and the loop ends with two lines counted.
    for (size_t start = 0; start <= text->text.size(); ++lines) {
        const size_t end = std::min(text->text.find('\n', start), text->text.size());
        plat::Size size{};
        plat::GetTextExtentPoint32(dc, text->text.data() + start, static_cast<int>(end - start), &size);
        EXPECT_LE(size.width, text->bounds.right - text->bounds.left) << text->text.substr(start, end - start);
        start = end + 1;
    }
    plat::SelectObject(dc, before);
    plat::ReleaseDC(nullptr, dc);
    EXPECT_GE(lines, 3);
    // A line takes 13 pixels, so the item has to grow with the number of lines counted above.
    EXPECT_GE(text->bounds.bottom - text->bounds.top, lines * 13);
    const auto ok = std::find_if(shot.items.begin(), shot.items.end(), [](const ItemShot& i) { return i.kind == 'B'; });
    ASSERT_NE(ok, shot.items.end());
    EXPECT_GE(ok->bounds.top, text->bounds.bottom - 7) << "the button sits below the text";
}

TEST_F(AlertTest, QuestionLayoutValuesFocusAndTitleWithAndWithoutAFrame)
{
    // A short message is laid out as 250 pixels: 319 by 127 (two lines), centred on the
    // 1024 x 768 display, a third of the way down; the pair of buttons centred on 149.
    const plat::Rect left{88, 86, 149, 114}, right{169, 86, 230, 114};
    struct Case {
        const char* name;
        int32_t flags;
        bool withFrame;
        int32_t leftValue;
        plat::Rect focus;
        // Null means that the question is asked without a caption argument, so the title has to
        // come from the frame.
        const char* title = nullptr;  // the caller's caption
    };
    const Case cases[] = {
        {"plain", 0, true, 1, left},
        {"focus on the right", kQuestionFocusSecond, true, 1, right},
        {"values swapped", kQuestionSwapValues, true, 0, left},
        {"no active frame", 0, false, 1, left},
        {"captioned by the caller", 0, true, 1, left, "Backyard.rur"},
        {"captioned by the caller, no active frame", 0, false, 1, left, "Backyard.rur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_DocFrame* active = GetActiveDocFrame();
        // Copied now, because the frame may be cleared below and the title is compared after the
        // dialog has closed.
        const std::string frameTitle = active->Title();
        // Both pointers are cleared, so that the dialog finds neither an active nor a front frame
        // to take a title from.
        if (!c.withFrame) {
            SetActiveDocFrame(nullptr);
            SetFrontFrame(nullptr);
        }
        DialogShot shot;
        // "Cancel" is a standard answer and keeps its own control id, so the right button can be
        // clicked by id even though "Apply" has another.
        ShootThenAnswer(shot, plat::IDCANCEL);
        const int32_t answer = c.title != nullptr ? AskQuestion("Apply the changes?", "Cancel", "Apply", c.flags, c.title)
                                                  : AskQuestion("Apply the changes?", "Cancel", "Apply", c.flags);
        // The right button was clicked, and its value is the opposite of the left one: 0 normally,
        // 1 when the values are swapped.
        EXPECT_EQ(answer, 1 - c.leftValue);
        // Restored before the queue is run and the results are compared, so a failed check cannot
        // leave the next row without a frame.
        SetActiveDocFrame(active);
        SetFrontFrame(active);
        Run();
        // 512 - 159 = 353 and 353 + 319 = 672 across; 768 / 3 = 256 and 256 + 127 = 383 down.
        EXPECT_EQ(shot.client, (plat::Rect{353, 256, 672, 383}));
        // The caller's caption wins over the frame's title, with or without a frame. With neither,
        // the title is empty.
        EXPECT_EQ(shot.title, c.title != nullptr ? c.title : c.withFrame ? frameTitle : "");
        // The text runs from 56 to 306, the 250 pixels the width of 319 was made for. The buttons
        // span 88 to 230 with a gap of 20, which puts their middle at 159.
        const std::vector<ItemShot> expected = Sorted({
            {'I', {11, 13, 43, 45}, "", plat::IDI_EXCLAMATION, 0},
            {'T', {56, 22, 306, 55}, "Apply the changes?", 0, 0},
            {'B', left, "Apply", c.leftValue, 5011},
            {'B', right, "Cancel", 1 - c.leftValue, plat::IDCANCEL},
        });
        EXPECT_EQ(shot.items, expected);
        EXPECT_EQ(shot.focus, c.focus);
    }
}

// Works out the expected layout from the measured message instead of fixed numbers, so that one
// set of rules covers short, widened and tall prompts. A document name of 40 or 200 letters pushes
// the message past the two limits.
TEST_F(AlertTest, PromptLayoutsCompactWidenedAndTall)
{
    enum Kind { kSave, kDiscard };
    struct Case {
        const char* name;
        Kind kind;
        std::string document;
    };
    const Case cases[] = {
        {"save, short name", kSave, "Garden"},
        {"save, name that widens the dialog", kSave, std::string(40, 'm')},
        {"save, name wider than the display", kSave, std::string(200, 'w')},
        {"discard, short name", kDiscard, "Garden"},
        {"discard, name that widens the dialog", kDiscard, std::string(40, 'm')},
        {"discard, name wider than the display", kDiscard, std::string(200, 'w')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool save = c.kind == kSave;
        const std::string oneLine = (save ? "Save changes to \"" : "Discard changes to \"") + c.document + "\"?";
        const int32_t textWidth = DefaultFontWidth(oneLine);
        // The same rule as in FitPromptText: a message of up to 958 pixels still fits in 1024 with
        // 56 before it and 10 after it.
        const bool tall = 56 + textWidth + 10 > 1024;
        // The expected layout, from the fixed rectangles and the measured message.
        int32_t width = 0, height = 105;
        plat::Rect message{};
        // The order of this list matters: icon, message, then "&Yes" at index 2, which the focus
        // check at the end relies on.
        std::vector<ItemShot> expected{{'I', {11, 13, 43, 45}, "", plat::IDI_EXCLAMATION, 0}};
        if (tall) {
            width = 370;
            height = 165;
            message = {56, 22, 360, 109};
        } else {
            // The fitting's minimum leaves the message 10 short of 308 (save) or 208.
            const int32_t minRight = (save ? 308 : 208) - 10;
            message = {56, 22, std::max(minRight, 56 + textWidth), 35};
            // A discard prompt is never narrower than 320, although its message item may end at
            // 198. With a text of 100 pixels, 56 + 100 is below 198, so the item ends at 198, and
            // 208 is raised to 320. A save prompt has no such floor and gets 308.
            width = std::max(save ? 0 : 320, message.right + 10);
        }
        // The compact buttons are placed from the middle. At a save width of 308 this is 154, so
        // "&Yes" runs from 22 to 102.
        const int32_t cx = width / 2;
        if (save) {
            // The tall save prompt puts the name on a line of its own, after a colon.
            expected.push_back({'T', message, tall ? "Save changes to:\n\"" + c.document + "\"?" : oneLine, 0, 0});
            if (tall) {
                expected.push_back({'B', {51, 124, 128, 152}, "&Yes", kPromptYes, plat::IDYES});
                expected.push_back({'B', {159, 124, 220, 152}, "&No", kPromptNo, plat::IDNO});
                expected.push_back({'B', {252, 124, 313, 152}, "Cancel", kPromptCancel, plat::IDCANCEL});
            } else {
                expected.push_back({'B', {cx - 132, 64, cx - 52, 92}, "&Yes", kPromptYes, plat::IDYES});
                expected.push_back({'B', {cx - 32, 64, cx + 32, 92}, "&No", kPromptNo, plat::IDNO});
                expected.push_back({'B', {cx + 52, 64, cx + 116, 92}, "Cancel", kPromptCancel, plat::IDCANCEL});
            }
        } else {
            // Unlike the save prompt, the discard prompt keeps its one-line wording in the tall
            // layout too.
            expected.push_back({'T', message, oneLine, 0, 0});
            if (tall) {
                expected.push_back({'B', {98, 124, 159, 152}, "&Yes", 1, plat::IDYES});
                expected.push_back({'B', {191, 124, 252, 152}, "&No", 0, plat::IDNO});
            } else {
                expected.push_back({'B', {cx - 74, 64, cx - 10, 92}, "&Yes", 1, plat::IDYES});
                expected.push_back({'B', {cx + 10, 64, cx + 74, 92}, "&No", 0, plat::IDNO});
            }
        }

        DialogShot shot;
        // Answers with the last button of either prompt, Cancel or No.
        ShootThenAnswer(shot, save ? plat::IDCANCEL : plat::IDNO);
        EXPECT_EQ(save ? AskSavePrompt(c.document.c_str()) : AskDiscardChanges(c.document.c_str()),
                  save ? kPromptCancel : 0);
        Run();
        EXPECT_EQ(shot.client, (plat::Rect{512 - (width >> 1), 256, 512 - (width >> 1) + width, 256 + height}));
        EXPECT_EQ(shot.title, GetActiveDocFrame()->Title());
        EXPECT_EQ(shot.items, Sorted(expected));
        // Sorting for the comparison above works on a copy, so index 2 is still "&Yes" here.
        EXPECT_EQ(shot.focus, expected[2].bounds) << "\"&Yes\" has the focus";
    }
}

// The kind of field changes its width alone, 178 pixels or 33; the dialog stays 200 by 122. The
// control's real window is checked as well as the item's bounds, since the two could differ.
TEST_F(AlertTest, TextEntryLayoutByFieldKind)
{
    struct Case {
        int32_t kind;
        plat::Rect field;
    };
    const Case cases[] = {{kFieldWide, {11, 33, 189, 53}}, {kFieldNarrow, {11, 33, 44, 53}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DialogShot shot;
        plat::Rect control{};
        // Queued ahead of the shot, because the shot ends with the click that closes the dialog.
        Then([&] {
            // Where the field's control really is, in pane coordinates.
            plat::HWND pane = FrontDialogPane();
            // The field is the second item, after its label. If something else stood there the
            // cast would give null, and the control rectangle would stay empty and fail the
            // comparison.
            if (auto* field = dynamic_cast<V_EditItem*>(FrontDialog()->GetItems()->Item(1))) {
                plat::GetWindowRect(field->control, &control);
                plat::Point origin{0, 0};
                plat::ClientToScreen(pane, &origin);
                control = {control.left - origin.x, control.top - origin.y, control.right - origin.x,
                           control.bottom - origin.y};
            }
        });
        ShootThenAnswer(shot, plat::IDCANCEL);
        char text[16] = "12";
        EXPECT_EQ(NewObject<V_NameDialog>()->AskText("Sides", "Sides:", text, c.kind, sizeof text), 0);
        // Cancel leaves the caller's text as it was.
        EXPECT_STREQ(text, "12");
        Run();
        EXPECT_EQ(shot.client, (plat::Rect{412, 256, 612, 378}));
        EXPECT_EQ(shot.title, "Sides");
        const std::vector<ItemShot> expected = Sorted({
            {'T', {11, 13, 200, 26}, "Sides:", 0, 0},
            {'E', c.field, "12", 0, 0},
            {'B', {23, 81, 84, 109}, "OK", 1, plat::IDOK},
            {'B', {116, 81, 177, 109}, "Cancel", 0, plat::IDCANCEL},
        });
        EXPECT_EQ(shot.items, expected);
        EXPECT_EQ(control, c.field);
    }
}

TEST_F(AlertTest, AlertWithoutAFrameUsesTheMessageBox)
{
    // Static because the observer below captures nothing and can reach just static variables;
    // cleared in case the test runs again in the same process.
    static std::string seen;
    static uint32_t seenType = 0;
    seen.clear();
    // Answers in place of a user, so the box does not wait for one.
    plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t type) -> int32_t {
        seen = text;
        seenType = type;
        return plat::IDOK;
    });
    V_DocFrame* frame = GetActiveDocFrame();
    SetActiveDocFrame(nullptr);
    // The fallback returns 0, while an alert shown as a dialog returns 1.
    EXPECT_EQ(Alert("Cannot start."), 0);
    SetActiveDocFrame(frame);
    // The observer is global, so it is taken away before another test can meet it.
    plat::test::SetMessageBoxObserver(nullptr);
    EXPECT_EQ(seen, "Cannot start.");
    // The type also holds bits for the buttons, so the icon bits are masked out first.
    EXPECT_EQ(seenType & plat::MB_ICONMASK, static_cast<uint32_t>(plat::MB_ICONINFORMATION));
}

// The modal loop has to end without a frame to signal through. Both a click in a question and
// Return in a text entry are tried.
TEST_F(AlertTest, QuestionEndsWithoutAnyFrameWindow)
{
    // During start-up no frame window exists to carry the end signal.
    V_DocFrame* frame = GetActiveDocFrame();
    SetActiveDocFrame(nullptr);
    SetFrontFrame(nullptr);
    Then([] { ClickControl(2); });
    EXPECT_EQ(AskQuestion("Continue?", "Cancel", "OK", 0), 0);
    Then([] { Key(plat::VK_RETURN); });
    char text[16] = "x";
    EXPECT_EQ(NewObject<V_NameDialog>()->AskText("Name", "Name:", text, kFieldWide, sizeof text), 1);
    SetActiveDocFrame(frame);
    SetFrontFrame(frame);
}

TEST_F(AlertTest, TheFrameShowsAlertsAndItsSavePromptThroughTheDialogs)
{
    frame->realDialogs = true;
    std::vector<std::string> texts;
    // Reads the open dialog, so it has to be called from queued code before the click that closes
    // it.
    const auto readTexts = [&texts] {
        for (const ItemShot& item : Shoot(FrontDialog()))
            if (item.kind == 'T')
                texts.push_back(item.text);
    };
    Then([&] {
        readTexts();
        ClickControl(1);
    });
    frame->ShowAlert("This file is already open!");
    EXPECT_EQ(texts, std::vector<std::string>{"This file is already open!"});

    frame->SetTitle("Garden");
    // Needed for a prompt to appear at all, as the unmodified case at the end shows.
    frame->modified = 1;
    texts.clear();
    Then([&] {
        readTexts();
        ClickControl(plat::IDNO);
    });
    EXPECT_EQ(frame->AskSaveChanges(), kSaveNo);
    EXPECT_EQ(texts, std::vector<std::string>{"Save changes to \"Garden\"?"});
    // Escape is passed on as a cancel, not as a No, so the caller can tell "do not save" from
    // "stop".
    Then([] { Key(plat::VK_ESCAPE); });
    EXPECT_EQ(frame->AskSaveChanges(), kSaveCancel);
    EXPECT_EQ(frame_testing::g_prompts, (std::vector<std::string>{"Garden", "Garden"}));
    // An unmodified document is not asked about.
    frame->modified = 0;
    EXPECT_EQ(frame->AskSaveChanges(), kSaveNo);
    // Still two: the answer for an unmodified document came without opening a prompt.
    EXPECT_EQ(frame_testing::g_prompts.size(), 2u);
    frame->realDialogs = false;
}

// A quit request that arrives while a dialog is open has to do two things: end the dialog as if it
// was cancelled, and stay available with its exit code for the loop outside.
TEST_F(AlertTest, QuitRequestEndsTheDialogAndReachesTheLoopAround)
{
    Then([] { plat::PostQuitMessage(3); });
    EXPECT_EQ(AskSavePrompt("Garden"), kPromptCancel);
    // Posted messages go first; the quit request follows them.
    plat::MSG m;
    int32_t got = 1;
    // GetMessage returns 0 for the quit message. The limit of 100 keeps the test from going round
    // forever if that never comes while other messages do.
    for (int32_t i = 0; i < 100 && got != 0; ++i)
        if ((got = plat::GetMessage(&m, nullptr, 0, 0)) != 0)
            plat::DispatchMessage(&m);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(m.wParam, 3u);
}

// ---- Goldens ----------------------------------------------------------------------------

TEST_F(AlertTest, GoldenAlertAndSavePromptShowTheirTexts)
{
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / "yd_alert_shot.png";
    Then([&] {
        // Painted first, so that the picture and the comparisons read finished pixels.
        PaintFront();
        EXPECT_TRUE(plat::SaveScreenPng(shot.string()));
        plat::HWND pane = FrontDialogPane();
        // A direct check that the first line of text left ink, which does not depend on the stored
        // pictures.
        EXPECT_GT(InkPixels(pane, plat::Rect{56, 22, 300, 35}), 20);
        for (const dialog_goldens::Area& a : dialog_goldens::AlertAreas())
            ExpectGolden(pane, a.rect, a.file);
        Key(plat::VK_RETURN);
    });
    EXPECT_EQ(Alert(dialog_goldens::kAlertText), 1);

    Then([&] {
        PaintFront();
        EXPECT_TRUE(plat::SaveScreenPng(shot.string()));
        plat::HWND pane = FrontDialogPane();
        // The areas are asked for with the live pane, so this has to happen before Escape closes
        // it.
        for (const dialog_goldens::Area& a : dialog_goldens::SavePromptAreas(pane))
            ExpectGolden(pane, a.rect, a.file);
        Key(plat::VK_ESCAPE);
    });
    EXPECT_EQ(AskSavePrompt(dialog_goldens::kDocumentName), kPromptCancel);
    // Both pictures were saved under this one name, the second over the first, so one removal is
    // enough.
    std::filesystem::remove(shot);
}

}  // namespace
