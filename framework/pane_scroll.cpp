// Pane scrolling: the scroll-bar parts, the scroll limits from the content rectangle,
// bringing the bars in line, scrolling by a distance or to positions, and keeping the
// positions while the pane is out of its window.
#include "framework/pane_scroll.h"

#include <algorithm>
#include <cstdint>

#include "framework/v_pane.h"
#include "plat/scrollbar.h"

namespace {

// Arithmetic on positions is done in 64 bits and brought back into the 32-bit range, so
// that extreme content rectangles or distances cannot wrap a position round.
int32_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); }

int32_t Saturate(int64_t v) { return Clamp64(v, INT32_MIN, INT32_MAX); }

// The thumb messages carry the position as a signed 16-bit value, which wraps for ranges
// beyond it (a large plan drawn at a high zoom): the bar's own record of the drag gives
// the position in full when its low 16 bits are the message's.
int32_t ThumbPosition(plat::HWND h, int32_t barKind, int32_t min, int32_t max, int32_t position)
{
    if (min >= INT16_MIN && max <= INT16_MAX)
        return position;
    plat::SCROLLINFO si;
    si.fMask = plat::SIF_TRACKPOS;
    if (plat::GetScrollInfo(h, barKind, &si) && static_cast<int16_t>(si.nTrackPos) == static_cast<int16_t>(position))
        return si.nTrackPos;
    return position;
}

}  // namespace

// ---- V_ScrollBar --------------------------------------------------------------------------

void V_ScrollBar::Init()
{
    V_Item::Init();
    barKind = kBarHorizontal;
    unit = lineStep = pageStep = 1;
}

void V_VScrollBar::Init()
{
    V_ScrollBar::Init();
    barKind = kBarVertical;
}

void V_HScrollBar::Init()
{
    V_ScrollBar::Init();
    barKind = kBarHorizontal;
}

plat::HWND V_ScrollBar::BarWindow() const { return owner != nullptr ? owner->GetHwnd() : nullptr; }

void V_ScrollBar::SetPos(int32_t pos)
{
    if (plat::HWND h = BarWindow(); h != nullptr)
        plat::SetScrollPos(h, barKind, pos, true);
}

int32_t V_ScrollBar::GetPos() const
{
    plat::HWND h = BarWindow();
    return h != nullptr ? plat::GetScrollPos(h, barKind) : 0;
}

void V_ScrollBar::SetRange(int32_t min, int32_t max)
{
    if (plat::HWND h = BarWindow(); h != nullptr)
        plat::SetScrollRange(h, barKind, min, max, true);
}

void V_ScrollBar::GetRange(int32_t& min, int32_t& max) const
{
    min = max = 0;
    if (plat::HWND h = BarWindow(); h != nullptr)
        plat::GetScrollRange(h, barKind, &min, &max);
}

void V_ScrollBar::HandleScroll(int32_t code, int32_t position)
{
    plat::HWND h = BarWindow();
    if (h == nullptr)
        return;
    const int64_t p = plat::GetScrollPos(h, barKind);
    int32_t min = 0, max = 0;
    plat::GetScrollRange(h, barKind, &min, &max);
    int64_t next = p;
    switch (code) {
    case plat::SB_LINEUP: next = p - lineStep; break;
    case plat::SB_LINEDOWN: next = p + lineStep; break;
    case plat::SB_PAGEUP: next = p - pageStep; break;
    case plat::SB_PAGEDOWN: next = p + pageStep; break;
    case plat::SB_THUMBPOSITION:
    case plat::SB_THUMBTRACK: next = ThumbPosition(h, barKind, min, max, position); break;
    case plat::SB_TOP: next = min; break;
    case plat::SB_BOTTOM: next = max; break;
    default: return;  // SB_ENDSCROLL and anything else: nothing to do
    }
    // The bar keeps the position within its range; the clamp here only keeps a step
    // beyond the 32-bit range from wrapping round before it gets there.
    plat::SetScrollPos(h, barKind, Clamp64(next, min, max), true);
    if (code != plat::SB_THUMBTRACK && owner != nullptr)
        owner->Draw(kUpdateScrolled);
}

// ---- The pane's parts and per-bar calls ----------------------------------------------------

namespace {

// The part the pane has for a bar, when it has one and is in a window.
V_ScrollBar* PartOf(const V_Pane* pane, int32_t flag)
{
    if ((pane->initFlags & flag) == 0 || pane->GetWindow() == nullptr)
        return nullptr;
    return static_cast<V_ScrollBar*>(flag == kPaneVScroll ? pane->vScrollBar : pane->hScrollBar);
}

V_ScrollBar* VPart(const V_Pane* pane) { return PartOf(pane, kPaneVScroll); }
V_ScrollBar* HPart(const V_Pane* pane) { return PartOf(pane, kPaneHScroll); }

}  // namespace

void V_Pane::MakeScrollBars()
{
    if ((initFlags & kPaneVScroll) != 0 && vScrollBar == nullptr) {
        if (auto* part = NewItem<V_VScrollBar>(); part != nullptr) {
            part->Init();
            vScrollBar = part;
        }
    }
    if ((initFlags & kPaneHScroll) != 0 && hScrollBar == nullptr) {
        if (auto* part = NewItem<V_HScrollBar>(); part != nullptr) {
            part->Init();
            hScrollBar = part;
        }
    }
}

void V_Pane::HandleScrollMessage(int32_t barKind, int32_t code, int32_t position)
{
    V_Item* part = barKind == kBarVertical ? vScrollBar : hScrollBar;
    if (part != nullptr)
        static_cast<V_ScrollBar*>(part)->HandleScroll(code, position);
}

void V_Pane::SetVScrollUnit(int32_t n)
{
    if (V_ScrollBar* p = VPart(this))
        p->SetUnit(n);
}

void V_Pane::SetHScrollUnit(int32_t n)
{
    if (V_ScrollBar* p = HPart(this))
        p->SetUnit(n);
}

void V_Pane::SetVScrollPageStep(int32_t n)
{
    if (V_ScrollBar* p = VPart(this))
        p->SetPageStep(n);
}

void V_Pane::SetHScrollPageStep(int32_t n)
{
    if (V_ScrollBar* p = HPart(this))
        p->SetPageStep(n);
}

void V_Pane::SetVScrollLineStep(int32_t n)
{
    if (V_ScrollBar* p = VPart(this))
        p->SetLineStep(n);
}

void V_Pane::SetHScrollLineStep(int32_t n)
{
    if (V_ScrollBar* p = HPart(this))
        p->SetLineStep(n);
}

void V_Pane::SetVScrollPos(int32_t pos)
{
    if (V_ScrollBar* p = VPart(this))
        p->SetPos(pos);
}

void V_Pane::SetHScrollPos(int32_t pos)
{
    if (V_ScrollBar* p = HPart(this))
        p->SetPos(pos);
}

int32_t V_Pane::GetVScrollPos()
{
    const V_ScrollBar* p = VPart(this);
    return p != nullptr ? p->GetPos() : 0;
}

int32_t V_Pane::GetHScrollPos()
{
    const V_ScrollBar* p = HPart(this);
    return p != nullptr ? p->GetPos() : 0;
}

void V_Pane::SetVScrollRange(int32_t min, int32_t max)
{
    if (V_ScrollBar* p = VPart(this))
        p->SetRange(min, max);
}

void V_Pane::SetHScrollRange(int32_t min, int32_t max)
{
    if (V_ScrollBar* p = HPart(this))
        p->SetRange(min, max);
}

void V_Pane::GetVScrollRange(int32_t& min, int32_t& max)
{
    min = max = 0;
    if (const V_ScrollBar* p = VPart(this))
        p->GetRange(min, max);
}

void V_Pane::GetHScrollRange(int32_t& min, int32_t& max)
{
    min = max = 0;
    if (const V_ScrollBar* p = HPart(this))
        p->GetRange(min, max);
}

// ---- Limits, bars and scrolling -----------------------------------------------------------

// A content no larger than the pane gives a range of one position: it cannot scroll.
void V_Pane::ComputeScrollLimits()
{
    const plat::Rect& c = contentRect;
    const plat::Rect& b = localBounds;
    scrollLimits.left = c.left;
    scrollLimits.top = c.top;
    scrollLimits.bottom =
        Saturate(std::max<int64_t>(int64_t{c.bottom} - (int64_t{b.bottom} - b.top), c.top));
    scrollLimits.right =
        Saturate(std::max<int64_t>(int64_t{c.right} - (int64_t{b.right} - b.left), c.left));
}

void V_Pane::UpdateScrollBars(int32_t redraw)
{
    const int32_t v = GetVScrollPos();
    const int32_t h = GetHScrollPos();
    if (vScrollBar != nullptr) {
        vScrollBar->Activate(1);
        SetVScrollRange(scrollLimits.top, scrollLimits.bottom);
        if (v > scrollLimits.bottom)
            SetVScrollPos(scrollLimits.bottom);
        else if (v < scrollLimits.top)
            SetVScrollPos(scrollLimits.top);
        SetupVScroll();
    }
    if (hScrollBar != nullptr) {
        hScrollBar->Activate(1);
        SetHScrollRange(scrollLimits.left, scrollLimits.right);
        if (h > scrollLimits.right)
            SetHScrollPos(scrollLimits.right);
        else if (h < scrollLimits.left)
            SetHScrollPos(scrollLimits.left);
        SetupHScroll();
    }
    UpdateDepth();
    SizeChanged();
    if (redraw != 0)
        Draw(active != 0 ? kUpdateBarsActive : kUpdateBarsInactive);
}

// Positive dx, dy move the content right and down, so the positions go down. A move that
// is blocked along one axis moves along neither.
int32_t V_Pane::Scroll(int32_t dx, int32_t dy)
{
    ComputeScrollLimits();
    UpdateScrollBars(0);
    const int32_t v = GetVScrollPos();
    const int32_t h = GetHScrollPos();
    int32_t newV = v, newH = h;
    if (dy != 0 && VPart(this) != nullptr) {
        int32_t lo = 0, hi = 0;
        GetVScrollRange(lo, hi);
        newV = Clamp64(int64_t{v} - dy, lo, hi);
    }
    if (dx != 0 && HPart(this) != nullptr) {
        int32_t lo = 0, hi = 0;
        GetHScrollRange(lo, hi);
        newH = Clamp64(int64_t{h} - dx, lo, hi);
    }
    int32_t blocked = 0;
    if (dy != 0 && newV == v)
        blocked |= 1;
    if (dx != 0 && newH == h)
        blocked |= 2;
    if (blocked != 0)
        return blocked;
    if (newV != v)
        SetVScrollPos(newV);
    if (newH != h)
        SetHScrollPos(newH);
    Draw(kUpdateScrolled);
    return 0;
}

void V_Pane::ScrollTo(int32_t h, int32_t v, int32_t code)
{
    int32_t vMin = 0, vMax = 0, hMin = 0, hMax = 0;
    GetVScrollRange(vMin, vMax);
    GetHScrollRange(hMin, hMax);
    Focus();
    if (VPart(this) != nullptr)
        SetVScrollPos(std::clamp(v, vMin, vMax));
    if (HPart(this) != nullptr)
        SetHScrollPos(std::clamp(h, hMin, hMax));
    Unfocus();
    Draw(code != 0 ? code : kUpdateScrolled);
}

void V_Pane::SaveScrollPositions()
{
    savedVScrollPos = VPart(this) != nullptr ? GetVScrollPos() : 0;
    savedHScrollPos = HPart(this) != nullptr ? GetHScrollPos() : 0;
}

void V_Pane::RestoreScrollPositions()
{
    if (VPart(this) != nullptr)
        SetVScrollPos(savedVScrollPos);
    if (HPart(this) != nullptr)
        SetHScrollPos(savedHScrollPos);
}
