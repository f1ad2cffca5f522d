// V_ColorPalettePane: the colour picker that pops up from a Color Bar while the mouse
// button is held. It shows the current colour in a swatch, the 30 most recently used
// ("custom") colours and a spectrum of fixed colours; the colour under the pointer at the
// release is the result, and a release on the swatch opens the system colour dialog.
//
// One palette belongs to the object-defaults section of each preferences record (made
// through gMakeColorPaletteHook, ended by the section's Destroy), which stores its custom
// colours through WriteCustomColors.
//
// Geometry (pane pixels, right and bottom exclusive): swatch (8, 4)-(48, 44); custom grid
// (55, 8)-(295, 40), 15 x 2 cells of 16; spectrum from (8, 48), 16 x 1 cells of 18 x 49
// below 4 bits per pixel, else 36 x 11 cells of 8 x 8, one pixel less than the cells on
// each axis (the grid lines between cells are part of it).
//
// Images shared by all palettes (frame pictures, mask, swatch buffers, spectrum) are made
// by the first palette's Init and released with the last palette's Destroy.
#pragma once

#include <cstdint>

#include "document/preferences.h"
#include "framework/colour.h"
#include "framework/v_array.h"
#include "framework/v_pane.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Offscreen;
class V_Stream;

// Hot areas of the palette.
constexpr int32_t kPaletteHotNone = 0;
constexpr int32_t kPaletteHotSwatch = 1;
constexpr int32_t kPaletteHotCustom = 2;
constexpr int32_t kPaletteHotSpectrum = 3;

// Layout modes: below 4 bits per pixel, and 4 or more.
constexpr int32_t kPaletteLayoutGrey = 1;
constexpr int32_t kPaletteLayoutColour = 3;

// Picture numbers (editors/palette_images.h).
constexpr int32_t kPaletteFrameColourImage = 128;
constexpr int32_t kPaletteFrameMonoImage = 129;
constexpr int32_t kPaletteMaskImage = 130;
constexpr int32_t kPaletteSpectrumMonoImage = 8131;
constexpr int32_t kPaletteSpectrumColourImage = 8132;

// The images every palette shares.
struct V_PaletteImages {
    V_Offscreen* frameMono = nullptr;    // 129, 1 bit
    V_Offscreen* frameColour = nullptr;  // 128, 4 bits; only with a known screen depth
    V_Offscreen* mask = nullptr;         // 130, 1 bit; white where the colour shows
    V_Offscreen* swatchMono = nullptr;   // 40 x 40, 1 bit
    V_Offscreen* swatchColour = nullptr; // 40 x 40, 8 bits; only with a known screen depth
    V_Offscreen* spectrum = nullptr;     // 8131, 8132 or drawn at the screen's depth
    int32_t spectrumLayout = 0;          // the layout the spectrum image was made for
    int32_t made = 0;                    // how many sets were made so far, this one included
};

class V_ColorPalettePane : public V_Pane, public V_CustomColourKeeper {
public:
    // ---- V_Pane ----
    // Geometry, 30 empty custom colours, hot area 0, no highlight; the shared images when
    // this is the first palette.
    void Init(int32_t flags) override;
    // The custom colours go; the shared images with the last palette.
    void Destroy() override;
    // The rectangles and the pane's size for its depth; reason kAdjustPopup gives the
    // pane's size less 5 pixels on each axis, from (0, 0).
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // Held: highlight and swatch follow the pointer. Released: the area and cell under
    // the point are taken (see TakeRelease).
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;

    // ---- V_CustomColourKeeper ----
    void ClearCustomColors() override;
    void SetColor(const RGB48& colour) override;
    [[nodiscard]] RGB48 GetRecentColor() override { return GetCustomColor(0); }
    [[nodiscard]] RGB48 GetCustomColor(int32_t index) override;
    [[nodiscard]] int32_t WriteCustomColors(V_Stream& stream) override;
    void DestroyKeeper() override { Destroy(); }

    // ---- The pop-up ----
    // Makes `colour` current, clears the highlight and runs the pane as a pop-up at (x, y)
    // of the current pane (inset 1, beside `screenRect` when given) until the release,
    // then Choose. When something was chosen `colour` becomes it. Answers Choose's result.
    int32_t RunPopup(int32_t x, int32_t y, RGB48& colour, const plat::Rect* screenRect);
    // The result of the release: 0 nothing; 1 a colour was chosen (now current and first
    // among the custom colours). The swatch asks the system colour dialog.
    int32_t Choose();
    // The area under (x, y) and its cell; an empty custom cell counts as no area.
    void TakeRelease(int32_t x, int32_t y);

    // ---- Drawing ----
    // Layout mode for a depth (bits per pixel) and the spectrum geometry it brings.
    void ChooseLayout(int32_t bitsPerPixel);
    [[nodiscard]] RGB48 GetSpectrumColor(int32_t column, int32_t row) const;
    // Fills `target` (the spectrum's size) with the cells and the lines between them.
    void DrawSpectrum(V_Offscreen* target);
    void DrawCustomColors();
    // The swatch showing `colour`.
    void DrawSwatch(const RGB48& colour);
    // Moves the highlight frame to `rect` (empty: none), redrawing the old one in the
    // colour around it first.
    void Highlight(const plat::Rect& rect, int32_t area);

    // ---- Geometry queries ----
    [[nodiscard]] plat::Rect CustomCellRect(int32_t column, int32_t row) const;
    [[nodiscard]] plat::Rect SpectrumCellRect(int32_t column, int32_t row) const;

    // The images shared by every palette; null while no palette lives.
    [[nodiscard]] static const V_PaletteImages* SharedImages();
    [[nodiscard]] static int32_t LivingPalettes();
    // The system colour dialog (framework/screens.h); tests put a stand-in here.
    static int32_t (*chooseColour)(const char* prompt, RGB48& colour, plat::HWND owner);

    // Fields.
    int32_t customCellWidth = 0;
    int32_t customCellHeight = 0;
    int32_t customColumns = 0;
    int32_t customRows = 0;
    int32_t spectrumCellWidth = 0;
    int32_t spectrumCellHeight = 0;
    int32_t spectrumColumns = 0;
    int32_t spectrumRows = 0;
    int32_t layoutMode = 0;
    RGB48 current{};
    plat::Rect swatchRect{};
    plat::Rect customRect{};
    plat::Rect spectrumRect{};
    int32_t hotArea = 0;
    int32_t hotColumn = 0;
    int32_t hotRow = 0;
    plat::Rect highlight{};
    int32_t highlightArea = 0;
    V_TypedArray<RGB48>* customColours = nullptr;

protected:
    ~V_ColorPalettePane() override = default;

private:
    // The area and cell of a point (the cell only for areas 2 and 3).
    int32_t HitTest(int32_t x, int32_t y, int32_t& column, int32_t& row) const;
    [[nodiscard]] int32_t Depth() const;
};

// Fills (and, with `outline`, frames) a rectangle of the current context through the
// polygon rasteriser, so that screens of few colours dither.
void FillRectThroughRasteriser(const plat::Rect& rect, const RGB48& fill, const RGB48* outline);

// Installs gMakeColorPaletteHook.
void InstallColorPaletteHook();
