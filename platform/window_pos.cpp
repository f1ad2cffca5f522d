// Window geometry: screen rectangles, visible regions, hit testing, moving, sizing,
// z-order, showing and hiding, minimising and maximising, and exposing what a change
// uncovered.
#include "plat/window.h"

#include "plat/keep_inside.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "window_internal.h"

#include <algorithm>
#include <utility>

namespace plat {

namespace {

// Set while KeepWindowsOnScreen moves windows: those moves keep the places they go back to.
bool g_keepingOnScreen = false;

constexpr uint32_t kDesktopPixel = 0x3A6470;  // flat slate behind all windows

// A hidden ancestor hides the whole branch below it, so the walk climbs from w to the desktop,
// whose own style is not looked at. A null w would answer true, which is why callers test IsLive
// first.
bool VisibleChain(const WindowRec* w)
{
    for (const WindowRec* n = w; n != nullptr && !n->isDesktop; n = n->parent)
        if ((n->style & WS_VISIBLE) == 0) return false;
    return true;
}

// Read from the screen buffer at each call, so geometry worked out after the buffer changes size
// uses the new size.
Rect ScreenBounds() { return {0, 0, ScreenBuffer().width, ScreenBuffer().height}; }

Region Subtract(const Region& a, const Rect& r)
{
    if (r.IsEmpty() || !a.IntersectsRect(r)) return a;
    return Region::Combine(a, Region::FromRect(r), RegionOp::Diff);
}

// The first matching style wins: a window with both WS_THICKFRAME and WS_BORDER gets kFrame, not
// the sum of the two.
int32_t FrameThickness(uint32_t style, uint32_t exStyle)
{
    if (style & WS_THICKFRAME) return metrics::kFrame;
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return metrics::kDlgFrame;
    if (style & WS_BORDER) return metrics::kBorder;
    return 0;
}

// Reorders w among its siblings for SetWindowPos; answers whether the order changed.
bool ReorderWindow(WindowRec* w, HWND after)
{
    // The children list runs from front to back: index 0 is the topmost sibling, and painting and
    // hit testing both rely on that.
    auto& sib = w->parent->children;
    const std::vector<WindowRec*> before = sib;
    // w leaves the list before a place is looked for, so positions are counted among the other
    // siblings only. The saved copy is what tells at the end whether anything moved.
    std::erase(sib, w);
    const bool top = IsTopLevel(w);
    // The topmost bit has to change before the insertion below, because firstNonTopmost reads it
    // to choose the place.
    if (after == HWND_TOPMOST && top) w->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST && top) w->exStyle &= ~WS_EX_TOPMOST;
    // Keeps plain top-level windows behind the topmost ones. With siblings [T1, T2, A], where T1
    // and T2 are topmost, a plain w goes in at index 2, in front of A; a topmost w or a child
    // window goes in at index 0.
    auto firstNonTopmost = [&] {
        auto it = sib.begin();
        if (top && (w->exStyle & WS_EX_TOPMOST) == 0)
            while (it != sib.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
        return it;
    };
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        sib.insert(firstNonTopmost(), w);
    } else if (after == HWND_BOTTOM) {
        sib.push_back(w);
    } else {
        // w goes directly behind the given sibling. A handle that is not among the siblings is
        // treated like HWND_TOP.
        auto it = std::find(sib.begin(), sib.end(), after);
        if (it == sib.end()) sib.insert(firstNonTopmost(), w);
        else sib.insert(it + 1, w);
    }
    // Owned top-level windows stay above their owner.
    if (top) {
        // Windows owned directly by w are gathered first and moved afterwards, since erasing
        // during the loop would invalidate its iterators. They keep their order among themselves:
        // [w, A, P1, P2] with P1 and P2 owned by w becomes [P1, P2, w, A].
        std::vector<WindowRec*> owned;
        for (WindowRec* t : sib)
            if (t != w && t->owner == w) owned.push_back(t);
        if (!owned.empty()) {
            for (WindowRec* t : owned) std::erase(sib, t);
            // w has to be found again here, because the erasures have shifted the list.
            auto it = std::find(sib.begin(), sib.end(), w);
            sib.insert(it, owned.begin(), owned.end());
        }
    }
    return sib != before;
}

// Marks the whole client area for painting, replacing any smaller update region, while the frame
// is drawn at once. The update region is in client coordinates, hence the origin at 0, 0. A hidden
// window ends the descent, so its children are left alone too.
void InvalidateTree(WindowRec* w)
{
    if ((w->style & WS_VISIBLE) == 0) return;
    w->update = Region::FromRect({0, 0, w->client.Width(), w->client.Height()});
    w->erasePending = true;
    if (!w->update.IsEmpty()) g_wm.statusNew |= QS_PAINT;
    DrawNonClient(w);
    for (WindowRec* c : w->children) InvalidateTree(c);
}

// Adds the part of the screen rectangle r that falls on w and its children to their update
// regions. Unlike InvalidateTree it keeps what was already pending. The window given as skip is
// passed over together with its children.
void ExposeTree(WindowRec* w, const Rect& r, const WindowRec* skip)
{
    if (w == skip || (w->style & WS_VISIBLE) == 0) return;
    const Rect ws = ScreenRectOf(w);
    if (ws.Intersected(r).IsEmpty()) return;
    const Rect cs = ClientScreenRectOf(w);
    const Rect hit = cs.Intersected(r);
    if (!hit.IsEmpty()) {
        // Screen coordinates become client ones: with the client area at (100, 50), a hit of (120,
        // 60)-(140, 80) is stored as (20, 10)-(40, 30).
        const Region add = Region::FromRect(hit.Offsetted(-cs.left, -cs.top));
        w->update = Region::Combine(w->update, add, RegionOp::Or);
        w->erasePending = true;
        g_wm.statusNew |= QS_PAINT;
    }
    // When the client area contains all of r, no part of the frame was uncovered and it need not
    // be drawn again.
    if (!(cs.left <= r.left && cs.top <= r.top && cs.right >= r.right && cs.bottom >= r.bottom))
        DrawNonClient(w);
    for (WindowRec* c : w->children) ExposeTree(c, r, skip);
}

// Minimised windows fill rows from the bottom left corner upwards, in screen coordinates for
// top-level windows and in the parent's client coordinates for children. The slot is the number of
// other minimised siblings. With five to a row, slot 6 gives column 6 % 5 = 1 and row 6 / 5 = 1,
// so the window's top lies two heights above the bottom edge.
Rect MinimizedRect(WindowRec* w)
{
    const int32_t frame = FrameThickness(w->style, w->exStyle);
    const int32_t width = metrics::kMinimizedWidth;
    const int32_t height = metrics::kCaption + 2 * frame;
    const Rect area = IsTopLevel(w) ? ScreenBounds() : Rect{0, 0, w->parent->client.Width(),
                                                             w->parent->client.Height()};
    int32_t slot = 0;
    for (WindowRec* s : w->parent->children)
        if (s != w && (s->style & WS_MINIMIZE)) ++slot;
    // At least one per row, or an area narrower than one minimised window would lead to a division
    // by zero below.
    const int32_t perRow = std::max(1, area.Width() / width);
    const int32_t x = area.left + (slot % perRow) * width;
    const int32_t y = area.bottom - (slot / perRow + 1) * height;
    return {x, y, x + width, y + height};
}

Rect MaximizedRect(WindowRec* w)
{
    const int32_t frame = FrameThickness(w->style, w->exStyle);
    if (IsTopLevel(w)) {
        Rect r = ScreenBounds();
        // The frame is pushed off the screen edges: with a frame of 4, an 800 by 600 screen gives
        // (-4, -4)-(804, 604).
        r.Inflate(frame, frame);
        // Under a window manager the real window's title bar, with its own buttons, is the
        // main window's: a second caption below it would only repeat it (and be drawn
        // inactive while the program has the keyboard). The main window's goes above
        // the screen, as a maximised child's does above its parent's client area.
        if (g_wm.hostDecorated && w->owner == nullptr && (w->style & WS_POPUP) == 0 &&
            (w->style & WS_CAPTION) == WS_CAPTION)
            r.top -= metrics::kCaption;
        return r;
    }
    // A maximised child covers its parent's client area with its caption and frame
    // outside it, so only its client area shows.
    Rect r{0, 0, w->parent->client.Width(), w->parent->client.Height()};
    r.Inflate(frame, frame);
    if ((w->style & WS_CAPTION) == WS_CAPTION) r.top -= metrics::kCaption;
    return r;
}

}  // namespace

// A window's rect is relative to its parent's client origin, so this and ClientScreenRectOf call
// each other up the parent chain until the desktop ends the recursion. A child at left 10 in a
// parent whose client area starts at screen x 104 is at 114.
Rect ScreenRectOf(const WindowRec* w)
{
    if (w->isDesktop || w->parent == nullptr) return w->rect;
    const Rect pc = ClientScreenRectOf(w->parent);
    return w->rect.Offsetted(pc.left, pc.top);
}

// The client rectangle is stored relative to the window's own top left corner, not to the parent.
Rect ClientScreenRectOf(const WindowRec* w)
{
    if (w->isDesktop) return w->client;
    const Rect ws = ScreenRectOf(w);
    return w->client.Offsetted(ws.left, ws.top);
}

// Works out which pixels w may draw on: its rectangle is clipped to the client area of each
// ancestor and to the screen, then loses whatever lies in front of it, and finally its own visible
// children. The result is in screen coordinates, and is empty for a window that is dead or hidden.
Region WindowVisibleRegion(HWND hwnd, bool clientOnly)
{
    if (!IsLive(hwnd) || !VisibleChain(hwnd)) return {};
    WindowRec* w = hwnd;
    Rect r = (clientOnly || w->isDesktop) ? ClientScreenRectOf(w) : ScreenRectOf(w);
    for (const WindowRec* p = w->parent; p != nullptr && !p->isDesktop; p = p->parent)
        r = r.Intersected(ClientScreenRectOf(p));
    r = r.Intersected(ScreenBounds());
    Region reg = Region::FromRect(r);
    if (reg.IsEmpty()) return reg;
    // Siblings in front are taken away at each level, because a window covering an ancestor covers
    // w too. The inner loop stops at n, as the siblings after it lie behind. For the desktop the
    // loop does not run at all.
    for (const WindowRec* n = w; !n->isDesktop; n = n->parent) {
        for (const WindowRec* s : n->parent->children) {
            if (s == n) break;
            if (s->style & WS_VISIBLE) reg = Subtract(reg, ScreenRectOf(s));
        }
    }
    const Rect cs = ClientScreenRectOf(w);
    // Children are clipped to the client area first, since the region may include w's frame and a
    // child reaching past the client area does not cover that frame.
    for (const WindowRec* c : w->children)
        if (c->style & WS_VISIBLE) reg = Subtract(reg, ScreenRectOf(c).Intersected(cs));
    return reg;
}

Point ClientOriginOnScreen(HWND hwnd)
{
    if (!IsLive(hwnd)) return {};
    const Rect c = ClientScreenRectOf(hwnd);
    return {c.left, c.top};
}

Rect WindowRectOnScreen(HWND hwnd) { return IsLive(hwnd) ? ScreenRectOf(hwnd) : Rect{}; }

// Has to run after a change of size, style or menu, since the client rectangle is derived from
// these. A menu counts only on a top-level window.
void ComputeClientRect(WindowRec* w)
{
    if (w->isDesktop) return;
    w->client = NonClientClientRect(w->style, w->exStyle, IsTopLevel(w) && w->menu != nullptr,
                                    {w->rect.Width(), w->rect.Height()});
}

// Repairs a part of the screen that a change uncovered. The desktop colour is filled in at once,
// windows only get update regions to paint later, and skip names the window whose repainting is
// left to the caller.
void ExposeScreenRect(const Rect& r0, const WindowRec* skip)
{
    if (!g_wm.started) return;
    const Rect r = r0.Intersected(ScreenBounds());
    if (r.IsEmpty()) return;
    // This region leaves out the visible top-level windows, so the fill cannot paint over them.
    const Region desk = WindowVisibleRegion(g_wm.desktop, true);
    ScreenFill(desk, r, kDesktopPixel);
    for (WindowRec* t : g_wm.desktop->children) ExposeTree(t, r, skip);
}

void NoteWindowsChanged() { g_wm.synthMovePending = true; }

// The capture is cleared before the message goes out, so the old holder's handler already finds it
// gone, and a nested call has nothing left to drop.
void DropCapture()
{
    WindowRec* old = g_wm.capture;
    g_wm.capture = nullptr;
    if (IsLive(old)) {
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
        NoteWindowsChanged();
    }
}

// ---- Public geometry ------------------------------------------------------------------

bool GetWindowRect(HWND hwnd, Rect* out)
{
    if (!IsLive(hwnd) || out == nullptr) return false;
    *out = ScreenRectOf(hwnd);
    return true;
}

bool GetClientRect(HWND hwnd, Rect* out)
{
    if (!IsLive(hwnd) || out == nullptr) return false;
    *out = {0, 0, hwnd->client.Width(), hwnd->client.Height()};
    return true;
}

bool ClientToScreen(HWND hwnd, Point* p)
{
    if (!IsLive(hwnd) || p == nullptr) return false;
    const Point o = ClientOriginOnScreen(hwnd);
    p->x += o.x;
    p->y += o.y;
    return true;
}

bool ScreenToClient(HWND hwnd, Point* p)
{
    if (!IsLive(hwnd) || p == nullptr) return false;
    const Point o = ClientOriginOnScreen(hwnd);
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

// A null window stands for the screen. Points shift by the difference of the two client origins:
// from (100, 50) to (30, 20) gives dx 70 and dy 30, so (5, 5) becomes (75, 35).
int32_t MapWindowPoints(HWND from, HWND to, Point* points, uint32_t count)
{
    if ((from && !IsLive(from)) || (to && !IsLive(to))) return 0;
    const Point a = from ? ClientOriginOnScreen(from) : Point{};
    const Point b = to ? ClientOriginOnScreen(to) : Point{};
    const int32_t dx = a.x - b.x;
    const int32_t dy = a.y - b.y;
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Packs dy into the high half and dx into the low half. The mask keeps a negative dx out of
    // dy's half: -1 contributes 0xFFFF only. Zero is also the answer for two windows with the same
    // origin.
    return static_cast<int32_t>((static_cast<uint32_t>(dy) << 16) | (static_cast<uint32_t>(dx) & 0xFFFF));
}

// Grows a client rectangle into the window rectangle around it. If the 10000 square test window
// had the client area (4, 23)-(9996, 9996), left would fall by 4, top by 23, and right and bottom
// would rise by 4. Scroll bars are masked out, so they add nothing to the margins.
bool AdjustWindowRectEx(Rect* r, uint32_t style, bool hasMenu, uint32_t exStyle)
{
    if (r == nullptr) return false;
    // The client rectangle of a window whose size is huge gives the non-client widths.
    const Rect c = NonClientClientRect(style & ~(WS_VSCROLL | WS_HSCROLL | WS_MINIMIZE),
                                       exStyle, hasMenu, {10000, 10000});
    r->left -= c.left;
    r->top -= c.top;
    r->right += 10000 - c.right;
    r->bottom += 10000 - c.bottom;
    return true;
}

// Descends one level at a time, taking the frontmost visible window that holds the point. A point
// on a window's frame stops there, as children are tried only inside the client area.
HWND WindowFromPoint(Point screen)
{
    if (!g_wm.started) return nullptr;
    WindowRec* found = nullptr;
    const std::vector<WindowRec*>* level = &g_wm.desktop->children;
    bool descend = true;
    while (descend) {
        descend = false;
        for (WindowRec* w : *level) {
            if ((w->style & WS_VISIBLE) == 0 || !ScreenRectOf(w).Contains(screen)) continue;
            // A disabled child hides the windows below it and leaves the point to its parent.
            if (found != nullptr && (w->style & WS_DISABLED)) break;
            found = w;
            if (ClientScreenRectOf(w).Contains(screen)) {
                level = &w->children;
                descend = true;
            }
            break;
        }
    }
    return found;
}

// Looks at direct children only and does not pass over disabled ones. A point outside the client
// area gives null, and one that hits no child gives the parent itself.
HWND ChildWindowFromPoint(HWND parent, Point client)
{
    if (!IsLive(parent)) return nullptr;
    if (!Rect{0, 0, parent->client.Width(), parent->client.Height()}.Contains(client))
        return nullptr;
    for (WindowRec* c : parent->children)
        if ((c->style & WS_VISIBLE) && c->rect.Contains(client)) return c;
    return parent;
}

// ---- Moving, sizing, z-order ----------------------------------------------------------

bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  uint32_t flags)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return false;
    WindowRec* w = hwnd;
    WINDOWPOS wp;
    wp.hwnd = w;
    wp.hwndInsertAfter = insertAfter;
    // Values the caller asked to leave alone are filled in from the current rectangle, so the
    // handler of the message below sees the real geometry.
    wp.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->rect.Width() : cx;
    wp.cy = (flags & SWP_NOSIZE) ? w->rect.Height() : cy;
    wp.flags = flags;
    if ((flags & SWP_NOSENDCHANGING) == 0) {
        // The handler may rewrite wp, flags included, so from here on the values come from wp and
        // not from the parameters. It may also destroy the window.
        SendMessage(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!IsLive(w)) return false;
    }
    flags = wp.flags;

    // The old state is recorded after the message, because its handler may itself have moved or
    // hidden the window.
    const bool wasVisible = VisibleChain(w);
    const Rect oldScreen = ScreenRectOf(w);
    const Rect oldRect = w->rect;
    const Rect oldClient = w->client;

    if ((flags & SWP_NOMOVE) == 0) w->rect = {wp.x, wp.y, wp.x + oldRect.Width(), wp.y + oldRect.Height()};
    // The size is applied after the move, since right and bottom are measured from the new left
    // and top. Negative sizes become 0.
    if ((flags & SWP_NOSIZE) == 0) {
        w->rect.right = w->rect.left + std::max(wp.cx, 0);
        w->rect.bottom = w->rect.top + std::max(wp.cy, 0);
    }
    ComputeClientRect(w);
    const bool moved = w->rect.left != oldRect.left || w->rect.top != oldRect.top;
    const bool sized = w->rect.Width() != oldRect.Width() || w->rect.Height() != oldRect.Height() ||
                       w->client.Width() != oldClient.Width() ||
                       w->client.Height() != oldClient.Height();
    const bool clientMoved = moved || w->client.left != oldClient.left || w->client.top != oldClient.top;
    const auto& siblings = w->parent->children;
    // A smaller index means further forward, so going from index 3 to 1 counts as raised. siblings
    // is a reference, so the second search sees the reordered list.
    const auto oldIndex = std::find(siblings.begin(), siblings.end(), w) - siblings.begin();
    const bool zChanged = (flags & SWP_NOZORDER) == 0 && ReorderWindow(w, wp.hwndInsertAfter);
    const bool raised = zChanged && (std::find(siblings.begin(), siblings.end(), w) - siblings.begin()) < oldIndex;
    bool shown = false;
    bool hidden = false;
    if ((flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE) == 0) {
        w->style |= WS_VISIBLE;
        shown = true;
    } else if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
        w->style &= ~WS_VISIBLE;
        hidden = true;
    }
    const bool changed = moved || sized || zChanged || shown || hidden || (flags & SWP_FRAMECHANGED);
    if (changed && (flags & SWP_NOREDRAW) == 0) {
        // Raising a window uncovers only more of it; anything else may uncover others.
        const bool onlyRaised = raised && !moved && !sized && !hidden && (flags & SWP_FRAMECHANGED) == 0;
        // The old place is exposed with w itself skipped. wasVisible dates from before the style
        // change, so a window being hidden still uncovers what was behind it.
        if (wasVisible && !onlyRaised && (moved || sized || hidden || zChanged || (flags & SWP_FRAMECHANGED)))
            ExposeScreenRect(oldScreen, w);
        // Visibility is tested again with the new style. A window that was only lowered shows
        // nothing new and is not repainted.
        if (VisibleChain(w) && (moved || sized || shown || raised || (flags & SWP_FRAMECHANGED)))
            InvalidateTree(w);
    }
    if (changed) NoteWindowsChanged();
    if ((moved || sized) && w->parent != nullptr && w->parent->mdi) MdiChildPlaced(w);
    // Any other move or resize makes the new place the wanted one, so the remembered place is
    // forgotten.
    if ((moved || sized) && !g_keepingOnScreen) w->screenHome = {};

    WINDOWPOS done = wp;
    // The no-move and no-size flags are rebuilt from what really happened: a move to the same
    // place is reported as SWP_NOMOVE. A frame change withholds SWP_NOSIZE even when the size
    // stayed the same.
    done.flags = flags & ~(SWP_NOMOVE | SWP_NOSIZE);
    if (!clientMoved) done.flags |= SWP_NOMOVE;
    if (!sized && (flags & SWP_FRAMECHANGED) == 0) done.flags |= SWP_NOSIZE;
    done.x = w->rect.left;
    done.y = w->rect.top;
    done.cx = w->rect.Width();
    done.cy = w->rect.Height();
    SendMessage(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    // The change was carried out, so the answer is true even if the handler destroyed the window.
    if (!IsLive(w)) return true;

    if (IsTopLevel(w)) {
        // Hiding the active window passes activation on. Otherwise a visible window is activated
        // if it was just shown or its z-order was in play, unless SWP_NOACTIVATE forbids it.
        if (hidden && g_wm.active == w) ActivateNextWindow(w);
        else if ((flags & SWP_NOACTIVATE) == 0 && (w->style & WS_VISIBLE) &&
                 (shown || (flags & SWP_NOZORDER) == 0) && g_wm.active != w)
            ActivateWindowInternal(w, WA_ACTIVE);
    }
    return true;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<uint32_t>(SWP_NOREDRAW)));
}

bool BringWindowToTop(HWND hwnd)
{
    // SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- Showing --------------------------------------------------------------------------

namespace {

enum class Placement { Normal, Minimized, Maximized };

void SetPlacement(WindowRec* w, Placement p, bool show, bool activate)
{
    const bool normalNow = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0;
    // Saved only when leaving the normal state: going from minimised to maximised keeps the
    // original normal rectangle instead of the minimised one.
    if (normalNow && p != Placement::Normal) w->restoreRect = w->rect;
    Rect target = w->rect;
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    switch (p) {
    case Placement::Normal:
        // With no saved rectangle the window keeps its present place.
        if (!w->restoreRect.IsEmpty()) target = w->restoreRect;
        break;
    case Placement::Minimized:
        target = MinimizedRect(w);
        w->style |= WS_MINIMIZE;
        break;
    case Placement::Maximized:
        w->style |= WS_MAXIMIZE;
        target = MaximizedRect(w);
        break;
    }
    if (show && (w->style & WS_VISIBLE) == 0) SendMessage(w, WM_SHOWWINDOW, 1, 0);
    if (!IsLive(w)) return;
    // The style bits were changed directly above, so the frame must be redrawn even if the
    // rectangle comes out the same.
    uint32_t flags = SWP_FRAMECHANGED;
    if (show) flags |= SWP_SHOWWINDOW;
    // SWP_NOZORDER makes SetWindowPos ignore the HWND_TOP passed below, so showing without
    // activation leaves the order alone.
    if (!activate) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(w, HWND_TOP, target.left, target.top, target.Width(), target.Height(), flags);
}

}  // namespace

// The answer is mostly whether the window was visible before the call, not whether the command
// worked. Messages sent on the way may destroy the window, hence the repeated IsLive tests.
bool ShowWindow(HWND hwnd, int32_t command)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return false;
    WindowRec* w = hwnd;
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    switch (command) {
    case SW_HIDE:
        if (!wasVisible) return false;
        SendMessage(w, WM_SHOWWINDOW, 0, 0);
        if (IsLive(w))
            SetWindowPos(w, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        if (w->style & WS_MINIMIZE) {
            // Already minimised but hidden: SW_SHOWNA shows it without activating it, and leaves
            // WS_MINIMIZE set.
            if (!wasVisible) ShowWindow(w, SW_SHOWNA);
            return wasVisible;
        }
        // Of the three minimising commands only SW_SHOWMINIMIZED activates the window.
        SetPlacement(w, Placement::Minimized, true, command == SW_SHOWMINIMIZED);
        return wasVisible;
    case SW_SHOWMAXIMIZED:
        if (w->style & WS_MAXIMIZE) {
            if (!wasVisible) SendMessage(w, WM_SHOWWINDOW, 1, 0);
            if (IsLive(w))
                SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
            return wasVisible;
        }
        SetPlacement(w, Placement::Maximized, true, true);
        return wasVisible;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
            SetPlacement(w, Placement::Normal, true, true);
            return wasVisible;
        }
        [[fallthrough]];
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: {
        const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
        if (!wasVisible) {
            SendMessage(w, WM_SHOWWINDOW, 1, 0);
            if (!IsLive(w)) return false;
        }
        uint32_t flags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE;
        if (!activate) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
        // Already visible and not to be activated: nothing is left to do.
        if (wasVisible && !activate) return true;
        SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, flags);
        return wasVisible;
    }
    default:
        return wasVisible;
    }
}

namespace {

// Where a window with a caption goes on a smaller screen: a sizable one no larger than the
// screen, and each one moved in until its caption and its buttons can be reached.
Rect KeptOnScreen(const WindowRec* w, Rect r, const Rect& screen)
{
    return KeptInside(r, screen, (w->style & WS_THICKFRAME) != 0);
}

}  // namespace

// Goes over the captioned top-level windows and moves those that no longer fit the screen,
// remembering where they stood. The list is copied because message handlers may reorder or destroy
// windows during the loop, which is also why each entry is tested with IsLive.
void KeepWindowsOnScreen()
{
    if (!g_wm.started || g_wm.desktop == nullptr) return;
    const Rect screen = ScreenBounds();
    // Owners first, so that the windows they own are kept inside where the owners now stand.
    std::vector<WindowRec*> tops = g_wm.desktop->children;
    std::stable_partition(tops.begin(), tops.end(), [](const WindowRec* w) { return w->owner == nullptr; });
    for (WindowRec* w : tops) {
        if (!IsLive(w) || (w->style & WS_CAPTION) != WS_CAPTION) continue;
        // A window floating over its owner (a tools palette) stays inside the owner's client
        // area where that area is on the screen: moved up by the screen alone, a palette
        // taller than the room left would cover its owner's caption and menu bar.
        Rect bounds = screen;
        if (w->owner != nullptr && IsLive(w->owner) && !(w->owner->style & WS_MINIMIZE)) {
            const Rect client = ClientScreenRectOf(w->owner).Intersected(screen);
            if (!client.IsEmpty()) bounds = client;
        }
        // The rectangle to restore to is corrected as well, or a maximised or minimised window
        // could later return to a place off the screen.
        if (!w->restoreRect.IsEmpty()) w->restoreRect = KeptOnScreen(w, w->restoreRect, bounds);
        Rect target{};
        if (w->style & WS_MAXIMIZE) {
            target = MaximizedRect(w);
        } else if (w->style & WS_MINIMIZE) {
            target = MinimizedRect(w);
        } else {
            // A window moved in when the screen shrank goes back once there is room again.
            const Rect wanted = w->screenHome.IsEmpty() ? w->rect : w->screenHome;
            target = KeptOnScreen(w, wanted, bounds);
            // If a window wanted at left 700 has to stand at 600, 700 is remembered. On a later,
            // larger screen 700 is tried first, and once it fits the memory is cleared.
            w->screenHome = target == wanted ? Rect{} : wanted;
        }
        if (target == w->rect) continue;
        const Rect home = w->screenHome;
        // While the flag is set SetWindowPos does not clear screenHome. The previous value is put
        // back rather than false, so a nested call does not end the outer one's protection.
        const bool was = std::exchange(g_keepingOnScreen, true);
        SetWindowPos(w, nullptr, target.left, target.top, target.Width(), target.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        g_keepingOnScreen = was;
        if (IsLive(w)) w->screenHome = home;
    }
}

// Being covered by other windows does not matter here: only the visible styles of the window and
// its ancestors count.
bool IsWindowVisible(HWND hwnd) { return IsLive(hwnd) && VisibleChain(hwnd); }
bool IsIconic(HWND hwnd) { return IsLive(hwnd) && (hwnd->style & WS_MINIMIZE); }
bool IsZoomed(HWND hwnd) { return IsLive(hwnd) && (hwnd->style & WS_MAXIMIZE); }

}  // namespace plat
