// The colour palette's pictures, built into the program by yd_palettegen from
// content/palette/: 128 the swatch frame in 16 colours, 129 the same in black and white,
// 130 its mask, 8131 the black-and-white spectrum, 8132 the 16-colour spectrum.
#pragma once

#include <cstddef>
#include <cstdint>

struct PaletteImageData {
    int32_t number;
    const uint8_t* bytes;
    size_t size;
};
extern const PaletteImageData kPaletteImageData[];
extern const int32_t kPaletteImageCount;

// Registers the pictures under their numbers (plat::RegisterBitmapImage). Every palette
// calls it before loading them; calling it again puts them back.
void RegisterPalettePictures();
