// Device contexts: creation over the screen, bitmaps and printer pages, the drawing state,
// clipping and capability queries.
#include "dc_internal.h"

#include "plat/screen.h"
#include "plat/window.h"

#include <memory>
#include <unordered_set>

namespace plat {

namespace detail {
namespace {

// The set of contexts between NewDC and FreeDC. IsDC looks handles up here, so each context must
// enter through NewDC and leave through FreeDC.
std::unordered_set<const DeviceContext*>& LiveDCs()
{
    static auto* live = new std::unordered_set<const DeviceContext*>;  // never destroyed
    return *live;
}

// Describes the framebuffer as it is at this moment. The pixel pointer goes stale when the screen
// buffer is replaced, which is why PrepareTarget asks again and compares.
Surface ScreenSurface()
{
    const Framebuffer& fb = ScreenBuffer();
    Surface s;
    s.bits = reinterpret_cast<uint8_t*>(fb.pixels);
    s.width = fb.width;
    s.height = fb.height;
    s.pitch = fb.pitchBytes;
    s.bpp = 32;
    return s;
}

// The shared start of all three creators. The stock objects are retained like program-selected
// ones, so FreeDC can release whatever is selected by then without asking where it came from.
// Surface, visible and the bitmap are left to the caller, who must then run UpdateEffectiveClip,
// since effective starts out empty.
DeviceContext* NewDC(DcKind kind)
{
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = kind;
    dc->pen = GetStockObject(BLACK_PEN);
    dc->brush = GetStockObject(WHITE_BRUSH);
    dc->font = GetStockObject(SYSTEM_FONT);
    dc->palette = GetStockObject(DEFAULT_PALETTE);
    Retain(dc->pen);
    Retain(dc->brush);
    Retain(dc->font);
    Retain(dc->palette);
    LiveDCs().insert(dc.get());
    return dc.release();
}

void FreeDC(DeviceContext* dc)
{
    Release(dc->pen);
    Release(dc->brush);
    Release(dc->font);
    Release(dc->palette);
    // Clears the mark only when it names this context: the stock bitmap from CreateCompatibleDC is
    // selected without setting it. This must come before Release, which may delete the bitmap.
    if (BitmapObject* bm = AsBitmap(dc->bitmap); bm && bm->selectedInto == dc)
        bm->selectedInto = nullptr;
    Release(dc->bitmap);
    // The page was marked stock to keep DeleteObject off it. Both the mark and the count are
    // cleared so that this DeleteObject destroys it at once instead of refusing or deferring. The
    // selection's own reference was dropped just above, while the mark still held.
    if (dc->page) {
        dc->page->stock = false;
        dc->page->selectCount = 0;
        DeleteObject(dc->page);
    }
    LiveDCs().erase(dc);
    delete dc;
}

}  // namespace

// Compares the pointer value only and never reads through it, so null or an already deleted handle
// simply answers false.
bool IsDC(HDC hdc) { return hdc && LiveDCs().contains(hdc); }

bool PrepareTarget(DeviceContext& dc)
{
    if (dc.kind == DcKind::Screen) {
        const Surface s = ScreenSurface();
        // The effective clip is cut to the surface bounds, so it is recomputed when the screen
        // buffer changes, and only then, to spare the region work on each call.
        if (s.width != dc.surface.width || s.height != dc.surface.height ||
            s.bits != dc.surface.bits) {
            dc.surface = s;
            UpdateEffectiveClip(dc);
        }
    } else if (BitmapObject* bm = AsBitmap(dc.bitmap)) {
        dc.surface = bm->surface;
    }
    return dc.surface.bits != nullptr && !dc.effective.IsEmpty();
}

// Call this after any change to visible, clip, origin or the surface. The program's clip is in
// device coordinates and is shifted by the origin first: with the origin at (100, 50), a clip of
// 0, 0, 20, 10 becomes 100, 50, 120, 60 on the surface, and is then cut to what is visible.
void UpdateEffectiveClip(DeviceContext& dc)
{
    Region r = Region::Combine(dc.visible, Region::FromRect(dc.surface.Bounds()), RegionOp::And);
    if (dc.hasClip)
        r = Region::Combine(r, dc.clip.Offsetted(dc.origin.x, dc.origin.y), RegionOp::And);
    dc.effective = std::move(r);
}

void NoteDrawn(DeviceContext& dc, const Rect& surfaceRect)
{
    if (dc.kind == DcKind::Screen && !surfaceRect.IsEmpty()) MarkScreenDirty(surfaceRect);
}

uint32_t ColorToValue(const DeviceContext& dc, const Surface& s, COLORREF color)
{
    // COLORREF keeps red in the low byte and surfaces keep it in the high one: 0x0000FF00 stays
    // green, while 0x000000FF becomes 0x00FF0000.
    uint32_t rgb = SwapRB(color & 0xFFFFFF);
    // Top byte 1 means the low 16 bits are an index: 0x01000003 takes entry 3. An index past the
    // end, or no palette, gives black. Other top bytes are ignored and the low 24 bits count as a
    // plain colour.
    if ((color & 0xFF000000u) == 0x01000000u) {
        // A palette index: the entry of the selected palette (its colour on deep targets).
        const auto* pal = AsPalette(dc.palette);
        const uint32_t i = color & 0xFFFF;
        if (pal && i < pal->entries.size()) {
            const PALETTEENTRY& e = pal->entries[i];
            rgb = (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
        } else {
            rgb = 0;
        }
    }
    return RgbToValue(s, rgb);
}

}  // namespace detail

using namespace detail;

HDC CreateScreenAreaDC(Point originOnScreen, const Region& clipOnScreen)
{
    DeviceContext* dc = NewDC(DcKind::Screen);
    dc->surface = ScreenSurface();
    dc->origin = originOnScreen;
    dc->visible = clipOnScreen;
    UpdateEffectiveClip(*dc);
    return dc;
}

// Replaces only the visible area. A clip region the program has set is kept and applied again on
// top of the new area.
void SetScreenAreaVisible(HDC hdc, const Region& clipOnScreen)
{
    if (!IsDC(hdc) || hdc->kind != DcKind::Screen) return;
    hdc->visible = clipOnScreen;
    UpdateEffectiveClip(*hdc);
}

// The reference context is ignored. Until a bitmap is selected, drawing reaches just the single
// pixel of the shared stock bitmap.
HDC CreateCompatibleDC(HDC /*reference*/)
{
    DeviceContext* dc = NewDC(DcKind::Memory);
    BitmapObject* bm = StockMonoBitmap();
    dc->bitmap = bm;
    Retain(bm);
    dc->surface = bm->surface;
    dc->visible = Region::FromRect(bm->surface.Bounds());
    UpdateEffectiveClip(*dc);
    return dc;
}

HDC CreatePageDC(Size pagePx, int dpi)
{
    BitmapObject* page = NewBitmap(pagePx.width, pagePx.height, 32, false, true);
    if (!page) return nullptr;
    // Every byte 0xFF makes white paper, as a new bitmap is zero-filled and would be black.
    std::fill(page->pixels.begin(), page->pixels.end(), 0xFF);
    page->stock = true;  // owned by the context, not by the program
    DeviceContext* dc = NewDC(DcKind::Page);
    dc->page = page;
    dc->bitmap = page;
    // Counts the selection through dc->bitmap, which FreeDC releases separately from the ownership
    // held in dc->page.
    Retain(page);
    dc->surface = page->surface;
    dc->visible = Region::FromRect(page->surface.Bounds());
    dc->dpi = dpi > 0 ? dpi : 300;
    UpdateEffectiveClip(*dc);
    return dc;
}

const Surface* PageSurface(HDC hdc)
{
    if (!IsDC(hdc) || hdc->kind != DcKind::Page || !hdc->page) return nullptr;
    return &hdc->page->surface;
}

bool DeleteDC(HDC hdc)
{
    if (!IsDC(hdc)) return false;
    FreeDC(hdc);
    return true;
}

int GetDeviceCaps(HDC hdc, int index)
{
    if (!IsDC(hdc)) return 0;
    DeviceContext& dc = *hdc;
    PrepareTarget(dc);
    const Surface& s = dc.surface;
    // The screen reports the depth the program is told it has (a palette screen is a test
    // setting); its pixels stay 32-bit, so palettes still change nothing on it.
    const int32_t screenDepth = GetScreenDepth();
    const int32_t depth = dc.kind == DcKind::Screen && screenDepth > 0 ? screenDepth : s.bpp;
    const bool palettized = depth <= 8;
    // An information context answers for the page it has no pixels of.
    const int32_t pageWidth = dc.infoPage.width > 0 ? dc.infoPage.width : s.width;
    const int32_t pageHeight = dc.infoPage.height > 0 ? dc.infoPage.height : s.height;
    switch (index) {
    case TECHNOLOGY:
        if (dc.kind != DcKind::Page) return DT_RASDISPLAY;
        return dc.technology >= 0 ? dc.technology : DT_RASPRINTER;
    case HORZRES: return pageWidth;
    case VERTRES: return pageHeight;
    // Millimetres from pixels at 25.4 mm per inch, scaled by ten to stay in integers and rounded
    // down: 2480 pixels at 300 dpi give 629920 / 3000 = 209. The 64-bit factor keeps the product
    // from overflowing.
    case HORZSIZE: return static_cast<int>(pageWidth * 254LL / (dc.dpi * 10LL));
    case VERTSIZE: return static_cast<int>(pageHeight * 254LL / (dc.dpi * 10LL));
    case BITSPIXEL: return depth;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return palettized ? (1 << depth) : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
               (palettized && dc.kind == DcKind::Screen ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return dc.dpi;
    case SIZEPALETTE: return palettized && dc.kind == DcKind::Screen ? (1 << depth) : 0;
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    }
    return 0;
}

// Logical and device coordinates are the same here, so the points stay as they are and only the
// arguments are checked.
bool DPtoLP(HDC hdc, Point* /*points*/, int count) { return IsDC(hdc) && count >= 0; }
bool LPtoDP(HDC hdc, Point* /*points*/, int count) { return IsDC(hdc) && count >= 0; }

// ---- State -------------------------------------------------------------------------------

int SetROP2(HDC hdc, int mode)
{
    // Modes start above 0, so 0 can signal failure; a rejected mode leaves the old one in force.
    // The other mode setters follow the same pattern.
    if (!IsDC(hdc) || mode < R2_BLACK || mode > R2_WHITE) return 0;
    const int old = hdc->rop2;
    hdc->rop2 = mode;
    return old;
}
int GetROP2(HDC hdc) { return IsDC(hdc) ? hdc->rop2 : 0; }

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    // Failure needs a value of its own here, because 0 is black, a valid colour.
    if (!IsDC(hdc)) return CLR_INVALID;
    const COLORREF old = hdc->textColor;
    hdc->textColor = color;
    return old;
}
COLORREF GetTextColor(HDC hdc) { return IsDC(hdc) ? hdc->textColor : CLR_INVALID; }

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    if (!IsDC(hdc)) return CLR_INVALID;
    const COLORREF old = hdc->bkColor;
    hdc->bkColor = color;
    return old;
}
COLORREF GetBkColor(HDC hdc) { return IsDC(hdc) ? hdc->bkColor : CLR_INVALID; }

int SetBkMode(HDC hdc, int mode)
{
    if (!IsDC(hdc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int old = hdc->bkMode;
    hdc->bkMode = mode;
    return old;
}
int GetBkMode(HDC hdc) { return IsDC(hdc) ? hdc->bkMode : 0; }

int SetPolyFillMode(HDC hdc, int mode)
{
    if (!IsDC(hdc) || (mode != ALTERNATE && mode != WINDING)) return 0;
    const int old = hdc->fillMode;
    hdc->fillMode = mode;
    return old;
}
int GetPolyFillMode(HDC hdc) { return IsDC(hdc) ? hdc->fillMode : 0; }

int SetStretchBltMode(HDC hdc, int mode)
{
    if (!IsDC(hdc) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int old = hdc->stretchMode;
    hdc->stretchMode = mode;
    return old;
}
int GetStretchBltMode(HDC hdc) { return IsDC(hdc) ? hdc->stretchMode : 0; }

bool MoveToEx(HDC hdc, int32_t x, int32_t y, Point* previous)
{
    if (!IsDC(hdc)) return false;
    if (previous) *previous = hdc->pos;
    hdc->pos = {x, y};
    return true;
}

bool GetCurrentPositionEx(HDC hdc, Point* pos)
{
    if (!IsDC(hdc)) return false;
    if (pos) *pos = hdc->pos;
    return true;
}

// ---- Clipping ----------------------------------------------------------------------------

namespace {

int Complexity(const Region& r)
{
    if (r.IsEmpty()) return NULLREGION;
    return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The clip region as it stands, in device coordinates (the visible area when none is set).
Region CurrentClip(const DeviceContext& dc)
{
    if (dc.hasClip) return dc.clip;
    // With no clip set, the visible area is moved back by the origin into device coordinates, the
    // space dc.clip is kept in. The first combining call thus stores the visible area of that
    // moment as the clip, and a later, larger visible area does not widen it.
    Region vis = Region::Combine(dc.visible, Region::FromRect(dc.surface.Bounds()), RegionOp::And);
    return vis.Offsetted(-dc.origin.x, -dc.origin.y);
}

// The answer describes the effective region, not r: a single rectangle laid over a visible area in
// two pieces can report COMPLEXREGION.
int SetClip(DeviceContext& dc, Region r)
{
    dc.clip = std::move(r);
    dc.hasClip = true;
    UpdateEffectiveClip(dc);
    return Complexity(dc.effective);
}

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int op)
{
    if (!IsDC(hdc)) return ERROR;
    DeviceContext& dc = *hdc;
    PrepareTarget(dc);
    const RegionObject* ro = AsRegion(rgn);
    // Without a region, RGN_COPY removes the clip, so drawing reaches the whole visible area
    // again. The combining modes have nothing to combine with and fail, leaving the clip
    // untouched.
    if (!ro) {
        if (op != RGN_COPY) return ERROR;
        dc.hasClip = false;
        dc.clip = Region();
        UpdateEffectiveClip(dc);
        return Complexity(dc.effective);
    }
    // The region is copied into the context, so later changes to rgn or its deletion do not affect
    // the clip.
    if (op == RGN_COPY) return SetClip(dc, ro->region);
    if (op < RGN_AND || op > RGN_DIFF) return ERROR;
    // The cast relies on RegionOp having the same numbers as RGN_AND to RGN_DIFF.
    return SetClip(dc, Region::Combine(CurrentClip(dc), ro->region, static_cast<RegionOp>(op)));
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!IsDC(hdc)) return ERROR;
    PrepareTarget(*hdc);
    return SetClip(*hdc, Region::Combine(CurrentClip(*hdc),
                                         Region::FromRect({left, top, right, bottom}),
                                         RegionOp::And));
}

int ExcludeClipRect(HDC hdc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!IsDC(hdc)) return ERROR;
    PrepareTarget(*hdc);
    return SetClip(*hdc, Region::Combine(CurrentClip(*hdc),
                                         Region::FromRect({left, top, right, bottom}),
                                         RegionOp::Diff));
}

// Answers -1 for a bad handle, 0 when no clip is set, with rgn left unchanged, and 1 when rgn
// received a copy. The visible area is not counted as a clip.
int GetClipRgn(HDC hdc, HRGN rgn)
{
    RegionObject* out = AsRegion(rgn);
    if (!IsDC(hdc) || out == nullptr) return -1;
    if (!hdc->hasClip) return 0;
    out->region = hdc->clip;
    return 1;
}

int GetClipBox(HDC hdc, Rect* box)
{
    if (!IsDC(hdc) || !box) return ERROR;
    PrepareTarget(*hdc);
    *box = hdc->effective.Bounds().Offsetted(-hdc->origin.x, -hdc->origin.y);
    // An empty region answers a zero rectangle, not one displaced by the origin.
    if (hdc->effective.IsEmpty()) *box = {};
    return Complexity(hdc->effective);
}

}  // namespace plat
