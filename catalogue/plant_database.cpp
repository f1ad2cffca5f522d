// The plant catalogue's database.
#include "catalogue/plant_database.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "odb/odb_catalogue.h"
#include "odb/odb.h"
#include "odb/odb_fail.h"

namespace {

// More plants than any catalogue holds: a walk that gets this far is walking damage.
constexpr int kMostPlants = 1 << 20;

// The key of the name map: "Rosa" and "ROSA" both become "rosa". `text` must not be null.
std::string Folded(const char* text)
{
    std::string folded(text);
    // Through unsigned char, because tolower is undefined for negative values other than EOF,
    // which plain char can hold for bytes above 127.
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// NaN, both infinities, zero and negative values all fail.
bool FiniteAndPositive(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

// The plant class must be registered before it can be looked up and given its index. The index
// covers the botanical name; searches by common name use the map that BuildNameMap fills.
void RegisterCatalogueClasses()
{
    OdbRegisterMetaClass(kOdbIDListClass, 0, "COdbIDList", OdbNewIDList, OdbIDListKeyFactory);
    OdbRegisterMetaClass(kPlantClassID, kOdbPersistClass, "CPlant", CPlant::Create);
    COdbMetaClass* plant = OdbFindMetaClass(kPlantClassID);
    OdbFailNil(plant);
    plant->AddIndex(kOdbNativeStringIndexClass, kPlantTagBotanical, 0, true);
}

namespace {

// Why the catalogue file would not open, for the user.
std::string UnreadableReason(const std::string& fileName, int16_t code)
{
    struct stat st {};
    // Tested before the code, because IsOpen reports an empty file with code 0, which would
    // otherwise end at the last sentence.
    if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        return "The file is empty";
    if (code == kOdbDamaged)
        return "The file is damaged";
    // The file system's refusals come as the system's error numbers.
    if (code > 0 && code < 200 && code != kOdbNoMemory)
        return std::strerror(code);
    // Shut out of the range above, so that it gets this sentence and not the text of a system
    // error with the same number.
    if (code == kOdbNoMemory)
        return "There was not enough memory";
    return "It is not a plant catalogue this program reads";
}

}  // namespace

// A null name becomes an empty one. Opening for reading is left to IsOpen, which every query
// passes through first.
CPlantDatabase::CPlantDatabase(const char* fileName) : fFileName(fileName != nullptr ? fileName : "")
{
    RegisterCatalogueClasses();
    fDatabase = new COdbDatabase();
    fDatabase->OpenFile(fFileName.c_str());
}

// The cached plant is released while its database still stands, then the database is closed, and
// the format goes last because GetFileFormat hands out a bare pointer to it.
CPlantDatabase::~CPlantDatabase()
{
    if (fDatabase != nullptr) {
        (void)OdbRun([&] { fDatabase->Guarded(false, [&] { ReleaseCached(); }); });
        // Closing detaches what still stands on the file; a database never opened has
        // nothing to close.
        (void)OdbCloseDatabase(fDatabase);
        // The global must not go on pointing at a closed database; another database set there is
        // left alone.
        if (gCurrentDatabase == fDatabase)
            gCurrentDatabase = nullptr;
        fDatabase = nullptr;
    }
    fFormat.reset();
}

// Opens the file on first use. A failure is not remembered, so each later call tries again, though
// the user is told only once.
bool CPlantDatabase::IsOpen()
{
    if (fOpen)
        return true;
    if (fDatabase == nullptr || !fDatabase->FileExists())
        return false;
    // An empty file would open as a new, empty database: it is no catalogue either.
    struct stat st {};
    if (::stat(fFileName.c_str(), &st) == 0 && st.st_size == 0) {
        TellUnreadable(0);
        return false;
    }
    const int16_t code = OdbRun([&] { fDatabase->Open(OdbAccess::kRead); });
    if (code != 0) {
        // Nothing is kept of a file that would not open; the next query tries again.
        (void)OdbRun([&] { fDatabase->Close(); });
        TellUnreadable(code);
        return false;
    }
    fOpen = true;
    // The map is filled by the first search by name, not here, so opening does not walk the
    // plants.
    fNamesRead = false;
    fNames.clear();
    return true;
}

void CPlantDatabase::TellUnreadable(int16_t code)
{
    // Without a handler the flag stays clear, so one set later is still told.
    if (fUnreadableTold || !fOnUnreadable)
        return;
    // Set before the call, so a handler that queries the database again does not bring on a second
    // message.
    fUnreadableTold = true;
    fOnUnreadable(UnreadableReason(fFileName, code));
}

// Runs `body` guarded on the open database and turns a failure inside it into false. A body can
// fail halfway, so callers let it write to locals and copy them out only after true.
template <class Body>
bool CPlantDatabase::Query(Body&& body)
{
    if (!IsOpen())
        return false;
    bool answered = false;
    const int16_t code = OdbRun([&] { fDatabase->Guarded(false, [&] { answered = body(); }); });
    return code == 0 && answered;
}

void CPlantDatabase::ReleaseCached()
{
    if (fCached == nullptr)
        return;
    CPlant* plant = fCached;
    // The cache is emptied before the release, so it never names a plant that has already been
    // given back.
    fCached = nullptr;
    fCachedID = 0;
    plant->Release();
}

// Keeps one plant, so several questions about the same ID load it once. The pointer is borrowed:
// callers do not release it, and it holds only until another ID is fetched or ReleaseCached runs.
// Call it inside Query, since the lookup can fail.
CPlant* CPlantDatabase::FetchPlant(uint32_t id)
{
    // ID 0 would match any plant: it names none.
    if (id == 0)
        return nullptr;
    if (fCached != nullptr && fCachedID == id)
        return fCached;
    ReleaseCached();
    COdbPersist* found = OdbFindObjectByID(fDatabase, kPlantClassID, id, false);
    if (found == nullptr)
        return nullptr;
    auto* plant = dynamic_cast<CPlant*>(found);
    if (plant == nullptr) {
        // The lookup's reference is ours, so an object of another type must be released before it
        // is turned down.
        found->Release();
        return nullptr;
    }
    fCached = plant;
    fCachedID = id;
    return plant;
}

void CPlantDatabase::BuildNameMap()
{
    // Also drops what an earlier walk left when it failed partway; fNamesRead is set only at the
    // end, so such a walk is repeated in full.
    fNames.clear();
    std::unique_ptr<COdbClassIterator> it(OdbMakeIterator(*fDatabase, kPlantClassID, nullptr, false, true));
    int count = 0;
    for (COdbPersist* o = it->Current(); o != nullptr; o = it->Next()) {
        if (++count > kMostPlants)
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        PlantName name = {};
        // Holds the object while its name is read. The guard gives the reference back if the read
        // fails, the plain Release below if it succeeds.
        o->AddReference();
        OdbGuard([&] { (void)o->GetValue(kPlantTagCommon, kOdbTypeText, name); }, [&] { o->Release(); });
        const uint32_t id = o->fID;
        o->Release();
        name[kPlantNameCapacity - 1] = '\0';
        // Plants without a common name are left out. Those whose names differ only in case share
        // one key, each with its exact spelling and ID, in the order of the walk.
        if (name[0] != '\0')
            fNames[Folded(name)].emplace_back(name, id);
    }
    fNamesRead = true;
}

bool CPlantDatabase::FindByCommonName(const char* name, bool caseSensitive, uint32_t& id)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    uint32_t found = 0;
    const bool answered = Query([&] {
        if (!fNamesRead)
            BuildNameMap();
        // Names are kept as the 255 characters a record's name reads as.
        PlantName wanted = {};
        std::strncpy(wanted, name, kPlantNameCapacity - 1);
        const auto entry = fNames.find(Folded(wanted));
        if (entry == fNames.end())
            return false;
        // With "Rose" as plant 4 and "ROSE" as plant 9, a search for "rose" gives 4 when case is
        // ignored and nothing when it counts, while "ROSE" with case gives 9.
        for (const auto& [exact, plantID] : entry->second) {
            if (!caseSensitive || exact == wanted) {
                found = plantID;
                return true;
            }
        }
        return false;
    });
    if (answered)
        id = found;
    return answered;
}

// True means that the plant was found, not that it has a name, since the result of GetValue is not
// looked at. `buffer` is written only on true, and always ends in a zero.
bool CPlantDatabase::GetName(uint32_t id, uint32_t tag, PlantName& buffer)
{
    PlantName name = {};
    const bool answered = Query([&] {
        CPlant* plant = FetchPlant(id);
        if (plant == nullptr)
            return false;
        (void)plant->GetValue(tag, kOdbTypeText, name);
        return true;
    });
    if (answered) {
        name[kPlantNameCapacity - 1] = '\0';
        std::memcpy(buffer, name, sizeof name);
    }
    return answered;
}

bool CPlantDatabase::GetCommonName(uint32_t id, PlantName& buffer) { return GetName(id, kPlantTagCommon, buffer); }

bool CPlantDatabase::GetBotanicalName(uint32_t id, PlantName& buffer)
{
    return GetName(id, kPlantTagBotanical, buffer);
}

// The getter runs inside the query, while the cached plant is sure to be held. `out` keeps its old
// value on false.
bool CPlantDatabase::GetFloat(uint32_t id, float (CPlant::*getter)() const, float& out)
{
    float value = 0;
    const bool answered = Query([&] {
        CPlant* plant = FetchPlant(id);
        if (plant == nullptr)
            return false;
        value = (plant->*getter)();
        return true;
    });
    if (answered)
        out = value;
    return answered;
}

bool CPlantDatabase::GetMaxHeight(uint32_t id, float& out)
{
    // A height no plant can have is no maximum.
    float value = 0;
    if (!GetFloat(id, &CPlant::GetMaxHeight, value) || !FiniteAndPositive(value))
        return false;
    out = value;
    return true;
}

// These three pass on the stored figure as it is, without the range test of GetMaxHeight.
bool CPlantDatabase::GetAge(uint32_t id, float& out) { return GetFloat(id, &CPlant::GetAge, out); }
bool CPlantDatabase::GetHeight(uint32_t id, float& out) { return GetFloat(id, &CPlant::GetHeight, out); }
bool CPlantDatabase::GetWidth(uint32_t id, float& out) { return GetFloat(id, &CPlant::GetWidth, out); }

bool CPlantDatabase::GetSizeAtAge(uint32_t id, float age, int32_t season, float& height, float& width)
{
    if (season < 0 || season > 3)
        return false;
    float h = 0;
    float w = 0;
    const bool answered = Query([&] {
        CPlant* plant = FetchPlant(id);
        if (plant == nullptr)
            return false;
        const float referenceAge = plant->GetAge();
        const float referenceHeight = plant->GetHeight();
        const float referenceWidth = plant->GetWidth();
        // Keeps the division below from a zero or NaN age, and a plant without usable reference
        // sizes from giving an answer.
        if (!FiniteAndPositive(referenceAge) || !FiniteAndPositive(referenceHeight) ||
            !FiniteAndPositive(referenceWidth))
            return false;
        // Size grows in proportion to age, with no upper bound. A plant 4 high and 3 wide at age
        // 10 is 2 by 1.5 at age 5, and 8 by 6 at age 20.
        const float ratio = age / referenceAge;
        h = referenceHeight * ratio;
        w = referenceWidth * ratio;
        // Catches an `age` that is not finite and products that overflow.
        return std::isfinite(h) && std::isfinite(w);
    });
    if (answered) {
        height = h;
        width = w;
    }
    return answered;
}

bool CPlantDatabase::CopyImageData(int32_t kind, uint32_t id, std::vector<uint8_t>& out)
{
    if (kind < 0 || kind >= kPlantPictureKinds)
        return false;
    std::vector<uint8_t> copy;
    const bool answered = Query([&] {
        CPlant* plant = FetchPlant(id);
        if (plant == nullptr)
            return false;
        uint32_t length = 0;
        const auto* data = static_cast<const uint8_t*>(plant->GetPicture(kind, length));
        if (data == nullptr || length == 0)
            return false;
        // Copied inside the query, because the data belongs to the plant, which the next fetch of
        // another ID releases.
        copy.assign(data, data + length);
        return true;
    });
    if (answered)
        out = std::move(copy);
    return answered;
}

// Answers for type 0 in the 1024 format only; null for anything else. The format is made on the
// first request and shared afterwards, and it stays owned by this object, so callers must not
// delete it.
const COdbFileFormat* CPlantDatabase::GetFileFormat(COdbStreamBase*, bool, uint32_t version, uint32_t type)
{
    if (type != 0 || version != kOdbFormat1024)
        return nullptr;
    if (!fFormat)
        fFormat = std::make_unique<COdbFileFormat>(0, kOdbFormat1024, 1, 1, 1, true, 16, 6);
    return fFormat.get();
}

// A failure in a deferred action ends in the code from OdbRun, which is dropped, so idle time
// never reports an error.
void CPlantDatabase::RunIdle()
{
    (void)OdbRun([&] { RunDeferredActionsOnce(true); });
}
