// BMP reading into offscreens and writing from them, with the RLE8 and RLE4 row codecs.
#include "framework/bmp_codec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/alert.h"
#include "framework/cursor_kinds.h"
#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/offscreen_section.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "plat/gdi.h"

namespace {

// Frees a block from the framework's global allocator when its owner goes out of scope. The many
// early returns in Read, ReadPixels and Write rely on it, since they free nothing by hand.
struct GlobalFreeDeleter {
    void operator()(void* block) const { GlobalFree(block); }
};
template <class T>
using GlobalPtr = std::unique_ptr<T, GlobalFreeDeleter>;

// The block is raw zeroed memory cast to T. No constructor runs here and the deleter runs no
// destructor, so T must be plain data for which all zero bits is a valid start.
template <class T>
GlobalPtr<T> AllocZeroed(size_t bytes)
{
    return GlobalPtr<T>(static_cast<T*>(GlobalAllocZeroed(bytes)));
}

// Low byte first, as BMP stores its numbers: the bytes 36 04 (hex) give 0x0436, or 1078.
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p)
{
    // The bytes are widened to unsigned before shifting, because a top byte of 0x80 or more
    // shifted as an int would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// Bits above the low 16 are dropped. PutLe32 depends on that when it passes the whole value for
// the lower half.
void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v)
{
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// The message with the stream's file name in place of "%s" (nothing for memory streams).
void ShowFileMessage(V_Stream* stream, const char* format)
{
    std::string name;
    // The kind is tested first because the downcast is valid only for a file stream.
    if (stream != nullptr && stream->GetKind() == kStreamKindFile)
        name = static_cast<V_FileStream*>(stream)->GetFileName();
    std::string text = format;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    (void)Alert(text.c_str());
}

bool IsReadableDepth(int32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Padded (4-byte) and unpadded row sizes in bytes; 64-bit so no width can overflow them.
int64_t PaddedRowBytes(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }
// For 5 pixels of 4 bits, 20 bits make 3 unpadded bytes and a padded row of 4. At 24 bits, 10
// pixels make 30 and 32.
int64_t UnpaddedRowBytes(int64_t bits, int64_t width) { return (bits * width + 7) / 8; }

// The compressed data, handed out byte by byte from an input buffer of one unpadded row
// that is refilled from the stream as it empties; a packet simply goes on across a refill.
class ChunkedSource : public V_BmpByteSource {
public:
    // The buffer is borrowed and must outlive this object. bytesLeft bounds what is asked of the
    // stream over the whole life of the source, counted from the stream's position at
    // construction.
    ChunkedSource(V_Stream& input, uint8_t* buffer, int32_t capacity, int64_t bytesLeft)
        : stream_(input), buffer_(buffer), capacity_(capacity), left_(bytesLeft)
    {
    }
    // Refills only when a byte is wanted and the buffer is used up, so false means that no further
    // byte could be had. DecodeBmpRow then decides whether the row was complete.
    bool Next(uint8_t& out) override
    {
        if (at_ == filled_ && !Refill())
            return false;
        out = buffer_[at_++];
        return true;
    }

private:
    bool Refill()
    {
        // With a capacity of 10 and 25 bytes left, the refills ask for 10, 10 and 5, and the next
        // one fails here without touching the stream.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(capacity_, left_));
        if (n <= 0)
            return false;
        // A short read (the stream's open chunk ends first) still hands over what it had.
        const int32_t before = stream_.Position();
        const int32_t result = stream_.ReadWrite(buffer_, n);
        // The count comes from the movement of the stream position, as the result code does not
        // tell how much arrived. A count outside 1 to n is refused, since at_ and filled_ index
        // the buffer.
        const int32_t got = stream_.Position() - before;
        if (result < 0 || got <= 0 || got > n)
            return false;
        // A nonzero code with some bytes delivered makes this the last refill: left_ becomes 0, so
        // the next call stops at the n <= 0 test.
        left_ = result == 0 ? left_ - got : 0;
        filled_ = got;
        at_ = 0;
        return true;
    }

    V_Stream& stream_;
    uint8_t* buffer_;
    int32_t capacity_;
    int64_t left_;  // bytes of the stream not yet in the buffer
    int32_t filled_ = 0;
    int32_t at_ = 0;
};

// Sets pixel x of a row: a byte, or a nibble (high nibble first) for 4-bit rows.
inline void PutPixel(uint8_t* row, int32_t x, uint8_t value, bool fourBits)
{
    if (!fourBits) {
        row[x] = value;
        return;
    }
    // Two pixels share a byte, so the neighbour's nibble has to be kept. Setting x = 5 to 0xA in a
    // byte holding 0x30 gives 0x3A.
    uint8_t& b = row[x >> 1];
    b = (x & 1) == 0 ? static_cast<uint8_t>((b & 0x0F) | (value << 4))
                     : static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
}

}  // namespace

// ---- Row decoding ------------------------------------------------------------------------------

V_BmpRowResult DecodeBmpRow(int32_t compression, V_BmpByteSource& source, uint8_t* row,
                            int32_t width)
{
    // Works through two-byte packets until an end marker, an error or the end of the data. For 8
    // bits and width 6, the hex bytes 03 05 00 03 07 08 09 00 00 00 give the pixels 5 5 5 7 8 9
    // and then kBmpRowDone. Pixels that no packet covers are not written, so the caller must clear
    // the row first.
    const bool four = compression == kBmpRle4;
    int32_t x = 0;
    // A full row does not end the loop by itself. The end marker that follows must still be
    // consumed, or the next call would take it for an empty row.
    for (;;) {
        uint8_t count = 0;
        uint8_t value = 0;
        // Data that ends between packets after a full row leaves nothing missing.
        if (!source.Next(count))
            return x == width ? kBmpRowDone : kBmpRowCutShort;
        if (!source.Next(value))
            return kBmpRowCutShort;
        if (count > 0) {
            // Tested before a pixel is written, so a run can never pass the end of the row. x
            // never exceeds width, which keeps the difference from going negative.
            if (count > width - x)
                return kBmpRowOverflow;
            for (int32_t i = 0; i < count; ++i) {
                // A 4-bit run alternates the two nibbles, counting from the start of the run and
                // not from x. The packet 05 12 gives 1 2 1 2 1 even when it begins at an odd
                // pixel.
                const uint8_t v =
                    !four ? value : ((i & 1) == 0 ? value >> 4 : value & 0x0F);
                PutPixel(row, x + i, v, four);
            }
            x += count;
            continue;
        }
        if (value == 0)
            return kBmpRowDone;
        if (value == 1)
            return kBmpPictureDone;
        if (value == 2) {
            // A delta: its offsets are not followed; the row simply ends.
            uint8_t skip = 0;
            if (!source.Next(skip) || !source.Next(skip))
                return kBmpRowCutShort;
            return kBmpRowDone;
        }
        // Values 0 to 2 were escapes, so from here the value is the pixel count, 3 to 255, of an
        // absolute run.
        const int32_t n = value;
        if (n > width - x)
            return kBmpRowOverflow;
        // Five 4-bit pixels take 3 bytes. The low nibble of the last byte is then filler, which
        // the 2 * i + 1 < n test below keeps out of the row.
        const int32_t dataBytes = four ? (n + 1) / 2 : n;
        for (int32_t i = 0; i < dataBytes; ++i) {
            uint8_t b = 0;
            if (!source.Next(b))
                return kBmpRowCutShort;
            if (!four) {
                PutPixel(row, x + i, b, false);
                continue;
            }
            PutPixel(row, x + 2 * i, b >> 4, true);
            if (2 * i + 1 < n)
                PutPixel(row, x + 2 * i + 1, b & 0x0F, true);
        }
        // Absolute runs are padded to a 16-bit boundary.
        if ((dataBytes & 1) != 0) {
            uint8_t pad = 0;
            if (!source.Next(pad))
                return kBmpRowCutShort;
        }
        x += n;
    }
}

// ---- Reader --------------------------------------------------------------------------------

void V_BmpReader::Init(V_Stream* input)
{
    // The stream is borrowed: Free drops the pointer and does not close it. Read needs this set
    // and answers -1 while it is null.
    stream = input;
    offscreen = nullptr;
    resolution[0] = resolution[1] = 72;
    resolution[2] = resolution[3] = 1;
    compression = 0;
    reportsProgress = true;
}

void V_BmpReader::Free()
{
    // Both pointers are dropped without disposing of anything, so a picture obtained from Read
    // outlives the reader and has to be disposed of by whoever took it.
    stream = nullptr;
    offscreen = nullptr;
    Destroy();
}

void V_BmpReader::ShowMessage(const char* format) { ShowFileMessage(stream, format); }

int32_t V_BmpReader::CreateOffscreen(const plat::Rect& rect, int32_t depth)
{
    offscreen = NewObject<V_Offscreen>();
    if (offscreen == nullptr)
        return -1;
    // Both conditions are needed because SetDIBits later writes to the bitmap handle itself. On
    // failure the half-made object is disposed of and the member goes back to null.
    if (offscreen->Create(rect, depth, nullptr) != 0 || offscreen->GetBitmap() == nullptr) {
        DisposeOffscreen();
        return -1;
    }
    return 0;
}

void V_BmpReader::DisposeOffscreen()
{
    if (offscreen != nullptr)
        offscreen->Dispose();
    offscreen = nullptr;
}

// Prepares the offscreen for PutRows. SetDIBits requires that its target bitmap is not selected
// into a device context, so another bitmap is selected in its place until EndBits. A successful
// call must be paired with EndBits.
int32_t V_BmpReader::BeginBits()
{
    plat::Rect unused;
    bitsDC = offscreen != nullptr ? offscreen->AcquireDC(unused) : nullptr;
    if (bitsDC == nullptr || offscreen->GetBitmap() == nullptr) {
        bitsDC = nullptr;
        ShowMessage(kBmpBitmapMessage);
        return -1;
    }
    offscreen->BeginDraw();
    heldBitmap = plat::SelectObject(bitsDC, plat::CreateBitmap(0, 0, 1, 1, nullptr));
    if (heldBitmap == nullptr) {
        offscreen->EndDraw();
        offscreen->ReleaseDC(bitsDC);
        bitsDC = nullptr;
        ShowMessage(kBmpBitmapMessage);
        return -1;
    }
    return 0;
}

void V_BmpReader::EndBits()
{
    if (bitsDC == nullptr)
        return;
    // The steps of BeginBits are undone in reverse order: the held bitmap has to be selected again
    // while the context is still held. Without a context the call does nothing, so a second call
    // is harmless.
    plat::SelectObject(bitsDC, heldBitmap);
    offscreen->EndDraw();
    offscreen->ReleaseDC(bitsDC);
    heldBitmap = nullptr;
    bitsDC = nullptr;
}

int32_t V_BmpReader::PutRows(int32_t scanline, int32_t lines, const uint8_t* rows,
                             V_BmpHeaderBlock& block)
{
    // scanline is the index of the first row in the band, while the header describes the whole
    // picture. SetDIBits answers the number of rows it set, so anything but the full band counts
    // as failure.
    const int set = plat::SetDIBits(bitsDC, offscreen->GetBitmap(), static_cast<unsigned>(scanline),
                                    static_cast<unsigned>(lines), rows, block.Info(),
                                    plat::DIB_RGB_COLORS);
    return set == lines ? 0 : -1;
}

// Answers 0 when no picture is held, as before a Read and after a failed one.
int32_t V_BmpReader::OffscreenWidth()
{
    plat::Rect r;
    if (offscreen == nullptr)
        return 0;
    offscreen->GetBounds(r);
    return r.Width();
}

int32_t V_BmpReader::OffscreenHeight()
{
    plat::Rect r;
    if (offscreen == nullptr)
        return 0;
    offscreen->GetBounds(r);
    return r.Height();
}

// Checks the headers in full before making an offscreen, then leaves the pixels to ReadPixels. On
// success the offscreen stays in the member for the caller to take. On failure the member is null.
// The stream may start anywhere, because the offsets in the file are counted from the position
// found on entry.
int32_t V_BmpReader::Read()
{
    // A picture handed out by an earlier Read is the caller's.
    offscreen = nullptr;
    if (stream == nullptr)
        return -1;
    const int64_t base = stream->Position();
    int32_t length = 0;
    (void)stream->GetLength(&length);

    // File header: type, size, two reserved words, pixel-data offset (from the file's start).
    uint8_t fileHeader[14] = {};
    // The two type bytes are read on their own so that data of another kind gets the type message,
    // while a bitmap cut off later in its headers gets the format message.
    if (stream->ReadWrite(fileHeader, 2) != 0 ||
        !((fileHeader[0] == 'B' && fileHeader[1] == 'M') ||
          (fileHeader[0] == 'I' && fileHeader[1] == 'C') ||
          (fileHeader[0] == 'P' && fileHeader[1] == 'T'))) {
        ShowMessage(kBmpTypeMessage);
        return -1;
    }
    if (stream->ReadWrite(fileHeader + 2, 12) != 0) {
        ShowMessage(kBmpFormatMessage);
        return -1;
    }
    // Held in 64 bits, so an offset above the signed 32-bit range stays positive and fails the
    // length test further down.
    const int64_t dataOffset = Le32(fileHeader + 10);

    auto block = AllocZeroed<V_BmpHeaderBlock>(sizeof(V_BmpHeaderBlock));
    if (!block) {
        ShowMessage(kBmpMemoryMessage);
        return -1;
    }
    uint8_t sizeBytes[4] = {};
    if (stream->ReadWrite(sizeBytes, 4) != 0) {
        ShowMessage(kBmpFormatMessage);
        return -1;
    }
    // The header's own size tells the two layouts apart: 40 bytes with 32-bit sides and four-byte
    // colours, or 12 bytes with 16-bit sides and three-byte colours.
    const uint32_t headerSize = Le32(sizeBytes);
    int64_t width = 0;
    int64_t height = 0;
    int32_t bits = 0;
    uint32_t fileCompression = 0;
    if (headerSize == 40) {
        // The size field has already been read, so h starts at header byte 4: the width is at h,
        // the depth at h + 10 and the number of colours used at h + 28.
        uint8_t h[36] = {};
        if (stream->ReadWrite(h, 36) != 0) {
            ShowMessage(kBmpFormatMessage);
            return -1;
        }
        width = static_cast<int32_t>(Le32(h));
        height = static_cast<int32_t>(Le32(h + 4));
        bits = static_cast<int32_t>(Le16(h + 10));
        fileCompression = Le32(h + 12);
        const uint32_t colorsUsed = Le32(h + 28);
        if (bits <= 8) {
            const uint32_t full = 1u << bits;
            // Only the colours used are in the file; a count above the depth's cannot be.
            if (colorsUsed > full) {
                ShowMessage(kBmpColorMapMessage);
                return -1;
            }
            const uint32_t count = colorsUsed != 0 ? colorsUsed : full;
            // The table must end before the pixel data starts. The 54 is 14 bytes of file header
            // and 40 of info header, so 256 colours need an offset of at least 1078.
            if (dataOffset < 4 * int64_t{count} + 54 ||
                stream->ReadWrite(block->colors, static_cast<int32_t>(4 * count)) != 0) {
                ShowMessage(kBmpColorMapMessage);
                return -1;
            }
            for (uint32_t i = 0; i < count; ++i)
                block->colors[i].rgbReserved = 0;
        }
    } else if (headerSize == 12) {
        uint8_t h[8] = {};
        if (stream->ReadWrite(h, 8) != 0) {
            ShowMessage(kBmpFormatMessage);
            return -1;
        }
        width = Le16(h);
        height = Le16(h + 2);
        bits = static_cast<int32_t>(Le16(h + 6));
        if (bits <= 8) {
            const int32_t full = 1 << bits;
            uint8_t entries[3 * 256] = {};
            // Here the headers take 14 + 12 = 26 bytes and the table is always full, so 8 bits
            // need an offset of at least 3 * 256 + 26 = 794.
            if (dataOffset < 3 * int64_t{full} + 26 || stream->ReadWrite(entries, 3 * full) != 0) {
                ShowMessage(kBmpColorMapMessage);
                return -1;
            }
            for (int32_t i = 0; i < full; ++i)
                block->colors[i] = plat::RGBQUAD{entries[3 * i], entries[3 * i + 1],
                                                 entries[3 * i + 2], 0};
        }
    } else {
        ShowMessage(kBmpFormatMessage);
        return -1;
    }

    // A negative height marks a top-down picture. The negation is done in 64 bits, where even the
    // lowest 32-bit value has a positive counterpart.
    const int64_t rows = height < 0 ? -height : height;
    if (width < 1 || width > kBmpMaxSide || rows < 1 || rows > kBmpMaxSide ||
        width * rows > kBmpMaxPixels) {
        ShowMessage(kBmpFormatMessage);
        return -1;
    }
    // This can come after the colour tables: a depth of 8 or less gives at most 256 entries, so an
    // odd one such as 2 has read a small table by now and is refused here.
    if (!IsReadableDepth(bits)) {
        ShowMessage(kBmpDepthMessage);
        return -1;
    }
    const bool compressionFits = fileCompression == kBmpNoCompression ||
                                 (bits == 8 && fileCompression == kBmpRle8) ||
                                 (bits == 4 && fileCompression == kBmpRle4);
    if (!compressionFits) {
        ShowMessage(kBmpCompressionMessage);
        return -1;
    }
    // Compressed rows cannot run top-down.
    if (height < 0 && fileCompression != kBmpNoCompression) {
        ShowMessage(kBmpFormatMessage);
        return -1;
    }
    // The pixel data must lie within the data, and uncompressed rows must all be there.
    const int64_t pixelStart = base + dataOffset;
    // The size of compressed data cannot be worked out from the sides, so only its start is
    // checked and DecodeBmpRow finds out if it is cut short. A 24-bit picture of 10 by 10 needs 32
    // * 10 = 320 bytes.
    const int64_t needed =
        fileCompression == kBmpNoCompression ? PaddedRowBytes(bits, width) * rows : 0;
    if (pixelStart > length || pixelStart + needed > length) {
        ShowMessage(kBmpFormatMessage);
        return -1;
    }
    compression = static_cast<int32_t>(fileCompression);

    // The block now describes the uncompressed rows handed to SetDIBits.
    block->header.biSize = sizeof(plat::BITMAPINFOHEADER);
    block->header.biWidth = static_cast<int32_t>(width);
    // The sign is kept, as it tells SetDIBits which way the rows run, while the offscreen below is
    // made with the positive row count.
    block->header.biHeight = static_cast<int32_t>(height);
    block->header.biPlanes = 1;
    block->header.biBitCount = static_cast<uint16_t>(bits);
    block->header.biCompression = plat::BI_RGB;
    // Zero stands for the full table of the depth. When the file held fewer colours, the remaining
    // entries are the zeros of the fresh block, which is black.
    block->header.biClrUsed = 0;

    if (CreateOffscreen(plat::Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(rows)},
                        bits) != 0) {
        ShowMessage(kBmpMemoryMessage);
        return -1;
    }
    (void)stream->SetPosition(static_cast<int32_t>(pixelStart));
    // The stream was just moved to the pixel data, past any gap behind the colour table.
    // ReadPixels starts from that position and does not seek.
    if (ReadPixels(*block, bits, static_cast<int32_t>(width), static_cast<int32_t>(height)) != 0) {
        DisposeOffscreen();
        return -1;
    }
    return 0;
}

// Moves the rows from the stream to the offscreen in bands: each band is filled, handed to PutRows
// and then reused. Needs the stream at the pixel data, the offscreen made and compression set,
// which Read sees to. It leaves the offscreen in place on failure, for Read to dispose of.
int32_t V_BmpReader::ReadPixels(V_BmpHeaderBlock& block, int32_t bits, int32_t width,
                                int32_t height)
{
    const int32_t rows = height < 0 ? -height : height;
    const int32_t padded = static_cast<int32_t>(PaddedRowBytes(bits, width));
    const int32_t unpadded = static_cast<int32_t>(UnpaddedRowBytes(bits, width));
    const bool compressed = compression != kBmpNoCompression;

    // Bands of fewer than kBmpBandBytes bytes, but never less than one row.
    int32_t bandRows = compressed ? 1 : rows;
    while (bandRows > 1 && int64_t{bandRows} * unpadded >= kBmpBandBytes)
        bandRows /= 2;
    GlobalPtr<uint8_t> band;
    // When memory is short the band is halved and tried again, down to a single row. Only if that
    // fails too does the loop end with band null.
    for (; bandRows > 0; bandRows /= 2) {
        band = AllocZeroed<uint8_t>(static_cast<size_t>(bandRows) * static_cast<size_t>(padded));
        if (band)
            break;
    }
    if (!band)
        return -1;
    GlobalPtr<uint8_t> input;
    int32_t length = 0;
    (void)stream->GetLength(&length);
    if (compressed) {
        input = AllocZeroed<uint8_t>(static_cast<size_t>(unpadded));
        if (!input) {
            ShowMessage(kBmpMemoryMessage);
            return -1;
        }
    }
    // For uncompressed pictures the buffer is null and the source is never asked for a byte. The
    // limit is the rest of the stream, and input is declared earlier so that it outlives the
    // source.
    ChunkedSource source(*stream, input.get(), unpadded, int64_t{length} - stream->Position());

    if (BeginBits() != 0)
        return -1;
    int32_t result = 0;
    bool pictureDone = false;
    // Bands go in file order: from the bottom row up, or from the top down when the height
    // is negative; the header block's sign makes SetDIBits count scanlines the same way.
    for (int32_t done = 0; done < rows && result == 0;) {
        // The last band may be shorter: 10 rows in bands of 4 go as 4, 4 and 2. done serves both
        // as the count of finished rows and as the first scanline of the band.
        const int32_t count = std::min(bandRows, rows - done);
        for (int32_t r = 0; r < count && result == 0; ++r) {
            uint8_t* row = band.get() + static_cast<ptrdiff_t>(r) * padded;
            if (!compressed) {
                if (stream->ReadWrite(row, padded) != 0) {
                    ShowMessage(kBmpFormatMessage);
                    result = -1;
                }
            } else {
                // The band still holds earlier rows, and the decoder skips pixels that a short row
                // leaves out. Clearing makes those index 0.
                std::memset(row, 0, static_cast<size_t>(padded));
                // After the end of the picture the rows left stay index 0.
                if (!pictureDone) {
                    switch (DecodeBmpRow(compression, source, row, width)) {
                    case kBmpRowDone: break;
                    case kBmpPictureDone: pictureDone = true; break;
                    case kBmpRowOverflow:
                        ShowMessage(kBmpFormatMessage);
                        result = -1;
                        break;
                    case kBmpRowCutShort:
                        ShowMessage(kBmpUncompressMessage);
                        result = -1;
                        break;
                    }
                }
            }
            if (((done + r) & 15) == 15)
                SetCursorKind(kCursorBusy);
        }
        // Left before PutRows, so a band that failed part way is not drawn, and by break rather
        // than return, so that EndBits still runs.
        if (result != 0)
            break;
        if (PutRows(done, count, band.get(), block) != 0) {
            ShowMessage(kBmpBitmapMessage);
            result = -1;
            break;
        }
        done += count;
        // Reported once a band. With compressed data the position can be ahead of the decoded
        // rows, because the source reads a buffer at a time.
        if (reportsProgress) {
            SetProgressPosition(stream->Position());
            (void)StepProgress(0);
        }
    }
    EndBits();
    return result;
}

// ---- Row encoding ------------------------------------------------------------------------------

namespace {

// A literal of RLE8 bytes: 3 to 255 as an absolute packet padded to 16 bits, 1 or 2 as
// encoded runs of 1 (absolute packets of fewer than 3 would read as escapes).
void PutRle8Literal(std::span<const uint8_t> bytes, std::vector<uint8_t>& out)
{
    // A byte count of 2 becomes 01 a 01 b. Three bytes become 00 03 a b c 00, where the last zero
    // is the padding for an odd count.
    if (bytes.size() < 3) {
        for (const uint8_t b : bytes) {
            out.push_back(1);
            out.push_back(b);
        }
        return;
    }
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    if ((bytes.size() & 1) != 0)
        out.push_back(0);
}

// A literal of RLE4 pixels: 3 to 255 as an absolute packet (pixels two to a byte, high
// nibble first, padded to 16 bits), 1 or 2 as one encoded run.
void PutRle4Literal(std::span<const uint8_t> pixels, std::vector<uint8_t>& out)
{
    const size_t k = pixels.size();
    // An empty literal writes nothing, so EncodeBmpRle4Row can flush without asking whether pixels
    // are pending.
    if (k == 0)
        return;
    if (k < 3) {
        out.push_back(static_cast<uint8_t>(k));
        out.push_back(static_cast<uint8_t>((pixels[0] & 0x0F) << 4 | (k == 2 ? pixels[1] & 0x0F : 0)));
        return;
    }
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(k));
    for (size_t j = 0; j < k; j += 2)
        out.push_back(static_cast<uint8_t>((pixels[j] & 0x0F) << 4 |
                                           (j + 1 < k ? pixels[j + 1] & 0x0F : 0)));
    // The padding goes by bytes, not pixels: 5 pixels fill 3 bytes and get a zero, 3 pixels fill 2
    // and get none.
    if ((((k + 1) / 2) & 1) != 0)
        out.push_back(0);
}

}  // namespace

// Keeps one pending packet, a literal or a run, and writes it when the next byte does not fit it.
// The row 5 5 5 7 8 9 gives 03 05 and then 00 03 07 08 09 00, and the answer is 8. The bytes are
// appended to out without an end-of-line marker, which Write adds.
int32_t EncodeBmpRle8Row(std::span<const uint8_t> row, std::vector<uint8_t>& out)
{
    const size_t before = out.size();
    const size_t n = row.size();
    size_t start = 0;  // first byte of the pending packet
    size_t length = 0; // its bytes; 0 when none is pending
    bool run = false;
    for (size_t j = 0; j < n; ++j) {
        const uint8_t b = row[j];
        if (length == 0) {
            start = j;
            length = 1;
            run = false;
            continue;
        }
        // A pending packet means that at least one byte came before, so j is 1 or more and this is
        // the packet's last byte.
        const uint8_t current = row[j - 1];
        if (run) {
            if (b == current) {
                // The count is stored in one byte, so a packet is written at 255 and the following
                // byte starts a new one.
                if (++length == 255) {
                    out.push_back(255);
                    out.push_back(b);
                    length = 0;
                }
            } else {
                out.push_back(static_cast<uint8_t>(length));
                out.push_back(current);
                start = j;
                length = 1;
                run = false;
            }
        } else if (b == current) {
            // The literal's last byte begins a run of two.
            if (length >= 2)
                PutRle8Literal(row.subspan(start, length - 1), out);
            // The run starts one byte back, at the byte just taken off the literal. For 1 2 2 the
            // literal 1 goes out as 01 01, and the run follows as 02 02.
            start = j - 1;
            length = 2;
            run = true;
        } else if (++length == 255) {
            PutRle8Literal(row.subspan(start, length), out);
            length = 0;
        }
    }
    if (length > 0) {
        if (run) {
            out.push_back(static_cast<uint8_t>(length));
            out.push_back(row[start]);
        } else {
            PutRle8Literal(row.subspan(start, length), out);
        }
    }
    return static_cast<int32_t>(out.size() - before);
}

// Takes one pixel per byte and uses the low nibble. At each position it looks for a repeating pair
// and otherwise lets the pixel join the literal. The pixels 1 2 1 2 1 9 give 05 12 and then 01 90,
// so the answer is 4. A run of one colour is simply a pair with equal halves.
int32_t EncodeBmpRle4Row(std::span<const uint8_t> pixels, std::vector<uint8_t>& out)
{
    const size_t before = out.size();
    const size_t n = pixels.size();
    // Pixels from `at` on that repeat the pair at..at+1 (at most 255).
    const auto pairRun = [&](size_t at) {
        // The first comparison sets the second pixel against itself, so the length is at least 2
        // whenever a second pixel exists. From the third on, odd distances are compared with the
        // second pixel and even ones with the first.
        size_t length = 1;
        while (at + length < n && length < 255 &&
               (pixels[at + length] & 0x0F) == (pixels[at + (length & 1)] & 0x0F))
            ++length;
        return length;
    };
    size_t literalStart = 0;
    size_t i = 0;
    while (i < n) {
        const size_t length = pairRun(i);
        // Four pixels or more of a repeating pair are worth a run of their own.
        if (length >= 4) {
            // The waiting literal has to go out before the run to keep the pixels in order.
            // Reading pixels[i + 1] below is in range because the run has at least four pixels.
            PutRle4Literal(pixels.subspan(literalStart, i - literalStart), out);
            out.push_back(static_cast<uint8_t>(length));
            out.push_back(static_cast<uint8_t>((pixels[i] & 0x0F) << 4 | (pixels[i + 1] & 0x0F)));
            i += length;
            literalStart = i;
            continue;
        }
        ++i;
        // 255 is the most an absolute packet can count. Those pixels fill 128 bytes, an even
        // number, so this packet needs no padding.
        if (i - literalStart == 255) {
            PutRle4Literal(pixels.subspan(literalStart, 255), out);
            literalStart = i;
        }
    }
    PutRle4Literal(pixels.subspan(literalStart, n - literalStart), out);
    return static_cast<int32_t>(out.size() - before);
}

// ---- Writer ----------------------------------------------------------------------------------

void V_BmpWriter::Init(V_Stream* output, V_Offscreen* source)
{
    // Stream and offscreen are borrowed. The sides are taken once, here, and Write works from
    // them, so the offscreen must keep its size until then.
    stream = output;
    offscreen = source;
    resolution[0] = resolution[1] = 72;
    resolution[2] = resolution[3] = 1;
    width = height = 0;
    if (offscreen != nullptr) {
        plat::Rect r;
        offscreen->GetBounds(r);
        width = r.Width();
        height = r.Height();
    }
}

void V_BmpWriter::Free()
{
    stream = nullptr;
    offscreen = nullptr;
    Destroy();
}

void V_BmpWriter::ShowMessage(const char* format) { ShowFileMessage(stream, format); }

// Writes placeholder headers, then the rows, then goes back to fill in the sizes and colours, so
// the stream must allow writing at an earlier position. After a failure the bytes already written
// stay in the stream, and the caller must treat the output as incomplete.
int32_t V_BmpWriter::Write(int32_t depth, int32_t grey, int32_t compress)
{
    if (stream == nullptr || offscreen == nullptr || offscreen->GetBitmap() == nullptr ||
        width < 1 || height < 1)
        return -1;
    // The depth is rounded up to one the format has here: 2 becomes 4, 5 becomes 8, and anything
    // above 8 becomes 24.
    bitsPerPixel = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
    greyFlag = grey != 0 && depth > 1 ? 1 : 0;
    // RLE exists only for 4 and 8 bits, so asking for compression at 1 or 24 bits gives plain
    // rows.
    compression = compress == 0 ? kBmpNoCompression
                  : bitsPerPixel == 4 ? kBmpRle4
                  : bitsPerPixel == 8 ? kBmpRle8
                                      : kBmpNoCompression;
    if (!IsReadableDepth(bitsPerPixel)) {
        ShowMessage(kBmpWriteDepthMessage);
        return -1;
    }
    auto fetch = AllocZeroed<V_BmpHeaderBlock>(sizeof(V_BmpHeaderBlock));
    if (!fetch) {
        ShowMessage(kBmpMemoryMessage);
        return -1;
    }
    fetch->header.biSize = sizeof(plat::BITMAPINFOHEADER);
    fetch->header.biWidth = width;
    fetch->header.biHeight = height;  // bottom-up: scanline 0 is the bottom row
    fetch->header.biPlanes = 1;
    fetch->header.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    fetch->header.biCompression = plat::BI_RGB;

    const int32_t colors = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
    const int64_t padded64 = PaddedRowBytes(bitsPerPixel, width);
    // The pixel data starts at 62 for 1 bit, 118 for 4, 1078 for 8 and 54 for 24. The limit below
    // is tested on the uncompressed size, because the encoded size is known only after the last
    // row.
    const int64_t offset = 14 + 40 + 4 * int64_t{colors};
    // The file's sizes are 32-bit and so are the stream's positions.
    if (padded64 * height + offset > INT32_MAX / 2) {
        ShowMessage(kBmpMemoryMessage);
        return -1;
    }
    const int32_t padded = static_cast<int32_t>(padded64);

    // Headers with the sizes left 0 and a zero colour table, filled in at the end.
    const int32_t start = stream->Position();
    uint8_t headers[14 + 40] = {};
    headers[0] = 'B';
    headers[1] = 'M';
    // Fields not set stay 0. For the number of colours used, at byte 46, that means the full table
    // of the depth.
    PutLe32(headers + 14, 40);
    PutLe32(headers + 18, static_cast<uint32_t>(width));
    PutLe32(headers + 22, static_cast<uint32_t>(height));
    PutLe16(headers + 26, 1);
    PutLe16(headers + 28, static_cast<uint32_t>(bitsPerPixel));
    PutLe32(headers + 30, static_cast<uint32_t>(compression));
    uint8_t table[4 * 256] = {};
    if (stream->ReadWrite(headers, sizeof headers) != 0 ||
        stream->ReadWrite(table, 4 * colors) != 0)
        return -1;

    std::vector<uint8_t> encoded;
    std::vector<uint8_t> pixels;
    // GetDIBits fills rows padded to 4 bytes, so the buffer has the padded size even where only
    // width pixels are used.
    auto row = AllocZeroed<uint8_t>(static_cast<size_t>(padded));
    if (!row) {
        ShowMessage(kBmpMemoryMessage);
        return -1;
    }
    try {
        if (compression != 0) {
            // Neither codec writes more than two bytes a pixel, and Write adds two for the marker,
            // so this room lasts for a whole row.
            encoded.reserve(static_cast<size_t>(2 * width + 16));
            pixels.resize(static_cast<size_t>(width));
        }
    } catch (const std::bad_alloc&) {
        ShowMessage(kBmpMemoryMessage);
        return -1;
    }

    {
        V_SectionOut out(*offscreen);
        for (int32_t y = 0; y < height; ++y) {
            // Fetches one scanline at a time, from the bottom row up, which is the order of the
            // file. At 8 bits or fewer the call also fills the colour table in fetch, and the end
            // of Write takes its colours from there.
            const int got = out.Taken() ? plat::GetDIBits(out.DC(), offscreen->GetBitmap(),
                                                          static_cast<unsigned>(y), 1, row.get(),
                                                          fetch->Info(), plat::DIB_RGB_COLORS)
                                        : 0;
            if (got != 1) {
                ShowMessage(kBmpInterrogateMessage);
                return -1;
            }
            if (compression == kBmpNoCompression) {
                if (stream->ReadWrite(row.get(), padded) != 0)
                    return -1;
                continue;
            }
            int32_t written = 0;
            try {
                encoded.clear();
                if (compression == kBmpRle8) {
                    // The span stops at width, which keeps the padding bytes of the row out of the
                    // encoded data.
                    written = EncodeBmpRle8Row(std::span<const uint8_t>(row.get(), static_cast<size_t>(width)), encoded);
                } else {
                    // GetDIBits packs two pixels to a byte, high nibble first. The RLE4 encoder
                    // wants one per byte, so they are spread out first.
                    for (int32_t x = 0; x < width; ++x)
                        pixels[static_cast<size_t>(x)] =
                            (x & 1) == 0 ? row.get()[x >> 1] >> 4 : row.get()[x >> 1] & 0x0F;
                    written = EncodeBmpRle4Row(pixels, encoded);
                }
                encoded.push_back(0);
                // The last row gets 00 01 in place of 00 00. The reader stops decoding at that
                // marker.
                encoded.push_back(y + 1 < height ? 0 : 1);  // end of line, or of the picture
            } catch (const std::bad_alloc&) {
                ShowMessage(kBmpMemoryMessage);
                return -1;
            }
            if (written <= 0) {
                ShowMessage(kBmpCompressMessage);
                return -1;
            }
            if (stream->ReadWrite(encoded.data(), static_cast<int32_t>(encoded.size())) != 0)
                return -1;
        }
    }

    const int32_t end = stream->Position();
    // For an uncompressed 8-bit picture of 5 by 3, the rows take 8 * 3 = 24 bytes, so the file
    // size is 1078 + 24 = 1102 and the image size at byte 34 is 24.
    PutLe32(headers + 2, static_cast<uint32_t>(end - start));
    PutLe32(headers + 10, static_cast<uint32_t>(offset));
    PutLe32(headers + 34, static_cast<uint32_t>(end - start - offset));
    for (int32_t i = 0; i < colors; ++i) {
        const plat::RGBQUAD q = fetch->colors[i];
        uint8_t* e = table + 4 * i;
        if (greyFlag != 0) {
            // A plain average of the three parts, so pure red (255, 0, 0) becomes 85. Only the
            // table changes: the pixel indexes are already written and stay as they are.
            const uint8_t g = static_cast<uint8_t>((q.rgbRed + q.rgbGreen + q.rgbBlue) / 3);
            e[0] = e[1] = e[2] = g;
        } else {
            e[0] = q.rgbBlue;
            e[1] = q.rgbGreen;
            e[2] = q.rgbRed;
        }
        e[3] = 0;
    }
    // The headers go back to the start and the table follows directly behind them, over the zeros
    // written earlier. The stream is then moved to the end of the picture, so that later output
    // does not land on the pixel data.
    if (stream->ReadWriteAt(headers, sizeof headers, start) != 0 ||
        stream->ReadWrite(table, 4 * colors) != 0)
        return -1;
    (void)stream->SetPosition(end);
    return 0;
}
