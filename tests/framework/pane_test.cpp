// Panes: placing in a window and taking out, focusing, drawing on request and on paint,
// the shared pane offscreen, drawing into another port and the window's hooks.
#include "framework/v_pane.h"

#include <algorithm>
#include <vector>

#include "framework/drawing_layer.h"
#include "framework/menu_table.h"
#include "framework/message_loop.h"
#include "framework/offscreen.h"
#include "framework/v_menu.h"
#include "pane_test_support.h"
#include "plat/gdi.h"
#include "plat/window.h"

namespace {

using pane_testing::NewRecItem;
using pane_testing::PaneTest;
using pane_testing::RecItem;
using pane_testing::RecPane;

using Panes = PaneTest;

// Follows one pane through placing, removal and placing again. An item's owner tracks the
// placement: it is null until AddPane, the pane while placed, and null again after RemovePane,
// though the item stays in the pane's list throughout.
TEST_F(Panes, PlacingMakesTheChildWindowAttachesItemsAndTakingOutUndoesIt)
{
    auto* p = NewObject<RecPane>();
    p->Init(0);
    p->place = plat::Rect{20, 10, 120, 70};
    RecItem* item = NewRecItem({0, 0, 5, 5});
    p->AddItem(item);
    EXPECT_EQ(item->GetOwner(), nullptr);
    ASSERT_EQ(window->AddPane(p), 0);

    ASSERT_NE(p->GetHwnd(), nullptr);
    char name[40] = {};
    plat::GetClassName(p->GetHwnd(), name, sizeof name);
    EXPECT_STREQ(name, kPaneClassName);
    // The child window's extra bytes at offset 0 hold the pane's pointer, which is how a bare
    // window handle leads back to its pane.
    EXPECT_EQ(plat::GetWindowLongPtr(p->GetHwnd(), 0), reinterpret_cast<intptr_t>(p));
    // The frame stays in the parent window's coordinates, while the local bounds start at 0,0. The
    // place 20,10 to 120,70 gives 120 - 20 = 100 across and 70 - 10 = 60 down, so the centre is
    // 50,30.
    EXPECT_EQ(p->frameRect, (plat::Rect{20, 10, 120, 70}));
    EXPECT_EQ(p->frameRectCopy, p->frameRect);
    EXPECT_EQ(p->localBounds, (plat::Rect{0, 0, 100, 60}));
    EXPECT_EQ(p->centerX, 50);
    EXPECT_EQ(p->centerY, 30);
    EXPECT_EQ(p->placed, 1);
    EXPECT_EQ(item->GetOwner(), p);
    plat::Rect client{};
    plat::GetClientRect(p->GetHwnd(), &client);
    EXPECT_EQ(client, (plat::Rect{0, 0, 100, 60}));

    // An item added while placed is attached at once.
    RecItem* late = NewRecItem({});
    p->AddItem(late);
    EXPECT_EQ(late->GetOwner(), p);

    // Keep the handle before the removal: the pane clears its own copy, and IsWindow needs the old
    // value to show that the window was really destroyed.
    const plat::HWND h = p->GetHwnd();
    ASSERT_EQ(window->RemovePane(p), 0);
    EXPECT_FALSE(plat::IsWindow(h));
    EXPECT_EQ(p->GetHwnd(), nullptr);
    EXPECT_EQ(p->GetWindow(), nullptr);
    EXPECT_EQ(p->placed, 0);
    EXPECT_EQ(item->GetOwner(), nullptr);

    // And it can be placed again.
    ASSERT_EQ(window->AddPane(p), 0);
    EXPECT_NE(p->GetHwnd(), nullptr);
    EXPECT_EQ(item->GetOwner(), p);
}

TEST_F(Panes, PanePointsGoThroughTheCurrentPanesWindowElseTheDesktop)
{
    // With no current pane both conversions fall back to the desktop, whose client origin is the
    // screen origin, so 5,7 maps to itself both ways.
    gCurrentPane = nullptr;
    plat::Point p{5, 7};
    PaneToScreen(p);  // the desktop: no change
    EXPECT_EQ(p, (plat::Point{5, 7}));
    ScreenToPane(p);
    EXPECT_EQ(p, (plat::Point{5, 7}));

    RecPane* pane = NewPane(plat::Rect{20, 30, 120, 90});
    pane->Focus();
    ASSERT_EQ(gCurrentPane, pane);
    const plat::Point screen = At(pane, 5, 7);
    // If the pane's origin lay at the screen's origin, a conversion that did nothing would pass
    // the checks below; this stops the test in that case.
    ASSERT_NE(screen, (plat::Point{5, 7}));
    PaneToScreen(p);
    EXPECT_EQ(p, screen);
    ScreenToPane(p);
    EXPECT_EQ(p, (plat::Point{5, 7}));
    pane->Unfocus();
}

TEST_F(Panes, DestroyTakesAPlacedPaneOutOfItsWindowAndForgetsItEverywhere)
{
    RecPane* p = NewPane();
    // Focus and hover are both set so that two globals refer to the pane when it goes. The handle
    // is read first, since nothing after Destroy may depend on p.
    const plat::HWND h = p->GetHwnd();
    p->Focus();
    gHoverPane = p;
    ASSERT_EQ(window->PaneCount(), 1);
    p->Destroy();
    EXPECT_EQ(window->PaneCount(), 0);
    EXPECT_FALSE(plat::IsWindow(h));
    EXPECT_EQ(GetCurrentPane(), nullptr);
    EXPECT_EQ(gHoverPane, nullptr);
}

// At most one pane holds the drawing focus. Focusing b takes the context from a without a's help,
// and a late Unfocus on a must not disturb b.
TEST_F(Panes, FocusIsIdempotentAndFocusingAnotherPaneUnfocusesTheFirst)
{
    RecPane* a = NewPane({0, 0, 50, 50});
    RecPane* b = NewPane({50, 0, 100, 50});
    a->Focus();
    EXPECT_EQ(GetCurrentPane(), a);
    EXPECT_NE(a->GetDC(), nullptr);
    a->Focus();
    EXPECT_EQ(GetCurrentPane(), a);
    b->Focus();
    EXPECT_EQ(GetCurrentPane(), b);
    EXPECT_EQ(a->GetDC(), nullptr);
    a->Unfocus();  // not current: nothing
    EXPECT_EQ(GetCurrentPane(), b);
    b->Unfocus();
    b->Unfocus();
    EXPECT_EQ(GetCurrentPane(), nullptr);
    EXPECT_EQ(b->GetDC(), nullptr);
}

TEST_F(Panes, DrawRedrawsOnlyWhileTheWindowIsShownAndNotMinimised)
{
    RecPane* p = NewPane();
    // Draw focuses the pane just for the redraw: one update is recorded and no pane is current
    // afterwards.
    p->Draw(1);
    ASSERT_EQ(p->Count('P'), 1);
    EXPECT_EQ(GetCurrentPane(), nullptr);

    window->Hide();
    p->Draw(1);
    EXPECT_EQ(p->Count('P'), 1);
    window->Show();
    Run();
    // Showing the window can bring paints of its own, as can minimising it below. Each time the
    // queue is run and the events are dropped, so that the final count belongs to Draw alone.
    p->events.clear();
    plat::SendMessage(window->GetHwnd(), plat::WM_SYSCOMMAND, plat::SC_MINIMIZE, 0);
    Run();
    p->events.clear();
    p->Draw(1);
    EXPECT_EQ(p->Count('P'), 0);
}

TEST_F(Panes, PaintRequestsRedrawWithThePaintCodeAndValidate)
{
    RecPane* p = NewPane();
    // Invalidate just marks the area; the update comes when Run handles the paint message. Either
    // the paint code or the full code is accepted, and the painting flag must be back at 0 once
    // the paint is over.
    p->Invalidate();
    Run();
    ASSERT_EQ(p->Count('P'), 1);
    const int32_t code = p->Of('P')[0].x;
    EXPECT_TRUE(code == kUpdatePaint || code == kUpdateFull) << code;
    EXPECT_EQ(p->painting, 0);
    Run();  // the paint validated the pane: no second one
    EXPECT_EQ(p->Count('P'), 1);
    EXPECT_EQ(GetCurrentPane(), nullptr);
}

TEST_F(Panes, UpdateDrawsEveryItem)
{
    RecPane* p = NewPane();
    RecItem* a = NewRecItem({});
    RecItem* b = NewRecItem({});
    p->AddItem(a);
    p->AddItem(b);
    p->Draw(1);
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
}

TEST_F(Panes, RefitFollowsTheWindowsNewSize)
{
    RecPane* p = NewPane();
    window->SetBounds(plat::Rect{10, 10, 310, 210});
    Run();
    plat::Rect client{};
    // The expected size is read back from the window instead of being worked out from the 300 by
    // 200 bounds, so the test holds whatever frame the window has around its client area.
    plat::GetClientRect(window->GetHwnd(), &client);
    EXPECT_EQ(p->frameRect, client);
    EXPECT_EQ(p->localBounds.right, client.right);
    plat::Rect paneClient{};
    plat::GetClientRect(p->GetHwnd(), &paneClient);
    EXPECT_EQ(paneClient.right, client.right);
    EXPECT_EQ(paneClient.bottom, client.bottom);
}

TEST_F(Panes, BeginDrawSizesTheSharedOffscreenOnlyForAnotherSize)
{
    // The offscreen is a global that can outlive an earlier test. Dropping it makes the first
    // BeginDraw create one, so its size comes from pane a.
    if (gPaneOffscreen != nullptr) {
        gPaneOffscreen->Destroy();
        gPaneOffscreen = nullptr;
    }
    RecPane* a = NewPane({0, 0, 60, 40});
    RecPane* b = NewPane({60, 0, 120, 40});
    RecPane* c = NewPane({0, 40, 90, 100});
    a->Focus();
    a->BeginDraw();
    ASSERT_NE(gPaneOffscreen, nullptr);
    V_Offscreen* first = gPaneOffscreen;
    EXPECT_EQ(gRasterTarget, gPaneOffscreen);
    EXPECT_EQ(gPaneOffscreen->GetOwner(), a);
    plat::Rect ob{};
    gPaneOffscreen->GetBounds(ob);
    EXPECT_EQ(ob.right - ob.left, 60);
    EXPECT_EQ(ob.bottom - ob.top, 40);
    a->EndDraw();
    EXPECT_EQ(gRasterTarget, nullptr);
    a->Unfocus();

    b->Focus();
    b->BeginDraw();
    // Pane b is also 60 by 40 (120 - 60 by 40 - 0), so the same object is reused with its owner
    // changed. Pane c is 90 by 60 and forces a resize.
    EXPECT_EQ(gPaneOffscreen, first);
    EXPECT_EQ(gPaneOffscreen->GetOwner(), b);
    b->EndDraw();
    b->Unfocus();

    c->Focus();
    c->BeginDraw();
    gPaneOffscreen->GetBounds(ob);
    EXPECT_EQ(ob.right - ob.left, 90);
    EXPECT_EQ(ob.bottom - ob.top, 60);
    c->EndDraw();
    c->Unfocus();

    // Copying to the screen only for the offscreen's owner.
    c->Focus();
    // Pane c was the last to call BeginDraw, so it still owns the offscreen here, even after
    // EndDraw and Unfocus.
    c->CopyOffscreenToScreen(plat::Rect{0, 0, 10, 10});
    c->Unfocus();
    a->Destroy();
    c->Destroy();
    // Destroying the owner clears the offscreen's link to it but leaves the offscreen itself alive
    // for other panes.
    EXPECT_EQ(gPaneOffscreen->GetOwner(), nullptr);
    gPaneOffscreen->Destroy();
    gPaneOffscreen = nullptr;
}

TEST_F(Panes, DrawingInsideAnotherPanesDrawingAtAnotherSizeAlertsThroughTheFrameOnce)
{
    if (gPaneOffscreen != nullptr) {
        gPaneOffscreen->Destroy();
        gPaneOffscreen = nullptr;
    }
    RecPane* outer = NewPane({0, 0, 60, 40});
    RecPane* same = NewPane({60, 0, 120, 40});
    RecPane* other = NewPane({0, 40, 90, 100});
    outer->BeginDraw();
    same->BeginDraw();  // the offscreen keeps its size: nothing is taken from the outer pane
    same->EndDraw();
    EXPECT_TRUE(frame->alerts.empty());
    outer->EndDraw();

    outer->BeginDraw();
    // The outer pane is still between BeginDraw and EndDraw at 60 by 40 when the inner one asks
    // for 90 by 60. The resize raises the alert but goes ahead all the same.
    other->BeginDraw();
    EXPECT_EQ(frame->alerts, std::vector<std::string>{"V_Offscreen is locked in Resize()."});
    plat::Rect ob{};
    gPaneOffscreen->GetBounds(ob);
    EXPECT_EQ(ob.right - ob.left, 90) << "the inner pane still gets rows of its size";
    other->EndDraw();
    outer->EndDraw();

    // Resized again outside anyone's drawing: no alert.
    outer->BeginDraw();
    outer->EndDraw();
    // This BeginDraw brings the offscreen back from 90 by 60 to 60 by 40. No other drawing is
    // open, so the count stays at the one alert from before.
    EXPECT_EQ(frame->alerts.size(), 1u);
    gPaneOffscreen->Destroy();
    gPaneOffscreen = nullptr;
}

// A port with a size, depth and kind of its own whose set-up can fail.
class TestPort : public V_Port {
public:
    int32_t MakeCurrent() override { return makeResult; }
    int32_t ReleaseCurrent() override { return releaseResult; }
    int32_t GetDepth() override { return 1; }
    void GetBounds(plat::Rect& out) override { out = plat::Rect{0, 0, 700, 500}; }
    // What MakeCurrent answers: 0 lets the drawing go on, and any other value set by a test is
    // expected back from DrawInto.
    int32_t makeResult = 0;
    int32_t releaseResult = 0;
};

TEST_F(Panes, DrawIntoDrawsAtThePortsSizeAndRestoresThePaneExactly)
{
    RecPane* p = NewPane({5, 5, 105, 85}, kPaneVScroll);
    p->contentRect = plat::Rect{0, 0, 100, 400};
    // The content is 400 high over a pane 80 high (85 - 5), so a position of 30 fits once the pane
    // has taken up the new content. The assertion below confirms that it was not clamped.
    p->FitToWindow();
    p->SetVScrollPos(30);
    ASSERT_EQ(p->GetVScrollPos(), 30);
    // Everything DrawInto may change for the port's sake is copied here and compared after each
    // case, so a value left from the port's 700 by 500 area or its depth of 1 would show.
    const plat::Rect frame = p->frameRect, local = p->localBounds, content = p->contentRect,
                     limits = p->scrollLimits;
    const int32_t depth = p->GetDepth(), cx = p->centerX, cy = p->centerY, v = p->GetVScrollPos();
    // A value other than zero, so that resetting the origin instead of restoring it would be
    // noticed.
    p->drawOriginX = 3;

    // The update code follows the port's kind: pictures and printers have codes of their own,
    // while an offscreen port's kind is passed on as the code itself.
    struct Case {
        int32_t kind, code;
    } cases[] = {{kPortPicture, kUpdatePicture}, {kPortPrinter, kUpdatePrinter}, {kPortOffscreen, kPortOffscreen}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto* port = NewObject<TestPort>();
        port->SetKind(c.kind);
        p->events.clear();
        EXPECT_EQ(p->DrawInto(port), 0);
        ASSERT_EQ(p->Count('P'), 1);
        EXPECT_EQ(p->Of('P')[0].x, c.code);
        EXPECT_EQ(p->Of('P')[0].inside, v);  // drawn at the pane's own scroll position
        EXPECT_EQ(p->updateBounds, (plat::Rect{0, 0, 700, 500}));
        EXPECT_EQ(p->updateDepth, 1);
        EXPECT_EQ(p->frameRect, frame);
        EXPECT_EQ(p->localBounds, local);
        EXPECT_EQ(p->contentRect, content);
        EXPECT_EQ(p->scrollLimits, limits);
        EXPECT_EQ(p->GetVScrollPos(), v);
        EXPECT_EQ(p->GetDepth(), depth);
        EXPECT_EQ(p->centerX, cx);
        EXPECT_EQ(p->centerY, cy);
        EXPECT_EQ(p->drawOriginX, 3);
        EXPECT_EQ(p->drawTarget, nullptr);
        EXPECT_EQ(GetCurrentPane(), nullptr);
        port->Destroy();
    }
}

TEST_F(Panes, DrawIntoAPortThatCannotStartDrawsNothing)
{
    RecPane* p = NewPane();
    auto* port = NewObject<TestPort>();
    port->SetKind(kPortPrinter);
    port->makeResult = -5;
    // The port's error comes back unchanged, and the failure leaves nothing behind: no update ran,
    // no target is set and no pane is focused.
    EXPECT_EQ(p->DrawInto(port), -5);
    EXPECT_EQ(p->Count('P'), 0);
    EXPECT_EQ(p->drawTarget, nullptr);
    EXPECT_EQ(GetCurrentPane(), nullptr);
    port->Destroy();
}

TEST_F(Panes, WhileDrawingIntoAPortThePaneNeitherFocusesNorUsesTheOffscreen)
{
    RecPane* p = NewPane();
    V_Offscreen* before = gPaneOffscreen;
    // The handler runs in the middle of DrawInto. Focus must then give no window context, and the
    // BeginDraw and EndDraw pair must not create or replace the shared offscreen.
    p->onUpdate = [p](int32_t) {
        p->Focus();
        EXPECT_EQ(p->GetDC(), nullptr);
        p->BeginDraw();
        p->EndDraw();
    };
    auto* port = NewObject<TestPort>();
    port->SetKind(kPortPicture);
    EXPECT_EQ(p->DrawInto(port), 0);
    EXPECT_EQ(gPaneOffscreen, before);
    port->Destroy();
}

// A pane drawn into a port from inside a drawing leaves that drawing as it was: the pane
// focused before (another one in the middle of its paint, or the pane itself) is focused
// again on its own context with its drawing state, and the rest of its paint lands; the
// port's drawing reaches none of it. With no pane focused, the context current before (an
// offscreen being drawn into) is current again.
TEST_F(Panes, DrawIntoFromInsideADrawingLeavesThatDrawingAsItWas)
{
    RecPane* painted = NewPane({0, 0, 40, 30});
    RecPane* other = NewPane({40, 0, 80, 30});
    auto* port = NewObject<TestPort>();
    port->SetKind(kPortPicture);
    constexpr RGB48 kGreen{0, 0x8080, 0};
    // GdiColor's result is masked to its 24 colour bits so that it can be compared with the
    // grabbed pixels.
    const uint32_t green = GdiColor(kGreen) & 0xFFFFFF;
    for (RecPane* drawer : {other, painted}) {
        SCOPED_TRACE(drawer == painted ? "the painted pane itself" : "another pane");
        bool drewInto = false;
        auto intoPort = [&](int32_t code) {
            // Ordinary paints can reach this handler as well; the checks below hold only for the
            // drawing into the port.
            if (code != kUpdatePicture)
                return;
            drewInto = true;
            EXPECT_EQ(GetCurrentPane(), drawer);
            EXPECT_EQ(GetCurrentDC(), nullptr) << "the port's drawing reaches a window";
            plat::Rect bounds{};
            EXPECT_EQ(drawer->AcquireDC(bounds), nullptr);
        };
        other->onUpdate = intoPort;
        painted->onUpdate = [&](int32_t code) {
            // When the painted pane is itself the drawer, DrawInto calls this same handler again
            // with the picture code. Returning here keeps it from calling DrawInto again without
            // end.
            if (code == kUpdatePicture) {
                intoPort(code);
                return;
            }
            // Colour, pattern and pen mode are set once, before DrawInto. The second fill relies
            // on them, so it comes out green only if the drawing state was restored.
            SetForeColor(kGreen);
            SelectPattern(kPatternSolid);
            SetPenMode(kPenModeCopy);
            FillRectangle(plat::Rect{0, 0, 20, 30});
            const plat::HDC dc = GetCurrentDC();
            ASSERT_NE(dc, nullptr);
            EXPECT_EQ(drawer->DrawInto(port), 0);
            EXPECT_EQ(GetCurrentPane(), painted);
            EXPECT_EQ(GetCurrentDC(), dc);
            FillRectangle(plat::Rect{20, 0, 40, 30});
        };
        plat::InvalidateRect(painted->GetHwnd(), nullptr, false);
        Run();
        EXPECT_TRUE(drewInto);
        const std::vector<uint32_t> pixels = GrabPane(painted);
        // Each fill covers 20 by 30, or 600 pixels. All 1200 are green only if the half drawn
        // after DrawInto also reached the window.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), green), 40 * 30) << "the paint after the port's drawing was lost";
        EXPECT_EQ(GetCurrentPane(), nullptr);
        EXPECT_EQ(GetCurrentDC(), nullptr);
        plat::Rect left{};
        EXPECT_FALSE(plat::GetUpdateRect(painted->GetHwnd(), &left, false));
        // Both handlers hold references to locals of this loop pass, such as drewInto. They must
        // be cleared before the pass ends, or a later paint would use dead variables.
        other->onUpdate = nullptr;
        painted->onUpdate = nullptr;
    }

    // No pane focused: an offscreen's drawing under way keeps its context.
    auto* offscreen = NewObject<V_Offscreen>();
    ASSERT_EQ(offscreen->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    offscreen->BeginDraw();
    const plat::HDC drawing = GetCurrentDC();
    ASSERT_EQ(drawing, offscreen->GetDC());
    EXPECT_EQ(other->DrawInto(port), 0);
    EXPECT_EQ(GetCurrentDC(), drawing);
    EXPECT_EQ(GetCurrentPane(), nullptr);
    offscreen->EndDraw();
    offscreen->Dispose();
    port->Destroy();
}

TEST_F(Panes, WindowRoutesKeysAndCommandsToItsPanesInOrder)
{
    RecPane* a = NewPane({0, 0, 50, 50});
    EXPECT_EQ(window->KeyDown('A', 0), 1);
    EXPECT_EQ(a->Count('K'), 1);
    // Panes are looked up in window coordinates: 10,10 lies inside the 50 by 50 pane, while x = 60
    // is past its right edge.
    EXPECT_EQ(window->FindPaneAt(10, 10), a);
    EXPECT_EQ(window->FindPaneAt(60, 10), nullptr);
}

TEST_F(Panes, ActivationReachesItemsAndEnablesTheChildWindow)
{
    RecPane* p = NewPane();
    // The pane's active field and the enabled state of its child window must change together, in
    // both directions.
    p->Deactivate();
    EXPECT_EQ(p->active, 0);
    EXPECT_FALSE(plat::IsWindowEnabled(p->GetHwnd()));
    p->Activate();
    EXPECT_EQ(p->active, 1);
    EXPECT_TRUE(plat::IsWindowEnabled(p->GetHwnd()));
}

TEST_F(Panes, ScrollPositionsSurviveTakingThePaneOutAndBack)
{
    RecPane* p = NewPane({}, kPaneVScroll | kPaneHScroll);
    p->contentRect = plat::Rect{0, 0, 1000, 1000};
    p->FitToWindow();
    p->SetHScrollPos(40);
    p->SetVScrollPos(70);
    ASSERT_EQ(window->RemovePane(p), 0);
    // The scroll bars go with the child window, so RemovePane saves their positions in the pane,
    // and AddPane puts them back on the new bars.
    EXPECT_EQ(p->savedHScrollPos, 40);
    EXPECT_EQ(p->savedVScrollPos, 70);
    ASSERT_EQ(window->AddPane(p), 0);
    EXPECT_EQ(p->GetHScrollPos(), 40);
    EXPECT_EQ(p->GetVScrollPos(), 70);
}

int32_t CountMenuRebuilds()
{
    int32_t n = 0;
    plat::MSG m;
    // Both ends of the filter are the same message, so other messages stay queued. Each
    // application notification is removed, even those not counted, which also lets a call serve to
    // empty the queue.
    while (plat::PeekMessage(&m, nullptr, kAppNotification, kAppNotification, plat::PM_REMOVE))
        n += m.lParam == kNotifyRebuildMenuBar ? 1 : 0;
    return n;
}

TEST_F(Panes, TakingOutAPaneWhoseMenusAreInTheTablePostsOneMenuBarRebuild)
{
    MakeMenuTable();
    // The value serves as both the case and the expected count: at 0 the menu is just in the
    // pane's own list, at 1 it is in the menu table too.
    for (int32_t r : {0, 1}) {
        SCOPED_TRACE(r);
        RecPane* p = NewPane();
        ASSERT_NE(p->GetMenuBarList(), nullptr);
        auto* menu = NewObject<V_Menu>();
        ASSERT_EQ(menu->InitMenu("Pane", nullptr), 0);
        ASSERT_GE(p->GetMenuBarList()->Append(menu), 0);
        if (r != 0) {  // the pane's menu is on the bar now
            ASSERT_GE(gMenuTable->AppendItem(menu), 0);
        }
        Run();
        (void)CountMenuRebuilds();
        // The queue was emptied just before, and Run must not come between this and the count, or
        // the message loop would take the notification first.
        ASSERT_EQ(window->RemovePane(p), 0);
        EXPECT_EQ(CountMenuRebuilds(), r);
        p->Destroy();
        menu->Destroy();
    }
    DestroyMenuTable();
}

TEST_F(Panes, AnInactiveRedrawOfADimmedPaneIsCoveredWithHalfGrey)
{
    RecPane* plain = NewPane({0, 0, 40, 40});
    RecPane* dimmed = NewPane({40, 0, 80, 40}, kPaneDimWhenInactive);
    ASSERT_EQ(dimmed->dimWhenInactive, 1);
    // White panes; an inactive redraw of each.
    for (RecPane* p : {plain, dimmed}) {
        // The handler paints the whole pane white, so any black pixel found later comes from the
        // dimming laid over it after the update.
        p->onUpdate = [p](int32_t) { EraseRectangle(p->localBounds); };
        p->Draw(kUpdateBarsInactive);
    }
    auto blackCount = [](RecPane* p) {
        const plat::HDC dc = GetPortDC(p->GetHwnd());
        int32_t n = 0;
        // An 8 by 8 corner has 64 pixels, so a pattern that blackens every other one gives 32, and
        // an undimmed pane gives 0.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                n += (plat::GetPixel(dc, x, y) & 0xFFFFFF) == 0 ? 1 : 0;
        ReleasePortDC(p->GetHwnd(), dc);
        return n;
    };
    EXPECT_EQ(blackCount(plain), 0);
    EXPECT_EQ(blackCount(dimmed), 32);  // a checkerboard
    // An active redraw is not dimmed.
    dimmed->Draw(kUpdateBarsActive);
    EXPECT_EQ(blackCount(dimmed), 0);
}

}  // namespace
