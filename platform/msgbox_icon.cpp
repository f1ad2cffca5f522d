// The message box's alert icon (kept apart from plat/window.h, see msgbox.cpp).
#include "plat/gdi.h"
#include "plat/icons.h"

namespace plat {

bool HasAlertIcon(int iconId) { return LoadIcon(nullptr, iconId) != nullptr; }

void DrawAlertIcon(HDC dc, int x, int y, int iconId)
{
    if (HICON icon = LoadIcon(nullptr, iconId))
        DrawIcon(dc, x, y, icon);
}

}  // namespace plat
