// Window manager: creation and its messages, activation, destruction order, geometry,
// visible regions, z-order, painting and scrolling.
#include "window_testing.h"

#include "plat/gdi.h"
#include "plat/menu.h"
#include "plat/metrics.h"
#include "plat/region.h"
#include "plat/screen.h"
#include "window_internal.h"

namespace plat::testing {
namespace {

using Strings = std::vector<std::string>;

// Creation, first show and first paint are traced separately, with the log cleared in between, so
// each expected list is complete in itself. A message sent in the wrong phase fails the list where
// it turns up.
TEST_F(WindowTest, CreateAndShowSendsMessagesInOrder)
{
    // The rectangle is left, top, right, bottom, so the window is 300 wide and 200 high, the
    // figures used in the size checks below.
    HWND a = MakeTopLevel("A", {50, 40, 350, 240});
    EXPECT_EQ(Trace(), (Strings{"A:GETMINMAXINFO", "A:NCCREATE", "A:CREATE", "A:SIZE", "A:MOVE"}));
    // Client size and origin follow the metrics table: sizing frame plus caption.
    const Logged& size = g_log[3];
    // Entries 3 and 4 are SIZE and MOVE only because the trace above was as expected. Width loses
    // the frame on both sides; height loses two frames and the caption.
    EXPECT_EQ(GET_X_LPARAM(size.lParam), 300 - 2 * metrics::kFrame);
    EXPECT_EQ(GET_Y_LPARAM(size.lParam), 200 - 2 * metrics::kFrame - metrics::kCaption);
    const Logged& move = g_log[4];
    // WM_MOVE carries the client area's corner, not the window's, so it lies one frame further
    // right and a frame plus the caption further down than (50, 40).
    EXPECT_EQ(GET_X_LPARAM(move.lParam), 50 + metrics::kFrame);
    EXPECT_EQ(GET_Y_LPARAM(move.lParam), 40 + metrics::kFrame + metrics::kCaption);
    EXPECT_FALSE(IsWindowVisible(a));

    g_log.clear();
    // ShowWindow returns whether the window was visible before, so a first show that works still
    // gives false.
    EXPECT_FALSE(ShowWindow(a, SW_SHOW));
    EXPECT_EQ(Trace(), (Strings{"A:SHOWWINDOW", "A:POSCHANGING", "A:POSCHANGED", "A:ACTIVATEAPP",
                                "A:NCACTIVATE", "A:ACTIVATE", "A:SETFOCUS"}));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    g_log.clear();
    test::RunUntilIdle();
    // The erase is logged after the paint because it is sent from inside the handling of WM_PAINT,
    // not ahead of it.
    EXPECT_EQ(Trace(), (Strings{"A:PAINT", "A:ERASEBKGND"}));
    g_log.clear();
    // A second run finds nothing to do, which shows that the paint validated the window. A window
    // left invalid would ask to be painted again.
    EXPECT_EQ(test::RunUntilIdle(), 0);
}

TEST_F(WindowTest, ActivationMovesBetweenTwoWindows)
{
    // A and B overlap in (120, 60) to (220, 220). B is created last and covers that corner of A,
    // which is what A must repaint once it is raised.
    HWND a = MakeTopLevel("A", {20, 20, 220, 220}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND b = MakeTopLevel("B", {120, 60, 320, 260}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), b);
    // The first paints are drained here so that the traces below hold only what the activation
    // causes.
    test::RunUntilIdle();
    g_log.clear();

    EXPECT_EQ(SetActiveWindow(a), b);
    // The loser is deactivated completely before the winner is raised and activated, and the focus
    // moves last. No ACTIVATEAPP appears, since both windows belong to the same program.
    EXPECT_EQ(Trace(), (Strings{"B:NCACTIVATE", "B:ACTIVATE", "A:POSCHANGING", "A:POSCHANGED",
                                "A:NCACTIVATE", "A:ACTIVATE", "B:KILLFOCUS", "A:SETFOCUS"}));
    // Deactivation carries WA_INACTIVE and the window gaining; activation the one losing.
    EXPECT_EQ(LOWORD(g_log[1].wParam), WA_INACTIVE);
    // Entry 1 is B:ACTIVATE and entry 5 is A:ACTIVATE in the trace just checked; a change in that
    // order moves these indices too.
    EXPECT_EQ(reinterpret_cast<HWND>(g_log[1].lParam), a);
    EXPECT_EQ(LOWORD(g_log[5].wParam), WA_ACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(g_log[5].lParam), b);
    EXPECT_EQ(GetTopWindow(nullptr), a);
    // A came up over B: only A has something to paint.
    g_log.clear();
    // B only lost pixels by going behind, and losing pixels uncovers nothing of its own.
    test::RunUntilIdle();
    EXPECT_EQ(Trace(), (Strings{"A:PAINT", "A:ERASEBKGND"}));

    // Activating the active window again sends nothing.
    g_log.clear();
    // The log must stay completely empty: even a position message would mean that the early exit
    // for an already active window is gone.
    SetActiveWindow(a);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(WindowTest, ReactivationGivesTheFocusBackToTheChildThatHadIt)
{
    HWND a = MakeTopLevel("A", {20, 20, 220, 220}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND pane = MakeChild("P", a, {0, 0, 50, 50});
    HWND b = MakeTopLevel("B", {250, 20, 450, 220}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // B was created last and is active here. Giving the focus to a child of A has to activate A as
    // well, which the next line checks.
    SetFocus(pane);
    EXPECT_EQ(GetActiveWindow(), a);
    SetActiveWindow(b);
    EXPECT_EQ(GetFocus(), b);
    SetActiveWindow(a);
    // Nobody names the pane here: the focus returns to it because A's last focused child was
    // remembered when A lost activation.
    EXPECT_EQ(GetFocus(), pane);
    // With the remembered child destroyed, the next activation of A must not use the dead handle,
    // and the focus falls back to A itself.
    DestroyWindow(pane);
    SetActiveWindow(b);
    SetActiveWindow(a);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(WindowTest, AppActivationHidesAndShowsNothingButTellsEveryTopLevelWindow)
{
    HWND a = MakeTopLevel("A", {20, 20, 220, 220}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND p = MakeTopLevel("P", {300, 20, 400, 120}, WS_POPUP | WS_BORDER | WS_VISIBLE);
    SetActiveWindow(a);
    g_log.clear();
    test::SetAppActive(false);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // The messages given to Trace are left out of the result. Only A gets ACTIVATE, as it was the
    // active one, while ACTIVATEAPP reaches both top-level windows. The focus is taken away last.
    EXPECT_EQ(Trace({WM_NCACTIVATE}),
              (Strings{"A:ACTIVATE", "A:ACTIVATEAPP", "P:ACTIVATEAPP", "A:KILLFOCUS"}));
    for (const Logged& l : g_log) {
        if (l.message == WM_ACTIVATEAPP) {
            // A zero wParam means that the program is being deactivated, and each window has to be
            // told the same.
            EXPECT_EQ(l.wParam, 0u);
        }
    }
    g_log.clear();
    test::SetAppActive(true);
    // A becomes active again without being named, so the window that was active when the program
    // lost activation has to be remembered.
    EXPECT_EQ(GetActiveWindow(), a);
    // On the way back the order is reversed: the program is announced as active to both windows
    // first, then A alone is activated and given the focus.
    EXPECT_EQ(Trace({WM_NCACTIVATE, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}),
              (Strings{"A:ACTIVATEAPP", "P:ACTIVATEAPP", "A:ACTIVATE", "A:SETFOCUS"}));
    (void)p;
}

// The program hands a window's object over through a global and stores it in the first
// extra slot at WM_CREATE; messages sent before CreateWindowEx returns must find it.
TEST_F(WindowTest, CreateMessageIsDeliveredWhileCreationIsUnderWay)
{
    // These are static so that the hook, a lambda without captures, can reach them.
    static int object = 0;
    static void* beingCreated = nullptr;
    static std::vector<std::pair<uint32_t, intptr_t>> seen;
    // Being static, the list outlives the test, so entries of an earlier run in the same process
    // are cleared first.
    seen.clear();
    beingCreated = &object;
    // A hook that returns true answers the message with *r; one that returns false leaves it to
    // the usual handling.
    g_creationHook = [](HWND h, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        if (m == WM_CREATE) {
            // The slot is filled before the nested message is sent. The other order would let
            // WM_USER + 1 find an empty slot.
            SetWindowLongPtr(h, 0, reinterpret_cast<intptr_t>(beingCreated));
            // This send enters the hook again while WM_CREATE is still being handled. The inner
            // call takes the path below and records the slot before the outer call returns.
            SendMessage(h, WM_USER + 1, 0, 0);
            *r = 0;
            return true;
        }
        // WM_CREATE itself never gets here, as its branch returns first; the other messages of the
        // creation are recorded with the slot as it was on arrival.
        seen.emplace_back(m, GetWindowLongPtr(h, 0));
        return false;
    };
    HWND h = MakeTopLevel("W", {10, 10, 200, 200});
    g_creationHook = nullptr;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetWindowLongPtr(h, 0), reinterpret_cast<intptr_t>(&object));
    // Gives the slot at the first arrival of a message, or -1 if it never came. The -1 matters for
    // WM_NCCREATE, where 0 is the expected value and must not be mistaken for a missing message.
    const auto slotAt = [&](uint32_t m) {
        for (auto& [msg, slot] : seen)
            if (msg == m) return slot;
        return intptr_t{-1};
    };
    EXPECT_EQ(slotAt(WM_NCCREATE), 0);  // before WM_CREATE the slot is still empty
    EXPECT_EQ(slotAt(WM_USER + 1), reinterpret_cast<intptr_t>(&object));
    EXPECT_EQ(slotAt(WM_SIZE), reinterpret_cast<intptr_t>(&object));
    EXPECT_EQ(slotAt(WM_MOVE), reinterpret_cast<intptr_t>(&object));
}

TEST_F(WindowTest, CreateAnsweringMinusOneDestroysTheWindow)
{
    // Only WM_CREATE is answered, with -1, which refuses the window. WM_NCCREATE passes as usual,
    // so the failure comes after the window has been partly built and has to be undone.
    g_creationHook = [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_CREATE) return false;
        *r = -1;
        return true;
    };
    // The name has to be set before the call: messages arrive while the window is being created,
    // before the caller has a handle to name.
    g_pendingName = "X";
    HWND h = CreateWindowEx(0, kClass, "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
    g_creationHook = nullptr;
    EXPECT_EQ(h, nullptr);
    // The refused window gets no SIZE or MOVE, but it still gets DESTROY and NCDESTROY, so a
    // procedure can release what it set up earlier.
    EXPECT_EQ(Trace(), (Strings{"X:GETMINMAXINFO", "X:NCCREATE", "X:CREATE", "X:DESTROY", "X:NCDESTROY"}));
    // CreateWindowEx returned null, so the handle of the dead window is taken from its first
    // logged message.
    EXPECT_FALSE(IsWindow(g_log.front().hwnd));
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

// The tree is P with children C1 and C2, G inside C1, and the pop-up O owned by P. This tells
// apart depth, sibling order and ownership in one trace.
TEST_F(WindowTest, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst)
{
    HWND p = MakeTopLevel("P", {10, 10, 300, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND c1 = MakeChild("C1", p, {0, 0, 50, 50});
    HWND c2 = MakeChild("C2", p, {60, 0, 110, 50});
    HWND g = MakeChild("G", c1, {0, 0, 10, 10});
    // Without WS_CHILD the parent argument makes P the owner, so O is a top-level window that
    // still goes when P goes.
    HWND owned = CreateWindowEx(0, kClass, "O", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, p, nullptr,
                                nullptr, nullptr);
    g_names[owned] = "O";
    // The capture is put on the deepest window, which is destroyed only indirectly, to check that
    // it is released along with the tree.
    SetCapture(g);
    g_log.clear();
    ASSERT_TRUE(DestroyWindow(p));
    // O is finished off completely before P starts, then the capture is released. DESTROY runs
    // from parent to child, NCDESTROY from child to parent. C2 precedes C1 because the later
    // sibling lies above the earlier one.
    EXPECT_EQ(Trace({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_ACTIVATE,
                     WM_KILLFOCUS, WM_SETFOCUS, WM_PARENTNOTIFY, WM_SHOWWINDOW}),
              (Strings{"O:DESTROY", "O:NCDESTROY", "G:CAPTURECHANGED", "P:DESTROY", "C2:DESTROY",
                       "C1:DESTROY", "G:DESTROY", "C2:NCDESTROY", "G:NCDESTROY", "C1:NCDESTROY",
                       "P:NCDESTROY"}));
    for (HWND h : {p, c1, c2, g, owned}) EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    // A second destroy of the same handle is refused and not carried out again.
    EXPECT_FALSE(DestroyWindow(p));
}

TEST_F(WindowTest, PostedMessagesOfADestroyedWindowAreDropped)
{
    HWND a = MakeTopLevel("A", {10, 10, 100, 100});
    // This message is in the queue before the window dies; the destruction must take it out, or
    // the loop would later deliver it to a dead window.
    PostMessage(a, WM_USER, 1, 2);
    DestroyWindow(a);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 0);
    // A stale handle never comes to name a newer window.
    for (int i = 0; i < 50; ++i) {
        // A handle points at the window's own record, so a new record at the old address would
        // bring the stale handle back to life. Fifty rounds of creating and destroying give the
        // allocator ample chance to reuse it.
        HWND h = MakeTopLevel("N", {0, 0, 10, 10});
        EXPECT_NE(h, a);
        DestroyWindow(h);
    }
    EXPECT_FALSE(IsWindow(a));
}


// Destroyed records are freed once enough newer windows died after them; a handle to a
// freed record is still answered as "no window" by every call (ASan would catch any call
// that looked into the freed record).
TEST_F(WindowTest, DestroyedRecordsAreFreedLaterAndStaleHandlesStaySafe)
{
    HWND parent = MakeTopLevel("P", {10, 10, 200, 200}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The child dies with its parent, so the loop below tests a handle destroyed directly and one
    // destroyed through its parent.
    HWND child = MakeChild("C", parent, {5, 5, 50, 50});
    DestroyWindow(parent);
    // Many windows die after them: children of one host, destroyed with it.
    HWND host = MakeTopLevel("H", {0, 0, 100, 100});
    // The children and the host make kWindowGraveyardSize + 11 newer deaths, more than the
    // graveyard holds, so the records of P and C are pushed out and freed.
    for (size_t i = 0; i < kWindowGraveyardSize + 10; ++i)
        CreateWindowEx(0, kClass, "", WS_CHILD, 0, 0, 5, 5, host, nullptr, nullptr, nullptr);
    DestroyWindow(host);
    // The graveyard is exactly full: it keeps the newest records up to its limit and frees the
    // rest, so it neither grows without end nor empties at once.
    EXPECT_EQ(g_wm.graveyard.size(), kWindowGraveyardSize);
    for (HWND stale : {parent, child}) {
        EXPECT_FALSE(IsWindow(stale));
        EXPECT_FALSE(PostMessage(stale, WM_USER, 0, 0));
        EXPECT_EQ(SendMessage(stale, WM_USER, 0, 0), 0);
        EXPECT_EQ(GetParent(stale), nullptr);
        EXPECT_FALSE(SetWindowText(stale, "x"));
        EXPECT_EQ(GetWindowLongPtr(stale, GWL_STYLE), 0);
        EXPECT_FALSE(IsWindowVisible(stale));
        EXPECT_FALSE(ShowWindow(stale, SW_SHOW));
        EXPECT_FALSE(EnableWindow(stale, true));
        EXPECT_FALSE(InvalidateRect(stale, nullptr, false));
        Rect r{1, 2, 3, 4};
        EXPECT_FALSE(GetClientRect(stale, &r));
        ReleaseDC(stale, GetDC(stale));  // a context that draws nowhere
        EXPECT_FALSE(DestroyWindow(stale));
    }
    // Running the loop once more would bring out queued work that still refers to a freed record.
    test::RunUntilIdle();
}
TEST_F(WindowTest, ExtraSlotsArePointerSizedAndBounded)
{
    HWND a = MakeTopLevel("A", {10, 10, 100, 100});
    // The value needs more than 32 bits, so a slot cut down to 32 bits would change it.
    const intptr_t big = static_cast<intptr_t>(0x7123456789ABCDEFLL);
    EXPECT_EQ(SetWindowLongPtr(a, 0, big), 0);
    // Offsets step by 4 although each slot holds a whole pointer. An offset therefore selects a
    // slot and is not a byte position in memory: 0 is the first slot and 4 the second.
    EXPECT_EQ(SetWindowLongPtr(a, 4, 5), 0);
    EXPECT_EQ(GetWindowLongPtr(a, 0), big);  // the neighbouring slot does not overlap
    EXPECT_EQ(GetWindowLongPtr(a, 4), 5);
    EXPECT_EQ(SetWindowLongPtr(a, 8, 1), 0);  // beyond cbWndExtra = 8: ignored
    // The write beyond the end was dropped, so reading the same offset gives 0 and not the 1 just
    // passed.
    EXPECT_EQ(GetWindowLongPtr(a, 8), 0);
    EXPECT_EQ(GetWindowLongPtr(a, 2), 0);  // not a slot boundary
    SetWindowLongPtr(a, GWLP_USERDATA, 77);
    EXPECT_EQ(GetWindowLongPtr(a, GWLP_USERDATA), 77);
    // The style is cut to 32 bits before masking, because its top bit may be extended into the
    // upper half of the pointer-sized result.
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongPtr(a, GWL_STYLE)) & WS_THICKFRAME, WS_THICKFRAME);
    EXPECT_EQ(GetWindowLongPtr(nullptr, 0), 0);
}

TEST_F(WindowTest, TextGoesThroughMessagesAndTruncates)
{
    HWND a = MakeTopLevel("A", {10, 10, 100, 100});
    // Six bytes hold five characters and the terminator.
    char buf[6];
    EXPECT_EQ(GetWindowText(a, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "A");
    EXPECT_TRUE(SetWindowText(a, "Garden plan"));
    // The length is that of the whole text, 11 characters, whatever the size of the buffer it is
    // later copied to.
    EXPECT_EQ(GetWindowTextLength(a), 11);
    // The return value counts the characters copied, without the terminator: 5 of the 11 fit.
    EXPECT_EQ(GetWindowText(a, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "Garde");
    char cls[8];
    // The name has 7 characters and fits the 8 bytes exactly, the edge case where nothing may be
    // cut off.
    EXPECT_EQ(GetClassName(a, cls, sizeof cls), 7);
    EXPECT_STREQ(cls, "TestLog");
}

TEST_F(WindowTest, GeometryFollowsTheMetricsModel)
{
    // side is the border on the left, right and bottom; top is the border above the client area,
    // including a caption if there is one.
    struct Case {
        uint32_t style;
        uint32_t exStyle;
        int32_t side;
        int32_t top;
    };
    // WS_CAPTION consists of WS_BORDER and WS_DLGFRAME together. The table has each bit alone as
    // well, and neither alone may add the caption height. The extended style gives the dialog
    // frame without any such bit.
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, metrics::kFrame, metrics::kFrame + metrics::kCaption},
        {WS_POPUP | WS_CAPTION, 0, metrics::kDlgFrame, metrics::kDlgFrame + metrics::kCaption},
        {WS_POPUP | WS_DLGFRAME, 0, metrics::kDlgFrame, metrics::kDlgFrame},
        {WS_POPUP, WS_EX_DLGMODALFRAME, metrics::kDlgFrame, metrics::kDlgFrame},
        {WS_POPUP | WS_BORDER, 0, metrics::kBorder, metrics::kBorder},
        {WS_POPUP, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the style in a failure message, as the same checks run for every row.
        SCOPED_TRACE(c.style);
        HWND h = CreateWindowEx(c.exStyle, kClass, "", c.style, 100, 50, 200, 150, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        Rect wr, cr;
        GetWindowRect(h, &wr);
        GetClientRect(h, &cr);
        EXPECT_EQ(wr, (Rect{100, 50, 300, 200}));
        // Width loses two sides, height loses top and one side. With side and top both 1, a window
        // of 200 by 150 keeps a client area of 198 by 148.
        EXPECT_EQ(cr, (Rect{0, 0, 200 - 2 * c.side, 150 - c.top - c.side}));
        Point o{0, 0};
        ClientToScreen(h, &o);
        EXPECT_EQ(o, (Point{100 + c.side, 50 + c.top}));
        // AdjustWindowRectEx is the inverse of the client computation.
        Rect adj{o.x, o.y, o.x + cr.Width(), o.y + cr.Height()};
        // The client area in screen coordinates goes in and the window's rectangle must come out.
        // If the two calculations drift apart, programs that size a window by its client area get
        // the wrong size.
        AdjustWindowRectEx(&adj, c.style, false, c.exStyle);
        EXPECT_EQ(adj, wr);
        DestroyWindow(h);
    }
    // A menu bar takes SM_CYMENU below the caption.
    Rect withMenu{0, 0, 100, 100};
    AdjustWindowRectEx(&withMenu, WS_OVERLAPPEDWINDOW, true, 0);
    // The top started at 0 and moved up, so its negative is the whole height above the client
    // area.
    EXPECT_EQ(-withMenu.top, metrics::kFrame + metrics::kCaption + metrics::kMenu);
    EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CXBORDER) + 3);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
}

TEST_F(WindowTest, ChildCoordinatesAreRelativeToTheParentClientArea)
{
    HWND p = MakeTopLevel("P", {100, 100, 400, 400}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND c = MakeChild("C", p, {10, 20, 60, 70}, WS_VISIBLE | WS_BORDER);
    Rect wr;
    GetWindowRect(c, &wr);
    const Point po = ClientPointOnScreen(p, {0, 0});
    // The child's position counts from the parent's client corner, not from its window corner;
    // otherwise it would be off by the frame and the caption.
    EXPECT_EQ(wr, (Rect{po.x + 10, po.y + 20, po.x + 60, po.y + 70}));
    Point pt{5, 5};
    MapWindowPoints(c, p, &pt, 1);
    // The child has a border one pixel wide, so its client area starts at (11, 21) in the parent,
    // and (5, 5) in it is (16, 26) there.
    EXPECT_EQ(pt, (Point{10 + 1 + 5, 20 + 1 + 5}));
    EXPECT_EQ(GetParent(c), p);
    EXPECT_TRUE(IsChild(p, c));
    EXPECT_EQ(GetDlgItem(p, 0), c);
    // Three pixels in from the corner is past the border and so inside the child's client area.
    EXPECT_EQ(WindowFromPoint({wr.left + 3, wr.top + 3}), c);
    EXPECT_EQ(ChildWindowFromPoint(p, {15, 25}), c);
    // A point in the client area that hits no child gives the parent itself; one outside the
    // client area gives null.
    EXPECT_EQ(ChildWindowFromPoint(p, {5, 5}), p);
    EXPECT_EQ(ChildWindowFromPoint(p, {-1, 5}), nullptr);
    ShowWindow(c, SW_HIDE);
    // A hidden child no longer catches the point, which falls through to the parent.
    EXPECT_EQ(WindowFromPoint({wr.left + 3, wr.top + 3}), p);
}

// Visible regions against a brute-force pixel check: a pixel is visible when it lies in
// the window (or client area), inside every parent's client area, and in no visible
// window above it.
TEST_F(WindowTest, VisibleRegionExcludesWindowsAboveAndClipsToParents)
{
    HWND low = MakeTopLevel("L", {20, 20, 220, 180}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND high = MakeTopLevel("H", {150, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Child coordinates count from low's client area, which is less than 200 wide, so the part of
    // this child towards 260 is cut off.
    HWND child = MakeChild("C", low, {150, 10, 260, 60}, WS_VISIBLE);  // reaches past low's client
    HWND sib = MakeChild("S", low, {160, 30, 190, 50}, WS_VISIBLE);    // above child
    const Rect lowRect = WindowRectOnScreen(low);
    const Rect highRect = WindowRectOnScreen(high);
    Rect lowClient;
    GetClientRect(low, &lowClient);
    const Point lo = ClientOriginOnScreen(low);
    // GetClientRect starts at (0, 0), so the rectangle is shifted to the screen to be compared
    // with the others.
    lowClient.OffsetBy(lo.x, lo.y);
    const Rect childRect = WindowRectOnScreen(child);
    const Rect sibRect = WindowRectOnScreen(sib);

    struct Check {
        HWND hwnd;
        bool clientOnly;
        std::function<bool(Point)> expected;
    };
    // In the first row the child is cut to low's client area, because the part beyond it is not
    // shown and must not hide low's frame. The second row needs no cut, as its points are already
    // inside the client area.
    const Check checks[] = {
        {low, false, [&](Point p) { return lowRect.Contains(p) && !highRect.Contains(p) &&
                                            !childRect.Intersected(lowClient).Contains(p) &&
                                            !sibRect.Contains(p); }},
        {low, true, [&](Point p) { return lowClient.Contains(p) && !highRect.Contains(p) &&
                                           !childRect.Contains(p) && !sibRect.Contains(p); }},
        {child, false, [&](Point p) { return childRect.Contains(p) && lowClient.Contains(p) &&
                                             !highRect.Contains(p) && !sibRect.Contains(p); }},
        {high, false, [&](Point p) { return highRect.Contains(p); }},
    };
    for (const Check& c : checks) {
        // The text tells which window and which of the two regions failed.
        SCOPED_TRACE(g_names[c.hwnd] + (c.clientOnly ? " client" : " window"));
        const Region r = WindowVisibleRegion(c.hwnd, c.clientOnly);
        int32_t mismatches = 0;
        // The scan covers 320 by 300 pixels, past the right and bottom edges of both windows, so
        // pixels wrongly added outside are found too. Mismatches are counted, so a broken region
        // gives one failure and not thousands.
        for (int32_t y = 0; y < 300; y += 1)
            for (int32_t x = 0; x < 320; x += 1)
                if (r.Contains({x, y}) != c.expected({x, y})) ++mismatches;
        EXPECT_EQ(mismatches, 0);
    }
    ShowWindow(low, SW_HIDE);
    EXPECT_TRUE(WindowVisibleRegion(low, false).IsEmpty());
    EXPECT_TRUE(WindowVisibleRegion(child, false).IsEmpty());  // parent hidden
    EXPECT_TRUE(WindowVisibleRegion(nullptr, false).IsEmpty());
}

TEST_F(WindowTest, OwnedWindowsStayAboveTheirOwner)
{
    HWND owner = MakeTopLevel("O", {10, 10, 200, 200}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The pop-up is owned by the first window through the parent argument; the later window is
    // unrelated and starts out on top of both.
    HWND palette = CreateWindowEx(0, kClass, "P", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 80, 80,
                                  owner, nullptr, nullptr, nullptr);
    HWND other = MakeTopLevel("X", {100, 100, 300, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(GetTopWindow(nullptr), other);
    EXPECT_EQ(GetParent(palette), owner);
    EXPECT_EQ(GetWindow(palette, GW_OWNER), owner);
    // Activating the owner raises it above the other window, but its palette has to come along and
    // end up above it.
    SetActiveWindow(owner);
    EXPECT_EQ(GetTopWindow(nullptr), palette);
    // The full order is now palette, owner, other: the palette lies directly above its owner, with
    // nothing in between.
    EXPECT_EQ(GetWindow(palette, GW_HWNDNEXT), owner);
    EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), other);
}

TEST_F(WindowTest, WindowPosChangingMayAlterTheRequest)
{
    HWND a = MakeTopLevel("A", {10, 10, 200, 200}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Like a pane that must not be hidden while it is being placed.
    g_hooks[a] = [](HWND, uint32_t m, WPARAM, LPARAM l, LRESULT* r) {
        if (m != WM_WINDOWPOSCHANGING) return false;
        // lParam points to the request itself, so changes made here take effect when the procedure
        // returns.
        reinterpret_cast<WINDOWPOS*>(l)->flags &= ~SWP_HIDEWINDOW;
        reinterpret_cast<WINDOWPOS*>(l)->flags |= SWP_NOMOVE;
        *r = 0;
        return true;
    };
    // The call asks for a move to (50, 60) and for hiding. The hook removes the hiding and forbids
    // the move, so neither may happen.
    SetWindowPos(a, nullptr, 50, 60, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(IsWindowVisible(a));
    Rect r;
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, 10);
    // The hook would also suppress the moves below, so it has to go first.
    g_hooks.clear();
    g_log.clear();
    // The window is already 190 by 190, so only its position changes, and WM_SIZE must not be
    // sent.
    MoveWindow(a, 30, 40, 190, 190, true);
    EXPECT_EQ(Trace(), (Strings{"A:POSCHANGING", "A:POSCHANGED", "A:MOVE"}));
    g_log.clear();
    // Here the position stays and the width grows from 190 to 250, so WM_SIZE comes without
    // WM_MOVE.
    MoveWindow(a, 30, 40, 250, 190, true);
    EXPECT_EQ(Trace(), (Strings{"A:POSCHANGING", "A:POSCHANGED", "A:SIZE"}));
    EXPECT_EQ(GET_X_LPARAM(g_log[2].lParam), 250 - 2 * metrics::kFrame);
}

TEST_F(WindowTest, InvalidationGathersOneUpdateRegionAndPaintValidates)
{
    HWND a = MakeTopLevel("A", {10, 10, 300, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    static Rect seenUpdate;
    static Rect seenPaint;
    g_hooks[a] = [](HWND h, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_PAINT) return false;
        // The update rectangle is read before BeginPaint, which validates the window; afterwards
        // it would be empty.
        GetUpdateRect(h, &seenUpdate, false);
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        seenPaint = ps.rcPaint;
        EndPaint(h, &ps);
        *r = 0;
        return true;
    };
    const Rect r1{10, 10, 20, 20};
    const Rect r2{30, 5, 40, 15};
    InvalidateRect(a, &r1, false);
    InvalidateRect(a, &r2, false);
    Rect u;
    EXPECT_TRUE(GetUpdateRect(a, &u, false));
    // The rectangle encloses both areas: left 10 and bottom 20 come from the first, top 5 and
    // right 40 from the second.
    EXPECT_EQ(u, (Rect{10, 5, 40, 20}));
    g_log.clear();
    test::RunUntilIdle();
    // Two invalidations give a single paint, since they were gathered into one region.
    EXPECT_EQ(Trace(), (Strings{"A:PAINT"}));  // no erase was asked for
    EXPECT_EQ(seenUpdate, (Rect{10, 5, 40, 20}));
    EXPECT_EQ(seenPaint, (Rect{10, 5, 40, 20}));
    // BeginPaint in the hook took the region, so nothing is left to paint.
    EXPECT_FALSE(GetUpdateRect(a, &u, false));

    // UpdateWindow paints at once; with nothing invalid it sends nothing.
    g_log.clear();
    // A null rectangle means the whole client area, and true asks for the background to be erased,
    // which is why the erase appears in this trace.
    InvalidateRect(a, nullptr, true);
    UpdateWindow(a);
    EXPECT_EQ(Trace(), (Strings{"A:PAINT", "A:ERASEBKGND"}));
    g_log.clear();
    UpdateWindow(a);
    EXPECT_TRUE(g_log.empty());
    // Invalid areas outside the client area are dropped.
    const Rect outside{-50, -50, -10, -10};
    InvalidateRect(a, &outside, false);
    EXPECT_FALSE(GetUpdateRect(a, &u, false));
}

TEST_F(WindowTest, ProcedureThatNeverPaintsIsNotAskedForever)
{
    HWND a = MakeTopLevel("A", {10, 10, 100, 100}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The hook claims to have handled WM_PAINT but never calls BeginPaint, so the window is not
    // validated by its own procedure.
    g_hooks[a] = [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
        *r = 0;
        return m == WM_PAINT;
    };
    g_log.clear();
    test::RunUntilIdle();
    // One request must be enough. If the loop waited for the procedure to validate, it would never
    // become idle and this test would not end.
    EXPECT_EQ(Trace(), (Strings{"A:PAINT"}));
}

TEST_F(WindowTest, ScrollWindowMovesPixelsAndInvalidatesWhatWasUncovered)
{
    // A pop-up without a border has a client area as large as its window: 200 by 200 at screen
    // position (10, 10).
    HWND a = MakeTopLevel("A", {10, 10, 210, 210}, WS_POPUP | WS_VISIBLE);
    test::RunUntilIdle();
    Framebuffer& fb = ScreenBuffer();
    // Returns a reference into the screen's own pixels, so the same helper writes the pattern and
    // reads the result.
    auto px = [&](Point client) -> uint32_t& {
        const Point s = ClientPointOnScreen(a, client);
        return fb.pixels[s.y * fb.width + s.x];
    };
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) px({x, y}) = static_cast<uint32_t>(y * 1000 + x);
    // Clears the update region, so that what it holds afterwards was added by the scroll alone.
    ValidateRect(a, nullptr);
    // The content moves 5 to the right and 3 up, which uncovers columns 0 to 4 and rows 197 to
    // 199.
    ASSERT_TRUE(ScrollWindow(a, 5, -3, nullptr, nullptr));
    EXPECT_EQ(px({5, 0}), 3000u);            // came from (0, 3)
    // The last pixel that was copied: it came from (194, 199), in the bottom row.
    EXPECT_EQ(px({199, 196}), 199u * 1000 + 194);
    EXPECT_EQ(px({4, 100}), 100u * 1000 + 4);  // uncovered strip is left as it was...
    Rect u;
    ASSERT_TRUE(GetUpdateRect(a, &u, false));  // ...and is to be painted
    // The two strips touch all four edges, so their enclosing rectangle is the whole client area
    // and says nothing about the middle. The region itself is examined for that.
    EXPECT_EQ(u, (Rect{0, 0, 200, 200}));
    const Region& update = a->update;
    EXPECT_TRUE(update.Contains({0, 0}));
    EXPECT_TRUE(update.Contains({4, 150}));
    EXPECT_TRUE(update.Contains({150, 197}));
    // The corner of the copied area, just right of the left strip and just above the bottom one,
    // catches a strip that is one pixel too wide.
    EXPECT_FALSE(update.Contains({5, 196}));
    EXPECT_FALSE(update.Contains({100, 100}));
}

TEST_F(WindowTest, ScrollWindowRepaintsWhereTheSourceWasCovered)
{
    HWND a = MakeTopLevel("A", {10, 10, 210, 210}, WS_POPUP | WS_VISIBLE);
    // On the screen the cover hides (100, 10) to (150, 60), which is (90, 0) to (140, 50) in A's
    // client area.
    HWND cover = MakeTopLevel("C", {100, 10, 150, 60}, WS_POPUP | WS_VISIBLE);
    (void)cover;
    test::RunUntilIdle();
    ValidateRect(a, nullptr);
    ScrollWindow(a, 0, 100, nullptr, nullptr);
    // Pixels that were under the cover could not be copied down: invalid there.
    const Point o = ClientOriginOnScreen(a);
    // This is client point (90, 110), whose source 100 rows higher is (90, 10), under the cover.
    // What the screen showed there belonged to the other window.
    EXPECT_TRUE(a->update.Contains({100 - o.x, 120 - o.y}));
    // The source of this point is (20, 50), which was in plain view, so the copy is good and needs
    // no repaint.
    EXPECT_FALSE(a->update.Contains({20, 150}));
}

TEST_F(WindowTest, ScreenCanBeSavedAsPng)
{
    MakeTopLevel("A", {10, 10, 100, 100}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const std::string path = ::testing::TempDir() + "/wm_screen.png";
    ASSERT_TRUE(SaveScreenPng(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // A PNG file starts with a byte that is no letter, followed by the letters PNG, so the P is at
    // index 1.
    EXPECT_EQ(sig[1], 'P');
    // A path that cannot be opened is reported by the return value.
    EXPECT_FALSE(SaveScreenPng("/nonexistent-dir/x.png"));
    std::remove(path.c_str());
}

// This is a plain TEST without the fixture, because it calls Startup and Shutdown itself.
TEST(WindowStartup, StartsHeadlessWhenAskedAndShutsDownCleanly)
{
    StartupOptions o;
    o.backend = BackendChoice::Headless;
    o.screenSize = {320, 200};
    o.screenDepth = 8;
    ASSERT_TRUE(Startup(o));
    EXPECT_STREQ(GetBackendName(), "headless");
    EXPECT_EQ(GetScreenDepth(), 8);
    EXPECT_EQ(ScreenBuffer().width, 320);
    // Four bytes per pixel although the depth is 8: the depth reported to the program does not
    // change the layout of the buffer.
    EXPECT_EQ(ScreenBuffer().pitchBytes, 320 * 4);
    Shutdown();
    EXPECT_FALSE(IsStarted());
    Shutdown();  // harmless
}

TEST(WindowStartup, BackendIsHeadlessWhenAskedOrWithoutADisplay)
{
    // The value is copied into a string because later changes to the environment may invalidate
    // what getenv returned. The flag tells an unset variable from one that is set but empty.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* n : {"YD_BACKEND", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(n);
        saved.push_back({n, v ? v : "", v != nullptr});
    }
    setenv("YD_BACKEND", "headless", 1);
    // A display is named on purpose, so that the headless answer can only come from the explicit
    // request.
    setenv("DISPLAY", ":99", 1);
    auto asked = CreateBackend();
    ASSERT_NE(asked, nullptr);
    EXPECT_STREQ(asked->Name(), "headless");
    unsetenv("YD_BACKEND");
    unsetenv("DISPLAY");
    // With both display variables and the request gone, headless has to be chosen for want of a
    // display.
    unsetenv("WAYLAND_DISPLAY");
    auto noDisplay = CreateBackend();
    ASSERT_NE(noDisplay, nullptr);
    EXPECT_STREQ(noDisplay->Name(), "headless");
    for (const Saved& s : saved) {
        // A variable that was not set is removed again, not left behind as an empty one.
        if (s.set) setenv(s.name, s.value.c_str(), 1);
        else unsetenv(s.name);
    }
}

// WS_BORDER is one of WS_CAPTION's two bits: a bordered pop-up must not be taken for a
// captioned window and widened to the minimum tracking size.
TEST_F(WindowTest, OnlySizableOrCaptionedWindowsGetTheMinimumTrackingSize)
{
    struct Case {
        uint32_t style;
        bool widened;
    };
    // The first two rows each have one of the two caption bits and must keep their size. A test
    // for either bit, where both are needed, would widen them.
    const Case cases[] = {
        {WS_POPUP | WS_BORDER, false},
        {WS_POPUP | WS_DLGFRAME, false},
        {WS_POPUP | WS_CAPTION, true},
        {WS_POPUP | WS_THICKFRAME, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // The window is asked for at 8 by 8, too small for the minimum, so any widening shows as a
        // width above 8.
        HWND h = CreateWindowEx(0, kClass, "", c.style, 10, 10, 8, 8, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(h, nullptr);
        Rect r{};
        GetWindowRect(h, &r);
        EXPECT_EQ(r.Width() > 8, c.widened);
        DestroyWindow(h);
    }
}

// Under a window manager the real window's title bar is the maximised main window's: its
// own caption goes above the screen and the menu bar takes the top row, while dialogs and
// windows that are not maximised keep theirs. On a bare X server the caption shows.
TEST_F(WindowTest, UnderAWindowManagerTheMaximisedMainWindowShowsNoCaptionOfItsOwn)
{
    HWND frame = MakeTopLevel("F", {20, 20, 400, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_STRING, 1, "&File");
    ASSERT_TRUE(SetMenu(frame, bar));
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    // The dialog has a caption but is an owned pop-up, so it must keep its caption through all the
    // switches below.
    HWND dialog = CreateWindowEx(0, kClass, "Save As", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 50, 50,
                                 200, 100, frame, nullptr, nullptr, nullptr);
    HWND other = MakeTopLevel("G", {30, 30, 300, 200}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    // Measures the height between a window's top edge and its client area, which shows whether a
    // caption takes up room, wherever the window is.
    auto clientTop = [](HWND h) { return ClientOnScreen(h).top - WindowRectOnScreen(h).top; };
    const int32_t captioned = clientTop(dialog);
    // The frame of a maximised window hangs over the screen's edges, so only the caption and the
    // menu bar lie above the client area, without kFrame.
    EXPECT_EQ(ClientOnScreen(frame).top, metrics::kCaption + metrics::kMenu);

    test::SetHostDecorated(true);
    test::RunUntilIdle();
    EXPECT_TRUE(HostDecorated());
    EXPECT_EQ(ClientOnScreen(frame).top, metrics::kMenu);
    // The client area still reaches the bottom of the screen at 480, so the room won from the
    // caption goes to the client and leaves no gap below.
    EXPECT_EQ(ClientOnScreen(frame).bottom, 480);
    // Row 2 is now part of the menu bar. Hit testing has to follow the shifted layout, or a click
    // there would be taken for one on the caption.
    EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(100, 2)), HTMENU);
    EXPECT_EQ(clientTop(dialog), captioned);
    EXPECT_EQ(WindowRectOnScreen(other), (Rect{30, 30, 300, 200}));
    // Restored, the main window is one window among others on the screen, with its caption.
    ShowWindow(frame, SW_RESTORE);
    EXPECT_EQ(ClientOnScreen(frame).top - WindowRectOnScreen(frame).top,
              metrics::kFrame + metrics::kCaption + metrics::kMenu);
    // Maximised a second time while the setting is still on, the caption has to go away again, not
    // just at the moment of the switch.
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    EXPECT_EQ(ClientOnScreen(frame).top, metrics::kMenu);

    test::SetHostDecorated(false);
    // The layout is read right after the switch, with no run of the loop in between, so the switch
    // itself has to rearrange the window.
    EXPECT_EQ(ClientOnScreen(frame).top, metrics::kCaption + metrics::kMenu);
    DestroyWindow(dialog);
    DestroyWindow(other);
}

// The real window carries the title of the program's main window (the frontmost shown,
// captioned, unowned window that is no pop-up), in UTF-8, and its own name without one.
TEST_F(WindowTest, TheRealWindowIsNamedAfterTheProgramsMainWindow)
{
    // Without any window the real one has its own name, which the end of this test comes back to.
    EXPECT_EQ(test::HostWindowTitle(), kHostWindowTitle);
    HWND frame = MakeTopLevel("F", {20, 20, 400, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowText(frame, "Yardora Plantwright - Untitled");
    // The title is read after the loop has run idle, here and after each later change.
    test::RunUntilIdle();
    EXPECT_EQ(test::HostWindowTitle(), "Yardora Plantwright - Untitled");

    SetWindowText(frame, "Yardora Plantwright - caf\xe9.rur");  // e acute in the code page
    test::RunUntilIdle();
    // The single byte E9 becomes the two bytes C3 A9 in UTF-8. Passed on unchanged it would be
    // invalid there.
    EXPECT_EQ(test::HostWindowTitle(), "Yardora Plantwright - caf\xc3\xa9.rur");

    // Dialogs, palettes and alerts in front are owned pop-ups: the title stays.
    HWND dialog = CreateWindowEx(0, kClass, "Save As", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 50, 50, 200,
                                 100, frame, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    // This pop-up has no owner, so it is ruled out by its style alone, while the dialog has an
    // owner as well.
    HWND captionless = MakeTopLevel("P", {60, 60, 160, 160}, WS_POPUP | WS_VISIBLE);
    test::RunUntilIdle();
    EXPECT_EQ(test::HostWindowTitle(), "Yardora Plantwright - caf\xc3\xa9.rur");
    DestroyWindow(dialog);
    DestroyWindow(captionless);

    // A second main window in front names the real window until it goes.
    HWND other = MakeTopLevel("O", {30, 30, 300, 200}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowText(other, "Library");
    SetActiveWindow(other);
    test::RunUntilIdle();
    EXPECT_EQ(test::HostWindowTitle(), "Library");
    // With the front window gone the title returns to the first one, although that window's text
    // was not set again.
    DestroyWindow(other);
    test::RunUntilIdle();
    EXPECT_EQ(test::HostWindowTitle(), "Yardora Plantwright - caf\xc3\xa9.rur");

    // The window still exists but is hidden, and a hidden window does not count as the main one.
    ShowWindow(frame, SW_HIDE);
    test::RunUntilIdle();
    EXPECT_EQ(test::HostWindowTitle(), kHostWindowTitle);
}

}  // namespace
}  // namespace plat::testing
