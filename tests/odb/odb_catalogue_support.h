// A database of table records on a temporary file, for the catalogue, cursor and oracle
// tests: plant-like records (class 20 with a native-text index on 'BOTA') and helpers
// that add, find and list them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "odb/odb_check.h"
#include "odb_test_support.h"
#include "tools/odb_table/odb_table.h"

inline const uint32_t kBota = OdbTag("BOTA");
inline const uint32_t kComm = OdbTag("COMM");
inline const uint32_t kThum = OdbTag("THUM");
inline const uint32_t kMaxh = OdbTag("MAXH");

// A subclass of the plant class with the same columns.
inline OdbTableSchema PlantLike(int32_t classID, int32_t parentID, const char* name)
{
    OdbTableSchema s = OdbPlantSchema();
    s.classID = classID;
    s.parentID = parentID;
    s.name = name;
    // The copied 'BOTA' index is dropped, so a class made here starts with its ID index alone. An
    // index that a test adds is therefore record 1 for such a class, while for class 20 record 1
    // is 'BOTA'.
    s.indexes.clear();
    return s;
}

class CatalogueDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry outlives a single test, so it is emptied here and again in TearDown;
        // classes registered by one test must not show up in the next. The plant class is
        // registered before the file is created.
        OdbClearRegistry();
        env = std::make_unique<COdbStandardEnvironment>();
        OdbRegisterTable(OdbPlantSchema());
        path = dir.File("catalogue.db");
        ASSERT_EQ(Create(), 0);
    }
    void TearDown() override
    {
        // Faults set by a test are cleared first, so that closing the database does not run into
        // them. The database then goes before the environment it was created in.
        plat::FileClearFault();
        GlobalMemoryClearFault();
        db.reset();
        env.reset();
        OdbClearRegistry();
    }

    int16_t Create()
    {
        db = std::make_unique<COdbDatabase>();
        return CreateFileAt(*db, path);
    }
    int16_t Reopen(OdbAccess access = OdbAccess::kReadWrite)
    {
        // The old database is destroyed before the new one is made, so the file is released before
        // it is opened again.
        db.reset();
        db = std::make_unique<COdbDatabase>();
        db->OpenFile(path.c_str());
        return OdbRun([&] { db->Open(access); });
    }
    int16_t Commit() { return OdbRun([&] { db->Commit(); }); }

    // A new record (one reference, the caller's) of a class with names and MAXH.
    COdbTableRecord* Make(int32_t classID, const char* comm, const char* bota, double maxh)
    {
        // The record exists only in memory until OdbAddObject is called on it, so a test can still
        // change it, for instance by setting a picture or the temporary flag.
        COdbTableRecord* r = nullptr;
        EXPECT_EQ(OdbRun([&] {
                      db->Guarded(false, [&] {
                          r = new COdbTableRecord(classID);
                          r->SetText(kComm, comm);
                          r->SetText(kBota, bota);
                          r->SetNumber(kMaxh, maxh);
                      });
                  }),
                  0);
        return r;
    }
    // Adds a new record and lets it go; answers its ID (0 on failure).
    uint32_t Add(int32_t classID, const char* comm, const char* bota, double maxh)
    {
        COdbTableRecord* r = Make(classID, comm, bota, maxh);
        if (r == nullptr)
            return 0;
        const int16_t code = OdbRun([&] { OdbAddObject(*db, r); });
        // The ID is read before the reference is released, as the record may be gone afterwards.
        const uint32_t id = code == 0 ? r->fID : 0;
        (void)OdbRun([&] { db->Guarded(false, [&] { r->Release(); }); });
        return id;
    }
    // The first object the predicate finds (one reference), or null.
    COdbTableRecord* Find(int32_t classID, COdbSelect* key, bool subclasses = false, int16_t* code = nullptr)
    {
        // Null with code 0 means that nothing matched; any other code means that the search
        // failed. An object that is not a table record also comes back as null, because of the
        // dynamic_cast.
        COdbPersist* found = nullptr;
        const int16_t c = OdbRun([&] { found = OdbFindObject(db.get(), classID, key, subclasses); });
        if (code != nullptr)
            *code = c;
        return dynamic_cast<COdbTableRecord*>(found);
    }
    void Drop(COdbPersist* object)
    {
        // Null is allowed, so the result of Find can be passed straight in.
        if (object != nullptr)
            (void)OdbRun([&] { db->Guarded(false, [&] { object->Release(); }); });
    }
    // The IDs of every object the predicate finds, in the order found.
    std::vector<uint32_t> FindAll(int32_t classID, COdbSelect* key, bool subclasses, int16_t* code = nullptr)
    {
        std::vector<uint32_t> ids;
        const int16_t c = OdbRun([&] {
            db->Guarded(false, [&] {
                std::vector<COdbPersist*> found;
                (void)OdbFindObjects(classID, key, subclasses, nullptr, &found, nullptr);
                for (COdbPersist* o : found) {
                    // Each found object carries a reference for the caller, so its ID is copied
                    // first and the reference then given back.
                    ids.push_back(o->fID);
                    o->Release();
                }
            });
        });
        if (code != nullptr)
            *code = c;
        return ids;
    }
    // The entries of one index tree in order: the key as text and the ID.
    std::vector<std::pair<std::string, uint32_t>> IndexEntries(int32_t classID, int rec)
    {
        // Record 0 is the primary index by ID; the secondary ones follow from 1. A class that is
        // not in the file and an index with no tree both give an empty list, not a failure.
        std::vector<std::pair<std::string, uint32_t>> entries;
        EXPECT_EQ(OdbRun([&] {
                      db->Guarded(false, [&] {
                          const OdbClassRef ref = OdbFindClassEntry(classID, false);
                          if (!ref)
                              return;
                          const COdbClass::IndexRecord r = ref.Entry().indexes[rec];
                          COdbNode* root = OdbGetIndexRoot(ref, rec, false);
                          if (root == nullptr)
                              return;
                          OdbTreeSettingsScope settings(r.indexClassID);
                          // The callback below has no captures and takes the key's tag from this
                          // global, so it must be set before the walk starts.
                          gOdbKeyTag = r.keyTag;
                          gOdbObjectClass = classID;
                          (void)OdbForEachEntry(
                              root,
                              [](COdbNode* leaf, int i, void*, void* user) -> void* {
                                  char key[COdbFixedString::kCapacity] = {};
                                  uint32_t id = 0;
                                  (void)leaf->GetEntryValue(i, kOdbTagID, kOdbTypeULong, &id);
                                  // The ID index has no separate key to read, so its entries come
                                  // back with an empty text and just the ID. Other keys are
                                  // converted to text, whatever their type.
                                  if (leaf->GetClassID() != kOdbIDIndexClass)
                                      (void)leaf->GetEntryValue(i, gOdbKeyTag, kOdbTypeText, key);
                                  static_cast<std::vector<std::pair<std::string, uint32_t>>*>(user)->emplace_back(key, id);
                                  // Null keeps the walk going to the next entry, so the list ends
                                  // up holding the whole tree.
                                  return nullptr;
                              },
                              &entries);
                      });
                  }),
                  0);
        return entries;
    }
    COdbClass::ClassEntry Entry(int32_t classID)
    {
        // Stays zeroed when the class is not in the file, so its classID reads 0.
        COdbClass::ClassEntry e{};
        (void)OdbRun([&] {
            db->Guarded(false, [&] {
                const OdbClassRef ref = OdbFindClassEntry(classID, false);
                if (ref)
                    e = ref.Entry();
            });
        });
        // The copy leaves the guarded section, and pointers to loaded nodes may not stay valid
        // beyond it. They are cleared here, while marks and counts are kept for the tests to
        // compare.
        e.subclassRoot = nullptr;
        for (auto& r : e.indexes)
            r.root = nullptr;
        return e;
    }
    int32_t Count(int32_t classID, bool subclasses)
    {
        // Starts at -2 so that a failed call can be told from -1, the answer for a class that is
        // not in the file.
        int32_t n = -2;
        (void)OdbRun([&] { db->Guarded(false, [&] { n = OdbCountObjects(classID, subclasses); }); });
        return n;
    }
    int16_t Check() { return OdbCheck(*db); }

    // Declared first and so destroyed last, after the database that has its file in this folder.
    TempFolder dir;
    std::string path;
    std::unique_ptr<COdbStandardEnvironment> env;
    std::unique_ptr<COdbDatabase> db;
};
