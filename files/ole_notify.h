// Telling the containers of a design about what happens to it, and the conversion between
// screen pixels and the HIMETRIC units (hundredths of a millimetre) of an embedded extent.
#pragma once

#include <cstdint>

#include "plat/ole.h"

class V_DesignDocWindow;

// What NotifyOleClients tells; each goes only where its receiver is present.
enum : int32_t {
    kOleNotifySaved = 1,         // the advise holder's SendOnSave
    kOleNotifyRenamed = 2,       // its SendOnRename with the frame's moniker (needs one)
    kOleNotifyClosed = 3,        // its SendOnClose
    kOleNotifyWindowShown = 4,   // the client site's OnShowWindow(TRUE)
    kOleNotifyWindowHidden = 5,  // OnShowWindow(FALSE)
    kOleNotifyShowObject = 6,    // the client site's ShowObject
    kOleNotifySaveObject = 7,    // the client site's SaveObject, only for a modified document
    kOleNotifyDataChanged = 8,   // the data advise holder's SendOnDataChange(frame's data, 0, 0)
};

// Sends the notification `code` (above) to the frame's client site or advise holders. A
// missing receiver, a null frame and any other code send nothing.
void NotifyOleClients(V_DesignDocWindow* frame, int32_t code);

// Width and height, rounded: pixels x 2540 / the screen's pixels per inch, and back.
void PixelsToHimetric(const plat::SIZEL& pixels, plat::SIZEL* himetric);
void HimetricToPixels(const plat::SIZEL& himetric, plat::SIZEL* pixels);
