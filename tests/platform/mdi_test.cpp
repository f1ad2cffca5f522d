// MDI: child creation and activation, next-child keys, maximise and restore (children and
// top-level windows), destruction, cascade and tile, the frame's menu bar.
#include "window_testing.h"

#include "plat/keys.h"
#include "plat/mdi.h"
#include "plat/metrics.h"
#include "window_internal.h"

namespace plat::testing {
namespace {

using Strings = std::vector<std::string>;

HWND g_client = nullptr;

LRESULT FrameProc(HWND h, uint32_t m, WPARAM w, LPARAM l)
{
    g_log.push_back({h, m, w, l});
    if (m == WM_CREATE) {
        CLIENTCREATESTRUCT ccs;
        ccs.idFirstChild = 100;
        g_client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE,
                                  0, 0, 0, 0, h, nullptr, nullptr, &ccs);
        return g_client ? 0 : -1;
    }
    return DefFrameProc(h, g_client, m, w, l);
}

LRESULT ChildProc(HWND h, uint32_t m, WPARAM w, LPARAM l)
{
    g_log.push_back({h, m, w, l});
    return DefMDIChildProc(h, m, w, l);
}

class MdiTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "TestFrame";
        ASSERT_NE(RegisterClass(&wc), 0);
        wc.lpfnWndProc = ChildProc;
        wc.lpszClassName = "TestChild";
        wc.style = CS_DBLCLKS;
        ASSERT_NE(RegisterClass(&wc), 0);
        frame = CreateWindowEx(0, "TestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20,
                               600, 440, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        g_names[frame] = "F";
        g_names[g_client] = "M";
        ShowWindow(frame, SW_SHOW);
        test::RunUntilIdle();
        g_log.clear();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        g_client = nullptr;
    }

    HWND NewChild(const std::string& name, Rect r = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0})
    {
        MDICREATESTRUCT mcs;
        mcs.szClass = "TestChild";
        mcs.szTitle = name.c_str();
        if (r.left != CW_USEDEFAULT) {
            mcs.x = r.left;
            mcs.y = r.top;
            mcs.cx = r.Width();
            mcs.cy = r.Height();
        }
        g_pendingName = name;
        HWND h = reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        g_pendingName.clear();
        EXPECT_NE(h, nullptr);
        g_names[h] = name;
        return h;
    }

    HWND Active(int32_t* maximized = nullptr)
    {
        return reinterpret_cast<HWND>(SendMessage(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    }

    HWND frame = nullptr;
};

TEST_F(MdiTest, ChildActivationTellsTheLosingThenTheGainingChild)
{
    HWND c1 = NewChild("C1");
    EXPECT_EQ(Active(), c1);
    EXPECT_EQ(GetFocus(), c1);
    EXPECT_TRUE(IsWindowVisible(c1));
    HWND c2 = NewChild("C2");
    EXPECT_EQ(Active(), c2);
    g_log.clear();
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(c1), 0);
    EXPECT_EQ(Trace({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}),
              (Strings{"C2:NCACTIVATE", "C2:MDIACTIVATE", "C1:NCACTIVATE", "C1:MDIACTIVATE", "C2:KILLFOCUS",
                       "C1:SETFOCUS"}));
    for (const Logged& l : g_log) {
        if (l.message != WM_MDIACTIVATE) continue;
        EXPECT_EQ(reinterpret_cast<HWND>(l.wParam), c2);  // losing
        EXPECT_EQ(reinterpret_cast<HWND>(l.lParam), c1);  // gaining
    }
    EXPECT_EQ(GetTopWindow(g_client), c1);
    EXPECT_EQ(GetActiveWindow(), frame);  // MDI activation leaves the frame active

    // A press in the inactive child activates it.
    g_log.clear();
    Rect c2Client;
    GetClientRect(c2, &c2Client);
    const Point inC2 = ClientPointOnScreen(c2, {c2Client.right - 5, c2Client.bottom - 5});  // clear of C1
    test::MouseDown(inC2);
    test::MouseUp(inC2);
    test::RunUntilIdle();
    EXPECT_EQ(Active(), c2);
    EXPECT_EQ(Trace({WM_NCHITTEST, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE, WM_PAINT,
                     WM_ERASEBKGND, WM_KILLFOCUS, WM_SETFOCUS}),
              (Strings{"C2:CHILDACTIVATE", "C1:MDIACTIVATE", "C2:MDIACTIVATE", "C2:LBUTTONDOWN", "C2:LBUTTONUP"}));
    // A child that is not the client's is refused.
    HWND stranger = MakeTopLevel("X", {0, 0, 50, 50});
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(stranger), 0);
    EXPECT_EQ(Active(), c2);
}

TEST_F(MdiTest, NextChildCyclesAndTheSystemKeysDriveIt)
{
    HWND c1 = NewChild("C1");
    HWND c2 = NewChild("C2");
    HWND c3 = NewChild("C3");
    ASSERT_EQ(Active(), c3);
    SendMessage(g_client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), c2);
    SendMessage(g_client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), c1);
    SendMessage(g_client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), c3);  // full circle
    SendMessage(g_client, WM_MDINEXT, 0, 1);
    EXPECT_EQ(Active(), c1);  // previous

    // Ctrl+F6 moves on, Ctrl+F4 closes the active child; plain F6 is not an MDI key.
    auto press = [](std::vector<int32_t> keys) {
        for (int32_t k : keys) test::KeyDown(k);
        MSG m;
        bool handled = false;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_KEYDOWN && TranslateMDISysAccel(g_client, &m)) {
                handled = true;
                continue;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) test::KeyUp(*it);
        test::RunUntilIdle();
        return handled;
    };
    EXPECT_FALSE(press({VK_F6}));
    EXPECT_EQ(Active(), c1);
    EXPECT_TRUE(press({VK_CONTROL, VK_F6}));
    EXPECT_NE(Active(), c1);
    HWND before = Active();
    EXPECT_TRUE(press({VK_CONTROL, VK_F4}));
    EXPECT_FALSE(IsWindow(before));
    EXPECT_NE(Active(), nullptr);
    EXPECT_NE(Active(), before);
}

TEST_F(MdiTest, MaximiseFillsTheClientAreaAndPassesToTheNextActiveChild)
{
    HWND c1 = NewChild("C1", {10, 10, 210, 160});
    HWND c2 = NewChild("C2", {40, 40, 240, 190});
    Rect mdiClient;
    GetClientRect(g_client, &mdiClient);
    g_log.clear();
    SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(c2), 0);
    int32_t maximized = 0;
    EXPECT_EQ(Active(&maximized), c2);
    EXPECT_EQ(maximized, 1);
    EXPECT_TRUE(IsZoomed(c2));
    Rect cr;
    GetClientRect(c2, &cr);
    EXPECT_EQ(cr, mdiClient);  // only the client area shows; caption and frame lie outside
    EXPECT_EQ(ClientOriginOnScreen(c2), ClientOriginOnScreen(g_client));
    const Logged* size = nullptr;
    for (const Logged& l : g_log)
        if (l.hwnd == c2 && l.message == WM_SIZE) size = &l;
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));

    // Activating another child while maximised maximises that one and restores the other.
    SendMessage(g_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(c1), 0);
    EXPECT_TRUE(IsZoomed(c1));
    EXPECT_FALSE(IsZoomed(c2));
    Rect r2;
    GetWindowRect(c2, &r2);
    Point o = ClientOriginOnScreen(g_client);
    EXPECT_EQ(r2, (Rect{o.x + 40, o.y + 40, o.x + 240, o.y + 190}));

    g_log.clear();
    SendMessage(g_client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(c1), 0);
    EXPECT_FALSE(IsZoomed(c1));
    Rect r1;
    GetWindowRect(c1, &r1);
    EXPECT_EQ(r1, (Rect{o.x + 10, o.y + 10, o.x + 210, o.y + 160}));
    Active(&maximized);
    EXPECT_EQ(maximized, 0);

    // The child's system commands route through the client the same way.
    SendMessage(c2, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(Active(), c2);
    EXPECT_TRUE(IsZoomed(c2));
    SendMessage(c2, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(c2));
    // Resizing the frame keeps a maximised child filling the client area.
    SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(c2), 0);
    MoveWindow(frame, 20, 20, 500, 400, true);
    GetClientRect(g_client, &mdiClient);
    GetClientRect(c2, &cr);
    EXPECT_EQ(cr, mdiClient);
}

TEST_F(MdiTest, MinimiseShrinksToACaptionAtTheBottom)
{
    HWND c1 = NewChild("C1", {10, 10, 210, 160});
    ShowWindow(c1, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(c1));
    Rect cr, wr, mc;
    GetClientRect(c1, &cr);
    EXPECT_TRUE(cr.IsEmpty());
    GetWindowRect(c1, &wr);
    GetWindowRect(g_client, &mc);
    EXPECT_EQ(wr.bottom, mc.bottom);
    EXPECT_EQ(wr.Width(), GetSystemMetrics(SM_CXMINIMIZED));
    ShowWindow(c1, SW_RESTORE);
    const Point o = ClientOriginOnScreen(g_client);
    GetWindowRect(c1, &wr);
    EXPECT_EQ(wr, (Rect{o.x + 10, o.y + 10, o.x + 210, o.y + 160}));
}

TEST_F(MdiTest, TopLevelMaximiseAndRestore)
{
    Rect before;
    GetWindowRect(frame, &before);
    g_log.clear();
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(frame));
    Rect r;
    GetWindowRect(frame, &r);
    const int32_t f = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(r, (Rect{-f, -f, 640 + f, 480 + f}));  // the frame lies just off the screen
    Strings sizes;
    for (const Logged& l : g_log)
        if (l.hwnd == frame && l.message == WM_SIZE) sizes.push_back(std::to_string(l.wParam));
    EXPECT_EQ(sizes, (Strings{"2"}));
    // The client area is told its new size as well.
    Rect mc;
    GetClientRect(g_client, &mc);
    Rect fc;
    GetClientRect(frame, &fc);
    EXPECT_EQ(mc, fc);
    g_log.clear();
    SendMessage(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(frame, &r);
    EXPECT_EQ(r, before);
    EXPECT_FALSE(IsZoomed(frame));
    ASSERT_NE(g_log.size(), 0u);
    bool restoredSize = false;
    for (const Logged& l : g_log)
        restoredSize |= l.hwnd == frame && l.message == WM_SIZE && l.wParam == SIZE_RESTORED;
    EXPECT_TRUE(restoredSize);
}

// A maximised frame follows the real window; when that shrinks, children running past the
// client area's right or bottom edge move in, and shrink when larger than it, so that their
// bottom rows stay in view. Growing moves nothing back, and a minimised frame moves nothing.
TEST_F(MdiTest, AMaximisedFrameFollowsTheRealWindowAndKeepsItsChildrenInView)
{
    const auto resize = [](int32_t w, int32_t h) {
        InputEvent e;
        e.kind = InputKind::Resize;
        e.size = {w, h};
        test::PostInput(e);
        test::RunUntilIdle();
    };
    const auto rectOf = [](HWND h) {
        Rect r{};
        GetWindowRect(h, &r);
        Point o{0, 0};
        ClientToScreen(g_client, &o);
        return r.Offsetted(-o.x, -o.y);  // in the client area's coordinates
    };
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    HWND left = NewChild("L", {10, 10, 210, 160});
    HWND corner = NewChild("C", {300, 200, 580, 400});
    test::RunUntilIdle();
    Rect area{};
    GetClientRect(g_client, &area);
    ASSERT_GE(area.right, 580);
    ASSERT_GE(area.bottom, 400);

    struct Step {
        Size screen;
        Rect left;  // expected where given
    };
    const Step steps[] = {
        {{500, 360}, {10, 10, 210, 160}},
        {{260, 200}, {10, 10, 210, 160}},
        {{800, 600}, {10, 10, 210, 160}},  // room again: back where it was
    };
    Rect lastLeft{}, lastCorner{};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.screen.width);
        resize(st.screen.width, st.screen.height);
        EXPECT_TRUE(IsZoomed(frame));
        Rect f{};
        GetWindowRect(frame, &f);
        const int32_t fx = GetSystemMetrics(SM_CXFRAME);
        EXPECT_EQ(f, (Rect{-fx, -fx, st.screen.width + fx, st.screen.height + fx}));
        GetClientRect(g_client, &area);
        for (HWND c : {left, corner}) {
            const Rect r = rectOf(c);
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.right, area.right);
            EXPECT_LE(r.bottom, area.bottom);
        }
        if (!st.left.IsEmpty()) {
            EXPECT_EQ(rectOf(left), st.left);
        }
        if (st.screen.width == 500) {
            // Moved in by as little as it takes, its size kept.
            EXPECT_EQ(rectOf(corner).Width(), 280);
            EXPECT_EQ(rectOf(corner).Height(), 200);
            EXPECT_EQ(rectOf(corner).right, area.right);
            EXPECT_EQ(rectOf(corner).bottom, area.bottom);
        }
        if (st.screen.width == 260) {
            EXPECT_EQ(rectOf(corner), area);  // larger than the area: shrunk to it
        }
        if (st.screen.width == 800) {
            // The one moved in and shrunk to fit goes back to its place and size.
            EXPECT_EQ(rectOf(corner), (Rect{300, 200, 580, 400}));
        }
        lastLeft = rectOf(left);
        lastCorner = rectOf(corner);
    }
    // A minimised frame's client area says nothing of where the children belong.
    ShowWindow(frame, SW_MINIMIZE);
    test::RunUntilIdle();
    ShowWindow(frame, SW_SHOWMAXIMIZED);
    test::RunUntilIdle();
    EXPECT_EQ(rectOf(left), lastLeft);
    EXPECT_EQ(rectOf(corner), lastCorner);

    // A child the user moved while it was fitted in stays where the user put it.
    resize(500, 360);
    ASSERT_NE(rectOf(corner), (Rect{300, 200, 580, 400}));
    MoveWindow(corner, 40, 30, 200, 150, true);
    test::RunUntilIdle();
    resize(800, 600);
    EXPECT_EQ(rectOf(corner), (Rect{40, 30, 240, 180}));
    EXPECT_EQ(rectOf(left), (Rect{10, 10, 210, 160}));
}

// A client moved within its frame (a column opening beside it) leaves its children where
// they were in the frame, also those it fitted in: they go back to their places in the
// frame when the client has room again.
TEST_F(MdiTest, AMovedClientKeepsItsChildrenInPlace)
{
    const auto inFrame = [this](HWND h) {
        Rect r{};
        GetWindowRect(h, &r);
        Point o{0, 0};
        ClientToScreen(frame, &o);
        return r.Offsetted(-o.x, -o.y);
    };
    Rect area{};
    GetClientRect(frame, &area);
    ASSERT_TRUE(MoveMdiClient(g_client, 0, 0, area.right, area.bottom));
    HWND left = NewChild("L", {210, 10, 410, 160});
    HWND right = NewChild("R", {300, 170, area.right - 10, 330});
    test::RunUntilIdle();
    const Rect leftAt = inFrame(left), rightAt = inFrame(right);
    struct Step {
        const char* what;
        int32_t left, right;  // the client's edges in the frame
        bool rightMovedIn;    // the client leaves no room for R where it was
    };
    const Step steps[] = {
        {"a 200-pixel column opens on the left", 200, area.right, false},
        {"and another on the right: R no longer fits", 200, area.right - 100, true},
        {"both close", 0, area.right, false},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        ASSERT_TRUE(MoveMdiClient(g_client, st.left, 0, st.right - st.left, area.bottom));
        test::RunUntilIdle();
        Rect client{};
        GetWindowRect(g_client, &client);
        Point o{0, 0};
        ClientToScreen(frame, &o);
        EXPECT_EQ(client.left - o.x, st.left);
        EXPECT_EQ(inFrame(left), leftAt);
        if (st.rightMovedIn) {
            EXPECT_NE(inFrame(right), rightAt);
            EXPECT_EQ(inFrame(right).right, st.right);
        } else {
            EXPECT_EQ(inFrame(right), rightAt);
        }
    }
}

TEST_F(MdiTest, DestroyingTheActiveChildActivatesTheNext)
{
    HWND c1 = NewChild("C1");
    HWND c2 = NewChild("C2");
    SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(c2), 0);
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c2), 0);
    EXPECT_FALSE(IsWindow(c2));
    EXPECT_EQ(Active(), c1);
    EXPECT_TRUE(IsZoomed(c1));  // the maximised state carries over
    EXPECT_EQ(GetFocus(), c1);
    // Closing through the child's own WM_CLOSE goes through the client too.
    SendMessage(c1, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(c1));
    EXPECT_EQ(Active(), nullptr);
    // DestroyWindow straight on a child keeps the client's record straight as well.
    HWND c3 = NewChild("C3");
    HWND c4 = NewChild("C4");
    DestroyWindow(c4);
    EXPECT_EQ(Active(), c3);
}

TEST_F(MdiTest, CascadeAndTileArrangeTheVisibleChildren)
{
    std::vector<HWND> kids;
    for (int i = 0; i < 5; ++i) kids.push_back(NewChild("C" + std::to_string(i), {0, 0, 100, 100}));
    Rect area;
    GetClientRect(g_client, &area);
    const Point o = ClientOriginOnScreen(g_client);
    area.OffsetBy(o.x, o.y);

    SendMessage(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
    long long covered = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
        Rect ri;
        GetWindowRect(kids[i], &ri);
        EXPECT_EQ(ri.Intersected(area), ri) << i;
        covered += static_cast<long long>(ri.Width()) * ri.Height();
        for (size_t j = i + 1; j < kids.size(); ++j) {
            Rect rj;
            GetWindowRect(kids[j], &rj);
            EXPECT_TRUE(ri.Intersected(rj).IsEmpty()) << i << " " << j;
        }
    }
    // Tiles leave no gaps when every cell is used; with 5 in a 3x2 grid one cell is empty.
    EXPECT_GT(covered, static_cast<long long>(area.Width()) * area.Height() * 4 / 6);

    SendMessage(g_client, WM_MDICASCADE, 0, 0);
    const int32_t step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    Rect front;
    GetWindowRect(GetTopWindow(g_client), &front);
    Rect back;
    GetWindowRect(GetWindow(GetTopWindow(g_client), GW_HWNDLAST), &back);
    EXPECT_EQ(back.left, area.left);
    EXPECT_EQ(front.left - back.left, 4 * step);
    EXPECT_EQ(front.top - back.top, 4 * step);
    EXPECT_EQ(Active(), GetTopWindow(g_client));
}

TEST_F(MdiTest, FrameMenuBarTakesItsRowBelowTheCaption)
{
    auto* menu = reinterpret_cast<HMENU>(0x1000);  // menus are opaque handles here
    Rect before;
    GetClientRect(frame, &before);
    const LRESULT old = SendMessage(g_client, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_EQ(old, 0);
    EXPECT_EQ(GetMenu(frame), menu);
    Rect after;
    GetClientRect(frame, &after);
    EXPECT_EQ(after.Height(), before.Height() - GetSystemMetrics(SM_CYMENU));
    // The program's own arithmetic for the frame's client area matches the screen.
    Rect wr;
    GetWindowRect(frame, &wr);
    const Point o = ClientOriginOnScreen(frame);
    EXPECT_EQ(o.x, wr.left + GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(o.y, wr.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) +
                       GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(wr.bottom - GetSystemMetrics(SM_CYFRAME), o.y + after.Height());
    // The MDI client follows the frame's new client size through DefFrameProc.
    Rect mc;
    GetClientRect(g_client, &mc);
    EXPECT_EQ(mc, after);
    EXPECT_EQ(SendMessage(g_client, WM_MDISETMENU, 0, 0), reinterpret_cast<LRESULT>(menu));
    EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 50, o.y - 5)), HTMENU);
    SetMenu(frame, nullptr);
}

}  // namespace
}  // namespace plat::testing
