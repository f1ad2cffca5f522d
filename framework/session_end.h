// A session that ends without asking: a termination signal (plat/signals.h) tells every
// document frame with WM_ENDSESSION and ENDSESSION_CRITICAL; each frame hands its changed
// document to gWriteRecoveryCopyHook (framework/framework_hooks.h), never to its own
// file, and from then on closes without the save prompt. The loops end on the quit request
// the signal posts; the program's entry then closes what is left.
#pragma once

#include <cstdint>

// 1 once the session ends without asking: ConfirmClose answers 1 (close) and asks nothing.
extern int32_t gSessionEnding;
// Closes every document frame left when the main loop ended because the session ended
// (nothing is asked then); does nothing otherwise.
void CloseFramesAfterSessionEnd();
