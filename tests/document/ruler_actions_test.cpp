// Ruler actions (domain 4) through real undo groups: moves of a marker's position and end,
// markers added to and removed from the list, each undone and redone against the marker
// values and the list before and after; and who frees a marker taken out of the list.
#include <gtest/gtest.h>

#include <vector>

#include "document/preferences.h"
#include "document/surface_actions.h"
#include "document/undo.h"

namespace {

int g_marksAlive = 0;

// A marker that counts itself, so the tests see every free (ASan sees a second one).
class CountedMark : public V_RulerMark {
public:
    CountedMark() { ++g_marksAlive; }

protected:
    ~CountedMark() override { --g_marksAlive; }
};

CountedMark* NewMark(int32_t position, int32_t end)
{
    auto* m = NewObject<CountedMark>();
    m->Init();
    m->SetPosition(position);
    m->SetEnd(end);
    return m;
}

struct MarkState {
    std::vector<V_RulerMark*> list;
    std::vector<std::pair<int32_t, int32_t>> values;  // position, end of every known marker
    bool operator==(const MarkState&) const = default;
};

class RulerActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSurfaceActions();
        g_marksAlive = 0;
        list = NewObject<V_TypedArray<V_RulerMark*>>();
        ASSERT_EQ(list->InitItems(0, 4), 0);
        for (int i = 0; i < 3; ++i) {
            CountedMark* m = NewMark((i + 1) << 16, (i + 5) << 16);
            known.push_back(m);
            ASSERT_GE(list->AppendItem(m), 0);
        }
    }
    void TearDown() override
    {
        ExitUndo();
        for (int32_t i = 0; i < list->Count(); ++i)
            list->Item(i)->Delete();
        list->Destroy();
        for (V_RulerMark* m : loose)
            m->Delete();
        EXPECT_EQ(g_marksAlive, 0) << "a marker was leaked or freed twice";
    }
    MarkState State() const
    {
        MarkState s;
        for (int32_t i = 0; i < list->Count(); ++i)
            s.list.push_back(list->Item(i));
        for (V_RulerMark* m : known)
            s.values.emplace_back(m->GetPosition(), m->GetEnd());
        return s;
    }
    // Records one action of `code` on `marker`, applies, undoes and redoes it; answers the
    // states before, after the apply, after the undo and after the redo.
    std::vector<MarkState> DoUndoRedo(int32_t code, V_RulerMark* marker, int32_t value, int32_t which)
    {
        std::vector<MarkState> states{State()};
        V_UndoGroup* g = BeginUndo(kUndoRulers);
        auto* a = static_cast<V_RulerAction*>(g->AddAction(code));
        EXPECT_NE(a, nullptr);
        a->SetMarkerList(list);
        a->SetValue(value);
        a->SetWhich(which, 1, 77);
        EXPECT_NE(g->AddTarget(marker, nullptr), nullptr);
        EXPECT_EQ(g->Apply(), 0);
        states.push_back(State());
        g->Reverse();
        EXPECT_EQ(g->Apply(), 0);
        states.push_back(State());
        g->Reverse();
        EXPECT_EQ(g->Apply(), 0);
        states.push_back(State());
        return states;
    }

    V_TypedArray<V_RulerMark*>* list = nullptr;
    std::vector<V_RulerMark*> known;  // markers whose values are compared
    std::vector<V_RulerMark*> loose;  // markers the test frees itself
};

TEST_F(RulerActions, MovesUndoAndRedoByWhich)
{
    struct Case {
        int32_t which;
        int32_t value;
        int32_t position;  // marker 1 after the apply (it starts at 2.0, 6.0)
        int32_t end;
    } const cases[] = {
        {1, 0x18000, 0x38000, 0x60000},    // position only, by 1.5
        {2, -0x28000, 0x20000, 0x38000},   // end only, backwards by 2.5
        {3, 0x00001, 0x20001, 0x60001},    // both, by the smallest step
        {5, 0x10000, 0x20000, 0x60000},    // another which: nothing moves
        {0, 0x10000, 0x20000, 0x60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        known[1]->SetPosition(0x20000);
        known[1]->SetEnd(0x60000);
        const std::vector<MarkState> s = DoUndoRedo(21, known[1], c.value, c.which);
        EXPECT_EQ(s[1].values[1], std::make_pair(c.position, c.end));
        EXPECT_EQ(s[1].values[0], s[0].values[0]);  // the others stay
        EXPECT_EQ(s[1].values[2], s[0].values[2]);
        EXPECT_EQ(s[1].list, s[0].list);
        EXPECT_EQ(s[2], s[0]);
        EXPECT_EQ(s[3], s[1]);
    }
}

TEST_F(RulerActions, AddAndRemoveUndoAndRedo)
{
    CountedMark* added = NewMark(9 << 16, 10 << 16);
    known.push_back(added);
    std::vector<MarkState> s = DoUndoRedo(43, added, 0, 0);
    ASSERT_EQ(s[1].list.size(), 4u);
    EXPECT_EQ(s[1].list.back(), added);
    EXPECT_EQ(s[2], s[0]);
    EXPECT_EQ(s[3], s[1]);
    EXPECT_EQ(s[1].values, s[0].values);  // adding changes no marker's values

    // Removing a marker and undoing puts it back in its place, whichever place that was;
    // redo takes it out again.
    for (const size_t place : {size_t{1}, size_t{0}, size_t{3}}) {
        SCOPED_TRACE(place);
        V_RulerMark* removed = static_cast<size_t>(list->Count()) > place ? list->Item(static_cast<int32_t>(place)) : nullptr;
        ASSERT_NE(removed, nullptr);
        s = DoUndoRedo(44, removed, 0, 0);
        std::vector<V_RulerMark*> without = s[0].list;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(place));
        EXPECT_EQ(s[1].list, without);
        EXPECT_EQ(s[2], s[0]);
        EXPECT_EQ(s[3], s[1]);
        // Undone once more: the marker is back in the list, where the next round finds it.
        V_UndoGroup* g = CurrentUndo();
        g->Reverse();
        ASSERT_EQ(g->Apply(), 0);
        EXPECT_EQ(State(), s[0]);
    }
}

TEST_F(RulerActions, ReleaseFreesOnlyAMarkerHeldOutsideTheList)
{
    CountedMark* added = NewMark(1, 2);
    const int alive = g_marksAlive;

    // Added and undone: the group holds the marker out of the list and frees it.
    (void)DoUndoRedo(43, added, 0, 0);
    V_UndoGroup* g = CurrentUndo();
    g->Reverse();
    ASSERT_EQ(g->Apply(), 0);
    ASSERT_EQ(list->FindItem(added), kArrayNotFound);
    ExitUndo();
    EXPECT_EQ(g_marksAlive, alive - 1);

    // Removed, undone (back in the list): releasing frees nothing.
    V_RulerMark* first = list->Item(0);
    (void)DoUndoRedo(44, first, 0, 0);
    g = CurrentUndo();
    g->Reverse();
    ASSERT_EQ(g->Apply(), 0);
    ASSERT_GE(list->FindItem(first), 0);
    ExitUndo();
    EXPECT_EQ(g_marksAlive, alive - 1);

    // A group holding only its template (a recorded 44, no target) frees nothing.
    g = BeginUndo(kUndoRulers);
    auto* a = static_cast<V_RulerAction*>(g->AddAction(44));
    a->SetMarkerList(list);
    ExitUndo();
    EXPECT_EQ(g_marksAlive, alive - 1);
}

TEST_F(RulerActions, OnlyRulerCodesAreMade)
{
    V_UndoGroup* g = BeginUndo(kUndoRulers);
    for (int32_t code = 1; code <= kUndoMaxCode; ++code) {
        SCOPED_TRACE(code);
        const bool made = g->AddAction(code) != nullptr;
        EXPECT_EQ(made, code == 21 || code == 43 || code == 44);
    }
    // The marker is what the group collects as its targets.
    ASSERT_NE(g->AddTarget(known[2], known[0]), nullptr);
    auto* targets = NewObject<V_TypedArray<void*>>();
    ASSERT_EQ(targets->InitItems(0, 4), 0);
    EXPECT_EQ(g->CollectTargets(4, *targets), kUndoRulers);
    ASSERT_EQ(targets->Count(), 1);
    EXPECT_EQ(targets->Item(0), known[2]);
    targets->Destroy();
}

}  // namespace
