// Layout and drawing of menu bars and pop-up menus in the layer's flat look. Item texts
// are measured and drawn with the GUI font; "&x" underlines x, and a tab splits a pop-up
// item into its text and the right-aligned accelerator column.
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/metrics.h"

#include "dc_internal.h"
#include "menu_internal.h"
#include "window_internal.h"

#include <algorithm>

namespace plat {

namespace {

constexpr COLORREF kMenuFace = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kMenuText = RGB(0x10, 0x10, 0x10);
constexpr COLORREF kMenuGreyText = RGB(0x8A, 0x8A, 0x8A);
constexpr COLORREF kMenuHighlight = RGB(0x2F, 0x5F, 0x8F);
constexpr COLORREF kMenuHighlightText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kMenuSeparator = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF kMenuOutline = RGB(0x2B, 0x2B, 0x2B);  // as the window frames' outline

// Splits "text\taccelerator".
void SplitItemText(const std::string& text, std::string& label, std::string& accel)
{
    const size_t tab = text.find('\t');
    // Only the first tab splits. "Open\tCtrl+O" gives "Open" and "Ctrl+O"; without a tab, substr
    // takes the whole string and accel is empty.
    label = text.substr(0, tab);
    accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

int32_t TextWidth(const std::string& text)
{
    if (text.empty()) return 0;
    // The DC has an empty clip region since it serves only for measuring: DT_CALCRECT grows r to
    // fit the text and draws nothing.
    HDC dc = CreateScreenAreaDC({0, 0}, Region{});
    if (dc == nullptr) return 0;
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    Rect r{0, 0, 0, 0};
    DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_LEFT);
    ReleaseDC(nullptr, dc);
    return r.Width();
}

// Right and bottom edges are exclusive, as in FillRect, so {0, 0, 2, 2} covers four pixels. The
// shapes below rely on this.
void Fill(HDC dc, const Rect& r, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

bool Greyed(const MenuItemRec& it) { return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0; }
bool IsSeparator(const MenuItemRec& it) { return (it.flags & MF_SEPARATOR) != 0; }

// A check mark in the check column of an item row.
void DrawCheck(HDC dc, const Rect& row, COLORREF colour)
{
    const int32_t x = row.left + 4;
    const int32_t y = row.top + row.Height() / 2;
    // The short stroke goes down to the right in 2 by 2 blocks. For a row at 0,0 that is 20 high,
    // x is 4 and y is 10, so the blocks start at (4,9), (5,10) and (6,11).
    for (int32_t i = 0; i < 3; ++i) Fill(dc, {x + i, y - 1 + i, x + i + 2, y + 1 + i}, colour);
    // The long stroke carries on from there, up to the right: in the same row its blocks run from
    // (7,11) to (12,6).
    for (int32_t i = 0; i < 6; ++i) Fill(dc, {x + 3 + i, y + 1 - i, x + 5 + i, y + 3 - i}, colour);
}

// A small right-pointing triangle in the arrow column.
void DrawArrow(HDC dc, const Rect& row, COLORREF colour)
{
    const int32_t x = row.right - menu_metrics::kArrowColumn / 2 - 2;
    const int32_t y = row.top + row.Height() / 2;
    // Four one-pixel columns, 7, 5, 3 and 1 pixels high, centred on y.
    for (int32_t i = 0; i < 4; ++i) Fill(dc, {x + i, y - 3 + i, x + i + 1, y + 4 - i}, colour);
}

}  // namespace

// ---- The bar ------------------------------------------------------------------------------

Rect MenuBarRowRect(const WindowRec* w)
{
    // The empty rectangle tells callers there is no bar; MenuBarItemRects then returns no items.
    if (!IsTopLevel(w) || w->menu == nullptr) return {};
    const Rect ws = ScreenRectOf(w);
    // The row lies just above the client area, between the side frames.
    const int32_t frame = w->client.left;
    // w->client is relative to the window, so the screen position is added. With ws.top 100 and
    // client.top 45 the row ends at 145 and starts metrics::kMenu above that.
    const int32_t bottom = ws.top + w->client.top;
    return {ws.left + frame, bottom - metrics::kMenu, ws.right - frame, bottom};
}

std::vector<Rect> MenuBarItemRects(const WindowRec* w)
{
    std::vector<Rect> out;
    const Rect row = MenuBarRowRect(w);
    if (row.IsEmpty() || !IsLiveMenu(w->menu)) return out;
    int32_t x = row.left;
    for (const MenuItemRec& it : w->menu->items) {
        const int32_t width = TextWidth(it.text) + 2 * menu_metrics::kBarItemPadding;
        // Items that do not fit are cut off or left empty but not dropped, so index i here stays
        // index i in the menu. With a row from 0 to 100, an item at 90 that is 30 wide gets 90 to
        // 100, and the next one gets 100 to 100.
        const Rect r{std::min(x, row.right), row.top, std::min(x + width, row.right), row.bottom};
        out.push_back(r);
        x += width;
    }
    return out;
}

void DrawMenuBarRow(const WindowRec* w, const Region& clip, const Rect& row)
{
    // Clipping to the row as well as to clip keeps the fill and the texts out of the frame and the
    // client area.
    const Region rowClip = Region::Combine(clip, Region::FromRect(row), RegionOp::And);
    if (rowClip.IsEmpty()) return;
    HDC dc = CreateScreenAreaDC({0, 0}, rowClip);
    if (dc == nullptr) return;
    Fill(dc, row, kMenuFace);
    if (IsLiveMenu(w->menu)) {
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        // Without this the text background would be painted over the highlight.
        SetBkMode(dc, TRANSPARENT);
        const std::vector<Rect> rects = MenuBarItemRects(w);
        for (size_t i = 0; i < rects.size(); ++i) {
            const MenuItemRec& it = w->menu->items[i];
            Rect r = rects[i];
            if (r.IsEmpty()) continue;
            const bool hilite = (it.flags & MF_HILITE) != 0;
            if (hilite) Fill(dc, r, kMenuHighlight);
            // On the bar the highlight colour wins over grey, while in a pop-up grey wins.
            SetTextColor(dc, hilite ? kMenuHighlightText : Greyed(it) ? kMenuGreyText : kMenuText);
            DrawText(dc, it.text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    ReleaseDC(nullptr, dc);
}

// ---- Pop-ups ------------------------------------------------------------------------------

std::vector<Rect> MenuPopupItemRects(const MenuRec* menu)
{
    std::vector<Rect> out;
    if (!IsLiveMenu(menu)) return out;
    // The pop-up draws its own one-pixel outline; the items lie inside it.
    const int32_t right = MenuPopupSize(menu).width - metrics::kBorder;
    // Coordinates are relative to the pop-up's own top left corner, as PaintMenuPopup draws them.
    int32_t y = metrics::kBorder;
    for (const MenuItemRec& it : menu->items) {
        const int32_t h = IsSeparator(it) ? menu_metrics::kSeparatorHeight : menu_metrics::kItemHeight;
        // Separators get a rectangle too, so the indices match menu->items.
        out.push_back({metrics::kBorder, y, right, y + h});
        y += h;
    }
    return out;
}

Size MenuPopupSize(const MenuRec* menu)
{
    if (!IsLiveMenu(menu)) return {};
    int32_t labels = 0;
    int32_t accels = 0;
    int32_t height = 0;
    for (const MenuItemRec& it : menu->items) {
        if (IsSeparator(it)) {
            height += menu_metrics::kSeparatorHeight;
            continue;
        }
        height += menu_metrics::kItemHeight;
        std::string label, accel;
        SplitItemText(it.text, label, accel);
        // The widest label and the widest accelerator are found separately, because each forms a
        // column. Labels of 40 and 70 with accelerators of 30 and 0 need 70 plus the gap plus 30,
        // even though no single row is that wide.
        labels = std::max(labels, TextWidth(label));
        accels = std::max(accels, TextWidth(accel));
    }
    int32_t width = menu_metrics::kCheckColumn + labels + menu_metrics::kArrowColumn;
    // The gap is added only if some item has an accelerator.
    if (accels > 0) width += menu_metrics::kAccelGap + accels;
    width = std::max(width, 60);
    // The minimums apply inside the outline, so a menu without items still gets an area at least
    // 60 wide and 4 high. MenuPopupItemRects takes its right edge from this width, so the two must
    // agree about the border.
    return {width + 2 * metrics::kBorder, std::max(height, 4) + 2 * metrics::kBorder};
}

// The DC's origin must be the pop-up's top left corner. A selected value that matches no index,
// such as -1, highlights nothing.
void PaintMenuPopup(HDC dc, const MenuRec* menu, int32_t selected)
{
    if (!IsLiveMenu(menu)) return;
    const std::vector<Rect> rects = MenuPopupItemRects(menu);
    const Size size = MenuPopupSize(menu);
    // The whole area is filled with the outline colour and then all but one pixel on each side
    // with the face colour, which leaves the outline.
    Fill(dc, {0, 0, size.width, size.height}, kMenuOutline);
    Fill(dc, {1, 1, size.width - 1, size.height - 1}, kMenuFace);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < rects.size(); ++i) {
        const MenuItemRec& it = menu->items[i];
        const Rect row = rects[i];
        if (IsSeparator(it)) {
            const int32_t y = row.top + row.Height() / 2;
            Fill(dc, {row.left + 2, y, row.right - 2, y + 1}, kMenuSeparator);
            // Leaving here means a separator is not highlighted even if its index is selected.
            continue;
        }
        const bool sel = static_cast<int32_t>(i) == selected;
        if (sel) Fill(dc, row, kMenuHighlight);
        // A greyed item keeps its grey ink on the highlight, and the check mark and arrow use the
        // same ink as the text.
        const COLORREF ink = Greyed(it) ? kMenuGreyText : sel ? kMenuHighlightText : kMenuText;
        SetTextColor(dc, ink);
        if (it.flags & MF_CHECKED) DrawCheck(dc, row, ink);
        if (it.popup != nullptr) DrawArrow(dc, row, ink);
        std::string label, accel;
        SplitItemText(it.text, label, accel);
        // Label and accelerator share this rectangle, one aligned left and the other right. They
        // stay apart because MenuPopupSize reserved both widths and the gap.
        Rect text{row.left + menu_metrics::kCheckColumn, row.top, row.right - menu_metrics::kArrowColumn,
                  row.bottom};
        DrawText(dc, label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        // DT_NOPREFIX draws an ampersand in the accelerator as it is, while in the label it
        // underlines the next character.
        if (!accel.empty())
            DrawText(dc, accel.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

}  // namespace plat
