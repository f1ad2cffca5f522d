// The database object: header, roots, commit, purge, revert, convert.
#include "odb/odb_database.h"

#include <cerrno>

#include "plat/path.h"

namespace {

constexpr uint32_t kVersion769Shifted = 0x0301;  // a version stored as 769 << 16

// Restores a flag on every exit.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : fFlag(flag), fWas(flag) { fFlag = value; }
    ~FlagScope() { fFlag = fWas; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& fFlag;
    bool fWas;
};

}  // namespace


COdbDatabase::COdbDatabase() = default;

COdbDatabase::~COdbDatabase()
{
    (void)OdbRun([&] { Close(); });
    DrainDeferredActions();
    {
        OdbCurrentDatabaseScope current(this);
        if (fFreeList != nullptr)
            fFreeList->Release();
        if (fClassRoot != nullptr)
            fClassRoot->Release();
    }
    fFreeList = fClassRoot = nullptr;
    fSecond.reset();
    fStream.reset();
    if (gCurrentDatabase == this)
        gCurrentDatabase = nullptr;
}

void COdbDatabase::OpenFile(const char* name)
{
    if (!fStream) {
        GetStream(true)->SetName(name);
        return;
    }
    const std::string path = plat::ResolvePath(name != nullptr ? name : "");
    if (path == plat::ResolvePath(fStream->GetFilePath())) {
        // Its own file: nothing to save into; a save under way is given up.
        if (fSecond && fSecond->IsOpen())
            (void)OdbRun([&] { fSecond->Close(); });
        fSecond.reset();
        return;
    }
    if (!fStream->IsOpen()) {
        fStream->SetName(name);
        return;
    }
    if (fSecond && fSecond->IsOpen())
        (void)OdbRun([&] { fSecond->Close(); });
    if (!fSecond)
        fSecond = std::make_unique<COdbFileStream>(this, kOdbHeaderBytes);
    fSecond->SetName(name);
}

COdbFileStream* COdbDatabase::GetStream(bool create)
{
    if (!fStream && create)
        fStream = std::make_unique<COdbFileStream>(this, fLengthWithoutFile);
    return fStream.get();
}

const COdbFileFormat* COdbDatabase::GetWriteFormat()
{
    if (fSecond && fSecond->GetWriteFormat() != nullptr)
        return fSecond->GetWriteFormat();
    if (fStream && fStream->GetWriteFormat() != nullptr)
        return fStream->GetWriteFormat();
    return OdbGetEnvironment().GetFileFormat(fStream.get(), true, kOdbFormat1024, 0);
}

bool COdbDatabase::WritesRefused() const
{
    if (fWriteFailed || !fStream || !fStream->IsOpen())
        return true;
    // Saving into a second file writes that file only.
    const COdbFileStream& target = fSecond && fSecond->IsOpen() ? *fSecond : *fStream;
    return target.IsReadOnly() || target.WritesRefused();
}

void COdbDatabase::CheckWritable()
{
    if (WritesRefused())
        OdbFail(kOdbWriteRefused);
}

void COdbDatabase::Create()
{
    OdbCurrentDatabaseScope current(this);
    COdbFileStream* stream = fSecond ? fSecond.get() : GetStream(true);
    stream->Create();
    fCreated = true;
}

void COdbDatabase::Open(OdbAccess access)
{
    if (fSecond) {
        // The file to save into: emptied and written in the newest format by the next
        // commit. The database itself stays as it is, on its own file.
        Guarded(false, [&] {
            COdbFileStream& second = *fSecond;
            second.Open(access);
            if (second.IsReadOnly()) {
                second.Close();
                OdbFail(kOdbWriteRefused);
            }
            second.SetLength(0, true);
            second.SetLength(kOdbHeaderBytes, false);
            if (second.GetWriteFormat() == nullptr)
                second.SetWriteFormat(OdbGetEnvironment().GetFileFormat(&second, true, kOdbFormat1024, 0));
            second.SetReadFormat(second.GetWriteFormat());
            // Records go into the new file in its format: the trees are converted to it
            // first when the database's own file is older (Convert saves them there).
            fStream->SetWriteFormat(second.GetWriteFormat());
            fCreated = false;
        });
        Convert();
        return;
    }
    Guarded(false, [&] {
        COdbFileStream* stream = GetStream(true);
        ReleaseRoots();
        stream->Open(access);
        fWriteFailed = false;
        fObjectsToCommit = 0;
        COdbEnvironment& env = OdbGetEnvironment();
        auto refuse = [&] {
            stream->Close();
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        };
        if (fCreated && !stream->IsReadOnly()) {
            stream->SetLength(0, true);
            stream->SetLength(kOdbHeaderBytes, false);
            const COdbFileFormat* format = env.GetFileFormat(stream, true, kOdbFormat1024, 0);
            stream->SetWriteFormat(format);
            stream->SetReadFormat(format);
            fFileType = format->Type();
            fVersion = format->Version();
            fFreeListMark = fClassTreeMark = fClassCount = 0;
            fNextID = 1;
            fHeaderChanged = true;
        } else {
            ReadHeader();
            const COdbFileFormat* read = env.GetFileFormat(stream, false, fVersion, fFileType);
            if (read == nullptr || read->Type() != fFileType)
                refuse();
            stream->SetReadFormat(read);
            if (fUpgradeOnOpen && !stream->IsReadOnly() && read->Version() != kOdbFormat1024) {
                stream->SetWriteFormat(env.GetFileFormat(stream, true, kOdbFormat1024, 0));
                Convert();
            } else {
                stream->SetWriteFormat(read);
            }
            // Temporary objects do not outlive their session. A read-only file keeps
            // them: it cannot be changed.
            if (!stream->IsReadOnly())
                RemoveTemporaries(false);
        }
        fCreated = false;
    });
}

void COdbDatabase::Close()
{
    if (!fStream || !fStream->IsOpen())
        return;
    DrainDeferredActions();
    ReleaseRoots();
    Guarded(false, [&] {
        if (fSecond && fSecond->IsOpen())
            fSecond->Close();
        fSecond.reset();
        fStream->Close();
    });
    fHeaderChanged = false;
    fObjectsToCommit = 0;
    fFreeListMark = fClassTreeMark = fClassCount = 0;
    fNextID = 1;
    fVersion = kOdbFormat1024;
    fFileType = 0;
}

void COdbDatabase::Flush(bool hard)
{
    Guarded(false, [&] {
        if (fStream)
            fStream->Flush(hard);
    });
}

// Runs the queued actions until none is left; one that fails is dropped (the write
// failure has made the database refuse writes anyway).
void COdbDatabase::DrainDeferredActions()
{
    if (gOdbEnvironment == nullptr)
        return;
    for (int guard = 0; guard < 100000 && gOdbEnvironment->DeferredActionCount() > 0 && fDeferredFrees > 0; ++guard)
        (void)OdbRun([&] { gOdbEnvironment->RunDeferredActions(); });
}

void COdbDatabase::RunDeferredActions()
{
    if (fDeferredFrees > 0 && gOdbEnvironment != nullptr)
        gOdbEnvironment->RunDeferredActions();
}

void COdbDatabase::ReleaseRoots()
{
    if (fKeepRoots)
        return;
    OdbCurrentDatabaseScope current(this);
    if (fFreeList != nullptr) {
        COdbNode* node = fFreeList;
        fFreeList = nullptr;
        node->Release();
    }
    if (fClassRoot != nullptr) {
        COdbNode* node = fClassRoot;
        fClassRoot = nullptr;
        node->Release();
    }
}

uint32_t COdbDatabase::NewID()
{
    const uint32_t id = fNextID;
    fNextID = fNextID == UINT32_MAX ? 1 : fNextID + 1;
    fHeaderChanged = true;
    return id;
}

uint32_t COdbDatabase::GetLength() const { return fStream ? fStream->GetLength() : fLengthWithoutFile; }

void COdbDatabase::SetLength(uint32_t length)
{
    // While saving into a second file the database's own file is not resized.
    if (fStream) {
        bool physical = fCommitting;
        if (!physical && fPhysicalResize && fStream->IsOpen() && !fStream->IsReadOnly())
            physical = length > fStream->GetPhysicalLength();
        fStream->SetLength(length, physical && !fSecond);
    }
    else
        fLengthWithoutFile = length;
    fHeaderChanged = true;
}

void COdbDatabase::AdjustCommitCount(int delta)
{
    fObjectsToCommit += delta;
    if (fObjectsToCommit < 0)
        fObjectsToCommit = 0;
}

// ---- Roots ----------------------------------------------------------------------------

namespace {
// A stored root must name a place inside the file.
void CheckRootMark(uint32_t mark, uint32_t length)
{
    if (mark != 0 && (mark < kOdbHeaderBytes || mark >= length))
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
}
}  // namespace

COdbNode* COdbDatabase::GetFreeList()
{
    if (fFreeList == nullptr && fFreeListMark != 0) {
        OdbCurrentDatabaseScope current(this);
        OdbTreeSettingsScope settings(kOdbFreeListClass);
        COdbNode* node = OdbLoadNode(kOdbFreeListClass, fFreeListMark, nullptr, kOdbFreeListClass);
        node->fRoot = true;
        fFreeList = node;
    }
    return fFreeList;
}

void COdbDatabase::SetFreeList(COdbNode* node)
{
    fFreeList = node;
    fFreeListMark = 0;
    if (node != nullptr) {
        node->fID = kOdbFreeListClass;
        node->fRoot = true;
        node->fParent = nullptr;
        fFreeListMark = node->fMark;
    }
    fHeaderChanged = true;
}

COdbNode* COdbDatabase::GetClassRoot(bool create)
{
    if (fClassRoot == nullptr && fClassTreeMark != 0) {
        OdbCurrentDatabaseScope current(this);
        OdbTreeSettingsScope settings(kOdbClassClass);
        COdbNode* node = OdbLoadNode(kOdbClassClass, fClassTreeMark, nullptr, kOdbClassClass);
        node->fRoot = true;
        fClassRoot = node;
    }
    if (fClassRoot == nullptr && create) {
        auto* node = new COdbClass(0, nullptr);
        node->fRoot = true;
        node->fID = kOdbClassClass;
        OdbGuard([&] { node->AllocateInFile(); }, [&] { node->Release(); });
        SetClassRoot(node);
    }
    return fClassRoot;
}

void COdbDatabase::SetClassRoot(COdbNode* node)
{
    fClassRoot = node;
    fClassTreeMark = 0;
    if (node != nullptr) {
        node->fID = kOdbClassClass;
        node->fRoot = true;
        node->fParent = nullptr;
        fClassTreeMark = node->fMark;
    }
    fHeaderChanged = true;
}

uint32_t COdbDatabase::AllocateFileSpace(int64_t length) { return OdbAllocateFileSpace(length); }

uint32_t COdbDatabase::FindFreeSpace(int64_t length, uint32_t limit) { return OdbFindFreeSpace(length, limit); }

void COdbDatabase::FreeFileSpace(uint32_t position, int64_t length) { OdbFreeFileSpace(position, length); }

void COdbDatabase::AddObject(COdbPersist* object) { OdbAddObject(*this, object); }

void COdbDatabase::RemoveObject(COdbPersist* object) { OdbRemoveObject(*this, object); }

void COdbDatabase::RemoveTemporaries(bool all)
{
    if (!fTemporaries)
        return;
    Guarded(true, [&] {
        OdbTreeSettingsScope settings(kOdbClassClass);
        OdbCatalogueRemoveTemporaries(all);
    });
}

void COdbDatabase::FreeRange(uint32_t position, uint32_t length)
{
    Guarded(true, [&] { OdbFreeFileSpace(position, length); });
}

// ---- Header ---------------------------------------------------------------------------

void COdbDatabase::ReadHeader()
{
    ReleaseRoots();
    if (fStream && fStream->IsOpen() && fStream->GetLength() > kOdbHeaderBytes) {
        const uint32_t length = fStream->GetLength();
        fStream->SetMark(0);
        fFileType = fStream->ReadULong();
        fFreeListMark = fStream->ReadULong();
        fClassTreeMark = fStream->ReadULong();
        fClassCount = fStream->ReadULong();
        fNextID = fStream->ReadULong();
        fVersion = fStream->ReadULong();
        if ((fVersion >> 16) == kVersion769Shifted)
            fVersion >>= 16;
        CheckRootMark(fFreeListMark, length);
        CheckRootMark(fClassTreeMark, length);
        if (fNextID == 0)
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
    } else {
        fFileType = 0;
        fFreeListMark = fClassTreeMark = fClassCount = 0;
        fNextID = 1;
        fVersion = kOdbFormat1024;
    }
    fHeaderChanged = false;
}

void COdbDatabase::WriteHeader()
{
    if (!fHeaderChanged)
        return;
    // The header goes into the stream written now: during a save that is the new file.
    const COdbFileFormat* format = fStream->GetWriteFormat() != nullptr ? fStream->GetWriteFormat() : GetWriteFormat();
    fStream->SetMark(0);
    fStream->WriteULong(format->Type());
    fStream->WriteULong(fFreeListMark);
    fStream->WriteULong(fClassTreeMark);
    fStream->WriteULong(fClassCount);
    fStream->WriteULong(fNextID);
    fStream->WriteULong(format->Version());
    fHeaderChanged = false;
}

// ---- Commit, purge, revert, convert ---------------------------------------------------

void COdbDatabase::Commit(bool compact)
{
    if (fCommitting || !fStream || !fStream->IsOpen())
        return;
    const COdbFileStream& target = fSecond ? *fSecond : *fStream;
    if (!target.IsOpen() || target.IsReadOnly())
        return;
    if (fSecond && fSaveAsCopy && (IsDirty() || fStream->IsJournaling()))
        OdbFail(kOdbWriteRefused);
    Guarded(true, [&] { WriteRecords(compact, true); });
}

void COdbDatabase::WriteRecords(bool compact, bool finish)
{
    // Saving into a second file writes every record there (loading what is not in
    // memory); the database's own file is only read meanwhile.
    const bool second = fSecond != nullptr;
    COdbFileStream& stream = second ? *fSecond : *fStream;
    const bool force = second || (compact && GetFreeList() != nullptr);
    const bool relocate = compact && !second && GetFreeList() != nullptr;
    // Deferred actions wait while a purge runs: they may need the memory it frees.
    const bool runDeferred = !fPurging;
    if (runDeferred)
        RunDeferredActions();
    FlagScope committing(fCommitting, true);
    // Records written out by a purge since the last commit are already under the
    // journal, whose saved bytes must stay.
    if (!stream.IsJournaling())
        stream.BeginJournal();
    // Setting the file to its length is no change of the header.
    stream.SetLength(GetLength(), true);
    // Frees run between the passes can change the trees again; repeat until a pass
    // leaves nothing queued. The free-space tree is never relocated: its nodes take
    // space at the end of the file only.
    for (int pass = 0; pass < 1000; ++pass) {
        if (COdbNode* root = GetClassRoot(false)) {
            OdbTreeSettingsScope settings(kOdbClassClass);
            OdbHolding(root, [&] { root->Commit(stream, force, relocate); });
        }
        if (runDeferred)
            RunDeferredActions();
        if (COdbNode* root = GetFreeList()) {
            OdbTreeSettingsScope settings(kOdbFreeListClass);
            OdbHolding(root, [&] { root->Commit(stream, force, false); });
        }
        if (fDeferredFrees == 0 || !runDeferred)
            break;
        RunDeferredActions();
    }
    if (!finish) {
        stream.Flush(false);
        return;
    }
    if (!second) {
        WriteHeader();
        stream.SetLength(GetLength(), true);
        stream.Flush(true);
        stream.EndJournal();
        fObjectsToCommit = 0;
        return;
    }
    // The second file takes the header; then it is the database's file, or with a copy
    // it is closed and the database stays on its own. Until its journal ends, a failure
    // leaves everything as it was.
    const uint32_t length = GetLength();
    fHeaderChanged = true;
    fStream.swap(fSecond);
    try {
        WriteHeader();
        fStream->SetLength(length, true);
        fStream->Flush(true);
        fStream->EndJournal();
    } catch (...) {
        fStream.swap(fSecond);
        fHeaderChanged = true;
        throw;
    }
    fStream.swap(fSecond);
    std::unique_ptr<COdbFileStream> done = std::move(fSecond);
    if (!fSaveAsCopy) {
        // The new file is the database's from now on; the old one closes unchanged.
        fStream.swap(done);
        fObjectsToCommit = 0;
    }
    (void)OdbRun([&] { done->Close(); });
}

bool COdbDatabase::Purge(uint32_t amount)
{
    if (amount < 65536)
        amount = 65536;
    const size_t before = gOdbBytesInUse;
    bool enough = false;
    OdbCurrentDatabaseScope current(this);
    OdbStackMarksScope marks;
    FlagScope purging(fPurging, true);
    // Records written in the write format while a conversion still reads the old one
    // could come back decoded in the wrong format: no writing out then.
    // Saving into a second file writes every record at once: nothing to write out early.
    const bool converting = fStream && fStream->GetReadFormat() != fStream->GetWriteFormat();
    if ((fPurgeCommitMode == 1 || (fPurgeCommitMode == 2 && gOdbPurgePass > 3)) && !fCommitting &&
        !WritesRefused() && !converting && !fSecond)
        Guarded(true, [&] { WriteRecords(false, false); });
    if (gOdbPurgeStartInUse < gOdbBytesInUse)
        gOdbPurgeStartInUse = gOdbBytesInUse;
    uint32_t remaining = amount;
    if (fFreeList != nullptr) {
        OdbTreeSettingsScope settings(kOdbFreeListClass);
        if (fFreeList->PurgeFor(remaining))
            fFreeList = nullptr;  // it released itself; its mark stays in the header
    }
    if (fClassRoot != nullptr && remaining > 0) {
        OdbTreeSettingsScope settings(kOdbClassClass);
        if (fClassRoot->PurgeFor(remaining))
            fClassRoot = nullptr;
    }
    enough = before >= gOdbBytesInUse && before - gOdbBytesInUse >= amount;
    return enough;
}

void COdbDatabase::Revert()
{
    Guarded(false, [&] {
        OdbTreesChanged();
        ReleaseRoots();
        if (fStream && fStream->IsOpen())
            fStream->SetLength(fStream->GetPhysicalLength(), false);
        else
            fLengthWithoutFile = kOdbHeaderBytes;
        ReadHeader();
        fObjectsToCommit = 0;
    });
}

void COdbDatabase::Convert()
{
    if (!IsOpen() || (fStream->IsReadOnly() && !fSecond))
        return;
    Guarded(true, [&] {
        COdbEnvironment& env = OdbGetEnvironment();
        env.Notify(kOdbNotifyConvertBegin);
        struct ModeScope {
            int16_t& mode;
            int16_t was;
            ~ModeScope() { mode = was; }
        } mode{fPurgeCommitMode, fPurgeCommitMode};
        fPurgeCommitMode = 2;
        const COdbFileFormat* read = fStream->GetReadFormat();
        const COdbFileFormat* write = fStream->GetWriteFormat();
        if (read != nullptr && write != nullptr && read->Compare(*write) != 2) {
            if (COdbNode* root = GetClassRoot(false)) {
                OdbTreeSettingsScope settings(kOdbClassClass);
                const uint32_t mark = OdbHolding(root, [&] { return root->Reformat(read, write); });
                if (mark != 0)
                    fClassTreeMark = mark;
            }
            if (COdbNode* root = GetFreeList()) {
                OdbTreeSettingsScope settings(kOdbFreeListClass);
                const uint32_t mark = OdbHolding(root, [&] { return root->Reformat(read, write); });
                if (mark != 0)
                    fFreeListMark = mark;
            }
            fHeaderChanged = true;
            Commit(false);
        }
        fStream->SetReadFormat(write);
        env.Notify(kOdbNotifyConvertEnd);
    });
}
