// Database streams: typed transfers stored big-endian, moved through a process-wide pool
// of two 1024-byte buffers, down to the one file class. The file stream also keeps the
// commit journal that makes a commit atomic (see COdbFileStream).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "odb/odb_file.h"

class COdbFileFormat;
class COdbDatabaseBase;
class COdbBufferedStream;

// A text index leaf (8,328 bytes) comes in with one read.
constexpr uint32_t kOdbPoolBufferBytes = 16384;
constexpr uint32_t kOdbHeaderBytes = 256;  // records start after the file header

// One buffer of the pool. Read buffers hold file bytes [filePos, filePos + valid) at
// data[start ..]; write buffers hold bytes for [filePos, filePos + max(cursor, highWater)).
struct OdbPoolBuffer {
    bool inUse = false;
    bool forReading = false;
    COdbBufferedStream* owner = nullptr;
    uint32_t start = 0;
    uint32_t cursor = 0;
    uint32_t highWater = 0;
    uint32_t valid = 0;
    uint32_t filePos = 0;
    uint8_t data[kOdbPoolBufferBytes] = {};
};

// The root stream: position, logical length and the two file formats, and typed
// transfers built on the raw Read and Write of the derived streams. Tags name the field
// being moved; these streams ignore them.
class COdbStreamBase {
public:
    virtual ~COdbStreamBase() = default;

    virtual void Close() {}
    virtual void Flush(bool /*hard*/) {}
    [[nodiscard]] virtual uint32_t GetLength() const { return fLength; }
    [[nodiscard]] virtual uint32_t GetMark() const { return fPosition; }
    [[nodiscard]] virtual uint32_t GetKind() const { return 0; }
    [[nodiscard]] virtual bool IsOpen() const { return true; }
    virtual void SetLength(uint32_t length, bool /*physical*/) { fLength = length; }
    virtual void SetMark(uint32_t position) { fPosition = position; }
    virtual void Read(void* buffer, uint32_t count) = 0;
    virtual void Write(const void* buffer, uint32_t count) = 0;
    // Two values a stream's user may keep with it: the buffered stream holds them, the
    // file stream hands them to its database. The root stream keeps nothing (answers 0).
    [[nodiscard]] virtual uint32_t GetHookValue1() const { return 0; }
    [[nodiscard]] virtual uint32_t GetHookValue2() const { return 0; }
    virtual void SetHookValue1(uint32_t /*value*/) {}
    virtual void SetHookValue2(uint32_t /*value*/) {}

    // Values, big-endian.
    bool ReadBoolean(uint32_t tag = 0);
    uint8_t ReadByte(uint32_t tag = 0);
    int16_t ReadShort(uint32_t tag = 0);
    uint16_t ReadUShort(uint32_t tag = 0);
    int32_t ReadLong(uint32_t tag = 0);
    uint32_t ReadULong(uint32_t tag = 0);
    float ReadFloat(uint32_t tag = 0);
    double ReadDouble(uint32_t tag = 0);
    double ReadExtended(uint32_t tag = 0);  // stored as the 8-byte double
    // A length byte and that many characters into out (capacity bytes, terminated): at
    // most capacity - 1 are kept, the rest are skipped so later fields stay aligned.
    void ReadCountedString(char* out, uint32_t capacity, uint32_t tag = 0);
    void ReadBytes(void* out, uint32_t count, uint32_t tag = 0) { (void)tag; Read(out, count); }
    void ReadReversedBytes(void* out, uint32_t count, uint32_t tag = 0);

    void WriteBoolean(bool value, uint32_t tag = 0);
    void WriteByte(uint8_t value, uint32_t tag = 0);
    void WriteShort(int16_t value, uint32_t tag = 0);
    void WriteUShort(uint16_t value, uint32_t tag = 0);
    void WriteLong(int32_t value, uint32_t tag = 0);
    void WriteULong(uint32_t value, uint32_t tag = 0);
    void WriteFloat(float value, uint32_t tag = 0);
    void WriteDouble(double value, uint32_t tag = 0);
    void WriteExtended(double value, uint32_t tag = 0);
    // Stores at most fieldSize - 1 characters of text behind their length byte.
    void WriteCountedString(const char* text, uint32_t fieldSize = 256, uint32_t tag = 0);
    void WriteBytes(const void* data, uint32_t count, uint32_t tag = 0) { (void)tag; Write(data, count); }
    void WriteReversedBytes(const void* data, uint32_t count, uint32_t tag = 0);

    // Formats of the records read and written (owned by the environment).
    [[nodiscard]] const COdbFileFormat* GetReadFormat() const { return fReadFormat; }
    [[nodiscard]] const COdbFileFormat* GetWriteFormat() const { return fWriteFormat; }
    void SetReadFormat(const COdbFileFormat* format) { fReadFormat = format; }
    void SetWriteFormat(const COdbFileFormat* format) { fWriteFormat = format; }

protected:
    uint32_t fPosition = 0;
    uint32_t fLength = 256;
    const COdbFileFormat* fReadFormat = nullptr;
    const COdbFileFormat* fWriteFormat = nullptr;
};

// The buffered stream: all transfers through the pool, and the list protocol.
class COdbBufferedStream : public COdbStreamBase {
public:
    static constexpr int kMaxListDepth = 10;
    static constexpr uint32_t kListType = 0x6C697374;  // 'list'

    explicit COdbBufferedStream(COdbDatabaseBase* database, uint32_t length = 256);
    ~COdbBufferedStream() override;  // gives its buffers back without writing

    void Close() override;
    void Flush(bool hard) override;
    void SetMark(uint32_t position) override;
    void Read(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    [[nodiscard]] uint32_t GetHookValue1() const override { return fHookValues[0]; }
    [[nodiscard]] uint32_t GetHookValue2() const override { return fHookValues[1]; }
    void SetHookValue1(uint32_t value) override { fHookValues[0] = value; }
    void SetHookValue2(uint32_t value) override { fHookValues[1] = value; }

    // Reads the record at mark (count bytes) a buffer at a time, with one system read per
    // buffer, so its fields decode from memory: the rest of a record longer than a buffer
    // (or than firstRead, for records whose reserved length is mostly unused) is read when
    // the reading reaches it. Bytes of the record already in the read buffer are not read
    // again. Leaves the position at mark.
    void PrefetchRecord(uint32_t mark, uint32_t count, uint32_t firstRead = kOdbPoolBufferBytes);
    // Reads count bytes at mark into a new block counted against the persistent-data
    // budget (free it with OdbFree). Null and 0 bytes without a mark or a count.
    [[nodiscard]] void* ReadBlock(uint32_t mark, uint32_t count);
    // Writes count bytes at mark and comes back to the current position.
    void WriteBlock(const void* data, uint32_t mark, uint32_t count);

    // Lists: a 16-bit count, then the elements. Nesting counts as an element. Writing,
    // the count is a placeholder filled in by EndList; reading, it is read here.
    void BeginList(bool writing, uint32_t key = 0);
    void EndList();
    [[nodiscard]] bool NextElement();
    [[nodiscard]] uint16_t GetListCount() const;
    // How many lists are open, and dropping those opened past depth without reading or
    // writing anything: a reader that fails inside its lists leaves the stream as it
    // found it.
    [[nodiscard]] int GetListDepth() const { return fListDepth; }
    void LeaveListsTo(int depth)
    {
        if (depth >= 0 && depth < fListDepth)
            fListDepth = static_cast<int16_t>(depth);
    }
    uint32_t PeekElementType();
    // The stored head of a predicate: its type, mask and field, a list, and whether it
    // matches anything.
    void WriteSelectHeader(uint32_t type, uint32_t mask, uint32_t fieldTag, bool matchesAnything,
                           uint32_t key = 0);

    [[nodiscard]] bool IsReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool readOnly) { fReadOnly = readOnly; }
    [[nodiscard]] COdbDatabaseBase* GetDatabase() const { return fDatabase; }

    // Writes the write buffer out and lets it go (the pool calls it on another stream
    // when it must take that stream's buffer).
    void WriteOutBuffer();
    // The pool forgets a read buffer it gave to someone else.
    void LoseReadBuffer() { fReadBuffer = nullptr; }

protected:
    virtual void RawRead(uint32_t position, void* buffer, uint32_t count) = 0;
    virtual void RawWrite(uint32_t position, const void* buffer, uint32_t count) = 0;
    void DropReadBuffer();

    OdbPoolBuffer* fReadBuffer = nullptr;
    OdbPoolBuffer* fWriteBuffer = nullptr;
    bool fReadOnly = false;
    uint32_t fHookValues[2] = {};

private:
    struct ListFrame {
        uint16_t count = 0;
        uint16_t stored = 0;
        uint32_t countAt = 0;
        uint32_t type = 0;
        bool writing = false;
    };
    // The record PrefetchRecord was last asked for, while reading stays inside it.
    uint32_t fRecordStart = 0;
    uint32_t fRecordEnd = 0;
    int16_t fListDepth = 0;
    ListFrame fLists[kMaxListDepth];
    COdbDatabaseBase* fDatabase = nullptr;
};

// A stream over a named file on disk.
//
// Commit journal: between BeginJournal and EndJournal every write or cut below the
// length the file had at BeginJournal first saves the old bytes in "<file>-journal",
// and the journal is synced before the file itself is touched. EndJournal removes it:
// that removal is the commit point. Open rolls a journal left behind back, so the file
// holds its last committed state; a read-only open refuses with kOdbNeedsRecovery. A
// journal that does not match the file (its committed length or a record) is refused
// with kOdbDamaged before anything is written, and both files stay as they are.
//
// After any failed write, cut or sync the stream refuses writes (kOdbWriteRefused)
// until it is opened again, because the file may no longer match what is in memory.
class COdbFileStream : public COdbBufferedStream {
public:
    static constexpr uint32_t kKind = 0x66696C65;  // 'file'

    explicit COdbFileStream(COdbDatabaseBase* database, uint32_t length = 256);
    ~COdbFileStream() override;  // closes without writing (what is unwritten is lost)

    void SetName(const char* name);   // a program path; resolved on use
    [[nodiscard]] const std::string& GetFilePath() const { return fName; }
    [[nodiscard]] std::string GetFileName() const;  // the name after the last separator
    [[nodiscard]] bool Exists() const;
    // Deletes a file of that name (and any journal) and makes it empty.
    void Create();
    // Opens the file; a journal left by a broken commit is rolled back first (one that
    // does not match the file is refused, kOdbDamaged, and nothing is changed).
    void Open(OdbAccess access);
    void Close() override;
    void Flush(bool hard) override;
    [[nodiscard]] uint32_t GetKind() const override { return kKind; }
    [[nodiscard]] bool IsOpen() const override { return fFile.IsOpen(); }
    // The hook values are the database's (COdbDatabaseBase); without one, the stream's.
    [[nodiscard]] uint32_t GetHookValue1() const override;
    [[nodiscard]] uint32_t GetHookValue2() const override;
    void SetHookValue1(uint32_t value) override;
    void SetHookValue2(uint32_t value) override;
    [[nodiscard]] uint32_t GetPhysicalLength();
    void SetLength(uint32_t length, bool physical) override;

    void BeginJournal();
    void EndJournal();
    [[nodiscard]] bool IsJournaling() const { return fJournal.IsOpen(); }
    [[nodiscard]] bool WritesRefused() const { return fWritesRefused; }
    [[nodiscard]] std::string JournalPath() const;

protected:
    void RawRead(uint32_t position, void* buffer, uint32_t count) override;
    void RawWrite(uint32_t position, const void* buffer, uint32_t count) override;

private:
    void CheckWritable();
    void SaveOldBytes(uint32_t position, uint32_t count);
    void RollBack();
    // Runs a file-changing step; a failure makes the stream refuse further writes.
    template <class Step>
    void Risky(Step&& step);

    std::string fName;
    OdbFile fFile;
    OdbFile fJournal;
    uint32_t fJournalEnd = 0;         // bytes written to the journal
    uint32_t fCommittedLength = 0;    // the file's length when the journal began
    std::vector<std::pair<uint32_t, uint32_t>> fSaved;  // saved ranges, ordered, apart
    bool fWritesRefused = false;
};

// ---- The database, as the layers below it see it -------------------------------------
// COdbDatabase (odb_database.h) implements this. A stream reaches its owning database, and
// the layers between this one and the database reach the current one (gCurrentDatabase,
// odb_env.h), through it alone, so none of them includes the database's header.
class COdbNode;
class COdbPersist;

class COdbDatabaseBase {
public:
    COdbDatabaseBase();
    virtual ~COdbDatabaseBase();
    COdbDatabaseBase(const COdbDatabaseBase&) = delete;
    COdbDatabaseBase& operator=(const COdbDatabaseBase&) = delete;

    // A number no other database object of this run has had: with the address it names
    // this database even after it is gone (OdbLiveDatabase).
    [[nodiscard]] uint64_t Serial() const { return fSerial; }

    // The file.
    [[nodiscard]] virtual bool IsOpen() const = 0;
    [[nodiscard]] virtual COdbFileStream* GetStream(bool create) = 0;
    [[nodiscard]] virtual const COdbFileFormat* GetWriteFormat() = 0;
    [[nodiscard]] virtual uint32_t GetLength() const = 0;
    virtual void SetLength(uint32_t length) = 0;

    // Objects: IDs, the count of objects to commit, the version-stamp mode.
    [[nodiscard]] virtual uint32_t NewID() = 0;
    virtual void AdjustCommitCount(int delta) = 0;
    [[nodiscard]] virtual int32_t GetStampMode() const = 0;

    // Memory: drops clean cached objects for at least amount bytes; true when freed.
    virtual bool Purge(uint32_t amount) = 0;

    // File space (the free-space layer does the work; see odb_freespace.h).
    [[nodiscard]] virtual uint32_t AllocateFileSpace(int64_t length) = 0;
    [[nodiscard]] virtual uint32_t FindFreeSpace(int64_t length, uint32_t limit) = 0;
    virtual void FreeFileSpace(uint32_t position, int64_t length) = 0;
    // The roots of the two trees without an owner, and the frees queued meanwhile.
    [[nodiscard]] virtual COdbNode* GetFreeList() = 0;
    virtual void SetFreeList(COdbNode* node) = 0;
    virtual void SetClassRoot(COdbNode* node) = 0;
    virtual void FreeRange(uint32_t position, uint32_t length) = 0;
    virtual void CountDeferredFree(int delta) = 0;

    // The hook values of its file stream: the database keeps none (answers 0); a derived
    // database may.
    // Index upkeep (the class catalogue's; here nothing): an object is taken out of its
    // class's indexes and entered again, as a changed ID asks.
    virtual void RemoveObject(COdbPersist* /*object*/) {}
    virtual void AddObject(COdbPersist* /*object*/) {}

    [[nodiscard]] virtual uint32_t GetStreamHook1() const { return 0; }
    [[nodiscard]] virtual uint32_t GetStreamHook2() const { return 0; }
    virtual void SetStreamHook1(uint32_t /*value*/) {}
    virtual void SetStreamHook2(uint32_t /*value*/) {}

private:
    uint64_t fSerial;
};

// The database object at that address with that serial while it exists; null once it
// has been destroyed, also when a new database has taken its place in memory. For holders
// of a database's address that may outlive it (data blocks).
[[nodiscard]] COdbDatabaseBase* OdbLiveDatabase(const COdbDatabaseBase* database, uint64_t serial);
// Asks each open database in turn to purge until amount bytes are freed; true when they
// were. For a purge asked for between operations, when no database is current.
bool OdbPurgeOpenDatabases(uint32_t amount);

// Bit order of a byte reversed (bit 7 becomes bit 0).
[[nodiscard]] uint8_t OdbReverseBits(uint8_t value);

// The pool's two buffers, made on first use. Testing only: their state.
[[nodiscard]] OdbPoolBuffer* OdbPoolBuffers();
