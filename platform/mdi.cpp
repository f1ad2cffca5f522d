// MDI: the client window's procedure, the frame and child default procedures, and the
// MDI system keys.
#include "plat/mdi.h"

#include "plat/input.h"
#include "plat/keep_inside.h"
#include "plat/metrics.h"
#include "window_internal.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace plat {

// Runs the child windows of an MDI client: which one is active, how they are laid out, and how
// they follow changes of the client. The state hangs on the client's WindowRec, made in
// WM_NCCREATE, and a window without it is not treated as a client. Client messages, the frame and
// child default procedures and the system keys mostly end in Activate, the one place that makes a
// child active. Window calls run handlers that may destroy or activate windows, so liveness is
// tested again after many of them. Children squeezed by a shrinking client have their former
// places remembered.
struct MdiClientData {
    // May name a window that has since died, so readers test it with IsLive first.
    WindowRec* active = nullptr;
    HMENU windowMenu = nullptr;
    // New children are numbered from here, and DefFrameProc takes a menu command as naming a child
    // when its number is at least this.
    uint32_t idFirstChild = 0;
    // Counts the children placed by default; CreateChild takes it modulo 8 to choose the offset.
    int32_t nextCascade = 0;
    // Children the client moved in (or made smaller) to fit when it shrank, with the place
    // each had before: they go back there as soon as the client has room again. Any other
    // move of the child forgets its place.
    std::vector<std::pair<WindowRec*, Rect>> homes;
};

// Defined here, where MdiClientData is complete, because destroying the record also destroys the
// client data it owns.
WindowRec::WindowRec() = default;
WindowRec::~WindowRec() = default;

namespace {

constexpr char kMdiClientClass[] = "MDICLIENT";

// Set while the client itself places its children (fitting them, or keeping them in place
// as it moves): those moves keep the places the children go back to.
bool g_placingChildren = false;

// The pointer leads into the homes vector, so adding or forgetting a home makes it invalid.
Rect* HomeOf(MdiClientData* d, WindowRec* child)
{
    if (d == nullptr) return nullptr;
    for (auto& h : d->homes)
        if (h.first == child) return &h.second;
    return nullptr;
}

void ForgetHome(MdiClientData* d, WindowRec* child)
{
    if (d == nullptr) return;
    d->homes.erase(std::remove_if(d->homes.begin(), d->homes.end(), [child](const auto& h) { return h.first == child; }),
                   d->homes.end());
}

void PlaceChild(WindowRec* c, const Rect& r, uint32_t flags)
{
    // The former value is put back, not false, so that a nested placement does not clear the flag
    // for the outer one.
    const bool was = std::exchange(g_placingChildren, true);
    SetWindowPos(c, nullptr, r.left, r.top, r.Width(), r.Height(), flags | SWP_NOZORDER | SWP_NOACTIVATE);
    g_placingChildren = was;
}

MdiClientData* DataOf(WindowRec* client) { return IsLive(client) ? client->mdi.get() : nullptr; }

// A child already being destroyed does not count, so no message can make it active again.
bool IsMdiChildOf(WindowRec* client, WindowRec* child)
{
    return IsLive(child) && child->parent == client && !child->destroying;
}

// Returns a copy in z-order, front first, so callers can move and raise windows while they loop.
// The windows themselves may still die during such a loop.
std::vector<WindowRec*> Children(WindowRec* client, bool visibleOnly)
{
    std::vector<WindowRec*> out;
    for (WindowRec* c : client->children)
        if (!c->destroying && (!visibleOnly || (c->style & WS_VISIBLE))) out.push_back(c);
    return out;
}

// Moves the active state from the old child to the given one: record the change, tell the old
// child, pass on the maximised state, raise the new child, tell it, then give it the focus. A null
// child just deactivates the old one. A window that is not a child of this client is ignored.
void Activate(WindowRec* client, WindowRec* child)
{
    MdiClientData* d = DataOf(client);
    if (d == nullptr) return;
    if (child != nullptr && !IsMdiChildOf(client, child)) return;
    WindowRec* old = IsLive(d->active) ? d->active : nullptr;
    // For the child that is active already, at most the focus is put right: when the frame is
    // active and the focus lies outside the child. No messages announce a change.
    if (child == old) {
        if (child && g_wm.active == GetAncestor(client, GA_ROOT) && g_wm.focus != child &&
            !IsChild(child, g_wm.focus))
            SetFocus(child);
        return;
    }
    // Read now, because the handlers and the calls below can change the old child's state.
    const bool wasMaximized = old != nullptr && IsZoomed(old);
    // Set before the first message, so handlers already see the new child, and the checks below
    // can notice that a handler activated yet another one.
    d->active = child;
    if (old) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        if (IsLive(old))
            SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    // A handler of the old child may have destroyed the new one or activated another; going on
    // would undo that later choice.
    if (child == nullptr || !IsLive(child) || d->active != child) return;
    if (wasMaximized) {
        // The maximised state passes to the child that takes over.
        ShowWindow(child, SW_SHOWMAXIMIZED);
        if (IsLive(old) && IsZoomed(old)) {
            // Restore without activating: geometry only.
            old->style &= ~WS_MAXIMIZE;
            const Rect r = old->restoreRect;
            SetWindowPos(old, nullptr, r.left, r.top, r.Width(), r.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
    if (!IsLive(child) || d->active != child) return;
    // Raises the child without activating it through the window layer; the two messages below do
    // that part.
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessage(child, WM_NCACTIVATE, 1, 0);
    if (IsLive(child))
        SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    // Without the test of the active frame, a change made in the background would pull the focus
    // away from another window. A minimised child gets no focus.
    if (IsLive(child) && d->active == child && g_wm.active == GetAncestor(client, GA_ROOT) &&
        (child->style & WS_MINIMIZE) == 0)
        SetFocus(child);
}

// The child after (or before) child in the z-order, wrapping; null when it is alone.
WindowRec* Neighbour(WindowRec* client, WindowRec* child, bool previous)
{
    std::vector<WindowRec*> list = Children(client, true);
    if (list.empty()) return nullptr;
    auto it = std::find(list.begin(), list.end(), child);
    // A hidden child is not in the list; the frontmost visible one stands in for it.
    if (it == list.end()) return list.front();
    if (list.size() < 2) return nullptr;
    // Backwards means the rearmost window, which undoes a forward step. From A, B, C the step to B
    // sends A to the back, giving B, C, A; going back from B then finds A. When the child is
    // itself the rearmost, the one before it is taken.
    if (previous) return list.back() == child ? *(list.end() - 2) : list.back();
    return (it + 1 == list.end()) ? list.front() : *(it + 1);
}

Rect ClientArea(WindowRec* client) { return {0, 0, client->client.Width(), client->client.Height()}; }

// The layouts call this first, so that the active child is arranged at its normal size with the
// others.
void RestoreIfMaximized(WindowRec* client)
{
    MdiClientData* d = DataOf(client);
    if (d && IsLive(d->active) && IsZoomed(d->active)) ShowWindow(d->active, SW_RESTORE);
}

// After the client area changed size (its frame made smaller or larger with the real
// window): each child that runs past its right or bottom edge moves left or up by as little
// as it takes, and a sizable one larger than the area shrinks to it, so that no child is cut
// off and the parts along a child's bottom (its bars) stay in view. The top-left corner is
// kept in the area first. A child moved so goes back to where it was once the area has room
// for it again, so that making the frame smaller and larger again leaves the layout as it
// was. Nothing moves while the frame is minimised: its client area then is no measure of
// where the children belong.
void KeepChildrenInside(WindowRec* client)
{
    const Rect area = ClientArea(client);
    // An empty area offers nothing to fit the children into.
    if (area.IsEmpty()) return;
    WindowRec* root = GetAncestor(client, GA_ROOT);
    if (root != nullptr && IsIconic(root)) return;
    MdiClientData* d = DataOf(client);
    for (WindowRec* c : Children(client, true)) {
        if (!IsLive(c) || (c->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0) continue;
        const Rect* home = HomeOf(d, c);
        // The fit starts from the remembered place, not the present one, so repeated shrinking
        // does not add up. A child spanning 100 to 300 moves to 50 to 250 in an area 250 wide; at
        // 280 it is worked out again from 100 to 300 and lands on 80 to 280; at 300 it is back
        // home.
        const Rect wanted = home != nullptr ? *home : c->rect;
        Rect r = wanted;
        if (r.right > area.right || r.bottom > area.bottom) r = KeptInside(r, area, (c->style & WS_THICKFRAME) != 0);
        // Once the wanted place fits, the child is home again and its entry can go; otherwise the
        // first squeeze records the place it had.
        if (r == wanted) ForgetHome(d, c);
        else if (home == nullptr && d != nullptr) d->homes.emplace_back(c, wanted);
        if (r != c->rect) PlaceChild(c, r, 0);
    }
}

void Cascade(WindowRec* client)
{
    RestoreIfMaximized(client);
    std::vector<WindowRec*> list = Children(client, true);
    // Minimised children take no part, so they do not use up a step either.
    std::erase_if(list, [](WindowRec* c) { return (c->style & WS_MINIMIZE) != 0; });
    if (list.empty()) return;
    const Rect area = ClientArea(client);
    const int32_t step = metrics::kCaption + metrics::kFrame;
    const auto n = static_cast<int32_t>(list.size());
    // Leaves room for the offsets: with three children the size shrinks by two steps, so the last
    // one, moved by two steps, ends at the edge of the area. In a small area the minimum size
    // wins, and children may run past the edge.
    const int32_t w = std::max(metrics::kMinTrack, area.Width() - step * (n - 1));
    const int32_t h = std::max(metrics::kCaption * 3, area.Height() - step * (n - 1));
    // Bottom of the z-order first, so the active child ends at the front, last.
    int32_t i = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it, ++i)
        SetWindowPos(*it, nullptr, i * step, i * step, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Tile(WindowRec* client, bool horizontal)
{
    RestoreIfMaximized(client);
    std::vector<WindowRec*> list = Children(client, true);
    bool anyIcon = false;
    for (WindowRec* c : list) anyIcon |= (c->style & WS_MINIMIZE) != 0;
    std::erase_if(list, [](WindowRec* c) { return (c->style & WS_MINIMIZE) != 0; });
    if (list.empty()) return;
    Rect area = ClientArea(client);
    // Keeps a strip along the bottom free for the minimised children.
    if (anyIcon) area.bottom -= metrics::kCaption + 2 * metrics::kFrame;
    const auto n = static_cast<int32_t>(list.size());
    // The grid is close to square, and the two counts give enough cells. For 5 children the root
    // 2.24 rounds up to 3 and the other count is (5 + 3 - 1) / 3 = 2: two columns by three rows
    // when horizontal, three columns by two rows otherwise.
    int32_t major = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int32_t minor = (n + major - 1) / major;
    const int32_t cols = horizontal ? minor : major;
    const int32_t rows = horizontal ? major : minor;
    for (int32_t i = 0; i < n; ++i) {
        // Horizontal fills row by row, vertical column by column. The fifth child (i = 4) gets
        // column 0, row 2 in the first case and column 2, row 0 in the second; the cell after it
        // stays empty.
        const int32_t col = horizontal ? i % cols : i / rows;
        const int32_t row = horizontal ? i / cols : i % rows;
        // Both edges come from the same formula, so neighbours share an edge and rounding leaves
        // no gap: a width of 100 in three columns splits at 33 and 66 and ends at 100.
        const int32_t x0 = area.left + area.Width() * col / cols;
        const int32_t x1 = area.left + area.Width() * (col + 1) / cols;
        const int32_t y0 = area.top + area.Height() * row / rows;
        const int32_t y1 = area.top + area.Height() * (row + 1) / rows;
        SetWindowPos(list[static_cast<size_t>(i)], nullptr, x0, y0, x1 - x0, y1 - y0,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Creates the child hidden, then shows and activates it if its style asks for that. Returns null
// when creation fails or when a handler destroys the child on the way.
HWND CreateChild(WindowRec* client, const MDICREATESTRUCT* mcs)
{
    MdiClientData* d = DataOf(client);
    if (d == nullptr || mcs == nullptr) return nullptr;
    uint32_t style;
    // Unless the client allows all child styles, the caller's style adds just the minimise,
    // maximise and scroll bar bits to a standard visible, sizable window.
    if (client->style & MDIS_ALLCHILDSTYLES) {
        style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS;
    } else {
        style = WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                (mcs->style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL));
    }
    const Rect area = ClientArea(client);
    int32_t x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    // A default x decides y as well, whatever y holds. The offsets start over after eight
    // children.
    if (x == CW_USEDEFAULT) {
        const int32_t step = metrics::kCaption + metrics::kFrame;
        const int32_t k = d->nextCascade++ % 8;
        x = y = k * step;
    }
    // In the same way a default width sets the height too: three quarters of the area each.
    if (cx == CW_USEDEFAULT) {
        cx = area.Width() * 3 / 4;
        cy = area.Height() * 3 / 4;
    }
    WindowRec* old = IsLive(d->active) ? d->active : nullptr;
    // While the active child is maximised, a visible newcomer opens maximised too.
    const bool maximizeNew = old != nullptr && IsZoomed(old) && (style & WS_VISIBLE);
    // Hidden children count as well: with a first identifier of 100 and three children present,
    // the next one gets 103.
    const auto id = static_cast<intptr_t>(d->idFirstChild + Children(client, false).size());
    // The visible and maximised bits are held back, so the child is not shown until ShowWindow
    // below picks its state.
    HWND child = CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle,
                                style & ~(WS_VISIBLE | WS_MAXIMIZE), x, y, cx, cy, client,
                                reinterpret_cast<HMENU>(id), mcs->hOwner,
                                const_cast<MDICREATESTRUCT*>(mcs));
    if (child == nullptr) return nullptr;
    if (style & WS_VISIBLE) {
        // SW_SHOWNA shows the child without activating it; Activate then does that with the MDI
        // messages.
        ShowWindow(child, (maximizeNew || (style & WS_MAXIMIZE)) ? SW_SHOWMAXIMIZED : SW_SHOWNA);
        if (IsLive(child)) Activate(client, child);
    }
    return IsLive(child) ? child : nullptr;
}

}  // namespace

WindowRec* MdiActiveChild(const WindowRec* client)
{
    if (!IsLive(const_cast<WindowRec*>(client)) || !client->mdi) return nullptr;
    return IsLive(client->mdi->active) ? client->mdi->active : nullptr;
}

// From here on DataOf gives null for this window, and pointers to its former data are invalid.
void MdiForget(WindowRec* w) { w->mdi.reset(); }

// A move not made by the client itself settles the child in its new place, so the remembered one
// no longer applies.
void MdiChildPlaced(WindowRec* child)
{
    if (!g_placingChildren && child->parent != nullptr) ForgetHome(child->parent->mdi.get(), child);
}

// Moves the client while its children keep their places on the screen. If the client goes from 0
// to 40, a child at 100 moves to 60 in client coordinates. For a window without MDI data this is a
// plain move.
bool MoveMdiClient(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    WindowRec* client = hwnd;
    MdiClientData* d = DataOf(client);
    if (d == nullptr) return MoveWindow(hwnd, x, y, cx, cy, true);
    const int32_t dx = x - client->rect.left;
    const int32_t dy = y - client->rect.top;
    if (dx != 0 || dy != 0) {
        // Before the client moves: its size change then fits the children where they will
        // stand, not where they stood.
        for (WindowRec* c : Children(client, false)) {
            if (!IsLive(c)) continue;
            // The remembered place is in client coordinates too, so it shifts with the child.
            if (Rect* home = HomeOf(d, c); home != nullptr) *home = home->Offsetted(-dx, -dy);
            if (!c->restoreRect.IsEmpty() && (c->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0)
                c->restoreRect = c->restoreRect.Offsetted(-dx, -dy);
            // A maximised child is not shifted; just the place it will be restored to was changed
            // above.
            if ((c->style & WS_MAXIMIZE) == 0) PlaceChild(c, c->rect.Offsetted(-dx, -dy), SWP_NOSIZE);
        }
    }
    return MoveWindow(hwnd, x, y, cx, cy, true);
}

// Drops what the client remembers of a dying child and, if that was the active one, activates the
// frontmost visible child left.
void MdiChildDestroyed(WindowRec* client, WindowRec* child)
{
    MdiClientData* d = client->mdi.get();
    ForgetHome(d, child);
    if (d == nullptr || d->active != child) return;
    const bool wasMaximized = (child->style & WS_MAXIMIZE) != 0;
    // Cleared first, so Activate finds no old child and sends nothing to the dying window. It then
    // cannot see the maximised state either, which is why that is passed on here.
    d->active = nullptr;
    std::vector<WindowRec*> list = Children(client, true);
    if (list.empty()) return;
    if (wasMaximized) ShowWindow(list.front(), SW_SHOWMAXIMIZED);
    Activate(client, list.front());
}

LRESULT MdiClientProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    WindowRec* client = hwnd;
    switch (message) {
    case WM_NCCREATE: {
        // Scroll bars of the client come and go with the children; none are reserved.
        client->style &= ~(WS_VSCROLL | WS_HSCROLL);
        // The client area was worked out with the scroll bars in the style, so it has to follow
        // the change.
        ComputeClientRect(client);
        client->mdi = std::make_unique<MdiClientData>();
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // Without creation data the menu stays null and the child identifiers start at 0.
        if (cs && cs->lpCreateParams) {
            const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
            client->mdi->windowMenu = ccs->hWindowMenu;
            client->mdi->idFirstChild = ccs->idFirstChild;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_MDICREATE:
        return reinterpret_cast<LRESULT>(CreateChild(client, reinterpret_cast<const MDICREATESTRUCT*>(lParam)));
    case WM_MDIDESTROY: {
        auto* child = reinterpret_cast<WindowRec*>(wParam);
        if (!IsMdiChildOf(client, child)) return 0;
        // The neighbour takes over while the child is still alive, so the child gets its
        // deactivation messages before it is destroyed.
        if (MdiActiveChild(client) == child) {
            WindowRec* next = Neighbour(client, child, false);
            if (next != nullptr && next != child) {
                if (IsZoomed(child)) ShowWindow(next, SW_SHOWMAXIMIZED);
                Activate(client, next);
            }
        }
        DestroyWindow(child);
        return 0;
    }
    case WM_MDIACTIVATE:
        Activate(client, reinterpret_cast<WindowRec*>(wParam));
        return 0;
    case WM_MDIGETACTIVE: {
        WindowRec* a = MdiActiveChild(client);
        // The optional lParam points to a 32-bit flag that tells whether the active child is
        // maximised.
        if (lParam) *reinterpret_cast<int32_t*>(lParam) = (a && IsZoomed(a)) ? 1 : 0;
        return reinterpret_cast<LRESULT>(a);
    }
    case WM_MDINEXT: {
        auto* from = reinterpret_cast<WindowRec*>(wParam);
        // A null wParam means to step from the active child.
        if (from == nullptr) from = MdiActiveChild(client);
        if (!IsMdiChildOf(client, from)) return 0;
        WindowRec* next = Neighbour(client, from, lParam != 0);
        if (next == nullptr || next == from) return 0;
        Activate(client, next);
        // Going forward sends the one left behind to the back, so repeated steps cycle.
        if (lParam == 0 && IsLive(from))
            SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return 0;
    }
    case WM_MDIMAXIMIZE: {
        auto* child = reinterpret_cast<WindowRec*>(wParam);
        if (!IsMdiChildOf(client, child)) return 0;
        ShowWindow(child, SW_SHOWMAXIMIZED);
        if (IsLive(child)) Activate(client, child);
        return 0;
    }
    case WM_MDIRESTORE: {
        auto* child = reinterpret_cast<WindowRec*>(wParam);
        if (IsMdiChildOf(client, child)) ShowWindow(child, SW_RESTORE);
        return 0;
    }
    case WM_MDICASCADE:
        Cascade(client);
        return 1;
    case WM_MDITILE:
        Tile(client, (wParam & MDITILE_HORIZONTAL) != 0);
        return 1;
    case WM_MDIICONARRANGE: {
        int32_t slot = 0;
        const Rect area = ClientArea(client);
        // Lines the minimised children up from the bottom left, row above row. With three to a
        // row, the fifth (slot 4) stands in the second column of the second row from the bottom.
        for (WindowRec* c : Children(client, true)) {
            if ((c->style & WS_MINIMIZE) == 0) continue;
            const int32_t w = metrics::kMinimizedWidth;
            const int32_t h = c->rect.Height();
            // At least one per row, so a client narrower than one icon does not lead to a division
            // by zero below.
            const int32_t perRow = std::max(1, area.Width() / w);
            SetWindowPos(c, nullptr, (slot % perRow) * w, area.bottom - (slot / perRow + 1) * h, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ++slot;
        }
        return 0;
    }
    // Either parameter may be null to leave that menu as it is. The result is the menu the frame
    // had before.
    case WM_MDISETMENU: {
        WindowRec* frame = GetAncestor(client, GA_ROOT);
        HMENU old = frame ? frame->menu : nullptr;
        if (lParam) client->mdi->windowMenu = reinterpret_cast<HMENU>(lParam);
        if (wParam && frame) SetMenu(frame, reinterpret_cast<HMENU>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: {
        WindowRec* frame = GetAncestor(client, GA_ROOT);
        return reinterpret_cast<LRESULT>(frame ? frame->menu : nullptr);
    }
    case WM_SIZE: {
        WindowRec* a = MdiActiveChild(client);
        if (a && IsZoomed(a)) {
            // Maximising again fits the child to the new size. The style bit is cleared first so
            // that ShowWindow does not see a child that is maximised already, and the restore
            // place is saved around the call so that the old maximised size cannot replace it.
            const Rect old = a->restoreRect;
            a->style &= ~WS_MAXIMIZE;
            ShowWindow(a, SW_SHOWMAXIMIZED);
            if (IsLive(a)) a->restoreRect = old;
        }
        // Maximising ran handlers, so the client itself may be gone by now.
        if (IsLive(client)) KeepChildrenInside(client);
        return 0;
    }
    case WM_SETFOCUS: {
        WindowRec* a = MdiActiveChild(client);
        // The client does not keep the focus while it has an active child that is not minimised.
        if (a && (a->style & WS_MINIMIZE) == 0) SetFocus(a);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void RegisterSystemClasses()
{
    WNDCLASS wc;
    wc.lpfnWndProc = MdiClientProc;
    wc.lpszClassName = kMdiClientClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(12 + 1));  // app workspace
    RegisterClass(&wc);
}

// Gives the frame its MDI behaviour and leaves the rest to DefWindowProc. If the client is dead or
// has no MDI data, the client branches are skipped.
LRESULT DefFrameProc(HWND frame, HWND mdiClient, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    WindowRec* client = IsLive(mdiClient) && mdiClient->mdi ? mdiClient : nullptr;
    switch (message) {
    case WM_SIZE:
        // The client fills the whole client area, whose new width and height come in the low and
        // high words of lParam.
        if (client) MoveWindow(client, 0, 0, LOWORD(static_cast<uintptr_t>(lParam)),
                               HIWORD(static_cast<uintptr_t>(lParam)), true);
        return 0;
    case WM_SETFOCUS:
        if (client) {
            // Focus travels down in steps: from the frame to the client, whose own WM_SETFOCUS
            // passes it to the active child.
            SetFocus(client);
            return 0;
        }
        break;
    case WM_NCACTIVATE:
        if (client) {
            WindowRec* a = MdiActiveChild(client);
            // The active child's title bar is drawn active or inactive together with the frame's.
            if (a) SendMessage(a, WM_NCACTIVATE, wParam, 0);
        }
        break;
    case WM_COMMAND:
        if (client && HIWORD(wParam) == 0) {
            // A Window menu item names a child by its identifier.
            for (WindowRec* c : client->children)
                if (c->id == LOWORD(wParam) && static_cast<uint32_t>(c->id) >= client->mdi->idFirstChild) {
                    // These calls may reorder the list being walked, so the loop has to be left
                    // straight after them.
                    if (IsIconic(c)) ShowWindow(c, SW_RESTORE);
                    Activate(client, c);
                    return 0;
                }
        }
        break;
    default:
        break;
    }
    return DefWindowProc(frame, message, wParam, lParam);
}

// Turns what happens to a child into requests to its client. A child whose parent has no MDI data
// falls through to DefWindowProc, except that WM_CHILDACTIVATE and WM_SETFOCUS end here.
LRESULT DefMDIChildProc(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(child)) return 0;
    WindowRec* client = child->parent && child->parent->mdi ? child->parent : nullptr;
    switch (message) {
    case WM_CHILDACTIVATE:
        if (client) Activate(client, child);
        return 0;
    case WM_SETFOCUS:
        // Focus arriving in an inactive child activates it. Activate records the child before it
        // sets the focus, so the WM_SETFOCUS this causes finds the child active and does not start
        // over.
        if (client && MdiActiveChild(client) != child) Activate(client, child);
        return 0;
    case WM_CLOSE:
        if (client) {
            // Closing goes through the client, so a neighbour can take over before the window is
            // destroyed.
            SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        if (client) {
            // The low four bits of a system command are reserved and must be masked off before
            // comparing.
            switch (wParam & 0xFFF0) {
            case SC_MAXIMIZE:
                SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
                return 0;
            case SC_RESTORE:
                SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
                return 0;
            case SC_NEXTWINDOW:
            case SC_PREVWINDOW:
                SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(child),
                            (wParam & 0xFFF0) == SC_PREVWINDOW ? 1 : 0);
                return 0;
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
    return DefWindowProc(child, message, wParam, lParam);
}

// Handles Ctrl+F4, Ctrl+F6 and Ctrl+Tab for the active child. True means the key is used up, so
// the message loop should not translate or dispatch it.
bool TranslateMDISysAccel(HWND mdiClient, const MSG* msg)
{
    if (msg == nullptr || !IsLive(mdiClient) || !mdiClient->mdi) return false;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return false;
    // The down bit is the sign bit of the 16-bit result, so a held key reads as negative.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (!ctrl || alt) return false;
    WindowRec* a = MdiActiveChild(mdiClient);
    if (a == nullptr) return false;
    switch (msg->wParam) {
    case VK_F4:
        // Posted, not sent, so the child closes later from the message loop and not inside this
        // call.
        PostMessage(a, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    case VK_F6:
    case VK_TAB:
        SendMessage(a, WM_SYSCOMMAND, GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        return true;
    default:
        return false;
    }
}

}  // namespace plat
