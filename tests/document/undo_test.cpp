// Undo groups with mock actions over integer targets: apply, reverse and apply again, the
// order over several targets, failures that must leave the targets untouched, the factory
// table, the owners that drop a group, and every action released exactly once.
#include "document/undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int g_live = 0;                   // actions alive (made minus released)
std::vector<std::string> g_log;   // "<name>:<target id>" per applied action
int g_failAt = -1;                // the Apply numbered g_failAt (0-based) fails with -7
int g_finishFailAt = -1;          // the FinishStep numbered this fails with -9
int g_applies = 0;
int g_finishes = 0;

struct Target {
    int id;
    int value;
};

// Adds `extra` to the target's value (code 1) or multiplies it by 2 / halves it (code 2,
// extra 1 multiply, -1 divide). Invert flips the sign of extra.
class MockAction : public V_Action {
public:
    MockAction() { ++g_live; }
    ~MockAction() override { --g_live; }
    int32_t Apply() override
    {
        if (g_applies++ == g_failAt)
            return -7;
        auto* t = static_cast<Target*>(GetTarget(0));
        if (GetCode() == 1)
            t->value += GetExtra();
        else
            t->value = GetExtra() > 0 ? t->value * 2 : t->value / 2;
        g_log.push_back(std::to_string(GetCode()) + (GetExtra() > 0 ? "+" : "-") + ":" + std::to_string(t->id));
        return 0;
    }
    int32_t FinishStep() override { return g_finishes++ == g_finishFailAt ? -9 : 0; }
    int32_t Invert() override
    {
        SetExtra(-GetExtra());
        return 0;
    }
    V_Action* Clone() override
    {
        auto* copy = NewAction<MockAction>();
        if (copy != nullptr)
            CopyBaseTo(*copy);
        return copy;
    }
};

V_Action* MakeMock() { return NewAction<MockAction>(); }

class Undo : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_live = 0;
        g_log.clear();
        g_failAt = g_finishFailAt = -1;
        g_applies = g_finishes = 0;
        for (int code : {1, 2})
            old[code] = RegisterActionMaker(kUndoObjects, code, MakeMock);
    }
    void TearDown() override
    {
        ExitUndo();
        for (int code : {1, 2})
            RegisterActionMaker(kUndoObjects, code, old[code]);
        EXPECT_EQ(g_live, 0) << "an action was leaked or released twice";
    }

    // Records "add 5, then double" over the targets, in that order.
    V_UndoGroup* Record(std::vector<Target>& targets)
    {
        V_UndoGroup* g = BeginUndo(kUndoObjects);
        EXPECT_NE(g, nullptr);
        g->AddAction(1)->SetExtra(5);
        g->AddAction(2)->SetExtra(1);
        for (Target& t : targets)
            EXPECT_NE(g->AddTarget(&t, nullptr), nullptr);
        return g;
    }

    ActionMaker old[3] = {};
};

TEST_F(Undo, ApplyReverseApplyRestoresAndUndoingTwiceRedoes)
{
    std::vector<Target> t = {{1, 1}, {2, 10}, {3, 100}};
    V_UndoGroup* g = Record(t);
    ASSERT_EQ(g->Apply(), 0);
    EXPECT_EQ(t[0].value, 12);
    EXPECT_EQ(t[2].value, 210);
    EXPECT_EQ(g_log, (std::vector<std::string>{"1+:1", "2+:1", "1+:2", "2+:2", "1+:3", "2+:3"}));

    g_log.clear();
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    EXPECT_EQ(t[0].value, 1);
    EXPECT_EQ(t[1].value, 10);
    EXPECT_EQ(t[2].value, 100);
    // Targets in the opposite order, and inside a step the inverse actions reversed.
    EXPECT_EQ(g_log, (std::vector<std::string>{"2-:3", "1-:3", "2-:2", "1-:2", "2-:1", "1-:1"}));

    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    EXPECT_EQ(t[1].value, 30);
    EXPECT_EQ(CurrentUndo(), g);
}

TEST_F(Undo, AFailureAnywhereLeavesEveryTargetAsItWasAndDropsTheGroup)
{
    struct Case {
        const char* what;
        int failAt;
        int finishFailAt;
        int32_t expected;
    };
    const Case cases[] = {
        {"first action of the first step", 0, -1, -7},
        {"second action of the second step", 3, -1, -7},
        {"first action of the last step", 4, -1, -7},
        {"finishing of the first step", -1, 0, -9},
        {"finishing of the last step", -1, 2, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Target> t = {{1, 1}, {2, 10}, {3, 100}};
        V_UndoGroup* g = Record(t);
        g_applies = g_finishes = 0;
        g_failAt = c.failAt;
        g_finishFailAt = c.finishFailAt;
        EXPECT_EQ(g->Apply(), c.expected);
        EXPECT_EQ(t[0].value, 1);
        EXPECT_EQ(t[1].value, 10);
        EXPECT_EQ(t[2].value, 100);
        EXPECT_EQ(CurrentUndo(), nullptr);
        EXPECT_EQ(g_live, 0);
        g_failAt = g_finishFailAt = -1;
    }
}

TEST_F(Undo, AStepWithoutActionsFails)
{
    Target t{1, 1};
    V_UndoGroup* g = BeginUndo(kUndoObjects);
    ASSERT_NE(g->AddTarget(&t, nullptr), nullptr);
    EXPECT_EQ(g->Apply(), -1);
    EXPECT_EQ(CurrentUndo(), nullptr);
}

TEST_F(Undo, ReversingTwiceGivesBackTheRecordedGroup)
{
    std::vector<Target> t = {{1, 1}, {2, 2}};
    V_UndoGroup* g = Record(t);
    g->Reverse();
    g->Reverse();
    V_TypedArray<void*>* list = NewObject<V_TypedArray<void*>>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    EXPECT_EQ(g->CollectTargets(1, *list), kUndoObjects);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Item(0), &t[0]);
    EXPECT_EQ(list->Item(1), &t[1]);
    EXPECT_EQ(g->FindAction(2)->GetExtra(), 1);
    EXPECT_EQ(g->Item(0)->Item(0)->GetCode(), 1);
    // A mask bit of another domain collects nothing but still answers the domain.
    EXPECT_EQ(g->CollectTargets(2, *list), kUndoObjects);
    EXPECT_EQ(list->Count(), 2);
    list->Destroy();
}

TEST_F(Undo, EmptyGroupsAndTheFactory)
{
    EXPECT_EQ(CurrentUndo(), nullptr);
    V_UndoGroup* g = BeginUndo(kUndoNone);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->GetName(), "Empty");
    EXPECT_EQ(g->AddAction(1), nullptr);  // domain 0 makes nothing
    EXPECT_EQ(g->FindAction(1), nullptr);

    g = BeginUndo(kUndoObjects);
    EXPECT_EQ(g->FindAction(1), nullptr);  // actions but no targets: no step 0
    EXPECT_EQ(g->AddAction(10), nullptr);  // no class for this code
    V_Action* a = g->AddAction(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetDomain(), kUndoObjects);
    EXPECT_EQ(a->GetCode(), 1);
    EXPECT_EQ(a->GetExtra(), -1);
    for (auto [domain, code] : {std::pair{kUndoObjects, 0}, {kUndoObjects, 50}, {-1, 1}, {5, 1}, {kUndoSurfaces, 10}}) {
        SCOPED_TRACE(domain * 100 + code);
        EXPECT_EQ(MakeAction(domain, code), nullptr);
    }
    EXPECT_EQ(RegisterActionMaker(kUndoObjects, 99, MakeMock), nullptr);  // out of the table
}

TEST_F(Undo, DestroyingTheNotedDocumentOrRulerWindowDropsTheGroup)
{
    auto* document = reinterpret_cast<V_Controller*>(&g_live);  // addresses, never used
    auto* window = reinterpret_cast<V_Controller*>(&g_applies);
    auto* other = reinterpret_cast<V_Controller*>(&g_finishes);
    Target t{1, 1};

    BeginUndo(kUndoObjects, document, window)->AddAction(1);
    CurrentUndo()->AddTarget(&t, nullptr);
    ForgetUndoFor(window);  // an object group does not note the window
    ForgetUndoFor(other);
    ForgetUndoFor(nullptr);
    ASSERT_NE(CurrentUndo(), nullptr);
    ForgetUndoFor(document);
    EXPECT_EQ(CurrentUndo(), nullptr);
    EXPECT_EQ(g_live, 0);

    BeginUndo(kUndoRulers, document, window);
    ForgetUndoFor(window);
    EXPECT_EQ(CurrentUndo(), nullptr);

    // A new group releases the old one's actions.
    std::vector<Target> one = {{1, 1}};
    Record(one);
    EXPECT_GT(g_live, 0);
    BeginUndo(kUndoNone);
    EXPECT_EQ(g_live, 0);
    ExitUndo();
    ExitUndo();  // twice is harmless
}

}  // namespace
