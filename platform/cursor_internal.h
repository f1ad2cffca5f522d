// The cursor table inside the platform layer: the pictures as text and the records the
// HCURSOR handles point at.
#pragma once

#include "plat/backend.h"
#include "plat/cursor.h"

#include <cstddef>

namespace plat {

namespace cursor_art {
// One picture: 16 rows of 16 cells after a leading newline; '#' black, 'o' white,
// '.' clear.
struct CursorArt {
    int id;
    Point hot;
    const char* rows;
};
extern const CursorArt kCursorArt[];
extern const size_t kCursorArtCount;
}  // namespace cursor_art

struct CursorRec {
    int id = 0;                            // IDC_* for system cursors, else the program's number
    bool system = false;
    CursorShape shape = CursorShape::Custom;  // what a backend with its own cursors shows
    CursorImage image;
};

}  // namespace plat
