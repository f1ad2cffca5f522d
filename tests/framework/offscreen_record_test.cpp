// The stored image record of offscreens and pixmaps: layout, round trips at each depth,
// band transfers when memory is short, and malformed records.
#include "framework/offscreen.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/app_palette.h"
#include "framework/global_memory.h"
#include "framework/pixmap.h"
#include "framework/v_stream.h"
#include "offscreen_test_support.h"
#include "tests/allocation_probe.h"

using namespace offscreen_test;

namespace {

// The plain fixture has a deep screen, where an offscreen comes out at 32 bits. The palette
// fixture is needed for images of 1, 4 and 8 bits.
class RecordTest : public ScreenTest {};
class PaletteRecordTest : public PaletteScreenTest {};

// Leaves the stream in reading mode, so a caller that wants to write to it again has to set the
// mode first. A failed read is reported but does not stop the test; the vector is still returned.
std::vector<uint8_t> Bytes(V_Stream& s)
{
    int32_t n = 0;
    s.GetLength(&n);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    s.SetMode(kStreamReading);
    EXPECT_EQ(s.ReadWriteAt(out.data(), n, 0), 0);
    return out;
}

// Cutting the stream to nothing first keeps the tail of a longer, earlier record from surviving
// behind a shorter one. The stream ends up in reading mode at position 0, ready for ReadWrite. A
// failed ASSERT here returns from this helper only, and the calling test goes on.
void Load(V_Stream& s, const std::vector<uint8_t>& bytes)
{
    s.SetMode(kStreamWriting);
    ASSERT_EQ(s.SetLength(0), 0);
    // The truncation test passes an empty record as its first case; there is nothing to write
    // then, and data() of an empty vector may be null.
    if (!bytes.empty()) {
        ASSERT_EQ(s.ReadWriteAt(const_cast<uint8_t*>(bytes.data()),
                                static_cast<int32_t>(bytes.size()), 0),
                  0);
    }
    s.SetMode(kStreamReading);
    s.SetPosition(0);
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a plain int
// would run into the sign bit. Bytes 00 00 02 80 give 640. The caller must make sure that at + 3
// lies inside the vector.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
uint16_t Big16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

// A hand-made record: header, an optional colour map, and the rows.
std::vector<uint8_t> MakeRecord(int16_t width, int16_t rows, int16_t depth, int32_t rowBytes,
                                const std::vector<uint32_t>* cmap,
                                const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> b;
    // Keeps the low 16 bits, high byte first, so a negative width can be stored: -20 becomes FF
    // EC.
    auto put16 = [&](int32_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto put32 = [&](uint32_t v) {
        put16(static_cast<int32_t>(v >> 16));
        put16(static_cast<int32_t>(v & 0xFFFF));
    };
    put16(width);
    put16(rows);
    put16(depth);
    put16(0);
    // Row size and total are written as the caller gives them, without a check against the data,
    // which is how the tests get headers that contradict their rows.
    put32(static_cast<uint32_t>(rowBytes));
    // Unsigned arithmetic makes odd inputs wrap instead of overflowing: 0x40000000 times 2 rows
    // gives 0x80000000, and -2 rows of 128 bytes give 0xFFFFFF00.
    put32(static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(rows));
    // A null pointer leaves the chunk out altogether, while a pointer to an empty vector writes an
    // 8-byte chunk header with length 0. The reader treats the two differently, so the distinction
    // matters to the cases below.
    if (cmap != nullptr) {
        put32(kChunkColorMap);
        put32(static_cast<uint32_t>(cmap->size() * 4));
        for (uint32_t v : *cmap)
            put32(v);
    }
    put32(kChunkPixelData);
    put32(static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // Chunk data is padded to an even length. The length stored above does not count the pad byte.
    if (data.size() % 2 != 0)
        b.push_back(0);
    return b;
}

// The first `n` bytes of a record: its header and what chunks fit.
std::vector<uint8_t> Header(const std::vector<uint8_t>& record, size_t n)
{
    // Useful cuts are 16 for the bare header, 24 to keep an empty colour map as well, and 32 for a
    // map of two entries. The caller must keep n within the record's size.
    return std::vector<uint8_t>(record.begin(), record.begin() + static_cast<ptrdiff_t>(n));
}

// An offscreen that holds no image writes nothing: no record that its reader would refuse.
TEST_F(RecordTest, AnOffscreenWithoutAnImageWritesNothing)
{
    OffscreenOwner o;
    V_Stream out(kStreamWriting);
    EXPECT_NE(o->ReadWrite(out, nullptr, 0), 0);
    // Starting at -1 makes the check fail if GetLength leaves the variable untouched.
    int32_t length = -1;
    out.GetLength(&length);
    EXPECT_EQ(length, 0);
}

// Each channel has its own formula, so swapped channels, shifted rows or exchanged axes show up as
// a mismatch. For the sizes used in this file nothing wraps: at (12, 4) red is 12 * 9 + 4 = 112
// and green is 235.
auto Pattern = [](int32_t x, int32_t y) {
    return Exact(static_cast<uint8_t>(x * 9 + y), static_cast<uint8_t>(255 - y * 5),
                 static_cast<uint8_t>(x ^ y));
};

TEST_F(RecordTest, DeepImageLayoutAndRoundTrip)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 13, 5}, -1, nullptr), 0);
    Paint(*o.get(), 13, 5, Pattern);
    V_Stream s(kStreamWriting);
    ASSERT_EQ(o->ReadWrite(s, nullptr, 0x1234), 0);
    const std::vector<uint8_t> b = Bytes(s);
    // A row is stored at the section's width, not the image's: 13 pixels plus 8 spare ones round
    // up to 32, at 4 bytes each.
    const uint32_t rowBytes = 32 * 4;
    // The header takes 16 bytes, the empty colour map chunk 8, the pixel chunk's header 8 and the
    // rows 640, which makes 672.
    ASSERT_EQ(b.size(), 16u + 8u + 8u + 5u * rowBytes);
    EXPECT_EQ(Big16(b, 0), 13);
    EXPECT_EQ(Big16(b, 2), 5);
    EXPECT_EQ(Big16(b, 4), 32);
    EXPECT_EQ(Big16(b, 6), 0x1234) << "the flag word is stored as given";
    EXPECT_EQ(Big32(b, 8), rowBytes);
    EXPECT_EQ(Big32(b, 12), 5 * rowBytes);
    EXPECT_EQ(Big32(b, 16), kChunkColorMap);
    EXPECT_EQ(Big32(b, 20), 0u) << "no colour table above 8 bits";
    EXPECT_EQ(Big32(b, 24), kChunkPixelData);
    EXPECT_EQ(Big32(b, 28), 5 * rowBytes);
    // The first stored row is the top row: pixel (1, 0) in B, G, R, X order.
    const RGB48 p = Pattern(1, 0);
    // Pixel data starts at offset 32 and a pixel takes 4 bytes, so pixel (1, 0) begins at 36. The
    // shift takes the byte that was stored out of a 16-bit channel.
    EXPECT_EQ(b[32 + 4], p.blue >> 8);
    EXPECT_EQ(b[32 + 5], p.green >> 8);
    EXPECT_EQ(b[32 + 6], p.red >> 8);

    OffscreenOwner back;
    V_Stream in(kStreamReading);
    Load(in, b);
    // The receiving offscreen was not created beforehand: reading makes its image from the width,
    // rows and depth in the header.
    ASSERT_EQ(back->ReadWrite(in, nullptr, 0), 0);
    plat::Rect r;
    back->GetBounds(r);
    EXPECT_EQ(r, (plat::Rect{0, 0, 13, 5}));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(back->GetPixel(x, y), Pattern(x, y)) << x << "," << y;
}

// Passing a table moves the colours out of the record: the writer leaves the colour map chunk out,
// pixel data follows the header at offset 16, and the reader then needs a table of its own.
// Whether a table is passed matters here, not what it holds.
TEST_F(RecordTest, ACallersColourTableReplacesTheColourMap)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 6, 2}, -1, nullptr), 0);
    Paint(*o.get(), 6, 2, Pattern);
    V_ColorList* table = NewObject<V_ColorList>();
    ASSERT_EQ(table->InitItems(0, 16), 0);
    V_Stream s(kStreamWriting);
    ASSERT_EQ(o->ReadWrite(s, table, 0), 0);
    const std::vector<uint8_t> b = Bytes(s);
    EXPECT_EQ(Big32(b, 16), kChunkPixelData) << "no colour map when the caller has a table";

    OffscreenOwner withTable, without;
    V_Stream in(kStreamReading);
    Load(in, b);
    EXPECT_EQ(without->ReadWrite(in, nullptr, 0), -1);
    // Loading again puts the stream back at the start after the refused read.
    Load(in, b);
    ASSERT_EQ(withTable->ReadWrite(in, table, 0), 0);
    EXPECT_EQ(withTable->GetPixel(5, 1), Pattern(5, 1));
    table->Destroy();
}

TEST_F(RecordTest, ReadingWithAFlagReadsNothing)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 4, 4}, -1, nullptr), 0);
    V_Stream s(kStreamWriting);
    ASSERT_EQ(o->ReadWrite(s, nullptr, 0), 0);
    s.SetMode(kStreamReading);
    s.SetPosition(0);
    // The third argument has two roles. When writing it is the flag word stored at offset 6; when
    // reading, a 1 here makes the call return 1 before it takes a byte from the stream.
    EXPECT_EQ(o->ReadWrite(s, nullptr, 1), 1);
    EXPECT_EQ(s.Position(), 0);
}

TEST_F(PaletteRecordTest, PaletteImagesRoundTripWithTheirColourMap)
{
    for (int32_t depth : {1, 4, 8}) {
        SCOPED_TRACE(depth);
        OffscreenOwner o;
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 11, 6}, depth, nullptr), 0);
        // The index runs through the 216 cube colours, and the pixels where x + y divides by 3 are
        // black, so that even a 1-bit image has a pattern to compare.
        Paint(*o.get(), 11, 6, [&](int32_t x, int32_t y) {
            RGB48 c;
            CubeColor(c, (x * 37 + y * 11) % 216);
            return (x + y) % 3 == 0 ? kColorBlack : c;
        });
        V_Stream s(kStreamWriting);
        ASSERT_EQ(o->ReadWrite(s, nullptr, 0), 0);
        const std::vector<uint8_t> b = Bytes(s);
        EXPECT_EQ(Big16(b, 4), depth);
        EXPECT_EQ(Big32(b, 16), kChunkColorMap);
        // Four bytes an entry: 8 bytes at 1 bit, 64 at 4 bits and 1024 at 8 bits.
        EXPECT_EQ(Big32(b, 20), 4u << depth) << "2^depth entries";

        OffscreenOwner back;
        V_Stream in(kStreamReading);
        Load(in, b);
        ASSERT_EQ(back->ReadWrite(in, nullptr, 0), 0);
        EXPECT_EQ(back->BitsPerPixel(), depth);
        // The copy is compared with what the first offscreen holds, not with the painted colours,
        // because painting already moved those to the nearest colours of the section's table.
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 11; ++x)
                ASSERT_EQ(back->GetPixel(x, y), o->GetPixel(x, y)) << x << "," << y;
    }
}

TEST_F(RecordTest, BandsHalveWhenTheWholeRangeCannotBeHad)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 9, 7}, -1, nullptr), 0);
    Paint(*o.get(), 9, 7, Pattern);
    V_Stream whole(kStreamWriting);
    ASSERT_EQ(o->ReadWrite(whole, nullptr, 0), 0);
    const std::vector<uint8_t> expected = Bytes(whole);

    V_Stream banded(kStreamWriting);
    // Room for the whole record first, so the only allocation is the transfer buffer's:
    // 7 rows fail, a band of 3 rows follows.
    ASSERT_EQ(banded.SetLength(static_cast<int32_t>(expected.size())), 0);
    banded.SetPosition(0);
    {
        // The first allocation in this scope fails and later ones succeed. The hit check then
        // shows that the failure really took place and the transfer went on with a smaller band.
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);
        EXPECT_EQ(o->ReadWrite(banded, nullptr, 0), 0);
        EXPECT_TRUE(GlobalMemoryFaultHit());
    }
    // Band size must not show in the record: the bytes are the same as those written in one piece.
    EXPECT_EQ(Bytes(banded), expected);

    // Reading in bands gives the same pixels.
    OffscreenOwner back;
    V_Stream in(kStreamReading);
    Load(in, expected);
    ASSERT_EQ(back->Create(plat::Rect{0, 0, 9, 7}, -1, nullptr), 0);
    in.SetPosition(0);
    {
        // Recreating would allocate the row array first; read into the existing section.
        int16_t header[4];
        int32_t sizes[2];
        // The header is read by hand up to the rows, since SerializePixels expects the stream to
        // stand at the pixel data. After this, sizes[0] is the row size and sizes[1] the total.
        for (int16_t& v : header)
            ASSERT_EQ(in.ReadWriteValue(&v, kValueBig16), 0);
        for (int32_t& v : sizes)
            ASSERT_EQ(in.ReadWriteValue(&v, kValueBig32), 0);
        ASSERT_EQ(in.ReadChunkHeader(), kChunkColorMap);
        ASSERT_EQ(in.EndChunk(), 0);
        ASSERT_EQ(in.ReadChunkHeader(), kChunkPixelData);
        V_ColorList* table = NewObject<V_ColorList>();
        ASSERT_EQ(table->InitItems(0, 16), 0);
        // Armed only after the header and the table are dealt with, so that the allocation it
        // fails is one made inside SerializePixels.
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);
        // The total goes in before the row size, the reverse of their order in the header.
        EXPECT_EQ(back->SerializePixels(in, table, sizes[1], sizes[0], 0, 7, 0, 32), 0);
        EXPECT_TRUE(GlobalMemoryFaultHit());
        table->Destroy();
    }
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x)
            ASSERT_EQ(back->GetPixel(x, y), Pattern(x, y)) << x << "," << y;

    V_Stream none(kStreamWriting);
    ASSERT_EQ(none.SetLength(static_cast<int32_t>(expected.size())), 0);
    none.SetPosition(0);
    // Here allocations go on failing, so halving the band runs out at a single row and the write
    // gives up with -1.
    GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
    EXPECT_EQ(o->ReadWrite(none, nullptr, 0), -1) << "not even one row";
}

TEST_F(RecordTest, EveryTruncationIsRefusedWithoutACrash)
{
    OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 5, 3}, -1, nullptr), 0);
    Paint(*o.get(), 5, 3, Pattern);
    V_Stream s(kStreamWriting);
    ASSERT_EQ(o->ReadWrite(s, nullptr, 0), 0);
    const std::vector<uint8_t> full = Bytes(s);
    // The whole record is 16 + 8 + 8 + 3 * 128 = 416 bytes, so n runs from 0 to 415 and the intact
    // record is left out.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        OffscreenOwner back;
        V_Stream in(kStreamReading);
        Load(in, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<ptrdiff_t>(n)));
        // A cut anywhere is an error: a cut before the rows' chunk leaves a record that
        // makes no image.
        EXPECT_LT(back->ReadWrite(in, nullptr, 0), 0);
    }
}

TEST_F(RecordTest, MalformedRecords)
{
    // A 20-pixel image has a 32-pixel section, so its two rows at 32 bits take 128 bytes each.
    // This is what the sound case matches and the others depart from.
    const std::vector<uint8_t> rows(2 * 128, 0x5A);
    const std::vector<uint32_t> emptyMap;
    const std::vector<uint32_t> bigMap(300, 0x00FF8040);
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int32_t expected;
    };
    // Most cases change one value of the sound record. For example, 120 bytes a row is less than
    // the 128 the section needs, and a 1-bit row 30000 pixels wide needs 3750 bytes but has 4. The
    // oversized map is accepted because a 32-bit image does not use it.
    const Case cases[] = {
        {"sound", MakeRecord(20, 2, 32, 128, &emptyMap, rows), 0},
        {"no colour table at all", MakeRecord(20, 2, 32, 128, nullptr, rows), -1},
        {"stored rows shorter than the section's", MakeRecord(20, 2, 32, 120, &emptyMap, rows),
         -1},
        {"rows longer than the chunk holds", MakeRecord(20, 2, 32, 0x40000000, &emptyMap, rows),
         -1},
        {"negative width", MakeRecord(-20, 2, 32, 128, &emptyMap, rows), -1},
        {"negative row count", MakeRecord(20, -2, 32, 128, &emptyMap, rows), -1},
        {"a depth no image has", MakeRecord(20, 2, 7, 128, &emptyMap, rows), -1},
        // 32 bytes that would make a 4 GB image before the missing rows are noticed.
        {"rows of no bytes", MakeRecord(32767, 32767, 32, 0, &emptyMap, {}), -1},
        {"rows of fewer bytes than the width needs",
         MakeRecord(30000, 4, 1, 4, &emptyMap, std::vector<uint8_t>(16, 0)), -1},
        {"more colours than the depth holds", MakeRecord(20, 2, 32, 128, &bigMap, rows), 0},
        // The header and the colour map, and no rows: no image is made.
        {"no rows' chunk", Header(MakeRecord(20, 2, 32, 128, &emptyMap, rows), 16 + 8), -1},
        {"nothing after the header", Header(MakeRecord(20, 2, 32, 128, &emptyMap, rows), 16), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffscreenOwner o;
        V_Stream in(kStreamReading);
        Load(in, c.record);
        // The probe reports the largest single allocation made during the read. A record must be
        // turned down from its header and chunk lengths, before memory is taken for the size it
        // claims.
        const size_t largest = allocation_probe::LargestAllocation(
            [&] { EXPECT_EQ(o->ReadWrite(in, nullptr, 0), c.expected); });
        EXPECT_LT(largest, size_t{1} << 20) << "refused before the image is made";
    }
}

TEST_F(PaletteRecordTest, ColourMapLongerThanTheDepthIsCut)
{
    // 1-bit rows with a 300-entry map: only two entries can reach the section.
    std::vector<uint32_t> map(300, 0x00FF0000);
    // Index 0 is black and index 1 white; the other 298 entries stay red.
    map[0] = 0x000000;
    map[1] = 0xFFFFFF;
    // 0xA0 is 1010 0000 in bits, so the first three pixels are index 1, 0 and 1: white, black,
    // white.
    const std::vector<uint8_t> rows = {0xA0, 0, 0, 0};
    OffscreenOwner o;
    V_Stream in(kStreamReading);
    Load(in, MakeRecord(8, 1, 1, 4, &map, rows));
    ASSERT_EQ(o->ReadWrite(in, nullptr, 0), 0);
    EXPECT_EQ(o->GetPixel(0, 0), kColorWhite);
    EXPECT_EQ(o->GetPixel(1, 0), kColorBlack);
    EXPECT_EQ(o->GetPixel(2, 0), kColorWhite);
}

TEST_F(RecordTest, AStoredRowLongerThanTheSectionsIsSkippedToItsEnd)
{
    // Rows of 136 bytes for a 128-byte section row: the tail of each is skipped.
    std::vector<uint8_t> rows(2 * 136, 0);
    // Row 1 starts at offset 136, and offsets 128 to 135 are the tail of row 0. A reader that did
    // not skip the tail would take row 1 from offset 128 and find a blue of 0 there instead of
    // 0x22.
    rows[0] = 0x11;       // row 0 (top), blue of pixel 0
    rows[136] = 0x22;     // row 1
    rows[130] = 0x77;     // beyond the section's row: never read as a pixel
    OffscreenOwner o;
    V_Stream in(kStreamReading);
    const std::vector<uint32_t> emptyMap;
    Load(in, MakeRecord(20, 2, 32, 136, &emptyMap, rows));
    ASSERT_EQ(o->ReadWrite(in, nullptr, 0), 0);
    EXPECT_EQ(o->GetPixel(0, 0).blue >> 8, 0x11);
    EXPECT_EQ(o->GetPixel(0, 1).blue >> 8, 0x22);
}

// ---- Pixmaps ---------------------------------------------------------------------------------

TEST_F(RecordTest, PixmapRecordRoundTrip)
{
    V_Pixmap* p = NewObject<V_Pixmap>();
    ASSERT_EQ(p->Create(plat::Rect{0, 0, 7, 4}, 8), 0);
    // The largest value is 6 * 31 + 3 * 5 = 201, so each byte is a cube index and names a colour
    // that leads back to the same index when read.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x)
            p->GetRowTable()[y][x] = static_cast<uint8_t>((x * 31 + y * 5) % 216);
    V_Stream s(kStreamWriting);
    ASSERT_EQ(p->ReadWrite(s, nullptr, 0), 0);
    const std::vector<uint8_t> b = Bytes(s);
    EXPECT_EQ(Big16(b, 4), 8);
    EXPECT_EQ(Big32(b, 8), 8u) << "rows of the width rounded up to 4";
    EXPECT_EQ(Big32(b, 20), 256u * 4u);
    // The colour map's entries start at offset 24, after the header and the chunk's own 8 bytes,
    // so entry 215 lies at 884 and entry 216 at 888.
    EXPECT_EQ(Big32(b, 24 + 215 * 4), 0u) << "black is the last cube entry";
    EXPECT_EQ(Big32(b, 24 + 216 * 4), 0u) << "entries past the cube are zero";
    EXPECT_EQ(Big32(b, 24), 0xFFFFFFu & 0xFFFFFF) << "cube index 0 is white";

    V_Pixmap* q = NewObject<V_Pixmap>();
    V_Stream in(kStreamReading);
    Load(in, b);
    ASSERT_EQ(q->ReadWrite(in, nullptr, 0), 0);
    plat::Rect r;
    q->GetBounds(r);
    EXPECT_EQ(r, (plat::Rect{0, 0, 7, 4}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x)
            ASSERT_EQ(q->GetRowTable()[y][x], p->GetRowTable()[y][x]) << x << "," << y;
    p->Dispose();
    q->Dispose();
}

TEST_F(RecordTest, PixmapReadsEveryStoredDepth)
{
    const RGB48 red{0xFF00, 0, 0}, blue{0, 0, 0xFF00}, green{0, 0xCC00, 0};
    // Index 0 is red, 1 is blue and 2 is green.
    const std::vector<uint32_t> map = {0xFF0000, 0x0000FF, 0x00CC00};
    struct Case {
        const char* name;
        int16_t depth;
        int32_t rowBytes;
        std::vector<uint8_t> row;
        const std::vector<uint32_t>* cmap;
        RGB48 first, second;
    };
    // The rows can be decoded by hand. 0x80 is index 1 then 0; 0x21 is index 2 then 1; the byte
    // 200 lies past a three-entry table and gives white. At 16 bits the low byte comes first, so
    // 00 7C is 0x7C00, the red field, and 1F 00 the blue one. At 24 and 32 bits the order is blue,
    // green, red.
    const Case cases[] = {
        {"1 bit, leftmost pixel in the top bit", 1, 4, {0x80, 0, 0, 0}, &map, blue, red},
        {"4 bits, high nibble first", 4, 4, {0x21, 0, 0, 0}, &map, green, blue},
        {"8 bits", 8, 4, {2, 0, 0, 0}, &map, green, red},
        {"8 bits past the table", 8, 4, {200, 1, 0, 0}, &map, kColorWhite, blue},
        {"16 bits 5-5-5", 16, 4, {0x00, 0x7C, 0x1F, 0x00}, nullptr, red, blue},
        {"24 bits", 24, 8, {0xFF, 0, 0, 0, 0xCC, 0, 0, 0}, nullptr, blue, green},
        {"32 bits", 32, 8, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, nullptr, red, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Pixmap* p = NewObject<V_Pixmap>();
        V_Stream in(kStreamReading);
        const std::vector<uint32_t> none;
        // Cases without colours still get a colour map chunk, an empty one, as the deep images
        // written above have.
        Load(in, MakeRecord(2, 1, c.depth, c.rowBytes, c.cmap != nullptr ? c.cmap : &none, c.row));
        ASSERT_EQ(p->ReadWrite(in, nullptr, 0), 0);
        // Whatever depth was stored, the pixmap holds one cube index a pixel, so the check is on
        // the index and not on the stored value.
        EXPECT_EQ(p->GetRowTable()[0][0], CubeIndex(c.first));
        EXPECT_EQ(p->GetRowTable()[0][1], CubeIndex(c.second));
        p->Dispose();
    }
}

TEST_F(RecordTest, PixmapRefusesRowsTooShortAndOddDepths)
{
    const std::vector<uint32_t> map = {0, 0xFFFFFF};
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
    };
    // Each record fails on a size or a depth: 40 pixels at 8 bits do not fit in 4 bytes, 65536 is
    // one more than 16 bits can hold, and 32767 rows of 32768 bytes are claimed where the chunk
    // has one.
    const Case cases[] = {
        {"rows shorter than the width needs", MakeRecord(40, 1, 8, 4, &map, {1, 2, 3, 4})},
        {"depth 2", MakeRecord(4, 1, 2, 4, &map, {0, 0, 0, 0})},
        {"a row of 64 KB", MakeRecord(4, 1, 8, 65536, &map, std::vector<uint8_t>(65536, 0))},
        {"rows of no bytes", MakeRecord(32767, 32767, 8, 0, &map, {})},
        {"more rows than the data chunk holds",
         MakeRecord(32767, 32767, 8, 32768, &map, std::vector<uint8_t>(32768, 0))},
        {"no rows' chunk", Header(MakeRecord(4, 1, 8, 4, &map, {0, 0, 0, 0}), 16 + 8 + 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Pixmap* p = NewObject<V_Pixmap>();
        V_Stream in(kStreamReading);
        Load(in, c.record);
        const size_t largest = allocation_probe::LargestAllocation(
            [&] { EXPECT_EQ(p->ReadWrite(in, nullptr, 0), -1); });
        EXPECT_LT(largest, size_t{1} << 20) << "refused before the pixmap is made";
        p->Dispose();
    }
}

}  // namespace
