// Lines of the span rasteriser that clip before they draw: to the target's rectangle inset
// by a quarter pixel (the outline of polygons drawn without a region) and to a clip region.
#pragma once

#include <cstdint>
#include <utility>

#include "raster/span_raster.h"
#include "raster/span_raster_impl.h"
#if __has_include("raster/polygon_clip.h")
#include "raster/polygon_clip.h"
#define YD_HAVE_VIEW_CLIP 1
#endif

namespace raster_detail {

// A line between whole pixels, clipped to the target's rectangle less a quarter pixel on
// every side, so a segment lying exactly on a border draws nothing.
template <class P>
void LineInView(const RasterTarget& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                const RasterLineWords& words)
{
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const RasterClipRect& c = t.clip;
    if (y0 >= c.bottom || y1 < c.top || (x0 >= c.right && x1 >= c.right) ||
        (x0 < c.left && x1 < c.left))
        return;
    Fixed fx0 = ToFixed(x0), fy0 = ToFixed(y0), fx1 = ToFixed(x1), fy1 = ToFixed(y1);
#ifdef YD_HAVE_VIEW_CLIP
    if (ClipSegmentToView(c.left, c.top, c.right, c.bottom, fx0, fy0, fx1, fy1) != 0)
        return;
    LineFixed<P>(t, fx0, fy0, fx1, fy1, words);
#else
    (void)fx0, (void)fy0, (void)fx1, (void)fy1, (void)words;
#endif
}

}  // namespace raster_detail
