// The catalogue writer.
#include "tools/content/catalogue_builder.h"

#include <cstdio>
#include <memory>

#include "catalogue/plant_database.h"
#include "odb/odb.h"
#include "odb/odb_database.h"

namespace {

// Builds the catalogue in a temporary file that takes the real name only after each record is
// added, committed and closed. WriteRecords makes one record per row, commits in batches so that
// waiting pictures do not pile up in memory, and stops at the first error. Errors travel up as
// text, with an empty string for success.
std::string Failed(const std::string& what, int16_t code)
{
    return what + " failed with code " + std::to_string(code);
}

// Records waiting for a commit hold their pictures in memory, under the object database's
// budget: they go to the file after this many bytes of pictures.
constexpr size_t kCommitAfterBytes = 1 << 20;

std::string WriteRecords(COdbDatabase* db, const std::vector<PlantFacts>& plants, const PlantPictureSource& source)
{
    size_t waiting = 0;
    for (const PlantFacts& row : plants) {
        std::vector<uint8_t> bytes[kPlantPictureKinds];
        if (source) {
            if (std::string error = source(row, bytes); !error.empty())
                return "line " + std::to_string(row.line) + ": " + error;
        }
        CPlant::Picture pictures[kPlantPictureKinds];
        // A picture with no bytes goes in as a null pointer and size 0, since data() of an empty
        // vector need not be null.
        for (int k = 0; k < kPlantPictureKinds; ++k)
            pictures[k] = {bytes[k].empty() ? nullptr : bytes[k].data(), static_cast<uint32_t>(bytes[k].size())};
        const PlantRecordSizes sizes = PlantSizesFor(row.kind, row.rate, row.height, row.spread);
        CPlant* plant = nullptr;
        if (const int16_t code = OdbRun([&] {
                plant = new CPlant(row.commonName.c_str(), row.botanicalName.c_str(), pictures, sizes.maxHeight,
                                   sizes.age, sizes.height, sizes.width);
            });
            code != 0)
            return Failed("making a plant record", code);
        const int16_t added = OdbAdd(db, plant);
        // The release runs even when the add failed; the add's code is then the one reported.
        const int16_t released = OdbReleaseObject(db, plant);
        if (added != 0 || released != 0)
            return "line " + std::to_string(row.line) + ": " + Failed("adding the plant", added != 0 ? added : released);
        for (const std::vector<uint8_t>& picture : bytes)
            waiting += picture.size();
        // With 300,000 bytes of pictures per plant, the fourth plant brings the count to
        // 1,200,000, past 1,048,576, and causes a commit. A smaller remainder is committed by
        // BuildPlantCatalogue.
        if (waiting >= kCommitAfterBytes) {
            if (const int16_t code = OdbCommitDatabase(db); code != 0)
                return "line " + std::to_string(row.line) + ": " + Failed("committing the catalogue", code);
            waiting = 0;
            // The written records leave memory now: a purge the budget asks for from inside
            // the next record's making would find nothing it may drop.
            if (const int16_t code = OdbRun([&] { (void)db->Purge(static_cast<uint32_t>(kOdbBudgetBytes)); }); code != 0)
                return "line " + std::to_string(row.line) + ": " + Failed("purging the written records", code);
        }
    }
    return {};
}

}  // namespace

std::string BuildPlantCatalogue(const std::vector<PlantFacts>& plants, const std::string& path,
                                const PlantPictureSource& pictures)
{
    // Declared first so that an environment made here outlives the database work below.
    std::unique_ptr<COdbStandardEnvironment> own;
    if (gOdbEnvironment == nullptr)
        own = std::make_unique<COdbStandardEnvironment>();
    if (const int16_t code = OdbRun([] { RegisterCatalogueClasses(); }); code != 0)
        return Failed("registering the catalogue classes", code);
    const std::string temporary = path + ".tmp";
    // Clears what an interrupted run may have left; a missing file is no error.
    std::remove(temporary.c_str());
    COdbDatabase* db = nullptr;
    if (const int16_t code = OdbCreateDatabase(temporary.c_str(), &db); code != 0)
        return Failed("creating \"" + temporary + "\"", code);
    db->fStampMode = kCatalogueStamp;
    std::string error = WriteRecords(db, plants, pictures);
    if (error.empty())
        if (const int16_t code = OdbCommitDatabase(db); code != 0)
            error = Failed("committing the catalogue", code);
    // The database is closed after a failure too, and the first error is the one kept.
    if (const int16_t code = OdbCloseDatabase(db); code != 0 && error.empty())
        error = Failed("closing the catalogue", code);
    // Until this rename an earlier catalogue at path is untouched.
    if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = "cannot rename the new catalogue over \"" + path + "\"";
    if (!error.empty()) {
        std::remove(temporary.c_str());
        std::remove((temporary + "-journal").c_str());
    }
    return error;
}
