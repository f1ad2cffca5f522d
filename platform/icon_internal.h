// The alert icons' pictures as text and the records HICON handles point at.
#pragma once

#include "plat/icons.h"

#include <cstddef>

namespace plat {

namespace icon_art {
// One picture: 32 rows of 32 cells after a leading newline. Cells: '.' clear, 'k' black,
// 'w' white, 'g' grey, 'r' red, 'y' yellow, 'b' blue, 'G' green, 'n' brown.
struct IconArt {
    int id;
    const char* rows;
};
extern const IconArt kIconArt[];
extern const size_t kIconArtCount;
}  // namespace icon_art

struct IconRec {
    int id = 0;
    IconImage image;
};

}  // namespace plat
