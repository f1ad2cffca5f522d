// Invalidation, update regions, synchronous painting and scrolling a window's pixels.
#include "plat/gdi.h"
#include "plat/screen.h"
#include "plat/window.h"

#include "dc_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// Tracks which part of each client area must be repainted, gets it repainted, and moves pixels
// already on the screen. Invalidation gathers in WindowRec::update through AddUpdate, which also
// raises QS_PAINT; UpdateWindow and RDW_UPDATENOW send WM_PAINT at once instead of waiting for the
// queue. BeginPaint takes the region over and hands out a device context clipped to it, which
// EndPaint must release. Update regions are in client coordinates and visible regions in screen
// coordinates, so they are shifted by the client origin before being combined.
Rect ClientBounds(const WindowRec* w) { return {0, 0, w->client.Width(), w->client.Height()}; }

// Clips add to the client area; if nothing remains, no flag changes. With a client 100 wide, a
// strip from 90 to 120 is stored as 90 to 100. An add without erase leaves an earlier erase
// request standing.
void AddUpdate(WindowRec* w, const Region& add, bool erase)
{
    const Region clipped =
        Region::Combine(add, Region::FromRect(ClientBounds(w)), RegionOp::And);
    if (clipped.IsEmpty()) return;
    w->update = Region::Combine(w->update, clipped, RegionOp::Or);
    if (erase) w->erasePending = true;
    g_wm.statusNew |= QS_PAINT;
}

// screenArea stays in screen coordinates down the recursion, and each child shifts it by its own
// origin: with a client at (30, 40), a corner at (50, 60) becomes (20, 20). A hidden child ends
// the descent for its whole subtree.
void InvalidateChildren(WindowRec* w, const Region& screenArea, bool erase)
{
    for (WindowRec* c : w->children) {
        if ((c->style & WS_VISIBLE) == 0) continue;
        const Rect cs = ClientScreenRectOf(c);
        AddUpdate(c, screenArea.Offsetted(-cs.left, -cs.top), erase);
        InvalidateChildren(c, screenArea, erase);
    }
}

// A null area clears everything, internalPaint included. A partial area leaves internalPaint set,
// so a WM_PAINT can still be due with an empty region.
void Validate(WindowRec* w, const Region* area)
{
    if (area == nullptr) {
        w->update = {};
        w->erasePending = false;
        w->internalPaint = false;
    } else {
        w->update = Region::Combine(w->update, *area, RegionOp::Diff);
        if (w->update.IsEmpty()) w->erasePending = false;
    }
}

}  // namespace

// Sends WM_PAINT now; a procedure that neither begins painting nor validates would be
// asked again and again, so what is still invalid afterwards is validated.
void SendPaintMessage(WindowRec* w)
{
    w->paintDepth = 0;
    SendMessage(w, WM_PAINT, 0, 0);
    // BeginPaint raises paintDepth. If it ran, whatever is invalid now was added during painting
    // and must stay for the next WM_PAINT.
    if (IsLive(w) && w->paintDepth == 0) Validate(w, nullptr);
}

bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase)
{
    if (hwnd == nullptr) {
        ExposeScreenRect({0, 0, ScreenBuffer().width, ScreenBuffer().height}, nullptr);
        return true;
    }
    if (!IsLive(hwnd) || hwnd->isDesktop) return false;
    AddUpdate(hwnd, Region::FromRect(rect ? *rect : ClientBounds(hwnd)), erase);
    return true;
}

bool ValidateRect(HWND hwnd, const Rect* rect)
{
    if (!IsLive(hwnd)) return false;
    if (rect == nullptr) {
        Validate(hwnd, nullptr);
    } else {
        const Region r = Region::FromRect(*rect);
        Validate(hwnd, &r);
    }
    return true;
}

bool GetUpdateRect(HWND hwnd, Rect* out, bool erase)
{
    if (!IsLive(hwnd)) return false;
    if (out) *out = hwnd->update.Bounds();
    if (erase && hwnd->erasePending && !hwnd->update.IsEmpty() && !hwnd->painting) {
        // Erasing now, as the program asked; BeginPaint will not erase again.
        hwnd->erasePending = false;
        // Only the erase request is used up here; the update region stays, so WM_PAINT still
        // follows.
        Region clip = Region::Combine(WindowVisibleRegion(hwnd, true),
                                      hwnd->update.Offsetted(ClientOriginOnScreen(hwnd).x,
                                                             ClientOriginOnScreen(hwnd).y),
                                      RegionOp::And);
        HDC dc = CreateScreenAreaDC(ClientOriginOnScreen(hwnd), clip);
        SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(nullptr, dc);
    }
    // The WM_ERASEBKGND handler may have destroyed the window, so liveness is tested before the
    // region is read.
    return IsLive(hwnd) && !hwnd->update.IsEmpty();
}

namespace {
// Paints a parent before its children and skips hidden subtrees. The child list is copied because
// a WM_PAINT handler may change it.
void UpdateTree(WindowRec* w)
{
    if ((w->style & WS_VISIBLE) == 0) return;
    if (!w->update.IsEmpty() || w->internalPaint) SendPaintMessage(w);
    if (!IsLive(w)) return;
    std::vector<WindowRec*> kids = w->children;
    for (WindowRec* c : kids)
        if (IsLive(c)) UpdateTree(c);
}
}  // namespace

bool UpdateWindow(HWND hwnd)
{
    if (!IsLive(hwnd)) return false;
    UpdateTree(hwnd);
    return true;
}

void FlushScreen() { PresentScreen(); }

bool RedrawWindow(HWND hwnd, const Rect* rect, const Region* region, uint32_t flags)
{
    WindowRec* w = hwnd ? hwnd : g_wm.desktop;
    if (!IsLive(w)) return false;
    // A region takes precedence over a rectangle; with neither, the whole client area is meant.
    Region area = region ? *region : Region::FromRect(rect ? *rect : ClientBounds(w));
    if (flags & RDW_INVALIDATE) {
        if (w->isDesktop) {
            // Only the bounding box is passed on, so for the desktop the gaps between separate
            // parts of a region are exposed too.
            ExposeScreenRect(area.Bounds(), nullptr);
        } else {
            AddUpdate(w, area, (flags & RDW_ERASE) != 0);
            if (flags & RDW_ALLCHILDREN) {
                const Point o = ClientOriginOnScreen(w);
                InvalidateChildren(w, area.Offsetted(o.x, o.y), (flags & RDW_ERASE) != 0);
            }
        }
        if (flags & RDW_FRAME) DrawNonClient(w);
    }
    if (flags & RDW_INTERNALPAINT) {
        w->internalPaint = true;
        g_wm.statusNew |= QS_PAINT;
    }
    // Runs after the invalidating flags, so validation wins when both are given. Without rect or
    // region it also cancels the internal paint request set just above.
    if (flags & RDW_VALIDATE) Validate(w, (rect || region) ? &area : nullptr);
    if (flags & RDW_UPDATENOW) {
        if (flags & RDW_ALLCHILDREN) UpdateTree(w);
        else if (!w->update.IsEmpty() || w->internalPaint) SendPaintMessage(w);
    }
    return true;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    if (!IsLive(hwnd) || ps == nullptr) return nullptr;
    WindowRec* w = hwnd;
    ++w->paintDepth;
    const Point origin = ClientOriginOnScreen(w);
    const Region update = w->update;
    const bool erase = w->erasePending;
    // The region and the erase flag are copied first because this clears both. Clearing before
    // WM_ERASEBKGND and the drawing means that areas invalidated during them collect afresh and
    // are not lost.
    Validate(w, nullptr);
    const Region clip = Region::Combine(WindowVisibleRegion(w, true),
                                        update.Offsetted(origin.x, origin.y), RegionOp::And);
    HDC dc = CreateScreenAreaDC(origin, clip);
    w->painting = true;
    ps->hdc = dc;
    ps->rcPaint = update.Bounds();
    ps->fErase = true;
    // A handler that returns 0 has not erased, and fErase then tells the painter to fill the
    // background itself.
    if (erase && dc != nullptr)
        ps->fErase = SendMessage(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (IsLive(hwnd)) hwnd->painting = false;
    // The device context is released even if the window died while painting.
    if (ps != nullptr && ps->hdc != nullptr) ReleaseDC(nullptr, ps->hdc);
    return true;
}

bool ScrollWindow(HWND hwnd, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return false;
    WindowRec* w = hwnd;
    if (dx == 0 && dy == 0) return true;
    const Rect c = ClientBounds(w);
    const Rect s = scroll ? scroll->Intersected(c) : c;
    const Rect k = clip ? clip->Intersected(c) : c;
    const Point o = ClientOriginOnScreen(w);
    const Region visible = WindowVisibleRegion(w, true);
    const Region srcVisible =
        Region::Combine(visible, Region::FromRect(s.Offsetted(o.x, o.y)), RegionOp::And);
    const Region destArea = Region::Combine(
        visible, Region::FromRect(s.Intersected(k).Offsetted(o.x, o.y)), RegionOp::And);
    // Holds destination pixels: those whose source was visible and whose target lies in the
    // scrolled, clipped and visible area. For a fully visible client 100 high and dy = -10, rows 0
    // to 90 can be copied and rows 90 to 100 are left uncovered.
    const Region movable =
        Region::Combine(srcVisible.Offsetted(dx, dy), destArea, RegionOp::And);

    // Copy through scratch so overlapping source and destination rectangles are safe.
    Framebuffer& fb = ScreenBuffer();
    std::vector<std::vector<uint32_t>> saved;
    // All rectangles are read before the first is written, since the target of one may be the
    // source of another.
    for (const Rect& r : movable.Rects()) {
        std::vector<uint32_t> px(static_cast<size_t>(r.Width()) * static_cast<size_t>(r.Height()));
        for (int32_t y = r.top; y < r.bottom; ++y) {
            // r is a destination, so its source lies back by (dx, dy): with dy = -10, row 0 is
            // read from row 10.
            const uint32_t* src = fb.pixels + static_cast<size_t>(y - dy) * static_cast<size_t>(fb.width) + (r.left - dx);
            std::memcpy(&px[static_cast<size_t>(y - r.top) * static_cast<size_t>(r.Width())], src,
                        static_cast<size_t>(r.Width()) * 4);
        }
        saved.push_back(std::move(px));
    }
    size_t i = 0;
    for (const Rect& r : movable.Rects()) {
        // Pairs by position with the first pass, which works because movable has not changed in
        // between.
        const std::vector<uint32_t>& px = saved[i++];
        for (int32_t y = r.top; y < r.bottom; ++y)
            std::memcpy(fb.pixels + static_cast<size_t>(y) * static_cast<size_t>(fb.width) + r.left,
                        &px[static_cast<size_t>(y - r.top) * static_cast<size_t>(r.Width())],
                        static_cast<size_t>(r.Width()) * 4);
        MarkScreenDirty(r);
    }

    // The update region moves with the pixels; what could not be copied is invalid.
    const Region sRegion = Region::FromRect(s);
    const Region inS = Region::Combine(w->update, sRegion, RegionOp::And);
    Region update = Region::Combine(w->update, sRegion, RegionOp::Diff);
    // Pending rows 40 to 50 become 30 to 40 with dy = -10; anything shifted out of the scrolled
    // rectangle is dropped, which also keeps the region inside the client area.
    update = Region::Combine(update, Region::Combine(inS.Offsetted(dx, dy), sRegion, RegionOp::And),
                             RegionOp::Or);
    w->update = update;
    const Region uncovered = Region::Combine(destArea, movable, RegionOp::Diff);
    // Covers both the strip at the trailing edge and places whose source was hidden. Erase is
    // requested because old pixels still stand there.
    AddUpdate(w, uncovered.Offsetted(-o.x, -o.y), true);

    if (scroll == nullptr) {
        // Children move along only when the whole client area scrolls. Their rect is in client
        // coordinates of w, so adding dx and dy is enough; the copy guards against handlers
        // changing the list.
        std::vector<WindowRec*> kids = w->children;
        for (WindowRec* ch : kids)
            if (IsLive(ch))
                SetWindowPos(ch, nullptr, ch->rect.left + dx, ch->rect.top + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

}  // namespace plat
