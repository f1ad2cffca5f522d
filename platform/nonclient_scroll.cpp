// Scroll bars in the non-client model: drawing arrows, track and thumb in the flat look,
// and the press on a bar (arrow and track repeats, thumb drag, end of scrolling).
//
// One press at a time, as the window manager runs one drag at a time: g_scrollTrack
// describes it while g_wm.tracking names the same window with HTHSCROLL or HTVSCROLL.
// Either ending (release, window destroyed) clears both.
#include "plat/clock.h"
#include "plat/metrics.h"
#include "plat/scrollbar.h"
#include "plat/window.h"
#include "scrollbar_internal.h"
#include "window_internal.h"

#include <algorithm>

namespace plat {

namespace {

// Flat palette, 0x00RRGGBB; track, face, glyph and outline are the twins of those in
// nonclient.cpp.
constexpr uint32_t kOutline = 0x2B2B2B;
constexpr uint32_t kTrack = 0xE2E2E2;
constexpr uint32_t kCorner = 0xD4D4D4;
constexpr uint32_t kArrowFace = 0xE6E6E6;
constexpr uint32_t kArrowPressed = 0xB0B0B0;
constexpr uint32_t kGlyph = 0x202020;
constexpr uint32_t kGlyphDisabled = 0xA0A0A0;
constexpr uint32_t kThumb = 0xB8B8B8;
constexpr uint32_t kThumbTracked = 0x909090;

struct ScrollTrack {
    WindowRec* hwnd = nullptr;  // null: no press on a bar
    int32_t bar = SB_VERT;
    ScrollPart part = ScrollPart::None;
    int32_t grab = 0;       // thumb drag: pointer less thumb start, along the bar
    int32_t trackPos = 0;   // thumb drag: the position the dragged thumb stands for
    uint32_t nextRepeatMs = 0;
};

ScrollTrack g_scrollTrack;

bool IsScrollHit(int32_t hit) { return hit == HTHSCROLL || hit == HTVSCROLL; }

int32_t Along(int32_t bar, Point p) { return bar == SB_VERT ? p.y : p.x; }

int32_t ScrollCode(ScrollPart part)
{
    switch (part) {
    case ScrollPart::LineUp: return SB_LINEUP;
    case ScrollPart::LineDown: return SB_LINEDOWN;
    case ScrollPart::PageUp: return SB_PAGEUP;
    case ScrollPart::PageDown: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
    }
}

void SendScroll(WindowRec* w, int32_t bar, int32_t code, int32_t pos)
{
    SendMessage(w, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

bool TrackingBar(const WindowRec* w, int32_t bar)
{
    return g_scrollTrack.hwnd == w && g_scrollTrack.bar == bar && g_wm.tracking.hwnd == w &&
           IsScrollHit(g_wm.tracking.hit);
}

// Pointing glyph of an arrow button: a small triangle towards the bar's end.
void DrawArrowGlyph(const Region& clip, const Rect& r, int32_t bar, bool towardsStart, uint32_t colour)
{
    const int32_t cx = r.left + r.Width() / 2;
    const int32_t cy = r.top + r.Height() / 2;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t row = towardsStart ? -2 + i : 1 - i;  // apex first
        if (bar == SB_VERT)
            ScreenFill(clip, {cx - i, cy + row, cx + i + 1, cy + row + 1}, colour);
        else
            ScreenFill(clip, {cx + row, cy - i, cx + row + 1, cy + i + 1}, colour);
    }
}

void DrawBox(const Region& clip, const Rect& r, uint32_t face)
{
    if (r.IsEmpty()) return;
    ScreenFill(clip, r, kOutline);
    ScreenFill(clip, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, face);
}

void DrawBar(WindowRec* w, int32_t bar, const Region& clip)
{
    const ScrollBarState* s = ScrollState(w, bar);
    if (s == nullptr) return;
    const bool tracked = TrackingBar(w, bar);
    const int32_t pos = tracked && g_scrollTrack.part == ScrollPart::Thumb ? g_scrollTrack.trackPos : s->pos;
    const ScrollLayout l = ComputeScrollLayout(w, bar, pos);
    if (l.bar.IsEmpty()) return;
    const bool enabled = s->max > s->min && (w->style & WS_DISABLED) == 0;
    ScreenFill(clip, l.bar, kTrack);
    // An arrow looks pressed while its press lasts and the pointer is over it.
    auto pressed = [&](ScrollPart part) {
        return tracked && g_scrollTrack.part == part && ScrollPartAt(l, g_wm.cursor) == part;
    };
    const uint32_t glyph = enabled ? kGlyph : kGlyphDisabled;
    DrawBox(clip, l.lineUp, pressed(ScrollPart::LineUp) ? kArrowPressed : kArrowFace);
    DrawArrowGlyph(clip, l.lineUp, bar, true, glyph);
    DrawBox(clip, l.lineDown, pressed(ScrollPart::LineDown) ? kArrowPressed : kArrowFace);
    DrawArrowGlyph(clip, l.lineDown, bar, false, glyph);
    if (enabled)
        DrawBox(clip, l.thumb, tracked && g_scrollTrack.part == ScrollPart::Thumb ? kThumbTracked : kThumb);
}

void PostRepeat(WindowRec* w)
{
    for (const QueuedMessage& q : g_wm.posted)
        if (q.msg.hwnd == w && q.msg.message == kScrollRepeatMessage) return;
    QueuedMessage q;
    q.msg = MSG{w, kScrollRepeatMessage, 0, 0, GetTickCount(), g_wm.cursor};
    q.paced = true;  // taken at most once per program tick, like the pane's own tick
    g_wm.posted.push_back(q);
}

// Ends the press (both records) and answers what it was.
ScrollTrack EndTrack()
{
    const ScrollTrack t = g_scrollTrack;
    g_scrollTrack = {};
    if (g_wm.tracking.hwnd == t.hwnd) g_wm.tracking = {};
    std::erase_if(g_wm.posted, [&](const QueuedMessage& q) {
        return q.msg.hwnd == t.hwnd && q.msg.message == kScrollRepeatMessage;
    });
    return t;
}

}  // namespace

void DrawScrollBars(WindowRec* w, const Region& clip)
{
    if (HasScrollBar(w, SB_VERT)) DrawBar(w, SB_VERT, clip);
    if (HasScrollBar(w, SB_HORZ)) DrawBar(w, SB_HORZ, clip);
    if (HasScrollBar(w, SB_VERT) && HasScrollBar(w, SB_HORZ)) {
        const Rect cs = ClientScreenRectOf(w);
        ScreenFill(clip, {cs.right, cs.bottom, cs.right + metrics::kScrollBar, cs.bottom + metrics::kScrollBar},
                   kCorner);
    }
}

void RedrawScrollBar(WindowRec* w, int32_t bar)
{
    if (!g_wm.started || !HasScrollBar(w, bar)) return;
    const Region visible = WindowVisibleRegion(w, false);
    if (visible.IsEmpty()) return;
    const ScrollLayout l = ComputeScrollLayout(w, bar, 0);
    const Region clip = Region::Combine(visible, Region::FromRect(l.bar), RegionOp::And);
    if (!clip.IsEmpty()) DrawBar(w, bar, clip);
}

void ScrollTrackStart(WindowRec* w, int32_t hit, Point screen)
{
    const int32_t bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    const ScrollBarState* s = ScrollState(w, bar);
    const ScrollLayout l = s != nullptr ? ComputeScrollLayout(w, bar, s->pos) : ScrollLayout{};
    const ScrollPart part = ScrollPartAt(l, screen);
    if (s == nullptr || s->max <= s->min || part == ScrollPart::None) {
        // Nothing to scroll: the press ends here.
        if (g_wm.tracking.hwnd == w) g_wm.tracking = {};
        return;
    }
    g_scrollTrack = {};
    g_scrollTrack.hwnd = w;
    g_scrollTrack.bar = bar;
    g_scrollTrack.part = part;
    if (part == ScrollPart::Thumb) {
        g_scrollTrack.grab = Along(bar, screen) - (bar == SB_VERT ? l.thumb.top : l.thumb.left);
        g_scrollTrack.trackPos = s->pos;
        ScrollState(w, bar)->trackPos = s->pos;
        RedrawScrollBar(w, bar);
        return;
    }
    RedrawScrollBar(w, bar);
    SendScroll(w, bar, ScrollCode(part), 0);
    if (g_scrollTrack.hwnd != w || !IsLive(w)) return;
    g_scrollTrack.nextRepeatMs = GetTickCount() + kScrollFirstDelayMs;
    PostRepeat(w);
}

void ScrollTrackInput(const InputEvent& ev)
{
    WindowRec* w = g_scrollTrack.hwnd;
    if (!IsLive(w) || g_wm.tracking.hwnd != w) {
        EndTrack();
        return;
    }
    const int32_t bar = g_scrollTrack.bar;
    const bool release = ev.kind == InputKind::ButtonUp && ev.button == 1;
    if (g_scrollTrack.part == ScrollPart::Thumb) {
        if (ev.kind == InputKind::MouseMove || release) {
            const ScrollBarState* s = ScrollState(w, bar);
            const ScrollLayout l = ComputeScrollLayout(w, bar, g_scrollTrack.trackPos);
            const int32_t p = ScrollPosForThumb(l, *s, Along(bar, ev.pos) - g_scrollTrack.grab);
            if (p != g_scrollTrack.trackPos) {
                g_scrollTrack.trackPos = p;
                ScrollState(w, bar)->trackPos = p;
                RedrawScrollBar(w, bar);
                SendScroll(w, bar, SB_THUMBTRACK, p);
                if (!IsLive(w) || g_scrollTrack.hwnd != w) return;
            }
        }
        if (release) {
            const ScrollTrack t = EndTrack();
            SendScroll(w, bar, SB_THUMBPOSITION, t.trackPos);
            if (IsLive(w)) SendScroll(w, bar, SB_ENDSCROLL, 0);
            if (IsLive(w)) RedrawScrollBar(w, bar);
        }
        return;
    }
    if (release) {
        EndTrack();
        RedrawScrollBar(w, bar);
        SendScroll(w, bar, SB_ENDSCROLL, 0);
        return;
    }
    if (ev.kind == InputKind::MouseMove) RedrawScrollBar(w, bar);  // the arrow's pressed look follows
}

void ScrollRepeat(WindowRec* w)
{
    if (g_scrollTrack.hwnd != w || g_wm.tracking.hwnd != w || g_scrollTrack.part == ScrollPart::Thumb ||
        g_scrollTrack.part == ScrollPart::None)
        return;
    const uint32_t now = GetTickCount();
    if (static_cast<int32_t>(now - g_scrollTrack.nextRepeatMs) >= 0) {
        const ScrollBarState* s = ScrollState(w, g_scrollTrack.bar);
        const ScrollLayout l = ComputeScrollLayout(w, g_scrollTrack.bar, s->pos);
        // The track repeats only while the pointer stays on its side of the thumb, so the
        // thumb stops under the pointer; an arrow only while the pointer is over it.
        if (ScrollPartAt(l, g_wm.cursor) == g_scrollTrack.part) {
            g_scrollTrack.nextRepeatMs = now + kScrollRepeatMs;
            SendScroll(w, g_scrollTrack.bar, ScrollCode(g_scrollTrack.part), 0);
            if (g_scrollTrack.hwnd != w || !IsLive(w)) return;
        }
    }
    PostRepeat(w);
}

}  // namespace plat
