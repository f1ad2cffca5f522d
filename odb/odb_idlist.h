// ID lists and index root references. A COdbIDList (class 11) is a leaf of up to 32
// object IDs, ordered by ID, whose entries resolve to the objects themselves; its record
// always reserves room for the whole list (136 bytes, 132 without version stamps). The
// caller registers class 11 with OdbNewIDList and OdbIDListKeyFactory.
//
// An index root reference is the small record through which an owner object holds the
// root of an index tree by file mark: it loads the root on demand and adds or removes
// objects' keys in the tree. An owner that keeps one answers ReplaceChild by handing
// the call to ReplaceRoot, so that a root replaced by a split or a collapse reaches it.
#pragma once

#include <cstdint>

#include "odb/odb_index.h"

constexpr int32_t kOdbIDListClass = 11;

class COdbIDList : public COdbNode {
public:
    COdbIDList(uint8_t count, COdbPersist* parent, uint32_t id);

    [[nodiscard]] int32_t GetClassID() const override { return kOdbIDListClass; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override;
    [[nodiscard]] uint32_t GetEntrySize() const override { return 4; }
    // 'ID  ' answers the entry's ID; other fields are the object's.
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override;
    // The object of the current object class (or a subclass) with the entry's ID,
    // without a reference of the caller's own; null when there is none.
    COdbPersist* GetEntryObject(int index) override;
    // Enters the object's ID at index.
    COdbNode* InsertObject(int index, COdbPersist* object) override;
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) override;
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) override;
    [[nodiscard]] uint32_t IDAt(int index) const { return fIDs[index]; }

private:
    uint32_t fIDs[32] = {};
};

COdbPersist* OdbNewIDList();
// 'ngky': an ID predicate on the object's ID; 'ncsp': yes for no predicate, an ID
// predicate or an AND led by ID predicates.
void* OdbIDListKeyFactory(uint32_t request, void* target);

class COdbIndexRootRef {
public:
    COdbIndexRootRef(COdbPersist* owner, int32_t indexClassID) : fOwner(owner), fIndexClassID(indexClassID) {}
    ~COdbIndexRootRef();  // lets the loaded root go
    COdbIndexRootRef(const COdbIndexRootRef&) = delete;
    COdbIndexRootRef& operator=(const COdbIndexRootRef&) = delete;

    // The loaded root: read from the mark, or with create a new empty leaf of the index
    // class (with file space when the owner is stored); null when there is none.
    COdbNode* GetRoot(bool create);
    // Makes replacement (or none) the root in place of old; false when old is not the
    // loaded root. The owner is marked changed.
    bool ReplaceRoot(COdbNode* old, COdbNode* replacement);
    // Enters the object's key (nothing when it is there already), or takes it out.
    void AddKey(COdbPersist* object);
    void RemoveKey(COdbPersist* object);

    [[nodiscard]] uint32_t Mark() const { return fMark; }
    void SetMark(uint32_t mark) { fMark = mark; }
    [[nodiscard]] COdbNode* LoadedRoot() const { return fRoot; }
    [[nodiscard]] int32_t IndexClassID() const { return fIndexClassID; }

private:
    uint32_t fMark = 0;
    COdbPersist* fOwner;
    int32_t fIndexClassID;
    COdbNode* fRoot = nullptr;
};
