// The plant record: its stored form in a catalogue file, its fields by tag with type
// conversion, and copying.
#include <cstring>

#include "catalogue_test_support.h"

namespace catalogue_test {
namespace {

// Checks the plant record as raw bytes in a file and as an object in memory. The storage test
// writes a catalogue of one row, opens it as a database only to learn where the record starts,
// closes it, and decodes the bytes there with the two big-endian readers. The field test needs no
// file: inside one OdbRun call it builds a record, reads and changes it by tag, and copies it.
// Both depend on the fixture, which registers the catalogue classes in a cleared registry before
// each test.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Copies the assembled bits into the float, so 40 20 00 00 reads as 2.5 whatever the host's byte
// order. Nothing checks the range: the caller makes sure that four bytes follow the offset.
float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    const uint32_t bits = BigEndian32(bytes, at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class PlantRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared first, so that classes left by an earlier test cannot mix with the ones
        // registered below.
        OdbClearRegistry();
        env = std::make_unique<COdbStandardEnvironment>();
        ASSERT_EQ(OdbRun([] { RegisterCatalogueClasses(); }), 0);
    }
    void TearDown() override
    {
        // The environment goes while the classes are still registered; the registry is emptied
        // last.
        env.reset();
        OdbClearRegistry();
    }
    std::unique_ptr<COdbStandardEnvironment> env;
};

// Header (6 bytes with stamps), seven block references of mark and length, four floats:
// 78 bytes, all big-endian, each block's bytes in a range of their own.
TEST_F(PlantRecordTest, TheRecordHoldsSevenBlockReferencesThenFourFloats)
{
    // The two formats differ only in the stamps flag. With it the length is 6 + 7 x 8 + 4 x 4 =
    // 78, without it the header shrinks to 2 bytes and the length to 74.
    const COdbFileFormat stamps(0, kOdbFormat1024, 1, 1, 1, true, 16, 6);
    const COdbFileFormat plain(0, kOdbFormat1024, 1, 1, 1, false, 16, 6);
    CPlant empty;
    EXPECT_EQ(empty.GetFileLength(&stamps), 78u);
    EXPECT_EQ(empty.GetFileLength(&plain), 74u);

    ScratchFolder dir;
    const std::string path = dir.File("one.db");
    const std::vector<PlantRow> rows = {GoodPlants()[1]};
    WriteCatalogue(path, rows);
    const std::vector<uint8_t> file = ReadFileBytes(path);
    COdbDatabase* db = nullptr;
    ASSERT_EQ(OdbOpenDatabase(path.c_str(), OdbAccess::kRead, &db), 0);
    COdbPersist* found = nullptr;
    ASSERT_EQ(OdbFetch(db, kPlantClassID, 1, false, &found), 0);
    ASSERT_NE(dynamic_cast<CPlant*>(found), nullptr);
    // The mark is the record's offset in the file. It is read before the release, after which the
    // object must not be used.
    const uint32_t mark = found->fMark;
    EXPECT_EQ(OdbReleaseObject(db, found), 0);
    ASSERT_EQ(OdbCloseDatabase(db), 0);
    // Covers the fixed part of the record: the last float takes bytes 74 to 77 after the mark.
    ASSERT_LE(mark + 78, file.size());

    const std::string texts[2] = {rows[0].common, rows[0].botanical};
    for (int b = 0; b < CPlant::kBlockCount; ++b) {
        SCOPED_TRACE(b);
        // Reference b holds the block's position, then its length. For b = 2 they lie at mark + 22
        // and mark + 26; the last reference ends at mark + 62, where the floats begin.
        const uint32_t at = BigEndian32(file, mark + 6 + 8 * b);
        const uint32_t length = BigEndian32(file, mark + 6 + 8 * b + 4);
        // Widened before adding, so that a wrong position and length cannot wrap around 32 bits
        // and pass.
        ASSERT_LE(static_cast<size_t>(at) + length, file.size());
        const std::vector<uint8_t> stored(file.begin() + at, file.begin() + at + length);
        if (b < 2) {
            std::vector<uint8_t> text(texts[b].begin(), texts[b].end());
            text.push_back(0);  // names keep their terminator
            EXPECT_EQ(stored, text);
        } else {
            EXPECT_EQ(stored, rows[0].pictures[b - 2]);
        }
    }
    EXPECT_EQ(FloatAt(file, mark + 62), rows[0].maxHeight);
    EXPECT_EQ(FloatAt(file, mark + 66), rows[0].age);
    EXPECT_EQ(FloatAt(file, mark + 70), rows[0].height);
    EXPECT_EQ(FloatAt(file, mark + 74), rows[0].width);
}

TEST_F(PlantRecordTest, FieldsAreReadAndSetByTagInAnyType)
{
    const std::vector<uint8_t> picture = Bmp8(2, 2, 1);
    // Only the first picture, the thumbnail, is given; the other entries are zeroed and so have no
    // bytes.
    const CPlant::Picture pictures[kPlantPictureKinds] = {{picture.data(), static_cast<uint32_t>(picture.size())}};
    ASSERT_EQ(OdbRun([&] {
                  CPlant plant("Dog rose", "", pictures, 2.5f, 5.0f, 1.5f, 1.25f);
                  char text[256] = {};
                  EXPECT_TRUE(plant.GetValue(kPlantTagCommon, kOdbTypeText, text));
                  EXPECT_STREQ(text, "Dog rose");
                  // The junk proves that reading an empty name writes an empty string and does not
                  // just leave the buffer alone.
                  std::strcpy(text, "junk");
                  EXPECT_TRUE(plant.GetValue(kPlantTagBotanical, kOdbTypeText, text));
                  EXPECT_STREQ(text, "") << "an empty name is an empty block";
                  EXPECT_EQ(plant.Block(kPlantTagBotanical)->Length(), 0u);
                  double d = 0;
                  EXPECT_TRUE(plant.GetValue(kPlantTagMaxHeight, kOdbTypeDouble, &d));
                  EXPECT_EQ(d, 2.5);
                  EXPECT_TRUE(plant.GetValue(kPlantTagAge, kOdbTypeText, text));
                  // As text a float takes exponent form with six decimals.
                  EXPECT_STREQ(text, "5.000000e+00");

                  d = 0.75;
                  EXPECT_TRUE(plant.SetValue(kPlantTagHeight, kOdbTypeDouble, &d));
                  EXPECT_EQ(plant.GetHeight(), 0.75f);
                  const char* name = "Rosa canina";
                  // This type takes the address of the pointer, where kOdbTypeText takes the
                  // characters' own buffer.
                  EXPECT_TRUE(plant.SetValue(kPlantTagBotanical, kOdbTypeTextPtr, &name));
                  EXPECT_TRUE(plant.GetValue(kPlantTagBotanical, kOdbTypeText, text));
                  EXPECT_STREQ(text, "Rosa canina");

                  CPlant other;
                  EXPECT_TRUE(other.SetValue(kPlantTagWinter, kOdbTypeBlob, plant.Block(kPlantTagThumbnail)));
                  uint32_t length = 0;
                  const void* winter = other.GetPicture(kPlantWinter, length);
                  ASSERT_EQ(length, picture.size());
                  EXPECT_EQ(std::memcmp(winter, picture.data(), length), 0);
                  // The length still holds the winter picture's size here, so the zero below shows
                  // that a missing picture resets it.
                  EXPECT_EQ(other.GetPicture(kPlantSpring, length), nullptr);
                  EXPECT_EQ(length, 0u);

                  // Tags of the base go to it.
                  int32_t id = -1;
                  EXPECT_TRUE(plant.GetValue(kOdbTagID, kOdbTypeLong, &id));
                  EXPECT_EQ(id, 0);
                  EXPECT_FALSE(plant.GetValue(0x4E4F4E45, kOdbTypeLong, &id));  // 'NONE'

                  // Its own tags follow the base's fourteen.
                  const uint32_t own[] = {kPlantTagCommon, kPlantTagBotanical, kPlantTagThumbnail, kPlantTagSpring,
                                          kPlantTagSummer, kPlantTagFall,      kPlantTagWinter,    kPlantTagMaxHeight,
                                          kPlantTagAge,    kPlantTagHeight,    kPlantTagWidth};
                  for (int i = 0; i < 11; ++i) {
                      int index = kOdbPersistTagCount + i;
                      EXPECT_EQ(plant.ForEachTag(index), own[i]) << i;
                  }
                  // One step past the eleventh tag gives the null tag, which is how a walk over
                  // the tags ends.
                  int past = kOdbPersistTagCount + 11;
                  EXPECT_EQ(plant.ForEachTag(past), kOdbTagNull);

                  CPlant copy;
                  copy.CopyFrom(plant);
                  EXPECT_TRUE(copy.GetValue(kPlantTagCommon, kOdbTypeText, text));
                  EXPECT_STREQ(text, "Dog rose");
                  EXPECT_EQ(copy.GetWidth(), 1.25f);
                  // Both calls write the same length variable, in an order the language leaves
                  // open. In a true copy both lengths are equal, so the check below holds either
                  // way.
                  EXPECT_NE(copy.GetPicture(kPlantThumbnail, length), plant.GetPicture(kPlantThumbnail, length))
                      << "a copy of the bytes";
                  EXPECT_EQ(length, picture.size());
              }),
              0);
}

}  // namespace
}  // namespace catalogue_test
