// What the catalogue tests share: tiny 8-bit BMP files made byte by byte, catalogue files
// written with the program's own plant record, and the fixture's plants.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/plant_database.h"
#include "odb/odb.h"
#include "plat/file_layer.h"

namespace catalogue_test {

// An uncompressed 8-bit BMP of w x h pixels (rows bottom-up), its colours and pixels
// following the seed.
inline std::vector<uint8_t> Bmp8(int32_t w, int32_t h, uint8_t seed)
{
    const int32_t row = (w + 3) / 4 * 4;
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t size = offset + static_cast<uint32_t>(row * h);
    std::vector<uint8_t> b(size, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v);
        put16(at + 2, v >> 16);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 8);
    put32(34, static_cast<uint32_t>(row * h));
    for (int i = 0; i < 256; ++i) {
        b[54 + i * 4] = static_cast<uint8_t>(i * 7 + seed);
        b[54 + i * 4 + 1] = static_cast<uint8_t>(i * 13 + 3 * seed);
        b[54 + i * 4 + 2] = static_cast<uint8_t>(255 - i);
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b[offset + static_cast<size_t>(y * row + x)] = static_cast<uint8_t>(1 + (x + y + seed) % 200);
    return b;
}

struct PlantRow {
    std::string common;
    std::string botanical;
    std::vector<uint8_t> pictures[kPlantPictureKinds];
    float maxHeight = 0;
    float age = 0;
    float height = 0;
    float width = 0;
};

// Five pictures of one size, each of its own colours.
inline void SetPictures(PlantRow& row, int32_t w, int32_t h, uint8_t seed)
{
    for (int k = 0; k < kPlantPictureKinds; ++k)
        row.pictures[k] = Bmp8(w, h, static_cast<uint8_t>(seed + 17 * k));
}

inline PlantRow Row(const char* common, const char* botanical, int32_t w, int32_t h, uint8_t seed, float maxHeight,
                    float age, float height, float width)
{
    PlantRow row;
    row.common = common;
    row.botanical = botanical;
    SetPictures(row, w, h, seed);
    row.maxHeight = maxHeight;
    row.age = age;
    row.height = height;
    row.width = width;
    return row;
}

// A botanical name of 70 characters: longer than the 63 a texture name keeps.
inline const std::string kLongName = "Acer pseudoplatanus var. longissimum et nomen multo longius quam licet";
// A common name of 300 characters: longer than the 255 a name buffer keeps.
inline const std::string kVeryLongCommon = std::string(300, 'x');

// The fixture's plants, in ID order from 1: four good ones (tall, wide, a botanical name
// twice, a long botanical name), then the bad records.
enum FixtureID : uint32_t {
    kTall = 1,
    kWide,
    kTwin,
    kLong,
    kAgeless,
    kFlat,
    kUnbounded,
    kNameless,
    kNotAPicture,
    kCutShort,
    kLongCommon,
    kPlantCount = kLongCommon
};

inline std::vector<PlantRow> GoodPlants()
{
    return {
        Row("Tall Poplar", "Populus nigra", 4, 12, 1, 30.0f, 20.0f, 15.0f, 5.0f),
        Row("Wide Juniper", "Juniperus horizontalis", 12, 4, 2, 1.0f, 10.0f, 0.5f, 3.0f),
        Row("Black Poplar", "Populus nigra", 6, 10, 3, 25.0f, 10.0f, 6.0f, 2.0f),
        Row("Long Maple", kLongName.c_str(), 8, 8, 4, 20.0f, 40.0f, 18.0f, 12.0f),
    };
}

inline std::vector<PlantRow> FixturePlants()
{
    std::vector<PlantRow> rows = GoodPlants();
    rows.push_back(Row("Ageless", "Aetas nulla", 4, 4, 5, 3.0f, 0.0f, 1.0f, 1.0f));
    rows.push_back(Row("Flat", "Planta plana", 4, 4, 6, 3.0f, 5.0f, 0.0f, 1.0f));
    rows.push_back(Row("Unbounded", "Sine fine", 4, 4, 7, std::numeric_limits<float>::quiet_NaN(), 5.0f, 1.0f, 1.0f));
    rows.push_back(Row("", "", 4, 4, 8, 3.0f, 5.0f, 1.0f, 1.0f));
    PlantRow notPicture = Row("Not a picture", "Pictura nulla", 4, 4, 9, 3.0f, 5.0f, 1.0f, 1.0f);
    for (auto& p : notPicture.pictures) {
        const std::string text = "this is no picture at all";
        p.assign(text.begin(), text.end());
    }
    rows.push_back(notPicture);
    PlantRow cut = Row("Cut short", "Pictura truncata", 16, 16, 10, 3.0f, 5.0f, 1.0f, 1.0f);
    for (auto& p : cut.pictures)
        p.resize(p.size() / 2);
    rows.push_back(cut);
    rows.push_back(Row(kVeryLongCommon.c_str(), "Nomen longum", 4, 4, 11, 3.0f, 5.0f, 1.0f, 1.0f));
    return rows;
}

// Writes a new catalogue file of the rows (IDs 1, 2, ... in row order) with the program's
// plant record. Uses the environment in place, or a standard one for the writing.
inline void WriteCatalogue(const std::string& path, const std::vector<PlantRow>& rows)
{
    std::unique_ptr<COdbStandardEnvironment> own;
    if (gOdbEnvironment == nullptr)
        own = std::make_unique<COdbStandardEnvironment>();
    ASSERT_EQ(OdbRun([] { RegisterCatalogueClasses(); }), 0);
    COdbDatabase* db = nullptr;
    ASSERT_EQ(OdbCreateDatabase(path.c_str(), &db), 0);
    for (const PlantRow& row : rows) {
        CPlant::Picture pictures[kPlantPictureKinds];
        for (int k = 0; k < kPlantPictureKinds; ++k)
            pictures[k] = {row.pictures[k].data(), static_cast<uint32_t>(row.pictures[k].size())};
        CPlant* plant = nullptr;
        ASSERT_EQ(OdbRun([&] {
                      plant = new CPlant(row.common.c_str(), row.botanical.c_str(), pictures, row.maxHeight, row.age,
                                         row.height, row.width);
                  }),
                  0);
        ASSERT_EQ(OdbAdd(db, plant), 0);
        ASSERT_EQ(OdbReleaseObject(db, plant), 0);
    }
    ASSERT_EQ(OdbCommitDatabase(db), 0);
    ASSERT_EQ(OdbCloseDatabase(db), 0);
}

// A fresh folder under the temporary folder, removed with its files at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "yd_catalogue_XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr)
            path = std::filesystem::canonical(templ).string();
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    [[nodiscard]] std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Counts the file layer's reads while it lives.
class ReadCounter {
public:
    ReadCounter() { plat::FileFailAt(std::numeric_limits<int64_t>::max(), plat::FileFault::Once, plat::kFileOpRead); }
    ~ReadCounter() { plat::FileClearFault(); }
    ReadCounter(const ReadCounter&) = delete;
    ReadCounter& operator=(const ReadCounter&) = delete;
    [[nodiscard]] int64_t Reads() const { return plat::FileOpCount(); }
};

}  // namespace catalogue_test
