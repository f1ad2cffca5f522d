// The program's menus: accelerator texts and key matching, command identifiers and their
// decoding, continuations, menu-bar lists and the rebuild notification, and a document
// frame whose two menus are driven through the real menu bar with keys and the mouse.
#include "framework/v_menu.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/menu_bar.h"
#include "framework/menu_table.h"
#include "frame_testing.h"
#include "plat/menu.h"

namespace {

using frame_testing::FrameTest;
using frame_testing::TestFrame;

// FrameMenuTest empties this in SetUp but MenuKeys does not, so a MenuKeys test that reads it has
// to clear it first.
std::vector<std::pair<std::string, int32_t>> g_done;  // (menu title, item) from DoCommand

// Stands in for a program menu: commands that reach it land in g_done under its own title, so a
// test can tell a submenu or continuation from the menu that holds it.
class RecordingMenu : public V_Menu {
public:
    void DoCommand(int32_t item, int32_t) override { g_done.emplace_back(Title(), item); }
    void Update() override
    {
        ++updates;
        // Items count from one, so this greys the first item. It happens inside Update, which lets
        // a test change an item's state between the start of a key lookup and the matching.
        // Setting greyFirst back to 0 does not enable the item again.
        if (greyFirst != 0)
            EnableItem(1, 0);
    }
    int32_t updates = 0;
    int32_t greyFirst = 0;
};

// A null text becomes a separator, and a separator takes an item number like a command: in {"New",
// "Open", nullptr, "Close"} Close is item 4. The caller destroys the returned menu unless it has
// been attached to an item as a submenu.
RecordingMenu* MakeMenu(const char* title, std::vector<const char*> items, V_Object* owner = nullptr)
{
    auto* m = NewObject<RecordingMenu>();
    EXPECT_EQ(m->InitMenu(title, owner), 0);
    for (const char* text : items) {
        if (text == nullptr)
            EXPECT_GE(m->AppendSeparator(), 0);
        else
            EXPECT_GE(m->Append(text), 0);
    }
    return m;
}

// ---- Texts, keys and numbers --------------------------------------------------------------

TEST(MenuText, DisplayTextShowsMnemonicAndAccelerator)
{
    struct Case {
        const char* text;
        int32_t mnemonicIndex;
        int32_t key;
        int32_t itemMnemonics;
        const char* shown;
    };
    // A plain letter implies Ctrl, so 'C' shows as Ctrl+C, and the flags add Shift and Alt. The
    // special keys carry no implied Ctrl: 0x1500 shows as F5 alone, while 0x4500, which is 0x500
    // with 0x4000 added, shows as Ctrl+Enter. An index of -1 means no mnemonic.
    const Case cases[] = {
        {"Copy", 0, 'C', 1, "&Copy\tCtrl+C"},
        {"Save As", 0, 'S' | kKeyShift, 1, "&Save As\tCtrl+Shift+S"},
        {"Open", 2, 0, 1, "Op&en"},
        {"Open", -1, 0, 1, "Open"},
        {"Open", 2, 0, 0, "Open"},  // mnemonics off for the menu
        {"Clear", 1, 0x200, 1, "C&lear\tDel"},
        {"Go", 0, 0x4500, 1, "&Go\tCtrl+Enter"},
        {"Refresh", 0, 0x1500, 1, "&Refresh\tF5"},
        {"All", 0, 'A' | kKeyAlt | kKeyShift, 1, "&All\tAlt+Ctrl+Shift+A"},
        {"Odd", 0, 0x0700, 1, "&Odd\t"},  // a special key without a name
        {"End", 9, 0, 1, "End&"},        // an index past the end marks nothing
    };
    auto* m = MakeMenu("Test", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The record is filled by hand and not appended to the menu. DisplayText takes the text,
        // index and key from the record and the mnemonics switch from the menu.
        V_MenuItem record;
        MakeMenuItem(&record, kMenuItemCommand);
        std::snprintf(record.text, sizeof record.text, "%s", c.text);
        record.mnemonicIndex = c.mnemonicIndex;
        record.key = c.key;
        // The switch belongs to the menu and outlives a case, so it is set for each one; otherwise
        // the case that turns mnemonics off would affect those after it.
        m->SetItemMnemonicsEnabled(c.itemMnemonics);
        char out[kMenuDisplayCapacity];
        m->DisplayText(out, &record);
        EXPECT_STREQ(out, c.shown);
    }
    m->Destroy();
}

TEST(MenuText, LongTextsAreCutTo63Characters)
{
    const std::string longText(100, 'x');
    auto* m = MakeMenu(longText.c_str(), {longText.c_str()});
    EXPECT_EQ(std::string(m->Title()).size(), 63u);
    EXPECT_EQ(std::string(m->ItemRecord(1)->text).size(), 63u);
    m->SetItemKey(1, 'Q' | kKeyShift | kKeyAlt);
    char out[kMenuDisplayCapacity];
    m->DisplayText(out, m->ItemRecord(1));
    // The longest form a letter key gives: 1 for the ampersand, 63 of text, 1 tab and 16 for the
    // accelerator make 81 characters, so kMenuDisplayCapacity has to be at least 82 with the
    // terminator. The ampersand is there although no mnemonic was set, because an appended item
    // marks its first character.
    EXPECT_EQ(std::string(out), "&" + std::string(63, 'x') + "\tAlt+Ctrl+Shift+Q");
    m->Destroy();
}

TEST(MenuNumbers, CommandIdentifiersDecodeToMenuAndItem)
{
    // The step of 7 samples menus 1, 8 and so on up to 197. Item 63 of menu 197 gives 5012 + 12608
    // + 63 = 17683, well inside 16 bits.
    for (int32_t menu = 1; menu < 200; menu += 7)
        for (int32_t item = 1; item <= kMenuItemsPerPopup; ++item) {
            const int32_t id = MenuCommandId(menu, item);
            ASSERT_LT(id, 0x10000) << "the identifier travels in a 16-bit word";
            ASSERT_EQ(MenuNumberOfCommand(id), menu);
            ASSERT_EQ(ItemOfCommand(id), item);
        }
    // Pins the formula itself, which the round trip above would not notice changing: 5012 + 192 +
    // 5 = 5209.
    EXPECT_EQ(MenuCommandId(3, 5), 5012 + 64 * 3 + 5);
}

class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Building a menu takes its number from this counter, so resetting it keeps the numbers
        // independent of the tests that ran before.
        gMenuCounter = 1;
        MakeMenuTable();
        ASSERT_NE(gMenuTable, nullptr);
        edit = MakeMenu("Edit", {"Copy", "Save As", "Delete", "Go", "Refresh", "Cut"});
        edit->SetItemKey(1, 'C');
        edit->SetItemKey(2, 'S' | kKeyShift);
        edit->SetItemKey(3, 0x200);
        edit->SetItemKey(4, 0x4500);
        edit->SetItemKey(5, 0x1500);
        edit->SetItemKey(6, 'X');
        edit->EnableItem(6, 0);
        sub = MakeMenu("Sub", {"Deep"});
        sub->SetItemKey(1, 'D');
        // Append answers the index from zero while the other calls count items from one, so index
        // 6 here is item 7 in the next call.
        ASSERT_EQ(edit->Append("More"), 6);
        edit->SetItemSubmenu(7, sub);
        // The tests need a built menu: numbers, command identifiers and the pop-up handle come
        // from Build. The submenu is attached first so that it is built as part of the tree.
        ASSERT_NE(edit->Build(0), nullptr);
        ASSERT_EQ(gMenuTable->AppendItem(edit), 0);
    }
    void TearDown() override
    {
        // The menu goes before the table, because a menu being destroyed takes itself off the
        // table. The item owns its submenu, so destroying sub here as well would free it twice.
        edit->Destroy();  // and its submenu
        DestroyMenuTable();
    }
    RecordingMenu* edit = nullptr;
    RecordingMenu* sub = nullptr;
};

TEST_F(MenuKeys, ASubmenuCommandReachesTheSubmenu)
{
    g_done.clear();
    // By its own number, as the frame decodes a chosen item or a matched key.
    const int32_t id = FindMenuKey(gMenuTable, 'D', kKeyCtrl);
    ASSERT_EQ(id, MenuCommandId(sub->MenuNumber(), 1));
    // Decodes by hand. The item can be masked out after subtracting 20 because 5012 - 20 = 4992 is
    // a multiple of 64. For example 5209 gives (5209 - 5012) >> 6 = 3 and 5189 & 63 = 5, that is,
    // item 5 of menu 3.
    EXPECT_EQ(DeliverMenuCommand(nullptr, (id - 5012) >> 6, (id - 20) & 63, 0), 1);
    EXPECT_EQ(g_done, (std::vector<std::pair<std::string, int32_t>>{{"Sub", 1}})) << "not the holder's first item";
}

TEST_F(MenuKeys, KeyWordsMatchOnlyTheirExactModifiers)
{
    const int32_t number = edit->MenuNumber();
    struct Case {
        const char* name;
        int32_t key;
        int32_t modifiers;
        int32_t item;  // 0: no match
    };
    // The lookup takes the key and the modifiers apart: the word 0x4500 set on item 4 is found as
    // 0x500 with Ctrl. Item 3's 0x200 is found with or without Shift, while a letter needs Ctrl
    // and no modifier its word lacks. F5 has a display text but no match, under either code.
    const Case cases[] = {
        {"Ctrl+C", 'C', kKeyCtrl, 1},
        {"C alone", 'C', 0, 0},
        {"Ctrl+Shift+C", 'C', kKeyCtrl | kKeyShift, 0},
        {"Ctrl+Alt+C", 'C', kKeyCtrl | kKeyAlt, 0},
        {"Ctrl+Shift+S", 'S', kKeyCtrl | kKeyShift, 2},
        {"Ctrl+S", 'S', kKeyCtrl, 0},
        {"Delete", 0x200, 0, 3},
        {"Shift+Delete", 0x200, kKeyShift, 3},
        {"Ctrl+Enter", 0x500, kKeyCtrl, 4},
        {"Enter", 0x500, 0, 0},
        {"F5 is never found", 0x1500, 0, 0},
        {"F5 by its key code", 116, 0, 0},
        {"a disabled item", 'X', kKeyCtrl, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0 can mean "no match" because real identifiers start above 5012.
        EXPECT_EQ(FindMenuKey(gMenuTable, c.key, c.modifiers), c.item ? MenuCommandId(number, c.item) : 0);
    }
    // A submenu item answers with the submenu's own number.
    EXPECT_EQ(FindMenuKey(gMenuTable, 'D', kKeyCtrl), MenuCommandId(sub->MenuNumber(), 1));
    EXPECT_NE(sub->MenuNumber(), number);
}

TEST_F(MenuKeys, UpdateRunsBeforeTheLookupAndDecides)
{
    EXPECT_NE(FindMenuKey(gMenuTable, 'C', kKeyCtrl), 0);
    edit->greyFirst = 1;
    EXPECT_EQ(FindMenuKey(gMenuTable, 'C', kKeyCtrl), 0);
    // Two lookups have run, and each must have called Update before matching; the second found
    // nothing because its own Update had just disabled Copy.
    EXPECT_GE(edit->updates, 2);
    EXPECT_GE(sub->updates, 2);  // the whole tree is updated
    // The popup follows the change made while built.
    EXPECT_NE(plat::GetMenuState(edit->Handle(), 0, plat::MF_BYPOSITION) & plat::MF_GRAYED, 0u);
}

TEST_F(MenuKeys, ChangesWhileBuiltReachThePopup)
{
    // Changing the text of a built menu must keep the accelerator and the identifier. The plat
    // calls address entries by position from zero, so item 1 is position 0 and item 2 is position
    // 1.
    edit->SetItemText(1, "Duplicate");
    char text[64];
    plat::GetMenuString(edit->Handle(), 0, text, sizeof text, plat::MF_BYPOSITION);
    EXPECT_STREQ(text, "&Duplicate\tCtrl+C");
    EXPECT_EQ(plat::GetMenuItemID(edit->Handle(), 0), static_cast<uint32_t>(MenuCommandId(edit->MenuNumber(), 1)));
    edit->CheckItem(2, 1);
    EXPECT_NE(plat::GetMenuState(edit->Handle(), 1, plat::MF_BYPOSITION) & plat::MF_CHECKED, 0u);
    edit->CheckItem(99, 1);  // no such item: nothing
    // Item 0 does not exist, and the call must not be taken for position 0: the first entry stays
    // enabled.
    edit->EnableItem(0, 0);
    EXPECT_EQ(plat::GetMenuState(edit->Handle(), 0, plat::MF_BYPOSITION) & plat::MF_GRAYED, 0u);
}

TEST(MenuNumbers, ContinuationsNumberAfterTheBaseMenu)
{
    gMenuCounter = 1;
    auto* base = MakeMenu("Base", {"1", "2", "3", "4", "5"});
    auto* more = MakeMenu("More", {"6", "7"});
    base->SetContinuation(more);
    EXPECT_EQ(more->Continues(), base);
    // The base has 5 items, so the continuation's first is 5 + 1 = 6 in the chain. Its identifiers
    // use the base's menu number with these chain positions.
    EXPECT_EQ(more->ItemNumber(1), 6);
    plat::HMENU popup = base->Build(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(more->Handle(), popup);  // one pop-up for the whole chain
    EXPECT_EQ(plat::GetMenuItemCount(popup), 7);
    EXPECT_EQ(plat::GetMenuItemID(popup, 5), static_cast<uint32_t>(MenuCommandId(base->MenuNumber(), 6)));
    EXPECT_EQ(gMenuCounter, 2);  // the continuation took no number of its own
    more->SetItemKey(2, 'M');
    more->Teardown();
    base->Teardown();
    // Building the base builds the whole chain again, including the key set on the continuation in
    // the meantime. That key answers as item 5 + 2 = 7 of the base menu.
    base->Build(0);
    EXPECT_EQ(base->MatchKey('M', kKeyCtrl), MenuCommandId(base->MenuNumber(), 7));
    base->Teardown();
    EXPECT_FALSE(plat::IsMenu(popup));
    more->Destroy();
    EXPECT_EQ(base->Continuation(), nullptr);  // no dangling link
    base->Destroy();
}

TEST(MenuNumbers, ItemsPastThe63rdGetNoIdentifier)
{
    gMenuCounter = 1;
    auto* big = MakeMenu("Big", {});
    // The 64th item is still accepted into the list; what it lacks is an identifier. Six bits hold
    // the item number, so 5012 + 64 + 64 = 5140 would equal 5012 + 64 * 2 + 0.
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_GE(big->Append("item"), 0);
    big->SetItemKey(64, 'B');
    plat::HMENU popup = big->Build(0);
    EXPECT_EQ(plat::GetMenuItemID(popup, 62), static_cast<uint32_t>(MenuCommandId(1, 63)));
    // Item 64 would otherwise read as item 0 of menu 2.
    EXPECT_EQ(plat::GetMenuItemID(popup, 63), 0u);
    // Without an identifier the entry cannot be told apart when chosen, so it is greyed, and its
    // key finds nothing either.
    EXPECT_NE(plat::GetMenuState(popup, 63, plat::MF_BYPOSITION) & plat::MF_GRAYED, 0u);
    EXPECT_EQ(big->MatchKey('B', kKeyCtrl), 0);
    big->Teardown();
    big->Destroy();
}

TEST(MenuItems, InsertAndRemoveCountFromOne)
{
    auto* m = MakeMenu("M", {"a", "c"});
    EXPECT_EQ(m->Insert(2, "b"), 0);
    EXPECT_EQ(m->Insert(4, "d"), 0);  // one past the end appends
    EXPECT_EQ(m->Insert(0, "x"), kArrayOutOfRange);
    // With four items, position 5 would still append; 6 leaves a gap and is refused without
    // changing the list.
    EXPECT_EQ(m->Insert(6, "x"), kArrayOutOfRange);
    std::string order;
    for (int32_t n = 1; n <= m->ItemCount(); ++n)
        order += m->ItemRecord(n)->text;
    EXPECT_EQ(order, "abcd");
    EXPECT_EQ(m->Remove(1), 0);
    EXPECT_EQ(m->Remove(4), kArrayOutOfRange);
    EXPECT_STREQ(m->ItemRecord(1)->text, "b");
    // A submenu goes with its item.
    auto* sub = MakeMenu("Sub", {"s"});
    // From here the item owns sub, so the test does not destroy it.
    m->SetItemSubmenu(1, sub);
    EXPECT_EQ(m->Remove(1), 0);  // destroys sub too (ASan would see a leak or a double free)
    m->Destroy();
}

// ---- Bar lists and the frame's bar --------------------------------------------------------

std::deque<std::function<void()>> g_steps;
// Set when a menu was still open after the last queued step, meaning that the steps did not close
// it as the test expected.
bool g_ranOut = false;

// Runs as the menu loop's idle hook. An open menu keeps control until it closes, so a test queues
// its steps beforehand and one of them runs at each idle. With no steps left the menu is closed by
// force, so that a wrong test fails instead of hanging.
void RunNextStep()
{
    if (g_steps.empty()) {
        g_ranOut = true;
        plat::EndMenu();
        return;
    }
    // The step leaves the queue before it runs, so if it leads back into this hook the next step
    // runs and not the same one again.
    auto step = std::move(g_steps.front());
    g_steps.pop_front();
    step();
}

void Tap(int32_t vk)
{
    plat::test::KeyDown(vk);
    plat::test::KeyUp(vk);
}

void AltTap(int32_t vk)
{
    plat::test::KeyDown(plat::VK_MENU);
    Tap(vk);
    plat::test::KeyUp(plat::VK_MENU);
}

void Click(plat::Point p)
{
    plat::test::MouseMoveTo(p);
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
}

plat::Point Centre(const plat::Rect& r) { return {r.left + r.Width() / 2, r.top + r.Height() / 2}; }

// A null buffer of size 0 asks for the count alone.
int32_t PopupCount() { return plat::test::GetMenuPopupWindows(nullptr, 0); }

// Level 0 is the first open pop-up; the answer is null when fewer are open. It has to be asked
// from within a step, since the windows exist only while the menu is open.
plat::HWND Popup(int32_t level)
{
    plat::HWND popups[4] = {};
    const int32_t n = plat::test::GetMenuPopupWindows(popups, 4);
    return level < n ? popups[level] : nullptr;
}

class FrameMenuTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeMenuTable();
        g_done.clear();
        g_steps.clear();
        g_ranOut = false;
        // The hook is in place before a test can open a menu; without it nothing would drive the
        // menu loop.
        plat::test::SetMenuLoopIdleHook(RunNextStep);
        frame = NewFrame();
        file = MakeMenu("File", {"New", "Open", nullptr, "Close"}, frame);
        file->SetItemKey(1, 'N');
        file->SetOrder(1);
        edit = MakeMenu("Edit", {"Undo", "Copy", "Paste"}, frame);
        edit->SetItemKey(2, 'C');
        edit->SetOrder(2);
        // Edit goes on the list first: the table sorts by order.
        ASSERT_GE(frame->MenuBarList()->Append(edit), 0);
        ASSERT_GE(frame->MenuBarList()->Append(file), 0);
        frame->RebuildMenuBar();
        // Takes care of whatever was posted while the bar was made, so that a test counting
        // rebuild messages starts from 0.
        plat::test::RunUntilIdle();
    }

    void TearDown() override
    {
        // The hook and the steps go first, because the steps capture the test's locals by
        // reference. Then come the menus, the frame and, last, the table they are registered in.
        plat::test::SetMenuLoopIdleHook(nullptr);
        g_steps.clear();
        file->Destroy();
        edit->Destroy();
        FrameTest::TearDown();
        DestroyMenuTable();
    }

    // Asked from the window each time, since a rebuild may put another menu handle on the bar.
    plat::HMENU Bar() const { return plat::GetMenu(frame->FrameWindow()); }

    TestFrame* frame = nullptr;
    RecordingMenu* file = nullptr;
    RecordingMenu* edit = nullptr;
};

TEST_F(FrameMenuTest, TheBarHoldsTheFramesMenusInOrder)
{
    plat::HMENU bar = Bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(plat::GetMenuItemCount(bar), 2);
    char text[32];
    plat::GetMenuString(bar, 0, text, sizeof text, plat::MF_BYPOSITION);
    EXPECT_STREQ(text, "&File");
    plat::GetMenuString(bar, 1, text, sizeof text, plat::MF_BYPOSITION);
    EXPECT_STREQ(text, "&Edit");
    EXPECT_EQ(plat::GetSubMenu(bar, 0), file->Handle());
    EXPECT_EQ(gMenuTable->CurrentFrame(), frame);
    EXPECT_EQ(file->MenuNumber(), 1);
    EXPECT_EQ(edit->MenuNumber(), 2);
    // Rebuilding gives the same numbers again.
    frame->RebuildMenuBar();
    EXPECT_EQ(file->MenuNumber(), 1);
    EXPECT_EQ(edit->MenuNumber(), 2);
    EXPECT_EQ(gMenuTable->Count(), 2);
}

// The bar gathers the frame's menus, then those of the active window's panes; another
// window's pane adds nothing while it is not active.
TEST_F(FrameMenuTest, TheActiveWindowsPanesAddTheirMenus)
{
    frame_testing::FakePane& viewPane = frame_testing::NewFakePane(1, 0);
    frame_testing::FakePane& otherPane = frame_testing::NewFakePane(2, 0);
    RecordingMenu* view = MakeMenu("View", {"Top", "Front"}, frame);
    view->SetOrder(3);
    RecordingMenu* other = MakeMenu("Other", {"Nothing"}, frame);
    other->SetOrder(4);
    ASSERT_NE(viewPane.GetMenuBarList(), nullptr);
    ASSERT_GE(viewPane.GetMenuBarList()->Append(view), 0);
    ASSERT_GE(otherPane.GetMenuBarList()->Append(other), 0);
    NewChild(frame, &otherPane, "Other");
    // Created last, so this child is the active one, and its pane's menus are those that join the
    // bar.
    V_Window* plan = NewChild(frame, &viewPane, "Plan");
    ASSERT_EQ(GetActiveChildWindow(frame), plan);
    frame->RebuildMenuBar();
    std::vector<std::string> titles;
    for (int32_t i = 0; i < plat::GetMenuItemCount(Bar()); ++i) {
        char text[32] = {};
        plat::GetMenuString(Bar(), static_cast<uint32_t>(i), text, sizeof text, plat::MF_BYPOSITION);
        titles.emplace_back(text);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View"}));
    EXPECT_GE(gMenuTable->FindItem(view), 0);
    EXPECT_LT(gMenuTable->FindItem(other), 0);
    // Bar lists do not own their menus, so the test destroys both.
    view->Destroy();
    other->Destroy();
}

TEST_F(FrameMenuTest, MnemonicNavigationAndACommandReachingDoCommand)
{
    // The key is queued here, but the menu opens inside RunUntilIdle, after the step below has
    // been added. The step goes from Undo down to Copy and Paste, then up to Copy, which is item
    // 2.
    AltTap('E');  // Edit opens on Undo
    g_steps.push_back([&] {
        ASSERT_EQ(PopupCount(), 1);
        EXPECT_GE(edit->updates, 1);  // WM_INITMENU updated the menus before it opened
        Tap(plat::VK_DOWN);
        Tap(plat::VK_DOWN);
        Tap(plat::VK_UP);
        Tap(plat::VK_RETURN);
    });
    plat::test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    EXPECT_EQ(g_done, (std::vector<std::pair<std::string, int32_t>>{{"Edit", 2}}));
    EXPECT_EQ(PopupCount(), 0);
}

TEST_F(FrameMenuTest, EscapeClosesWithoutACommand)
{
    AltTap('F');
    g_steps.push_back([&] {
        ASSERT_EQ(PopupCount(), 1);
        Tap(plat::VK_ESCAPE);
    });
    // The first Escape closes the pop-up but leaves the bar in menu mode; the second ends that
    // too. If it did not, the hook would find no step and set g_ranOut.
    g_steps.push_back([&] {
        EXPECT_EQ(PopupCount(), 0);
        Tap(plat::VK_ESCAPE);
    });
    plat::test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(plat::GetMenuState(Bar(), 0, plat::MF_BYPOSITION) & plat::MF_HILITE, 0u);
}

TEST_F(FrameMenuTest, MouseOnTheBarAndTheSkippedSeparator)
{
    Click(Centre(plat::test::GetMenuBarItemRect(frame->FrameWindow(), 0)));
    g_steps.push_back([&] {
        Tap(plat::VK_UP);  // from nothing selected to the last item, Close
        Tap(plat::VK_UP);  // over the separator to Open
        Tap(plat::VK_RETURN);
    });
    plat::test::RunUntilIdle();
    EXPECT_FALSE(g_ranOut);
    EXPECT_EQ(g_done, (std::vector<std::pair<std::string, int32_t>>{{"File", 2}}));
    g_done.clear();
    Click(Centre(plat::test::GetMenuBarItemRect(frame->FrameWindow(), 1)));
    // The pop-up's rectangle is looked up inside the step because the window does not exist
    // earlier. Position 2 from zero is Paste, item 3.
    g_steps.push_back([&] { Click(Centre(plat::test::GetMenuPopupItemRect(Popup(0), 2))); });
    plat::test::RunUntilIdle();
    EXPECT_EQ(g_done, (std::vector<std::pair<std::string, int32_t>>{{"Edit", 3}}));
}

TEST_F(FrameMenuTest, AcceleratorsThroughTheMessageLoop)
{
    plat::MSG m{};
    m.hwnd = frame->FrameWindow();
    m.message = plat::WM_KEYDOWN;
    m.wParam = 'C';
    // The message carries just the letter; Ctrl is read from the key state, so it must be down
    // when the message is translated.
    plat::test::KeyDown(plat::VK_CONTROL);
    plat::test::RunUntilIdle();  // the key state follows the messages taken
    EXPECT_EQ(TranslateAppAccelerator(frame->FrameWindow(), &m), 1);
    plat::test::KeyUp(plat::VK_CONTROL);
    plat::test::RunUntilIdle();
    EXPECT_EQ(g_done, (std::vector<std::pair<std::string, int32_t>>{{"Edit", 2}}));
    EXPECT_EQ(plat::GetMenuState(Bar(), 1, plat::MF_BYPOSITION) & plat::MF_HILITE, 0u);
}

TEST_F(FrameMenuTest, BarListChangesPostTheRebuildOnlyWhenShown)
{
    // Counts the rebuild requests and takes them off the queue, so each call counts from the one
    // before. The rebuild itself never runs here, which is why a menu taken off the list still
    // counts as shown later on.
    auto pendingRebuilds = [&] {
        int32_t n = 0;
        plat::MSG m;
        while (plat::PeekMessage(&m, frame->FrameWindow(), kAppNotification, kAppNotification, plat::PM_REMOVE))
            if (m.lParam == kNotifyRebuildMenuBar)
                ++n;
        return n;
    };
    EXPECT_EQ(pendingRebuilds(), 0);
    V_MenuBarList* hidden = MakeMenuBarList();
    auto* extra = MakeMenu("Extra", {"x"});
    ASSERT_GE(hidden->Append(extra), 0);
    hidden->RemoveMenu(extra);
    EXPECT_EQ(pendingRebuilds(), 0);  // a list not on the bar posts nothing
    hidden->RemoveMenu(file);         // not on it either
    EXPECT_EQ(pendingRebuilds(), 0);
    EXPECT_EQ(frame->MenuBarList()->IsShowing(), 1);
    frame->MenuBarList()->RemoveMenu(file);
    EXPECT_EQ(pendingRebuilds(), 1);  // once
    EXPECT_EQ(file->BarList(), nullptr);
    // Moving a menu onto another list takes it off the first.
    ASSERT_GE(frame->MenuBarList()->Append(file), 0);
    EXPECT_EQ(pendingRebuilds(), 1);
    ASSERT_GE(hidden->Append(file), 0);
    EXPECT_EQ(frame->MenuBarList()->FindItem(file), kArrayNotFound);
    EXPECT_EQ(file->BarList(), hidden);
    EXPECT_EQ(pendingRebuilds(), 2);  // the list it left and the list it joined (file is still shown)
    // Refused because edit is not on this list. The next call succeeds and moves both links: extra
    // gains the list and file loses it.
    EXPECT_EQ(hidden->Replace(edit, extra), kArrayOutOfRange);
    EXPECT_EQ(hidden->Replace(file, extra), 0);
    EXPECT_EQ(extra->BarList(), hidden);
    EXPECT_EQ(file->BarList(), nullptr);
    // Destroying the list releases its menus without destroying them, so extra is still valid
    // afterwards and needs its own Destroy.
    hidden->Destroy();
    EXPECT_EQ(extra->BarList(), nullptr);
    extra->Destroy();
}

TEST_F(FrameMenuTest, DestroyingAShownMenuLeavesTheTable)
{
    auto* extra = MakeMenu("Extra", {"x"}, frame);
    extra->SetOrder(3);
    ASSERT_GE(frame->MenuBarList()->Append(extra), 0);
    frame->RebuildMenuBar();
    ASSERT_EQ(gMenuTable->Count(), 3);
    extra->Destroy();
    // The table drops the menu at once, so a key lookup cannot reach a destroyed menu; the bar
    // itself follows with the posted rebuild.
    EXPECT_EQ(gMenuTable->Count(), 2);
    plat::test::RunUntilIdle();  // the posted rebuild
    EXPECT_EQ(plat::GetMenuItemCount(Bar()), 2);
    EXPECT_EQ(FindMenuKey(gMenuTable, 'C', kKeyCtrl), MenuCommandId(edit->MenuNumber(), 2));
}

TEST_F(FrameMenuTest, CommandsDeliveredThroughTheChain)
{
    auto* more = MakeMenu("More", {"m1", "m2"});
    file->SetContinuation(more);
    frame->RebuildMenuBar();
    const int32_t number = file->MenuNumber();
    // File has 4 items counting its separator, so chain item 5 is m1 and 6 is m2. The continuation
    // receives the command with its own numbering, as item 2.
    plat::SendMessage(frame->FrameWindow(), plat::WM_COMMAND, plat::MAKEWPARAM(MenuCommandId(number, 6), 0), 0);
    EXPECT_EQ(g_done, (std::vector<std::pair<std::string, int32_t>>{{"More", 2}}));
    g_done.clear();
    // This marker takes the place of a real continuation: an item past File's own 4 counts as
    // handled, but reaches none of the recording menus.
    file->SetContinuation(kMenuContinuesUnhandled);
    frame->RebuildMenuBar();
    EXPECT_EQ(DeliverMenuCommand(frame, file->MenuNumber(), 5, 0), 1);  // to DefaultCommand
    EXPECT_TRUE(g_done.empty());
    EXPECT_EQ(DeliverMenuCommand(frame, 40, 1, 0), 0);  // no menu has that number
    // The marker is cleared before TearDown destroys File. The menu more has not been linked since
    // the marker replaced it, so it is destroyed on its own.
    file->SetContinuation(nullptr);
    more->Destroy();
}

TEST_F(FrameMenuTest, TheWindowMenuListsTheWindowsAndBringsOneForward)
{
    V_Window* plan = NewChild(frame, nullptr, "Plan");
    V_Window* walk = NewChild(frame, nullptr, "Walk");
    V_Window* elevation = NewChild(frame, nullptr, "Elevation");
    ASSERT_NE(plan, nullptr);
    frame->RebuildMenuBar();
    plat::HMENU bar = Bar();
    ASSERT_EQ(plat::GetMenuItemCount(bar), 3);
    char text[32];
    plat::GetMenuString(bar, 1, text, sizeof text, plat::MF_BYPOSITION);
    EXPECT_STREQ(text, "&Window");  // before the last menu
    auto* windowMenu = static_cast<V_WindowListMenu*>(frame->windowMenu);
    ASSERT_NE(windowMenu, nullptr);
    // Oldest first; with more than two the first is left out.
    ASSERT_EQ(windowMenu->ItemCount(), 2);
    EXPECT_STREQ(windowMenu->ItemRecord(1)->text, "Walk");
    EXPECT_STREQ(windowMenu->ItemRecord(2)->text, "Elevation");
    EXPECT_EQ(GetActiveChildWindow(frame), elevation);
    // Item 1 is Walk, since Plan is left out of the list. The window menu handles the command
    // itself, so nothing reaches g_done.
    plat::SendMessage(frame->FrameWindow(), plat::WM_COMMAND,
                      plat::MAKEWPARAM(MenuCommandId(windowMenu->MenuNumber(), 1), 0), 0);
    plat::test::RunUntilIdle();
    EXPECT_EQ(GetActiveChildWindow(frame), walk);
    EXPECT_TRUE(g_done.empty());
}

TEST_F(FrameMenuTest, TrackAtAnswersTheItemWithoutTheFrameSeeingIt)
{
    plat::WNDCLASS wc;
    wc.lpfnWndProc = plat::DefWindowProc;
    wc.lpszClassName = "TestPaneWindow";
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    static plat::HWND paneWindow = nullptr;
    paneWindow = plat::CreateWindowEx(0, "TestPaneWindow", "", plat::WS_CHILD | plat::WS_VISIBLE, 10, 10, 200, 100,
                                      frame->MdiClientWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(paneWindow, nullptr);
    frame_testing::FakePane& pane = frame_testing::NewFakePane(1, 0);
    pane.hwnd = paneWindow;  // not placed: only its window is asked for
    auto* context = NewObject<V_PopupMenu>();
    ASSERT_EQ(context->InitMenu("Context", nullptr), 0);
    ASSERT_GE(context->Append("Rename"), 0);
    ASSERT_GE(context->Append("Delete"), 0);
    // Queued before TrackAt, which does not return until the menu has closed. The step checks that
    // the pane's client point (30, 40) is the pop-up's top left corner, then picks Delete, item 2,
    // by its first letter.
    g_steps.push_back([&] {
        ASSERT_EQ(PopupCount(), 1);
        plat::Rect r;
        plat::GetWindowRect(Popup(0), &r);
        plat::Point expected{30, 40};
        plat::ClientToScreen(paneWindow, &expected);
        EXPECT_EQ(r.left, expected.x);
        EXPECT_EQ(r.top, expected.y);
        Tap('D');
    });
    EXPECT_EQ(context->TrackAt(&pane, 30, 40), 2);
    EXPECT_FALSE(g_ranOut);
    EXPECT_EQ(context->IsBuilt(), 0);
    plat::MSG m;
    // After tracking, the pane's window has a button release waiting at the point where the menu
    // was opened.
    EXPECT_TRUE(plat::PeekMessage(&m, paneWindow, plat::WM_LBUTTONUP, plat::WM_LBUTTONUP, plat::PM_REMOVE));
    EXPECT_EQ(m.lParam, plat::MAKELPARAM(30, 40));
    // Gives a command posted to the frame the chance to arrive, so that the empty g_done below
    // means something.
    plat::test::RunUntilIdle();
    EXPECT_TRUE(g_done.empty());  // the frame did not deliver the choice
    g_steps.push_back([&] { Tap(plat::VK_ESCAPE); });
    // Items count from one, so 0 is free to mean that the menu was closed without a choice.
    EXPECT_EQ(context->TrackAt(&pane, 30, 40), 0);
    context->Delete();
    // The handle was set by hand and not by placing the pane, so it is taken back before the
    // fixture tears down.
    pane.hwnd = nullptr;
}

}  // namespace
