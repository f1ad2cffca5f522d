// The screen list's making and disposal, the shading-table remap for an 8-bit screen and
// the colour dialog.
#include "framework/screens.h"

#include <algorithm>
#include <iterator>

#include "framework/app_palette.h"
#include "framework/colour_tables.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "plat/colour_chooser.h"
#include "plat/gdi.h"
#include "plat/window.h"


// Creates and tears down the global screen list, and uses its screens to translate shading tables
// and to gate the colour dialog. BuildScreenList fills the screen's colour tables, and
// RemapShadeTablesForScreen later reads such a table, so building comes first. A second build does
// nothing while a list exists; DisposeScreenList clears the pointer, so the list can be built
// again.
void BuildScreenList()
{
    if (gScreenList) return;
    auto* list = NewObject<V_TypedArray<V_Offscreen*>>();
    if (!list) return;
    if (list->InitItems(0, 1) != 0) {
        list->Destroy();
        return;
    }
    // Published before the screen exists: if a later step fails, the list stays in place but
    // empty, and another call returns at the guard above.
    gScreenList = list;
    V_Offscreen* screen = NewObject<V_Offscreen>();
    if (!screen) return;
    if (GetScreenDepth() != 0) {
        plat::HDC dc = plat::GetDC(nullptr);
        screen->InitScreen(dc);
        plat::ReleaseDC(nullptr, dc);
    } else {
        screen->InitScreen(nullptr);
    }
    ResetColorTables(screen->ColorTables(), screen->ColorSurface());
    // A negative index means the list did not take the screen, so it is disposed here; otherwise
    // DisposeScreenList disposes it.
    if (gScreenList->AppendItem(screen) < 0) screen->Dispose();
}

void DisposeScreenList()
{
    if (!gScreenList) return;
    for (int32_t i = 0; i < gScreenList->Count(); ++i) {
        V_Offscreen* screen = gScreenList->Item(i);
        if (screen) screen->Dispose();
    }
    gScreenList->Destroy();
    gScreenList = nullptr;
}

// Visits 32 x 4 = 128 table pairs and turns each colour index into the screen's pixel value:
// source byte 5 writes the low byte of entries[5].pixel.
void RemapShadeTablesForScreen()
{
    V_Offscreen* screen = FirstScreen();
    if (!screen || !gShadeTablePairHook) return;
    if (screen->Planes() * screen->BitsPerPixel() != 8) return;
    const V_TypedArray<ColorTableEntry>* table = screen->ColorTables().colorTable;
    if (!table) return;
    const auto* entries = static_cast<const ColorTableEntry*>(table->Data());
    const int32_t count = table->Count();
    for (int32_t level = 0; level < 32; ++level) {
        for (int32_t cell = 0; cell < 4; ++cell) {
            // Reset for each cell, so a pointer the hook leaves unset skips the cell instead of
            // reusing the previous one.
            const uint8_t* source = nullptr;
            uint8_t* destination = nullptr;
            if (!gShadeTablePairHook(level, cell, &source, &destination) || !source ||
                !destination)
                continue;
            for (int32_t i = 0; i < kCubeSize; ++i) {
                // A source byte past the colour table names no colour: it stays as it is.
                if (source[i] < count) destination[i] = static_cast<uint8_t>(entries[source[i]].pixel);
            }
        }
    }
}

int32_t ChooseColorDialog(const char* prompt, RGB48& colour, plat::HWND owner)
{
    (void)prompt;
    if (GetScreenDepth() == 0 || gScreenList == nullptr) return 0;
    // Serves only as the depth test below; the dialog never uses the screen itself.
    V_Offscreen* deepest = nullptr;
    for (int32_t i = 0; i < gScreenList->Count(); ++i) {
        V_Offscreen* screen = gScreenList->Item(i);
        if (screen != nullptr && (deepest == nullptr || screen->GetDepth() > deepest->GetDepth())) deepest = screen;
    }
    if (deepest == nullptr || deepest->GetDepth() == 0) return 0;

    plat::COLORREF custom[16];
    std::fill(std::begin(custom), std::end(custom), plat::RGB(0xFF, 0xFF, 0xFF));
    plat::CHOOSECOLOR cc;
    cc.lStructSize = 36;
    cc.hwndOwner = owner;
    // Only the high bytes reach the dialog, so confirming an untouched 0xABCD channel stores
    // 0xAB00.
    cc.rgbResult = plat::RGB(static_cast<uint8_t>(colour.red >> 8), static_cast<uint8_t>(colour.green >> 8),
                             static_cast<uint8_t>(colour.blue >> 8));
    cc.lpCustColors = custom;
    cc.Flags = plat::CC_RGBINIT | plat::CC_FULLOPEN;
    // The chooser disables the program's enabled top-level windows around its own loop and
    // enables exactly those again.
    if (!plat::ChooseColor(&cc)) return 0;
    colour.red = static_cast<uint16_t>(plat::GetRValue(cc.rgbResult) << 8);
    colour.green = static_cast<uint16_t>(plat::GetGValue(cc.rgbResult) << 8);
    colour.blue = static_cast<uint16_t>(plat::GetBValue(cc.rgbResult) << 8);
    return 1;
}
