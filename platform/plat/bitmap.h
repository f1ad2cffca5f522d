// Bitmaps and bitmap sections, block transfers and row transfers between depths.
//
// Sections hold 1, 4, 8, 16, 24 or 32 bits per pixel, rows top-down at the lowest address
// (whatever the sign of the height asked for), each row padded to 4 bytes. Pixel layouts:
// 32: B, G, R, X bytes (a little-endian word with red in bits 16-23); 24: B, G, R bytes;
// 16: 5-5-5 (red in bits 10-14); 8, 4 and 1: colour-table indexes, the high nibble or the
// high bit first. The program may write these bytes directly.
//
// Block copies between different depths convert through colours: a monochrome bitmap
// (CreateBitmap with 1 plane of 1 bit) turns 0 bits into the destination's text colour and
// 1 bits into its background colour, and a colour source copied into a monochrome bitmap
// gives 1 where the pixel equals the source context's background colour; other targets of
// 8 bits or less take the nearest colour of their colour table.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>
#include <span>

namespace plat {

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

constexpr uint32_t BI_RGB = 0;
struct BITMAPINFOHEADER {
    uint32_t biSize;  // 40
    int32_t biWidth;
    int32_t biHeight;  // positive: rows bottom-up in transfers; negative: top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;  // BI_RGB only
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;  // 0: all 2^bits entries for depths of 8 or less
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header followed by its colour table (RGBQUADs, or 16-bit palette indexes with
// DIB_PAL_COLORS). Callers allocate room for the table after the header.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
constexpr unsigned DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;

struct BITMAP {
    int32_t bmType;  // 0
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;  // sections: the pixels; other bitmaps: null
};
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;  // biHeight negative: the rows are top-down
    uint32_t dsBitfields[3];
    void* dshSection;
    uint32_t dsOffset;
};

// A section of the header's size and depth. The colour table comes from the header
// (DIB_RGB_COLORS) or from the context's palette (DIB_PAL_COLORS, indexes after the
// header); depths without a table ignore it. *bits receives the pixels (zero-filled).
// Null on a bad header or when memory runs out.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, unsigned usage, void** bits,
                         void* section = nullptr, uint32_t offset = 0);
// A bitmap of planes x bitsPerPixel bits (1 x 1 makes a monochrome bitmap). bits, when
// given, are rows top-down padded to 2 bytes each.
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits);
// A bitmap of the depth (and colour table) of the context's target; 0 x 0 gives the
// 1 x 1 monochrome stock bitmap.
HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t width, int32_t height);
// GetObject (plat/gdi.h) answers a BITMAP, or a DIBSECTION when size allows and the bitmap
// is a section.

// Colour table of the bitmap selected in a memory context: entries [start, start + count)
// of the table; answers the entries transferred.
unsigned GetDIBColorTable(HDC hdc, unsigned start, unsigned count, RGBQUAD* colors);
unsigned SetDIBColorTable(HDC hdc, unsigned start, unsigned count, const RGBQUAD* colors);

// Row transfers in the device-independent layout of the header: rows bottom-up for a
// positive height (row 0 = the bitmap's bottom row), top-down for a negative one, each
// padded to 4 bytes; startRow counts from the first row of that order. The bitmap must not
// be selected into a context other than hdc's. GetDIBits with bits null only fills the
// header (size, image size) and, for depths of 8 or less, the colour table. Answers the
// rows transferred, 0 on failure.
int GetDIBits(HDC hdc, HBITMAP bitmap, unsigned startRow, unsigned rows, void* bits,
              BITMAPINFO* info, unsigned usage);
int SetDIBits(HDC hdc, HBITMAP bitmap, unsigned startRow, unsigned rows, const void* bits,
              const BITMAPINFO* info, unsigned usage);
// Device-independent rows drawn straight into a context, stretched to the destination.
int StretchDIBits(HDC hdc, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                  int32_t sy, int32_t sw, int32_t sh, const void* bits, const BITMAPINFO* info,
                  unsigned usage, uint32_t rop);

// An unstretched copy of the width x height block of a device-independent image whose
// corner is (xSrc, ySrc) in the image's own row order (for a bottom-up image ySrc is the
// block's bottom row counted from the image's bottom), drawn with its top-left at (x, y).
// bits hold only the image rows [startRow, startRow + rows); rows of the block outside
// them are not drawn. Answers the rows given (rows), 0 on failure.
int SetDIBitsToDevice(HDC hdc, int32_t x, int32_t y, uint32_t width, uint32_t height,
                      int32_t xSrc, int32_t ySrc, unsigned startRow, unsigned rows,
                      const void* bits, const BITMAPINFO* info, unsigned usage);

// ---- Block transfers --------------------------------------------------------------------
// Ternary raster operations: the high byte of the low 24 bits is the result's truth table
// over pattern (weight 4), source (2) and destination (1).
constexpr uint32_t SRCCOPY = 0xCC0020, SRCPAINT = 0xEE0086, SRCAND = 0x8800C6,
                   SRCINVERT = 0x660046, SRCERASE = 0x440328, NOTSRCCOPY = 0x330008,
                   NOTSRCERASE = 0x1100A6, MERGECOPY = 0xC000CA, MERGEPAINT = 0xBB0226,
                   PATCOPY = 0xF00021, PATPAINT = 0xFB0A09, PATINVERT = 0x5A0049,
                   DSTINVERT = 0x550009, BLACKNESS = 0x000042, WHITENESS = 0xFF0062;
// Destination AND NOT source: the masked-copy step.
constexpr uint32_t ROP_DSTANDNOTSRC = 0x220326;

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
            int32_t sx, int32_t sy, uint32_t rop);
// Stretched copy. With every stretch mode, destination pixel i of a span of dw pixels
// takes source pixel floor((2 i + 1) sw / (2 dw)) (the source pixel under its centre);
// a negative width or height on one side mirrors.
bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop);
bool PatBlt(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);

// ---- Bitmaps compiled into the program --------------------------------------------------
// Images registered by number: a bitmap file image (the bytes of a .bmp file, held by the
// caller for the program's life). LoadBitmap makes a section of the image's depth (24-bit
// and 32-bit images stay so; 1, 4 and 8-bit ones keep their colour table); null when the
// number is unknown or the image is malformed.
void RegisterBitmapImage(int number, std::span<const uint8_t> bmpFile);
HBITMAP LoadBitmap(int number);

}  // namespace plat
