// V_Offscreen: the program's pixel buffer. A top-down bitmap section selected into the
// offscreen's own memory context, so GDI can draw it through the context and, at the
// depths the span rasteriser supports, the rasteriser can write it through a table of row
// addresses. Screen objects are offscreens too: they own the colour-conversion tables that
// ordinary offscreens borrow.
//
// Geometry: the section is wider than the bounds: width + 8 rounded up to a multiple of 32,
// so the span routines may write whole 32-bit words past a row's right edge. Depth policy:
// on a display deeper than 8 bits every section has the display's depth whatever is asked;
// on a palette display depth 1 is black and white, 4 and 8 palette indexes, anything else
// the display's depth.
//
// Drawing protocol: BeginDraw and Lock raise one drawing level, EndDraw and Unlock lower
// it. The outermost BeginDraw selects the drawing objects, makes the memory context
// current and makes the offscreen the raster target (framework/raster_hooks.h); the
// matching EndDraw undoes that and unlocks the channel tables. Lock does no set-up.
//
// Stored image record (all values big-endian, offsets from the record's start):
//   0  2  width (of the global rectangle)      2  2  row count
//   4  2  depth (bits per pixel of the rows)    6  2  flag word (the caller's; not read back)
//   8  4  stored row bytes                     12  4  byte count = rows x stored row bytes
//   16    chunk 'CMAP' (only when the writer had no colour table): 4 bytes per entry,
//         0, R, G, B; empty above 8 bits per pixel
//         chunk 'DATA': the rows, top row first, each the stored row bytes long, in the
//         device-independent pixel layout of the depth
// Chunk tags and field offsets are frozen: they are on disk.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/colour_tables.h"
#include "framework/fourcc.h"
#include "framework/port.h"
#include "framework/v_array.h"
#include "plat/bitmap.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Stream;
class V_Pane;

constexpr uint32_t kChunkColorMap = FourCC("CMAP");
constexpr uint32_t kChunkPixelData = FourCC("DATA");

// Colour tables of stored images: RGB48 entries, each channel the stored byte x 256.
using V_ColorList = V_TypedArray<RGB48>;

// The alert for an offscreen resized while it is drawn into or locked: whoever resizes
// checks DrawingLevel() first and shows it (the offscreen knows no dialogs).
constexpr const char* kOffscreenLockedMessage = "V_Offscreen is locked in Resize().";

// How a port's pixels can be reached in bulk: through the device context AcquireDC hands
// out (GetPixel and SetPixel are GDI on it), as one cube-index byte per pixel in
// GetRowTable within GetBounds (GetPixel and SetPixel are CubeColor and CubeIndex), or
// only pixel by pixel through the virtual calls.
enum class V_PixelLayout { DeviceContext, CubeBytes, VirtualCalls };

class V_Offscreen : public V_Port {
public:
    // ---- Creation and life ----
    // Makes the memory context and a section for the rectangle (its bounds become 0, 0,
    // width, height) at `depth` (-1: the screen's); paints it with `fill` when given.
    // 0, or -1 without a memory context or section.
    [[nodiscard]] int32_t Create(const plat::Rect& rect, int32_t depth, const RGB48* fill);
    // Makes this a screen object for the display behind `screenDC` (may be null); the
    // screen list builds its colour tables afterwards.
    void InitScreen(plat::HDC screenDC);
    // Replaces the section for a new size; the mode has no effect. -1 for a screen object
    // (unchanged) or when no section could be made. While the offscreen is drawn into it
    // stays the raster target with the new rows.
    [[nodiscard]] int32_t Resize(const plat::Rect& rect, int32_t mode = 0);
    // Create(rect, depth, no fill); the colour table is not used.
    [[nodiscard]] virtual int32_t Recreate(const plat::Rect& rect, int32_t depth,
                                           V_ColorList* table);
    // Ends the offscreen: releases the section, the context, the row array (and a screen
    // object's tables), clears every global that points at it, and frees the object.
    virtual void Dispose();
    void Destroy() override { Dispose(); }

    // ---- Port protocol ----
    // Makes this the pane offscreen and begins drawing. The pane offscreen it replaces is
    // put aside, not ended: a pane may be drawing into it, or its owner may keep it.
    int32_t MakeCurrent() override;
    // Ends the drawing and gives the pane offscreen put aside back, again the raster
    // target when its drawing was under way.
    int32_t ReleaseCurrent() override;
    [[nodiscard]] int32_t GetDepth() override;
    void GetBounds(plat::Rect& out) override;
    plat::HDC AcquireDC(plat::Rect& out) override;
    void ReleaseDC(plat::HDC dc) override;
    int32_t BeginDraw() override;
    void EndDraw() override;

    // ---- Geometry and pixels ----
    // Bytes from one row to the next across all planes.
    [[nodiscard]] virtual int32_t GetRowBytes();
    // RGB48 of a pixel: each 8-bit channel x 257.
    [[nodiscard]] virtual RGB48 GetPixel(int32_t x, int32_t y);
    virtual void SetPixel(int32_t x, int32_t y, const RGB48& color);
    // How ResamplePixels may reach the pixels in bulk instead of through GetPixel and
    // SetPixel. Each class answers for itself only: a subclass that does not override
    // this answers V_PixelLayout::VirtualCalls.
    [[nodiscard]] virtual V_PixelLayout PixelLayout();
    // Row addresses, top row first; valid while the section is not replaced.
    [[nodiscard]] virtual uint8_t** GetRowTable();
    virtual void ReleaseRowTable() {}
    [[nodiscard]] virtual uint8_t* GetBits();
    // The two halves of the stored image record, each in the stream's direction.
    [[nodiscard]] virtual int32_t SerializeColorTable(V_Stream& stream, V_ColorList* table,
                                                      int32_t depth);
    [[nodiscard]] virtual int32_t SerializePixels(V_Stream& stream, V_ColorList* table,
                                                  int32_t byteCount, int32_t rowBytes,
                                                  int32_t firstRow, int32_t rowCount,
                                                  int32_t flag, int32_t depth);
    virtual int32_t Lock();
    virtual void Unlock();

    [[nodiscard]] int32_t OriginX() const { return 0; }
    [[nodiscard]] int32_t OriginY() const { return 0; }
    [[nodiscard]] int32_t HasDirectAccess() const { return directDrawing; }
    [[nodiscard]] int32_t HasPixelAccess() const { return pixelAccess; }
    [[nodiscard]] bool IsScreen() const { return isScreen != 0; }
    [[nodiscard]] plat::HBITMAP GetBitmap() const { return bitmap; }
    // Section geometry as read back from the bitmap.
    [[nodiscard]] int32_t SectionWidth() const { return width; }
    [[nodiscard]] int32_t SectionHeight() const { return height; }
    [[nodiscard]] int32_t PlaneRowBytes() const { return rowBytes; }
    [[nodiscard]] int32_t Planes() const { return planes; }
    [[nodiscard]] int32_t BitsPerPixel() const { return bitsPerPixel; }
    // The depth field (what was asked, or the screen's after Create with -1).
    [[nodiscard]] int32_t DepthField() const { return depth; }
    void GetGlobalRect(plat::Rect& out) const { out = globalRect; }
    void SetScreenRect(const plat::Rect& rect) { screenRect = rect; }
    void GetScreenRect(plat::Rect& out) const { out = screenRect; }
    void SetOwner(V_Pane* pane) { owner = pane; }
    [[nodiscard]] V_Pane* GetOwner() const { return owner; }

    // The colour-conversion tables: a screen object's own, an ordinary offscreen's borrowed
    // from its screen while it is the raster target.
    [[nodiscard]] V_ColorTables& ColorTables() { return tables; }
    // What the table builder needs to draw on a screen object and read its pixels.
    [[nodiscard]] V_ColorSurface ColorSurface();

    // ---- Raster target ----
    // Makes this the span rasteriser's destination; 1 when the rasteriser can draw here.
    int32_t SetRasterTarget();
    // Unlocks the channel tables; gRasterTarget stays set.
    void ReleaseRasterTarget() { UnlockChannelTables(); }
    int32_t SelectRasterRoutines();
    void PublishRasterGeometry();
    void UnlockChannelTables();
    // Reads the section's geometry and builds the row table; answers the pixel access flag.
    int32_t ReadBitmapGeometry(plat::HDC memoryDC, plat::HBITMAP section);

    // ---- Copies (nothing is reported) ----
    void CopyTo(V_Port* destination, const plat::Rect& sourceRect,
                const plat::Rect& destinationRect);
    void CopyToWithRop(V_Port* destination, const plat::Rect& sourceRect,
                       const plat::Rect& destinationRect, uint32_t rop);
    void CopyFrom(V_Port* source, const plat::Rect& sourceRect,
                  const plat::Rect& destinationRect);
    void CopyFromWithRop(V_Port* source, const plat::Rect& sourceRect,
                         const plat::Rect& destinationRect, uint32_t rop);
    void CopyMasked(V_Port* destination, V_Port* mask, const plat::Rect& sourceRect,
                    const plat::Rect& destinationRect);
    void DrawScaledFrom(V_Port* source, const plat::Rect& sourceRect,
                        const plat::Rect& destinationRect);

    // ---- Stored image ----
    // Writing: the record of the rows of the global rectangle with `flag` stored as given.
    // Reading: answers 1 at once when `flag` is non-zero; otherwise reads the record and
    // re-creates the offscreen at the stored size and depth. 0 or an error (-1, or the
    // stream's negative code).
    [[nodiscard]] int32_t ReadWrite(V_Stream& stream, V_ColorList* table, int32_t flag);
    // A band of rows (row 0 = the bottom row of the section). `recreate` non-zero: reading
    // makes the offscreen anew at the stored size before reading the rows.
    [[nodiscard]] int32_t ReadWriteRows(V_Stream& stream, V_ColorList* table, int32_t firstRow,
                                        int32_t rowCount, int32_t recreate, int32_t flag);

    // Offscreen from a numbered bitmap image (framework/bitmap_port.h). 0 or -1.
    // (Defined with the bitmap port that reads the image, framework/bitmap_port.cpp.)
    [[nodiscard]] int32_t CreateFromResource(int32_t identifier, int32_t depth);

protected:
    // The section for the rectangle's size; -1 when none could be made.
    int32_t RecreateBitmap(const plat::Rect& rect);
    // Zeroes the fields Create starts from.
    void ResetForCreate(const plat::Rect& rect, int32_t newDepth);
    bool LockChannelTables();

    // Fields in the design's order, after the port's.
    plat::HBITMAP bitmap = nullptr;     // the section; null when creation failed
    uint8_t* pixelBlock = nullptr;      // pixmaps only
    V_ColorList* ownColorTable = nullptr;  // pixmaps only
    V_ColorTables tables{};             // owned by screen objects, else borrowed
    plat::Rect globalRect{};            // desktop placement; set by Resize
    plat::Rect screenRect{};            // the window area this offscreen stands for
    V_Pane* owner = nullptr;            // the pane that last drew into the pane offscreen
    int32_t isScreen = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t rowSpan = 0;                // GetRowBytes, cached as raster target
    uint8_t* pixels = nullptr;          // GetBits, cached likewise
    int16_t directDrawing = 0;          // 1: the span rasteriser can draw here
    uint8_t** rowTable = nullptr;       // storage of rowArray
    int32_t width = 0;                  // of the section, in pixels
    int32_t height = 0;
    int32_t rowBytes = 0;               // of one plane
    uint8_t* bits = nullptr;            // top row as read back
    int32_t planes = 0;
    int32_t bitsPerPixel = 0;
    int16_t extra[3] = {0, 0, 0};       // always 0
    int32_t pixelAccess = 0;            // 1: the pixels are addressable
    V_TypedArray<uint8_t*>* rowArray = nullptr;  // owned; one address per row
    void* sectionBits = nullptr;        // the address the section was made with
    // Our own bookkeeping: the outermost BeginDraw did its set-up (a Lock outermost does
    // not), and this offscreen holds a lock on the channel tables it references.
    int16_t drawingSetUp = 0;
    int16_t tablesLocked = 0;
    // The pane offscreen MakeCurrent put aside (not owned); ReleaseCurrent gives it back.
    V_Offscreen* setAside = nullptr;
};

// ---- Globals ---------------------------------------------------------------------------------

// The offscreen panes draw into (made at start-up or by the pane code; replaced by
// MakeCurrent); null when none exists.
extern V_Offscreen* gPaneOffscreen;
// The 32 x 32 offscreen bitmap ports draw through (made at start-up).
extern V_Offscreen* gPortOffscreen;
// gPaneOffscreen as handed to the last pop-up run (set by the pop-up code).
extern V_Offscreen* gPopupOffscreen;
// The span rasteriser's destination, set by SetRasterTarget; kept after release and
// cleared only when that offscreen is disposed.
extern V_Offscreen* gRasterTarget;
// Whether the raster target is what the current drawing goes to (a pane's offscreen, an
// export's or a print band's). A target left from an earlier drawing, such as a texture's
// icon made while a clip was read, is not: what is drawn now must not land in it.
[[nodiscard]] bool RasterTargetIsCurrent();

// A bitmap section for `depth` on `dc` under the depth policy (see the top of this file);
// *bitsOut receives its pixels. Null when it cannot be made.
[[nodiscard]] plat::HBITMAP CreateOffscreenDIB(plat::HDC dc, int32_t depth, int32_t width,
                                               int32_t height, void** bitsOut);
// The section width for a bounds width: w + 8 rounded up to a multiple of 32 (w at least 1).
[[nodiscard]] constexpr int32_t OffscreenSectionWidth(int32_t w)
{
    if (w < 1) w = 1;
    return (w + 8 + 31) & ~31;
}

// Resampling copy from one port to another: offscreens and pixmaps through their virtual
// GetPixel and SetPixel, other ports (windows, panes) through GDI on the context they hand
// out; nothing happens when either has neither. Averages the source pixels under each
// destination pixel and carries half the error along the row. `busyCursor` advances the
// busy cursor after each destination row.
void ResamplePixels(V_Port* source, V_Port* destination, const plat::Rect& sourceRect,
                    const plat::Rect& destinationRect, bool busyCursor);

// ---- The screen list (made and disposed of by framework/screens.h) --------------------------

// References to screen objects (grow step 1); always exactly one after BuildScreenList.
extern V_TypedArray<V_Offscreen*>* gScreenList;
// The first screen, or null without a list.
[[nodiscard]] V_Offscreen* FirstScreen();
// The first screen object whose bounds contain the point, or null.
[[nodiscard]] V_Offscreen* FindScreenAtPoint(int32_t x, int32_t y);
// The screen with the largest bounds area (the first of equal ones), or null without a
// list. An empty rectangle is first widened in place: bottom + 1 when top equals bottom,
// else right + 1 when left equals right.
[[nodiscard]] V_Offscreen* ScreenForRect(plat::Rect& rect);
