// Button groups without a window: layout of grids and stretched rows, hit tests, the
// radio, mode and toggle clicks, DoSelect and alternatives.
#include "framework/button_group.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "framework/list_item.h"
#include "framework/popup.h"

namespace {

struct Report {
    int32_t icon, flags, kind;
};
std::vector<Report> g_buttons;
std::vector<std::tuple<void*, int32_t, int32_t>> g_notes;  // sender, value, code

auto* const kOwner = reinterpret_cast<V_Controller*>(0x1234);

class ButtonGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        gControllerDoButtonHook = nullptr;
        gControllerNotifyHook = nullptr;
        ClearAlternativesHoldTimer();
    }

    template <class G>
    static G* Make(int32_t columns)
    {
        auto* g = NewObject<G>();
        EXPECT_EQ(g->Init(columns), 0);
        return g;
    }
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
        plat::Rect r{5, 5, 6, 6};
        g->Layout(r, nullptr);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(r, (plat::Rect{0, 0, c.width, c.height}));
        g->Destroy();
    }
}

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
        V_ButtonGroup* g = Make<V_ButtonGroup>(-c.perRow);
        for (int32_t icon : c.icons)
            (void)g->AddButton(icon);
        auto* pane = NewObject<V_PopupPane>();
        pane->Init(0);
        pane->SetButtonGroup(g);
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

TEST_F(ButtonGroups, ModeClickLeavesTheOtherSetAlone)
{
    auto* g = NewObject<V_ModeGroup>();
    ASSERT_EQ(g->Init(0), 0);
    g->Populate();
    (void)g->AddButton(50);
    (void)g->AddButton(51);
    g->SetOwner(kOwner);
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
    EXPECT_TRUE(g_buttons.empty());
    g->Destroy();
}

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
    for (const Report& r : g_buttons) {
        EXPECT_EQ(r.flags, 0);
        EXPECT_EQ(r.kind, 1);
    }
    g->Destroy();
}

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
    g_buttons.clear();
    alts->SetButtonState(0, 0);
    g->DoSelect(0, 3);
    EXPECT_EQ(g->ButtonIcon(1), 60);  // wrapped from 2 to 0
    EXPECT_EQ(alts->FirstDown(), 0);
    ASSERT_EQ(g_buttons.size(), 1u);
    EXPECT_EQ(g_buttons[0].icon, 60);
    g->DoSelect(0, 3);
    EXPECT_EQ(g->ButtonIcon(1), 61);
    EXPECT_EQ(alts->FirstDown(), 1);
    EXPECT_EQ(alts->ButtonState(0), 0);

    g->Destroy();
    alts->Destroy();  // the creator's, not the button's
}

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

}  // namespace
