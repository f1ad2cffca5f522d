// The Design window's side of the program's clipboard.
#include "editors/design_window.h"

int32_t V_DesignWindow::HasData(V_Stream& stream) { return ClipboardHasObjects(stream); }
