// What a Design window offers the parts around its plan pane (the coordinate bar and the
// depth ruler) about the object-defaults box: the box a new object takes, which the depth
// readouts and the depth ruler show along the view's line of sight. The Design window
// implements it; the parts find it by casting their owner window, so an editor window
// that is no Design window simply has no box (the parts then show 0).
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "plat/geometry.h"

class V_DefaultsRangeSource {
public:
    // The low and high value (16.16) of the object-defaults box along axis 1 (x), 2 (y)
    // or 3 (z); the window loads its cache of the box first when the cache is invalid.
    virtual void GetDefaultsRange(Fixed& low, Fixed& high, int32_t axis) = 0;
    // The box along the view's depth axis in whole units, as a ruler rectangle: left and
    // right 0, top the larger and bottom the smaller of the two depth values.
    virtual void GetDepthRangeRect(plat::Rect& out) = 0;

protected:
    ~V_DefaultsRangeSource() = default;
};
