// Scroll bar state (range and position per window and bar), the program's calls on it,
// and the layout of a bar: arrows, track and thumb from the metrics model.
#include "plat/scrollbar.h"

#include "plat/metrics.h"
#include "plat/window.h"
#include "scrollbar_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace plat {

namespace {

// Kept beside the window records rather than in them; ScrollForget drops a window's entry
// when the window is destroyed, so a later record at the same address starts afresh.
std::unordered_map<const WindowRec*, std::array<ScrollBarState, 3>>& StateMap()
{
    static std::unordered_map<const WindowRec*, std::array<ScrollBarState, 3>> map;
    return map;
}

// Guards the array index: the three accepted values are the slots of a window's state array.
bool KnownBar(int32_t bar) { return bar == SB_HORZ || bar == SB_VERT || bar == SB_CTL; }

// (a * b) / c rounded to nearest, in 64 bits; c > 0.
int32_t MulDivRound(int64_t a, int64_t b, int64_t c)
{
    const int64_t p = a * b;
    // Division truncates toward zero, so negative products are negated, rounded and negated back.
    // Halves go away from zero: 7 / 2 gives 4 and -7 / 2 gives -4.
    const int64_t q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
    return static_cast<int32_t>(q);
}

// A thumb showing the page's share of a track, never shorter than half a bar so that it
// stays easy to grab; without a page, the fixed kScrollBar.
int32_t ThumbLength(int32_t track, const ScrollBarState& s)
{
    if (s.page <= 0 || s.max <= s.min) return metrics::kScrollBar;
    // With track 200, page 10 and range 0 to 90 the share is 200 * 10 / 100 = 20. The range is
    // widened to 64 bits before subtracting, since max - min can exceed 32 bits.
    const int32_t share = MulDivRound(track, s.page, static_cast<int64_t>(s.max) - s.min + s.page);
    // The track length is applied last, so on a very short track it wins over the minimum.
    return std::min(track, std::max(metrics::kScrollBar / 2, share));
}

}  // namespace

// The pointer leads into the map and stays good while other windows are added, until ScrollForget
// erases this entry. Even a plain read through here creates the entry.
ScrollBarState* ScrollState(WindowRec* w, int32_t bar)
{
    if (!IsLive(w) || !KnownBar(bar)) return nullptr;
    auto [it, fresh] = StateMap().try_emplace(w);
    // The style decides the defaults only once, when the entry is made. A bar style added later
    // leaves the range at 0 to 0 until SetScrollRange is called.
    if (fresh) {
        if (w->style & WS_HSCROLL) it->second[SB_HORZ].max = 100;
        if (w->style & WS_VSCROLL) it->second[SB_VERT].max = 100;
    }
    return &it->second[static_cast<size_t>(bar)];
}

void ScrollForget(const WindowRec* w) { StateMap().erase(w); }

bool HasScrollBar(const WindowRec* w, int32_t bar)
{
    // The pointer is looked up among the live windows before its style is read, so a stale w is
    // never dereferenced.
    if (w == nullptr || g_wm.live.count(w) == 0 || (w->style & WS_MINIMIZE)) return false;
    if (bar == SB_VERT) return (w->style & WS_VSCROLL) != 0;
    if (bar == SB_HORZ) return (w->style & WS_HSCROLL) != 0;
    return false;
}

ScrollLayout ComputeScrollLayout(const WindowRec* w, int32_t bar, int32_t pos)
{
    ScrollLayout l;
    if (!HasScrollBar(w, bar)) return l;
    // The bar lies just outside the client rectangle: right of it for SB_VERT, below it for
    // SB_HORZ.
    const Rect cs = ClientScreenRectOf(w);
    const bool vert = bar == SB_VERT;
    const int32_t t = metrics::kScrollBar;
    l.bar = vert ? Rect{cs.right, cs.top, cs.right + t, cs.bottom}
                 : Rect{cs.left, cs.bottom, cs.right, cs.bottom + t};
    if (l.bar.IsEmpty()) return l;
    const int32_t a0 = vert ? l.bar.top : l.bar.left;
    const int32_t a1 = vert ? l.bar.bottom : l.bar.right;
    // A span [s, e) along the bar as a rectangle across its whole thickness.
    auto span = [&](int32_t s, int32_t e) {
        if (e <= s) return Rect{};
        return vert ? Rect{l.bar.left, s, l.bar.right, e} : Rect{s, l.bar.top, e, l.bar.bottom};
    };
    // On a bar too short for two full arrows each gets half of it, and the track shrinks to
    // nothing or a single pixel.
    const int32_t arrow = std::min(t, (a1 - a0) / 2);
    l.lineUp = span(a0, a0 + arrow);
    l.lineDown = span(a1 - arrow, a1);
    l.trackStart = a0 + arrow;
    l.trackEnd = a1 - arrow;
    // Looks up without creating, unlike ScrollState; a window with no entry yet is laid out with
    // the range 0 to 100.
    const auto it = StateMap().find(w);
    const ScrollBarState s = it != StateMap().end() ? it->second[static_cast<size_t>(bar)]
                                                    : ScrollBarState{0, 100, 0};
    l.thumbLength = ThumbLength(l.trackEnd - l.trackStart, s);
    const int32_t room = l.trackEnd - l.trackStart - l.thumbLength;
    // Without a range, or with no room for the thumb to move, no thumb is placed and the track is
    // halved below.
    if (s.max > s.min && room > 0) {
        const int32_t p = std::clamp(pos, s.min, s.max);
        // With the track at [16, 116), a thumb of 20 and range 0 to 100, room is 80. Position 25
        // then starts the thumb at 16 + 25 * 80 / 100 = 36, leaving pageUp [16, 36) and pageDown
        // [56, 116).
        const int32_t start = l.trackStart +
                              MulDivRound(static_cast<int64_t>(p) - s.min, room,
                                          static_cast<int64_t>(s.max) - s.min);
        l.thumb = span(start, start + l.thumbLength);
        l.pageUp = span(l.trackStart, start);
        l.pageDown = span(start + l.thumbLength, l.trackEnd);
    } else {
        const int32_t mid = l.trackStart + (l.trackEnd - l.trackStart) / 2;
        l.pageUp = span(l.trackStart, mid);
        l.pageDown = span(mid, l.trackEnd);
    }
    return l;
}

ScrollPart ScrollPartAt(const ScrollLayout& l, Point p)
{
    if (l.lineUp.Contains(p)) return ScrollPart::LineUp;
    if (l.lineDown.Contains(p)) return ScrollPart::LineDown;
    if (l.thumb.Contains(p)) return ScrollPart::Thumb;
    if (l.pageUp.Contains(p)) return ScrollPart::PageUp;
    if (l.pageDown.Contains(p)) return ScrollPart::PageDown;
    return ScrollPart::None;
}

// The inverse of the thumb placement in ComputeScrollLayout, using the same room: a start of 36 on
// the track [16, 116) with a thumb of 20 gives 20 * 100 / 80 = 25 again.
int32_t ScrollPosForThumb(const ScrollLayout& l, const ScrollBarState& s, int32_t thumbStart)
{
    const int32_t room = l.trackEnd - l.trackStart - l.thumbLength;
    // Also keeps room, the divisor below, above zero; a thumb that cannot move leaves the position
    // as it is.
    if (room <= 0 || s.max <= s.min) return s.pos;
    // Dragging past either end of the track holds the thumb at that end.
    const int32_t offset = std::clamp(thumbStart - l.trackStart, 0, room);
    const int32_t p = s.min + MulDivRound(offset, static_cast<int64_t>(s.max) - s.min, room);
    return std::clamp(p, s.min, s.max);
}

// ---- The program's calls --------------------------------------------------------------

int32_t SetScrollPos(HWND hwnd, int32_t bar, int32_t pos, bool redraw)
{
    ScrollBarState* s = ScrollState(hwnd, bar);
    // An unknown bar or dead window returns 0, which a caller cannot tell from an old position of
    // 0.
    if (s == nullptr) return 0;
    const int32_t old = s->pos;
    // std::clamp requires min <= max, which SetScrollRange maintains. The page is not taken off,
    // so pos can reach max itself.
    s->pos = std::clamp(pos, s->min, s->max);
    if (redraw && s->pos != old && bar != SB_CTL) RedrawScrollBar(hwnd, bar);
    return old;
}

int32_t GetScrollPos(HWND hwnd, int32_t bar)
{
    const ScrollBarState* s = ScrollState(hwnd, bar);
    return s != nullptr ? s->pos : 0;
}

bool SetScrollRange(HWND hwnd, int32_t bar, int32_t min, int32_t max, bool redraw)
{
    ScrollBarState* s = ScrollState(hwnd, bar);
    if (s == nullptr) return false;
    s->min = min;
    // A max below min is raised to min: (10, 5) becomes 10 to 10, and the clamp that follows then
    // moves pos to 10.
    s->max = std::max(min, max);
    s->pos = std::clamp(s->pos, s->min, s->max);
    // Redraws even when pos did not change, because the same position sits elsewhere on the track
    // under a new range.
    if (redraw && bar != SB_CTL) RedrawScrollBar(hwnd, bar);
    return true;
}

bool GetScrollInfo(HWND hwnd, int32_t bar, SCROLLINFO* info)
{
    const ScrollBarState* s = ScrollState(hwnd, bar);
    if (s == nullptr || info == nullptr) return false;
    // Only the fields named in fMask are written; the others keep the caller's values.
    if (info->fMask & SIF_RANGE) {
        info->nMin = s->min;
        info->nMax = s->max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = static_cast<uint32_t>(s->page);
    if (info->fMask & SIF_POS) info->nPos = s->pos;
    // The thumb drag's position, kept apart from pos, so the two can differ during a drag.
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->trackPos;
    return true;
}

bool GetScrollRange(HWND hwnd, int32_t bar, int32_t* min, int32_t* max)
{
    const ScrollBarState* s = ScrollState(hwnd, bar);
    // Either output may be null. On failure those given are set to 0 rather than left alone,
    // unlike GetScrollInfo.
    if (min != nullptr) *min = s != nullptr ? s->min : 0;
    if (max != nullptr) *max = s != nullptr ? s->max : 0;
    return s != nullptr;
}

}  // namespace plat
