// The colour cube, the application palette and the button colours.
#include "framework/app_palette.h"

#include <algorithm>
#include <array>
#include <vector>

#include "framework/display.h"
#include "plat/gdi.h"
#include "plat/palette.h"
#include "plat/window.h"

// Turns 16-bit colours into indices of a fixed colour cube and back, and loads that cube into a
// GDI palette for palette screens. BuildColorCube fills three lookup tables and allocates
// gColorCube; CubeIndex, CubeColor and CubeColorsOfBytes call it on first use, so they need no
// set-up call. CreatePaletteWindow copies the cube into gAppPalette, RealizeAppPalette later
// claims those entries for a window, and DeletePalette gives both objects up. The button colours
// are separate state that LoadSystemColors replaces.
V_TypedArray<RGB48>* gColorCube = nullptr;
int32_t gCubeRedTable[256];
int32_t gCubeGreenTable[256];
int32_t gCubeBlueTable[256];
plat::HPALETTE gAppPalette = nullptr;

// These greys hold until LoadSystemColors overwrites both sets.
ButtonColors gButtonUpColors = {{GreyColor(0xC000), GreyColor(0xFF00), GreyColor(0x8000),
                                 GreyColor(0x8000), GreyColor(0xFF00), kColorBlack,
                                 kColorBlack}};
ButtonColors gButtonDownColors = {{GreyColor(0xB000), GreyColor(0x8000), GreyColor(0xB000),
                                   GreyColor(0xB000), GreyColor(0x8000), kColorBlack,
                                   kColorBlack}};


namespace {

// Channel values of the six levels, brightest first: level index i is kLevels[i].
constexpr uint16_t kLevels[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};

// The level index of a channel's high byte: the nearest of 255, 204, 153, 102, 51, 0.
constexpr int32_t LevelOfByte(int32_t byte)
{
    if (byte >= 230) return 0;
    if (byte >= 178) return 1;
    if (byte >= 128) return 2;
    if (byte >= 77) return 3;
    if (byte >= 26) return 4;
    return 5;
}

// The weights 36, 6 and 1 are multiplied in here, so CubeIndex only adds three lookups. High bytes
// 255, 128 and 16 have levels 0, 2 and 5 and give 0 + 12 + 5 = 17.
void FillLookupTables()
{
    for (int32_t byte = 0; byte < 256; ++byte) {
        const int32_t level = LevelOfByte(byte);
        gCubeRedTable[byte] = 36 * level;
        gCubeGreenTable[byte] = 6 * level;
        gCubeBlueTable[byte] = level;
    }
}

// Undoes the weighting: 17 gives levels 0, 2 and 5, hence 0xFFFF, 0x9999, 0x0000. There is no
// range check, so the caller must pass 0..215; 216 would index past kLevels.
constexpr RGB48 CubeColorOf(int32_t index)
{
    return RGB48{kLevels[index / 36], kLevels[(index / 6) % 6], kLevels[index % 6]};
}

// CubeColor's answer for every byte value: the cube's colours, then black.
constexpr std::array<RGB48, 256> MakeCubeColorsOfBytes()
{
    std::array<RGB48, 256> out{};
    for (int32_t i = 0; i < kCubeSize; ++i)
        out[static_cast<size_t>(i)] = CubeColorOf(i);
    return out;
}
constexpr std::array<RGB48, 256> kCubeColorsOfBytes = MakeCubeColorsOfBytes();

// A logical palette of n entries on the heap (the header holds the first entry).
struct PaletteBlock {
    explicit PaletteBlock(int32_t n)
        : bytes(sizeof(plat::LOGPALETTE) + sizeof(plat::PALETTEENTRY) * (n - 1))
    {
        // 0x300 is the version number GDI expects in a logical palette.
        Header()->palVersion = 0x300;
        Header()->palNumEntries = static_cast<uint16_t>(n);
    }
    plat::LOGPALETTE* Header() { return reinterpret_cast<plat::LOGPALETTE*>(bytes.data()); }
    plat::PALETTEENTRY* Entries() { return Header()->palPalEntry; }
    std::vector<uint64_t> bytes;  // 8-byte units keep the header aligned
};

}  // namespace

// Does nothing once the cube exists. The tables are filled before the allocation, so CubeIndex
// still answers correctly if that fails; gColorCube then stays null and the next call tries again.
void BuildColorCube()
{
    if (gColorCube) return;
    FillLookupTables();
    auto* cube = NewObject<V_TypedArray<RGB48>>();
    if (!cube) return;
    if (cube->InitItems(kCubeSize, 1) != 0) {
        cube->Destroy();
        return;
    }
    for (int32_t i = 0; i < kCubeSize; ++i) (void)cube->SetItem(i, CubeColorOf(i));
    // Published only when complete, because a non-null pointer is what tells other callers that
    // the cube is ready.
    gColorCube = cube;
}

int32_t CubeIndex(const RGB48& color)
{
    if (!gColorCube) BuildColorCube();
    return gCubeRedTable[color.red >> 8] + gCubeGreenTable[color.green >> 8] +
           gCubeBlueTable[color.blue >> 8];
}

void CubeColor(RGB48& out, int32_t index)
{
    if (!gColorCube) BuildColorCube();
    if (index < 0 || index >= kCubeSize) {
        out = kColorBlack;
        return;
    }
    // Read from the compile-time table, not from gColorCube, so the answer holds even if the cube
    // could not be allocated.
    out = kCubeColorsOfBytes[static_cast<size_t>(index)];
}

const RGB48* CubeColorsOfBytes()
{
    if (!gColorCube) BuildColorCube();
    // The table has static storage: it stays valid after DeletePalette and must not be freed.
    return kCubeColorsOfBytes.data();
}

uint32_t CubeColorValue(int32_t index)
{
    if (index < 0 || index >= kCubeSize) return 0;
    const RGB48 c = CubeColorOf(index);
    // Red lands in the high byte, the reverse of a GDI COLORREF: index 17 gives 0xFF9900.
    return (static_cast<uint32_t>(c.red >> 8) << 16) | (static_cast<uint32_t>(c.green >> 8) << 8) |
           (c.blue >> 8);
}

// For grey 0xC000 (49152) the first pick is 52428, error -3276. The next aim, 45876, picks 52428
// again; the third, 42600, picks 39321, and the fourth, 52431, picks 52428. The indices are 43,
// 43, 86, 43, and their average of about 49151 nearly equals the grey asked for.
void DitherCubeIndices(const RGB48& color, uint8_t& out0, uint8_t& out1, uint8_t& out2,
                       uint8_t& out3)
{
    uint8_t* outs[4] = {&out0, &out1, &out2, &out3};
    const int32_t want[3] = {color.red, color.green, color.blue};
    int32_t error[3] = {0, 0, 0};
    RGB48 aim = color;
    for (uint8_t* out : outs) {
        const int32_t index = CubeIndex(aim);
        *out = static_cast<uint8_t>(index);
        const RGB48 got = CubeColorOf(index);
        const int32_t have[3] = {got.red, got.green, got.blue};
        int32_t next[3];
        for (int c = 0; c < 3; ++c) {
            error[c] += want[c] - have[c];
            // Only the aim is clamped, so that it fits a 16-bit channel; the running error keeps
            // its full value for the cells that follow.
            next[c] = std::clamp(want[c] + error[c], 0, 65535);
        }
        aim = RGB48{static_cast<uint16_t>(next[0]), static_cast<uint16_t>(next[1]),
                    static_cast<uint16_t>(next[2])};
    }
}

int32_t CreatePaletteWindow(plat::HINSTANCE instance)
{
    constexpr int32_t kReserved = 10;
    gAppPalette = nullptr;
    BuildColorCube();
    if (!gColorCube) return 0;

    // A 4-bit display keeps its sixteen system colours.
    if (::GetScreenDepth() == 4) {
        plat::HDC screen = plat::GetDC(nullptr);
        PaletteBlock pal(16);
        plat::GetSystemPaletteEntries(screen, 0, 16, pal.Entries());
        gAppPalette = plat::CreatePalette(pal.Header());
        int32_t realised = 0;
        if (gAppPalette) {
            plat::SelectPalette(screen, gAppPalette, false);
            realised = static_cast<int32_t>(plat::RealizePalette(screen));
        }
        plat::ReleaseDC(nullptr, screen);
        return realised;
    }

    const int32_t cubeCount = gColorCube->Count();
    if (cubeCount <= 20) return 0;

    plat::HWND window = plat::CreateWindowEx(0, "STATIC", "Palette Window", plat::WS_DISABLED,
                                             0, 0, 100, 100, nullptr, nullptr, instance,
                                             nullptr);
    // GDI lets the foreground window's palette claim system entries first, so the window comes
    // forward before anything is realised.
    if (window) plat::SetForegroundWindow(window);
    // Without the window (no such class yet) the screen's context does the same job.
    plat::HDC dc = plat::GetDC(window);

    // Clear the system palette so that the cube lands where asked.
    {
        PaletteBlock black(256);
        // PC_NOCOLLAPSE gives each black an entry of its own; without it the identical colours
        // would all be matched to a single one.
        for (int32_t i = 0; i < 256; ++i) black.Entries()[i] = {0, 0, 0, plat::PC_NOCOLLAPSE};
        plat::HPALETTE clear = plat::CreatePalette(black.Header());
        if (clear) {
            plat::HPALETTE previous = plat::SelectPalette(dc, clear, false);
            plat::RealizePalette(dc);
            // The palette has to leave the context before it is deleted.
            if (previous) plat::SelectPalette(dc, previous, false);
            plat::DeleteObject(clear);
        }
    }

    PaletteBlock pal(256);
    plat::PALETTEENTRY* e = pal.Entries();
    for (int32_t i = 0; i < 256; ++i) e[i] = {0, 0, 0, 0};
    // Supplies the system colours that entries 0..9 and 246..255 keep; the entries between are
    // overwritten below.
    plat::GetSystemPaletteEntries(dc, 0, 256, e);
    for (int32_t i = 0; i < 256; ++i) e[i].peFlags = 0;
    const int32_t last = 256 - kReserved - 1;  // 245
    for (int32_t i = kReserved; i <= last; ++i) e[i].peFlags = plat::PC_NOCOLLAPSE;
    // With 216 colours this is min(226, 246) = 226: the cube takes 10..225 and black fills
    // 226..245.
    const int32_t cubeEnd = std::min(kReserved + cubeCount, last + 1);
    for (int32_t i = kReserved; i < cubeEnd; ++i) {
        const RGB48 c = gColorCube->Item(i - kReserved);
        uint8_t blue = static_cast<uint8_t>(c.blue >> 8);
        // Keep every cube entry distinct from the reserved colours, so the system never
        // folds one onto another: blue is made odd (255 cannot be, and becomes 254).
        blue = blue == 255 ? 254 : static_cast<uint8_t>(blue | 1);
        // White, cube index 0, is stored as 255, 255, 254, and black, index 215, as 0, 0, 1.
        e[i] = {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8), blue,
                plat::PC_NOCOLLAPSE};
    }
    for (int32_t i = cubeEnd; i <= last; ++i) e[i] = {0, 0, 0, plat::PC_NOCOLLAPSE};

    gAppPalette = plat::CreatePalette(pal.Header());
    int32_t realised = 0;
    if (gAppPalette) {
        plat::HPALETTE previous = plat::SelectPalette(dc, gAppPalette, false);
        realised = static_cast<int32_t>(plat::RealizePalette(dc));
        // Passing true selects the old palette as a background one, so it does not compete for the
        // entries just realised.
        if (previous) plat::SelectPalette(dc, previous, true);
    }
    plat::ReleaseDC(window, dc);
    if (window) plat::DestroyWindow(window);
    return realised;
}

int32_t RealizeAppPalette(plat::HWND window)
{
    // Without a palette, as before CreatePaletteWindow or after DeletePalette, this answers 0 and
    // leaves the window alone.
    if (!gAppPalette) return 0;
    plat::HDC dc = plat::GetDC(window);
    if (!dc) return 0;
    plat::HPALETTE previous = plat::SelectPalette(dc, gAppPalette, false);
    const int32_t realised = static_cast<int32_t>(plat::RealizePalette(dc));
    if (previous) plat::SelectPalette(dc, previous, true);
    plat::ReleaseDC(window, dc);
    return realised;
}

// Both pointers are cleared, so a second call does nothing. A later CubeIndex or CubeColor call
// builds the cube again, but only CreatePaletteWindow makes a new palette.
void DeletePalette()
{
    if (gAppPalette) plat::DeleteObject(gAppPalette);
    gAppPalette = nullptr;
    if (gColorCube) gColorCube->Destroy();
    gColorCube = nullptr;
}

// The colours are copied at the time of the call, so a system colour change shows only after
// another call. Both sets then share face and text and differ only in their edges.
void LoadSystemColors()
{
    const RGB48 highlight = ColorFromStored(plat::GetSysColor(plat::COLOR_HIGHLIGHT));
    const RGB48 shadow = ColorFromStored(plat::GetSysColor(plat::COLOR_BTNSHADOW));
    const RGB48 text = ColorFromStored(plat::GetSysColor(plat::COLOR_BTNTEXT));
    const RGB48 face = ColorFromStored(plat::GetSysColor(plat::COLOR_BTNFACE));
    gButtonDownColors = {{face, highlight, shadow, shadow, highlight, text, text}};
    gButtonUpColors = {{face, shadow, highlight, highlight, shadow, text, text}};
}
