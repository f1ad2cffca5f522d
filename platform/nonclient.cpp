// The non-client model: metrics, the client rectangle for a window rectangle, hit codes,
// drawing frames and captions in one flat look, and the window manager's own drags
// (moving by the caption, sizing by the frame, pressing the caption buttons).
//
// Layout of a window, outside in: frame (SM_CXFRAME when sizable, SM_CXDLGFRAME for
// dialog frames and captions, SM_CXBORDER for a plain border), the caption
// (SM_CYCAPTION) when WS_CAPTION is set, the menu bar (SM_CYMENU) when a top-level
// window has a menu, then the client area less the scroll bars (SM_CXVSCROLL on the
// right for WS_VSCROLL, SM_CYHSCROLL at the bottom for WS_HSCROLL).
// The window manager draws these elements itself whenever they change or are uncovered;
// no WM_NCPAINT is sent, and the program sets the pointer shape itself (no WM_SETCURSOR).
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "plat/window.h"

#include "dc_internal.h"
#include "scrollbar_internal.h"
#include "menu_internal.h"
#include "window_internal.h"

#include <algorithm>

namespace plat {

namespace {

// Flat palette, 0x00RRGGBB. The caption, menu and frame colours have twins in
// GetSysColor's table (gdi_shapes.cpp): change both together.
constexpr uint32_t kOutline = 0x2B2B2B;
constexpr uint32_t kFrameFace = 0xD4D4D4;
constexpr uint32_t kCaptionActive = 0x2F5F8F;
constexpr uint32_t kCaptionInactive = 0x8A8A8A;
constexpr uint32_t kButtonFace = 0xE6E6E6;
constexpr uint32_t kButtonGlyph = 0x202020;
constexpr uint32_t kMenuBar = 0xF0F0F0;
// A COLORREF holds red in the low byte, unlike the 0x00RRGGBB pixels above, so the two kinds are
// not interchangeable for colours other than greys.
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr int32_t kCaptionTextInset = 6;

// The order of the tests decides: WS_CAPTION includes both WS_DLGFRAME and WS_BORDER, so a
// captioned window that is not sizable gets the dialog thickness and never reaches the border
// test.
int32_t FrameThickness(uint32_t style, uint32_t exStyle)
{
    if (style & WS_THICKFRAME) return metrics::kFrame;
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return metrics::kDlgFrame;
    if (style & WS_BORDER) return metrics::kBorder;
    return 0;
}

// Compares with the whole mask because WS_CAPTION is two bits; a window with just WS_BORDER or
// just WS_DLGFRAME has no caption.
bool HasCaption(uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }

enum class CaptionButton { Close, Maximize, Minimize };

// Caption buttons from the right: close (with WS_SYSMENU), maximise, minimise.
// Window coordinates; empty when the window has no such button.
Rect CaptionButtonRect(const WindowRec* w, CaptionButton which)
{
    if (!HasCaption(w->style)) return {};
    const int32_t frame = FrameThickness(w->style, w->exStyle);
    const int32_t size = metrics::kCaptionButton;
    const int32_t top = frame + (metrics::kCaption - size) / 2;
    int32_t right = w->rect.Width() - frame - 2;
    // Hands out the next slot from the right and moves the edge on by the size plus a gap of 2. An
    // absent button uses no slot, so the ones after it close up. With width 200, frame 4 and size
    // 18, the first slot spans 176 to 194 and the next one ends at 174.
    auto take = [&](bool present) {
        if (!present) return Rect{};
        Rect r{right - size, top, right, top + size};
        right -= size + 2;
        return r;
    };
    // The slots must be taken in this order, since each call depends on the edge left by the one
    // before; the early returns merely skip slots further left.
    const Rect close = take((w->style & WS_SYSMENU) != 0);
    if (which == CaptionButton::Close) return close;
    const Rect max = take((w->style & WS_MAXIMIZEBOX) != 0);
    if (which == CaptionButton::Maximize) return max;
    return take((w->style & WS_MINIMIZEBOX) != 0);
}

void FillPixel(const Region& clip, int32_t x, int32_t y, uint32_t pixel)
{
    ScreenFill(clip, {x, y, x + 1, y + 1}, pixel);
}

// restore: the button puts a minimised or maximised window back (two stacked boxes).
void DrawButton(const Region& clip, const Rect& r, CaptionButton which, bool restore)
{
    ScreenFill(clip, r, kButtonFace);
    const int32_t cx = r.left + r.Width() / 2;
    const int32_t cy = r.top + r.Height() / 2;
    // Outline of a small window: the top edge is two pixels thick like a title bar, the other
    // three are one. Right and bottom are exclusive.
    auto box = [&](const Rect& a) {
        ScreenFill(clip, {a.left, a.top, a.right, a.top + 2}, kButtonGlyph);
        ScreenFill(clip, {a.left, a.top, a.left + 1, a.bottom}, kButtonGlyph);
        ScreenFill(clip, {a.right - 1, a.top, a.right, a.bottom}, kButtonGlyph);
        ScreenFill(clip, {a.left, a.bottom - 1, a.right, a.bottom}, kButtonGlyph);
    };
    if (which == CaptionButton::Close) {
        // Nine steps draw both diagonals, which cross at the centre pixel.
        for (int32_t i = -4; i <= 4; ++i) {
            FillPixel(clip, cx + i, cy + i, kButtonGlyph);
            FillPixel(clip, cx + i, cy - i, kButtonGlyph);
        }
    } else if (restore) {
        // The front box is drawn whole; of the box behind it only the top and right edges show.
        // This case is tested before the maximise one, so it serves the minimise button as well.
        box({cx - 4, cy - 2, cx + 3, cy + 5});
        ScreenFill(clip, {cx - 2, cy - 5, cx + 5, cy - 4}, kButtonGlyph);
        ScreenFill(clip, {cx + 4, cy - 5, cx + 5, cy + 2}, kButtonGlyph);
    } else if (which == CaptionButton::Maximize) {
        box({cx - 4, cy - 4, cx + 5, cy + 5});
    } else {
        ScreenFill(clip, {cx - 4, cy + 3, cx + 4, cy + 5}, kButtonGlyph);
    }
}

// The title, left-aligned in the caption up to the first caption button.
void DrawCaptionText(const WindowRec* w, const Region& clip, const Rect& caption)
{
    if (w->text.empty()) return;
    const Rect ws = ScreenRectOf(w);
    Rect text{caption.left + kCaptionTextInset, caption.top, caption.right - kCaptionTextInset, caption.bottom};
    // Each button present pulls the right limit in, so the leftmost one decides. The button
    // rectangles are in window coordinates and the text rectangle is in screen coordinates, hence
    // ws.left.
    for (CaptionButton b : {CaptionButton::Close, CaptionButton::Maximize, CaptionButton::Minimize}) {
        const Rect r = CaptionButtonRect(w, b);
        if (!r.IsEmpty()) text.right = std::min(text.right, ws.left + r.left - kCaptionTextInset);
    }
    // In a narrow window the buttons and insets can leave no room for a title.
    if (text.IsEmpty()) return;
    const Region textClip = Region::Combine(clip, Region::FromRect(text), RegionOp::And);
    if (textClip.IsEmpty()) return;
    // The origin is the screen's own, so the text rectangle can be passed to DrawText as it is;
    // the clip keeps long titles off the buttons.
    HDC dc = CreateScreenAreaDC({0, 0}, textClip);
    if (dc == nullptr) return;
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetTextColor(dc, kCaptionText);
    SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX shows an ampersand in the title as it is instead of underlining the next letter.
    DrawText(dc, w->text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ReleaseDC(nullptr, dc);
}

}  // namespace

// An index that is not listed answers 0, which a caller cannot tell from a metric whose value is
// 0, such as SM_SWAPBUTTON.
int32_t GetSystemMetrics(int32_t index)
{
    const int32_t sw = ScreenBuffer().width;
    const int32_t sh = ScreenBuffer().height;
    switch (index) {
    case SM_CXSCREEN: return sw;
    case SM_CYSCREEN: return sh;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return metrics::kScrollBar;
    case SM_CYCAPTION: return metrics::kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return metrics::kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return metrics::kDlgFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return metrics::kFrame;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return metrics::kIcon;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return metrics::kCursor;
    case SM_CYMENU: return metrics::kMenu;
    case SM_CXFULLSCREEN: return sw;
    case SM_CYFULLSCREEN: return sh - metrics::kCaption;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN:
    case SM_CXMINTRACK: return metrics::kMinTrack;
    case SM_CYMIN:
    // Room for the caption and both frames, with no client height left; NcTrackStart offers the
    // same minimum for sizing.
    case SM_CYMINTRACK: return metrics::kCaption + 2 * metrics::kFrame;
    case SM_CXSIZE:
    case SM_CYSIZE: return metrics::kCaptionButton;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return metrics::kDoubleClick;
    case SM_CXMINIMIZED: return metrics::kMinimizedWidth;
    case SM_CYMINIMIZED: return metrics::kCaption + 2 * metrics::kFrame;
    // The screen plus a frame on both sides, so that a window of this size can cover the screen
    // with its frames beyond the edges.
    case SM_CXMAXTRACK: return sw + 2 * metrics::kFrame;
    case SM_CYMAXTRACK: return sh + 2 * metrics::kFrame;
    case SM_CXMAXIMIZED: return sw + 2 * metrics::kFrame;
    case SM_CYMAXIMIZED: return sh + 2 * metrics::kFrame;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

// Works in window coordinates and takes the elements off from the outside in. A 200 by 100 window
// with frame 4, caption 20 and a vertical bar of 16 gives left 4, top 24, right 180, bottom 96.
// NonClientHitTest and DrawNonClient stack the same rows in the same order, so a change here must
// be made there too.
Rect NonClientClientRect(uint32_t style, uint32_t exStyle, bool hasMenu, Size size)
{
    Rect r{0, 0, size.width, size.height};
    const int32_t frame = FrameThickness(style, exStyle);
    r.Inflate(-frame, -frame);
    if (HasCaption(style)) r.top += metrics::kCaption;
    if (hasMenu) r.top += metrics::kMenu;
    if (style & WS_VSCROLL) r.right -= metrics::kScrollBar;
    if (style & WS_HSCROLL) r.bottom -= metrics::kScrollBar;
    // A minimised window keeps its client width but has no client height.
    if (style & WS_MINIMIZE) r.bottom = r.top;
    // In a window smaller than its own frame and bars the edges cross; pulling right and bottom
    // back keeps the size from going negative.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// The tests run from the most specific area to the least: client, sizing edges, caption buttons,
// caption, menu bar, scroll bars. Whatever is left of the window counts as border.
int32_t NonClientHitTest(const WindowRec* w, Point screen)
{
    const Rect ws = ScreenRectOf(w);
    if (!ws.Contains(screen)) return HTNOWHERE;
    if (ClientScreenRectOf(w).Contains(screen)) return HTCLIENT;
    // From here on the point is in window coordinates, the same as CaptionButtonRect and
    // w->client.
    const Point p{screen.x - ws.left, screen.y - ws.top};
    const int32_t width = ws.Width();
    const int32_t height = ws.Height();
    const int32_t frame = FrameThickness(w->style, w->exStyle);
    // A maximised or minimised window has no sizing edges, so its frame is judged by the tests
    // further down.
    if ((w->style & WS_THICKFRAME) && (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) == 0) {
        const int32_t corner = metrics::kCaption;
        const bool left = p.x < frame, right = p.x >= width - frame;
        const bool top = p.y < frame, bottom = p.y >= height - frame;
        if (left || right || top || bottom) {
            // A corner reaches a caption's height along each edge, which makes it easier to grab
            // than the frame's width alone. With frame 4 and corner 20 in a window 100 high, the
            // point (2, 15) is top left, while (2, 50) is plain left.
            const bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
            const bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
            if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
            if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
            if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
            if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
            if (left) return HTLEFT;
            if (right) return HTRIGHT;
            if (top) return HTTOP;
            return HTBOTTOM;
        }
    }
    int32_t y = frame;
    if (HasCaption(w->style)) {
        // Only y is tested, so in a window without sizing edges the frame beside the caption
        // counts as caption too.
        if (p.y >= y && p.y < y + metrics::kCaption) {
            // The buttons lie inside the caption and must be asked before it.
            if (CaptionButtonRect(w, CaptionButton::Close).Contains(p)) return HTCLOSE;
            if (CaptionButtonRect(w, CaptionButton::Maximize).Contains(p)) return HTMAXBUTTON;
            if (CaptionButtonRect(w, CaptionButton::Minimize).Contains(p)) return HTMINBUTTON;
            return HTCAPTION;
        }
        y += metrics::kCaption;
    }
    if (IsTopLevel(w) && w->menu && p.y >= y && p.y < y + metrics::kMenu) return HTMENU;
    const Rect c = w->client;
    // The bars lie just outside the client rectangle and run no further than its sides, so the
    // square where two bars meet falls through to HTBORDER.
    if ((w->style & WS_VSCROLL) && p.x >= c.right && p.x < c.right + metrics::kScrollBar &&
        p.y >= c.top && p.y < c.bottom)
        return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && p.y >= c.bottom && p.y < c.bottom + metrics::kScrollBar &&
        p.x >= c.left && p.x < c.right)
        return HTHSCROLL;
    return HTBORDER;
}

void DrawNonClient(WindowRec* w)
{
    if (!IsLive(w) || w->isDesktop || !g_wm.started) return;
    const Rect ws = ScreenRectOf(w);
    const Rect cs = ClientScreenRectOf(w);
    // Window and client rectangle are the same, so there is no frame, caption or bar to draw.
    if (ws == cs) return;
    Region clip = WindowVisibleRegion(w, false);
    if (clip.IsEmpty()) return;
    // With the client area cut out of the clip, the fills below can cover the whole window without
    // touching the program's own pixels.
    clip = Region::Combine(clip, Region::FromRect(cs), RegionOp::Diff);
    if (clip.IsEmpty()) return;
    const int32_t frame = FrameThickness(w->style, w->exStyle);
    // Lays the ground for everything else, which is painted over it. A frame of one pixel or none
    // is filled in the outline colour.
    ScreenFill(clip, ws, frame > 1 ? kFrameFace : kOutline);
    if (frame > 0) {
        ScreenFill(clip, {ws.left, ws.top, ws.right, ws.top + 1}, kOutline);
        ScreenFill(clip, {ws.left, ws.bottom - 1, ws.right, ws.bottom}, kOutline);
        ScreenFill(clip, {ws.left, ws.top, ws.left + 1, ws.bottom}, kOutline);
        ScreenFill(clip, {ws.right - 1, ws.top, ws.right, ws.bottom}, kOutline);
    }
    int32_t y = ws.top + frame;
    if (HasCaption(w->style)) {
        const Rect cap{ws.left + frame, y, ws.right - frame, y + metrics::kCaption};
        ScreenFill(clip, cap, w->ncActive ? kCaptionActive : kCaptionInactive);
        DrawCaptionText(w, clip, cap);
        for (CaptionButton b : {CaptionButton::Close, CaptionButton::Maximize, CaptionButton::Minimize}) {
            const Rect r = CaptionButtonRect(w, b);
            // The restore picture follows the same style bits that NcTrackInput uses to choose
            // SC_RESTORE, so the button shows what it will do.
            const bool restore = (b == CaptionButton::Maximize && (w->style & WS_MAXIMIZE)) ||
                                 (b == CaptionButton::Minimize && (w->style & WS_MINIMIZE));
            if (!r.IsEmpty()) DrawButton(clip, r.Offsetted(ws.left, ws.top), b, restore);
        }
        y += metrics::kCaption;
    }
    if (IsTopLevel(w) && w->menu) {
        ScreenFill(clip, {ws.left + frame, y, ws.right - frame, y + metrics::kMenu}, kMenuBar);
        DrawMenuBarRow(w, clip, {ws.left + frame, y, ws.right - frame, y + metrics::kMenu});
        y += metrics::kMenu;
    }
    // Comes after the ground fill, which would otherwise cover the bars.
    DrawScrollBars(w, clip);
}

// ---- The window manager's drags -------------------------------------------------------

LRESULT NonClientMouse(WindowRec* w, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // The hit code arrives in wParam and the pointer in lParam, in screen coordinates.
    const auto hit = static_cast<int32_t>(wParam);
    const Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (message == WM_NCLBUTTONDBLCLK && (hit == HTHSCROLL || hit == HTVSCROLL)) {
        NcTrackStart(w, hit, p);  // a quick second press on a bar scrolls again
        return 0;
    }
    // Of the remaining double clicks only one on the caption acts, and only with WS_MAXIMIZEBOX;
    // it restores a minimised window as well as a maximised one.
    if (message == WM_NCLBUTTONDBLCLK) {
        if (hit == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
            PostMessage(w, WM_SYSCOMMAND, (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE,
                        lParam);
        return 0;
    }
    if (message != WM_NCLBUTTONDOWN) return 0;
    switch (hit) {
    case HTCAPTION:
        // A maximised window is not moved by its caption. The request goes through WM_SYSCOMMAND,
        // so the window's procedure sees it first; HTCAPTION in the low bits marks a move begun
        // with the mouse.
        if ((w->style & WS_MAXIMIZE) == 0) SendMessage(w, WM_SYSCOMMAND, static_cast<WPARAM>(SC_MOVE) | HTCAPTION, lParam);
        break;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        // The low bits of SC_SIZE name the edge, counted from 1 in the order of the hit codes:
        // HTLEFT (10) gives 1, HTTOP (12) gives 3, HTBOTTOMRIGHT (17) gives 8.
        SendMessage(w, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
        break;
    case HTMENU:
        MenuBarMouseDown(w, p);
        break;
    case HTCLOSE:
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTHSCROLL:
    case HTVSCROLL:
        // Buttons and bars start tracking directly; for a button, WM_SYSCOMMAND follows at the
        // release, from NcTrackInput.
        NcTrackStart(w, hit, p);
        break;
    default:
        break;
    }
    return 0;
}

void NcTrackStart(WindowRec* w, int32_t hit, Point screen)
{
    // One drag at a time: a start while another is running is ignored.
    if (!IsLive(w) || g_wm.tracking.hwnd != nullptr) return;
    NcTracking t;
    t.hwnd = w;
    t.hit = hit;
    t.start = screen;
    t.startRect = w->rect;
    t.minTrack = {metrics::kMinTrack, metrics::kCaption + 2 * metrics::kFrame};
    t.maxTrack = {ScreenBuffer().width * 4, ScreenBuffer().height * 4};
    // Relies on the eight sizing codes being consecutive from HTLEFT to HTBOTTOMRIGHT.
    if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        MINMAXINFO mmi;
        // The defaults go in first, so a window that leaves the message alone keeps them.
        mmi.ptMinTrackSize = {t.minTrack.width, t.minTrack.height};
        mmi.ptMaxTrackSize = {t.maxTrack.width, t.maxTrack.height};
        SendMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // The handler may have destroyed the window; tracking is not set yet, so nothing has to be
        // undone.
        if (!IsLive(w)) return;
        // The minimum is at least 1 and the maximum at least the minimum. NcTrackInput passes both
        // to std::clamp, which is undefined when the lower bound exceeds the upper.
        t.minTrack = {std::max(mmi.ptMinTrackSize.x, 1), std::max(mmi.ptMinTrackSize.y, 1)};
        t.maxTrack = {std::max(mmi.ptMaxTrackSize.x, t.minTrack.width),
                      std::max(mmi.ptMaxTrackSize.y, t.minTrack.height)};
    }
    // Must be set before ScrollTrackStart, which clears it again when there is nothing to scroll;
    // the check after that call depends on it.
    g_wm.tracking = t;
    if (hit == HTHSCROLL || hit == HTVSCROLL) {
        ScrollTrackStart(w, hit, screen);
        if (g_wm.tracking.hwnd != w) return;  // nothing to scroll, or the window went away
    }
    // Moves and sizings are bracketed by WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE; buttons and scroll
    // bars are not.
    if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)) SendMessage(w, WM_ENTERSIZEMOVE, 0, 0);
    // Pointer input that arrived behind the press belongs to this drag.
    std::deque<QueuedInput> rest;
    std::vector<InputEvent> mine;
    for (const QueuedInput& q : g_wm.input) {
        const uint32_t m = q.msg.message;
        const bool pointer = (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) ||
                             (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
        if (!pointer) {
            rest.push_back(q);
            continue;
        }
        InputEvent ev;
        ev.pos = q.msg.pt;
        // The non-client mouse messages lie below WM_MOUSEMOVE, so one comparison tells the
        // families apart. Both run in the same order, which lets one offset serve for either.
        const uint32_t base = m >= WM_MOUSEMOVE ? m - WM_MOUSEMOVE : m - WM_NCMOUSEMOVE;
        // After the move come groups of three for each button: down, up, double click. Offsets 2,
        // 5 and 8 are releases, and a double click counts as a press.
        ev.kind = base == 0 ? InputKind::MouseMove
                  : (base % 3 == 2) ? InputKind::ButtonUp : InputKind::ButtonDown;
        // Offset 5, for example, is (5 - 1) / 3 + 1 = 2, the release of the right button.
        ev.button = base == 0 ? 0 : static_cast<int32_t>((base - 1) / 3 + 1);
        mine.push_back(ev);
    }
    // The queue is put in order before the replay, because NcTrackInput sends messages whose
    // handlers may change it.
    g_wm.input.swap(rest);
    for (const InputEvent& ev : mine)
        if (g_wm.tracking.hwnd) NcTrackInput(ev);
}

void NcTrackInput(const InputEvent& ev)
{
    // A reference to the shared record, so clearing t ends the drag for all its users; what is
    // needed afterwards has to be copied first.
    NcTracking& t = g_wm.tracking;
    WindowRec* w = t.hwnd;
    // The window can go away between two events, or in a handler that ran since the drag began.
    if (!IsLive(w)) {
        t = {};
        return;
    }
    // Scroll bars keep further state of their own and end their drag themselves.
    if (t.hit == HTHSCROLL || t.hit == HTVSCROLL) {
        ScrollTrackInput(ev);
        return;
    }
    const int32_t dx = ev.pos.x - t.start.x;
    const int32_t dy = ev.pos.y - t.start.y;
    const bool release = ev.kind == InputKind::ButtonUp && ev.button == 1;
    if (t.hit == HTCLOSE || t.hit == HTMINBUTTON || t.hit == HTMAXBUTTON) {
        // Asks the hit test again, so the press counts only if the pointer is over the same button
        // at the release; letting go elsewhere cancels it.
        const bool inside = NonClientHitTest(w, ev.pos) == t.hit;
        if (release) {
            const int32_t hit = t.hit;
            t = {};
            if (!inside) return;
            WPARAM cmd = SC_CLOSE;
            if (hit == HTMINBUTTON) cmd = (w->style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE;
            if (hit == HTMAXBUTTON) cmd = (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE;
            // Posted rather than sent, so the command runs from the message queue after this input
            // has been dealt with.
            PostMessage(w, WM_SYSCOMMAND, cmd, MAKELPARAM(ev.pos.x, ev.pos.y));
        }
        return;
    }
    // The release carries a position too and is applied like a last move; other button events
    // leave the window alone.
    if (ev.kind == InputKind::MouseMove || release) {
        // Computed from the rectangle at the press and the total distance, not from the last step,
        // so an edge held at a limit meets the pointer again when it comes back.
        Rect r = t.startRect;
        if (t.hit == HTCAPTION) {
            r.OffsetBy(dx, dy);
        } else {
            // The dragged edge moves; the opposite one stays, within the size limits.
            const Size lo = t.minTrack;
            // With left 100, right 300 and a minimum width of 120, the left edge stops at 180: a
            // dx of 100 asks for 200 and is clamped.
            const Size hi = t.maxTrack;
            if (t.hit == HTLEFT || t.hit == HTTOPLEFT || t.hit == HTBOTTOMLEFT)
                r.left = std::clamp(r.left + dx, r.right - hi.width, r.right - lo.width);
            if (t.hit == HTRIGHT || t.hit == HTTOPRIGHT || t.hit == HTBOTTOMRIGHT)
                r.right = std::clamp(r.right + dx, r.left + lo.width, r.left + hi.width);
            if (t.hit == HTTOP || t.hit == HTTOPLEFT || t.hit == HTTOPRIGHT)
                r.top = std::clamp(r.top + dy, r.bottom - hi.height, r.bottom - lo.height);
            if (t.hit == HTBOTTOM || t.hit == HTBOTTOMLEFT || t.hit == HTBOTTOMRIGHT)
                r.bottom = std::clamp(r.bottom + dy, r.top + lo.height, r.top + hi.height);
        }
        // Skips the call when nothing changed, as when the pointer moves on past a size limit.
        if (r != w->rect)
            SetWindowPos(w, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (release) {
        // The drag is over before the message goes out, so its handler can begin another.
        // SetWindowPos may have run handlers that destroyed the window, hence the check.
        t = {};
        if (IsLive(w)) SendMessage(w, WM_EXITSIZEMOVE, 0, 0);
    }
}

}  // namespace plat
