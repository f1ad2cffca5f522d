// The reference garden's texture pictures, painted by code: small tiles for the ground
// (lawn, gravel, flagstones, brick) and upright plant pictures for the billboards (oak,
// birch, maple, pine, rose) whose background is cube index 0, the colour a texture drawn
// over its face's colour leaves out. Integer arithmetic only: the same bytes every run.
#pragma once

#include <cstdint>
#include <string_view>

class V_Pixmap;

namespace reference_garden {

// How a picture lies on its faces.
struct PictureSettings {
    int32_t width = 0;   // pixels, a power of two
    int32_t height = 0;
    // Ground tiles repeat at their real size: the picture covers `metres` of a face in
    // both directions. Plant pictures (metres 0) stretch once over their billboard.
    int32_t metres = 0;
    bool transparent = false;  // index 0 is the background
};

// The settings of the picture of that name; width 0 for a name without a picture.
[[nodiscard]] PictureSettings PictureFor(std::string_view name);
// A new pixmap (the caller disposes of it) holding the picture of that name, rows top
// first; null for a name without a picture or without memory.
[[nodiscard]] V_Pixmap* PaintPicture(std::string_view name);

}  // namespace reference_garden
