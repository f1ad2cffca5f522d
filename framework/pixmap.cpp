// Pixmaps: one byte of colour-cube index per pixel in a plain memory block, with the
// offscreen's pixel and stored-image operations.
#include "framework/pixmap.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "framework/app_palette.h"
#include "framework/cursor_kinds.h"
#include "framework/global_memory.h"
#include "framework/v_stream.h"

namespace {

// Lets a unique_ptr hold a block from GlobalAllocZeroed, so the row buffer in SerializePixels is
// freed on each way out, early error returns included.
struct GlobalBlockFree {
    void operator()(void* block) const { GlobalFree(block); }
};
using GlobalBlock = std::unique_ptr<uint8_t, GlobalBlockFree>;

// The low four bits are all set at i = 15, 31, 47 and so on, so a loop of fewer than 16 rounds
// leaves the cursor alone.
void BusyEvery16(int32_t i)
{
    if ((i & 15) == 15)
        SetCursorKind(kCursorBusy);
}

// Makes a failure negative: -3 stays -3, while 5 becomes -1. Call it only with a non-zero result,
// since 0 would come out as -1 too.
int32_t AsRecordError(int32_t r) { return r < 0 ? r : -1; }

// Stored rows never get this long: a pixmap row buffer is refused from here on.
constexpr int32_t kMaxStoredRowBytes = 65536;

}  // namespace

int32_t V_Pixmap::Create(const plat::Rect& rect, int32_t newDepth)
{
    uint8_t* previousBlock = pixelBlock;
    ResetForCreate(rect, newDepth);
    GlobalFree(previousBlock);
    const int32_t w = std::max(1, rect.Width());
    const int32_t h = std::max(1, rect.Height());
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 8, and a width of 8 stays 8.
    const int32_t rb = (w + 3) & ~3;
    width = rb;
    height = h;
    rowBytes = rb;
    planes = 1;
    bitsPerPixel = newDepth;

    // Cleared before the allocation, so that after a failed Create the pixel calls find no row
    // table: GetPixel answers black and SetPixel does nothing.
    bits = nullptr;
    rowTable = nullptr;
    pixelAccess = 0;
    pixelBlock = static_cast<uint8_t*>(
        GlobalAllocZeroed(static_cast<size_t>(h) * static_cast<size_t>(rb)));
    if (pixelBlock == nullptr)
        return -1;
    bits = pixelBlock;

    // The row array is kept from one Create to the next. One that fails to initialise is dropped
    // again, so a later Create starts with a new one.
    if (rowArray == nullptr) {
        rowArray = NewObject<V_TypedArray<uint8_t*>>();
        if (rowArray != nullptr && rowArray->InitItems(0, 1) != 0) {
            rowArray->Destroy();
            rowArray = nullptr;
        }
    }
    // A height of 0 or less gives an empty row table, even though the block has at least one row.
    const int32_t rows = std::max(0, bounds.Height());
    if (rowArray == nullptr || rowArray->SetCount(rows) != 0)
        return -1;
    rowTable = static_cast<uint8_t**>(rowArray->Data());
    for (int32_t i = 0; i < rows; ++i)
        rowTable[i] = pixelBlock + static_cast<ptrdiff_t>(i) * rb;
    pixelAccess = 1;
    return 0;
}

// The depth and colour list passed in are ignored: a pixmap is always rebuilt with one byte per
// pixel.
int32_t V_Pixmap::Recreate(const plat::Rect& rect, int32_t, V_ColorList*)
{
    return Create(rect, 8);
}

int32_t V_Pixmap::CreateFromPort(V_Offscreen* source)
{
    if (source == nullptr)
        return -1;
    plat::Rect b;
    source->GetBounds(b);
    const int32_t result = Create(b, 8);
    if (result != 0)
        return result;
    source->Lock();
    Lock();
    // A source that reports another layout, or has no row table, is copied pixel by pixel below.
    uint8_t** from = source->PixelLayout() == V_PixelLayout::CubeBytes ? source->GetRowTable() : nullptr;
    if (from != nullptr) {
        // Another pixmap: each byte through the table of what its colour's index is, the
        // same answer the pixel calls give (indices past the cube are black) at a byte's
        // cost.
        uint8_t same[256];
        for (int32_t i = 0; i < 256; ++i) {
            RGB48 c;
            CubeColor(c, i);
            same[i] = static_cast<uint8_t>(CubeIndex(c));
        }
        for (int32_t y = 0; y < b.Height(); ++y) {
            const uint8_t* in = from[y];
            uint8_t* out = rowTable[y];
            for (int32_t x = 0; x < b.Width(); ++x)
                out[x] = same[in[x]];
        }
    } else {
        // Here x and y count from 0, and the corner of the bounds is added for the source: with
        // left = 10, column 0 is read at 10.
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x)
                SetPixel(x, y, source->GetPixel(x + b.left, y + b.top));
    }
    Unlock();
    source->Unlock();
    return 0;
}

void V_Pixmap::Dispose()
{
    // The field is cleared after the free because Create frees whatever pixelBlock still holds.
    GlobalFree(pixelBlock);
    pixelBlock = nullptr;
    if (ownColorTable != nullptr) {
        ownColorTable->Destroy();
        ownColorTable = nullptr;
    }
    V_Offscreen::Dispose();
}

// The pixels lie in plain memory with no device context behind them, so the answer is null, though
// the bounds are still filled in.
plat::HDC V_Pixmap::AcquireDC(plat::Rect& out)
{
    out = bounds;
    return nullptr;
}

RGB48 V_Pixmap::GetPixel(int32_t x, int32_t y)
{
    RGB48 c = kColorBlack;
    if (rowTable != nullptr && x >= 0 && y >= 0 && x < bounds.Width() && y < bounds.Height())
        CubeColor(c, rowTable[y][x]);
    return c;
}

// Coordinates count from 0 whatever the corner of the bounds, and a write outside is dropped. Only
// a one-byte index is kept, so GetPixel may answer a different colour from the one set.
void V_Pixmap::SetPixel(int32_t x, int32_t y, const RGB48& color)
{
    if (rowTable != nullptr && x >= 0 && y >= 0 && x < bounds.Width() && y < bounds.Height())
        rowTable[y][x] = static_cast<uint8_t>(CubeIndex(color));
}

// The test is for the exact class: a derived class may override the pixel calls, so CreateFromPort
// must go through them and not read its rows directly.
V_PixelLayout V_Pixmap::PixelLayout()
{
    return typeid(*this) == typeid(V_Pixmap) ? V_PixelLayout::CubeBytes : V_PixelLayout::VirtualCalls;
}

// Depths above 8 have no table, which counts as success. Writing ignores the given table and
// stores the first 2^d cube colours, 16 at depth 4 and 256 at depth 8; reading is left to the base
// class.
int32_t V_Pixmap::SerializeColorTable(V_Stream& stream, V_ColorList* table, int32_t d)
{
    if (d > 8)
        return 0;
    if (stream.Mode() != kStreamWriting)
        return V_Offscreen::SerializeColorTable(stream, table, d);
    if (d < 1)
        return -1;
    const int32_t n = 1 << d;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v = CubeColorValue(i);
        const int32_t r = stream.ReadWriteValue(&v, kValueBig32);
        if (r != 0)
            return AsRecordError(r);
        BusyEvery16(i);
    }
    return 0;
}

int32_t V_Pixmap::SerializePixels(V_Stream& stream, V_ColorList* table, int32_t,
                                  int32_t storedRowBytes, int32_t, int32_t rowCount, int32_t,
                                  int32_t d)
{
    if (rowCount <= 0)
        return 0;
    // The row table has one entry per row of the bounds, so a larger row count would index past
    // it.
    if (rowTable == nullptr || rowCount > bounds.Height() || storedRowBytes < 0)
        return -1;

    if (stream.Mode() == kStreamWriting) {
        static const uint8_t kZeros[64] = {};
        Lock();
        int32_t result = 0;
        // Writing fits each row to the stored length. With 8 bytes per row and 12 stored, 8 come
        // from the pixels and 4 are zeros; with 6 stored, only the first 6 are written.
        const int32_t own = std::min(storedRowBytes, rowBytes);
        for (int32_t y = 0; y < rowCount && result == 0; ++y) {
            result = stream.ReadWrite(rowTable[y], own);
            for (int32_t rest = storedRowBytes - own; rest > 0 && result == 0;) {
                const int32_t n = std::min<int32_t>(rest, sizeof kZeros);
                result = stream.ReadWrite(const_cast<uint8_t*>(kZeros), n);
                rest -= n;
            }
            BusyEvery16(y);
        }
        Unlock();
        // The loops stop on an error instead of returning, so Unlock has run by the time the error
        // is passed on.
        return result != 0 ? AsRecordError(result) : 0;
    }

    // Reading: each stored row becomes one row of cube indices for the width of the bounds.
    const int32_t w = bounds.Width();
    // Whole bytes needed per row, rounded up: 10 pixels take 2 bytes at depth 1, 5 at depth 4 and
    // 30 at depth 24.
    const int64_t needed = (static_cast<int64_t>(w) * d + 7) / 8;
    if (d != 1 && d != 4 && d != 8 && d != 16 && d != 24 && d != 32)
        return -1;
    // Longer stored rows are accepted and their padding ignored; shorter ones would let the pixel
    // loop read past the row buffer.
    if (storedRowBytes < needed || storedRowBytes >= kMaxStoredRowBytes)
        return -1;
    uint8_t translate[256] = {};
    if (d <= 8) {
        if (table == nullptr)
            return -1;
        // Stored indices beyond the table have no colour: they map to index 0.
        const int32_t n = std::min(table->Count(), 256);
        for (int32_t i = 0; i < n; ++i)
            translate[i] = static_cast<uint8_t>(CubeIndex(table->Item(i)));
    }
    GlobalBlock row(static_cast<uint8_t*>(
        GlobalAllocZeroed(static_cast<size_t>(std::max(storedRowBytes, 1)))));
    if (!row)
        return -1;
    const uint8_t* in = row.get();
    for (int32_t y = 0; y < rowCount; ++y) {
        const int32_t r = stream.ReadWrite(row.get(), storedRowBytes);
        if (r != 0)
            return AsRecordError(r);
        uint8_t* out = rowTable[y];
        for (int32_t x = 0; x < w; ++x) {
            switch (d) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            case 1: out[x] = translate[(in[x >> 3] >> (7 - (x & 7))) & 1]; break;
            // Even pixels take the upper half of a byte and odd ones the lower: x = 5 is the low
            // half of byte 2.
            case 4: out[x] = translate[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
            case 8: out[x] = translate[in[x]]; break;
            case 16: {
                // Two bytes, low byte first, with five bits each of red, green and blue; the top
                // bit is ignored. 0x7C00 gives red 31 * 2048 = 63488 and no green or blue.
                const uint32_t v = in[2 * x] | (static_cast<uint32_t>(in[2 * x + 1]) << 8);
                const RGB48 c{static_cast<uint16_t>(((v >> 10) & 31) * 2048),
                              static_cast<uint16_t>(((v >> 5) & 31) * 2048),
                              static_cast<uint16_t>((v & 31) * 2048)};
                out[x] = static_cast<uint8_t>(CubeIndex(c));
                break;
            }
            default: {  // 24 and 32: blue, green, red (and one byte more at 32)
                const uint8_t* p = in + static_cast<ptrdiff_t>(x) * (d / 8);
                const RGB48 c{static_cast<uint16_t>(p[2] * 256), static_cast<uint16_t>(p[1] * 256),
                              static_cast<uint16_t>(p[0] * 256)};
                out[x] = static_cast<uint8_t>(CubeIndex(c));
                break;
            }
            }
        }
        BusyEvery16(y);
    }
    return 0;
}
