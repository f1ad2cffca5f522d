// The colour chooser: a modal dialog built from the layer's own controls. It shows a grid
// of 48 basic colours, the caller's 16 custom colours, a sample of the current colour and
// red, green and blue fields (0 to 255), with "OK" and "Cancel".
//
// A press on a colour cell makes it the current colour and fills the three fields; typing
// in a field changes that channel (digits only, more than 255 counts as 255, an empty
// field as 0). Return or "OK" confirm; Escape, "Cancel" or closing the window cancel.
//
// While it runs, the call disables every top-level window that was enabled and enables
// exactly those again afterwards (a window the caller had disabled stays disabled). A quit
// request that arrives meanwhile cancels the dialog and is posted again for the loop
// around it.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>

namespace plat {

enum : uint32_t {
    CC_RGBINIT = 0x0001,   // start from rgbResult (otherwise from black)
    CC_FULLOPEN = 0x0002,  // accepted: the fields are always shown
};

struct CHOOSECOLOR {
    uint32_t lStructSize = 0;  // accepted as given
    HWND hwndOwner = nullptr;  // the dialog is owned by this window's top-level window
    COLORREF rgbResult = 0;    // in: the initial colour (CC_RGBINIT); out: the choice
    COLORREF* lpCustColors = nullptr;  // 16 colours shown as custom colours, or null
    uint32_t Flags = 0;
};

// True when the user confirmed: rgbResult then holds the chosen colour (8 bits per
// channel). False for a cancel (rgbResult unchanged), a null argument, or when the window
// system has not started.
bool ChooseColor(CHOOSECOLOR* cc);

namespace test {
// Identifiers of the dialog's controls, and its window class, so tests can find them.
constexpr int32_t kColourRedField = 706;
constexpr int32_t kColourGreenField = 707;
constexpr int32_t kColourBlueField = 708;
constexpr const char* kColourChooserClass = "#32770:colour";
// Called with the dialog's window once it is shown, before its loop takes a message
// (tests post input from here). Null removes it.
using ColourChooserShownHook = void (*)(HWND dialog);
void SetColourChooserShownHook(ColourChooserShownHook hook);
// Screen rectangle of basic colour cell index (0 to 47, rows of 8) or, with custom
// set, custom colour cell index (0 to 15) of the dialog shown.
bool ColourCellRect(HWND dialog, bool custom, int32_t index, Rect* out);
}  // namespace test

}  // namespace plat
