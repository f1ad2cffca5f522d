// The class catalogue: the class tree of the database file, one class entry per class the
// file holds. An entry counts the class's own objects, names its subclass list (the
// classes entered with it as their parent, in entry order) and holds up to six index
// records, each naming the root of an index tree. Record 0 of a class with a parent (and
// of class 1) is the primary index, which holds the class's objects. A record owned by
// another class (an inherited index) shares that class's tree.
//
// Through the catalogue a database enters classes, adds, removes, counts and finds
// objects, keeps every index of a class in step, rebuilds indexes the registry declares
// and removes temporary objects. The database entry points at the end of this header
// run each as a guarded operation with the database current; callers outside odb/ reach
// them through odb/odb.h.
//
// Object references: a found object comes with one reference of the caller's own
// (Release it); objects stay cached in their primary leaf, which holds one more.
#pragma once

#include <cstdint>
#include <vector>

#include "odb/odb_idlist.h"

// Codes of the catalogue. Frozen: callers compare against them.
constexpr int16_t kOdbAlreadyPresent = -94;  // adding an object the database holds
constexpr int16_t kOdbNotPresent = -95;      // removing an object the database does not hold
constexpr int16_t kOdbTooDeep = -96;         // more than 8 classes on a path, or 8 shared owners
constexpr int16_t kOdbUnknownClass = -97;    // a class that is not registered
constexpr int kOdbMaxClassPath = 8;

// A class entry: the class node holding it and its index there.
struct OdbClassRef {
    COdbClass* node = nullptr;
    int index = -1;
    [[nodiscard]] explicit operator bool() const { return node != nullptr; }
    [[nodiscard]] COdbClass::ClassEntry& Entry() const { return node->EntryAt(index); }
};

// ---- Catalogue operations (run inside a guarded operation of the current database) ----

// The class IDs of the class tree at `root`, in tree order; the root is held for the
// walk. A leaf that is not a class node is damage.
[[nodiscard]] std::vector<int32_t> OdbClassIDsOfTree(COdbNode* root);
// The entry of a class, or none; with create a missing class tree is made.
[[nodiscard]] OdbClassRef OdbFindClassEntry(int32_t classID, bool create);
// Enters a registered class (its parent first); false when it is there already.
bool OdbRegisterClassInFile(int32_t classID);
void OdbCatalogueAddObject(COdbPersist* object);
void OdbCatalogueRemoveObject(COdbPersist* object);
// Searches a class (and its subclasses) for objects the predicate matches (every object
// without one). With fn, fn(leaf, index, argument, user) is called per match until it
// answers non-null, which is returned. Without fn, matches are collected with one
// reference each into user (a std::vector<COdbPersist*>*), or without user the first
// match is returned with one reference. Entries whose object is missing are skipped.
void* OdbFindObjects(int32_t classID, COdbSelect* predicate, bool subclasses, OdbEntryFunction fn, void* user,
                     void* argument);
// The object count, with subclasses counted once each; -1 when the class is not in the file.
[[nodiscard]] int32_t OdbCountObjects(int32_t classID, bool subclasses);
using OdbClassFunction = void* (*)(COdbClass* node, int index, void* argument, void* user);
// Calls fn for the class's entry and, with subclasses, every class below it: forward a
// class before its subclasses (in entry order), backward exactly the reverse. A subclass
// list that loops or names a class that is not registered or not in the file is damage.
void* OdbForEachClass(int32_t classID, void* argument, bool forward, bool subclasses, OdbClassFunction fn, void* user);
// Walks the classes of a subclass list (root of its owner) as OdbForEachClass does, each
// with its own subclasses; with after set, entries up to and including that class are
// skipped.
void* OdbForEachSubclass(COdbNode* root, bool forward, int32_t after, OdbClassFunction fn, void* user);
// Brings the class's index records in line with the registry, building missing indexes
// from the objects; true when anything changed. Inherited records in a file older than
// 769 fail with kOdbNeedsNewerFormat.
bool OdbSyncIndexes(int32_t classID, bool subclasses);
void OdbMarkClassTemporary(int32_t classID, bool value);
// Removes objects with fTemporary set, and all objects of temporary classes (of every
// class with all).
void OdbCatalogueRemoveTemporaries(bool all);
// The number of classes whose records use the tree of (owner, index class, key tag).
[[nodiscard]] int OdbGetShareCountFor(int32_t ownerClassID, int32_t indexClassID, uint32_t keyTag);

// The root of record rec of an entry: cached, loaded, or with create a new empty leaf.
COdbNode* OdbGetIndexRoot(const OdbClassRef& ref, int rec, bool create);
COdbNode* OdbGetSubclassRoot(const OdbClassRef& ref);
// The record whose tree holds the entries of record rec: rec itself, or the owner's
// matching record; none when the owner has no such record.
struct OdbIndexChoice {
    OdbClassRef owner;
    int rec = -1;
    [[nodiscard]] explicit operator bool() const { return static_cast<bool>(owner) && rec >= 0; }
    [[nodiscard]] COdbClass::IndexRecord& Record() const { return owner.Entry().indexes[rec]; }
};
[[nodiscard]] OdbIndexChoice OdbResolveOwner(const OdbClassRef& ref, int rec);
// The index a search of the class with the predicate uses: the first record whose index
// serves it (an AND gets its key count), resolved to its owner; else the primary index.
// served says whether an index serves the predicate (false: every entry is tested).
[[nodiscard]] OdbIndexChoice OdbChooseIndex(const OdbClassRef& ref, COdbSelect* predicate, bool& served);
// Enters the object in one index tree (current leaf class and key tag set); the new root
// or null.
COdbNode* OdbIndexInsert(COdbNode* root, COdbPersist* object);

// A predicate's key part, as an index search sees it: an AND answers the result of its
// key-count leading sub-predicates; any other predicate answers itself. Borrows the
// predicate.
class COdbKeyPartSelect : public COdbSelect {
public:
    explicit COdbKeyPartSelect(COdbSelect* predicate) : COdbSelect(0), fPredicate(predicate) {}
    int Match(COdbPersist* target, int index, int* codeOut) override;

private:
    COdbSelect* fPredicate;
};

// ---- Database entry points --------------------------------------------------------------

// Gives the object an ID when it has none and enters it in its class's indexes (the
// class enters the file first when needed). kOdbAlreadyPresent when the database holds
// an object of that ID in the class; nothing changes then.
void OdbAddObject(COdbDatabase& db, COdbPersist* object);
// Takes the object out of its class's indexes and gives back its file space;
// kOdbNotPresent when it is not in its primary index.
void OdbRemoveObject(COdbDatabase& db, COdbPersist* object);
// The first object of the class (and subclasses) the key matches, with one reference;
// null when none. db null: the current database.
[[nodiscard]] COdbPersist* OdbFindObject(COdbDatabase* db, int32_t classID, COdbSelect* key, bool subclasses);
// The object of that ID (null for 0, which names none).
[[nodiscard]] COdbPersist* OdbFindObjectByID(COdbDatabase* db, int32_t classID, uint32_t id, bool subclasses);
// Enters a registered class; true when it was added.
bool OdbAddClass(COdbDatabase& db, int32_t classID);
[[nodiscard]] int32_t OdbCountObjectsIn(COdbDatabase& db, int32_t classID, bool subclasses);
void OdbRemoveTemporaries(COdbDatabase& db, bool all);
void OdbSetClassTemporary(COdbDatabase& db, int32_t classID, bool value);
// Brings every class's indexes in line with the registry (notifications 512 and 513).
void OdbReconcile(COdbDatabase& db);
