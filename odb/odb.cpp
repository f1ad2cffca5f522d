// The object database's entry points for callers outside odb/.
#include "odb/odb.h"

#include <memory>

// Wraps database work in OdbRun and hands its code back, with zero meaning success. Results travel
// through out parameters, which are set to null first so that a caller does not read a stale
// pointer. A database comes from the open or create call, serves the object and iterator calls,
// and ends with OdbCloseDatabase.
int16_t OdbOpenDatabase(const char* path, OdbAccess access, COdbDatabase** out)
{
    *out = nullptr;
    auto db = std::make_unique<COdbDatabase>();
    const int16_t code = OdbRun([&] {
        db->OpenFile(path);
        db->Open(access);
        if (access == OdbAccess::kReadWrite)
            OdbRemoveTemporaries(*db, false);
    });
    // Ownership passes to the caller only on success; otherwise the unique_ptr deletes the
    // database on return.
    if (code == 0)
        *out = db.release();
    return code;
}

int16_t OdbCreateDatabase(const char* path, COdbDatabase** out)
{
    *out = nullptr;
    auto db = std::make_unique<COdbDatabase>();
    const int16_t code = OdbRun([&] {
        db->OpenFile(path);
        db->Create();
        db->Open(OdbAccess::kReadWrite);
        db->Commit();
    });
    if (code == 0)
        *out = db.release();
    return code;
}

int16_t OdbCloseDatabase(COdbDatabase* db)
{
    if (db == nullptr)
        return 0;
    // Cursors are detached while the database is still open and its object still exists.
    OdbDetachCursors(db);
    const int16_t code = OdbRun([&] { db->Close(); });
    // Runs whatever Close answered, so the pointer is dead even when an error code comes back.
    delete db;
    return code;
}

int16_t OdbCommitDatabase(COdbDatabase* db)
{
    return OdbRun([&] { db->Commit(); });
}

int16_t OdbFetch(COdbDatabase* db, int32_t classID, uint32_t id, bool subclasses, COdbPersist** out)
{
    *out = nullptr;
    return OdbRun([&] { *out = OdbFindObjectByID(db, classID, id, subclasses); });
}

int16_t OdbFind(COdbDatabase* db, int32_t classID, COdbSelect* key, bool subclasses, COdbPersist** out)
{
    *out = nullptr;
    return OdbRun([&] { *out = OdbFindObject(db, classID, key, subclasses); });
}

int16_t OdbReleaseObject(COdbDatabase* db, COdbPersist* object)
{
    if (object == nullptr)
        return 0;
    return OdbRun([&] {
        // Keeps db the current database until the lambda ends, and so throughout Release.
        OdbCurrentDatabaseScope current(db);
        object->Release();
    });
}

int16_t OdbAdd(COdbDatabase* db, COdbPersist* object)
{
    return OdbRun([&] { OdbAddObject(*db, object); });
}

int16_t OdbRemove(COdbDatabase* db, COdbPersist* object)
{
    return OdbRun([&] { OdbRemoveObject(*db, object); });
}

int16_t OdbIterate(COdbDatabase* db, int32_t classID, COdbSelect* key, bool subclasses, bool forward,
                   COdbClassIterator** out)
{
    *out = nullptr;
    return OdbRun([&] { *out = OdbMakeIterator(*db, classID, key, subclasses, forward); });
}

int16_t OdbIterNext(COdbClassIterator* iterator, COdbPersist** out)
{
    *out = nullptr;
    return OdbRun([&] {
        COdbPersist* object = iterator->Current();
        // The end of the iteration is no error: the code is zero and the out pointer stays null.
        if (object == nullptr)
            return;
        // The caller gets its own reference, taken before the iterator moves on, and gives it back
        // through OdbReleaseObject.
        object->AddReference();
        *out = object;
        (void)iterator->Next();
    });
}

int16_t OdbEndIteration(COdbClassIterator* iterator)
{
    return OdbRun([&] { delete iterator; });
}
