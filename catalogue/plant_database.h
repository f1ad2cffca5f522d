// The plant catalogue's database: the program's database environment, which registers
// the catalogue's classes, opens the catalogue file read-only on the first query and
// answers queries by plant ID or common name.
//
// Every query answers false and leaves its outputs untouched when the file is missing or
// cannot be opened, when no plant has the ID or name, or when the record's field cannot be
// had (a damaged file included). Nothing is shown to the user here; the unreadable
// handler hears once why a file that exists would not open. A missing file is looked
// for again at every query, so one made later is found; the file is never written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/plant_record.h"
#include "odb/odb_database.h"

// Text buffers of names: at most 255 characters and the terminator.
constexpr int32_t kPlantNameCapacity = 256;
using PlantName = char[kPlantNameCapacity];

// Registers the ID list (class 11) and the plant record (class 20, parent 1) with the
// native-string index on the botanical name. The catalogue and the content builder share
// it. Runs inside a failure frame.
void RegisterCatalogueClasses();

class CPlantDatabase : public COdbStandardEnvironment {
public:
    // Registers the classes and names the file (nothing is opened yet). Fails through the
    // caller's failure frame only when the registry cannot take the classes.
    explicit CPlantDatabase(const char* fileName);
    ~CPlantDatabase() override;
    CPlantDatabase(const CPlantDatabase&) = delete;
    CPlantDatabase& operator=(const CPlantDatabase&) = delete;

    // Opens the file read-only when it exists and is not open yet; true once open. The
    // first time a file that exists would not open, the handler (when set) is told why.
    [[nodiscard]] bool IsOpen();
    // Told once, at the first query that finds the file unreadable ("The file is empty",
    // "The file is damaged", the system's reason, or that it is no catalogue this program
    // reads).
    void SetUnreadableHandler(std::function<void(const std::string& reason)> handler)
    {
        fOnUnreadable = std::move(handler);
    }
    // The first plant (by ID) whose common name equals the name; without caseSensitive
    // the case of ASCII letters is ignored. An empty name finds nothing. The names are
    // read once per opened file.
    [[nodiscard]] bool FindByCommonName(const char* name, bool caseSensitive, uint32_t& id);
    [[nodiscard]] bool GetCommonName(uint32_t id, PlantName& buffer);
    [[nodiscard]] bool GetBotanicalName(uint32_t id, PlantName& buffer);
    [[nodiscard]] bool GetMaxHeight(uint32_t id, float& out);
    [[nodiscard]] bool GetAge(uint32_t id, float& out);
    [[nodiscard]] bool GetHeight(uint32_t id, float& out);
    [[nodiscard]] bool GetWidth(uint32_t id, float& out);
    // Grows the reference size linearly through the origin: size x age / AGE. False for a
    // season outside 0..3 and for a record whose AGE, HEIG or WIDT is not finite and above
    // 0 (or whose sizes at that age are not finite).
    [[nodiscard]] bool GetSizeAtAge(uint32_t id, float age, int32_t season, float& height, float& width);
    // A copy of a picture's bytes (kinds of plant_record.h); false for an empty picture.
    [[nodiscard]] bool CopyImageData(int32_t kind, uint32_t id, std::vector<uint8_t>& out);

    // The catalogue's one format: version 1024 of type 0; other versions and types have
    // none, so a file in any other format is refused.
    const COdbFileFormat* GetFileFormat(COdbStreamBase* stream, bool forWriting, uint32_t version,
                                        uint32_t type) override;
    // The idle step: the queued actions run once.
    void RunIdle();

    [[nodiscard]] const std::string& FileName() const { return fFileName; }
    [[nodiscard]] uint32_t CachedPlantID() const { return fCached != nullptr ? fCachedID : 0; }

private:
    // Tells the unreadable handler why, the first time.
    void TellUnreadable(int16_t code);
    // Runs body with the database current inside a failure frame; false when it failed.
    template <class Body>
    bool Query(Body&& body);
    // The plant of the ID (cached; the previous one released), or null. Inside Query.
    CPlant* FetchPlant(uint32_t id);
    void ReleaseCached();
    void BuildNameMap();
    [[nodiscard]] bool GetFloat(uint32_t id, float (CPlant::*getter)() const, float& out);
    [[nodiscard]] bool GetName(uint32_t id, uint32_t tag, PlantName& buffer);

    COdbDatabase* fDatabase = nullptr;
    std::string fFileName;
    uint32_t fCachedID = 0;
    std::unique_ptr<COdbFileFormat> fFormat;
    CPlant* fCached = nullptr;
    bool fOpen = false;
    std::function<void(const std::string&)> fOnUnreadable;
    bool fUnreadableTold = false;
    // Common names folded to lower case, each with its plants (exact name, ID) in ID order.
    bool fNamesRead = false;
    std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> fNames;
};
