// The standard environment, the class registry and the file-format descriptors.
#include "odb/odb_env.h"

#include <array>
#include <cstring>
#include <new>

#include "framework/global_memory.h"

// Holds the process-wide state that the database layers share and routes their requests to the
// database at work. Classes refer to each other by ID and are looked up in one table, so parents
// and index owners are resolved anew on each call. The first environment made hooks the C++ new
// handler, through which a failed allocation can end in a purge of the current database. Work that
// cannot run yet waits in the environment's list, which owns it until it is run or removed.
// File-space requests are passed on to the current database, which must be set first.
COdbEnvironment* gOdbEnvironment = nullptr;
COdbDatabaseBase* gCurrentDatabase = nullptr;
int gOdbOperationDepth = 0;

namespace {

// The slot is the class ID plus 30: ID -30 is slot 0, ID 1 is slot 31 and ID 100 is slot 130.
std::array<std::unique_ptr<COdbMetaClass>, 131>& Registry()
{
    static std::array<std::unique_ptr<COdbMetaClass>, 131> registry;  // made on first use
    return registry;
}

// Counts live environments, so that the first installs the new handler and the last puts the
// earlier one back.
int gEnvironmentCount = 0;
std::new_handler gPreviousHandler = nullptr;

void NewHandlerTrampoline()
{
    // A new handler is not told the size that failed, so a fixed amount is asked for. Returning
    // makes operator new try again, so when nothing was purged the exception is needed to end that
    // loop.
    if (OdbNewHandler(65536) == 0)
        throw std::bad_alloc();
}


std::unique_ptr<COdbStandardEnvironment>& FallbackEnvironment()
{
    static std::unique_ptr<COdbStandardEnvironment> fallback;
    return fallback;
}

}  // namespace

int COdbFileFormat::Compare(const COdbFileFormat& other) const
{
    // One greater value is enough, even if the other is smaller. Version 1024 with type 1 against
    // version 512 with type 2 gives 6 in both directions.
    if (fVersion > other.fVersion || fType > other.fType)
        return 6;
    if (fVersion == other.fVersion && fType == other.fType)
        return 2;
    return 1;
}

COdbMetaClassBase::COdbMetaClassBase(int32_t id, int32_t parentId, const char* name, OdbFactory factory)
    : fFactory(factory), fParentCount(parentId != 0 ? 1 : 0), fID(id), fParentID(parentId), fName(name)
{
}

COdbMetaClass::COdbMetaClass(int32_t id, int32_t parentId, const char* name, OdbFactory factory,
                             OdbKeyFactory keyFactory)
    : COdbMetaClassBase(id, parentId, name, factory), fKeyFactory(keyFactory)
{
    // A class with a parent, and the root class, is entered in its own ID index.
    if (parentId != 0 || id == kOdbPersistClass) {
        fIndexes[0] = IndexEntry{kOdbIDIndexClass, id, kOdbTagNull, 1};
        fIndexCount = 1;
    }
    // The inherited key factory is copied once, here, so a parent must be registered before its
    // subclasses for them to get it.
    if (fKeyFactory == nullptr) {
        for (const COdbMetaClass* p = GetParent(0); p != nullptr; p = p->GetParent(0)) {
            if (p->fKeyFactory != nullptr) {
                fKeyFactory = p->fKeyFactory;
                break;
            }
            // While an ID is being registered again, the table still holds its old entry; a parent
            // chain that leads back to it ends here.
            if (p->fID == id)
                break;
        }
    }
}

COdbMetaClass* COdbMetaClass::GetParent(int index) const
{
    // There is at most one parent, at index 0. A class naming itself as parent counts as having
    // none.
    if (index != 0 || fParentCount == 0 || fParentID == fID)
        return nullptr;
    return OdbFindMetaClass(fParentID);
}

bool COdbMetaClass::IsDerivedFrom(int32_t id) const
{
    const COdbMetaClass* c = this;
    // The registry holds at most 131 classes; a longer chain is a loop.
    for (int steps = 0; c != nullptr && steps < 131; ++steps) {
        if (c->fID == id)
            return true;
        c = c->GetParent(0);
    }
    return false;
}

int COdbMetaClass::GetIndexClassIDs(int32_t* out) const
{
    // The caller's array needs room for kOdbMaxIndexEntries IDs.
    for (int i = 0; i < fIndexCount; ++i)
        out[i] = fIndexes[i].indexClassID;
    return fIndexCount;
}

// An entry is identified by index class and key tag together. Its uses are counted in the entry of
// the owning class; an entry owned elsewhere only names that owner.
void COdbMetaClass::AddIndexHere(int32_t indexClassID, uint32_t keyTag, int32_t ownerClassID)
{
    int slot = 0;
    while (slot < fIndexCount &&
           !(fIndexes[slot].indexClassID == indexClassID && fIndexes[slot].keyTag == keyTag))
        ++slot;
    if (slot == fIndexCount) {
        if (fIndexCount >= kOdbMaxIndexEntries)
            OdbFail(kOdbNoMemory);
        fIndexes[slot] = IndexEntry{indexClassID, fID, keyTag, 0};
        ++fIndexCount;
    } else if (fIndexes[slot].ownerClassID == fID || fIndexes[slot].ownerClassID == 0) {
        --fIndexes[slot].useCount;
    } else {
        // The entry changes owner, so the old owner loses a use. That owner is another class, so
        // closing a gap in its array cannot move this slot.
        OdbRemoveIndexUse(fIndexes[slot].ownerClassID, indexClassID, keyTag, false);
    }
    IndexEntry& e = fIndexes[slot];
    e.indexClassID = indexClassID;
    e.keyTag = keyTag;
    if (ownerClassID != 0 && ownerClassID != fID) {
        e.ownerClassID = ownerClassID;
        OdbRemoveIndexUse(ownerClassID, indexClassID, keyTag, true);
    } else {
        e.ownerClassID = fID;
        e.useCount = 1;
    }
}

void COdbMetaClass::AddIndex(int32_t indexClassID, uint32_t keyTag, int32_t ownerClassID, bool propagate)
{
    // This class comes first because, when it is the owner, its entry must exist before subclasses
    // can count on it. A new index with two subclasses brings its use count to 1, then 2, then 3.
    // With owner 0, each class owns its own entry instead.
    AddIndexHere(indexClassID, keyTag, ownerClassID);
    if (!propagate)
        return;
    // Parents keep no list of subclasses, so the whole ID range is searched. IsDerivedFrom also
    // accepts the class itself, hence the test against this.
    for (int32_t id = kOdbMinClassID; id <= kOdbMaxClassID; ++id) {
        COdbMetaClass* c = OdbFindMetaClass(id);
        if (id != 0 && c != nullptr && c != this && c->IsDerivedFrom(fID))
            c->AddIndexHere(indexClassID, keyTag, ownerClassID);
    }
}

void OdbRemoveIndexUse(int32_t classID, int32_t indexClassID, uint32_t keyTag, bool increment)
{
    COdbMetaClass* c = OdbFindMetaClass(classID);
    // An unknown class, like a missing entry further down, is passed over silently.
    if (c == nullptr)
        return;
    for (int i = 0; i < c->fIndexCount; ++i) {
        COdbMetaClass::IndexEntry& e = c->fIndexes[i];
        if (e.indexClassID != indexClassID || e.keyTag != keyTag)
            continue;
        e.useCount = static_cast<int16_t>(e.useCount + (increment ? 1 : -1));
        // An entry that names another class as owner stays, whatever its own count.
        if (e.useCount <= 0 && (e.ownerClassID == 0 || e.ownerClassID == classID)) {
            // Later entries move down so that the array has no gaps and keeps its order: removing
            // entry 1 of 4 moves 2 and 3 to 1 and 2 and clears slot 3.
            for (int j = i + 1; j < c->fIndexCount; ++j)
                c->fIndexes[j - 1] = c->fIndexes[j];
            --c->fIndexCount;
            c->fIndexes[c->fIndexCount] = {};
        }
        return;
    }
}

COdbMetaClass* OdbFindMetaClass(int32_t id)
{
    if (id < kOdbMinClassID || id > kOdbMaxClassID)
        return nullptr;
    return Registry()[static_cast<size_t>(id - kOdbMinClassID)].get();
}

COdbMetaClass* OdbRegisterMetaClass(int32_t id, int32_t parentId, const char* name, OdbFactory factory,
                                    OdbKeyFactory keyFactory)
{
    if (id < kOdbMinClassID || id > kOdbMaxClassID)
        OdbFail(kOdbNoMemory);
    auto entry = std::make_unique<COdbMetaClass>(id, parentId, name, factory, keyFactory);
    COdbMetaClass* raw = entry.get();
    // The old entry of this ID is deleted here, so pointers to it obtained earlier must not be
    // used any more.
    Registry()[static_cast<size_t>(id - kOdbMinClassID)] = std::move(entry);
    return raw;
}

void OdbClearRegistry()
{
    for (auto& slot : Registry())
        slot.reset();
}

void OdbRegisterBuiltinClasses()
{
    // Class 1 stands for the whole set; after OdbClearRegistry it is gone and the set is
    // registered again.
    if (OdbFindMetaClass(kOdbPersistClass) != nullptr)
        return;
    OdbRegisterMetaClass(kOdbPersistClass, 0, "COdbPersist", OdbNewPersistObject);
    OdbRegisterMetaClass(kOdbClassClass, 0, "COdbClass", OdbNewClassNode);
    OdbRegisterMetaClass(kOdbSubclassClass, 0, "COdbSubclass", OdbNewSubclassNode);
    OdbRegisterMetaClass(kOdbFreeListClass, 0, "COdbFreeList", OdbNewFreeListNode);
    OdbRegisterMetaClass(kOdbInodeClass, 0, "COdbInode", OdbNewInodeNode);
    OdbRegisterIndexClasses();
}

// ---- Environment ----------------------------------------------------------------------

void OdbPurgeThroughEnvironment(uint32_t amount)
{
    if (gEnvironmentCount > 0 && gOdbEnvironment != nullptr)
        gOdbEnvironment->PurgeRequest(amount);
}

COdbEnvironment::COdbEnvironment()
{
    if (gEnvironmentCount++ == 0) {
        gPreviousHandler = std::set_new_handler(NewHandlerTrampoline);
    }
}

COdbEnvironment::~COdbEnvironment()
{
    if (--gEnvironmentCount == 0) {
        std::set_new_handler(gPreviousHandler);
    }
}

COdbStandardEnvironment::COdbStandardEnvironment()
{
    // Called from a constructor, this runs the version known to this class, not an override in a
    // class derived from it.
    RegisterBuiltinClasses();
    gOdbEnvironment = this;
}

COdbStandardEnvironment::~COdbStandardEnvironment()
{
    // Actions still waiting are deleted without being run.
    while (fCount > 0)
        RemoveAt(fCount - 1);
    GlobalFree(fActions);
    // A newer environment may have taken over; its pointer must survive the end of this one.
    if (gOdbEnvironment == this)
        gOdbEnvironment = nullptr;
}

const COdbFileFormat* COdbStandardEnvironment::GetFileFormat(COdbStreamBase*, bool, uint32_t version,
                                                             uint32_t type)
{
    static constexpr uint32_t kVersions[4] = {kOdbFormat512, kOdbFormat768, kOdbFormat769, kOdbFormat1024};
    for (int i = 0; i < 4; ++i) {
        if (kVersions[i] != version)
            continue;
        if (!fFormats[i]) {
            const uint8_t o2 = version == kOdbFormat1024 ? 1 : 0;
            const uint8_t o3 = version >= kOdbFormat769 ? 1 : 0;
            fFormats[i] = std::make_unique<COdbFileFormat>(type, version, 1, o2, o3, true, 16,
                                                           version == kOdbFormat1024 ? 6 : 4);
        }
        // The environment keeps ownership, so the descriptor lives only as long as the environment
        // does.
        return fFormats[i].get();
    }
    return nullptr;
}

void COdbStandardEnvironment::AddDeferredAction(std::unique_ptr<COdbDeferredAction> action)
{
    if (fCount == fCapacity) {
        const uint32_t capacity = fCapacity + 4;
        auto* grown = static_cast<COdbDeferredAction**>(GlobalAllocZeroed(capacity * sizeof(void*)));
        // The action still belongs to the parameter here, so a failed growth leaves the list
        // unchanged and the action is not leaked.
        OdbFailNil(grown);
        if (fCount > 0)
            std::memcpy(grown, fActions, fCount * sizeof(void*));
        GlobalFree(fActions);
        fActions = grown;
        fCapacity = capacity;
    }
    fActions[fCount++] = action.release();
}

void COdbStandardEnvironment::RemoveAt(uint32_t index)
{
    // The action is destroyed on return, after the list has been closed up.
    std::unique_ptr<COdbDeferredAction> gone(fActions[index]);
    for (uint32_t i = index + 1; i < fCount; ++i)
        fActions[i - 1] = fActions[i];
    --fCount;
    fActions[fCount] = nullptr;
}

void COdbStandardEnvironment::RunDeferredActions()
{
    // Last to first; each leaves the list before it runs, so a failing action is not
    // run twice, and actions queued while running wait for the next turn at the end.
    while (fCount > 0) {
        std::unique_ptr<COdbDeferredAction> action(fActions[fCount - 1]);
        fActions[--fCount] = nullptr;
        action->Run(0);
    }
}

void COdbStandardEnvironment::RemoveDeferredAction(COdbDeferredAction* action)
{
    for (uint32_t i = fCount; i > 0; --i) {
        // Matched by address. The action is deleted, so the caller's pointer is invalid
        // afterwards; one that is not in the list is ignored.
        if (fActions[i - 1] == action) {
            RemoveAt(i - 1);
            return;
        }
    }
}

int COdbStandardEnvironment::PurgeRequest(uint32_t amount)
{
    if (gCurrentDatabase != nullptr)
        (void)gCurrentDatabase->Purge(amount);
    else if (gOdbOperationDepth == 0)
        // Between operations no database is current, yet a tool making its next records
        // then needs the memory of those it wrote: every open database may give some.
        (void)OdbPurgeOpenDatabases(amount);
    return 0;
}

void COdbStandardEnvironment::RunDeferredActionsOnce(bool once)
{
    if (once)
        RunDeferredActions();
}

COdbEnvironment& OdbGetEnvironment()
{
    if (gOdbEnvironment == nullptr) {
        auto& fallback = FallbackEnvironment();
        // The new environment enters itself in gOdbEnvironment while being made. An older fallback
        // is destroyed only after that, so its destructor neither clears the pointer nor takes the
        // environment count to 0.
        fallback = std::make_unique<COdbStandardEnvironment>();
    }
    return *gOdbEnvironment;
}

int OdbNewHandler(size_t size)
{
    // Objects of a running operation may be half changed: no purge inside one.
    if (gOdbOperationDepth == 0 && gCurrentDatabase != nullptr) {
        bool purged = false;
        // A purge that fails counts as no memory gained, and its failure does not leave the
        // handler.
        if (OdbRun([&] { purged = gCurrentDatabase->Purge(static_cast<uint32_t>(size)); }) == 0 && purged)
            return 1;
    }
    return 0;
}

// ---- The current database -------------------------------------------------------------

COdbDatabaseBase& OdbCurrentDatabase()
{
    if (gCurrentDatabase == nullptr)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    return *gCurrentDatabase;
}

uint32_t OdbTakeFileSpace(int64_t length)
{
    // Position 0 can mean that nothing was taken, since the header lies there and records start at
    // 256.
    return length <= 0 ? 0 : OdbCurrentDatabase().AllocateFileSpace(length);
}

uint32_t OdbTakeFreeSpaceBelow(int64_t length, uint32_t limit)
{
    return length < 1 ? 0 : OdbCurrentDatabase().FindFreeSpace(length, limit);
}

void OdbGiveFileSpace(uint32_t position, int64_t length)
{
    // Position 0 is skipped, so a result of OdbTakeFileSpace can be handed back even when nothing
    // was taken.
    if (length > 0 && position != 0)
        OdbCurrentDatabase().FreeFileSpace(position, length);
}
