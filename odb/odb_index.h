// Indexes: the leaves of the index trees through which a class's objects are found. The
// primary index (COdbIDIndex, class 7) holds the objects themselves, ordered by ID: an
// entry names an object's file place and ID and caches the object once loaded (the
// entry's reference keeps it; the leaf is the object's fParent). Secondary indexes hold
// pairs of an object ID and one field's value (the key tag), ordered by value and then
// by ID; they find the object itself through the class catalogue.
//
// Every operation runs with the three tree settings of odb_node.h: the current leaf
// class, the current object class (the class whose objects the entries name) and the
// current key tag (the field a secondary index is keyed on).
//
// Key factories (registered with each index class): 'ngky' with an object answers a new
// key predicate that finds that object's entry (the caller deletes it); 'ncsp' with a
// predicate answers non-null when the index can serve a query with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "odb/odb_database.h"

// Index class IDs. Frozen: stored in class records and index roots.
constexpr int32_t kOdbDoubleIndexClass = -3;
constexpr int32_t kOdbFloatIndexClass = -4;
constexpr int32_t kOdbNativeStringIndexClass = -5;
constexpr int32_t kOdbStringIndexClass = -6;
constexpr int32_t kOdbLongIndexClass = -7;
constexpr int32_t kOdbULongIndexClass = -8;

// Key factory requests. Frozen.
constexpr uint32_t kOdbRequestNewKey = 0x6E676B79;    // 'ngky'
constexpr uint32_t kOdbRequestCanServe = 0x6E637370;  // 'ncsp'

// Widths of the text keys: the characters a key keeps (it is cut on entry and on search).
constexpr uint32_t kOdbStringKeyChars = 31;
constexpr uint32_t kOdbNativeKeyChars = 255;

// Finds an object of a class (and its subclasses when asked) by ID, without adding a
// reference; null when there is no current database or no such object. Defined by the
// class catalogue (odb_catalogue.cpp), which sits above the indexes.
[[nodiscard]] COdbPersist* OdbFindByID(int32_t classID, uint32_t id, bool subclasses);

// The primary index leaf.
class COdbIDIndex : public COdbNode {
public:
    struct Slot {
        uint32_t mark;
        uint32_t id;
        COdbPersist* object;  // cached, holding the entry's reference
    };

    COdbIDIndex(uint8_t count, COdbPersist* parent, uint32_t id);
    ~COdbIDIndex() override;

    [[nodiscard]] int32_t GetClassID() const override { return kOdbIDIndexClass; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override;
    [[nodiscard]] uint32_t GetEntrySize() const override { return sizeof(Slot); }
    // A search reads the place and ID, never the cached object.
    [[nodiscard]] uint32_t GetSearchedBytes() const override { return offsetof(Slot, object); }
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override;
    // The cached object, or the object read from its mark (a new object of the current
    // object class); null for an index out of range.
    COdbPersist* GetEntryObject(int index) override;
    // Enters the object at index: a stored leaf first gives the object its own file
    // place (and an ID when it has none); the entry takes one reference.
    COdbNode* InsertObject(int index, COdbPersist* object) override;
    [[nodiscard]] int IndexOfChild(const COdbPersist* child) const override;
    void ForgetChild(int index) override;
    void EntryMoved(int index) override;
    bool Purge() override;
    void RemoveFromFile() override;
    void AllocateInFile() override;
    // With force every object is loaded and written; entries follow moved objects.
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate) override;
    uint32_t Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat) override;
    bool PurgeFor(uint32_t& amount) override;
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) override;
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) override;

    [[nodiscard]] const Slot& SlotAt(int index) const { return fSlots[index]; }
    // The object's file place changed: the entry takes it.
    void ObjectMoved(int index);

private:
    Slot fSlots[32] = {};
};

// Removes entry index of leaf; when leaf is the object's primary leaf, the object also
// gives back its file space and the entry's reference. An object the entry's slot held
// loses the slot's reference with the entry, named or not, and when the removal fails
// once the slot was forgotten. Answers the new root or null.
COdbNode* OdbRemoveEntryOf(COdbNode* leaf, int index, COdbPersist* object);

// A secondary index leaf: entries of an object ID and a key of one type.
class COdbSecondaryIndex : public COdbNode {
public:
    COdbSecondaryIndex(uint8_t* entries, COdbPersist* parent, uint32_t id);

    // The key's value type ('long', 'ulng', 'sing', 'doub', 'text', 'TEXT').
    [[nodiscard]] virtual uint32_t KeyType() const = 0;
    [[nodiscard]] virtual uint32_t EntryID(int index) const = 0;
    // 'ID  ' and the current key tag are answered from the entry; other fields load the
    // object through the catalogue.
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override;
    COdbPersist* GetEntryObject(int index) override;
    // The key of a text index in place: searches compare it without copying it out.
    [[nodiscard]] const char* GetEntryText(int index, uint32_t tag) override;
    COdbNode* InsertObject(int index, COdbPersist* object) override;
    bool PurgeFor(uint32_t& amount) override;

protected:
    // The stored key of entry index in the key type's buffer form.
    virtual const void* KeyAt(int index) const = 0;
    // Builds an entry from an ID and a key fetched in the key type; false when the
    // object does not have the field.
    virtual void MakeEntry(void* entry, uint32_t id, const void* key) const = 0;
};

// The six secondary index classes; only their key type differs.
template <int32_t kClass, class Key, uint32_t kFileLength>
class COdbValueIndex final : public COdbSecondaryIndex {
public:
    struct Entry {
        uint32_t id;
        Key key;
    };
    COdbValueIndex(uint8_t count, COdbPersist* parent, uint32_t id);
    [[nodiscard]] int32_t GetClassID() const override { return kClass; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat*) const override { return kFileLength; }
    [[nodiscard]] uint32_t GetEntrySize() const override { return sizeof(Entry); }
    [[nodiscard]] uint32_t KeyType() const override;
    [[nodiscard]] uint32_t EntryID(int index) const override { return fEntryArray[index].id; }
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) override;
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) override;
    [[nodiscard]] const Entry& EntryAt(int index) const { return fEntryArray[index]; }

protected:
    const void* KeyAt(int index) const override { return &fEntryArray[index].key; }
    void MakeEntry(void* entry, uint32_t id, const void* key) const override;

private:
    // Not cleared here: every persistent object comes zero-filled from the budget
    // (OdbAllocate), and clearing a text leaf's 8 KB again would cost each leaf read
    // about as much as decoding its entries.
    Entry fEntryArray[32];
};

// Text keys as held in memory: a 32-byte text (31 characters) and a 256-byte one.
struct OdbShortKey {
    char text[32];
};
using COdbDoubleIndex = COdbValueIndex<kOdbDoubleIndexClass, double, 392>;
using COdbFloatIndex = COdbValueIndex<kOdbFloatIndexClass, float, 264>;
using COdbNativeStringIndex = COdbValueIndex<kOdbNativeStringIndexClass, COdbFixedString, 8328>;
using COdbStringIndex = COdbValueIndex<kOdbStringIndexClass, OdbShortKey, 1160>;
using COdbLongIndex = COdbValueIndex<kOdbLongIndexClass, int32_t, 264>;
using COdbULongIndex = COdbValueIndex<kOdbULongIndexClass, uint32_t, 264>;

// Whether a class ID names one of the seven index classes.
[[nodiscard]] bool OdbIsIndexClass(int32_t classID);
// Asks the key factory of an index class. 'ngky': a new key predicate for the object
// with the current key tag (null when the object lacks the field); 'ncsp': whether the
// index serves the predicate (an AND gets its key count, and may be reordered).
[[nodiscard]] COdbSelect* OdbMakeIndexKey(int32_t indexClassID, COdbPersist* object);
[[nodiscard]] bool OdbIndexCanServe(int32_t indexClassID, COdbSelect* predicate);
// The key factory of the primary index.
void* OdbIDIndexKeyFactory(uint32_t request, void* target);
// The memory a loaded leaf of an index class takes (0 for other IDs).
[[nodiscard]] size_t OdbIndexLeafBytes(int32_t indexClassID);
// A new empty leaf of an index class (null for other IDs).
[[nodiscard]] COdbNode* OdbNewIndexLeaf(int32_t indexClassID);
