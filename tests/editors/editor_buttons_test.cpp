// The side-and-fill group of the Surface and Tumble Editors: what it holds at creation and
// how a press keeps the fill set and the side set apart.
#include <gtest/gtest.h>

#include <vector>

#include "editors/editor_buttons.h"
#include "framework/framework_hooks.h"

namespace {

// Builds a real button group for each test, presses its buttons and compares the resulting up/down
// states with expected rows. A hook put in place of the controller's records what each press
// reports, so the tests need no controller. The fixture saves the previous hook and puts it back
// afterwards.
struct Heard {
    int32_t icon, kind;
};
std::vector<Heard> g_heard;
// A made-up address, fit only for comparing: nothing may dereference it.
auto* const kOwner = reinterpret_cast<V_Controller*>(0x5150);

std::vector<int32_t> States(const V_ButtonGroup& g)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < g.Count(); ++i)
        out.push_back(g.ButtonState(i));
    return out;
}

class EditorButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_heard.clear();
        saved = gControllerDoButtonHook;
        // A lambda without captures converts to the plain function pointer the hook needs, which
        // is why the record is a global.
        gControllerDoButtonHook = [](V_Controller* owner, int32_t icon, int32_t, int32_t kind) {
            EXPECT_EQ(owner, kOwner);
            g_heard.push_back({icon, kind});
        };
        group = NewObject<V_EditorButtonGroup>();
        ASSERT_EQ(group->Init(0), 0);
        group->Populate();
        group->SetOwner(kOwner);
    }
    void TearDown() override
    {
        group->Destroy();
        gControllerDoButtonHook = saved;
    }
    void (*saved)(V_Controller*, int32_t, int32_t, int32_t) = nullptr;
    V_EditorButtonGroup* group = nullptr;
};

TEST_F(EditorButtons, HoldsFillsThenSidesWithClearFillAndBothSidesDown)
{
    std::vector<int32_t> icons;
    for (int32_t i = 0; i < group->Count(); ++i)
        icons.push_back(group->ButtonIcon(i));
    EXPECT_EQ(icons, (std::vector<int32_t>{96, 95, 94, 97, 98, 99}));
    EXPECT_EQ(States(*group), (std::vector<int32_t>{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(group->columns, 3);
}

TEST_F(EditorButtons, APressMovesOnlyWithinItsOwnSetAndTellsTheOwnerTheClickKind)
{
    // The rows run in order on one group, each starting from the states the last one left.
    // Pressing 5 turns {0,0,1,0,1,0} into {0,0,1,0,0,1}: 4 comes up, 2 stays down.
    struct Case {
        int32_t index, flags;
        std::vector<int32_t> states;
        int32_t icon, kind;
    } cases[] = {
        {5, 0, {0, 0, 1, 0, 0, 1}, 99, 1},        // inside: the fill stays clear
        {0, 0, {1, 0, 0, 0, 0, 1}, 96, 1},        // opaque: the side stays inside
        {3, 0x10000, {1, 0, 0, 1, 0, 0}, 97, 2},  // a double click on outside
    };
    for (const Case& c : cases) {
        g_heard.clear();
        group->PressButton(c.index, c.flags, 8);
        EXPECT_EQ(States(*group), c.states) << "button " << c.index;
        // Fatal on failure, since the next lines read element 0.
        ASSERT_EQ(g_heard.size(), 1u);
        EXPECT_EQ(g_heard[0].icon, c.icon);
        EXPECT_EQ(g_heard[0].kind, c.kind);
    }
}

}  // namespace
