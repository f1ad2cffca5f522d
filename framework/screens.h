// The screen list: one screen object (an offscreen set up as a screen for the whole
// display) that owns the colour conversion tables the other offscreens borrow. The list
// itself and its lookups are declared with the offscreens (framework/offscreen.h), the
// display's rectangle and depth in framework/display.h.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/display.h"
#include "framework/offscreen.h"
#include "framework/v_array.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Offscreen;
class V_Port;


// Makes gScreenList with its one screen object and the screen's colour tables.
void BuildScreenList();
// Disposes the screen objects and the list (shut-down and tests).
void DisposeScreenList();


// The colour dialog: starts from the colour's high bytes with sixteen white custom colours
// and, when the user confirms, stores each chosen 8-bit channel times 256 into the colour
// and answers 1. Cancelled, or on a display that cannot copy bit blocks or has no screen
// of any depth: 0 and the colour unchanged. The prompt names the choice for the caller;
// the dialog keeps its own caption. `owner` is the window the dialog belongs to (the
// caller's document frame window; null: none).
int32_t ChooseColorDialog(const char* prompt, RGB48& colour, plat::HWND owner);
