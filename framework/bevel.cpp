// Raised bevels, flat cells and black-and-white cells of button groups and palettes.
#include "framework/bevel.h"

#include "framework/drawing_layer.h"

namespace {

plat::Rect GrownAtLeftTop(const plat::Rect& rect)
{
    return plat::Rect{rect.left - 1, rect.top - 1, rect.right, rect.bottom};
}

plat::Rect Inset(const plat::Rect& r, int32_t n) { return plat::Rect{r.left + n, r.top + n, r.right - n, r.bottom - n}; }

void Line(const RGB48& color, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    SetForeColor(color);
    MovePenTo(x0, y0);
    DrawLineTo(x1, y1);
}

}  // namespace

void DrawRaisedBevel(const plat::Rect& rect, const ButtonColors& colors)
{
    plat::Rect r = GrownAtLeftTop(rect);
    SetForeColor(kColorBlack);
    FrameRectangle(r);
    r = Inset(r, 2);
    SetForeColor(colors.colors[kBevelFace]);
    PaintRectangle(r);
    // Each line stops one pixel short of its end point: the top and bottom lines own the
    // four corners.
    Line(colors.colors[kBevelTop], r.left - 1, r.top - 1, r.right + 1, r.top - 1);
    Line(colors.colors[kBevelRight], r.right, r.top, r.right, r.bottom);
    Line(colors.colors[kBevelBottom], r.right, r.bottom, r.left - 2, r.bottom);
    Line(colors.colors[kBevelLeft], r.left - 1, r.bottom - 1, r.left - 1, r.top - 1);
}

void DrawFlatCell(const plat::Rect& rect, const ButtonColors& colors)
{
    plat::Rect r = GrownAtLeftTop(rect);
    SetForeColor(kColorBlack);
    FrameRectangle(r);
    r = Inset(r, 1);
    SetForeColor(colors.colors[kBevelFace]);
    PaintRectangle(r);
}

void DrawMonoCell(const plat::Rect& rect, int32_t down)
{
    const plat::Rect r = GrownAtLeftTop(rect);
    SelectPattern(kPatternSolid);
    if (down != 0)
        PaintRectangle(r);
    else
        EraseRectangle(r);
    FrameRectangle(r);
}
