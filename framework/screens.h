// The screen list: one screen object (an offscreen set up as a screen for the whole
// display) that owns the colour conversion tables the other offscreens borrow; and the
// display's rectangle and depth.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/v_array.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Offscreen;
class V_Port;

// References to screen objects (grow step 1); always exactly one after BuildScreenList.
extern V_TypedArray<V_Offscreen*>* gScreenList;

// Makes gScreenList with its one screen object and the screen's colour tables.
void BuildScreenList();
// Disposes the screen objects and the list (shut-down and tests).
void DisposeScreenList();
// The first screen, or null without a list.
[[nodiscard]] V_Offscreen* FirstScreen();
// The first screen object whose bounds contain the point, or null.
[[nodiscard]] V_Offscreen* FindScreenAtPoint(int32_t x, int32_t y);
// The screen with the largest bounds area (the first of equal ones), or null without a
// list. An empty rectangle is first widened in place: bottom + 1 when top equals bottom,
// else right + 1 when left equals right.
[[nodiscard]] V_Offscreen* ScreenForRect(plat::Rect& rect);

// 0, 0, HORZRES, VERTRES of the screen.
void GetScreenRect(plat::Rect& out);
// The same with width and height cut to at most 800 x 600 (default window placements).
void GetScreenRectLimited(plat::Rect& out);
// The display's bits per pixel when it can copy bit blocks, else 0.
[[nodiscard]] int32_t GetScreenDepth();
[[nodiscard]] int32_t GetScreenDepthFor(V_Port* port);
// The depth recorded at graphics start-up, in any case.
[[nodiscard]] int32_t GetDisplayDepth();

// The colour dialog: starts from the colour's high bytes with sixteen white custom colours
// and, when the user confirms, stores each chosen 8-bit channel times 256 into the colour
// and answers 1. Cancelled, or on a display that cannot copy bit blocks or has no screen
// of any depth: 0 and the colour unchanged. The prompt names the choice for the caller;
// the dialog keeps its own caption. `owner` is the window the dialog belongs to (the
// caller's document frame window; null: none).
int32_t ChooseColorDialog(const char* prompt, RGB48& colour, plat::HWND owner);
