// One open database file: the file stream, the header, object IDs, the roots of the class
// tree and the free-space tree, and commit, purge, revert and convert.
//
// File layout (big-endian): 0 file type, 4 free-space root mark, 8 class-tree root mark,
// 12 class count, 16 next object ID, 20 format version, 24..255 reserved; records from 256.
//
// States: made (no file) -> OpenFile (named) -> Open (header read, formats chosen) ->
// changed -> Commit (journal written, records and header written, synced, journal
// removed) -> Close. A write operation that fails leaves memory and file out of step, so
// the database then refuses writes (kOdbWriteRefused) until it is opened again; the file
// still holds its last committed state, which the next Open restores from the journal.
//
// Every entry point runs as a guarded operation with this database current; failures
// reach the caller's frame after held and busy entries are unwound. Callers outside odb/
// wrap them in OdbRun.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "odb/odb_freespace.h"

// The layers below reach it through COdbDatabaseBase (odb_stream.h); the current database
// is gCurrentDatabase (odb_env.h).
class COdbDatabase : public COdbDatabaseBase {
public:
    COdbDatabase();
    ~COdbDatabase() override;
    COdbDatabase(const COdbDatabase&) = delete;
    COdbDatabase& operator=(const COdbDatabase&) = delete;

    // Names the file (a program path); it is not opened here. Named anew while its file
    // is open, the database gets a second stream on the new name: the next Create, Open
    // and Commit work on that file, and the commit saves the whole database into it
    // ("save as"). Afterwards the database works on the new file, or with fSaveAsCopy
    // stays on its own. Naming the open file itself drops the second stream.
    void OpenFile(const char* name);
    [[nodiscard]] COdbFileStream* GetStream(bool create) override;
    [[nodiscard]] COdbFileStream* GetSecondStream() const { return fSecond.get(); }
    // The second stream's write format, else the main stream's, else version 1024.
    [[nodiscard]] const COdbFileFormat* GetWriteFormat() override;

    // Deletes a file of that name and makes it empty; the next Open starts it afresh.
    void Create();
    // Opens the named file. Refuses files whose header names no known format
    // (kOdbDamaged), a journal waiting for a read-only open (kOdbNeedsRecovery), and a
    // journal that does not match the file (kOdbDamaged; neither file is changed).
    // With a second stream, opens and empties its file instead, in the newest format.
    void Open(OdbAccess access);
    void Close();
    void Flush(bool hard);
    [[nodiscard]] bool IsOpen() const override { return fStream != nullptr && fStream->IsOpen(); }
    // Whether the named file exists; its name without the folder, and its full name
    // (false and empty without a stream).
    [[nodiscard]] bool FileExists() const { return fStream != nullptr && fStream->Exists(); }
    [[nodiscard]] std::string GetFileName() const { return fStream ? fStream->GetFileName() : std::string(); }
    [[nodiscard]] std::string GetFilePath() const { return fStream ? fStream->GetFilePath() : std::string(); }
    // Positions the stream.
    void SetMark(uint32_t mark)
    {
        if (fStream)
            fStream->SetMark(mark);
    }

    [[nodiscard]] uint32_t NewID() override;
    [[nodiscard]] bool IsDirty() const { return fHeaderChanged || fObjectsToCommit > 0; }
    [[nodiscard]] uint32_t GetLength() const override;
    // Sets the length (the file's own only during a commit, or with fPhysicalResize;
    // outside a commit the file then only grows, as a cut would take bytes the last
    // commit may still need).
    void SetLength(uint32_t length) override;
    [[nodiscard]] int32_t GetStampMode() const override { return fStampMode; }

    // Roots, loaded on first use. Setting one takes over the caller's reference.
    [[nodiscard]] COdbNode* GetFreeList() override;
    void SetFreeList(COdbNode* node) override;
    [[nodiscard]] COdbNode* GetClassRoot(bool create);
    void SetClassRoot(COdbNode* node) override;
    void ReleaseRoots();

    // File space of this database, which must be the current one (odb_freespace.h).
    [[nodiscard]] uint32_t AllocateFileSpace(int64_t length) override;
    [[nodiscard]] uint32_t FindFreeSpace(int64_t length, uint32_t limit) override;
    void FreeFileSpace(uint32_t position, int64_t length) override;
    // Gives a range back to the free space (guarded write).
    void FreeRange(uint32_t position, uint32_t length) override;
    // Index upkeep and temporaries, through the class catalogue's hooks (below).
    void AddObject(COdbPersist* object) override;
    void RemoveObject(COdbPersist* object) override;
    // Removes objects whose fTemporary is set and every object of a class marked
    // temporary (of every class with all); nothing while fTemporaries is clear.
    void RemoveTemporaries(bool all);
    void CountDeferredFree(int delta) override { fDeferredFrees = static_cast<int16_t>(fDeferredFrees + delta); }
    // Writes everything changed, atomically (see the top of this file). With a second
    // stream every record is written into it, with the header. A copy (fSaveAsCopy) is
    // refused (kOdbWriteRefused) while the database holds changes its own file lacks:
    // written only to the copy they would be lost to it, and nodes read back from it
    // would be stale.
    void Commit(bool compact = false);
    // Drops clean cached nodes for at least amount bytes (65,536 at least); true when
    // the bytes in use fell by that much. The purge-commit mode may first write changed
    // records out (mode 1 always, mode 2 when the allocation asking has made more than 3
    // passes) so that they can go too: they are written under the commit journal and
    // the header is left alone, so the operation in progress is not committed halfway;
    // the next Commit finishes, or a reopen rolls back.
    bool Purge(uint32_t amount) override;
    // Back to the state stored in the file.
    void Revert();
    // Rewrites the trees in the write format when it differs from the read format.
    void Convert();
    // Runs the frees and other actions queued while the trees were busy.
    void RunDeferredActions();

    void ReadHeader();
    void WriteHeader();
    void AdjustCommitCount(int delta) override;
    [[nodiscard]] bool WritesRefused() const;

    // Runs body as a guarded operation of this database (see the top of this file).
    template <class Body>
    void Guarded(bool write, Body&& body);

    bool fKeepRoots = false;
    bool fTemporaries = true;
    bool fHeaderChanged = false;
    bool fCommitting = false;
    bool fCreated = false;
    bool fSaveAsCopy = false;
    bool fPhysicalResize = false;
    bool fUpgradeOnOpen = true;
    bool fWriteFailed = false;  // sticky until the next Open
    bool fPurging = false;      // a purge runs: deferred actions wait
    int16_t fPurgeCommitMode = 0;
    int16_t fDeferredFrees = 0;
    uint32_t fLengthWithoutFile = kOdbHeaderBytes;
    int32_t fObjectsToCommit = 0;
    // Header values.
    uint32_t fFileType = 0;
    uint32_t fFreeListMark = 0;
    uint32_t fClassTreeMark = 0;
    uint32_t fClassCount = 0;
    uint32_t fNextID = 1;
    uint32_t fVersion = kOdbFormat1024;
    int32_t fStampMode = 0;

private:
    void CheckWritable();
    void DrainDeferredActions();
    // Writes the changed records of both trees; with finish also the header, a sync and
    // the end of the journal (the commit point).
    void WriteRecords(bool compact, bool finish);

    COdbNode* fFreeList = nullptr;
    COdbNode* fClassRoot = nullptr;
    std::unique_ptr<COdbFileStream> fStream;
    std::unique_ptr<COdbFileStream> fSecond;
};

// ---- The class catalogue's upkeep ------------------------------------------------------
// The class catalogue (odb_catalogue.h, which declares these too) sits above this layer;
// the database calls it directly through these declarations rather than including it.
void OdbAddObject(COdbDatabase& db, COdbPersist* object);     // a guarded entry point
void OdbRemoveObject(COdbDatabase& db, COdbPersist* object);  // a guarded entry point
void OdbCatalogueRemoveTemporaries(bool all);                 // runs inside the database's guarded write

// Makes a database current for a scope and puts the previous one back.
class OdbCurrentDatabaseScope {
public:
    explicit OdbCurrentDatabaseScope(COdbDatabase* database) : fPrevious(gCurrentDatabase)
    {
        gCurrentDatabase = database;
        ++gOdbOperationDepth;
    }
    ~OdbCurrentDatabaseScope()
    {
        --gOdbOperationDepth;
        gCurrentDatabase = fPrevious;
    }
    OdbCurrentDatabaseScope(const OdbCurrentDatabaseScope&) = delete;
    OdbCurrentDatabaseScope& operator=(const OdbCurrentDatabaseScope&) = delete;

private:
    COdbDatabaseBase* fPrevious;
};

template <class Body>
void COdbDatabase::Guarded(bool write, Body&& body)
{
    OdbCurrentDatabaseScope current(this);
    OdbStackMarksScope marks;
    OdbFailFrame frame;
    if (write)
        CheckWritable();
    try {
        body();
    } catch (...) {
        if (write)
            fWriteFailed = true;
        throw;
    }
}
