// Shared fixture of the pane tests: the document-frame fixture with the pane window class
// registered and the panes' hooks installed, and a pane that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "frame_testing.h"
#include "framework/item_list.h"
#include "framework/offscreen.h"
#include "framework/pane_input.h"
#include "framework/v_item.h"
#include "framework/v_pane.h"
#include "plat/clock.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"

namespace pane_testing {

struct Event {
    char kind;  // 'D' down, 'U' up, 'T' track, 'P' update, 'K' key, 'C' command, 'R' drop
    int32_t x, y, flags, inside;
};

// A pane placed at `place` (window client coordinates; empty: the whole client area).
class RecPane : public V_Pane {
public:
    void AdjustFrame(plat::Rect& r, int32_t&, int32_t&, int32_t reason, int32_t) override
    {
        if (reason == kAdjustPopup) {
            r = plat::Rect{0, 0, popupSize.x, popupSize.y};
            return;
        }
        if (place.right > place.left)
            r = place;
    }
    void MouseDown(int32_t x, int32_t y, int32_t f) override
    {
        events.push_back({'D', x, y, f, 0});
        if (onDown)
            onDown(x, y, f);
    }
    void MouseUp(int32_t x, int32_t y, int32_t f) override { events.push_back({'U', x, y, f, 0}); }
    void MouseTrack(int32_t x, int32_t y, int32_t f, int32_t inside) override
    {
        events.push_back({'T', x, y, f, inside});
        if (onTrack)
            onTrack();
        V_Pane::MouseTrack(x, y, f, inside);
    }
    void Update(int32_t code, int32_t h, int32_t v) override
    {
        events.push_back({'P', code, 0, h, v});
        updateBounds = localBounds;
        updateDepth = depth;
        if (onUpdate)
            onUpdate(code);
        V_Pane::Update(code, h, v);
    }
    int32_t KeyDown(int32_t key, int32_t f) override
    {
        events.push_back({'K', key, 0, f, 0});
        return 1;
    }
    int32_t WantsTicks() override { return wantsTicks; }
    int32_t AcceptsDrop(V_Pane* source) override
    {
        asked.push_back(source);
        return accepts;
    }
    void DrawDragFeedback(int32_t x, int32_t y) override
    {
        ++feedbacks;
        if (onFeedback)
            onFeedback();
        V_Pane::DrawDragFeedback(x, y);
    }
    void Drop(int32_t x, int32_t y, V_Pane* source) override
    {
        events.push_back({'R', x, y, 0, 0});
        dropSource = source;
    }

    int32_t Count(char kind) const
    {
        int32_t n = 0;
        for (const Event& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    std::vector<Event> Of(char kind) const
    {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    plat::Rect place{};
    plat::Point popupSize{100, 80};
    std::vector<Event> events;
    std::vector<V_Pane*> asked;
    V_Pane* dropSource = nullptr;
    int32_t wantsTicks = 0;
    int32_t accepts = 0;
    plat::Rect updateBounds{};
    int32_t updateDepth = 0;
    std::function<void(int32_t, int32_t, int32_t)> onDown;
    std::function<void(int32_t)> onUpdate;
    std::function<void()> onTrack;
    std::function<void()> onFeedback;
    int32_t feedbacks = 0;
};

// An item that records its calls and takes presses inside its bounds when asked to.
class RecItem : public V_Item {
public:
    int32_t MouseDown(int32_t x, int32_t y, int32_t) override
    {
        ++presses;
        return takesPress && x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
    }
    int32_t MouseTrack(int32_t, int32_t, int32_t) override
    {
        ++tracks;
        return trackAnswer;
    }
    void SetOwner(V_Pane* p) override
    {
        ++attaches;
        V_Item::SetOwner(p);
    }
    void Draw() override { ++draws; }
    void TakeFocus() override { ++focuses; }
    void Destroy() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
        V_Item::Destroy();
    }
    int32_t GetControlStyle() override { return controlStyle; }
    int32_t Notify(plat::HWND, int32_t code) override { return code == notifyCode ? 7 : 0; }

    int32_t presses = 0, tracks = 0, attaches = 0, draws = 0, focuses = 0;
    int32_t takesPress = 0, trackAnswer = 1, controlStyle = 0, notifyCode = -1;
    int32_t* destroyed = nullptr;
};

inline RecItem* NewRecItem(plat::Rect bounds)
{
    RecItem* item = NewItem<RecItem>();
    item->Init();
    item->SetBounds(bounds);
    return item;
}

class PaneTest : public frame_testing::FrameTest {
protected:
    // The procedure the pane window class is registered with (a test may watch PaneProc).
    virtual plat::WNDPROC PaneWindowProc() const { return PaneProc; }

    void SetUp() override
    {
        FrameTest::SetUp();
        plat::WNDCLASS wc;
        wc.style = plat::CS_DBLCLKS;
        wc.lpfnWndProc = PaneWindowProc();
        wc.cbWndExtra = 4;
        wc.lpszClassName = kPaneClassName;
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        plat::test::UseFakeClock();
        frame = NewFrame();
        window = NewChild(frame, nullptr);
    }
    void TearDown() override
    {
        plat::test::UseRealClock();
        gMouseTracking = gPopupTracking = 0;
        gHoverPane = nullptr;
        FrameTest::TearDown();
        gCurrentPane = nullptr;
        // The shared offscreens are program-wide: leave none behind for later tests.
        if (gPaneOffscreen != nullptr)
            gPaneOffscreen->Destroy();
        gPaneOffscreen = nullptr;
        gPopupOffscreen = nullptr;
    }

    RecPane* NewPane(plat::Rect place = {}, int32_t flags = 0, V_Window* into = nullptr)
    {
        auto* p = NewObject<RecPane>();
        p->Init(flags);
        p->place = place;
        EXPECT_EQ((into != nullptr ? into : window)->AddPane(p), 0);
        plat::test::RunUntilIdle();
        p->events.clear();
        return p;
    }

    // Screen point of a pane point.
    static plat::Point At(V_Pane* p, int32_t x, int32_t y)
    {
        plat::Point s{x, y};
        plat::ClientToScreen(p->GetHwnd(), &s);
        return s;
    }
    static void Run() { plat::test::RunUntilIdle(); }
    // Every pixel of a pane, row by row, read through its window (colour without the top byte).
    static std::vector<uint32_t> GrabPane(V_Pane* p)
    {
        std::vector<uint32_t> out;
        plat::HDC dc = plat::GetDC(p->GetHwnd());
        for (int32_t y = 0; y < p->localBounds.bottom; ++y)
            for (int32_t x = 0; x < p->localBounds.right; ++x)
                out.push_back(plat::GetPixel(dc, x, y) & 0xFFFFFF);
        plat::ReleaseDC(p->GetHwnd(), dc);
        return out;
    }
    // How many grabbed pixels are not the white of an empty pane.
    static int32_t Inked(const std::vector<uint32_t>& pixels)
    {
        int32_t n = 0;
        for (uint32_t c : pixels)
            n += c != 0xFFFFFF ? 1 : 0;
        return n;
    }
    static void Tick(int32_t n = 1)
    {
        for (int32_t i = 0; i < n; ++i) {
            plat::test::AdvanceClock(plat::kTickMs);
            plat::test::RunUntilIdle();
        }
    }

    frame_testing::TestFrame* frame = nullptr;
    V_Window* window = nullptr;
};

}  // namespace pane_testing
