// Button groups without a window: layout of grids and stretched rows, hit tests, the
// radio, mode and toggle clicks, DoSelect and alternatives; the cells' 3-D and
// black-and-white drawing on an offscreen.
#include "framework/button_group.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/app_palette.h"
#include "framework/drawing_layer.h"
#include "framework/list_item.h"
#include "framework/offscreen.h"
#include "framework/popup.h"
#include "plat/backend.h"

namespace {

// What one call of the button hook carried, apart from the owner, which the hook checks itself.
// Kind is 1 for a single click and 2 for a double click.
struct Report {
    int32_t icon, flags, kind;
};
std::vector<Report> g_buttons;
// Notifications go here and button reports to g_buttons, so a test can tell which of the two ways
// a group answered a click.
std::vector<std::tuple<void*, int32_t, int32_t>> g_notes;  // sender, value, code

// An address with no controller behind it. It serves for comparing alone; nothing in these tests
// may read through it.
auto* const kOwner = reinterpret_cast<V_Controller*>(0x1234);

class ButtonGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorders are globals because the hooks below capture nothing, so what an earlier
        // test left in them has to go first.
        g_buttons.clear();
        g_notes.clear();
        gControllerDoButtonHook = [](V_Controller* owner, int32_t icon, int32_t flags, int32_t kind) {
            EXPECT_EQ(owner, kOwner);
            g_buttons.push_back({icon, flags, kind});
        };
        gControllerNotifyHook = [](V_Controller*, void* sender, int32_t value, int32_t code, int32_t) {
            g_notes.emplace_back(sender, value, code);
        };
    }
    void TearDown() override
    {
        // The hooks are global too. Left set, they would go on recording, and checking for kOwner,
        // when other tests click a button.
        gControllerDoButtonHook = nullptr;
        gControllerNotifyHook = nullptr;
        // A press tracked onto a button with alternatives starts this timer, which would otherwise
        // run on into the next test.
        ClearAlternativesHoldTimer();
    }

    // The caller owns the group and must end it with Destroy, unless a pane has taken it over.
    template <class G>
    static G* Make(int32_t columns)
    {
        auto* g = NewObject<G>();
        EXPECT_EQ(g->Init(columns), 0);
        return g;
    }
    // All states in index order, so one comparison also catches a neighbour that changed when it
    // should not have.
    static std::vector<int32_t> States(const V_ButtonGroup& g)
    {
        std::vector<int32_t> s;
        for (int32_t i = 0; i < g.Count(); ++i)
            s.push_back(g.ButtonState(i));
        return s;
    }
};

TEST_F(ButtonGroups, GridRowsAndBoundsFollowTheActiveState)
{
    // A cell is 25 wide and 23 high in an active group, 18 high in an inactive one: 7 buttons in 3
    // columns take 3 rows, so 3 * 23 = 69 or 3 * 18 = 54. A row that isn't full counts its
    // buttons, not its columns: 1 button in 5 columns is 25 wide. No buttons give no rows and an
    // empty rectangle.
    struct Case {
        int32_t active, buttons, columns, rows, width, height;
    } cases[] = {
        {1, 7, 3, 3, 75, 69}, {0, 7, 3, 3, 75, 54}, {1, 6, 3, 2, 75, 46}, {1, 1, 5, 1, 25, 23}, {1, 0, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " active " << c.active);
        V_ButtonGroup* g = Make<V_ButtonGroup>(c.columns);
        for (int32_t i = 0; i < c.buttons; ++i)
            EXPECT_EQ(g->AddButton(40 + i), i);
        g->SetActive(c.active);
        // Starts as a rectangle that fits no case, so the result shows that Layout replaces it and
        // takes nothing from it.
        plat::Rect r{5, 5, 6, 6};
        g->Layout(r, nullptr);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(r, (plat::Rect{0, 0, c.width, c.height}));
        g->Destroy();
    }
}

// The offset moves the cells but not the rectangle handed back. Button 4 is at column 1, row 1, so
// its left is 25 + 3 = 28 and its top 23 + 3 = 26; button 6 at row 2 has its top at 46 + 3 = 49.
TEST_F(ButtonGroups, GridCellsSitByColumnAndRowAndMoveByTheOffset)
{
    V_ButtonGroup* g = Make<V_ButtonGroup>(3);
    for (int32_t i = 0; i < 7; ++i)
        (void)g->AddButton(40 + i);
    plat::Rect r{};
    const plat::Point offset{3, 3};
    g->Layout(r, &offset);
    EXPECT_EQ(r, (plat::Rect{0, 0, 75, 69}));  // before the offset
    plat::Rect b{};
    g->ButtonBounds(4, b);  // column 1, row 1
    EXPECT_EQ(b, (plat::Rect{28, 26, 53, 49}));
    g->ButtonBounds(6, b);  // column 0, row 2
    EXPECT_EQ(b, (plat::Rect{3, 49, 28, 72}));
    g->Destroy();
}

TEST_F(ButtonGroups, StretchedRowsShareTheWidthAndBreakOnRowBreakCells)
{
    // The cells of a row share 103 pixels in whole numbers. Four get 103 / 4 = 25 and the 3 left
    // over go to the last, 75 to 103, or to a filler if the row has one, 25 to 53. A row break
    // cell ends its row and takes a full-width strip 4 high, so the next row starts at 23 + 4 =
    // 27.
    struct Case {
        const char* name;
        std::vector<int32_t> icons;
        int32_t perRow;
        std::vector<plat::Rect> cells;
        int32_t bottom;
    } cases[] = {
        {"remainder to the last", {40, 41, 42, 43}, 4,
         {{0, 0, 25, 23}, {25, 0, 50, 23}, {50, 0, 75, 23}, {75, 0, 103, 23}}, 23},
        {"remainder to the filler", {40, kIconFiller, 42, 43}, 4,
         {{0, 0, 25, 23}, {25, 0, 53, 23}, {53, 0, 78, 23}, {78, 0, 103, 23}}, 23},
        {"row break", {40, 41, kIconRowBreak, 42}, 4,
         {{0, 0, 51, 23}, {51, 0, 103, 23}, {0, 23, 103, 27}, {0, 27, 103, 50}}, 50},
        {"at most n per row", {40, 41, 42}, 2, {{0, 0, 51, 23}, {51, 0, 103, 23}, {0, 23, 103, 46}}, 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative column count asks for stretched rows, its size being the most cells a row may
        // hold.
        V_ButtonGroup* g = Make<V_ButtonGroup>(-c.perRow);
        for (int32_t icon : c.icons)
            (void)g->AddButton(icon);
        // Stretched rows are laid out only for a group that sits in a pane, so one is made for it
        // here.
        auto* pane = NewObject<V_PopupPane>();
        pane->Init(0);
        pane->SetButtonGroup(g);
        // Here the rectangle is input as well: its width is what the cells share, while the bottom
        // of 500 is replaced by the bottom of the last row.
        plat::Rect r{0, 0, 103, 500};
        g->Layout(r, nullptr);
        EXPECT_EQ(r, (plat::Rect{0, 0, 103, c.bottom}));
        for (size_t i = 0; i < c.cells.size(); ++i) {
            plat::Rect b{};
            g->ButtonBounds(static_cast<int32_t>(i), b);
            EXPECT_EQ(b, c.cells[i]) << "cell " << i;
        }
        pane->Destroy();  // and the group with it
    }
}

// Layout then returns early in effect: the rectangle comes back as it went in, and the cell has
// empty bounds. The odd start value of b shows that ButtonBounds wrote the empty rectangle.
TEST_F(ButtonGroups, StretchedRowsWithoutAPaneAreNotLaidOut)
{
    V_ButtonGroup* g = Make<V_ButtonGroup>(-4);
    (void)g->AddButton(40);
    plat::Rect r{0, 0, 103, 50};
    g->Layout(r, nullptr);
    EXPECT_EQ(r, (plat::Rect{0, 0, 103, 50}));
    plat::Rect b{1, 1, 1, 1};
    g->ButtonBounds(0, b);
    EXPECT_EQ(b, (plat::Rect{}));
    g->Destroy();
}

// Cell 0 spans 0 to 25 and 0 to 23, and unlike a painted rectangle it answers on 25 and 23 too.
// Its right edge is also the left edge of the plain cell 1, and the answer there is still 0. The
// third cell reaches to 75, so 76 misses.
TEST_F(ButtonGroups, HitTestIsInclusiveAndSkipsCellsWithoutCharacter)
{
    V_ButtonGroup* g = Make<V_ButtonGroup>(3);
    for (int32_t icon : {40, kIconPlain, 41})
        (void)g->AddButton(icon);
    plat::Rect r{};
    g->Layout(r, nullptr);
    struct Case {
        int32_t x, y, hit;
    } cases[] = {
        {0, 0, 0},    {24, 22, 0},  {25, 23, 0},  // right and bottom edges belong to the cell
        {30, 10, -1},                             // a plain cell answers no button
        {60, 10, 2},  {75, 23, 2},  {76, 10, -1}, {10, 24, -1}, {-1, 5, -1}, {5, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    g->Destroy();
}

// The buttons after a removed one move down, so 41 answers at index 0 afterwards and indexes kept
// from before are stale. A bad index gives an error code and leaves the group as it was.
TEST_F(ButtonGroups, RemovingAButtonFreesItsCellAndRefusesBadIndexes)
{
    V_ButtonGroup* g = Make<V_ButtonGroup>(3);
    (void)g->AddButton(40);
    (void)g->AddButton(41);
    EXPECT_EQ(g->Remove(0), 0);  // the leak checker sees the cell go
    EXPECT_EQ(g->Count(), 1);
    EXPECT_EQ(g->ButtonIcon(0), 41);
    EXPECT_EQ(g->Remove(5), kArrayOutOfRange);
    EXPECT_EQ(g->Count(), 1);
    g->Destroy();
}

// The icons run 39, 38, 37, 36, 35, so pressing index 3 reports 36. Populate chooses the five
// columns, whatever Init was given.
TEST_F(ButtonGroups, RadioClickReportsTheIconAndPressesOnlyTheClickedButton)
{
    auto* g = NewObject<V_EditShapeGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    g->SetOwner(kOwner);
    EXPECT_EQ(g->columns, 5);
    EXPECT_EQ(States(*g), (std::vector<int32_t>{1, 0, 0, 0, 0}));

    g->PressButton(3, 0, 8);
    EXPECT_EQ(States(*g), (std::vector<int32_t>{0, 0, 0, 1, 0}));
    // The double click is reported again, as kind 2, though no state changes.
    g->PressButton(3, kMouseDoubleClick, 8);  // a second press keeps it down
    EXPECT_EQ(States(*g), (std::vector<int32_t>{0, 0, 0, 1, 0}));
    ASSERT_EQ(g_buttons.size(), 2u);
    EXPECT_EQ(g_buttons[0].icon, 36);
    EXPECT_EQ(g_buttons[0].kind, 1);
    EXPECT_EQ(g_buttons[1].kind, 2);
    EXPECT_EQ(g->PressedIcon(0), 36);
    EXPECT_EQ(g->PressedIcon(4), 0);
    g->Destroy();
}

// Populate makes three buttons, which form one radio set; those added after them, at 3 and 4, form
// a second. Pressing 1 lets go of 0 but not of 4, and pressing 3 lets go of 4 but not of 1.
TEST_F(ButtonGroups, ModeClickLeavesTheOtherSetAlone)
{
    auto* g = NewObject<V_ModeGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    (void)g->AddButton(50);
    (void)g->AddButton(51);
    g->SetOwner(kOwner);
    // One button down in each set before the clicks, so that a click reaching into the other set
    // would show.
    g->SetButtonState(0, 1);
    g->SetButtonState(4, 1);

    g->PressButton(1, 0, 8);
    EXPECT_EQ(States(*g), (std::vector<int32_t>{0, 1, 0, 0, 1}));
    g->PressButton(3, 0, 8);
    EXPECT_EQ(States(*g), (std::vector<int32_t>{0, 1, 0, 1, 0}));
    ASSERT_EQ(g_buttons.size(), 2u);
    EXPECT_EQ(g_buttons[0].icon, 95);
    EXPECT_EQ(g_buttons[1].icon, 50);
    g->Destroy();
}

// The flags are the sum of the buttons that are down: index 0 counts 4, index 1 counts 2 and index
// 2 counts 1. From 7, pressing 0 leaves 3 and pressing 2 leaves 2. Pressing 1 would leave 0, so it
// is refused and the flags stay 2, but the owner is still notified.
TEST_F(ButtonGroups, ToggleGroupNeverLetsTheLastToggleGoAndAlwaysNotifies)
{
    auto* g = NewObject<V_ToggleGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    g->SetOwner(kOwner);
    EXPECT_EQ(g->GetFlags(), 7);

    struct Step {
        int32_t press, flags;
    } steps[] = {{0, 3}, {2, 2}, {1, 2} /* the only one left stays on */, {0, 6}, {0, 2}};
    for (const Step& s : steps) {
        g_notes.clear();
        g->PressButton(s.press, 0, 8);
        EXPECT_EQ(g->GetFlags(), s.flags) << "press " << s.press;
        ASSERT_EQ(g_notes.size(), 1u);
        EXPECT_EQ(std::get<0>(g_notes[0]), g);
        EXPECT_EQ(std::get<1>(g_notes[0]), kToggleNotifyValue);
        EXPECT_EQ(std::get<2>(g_notes[0]), kToggleNotifyCode);
    }
    // Toggles answer through the notify hook alone and send no button report.
    EXPECT_TRUE(g_buttons.empty());
    g->Destroy();
}

// Action 1 selects the given button. Action 2 does so too unless that button is already down, and
// then goes back to previousIndex. So from 2 the first call selects 0 and remembers 2, and the
// same call again returns to 2.
TEST_F(ButtonGroups, DoSelectTwiceWithActionTwoReturnsToTheFirstSelection)
{
    auto* g = NewObject<V_EditShapeGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    g->SetOwner(kOwner);

    g->DoSelect(2, 1);
    EXPECT_EQ(g->FirstDown(), 2);
    EXPECT_EQ(g->previousIndex, 0);
    g->DoSelect(0, 2);
    EXPECT_EQ(g->FirstDown(), 0);
    g->DoSelect(0, 2);
    EXPECT_EQ(g->FirstDown(), 2);
    ASSERT_EQ(g_buttons.size(), 3u);
    EXPECT_EQ(g_buttons[0].icon, 37);
    EXPECT_EQ(g_buttons[1].icon, 39);
    EXPECT_EQ(g_buttons[2].icon, 37);
    // A selection made by DoSelect reaches the owner looking like a plain single click.
    for (const Report& r : g_buttons) {
        EXPECT_EQ(r.flags, 0);
        EXPECT_EQ(r.kind, 1);
    }
    g->Destroy();
}

// A button with alternatives shows the icon and help of one button from another group. Which one
// is chosen when the alternatives are set, so the test sets them again after changing the states.
TEST_F(ButtonGroups, AlternativesShowTheLastDownOneAndCycleWithWrapping)
{
    auto* alts = NewObject<V_RadioGroup>();
    ASSERT_EQ(alts->Init(3), 0);
    for (int32_t icon : {60, 61, 62})
        (void)alts->AddButton(icon);
    alts->SetButtonHelp(2, "third");

    auto* g = NewObject<V_EditViewGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    g->SetButtonAlternatives(1, alts);
    EXPECT_EQ(g->ButtonIcon(1), 60);  // none down: the first

    alts->SetButtonState(0, 1);
    alts->SetButtonState(2, 1);
    g->SetButtonAlternatives(1, alts);
    EXPECT_EQ(g->ButtonIcon(1), 62);  // the last that is down
    EXPECT_STREQ(g->ButtonHelp(1), "third");

    g->SetOwner(kOwner);
    EXPECT_EQ(alts->owner, kOwner);  // handed down to the alternatives

    // Action 3 on the pressed button with alternatives cycles them.
    g->DoSelect(1, 1);
    // Drops the report of selecting button 1, so that the count below covers the cycling alone.
    g_buttons.clear();
    // Leaves alternative 2 as the one down, so the next step must wrap: 2 + 1 is past the last of
    // three and gives 0. The 0 passed to DoSelect does not matter here, since action 3 works on
    // the button that is down.
    alts->SetButtonState(0, 0);
    g->DoSelect(0, 3);
    EXPECT_EQ(g->ButtonIcon(1), 60);  // wrapped from 2 to 0
    EXPECT_EQ(alts->FirstDown(), 0);
    ASSERT_EQ(g_buttons.size(), 1u);
    // The report carries the icon of the alternative now shown, not the 57 the button was
    // populated with.
    EXPECT_EQ(g_buttons[0].icon, 60);
    g->DoSelect(0, 3);
    EXPECT_EQ(g->ButtonIcon(1), 61);
    EXPECT_EQ(alts->FirstDown(), 1);
    EXPECT_EQ(alts->ButtonState(0), 0);

    g->Destroy();
    alts->Destroy();  // the creator's, not the button's
}

// TrackPress takes the button now under the mouse, then the one before it, with -1 for none, and
// writes the new index to pressed. It lets the old button go, presses the new one and leaves the
// hold timer running only if the new one has alternatives.
TEST_F(ButtonGroups, TrackingOntoAnotherButtonPressesItAndRestartsTheHoldTimer)
{
    auto* alts = NewObject<V_ButtonGroup>();
    ASSERT_EQ(alts->Init(2), 0);
    (void)alts->AddButton(60);
    V_ButtonGroup* g = Make<V_ButtonGroup>(3);
    for (int32_t icon : {40, 41, 42})
        (void)g->AddButton(icon);
    g->SetButtonAlternatives(1, alts);
    int32_t pressed = 0;
    g->PressButton(0, kMouseHeld, 8);
    EXPECT_FALSE(IsAlternativesHoldTimerRunning());
    g->TrackPress(1, 0, pressed, kMouseHeld, 8);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(States(*g), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_TRUE(IsAlternativesHoldTimerRunning());  // over a button with alternatives
    g->TrackPress(2, 1, pressed, kMouseHeld, 8);
    EXPECT_FALSE(IsAlternativesHoldTimerRunning());
    EXPECT_EQ(States(*g), (std::vector<int32_t>{0, 0, 1}));
    g->TrackPress(-1, 2, pressed, kMouseHeld, 8);  // off the buttons: the last is let go
    EXPECT_EQ(States(*g), (std::vector<int32_t>{0, 0, 0}));
    g->Destroy();
    alts->Destroy();
}

// Init passes 7 columns to each group. The radio group's Populate adds no buttons and keeps the 7;
// the others put in their own count, icons and first states.
TEST_F(ButtonGroups, PopulatingSetsColumnsIconsAndTheFirstState)
{
    struct Case {
        const char* name;
        V_RadioGroup* group;
        int32_t columns;
        std::vector<int32_t> icons, states;
    } cases[] = {
        {"radio", NewObject<V_RadioGroup>(), 7, {}, {}},
        {"edit shape", NewObject<V_EditShapeGroup>(), 5, {39, 38, 37, 36, 35}, {1, 0, 0, 0, 0}},
        {"edit view", NewObject<V_EditViewGroup>(), 2, {138, 57}, {1, 0}},
        {"edit mode", NewObject<V_EditModeGroup>(), 2, {101, 85}, {1, 0}},
        {"toggle", NewObject<V_ToggleGroup>(), 3, {70, 68, 69}, {1, 1, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.group->Init(7), 0);  // the radio group keeps the columns it was made with
        c.group->owner = kOwner;
        // Values that Populate has to clear, together with the owner above. Since it clears the
        // owner, SetOwner must come after Populate, as in the other tests here.
        c.group->previousIndex = c.group->defaultIndex = 3;
        c.group->Populate();
        EXPECT_EQ(c.group->columns, c.columns);
        std::vector<int32_t> icons;
        for (int32_t i = 0; i < c.group->Count(); ++i)
            icons.push_back(c.group->ButtonIcon(i));
        EXPECT_EQ(icons, c.icons);
        EXPECT_EQ(States(*c.group), c.states);
        EXPECT_EQ(c.group->owner, nullptr);
        EXPECT_EQ(c.group->previousIndex, 0);
        EXPECT_EQ(c.group->defaultIndex, 0);
        c.group->Destroy();
    }
}

// The icon, not the index, decides whether a press counts as a toggle. A press on any other icon
// flips the button's state but leaves the flags and the owner alone.
TEST_F(ButtonGroups, ToggleGroupTakesOnlyItsThreeIcons)
{
    auto* g = NewObject<V_ToggleGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    g->SetOwner(kOwner);
    (void)g->AddButton(71);
    g->SetButtonState(3, kButtonDown);
    g->PressButton(3, 0, 8);  // flips, but means nothing to the toggles
    EXPECT_EQ(States(*g), (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(g->GetFlags(), 7);
    EXPECT_TRUE(g_notes.empty());

    g->SetButtonIcon(0, 67);  // one of the three given another icon is ignored too
    g->PressButton(0, 0, 8);
    EXPECT_EQ(g->GetFlags(), 7);
    EXPECT_TRUE(g_notes.empty());
    // The ignored press had already let button 0 up, which the flags did not show. This press lets
    // button 1 up and recomputes all three: 7 - 4 - 2 = 1.
    g->PressButton(1, 0, 8);  // a toggle reads all three states as they are
    EXPECT_EQ(g->GetFlags(), 1);
    EXPECT_EQ(g_notes.size(), 1u);
    g->Destroy();
}

// With no alternatives to cycle, action 3 swaps the button that is down with previousIndex: 3 to
// 0, then 0 back to 3. The second call passes 0 as well and still lands on 3, so the index is not
// used.
TEST_F(ButtonGroups, DoSelectActionThreeWithoutAlternativesReturnsToThePreviousButton)
{
    auto* g = NewObject<V_EditShapeGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    g->SetOwner(kOwner);
    g->DoSelect(3, 1);
    g->DoSelect(0, 3);
    EXPECT_EQ(g->FirstDown(), 0);
    EXPECT_EQ(g->previousIndex, 3);
    g->DoSelect(0, 3);
    EXPECT_EQ(g->FirstDown(), 3);
    ASSERT_EQ(g_buttons.size(), 3u);
    EXPECT_EQ(g_buttons[1].icon, 39);
    EXPECT_EQ(g_buttons[2].icon, 36);
    g->Destroy();
}

// ---- Drawing -------------------------------------------------------------------------------

class ButtonCellDrawing : public ::testing::Test {
protected:
    // The painting calls name no target, so BeginDraw has to come before them and before the font
    // is selected. The one-button group exists to be hung on cells as their alternatives.
    void SetUp() override
    {
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        o.screenSize = {640, 480};
        ASSERT_TRUE(plat::Startup(o));
        off = NewObject<V_Offscreen>();
        ASSERT_EQ(off->Create(plat::Rect{0, 0, 160, 80}, -1, &kCanvas), 0);
        off->BeginDraw();
        (void)SelectFont(kFaceButtons, 16, 0);  // the glyphs drawn matter less than their place
        alts = NewObject<V_ButtonGroup>();
        ASSERT_EQ(alts->Init(1), 0);
        (void)alts->AddButton(60);
    }
    void TearDown() override
    {
        // One test turns this global off; it has to be on again for tests that expect 3-D cells.
        gThreeDLook = 1;
        alts->Destroy();
        // Undoes SetUp backwards: drawing ends before the offscreen goes, and the offscreen goes
        // before the platform it was made on.
        off->EndDraw();
        off->Dispose();
        plat::Shutdown();
    }
    // Cuts each channel to its high byte, so 0xFFFF and 0xFF00 compare as equal. Colours compared
    // with the result must have a zero low byte, as the constants here do.
    RGB48 At(int32_t x, int32_t y) const
    {
        const RGB48 c = off->GetPixel(x, y);
        return RGB48{static_cast<uint16_t>(c.red & 0xFF00), static_cast<uint16_t>(c.green & 0xFF00),
                     static_cast<uint16_t>(c.blue & 0xFF00)};
    }
    // Points of one colour inside a rectangle, moved by (dx, 0) first.
    std::set<std::pair<int32_t, int32_t>> Marked(const plat::Rect& r, const RGB48& colour, int32_t dx = 0) const
    {
        // The points are kept in the coordinates of r, without dx, so a set read 80 pixels to the
        // right can be compared directly with one read in place.
        std::set<std::pair<int32_t, int32_t>> points;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (At(x + dx, y) == colour)
                    points.emplace(x, y);
        return points;
    }
    static V_ButtonCell MakeCell(int32_t icon, int32_t state, const plat::Rect& bounds)
    {
        V_ButtonCell cell{};
        cell.Init(icon);
        cell.SetState(state);
        cell.SetBounds(bounds);
        return cell;
    }

    // Differs from black, yellow and red, the colours searched for, so bare canvas is not taken
    // for part of a character.
    static constexpr RGB48 kCanvas{0x4000, 0x2000, 0x6000};
    V_Offscreen* off = nullptr;
    V_ButtonGroup* alts = nullptr;
};

const RGB48 kYellow{0xFF00, 0xFF00, 0x4000};
const RGB48 kRed{0xFF00, 0x4000, 0x4000};

TEST_F(ButtonCellDrawing, TheCharacterSitsCentredAndTallDownCellsShiftItByOnePixel)
{
    // The shift needs both a tall cell, over 10 high, and a down state. The short down cell
    // changes colour but keeps its character in place.
    struct Case {
        const char* name;
        int32_t state, height, shift;
        RGB48 colour;
    } cases[] = {
        {"tall up", kButtonUp, 23, 0, kColorBlack},
        {"tall down", kButtonDown, 23, 1, kYellow},
        {"tall down, second colour", kButtonDownSecond, 23, 1, kRed},
        {"short up", kButtonUp, 10, 0, kColorBlack},
        {"short down", kButtonDown, 10, 0, kYellow},
        {"wide and tall, down", kButtonDown, 30, 1, kYellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the cell and the reference of the case before are still on the canvas and would be
        // counted again.
        const RGB48 wipe = kCanvas;
        SetForeColor(wipe);
        PaintRectangle(plat::Rect{0, 0, 160, 80});
        const int32_t width = c.height == 30 ? 34 : 25;
        const plat::Rect b{10, 30, 10 + width, 30 + c.height};
        // The reference: the character alone, 80 pixels to the right, where the formula
        // says (centred on a 16-pixel cell, 3 pixels above the middle).
        const int32_t x = b.left + ((b.right - 1 - b.left - 16) >> 1) + c.shift;
        // For the 23 high cell, from 30 to 53, this is (83 - 11) / 2 - 3 = 33, and 34 when down.
        // The 10 high cell ends at 40 and gives (70 - 8) / 2 - 3 = 28.
        const int32_t y = (c.height > 10 ? (b.top + b.bottom - 11) / 2 : (b.top + b.bottom - 8) / 2) - 3 + c.shift;
        SetForeColor(c.colour);
        // Keeps the reference to the strokes of the character, with no box painted round it.
        SetBackgroundMode(kBackgroundTransparent);
        DrawCharAt('%', plat::Point{x + 80, y});
        V_ButtonCell cell = MakeCell('%', c.state, b);
        cell.Draw3D();
        EXPECT_EQ(cell.changed, 0);
        // Inside the edges the bevel or flat cell leaves only face and character.
        const plat::Rect inner = c.height > 10 ? plat::Rect{b.left + 1, b.top + 1, b.right - 2, b.bottom - 2}
                                               : plat::Rect{b.left, b.top, b.right - 1, b.bottom - 1};
        const auto drawn = Marked(inner, c.colour);
        // Two empty sets would be equal, so without this a character that was not drawn at all
        // would pass.
        EXPECT_FALSE(drawn.empty());
        EXPECT_EQ(drawn, Marked(inner, c.colour, 80));
        // Both down states share one face; the second differs in the colour of its character.
        const ButtonColors& set = c.state != kButtonUp ? gButtonDownColors : gButtonUpColors;
        EXPECT_EQ(At(b.left + 1, b.bottom - 3), set.colors[0]) << "the face";
    }
}

// The wedge is a column of four points with two more to its right, in the colour the character
// would have. With right 35 and bottom 53 it fills x 29 from y 45 to 48 and x 30 at 46 and 47.
// Being down does not shift it; in a short cell it sits one pixel further right and down.
TEST_F(ButtonCellDrawing, ABlankCellWithAlternativesShowsOnlyTheWedge)
{
    struct Case {
        const char* name;
        int32_t state, height;
        RGB48 colour;
        std::set<std::pair<int32_t, int32_t>> wedge;  // relative to (right, bottom)
    } cases[] = {
        {"tall up", kButtonUp, 23, kColorBlack, {{-5, -7}, {-5, -6}, {-6, -8}, {-6, -7}, {-6, -6}, {-6, -5}}},
        {"tall down", kButtonDown, 23, kYellow, {{-5, -7}, {-5, -6}, {-6, -8}, {-6, -7}, {-6, -6}, {-6, -5}}},
        {"short second colour", kButtonDownSecond, 10, kRed,
         {{-4, -6}, {-4, -5}, {-5, -7}, {-5, -6}, {-5, -5}, {-5, -4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const plat::Rect b{10, 30, 35, 30 + c.height};
        V_ButtonCell cell = MakeCell(kBlankIcon, c.state, b);
        // Set on the cell itself, because setting alternatives through a group would also replace
        // the blank icon.
        cell.alternatives = alts;
        cell.Draw3D();
        std::set<std::pair<int32_t, int32_t>> expected;
        for (auto [dx, dy] : c.wedge)
            expected.emplace(b.right + dx, b.bottom + dy);
        const plat::Rect inner = c.height > 10 ? plat::Rect{b.left + 1, b.top + 1, b.right - 2, b.bottom - 2}
                                               : plat::Rect{b.left, b.top, b.right - 1, b.bottom - 1};
        EXPECT_EQ(Marked(inner, c.colour), expected);

        cell.alternatives = nullptr;  // and without alternatives, nothing
        // Nothing is wiped in between, so this also shows that redrawing the face covers the old
        // wedge.
        cell.Draw3D();
        EXPECT_TRUE(Marked(inner, c.colour).empty());
    }
}

// The depth is just the number given to DrawAll; the offscreen stays the same. Flat cells come
// from a depth of 1 or 2, or from the 3-D look being off at any depth, as the last case shows with
// 8.
TEST_F(ButtonCellDrawing, ScreensOfTwoBitsOrLessGetBlackAndWhiteCells)
{
    struct Case {
        int32_t depth, threeD;
        bool flat;
    } cases[] = {{1, 1, true}, {2, 1, true}, {4, 1, false}, {8, 1, false}, {8, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " 3-D look " << c.threeD);
        SetForeColor(kCanvas);
        PaintRectangle(plat::Rect{0, 0, 160, 80});
        gThreeDLook = c.threeD;
        auto* g = NewObject<V_ButtonGroup>();
        ASSERT_EQ(g->Init(4), 0);
        for (int32_t icon : {kIconPlain, int32_t{'%'}, int32_t{'%'}, kBlankIcon})
            (void)g->AddButton(icon);
        g->SetButtonState(2, kButtonDown);
        g->SetButtonAlternatives(3, alts);
        // Setting the alternatives gave the button their icon, so it is made blank again to leave
        // the wedge alone in the cell.
        g->SetButtonIcon(3, kBlankIcon);
        plat::Rect r{};
        const plat::Point offset{10, 10};
        g->Layout(r, &offset);  // cells 25 by 23 from (10, 10)
        // Flat cells draw their frame, character and wedge in the current colour, so it must be
        // set before DrawAll.
        SetForeColor(kColorBlack);
        g->DrawAll(r, c.depth);
        if (!c.flat) {
            // One pixel inside the left edges of the up cell at 35 and the down cell at 60, short
            // of where their characters start.
            EXPECT_EQ(At(36, 20), gButtonUpColors.colors[0]);
            EXPECT_EQ(At(61, 20), gButtonDownColors.colors[0]);
        } else {
            const RGB48 white{0xFF00, 0xFF00, 0xFF00};
            EXPECT_EQ(At(20, 20), white);  // the plain cell: erased and framed
            // The frame's left line lies one pixel outside the cell, at 10 - 1, while its bottom
            // line is the cell's last row, 33 - 1.
            EXPECT_EQ(At(9, 20), kColorBlack);
            EXPECT_EQ(At(20, 32), kColorBlack);
            for (int32_t x = 60; x < 84; ++x)  // down: painted black throughout
                EXPECT_EQ(At(x, 20), kColorBlack) << x;
            // The wedge of the blank up cell (85, 10, 110, 33) in the current pen.
            EXPECT_EQ(At(105, 26), kColorBlack);
            // The wedge is where the 3-D cell has it: 110 - 6 = 104 and 33 - 8 = 25 is its top
            // point. The two white points lie just below it and just right of its tip.
            EXPECT_EQ(At(104, 25), kColorBlack);
            EXPECT_EQ(At(104, 29), white);
            EXPECT_EQ(At(106, 26), white);
            // Up: white, the character in black where the 3-D cell has it, unshifted.
            EXPECT_EQ(At(37, 31), white);
            // Leaves out column 59 and row 32, which hold black frame lines that would count as
            // character.
            const plat::Rect upInner{35, 10, 59, 32};
            const auto glyph = Marked(upInner, kColorBlack);
            SetForeColor(kCanvas);
            // The reference is read from x 115 to 138. Starting at 112 keeps clear of the last
            // cell, which ends at 110.
            PaintRectangle(plat::Rect{112, 0, 160, 80});
            SetForeColor(kColorBlack);
            SetBackgroundMode(kBackgroundTransparent);
            // The 3-D formula without a shift: (59 - 35 - 16) >> 1 = 4 from the left of the cell,
            // and 16 - 3 = 13 from the top of the canvas.
            DrawCharAt('%', plat::Point{35 + 4 + 80, (10 + 33 - 11) / 2 - 3});
            EXPECT_FALSE(glyph.empty());
            EXPECT_EQ(glyph, Marked(upInner, kColorBlack, 80));
        }
        // Both ways of drawing must clear the mark, on plain and blank cells too.
        for (int32_t i = 0; i < g->Count(); ++i)
            EXPECT_EQ(g->Cell(i)->changed, 0) << "cell " << i;
        g->Destroy();
    }
}

}  // namespace
