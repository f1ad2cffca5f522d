// List panes on the headless backend: layout and scroll range, selection by click, keys
// and held drags, scrolling by a row, dragging rows to a new place, the edit list's
// commands, deletions and held presses, and the rows' own drawing.
#include "framework/list_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "pane_test_support.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/pane_input.h"
#include "framework/pane_scroll.h"
#include "plat/clock.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/scrollbar.h"

namespace {

std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> g_clicks;  // row id, x, y, flags
int32_t g_rowsAlive = 0;

plat::COLORREF RowColour(int32_t id) { return plat::RGB(static_cast<uint8_t>(20 * id + 10), 100, 200); }

// A row that paints a block in its own colour and records its clicks.
class TestRow : public V_ListItem {
public:
    void DrawContents() override
    {
        plat::Rect r{0, 0, 0, 0};
        GetRect(r);
        const plat::COLORREF c = RowColour(id);
        SetForeColor(RGB48{static_cast<uint16_t>(plat::GetRValue(c) << 8), static_cast<uint16_t>(plat::GetGValue(c) << 8),
                           static_cast<uint16_t>(plat::GetBValue(c) << 8)});
        PaintRectangle(plat::Rect{2, r.top + 1, 40, r.bottom - 1});
        ++contentDraws;
    }
    void Click(int32_t x, int32_t y, int32_t flags) override { g_clicks.emplace_back(id, x, y, flags); }
    void Destroy() override
    {
        --g_rowsAlive;
        V_ListItem::Destroy();
    }
    int32_t id = 0;
    int32_t contentDraws = 0;
};

TestRow* NewRow(int32_t id)
{
    auto* r = NewObject<TestRow>();
    r->id = id;
    ++g_rowsAlive;
    return r;
}

template <class Base>
class Placed : public Base {
public:
    void AdjustFrame(plat::Rect& r, int32_t&, int32_t&, int32_t, int32_t) override { r = place; }
    void Update(int32_t code, int32_t h, int32_t v) override
    {
        codes.push_back(code);
        Base::Update(code, h, v);
    }
    plat::Rect place{0, 0, 150, 65};
    std::vector<int32_t> codes;
};
using TestList = Placed<V_ListPane>;
using TestReorderList = Placed<V_ReorderListPane>;

class EditList : public V_EditListPane {
public:
    void HoldAction(int32_t x, int32_t y, int32_t flags) override { holds.emplace_back(x, y, flags); }
    std::vector<std::tuple<int32_t, int32_t, int32_t>> holds;
};

std::vector<std::tuple<int32_t, int32_t>> g_notes;  // value, code
plat::Rect g_childRect{0, 0, 150, 65};

class ListPanes : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        g_clicks.clear();
        g_notes.clear();
        g_rowsAlive = 0;
        g_childRect = plat::Rect{0, 0, 150, 65};
        gControllerNotifyHook = [](V_Controller*, void*, int32_t value, int32_t code, int32_t) {
            g_notes.emplace_back(value, code);
        };
        gControllerLayoutChildHook = [](V_Controller*, plat::Rect& r, int32_t, int32_t child) {
            EXPECT_EQ(child, kEditListChildId);
            r = g_childRect;
        };
    }
    void TearDown() override
    {
        gControllerNotifyHook = nullptr;
        gControllerLayoutChildHook = nullptr;
        PaneTest::TearDown();
        EXPECT_EQ(g_rowsAlive, 0);  // the panes destroyed every row they held
    }

    template <class L>
    L* Make(int32_t rowCount, plat::Rect place = {0, 0, 150, 65})
    {
        auto* list = NewObject<L>();
        list->Init(0);
        if constexpr (requires { list->place; })
            list->place = place;
        for (int32_t i = 0; i < rowCount; ++i)
            EXPECT_EQ(list->GetRows()->AppendItem(NewRow(i)), i);
        if (rowCount > 0)
            list->Select(0);
        EXPECT_EQ(window->AddPane(list), 0);
        Run();
        list->Draw(kUpdateFull);
        Run();
        return list;
    }

    static plat::COLORREF Pixel(V_Pane* p, int32_t x, int32_t y)
    {
        plat::HDC dc = plat::GetDC(p->GetHwnd());
        const plat::COLORREF c = plat::GetPixel(dc, x, y) & 0xFFFFFF;
        plat::ReleaseDC(p->GetHwnd(), dc);
        return c;
    }
    // The id of the row shown at a view position, from its colour; -1 for none, and
    // -2 - id for a row shown inverted (selected).
    static int32_t ShownRow(V_Pane* p, int32_t position)
    {
        const plat::COLORREF c = Pixel(p, 10, position * kListRowHeight + 6);
        for (int32_t id = 0; id < 20; ++id) {  // colours stay apart up to 20 rows
            if (c == (RowColour(id) & 0xFFFFFF))
                return id;
            if (c == (~RowColour(id) & 0xFFFFFF))
                return -2 - id;
        }
        return -1;
    }
    static std::vector<int32_t> Order(V_ListPane* list)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < list->RowCount(); ++i)
            ids.push_back(static_cast<TestRow*>(list->Row(i))->id);
        return ids;
    }
    // The pane reads the modifiers from the device state: each key goes in on its own.
    static void Key(int32_t vk, bool ctrl, bool shift)
    {
        const int32_t sequence[] = {ctrl ? plat::VK_CONTROL : 0, shift ? plat::VK_SHIFT : 0, vk};
        for (int32_t k : sequence)
            if (k != 0) {
                plat::test::KeyDown(k);
                Run();
            }
        for (int32_t i = 2; i >= 0; --i)
            if (sequence[i] != 0) {
                plat::test::KeyUp(sequence[i]);
                Run();
            }
    }

};

TEST_F(ListPanes, ScrollRangeIsRowsBeyondThoseThatFit)
{
    struct Case {
        int32_t rows, height, max, top, last;
    } cases[] = {
        {20, 65, 15, 0, 5}, {6, 65, 1, 0, 5}, {5, 65, 0, 0, 4}, {3, 65, 0, 0, 2}, {0, 65, 0, 0, 0}, {20, 70, 15, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows in " << c.height);
        TestList* list = Make<TestList>(c.rows, plat::Rect{0, 0, 150, c.height});
        int32_t lo = -1, hi = -1;
        list->GetVScrollRange(lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, c.max);
        EXPECT_EQ(list->topRow, c.top);
        EXPECT_EQ(list->lastRow, c.last);
        plat::Rect content{};
        list->GetContentRect(content);
        EXPECT_EQ(content, (plat::Rect{0, 0, 0, std::max(c.rows, 1)}));
        list->Destroy();
    }
}

TEST_F(ListPanes, SelectClampsAndKeepsTheRowsFlagsInStep)
{
    TestList* list = Make<TestList>(4);
    EXPECT_EQ(list->Select(9), 3);
    EXPECT_EQ(list->Row(3)->IsSelected(), 1);
    EXPECT_EQ(list->Row(0)->IsSelected(), 0);
    EXPECT_EQ(list->Select(-1), -1);
    EXPECT_EQ(list->GetSelected(), nullptr);
    EXPECT_EQ(list->Row(3)->IsSelected(), 0);

    list->selectedRow = 0;
    EXPECT_EQ(list->DeleteSelected(), 1);  // the first row: none selected after it
    EXPECT_EQ(list->selectedRow, -1);
    EXPECT_EQ(list->DeleteSelected(), 0);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{1, 2, 3}));
    list->Select(2);
    EXPECT_EQ(list->DeleteSelected(), 1);
    EXPECT_EQ(list->selectedRow, 1);
    EXPECT_EQ(list->Row(1)->IsSelected(), 1);
}

TEST_F(ListPanes, AClickSelectsTheRowAndRedrawsBothRows)
{
    TestList* list = Make<TestList>(4);
    EXPECT_EQ(ShownRow(list, 0), -2 - 0);  // row 0 selected: inverted
    EXPECT_EQ(ShownRow(list, 2), 2);
    plat::test::MouseDown(At(list, 30, 2 * 13 + 4));
    plat::test::MouseUp(At(list, 30, 2 * 13 + 4));
    Run();
    EXPECT_EQ(list->selectedRow, 2);
    EXPECT_EQ(ShownRow(list, 0), 0);
    EXPECT_EQ(ShownRow(list, 2), -2 - 2);
    EXPECT_TRUE(g_clicks.empty());  // a single click does not click the row

    plat::test::MouseDown(At(list, 30, 2 * 13 + 4));
    plat::test::MouseUp(At(list, 30, 2 * 13 + 4));
    Run();
    ASSERT_EQ(g_clicks.size(), 1u);  // the double click does
    EXPECT_EQ(std::get<0>(g_clicks[0]), 2);
    EXPECT_NE(std::get<3>(g_clicks[0]) & kMouseDoubleClick, 0);
}

TEST_F(ListPanes, CtrlUpAndDownMoveTheSelectionAndShiftGoesToTheEnds)
{
    TestList* list = Make<TestList>(4);
    plat::SetFocus(list->GetHwnd());
    struct Step {
        int32_t vk;
        bool ctrl, shift;
        int32_t selected;
        bool clicked;
    } steps[] = {
        {plat::VK_DOWN, true, false, 1, true},  {plat::VK_DOWN, false, false, 1, false},
        {plat::VK_DOWN, true, true, 3, true},   {plat::VK_DOWN, true, false, 3, false},  // stops at the last
        {plat::VK_UP, true, false, 2, true},    {plat::VK_UP, false, false, 2, false},
        {plat::VK_UP, true, true, 0, true},     {plat::VK_UP, true, false, 0, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.vk << " ctrl " << s.ctrl << " shift " << s.shift);
        g_clicks.clear();
        Key(s.vk, s.ctrl, s.shift);
        EXPECT_EQ(list->selectedRow, s.selected);
        EXPECT_EQ(g_clicks.size(), s.clicked ? 1u : 0u);
        for (int32_t p = 0; p < 4; ++p)  // exactly one row shown selected
            EXPECT_EQ(ShownRow(list, p), p == s.selected ? -2 - p : p);
    }
    EXPECT_EQ(list->KeyDown(plat::VK_UP, 0), 0);
}

TEST_F(ListPanes, HoldingTheButtonBelowScrollsOneRowPerTickUntilTheLastRow)
{
    TestList* list = Make<TestList>(20);
    plat::test::MouseDown(At(list, 30, 10));
    plat::test::MouseMoveTo(At(list, 30, 90));
    Run();
    int32_t pos = list->GetVScrollPos();
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(list->selectedRow, list->lastRow);
    for (int32_t i = 0; i < 30 && list->selectedRow < 19; ++i) {
        Tick();
        EXPECT_EQ(list->GetVScrollPos(), pos + 1);
        pos = list->GetVScrollPos();
        EXPECT_EQ(list->selectedRow, list->lastRow);
    }
    EXPECT_EQ(list->selectedRow, 19);
    Tick(3);
    EXPECT_EQ(list->GetVScrollPos(), pos);  // nothing more to do
    EXPECT_EQ(list->Row(0)->rowBottom, kRowHidden);

    // Back above the list: up one row per tick, selecting the top row.
    plat::test::MouseMoveTo(At(list, 30, -20));
    Run();
    EXPECT_EQ(list->GetVScrollPos(), pos - 1);
    EXPECT_EQ(list->selectedRow, list->topRow);
    plat::test::MouseUp(At(list, 30, -20));
    Run();
}

TEST_F(ListPanes, ScrollingOneRowMovesThePixelsAndDrawsOnlyWhatWasUncovered)
{
    TestList* list = Make<TestList>(10);
    list->codes.clear();
    EXPECT_EQ(list->Scroll(0, -1), 0);
    Run();
    EXPECT_EQ(list->codes, (std::vector<int32_t>{kUpdateScrolled}));  // no repaint after it
    EXPECT_EQ(list->topRow, 1);
    for (int32_t p = 0; p < 5; ++p)
        EXPECT_EQ(ShownRow(list, p), p + 1) << "position " << p;
    EXPECT_EQ(list->Row(0)->rowBottom, kRowHidden);
    EXPECT_EQ(list->Row(1)->rowBottom, 13);

    EXPECT_EQ(list->Scroll(0, 1), 0);  // and back: the rows below leave the view
    Run();
    EXPECT_EQ(ShownRow(list, 0), -2 - 0);
    EXPECT_EQ(ShownRow(list, 1), 1);
    EXPECT_EQ(list->Row(9)->rowBottom, kRowHidden);
}

TEST_F(ListPanes, DraggingARowMovesItAndRedrawsTheRowsBetween)
{
    struct Case {
        const char* name;
        int32_t pressY, releaseY;
        std::vector<int32_t> order;
        int32_t selected;
    } cases[] = {
        {"down two rows", 19, 45, {0, 2, 3, 1, 4, 5}, 3},
        {"up", 58, 6, {4, 0, 1, 2, 3, 5}, 0},
        {"below the last row", 19, 100, {0, 2, 3, 4, 5, 1}, 5},
        {"released where pressed", 19, 19, {0, 1, 2, 3, 4, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = Make<TestReorderList>(6, plat::Rect{0, 0, 150, 104});
        list->SetReorderable(1);
        g_clicks.clear();
        plat::test::MouseDown(At(list, 30, c.pressY));
        Run();
        plat::test::MouseMoveTo(At(list, 30, c.releaseY));
        Run();
        if (c.pressY != c.releaseY) {
            EXPECT_TRUE(list->IsDragFrameShown());
        }
        plat::test::MouseUp(At(list, 30, c.releaseY));
        Run();
        EXPECT_EQ(Order(list), c.order);
        EXPECT_EQ(list->selectedRow, c.selected);
        if (c.pressY != c.releaseY) {
            EXPECT_FALSE(list->IsDragFrameShown());  // taken away before the move
        }
        EXPECT_EQ(list->dragging, 0);
        ASSERT_EQ(g_clicks.size(), 1u);  // every release clicks the dragged row
        for (int32_t p = 0; p < 6; ++p) {
            const int32_t id = c.order[static_cast<size_t>(p)];
            EXPECT_EQ(ShownRow(list, p), p == c.selected ? -2 - id : id) << "position " << p;
        }
        list->Destroy();
        plat::test::UseFakeClock(plat::GetTickCount() + 1000);  // no double click into the next case
    }
}

TEST_F(ListPanes, RowsStayInPlaceWhenTheListIsNotReorderable)
{
    auto* list = Make<TestReorderList>(6, plat::Rect{0, 0, 150, 104});
    plat::test::MouseDown(At(list, 30, 19));
    plat::test::MouseMoveTo(At(list, 30, 45));
    Run();
    EXPECT_EQ(list->dragging, 0);
    plat::test::MouseUp(At(list, 30, 45));
    Run();
    EXPECT_EQ(Order(list), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ListPanes, EditListCommandsNotifyTheTarget)
{
    auto* list = NewObject<EditList>();
    list->Init(0);
    EXPECT_EQ(list->DoCommand(static_cast<int32_t>(FourCC("DLAY")), 0), 1);
    EXPECT_EQ(list->DoCommand(static_cast<int32_t>(FourCC("NLAY")), 0), 1);
    EXPECT_EQ(list->DoCommand(static_cast<int32_t>(FourCC("XLAY")), 0), 0);
    EXPECT_EQ(g_notes, (std::vector<std::tuple<int32_t, int32_t>>{{4, 1003}, {3, 1003}}));
    EXPECT_EQ(list->NewItem(), nullptr);
    list->Destroy();
}

TEST_F(ListPanes, DeletingTheSelectedItemSelectsTheOneBeforeOrTheNewFirst)
{
    struct Case {
        int32_t rows, selected, answer, after;
        std::vector<int32_t> order;
    } cases[] = {
        {3, 0, 1, 0, {1, 2}}, {3, 2, 1, 1, {0, 1}}, {1, 0, 1, -1, {}}, {0, 0, 0, -1, {}}, {3, -1, 1, -1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << c.selected);
        auto* list = NewObject<EditList>();
        list->Init(0);
        auto* rows = NewObject<V_ListRows>();
        ASSERT_EQ(rows->InitItems(0, 4), 0);
        for (int32_t i = 0; i < c.rows; ++i)
            (void)rows->AppendItem(NewRow(i));
        list->SetItems(rows);
        EXPECT_EQ(window->AddPane(list), 0);
        Run();
        list->Select(c.selected);
        EXPECT_EQ(list->DeleteSelectedItem(), c.answer);
        EXPECT_EQ(list->selectedRow, c.after);
        if (c.after >= 0) {
            EXPECT_EQ(list->Row(c.after)->IsSelected(), 1);
        }
        EXPECT_EQ(Order(list), c.order);
        list->Destroy();
    }
}

TEST_F(ListPanes, SetItemsReplacesTheRowsAndSelectsTheFirst)
{
    auto* list = NewObject<EditList>();
    list->Init(0);
    (void)list->GetRows()->AppendItem(NewRow(7));
    auto* rows = NewObject<V_ListRows>();
    ASSERT_EQ(rows->InitItems(0, 4), 0);
    (void)rows->AppendItem(NewRow(1));
    (void)rows->AppendItem(NewRow(2));
    list->SetItems(rows);  // the row it had goes with its array
    EXPECT_EQ(g_rowsAlive, 2);
    EXPECT_EQ(list->selectedRow, 0);
    EXPECT_EQ(list->Row(0)->IsSelected(), 1);
    list->Destroy();
}

TEST_F(ListPanes, APressHeldStillRunsTheHoldActionOnce)
{
    auto* list = NewObject<EditList>();
    list->Init(0);
    for (int32_t i = 0; i < 4; ++i)
        (void)list->GetRows()->AppendItem(NewRow(i));
    list->Select(0);
    ASSERT_EQ(window->AddPane(list), 0);
    Run();
    EXPECT_EQ(list->frameRect, g_childRect);

    plat::test::MouseDown(At(list, 30, 19));
    Run();
    int32_t ticks = 0;
    while (list->holds.empty() && ticks < 50) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 16);  // more than 15 ticks
    ASSERT_EQ(list->holds.size(), 1u);
    EXPECT_EQ(std::get<0>(list->holds[0]), 35);
    EXPECT_EQ(std::get<1>(list->holds[0]), 19);
    Tick(20);
    EXPECT_EQ(list->holds.size(), 1u);
    plat::test::MouseUp(At(list, 30, 19));
    Run();
    EXPECT_EQ(list->pressed, 0);

    // A drag started before the delay is a drag, never a hold.
    plat::test::UseFakeClock(plat::GetTickCount() + 1000);
    list->holds.clear();
    plat::test::MouseDown(At(list, 30, 6));
    plat::test::MouseMoveTo(At(list, 30, 30));
    Run();
    Tick(30);
    EXPECT_TRUE(list->holds.empty());
    plat::test::MouseUp(At(list, 30, 30));
    Run();
    EXPECT_EQ(Order(list), (std::vector<int32_t>{1, 2, 0, 3}));
}

TEST_F(ListPanes, ARowIsDrawnFiveHundredPixelsWideAndInvertedWhenSelected)
{
    const RGB48 red{0xFF00, 0, 0};
    auto* off = NewObject<V_Offscreen>();
    ASSERT_EQ(off->Create(plat::Rect{0, 0, 600, 30}, -1, &red), 0);
    TestRow* row = NewRow(0);
    row->rowBottom = 13;
    off->BeginDraw();
    row->Draw(1);
    EXPECT_EQ(row->IsSelected(), 1);
    EXPECT_EQ(off->GetPixel(499, 5), GreyColor(0));        // white, inverted
    EXPECT_EQ(off->GetPixel(500, 5), (RGB48{0xFFFF, 0, 0}));  // untouched
    EXPECT_EQ(off->GetPixel(499, 13), (RGB48{0xFFFF, 0, 0}));  // below the row
    row->Draw(0);
    EXPECT_EQ(off->GetPixel(499, 5), GreyColor(0xFFFF));
    off->EndDraw();
    off->Dispose();
    row->Destroy();
}

TEST_F(ListPanes, RowsThatLeftTheViewAreNotDrawnOverTheRowsNowThere)
{
    // Row 0 is selected and scrolls out of view; a click elsewhere then draws it
    // unselected. It must not come back at the place it had before the scroll.
    struct Case {
        const char* name;
        int32_t dy;        // Scroll argument
        int32_t top;       // first row shown afterwards
        int32_t laidOut;   // the update code the layout ran with
    } cases[] = {
        {"one row down: scroll layout", -1, 1, kUpdateScrolled},
        {"beyond the last row drawn: full layout", -8, 8, kUpdateFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestList* list = Make<TestList>(20);
        list->codes.clear();
        EXPECT_EQ(list->Scroll(0, c.dy), 0);
        Run();
        ASSERT_EQ(list->topRow, c.top);
        EXPECT_EQ(list->Row(0)->rowBottom, kRowHidden);
        EXPECT_EQ(list->Row(0)->IsSelected(), 1);
        plat::test::MouseDown(At(list, 30, 2 * 13 + 4));
        plat::test::MouseUp(At(list, 30, 2 * 13 + 4));
        Run();
        EXPECT_EQ(list->selectedRow, c.top + 2);
        for (int32_t p = 0; p < 5; ++p)
            EXPECT_EQ(ShownRow(list, p), p == 2 ? -2 - (c.top + p) : c.top + p) << "position " << p;
        list->Destroy();
        plat::test::UseFakeClock(plat::GetTickCount() + 1000);  // no double click into the next case
    }
}

TEST_F(ListPanes, ScrollingBeyondTheLastRowDrawnLaysTheListOutInFull)
{
    // 12 rows, 5 fit: the range ends at 7. Going there from the top leaves lastRow (5)
    // behind, so the layout is a full one, which keeps one row past the last drawn row
    // in the list by starting a row higher.
    TestList* list = Make<TestList>(12);
    EXPECT_EQ(list->Scroll(0, -7), 0);
    Run();
    EXPECT_EQ(list->GetVScrollPos(), 7);
    EXPECT_EQ(list->topRow, 6);
    EXPECT_EQ(list->lastRow, 11);
    EXPECT_EQ(list->bottomGap, 64 - 6 * 13);
    for (int32_t p = 0; p < 5; ++p)
        EXPECT_EQ(ShownRow(list, p), 6 + p) << "position " << p;

    // One row back up stays within the rows drawn: a scroll layout from the position.
    EXPECT_EQ(list->Scroll(0, 1), 0);
    Run();
    EXPECT_EQ(list->topRow, 6);
    EXPECT_EQ(ShownRow(list, 0), 6);
}

TEST_F(ListPanes, ScrollingAListWhoseLastRowIsCutOffErasesTheWholeUncoveredBand)
{
    // 70 pixels: the sixth row shows only 5 of its 13 pixels. The band uncovered by a
    // one-row scroll is the pane's bottom 13 pixels, where the selected row lay.
    TestList* list = Make<TestList>(20, plat::Rect{0, 0, 150, 70});
    list->Select(4);
    list->Draw(kUpdateFull);
    Run();
    ASSERT_EQ(Pixel(list, 100, 60), 0u);  // inverted: black beside the block
    list->codes.clear();
    EXPECT_EQ(list->Scroll(0, -1), 0);
    // Drawn at once, not left to a later paint.
    EXPECT_EQ(Pixel(list, 100, 45), 0u);          // the selected row, one row up
    EXPECT_EQ(Pixel(list, 100, 60), 0xFFFFFFu);  // row 5, not selected
    EXPECT_EQ(Pixel(list, 100, 67), 0xFFFFFFu);  // row 6, cut off
    EXPECT_EQ(ShownRow(list, 4), 5);
    Run();
    EXPECT_EQ(list->codes, (std::vector<int32_t>{kUpdateScrolled}));  // and nothing after it
}

TEST_F(ListPanes, ListsStepFiveRowsAPageAndOneALine)
{
    auto check = [](V_ListPane* list) {
        EXPECT_EQ(list->hScrollBar, nullptr);  // a vertical bar only, whatever the flags
        ASSERT_NE(list->vScrollBar, nullptr);
        list->HandleScrollMessage(kBarVertical, plat::SB_PAGEDOWN, 0);
        Run();
        EXPECT_EQ(list->GetVScrollPos(), 5);
        list->HandleScrollMessage(kBarVertical, plat::SB_LINEDOWN, 0);
        Run();
        EXPECT_EQ(list->GetVScrollPos(), 6);
        EXPECT_EQ(list->topRow, 6);
    };
    {
        SCOPED_TRACE("list");
        auto* list = NewObject<TestList>();
        list->Init(kPaneHScroll);
        for (int32_t i = 0; i < 20; ++i)
            (void)list->GetRows()->AppendItem(NewRow(i));
        ASSERT_EQ(window->AddPane(list), 0);
        Run();
        check(list);
        list->Destroy();
    }
    {
        SCOPED_TRACE("edit list");
        auto* list = NewObject<EditList>();
        list->Init(kPaneHScroll);
        EXPECT_EQ(list->target, nullptr);
        EXPECT_EQ(list->reorderable, 1);
        for (int32_t i = 0; i < 20; ++i)
            (void)list->GetRows()->AppendItem(NewRow(i));
        ASSERT_EQ(window->AddPane(list), 0);
        Run();
        EXPECT_EQ(list->frameRect, g_childRect);
        check(list);
        list->Destroy();
    }
}

TEST_F(ListPanes, ARowDraggedBeyondTheListHidesItsFrameAndScrollsOneRowPerMove)
{
    auto* list = Make<TestReorderList>(10);
    list->SetReorderable(1);
    auto rowPixels = [list](int32_t y) {
        std::vector<plat::COLORREF> px;
        for (int32_t x = 50; x < 120; ++x)
            px.push_back(Pixel(list, x, y));
        return px;
    };

    plat::test::MouseDown(At(list, 30, 19));  // row 1, grabbed 6 pixels below its top
    plat::test::MouseMoveTo(At(list, 30, 30));
    Run();
    EXPECT_EQ(list->dragging, 1);
    EXPECT_TRUE(list->IsDragFrameShown());
    EXPECT_EQ(list->dragRect, (plat::Rect{0, 24, 150, 37}));

    // Below the list: the frame is hidden and every call scrolls one row down, to the
    // end of the range (5).
    for (int32_t k = 0; k < 7; ++k) {
        plat::test::MouseMoveTo(At(list, 30, 90 + k));
        Run();
        EXPECT_FALSE(list->IsDragFrameShown());
        EXPECT_EQ(list->GetVScrollPos(), std::min(k + 1, 5)) << "move " << k;
    }
    // Above it: one row up per call, never past the top.
    for (int32_t k = 0; k < 7; ++k) {
        plat::test::MouseMoveTo(At(list, 30, -20 - k));
        Run();
        EXPECT_FALSE(list->IsDragFrameShown());
        EXPECT_EQ(list->GetVScrollPos(), std::max(4 - k, 0)) << "move " << k;
    }
    EXPECT_EQ(list->topRow, 0);

    // Inside again: the frame comes back where it was, then follows the pointer; the
    // line it leaves is as it was before.
    const auto at24 = rowPixels(24), at39 = rowPixels(39);
    plat::test::MouseMoveTo(At(list, 30, 30));
    Run();
    EXPECT_TRUE(list->IsDragFrameShown());
    EXPECT_EQ(list->dragRect, (plat::Rect{0, 24, 150, 37}));
    EXPECT_NE(rowPixels(24), at24);
    plat::test::MouseMoveTo(At(list, 30, 45));
    Run();
    EXPECT_EQ(list->dragRect, (plat::Rect{0, 39, 150, 52}));
    EXPECT_EQ(rowPixels(24), at24);
    EXPECT_NE(rowPixels(39), at39);

    plat::test::MouseUp(At(list, 30, 45));
    Run();
    EXPECT_FALSE(list->IsDragFrameShown());
    EXPECT_EQ(Order(list), (std::vector<int32_t>{0, 2, 3, 1, 4, 5, 6, 7, 8, 9}));
}

TEST_F(ListPanes, EditListFramesItselfWithAShadowExceptWhenScrolled)
{
    // Drawn on an offscreen so that the parts outside the pane can be seen.
    const RGB48 canvas{0x4000, 0x8000, 0xC000};
    auto* off = NewObject<V_Offscreen>();
    ASSERT_EQ(off->Create(plat::Rect{0, 0, 100, 80}, -1, &canvas), 0);
    auto* list = NewObject<EditList>();
    list->Init(0);
    list->localBounds = plat::Rect{10, 10, 60, 50};
    struct Probe {
        int32_t x, y;
        bool black;
    } probes[] = {
        {9, 9, true},   {9, 49, true},   {67, 9, true},   {67, 49, true},   // the frame's corners
        {30, 9, true},  {30, 49, true},  {9, 30, true},   {67, 30, true},
        {68, 30, false}, {30, 50, false}, {8, 30, false}, {30, 8, false},  // just outside it
        {10, 51, true}, {68, 51, true},  {69, 51, true},  {69, 11, true},   // the shadow
        {9, 51, false}, {70, 51, false}, {69, 10, false}, {69, 52, false},
        {30, 30, false},                                                   // erased inside
    };
    off->BeginDraw();
    list->Update(kUpdateFull, 0, 0);
    for (const Probe& p : probes) {
        const RGB48 c = off->GetPixel(p.x, p.y);
        if (p.black)
            EXPECT_EQ(c, GreyColor(0)) << "at " << p.x << "," << p.y;
        else
            EXPECT_NE(c, GreyColor(0)) << "at " << p.x << "," << p.y;
    }
    EXPECT_EQ(off->GetPixel(30, 30), GreyColor(0xFFFF));
    EXPECT_EQ(off->GetPixel(30, 50), (RGB48{0x4040, 0x8080, 0xC0C0}));

    // A scrolled update draws the rows only.
    const RGB48 red{0xFF00, 0, 0};
    SetForeColor(red);
    PaintRectangle(plat::Rect{0, 0, 100, 80});
    list->Update(kUpdateScrolled, 0, 0);
    EXPECT_EQ(off->GetPixel(9, 9), (RGB48{0xFFFF, 0, 0}));
    EXPECT_EQ(off->GetPixel(69, 51), (RGB48{0xFFFF, 0, 0}));
    off->EndDraw();
    off->Dispose();
    list->Destroy();
}

}  // namespace
