// GDI objects: creation, stock objects, selection into contexts and deletion.
// Lifetime rule: an object lives until DeleteObject, but never dies while selected; a
// deletion asked for meanwhile happens at the last deselection. Stock objects never die.
#include "dc_internal.h"

#include <array>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace plat {

namespace {
// Never destroyed: objects may die during static destruction, after any static set would.
std::unordered_set<const GdiObject*>& LiveObjects()
{
    static auto* live = new std::unordered_set<const GdiObject*>;
    return *live;
}
}  // namespace

// Registering in the base constructor covers objects of every kind, stock ones included, and the
// destructor takes the entry out again. A handle is therefore valid exactly while its address is
// in this set.
GdiObject::GdiObject(GdiKind k) : kind(k) { LiveObjects().insert(this); }
GdiObject::~GdiObject() { LiveObjects().erase(this); }

// The surface holds raw pointers into the two vectors, so this must run after either one is
// resized and before the surface is copied into a context. Without a colour table the pointer is
// null and the count 0.
void BitmapObject::Rebind()
{
    surface.bits = pixels.data();
    surface.colors = colors.empty() ? nullptr : colors.data();
    surface.colorCount = static_cast<int32_t>(colors.size());
}



namespace detail {
namespace {

// Ends the unique_ptr's ownership: from here the object is held by its handle alone until Destroy,
// so a creator must finish whatever can fail before calling this.
template <typename T>
T* Register(std::unique_ptr<T> obj)
{
    return obj.release();  // the constructor put it on the live list
}

void Destroy(GdiObject* obj) { delete obj; }

// Turns a handle into a typed object, or null when it is null, dead or of another kind. The order
// of the tests matters: kind may be read only after the live list has confirmed the address, since
// a dead handle points to freed memory.
template <typename T>
T* As(HGDIOBJ h, GdiKind kind)
{
    if (h == nullptr || !LiveObjects().contains(h) || h->kind != kind) return nullptr;
    return static_cast<T*>(h);
}

}  // namespace

PenObject* AsPen(HGDIOBJ h) { return As<PenObject>(h, GdiKind::Pen); }
BrushObject* AsBrush(HGDIOBJ h) { return As<BrushObject>(h, GdiKind::Brush); }
BitmapObject* AsBitmap(HGDIOBJ h) { return As<BitmapObject>(h, GdiKind::Bitmap); }
RegionObject* AsRegion(HGDIOBJ h) { return As<RegionObject>(h, GdiKind::Region); }
PaletteObject* AsPalette(HGDIOBJ h) { return As<PaletteObject>(h, GdiKind::Palette); }

// Counts one selection. Each call needs a matching Release, or a deletion asked for meanwhile
// never takes place.
void Retain(GdiObject* obj)
{
    if (obj) ++obj->selectCount;
}

// Drops one selection and may free the object, so callers must not touch obj afterwards without
// asking the live list. Example: a pen selected into two contexts has count 2; DeleteObject only
// marks it, the first Release leaves 1, and the second reaches 0 and destroys it.
void Release(GdiObject* obj)
{
    if (!obj) return;
    if (--obj->selectCount <= 0) {
        obj->selectCount = 0;
        if (obj->deletePending && !obj->stock) Destroy(obj);
    }
}

// Creates a zero-filled bitmap, or returns null for an empty size, an unsupported depth, more than
// 2^31 bytes of pixels, or when memory for pixels or colours runs out.
BitmapObject* NewBitmap(int32_t width, int32_t height, int32_t bpp, bool mono, bool section)
{
    if (width <= 0 || height <= 0) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    const int64_t pitch = SectionPitch(width, bpp);
    const int64_t bytes = pitch * height;
    if (pitch > INT32_MAX || bytes > (int64_t{1} << 31)) return nullptr;
    auto bm = std::make_unique<BitmapObject>();
    try {
        bm->pixels.assign(static_cast<size_t>(bytes), 0);
        // Indexed depths start with an even grey ramp from black to white. At 4 bits n is 16, so
        // entry 1 is 1 * 255 / 15 = 17, the grey 0x111111, and entry 15 is 255; at 1 bit the two
        // entries are black and white.
        if (bpp <= 8) {
            const int32_t n = 1 << bpp;
            bm->colors.resize(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t g = static_cast<uint32_t>(i * 255 / (n - 1));
                bm->colors[static_cast<size_t>(i)] = (g << 16) | (g << 8) | g;
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    bm->surface.width = width;
    bm->surface.height = height;
    bm->surface.pitch = static_cast<int32_t>(pitch);
    bm->surface.bpp = bpp;
    bm->surface.mono = mono;
    bm->section = section;
    // Must follow the filling of both vectors, whose storage the surface now points to.
    bm->Rebind();
    return Register(std::move(bm));
}

// Takes ownership of obj, which must have been allocated with new.
PaletteObject* RegisterPalette(PaletteObject* obj)
{
    return Register(std::unique_ptr<PaletteObject>(obj));
}

RegionObject* NewRegionObject(Region r)
{
    auto obj = std::make_unique<RegionObject>();
    obj->region = std::move(r);
    return Register(std::move(obj));
}

// One shared 1 x 1 monochrome bitmap, made on the first call. The stock mark exempts it from the
// one-context rule in SelectObject, so many contexts can hold it at once.
BitmapObject* StockMonoBitmap()
{
    static BitmapObject* bm = [] {
        BitmapObject* b = NewBitmap(1, 1, 1, true, false);
        b->stock = true;
        return b;
    }();
    return bm;
}

}  // namespace detail

using namespace detail;

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Any other style is drawn as a solid line instead of failing the call.
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL)
        style = PS_SOLID;
    auto pen = std::make_unique<PenObject>();
    pen->style = style;
    pen->width = width < 1 ? 1 : width;
    // Dashed and dotted pens are one pixel wide whatever was asked for: PS_DASH with width 5 gives
    // width 1.
    if (style == PS_DOT || style == PS_DASH) pen->width = 1;
    pen->color = color;
    return Register(std::move(pen));
}

// Only the x part of the width counts; y is ignored.
HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen) return nullptr;
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto brush = std::make_unique<BrushObject>();
    brush->style = BS_SOLID;
    brush->color = color;
    return Register(std::move(brush));
}

// Copies the top-left 8 x 8 pixels into the brush as bits, so the brush keeps no link to the
// bitmap, which may be deleted afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    BitmapObject* bm = AsBitmap(bitmap);
    if (!bm) return nullptr;
    auto brush = std::make_unique<BrushObject>();
    brush->style = BS_PATTERN;
    const Surface& s = bm->surface;
    for (int32_t y = 0; y < 8; ++y) {
        uint8_t row = 0;
        for (int32_t x = 0; x < 8; ++x) {
            // Smaller bitmaps repeat over the 8 x 8 cell.
            const uint32_t v = GetPixelValue(s, x % s.width, y % s.height);
            // A monochrome bitmap gives its bit directly; in a colour bitmap only pure white
            // counts as one, and every other colour becomes zero.
            const bool one = s.mono ? (v & 1) != 0 : (ValueToRgb(s, v) == 0xFFFFFF);
            // The leftmost pixel is the highest bit: ones at x = 0 and x = 7 give 0x80 | 0x01 =
            // 0x81.
            if (one) row = static_cast<uint8_t>(row | (0x80 >> x));
        }
        brush->pattern[y] = row;
    }
    return Register(std::move(brush));
}

namespace {

// Builds a new object on each call; GetStockObject keeps the result so that each index is built
// once. An index without a case gives null.
GdiObject* MakeStock(int index)
{
    auto solidBrush = [](COLORREF c) {
        GdiObject* b = CreateSolidBrush(c);
        b->stock = true;
        return b;
    };
    auto pen = [](int style, COLORREF c) {
        GdiObject* p = CreatePen(style, 1, c);
        p->stock = true;
        return p;
    };
    switch (index) {
    case WHITE_BRUSH: return solidBrush(RGB(255, 255, 255));
    case LTGRAY_BRUSH: return solidBrush(RGB(192, 192, 192));
    case GRAY_BRUSH: return solidBrush(RGB(128, 128, 128));
    case DKGRAY_BRUSH: return solidBrush(RGB(64, 64, 64));
    case BLACK_BRUSH: return solidBrush(RGB(0, 0, 0));
    case NULL_BRUSH: {
        // Built as a solid brush to share the stock marking, then switched to the null style,
        // which makes its colour irrelevant.
        auto* b = static_cast<BrushObject*>(solidBrush(0));
        b->style = BS_NULL;
        return b;
    }
    case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN: return pen(PS_NULL, 0);
    case DEFAULT_PALETTE: {
        // The twenty reserved colours of a classic 8-bit display.
        static constexpr uint32_t kColors[20] = {
            0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
            0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
            0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        auto pal = std::make_unique<PaletteObject>();
        // Each constant is 0xRRGGBB, split into bytes from the top: 0xA6CAF0 becomes 166, 202, 240
        // with flags 0.
        for (uint32_t c : kColors)
            pal->entries.push_back({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                    static_cast<uint8_t>(c), 0});
        pal->stock = true;
        return Register(std::move(pal));
    }
    }
    return nullptr;
}

}  // namespace

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    // Kept here for the program's life, fonts included (the text renderer makes those).
    static std::array<GdiObject*, DEFAULT_GUI_FONT + 1> stock{};
    GdiObject*& slot = stock[static_cast<size_t>(index)];
    // Objects are made on first request. A slot that stayed null, for an index with no object, is
    // simply tried again next time.
    if (slot) return slot;
    switch (index) {
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT: slot = GetStockFontObject(index); break;
    default: slot = MakeStock(index); break;
    }
    return slot;
}

// Returns false only for a null or dead handle. Stock objects report success and stay untouched.
bool DeleteObject(HGDIOBJ obj)
{
    if (!obj || !LiveObjects().contains(obj)) return false;
    if (obj->stock) return true;
    // Still selected somewhere: the handle stays valid for now, and the Release that brings the
    // count to 0 does the deletion.
    if (obj->selectCount > 0) {
        obj->deletePending = true;
        return true;
    }
    Destroy(obj);
    return true;
}

int GetObjectType(HGDIOBJ obj)
{
    if (!obj || !LiveObjects().contains(obj)) return 0;
    switch (obj->kind) {
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Region: return OBJ_REGION;
    case GdiKind::Font: return OBJ_FONT;
    case GdiKind::Palette: return OBJ_PAL;
    }
    return 0;
}

// With a null out the answer is the size needed; a buffer that is too small gives 0 and is left
// unwritten. Otherwise the return value is the number of bytes copied.
int GetObject(HGDIOBJ obj, int size, void* out)
{
    if (PenObject* pen = AsPen(obj)) {
        if (!out) return sizeof(LOGPEN);
        if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
        const LOGPEN lp{static_cast<uint32_t>(pen->style), {pen->width, 0}, pen->color};
        std::memcpy(out, &lp, sizeof lp);
        return sizeof lp;
    }
    if (BrushObject* brush = AsBrush(obj)) {
        if (!out) return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        const LOGBRUSH lb{static_cast<uint32_t>(brush->style), brush->color, 0};
        std::memcpy(out, &lb, sizeof lb);
        return sizeof lb;
    }
    if (BitmapObject* bm = AsBitmap(obj)) {
        const Surface& s = bm->surface;
        BITMAP b{};
        b.bmWidth = s.width;
        b.bmHeight = s.height;
        b.bmWidthBytes = s.pitch;
        b.bmPlanes = 1;
        b.bmBitsPixel = static_cast<uint16_t>(s.bpp);
        // Only section bitmaps expose their pixel memory; for others the pointer is reported as
        // null.
        b.bmBits = bm->section ? s.bits : nullptr;
        if (!out) return bm->section ? sizeof(DIBSECTION) : sizeof(BITMAP);
        // A section queried with a buffer that only holds a BITMAP falls through to the plain
        // answer below.
        if (bm->section && size >= static_cast<int>(sizeof(DIBSECTION))) {
            DIBSECTION ds{};
            ds.dsBm = b;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = s.width;
            ds.dsBmih.biHeight = -s.height;  // rows are top-down
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = static_cast<uint16_t>(s.bpp);
            ds.dsBmih.biCompression = BI_RGB;
            ds.dsBmih.biSizeImage = static_cast<uint32_t>(s.pitch) * static_cast<uint32_t>(s.height);
            ds.dsBmih.biClrUsed = s.bpp <= 8 ? static_cast<uint32_t>(s.colorCount) : 0;
            std::memcpy(out, &ds, sizeof ds);
            return sizeof ds;
        }
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        std::memcpy(out, &b, sizeof b);
        return sizeof b;
    }
    if (PaletteObject* pal = AsPalette(obj)) {
        if (!out) return sizeof(uint16_t);
        if (size < static_cast<int>(sizeof(uint16_t))) return 0;
        const uint16_t n = static_cast<uint16_t>(pal->entries.size());
        std::memcpy(out, &n, sizeof n);
        return sizeof n;
    }
    // Kinds not handled above, such as fonts and regions, describe themselves. The live check
    // comes first because the call goes through the object.
    if (obj && LiveObjects().contains(obj)) return obj->Describe(size, out);
    return 0;
}

// Puts obj into its slot and returns the previous object, or null on failure. Null also comes back
// when the previous object was awaiting deletion and died here.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj)
{
    if (!IsDC(hdc) || !obj || !LiveObjects().contains(obj)) return nullptr;
    DeviceContext& dc = *hdc;
    GdiObject** slot = nullptr;
    switch (obj->kind) {
    case GdiKind::Pen: slot = &dc.pen; break;
    case GdiKind::Brush: slot = &dc.brush; break;
    case GdiKind::Font: slot = &dc.font; break;
    case GdiKind::Region: {
        // A region is not held in a slot: it sets the clip, and the integer result travels back in
        // the handle type, so it must not be used as an object.
        const int r = SelectClipRgn(hdc, obj);
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    case GdiKind::Palette: return nullptr;  // SelectPalette
    case GdiKind::Bitmap: {
        if (dc.kind != DcKind::Memory) return nullptr;
        auto* bm = static_cast<BitmapObject*>(obj);
        if (bm == dc.bitmap) return obj;
        // A bitmap that is not stock can be in one context at a time; selectedInto records which.
        if (!bm->stock && bm->selectedInto && bm->selectedInto != hdc) return nullptr;
        GdiObject* old = dc.bitmap;
        // Must happen before Release below, which may free the old bitmap.
        if (auto* oldBm = AsBitmap(old); oldBm && !oldBm->stock) oldBm->selectedInto = nullptr;
        if (!bm->stock) bm->selectedInto = hdc;
        dc.bitmap = bm;
        Retain(bm);
        // The context draws through its own surface value, so surface and visible area must both
        // follow the new bitmap before the effective clip is recomputed.
        dc.surface = bm->surface;
        dc.visible = Region::FromRect(bm->surface.Bounds());
        UpdateEffectiveClip(dc);
        // The answer stays valid while the caller holds it, even when a pending deletion
        // is due: the deletion happens now, so report the handle only if it still lives.
        Release(old);
        return LiveObjects().contains(old) ? old : nullptr;
    }
    }
    if (!slot) return nullptr;
    GdiObject* old = *slot;
    if (old == obj) return obj;
    Retain(obj);
    *slot = obj;
    Release(old);
    // Release may have freed old, so only its address is looked up here, never its contents.
    return old && LiveObjects().contains(old) ? old : nullptr;
}

// Hands out the handle without counting a selection, so it stays valid only as long as the object
// itself does. Types not listed give null.
HGDIOBJ GetCurrentObject(HDC hdc, int type)
{
    if (!IsDC(hdc)) return nullptr;
    switch (type) {
    case OBJ_PEN: return hdc->pen;
    case OBJ_BRUSH: return hdc->brush;
    case OBJ_FONT: return hdc->font;
    case OBJ_BITMAP: return hdc->bitmap;
    case OBJ_PAL: return hdc->palette;
    }
    return nullptr;
}

}  // namespace plat
