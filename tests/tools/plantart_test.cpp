// The catalogue's plant pictures: every plant's five pictures go through the BMP writer and
// come back through the program's BMP reader unchanged; each season follows the drawing
// rules (ground left white, the plant on the bottom row, bare or cut down in winter,
// flowers in their seasons); sizes follow height to spread; the bytes never change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "framework/app_palette.h"
#include "framework/bmp_codec.h"
#include "framework/offscreen.h"
#include "framework/v_stream.h"
#include "tests/framework/offscreen_test_support.h"
#include "tools/content/plantart.h"

namespace {

// The count check guards the tests that loop over this list: an empty one would pass their loops
// without a single picture being drawn.
std::vector<PlantFacts> ShippedPlants()
{
    std::vector<PlantFacts> plants;
    EXPECT_EQ(ReadPlantFactsFile(std::string(YD_SOURCE_DIR) + "/tools/content/plants.tsv", plants), "");
    EXPECT_GE(plants.size(), 150u);
    return plants;
}

// A plant made up for a case.
PlantFacts Made(PlantKind kind, const char* habit, double height, double spread, const char* foliage,
                std::vector<int> months = {}, std::vector<std::string> colours = {}, const char* autumn = "")
{
    // The fields not set here, such as the zones, light and growth rate, keep the struct's
    // defaults. The botanical name is the same for each made plant, so differences between their
    // pictures come from the facts passed in and not from the name.
    PlantFacts p;
    p.commonName = "Test Plant";
    p.botanicalName = "Testus plantus";
    p.kind = kind;
    p.habit = habit;
    p.height = height;
    p.spread = spread;
    p.foliage = foliage;
    p.bloomMonths = std::move(months);
    p.bloomColours = std::move(colours);
    p.leafColour = "green";
    p.autumnColour = autumn;
    return p;
}

// Reads four bytes, lowest first, so 01 00 00 00 gives 1. The caller makes sure that at + 3 is
// inside the file. The casts come before the shifts because a byte of 128 or more shifted by 24
// would not fit a signed int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

// The defaults stand for a file that could not be read: size 0 and compression -1 match no real
// picture, so the caller's comparisons fail without a separate error value.
struct Decoded {
    int32_t width = 0;
    int32_t height = 0;
    int32_t compression = -1;
    std::vector<uint8_t> indices;  // top row first
};

// A BMP file through the program's reader. On a 32-bit screen the offscreen holds the
// colours themselves, which turn back into cube indices exactly.
Decoded Decode(const std::vector<uint8_t>& file)
{
    Decoded out;
    // The stream is filled first, then set back to its start and switched to reading. Without the
    // step back the reader would begin after the last byte.
    V_Stream in(kStreamWriting);
    if (file.empty() || in.ReadWrite(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size())) != 0)
        return out;
    (void)in.SetPosition(0);
    (void)in.SetMode(kStreamReading);
    V_BmpReader* reader = NewObject<V_BmpReader>();
    reader->Init(&in);
    // The picture is used after the reader is freed and gets its own Dispose at the end. The
    // compression, in contrast, has to be asked for before Free.
    V_Offscreen* picture = reader->Read() == 0 ? reader->GetOffscreen() : nullptr;
    out.compression = reader->Compression();
    reader->Free();
    if (picture == nullptr)
        return out;
    plat::Rect bounds;
    picture->GetBounds(bounds);
    out.width = bounds.Width();
    out.height = bounds.Height();
    // The loop below steps four bytes a pixel, so a 32-bit screen must be running when this is
    // called.
    EXPECT_EQ(picture->BitsPerPixel(), 32);
    uint8_t** rows = picture->GetRowTable();
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const uint8_t* px = rows[y] + 4 * x;
            // The bytes lie blue, green, red. Multiplying by 257 repeats a byte in both halves of
            // the 16-bit channel: 0x33 becomes 0x3333 and 0xFF becomes 0xFFFF.
            const RGB48 c{static_cast<uint16_t>(px[2] * 257), static_cast<uint16_t>(px[1] * 257),
                          static_cast<uint16_t>(px[0] * 257)};
            out.indices.push_back(static_cast<uint8_t>(CubeIndex(c)));
        }
    picture->Dispose();
    return out;
}

// Green has to be strictly the largest channel. White and greys have equal channels and yellow
// ties with red, so neither the ground nor yellow autumn leaves count.
bool IsLeafGreen(uint8_t index)
{
    RGB48 c;
    CubeColor(c, index);
    return c.green > c.red && c.green > c.blue;
}

bool Holds(const PlantPicture& p, uint8_t index)
{
    return std::find(p.pixels.begin(), p.pixels.end(), index) != p.pixels.end();
}

// The pictures of a set of plants, written on the 8-bit screen the writer needs.
std::vector<std::array<std::vector<uint8_t>, kPlantPictureKinds>> Encode(const std::vector<PlantFacts>& plants)
{
    std::vector<std::array<std::vector<uint8_t>, kPlantPictureKinds>> files(plants.size());
    // The screen is started and stopped inside this function, so the caller must not have one
    // running and can start a 32-bit one for decoding afterwards.
    offscreen_test::StartScreen(8);
    for (size_t i = 0; i < plants.size(); ++i) {
        std::vector<uint8_t> pictures[kPlantPictureKinds];
        // EXPECT lets the loop run on to StopScreen after a failed plant, whose files may then be
        // empty.
        EXPECT_EQ(MakePlantPictures(plants[i], pictures), "") << plants[i].botanicalName;
        for (int32_t k = 0; k < kPlantPictureKinds; ++k)
            files[i][static_cast<size_t>(k)] = std::move(pictures[k]);
    }
    offscreen_test::StopScreen();
    return files;
}

}  // namespace

TEST(PlantPictures, EveryPlantsFivePicturesReadBackAsDrawn)
{
    const std::vector<PlantFacts> plants = ShippedPlants();
    // All plants are encoded before the 32-bit screen starts, since writing and reading back need
    // different screens.
    const auto files = Encode(plants);
    offscreen_test::StartScreen(32);
    BuildColorCube();
    for (size_t i = 0; i < plants.size(); ++i) {
        const PlantFacts& p = plants[i];
        SCOPED_TRACE(p.botanicalName);
        for (int32_t k = 0; k < kPlantPictureKinds; ++k) {
            SCOPED_TRACE("picture " + std::to_string(k));
            const std::vector<uint8_t>& file = files[i][static_cast<size_t>(k)];
            // 54 bytes of headers and 256 colour entries of 4 bytes each. The fixed offsets read
            // below all lie within this size, so the check has to come first.
            ASSERT_GE(file.size(), 54u + 1024u);
            // 8 bits, RLE8, the cube as the colour table: index i is cube colour i.
            EXPECT_EQ(file[28], 8);
            EXPECT_EQ(Le32(file, 30), static_cast<uint32_t>(kBmpRle8));
            for (int32_t c = 0; c < 216; ++c) {
                RGB48 colour;
                CubeColor(colour, c);
                // An entry is blue, green, red and a fourth byte that is not compared. Colour 1
                // starts at 54 + 4 = 58.
                const uint8_t* e = &file[54 + 4 * static_cast<size_t>(c)];
                ASSERT_EQ(e[0], colour.blue >> 8);
                ASSERT_EQ(e[1], colour.green >> 8);
                ASSERT_EQ(e[2], colour.red >> 8);
            }
            EXPECT_EQ(file[54], 255);  // index 0: white
            // The expected picture is drawn anew with the settings the file should have been made
            // with. Subtracting kPlantSpring turns a picture number into a season, so the four
            // season pictures must be numbered in PlantSeason's order.
            const PlantPicture drawn = k == kPlantThumbnail
                                           ? DrawPlantPicture(p, ShowiestSeason(p), kThumbnailSide)
                                           : DrawPlantPicture(p, static_cast<PlantSeason>(k - kPlantSpring),
                                                              PlantPictureSide(p));
            const Decoded read = Decode(file);
            EXPECT_EQ(read.compression, kBmpRle8);
            ASSERT_EQ(read.width, drawn.width);
            ASSERT_EQ(read.height, drawn.height);
            // Compared as a plain truth value, which keeps a failure from printing two whole lists
            // of pixels.
            ASSERT_TRUE(read.indices == drawn.pixels);
        }
    }
    offscreen_test::StopScreen();
}

TEST(PlantPictures, EverySeasonFollowsTheDrawingRules)
{
    BuildColorCube();
    for (const PlantFacts& p : ShippedPlants()) {
        SCOPED_TRACE(p.botanicalName);
        const std::vector<uint8_t> leaves = LeafColourIndices(p);
        // The loop goes one past the last season; that extra round is the thumbnail, drawn in the
        // plant's showiest season at its smaller side.
        for (int32_t s = 0; s <= kPlantSeasons; ++s) {
            const bool thumbnail = s == kPlantSeasons;
            const PlantSeason season = thumbnail ? ShowiestSeason(p) : static_cast<PlantSeason>(s);
            SCOPED_TRACE(thumbnail ? "thumbnail" : "season " + std::to_string(s));
            const int32_t side = thumbnail ? kThumbnailSide : PlantPictureSide(p);
            const PlantPicture picture = DrawPlantPicture(p, season, side);
            const int32_t w = picture.width;
            const int32_t h = picture.height;
            ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(w) * static_cast<size_t>(h));
            EXPECT_EQ(std::max(w, h), side);
            // A power of two shares no bit with the number below it: 128 & 127 is 0, while 96 & 95
            // is 64.
            EXPECT_TRUE((w & (w - 1)) == 0 && (h & (h - 1)) == 0) << w << " x " << h;
            EXPECT_TRUE(w == h || w == 2 * h || h == 2 * w) << w << " x " << h;

            // Ground white and left as it is; every plant pixel a cube colour with a
            // channel below the ground's.
            int64_t plant = 0;
            // Rows count from the top, so the smallest row number is the highest plant pixel.
            // Starting at h, one below the last row, means none was found yet.
            int32_t highest = h;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t i = picture.At(x, y);
                    ASSERT_LT(i, 216);
                    if (i == 0)
                        continue;
                    RGB48 c;
                    CubeColor(c, i);
                    // A plant colour with all channels near 255 would be hard to tell from the
                    // white ground.
                    ASSERT_LT(std::min({c.red, c.green, c.blue}) >> 8, 230);
                    ++plant;
                    highest = std::min(highest, y);
                }
            // Multiplying by 50 checks 2 % without fractions: a picture of 128 by 128 has 16384
            // pixels and needs at least 328 of the plant.
            EXPECT_GE(plant * 50, int64_t{w} * h) << "less than 2 % covered";
            EXPECT_LT(plant, int64_t{w} * h) << "no ground left";
            bool onGround = false;
            for (int32_t x = 0; x < w; ++x)
                onGround = onGround || picture.At(x, h - 1) != 0;
            EXPECT_TRUE(onGround);
            // The plant spans the width: leaves, a mat or a stub reach both sides (bare
            // branches need not).
            const bool bare = season == PlantSeason::kWinter && p.foliage == "deciduous";
            if (!bare) {
                bool left = false;
                bool right = false;
                for (int32_t y = 0; y < h; ++y) {
                    left = left || picture.At(0, y) != 0;
                    right = right || picture.At(w - 1, y) != 0;
                }
                EXPECT_TRUE(left && right) << "left " << left << " right " << right;
            }

            const bool woody = p.kind == PlantKind::kTree || p.kind == PlantKind::kConifer ||
                               p.kind == PlantKind::kShrub || p.kind == PlantKind::kClimber;
            const bool soft = p.foliage == "herbaceous" || p.foliage == "annual";
            const bool blooms = BloomsIn(p, season);
            if (season == PlantSeason::kWinter && p.foliage == "deciduous") {
                // Two checks, because leaves are not green on each plant: the first rules out any
                // green, the loop after it the plant's own leaf colours, whatever they are.
                EXPECT_TRUE(std::none_of(picture.pixels.begin(), picture.pixels.end(), IsLeafGreen));
                for (uint8_t leaf : leaves)
                    EXPECT_FALSE(Holds(picture, leaf)) << int{leaf};
            }
            // A soft plant that flowers in winter is left out, as its flowers may stand above the
            // cut-down height.
            if (season == PlantSeason::kWinter && soft && !blooms) {
                // Cut down: low and brown.
                EXPECT_GE(highest, h * 3 / 4);
                EXPECT_TRUE(std::none_of(picture.pixels.begin(), picture.pixels.end(), IsLeafGreen));
            }
            if (season == PlantSeason::kWinter && p.foliage == "evergreen") {
                // One of the leaf colours is enough here, whereas a plant in bloom must show each
                // of its bloom colours.
                EXPECT_TRUE(std::any_of(leaves.begin(), leaves.end(), [&](uint8_t i) { return Holds(picture, i); }));
            }
            if (season == PlantSeason::kFall && woody && p.foliage == "deciduous") {
                for (uint8_t leaf : leaves)
                    EXPECT_FALSE(Holds(picture, leaf)) << "summer leaves in fall: " << int{leaf};
            }
            if (blooms) {
                for (uint8_t bloom : BloomColourIndices(p))
                    EXPECT_TRUE(Holds(picture, bloom)) << "no flowers of " << int{bloom};
            }
        }
    }
}

TEST(PlantPictures, SidesFollowHeightToSpreadWithinTwoToOne)
{
    // height and spread are the plant's own size; width and height_ are the expected pixels of the
    // picture.
    struct Case {
        const char* what;
        PlantKind kind;
        double height, spread;
        int32_t longSide, width, height_;
    };
    // The picture is 1:2, 1:1 or 2:1, whichever is nearest by ratio, and the change comes at the
    // square root of two, about 1.414. A ratio of 1.41 stays square at 128 by 128, while 1.42
    // gives 64 by 128. Steeper plants keep 2:1: 30 by 10 still gives 128 by 256.
    const Case cases[] = {
        {"a tree as tall as wide", PlantKind::kTree, 12, 12, 256, 256, 256},
        {"a tree half again as tall", PlantKind::kTree, 18, 12, 256, 128, 256},
        {"a conifer three times as tall", PlantKind::kConifer, 30, 10, 256, 128, 256},
        {"a narrow conifer past 2:1", PlantKind::kConifer, 4.5, 1.2, 256, 128, 256},
        {"a mat past 1:2", PlantKind::kGroundcover, 0.15, 2.5, 128, 128, 64},
        {"a shrub", PlantKind::kShrub, 1, 1, 128, 128, 128},
        {"just past the square root of two", PlantKind::kPerennial, 1.42, 1, 128, 64, 128},
        {"just short of it", PlantKind::kPerennial, 1.41, 1, 128, 128, 128},
        {"just short of it, lying", PlantKind::kPerennial, 1, 1.41, 128, 128, 128},
        {"just past it, lying", PlantKind::kPerennial, 1, 1.42, 128, 128, 64},
        {"a tall tree's thumbnail", PlantKind::kTree, 30, 10, kThumbnailSide, 32, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlantFacts p = Made(c.kind, "rounded", c.height, c.spread, "deciduous");
        // The thumbnail's side is passed in by the caller and is not what PlantPictureSide
        // returns, so that case checks only the drawn size.
        if (c.longSide != kThumbnailSide) {
            EXPECT_EQ(PlantPictureSide(p), c.longSide);
        }
        const PlantPicture picture = DrawPlantPicture(p, PlantSeason::kSummer, c.longSide);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height_);
    }
}

TEST(PlantPictures, SeasonsOfBloomAndTheShowiestOne)
{
    struct Case {
        const char* what;
        std::vector<int> months;
        const char* foliage;
        const char* autumn;
        std::vector<PlantSeason> blooming;
        PlantSeason showiest;
    };
    using S = PlantSeason;
    // The season with the most bloom months wins: 7, 8, 9 is two months of summer against one of
    // fall. May and June tie at one each and spring is taken. Without bloom months, deciduous
    // leaves with an autumn colour give fall, and the other cases give summer.
    const Case cases[] = {
        {"spring", {3, 4, 5}, "deciduous", "red", {S::kSpring}, S::kSpring},
        {"across summer into fall, more in summer", {7, 8, 9}, "herbaceous", "", {S::kSummer, S::kFall}, S::kSummer},
        {"one month each side, spring first", {5, 6}, "evergreen", "", {S::kSpring, S::kSummer}, S::kSpring},
        {"December and February are winter", {12, 2}, "deciduous", "", {S::kWinter}, S::kWinter},
        {"leaves only, turning", {}, "deciduous", "orange", {}, S::kFall},
        {"leaves only, evergreen", {}, "evergreen", "", {}, S::kSummer},
        {"leaves only, turning without colour", {}, "deciduous", "", {}, S::kSummer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pink is passed even to the plants without bloom months, so the cases also show that the
        // months alone decide whether a plant blooms.
        PlantFacts p = Made(PlantKind::kShrub, "rounded", 2, 2, c.foliage, c.months, {"pink"}, c.autumn);
        for (int32_t s = 0; s < kPlantSeasons; ++s) {
            const auto season = static_cast<PlantSeason>(s);
            EXPECT_EQ(BloomsIn(p, season),
                      std::find(c.blooming.begin(), c.blooming.end(), season) != c.blooming.end())
                << s;
        }
        EXPECT_EQ(ShowiestSeason(p), c.showiest);
    }
}

TEST(PlantPictures, SameBytesEveryTimeAndEachNameItsOwnPlant)
{
    std::vector<PlantFacts> plants = ShippedPlants();
    plants.resize(6);
    const auto first = Encode(plants);
    const auto second = Encode(plants);
    // Encode starts a new screen on each call, so equal files also mean that no state carries over
    // from the first run into the second.
    EXPECT_TRUE(first == second);
    // The generator is seeded from the botanical name alone.
    PlantFacts renamed = plants[0];
    renamed.botanicalName += " 'Other'";
    EXPECT_NE(DrawPlantPicture(renamed, PlantSeason::kSummer, 128).pixels,
              DrawPlantPicture(plants[0], PlantSeason::kSummer, 128).pixels);
    // Now the other way round: a new common name with the old botanical name must leave each pixel
    // as it was.
    renamed.commonName = "Another Name";
    renamed.botanicalName = plants[0].botanicalName;
    EXPECT_EQ(DrawPlantPicture(renamed, PlantSeason::kSummer, 128).pixels,
              DrawPlantPicture(plants[0], PlantSeason::kSummer, 128).pixels);
}

TEST(PlantPictures, TheEncoderRefusesWhatItCannotWrite)
{
    PlantPicture picture;
    picture.width = 4;
    picture.height = 4;
    // One pixel short of 4 * 4 = 16, so the sizes and the data disagree.
    picture.pixels.assign(15, 1);
    // The bytes put in beforehand show that a refusal clears the output instead of leaving old
    // data that could pass for a picture.
    std::vector<uint8_t> bmp = {1, 2, 3};
    offscreen_test::StartScreen(8);
    EXPECT_NE(EncodePlantPicture(picture, bmp), "");
    EXPECT_TRUE(bmp.empty());
    picture.pixels.assign(16, 1);
    EXPECT_EQ(EncodePlantPicture(picture, bmp), "");
    EXPECT_FALSE(bmp.empty());
    offscreen_test::StopScreen();
    // A direct-colour screen makes no 8-bit offscreen: a clear error, not a picture of the
    // wrong colours.
    offscreen_test::StartScreen(32);
    // The picture is the valid one that was just written, so only the screen can be the cause. The
    // output still holds that earlier file, and the next check sees it cleared.
    EXPECT_NE(EncodePlantPicture(picture, bmp).find("8 bits"), std::string::npos);
    EXPECT_TRUE(bmp.empty());
    offscreen_test::StopScreen();
}

// The drawing takes any facts, not only the table's: odd ones still give a sound picture.
TEST(PlantPictures, FactsOutsideTheTableStillDrawASoundPicture)
{
    struct Case {
        const char* what;
        PlantFacts plant;
        int32_t longSide;
    };
    // None of the habit, bloom, autumn and leaf words is a known one, so each lookup has to fall
    // back on something drawable.
    PlantFacts words = Made(PlantKind::kShrub, "zigzag", 2, 2, "deciduous", {6}, {"sky-blue"}, "plaid");
    words.leafColour = "tartan";
    // The sizes test the arithmetic: 0 by 0 has no ratio, and 1e9 over 1e-9 is far beyond any
    // integer. The sides test the limits: 1 << 20 squared, at a byte a pixel, would need 2 to the
    // power of 40 bytes, so it must be brought down to 1024 or less, and 3 brought up to give no
    // side below 8.
    const Case cases[] = {
        {"a bulb with bloom months but no colours", Made(PlantKind::kBulb, "upright", 0.5, 0.2, "herbaceous", {4}), 128},
        {"a climber with bloom months but no colours", Made(PlantKind::kClimber, "climbing", 5, 2, "deciduous", {6}), 128},
        {"a perennial with bloom months but no colours", Made(PlantKind::kPerennial, "clumping", 1, 1, "herbaceous", {7}), 128},
        {"words from no list", words, 128},
        {"no size at all", Made(PlantKind::kTree, "rounded", 0, 0, "evergreen"), 256},
        {"a giant", Made(PlantKind::kConifer, "conical", 1e9, 1e-9, "evergreen"), 256},
        {"too small a side", Made(PlantKind::kFern, "vase", 1, 1, "herbaceous"), 3},
        {"too large a side", Made(PlantKind::kGrass, "mounded", 1, 2, "herbaceous"), 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t s = 0; s < kPlantSeasons; ++s) {
            const PlantPicture picture = DrawPlantPicture(c.plant, static_cast<PlantSeason>(s), c.longSide);
            ASSERT_GE(std::min(picture.width, picture.height), 8);
            ASSERT_LE(std::max(picture.width, picture.height), 1024);
            ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
            const auto plant = std::count_if(picture.pixels.begin(), picture.pixels.end(), [](uint8_t i) { return i != 0; });
            // The same 2 % floor as for the table's plants, so a fallback that draws nothing at
            // all fails here.
            EXPECT_GE(plant * 50, static_cast<long>(picture.pixels.size()));
            EXPECT_TRUE(std::all_of(picture.pixels.begin(), picture.pixels.end(), [](uint8_t i) { return i < 216; }));
        }
    }
}
