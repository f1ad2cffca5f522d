// The colour palette pop-up: geometry, the shared images, drawing, tracking, the choice
// at the release and the custom colour list with its stored form.
#include "editors/color_palette.h"

#include <algorithm>
#include <span>

#include "document/document_hooks.h"
#include "editors/palette_images.h"
#include "framework/app_palette.h"
#include "framework/bevel.h"
#include "framework/button_group.h"
#include "framework/display.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/plane_geometry.h"
#include "framework/screens.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/bitmap.h"
#include "raster/clip_region.h"

// A replaceable pointer to the colour dialog. Choose tests it, so with null here a release on the
// swatch chooses nothing.
int32_t (*V_ColorPalettePane::chooseColour)(const char*, RGB48&, plat::HWND) = ChooseColorDialog;

namespace {

constexpr RGB48 kBlack{0, 0, 0};
constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGB48 kGridGrey{0xFF00, 0xFF00, 0xFF00};
constexpr RGB48 kSwatchSurround{0xC000, 0xC000, 0xC000};
constexpr int32_t kSwatchSize = 40;
constexpr int32_t kFrameSize = 32;
constexpr int32_t kFrameAt = 4;  // the frame picture's place in the swatch buffer
constexpr int32_t kPaneMargin = 8;
constexpr int32_t kPopupShrink = 5;
constexpr int32_t kCustomGrowStep = 5;

// The shared set lives in gImageStore while gImages points at it.
V_PaletteImages gImageStore{};
V_PaletteImages* gImages = nullptr;
// Init adds one and Destroy takes one away; the shared images are released when this falls to
// zero.
int32_t gLivingPalettes = 0;
int32_t gImageSetsMade = 0;

// Takes the pointer by reference and clears it, so disposing the same slot twice does nothing the
// second time.
void DisposeOffscreen(V_Offscreen*& o)
{
    if (o != nullptr)
        o->Dispose();
    o = nullptr;
}

// Returns null when the object or its picture cannot be made. The shared set keeps that null, so
// drawing code has to test each image before using it.
V_Offscreen* FromPicture(int32_t number, int32_t depth)
{
    auto* o = NewObject<V_Offscreen>();
    if (o == nullptr)
        return nullptr;
    if (o->CreateFromResource(number, depth) != 0) {
        o->Dispose();
        return nullptr;
    }
    return o;
}

V_Offscreen* Blank(int32_t width, int32_t height, int32_t depth)
{
    auto* o = NewObject<V_Offscreen>();
    if (o == nullptr)
        return nullptr;
    if (o->Create(plat::Rect{0, 0, width, height}, depth, &kWhite) != 0) {
        o->Dispose();
        return nullptr;
    }
    return o;
}

void ReleaseImages()
{
    if (gImages == nullptr)
        return;
    for (V_Offscreen** o : {&gImages->frameMono, &gImages->frameColour, &gImages->mask, &gImages->swatchMono,
                            &gImages->swatchColour, &gImages->spectrum})
        DisposeOffscreen(*o);
    // The pointer is cleared along with the store because Init takes a null gImages as the sign to
    // build a fresh set.
    gImageStore = V_PaletteImages{};
    gImages = nullptr;
}

bool SameColour(const RGB48& a, const RGB48& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Draws a one-pixel frame in the colour.
void FrameIn(const plat::Rect& r, const RGB48& colour)
{
    SetForeColor(colour);
    SelectPattern(kPatternSolid);
    FrameRectangle(r);
}

// Framing a rectangle grown by one draws just outside the original: {8, 4, 48, 44} becomes {7, 3,
// 49, 45}, whose border pixels all lie beyond the first.
plat::Rect Grown(const plat::Rect& r, int32_t by) { return plat::Rect{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

void RegisterPalettePictures()
{
    for (int32_t i = 0; i < kPaletteImageCount; ++i)
        plat::RegisterBitmapImage(kPaletteImageData[i].number,
                                  std::span<const uint8_t>(kPaletteImageData[i].bytes, kPaletteImageData[i].size));
}

// Tries the polygon rasteriser first and falls back to a plain painted rectangle when that reports
// nothing drawn. Works in whatever pane or buffer is current, so callers drawing into an offscreen
// call BeginDraw first.
void FillRectThroughRasteriser(const plat::Rect& r, const RGB48& fill, const RGB48* outline)
{
    // Points are logical: y up from the current pane's drawing origin.
    const int32_t ox = gCurrentPane != nullptr ? gCurrentPane->centerX : 0;
    const int32_t oy = gCurrentPane != nullptr ? gCurrentPane->centerY : 0;
    // The outline runs along the last pixel inside, as FrameRectangle draws it.
    const int32_t right = outline != nullptr ? r.right - 1 : r.right;
    // With an outline, a rectangle from 8 to 24 gets its far edge at 23, the last pixel it covers.
    const int32_t bottom = outline != nullptr ? r.bottom - 1 : r.bottom;
    // Pane y grows downward and logical y upward, so y is subtracted from the origin. With the
    // origin at (10, 20), a corner at (12, 5) becomes (2, 15).
    const Point2 points[4] = {{r.left - ox, oy - r.top},
                              {right - ox, oy - r.top},
                              {right - ox, oy - bottom},
                              {r.left - ox, oy - bottom}};
    // Delete keeps the region for the next one made through NewUnbounded.
    auto* region = V_ClipRegion::NewUnbounded();
    int32_t drawn = 0;
    if (region != nullptr) {
        drawn = region->DrawPolygonWinding(points, outline != nullptr ? 8 | 4 : 8, 0, kPatternSolid, kPatternSolid,
                                           &fill, outline, 1, nullptr);
        region->Delete();
    }
    if (drawn == 0) {
        // Without the pipeline (or its lists) the rectangle is still shown, undithered.
        SetForeColor(fill);
        SelectPattern(kPatternSolid);
        PaintRectangle(r);
        if (outline != nullptr)
            FrameIn(r, *outline);
    }
}

// ---- Life ------------------------------------------------------------------------------------

const V_PaletteImages* V_ColorPalettePane::SharedImages() { return gImages; }
int32_t V_ColorPalettePane::LivingPalettes() { return gLivingPalettes; }

void V_ColorPalettePane::Init(int32_t flags)
{
    V_Pane::Init(flags);
    // The custom grid's metrics must be set before ChooseLayout, which derives the custom and
    // spectrum rectangles from them.
    customCellWidth = 16;
    customCellHeight = 16;
    customColumns = 15;
    customRows = 2;
    hotArea = kPaletteHotNone;
    hotColumn = hotRow = 0;
    highlight = plat::Rect{};
    highlightArea = 0;
    customColours = NewObject<V_TypedArray<RGB48>>();
    // If the list cannot be set up the palette still works without it: GetCustomColor then answers
    // the empty mark and SetColor changes only the current colour.
    if (customColours != nullptr && customColours->InitItems(0, kCustomGrowStep) != 0) {
        customColours->Destroy();
        customColours = nullptr;
    }
    ClearCustomColors();
    const int32_t screenDepth = GetScreenDepth();
    ChooseLayout(screenDepth);
    // Counted before the early return below, so palettes that merely share the images are counted
    // too and Destroy stays balanced.
    ++gLivingPalettes;
    if (gImages != nullptr)
        return;
    // The first palette builds the set for all later ones. An image that fails to load stays null,
    // and it is not tried again while this set lives.
    gImages = &gImageStore;
    gImages->made = ++gImageSetsMade;
    // The pictures have to be registered before FromPicture can look them up by number.
    RegisterPalettePictures();
    gImages->frameMono = FromPicture(kPaletteFrameMonoImage, 1);
    gImages->mask = FromPicture(kPaletteMaskImage, 1);
    gImages->swatchMono = Blank(kSwatchSize, kSwatchSize, 1);
    if (screenDepth != 0) {
        gImages->frameColour = FromPicture(kPaletteFrameColourImage, 4);
        gImages->swatchColour = Blank(kSwatchSize, kSwatchSize, 8);
    }
    gImages->spectrumLayout = layoutMode;
    // Screens below 5 bits use a stored picture of the spectrum. Deeper ones have it drawn once
    // into a buffer the size of spectrumRect, which Update then only copies.
    if (screenDepth < 5) {
        gImages->spectrum = screenDepth <= 1 ? FromPicture(kPaletteSpectrumMonoImage, 1)
                                             : FromPicture(kPaletteSpectrumColourImage, 4);
    } else {
        gImages->spectrum = Blank(spectrumRect.right - spectrumRect.left, spectrumRect.bottom - spectrumRect.top, -1);
        if (gImages->spectrum != nullptr)
            DrawSpectrum(gImages->spectrum);
    }
}

void V_ColorPalettePane::Destroy()
{
    if (customColours != nullptr)
        customColours->Destroy();
    // Cleared so that later calls see a palette without a list instead of a destroyed one.
    customColours = nullptr;
    // Init ran (it counts every palette) unless the object was never set up.
    if (customCellWidth != 0 && gLivingPalettes > 0 && --gLivingPalettes == 0)
        ReleaseImages();
    V_Pane::Destroy();
}

// ---- Geometry --------------------------------------------------------------------------------

int32_t V_ColorPalettePane::Depth() const
{
    // Until the pane has drawn somewhere its depth is not known: the screen's then.
    return depth != 0 ? depth : GetScreenDepth();
}

// Derives every rectangle from the depth, so it must run again whenever the depth may have
// changed; AdjustFrame and Update both do this before using the rectangles.
void V_ColorPalettePane::ChooseLayout(int32_t bitsPerPixel)
{
    if (bitsPerPixel < 4) {
        layoutMode = kPaletteLayoutGrey;
        spectrumColumns = 16;
        spectrumRows = 1;
        spectrumCellWidth = 18;
        spectrumCellHeight = 49;
    } else {
        layoutMode = kPaletteLayoutColour;
        spectrumColumns = 36;
        spectrumRows = 11;
        spectrumCellWidth = 8;
        spectrumCellHeight = 8;
    }
    // Worked through for the colour layout: the swatch is {8, 4, 48, 44}, the custom grid {55, 8,
    // 295, 40} and the spectrum {8, 48, 295, 135}. The grey layout is 16 * 18 = 288 pixels wide,
    // the same as 36 * 8, so the right edges line up in both; only its bottom differs, at 96.
    swatchRect = plat::Rect{8, 4, 8 + kSwatchSize, 4 + kSwatchSize};
    customRect.left = swatchRect.right + 7;
    customRect.top = 8;
    customRect.right = customRect.left + customColumns * customCellWidth;
    customRect.bottom = customRect.top + customRows * customCellHeight;
    spectrumRect.left = 8;
    spectrumRect.top = customRect.bottom + 8;
    // One less than the cells need, because the last grid line falls outside and is supplied by
    // the black frame Update draws around the spectrum.
    spectrumRect.right = spectrumRect.left + spectrumColumns * spectrumCellWidth - 1;
    spectrumRect.bottom = spectrumRect.top + spectrumRows * spectrumCellHeight - 1;
}

void V_ColorPalettePane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    ChooseLayout(Depth());
    // In the colour layout this gives 295 + 8 = 303 by 135 + 8 = 143, and a popup of 298 by 138.
    const int32_t width = spectrumRect.right + kPaneMargin;
    const int32_t height = spectrumRect.bottom + kPaneMargin;
    if (reason == kAdjustPopup) {
        rect = plat::Rect{0, 0, width - kPopupShrink, height - kPopupShrink};
        return;
    }
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
}

// Neighbouring cells touch without a gap: column 1 of row 0 is {71, 8, 87, 24}.
plat::Rect V_ColorPalettePane::CustomCellRect(int32_t column, int32_t row) const
{
    const int32_t l = customRect.left + column * customCellWidth;
    const int32_t t = customRect.top + row * customCellHeight;
    return plat::Rect{l, t, l + customCellWidth, t + customCellHeight};
}

plat::Rect V_ColorPalettePane::SpectrumCellRect(int32_t column, int32_t row) const
{
    // The cell with the grid lines around it.
    const int32_t l = spectrumRect.left + column * spectrumCellWidth;
    const int32_t t = spectrumRect.top + row * spectrumCellHeight;
    // In the colour layout cell (0, 0) gives {7, 47, 16, 56}: seven pixels of colour with one grid
    // line on each side. Neighbours overlap by the line they share.
    return plat::Rect{l - 1, t - 1, l + spectrumCellWidth, t + spectrumCellHeight};
}

// Column and row are written only for the two grids; over the swatch or nothing they keep the
// caller's values, so callers set them to zero first.
int32_t V_ColorPalettePane::HitTest(int32_t x, int32_t y, int32_t& column, int32_t& row) const
{
    const plat::Point p{x, y};
    if (swatchRect.Contains(p))
        return kPaletteHotSwatch;
    if (customRect.Contains(p)) {
        column = (x - customRect.left) / customCellWidth;
        row = (y - customRect.top) / customCellHeight;
        return kPaletteHotCustom;
    }
    if (spectrumRect.Contains(p)) {
        // A grid line counts with the cell to its left. The rectangle is 287 pixels wide in the
        // colour layout, so the column cannot exceed 35.
        column = (x - spectrumRect.left) / spectrumCellWidth;
        row = (y - spectrumRect.top) / spectrumCellHeight;
        return kPaletteHotSpectrum;
    }
    return kPaletteHotNone;
}

// ---- Colours ---------------------------------------------------------------------------------

// Twin of SpectrumColor in tools/palettegen/palettegen.cpp, which draws the pictures of
// the shallow screens from the same colours: change both together.
RGB48 V_ColorPalettePane::GetSpectrumColor(int32_t c, int32_t r) const
{
    auto rgb = [](int32_t red, int32_t green, int32_t blue) {
        return RGB48{static_cast<uint16_t>(std::clamp(red, 0, 65535)), static_cast<uint16_t>(std::clamp(green, 0, 65535)),
                     static_cast<uint16_t>(std::clamp(blue, 0, 65535))};
    };
    // Sixteen columns from black to white: 15 * 4369 is exactly 65535.
    if (layoutMode == kPaletteLayoutGrey)
        return rgb(c * 4369, c * 4369, c * 4369);
    static constexpr int32_t kLevels[6] = {0, 16384, 32768, 49152, 57344, 65535};
    // The first six rows form a 6 by 6 by 6 colour cube: the column's remainder picks red, its
    // group of six picks green and the row picks blue. Column 8 of row 2 gives red 32768, green
    // 16384 and blue 32768.
    if (r < 6)
        return rgb(kLevels[c % 6], kLevels[c / 6 % 6], kLevels[r]);
    // A grey ramp from 0 to 35 * 1872 = 65520.
    if (r == 6)
        return rgb(c * 1872, c * 1872, c * 1872);
    if (r <= 9) {
        // Rows 7 to 9 run from dark to pure to pale red, green and blue. The main part climbs from
        // 3640 to 65520 over columns 0 to 17; from column 18 it stays full while the other two
        // rise from 3449 to 62082.
        const int32_t main = c <= 17 ? 3640 * (c + 1) : 65535;
        const int32_t other = c <= 17 ? 0 : 3449 * c - 58633;
        if (r == 7)
            return rgb(main, other, other);
        if (r == 8)
            return rgb(other, main, other);
        return rgb(other, other, main);
    }
    // The last row holds six runs of six: cyan, magenta and yellow, each first darkening out of
    // black and then paling toward white. The subtracted constants restart each run, so column 6
    // gives 9362 and column 11 gives 56172, as columns 18 and 23 do for magenta.
    if (c < 6)
        return rgb(0, 10922 * (c + 1), 10922 * (c + 1));
    if (c < 12)
        return rgb(9362 * c - 46810, 65535, 65535);
    if (c < 18)
        return rgb(10922 * c - 120142, 0, 10922 * c - 120142);
    if (c < 24)
        return rgb(65535, 9362 * c - 159154, 65535);
    if (c < 30)
        return rgb(10922 * c - 251206, 10922 * c - 251206, 0);
    return rgb(65535, 65535, 9362 * c - 271498);
}

// A missing list or an index outside it gives the empty mark, so drawing and hit testing need no
// checks of their own.
RGB48 V_ColorPalettePane::GetCustomColor(int32_t index)
{
    if (customColours == nullptr || index < 0 || index >= customColours->Count())
        return kEmptyCustomColour;
    return customColours->Item(index);
}

void V_ColorPalettePane::ClearCustomColors()
{
    if (customColours == nullptr)
        return;
    // If the list cannot reach its full length it is left unfilled, and the count test in SetColor
    // then keeps that function from using it.
    if (customColours->SetCount(kCustomColourCount) != 0)
        return;
    for (int32_t i = 0; i < kCustomColourCount; ++i)
        (void)customColours->SetItem(i, kEmptyCustomColour);
}

void V_ColorPalettePane::SetColor(const RGB48& colour)
{
    current = colour;
    // The current colour changes even when there is no full list to record it in.
    if (customColours == nullptr || customColours->Count() != kCustomColourCount)
        return;
    // Inserted in front; the first later copy goes, else the entry after the thirtieth.
    if (customColours->InsertItem(0, colour) < 0)
        return;
    // The insertion makes 31 entries, so index 30 is the default to drop. A colour that was at
    // index 4 is now also at 5, and that copy goes instead. The search can stop short of index 30,
    // as that entry is dropped anyway, and the count is back to 30 either way.
    int32_t drop = kCustomColourCount;
    for (int32_t i = 1; i < kCustomColourCount; ++i) {
        if (SameColour(customColours->Item(i), colour)) {
            drop = i;
            break;
        }
    }
    (void)customColours->Remove(drop);
}

// One function handles both directions, chosen by the stream's mode: a 16-bit count, then that
// many colours. A nonzero result is the first error met.
int32_t V_ColorPalettePane::WriteCustomColors(V_Stream& stream)
{
    if (stream.Mode() != kStreamReading) {
        int16_t count = 0;
        // Only the run before the first empty mark is stored, so a colour equal to the mark would
        // end the list there.
        while (count < kCustomColourCount && !SameColour(GetCustomColor(count), kEmptyCustomColour))
            ++count;
        int32_t r = stream.ReadWriteValue(&count, kValueBig16);
        for (int32_t i = 0; i < count && r == 0; ++i) {
            RGB48 c = GetCustomColor(i);
            r = SerializeTypedField(stream, &c, kFieldColor);
        }
        return r;
    }
    int16_t count = 0;
    int32_t r = stream.ReadWriteValue(&count, kValueBig16);
    if (r != 0)
        return r;
    // Checked before the list is cleared, so a refused count leaves the present custom colours
    // alone. An error later on keeps the colours read up to that point.
    if (!PrefCountFits(stream, count, 4))
        return kPrefBadCount;
    ClearCustomColors();
    // A damaged file may hold more than the palette shows: the first 30 are kept, the
    // rest read past.
    for (int32_t i = 0; i < count && r == 0; ++i) {
        RGB48 c{};
        r = SerializeTypedField(stream, &c, kFieldColor);
        if (r == 0 && i < kCustomColourCount && customColours != nullptr && i < customColours->Count())
            (void)customColours->SetItem(i, c);
    }
    return r;
}

// ---- Drawing ---------------------------------------------------------------------------------

void V_ColorPalettePane::DrawSpectrum(V_Offscreen* target)
{
    if (target == nullptr)
        return;
    // Coordinates from here to EndDraw are relative to the buffer, with the first cell at its
    // corner, not at spectrumRect.
    target->BeginDraw();
    for (int32_t r = 0; r < spectrumRows; ++r)
        for (int32_t c = 0; c < spectrumColumns; ++c) {
            const int32_t l = c * spectrumCellWidth, t = r * spectrumCellHeight;
            // Each fill reaches into the pixels where grid lines belong, so the lines have to be
            // drawn after all the cells.
            FillRectThroughRasteriser(plat::Rect{l - 1, t - 1, l + spectrumCellWidth, t + spectrumCellHeight - 1},
                                      GetSpectrumColor(c, r), nullptr);
        }
    SetForeColor(kBlack);
    SelectPattern(kPatternSolid);
    const int32_t w = spectrumColumns * spectrumCellWidth, h = spectrumRows * spectrumCellHeight;
    for (int32_t c = 1; c <= spectrumColumns; ++c) {
        // With cells 8 wide the lines fall at 7, 15 and so on. The last, at 287, is past the
        // 287-pixel buffer, where the pane's own frame takes over.
        MovePenTo(c * spectrumCellWidth - 1, 0);
        DrawLineTo(c * spectrumCellWidth - 1, h);
    }
    for (int32_t r = 1; r <= spectrumRows; ++r) {
        MovePenTo(0, r * spectrumCellHeight - 1);
        DrawLineTo(w, r * spectrumCellHeight - 1);
    }
    target->EndDraw();
}

void V_ColorPalettePane::DrawCustomColors()
{
    for (int32_t row = 0; row < customRows; ++row)
        for (int32_t column = 0; column < customColumns; ++column) {
            const RGB48 c = GetCustomColor(row * customColumns + column);
            // Empty cells are skipped and show the background Update painted beforehand.
            if (SameColour(c, kEmptyCustomColour))
                continue;
            const plat::Rect cell = CustomCellRect(column, row);
            // One pixel is left free all round, so the highlight frame, drawn on the cell's own
            // edge, does not touch the colour. Cell {55, 8, 71, 24} is filled as {56, 9, 70, 23}.
            FillRectThroughRasteriser(plat::Rect{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1}, c,
                                      &kBlack);
        }
}

// Composes the swatch in a shared buffer and copies it to the pane in one step. The buffer belongs
// to all palettes, so it is refilled on each call and nothing may rely on its earlier contents.
void V_ColorPalettePane::DrawSwatch(const RGB48& colour)
{
    if (gImages == nullptr)
        return;
    // The colour buffer exists only if the palette that built the set found a nonzero screen
    // depth; otherwise the mono one serves at any depth.
    const bool colourBuffer = Depth() > 3 && gImages->swatchColour != nullptr;
    V_Offscreen* buffer = colourBuffer ? gImages->swatchColour : gImages->swatchMono;
    V_Offscreen* picture = colourBuffer && gImages->frameColour != nullptr ? gImages->frameColour : gImages->frameMono;
    if (buffer == nullptr)
        return;
    const plat::Rect whole{0, 0, kSwatchSize, kSwatchSize};
    buffer->BeginDraw();
    FillRectThroughRasteriser(whole, colour, nullptr);
    buffer->EndDraw();
    // Without the frame picture or its mask the swatch is still copied, as plain colour. The
    // 32-pixel picture at offset 4 sits centred in the 40-pixel buffer.
    if (picture != nullptr && gImages->mask != nullptr)
        picture->CopyMasked(buffer, gImages->mask, plat::Rect{0, 0, kFrameSize, kFrameSize},
                            plat::Rect{kFrameAt, kFrameAt, kFrameAt + kFrameSize, kFrameAt + kFrameSize});
    buffer->CopyTo(this, whole, swatchRect);
}

void V_ColorPalettePane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    // The pane's depth may become known only once it draws, so the layout chosen from the screen's
    // depth is worked out again.
    ChooseLayout(Depth());
    int32_t penMode = 0;
    SavePenMode(penMode);
    ResetPenAndPattern();
    if (Depth() > 2 && gThreeDLook != 0) {
        DrawRaisedBevel(localBounds, gButtonUpColors);
    } else {
        DrawMonoCell(localBounds, 0);
        SetForeColor(kBlack);
        MovePenTo(localBounds.left + 1, localBounds.bottom - 2);
        DrawLineTo(localBounds.right - 2, localBounds.bottom - 2);
        DrawLineTo(localBounds.right - 2, localBounds.top);
    }
    FrameIn(Grown(swatchRect, 1), kBlack);
    const plat::Rect grid = Grown(customRect, 1);
    SetForeColor(Depth() < 4 ? kWhite : kGridGrey);
    SelectPattern(kPatternSolid);
    PaintRectangle(grid);
    FrameIn(grid, kBlack);
    // Must follow the painting of the grid background, which would wipe the cells.
    DrawCustomColors();
    FrameIn(Grown(spectrumRect, 1), kBlack);
    if (gImages != nullptr && gImages->spectrum != nullptr)
        gImages->spectrum->CopyTo(this,
                                  plat::Rect{0, 0, spectrumRect.right - spectrumRect.left,
                                             spectrumRect.bottom - spectrumRect.top},
                                  spectrumRect);
    DrawSwatch(current);
    // A highlight that was showing is drawn again over the fresh picture.
    const plat::Rect shown = highlight;
    // Cleared before the call because Highlight returns at once when given the rectangle it
    // already holds, and would otherwise first erase a frame that is no longer there.
    highlight = plat::Rect{};
    if (!shown.IsEmpty())
        Highlight(shown, highlightArea);
    RestorePenMode(penMode);
    V_Pane::Update(code, hScrollPos, vScrollPos);
}

// Moves the highlight frame: paints over the old one, then draws the new one. An empty rectangle
// only removes it.
void V_ColorPalettePane::Highlight(const plat::Rect& rect, int32_t area)
{
    if (rect == highlight)
        return;
    ResetPenAndPattern();
    if (!highlight.IsEmpty()) {
        RGB48 surround = kBlack;
        // Erasing means repainting what lay under the frame: black grid lines in the spectrum, the
        // grid background around a custom cell, the surround near the swatch. The custom cell
        // colours have to agree with those Update uses for the grid.
        if (highlightArea != kPaletteHotSpectrum)
            surround = Depth() < 4 ? kWhite : highlightArea == kPaletteHotCustom ? kGridGrey : kSwatchSurround;
        FrameIn(highlight, surround);
    }
    highlight = rect;
    highlightArea = area;
    // On shallow screens the custom grid is white, so a white frame would not show there and black
    // is used.
    if (!rect.IsEmpty())
        FrameIn(rect, Depth() >= 4 || area == kPaletteHotSpectrum ? kWhite : kBlack);
}

// ---- Tracking and choosing ---------------------------------------------------------------------

void V_ColorPalettePane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    // With the button up this only records where the release was; the choice itself is made by
    // Choose once the popup has ended.
    if ((flags & kMouseHeld) == 0) {
        TakeRelease(x, y);
        return;
    }
    (void)inside;
    int32_t column = 0, row = 0;
    int32_t area = HitTest(x, y, column, row);
    // Over anything that offers no colour, the swatch goes back to showing the current one.
    RGB48 shown = current;
    plat::Rect frame{};
    if (area == kPaletteHotCustom) {
        const RGB48 c = GetCustomColor(row * customColumns + column);
        // An empty cell is treated as no area at all, so it gets neither a frame nor a preview.
        if (SameColour(c, kEmptyCustomColour)) {
            area = kPaletteHotNone;
        } else {
            shown = c;
            frame = CustomCellRect(column, row);
        }
    } else if (area == kPaletteHotSpectrum) {
        shown = GetSpectrumColor(column, row);
        frame = SpectrumCellRect(column, row);
    } else if (area == kPaletteHotSwatch) {
        // Two pixels out, just beyond the black frame that Update draws one pixel out.
        frame = Grown(swatchRect, 2);
    }
    // Noted before Focus, so that the pane is unfocused below only if this call was the one that
    // focused it.
    const bool focused = gCurrentPane == this;
    if (GetHwnd() != nullptr)
        Focus();
    const bool moved = area != hotArea || column != hotColumn || row != hotRow;
    Highlight(frame, area);
    // Within one cell the swatch already shows the right colour and is not redrawn.
    if (moved || area == kPaletteHotNone)
        DrawSwatch(shown);
    if (!focused && gCurrentPane == this)
        Unfocus();
    hotArea = area;
    if (area == kPaletteHotCustom || area == kPaletteHotSpectrum) {
        hotColumn = column;
        hotRow = row;
    }
}

void V_ColorPalettePane::MouseUp(int32_t x, int32_t y, int32_t) { TakeRelease(x, y); }

void V_ColorPalettePane::TakeRelease(int32_t x, int32_t y)
{
    // The cell under the release itself, never one tracked earlier: a release that comes
    // without a move before it (or over an empty cell) must not choose a stale colour.
    int32_t column = 0, row = 0;
    int32_t area = HitTest(x, y, column, row);
    if (area == kPaletteHotCustom && SameColour(GetCustomColor(row * customColumns + column), kEmptyCustomColour))
        area = kPaletteHotNone;
    hotArea = area;
    // For the swatch or no area the old column and row stay behind; they mean something only while
    // hotArea names one of the grids.
    if (area == kPaletteHotCustom || area == kPaletteHotSpectrum) {
        hotColumn = column;
        hotRow = row;
    }
}

// Turns the area recorded at the release into a colour. Returns 1 after SetColor has made it
// current and put it first in the custom list, or 0 with nothing changed when the release was
// elsewhere or the dialog gave no colour.
int32_t V_ColorPalettePane::Choose()
{
    RGB48 chosen{};
    switch (hotArea) {
    case kPaletteHotSwatch: {
        chosen = current;
        plat::HWND owner = nullptr;
        if (gCurrentPane != nullptr && gCurrentPane->GetWindow() != nullptr)
            owner = gCurrentPane->GetWindow()->GetHwnd();
        if (chooseColour == nullptr || chooseColour("Select new color:", chosen, owner) == 0)
            return 0;
        break;
    }
    case kPaletteHotCustom:
        chosen = GetCustomColor(hotRow * customColumns + hotColumn);
        // Tested again here, since the entry is looked up anew from the stored column and row.
        if (SameColour(chosen, kEmptyCustomColour))
            return 0;
        break;
    case kPaletteHotSpectrum:
        // Update can switch the layout after the cell was recorded: row 5 exists in the colour
        // layout but not in the grey one, which has a single row.
        if (hotColumn < 0 || hotColumn >= spectrumColumns || hotRow < 0 || hotRow >= spectrumRows)
            return 0;
        chosen = GetSpectrumColor(hotColumn, hotRow);
        break;
    default:
        return 0;
    }
    SetColor(chosen);
    return 1;
}

// Runs the palette from a clean state and then evaluates where the button was released. The
// caller's colour is overwritten only when the result is 1.
int32_t V_ColorPalettePane::RunPopup(int32_t x, int32_t y, RGB48& colour, const plat::Rect* screenRect)
{
    // Set directly rather than through SetColor, so that merely opening the palette does not alter
    // the custom list.
    current = colour;
    highlight = plat::Rect{};
    highlightArea = 0;
    // Reset so that a popup ending without any tracked release chooses nothing, whatever the
    // previous run left behind.
    hotArea = kPaletteHotNone;
    RunAsPopup(x, y, 1, screenRect);
    const int32_t result = Choose();
    if (result != 0)
        colour = current;
    return result;
}

// ---- The hook ----------------------------------------------------------------------------------

void InstallColorPaletteHook()
{
    gMakeColorPaletteHook = []() -> V_CustomColourKeeper* {
        auto* palette = NewObject<V_ColorPalettePane>();
        if (palette == nullptr)
            return nullptr;
        // Init has to run before the palette is handed out: it creates the custom list and counts
        // this palette among the users of the shared images.
        palette->Init(0);
        return palette;
    };
}
