// The object database for callers outside odb/. Every call runs inside a failure frame
// and answers 0 or the failure's code (odb_fail.h, odb_catalogue.h); nothing thrown leaves
// odb/. Objects and iterators handed out stay valid until released, ended or their
// database is closed (closing detaches iterators; objects kept past it answer no data).
#pragma once

#include <cstdint>

#include "odb/odb_cursor.h"

// Opens an existing database file (kRead takes no write lock and never writes). A file
// opened for writing loses the temporary objects a broken session left in it.
[[nodiscard]] int16_t OdbOpenDatabase(const char* path, OdbAccess access, COdbDatabase** out);
// Makes a new, empty database file (an existing one of that name is replaced).
[[nodiscard]] int16_t OdbCreateDatabase(const char* path, COdbDatabase** out);
// Detaches the database's iterators, closes its file and deletes it. Null does nothing.
[[nodiscard]] int16_t OdbCloseDatabase(COdbDatabase* db);
[[nodiscard]] int16_t OdbCommitDatabase(COdbDatabase* db);

// The object of a class (or a subclass, when asked) by ID, or the first the key matches;
// *out is null when there is none, else holds one reference for the caller.
[[nodiscard]] int16_t OdbFetch(COdbDatabase* db, int32_t classID, uint32_t id, bool subclasses, COdbPersist** out);
[[nodiscard]] int16_t OdbFind(COdbDatabase* db, int32_t classID, COdbSelect* key, bool subclasses, COdbPersist** out);
// Gives back a reference that a fetch or find handed out.
[[nodiscard]] int16_t OdbReleaseObject(COdbDatabase* db, COdbPersist* object);
[[nodiscard]] int16_t OdbAdd(COdbDatabase* db, COdbPersist* object);
[[nodiscard]] int16_t OdbRemove(COdbDatabase* db, COdbPersist* object);

// An iterator over a class's objects the key (borrowed; null: all) matches, standing on
// the first. OdbIterNext answers the current object (with one reference for the caller)
// and moves on; *out is null at the end. OdbEndIteration deletes the iterator.
[[nodiscard]] int16_t OdbIterate(COdbDatabase* db, int32_t classID, COdbSelect* key, bool subclasses, bool forward,
                                 COdbClassIterator** out);
[[nodiscard]] int16_t OdbIterNext(COdbClassIterator* iterator, COdbPersist** out);
[[nodiscard]] int16_t OdbEndIteration(COdbClassIterator* iterator);
