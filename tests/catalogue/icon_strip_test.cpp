// Icon strips on the headless screen: growth by doubling with the cells kept, shrinking
// to whole steps, released cells, cells written and read as image records, refusals, and
// texture thumbnails handed to strip 25.
#include <memory>

#include "catalogue/icon_strip.h"
#include "catalogue_test_support.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/framework/offscreen_test_support.h"

namespace catalogue_test {
namespace {

using offscreen_test::Exact;
using offscreen_test::OffscreenOwner;

const plat::Rect kIcon{0, 0, kGalleryIconSide, kGalleryIconSide};

struct StripDeleter {
    void operator()(V_IconStrip* s) const { V_IconStrip::Delete(s); }
};
using StripOwner = std::unique_ptr<V_IconStrip, StripDeleter>;

// Icon i's colour: distinct for every i a test adds.
RGB48 IconColour(int32_t i) { return Exact(static_cast<uint8_t>(10 + i * 9), static_cast<uint8_t>(200 - i * 5), 77); }

class IconStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        ASSERT_EQ(source->Create(kIcon, 8, nullptr), 0);
    }
    void TearDown() override
    {
        source.p->Dispose();
        source.p = nullptr;
        offscreen_test::StopScreen();
    }
    static StripOwner NewStrip(int32_t side = kGalleryIconSide)
    {
        StripOwner s(V_IconStrip::New(kIconStripStartCells, 8, plat::Rect{0, 0, side, side}));
        EXPECT_NE(s, nullptr);
        EXPECT_NE(s->GetOffscreen(), nullptr);
        return s;
    }
    // Adds icon i (a plain square of its colour) and answers its cell.
    plat::Rect Add(V_IconStrip& strip, int32_t i)
    {
        offscreen_test::Paint(*source.p, kGalleryIconSide, kGalleryIconSide,
                              [&](int32_t, int32_t) { return IconColour(i); });
        plat::Rect out{};
        EXPECT_EQ(strip.AddFromOffscreen(source.get(), kIcon, plat::SRCCOPY, out), 0);
        return out;
    }
    static int32_t Height(V_IconStrip& strip)
    {
        plat::Rect b;
        strip.GetOffscreen()->GetBounds(b);
        return b.Height();
    }
    static RGB48 CellColour(V_IconStrip& strip, const plat::Rect& cell)
    {
        return strip.GetOffscreen()->GetPixel(cell.left + 25, cell.top + 25);
    }
    OffscreenOwner source;
};

TEST_F(IconStripTest, TheTwentyFirstIconDoublesTheStripAndTheCellsStay)
{
    StripOwner strip = NewStrip();
    EXPECT_EQ(Height(*strip), 20 * 50);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(Add(*strip, i).top, i * 50);
    EXPECT_EQ(strip->Capacity(), 20);
    const plat::Rect last = Add(*strip, 20);
    EXPECT_EQ(last, (plat::Rect{0, 1000, 50, 1050}));
    EXPECT_EQ(strip->Capacity(), 40);
    EXPECT_EQ(Height(*strip), 2000);
    EXPECT_EQ(strip->Count(), 21);
    for (int32_t i = 0; i <= 20; ++i)
        EXPECT_EQ(CellColour(*strip, plat::Rect{0, i * 50, 50, i * 50 + 50}), IconColour(i)) << i;
    // Below the cells in use the strip is white.
    EXPECT_EQ(strip->GetOffscreen()->GetPixel(10, 1990), Exact(255, 255, 255));
}

// Reserving makes room for a known run of adds in one resize: the run then adds without
// growing, the cells already there stay, and the room below them is white.
TEST_F(IconStripTest, ReservedRoomTakesTheWholeRunWithoutGrowing)
{
    StripOwner strip = NewStrip();
    for (int32_t i = 0; i < 5; ++i)
        (void)Add(*strip, i);
    ASSERT_EQ(strip->Reserve(30), 0);
    EXPECT_EQ(strip->Capacity(), 35);
    EXPECT_EQ(Height(*strip), 35 * 50);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(CellColour(*strip, plat::Rect{0, i * 50, 50, i * 50 + 50}), IconColour(i)) << i;
    for (int32_t y : {5 * 50, 20 * 50 + 10, 35 * 50 - 1})
        EXPECT_EQ(strip->GetOffscreen()->GetPixel(10, y), Exact(255, 255, 255)) << y;
    for (int32_t i = 5; i < 35; ++i)
        (void)Add(*strip, i);
    EXPECT_EQ(strip->Capacity(), 35);
    EXPECT_EQ(CellColour(*strip, plat::Rect{0, 34 * 50, 50, 35 * 50}), IconColour(34));
    // Room already there is not made again; a negative count asks for nothing.
    StripOwner roomy = NewStrip();
    (void)Add(*roomy, 0);
    for (int32_t cells : {0, 19, -4})
        ASSERT_EQ(roomy->Reserve(cells), 0) << cells;
    EXPECT_EQ(roomy->Capacity(), kIconStripStartCells);
    EXPECT_EQ(CellColour(*roomy, plat::Rect{0, 0, 50, 50}), IconColour(0));
    // Beyond what a strip can describe the reserve fails and the cells stay usable.
    EXPECT_NE(strip->Reserve(1 << 30), 0);
    EXPECT_EQ(CellColour(*strip, plat::Rect{0, 0, 50, 50}), IconColour(0));
    V_IconStrip bare;
    EXPECT_EQ(bare.Reserve(3), kIconStripMissing);
}

TEST_F(IconStripTest, ShrinkingLeavesWholeStepsAroundTheUsedCells)
{
    const struct {
        const char* what;
        int32_t before;  // cells added, then the strip reset
        int32_t after;   // cells added after that
        int32_t capacity;
    } cases[] = {
        {"25 cells", 0, 25, 40},
        {"20 cells of a strip grown to 40", 25, 20, 20},
        {"no cell", 25, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StripOwner strip = NewStrip();
        for (int32_t i = 0; i < c.before; ++i)
            (void)Add(*strip, i);
        strip->Reset();
        for (int32_t i = 0; i < c.after; ++i)
            (void)Add(*strip, i);
        ASSERT_EQ(strip->Shrink(20), 0);
        EXPECT_EQ(strip->Capacity(), c.capacity);
        EXPECT_EQ(Height(*strip), c.capacity * 50);
        if (c.after > 0) {
            EXPECT_EQ(CellColour(*strip, plat::Rect{0, (c.after - 1) * 50, 50, c.after * 50}),
                      IconColour(c.after - 1));
        }
    }
}

// A release lowers the count but frees no room: the next icon still goes below the last
// one, and the strip grows for it rather than drawing past its bottom.
TEST_F(IconStripTest, AnIconAddedAfterAReleaseLiesInsideTheStrip)
{
    StripOwner strip = NewStrip();
    plat::Rect first{};
    for (int32_t i = 0; i < 20; ++i) {
        const plat::Rect cell = Add(*strip, i);
        if (i == 0)
            first = cell;
    }
    strip->ReleaseCell(first);
    EXPECT_EQ(strip->Count(), 19);
    const plat::Rect added = Add(*strip, 30);
    EXPECT_EQ(added.top, 1000);
    EXPECT_LE(added.bottom, Height(*strip));
    EXPECT_EQ(CellColour(*strip, added), IconColour(30));
    EXPECT_EQ(CellColour(*strip, first), IconColour(0)) << "a released cell keeps its picture";
    // The count never goes below 0.
    strip->Reset();
    strip->ReleaseCell(first);
    EXPECT_EQ(strip->Count(), 0);
}

TEST_F(IconStripTest, ACellWrittenAndReadLandsAtTheNextCell)
{
    StripOwner from = NewStrip();
    (void)Add(*from, 1);
    plat::Rect second = Add(*from, 2);
    V_Stream record(kStreamWriting);
    ASSERT_EQ(from->ReadWriteCell(record, second, nullptr, 0), 0);

    StripOwner into = NewStrip();
    (void)Add(*into, 5);
    (void)record.SetMode(kStreamReading);
    (void)record.SetPosition(0);
    plat::Rect cell{};
    ASSERT_EQ(into->ReadWriteCell(record, cell, nullptr, 0), 0);
    EXPECT_EQ(cell, (plat::Rect{0, 50, 50, 100}));
    EXPECT_EQ(into->Count(), 2);
    EXPECT_EQ(CellColour(*into, cell), IconColour(2));
    EXPECT_EQ(CellColour(*into, plat::Rect{0, 0, 50, 50}), IconColour(5));
}

// A gallery of more than twenty entries reads its twenty-first icon into a full strip: the
// strip grows and the record lands in the new cell, not above the strip's top.
TEST_F(IconStripTest, ARecordReadIntoAFullStripGrowsItAndLandsAtTheNextCell)
{
    StripOwner from = NewStrip();
    plat::Rect written = Add(*from, 7);
    V_Stream record(kStreamWriting);
    ASSERT_EQ(from->ReadWriteCell(record, written, nullptr, 0), 0);

    StripOwner into = NewStrip();
    for (int32_t i = 0; i < kIconStripStartCells; ++i)
        (void)Add(*into, i);
    (void)record.SetMode(kStreamReading);
    (void)record.SetPosition(0);
    plat::Rect cell{};
    ASSERT_EQ(into->ReadWriteCell(record, cell, nullptr, 0), 0);
    EXPECT_EQ(cell, (plat::Rect{0, 1000, 50, 1050}));
    EXPECT_EQ(into->Capacity(), 40);
    EXPECT_EQ(into->Count(), 21);
    EXPECT_EQ(CellColour(*into, cell), IconColour(7));
    for (int32_t i = 0; i < kIconStripStartCells; ++i)
        EXPECT_EQ(CellColour(*into, plat::Rect{0, i * 50, 50, i * 50 + 50}), IconColour(i)) << i;
}

TEST_F(IconStripTest, WritesOfWhatIsNotAUsedCellAreRefused)
{
    StripOwner strip = NewStrip();
    (void)Add(*strip, 0);
    (void)Add(*strip, 1);
    const struct {
        const char* what;
        plat::Rect rect;
    } cases[] = {
        {"a cell not yet used", {0, 100, 50, 150}},
        {"a short rectangle", {0, 0, 50, 49}},
        {"shifted right", {1, 0, 51, 50}},
        {"narrow", {0, 0, 40, 50}},
        {"above the first cell", {0, -50, 50, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        V_Stream out(kStreamWriting);
        plat::Rect rect = c.rect;
        EXPECT_EQ(strip->ReadWriteCell(out, rect, nullptr, 0), kIconStripNotACell);
        int32_t length = -1;
        (void)out.GetLength(&length);
        EXPECT_EQ(length, 0);
    }
    // Cells between the first and the next are fine, even across a boundary of 50.
    V_Stream out(kStreamWriting);
    plat::Rect across{0, 25, 50, 75};
    EXPECT_EQ(strip->ReadWriteCell(out, across, nullptr, 0), 0);
}

// A record whose size or depth is not the cell's would put its rows across other cells:
// it is refused before any row is read, and the strip is as it was.
TEST_F(IconStripTest, RecordsOfAnotherSizeOrDepthAreRefused)
{
    StripOwner strip = NewStrip();
    (void)Add(*strip, 3);
    const struct {
        const char* what;
        int16_t w, h, d;
    } cases[] = {
        {"narrower", 32, 50, 8},
        {"taller", 50, 60, 8},
        {"no rows", 50, 0, 8},
        {"a depth of 4", 50, 50, 4},
        {"negative", -50, 50, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        V_Stream record(kStreamWriting);
        int16_t header[4] = {c.w, c.h, c.d, 0};
        ASSERT_EQ(record.ReadWriteValues(header, kValueBig16, 4), 0);
        int32_t sizes[2] = {64 * 4, 64 * 4 * 50};
        ASSERT_EQ(record.ReadWriteValues(sizes, kValueBig32, 2), 0);
        (void)record.SetMode(kStreamReading);
        (void)record.SetPosition(0);
        plat::Rect cell{};
        EXPECT_EQ(strip->ReadWriteCell(record, cell, nullptr, 0), -1);
        EXPECT_EQ(record.Position(), 0);
        EXPECT_EQ(strip->Count(), 1);
        plat::Rect next;
        strip->GetNextCellRect(next);
        EXPECT_EQ(next.top, 50);
    }
    // A 32 x 32 thumbnail's real record is refused by a 50 x 50 strip.
    StripOwner thumbnails = NewStrip(kTextureIconSide);
    plat::Rect thumb{};
    ASSERT_EQ(thumbnails->AddScaled(source.get(), kIcon, thumb), 0);
    V_Stream record(kStreamWriting);
    ASSERT_EQ(thumbnails->ReadWriteCell(record, thumb, nullptr, 0), 0);
    (void)record.SetMode(kStreamReading);
    (void)record.SetPosition(0);
    plat::Rect cell{};
    EXPECT_EQ(strip->ReadWriteCell(record, cell, nullptr, 0), -1);
}

TEST_F(IconStripTest, AStripWithoutOffscreenRefusesEveryAdd)
{
    StripOwner strip(V_IconStrip::New(0, 8, kIcon));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetOffscreen(), nullptr);
    EXPECT_EQ(strip->Capacity(), 0);
    plat::Rect out{};
    EXPECT_EQ(strip->AddFromOffscreen(source.get(), kIcon, plat::SRCCOPY, out), kIconStripMissing);
    EXPECT_EQ(strip->AddScaled(source.get(), kIcon, out), kIconStripMissing);
    V_Stream in(kStreamReading);
    EXPECT_EQ(strip->ReadWriteCell(in, out, nullptr, 0), kIconStripMissing);
    strip->ReleaseCell(out);
    EXPECT_EQ(strip->Count(), 0);
    EXPECT_EQ(strip->Shrink(20), 0);
}

TEST_F(IconStripTest, TheStripsAreMadeOnceAndStrip25TakesTextureThumbnails)
{
    ASSERT_EQ(CreateIconStrips(), 0);
    V_IconStrip* const made[] = {gGallery2DIconStrip, gGallery2DMaskStrip, gGallery3DIconStrip, gGallery3DMaskStrip,
                                 gTextureIconStrip};
    for (V_IconStrip* s : made)
        ASSERT_NE(s, nullptr);
    EXPECT_EQ(gTextureIconStrip->Cell(), (plat::Rect{0, 0, 32, 32}));
    EXPECT_EQ(gGallery2DMaskStrip->Cell(), kIcon);
    ASSERT_EQ(CreateIconStrips(), 0);
    EXPECT_EQ(gTextureIconStrip, made[4]) << "an existing strip is kept";
    EXPECT_TRUE(TextureIconStripExists());

    ASSERT_EQ(CreateTextureLibrary(), 0);
    V_TextureImage* image = gTextureLibrary->NewImage(kImageEmbedded);
    ASSERT_NE(image, nullptr);
    offscreen_test::Paint(*source.p, 50, 50, [](int32_t, int32_t) { return Exact(200, 30, 60); });
    ASSERT_EQ(image->MakeIcon(source.get()), 0);
    EXPECT_EQ(image->iconPort, gTextureIconStrip->GetOffscreen());
    EXPECT_EQ(image->iconRect, (plat::Rect{0, 0, 32, 32}));
    EXPECT_EQ(gTextureIconStrip->Count(), 1);
    EXPECT_EQ(gTextureIconStrip->GetOffscreen()->GetPixel(16, 16), Exact(200, 30, 60));
    image->Destroy();
    DestroyTextureLibrary();

    DestroyIconStrips();
    EXPECT_FALSE(TextureIconStripExists());
    EXPECT_EQ(gTextureIconStrip, nullptr);
    EXPECT_EQ(gGallery3DIconStrip, nullptr);
}

}  // namespace
}  // namespace catalogue_test
