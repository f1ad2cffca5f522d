// Windows bitmap files: the reader that fills an offscreen from a BMP file (texture images
// and trace underlays read through it) and the writer that stores an offscreen as one (the
// still-picture export). Both go through a V_Stream, so they serve memory and file streams
// alike; failures are shown with Alert, the file's name filling the message's "%s".
//
// Files read: type "BM", "IC" or "PT"; a 40-byte info header or a 12-byte core header;
// 1, 4, 8, 16 (5-5-5), 24 or 32 bits per pixel uncompressed, 8 bits RLE8, 4 bits RLE4.
// Width and height 1 to 32767 and at most kBmpMaxPixels pixels. A negative height (rows
// top-down) is read when uncompressed and refused when compressed. RLE rows: an encoded run
// repeats a byte (RLE4: alternates its two nibbles, high first); escape 0,0 ends the row,
// 0,1 ends the picture (the rows left stay index 0), 0,2 ends the row and its two offset
// bytes are ignored; 0,n (n >= 3) copies n pixels, padded to a 16-bit boundary.
//
// Files written (little-endian, offsets from the file's start):
//    0  2  "BM"                     2  4  file size              6  4  0
//   10  4  pixel data offset = 54 + 4 x colours                 14  4  40
//   18  4  width                   22  4  height (positive: rows bottom-up)
//   26  2  1                       28  2  bits per pixel: 1, 4, 8 or 24
//   30  4  compression: 0 none, 1 RLE8 (8 bits), 2 RLE4 (4 bits)
//   34  4  pixel data bytes        38 16  0 (resolutions, colours used, colours important)
//   54     colour table of 2^bits entries (none at 24 bits), each blue, green, red, 0
//          pixel data
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/v_object.h"
#include "plat/bitmap.h"
#include "plat/handles.h"

class V_Offscreen;
class V_Stream;

// The messages, as shown (those with "%s" name the file: the file stream's name and
// extension, or nothing for a memory stream).
constexpr const char* kBmpTypeMessage =
    "This is not a BMP type we recognize.  Cannot load bitmap %s";
constexpr const char* kBmpFormatMessage = "Unrecognized BMP format.  Cannot load bitmap %s";
constexpr const char* kBmpColorMapMessage =
    "This bitmap has an invalid color map.  Cannot load bitmap %s";
constexpr const char* kBmpDepthMessage =
    "This bitmap is a color depth (bits per pixel) that we do not support.  Cannot load "
    "bitmap %s";
constexpr const char* kBmpCompressionMessage =
    "This compression mode is not supported.  Cannot load bitmap %s";
constexpr const char* kBmpUncompressMessage =
    "An error occurred while uncompressing.  Cannot load bitmap %s";
constexpr const char* kBmpBitmapMessage =
    "An error occurred while getting the bitmap.  You may need to restart Windows, or "
    "perhaps use a different video driver.  Cannot load bitmap %s";
constexpr const char* kBmpMemoryMessage =
    "There is not enough memory allocated to complete this operation.";
constexpr const char* kBmpWriteDepthMessage =
    "Cannot write in this color depth (bits per pixel).  Cannot write bitmap %s";
constexpr const char* kBmpInterrogateMessage =
    "Cannot interrogate the driver for bitmap data.  Cannot write bitmap %s";
constexpr const char* kBmpCompressMessage =
    "An error occurred while compressing data.  Cannot write bitmap %s";

// Compression codes of the info header. Frozen: they are on disk.
constexpr int32_t kBmpNoCompression = 0;
constexpr int32_t kBmpRle8 = 1;
constexpr int32_t kBmpRle4 = 2;

// Largest width and height read, and the most pixels a picture read may hold (the offscreen
// of the largest takes about 50 MB at 32 bits per pixel).
constexpr int32_t kBmpMaxSide = 32767;
constexpr int64_t kBmpMaxPixels = int64_t{12} << 20;
// Pixel data moves in bands of fewer bytes than this (a single row may pass it).
constexpr int32_t kBmpBandBytes = 65000;

// The header block handed to the row transfers: an info header and a full colour table.
struct V_BmpHeaderBlock {
    plat::BITMAPINFOHEADER header;
    plat::RGBQUAD colors[256];
    [[nodiscard]] plat::BITMAPINFO* Info() { return reinterpret_cast<plat::BITMAPINFO*>(this); }
};

// ---- Reading ---------------------------------------------------------------------------------

// The root of picture readers. Read answers 0 or -1 (the root reads nothing and answers 0);
// after a successful Read, GetOffscreen hands out the picture, which the caller then owns
// and disposes: the reader forgets it without disposing it.
class V_ImageReader : public V_Object {
public:
    [[nodiscard]] virtual int32_t Read() { return 0; }
    [[nodiscard]] V_Offscreen* GetOffscreen() const { return offscreen; }

protected:
    V_Offscreen* offscreen = nullptr;  // made by Read; the caller's after a successful Read
};

// Use: NewObject<V_BmpReader>(), Init(stream), Read(), GetOffscreen() on success, Free().
// The stream stands where the file starts (the pixel-data offset counts from there) and
// stays the caller's. A caller that wants progress sets the progress range to the stream's
// length before Read; the reader reports the stream position after every band.
class V_BmpReader : public V_ImageReader {
public:
    void Init(V_Stream* input);
    // Forgets the stream and the offscreen and frees the reader.
    void Free();

    // The whole file into a new offscreen of the picture's size and the file's depth (on a
    // display deeper than 8 bits: the display's). 0, or -1 after showing the message (a
    // band buffer that cannot be had even for one row is refused without one); a failed
    // read leaves no offscreen.
    [[nodiscard]] int32_t Read() override;
    // The offscreen for the rectangle at `depth`. 0 or -1.
    [[nodiscard]] virtual int32_t CreateOffscreen(const plat::Rect& rect, int32_t depth);
    virtual void DisposeOffscreen();
    // Takes the offscreen's bitmap out of its context so rows can be set; shows the
    // "getting the bitmap" message and answers -1 when it cannot. EndBits puts it back.
    [[nodiscard]] virtual int32_t BeginBits();
    virtual void EndBits();
    // Sets `lines` rows of the header block's layout from `rows`, the first at `scanline`
    // (counted in the block's row order). 0 when every line was set, else -1.
    [[nodiscard]] virtual int32_t PutRows(int32_t scanline, int32_t lines, const uint8_t* rows,
                                          V_BmpHeaderBlock& block);
    [[nodiscard]] virtual int32_t OffscreenWidth();
    [[nodiscard]] virtual int32_t OffscreenHeight();

    // The compression code of the file read last.
    [[nodiscard]] int32_t Compression() const { return compression; }
    // Whether Read reports its progress (on after Init). A picture decoded while a
    // pane draws must not: reporting redraws the status line, which takes the drawing
    // context from under the pane.
    void SetReportsProgress(bool on) { reportsProgress = on; }

protected:
    // Reads the pixel data at the stream's position into the offscreen.
    [[nodiscard]] int32_t ReadPixels(V_BmpHeaderBlock& block, int32_t bits, int32_t width,
                                     int32_t height);
    // Shows `format` with this reader's file name.
    void ShowMessage(const char* format);

    V_Stream* stream = nullptr;       // not owned
    int32_t resolution[4] = {0, 0, 0, 0};  // 72, 72, 1, 1 once Init ran
    int32_t compression = 0;          // kBmpNoCompression, kBmpRle8 or kBmpRle4
    plat::HGDIOBJ heldBitmap = nullptr;  // between BeginBits and EndBits: the section
    plat::HDC bitsDC = nullptr;
    bool reportsProgress = true;
};

// RLE decoding of one row, for the reader and for tests. `next` hands out the data bytes
// one by one (false at the end of the data). The row's pixels go to `row` (RLE8: one byte
// each; RLE4: high nibble first), `width` pixels; pixels not written are left as they are.
// Answers kBmpRowDone (the row ended: end of line or a delta), kBmpPictureDone (end of
// bitmap), or a failure: kBmpRowOverflow (a run passes the row's end) or kBmpRowCutShort
// (the data ended inside the row).
enum V_BmpRowResult : int32_t {
    kBmpRowDone = 0,
    kBmpPictureDone = 1,
    kBmpRowOverflow = -1,
    kBmpRowCutShort = -2,
};
class V_BmpByteSource {
public:
    virtual ~V_BmpByteSource() = default;
    // The next byte in `out`; false when the data has ended.
    [[nodiscard]] virtual bool Next(uint8_t& out) = 0;
};
[[nodiscard]] V_BmpRowResult DecodeBmpRow(int32_t compression, V_BmpByteSource& source,
                                          uint8_t* row, int32_t width);

// ---- Writing ---------------------------------------------------------------------------------

// The root of still-picture writers. Write answers 0 or -1 (the root writes nothing and
// answers 0).
class V_StillWriter : public V_Object {
public:
    // depth: the bits per pixel asked for; grey non-zero: a grey colour table; compress
    // non-zero: run-length encoding where the format has it.
    [[nodiscard]] virtual int32_t Write(int32_t depth, int32_t grey, int32_t compress)
    {
        (void)depth, (void)grey, (void)compress;
        return 0;
    }
};

// Use: NewObject<V_BmpWriter>(), Init(stream, offscreen), Write, Free. Neither the stream
// nor the offscreen is owned. The file is written from the stream's position on.
class V_BmpWriter : public V_StillWriter {
public:
    void Init(V_Stream* output, V_Offscreen* source);
    // Forgets the stream and the offscreen and frees the writer.
    void Free();

    // Bits per pixel: 1 for a request up to 1, 4 up to 4, 8 up to 8, else 24. Grey (only
    // for requests above 1) makes the colour table grey, (r + g + b) / 3 each; 24-bit
    // pictures stay in colour. Compression: RLE4 at 4 bits and RLE8 at 8 bits when asked.
    // 0, or -1 (after the message where one applies; a failed stream write shows none and
    // leaves what was written).
    [[nodiscard]] int32_t Write(int32_t depth, int32_t grey, int32_t compress) override;

    [[nodiscard]] int32_t Compression() const { return compression; }
    [[nodiscard]] int32_t BitsPerPixel() const { return bitsPerPixel; }

protected:
    void ShowMessage(const char* format);

    V_Stream* stream = nullptr;        // not owned
    V_Offscreen* offscreen = nullptr;  // not owned
    int32_t resolution[4] = {0, 0, 0, 0};
    int32_t compression = 0;
    int32_t bitsPerPixel = 0;
    int32_t greyFlag = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The row encoders of the writer, appending one row's packets (no end-of-line escape) to
// `out`. RLE8 takes one byte per pixel; RLE4 one pixel (0 to 15) per byte. Answer the
// bytes appended.
int32_t EncodeBmpRle8Row(std::span<const uint8_t> row, std::vector<uint8_t>& out);
int32_t EncodeBmpRle4Row(std::span<const uint8_t> pixels, std::vector<uint8_t>& out);
