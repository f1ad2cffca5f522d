// The environment: the process-wide singleton through which the database reaches its
// surroundings. It hands out file-format descriptors by version, keeps the class registry
// (131 slots for class IDs -30..100) and a queue of deferred actions, and forwards purge
// requests to the current database. Everything here is made on first use.
#pragma once

#include <cstdint>
#include <memory>

#include "odb/odb_stream.h"

class COdbPersist;

// Format versions. Frozen: stored in file headers.
constexpr uint32_t kOdbFormat512 = 512;
constexpr uint32_t kOdbFormat768 = 768;
constexpr uint32_t kOdbFormat769 = 769;
constexpr uint32_t kOdbFormat1024 = 1024;

// A file format: type and version as stored in the header, and whether records carry
// version stamps. The option bytes and sizes are kept but steer nothing.
class COdbFileFormat {
public:
    COdbFileFormat(uint32_t type, uint32_t version, uint8_t o1, uint8_t o2, uint8_t o3, bool stamps,
                   uint32_t size1, uint32_t size2)
        : fType(type), fVersion(version), fOptions{o1, o2, o3}, fStamps(stamps), fSizes{size1, size2}
    {
    }
    virtual ~COdbFileFormat() = default;
    // 2 for every pair: every format can be converted into every other.
    [[nodiscard]] virtual int CompatibleWith(const COdbFileFormat& /*other*/) const { return 2; }
    // 6 when this version or type (unsigned) is greater, 2 when both are equal, else 1.
    [[nodiscard]] virtual int Compare(const COdbFileFormat& other) const;

    [[nodiscard]] uint32_t Type() const { return fType; }
    [[nodiscard]] uint32_t Version() const { return fVersion; }
    [[nodiscard]] bool StoresStamps() const { return fStamps; }
    // Index records a class record holds in this format: 4 before 1024, then 6.
    [[nodiscard]] int IndexRecordCount() const { return fVersion >= kOdbFormat1024 ? 6 : 4; }

private:
    uint32_t fType;
    uint32_t fVersion;
    [[maybe_unused]] uint8_t fOptions[3];
    bool fStamps;
    [[maybe_unused]] uint32_t fSizes[2];
};

// ---- Class registry -------------------------------------------------------------------

constexpr int32_t kOdbMinClassID = -30;
constexpr int32_t kOdbMaxClassID = 100;
constexpr int kOdbMaxIndexEntries = 6;
constexpr uint32_t kOdbTagNull = 0x6E756C6C;  // 'null'

// Built-in class IDs. Frozen: stored in class records and node roots.
constexpr int32_t kOdbPersistClass = 1;
constexpr int32_t kOdbClassClass = 3;
constexpr int32_t kOdbSubclassClass = 4;
constexpr int32_t kOdbFreeListClass = 5;
constexpr int32_t kOdbInodeClass = 6;
constexpr int32_t kOdbIDIndexClass = 7;

using OdbFactory = COdbPersist* (*)();
// A key factory answers a request ('ngky': a new key predicate for an object; 'ncsp':
// whether the index serves a predicate) about an object or predicate.
using OdbKeyFactory = void* (*)(uint32_t request, void* target);

class COdbMetaClassBase {
public:
    COdbMetaClassBase(int32_t id, int32_t parentId, const char* name, OdbFactory factory);
    virtual ~COdbMetaClassBase() = default;

    OdbFactory fFactory;
    int16_t fParentCount;
    int32_t fID;
    int32_t fParentID;
    COdbFixedString fName;
};

// The registry entry of a persistent class and the indexes its objects are entered in.
class COdbMetaClass : public COdbMetaClassBase {
public:
    struct IndexEntry {
        int32_t indexClassID;
        int32_t ownerClassID;
        uint32_t keyTag;
        int16_t useCount;
    };

    COdbMetaClass(int32_t id, int32_t parentId, const char* name, OdbFactory factory,
                  OdbKeyFactory keyFactory);

    [[nodiscard]] COdbMetaClass* GetParent(int index) const;
    [[nodiscard]] bool IsDerivedFrom(int32_t id) const;
    // Copies the index class IDs in order; answers how many.
    int GetIndexClassIDs(int32_t* out) const;
    // Adds an index use (see the registry's rules); fails with 12 past six entries.
    void AddIndex(int32_t indexClassID, uint32_t keyTag, int32_t ownerClassID, bool propagate);

    OdbKeyFactory fKeyFactory;
    uint8_t fReserved = 0;
    int16_t fIndexCount = 0;
    IndexEntry fIndexes[kOdbMaxIndexEntries] = {};

private:
    void AddIndexHere(int32_t indexClassID, uint32_t keyTag, int32_t ownerClassID);
};

// The entry of a class ID; null outside -30..100 or when none is registered.
[[nodiscard]] COdbMetaClass* OdbFindMetaClass(int32_t id);
// Registers a class, replacing (and deleting) a previous entry of that ID. Fails with 12
// for an ID outside -30..100.
COdbMetaClass* OdbRegisterMetaClass(int32_t id, int32_t parentId, const char* name, OdbFactory factory,
                                    OdbKeyFactory keyFactory = nullptr);
void OdbClearRegistry();
// Adds (increment) or takes one use of a class's matching index entry; an entry left
// unused is removed when its owner is 0 or the class itself.
void OdbRemoveIndexUse(int32_t classID, int32_t indexClassID, uint32_t keyTag, bool increment);
// Registers classes 1 and 3-6 when class 1 is not registered yet.
void OdbRegisterBuiltinClasses();

// Factories of the built-in classes, defined by the layers that own them.
COdbPersist* OdbNewPersistObject();
COdbPersist* OdbNewClassNode();
COdbPersist* OdbNewSubclassNode();
COdbPersist* OdbNewFreeListNode();
COdbPersist* OdbNewInodeNode();
// Registers the primary index (7) and the six secondary index classes (-3..-8); defined
// by the index layer.
void OdbRegisterIndexClasses();

// ---- Environment ----------------------------------------------------------------------

// Work queued to run later, when it cannot run now.
class COdbDeferredAction {
public:
    virtual ~COdbDeferredAction() = default;
    virtual void Run(int result) = 0;
};

// Progress notifications.
constexpr int kOdbNotifyConvertBegin = 256;
constexpr int kOdbNotifyConvertEnd = 257;
constexpr int kOdbNotifyReconcileBegin = 512;
constexpr int kOdbNotifyReconcileEnd = 513;

class COdbEnvironment {
public:
    COdbEnvironment();
    virtual ~COdbEnvironment();
    COdbEnvironment(const COdbEnvironment&) = delete;
    COdbEnvironment& operator=(const COdbEnvironment&) = delete;

    virtual void RegisterBuiltinClasses() { OdbRegisterBuiltinClasses(); }
    virtual void Notify(int /*code*/) {}
    // The descriptor of a version, or null for a version it does not know.
    virtual const COdbFileFormat* GetFileFormat(COdbStreamBase* stream, bool forWriting, uint32_t version,
                                                uint32_t type) = 0;
    virtual void AddDeferredAction(std::unique_ptr<COdbDeferredAction> action) = 0;
    virtual void RunDeferredActions() = 0;
    virtual void RemoveDeferredAction(COdbDeferredAction* action) = 0;
    virtual int PurgeRequest(uint32_t amount) = 0;
    virtual void RunDeferredActionsOnce(bool once) = 0;
    [[nodiscard]] virtual int DeferredActionCount() const = 0;
};

class COdbStandardEnvironment : public COdbEnvironment {
public:
    COdbStandardEnvironment();
    ~COdbStandardEnvironment() override;

    const COdbFileFormat* GetFileFormat(COdbStreamBase* stream, bool forWriting, uint32_t version,
                                        uint32_t type) override;
    void AddDeferredAction(std::unique_ptr<COdbDeferredAction> action) override;
    void RunDeferredActions() override;
    void RemoveDeferredAction(COdbDeferredAction* action) override;
    int PurgeRequest(uint32_t amount) override;
    void RunDeferredActionsOnce(bool once) override;
    [[nodiscard]] int DeferredActionCount() const override { return static_cast<int>(fCount); }

private:
    void RemoveAt(uint32_t index);

    std::unique_ptr<COdbFileFormat> fFormats[4];
    // The action list: a growable array of owned actions (grow step 4), in global memory
    // so that the memory fault hook reaches it.
    COdbDeferredAction** fActions = nullptr;
    uint32_t fCount = 0;
    uint32_t fCapacity = 0;
};

// The environment in use: the one made last, or a standard one made on first use.
extern COdbEnvironment* gOdbEnvironment;
[[nodiscard]] COdbEnvironment& OdbGetEnvironment();

// The allocation-failure handler while an environment exists: asks the current
// database to purge size bytes; 1 when the allocation should be retried. It never
// purges while a database operation runs (objects in use could be half changed).
int OdbNewHandler(size_t size);

// ---- The current database -------------------------------------------------------------
// Set by every database operation for its duration (OdbCurrentDatabaseScope,
// odb_database.h), and by the catalogue when it makes its database.
extern COdbDatabaseBase* gCurrentDatabase;
// Depth of running database operations (the new handler does not purge inside one).
extern int gOdbOperationDepth;
// The current database; fails with kOdbDamaged when there is none.
[[nodiscard]] COdbDatabaseBase& OdbCurrentDatabase();
// File space of the current database, for the layers below the free-space layer.
// Nothing is taken for a length below 1, and nothing given back for an empty range or
// position 0 (no database is needed then).
[[nodiscard]] uint32_t OdbTakeFileSpace(int64_t length);
[[nodiscard]] uint32_t OdbTakeFreeSpaceBelow(int64_t length, uint32_t limit);
void OdbGiveFileSpace(uint32_t position, int64_t length);
