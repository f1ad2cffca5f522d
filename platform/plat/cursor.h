// Mouse cursors: the system's arrow, I-beam, cross and wait cursors and the program's own
// cursor images (the busy animation 128 to 134 and the tool cursors 10000 to 10016).
// Cursors are shared: every load of one number answers the same handle, and they live as
// long as the process.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>
#include <vector>

namespace plat {

constexpr int IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515;

// One of the system cursors (IDC_*) or one of the program's own cursor images by number.
// The numbers do not overlap, so the instance (null for the system's, the program's for its
// own) is not needed to tell them apart. Null when there is no such cursor.
HCURSOR LoadCursor(const void* instance, int id);
// Shows the cursor (null: the arrow) and answers the one shown before. Before the window
// system has started, and on the headless backend, the cursor is only remembered.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Cursors are shared and never freed; answers true for a cursor handle.
bool DestroyCursor(HCURSOR cursor);

// A cursor's picture: 32-bit ARGB (alpha 0 clear, 255 opaque), rows top-down, and the
// hot spot, the pixel that points.
struct CursorImage {
    Size size;
    Point hot;
    std::vector<uint32_t> argb;
};
// False for a null handle. System cursors have pictures too (the backend may show its own).
bool GetCursorImage(HCURSOR cursor, CursorImage* out);

}  // namespace plat
