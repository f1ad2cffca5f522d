// The ruler pane with a recording fake owner: layout, handle hits, the XOR pointer tick,
// marker drags recorded as undo groups (new, moved, removed, origin, extent, negated
// direction, scrolling past an end), and the 'ORGN' and 'UNDO' commands.
#include "document/ruler_pane.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/surface_actions.h"
#include "document/undo.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "tests/framework/pane_test_support.h"

namespace {

// Ruler values are 16.16 fixed point. Whole numbers and binary fractions such as -12.25 convert
// without rounding, so the tests can compare them with EXPECT_EQ.
Fixed F(double v) { return DoubleToFixed(v); }

// ---- Text goldens: one character per pixel ('.' white, '#' black, '+' the corner grey,
// 'o' anything else), kept in tests/data/rulers/. YD_UPDATE_GOLDEN=1 rewrites them from
// what is drawn now; look at the new pictures before committing them.

std::string Shoot(plat::HWND hwnd, plat::Rect r)
{
    // The pixels are read back from the window itself, so a picture shows what reached the screen.
    // The rectangle is half open: a 16 x 16 one gives 16 lines of 16 characters, each ended by a
    // newline.
    plat::HDC dc = plat::GetDC(hwnd);
    std::string out;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x) {
            const uint32_t c = plat::GetPixel(dc, x, y) & 0xFFFFFF;
            // The mask drops the byte above the three colour channels. Two different colours
            // outside the three known ones both become 'o', so a golden cannot tell them apart.
            out += c == 0xFFFFFF ? '.' : c == 0 ? '#' : c == 0x878787 ? '+' : 'o';
        }
        out += '\n';
    }
    plat::ReleaseDC(hwnd, dc);
    return out;
}

// Compares a picture with its stored text, or stores it. ASSERT_TRUE leaves only this function, so
// a missing golden fails the test while the caller goes on to its next picture.
void ExpectTextGolden(const std::string& now, const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(YD_TEST_DATA_DIR) / "rulers" / name;
    // Only the exact value "1" rewrites. Rewriting returns before any comparison, so such a run
    // says nothing about whether the drawing is right.
    if (const char* e = std::getenv("YD_UPDATE_GOLDEN"); e != nullptr && std::string(e) == "1") {
        // An output stream does not create folders, so the folder must exist before the file is
        // opened.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << now;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing golden " << path << " (YD_UPDATE_GOLDEN=1 makes it)";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(now, golden.str()) << name << " differs from its golden";
}

struct Guide {
    int32_t pixel, orientation, mode;
};

// Stands in for the edit window: it records what the ruler reports and answers its questions from
// the public fields, which each test sets. ScrollPane is the one callback that acts on the ruler,
// and it does so in the middle of the ruler's own mouse handling.
class FakeOwner : public V_RulerOwner {
public:
    // The rectangle is left as the ruler asked for it, so the tests can read the ruler's own
    // thickness from it.
    void LayoutChild(plat::Rect& rect, int32_t, int32_t id) override
    {
        layoutIds.push_back(id);
        laidOut = rect;
    }
    // Only the sign of x counts: whatever distance is asked for, the origin moves by 50, back for
    // a negative x and forward otherwise. At zoom 1 that is 50 pixels. y is recorded but moves
    // nothing.
    void ScrollPane(int32_t x, int32_t y) override
    {
        scrolls.push_back({x, y});
        if (ruler != nullptr)
            ruler->AlignOrigin(FixedAdd(ruler->origin, x < 0 ? F(-50) : F(50)));
    }
    void DrawGuideLine(int32_t pixel, int32_t orientation, int32_t mode) override
    {
        guides.push_back({pixel, orientation, mode});
    }
    void RulerMarkChanged(int32_t op, V_RulerMark* marker) override { changes.push_back({op, marker}); }
    void ShowInfoFields(int32_t count, const int32_t*) override { fieldCounts.push_back(count); }
    void ShowDragInfo(const V_RulerDragInfo& info) override { lastInfo = info; }
    void ClearInfo() override { ++clears; }
    int32_t GetOwnerKind() override { return kind; }
    V_Preferences* GetOwnerPreferences() override { return prefs; }
    V_TypedArray<V_RulerMark*>* GetMarkerList() override { return list; }
    V_RulerPane* GetOtherRuler(V_RulerPane*) override { return other; }
    void ApplyRulerRange(int32_t axis) override { ranges.push_back(axis); }
    V_Controller* GetUndoDocument() override { return nullptr; }
    V_Controller* GetUndoWindow() override { return nullptr; }

    // Rebuilds the ruler's list handles from the list, as the edit window does.
    void Rebuild(V_RulerPane* r)
    {
        // Clearing comes first, or each marker would get a second handle. BuildTicks comes last
        // because list markers are entered among the ticks, so their handles must exist by then.
        r->ClearListMarkers();
        for (int32_t i = 0; i < list->Count(); ++i)
            r->AddListMarker(list->Item(i));
        r->BuildTicks();
    }

    std::vector<int32_t> layoutIds;
    plat::Rect laidOut{};
    std::vector<plat::Point> scrolls;
    std::vector<Guide> guides;
    // The operation and the marker of each report, in order. The pointers are borrowed, and are
    // good only as long as the marker lives.
    std::vector<std::pair<int32_t, V_RulerMark*>> changes;
    std::vector<int32_t> fieldCounts;
    V_RulerDragInfo lastInfo{};
    int32_t clears = 0;
    int32_t kind = 60;
    V_Preferences* prefs = nullptr;
    // Null means that the owner has no marker list, a case the last test sets up on purpose.
    V_TypedArray<V_RulerMark*>* list = nullptr;
    // The ruler that ScrollPane moves; null leaves scrolling as a record only. A test that drags
    // on the second ruler points this at it.
    V_RulerPane* ruler = nullptr;
    V_RulerPane* other = nullptr;
    std::vector<int32_t> ranges;
};

// A ruler whose frame is whatever the test puts in place, regardless of what the layout offers.
// The pixel numbers in the tests depend on this fixed length.
class PlacedRuler : public V_RulerPane {
public:
    void AdjustFrame(plat::Rect& r, int32_t&, int32_t&, int32_t, int32_t) override { r = place; }
    // 200 pixels long and 21 thick. With the origin at 0 and zoom 1 a pixel on it equals its
    // value, and pixel 190 lies in the corner box.
    plat::Rect place{0, 0, 200, 21};
};

// Holds one horizontal ruler on axis 1, a second one when a test makes it, and the fake owner with
// its marker list and preferences. A test that adds a marker to the list leaves it to TearDown,
// which deletes whatever the list still holds.
class RulerPaneTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        // The program's faces, from the font file the build makes beside the test programs,
        // before any ruler asks for them (the font list keeps what it made first).
        ASSERT_GT(plat::AddFontResource(FontFile().c_str()), 0) << FontFile();
        RegisterSurfaceActions();
        owner.prefs = NewObject<V_Preferences>();
        ASSERT_EQ(owner.prefs->Init(), 0);
        // Three different channels, each with a low byte that is not zero, so that swapped
        // channels and the loss of the low bytes both show in the marker made from this colour.
        owner.prefs->Editor()->colours[4] = RGB48{0x1111, 0x2222, 0x3333};
        owner.list = NewObject<V_TypedArray<V_RulerMark*>>();
        ASSERT_EQ(owner.list->InitItems(0, 4), 0);
        ruler = MakeRuler(kRulerHorizontal, 1, plat::Rect{0, 0, 200, 21});
        // Set only now, so a scroll request made while the ruler is being built would be recorded
        // without moving its origin.
        owner.ruler = ruler;
    }
    void TearDown() override
    {
        // The undo group goes first, while the markers and rulers its actions refer to still
        // exist.
        ExitUndo();
        ruler->Destroy();
        if (second != nullptr)
            second->Destroy();
        // The list holds plain pointers, so the markers are deleted one by one before the list
        // that leads to them is destroyed.
        for (int32_t i = 0; i < owner.list->Count(); ++i)
            owner.list->Item(i)->Delete();
        owner.list->Destroy();
        owner.prefs->Destroy();
        plat::RemoveFontResource(FontFile().c_str());
        PaneTest::TearDown();
    }
    // The path starts from the program's own folder, so the tests find the font from whatever
    // directory they are started in.
    static std::string FontFile() { return plat::ProgramFolder() + "../bin/VUD.FON"; }
    // Builds a ruler in the order its steps depend on each other: owner, orientation and flags
    // before Layout, which reports to the owner and takes its thickness and id from the other two;
    // then the window; and the ticks last, once the strip has its length.
    PlacedRuler* MakeRuler(int32_t orientation, int32_t axis, plat::Rect place)
    {
        auto* r = NewObject<PlacedRuler>();
        r->Init(0);
        r->place = place;
        r->SetOwnerWindow(&owner);
        r->SetOrientation(orientation);
        r->SetAxis(axis);
        // Mode 1 replaces the whole set of flags. The extent mark is left out, so a test that
        // needs it must add the flag and call EnsureSecondHandle.
        r->SetFlags(kRulerTicks | kRulerMarkers | kRulerListMarks | kRulerOriginMark | kRulerGuideLine, 1);
        plat::Rect rect{};
        r->Layout(rect, 0);
        EXPECT_EQ(window->AddPane(r), 0);
        // Lets the messages caused by adding the pane run out before the ticks are built and a
        // test sends its first mouse event.
        plat::test::RunUntilIdle();
        r->BuildTicks();
        return r;
    }
    // Adds a marker to the owner's list and rebuilds the handles of the first ruler, without which
    // a press could not hit it. The list keeps the marker; the returned pointer is for checks.
    V_RulerMark* AddMark(double position)
    {
        auto* m = NewObject<V_RulerMark>();
        m->Init();
        m->SetPosition(F(position));
        m->SetStyle(1);
        EXPECT_GE(owner.list->AppendItem(m), 0);
        owner.Rebuild(ruler);
        return m;
    }
    // A drag along the strip (row 16) from one pixel to another, released there.
    void Drag(int32_t from, int32_t to, int32_t flags = 0, int32_t row = 16)
    {
        ruler->MouseDown(from, row, kMouseHeld | flags);
        // The pointer passes the middle first, so a drag is seen to move more than once. From 190
        // to 100 it is reported at 145, 100 and 100 again.
        ruler->MouseTrack((from + to) / 2, row, kMouseHeld | flags, 1);
        ruler->MouseTrack(to, row, kMouseHeld | flags, 1);
        // The same pixel once more, as when the pointer rests before the button is released. It
        // must not change the result.
        ruler->MouseTrack(to, row, kMouseHeld | flags, 1);
        // The release comes without kMouseHeld, as the button is up by then, but keeps modifier
        // keys such as Ctrl.
        ruler->MouseUp(to, row, flags);
    }
    // Looks in the current undo group and gives null when there is none. The cast is valid only
    // for the ruler's own action codes, so pass no others.
    V_RulerAction* Recorded(int32_t code) const
    {
        V_UndoGroup* g = CurrentUndo();
        return g != nullptr ? static_cast<V_RulerAction*>(g->FindAction(code)) : nullptr;
    }

    FakeOwner owner;
    PlacedRuler* ruler = nullptr;
    PlacedRuler* second = nullptr;
};

// The frame is the thickness plus 2: 19 + 2 = 21 with markers, 12 + 2 = 14 with ticks alone. A
// horizontal ruler puts that in the bottom edge, a vertical one in the right edge, and the id
// follows the orientation.
TEST_F(RulerPaneTest, LayoutThicknessAndIds)
{
    EXPECT_EQ(ruler->thickness, 19);
    EXPECT_EQ(owner.laidOut.bottom, 21);
    EXPECT_EQ(owner.layoutIds.back(), kHorizontalRulerId);
    ruler->SetFlags(kRulerTicks, 1);
    plat::Rect rect{};
    ruler->Layout(rect, 0);
    EXPECT_EQ(ruler->thickness, 12);
    EXPECT_EQ(rect.bottom, 14);
    ruler->SetOrientation(kRulerVertical);
    ruler->Layout(rect, 0);
    EXPECT_EQ(rect.right, 14);
    EXPECT_EQ(owner.layoutIds.back(), kVerticalRulerId);
}

// An end is hit up to 4 pixels away: with the ends at 50 and 100, pixel 54 hits the start and 96
// the end, while 45 and 105 miss. The ends win over the middle, so part 3 begins only at 55.
TEST_F(RulerPaneTest, HandleHitTests)
{
    auto* h = NewObject<V_RulerMarkHandle>();
    auto* m = NewObject<V_RulerMark>();
    m->Init();
    h->Clear();
    h->SetMarker(m);
    h->SetKind(kMarkExtent);
    h->startPixel = 50;
    h->endPixel = 100;
    struct Case {
        int32_t pixel, part;
    } cases[] = {{54, 1}, {46, 1}, {55, 3}, {45, 0}, {96, 2}, {104, 2}, {105, 0}, {75, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        EXPECT_EQ(h->HitTest(c.pixel), c.part);
        EXPECT_EQ(h->GetHitPart(), c.part);
    }
    // The end pixel is still 100, yet 96 now misses: a list marker is hit at its start pixel only.
    h->SetKind(kMarkList);
    EXPECT_EQ(h->HitTest(75), 0) << "only an extent has a middle";
    EXPECT_EQ(h->HitTest(96), 0);
    EXPECT_EQ(h->HitTest(54), 1);
    EXPECT_EQ(h->HitTest(55), 0) << "5 pixels away";
    // The handle goes before the marker it points at. Neither was given to a ruler or a list, so
    // the test frees both.
    h->Delete();
    m->Delete();
}

// An extent does not exist until EnsureSecondHandle makes it. Until then a request for it gives
// null, its colour falls back to the ink, and setting its position does nothing.
TEST_F(RulerPaneTest, SetupAccessorsAndMissingExtent)
{
    EXPECT_EQ(ruler->GetMarker(kMarkExtent), nullptr);
    ruler->SetInkColor(RGB48{1, 2, 3});
    EXPECT_EQ(ruler->GetMarkerColor(kMarkExtent), (RGB48{1, 2, 3})) << "no extent: the ink";
    ruler->SetSecondMarkPosition(F(1), F(2));  // nothing to set
    ruler->EnsureSecondHandle();
    // The second call finds the extent already there and must do no harm.
    ruler->EnsureSecondHandle();
    V_RulerMark* e = ruler->GetMarker(kMarkExtent);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetStyle(), 1);
    EXPECT_EQ(e->GetKind(), kMarkExtent);
    ruler->SetSecondMarkPosition(F(1), F(2));
    EXPECT_EQ(e->GetEnd(), F(2));
    // Mode 2 adds to the flags that mode 1 reads, while mode 4 below is a setting of its own, the
    // one that turns snapping on.
    ruler->SetFlags(0x40, 2);
    EXPECT_EQ(ruler->GetFlags(1) & 0x40, 0x40);
    ruler->SetFlags(1, 4);
    EXPECT_EQ(ruler->GetFlags(4), 1);
}

// Drawing and erasing the XOR pointer tick gives the ruler's pixels back.
TEST_F(RulerPaneTest, PointerTickErasesItself)
{
    // Paints the strip first, so that the pixels grabbed for comparison are the ruler's own.
    ruler->Draw(kUpdateFull);
    plat::HDC dc = plat::GetDC(ruler->GetHwnd());
    // Reads the whole strip, 200 x 21 pixels, so a stray pixel anywhere on it fails the
    // comparison, not just one near the tick.
    auto grab = [&] {
        std::vector<uint32_t> px;
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 200; ++x)
                px.push_back(plat::GetPixel(dc, x, y) & 0xFFFFFF);
        return px;
    };
    const std::vector<uint32_t> before = grab();
    // TrackPointer takes its pixel from a variable, which is set again before each call so that
    // nothing depends on what the last call left in it.
    int32_t p = 77;
    ruler->TrackPointer(p, 1);
    EXPECT_EQ(ruler->pointerTickState, 1);
    const std::vector<uint32_t> shown = grab();
    EXPECT_NE(shown, before);
    p = 120;
    ruler->TrackPointer(p, 1);  // moves: the old tick goes, a new one comes
    p = 120;
    // The second argument 0 hides the tick, and the state goes from 1, shown, to 2, hidden. XOR
    // with the same pattern twice gives the first value back, which holds only if the tick is
    // erased exactly where it was last drawn.
    ruler->TrackPointer(p, 0);
    EXPECT_EQ(ruler->pointerTickState, 2);
    EXPECT_EQ(grab(), before);
    // A full draw paints over any tick. If the state claimed one was still shown, the next erase
    // would draw a tick instead of removing it.
    ruler->Draw(kUpdateFull);
    EXPECT_EQ(ruler->pointerTickState, 2) << "after an update the tick counts as hidden";
    plat::ReleaseDC(ruler->GetHwnd(), dc);
}

// With the origin at -190, value 0 lies at pixel 0 + 190 = 190, inside the corner box. The marker
// is thus released on the very value it starts with, and must be dropped without a list entry, a
// report or a ruler undo group.
TEST_F(RulerPaneTest, NewMarkerReleasedOnItsStartPixelIsFreed)
{
    ruler->AlignOrigin(F(-190));  // value 0 under the corner box
    ASSERT_EQ(ruler->ValueToPixel(0, 1), 190);
    ruler->MouseDown(190, 16, kMouseHeld);
    ASSERT_NE(ruler->draggedHandle, nullptr);
    ruler->MouseUp(190, 16, 0);
    // An undo group may be open for some other reason; it just must not be one for rulers.
    EXPECT_EQ(CurrentUndo() == nullptr || CurrentUndo()->GetDomain() != kUndoRulers, true);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(owner.list->Count(), 0);
    EXPECT_EQ(ruler->draggedHandle, nullptr);  // and ASan sees nothing left over
}

// A press in the corner box makes a marker, and the release puts it at the value under the
// pointer: pixel 100 with origin 0 and zoom 1 is 100.
TEST_F(RulerPaneTest, NewMarkerFromTheCornerBoxTakesTheEditorColour)
{
    Drag(190, 100);
    ASSERT_EQ(owner.list->Count(), 1);
    V_RulerMark* m = owner.list->Item(0);
    EXPECT_EQ(m->GetPosition(), F(100));
    // The marker keeps what its record can store: the high byte of each channel.
    EXPECT_EQ(m->GetColor(), (RGB48{0x1100, 0x2200, 0x3300}));
    EXPECT_EQ(m->GetStyle(), 1);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].first, kMarkList);
    ASSERT_NE(Recorded(kRulerAddAction), nullptr);
    // The group holds both an add and a move. The move is counted from the new marker's value 0,
    // so it is 100 and not the -90 that the pointer travelled from pixel 190.
    EXPECT_EQ(Recorded(kRulerMoveAction)->GetValue(), F(100));
}

TEST_F(RulerPaneTest, DroppingOnTheCornerBoxRemovesUndoably)
{
    // The first of three markers goes; undo puts it back first, where it was.
    V_RulerMark* m = AddMark(60);
    V_RulerMark* b = AddMark(100);
    V_RulerMark* c = AddMark(130);
    Drag(60, 190);
    ASSERT_EQ(owner.list->Count(), 2);
    // Once the first marker is out of the list, the one at 100 moves up to index 0. That makes a
    // wrong index in the undo visible, as the removed marker could also come back at the end.
    EXPECT_EQ(owner.list->Item(0), b);
    ASSERT_NE(Recorded(kRulerRemoveAction), nullptr);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].first, kMarkList);
    // The handles are made again from the shortened list before the undo, as the window would do
    // after a change.
    owner.Rebuild(ruler);
    // DoCommand returns 1 when it has handled the command.
    EXPECT_EQ(ruler->DoCommand(static_cast<int32_t>(FourCC("UNDO")), 0), 1);
    ASSERT_EQ(owner.list->Count(), 3);
    EXPECT_EQ(owner.list->Item(0), m);
    EXPECT_EQ(owner.list->Item(1), b);
    EXPECT_EQ(owner.list->Item(2), c);
    // The undo must bring back the position from before the drag, not the one under the corner box
    // where the marker was dropped.
    EXPECT_EQ(m->GetPosition(), F(60));
}

TEST_F(RulerPaneTest, PressAndReleaseOnAMarkerRecordsNothing)
{
    AddMark(60);
    // Opens a group with a known domain, so that a press which recorded anything would show as a
    // group with another domain.
    BeginUndo(kUndoNone);
    ruler->MouseDown(60, 16, kMouseHeld);
    ASSERT_NE(ruler->draggedHandle, nullptr);
    ruler->MouseUp(60, 16, 0);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoNone);
    EXPECT_EQ(owner.list->Item(0)->GetPosition(), F(60));
}

// With Ctrl held the usual hit test gives way: the corner box gives the origin marker instead of a
// new one, and a press elsewhere on the strip takes hold of the whole extent.
TEST_F(RulerPaneTest, ControlPressesPickTheOriginAndTheWholeExtent)
{
    ruler->MouseDown(190, 16, kMouseHeld | kMouseCtrl);
    EXPECT_EQ(ruler->draggedHandle, ruler->originHandle);
    ruler->MouseUp(190, 16, kMouseCtrl);

    ruler->SetFlags(kRulerExtentMark, 2);
    ruler->EnsureSecondHandle();
    ruler->SetSecondMarkPosition(F(20), F(60));
    ruler->BuildTicks();
    // Pixel 150 is far from the extent at 20 to 60, so only the Ctrl key can have chosen it.
    ruler->MouseDown(150, 16, kMouseHeld | kMouseCtrl);
    EXPECT_EQ(ruler->draggedHandle, ruler->extentHandle);
    EXPECT_EQ(ruler->draggedHandle->GetHitPart(), 3);
    // The middle is (20 + 60) / 2 = 40. Released at 160, the extent moves by 160 - 40 = 120, to
    // 140 and 180, and keeps its length of 40. Counting from the pressed pixel would have moved it
    // by just 10.
    EXPECT_EQ(ruler->dragStartValue, F(40)) << "the middle, whatever lies under the pointer";
    ruler->MouseTrack(160, 16, kMouseHeld | kMouseCtrl, 1);
    ruler->MouseUp(160, 16, kMouseCtrl);
    V_RulerMark* e = ruler->GetMarker(kMarkExtent);
    EXPECT_EQ(e->GetPosition(), F(140));
    EXPECT_EQ(e->GetEnd(), F(180));

    // Mode 1 replaces the flags, so the list marks set up by MakeRuler are gone and the same press
    // finds nothing to drag.
    ruler->SetFlags(kRulerTicks | kRulerMarkers, 1);
    ruler->MouseDown(190, 16, kMouseHeld);
    EXPECT_EQ(ruler->draggedHandle, nullptr) << "without flag 4 the corner box makes nothing";
}

// A negated ruler shows a marker at minus its stored position. With the origin at -20, value 0 is
// at pixel 20; dragging to pixel 30 reaches ruler value 10, which is stored as -10.
TEST_F(RulerPaneTest, NegatedDirectionMovesTheOtherWay)
{
    ruler->SetDirection(kRulerDirectionNegated);
    V_RulerMark* m = AddMark(0);
    ruler->AlignOrigin(F(-20));
    // AddMark built the handles with the old origin. They are made again here so that the press at
    // pixel 20 finds the marker.
    owner.Rebuild(ruler);
    Drag(20, 30);
    EXPECT_EQ(Recorded(kRulerMoveAction)->GetValue(), F(-10));
    EXPECT_EQ(m->GetPosition(), F(-10));
    owner.Rebuild(ruler);
    EXPECT_EQ(ruler->ListHandle(0)->startPixel, 30) << "drawn at the pixel of ruler value 10";
}

// The command sends both origin markers to 0. The second ruler is reached through the owner's
// GetOtherRuler, and one undo on the first ruler must restore both.
TEST_F(RulerPaneTest, OriginCommandMovesBothRulersInOneGroup)
{
    second = MakeRuler(kRulerVertical, 2, plat::Rect{0, 30, 21, 200});
    owner.other = second;
    // Different values with different signs, so that an undo which mixed up the two rulers would
    // be noticed.
    ruler->GetMarker(kMarkOrigin)->SetPosition(F(5));
    second->GetMarker(kMarkOrigin)->SetPosition(F(-3));
    EXPECT_EQ(ruler->DoCommand(static_cast<int32_t>(FourCC("ORGN")), 0), 1);
    EXPECT_EQ(ruler->GetMarker(kMarkOrigin)->GetPosition(), 0);
    EXPECT_EQ(second->GetMarker(kMarkOrigin)->GetPosition(), 0);
    // A move stores the change and not the target: 0 - 5 = -5.
    EXPECT_EQ(Recorded(kRulerMoveAction)->GetValue(), F(-5));
    EXPECT_EQ(owner.changes.front().first, kMarkOrigin);

    EXPECT_EQ(second->DoCommand(static_cast<int32_t>(FourCC("UNDO")), 0), 0) << "the group is the other axis's";
    EXPECT_EQ(ruler->DoCommand(static_cast<int32_t>(FourCC("UNDO")), 0), 1);
    EXPECT_EQ(ruler->GetMarker(kMarkOrigin)->GetPosition(), F(5));
    EXPECT_EQ(second->GetMarker(kMarkOrigin)->GetPosition(), F(-3));
    // A command that the ruler does not know returns 0.
    EXPECT_EQ(ruler->DoCommand(static_cast<int32_t>(FourCC("COPY")), 0), 0);
}

// Over a whole drag every guide line drawn is drawn again (XOR), so none is left behind.
// Mode 1 redraws in place with the marquee phase flipped and is not counted.
TEST_F(RulerPaneTest, GuideLinesComeInPairs)
{
    AddMark(40);
    ruler->MouseDown(40, 16, kMouseHeld);
    // 45 and 90 come twice, so a pointer that has not moved is tried too, where an extra unpaired
    // draw would show.
    for (int32_t x : {45, 45, 70, 90, 90, 120})
        ruler->MouseTrack(x, 16, kMouseHeld, 1);
    ruler->MouseUp(120, 16, 0);
    std::map<int32_t, int32_t> draws;
    for (const Guide& g : owner.guides)
        if (g.mode != 1)
            ++draws[g.pixel];
    // Without this check a ruler that drew no guide lines at all would pass the loop below.
    ASSERT_FALSE(draws.empty());
    for (const auto& [pixel, n] : draws)
        EXPECT_EQ(n % 2, 0) << "pixel " << pixel;
    EXPECT_EQ(owner.list->Item(0)->GetPosition(), F(120));
}

TEST_F(RulerPaneTest, DraggingPastAnEndScrollsAndTheStartPixelFollows)
{
    AddMark(40);
    ruler->MouseDown(40, 16, kMouseHeld);
    const int32_t start = ruler->dragStartPixel;
    // Pixel 250 is past the end of the 200 pixel strip, and the last argument 0 says that the
    // pointer is outside.
    ruler->MouseTrack(250, 16, kMouseHeld, 0);  // outside, button held: phase 4
    ASSERT_EQ(owner.scrolls.size(), 1u);
    EXPECT_EQ(ruler->origin, F(50));
    // The start pixel goes from 40 to -10, and so stays on value 40 with the origin at 50. Without
    // this the distance scrolled would be lost from the drag.
    EXPECT_EQ(ruler->dragStartPixel, start - 50);
    EXPECT_EQ(owner.guides.back().mode, 3);
    // The pointer is 150 - (-10) = 160 from the start, so the marker goes from 40 to 200, which is
    // also the origin 50 plus pixel 150.
    ruler->MouseUp(150, 16, 0);
    EXPECT_EQ(owner.list->Item(0)->GetPosition(), F(200));
}

// The first move outside clears the info. The second goes to another pixel, so it is a real move,
// but finds nothing left to clear.
TEST_F(RulerPaneTest, TrackingOutsideWithoutTheButtonClearsTheInfoOnce)
{
    ruler->MouseTrack(50, 5, 0, 1);
    EXPECT_EQ(owner.lastInfo.second[0], F(50));
    ruler->MouseTrack(250, 5, 0, 0);
    ruler->MouseTrack(260, 5, 0, 0);
    EXPECT_EQ(owner.clears, 1);
}

// The three glyphs in a 16 x 16 square: base at the bottom (horizontal) or right (vertical).
TEST_F(RulerPaneTest, GlyphGoldens)
{
    // A plain pane below the 21 pixel ruler, so the glyphs are drawn apart from any strip.
    pane_testing::RecPane* canvas = NewPane(plat::Rect{0, 100, 16, 116});
    struct Case {
        const char* name;
        int32_t orientation, kind;  // kind 3: the bracket pair
    } cases[] = {
        {"arrow_list_h.txt", kRulerHorizontal, kMarkList},
        {"arrow_origin_h.txt", kRulerHorizontal, kMarkOrigin},
        {"arrow_list_v.txt", kRulerVertical, kMarkList},
        {"bracket_h.txt", kRulerHorizontal, kMarkExtent},
        {"bracket_v.txt", kRulerVertical, kMarkExtent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drawing goes to the focused pane, so Focus comes before it and Unfocus before the pixels
        // are read.
        canvas->Focus();
        // The same pane serves each case, so the last glyph must be wiped off first.
        EraseRectangle(plat::Rect{0, 0, 16, 16});
        SetForeColor(RGB48{0, 0, 0});
        SelectPattern(kPatternSolid);
        // Brackets are drawn in pairs, 1 opening and 2 closing, 7 pixels apart along the ruler:
        // from 4 to 11 in the second number on a vertical ruler, in the first on a horizontal one.
        // The arrow takes the same two numbers for both orientations.
        if (c.kind == kMarkExtent) {
            if (c.orientation == kRulerVertical) {
                DrawMarkerBracket(4, 4, 1, kRulerVertical);
                DrawMarkerBracket(4, 11, 2, kRulerVertical);
            } else {
                DrawMarkerBracket(4, 4, 1, kRulerHorizontal);
                DrawMarkerBracket(11, 4, 2, kRulerHorizontal);
            }
        } else {
            DrawMarkerArrow(14, 7, c.orientation, c.kind);
        }
        canvas->Unfocus();
        ExpectTextGolden(Shoot(canvas->GetHwnd(), plat::Rect{0, 0, 16, 16}), c.name);
    }
}

// A ruler strip of each orientation: ticks, labels, markers, the corner box with its letter
// and the grey beyond the world's edge.
TEST_F(RulerPaneTest, StripGoldens)
{
    second = MakeRuler(kRulerVertical, 2, plat::Rect{0, 25, 21, 155});
    for (PlacedRuler* r : {ruler, second}) {
        r->SetFlags(kRulerTicks | kRulerMarkers | kRulerListMarks | kRulerOriginMark | kRulerExtentMark, 1);
        r->EnsureSecondHandle();
        r->SetSecondMarkPosition(F(-150), F(-120));
        r->GetMarker(kMarkOrigin)->SetPosition(F(-60));
    }
    AddMark(-32700);  // ruler 1's list marker, near the world's edge
    // The world ends inside both strips: ruler values run to 32767 on the horizontal one and
    // down to -32767 on the vertical one.
    ruler->AlignOrigin(F(32767 - 140));
    // The world ends 100 pixels down this strip of 130, and 140 pixels along the horizontal one of
    // 200.
    second->AlignOrigin(F(-32767 + 100));
    owner.Rebuild(ruler);
    // Horizontal pixels are the value minus the origin: this marker lands on 140 - 100 = 40 and
    // the extent below on 10 to 30. On the vertical strip they are the origin minus the value: 100
    // - 60 = 40, and the extent on 70 to 90.
    ruler->GetMarker(kMarkOrigin)->SetPosition(F(32767 - 100));
    ruler->SetSecondMarkPosition(F(32767 - 130), F(32767 - 110));
    second->GetMarker(kMarkOrigin)->SetPosition(F(-32767 + 60));
    second->SetSecondMarkPosition(F(-32767 + 30), F(-32767 + 10));
    for (PlacedRuler* r : {ruler, second}) {
        r->BuildTicks();
        // limit is the pixel where the world ends. It must lie inside the strip, or the picture
        // would have no grey part to check.
        ASSERT_LT(r->limit, r->GetLength());
        r->Draw(kUpdateFull);
    }
    ExpectTextGolden(Shoot(ruler->GetHwnd(), plat::Rect{0, 0, 200, 21}), "strip_h.txt");
    // The rectangle is in the pane's own coordinates, so it starts at 0 although the pane sits 25
    // pixels down.
    ExpectTextGolden(Shoot(second->GetHwnd(), plat::Rect{0, 0, 21, 130}), "strip_v.txt");
}

TEST_F(RulerPaneTest, HelpText)
{
    // The help text goes to the active owner, so the frame must be that owner for the check to
    // mean anything.
    ASSERT_EQ(GetActiveOwner(), frame);
    frame->statusTexts.clear();
    ruler->ShowHelp(20, 5, 0);
    ASSERT_EQ(frame->statusTexts.size(), 1u);
    EXPECT_EQ(frame->statusTexts[0], "Rulers show object size. To change ruler units, use the Preferences... command.");
}

// The 10-byte marker record: position, style, colour; a marker read back has kind 1 and
// end 0, and its colour keeps 8 bits per channel.
TEST_F(RulerPaneTest, MarkerRecordRoundTrip)
{
    auto* a = NewObject<V_RulerMark>();
    a->Init();
    a->SetPosition(F(-12.25));
    a->SetEnd(F(7));
    a->SetKind(kMarkExtent);
    a->SetStyle(3);
    // The low bytes are chosen to show cutting off against rounding: 0x12FF must come back as 0x12
    // and 0x0080 as 0x00, where rounding would give 0x13 and 0x01.
    a->SetColor(RGB48{0x12FF, 0xFF00, 0x0080});
    V_Stream s(kStreamWriting);
    ASSERT_EQ(a->Serialize(s), 0);
    int32_t length = 0;
    s.GetLength(&length);
    EXPECT_EQ(length, kRulerMarkRecordSize);
    // Writing leaves the stream at its end, so it must be turned to reading and set back to 0
    // before the second marker can load the record.
    s.SetMode(kStreamReading);
    s.SetPosition(0);
    auto* b = NewObject<V_RulerMark>();
    b->Init();
    b->SetKind(kMarkOrigin);
    b->SetEnd(F(99));
    ASSERT_EQ(b->Serialize(s), 0);
    EXPECT_EQ(b->GetPosition(), F(-12.25));
    EXPECT_EQ(b->GetStyle(), 3);
    const RGB48 c = b->GetColor();
    EXPECT_EQ(c.red >> 8, 0x12);
    EXPECT_EQ(c.green >> 8, 0xFF);
    EXPECT_EQ(c.blue >> 8, 0x00);
    // Neither marker was put in the owner's list, so TearDown would not reach them.
    a->Delete();
    b->Delete();
}

TEST_F(RulerPaneTest, UpdateCodesMoveTheOriginOrDrawParts)
{
    ruler->ComputeScrollLimits();
    // A scrolled update sets the origin to the position, here 250, while -2 below adds to it: 250
    // + 30 = 280. A horizontal ruler uses the first number and a vertical one the second.
    ruler->Update(kUpdateScrolled, 250, 0);
    EXPECT_EQ(ruler->origin, F(250));
    ruler->Update(-2, 30, 0);
    EXPECT_EQ(ruler->origin, F(280)) << "-2 moves the origin by the positions";
    second = MakeRuler(kRulerVertical, 2, plat::Rect{0, 25, 21, 155});
    second->ComputeScrollLimits();
    second->Update(kUpdateScrolled, 0, 40);
    EXPECT_EQ(second->origin, F(-40)) << "a vertical ruler's bar grows downwards";
    int32_t p = 10;
    // The tick is shown first, so that the hidden state checked after the update is a real change.
    ruler->TrackPointer(p, 1);
    ruler->Update(-1, 0, 0);
    EXPECT_EQ(ruler->pointerTickState, 2);
}

// The default scale has a tick every 10 units, so the pointer at 73 snaps to 70. The recorded move
// is 70 - 40 = 30, taken from the snapped value and not from the pointer.
TEST_F(RulerPaneTest, SnappedDragsLandOnTicks)
{
    ruler->SetFlags(1, 4);
    V_RulerMark* m = AddMark(40);
    ruler->MouseDown(40, 16, kMouseHeld);
    ruler->MouseTrack(73, 16, kMouseHeld, 1);
    EXPECT_EQ(ruler->lastDragPixel, 70) << "the handle sits on the tick";
    ruler->MouseUp(73, 16, 0);
    EXPECT_EQ(m->GetPosition(), F(70));
    EXPECT_EQ(Recorded(kRulerMoveAction)->GetValue(), F(30));
}

TEST_F(RulerPaneTest, VerticalDragsCountUpwards)
{
    second = MakeRuler(kRulerVertical, 2, plat::Rect{0, 25, 21, 155});
    // A scroll during this drag would have to move the ruler being dragged on, so the owner is
    // pointed at it.
    owner.ruler = second;
    // On a vertical ruler the corner box is at the lower end, here pixel 120 of 130. The first
    // coordinate, 16, plays the part that the row has on a horizontal ruler.
    second->MouseDown(16, 120, kMouseHeld);  // the corner box: a new marker
    ASSERT_TRUE(second->draggingNewMarker);
    second->MouseTrack(16, 40, kMouseHeld, 1);
    second->MouseUp(16, 40, 0);
    ASSERT_EQ(owner.list->Count(), 1);
    EXPECT_EQ(owner.list->Item(0)->GetPosition(), F(-40)) << "40 pixels down from an origin of 0";
    // The new marker's style follows the ruler it came from: 2 here, and 1 from the horizontal
    // ruler on axis 1.
    EXPECT_EQ(owner.list->Item(0)->GetStyle(), 2);
}

// Without a marker list to take it, a new marker dragged out of the corner box is freed
// with the group that pointed at it (ASan sees neither leak nor use after free).
TEST_F(RulerPaneTest, NewMarkerWithoutAListIsFreed)
{
    V_TypedArray<V_RulerMark*>* list = owner.list;
    owner.list = nullptr;
    Drag(190, 100);
    // Put back for TearDown, which walks the list without a test for null.
    owner.list = list;
    EXPECT_TRUE(CurrentUndo() == nullptr || CurrentUndo()->GetDomain() == kUndoNone);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(ruler->draggedHandle, nullptr);
}

}  // namespace
