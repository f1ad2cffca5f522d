// Buffered big-endian streams over the pool of two 1024-byte buffers, and the file
// stream with its commit journal.
//
// Pool rules: a stream holds at most one read buffer and one write buffer. A read buffer
// may be taken over by any stream at any time (its owner then reads from the file); a
// write buffer holds bytes not yet written, so taking it means writing it out first.
// Reads write this stream's pending bytes out first, and writes drop its read buffer,
// so a stream never reads stale bytes of its own.
#include "odb/odb_stream.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>

#include "plat/path.h"

namespace {

std::array<OdbPoolBuffer, 2>& Pool()
{
    static std::array<OdbPoolBuffer, 2> pool{};  // made on first use
    return pool;
}

OdbPoolBuffer* GetBuffer(COdbBufferedStream* stream, bool forReading)
{
    auto& pool = Pool();
    for (auto& buffer : pool) {
        if (!buffer.inUse || buffer.forReading) {
            if (buffer.inUse && buffer.owner != nullptr)
                buffer.owner->LoseReadBuffer();
            // The bytes stay: a buffer's valid range or cursor says what holds data.
            buffer.highWater = buffer.valid = buffer.filePos = 0;
            buffer.inUse = true;
            buffer.forReading = forReading;
            buffer.owner = stream;
            buffer.start = buffer.cursor = forReading ? kOdbPoolBufferBytes : 0;
            return &buffer;
        }
    }
    // Both hold pending writes. One thread cannot wait for the other owner, so write one
    // out (another stream's when there is one) and take it.
    OdbPoolBuffer* victim = pool[0].owner != stream ? &pool[0] : &pool[1];
    victim->owner->WriteOutBuffer();
    return GetBuffer(stream, forReading);
}

void ReleaseBuffer(OdbPoolBuffer* buffer)
{
    buffer->inUse = false;
    buffer->owner = nullptr;
}

const std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if ((i & (1 << b)) != 0)
                r |= 1 << (7 - b);
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(r);
    }
    return table;
}();

template <size_t N>
void ToBig(const void* value, uint8_t (&out)[N])
{
    const auto* v = static_cast<const uint8_t*>(value);
    for (size_t i = 0; i < N; ++i)
        out[i] = v[N - 1 - i];
}

}  // namespace

uint8_t OdbReverseBits(uint8_t value) { return kReversed[value]; }
OdbPoolBuffer* OdbPoolBuffers() { return Pool().data(); }

// ---- Typed transfers ------------------------------------------------------------------

bool COdbStreamBase::ReadBoolean(uint32_t) { return ReadByte() != 0; }

uint8_t COdbStreamBase::ReadByte(uint32_t)
{
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

uint16_t COdbStreamBase::ReadUShort(uint32_t)
{
    uint8_t b[2];
    Read(b, 2);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

int16_t COdbStreamBase::ReadShort(uint32_t) { return static_cast<int16_t>(ReadUShort()); }

uint32_t COdbStreamBase::ReadULong(uint32_t)
{
    uint8_t b[4];
    Read(b, 4);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

int32_t COdbStreamBase::ReadLong(uint32_t) { return static_cast<int32_t>(ReadULong()); }

float COdbStreamBase::ReadFloat(uint32_t)
{
    const uint32_t bits = ReadULong();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double COdbStreamBase::ReadDouble(uint32_t)
{
    uint8_t b[8];
    Read(b, 8);
    uint64_t bits = 0;
    for (uint8_t byte : b)
        bits = (bits << 8) | byte;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

double COdbStreamBase::ReadExtended(uint32_t) { return ReadDouble(); }

void COdbStreamBase::ReadCountedString(char* out, uint32_t capacity, uint32_t)
{
    const uint32_t stored = ReadByte();
    const uint32_t keep = capacity == 0 ? 0 : std::min(stored, capacity - 1);
    if (keep > 0)
        Read(out, keep);
    if (capacity > 0)
        out[keep] = '\0';
    // Characters beyond the buffer are read past, so the fields after stay aligned.
    char skip[256];
    if (stored > keep)
        Read(skip, stored - keep);
}

void COdbStreamBase::ReadReversedBytes(void* out, uint32_t count, uint32_t)
{
    Read(out, count);
    auto* p = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < count; ++i)
        p[i] = kReversed[p[i]];
}

void COdbStreamBase::WriteBoolean(bool value, uint32_t) { WriteByte(value ? 0xFF : 0x00); }
void COdbStreamBase::WriteByte(uint8_t value, uint32_t) { Write(&value, 1); }

void COdbStreamBase::WriteUShort(uint16_t value, uint32_t)
{
    const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Write(b, 2);
}

void COdbStreamBase::WriteShort(int16_t value, uint32_t) { WriteUShort(static_cast<uint16_t>(value)); }

void COdbStreamBase::WriteULong(uint32_t value, uint32_t)
{
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Write(b, 4);
}

void COdbStreamBase::WriteLong(int32_t value, uint32_t) { WriteULong(static_cast<uint32_t>(value)); }

void COdbStreamBase::WriteFloat(float value, uint32_t)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteULong(bits);
}

void COdbStreamBase::WriteDouble(double value, uint32_t)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t b[8];
    for (int i = 7; i >= 0; --i) {
        b[i] = static_cast<uint8_t>(bits);
        bits >>= 8;
    }
    Write(b, 8);
}

void COdbStreamBase::WriteExtended(double value, uint32_t) { WriteDouble(value); }

void COdbStreamBase::WriteCountedString(const char* text, uint32_t fieldSize, uint32_t)
{
    const uint32_t limit = std::min<uint32_t>(fieldSize == 0 ? 0 : fieldSize - 1, 255);
    uint32_t n = 0;
    while (text != nullptr && n < limit && text[n] != '\0')
        ++n;
    WriteByte(static_cast<uint8_t>(n));
    if (n > 0)
        Write(text, n);
}

void COdbStreamBase::WriteReversedBytes(const void* data, uint32_t count, uint32_t)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i)
        WriteByte(kReversed[p[i]]);
}

// ---- Buffered stream ------------------------------------------------------------------

COdbBufferedStream::COdbBufferedStream(COdbDatabaseBase* database, uint32_t length) : fDatabase(database)
{
    fLength = length;
}

COdbBufferedStream::~COdbBufferedStream()
{
    if (fReadBuffer != nullptr)
        ReleaseBuffer(fReadBuffer);
    if (fWriteBuffer != nullptr)
        ReleaseBuffer(fWriteBuffer);
}

void COdbBufferedStream::Close()
{
    if (IsOpen())
        Flush(false);
}

void COdbBufferedStream::DropReadBuffer()
{
    if (fReadBuffer != nullptr) {
        ReleaseBuffer(fReadBuffer);
        fReadBuffer = nullptr;
    }
}

void COdbBufferedStream::WriteOutBuffer()
{
    OdbPoolBuffer* buffer = fWriteBuffer;
    if (buffer == nullptr)
        return;
    const uint32_t end = std::max(buffer->cursor, buffer->highWater);
    // The buffer goes back to the pool whether or not the write works: after a failed
    // write the stream refuses writes anyway, and a kept buffer would block the pool.
    fWriteBuffer = nullptr;
    ReleaseBuffer(buffer);
    if (end > 0)
        RawWrite(buffer->filePos, buffer->data, end);
}

void COdbBufferedStream::Flush(bool)
{
    fRecordEnd = 0;
    DropReadBuffer();
    WriteOutBuffer();
}

void COdbBufferedStream::SetMark(uint32_t position)
{
    if (fWriteBuffer != nullptr) {
        OdbPoolBuffer& b = *fWriteBuffer;
        const uint32_t end = std::max(b.cursor, b.highWater);
        if (position >= b.filePos && position - b.filePos <= end) {
            b.highWater = end;
            b.cursor = position - b.filePos;
            fPosition = position;
            return;
        }
        WriteOutBuffer();
    }
    if (fReadBuffer != nullptr) {
        OdbPoolBuffer& b = *fReadBuffer;
        if (position >= b.filePos && position - b.filePos < b.valid)
            b.cursor = b.start + (position - b.filePos);
        else
            DropReadBuffer();
    }
    if (position < fRecordStart || position >= fRecordEnd)
        fRecordEnd = 0;
    fPosition = position;
}

void COdbBufferedStream::Read(void* buffer, uint32_t count)
{
    WriteOutBuffer();
    auto* out = static_cast<uint8_t*>(buffer);
    auto take = [&] {
        if (fReadBuffer == nullptr || count == 0)
            return;
        OdbPoolBuffer& b = *fReadBuffer;
        const uint32_t left = b.start + b.valid > b.cursor ? b.start + b.valid - b.cursor : 0;
        const uint32_t n = std::min(left, count);
        std::memcpy(out, b.data + b.cursor, n);
        b.cursor += n;
        out += n;
        count -= n;
        fPosition += n;
        if (b.cursor >= b.start + b.valid)
            DropReadBuffer();
    };
    take();
    // Inside a prefetched record the next buffer of it comes in one read. Only the
    // record's own bytes are read ahead: its place was checked against the file.
    if (count > 0 && count < kOdbPoolBufferBytes && fPosition >= fRecordStart && fPosition < fRecordEnd &&
        fRecordEnd - fPosition >= count) {
        const uint32_t end = fRecordEnd;
        PrefetchRecord(fPosition, end - fPosition);
        take();
    }
    if (count > 0) {
        RawRead(fPosition, out, count);
        fPosition += count;
    }
}

void COdbBufferedStream::Write(const void* buffer, uint32_t count)
{
    if (fReadOnly)
        OdbFail(kOdbWriteRefused);
    DropReadBuffer();
    fRecordEnd = 0;
    if (count == 0)
        return;
    if (fWriteBuffer == nullptr) {
        fWriteBuffer = GetBuffer(this, false);
        fWriteBuffer->filePos = fPosition;
    }
    OdbPoolBuffer* b = fWriteBuffer;
    if (b->cursor + count > kOdbPoolBufferBytes) {
        WriteOutBuffer();
        if (count < kOdbPoolBufferBytes) {
            fWriteBuffer = GetBuffer(this, false);
            fWriteBuffer->filePos = fPosition;
            std::memcpy(fWriteBuffer->data, buffer, count);
            fWriteBuffer->cursor = count;
        } else {
            RawWrite(fPosition, buffer, count);
        }
    } else {
        std::memcpy(b->data + b->cursor, buffer, count);
        b->cursor += count;
    }
    fPosition += count;
    fLength = std::max(fLength, fPosition);
}

void COdbBufferedStream::PrefetchRecord(uint32_t mark, uint32_t count, uint32_t firstRead)
{
    WriteOutBuffer();
    fPosition = mark;
    fRecordStart = mark;
    fRecordEnd = count > UINT32_MAX - mark ? UINT32_MAX : mark + count;
    count = std::min({count, kOdbPoolBufferBytes, std::max(firstRead, 1u)});
    // A record whose start was just read ahead (a node's first byte told its kind) is
    // decoded from the bytes already in; Read brings in the rest of the record, if it is
    // needed, when the reading gets past them.
    if (fReadBuffer != nullptr) {
        OdbPoolBuffer& b = *fReadBuffer;
        if (mark >= b.filePos && mark - b.filePos < b.valid) {
            b.cursor = b.start + (mark - b.filePos);
            return;
        }
    }
    DropReadBuffer();
    if (count == 0)
        return;
    OdbPoolBuffer* b = GetBuffer(this, true);
    fReadBuffer = b;
    const uint32_t at = kOdbPoolBufferBytes - count;
    try {
        RawRead(mark, b->data + at, count);
    } catch (...) {
        DropReadBuffer();
        fRecordEnd = 0;
        throw;
    }
    b->start = b->cursor = at;
    b->filePos = mark;
    b->valid = count;
}

void* COdbBufferedStream::ReadBlock(uint32_t mark, uint32_t count)
{
    if (mark == 0 || count == 0)
        return nullptr;
    // A block must lie inside the file: a length read from a damaged record must not
    // make the database ask for memory it has no data for.
    if (mark < kOdbHeaderBytes || static_cast<uint64_t>(mark) + count > fLength)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    void* block = OdbAllocate(count);
    const uint32_t back = fPosition;
    OdbGuard(
        [&] {
            SetMark(mark);
            Read(block, count);
        },
        [&] { OdbFree(block, count); });
    if (back < fLength)
        SetMark(back);
    return block;
}

void COdbBufferedStream::WriteBlock(const void* data, uint32_t mark, uint32_t count)
{
    const uint32_t back = fPosition;
    SetMark(mark);
    Write(data, count);
    SetMark(back);
}

void COdbBufferedStream::BeginList(bool writing, uint32_t)
{
    if (fListDepth >= kMaxListDepth)
        OdbFail(kOdbNoMemory);
    // A list inside a list is one element of the outer one.
    if (fListDepth > 0 && fLists[fListDepth - 1].writing)
        ++fLists[fListDepth - 1].count;
    ListFrame& f = fLists[fListDepth];
    f = ListFrame{};
    f.type = kListType;
    f.writing = writing;
    f.countAt = fPosition;
    ++fListDepth;
    if (writing)
        WriteUShort(0);
    else
        f.stored = ReadUShort();
}

void COdbBufferedStream::EndList()
{
    if (fListDepth == 0)
        return;
    ListFrame& f = fLists[fListDepth - 1];
    if (f.writing && f.count > 0) {
        const uint32_t back = fPosition;
        SetMark(f.countAt);
        WriteUShort(f.count);
        SetMark(back);
    }
    --fListDepth;
}

bool COdbBufferedStream::NextElement()
{
    if (fListDepth == 0)
        return false;
    ListFrame& f = fLists[fListDepth - 1];
    return f.count++ < f.stored;
}

uint16_t COdbBufferedStream::GetListCount() const
{
    return fListDepth == 0 ? 0 : fLists[fListDepth - 1].stored;
}

uint32_t COdbBufferedStream::PeekElementType()
{
    const uint32_t back = fPosition;
    const uint32_t type = ReadULong();
    SetMark(back);
    if (fListDepth > 0)
        fLists[fListDepth - 1].type = type;
    return type;
}

void COdbBufferedStream::WriteSelectHeader(uint32_t type, uint32_t mask, uint32_t fieldTag,
                                           bool matchesAnything, uint32_t key)
{
    WriteULong(type);
    WriteULong(mask);
    WriteULong(fieldTag);
    BeginList(true, key);
    WriteBoolean(matchesAnything || mask == 7);
}

// ---- Live databases -------------------------------------------------------------------

namespace {

std::vector<COdbDatabaseBase*>& LiveDatabases()
{
    static std::vector<COdbDatabaseBase*> live;  // made before the first database is done
    return live;
}

uint64_t gNextDatabaseSerial = 1;

}  // namespace

COdbDatabaseBase::COdbDatabaseBase() : fSerial(gNextDatabaseSerial++) { LiveDatabases().push_back(this); }

COdbDatabaseBase::~COdbDatabaseBase()
{
    auto& live = LiveDatabases();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

COdbDatabaseBase* OdbLiveDatabase(const COdbDatabaseBase* database, uint64_t serial)
{
    for (COdbDatabaseBase* d : LiveDatabases())
        if (d == database)
            return d->Serial() == serial ? d : nullptr;
    return nullptr;
}

bool OdbPurgeOpenDatabases(uint32_t amount)
{
    const size_t before = gOdbBytesInUse;
    auto& live = LiveDatabases();
    // By index: the list is looked at afresh after each purge.
    for (size_t i = 0; i < live.size(); ++i) {
        if (live[i]->IsOpen())
            (void)live[i]->Purge(amount);
        if (before >= gOdbBytesInUse && before - gOdbBytesInUse >= amount)
            return true;
    }
    return false;
}

// ---- File stream ----------------------------------------------------------------------

namespace {
constexpr uint32_t kJournalMagic = 0x59444A31;  // 'YDJ1'; frozen: journals on disk carry it
constexpr uint32_t kJournalHeader = 8;           // magic, committed length
}  // namespace

COdbFileStream::COdbFileStream(COdbDatabaseBase* database, uint32_t length)
    : COdbBufferedStream(database, length)
{
}

COdbFileStream::~COdbFileStream()
{
    // Buffers go back to the pool unwritten; the files close quietly.
    if (fReadBuffer != nullptr)
        DropReadBuffer();
    if (fWriteBuffer != nullptr) {
        fWriteBuffer->inUse = false;
        fWriteBuffer->owner = nullptr;
        fWriteBuffer = nullptr;
    }
}

uint32_t COdbFileStream::GetHookValue1() const
{
    return GetDatabase() != nullptr ? GetDatabase()->GetStreamHook1() : COdbBufferedStream::GetHookValue1();
}

uint32_t COdbFileStream::GetHookValue2() const
{
    return GetDatabase() != nullptr ? GetDatabase()->GetStreamHook2() : COdbBufferedStream::GetHookValue2();
}

void COdbFileStream::SetHookValue1(uint32_t value)
{
    if (GetDatabase() != nullptr)
        GetDatabase()->SetStreamHook1(value);
    else
        COdbBufferedStream::SetHookValue1(value);
}

void COdbFileStream::SetHookValue2(uint32_t value)
{
    if (GetDatabase() != nullptr)
        GetDatabase()->SetStreamHook2(value);
    else
        COdbBufferedStream::SetHookValue2(value);
}

void COdbFileStream::SetName(const char* name) { fName = name != nullptr ? name : ""; }

std::string COdbFileStream::GetFileName() const
{
    const size_t cut = fName.find_last_of("/\\");
    return cut == std::string::npos ? fName : fName.substr(cut + 1);
}

bool COdbFileStream::Exists() const
{
    return !fName.empty() && OdbFile::Exists(plat::ResolvePath(fName));
}

std::string COdbFileStream::JournalPath() const { return plat::ResolvePath(fName) + "-journal"; }

void COdbFileStream::Create()
{
    if (fFile.IsOpen())
        Close();
    const std::string path = plat::ResolvePath(fName);
    OdbFile::Remove(JournalPath());
    OdbFile::Create(path);
}

void COdbFileStream::Open(OdbAccess access)
{
    if (fFile.IsOpen())
        Close();
    const std::string path = plat::ResolvePath(fName);
    fFile.Open(path, access);
    fWritesRefused = false;
    fReadOnly = access != OdbAccess::kReadWrite;
    try {
        if (OdbFile::Exists(JournalPath())) {
            if (fReadOnly)
                OdbFail(kOdbNeedsRecovery);
            RollBack();
        }
        fLength = fFile.Length();
    } catch (...) {
        fFile.CloseQuietly();
        throw;
    }
    fPosition = 0;
}

void COdbFileStream::Close()
{
    if (!fFile.IsOpen())
        return;
    // Pending bytes are written first; the handle goes whether or not that worked.
    fJournal.CloseQuietly();  // a journal left open stays on disk for the next open
    try {
        if (!fWritesRefused && !fReadOnly)
            Flush(false);
    } catch (...) {
        DropReadBuffer();
        fFile.CloseQuietly();
        throw;
    }
    DropReadBuffer();
    if (fWriteBuffer != nullptr) {  // refused writes: what is pending is dropped
        fWriteBuffer->inUse = false;
        fWriteBuffer->owner = nullptr;
        fWriteBuffer = nullptr;
    }
    fFile.Close();
}

template <class Step>
void COdbFileStream::Risky(Step&& step)
{
    try {
        step();
    } catch (...) {
        fWritesRefused = true;
        throw;
    }
}

void COdbFileStream::CheckWritable()
{
    if (fReadOnly || fWritesRefused)
        OdbFail(kOdbWriteRefused);
}

void COdbFileStream::Flush(bool hard)
{
    if (fWriteBuffer != nullptr)
        CheckWritable();
    COdbBufferedStream::Flush(hard);
    if (hard && fFile.IsOpen() && !fReadOnly) {
        CheckWritable();
        Risky([&] { fFile.Sync(); });
    }
}

uint32_t COdbFileStream::GetPhysicalLength() { return fFile.IsOpen() ? fFile.Length() : 256; }

void COdbFileStream::SetLength(uint32_t length, bool physical)
{
    if (physical && fFile.IsOpen()) {
        CheckWritable();
        COdbBufferedStream::Flush(false);
        Risky([&] {
            const uint32_t now = fFile.Length();
            if (length < now)
                SaveOldBytes(length, now - length);
            fFile.Truncate(length);
        });
    }
    fLength = length;
}

void COdbFileStream::RawRead(uint32_t position, void* buffer, uint32_t count)
{
    if (!fFile.IsOpen())
        OdbFail(EBADF, kOdbMsgRead);
    fFile.Read(position, buffer, count);
}

void COdbFileStream::RawWrite(uint32_t position, const void* buffer, uint32_t count)
{
    CheckWritable();
    if (!fFile.IsOpen())
        OdbFail(EBADF, kOdbMsgWrite);
    Risky([&] {
        SaveOldBytes(position, count);
        fFile.Write(position, buffer, count);
    });
}

void COdbFileStream::BeginJournal()
{
    CheckWritable();
    Risky([&] {
        const std::string journal = JournalPath();
        fSaved.clear();
        fCommittedLength = fFile.Length();
        fJournal.OpenOrCreate(journal);
        fJournal.Truncate(0);
        uint8_t head[kJournalHeader];
        const uint32_t v[2] = {kJournalMagic, fCommittedLength};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 4; ++j)
                head[i * 4 + j] = static_cast<uint8_t>(v[i] >> (24 - 8 * j));
        fJournal.Write(0, head, kJournalHeader);
        fJournalEnd = kJournalHeader;
    });
}

void COdbFileStream::EndJournal()
{
    if (!fJournal.IsOpen())
        return;
    Risky([&] {
        fJournal.Close();
        OdbFile::Remove(JournalPath());
    });
    fSaved.clear();
}

// Saves the old bytes of [position, position + count) below the committed length that no
// earlier record of this journal saved, and syncs the journal before the caller writes.
void COdbFileStream::SaveOldBytes(uint32_t position, uint32_t count)
{
    if (!fJournal.IsOpen() || count == 0 || position >= fCommittedLength)
        return;
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(position) + count, fCommittedLength);
    std::vector<std::pair<uint32_t, uint32_t>> missing;  // [from, to)
    uint64_t at = position;
    for (const auto& [from, to] : fSaved) {
        if (to <= at)
            continue;
        if (from >= end)
            break;
        if (from > at)
            missing.emplace_back(static_cast<uint32_t>(at), from);
        at = std::max<uint64_t>(at, to);
    }
    if (at < end)
        missing.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(end));
    if (missing.empty())
        return;
    for (const auto& [from, to] : missing) {
        std::vector<uint8_t> record(8 + (to - from));
        const uint32_t v[2] = {from, to - from};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 4; ++j)
                record[static_cast<size_t>(i * 4 + j)] = static_cast<uint8_t>(v[i] >> (24 - 8 * j));
        fFile.Read(from, record.data() + 8, to - from);
        fJournal.Write(fJournalEnd, record.data(), static_cast<uint32_t>(record.size()));
        fJournalEnd += static_cast<uint32_t>(record.size());
        fSaved.emplace_back(from, to);
    }
    std::sort(fSaved.begin(), fSaved.end());
    // Merge touching ranges so the list stays short.
    std::vector<std::pair<uint32_t, uint32_t>> merged;
    for (const auto& r : fSaved) {
        if (!merged.empty() && merged.back().second >= r.first)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    fSaved.swap(merged);
    fJournal.Sync();
}

namespace {

uint32_t BigEndian32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// One saved range: its old bytes sit in the journal at `at` and belong at `from`.
struct JournalRecord {
    uint32_t at;
    uint32_t from;
    uint32_t count;
};

constexpr uint32_t kJournalChunk = 65536;  // bytes moved at a time while replaying

// Whether the journal holds only zero bytes from position on.
bool ZerosFrom(OdbFile& journal, uint32_t position, uint32_t size)
{
    std::vector<uint8_t> chunk;
    while (position < size) {
        const uint32_t n = std::min(size - position, kJournalChunk);
        chunk.resize(n);
        journal.Read(position, chunk.data(), n);
        if (std::any_of(chunk.begin(), chunk.end(), [](uint8_t b) { return b != 0; }))
            return false;
        position += n;
    }
    return true;
}

[[noreturn]] void JournalDamaged() { OdbFail(kOdbDamaged, kOdbMsgJournalDamaged); }

}  // namespace

// Puts back every saved range, cuts the file to its committed length, syncs it and
// removes the journal. Nothing is written before the whole journal has been checked
// against the file: a journal that cannot have come from a commit of this file is
// refused (kOdbDamaged) and both files stay as they are.
//
// What a broken commit can leave: the journal is synced before any byte of the file
// below the committed length changes, so an unsynced end of the journal (a head or a
// last record cut short, or space the system gave it but never filled, read as zeros)
// guarded no change and is ignored. Every synced record lies inside the committed
// length and overlaps no other (each range is saved once), and a file now shorter than
// its committed length was cut under the journal, which then holds every byte cut.
void COdbFileStream::RollBack()
{
    const std::string journalPath = JournalPath();
    OdbFile journal;
    journal.Open(journalPath, OdbAccess::kRead);
    const uint32_t size = journal.Length();
    std::vector<JournalRecord> records;
    uint32_t committed = 0;
    bool replay = false;
    if (size >= kJournalHeader) {
        uint8_t head[kJournalHeader];
        journal.Read(0, head, kJournalHeader);
        if (BigEndian32(head) == kJournalMagic) {
            replay = true;
            committed = BigEndian32(head + 4);
        } else if (std::any_of(head, head + kJournalHeader, [](uint8_t b) { return b != 0; })) {
            JournalDamaged();
        }
    }
    if (replay) {
        uint32_t p = kJournalHeader;
        while (size - p >= 8) {
            uint8_t head[8];
            journal.Read(p, head, 8);
            const uint32_t from = BigEndian32(head);
            const uint32_t n = BigEndian32(head + 4);
            if (n > size - p - 8)
                break;  // its bytes were never all written
            if (n == 0) {
                if (from == 0 && ZerosFrom(journal, p + 8, size))
                    break;
                JournalDamaged();
            }
            if (from > committed || n > committed - from)
                JournalDamaged();
            records.push_back({p + 8, from, n});
            p += 8 + n;
        }
        std::vector<JournalRecord> byPlace = records;
        std::sort(byPlace.begin(), byPlace.end(),
                  [](const JournalRecord& a, const JournalRecord& b) { return a.from < b.from; });
        for (size_t i = 1; i < byPlace.size(); ++i)
            if (byPlace[i].from - byPlace[i - 1].from < byPlace[i - 1].count)
                JournalDamaged();
        // The bytes between the file's end and the committed length come back from the
        // journal alone.
        uint32_t covered = fFile.Length();
        for (const JournalRecord& r : byPlace) {
            if (covered >= committed || r.from > covered)
                break;
            covered = std::max(covered, r.from + r.count);
        }
        if (covered < committed)
            JournalDamaged();
        std::vector<uint8_t> chunk;
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            for (uint32_t done = 0; done < it->count;) {
                const uint32_t n = std::min(it->count - done, kJournalChunk);
                chunk.resize(n);
                journal.Read(it->at + done, chunk.data(), n);
                fFile.Write(it->from + done, chunk.data(), n);
                done += n;
            }
        }
        fFile.Truncate(committed);
        fFile.Sync();
    }
    journal.Close();
    OdbFile::Remove(journalPath);
}
