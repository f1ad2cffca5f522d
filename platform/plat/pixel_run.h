// Writing a run of pixels whose colours carry an error along the row: each pixel's colour
// may depend on what the pixel before it read back as, which only the context knows.
#pragma once

#include "plat/gdi.h"

#include <cstdint>

namespace plat {

// The colours of a run, asked for one pixel after another.
class PixelRunSource {
public:
    // The colour of pixel i of the run; `previous` is what SetPixel answered for pixel
    // i - 1 (CLR_INVALID for the first pixel, and where nothing was stored).
    virtual COLORREF Next(int32_t i, COLORREF previous) = 0;

protected:
    ~PixelRunSource() = default;
};
// count pixels of row y from x, left to right, each written and answered exactly as
// SetPixel would, with one preparation of the context (for loops over many pixels).
void SetPixelRun(HDC hdc, int32_t x, int32_t y, int32_t count, PixelRunSource& source);

}  // namespace plat
