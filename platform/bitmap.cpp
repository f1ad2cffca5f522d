// Bitmaps and sections: creation, colour tables, device-independent row transfers with
// depth conversion, and the registry of bitmap images compiled into the program.
#include "gdi_raster.h"

#include <cstring>
#include <map>
#include <vector>

namespace plat {

using namespace detail;

namespace {

// BI_RGB headers and CreateBitmap both pass through this list, so the pixel code needs no other
// depths; 15 or 2, for example, is refused.
bool ValidDepth(int32_t bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// The colour table of a header (bpp <= 8): RGBQUADs after the header, or palette indexes
// into the context's palette. Empty for deeper formats.
std::vector<uint32_t> HeaderColors(const BITMAPINFO* info, unsigned usage, const DeviceContext* dc)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    std::vector<uint32_t> colors;
    if (h.biBitCount > 8) return colors;
    // A count of 0 means a full table, and a larger count is cut to it: at 4 bits, biClrUsed 0 or
    // 300 both give n = 16.
    const uint32_t full = 1u << h.biBitCount;
    const uint32_t n = (h.biClrUsed == 0 || h.biClrUsed > full) ? full : h.biClrUsed;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    // The table has its full size even when the header names fewer colours, so any index a pixel
    // can hold finds an entry; the unnamed ones stay black.
    colors.assign(full, 0);
    if (usage == DIB_PAL_COLORS) {
        // Without a context or palette, or for an index past the palette's end, the entry keeps
        // its black.
        const auto* pal = dc ? AsPalette(dc->palette) : nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t idx;
            std::memcpy(&idx, table + i * 2, 2);
            if (pal && idx < pal->entries.size()) {
                const PALETTEENTRY& e = pal->entries[idx];
                colors[i] = (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
            }
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            RGBQUAD q;
            std::memcpy(&q, table + i * 4, 4);
            colors[i] = (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
    }
    return colors;
}

// Callers negate a negative biHeight to get the row count, so INT32_MIN, whose negation overflows,
// is refused here. The minimum biSize matters too, because HeaderColors looks for the colour table
// biSize bytes after the start of the header.
bool ValidHeader(const BITMAPINFO* info)
{
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biHeight != 0 &&
           h.biHeight != INT32_MIN && ValidDepth(h.biBitCount) && h.biCompression == BI_RGB;
}

// The standard table a device-independent image of bpp <= 8 gets when the bitmap's own
// depth differs: black and white; the sixteen classic colours; a 6 x 6 x 6 cube and greys.
std::vector<uint32_t> StandardColors(int32_t bpp)
{
    std::vector<uint32_t> c;
    if (bpp == 1) return {0x000000, 0xFFFFFF};
    if (bpp == 4)
        return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t g = 0; g < 6; ++g)
            for (uint32_t b = 0; b < 6; ++b) c.push_back((r * 51 << 16) | (g * 51 << 8) | (b * 51));
    // The cube fills 216 entries, which leaves 40 greys. They run from 1 * 255 / 41 = 6 to 40 *
    // 255 / 41 = 248, so they repeat neither the cube's black nor its white.
    for (uint32_t i = 0; c.size() < 256; ++i) {
        const uint32_t v = (i + 1) * 255 / 41;
        c.push_back((v << 16) | (v << 8) | v);
    }
    return c;
}

// A view of a caller's device-independent rows (rows stored at pitch, first row at base).
Surface DibSurface(const BITMAPINFOHEADER& h, const void* base, int32_t rows, int32_t pitch,
                   const std::vector<uint32_t>& colors)
{
    // The surface owns nothing: both the rows and the colors vector must outlive it. A negative
    // pitch with base at the last buffer row turns bottom-up rows into a top-down view. The const
    // is cast away because GetDIBits writes through such a view, while the other callers only
    // read.
    Surface s;
    s.bits = static_cast<uint8_t*>(const_cast<void*>(base));
    s.width = h.biWidth;
    s.height = rows;
    s.pitch = pitch;
    s.bpp = h.biBitCount;
    s.colors = colors.empty() ? nullptr : colors.data();
    s.colorCount = static_cast<int32_t>(colors.size());
    return s;
}

// One index of a row of a colour-table format (bpp 1, 4 or 8).
template <int Bpp>
uint32_t IndexAt(const uint8_t* row, int32_t x)
{
    // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1 shifted right by
    // 5; at 4 bits, x = 5 reads the low half of byte 2.
    if constexpr (Bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
    else if constexpr (Bpp == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    else return row[x];
}

// Pixels [0, w) of a row of indexes written through the converter's table.
template <int FromBpp>
void TableRow(const uint8_t* src, const Surface& to, int32_t ty, int32_t w, const uint32_t* table)
{
    uint8_t* dst = to.Row(ty);
    switch (to.bpp) {
    case 32:
        // For 32-bit targets the table entry is already the whole pixel value, so it is stored
        // directly; the other depths below 8 or between go through PutPixelValue, which handles
        // their packing.
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = table[IndexAt<FromBpp>(src, x) & 0xFF];
            std::memcpy(dst + x * 4, &v, 4);
        }
        return;
    case 8:
        for (int32_t x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(table[IndexAt<FromBpp>(src, x) & 0xFF]);
        return;
    default:
        for (int32_t x = 0; x < w; ++x) PutPixelValue(to, x, ty, table[IndexAt<FromBpp>(src, x) & 0xFF]);
        return;
    }
}

// Row fy of `from` into row ty of `to`, pixels [0, w), exactly as PutPixelValue of conv of
// GetPixelValue would write each, by whole rows where the formats allow.
void ConvertRow(const Surface& from, int32_t fy, const Surface& to, int32_t ty, int32_t w, PixelConverter& conv)
{
    const uint8_t* src = from.Row(fy);
    int32_t x = 0;
    if (conv.Identity() && from.bpp == to.bpp && from.bpp != 16) {
        // Whole bytes as they are (16 bits is left out: its reads and writes drop the
        // top bit); the pixels of a last, partial byte one by one below.
        const int32_t bytes = static_cast<int32_t>(static_cast<int64_t>(w) * from.bpp / 8);
        // The byte count is rounded down so that a shared last byte is not overwritten beyond w.
        // With w = 13 at 1 bit, one byte is copied, x becomes 8, and pixels 8 to 12 go through the
        // loop at the end.
        std::memcpy(to.Row(ty), src, static_cast<size_t>(bytes));
        x = bytes * 8 / from.bpp;
    } else if (const uint32_t* table = conv.Table(); table != nullptr) {
        switch (from.bpp) {
        case 8: TableRow<8>(src, to, ty, w, table); return;
        case 4: TableRow<4>(src, to, ty, w, table); return;
        case 1: TableRow<1>(src, to, ty, w, table); return;
        default: break;
        }
    }
    // Picks up where the byte copy stopped, or does the whole row from x = 0 when neither fast
    // path applied.
    for (; x < w; ++x) PutPixelValue(to, x, ty, conv(GetPixelValue(from, x, fy)));
}

}  // namespace

// The context serves only to look up palette indexes, so it may be null with DIB_RGB_COLORS. The
// last two arguments are ignored: the pixels always live in the new bitmap itself.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, unsigned usage, void** bits, void*, uint32_t)
{
    // Cleared before any check, so that every failing return leaves the caller with a null
    // pointer.
    if (bits) *bits = nullptr;
    if (!ValidHeader(info)) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    BitmapObject* bm = NewBitmap(h.biWidth, height, h.biBitCount, false, true);
    if (!bm) return nullptr;
    if (h.biBitCount <= 8) {
        bm->colors = HeaderColors(info, usage, IsDC(hdc) ? hdc : nullptr);
        // Each change to a bitmap's colors in these functions is followed by Rebind; keep that
        // pairing when adding another.
        bm->Rebind();
    }
    // The caller gets a pointer into the bitmap's own storage, which must not be freed separately
    // or used after the bitmap is gone.
    if (bits) *bits = bm->pixels.data();
    return bm;
}

// Only the product of planes and bits counts: 1 x 4 and 4 x 1 both make a 4-bit bitmap. The depth
// is checked before the size, so a bad depth fails even for an empty bitmap, while a zero width or
// height yields the stock monochrome one.
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel, const void* bits)
{
    const int32_t bpp = static_cast<int32_t>(planes * bitsPerPixel);
    if (!ValidDepth(bpp)) return nullptr;
    if (width == 0 || height == 0) return StockMonoBitmap();
    BitmapObject* bm = NewBitmap(width, height, bpp, bpp == 1, false);
    if (!bm) return nullptr;
    if (bits) {
        // The caller's rows are padded to 2 bytes.
        const int32_t srcPitch = ((width * bpp + 15) / 16) * 2;
        const auto* src = static_cast<const uint8_t*>(bits);
        // Copied row by row because the two sides each have their own pitch. At width 5 and 8
        // bits, srcPitch is (40 + 15) / 16 * 2 = 6 bytes.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(bm->surface.Row(y), src + static_cast<ptrdiff_t>(y) * srcPitch, static_cast<size_t>(srcPitch));
    }
    return bm;
}

// Takes depth, monochrome flag and colour table from the context's current surface, after
// PrepareTarget has run on it. A context whose surface has no bits yields 32 bits per pixel.
HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t width, int32_t height)
{
    if (!IsDC(hdc)) return nullptr;
    if (width == 0 || height == 0) return StockMonoBitmap();
    PrepareTarget(*hdc);
    const Surface& s = hdc->surface;
    const int32_t bpp = s.bits ? s.bpp : 32;
    BitmapObject* bm = NewBitmap(width, height, bpp, s.mono, false);
    if (!bm) return nullptr;
    if (bpp <= 8 && s.colorCount > 0) {
        // The colours are copied, so later changes to the context's table do not reach the new
        // bitmap.
        bm->colors.assign(s.colors, s.colors + s.colorCount);
        bm->Rebind();
    }
    return bm;
}

unsigned GetDIBColorTable(HDC hdc, unsigned start, unsigned count, RGBQUAD* colors)
{
    if (!IsDC(hdc) || !colors) return 0;
    BitmapObject* bm = AsBitmap(hdc->bitmap);
    if (!bm || bm->colors.empty() || start >= bm->colors.size()) return 0;
    // start is already known to be below the size, so the subtraction cannot wrap. With 256
    // colours, start 250 and count 20 give n = 6.
    const unsigned n = std::min<unsigned>(count, static_cast<unsigned>(bm->colors.size()) - start);
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t c = bm->colors[start + i];
        // Table entries are 0x00RRGGBB and RGBQUAD begins with blue, so the lowest byte goes
        // first.
        colors[i] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0};
    }
    return n;
}

// Pixels keep their indexes; only the colours those indexes stand for change. Stock bitmaps are
// refused, and the range is cut to the table as in GetDIBColorTable.
unsigned SetDIBColorTable(HDC hdc, unsigned start, unsigned count, const RGBQUAD* colors)
{
    if (!IsDC(hdc) || !colors) return 0;
    BitmapObject* bm = AsBitmap(hdc->bitmap);
    if (!bm || bm->stock || bm->colors.empty() || start >= bm->colors.size()) return 0;
    const unsigned n = std::min<unsigned>(count, static_cast<unsigned>(bm->colors.size()) - start);
    for (unsigned i = 0; i < n; ++i)
        bm->colors[start + i] = (static_cast<uint32_t>(colors[i].rgbRed) << 16) | (colors[i].rgbGreen << 8) | colors[i].rgbBlue;
    bm->Rebind();
    PrepareTarget(*hdc);
    return n;
}

// Works in three modes. With biBitCount 0 it fills in the header and returns 1; with null bits it
// fills in biSizeImage and the colour table and returns the image height; otherwise it also
// converts rows and returns how many it wrote.
int GetDIBits(HDC hdc, HBITMAP bitmap, unsigned startRow, unsigned rows, void* bits, BITMAPINFO* info,
              unsigned usage)
{
    BitmapObject* bm = AsBitmap(bitmap);
    if (!bm || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // A copy of the surface description, so clearing mono here leaves the bitmap itself unchanged.
    Surface from = bm->surface;
    from.mono = false;  // device-independent rows take the bitmap's black and white as colours
    if (h.biBitCount == 0) {
        // Only the header: the bitmap's own format, bottom-up.
        h.biWidth = from.width;
        h.biHeight = from.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<uint16_t>(from.bpp);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<uint32_t>(SectionPitch(from.width, from.bpp) * from.height);
        h.biClrUsed = 0;
        return 1;
    }
    if (!ValidHeader(info)) return 0;
    const int32_t dibH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool topDown = h.biHeight < 0;
    const int32_t pitch = SectionPitch(h.biWidth, h.biBitCount);
    // Multiplied in 64 bits, since pitch times height can exceed a 32-bit int before the cast.
    h.biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(pitch) * dibH);
    std::vector<uint32_t> colors;
    if (h.biBitCount <= 8) {
        // At equal depth the bitmap's own table keeps the indexes meaningful; at another depth the
        // pixels are converted to the standard colours.
        colors = h.biBitCount == from.bpp ? bm->colors : StandardColors(h.biBitCount);
        // The full table is always written, whatever biClrUsed said on entry, so the caller must
        // leave room for it: 1024 bytes after the header at 8 bits, or 512 with DIB_PAL_COLORS.
        colors.resize(1u << h.biBitCount, 0);
        auto* table = reinterpret_cast<uint8_t*>(info) + h.biSize;
        for (size_t i = 0; i < colors.size(); ++i) {
            if (usage == DIB_PAL_COLORS) {
                // In palette mode the table receives the plain indexes 0, 1, 2 and so on, not
                // colours.
                const uint16_t idx = static_cast<uint16_t>(i);
                std::memcpy(table + i * 2, &idx, 2);
            } else {
                const RGBQUAD q{static_cast<uint8_t>(colors[i]), static_cast<uint8_t>(colors[i] >> 8),
                                static_cast<uint8_t>(colors[i] >> 16), 0};
                std::memcpy(table + i * 4, &q, 4);
            }
        }
        // Zero declares the table full, which matches what was just written.
        h.biClrUsed = 0;
    }
    if (!bits) return dibH;
    const Surface to = DibSurface(h, bits, static_cast<int32_t>(rows), pitch, colors);
    PixelConverter conv(from, to, 0xFFFFFF, 0, 0xFFFFFF);
    const int32_t w = std::min(from.width, h.biWidth);
    int done = 0;
    for (unsigned r = 0; r < rows; ++r) {
        const int64_t scan = static_cast<int64_t>(startRow) + r;
        if (scan >= dibH) break;
        // Scan 0 is the bottom row of a bottom-up image: with dibH = 10 it maps to by = 9.
        const int64_t by = topDown ? scan : dibH - 1 - scan;
        // The image may be taller than the bitmap. With dibH = 10 and a bitmap of 8 rows,
        // bottom-up scans 0 and 1 map to rows 9 and 8 and are passed over, and scan 2 reaches row
        // 7. It must go on rather than stop, and the skipped buffer rows are neither written nor
        // counted.
        if (by < 0 || by >= from.height) continue;
        const int32_t ty = static_cast<int32_t>(r);
        // Clears the padding and the pixels to the right of a bitmap narrower than the image,
        // which the loop below does not reach.
        std::memset(to.Row(ty), 0, static_cast<size_t>(pitch));
        for (int32_t x = 0; x < w; ++x)
            PutPixelValue(to, x, ty, conv(GetPixelValue(from, x, static_cast<int32_t>(by))));
        ++done;
    }
    (void)hdc;
    return done;
}

// The reverse of GetDIBits, with the same mapping of scan lines to bitmap rows. The buffer's first
// row is scan startRow, so rows are read from the buffer by r but placed by scan.
int SetDIBits(HDC hdc, HBITMAP bitmap, unsigned startRow, unsigned rows, const void* bits,
              const BITMAPINFO* info, unsigned usage)
{
    BitmapObject* bm = AsBitmap(bitmap);
    if (!bm || bm->stock || !bits || !ValidHeader(info)) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int32_t dibH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool topDown = h.biHeight < 0;
    const int32_t pitch = SectionPitch(h.biWidth, h.biBitCount);
    const std::vector<uint32_t> colors = HeaderColors(info, usage, IsDC(hdc) ? hdc : nullptr);
    const Surface from = DibSurface(h, bits, static_cast<int32_t>(rows), pitch, colors);
    // As in GetDIBits, mono is cleared on a copy, so the rows are converted as colours.
    Surface to = bm->surface;
    to.mono = false;
    PixelConverter conv(from, to, 0xFFFFFF, 0, 0xFFFFFF);
    const int32_t w = std::min(to.width, h.biWidth);
    int done = 0;
    for (unsigned r = 0; r < rows; ++r) {
        const int64_t scan = static_cast<int64_t>(startRow) + r;
        if (scan >= dibH) break;
        const int64_t by = topDown ? scan : dibH - 1 - scan;
        if (by < 0 || by >= to.height) continue;
        ConvertRow(from, static_cast<int32_t>(r), to, static_cast<int32_t>(by), w, conv);
        ++done;
    }
    // When the bitmap is selected into a context, its whole area is reported as drawn, even if
    // only a few rows changed.
    if (bm->selectedInto) NoteDrawn(*bm->selectedInto, to.Bounds());
    return done;
}

// Draws unscaled from a buffer that may hold only a band of the image, scans startRow to startRow
// + rows - 1. Once the arguments pass, the result is rows even if clipping leaves nothing to draw.
int SetDIBitsToDevice(HDC hdc, int32_t x, int32_t y, uint32_t width, uint32_t height, int32_t xSrc,
                      int32_t ySrc, unsigned startRow, unsigned rows, const void* bits, const BITMAPINFO* info,
                      unsigned usage)
{
    // rows is narrowed to a signed 32-bit count below, hence the upper limit.
    if (!IsDC(hdc) || !bits || !ValidHeader(info) || rows == 0 || rows > INT32_MAX) return 0;
    DeviceContext& dc = *hdc;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int32_t dibH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool topDown = h.biHeight < 0;
    const int32_t pitch = SectionPitch(h.biWidth, h.biBitCount);
    const std::vector<uint32_t> colors = HeaderColors(info, usage, &dc);
    const int32_t n = static_cast<int32_t>(rows);
    // View the given rows top-down: for a bottom-up image the last buffer row is the top.
    Surface src = topDown ? DibSurface(h, bits, n, pitch, colors)
                          : DibSurface(h, static_cast<const uint8_t*>(bits) + static_cast<ptrdiff_t>(n - 1) * pitch,
                                       n, -pitch, colors);
    if (!PrepareTarget(dc)) return static_cast<int>(rows);
    // Map only the destination part the clip can reach (64-bit: sizes come from the caller).
    const Rect clipBox = dc.effective.Bounds();
    const int64_t x0 = int64_t{x} + dc.origin.x, y0 = int64_t{y} + dc.origin.y;
    // Clipping comes before the maps are allocated, so their size depends on the clip box and not
    // on a huge width or height from the caller.
    const int64_t left = std::max<int64_t>(x0, clipBox.left), right = std::min<int64_t>(x0 + width, clipBox.right);
    const int64_t top = std::max<int64_t>(y0, clipBox.top), bottom = std::min<int64_t>(y0 + height, clipBox.bottom);
    if (left >= right || top >= bottom) return static_cast<int>(rows);
    const int64_t hh = height;
    std::vector<int32_t> cols(static_cast<size_t>(right - left)), rowMap(static_cast<size_t>(bottom - top));
    for (int64_t px = left; px < right; ++px) {
        // Counted from the unclipped x0, so cutting off the left side does not shift the picture:
        // with x0 = -5, left = 0 and xSrc = 0, the first column is 5. A column outside the image
        // is marked -1.
        const int64_t c = int64_t{xSrc} + (px - x0);
        cols[static_cast<size_t>(px - left)] = (c < 0 || c >= h.biWidth) ? -1 : static_cast<int32_t>(c);
    }
    for (int64_t py = top; py < bottom; ++py) {
        const int64_t j = py - y0;
        // The given rows' surface row (top-down view) and the image scan line of block row j.
        const int64_t r = topDown ? int64_t{ySrc} + j - startRow : int64_t{startRow} + n - ySrc - hh + j;
        // Bottom-up example with height 10, ySrc 0, startRow 4 and 3 rows: block row 3 is scan 6
        // and r = 4 + 3 - 0 - 10 + 3 = 0, the top of the view. Block row 2 is scan 7, gives r = -1
        // and has no source row.
        const int64_t scan = topDown ? int64_t{ySrc} + j : int64_t{ySrc} + hh - 1 - j;
        rowMap[static_cast<size_t>(py - top)] =
            (r < 0 || r >= n || scan < 0 || scan >= dibH) ? -1 : static_cast<int32_t>(r);
    }
    const Rect dr{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                  static_cast<int32_t>(bottom)};
    BlitCore(dc, dr, {&src, 0xFFFFFF}, cols.data(), rowMap.data(), SRCCOPY);
    return static_cast<int>(rows);
}

// There is no startRow here, so bits must hold all rows of the image. The result is the image
// height, also when there is no target to draw on.
int StretchDIBits(HDC hdc, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh, const void* bits, const BITMAPINFO* info, unsigned usage, uint32_t rop)
{
    if (!IsDC(hdc) || !bits || !ValidHeader(info)) return 0;
    DeviceContext& dc = *hdc;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int32_t dibH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const int32_t pitch = SectionPitch(h.biWidth, h.biBitCount);
    const std::vector<uint32_t> colors = HeaderColors(info, usage, &dc);
    Surface src;
    // The first source row in the top-down view. For a bottom-up image of 100 rows, sy = 10 and sh
    // = 20 make it 100 - 10 - 20 = 70.
    int32_t top = sy;
    if (h.biHeight < 0) {
        src = DibSurface(h, bits, dibH, pitch, colors);
    } else {
        src = DibSurface(h, static_cast<const uint8_t*>(bits) + static_cast<ptrdiff_t>(dibH - 1) * pitch, dibH,
                         -pitch, colors);
        // A bottom-up image counts sy from its bottom row.
        top = dibH - sy - (sh < 0 ? -sh : sh);
        if (sh < 0) top = dibH - sy;
    }
    if (!PrepareTarget(dc)) return dibH;
    StretchSurface(dc, dx + dc.origin.x, dy + dc.origin.y, dw, dh, {&src, 0xFFFFFF}, sx, top, sw, sh, rop);
    return dibH;
}

// ---- Images compiled into the program --------------------------------------------------------

namespace {

// A static inside the function is built on first use, so images can be registered during static
// initialisation in other source files, whatever the order.
std::map<int, std::span<const uint8_t>>& Images()
{
    static std::map<int, std::span<const uint8_t>> images;
    return images;
}

// The offset is compared first so that the subtraction cannot wrap. Copying the bytes lets T be
// read at unaligned places such as offset 14; T must be trivially copyable.
template <typename T>
bool ReadAt(std::span<const uint8_t> data, size_t offset, T& out)
{
    if (offset > data.size() || data.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, data.data() + offset, sizeof(T));
    return true;
}

}  // namespace

// Only the span is stored, so the bytes must stay alive as long as the image can be loaded.
// Registering a number again replaces its image.
void RegisterBitmapImage(int number, std::span<const uint8_t> bmpFile) { Images()[number] = bmpFile; }

// Builds a new section on each call and copies the file's rows into it. An unknown number, or a
// file that is malformed or too short, gives null before any bitmap is created.
HBITMAP LoadBitmap(int number)
{
    const auto it = Images().find(number);
    if (it == Images().end()) return nullptr;
    const std::span<const uint8_t> file = it->second;
    // File header: 'BM', size (4), reserved (4), offset of the pixels (4); then the info header.
    uint16_t magic = 0;
    uint32_t offBits = 0;
    BITMAPINFOHEADER h{};
    if (!ReadAt(file, 0, magic) || magic != 0x4D42 || !ReadAt(file, 10, offBits) || !ReadAt(file, 14, h))
        return nullptr;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
        !ValidDepth(h.biBitCount) || h.biCompression != BI_RGB || h.biPlanes != 1)
        return nullptr;
    const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const int64_t pitch = SectionPitch(h.biWidth, h.biBitCount);
    // Comparing with the bytes left after offBits, once offBits is known to fit, avoids a sum that
    // could wrap.
    if (offBits > file.size() || static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height) > file.size() - offBits)
        return nullptr;
    // Sized for the largest table, 256 entries, so every accepted depth fits. Entries the file
    // does not supply stay zero.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    std::memcpy(info.data(), &h, sizeof h);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    // The table is copied right behind a plain header, so biSize must say so even when the file's
    // own header is longer; HeaderColors finds the table by it.
    bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (h.biBitCount <= 8) {
        const uint32_t full = 1u << h.biBitCount;
        const uint32_t n = (h.biClrUsed == 0 || h.biClrUsed > full) ? full : h.biClrUsed;
        const size_t tableAt = 14 + static_cast<size_t>(h.biSize);
        // Dividing the remaining bytes by 4 checks for n whole entries without multiplying.
        if (tableAt > file.size() || (file.size() - tableAt) / 4 < n) return nullptr;
        std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), file.data() + tableAt, n * 4);
        bi->bmiHeader.biClrUsed = n;
    }
    void* pixels = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bm) return nullptr;
    const Surface& s = AsBitmap(bm)->surface;
    for (int32_t y = 0; y < height; ++y) {
        // The section is filled from the top, while a positive biHeight means the file starts with
        // the bottom row: at height 3, y = 0 reads file row 2.
        const int32_t fileRow = h.biHeight < 0 ? y : height - 1 - y;
        std::memcpy(s.Row(y), file.data() + offBits + static_cast<size_t>(fileRow) * static_cast<size_t>(pitch),
                    static_cast<size_t>(pitch));
    }
    return bm;
}

}  // namespace plat
