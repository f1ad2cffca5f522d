// Library entries with their icons: where a fresh 'VRIF' goes and what it patches, icons
// read into the current strips or offscreens of the item's own, the icon groups' counts
// and shared colour tables, damaged and failing writes, a seeded run of edits with icon
// writes, and every truncation and many byte flips of a small library.
#include <algorithm>
#include <random>

#include "catalogue/icon_strip.h"
#include "catalogue/library_items.h"
#include "framework/typed_field.h"
#include "library_test_support.h"
#include "plat/file_layer.h"
#include "tests/framework/offscreen_test_support.h"

namespace catalogue_test {
namespace {

using offscreen_test::Exact;
using offscreen_test::OffscreenOwner;

// One whole cell in left, top, right, bottom order. It serves as the bounds of the built pictures
// and as the cell they are taken from.
const plat::Rect kIcon{0, 0, kGalleryIconSide, kGalleryIconSide};

// Icons of offscreens the test owns, as the gallery builds them.
struct BuiltIcons {
    // Red gives the column and the seed, green gives the row (0 to 147 in steps of 3), so a pixel
    // copied from the wrong place or the wrong set differs from the expected one.
    explicit BuiltIcons(int seed)
    {
        EXPECT_EQ(colour->Create(kIcon, 8, nullptr), 0);
        offscreen_test::Paint(*colour.p, 50, 50, [&](int32_t x, int32_t y) {
            return Exact(static_cast<uint8_t>(seed * 40 + x), static_cast<uint8_t>(y * 3), 90);
        });
        const RGB48 white = Exact(255, 255, 255);
        EXPECT_EQ(mask->Create(kIcon, 1, &white), 0);
        // `icons` holds plain pointers to the two offscreens above it. A list given these icons
        // points at them too, so it must not use them after this object is gone.
        icons.colour = colour.get();
        icons.mask = mask.get();
        icons.colourCell = kIcon;
        icons.maskCell = kIcon;
        for (int i = 0; i < 3; ++i) {
            // The seed keeps the sets apart and the signs are mixed. Seed 1 gives centre 10, 11,
            // 12, position -100, -101, -102 and angles 1, 65, 129.
            icons.centre[i] = static_cast<int16_t>(seed * 10 + i);
            icons.viewPosition[i] = static_cast<int16_t>(-seed * 100 - i);
            icons.viewAngles[i] = static_cast<int16_t>(seed + 64 * i);
            icons.spare1[i] = static_cast<int16_t>(7 * i);
            icons.spare2[i] = static_cast<int16_t>(-7 * i);
        }
    }
    OffscreenOwner colour;
    OffscreenOwner mask;
    V_ItemIcons icons;
};

// Compares just the five triples. The pictures are left out because an icon read back lies in
// another offscreen or cell than the one it was written from.
void ExpectSameView(const V_ItemIcons& a, const V_ItemIcons& b)
{
    EXPECT_TRUE(std::equal(a.centre, a.centre + 3, b.centre));
    EXPECT_TRUE(std::equal(a.viewPosition, a.viewPosition + 3, b.viewPosition));
    EXPECT_TRUE(std::equal(a.viewAngles, a.viewAngles + 3, b.viewAngles));
    EXPECT_TRUE(std::equal(a.spare1, a.spare1 + 3, b.spare1));
    EXPECT_TRUE(std::equal(a.spare2, a.spare2 + 3, b.spare2));
}

// Starts a screen and a scratch folder for each test. Lists and offscreens are locals of the test
// bodies, so they are gone before TearDown stops the screen.
class LibraryItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `depth` is read here and not in the constructor, so a derived fixture can still change
        // it in its own constructor.
        offscreen_test::StartScreen(depth);
        path = dir.File("items.lib");
    }
    void TearDown() override
    {
        // The current strips are cleared before the strips are destroyed, so these globals don't
        // point at dead objects, and the screen goes last.
        gCurrentIconStrip = nullptr;
        gCurrentMaskStrip = nullptr;
        DestroyIconStrips();
        offscreen_test::StopScreen();
    }
    ScratchFolder dir;
    std::string path;
    int32_t depth = 32;
};

// The same fixture on an 8-bit screen; the constructor body runs before SetUp, which then starts
// the screen with the new depth.
class LibraryItemsPaletteTest : public LibraryItemsTest {
protected:
    LibraryItemsPaletteTest() { depth = 8; }
};

// The 'VRIF' bytes the writer makes for `icons`.
std::vector<uint8_t> IconChunkOf(const V_ItemIcons& icons, const std::string& where)
{
    // Written into a one-entry library and cut out again.
    WriteFileBytes(where, LibraryOf({Body(kLibraryKindPrism, "", 0)}));
    // No strips need to be current here: the entry read in has no icons yet, and the writer takes
    // its pictures from `icons`.
    LibraryFile file(where);
    ListHolder<V_LibraryItemList> list;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so can't be
    // used in a function that returns bytes.
    EXPECT_EQ(list->Serialize(*file.stream), 0);
    EXPECT_EQ(list->WriteIcons(*file.stream, 0, icons), 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(where);
    // 28 bytes come before the chunk: 12 of the CAT header, 12 of the FORM header and 4 of the
    // kind word. The entry has no name or version, so the new chunk starts right after the kind
    // word.
    return std::vector<uint8_t>(bytes.begin() + 12 + 12 + 4, bytes.end());
}

TEST_F(LibraryItemsTest, ANewIconChunkGoesAfterTheLastNameOrVersionOrTheKindWord)
{
    // 'PGRP' follows 'VERS' here, so the new chunk has to be put between two existing chunks and
    // not just at the end of the entry.
    std::vector<uint8_t> versionLast = Body(kLibraryKindPrism, "Named", 6);
    PutChunk(versionLast, "VERS", {1, 0, 0, 0});
    PutChunk(versionLast, "PGRP", {1, 2, 3, 4});
    // `place` adds up the kind word and the chunks that stay in front, each with an 8-byte header.
    // The three cases give 18, 4 and 44; the last is 4 + 14 for the name + 14 for the object + 12
    // for the version.
    const struct {
        const char* what;
        std::vector<uint8_t> body;
        int32_t place;  // from the kind word
    } cases[] = {
        {"a name and an object", Body(kLibraryKindPrism, "Named", 6), 4 + 8 + 6},
        {"only an object", Body(kLibraryKindGroup, "", 6), 4},
        {"a version after the name", versionLast, 4 + 8 + 6 + 8 + 6 + 8 + 4},
    };
    BuiltIcons built(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A second entry stands behind the edited one, so the test can see that later entries are
        // moved and their offsets corrected.
        const std::vector<uint8_t> other = Body(kLibraryKindFeature, "After", 2);
        WriteFileBytes(path, LibraryOf({c.body, other}));
        LibraryFile file(path);
        ListHolder<V_LibraryItemList> list;
        ASSERT_EQ(list->Serialize(*file.stream), 0);
        // Both offsets are taken before the write: the first entry must stay where it is, while
        // the second moves by the length of the new chunk.
        const int32_t offset = list->Entry(0)->GetOffset();
        const int32_t laterOffset = list->Entry(1)->GetOffset();
        ASSERT_EQ(list->WriteIcons(*file.stream, 0, built.icons), 0);

        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        EXPECT_EQ(Get32(bytes, static_cast<size_t>(offset + c.place)), FourCC("VRIF"));
        // The chunk's full length is its stored length plus the 8 bytes of tag and length, which
        // the stored value leaves out.
        const int32_t chunk = 8 + static_cast<int32_t>(Get32(bytes, static_cast<size_t>(offset + c.place + 4)));
        const int32_t size = static_cast<int32_t>(c.body.size()) + chunk;
        EXPECT_EQ(list->Entry(0)->GetSize(), size);
        // An entry's offset points at its kind word. The FORM's length lies 8 bytes before that
        // and also counts the 4-byte type word between them, hence `size + 4`.
        EXPECT_EQ(Get32(bytes, static_cast<size_t>(offset - 8)), static_cast<uint32_t>(size + 4)) << "FORM length";
        EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8) << "CAT length";
        EXPECT_EQ(list->Entry(1)->GetOffset(), laterOffset + chunk);
        // The bytes after the chunk are the entry's own, unchanged.
        EXPECT_TRUE(std::equal(c.body.begin() + c.place, c.body.end(), bytes.begin() + offset + c.place + chunk));
        // The item takes over the very pointer it was given, so `built` is declared outside the
        // loop and outlives each list.
        EXPECT_EQ(list->ItemAt(0)->Icons().colour, built.colour.get());

        ListHolder<V_LibraryItemList> fresh;
        ASSERT_EQ(fresh->Serialize(*file.stream), 0);
        EXPECT_EQ(IndexOf(*fresh), IndexOf(*list));
        ASSERT_TRUE(fresh->ItemAt(0)->HasIcons());
        EXPECT_FALSE(fresh->ItemAt(1)->HasIcons());
        ExpectSameView(fresh->ItemAt(0)->Icons(), built.icons);
        // With no current strips, a read gives the item offscreens of its own, unlike the written
        // item above, which shares the caller's.
        EXPECT_TRUE(fresh->ItemAt(0)->OwnsOffscreens());
        V_Offscreen* read = fresh->ItemAt(0)->Icons().colour;
        // Both ends of the top row, an inner point and the last corner: a wrong row length or
        // swapped axes would show in at least one of them.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{49, 0}, std::pair{17, 33}, std::pair{49, 49}})
            EXPECT_EQ(read->GetPixel(x, y), built.colour->GetPixel(x, y)) << x << "," << y;
    }
}

// A library made byte by byte (the fuzz seed): triples in file order, records with their
// own tables, records leaning on an entry's shared tables, and a group of count 3 passed over.
TEST_F(LibraryItemsTest, AHandMadeLibraryReadsWithItsIconsAndViews)
{
    LibraryFile file(std::string(YD_TEST_DATA_DIR) + "/fuzz/library_file/icons.lib");
    ListHolder<V_LibraryItemList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_STREQ(list->Entry(0)->GetName(), "Birdbath");
    EXPECT_STREQ(list->Entry(2)->GetName(), "Odd group");
    EXPECT_EQ(list->Entry(1)->GetKind(), kLibraryKindGroup);
    EXPECT_TRUE(list->ItemAt(0)->HasIcons());
    EXPECT_TRUE(list->ItemAt(1)->HasIcons());
    EXPECT_FALSE(list->ItemAt(2)->HasIcons());
    const V_ItemIcons& icons = list->ItemAt(0)->Icons();
    // The five triples all differ and some are negative, so reading them in another order or
    // without their sign would fail.
    const int16_t centre[3] = {10, 20, 30};
    const int16_t position[3] = {-400, 500, -600};
    const int16_t angles[3] = {0, 64, 128};
    const int16_t spare1[3] = {1, 2, 3};
    const int16_t spare2[3] = {-1, -2, -3};
    EXPECT_TRUE(std::equal(centre, centre + 3, icons.centre));
    EXPECT_TRUE(std::equal(position, position + 3, icons.viewPosition));
    EXPECT_TRUE(std::equal(angles, angles + 3, icons.viewAngles));
    EXPECT_TRUE(std::equal(spare1, spare1 + 3, icons.spare1));
    EXPECT_TRUE(std::equal(spare2, spare2 + 3, icons.spare2));
    // Pixel (x, y) is colour (x + y) * 7 of a table whose entry i is (i, 3i, 255 - i).
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 2}, std::pair{40, 9}}) {
        // At (40, 9) the index is 49 * 7 = 343, which wraps to 87, so the expected colour is (87,
        // 5, 168): the green, 261, wraps as well.
        const int i = ((x + y) * 7) & 255;
        EXPECT_EQ(icons.colour->GetPixel(x, y), Exact(static_cast<uint8_t>(i), static_cast<uint8_t>((i * 3) & 255),
                                                      static_cast<uint8_t>(255 - i)))
            << x << "," << y;
    }
    plat::Rect bounds;
    icons.mask->GetBounds(bounds);
    EXPECT_EQ(bounds, kIcon);
}

TEST_F(LibraryItemsTest, IconsReplacedBySameSizedOnesKeepTheLength)
{
    // The second entry is there to show a shift: if the replacement changed the chunk's length,
    // its offset in the index would change.
    WriteFileBytes(path, LibraryOf({Body(kLibraryKindPrism, "One", 4), Body(kLibraryKindPrism, "Two", 4)}));
    LibraryFile file(path);
    ListHolder<V_LibraryItemList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);
    BuiltIcons first(1);
    BuiltIcons second(2);
    ASSERT_EQ(list->WriteIcons(*file.stream, 0, first.icons), 0);
    // The index and length are taken after the first write, since that one inserts the chunk and
    // does lengthen the file. Only the second write is a pure replacement.
    const Index index = IndexOf(*list);
    const size_t length = ReadFileBytes(path).size();
    ASSERT_EQ(list->WriteIcons(*file.stream, 0, second.icons), 0);
    EXPECT_EQ(ReadFileBytes(path).size(), length);
    EXPECT_EQ(IndexOf(*list), index);
    ListHolder<V_LibraryItemList> fresh;
    ASSERT_EQ(fresh->Serialize(*file.stream), 0);
    EXPECT_EQ(IndexOf(*fresh), index);
    ExpectSameView(fresh->ItemAt(0)->Icons(), second.icons);
}

TEST_F(LibraryItemsTest, IconsReadIntoTheCurrentStripsLandAtTheirNextCells)
{
    BuiltIcons built(3);
    const std::vector<uint8_t> vrif = IconChunkOf(built.icons, dir.File("one.lib"));
    std::vector<uint8_t> body = Body(kLibraryKindPrism, "Stripped", 0);
    body.insert(body.end(), vrif.begin(), vrif.end());
    WriteFileBytes(path, LibraryOf({body, body}));

    ASSERT_EQ(CreateIconStrips(), 0);
    // Reading looks at the current strips to decide where icons go, so they must be set before
    // Serialize.
    gCurrentIconStrip = gGallery3DIconStrip;
    gCurrentMaskStrip = gGallery3DMaskStrip;
    plat::Rect drawn{};
    // One cell is taken in the colour strip only, so the two strips are out of step. Code that
    // used one index for both would put the masks in the wrong cells.
    ASSERT_EQ(gGallery3DIconStrip->AddFromOffscreen(built.colour.get(), kIcon, plat::SRCCOPY, drawn), 0);
    LibraryFile file(path);
    ListHolder<V_LibraryItemList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);
    ASSERT_EQ(list->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const V_ItemIcons& icons = list->ItemAt(i)->Icons();
        EXPECT_EQ(icons.colourStrip, gGallery3DIconStrip);
        EXPECT_EQ(icons.maskStrip, gGallery3DMaskStrip);
        EXPECT_EQ(icons.colour, gGallery3DIconStrip->GetOffscreen());
        // Entry 0 gets colour cell 50 to 100 and mask cell 0 to 50; entry 1 gets 100 to 150 and 50
        // to 100.
        EXPECT_EQ(icons.colourCell, (plat::Rect{0, 50 * (i + 1), 50, 50 * (i + 2)}));
        EXPECT_EQ(icons.maskCell, (plat::Rect{0, 50 * i, 50, 50 * (i + 1)}));
        EXPECT_EQ(icons.colour->GetPixel(icons.colourCell.left + 20, icons.colourCell.top + 10),
                  built.colour->GetPixel(20, 10));
        // The pictures belong to the strips, which other icons share, so the item must not free
        // them.
        EXPECT_FALSE(list->ItemAt(i)->OwnsOffscreens());
        ExpectSameView(icons, built.icons);
    }
    EXPECT_EQ(gGallery3DIconStrip->Count(), 3);
    // Written back from the strip cell, the icon reads as it was.
    ASSERT_EQ(list->WriteIcons(*file.stream, 1, list->ItemAt(1)->Icons()), 0);
    // With the strips switched off the fresh list reads into offscreens of its own, so the pixel
    // below is looked up without a cell offset.
    gCurrentIconStrip = nullptr;
    gCurrentMaskStrip = nullptr;
    ListHolder<V_LibraryItemList> fresh;
    ASSERT_EQ(fresh->Serialize(*file.stream), 0);
    EXPECT_EQ(fresh->ItemAt(1)->Icons().colour->GetPixel(20, 10), built.colour->GetPixel(20, 10));
}

// A library of more entries than the strips hold is read in after one resize to exactly its
// entries, not after the strips doubled (and copied their cells) as they filled.
TEST_F(LibraryItemsTest, StripsMakeRoomForEveryEntryOnce)
{
    BuiltIcons built(5);
    const std::vector<uint8_t> vrif = IconChunkOf(built.icons, dir.File("one.lib"));
    constexpr int32_t kEntries = 45;
    // The test means nothing unless the strips have to grow; this stops the build if the starting
    // size ever reaches 45 cells.
    static_assert(kEntries > kIconStripStartCells);
    std::vector<std::vector<uint8_t>> bodies;
    for (int32_t i = 0; i < kEntries; ++i) {
        std::vector<uint8_t> body = Body(kLibraryKindPrism, "Entry " + std::to_string(i), 0);
        body.insert(body.end(), vrif.begin(), vrif.end());
        bodies.push_back(body);
    }
    WriteFileBytes(path, LibraryOf(bodies));
    ASSERT_EQ(CreateIconStrips(), 0);
    ASSERT_EQ(gGallery3DIconStrip->Capacity(), kIconStripStartCells);
    gCurrentIconStrip = gGallery3DIconStrip;
    gCurrentMaskStrip = gGallery3DMaskStrip;
    LibraryFile file(path);
    ListHolder<V_LibraryItemList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);
    ASSERT_EQ(list->Count(), kEntries);
    for (V_IconStrip* strip : {gGallery3DIconStrip, gGallery3DMaskStrip}) {
        // Capacity equals the count exactly, so the number of entries with icons was known before
        // their cells were added.
        EXPECT_EQ(strip->Capacity(), kEntries);
        EXPECT_EQ(strip->Count(), kEntries);
    }
    const V_ItemIcons& last = list->ItemAt(kEntries - 1)->Icons();
    // The last of the 45 cells runs from 2200 to 2250. Its pixel is checked as well, because the
    // strip's offscreen has been resized.
    EXPECT_EQ(last.colourCell, (plat::Rect{0, 50 * (kEntries - 1), 50, 50 * kEntries}));
    EXPECT_EQ(last.colour->GetPixel(last.colourCell.left + 20, last.colourCell.top + 10), built.colour->GetPixel(20, 10));
}

// Entry-level groups: a count of 2 brings shared tables for records without their own,
// other counts are passed over; a 'VRIF' group must count 2.
TEST_F(LibraryItemsTest, IconGroupCountsAndSharedColourTables)
{
    BuiltIcons built(4);
    // A 'VRIF' whose records lean on shared tables (no 'CMAP' of their own).
    V_Stream lean(kStreamWriting);
    {
        // The pictures need a colour table to be written against, but it is not put into the chunk
        // itself. That is what makes these records depend on tables from elsewhere.
        V_ColorList* table = NewObject<V_ColorList>();
        ASSERT_EQ(table->InitItems(0, 4), 0);
        ASSERT_EQ(lean.BeginChunk(FourCC("VRIF")), 0);
        // The values only fill the space. Five triples of three shorts make 30 bytes between the
        // 'VRIF' header and the 'CGRP' chunk.
        int16_t triple[3] = {1, 2, 3};
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(SerializeTypedField(lean, triple, i == 2 ? kFieldShorts2 : kFieldShorts), 0);
        ASSERT_EQ(lean.BeginChunk(FourCC("CGRP")), 0);
        int32_t two = 2;
        ASSERT_EQ(lean.ReadWriteValue(&two, kValueBig32), 0);
        // The colour picture comes first and the mask second.
        for (V_Offscreen* o : {built.colour.get(), built.mask.get()}) {
            ASSERT_EQ(lean.BeginChunk(FourCC("BMAP")), 0);
            ASSERT_EQ(o->ReadWrite(lean, table, 0), 0);
            ASSERT_EQ(lean.EndChunk(), 0);
        }
        // Chunks close from the inside out: this ends the 'CGRP', the next call the 'VRIF' around
        // it.
        ASSERT_EQ(lean.EndChunk(), 0);
        ASSERT_EQ(lean.EndChunk(), 0);
        table->Destroy();
    }
    // The position after the last write is the length of the chunk, so it is taken before the
    // stream is switched to reading.
    std::vector<uint8_t> leanBytes(static_cast<size_t>(lean.Position()));
    (void)lean.SetMode(kStreamReading);
    ASSERT_EQ(lean.ReadWriteAt(leanBytes.data(), static_cast<int32_t>(leanBytes.size()), 0), 0);
    // `count` is written as given, whatever the number of maps, so a group can claim two tables
    // and hold one.
    auto group = [](int32_t count, std::vector<std::vector<uint8_t>> maps) {
        std::vector<uint8_t> data;
        Put32(data, static_cast<uint32_t>(count));
        for (const auto& m : maps)
            PutChunk(data, "CMAP", m);
        std::vector<uint8_t> chunk;
        PutChunk(chunk, "CGRP", data);
        return chunk;
    };
    // Table entries take 4 bytes each, so this is a table of two.
    const std::vector<uint8_t> map8{0, 0xFF, 0x80, 0, 0, 1, 2, 3};
    // `before` goes in front of the icons, so shared tables have been met by the time the records
    // need them.
    auto entry = [&](const std::vector<uint8_t>& before, const std::vector<uint8_t>& icons) {
        std::vector<uint8_t> b = Body(kLibraryKindPrism, "E", 0);
        b.insert(b.end(), before.begin(), before.end());
        b.insert(b.end(), icons.begin(), icons.end());
        return b;
    };
    const std::vector<uint8_t> own = IconChunkOf(built.icons, dir.File("own.lib"));
    // A copy in which only one byte changes: index 49 is the last byte of the big-endian count, so
    // 2 becomes 3.
    std::vector<uint8_t> countThree = own;
    // The 'VRIF' group's count follows the five triples and the group's header.
    countThree[8 + 30 + 8 + 3] = 3;
    // The bad tables stand beside icons that carry their own, and still fail: a group of count 2
    // is checked even when nothing needs it. `icons` matters only where `reads` is true.
    const struct {
        const char* what;
        std::vector<uint8_t> body;
        bool reads;
        bool icons;
    } cases[] = {
        {"a group of count 3 at entry level is passed over", entry(group(3, {map8}), own), true, true},
        {"shared tables serve records without their own", entry(group(2, {map8, map8}), leanBytes), true, true},
        {"records without tables and none shared", entry({}, leanBytes), false, false},
        {"a shared group of count 3 shares nothing", entry(group(3, {map8, map8}), leanBytes), false, false},
        {"a 'VRIF' group of count 3", entry({}, countThree), false, false},
        {"a second 'CMAP' missing", entry(group(2, {map8}), leanBytes), false, false},
        {"a 'CMAP' not of whole entries", entry(group(2, {map8, {0, 1, 2}}), own), false, false},
        {"a 'CMAP' of 257 entries", entry(group(2, {map8, std::vector<uint8_t>(257 * 4, 9)}), own), false, false},
        {"a 'CMAP' of 256 entries", entry(group(2, {map8, std::vector<uint8_t>(256 * 4, 9)}), own), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A good entry comes first, so a failure in the second shows that entries read before it
        // stay in the list: the count is then 1, not 0.
        WriteFileBytes(path, LibraryOf({Body(kLibraryKindGroup, "First", 2), c.body}));
        LibraryFile file(path);
        ListHolder<V_LibraryItemList> list;
        const int32_t r = list->Serialize(*file.stream);
        EXPECT_EQ(r == 0, c.reads) << r;
        ASSERT_EQ(list->Count(), c.reads ? 2 : 1);
        if (c.reads) {
            EXPECT_EQ(list->ItemAt(1)->HasIcons(), c.icons);
        }
    }
}

TEST_F(LibraryItemsTest, IconsOfOwnOffscreensAreAtMost256PixelsASide)
{
    // The limit and one past it. IconChunkOf expects both sizes to be written, so the limit tested
    // here is the reader's.
    for (const int16_t side : {256, 257}) {
        SCOPED_TRACE(side);
        OffscreenOwner big;
        ASSERT_EQ(big->Create(plat::Rect{0, 0, side, 8}, 8, nullptr), 0);
        V_ItemIcons icons;
        // One offscreen serves as picture and mask, since only its width matters here.
        icons.colour = big.get();
        icons.mask = big.get();
        std::vector<uint8_t> body = Body(kLibraryKindPrism, "", 0);
        const std::vector<uint8_t> vrif = IconChunkOf(icons, dir.File("big.lib"));
        body.insert(body.end(), vrif.begin(), vrif.end());
        WriteFileBytes(path, LibraryOf({body}));
        LibraryFile file(path);
        ListHolder<V_LibraryItemList> list;
        EXPECT_EQ(list->Serialize(*file.stream) == 0, side == 256);
    }
}

// Damage and failures: the library stays byte for byte; the item learns the icons.
TEST_F(LibraryItemsTest, IconWritesThatCannotBeMadeLeaveTheLibrary)
{
    BuiltIcons built(5);
    // One extra byte at the end makes the file longer than its CAT length says. Reading accepts
    // that, as the list loads below, but an edit is refused.
    std::vector<uint8_t> damaged = LibraryOf({Body(kLibraryKindPrism, "One", 4)});
    damaged.push_back(0);
    WriteFileBytes(path, damaged);
    {
        LibraryFile file(path);
        ListHolder<V_LibraryItemList> list;
        ASSERT_EQ(list->Serialize(*file.stream), 0);
        EXPECT_EQ(list->WriteIcons(*file.stream, 0, built.icons), kLibraryEditRefused);
        EXPECT_EQ(ReadFileBytes(path), damaged);
        EXPECT_EQ(list->ItemAt(0)->Icons().colour, built.colour.get());
        // The list has a single entry, so index 1 is the first one out of range.
        EXPECT_EQ(list->WriteIcons(*file.stream, 1, built.icons), kArrayOutOfRange);
        // Icons without pictures build no chunk: the file is not touched either.
        damaged.pop_back();
        // The file is rewritten without the extra byte under the open list. The entries lie where
        // they were, so the list's index still fits.
        WriteFileBytes(path, damaged);
        EXPECT_NE(list->WriteIcons(*file.stream, 0, V_ItemIcons{}), 0);
        EXPECT_EQ(ReadFileBytes(path), damaged);
    }

    const std::vector<uint8_t> before =
        LibraryOf({Body(kLibraryKindPrism, "One", 4), Body(kLibraryKindGroup, "Two", 6), Body(kLibraryKindFeature, "", 2)});
    BuiltIcons other(6);
    // The first and last entries get icons and the middle one none, so one batch has to move
    // entries by different amounts.
    const V_LibraryItemList::IconWrite batch[] = {{0, &built.icons}, {2, &other.icons}};
    bool hit = true;
    // Round n makes the nth file operation fail, once. The loop ends at the first n that is never
    // reached, when each operation of the batch has had its turn; 200 only keeps it from running
    // on for ever.
    for (int64_t n = 1; hit && n < 200; ++n) {
        SCOPED_TRACE(n);
        // File and list are built anew in each round, because an earlier round may have written
        // the icons.
        WriteFileBytes(path, before);
        LibraryFile file(path);
        ListHolder<V_LibraryItemList> list;
        ASSERT_EQ(list->Serialize(*file.stream), 0);
        const Index old = IndexOf(*list);
        int32_t r = 0;
        {
            // The fault lasts only for this block, so the checks afterwards read the file
            // undisturbed. Whether it was hit is asked before the scope ends.
            plat::FileFaultScope fault(n, plat::FileFault::Once);
            r = list->WriteIconsBatch(*file.stream, batch);
            hit = plat::FileFaultHit();
        }
        // All or nothing: an error leaves both file and index as they were, and a success, even
        // with a fault hit on the way, leaves a complete library.
        if (r < 0) {
            EXPECT_EQ(ReadFileBytes(path), before);
            EXPECT_EQ(IndexOf(*list), old);
        } else {
            EXPECT_EQ(IndexOf(*list), FreshIndex<V_LibraryItemList>(path));
            EXPECT_EQ(Get32(ReadFileBytes(path), 4), ReadFileBytes(path).size() - 8);
        }
    }
    // Shows that the loop stopped because no operation was left to fail, and not at its cap.
    EXPECT_FALSE(hit);
}

// Random pastes, deletions and icon writes: after each, a fresh read of the file gives the
// list's index, and the entries with icons are those that were given them.
TEST_F(LibraryItemsTest, ASeededRunOfEditsAndIconWritesKeepsTheListInStep)
{
    WriteFileBytes(path, LibraryOf({}));
    LibraryFile file(path);
    ListHolder<V_LibraryItemList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);
    BuiltIcons built[] = {BuiltIcons(1), BuiltIcons(2)};
    // The fixed seed gives the same numbers on each run, so a failing step can be repeated.
    std::mt19937 random(53);
    for (int step = 0; step < 50; ++step) {
        SCOPED_TRACE(step);
        const int32_t count = list->Count();
        const uint32_t choice = random() % 4;
        // An empty list always falls through to the insertion, which also avoids a remainder by
        // zero. Otherwise about half the steps insert, so the list tends to grow.
        if (count > 0 && choice == 0) {
            ASSERT_EQ(list->DeleteEntry(*file.stream, static_cast<int32_t>(random() % count)), 0);
        } else if (count > 0 && choice == 1) {
            ASSERT_EQ(list->WriteIcons(*file.stream, static_cast<int32_t>(random() % count), built[random() % 2].icons), 0);
        } else {
            const std::string name = random() % 3 == 0 ? "" : "Item " + std::to_string(step);
            V_Stream clip(kStreamWriting);
            FillClip(clip, Body(kLibraryKindGroup, name, random() % 30));
            // The remainder is by `count + 1`, so the index may equal the count, which appends.
            ASSERT_EQ(list->InsertEntry(*file.stream, static_cast<int32_t>(random() % (count + 1)), clip), 0);
        }
        // A new list is read at every step, so a mismatch is reported at the edit that caused it
        // and not at the end of the run.
        ListHolder<V_LibraryItemList> fresh;
        ASSERT_EQ(fresh->Serialize(*file.stream), 0);
        ASSERT_EQ(IndexOf(*fresh), IndexOf(*list));
        for (int32_t i = 0; i < list->Count(); ++i)
            ASSERT_EQ(fresh->ItemAt(i)->HasIcons(), list->ItemAt(i)->HasIcons()) << i;
    }
}

// Every truncation and byte flips of the headers, lengths, counts and sizes of a small
// library: an error or fewer entries, never a crash or leak. A palette screen keeps the
// records small (8- and 1-bit rows).
TEST_F(LibraryItemsPaletteTest, TruncatedOrFlippedLibrariesGiveAnErrorOrFewerEntries)
{
    BuiltIcons built(7);
    std::vector<uint8_t> body = Body(kLibraryKindPrism, "Flipped", 4);
    PutChunk(body, "VERS", {1, 0, 0, 0});
    const std::vector<uint8_t> vrif = IconChunkOf(built.icons, dir.File("icons.lib"));
    std::vector<uint8_t> shared;
    {
        std::vector<uint8_t> data;
        Put32(data, 2);
        PutChunk(data, "CMAP", {0, 1, 2, 3});
        // The tables have one and two entries, so the bytes flipped below include tables of
        // different lengths.
        PutChunk(data, "CMAP", {0, 4, 5, 6, 0, 7, 8, 9});
        PutChunk(shared, "CGRP", data);
    }
    body.insert(body.end(), shared.begin(), shared.end());
    body.insert(body.end(), vrif.begin(), vrif.end());
    const std::vector<uint8_t> good = LibraryOf({Body(kLibraryKindGroup, "Plain", 3), body});
    // The loops below read the library once per cut and three times per flipped byte, so its size
    // decides how long the test runs.
    ASSERT_LT(good.size(), 8000u);
    auto read = [&](const std::vector<uint8_t>& bytes, bool strips) {
        if (strips) {
            // Each read adds cells, so without a reset the strips would keep growing over
            // thousands of reads.
            gGallery2DIconStrip->Reset();
            gGallery2DMaskStrip->Reset();
        }
        gCurrentIconStrip = strips ? gGallery2DIconStrip : nullptr;
        gCurrentMaskStrip = strips ? gGallery2DMaskStrip : nullptr;
        V_Stream stream(kStreamWriting);
        // ReadWrite serves both directions and takes a pointer to writable bytes; in writing mode
        // it copies out of them, hence the cast.
        EXPECT_EQ(stream.ReadWrite(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())), 0);
        (void)stream.SetMode(kStreamReading);
        ListHolder<V_LibraryItemList> list;
        const int32_t r = list->Serialize(stream);
        gCurrentIconStrip = gCurrentMaskStrip = nullptr;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const V_LibraryEntry* e = list->Entry(i);
            // No entry can start before byte 24, behind the 12-byte CAT and FORM headers. This is
            // checked after errors too, for the entries that were kept.
            EXPECT_GE(e->GetOffset(), 24);
            // The sum is made in 64 bits, since a damaged offset and size could overflow 32.
            EXPECT_LE(static_cast<int64_t>(e->GetOffset()) + e->GetSize(), static_cast<int64_t>(bytes.size()));
        }
        return std::pair{r, list->Count()};
    };
    ASSERT_EQ(CreateIconStrips(), 0);
    // The undamaged library must read completely both ways first, or the errors below would prove
    // nothing.
    ASSERT_EQ(read(good, false), (std::pair{0, 2}));
    ASSERT_EQ(read(good, true), (std::pair{0, 2}));
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
        const auto [r, n] = read(shorter, cut % 2 == 0);
        // The parity of `cut` alternates between strips and own offscreens. A cut must lose
        // something: either an error is returned or the second entry is missing.
        EXPECT_TRUE(r != 0 || n < 2) << r << " " << n;
    }
    // Flips of every byte outside the pixel rows.
    std::vector<bool> rows(good.size(), false);
    for (size_t at = 0; at + 8 <= good.size(); ++at) {
        if (Get32(good, at) == FourCC("DATA")) {
            const size_t n = Get32(good, at + 4);
            // Marks the chunk's data from its fifth byte on, so the header and the first four
            // bytes are still flipped. The end is held to the size of the file.
            for (size_t i = at + 8 + 4; i < std::min(good.size(), at + 8 + n); ++i)
                rows[i] = true;
        }
    }
    for (size_t at = 0; at < good.size(); ++at) {
        if (rows[at])
            continue;
        // The lowest bit, the top bit and all bits: a small change, a change of sign or a huge
        // length, and a quite different value.
        for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(testing::Message() << at << " ^ " << int(flip));
            std::vector<uint8_t> bad = good;
            bad[at] ^= flip;
            // Each byte is tried both ways, as 0x80 is even and the other two are odd. At byte 10
            // the sums are 11, 138 and 265, so only 0x80 reads into the strips.
            const auto [r, n] = read(bad, (at + flip) % 2 == 0);
            // The result itself is not checked, because some flips, such as one in a name, still
            // leave a readable library.
            EXPECT_LE(n, 2);
            (void)r;
        }
    }
}

}  // namespace
}  // namespace catalogue_test
