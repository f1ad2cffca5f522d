// Fuzz entries: a database file opened from arbitrary bytes, checked, walked and closed;
// and the same beside a commit journal of arbitrary bytes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "odb/odb_check.h"
#include "odb/odb_cursor.h"
#include "tools/odb_table/odb_table.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

// Filters what OdbRun hands back: a code that is neither listed nor positive fails the caller's
// Require.
bool Allowed(int16_t code)
{
    return code == 0 || code == kOdbDamaged || code == kOdbNeedsNewerFormat || code == kOdbNoMemory ||
           code == kOdbNeedsRecovery || code == kOdbWriteRefused || code == kOdbUnknownClass ||
           code == kOdbTooDeep || code == kOdbNotPresent || code > 0;  // > 0: an errno
}

// Reads every plant record through a class iterator (with subclasses, both ways) with its
// blocks, finds each by its botanical name and by ID, and removes the first when writable.
int16_t WalkPlants(COdbDatabase& db, bool writable)
{
    const uint32_t bota = OdbTag("BOTA");
    return OdbRun([&] {
        // The forward pass comes first and may remove a record, so the backward pass then walks
        // the tree as it stands after that removal.
        for (bool forward : {true, false}) {
            std::unique_ptr<COdbClassIterator> it(OdbMakeIterator(db, 20, nullptr, true, forward));
            // Bounds each pass at 4096 records, so the walk ends even if a damaged file keeps the
            // iterator supplied.
            int guard = 0;
            for (COdbPersist* o = it->Current(); o != nullptr && guard < 4096; o = it->Next(), ++guard) {
                // This reference keeps the record usable through the lookups and the removal. Drop
                // gives it back at the end of the loop body, which is before it->Next() runs.
                o->AddReference();
                struct Drop {
                    COdbDatabase& db;
                    COdbPersist* o;
                    // An exception must not leave a destructor, so the release has an OdbRun of
                    // its own and its code is dropped.
                    ~Drop()
                    {
                        (void)OdbRun([&] { db.Guarded(false, [&] { o->Release(); }); });
                    }
                } drop{db, o};
                // Zeroed, so a record that yields no name is looked up by the empty string and not
                // by stray bytes.
                char name[256] = {};
                db.Guarded(false, [&] {
                    // Blocks are numbered from 0 and the first null one ends the loop.
                    for (int b = 0; COdbBlob* block = o->GetBlock(b); ++b)
                        (void)block->GetData();
                    (void)o->GetValue(bota, kOdbTypeText, name);
                });
                COdbNativeStringSelect byName(bota, name);
                // A found object comes with a reference to give back, here and for the lookup by
                // ID. Finding nothing is accepted, since a damaged index may not lead to the
                // record.
                if (COdbPersist* f = OdbFindObject(&db, 20, &byName, true))
                    db.Guarded(false, [&] { f->Release(); });
                if (COdbPersist* f = OdbFindObjectByID(&db, 20, o->fID, true))
                    db.Guarded(false, [&] { f->Release(); });
                // One removal per walk at most: guard is 0 only for the first record, and the
                // backward pass is excluded.
                if (writable && guard == 0 && forward)
                    OdbRemoveObject(db, o);
            }
        }
    });
}

// Counts the class entries of the class tree, reading every node on the way.
int16_t WalkClasses(COdbDatabase& db, int& entries)
{
    return OdbRun([&] {
        db.Guarded(false, [&] {
            // The scope object has to live until the walk is over, so it is declared inside the
            // guarded call and ahead of it.
            OdbTreeSettingsScope settings(kOdbClassClass);
            (void)OdbForEachEntry(
                db.GetClassRoot(false),
                [](COdbNode* leaf, int i, void*, void* user) -> void* {
                    // A leaf of another type gives null here; its entries are counted but have no
                    // index count to check.
                    auto* classes = dynamic_cast<COdbClass*>(leaf);
                    Require(classes == nullptr || classes->EntryAt(i).indexCount <= kOdbMaxIndexEntries,
                            "a class entry read holds at most six index records");
                    // The callback captures nothing, so the total travels through the user
                    // pointer.
                    ++*static_cast<int*>(user);
                    return nullptr;
                },
                &entries);
        });
    });
}

// Opens the file with that access, checks it, walks its class tree and its plant
// records (removing one when writable), commits when writable and closes it.
void OpenCheckAndWalk(const std::string& path, OdbAccess access)
{
    COdbDatabase db;
    db.OpenFile(path.c_str());
    // A failed open skips the check and the walks, but the close at the end still runs.
    int16_t code = OdbRun([&] { db.Open(access); });
    Require(Allowed(code), "opening answers 0 or a clear code");
    if (code == 0) {
        OdbCheckReport report;
        code = OdbCheck(db, {}, &report);
        Require(Allowed(code), "the check answers 0 or a clear code");
        // The sum is tested only when the check passed. Its refusal does not stop the walks below,
        // which must cope with damaged files too.
        if (code == 0)
            Require(report.nodeBytes + report.freeBytes <= db.GetLength(),
                    "a sound file holds no more record and free bytes than its length");
        int entries = 0;
        code = WalkClasses(db, entries);
        Require(Allowed(code), "walking the class tree answers 0 or a clear code");
        code = WalkPlants(db, access == OdbAccess::kReadWrite);
        Require(Allowed(code), "walking, finding and removing records answers 0 or a clear code");
        // The commit is tried whatever the walks answered, so it also meets a database whose
        // removal failed halfway.
        if (access == OdbAccess::kReadWrite) {
            code = OdbRun([&] { db.Commit(); });
            Require(Allowed(code), "a commit answers 0 or a clear code");
        }
    }
    code = OdbRun([&] { db.Close(); });
    Require(Allowed(code), "closing answers 0 or a clear code");
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    // Opening with "wb" empties the file first, so nothing of a longer earlier input remains
    // behind a shorter one.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr, "the scratch file can be written");
    if (size > 0)
        Require(std::fwrite(data, 1, size, out) == size, "the scratch file takes the data");
    std::fclose(out);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector; the caller's size comparison has to
    // catch that.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void OdbFileEntry(const uint8_t* data, size_t size)
{
    const std::string path = std::string(ScratchFolder()) + "fuzz.odb";
    // A journal left by an earlier input would change how this file opens.
    std::remove((path + "-journal").c_str());
    WriteFile(path, data, size);

    COdbStandardEnvironment env;
    OdbRegisterTable(OdbPlantSchema());
    // Reading comes first because the read-write pass may change the file.
    for (OdbAccess access : {OdbAccess::kRead, OdbAccess::kReadWrite})
        OpenCheckAndWalk(path, access);
}

void OdbJournalEntry(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    // The first two bytes give the journal's length, high byte first, cut to what is left. With 01
    // 00 and 300 bytes of input the journal takes 256 and the database 42; with 100 bytes the
    // journal takes all 98 and the database is empty.
    const size_t journalSize = std::min<size_t>((size_t{data[0]} << 8) | data[1], size - 2);
    const uint8_t* journal = data + 2;
    const uint8_t* file = journal + journalSize;
    const size_t fileSize = size - 2 - journalSize;
    const std::string path = std::string(ScratchFolder()) + "fuzz-journal.odb";
    const std::string journalPath = path + "-journal";
    WriteFile(path, file, fileSize);
    // A length of 0 still creates the journal file, and the read-only open below must ask for
    // recovery then as well.
    WriteFile(journalPath, journal, journalSize);

    COdbStandardEnvironment env;
    OdbRegisterTable(OdbPlantSchema());
    {
        COdbDatabase db;
        db.OpenFile(path.c_str());
        const int16_t code = OdbRun([&] { db.Open(OdbAccess::kRead); });
        Require(code == kOdbNeedsRecovery, "a read-only open leaves a journal to a writer");
    }
    {
        // Only the roll-back and the header: no conversion or clean-up writes the file.
        COdbDatabase db;
        // Both switches are set before Open, so that the length and content checks below see the
        // effect of the roll-back alone.
        db.fUpgradeOnOpen = false;
        db.fTemporaries = false;
        db.OpenFile(path.c_str());
        const int16_t code = OdbRun([&] { db.Open(OdbAccess::kReadWrite); });
        Require(Allowed(code), "opening beside a journal answers 0 or a clear code");
        std::error_code error;
        // Measured while the database is still open, before Close can have any effect on the file.
        const uintmax_t length = std::filesystem::file_size(path, error);
        Require(!error, "the database file stays");
        // A roll-back cuts the file to its committed length, whose bytes beyond the file's
        // end can only have come from the journal.
        Require(length <= fileSize + journalSize, "a roll-back grows the file by no more than the journal holds");
        if (std::filesystem::exists(journalPath)) {
            Require(code != 0, "an open that succeeds has dealt with the journal");
            const std::vector<uint8_t> now = ReadFile(path);
            // The sizes are compared first, which keeps std::equal from reading past the end of
            // the input.
            Require(now.size() == fileSize && std::equal(now.begin(), now.end(), file),
                    "a journal left in place leaves its file as it was");
        }
        (void)OdbRun([&] { db.Close(); });
    }
    // A journal that the open refused would otherwise still be there for the last pass, which is
    // to open the database on its own, with the switches at their defaults.
    std::remove(journalPath.c_str());
    OpenCheckAndWalk(path, OdbAccess::kReadWrite);
}

}  // namespace fuzz
