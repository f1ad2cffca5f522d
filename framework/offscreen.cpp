// Offscreens: creation on bitmap sections under the depth policy, the drawing protocol, the
// raster target, pixel access, copies with a resampling fallback, and the stored image
// record.
//
// Invariants:
// - While the offscreen is alive its memory context holds either its own section or
//   (after a failed first section) the context's original bitmap; savedBitmap is what the
//   context held first and is never deleted by us.
// - rowTable is the storage of rowArray and has one address per section row, top row
//   first, whenever pixelAccess is 1; a new section rebuilds both before anything reads
//   them again.
// - tablesLocked is 1 exactly while this offscreen holds one lock on each of the three
//   channel tables it references, and the published gRed/Green/BluePixelTable are then
//   those tables' storage. Forgetting or destroying the references first unlocks.
// - drawingSetUp is 1 between an outermost BeginDraw and the matching return to level 0.
#include "framework/offscreen.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "framework/app_palette.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/fixed.h"
#include "framework/global_memory.h"
#include "framework/raster_hooks.h"
#include "framework/display.h"
#include "framework/v_stream.h"
#include "plat/gdi.h"
#include "plat/pixel_run.h"
#include "plat/window.h"

V_Offscreen* gPaneOffscreen = nullptr;
V_Offscreen* gPortOffscreen = nullptr;
V_Offscreen* gPopupOffscreen = nullptr;
V_Offscreen* gRasterTarget = nullptr;

bool RasterTargetIsCurrent()
{
    return gRasterTarget != nullptr && gRasterTarget->GetDC() == GetCurrentDC();
}

namespace {

// The display's bits per pixel as the program is told it (8 on a palette screen).
int32_t DisplayBits() { return plat::GetScreenDepth(); }

struct GlobalBlockFree {
    void operator()(void* block) const { GlobalFree(block); }
};
using GlobalBlock = std::unique_ptr<uint8_t, GlobalBlockFree>;

// A BITMAPINFO with room for 256 colour-table entries.
struct InfoWithTable {
    plat::BITMAPINFOHEADER header;
    plat::RGBQUAD colors[256];
};

plat::BITMAPINFO* AsInfo(InfoWithTable& info)
{
    return reinterpret_cast<plat::BITMAPINFO*>(&info);
}

void BusyEvery16(int32_t i)
{
    if ((i & 15) == 15)
        SetCursorKind(kCursorBusy);
}

bool IsStoredDepth(int32_t d)
{
    return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32;
}

// Transfer results other than 0 end a record: stream codes pass up, short reads become -1.
int32_t AsRecordError(int32_t r) { return r < 0 ? r : -1; }

void BeginDrawThunk(void* owner) { static_cast<V_Offscreen*>(owner)->BeginDraw(); }
void EndDrawThunk(void* owner) { static_cast<V_Offscreen*>(owner)->EndDraw(); }

// Reads 'CMAP' entries (4 bytes each: 0, R, G, B) to the end of the open chunk, appending
// each as RGB48 with every channel the byte x 256.
int32_t ReadColorEntries(V_Stream& stream, V_ColorList* table)
{
    if (table == nullptr)
        return -1;
    const int32_t n = stream.ChunkBytesLeft() / 4;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        const int32_t r = stream.ReadWriteValue(&v, kValueBig32);
        if (r != 0)
            return AsRecordError(r);
        const RGB48 c = ColorFromStored(plat::RGB(static_cast<uint8_t>(v >> 16),
                                                  static_cast<uint8_t>(v >> 8),
                                                  static_cast<uint8_t>(v)));
        if (table->AppendItem(c) < 0)
            return -1;
        BusyEvery16(i);
    }
    return 0;
}

int32_t FixedIntPart(Fixed f) { return f >> 16; }

}  // namespace

// ---- Section creation ------------------------------------------------------------------------

plat::HBITMAP CreateOffscreenDIB(plat::HDC dc, int32_t depth, int32_t width, int32_t height,
                                 void** bitsOut)
{
    struct {
        plat::BITMAPINFOHEADER header;
        uint16_t indexes[256];  // RGBQUADs (depth 1) or palette indexes (depths 4 and 8)
    } info{};
    unsigned usage = plat::DIB_RGB_COLORS;
    const int32_t display = DisplayBits();
    int32_t bitCount = display;
    if (display <= 8) {
        if (depth > display || depth <= 0)
            depth = display;
        bitCount = depth;
        if (depth == 1) {
            const plat::RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            std::memcpy(info.indexes, bw, sizeof bw);
            info.header.biClrUsed = 2;
        } else if (depth == 4 || depth == 8) {
            const int32_t n = 1 << depth;
            for (int32_t i = 0; i < n; ++i)
                info.indexes[i] = static_cast<uint16_t>(i);
            info.header.biClrUsed = static_cast<uint32_t>(n);
            usage = plat::DIB_PAL_COLORS;
        } else {
            if (bitsOut != nullptr)
                *bitsOut = nullptr;
            return nullptr;
        }
    }
    info.header.biSize = sizeof(plat::BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down rows
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<uint16_t>(bitCount);
    info.header.biCompression = plat::BI_RGB;
    void* bits = nullptr;
    const plat::HBITMAP section = plat::CreateDIBSection(
        dc, reinterpret_cast<const plat::BITMAPINFO*>(&info), usage, &bits);
    if (bitsOut != nullptr)
        *bitsOut = section != nullptr ? bits : nullptr;
    return section;
}

// ---- Creation and life -----------------------------------------------------------------------

void V_Offscreen::ResetForCreate(const plat::Rect& rect, int32_t newDepth)
{
    drawLevel = 0;
    drawingSetUp = 0;
    directDrawing = 0;
    owner = nullptr;
    isScreen = 0;
    pixelBlock = nullptr;
    ownColorTable = nullptr;
    bitmap = nullptr;
    tables = V_ColorTables{};
    savedBrush = savedPen = savedFont = nullptr;
    savedPalette = nullptr;
    savedCurrentDC = nullptr;
    savedBitmap = nullptr;
    hRes = vRes = kPortResolution;
    kind = kPortOffscreen;
    depth = newDepth;
    globalRect = bounds = screenRect = rect;
    bounds = plat::Rect{0, 0, rect.Width(), rect.Height()};
}

// Gives back the context and section of an offscreen that is made again (a stored image
// read into an existing offscreen re-creates it), so nothing of the old one leaks.
static void ReleaseSectionAndContext(plat::HDC& dc, plat::HGDIOBJ savedBitmap,
                                     plat::HBITMAP& bitmap)
{
    if (dc == nullptr)
        return;
    plat::HGDIOBJ current = nullptr;
    if (savedBitmap != nullptr)
        current = plat::SelectObject(dc, savedBitmap);
    if (current != nullptr && current != savedBitmap)
        plat::DeleteObject(current);
    else if (bitmap != nullptr && bitmap != savedBitmap)
        plat::DeleteObject(bitmap);
    plat::DeleteDC(dc);
    dc = nullptr;
    bitmap = nullptr;
}

int32_t V_Offscreen::Create(const plat::Rect& rect, int32_t newDepth, const RGB48* fill)
{
    if (drawingSetUp != 0)
        RestoreDrawingObjects();
    UnlockChannelTables();
    if (isScreen != 0)
        DestroyColorTables(tables);
    ReleaseSectionAndContext(dc, savedBitmap, bitmap);
    ResetForCreate(rect, newDepth);

    const plat::HDC screen = GetPortDC(nullptr);
    dc = CreatePortMemoryDC(screen);
    plat::HBITMAP first = nullptr;
    if (dc != nullptr)
        first = CreateOffscreenDIB(dc, depth, 32, 32, &sectionBits);
    ReleasePortDC(nullptr, screen);
    if (dc == nullptr)
        return -1;
    if (first != nullptr) {
        savedBitmap = plat::SelectObject(dc, first);
        if (savedBitmap == nullptr)
            plat::DeleteObject(first);
        else
            bitmap = first;
    }

    const int32_t result = Resize(plat::Rect{0, 0, bounds.right, bounds.bottom});
    if (result == 0 && fill != nullptr) {
        BeginDraw();
        SelectPattern(kPatternSolid);
        SetForeColor(*fill);
        PaintRectangle(bounds);
        SetForeColor(kColorBlack);
        EndDraw();
    }
    if (result == 0 && depth == -1)
        depth = GetDepth();
    return result;
}

void V_Offscreen::InitScreen(plat::HDC screenDC)
{
    hRes = vRes = kPortResolution;
    drawLevel = 0;
    kind = kPortOffscreen;
    tables = V_ColorTables{};
    dc = CreatePortMemoryDC(screenDC);
    if (dc != nullptr) {
        const plat::HBITMAP section = CreateOffscreenDIB(dc, DisplayBits(), 32, 32, &sectionBits);
        if (section != nullptr) {
            savedBitmap = plat::SelectObject(dc, section);
            if (savedBitmap == nullptr) {
                plat::DeleteObject(section);
                sectionBits = nullptr;
            } else {
                bitmap = section;
            }
        }
    }
    // The screen's size comes from a screen context: a memory context only knows the
    // section selected into it.
    const plat::HDC sizeDC = screenDC != nullptr ? screenDC : plat::GetDC(nullptr);
    bounds = plat::Rect{0, 0, plat::GetDeviceCaps(sizeDC, plat::HORZRES),
                        plat::GetDeviceCaps(sizeDC, plat::VERTRES)};
    if (screenDC == nullptr)
        plat::ReleaseDC(nullptr, sizeDC);
    globalRect = screenRect = bounds;
    depth = DisplayBits();
    ReadBitmapGeometry(dc, bitmap);
    isScreen = 1;
}

int32_t V_Offscreen::Resize(const plat::Rect& rect, int32_t)
{
    if (isScreen != 0)
        return -1;
    globalRect = rect;
    bounds = plat::Rect{0, 0, rect.Width(), rect.Height()};
    return RecreateBitmap(rect) == 0 ? 0 : -1;
}

int32_t V_Offscreen::RecreateBitmap(const plat::Rect& rect)
{
    const int32_t h = std::max(1, rect.Height());
    const int32_t w = OffscreenSectionWidth(rect.Width());
    const plat::HBITMAP section = CreateOffscreenDIB(dc, depth, w, h, &sectionBits);
    bitmap = nullptr;
    if (section != nullptr) {
        const plat::HGDIOBJ replaced = plat::SelectObject(dc, section);
        if (replaced == nullptr) {
            plat::DeleteObject(section);
            sectionBits = nullptr;
        } else {
            if (replaced != savedBitmap)
                plat::DeleteObject(replaced);
            bitmap = section;
        }
    }

    directDrawing = 0;
    ReadBitmapGeometry(dc, bitmap);
    if (pixelAccess != 0) {
        if (SelectRasterRoutines() == 1)
            directDrawing = 1;
        UnlockChannelTables();
    }
    if (directDrawing != 0)
        gDirectDrawingAvailable = 1;
    // Left as the raster target with its routines installed. While it is drawn into it
    // keeps the tables locked and the new rows published, so the drawing can go on.
    SetRasterTarget();
    if (drawingSetUp == 0)
        ReleaseRasterTarget();
    return bitmap != nullptr ? 0 : -1;
}

int32_t V_Offscreen::Recreate(const plat::Rect& rect, int32_t newDepth, V_ColorList*)
{
    return Create(rect, newDepth, nullptr);
}

void V_Offscreen::Dispose()
{
    // A drawing into this ended out of turn (another began after it and goes on): what
    // this drawing put aside is what the later one gets back, and no context is left
    // current, or waiting to be given back, once this one is gone.
    const plat::HDC own = dc, before = savedCurrentDC;
    for (V_Offscreen* o = gPaneOffscreen; o != nullptr; o = o->setAside)
        if (o != this && own != nullptr && o->savedCurrentDC == own)
            o->savedCurrentDC = before;
    if (drawingSetUp != 0) {
        RestoreDrawingObjects();
        drawingSetUp = 0;
    }
    UnlockChannelTables();
    ReleaseSectionAndContext(dc, savedBitmap, bitmap);
    if (rowArray != nullptr) {
        rowArray->Destroy();
        rowArray = nullptr;
    }
    rowTable = nullptr;
    if (isScreen != 0)
        DestroyColorTables(tables);
    if (gRasterTarget == this) {
        gRasterTarget = nullptr;
        ClearRasterDestination();
    }
    if (own != nullptr && GetCurrentDC() == own)
        SetCurrentDC(nullptr);
    // Whatever this put aside comes back; whoever put this aside forgets it.
    for (V_Offscreen* o = gPaneOffscreen; o != nullptr; o = o->setAside)
        if (o->setAside == this)
            o->setAside = setAside;
    if (gPaneOffscreen == this)
        gPaneOffscreen = setAside;
    setAside = nullptr;
    if (gPortOffscreen == this)
        gPortOffscreen = nullptr;
    if (gPopupOffscreen == this)
        gPopupOffscreen = nullptr;
    V_Object::Destroy();
}

// ---- Drawing protocol ------------------------------------------------------------------------

int32_t V_Offscreen::BeginDraw()
{
    ++drawLevel;
    if (drawLevel == 1) {
        SelectDrawingObjects();
        SetCurrentDC(dc);
        SetRasterTarget();
        drawingSetUp = 1;
    }
    SetForeColor(kColorBlack);
    SetBackColor(kColorWhite);
    return 0;
}

void V_Offscreen::EndDraw() { Unlock(); }

int32_t V_Offscreen::Lock()
{
    ++drawLevel;
    return 0;
}

void V_Offscreen::Unlock()
{
    if (drawLevel > 0)
        --drawLevel;
    // Whichever of EndDraw and Unlock closes the outermost level undoes BeginDraw's set-up.
    if (drawLevel == 0 && drawingSetUp != 0) {
        drawingSetUp = 0;
        RestoreDrawingObjects();
        ReleaseRasterTarget();
    }
}

int32_t V_Offscreen::MakeCurrent()
{
    if (gPaneOffscreen != this) {
        // Made current again while put aside by another: taken out of that chain first,
        // so no chain of offscreens put aside ever comes round to itself.
        for (V_Offscreen* o = gPaneOffscreen; o != nullptr; o = o->setAside)
            if (o->setAside == this) {
                o->setAside = setAside;
                break;
            }
        setAside = gPaneOffscreen;
        gPaneOffscreen = this;
    }
    BeginDraw();
    return 0;
}

int32_t V_Offscreen::ReleaseCurrent()
{
    if (gPaneOffscreen == this)
        gPaneOffscreen = setAside;
    setAside = nullptr;
    EndDraw();
    // This drawing took the raster target and the channel tables from under a drawing
    // into the one given back.
    if (gPaneOffscreen != nullptr && gPaneOffscreen != this && gPaneOffscreen->drawingSetUp != 0)
        (void)gPaneOffscreen->SetRasterTarget();
    return 0;
}

int32_t V_Offscreen::GetDepth()
{
    return isScreen != 0 ? GetScreenDepthFor(this) : GetDisplayDepth();
}

void V_Offscreen::GetBounds(plat::Rect& out) { out = bounds; }

plat::HDC V_Offscreen::AcquireDC(plat::Rect& out)
{
    GetBounds(out);
    return dc;
}

void V_Offscreen::ReleaseDC(plat::HDC) {}

// ---- Geometry and pixels ---------------------------------------------------------------------

int32_t V_Offscreen::GetRowBytes() { return rowBytes * planes; }
uint8_t** V_Offscreen::GetRowTable() { return rowTable; }
uint8_t* V_Offscreen::GetBits() { return bits; }

RGB48 V_Offscreen::GetPixel(int32_t x, int32_t y)
{
    const plat::COLORREF c = plat::GetPixel(dc, x, y);
    return c == plat::CLR_INVALID ? kColorBlack : ColorFromPixel(c);
}

void V_Offscreen::SetPixel(int32_t x, int32_t y, const RGB48& color)
{
    plat::SetPixel(dc, x, y, GdiColor(color));
}

V_PixelLayout V_Offscreen::PixelLayout()
{
    return typeid(*this) == typeid(V_Offscreen) ? V_PixelLayout::DeviceContext : V_PixelLayout::VirtualCalls;
}

V_ColorSurface V_Offscreen::ColorSurface()
{
    V_ColorSurface s;
    s.dc = dc;
    s.bits = pixelAccess != 0 ? bits : nullptr;
    s.rowBytes = rowBytes;
    s.planes = planes;
    s.bitsPerPixel = bitsPerPixel;
    s.depth = planes * bitsPerPixel;
    s.beginDraw = &BeginDrawThunk;
    s.endDraw = &EndDrawThunk;
    s.owner = this;
    return s;
}

int32_t V_Offscreen::ReadBitmapGeometry(plat::HDC, plat::HBITMAP section)
{
    plat::DIBSECTION ds{};
    if (section != nullptr && plat::GetObject(section, sizeof ds, &ds) > 0) {
        width = ds.dsBm.bmWidth;
        height = ds.dsBm.bmHeight;
        rowBytes = ds.dsBm.bmWidthBytes;
        planes = ds.dsBm.bmPlanes;
        bitsPerPixel = ds.dsBm.bmBitsPixel;
    } else {
        width = bounds.Width();
        height = bounds.Height();
        rowBytes = width / 8;
        planes = 1;
        bitsPerPixel = 1;
    }
    bits = static_cast<uint8_t*>(sectionBits);
    if (bits == nullptr) {
        pixelAccess = 0;
        return 0;
    }
    extra[0] = extra[1] = extra[2] = 0;
    if (rowArray == nullptr) {
        rowArray = NewObject<V_TypedArray<uint8_t*>>();
        if (rowArray != nullptr && rowArray->InitItems(0, 1) != 0) {
            rowArray->Destroy();
            rowArray = nullptr;
        }
    }
    if (rowArray == nullptr || rowArray->SetCount(height) != 0) {
        // Without a row table the span routines cannot address the pixels.
        rowTable = nullptr;
        pixelAccess = 0;
        return 0;
    }
    rowTable = static_cast<uint8_t**>(rowArray->Data());
    const int32_t step = rowBytes * planes;
    uint8_t* row = bits;
    for (int32_t i = 0; i < height; ++i, row += step)
        rowTable[i] = row;
    pixelAccess = 1;
    return 1;
}

// ---- Raster target ---------------------------------------------------------------------------

bool V_Offscreen::LockChannelTables()
{
    if (tablesLocked != 0)
        return true;
    if (tables.redTable == nullptr || tables.greenTable == nullptr ||
        tables.blueTable == nullptr)
        return false;
    gRedPixelTable = static_cast<const uint32_t*>(tables.redTable->Lock());
    gGreenPixelTable = static_cast<const uint32_t*>(tables.greenTable->Lock());
    gBluePixelTable = static_cast<const uint32_t*>(tables.blueTable->Lock());
    tablesLocked = 1;
    return true;
}

void V_Offscreen::UnlockChannelTables()
{
    if (tablesLocked == 0)
        return;
    tables.redTable->Unlock();
    tables.greenTable->Unlock();
    tables.blueTable->Unlock();
    gRedPixelTable = nullptr;
    gGreenPixelTable = nullptr;
    gBluePixelTable = nullptr;
    tablesLocked = 0;
}

int32_t V_Offscreen::SetRasterTarget()
{
    gRasterTarget = this;
    originX = OriginX();
    originY = OriginY();
    rowSpan = GetRowBytes();
    pixels = GetBits();
    PublishRasterGeometry();
    return SelectRasterRoutines();
}

void V_Offscreen::PublishRasterGeometry()
{
    gRasterWidth = width;
    gRasterHeight = height;
    gRasterRowBytes = rowBytes;
    gRasterBits = bits;
    gRasterPlanes = planes;
    gRasterBitsPerPixel = bitsPerPixel;
    gRasterExtra[0] = extra[0];
    gRasterExtra[1] = extra[1];
    gRasterExtra[2] = extra[2];
    gRasterPixelAccess = pixelAccess;
    gRasterRowArray = rowArray;
    gRasterRowTable = rowTable;
}

int32_t V_Offscreen::SelectRasterRoutines()
{
    if (isScreen != 0) {
        LockChannelTables();
        return 0;
    }
    UnlockChannelTables();
    tables = V_ColorTables{};
    if (pixelAccess == 0)
        return 0;
    plat::Rect where = globalRect;
    V_Offscreen* screen = ScreenForRect(where);
    if (screen == nullptr || screen->pixelAccess == 0)
        return 0;
    tables = screen->tables;  // borrowed: never destroyed here
    LockChannelTables();
    RasterFormat format{};
    if (!RasterFormatFor(planes, bitsPerPixel, format))
        return 0;
    // A format whose routines were never registered has no software path: answer 0 and
    // leave the installed pair alone, so regions made for this offscreen draw through GDI.
    const RasterRoutinePair pair = RasterRoutinesFor(format);
    if (pair.inRegion == nullptr || pair.plain == nullptr)
        return 0;
    gFillPolygonInRegion = pair.inRegion;
    gFillPolygon = pair.plain;
    return 1;
}

// ---- Copies ----------------------------------------------------------------------------------

void V_Offscreen::CopyTo(V_Port* destination, const plat::Rect& s, const plat::Rect& d)
{
    CopyToWithRop(destination, s, d, plat::SRCCOPY);
}

void V_Offscreen::CopyToWithRop(V_Port* destination, const plat::Rect& s, const plat::Rect& d,
                                uint32_t rop)
{
    if (destination == nullptr)
        return;
    plat::Rect unused;
    const plat::HDC to = destination->AcquireDC(unused);
    const plat::HDC from = AcquireDC(unused);
    if (to != nullptr && from != nullptr)
        BlitRect(from, to, s, d, rop);
    else
        ResamplePixels(this, destination, s, d, true);
    ReleaseDC(from);
    destination->ReleaseDC(to);
}

void V_Offscreen::CopyFrom(V_Port* source, const plat::Rect& s, const plat::Rect& d)
{
    CopyFromWithRop(source, s, d, plat::SRCCOPY);
}

void V_Offscreen::CopyFromWithRop(V_Port* source, const plat::Rect& s, const plat::Rect& d,
                                  uint32_t rop)
{
    if (source == nullptr)
        return;
    plat::Rect unused;
    const plat::HDC from = source->AcquireDC(unused);
    const plat::HDC to = AcquireDC(unused);
    if (to != nullptr && from != nullptr) {
        BlitRect(from, to, s, d, rop);
    } else {
        BeginDraw();
        ResamplePixels(source, this, s, d, true);
        EndDraw();
    }
    ReleaseDC(to);
    source->ReleaseDC(from);
}

void V_Offscreen::CopyMasked(V_Port* destination, V_Port* mask, const plat::Rect& s,
                             const plat::Rect& d)
{
    if (destination == nullptr || mask == nullptr)
        return;
    plat::Rect unused;
    const plat::HDC to = destination->AcquireDC(unused);
    const plat::HDC m = mask->AcquireDC(unused);
    const plat::HDC from = AcquireDC(unused);
    if (to != nullptr && m != nullptr && from != nullptr)
        BlitMasked(from, to, m, s, d, s);
    ReleaseDC(from);
    mask->ReleaseDC(m);
    destination->ReleaseDC(to);
}

void V_Offscreen::DrawScaledFrom(V_Port* source, const plat::Rect& s, const plat::Rect& d)
{
    BeginDraw();
    ResamplePixels(source, this, s, d, false);
    EndDraw();
}

namespace {

// How the resampling loops reach a port's pixels, chosen once per call from the port's
// V_PixelLayout: rows of the device context (other ports than offscreens too), cube-index
// bytes, or the virtual GetPixel and SetPixel.
enum class RowAccess { Device, Cube, Virtual };

struct RowPort {
    RowAccess kind = RowAccess::Virtual;
    V_Offscreen* offscreen = nullptr;
    plat::HDC dc = nullptr;
    uint8_t** rows = nullptr;  // Cube
    int32_t width = 0, height = 0;  // Cube

    RowPort(V_Port* port, V_Offscreen* off, plat::HDC portDc) : offscreen(off), dc(portDc)
    {
        const V_PixelLayout layout = off == nullptr ? V_PixelLayout::DeviceContext : off->PixelLayout();
        if (layout == V_PixelLayout::DeviceContext) {
            kind = RowAccess::Device;
        } else if (layout == V_PixelLayout::CubeBytes) {
            kind = RowAccess::Cube;
            rows = off->GetRowTable();
            plat::Rect b;
            port->GetBounds(b);
            width = b.Width();
            height = b.Height();
        }
    }
    [[nodiscard]] bool Usable() const { return offscreen != nullptr || dc != nullptr; }

    // count pixels of row y from x, as GetPixel reads each (black where nothing is read).
    void ReadRow(int32_t x, int32_t y, int32_t count, RGB48* out, std::vector<plat::COLORREF>& scratch) const
    {
        switch (kind) {
        case RowAccess::Device:
            scratch.resize(static_cast<size_t>(count));
            plat::GetPixelRow(dc, x, y, count, scratch.data());
            for (int32_t i = 0; i < count; ++i) {
                const plat::COLORREF c = scratch[static_cast<size_t>(i)];
                out[i] = c == plat::CLR_INVALID ? kColorBlack : ColorFromPixel(c);
            }
            return;
        case RowAccess::Cube: {
            // The pixels of the row that lie in the port, looked up in one table; black
            // on either side, as GetPixel reads outside the port.
            const bool rowInside = rows != nullptr && y >= 0 && y < height;
            const int32_t first = rowInside ? std::clamp(-x, 0, count) : count;
            const int32_t last = rowInside ? std::clamp(width - x, first, count) : count;
            std::fill(out, out + first, kColorBlack);
            if (first < last) {
                const RGB48* colors = CubeColorsOfBytes();
                const uint8_t* src = rows[y];
                for (int32_t i = first; i < last; ++i)
                    out[i] = colors[src[x + i]];
            }
            std::fill(out + last, out + count, kColorBlack);
            return;
        }
        case RowAccess::Virtual:
            for (int32_t i = 0; i < count; ++i)
                out[i] = offscreen->GetPixel(x + i, y);
            return;
        }
    }

    // One pixel, as GetPixel reads it.
    void ReadPixel(int32_t x, int32_t y, RGB48& out) const
    {
        switch (kind) {
        case RowAccess::Device: {
            const plat::COLORREF c = plat::GetPixel(dc, x, y);
            out = c == plat::CLR_INVALID ? kColorBlack : ColorFromPixel(c);
            return;
        }
        case RowAccess::Cube:
            out = kColorBlack;
            if (rows != nullptr && x >= 0 && y >= 0 && x < width && y < height)
                CubeColor(out, rows[y][x]);
            return;
        case RowAccess::Virtual:
            out = offscreen != nullptr ? offscreen->GetPixel(x, y) : kColorBlack;
            return;
        }
    }

    // Writes one pixel; answers what reading it back gives (black where nothing is stored).
    RGB48 Store(int32_t x, int32_t y, const RGB48& color) const
    {
        switch (kind) {
        case RowAccess::Device: {
            // SetPixel answers the colour the pixel now reads as, or CLR_INVALID where it
            // stores nothing, exactly as a GetPixel after it would.
            const plat::COLORREF c = plat::SetPixel(dc, x, y, GdiColor(color));
            return c == plat::CLR_INVALID ? kColorBlack : ColorFromPixel(c);
        }
        case RowAccess::Cube: {
            RGB48 back = kColorBlack;
            if (rows != nullptr && x >= 0 && y >= 0 && x < width && y < height) {
                const auto index = static_cast<uint8_t>(CubeIndex(color));
                rows[y][x] = index;
                CubeColor(back, index);
            }
            return back;
        }
        case RowAccess::Virtual:
            if (offscreen == nullptr)
                return kColorBlack;
            offscreen->SetPixel(x, y, color);
            return offscreen->GetPixel(x, y);
        }
        return kColorBlack;
    }
};

int32_t ScaledIndex(int32_t i, Fixed scale) { return FixedIntPart(gFixedMul(IntToFixed(i), scale)); }

// The averaging rule, in one place for both loops: destination pixel j of a row averages
// source columns [x0, x1) and rows [y0, y1), each at least one wide; each column's rows
// are averaged first (rounding down), then the columns (rounding down). Half of what the
// stored pixel missed is carried to the next pixel of the row.
struct Carry {
    int32_t r = 0, g = 0, b = 0;
    RGB48 Apply(int32_t aR, int32_t aG, int32_t aB) const
    {
        return RGB48{static_cast<uint16_t>(std::clamp(aR + r, 0, 65535)),
                     static_cast<uint16_t>(std::clamp(aG + g, 0, 65535)),
                     static_cast<uint16_t>(std::clamp(aB + b, 0, 65535))};
    }
    void Update(int32_t aR, int32_t aG, int32_t aB, const RGB48& back)
    {
        r = (aR - back.red + r) >> 1;
        g = (aG - back.green + g) >> 1;
        b = (aB - back.blue + b) >> 1;
    }
};

// A destination row written to a device context as one run: the colours of ResampleRows'
// loop, the carry taken from what each written pixel reads back as (as Store answers).
template <typename Average>
class DeviceRowRun final : public plat::PixelRunSource {
public:
    explicit DeviceRowRun(const Average& average) : average(average) {}
    plat::COLORREF Next(int32_t j, plat::COLORREF previous) override
    {
        if (j > 0)
            carry.Update(aR, aG, aB, previous == plat::CLR_INVALID ? kColorBlack : ColorFromPixel(previous));
        average(j, aR, aG, aB);
        return GdiColor(carry.Apply(aR, aG, aB));
    }

private:
    const Average& average;
    Carry carry;
    int32_t aR = 0, aG = 0, aB = 0;
};

// Pixel by pixel, reading each source pixel where it is needed: for a port resampled
// onto itself (later pixels may read earlier results) and any offscreen class reached
// only through its virtual calls.
void ResampleEachPixel(const RowPort& from, const RowPort& to, const plat::Rect& s, const plat::Rect& d,
                       Fixed sx, Fixed sy, bool busyCursor)
{
    RGB48 c;
    std::vector<plat::COLORREF> none;
    for (int32_t i = d.top; i < d.bottom; ++i) {
        const int32_t y0 = ScaledIndex(i - d.top, sy) + s.top;
        const int32_t y1 = std::max(ScaledIndex(i + 1 - d.top, sy) + s.top, y0 + 1);
        Carry carry;
        for (int32_t j = d.left; j < d.right; ++j) {
            const int32_t x0 = ScaledIndex(j - d.left, sx) + s.left;
            const int32_t x1 = std::max(ScaledIndex(j + 1 - d.left, sx) + s.left, x0 + 1);
            int32_t sumR = 0, sumG = 0, sumB = 0;
            for (int32_t x = x0; x < x1; ++x) {
                uint32_t accR = 0, accG = 0, accB = 0;
                for (int32_t y = y0; y < y1; ++y) {
                    from.ReadPixel(x, y, c);
                    accR += c.red;
                    accG += c.green;
                    accB += c.blue;
                }
                const auto rows = static_cast<uint32_t>(y1 - y0);
                sumR += static_cast<int32_t>(accR / rows);
                sumG += static_cast<int32_t>(accG / rows);
                sumB += static_cast<int32_t>(accB / rows);
            }
            const int32_t columns = x1 - x0;
            const int32_t aR = sumR / columns, aG = sumG / columns, aB = sumB / columns;
            carry.Update(aR, aG, aB, to.Store(j, i, carry.Apply(aR, aG, aB)));
        }
        if (busyCursor)
            SetCursorKind(kCursorBusy);
    }
}

// Row by row: the source rows under a destination row are read once, a row at a time,
// and averaged column by column once; destination rows that share their source rows (when
// growing) reuse them. False when the scratch memory cannot be had.
bool ResampleRows(const RowPort& from, const RowPort& to, const plat::Rect& s, const plat::Rect& d,
                  Fixed sx, Fixed sy, bool busyCursor)
{
    const int32_t dw = d.Width();
    try {
        // Source columns of each destination column, and the span they cover.
        std::vector<int32_t> columnStart(static_cast<size_t>(dw)), columnEnd(static_cast<size_t>(dw));
        int32_t spanEnd = s.left + 1;
        for (int32_t j = 0; j < dw; ++j) {
            const int32_t x0 = ScaledIndex(j, sx) + s.left;
            const int32_t x1 = std::max(ScaledIndex(j + 1, sx) + s.left, x0 + 1);
            columnStart[static_cast<size_t>(j)] = x0;
            columnEnd[static_cast<size_t>(j)] = x1;
            spanEnd = std::max(spanEnd, x1);
        }
        const int32_t spanStart = columnStart[0];
        const auto span = static_cast<size_t>(spanEnd - spanStart);
        std::vector<RGB48> row(span);
        std::vector<uint32_t> accR(span), accG(span), accB(span);
        std::vector<int32_t> avgR(span), avgG(span), avgB(span);
        std::vector<plat::COLORREF> scratch;
        int32_t cachedY0 = 0, cachedY1 = 0;  // the rows the averages hold; none yet
        for (int32_t i = d.top; i < d.bottom; ++i) {
            const int32_t y0 = ScaledIndex(i - d.top, sy) + s.top;
            const int32_t y1 = std::max(ScaledIndex(i + 1 - d.top, sy) + s.top, y0 + 1);
            if (y0 != cachedY0 || y1 != cachedY1 || cachedY0 == cachedY1) {
                std::fill(accR.begin(), accR.end(), 0u);
                std::fill(accG.begin(), accG.end(), 0u);
                std::fill(accB.begin(), accB.end(), 0u);
                for (int32_t y = y0; y < y1; ++y) {
                    from.ReadRow(spanStart, y, static_cast<int32_t>(span), row.data(), scratch);
                    for (size_t k = 0; k < span; ++k) {
                        accR[k] += row[k].red;
                        accG[k] += row[k].green;
                        accB[k] += row[k].blue;
                    }
                }
                const auto rows = static_cast<uint32_t>(y1 - y0);
                for (size_t k = 0; k < span; ++k) {
                    avgR[k] = static_cast<int32_t>(accR[k] / rows);
                    avgG[k] = static_cast<int32_t>(accG[k] / rows);
                    avgB[k] = static_cast<int32_t>(accB[k] / rows);
                }
                cachedY0 = y0;
                cachedY1 = y1;
            }
            // Destination pixel j's average of the source columns under it.
            const auto average = [&](int32_t j, int32_t& aR, int32_t& aG, int32_t& aB) {
                const auto first = static_cast<size_t>(columnStart[static_cast<size_t>(j)] - spanStart);
                const auto last = static_cast<size_t>(columnEnd[static_cast<size_t>(j)] - spanStart);
                int32_t sumR = 0, sumG = 0, sumB = 0;
                for (size_t k = first; k < last; ++k) {
                    sumR += avgR[k];
                    sumG += avgG[k];
                    sumB += avgB[k];
                }
                const auto columns = static_cast<int32_t>(last - first);
                aR = sumR / columns;
                aG = sumG / columns;
                aB = sumB / columns;
            };
            if (to.kind == RowAccess::Device) {
                // The row goes to the context in one run; each pixel's carry still comes
                // from what the pixel before it read back as.
                DeviceRowRun run(average);
                plat::SetPixelRun(to.dc, d.left, i, dw, run);
            } else {
                Carry carry;
                for (int32_t j = 0; j < dw; ++j) {
                    int32_t aR = 0, aG = 0, aB = 0;
                    average(j, aR, aG, aB);
                    carry.Update(aR, aG, aB, to.Store(d.left + j, i, carry.Apply(aR, aG, aB)));
                }
            }
            if (busyCursor)
                SetCursorKind(kCursorBusy);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

void ResamplePixels(V_Port* source, V_Port* destination, const plat::Rect& s,
                    const plat::Rect& d, bool busyCursor)
{
    if (source == nullptr || destination == nullptr)
        return;
    auto* srcOff = dynamic_cast<V_Offscreen*>(source);
    auto* dstOff = dynamic_cast<V_Offscreen*>(destination);
    if (srcOff != nullptr)
        srcOff->Lock();
    if (dstOff != nullptr)
        dstOff->Lock();
    plat::Rect unused;
    const plat::HDC fromDc = source->AcquireDC(unused);
    const plat::HDC toDc = destination->AcquireDC(unused);
    RowPort from(source, srcOff, fromDc);
    RowPort to(destination, dstOff, toDc);
    // A port resampled onto itself reads pixels the loop has already written: only the
    // pixel by pixel order gives the old results there.
    const bool ontoItself = source == destination || (fromDc != nullptr && fromDc == toDc);

    const int32_t sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
    if (from.Usable() && to.Usable() && sw > 0 && sh > 0 && dw > 0 && dh > 0) {
        const Fixed sx = gFixedDiv(IntToFixed(sw), IntToFixed(dw));
        const Fixed sy = gFixedDiv(IntToFixed(sh), IntToFixed(dh));
        if (ontoItself || from.kind == RowAccess::Virtual || to.kind == RowAccess::Virtual ||
            !ResampleRows(from, to, s, d, sx, sy, busyCursor))
            ResampleEachPixel(from, to, s, d, sx, sy, busyCursor);
    }
    destination->ReleaseDC(toDc);
    source->ReleaseDC(fromDc);
    if (dstOff != nullptr)
        dstOff->Unlock();
    if (srcOff != nullptr)
        srcOff->Unlock();
}

// ---- Stored image ----------------------------------------------------------------------------

int32_t V_Offscreen::ReadWrite(V_Stream& stream, V_ColorList* table, int32_t flag)
{
    if (stream.Mode() == kStreamWriting)
        return ReadWriteRows(stream, table, 0, globalRect.Height(), 0, flag);
    if (flag != 0)
        return 1;
    return ReadWriteRows(stream, table, 0, 0, 1, 0);
}

int32_t V_Offscreen::ReadWriteRows(V_Stream& stream, V_ColorList* table, int32_t firstRow,
                                   int32_t rowCount, int32_t recreate, int32_t flag)
{
    int32_t r = 0;
    if (stream.Mode() == kStreamWriting) {
        // Nothing is written that the reader below would refuse: an offscreen that holds no
        // image (never made) has no depth to store, and sizes must fit their 16 bits.
        const int32_t wide = globalRect.Width();
        const int32_t depthBits = planes * bitsPerPixel;
        if (wide < 0 || wide > INT16_MAX || rowCount < 0 || rowCount > INT16_MAX ||
            !IsStoredDepth(depthBits) || width < wide)
            return -1;
        int16_t w = static_cast<int16_t>(wide);
        int16_t rows = static_cast<int16_t>(rowCount);
        int16_t d = static_cast<int16_t>(depthBits);
        int16_t f = static_cast<int16_t>(flag);
        int32_t storedRowBytes = (width * d + 7) / 8;
        // Stored as 32 bits whatever it comes to (C++20 conversions wrap).
        int32_t byteCount =
            static_cast<int32_t>(static_cast<int64_t>(rowCount) * storedRowBytes);
        if ((r = stream.ReadWriteValue(&w, kValueBig16)) != 0 ||
            (r = stream.ReadWriteValue(&rows, kValueBig16)) != 0 ||
            (r = stream.ReadWriteValue(&d, kValueBig16)) != 0 ||
            (r = stream.ReadWriteValue(&f, kValueBig16)) != 0 ||
            (r = stream.ReadWriteValue(&storedRowBytes, kValueBig32)) != 0 ||
            (r = stream.ReadWriteValue(&byteCount, kValueBig32)) != 0)
            return AsRecordError(r);
        if (table == nullptr) {
            if ((r = stream.BeginChunk(kChunkColorMap)) != 0)
                return AsRecordError(r);
            r = SerializeColorTable(stream, nullptr, d);
            const int32_t e = stream.EndChunk();
            if (r != 0 || e != 0)
                return AsRecordError(r != 0 ? r : e);
        }
        if ((r = stream.BeginChunk(kChunkPixelData)) != 0)
            return AsRecordError(r);
        r = SerializePixels(stream, table, byteCount, storedRowBytes, firstRow, rowCount, flag,
                            d);
        const int32_t e = stream.EndChunk();
        return r != 0 ? AsRecordError(r) : (e != 0 ? AsRecordError(e) : 0);
    }

    int16_t w = 0, rows = 0, d = 0, f = 0;
    int32_t storedRowBytes = 0, byteCount = 0;
    if ((r = stream.ReadWriteValue(&w, kValueBig16)) != 0 ||
        (r = stream.ReadWriteValue(&rows, kValueBig16)) != 0 ||
        (r = stream.ReadWriteValue(&d, kValueBig16)) != 0 ||
        (r = stream.ReadWriteValue(&f, kValueBig16)) != 0 ||
        (r = stream.ReadWriteValue(&storedRowBytes, kValueBig32)) != 0 ||
        (r = stream.ReadWriteValue(&byteCount, kValueBig32)) != 0)
        return AsRecordError(r);
    depth = d;
    // Sizes come from the file: refuse what cannot be an image before allocating for it.
    // Each stored row must hold the width at the depth, or the image would be made at
    // its full size from a record that carries no rows.
    if (w < 0 || rows < 0 || !IsStoredDepth(d) ||
        storedRowBytes < (static_cast<int64_t>(w) * d + 7) / 8)
        return -1;

    V_ColorList* readTable = nullptr;
    int32_t result = 0;
    bool rowsRead = false;
    for (;;) {
        const uint32_t tag = stream.ReadChunkHeader();
        if (tag == 0) {
            if (stream.ChunkError() != 0)
                result = -1;
            // A record that makes the image anew must carry its rows: without them no image
            // was made, and the offscreen would answer as read while holding nothing to
            // show or write.
            else if (recreate != 0 && !rowsRead)
                result = -1;
            break;
        }
        if (tag == kChunkColorMap) {
            if (readTable != nullptr)
                readTable->Destroy();
            readTable = NewObject<V_ColorList>();
            if (readTable == nullptr || readTable->InitItems(0, 16) != 0)
                result = -1;
            else
                result = SerializeColorTable(stream, readTable, d);
        } else if (tag == kChunkPixelData) {
            V_ColorList* use = readTable != nullptr ? readTable : table;
            const int64_t needed = static_cast<int64_t>(rows) * storedRowBytes;
            if (use == nullptr || stream.ChunkBytesLeft() < needed)
                result = -1;
            else if (recreate != 0 &&
                     Recreate(plat::Rect{0, 0, w, rows}, d, use) != 0)
                result = -1;
            else
                result = SerializePixels(stream, use, byteCount, storedRowBytes, firstRow, rows,
                                         f, d);
            rowsRead = result == 0;
        }
        const int32_t e = stream.EndChunk();
        if (result == 0 && e != 0)
            result = AsRecordError(e);
        if (result != 0)
            break;
    }
    if (readTable != nullptr)
        readTable->Destroy();
    return result;
}

int32_t V_Offscreen::SerializeColorTable(V_Stream& stream, V_ColorList* table, int32_t d)
{
    if (d > 8)
        return 0;
    if (stream.Mode() != kStreamWriting)
        return ReadColorEntries(stream, table);
    if (bitmap == nullptr || d < 1)
        return -1;

    InfoWithTable info{};
    info.header.biSize = sizeof(plat::BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<uint16_t>(d);
    info.header.biCompression = plat::BI_RGB;
    const int32_t pitch = ((width * d + 31) / 32) * 4;
    GlobalBlock row(static_cast<uint8_t*>(GlobalAllocZeroed(static_cast<size_t>(pitch))));
    if (!row)
        return -1;
    // The section is put aside while its rows are read, the way every device-independent
    // transfer of a selected bitmap is done.
    BeginDraw();
    const plat::HGDIOBJ held = plat::SelectObject(dc, savedBitmap);
    const int got = plat::GetDIBits(dc, bitmap, 0, 1, row.get(), AsInfo(info),
                                    plat::DIB_RGB_COLORS);
    if (held != nullptr)
        plat::SelectObject(dc, held);
    EndDraw();
    if (got != 1)
        return -1;
    const int32_t n = 1 << d;
    for (int32_t i = 0; i < n; ++i) {
        const plat::RGBQUAD q = info.colors[i];
        uint32_t v = (static_cast<uint32_t>(q.rgbRed) << 16) |
                     (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
        const int32_t r = stream.ReadWriteValue(&v, kValueBig32);
        if (r != 0)
            return AsRecordError(r);
        BusyEvery16(i);
    }
    return 0;
}

int32_t V_Offscreen::SerializePixels(V_Stream& stream, V_ColorList* table, int32_t,
                                     int32_t storedRowBytes, int32_t firstRow, int32_t rowCount,
                                     int32_t, int32_t d)
{
    if (bitmap == nullptr || !IsStoredDepth(d))
        return -1;
    const bool writing = stream.Mode() == kStreamWriting;
    const int32_t sectionBytes = (width * d + 7) / 8;
    const int32_t pitch = ((width * d + 31) / 32) * 4;
    if (storedRowBytes < sectionBytes)
        return -1;
    if (rowCount <= 0)
        return 0;
    if (firstRow < 0 || firstRow + rowCount > height)
        return -1;

    InfoWithTable info{};
    info.header.biSize = sizeof(plat::BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;  // bottom-up: row 0 is the section's bottom row
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<uint16_t>(d);
    info.header.biCompression = plat::BI_RGB;
    if (!writing) {
        if (table == nullptr)
            return -1;
        if (d <= 8) {
            // At most 2^depth entries reach the header; the rest of it stays zero.
            const int32_t n = std::min(table->Count(), 1 << d);
            for (int32_t i = 0; i < n; ++i) {
                const RGB48 c = table->Item(i);
                info.colors[i] = plat::RGBQUAD{static_cast<uint8_t>(c.blue >> 8),
                                               static_cast<uint8_t>(c.green >> 8),
                                               static_cast<uint8_t>(c.red >> 8), 0};
            }
        }
    }

    // The biggest band memory allows: the whole range first, then halves.
    int32_t band = rowCount;
    GlobalBlock buffer;
    while (band > 0) {
        buffer.reset(static_cast<uint8_t*>(
            GlobalAllocZeroed(static_cast<size_t>(band) * static_cast<size_t>(pitch))));
        if (buffer)
            break;
        band /= 2;
    }
    if (!buffer)
        return -1;

    static const uint8_t kZeros[64] = {};
    int32_t top = firstRow + rowCount;  // one past the range's top row (bottom-up numbering)
    int32_t remaining = rowCount;
    int32_t done = 0;
    while (remaining > 0) {
        const int32_t k = std::min(band, remaining);
        const int32_t low = top - k;
        if (writing) {
            if (plat::GetDIBits(dc, bitmap, static_cast<unsigned>(low), static_cast<unsigned>(k),
                                buffer.get(), AsInfo(info), plat::DIB_RGB_COLORS) != k)
                return -1;
        }
        // Buffer row 0 is the band's bottom row; the record holds rows top first.
        for (int32_t r = k - 1; r >= 0; --r, ++done) {
            uint8_t* row = buffer.get() + static_cast<ptrdiff_t>(r) * pitch;
            int32_t t = stream.ReadWrite(row, sectionBytes);
            if (t != 0)
                return AsRecordError(t);
            for (int32_t rest = storedRowBytes - sectionBytes; rest > 0;) {
                const int32_t n = std::min<int32_t>(rest, sizeof kZeros);
                if (writing) {
                    t = stream.ReadWrite(const_cast<uint8_t*>(kZeros), n);
                } else {
                    uint8_t skip[sizeof kZeros];
                    t = stream.ReadWrite(skip, n);
                }
                if (t != 0)
                    return AsRecordError(t);
                rest -= n;
            }
            BusyEvery16(done);
        }
        if (!writing &&
            plat::SetDIBits(dc, bitmap, static_cast<unsigned>(low), static_cast<unsigned>(k),
                            buffer.get(), AsInfo(info), plat::DIB_RGB_COLORS) != k)
            return -1;
        top = low;
        remaining -= k;
    }
    return 0;
}

// ---- The screen list ---------------------------------------------------------------------------

V_TypedArray<V_Offscreen*>* gScreenList = nullptr;

namespace {

int64_t ScreenArea(const plat::Rect& r)
{
    return static_cast<int64_t>(r.Width()) * static_cast<int64_t>(r.Height());
}

}  // namespace

V_Offscreen* FirstScreen()
{
    if (!gScreenList || gScreenList->Count() == 0) return nullptr;
    return gScreenList->Item(0);
}

V_Offscreen* FindScreenAtPoint(int32_t x, int32_t y)
{
    if (!gScreenList) return nullptr;
    for (int32_t i = 0; i < gScreenList->Count(); ++i) {
        V_Offscreen* screen = gScreenList->Item(i);
        plat::Rect bounds;
        screen->GetBounds(bounds);
        if (bounds.Contains(plat::Point{x, y})) return screen;
    }
    return nullptr;
}

V_Offscreen* ScreenForRect(plat::Rect& rect)
{
    if (rect.top == rect.bottom)
        ++rect.bottom;
    else if (rect.left == rect.right)
        ++rect.right;
    if (!gScreenList) return nullptr;
    V_Offscreen* best = nullptr;
    int64_t bestArea = -1;
    for (int32_t i = 0; i < gScreenList->Count(); ++i) {
        V_Offscreen* screen = gScreenList->Item(i);
        plat::Rect bounds;
        screen->GetBounds(bounds);
        const int64_t area = ScreenArea(bounds);
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}
