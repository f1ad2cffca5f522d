// Data block members and the conversions of 'blob' values.
#include "odb/odb_blob.h"

#include <cstring>

// Keeps a persistent object's variable-length bytes in memory and in a file range named by a mark
// and a length. GetData loads them late, SetData swaps block and range, and Write stores mark,
// length and, for a changed block, the bytes. fLength describes both the loaded block and the
// range, so both must be given back before it changes. The last functions join byte runs and
// convert between blocks and text or pointers, reached through the converter that the constructor
// installs.
COdbBlob::COdbBlob(COdbPersist* owner) : fOwner(owner)
{
    // From now on 'blob' values can exist: conversions of them come here.
    gOdbBlobConverter = OdbConvertBlobValue;
}

COdbDatabaseBase* COdbBlob::Database() const
{
    return fDatabase != nullptr ? OdbLiveDatabase(fDatabase, fDatabaseSerial) : gCurrentDatabase;
}

void COdbBlob::RememberDatabase(COdbDatabaseBase* database)
{
    fDatabase = database;
    fDatabaseSerial = database != nullptr ? database->Serial() : 0;
}

void COdbBlob::FreeData()
{
    if (fData != nullptr && (fFlags & kOwnsData) != 0)
        OdbFree(fData, fLength);
    fData = nullptr;
}

void* COdbBlob::GetData()
{
    if (fData != nullptr || fMark == 0 || fLength == 0)
        return fData;
    COdbDatabaseBase* db = Database();
    // A block kept past its database's close, or past the database object itself, has
    // nothing to read from.
    if (db == nullptr || !db->IsOpen())
        return nullptr;
    COdbFileStream* stream = db->GetStream(false);
    if (stream == nullptr)
        return nullptr;
    // Reading allocates, and an allocation may purge, so the owner is marked busy meanwhile. An
    // owner that is busy already keeps its outer mark, which the outer call undoes.
    const bool marked = fOwner != nullptr && !fOwner->fBusy;
    if (marked)
        fOwner->MarkBusy();
    OdbGuard([&] { fData = stream->ReadBlock(fMark, fLength); }, [&] {
        if (marked)
            COdbPersist::UnmarkBusy();
    });
    if (marked)
        COdbPersist::UnmarkBusy();
    fFlags |= kOwnsData;
    return fData;
}

// Example: a stored block of 100 bytes at mark 5000 gets 40 new bytes. The old block is freed, the
// range (5000, 100) goes back and, with a stored owner, a range of 40 is taken. With 100 new bytes
// the mark stays and Write overwrites the range.
void COdbBlob::SetData(void* data, uint32_t length)
{
    if (data != fData)
        FreeData();
    else if (data != nullptr && length != fLength)
        gOdbBytesInUse = gOdbBytesInUse - fLength + length;  // the same block, counted anew
    if (fMark != 0 && fLength != 0 && length != fLength) {
        OdbGiveFileSpace(fMark, fLength);
        fMark = 0;
    }
    fData = data;
    fLength = data != nullptr ? length : 0;
    fFlags |= kOwnsData;
    SetChanged(true);
    if (fOwner != nullptr && fOwner->fMark != 0 && fMark == 0 && fLength != 0) {
        fMark = OdbTakeFileSpace(fLength);
        if (fDatabase == nullptr)
            RememberDatabase(gCurrentDatabase);
    }
}

void COdbBlob::SetDataCopy(const void* source, uint32_t length)
{
    void* copy = nullptr;
    if (length != 0) {
        copy = OdbAllocate(length);
        if (source != nullptr)
            std::memcpy(copy, source, length);
    }
    // SetData can fail while taking file space, after it has stored the copy. The copy is freed
    // here only when fData does not point to it, else it would be freed twice.
    OdbGuard([&] { SetData(copy, length); }, [&] {
        if (copy != fData)
            OdbFree(copy, length);
    });
}

void COdbBlob::Assign(COdbBlob& other)
{
    if (&other == this)
        return;
    const void* bytes = other.GetData();
    // With equal lengths the bytes are overwritten in place and the file range stays. Otherwise
    // old bytes and range go first, and a null from the other block leaves this one empty.
    if (other.Length() == fLength && bytes != nullptr && GetData() != nullptr) {
        std::memcpy(fData, bytes, fLength);
        SetChanged(true);
        return;
    }
    SetData(nullptr, 0);
    SetDataCopy(bytes, bytes != nullptr ? other.Length() : 0);
}

void COdbBlob::SetChanged(bool changed)
{
    if (!changed) {
        fFlags &= static_cast<uint8_t>(~kChanged);
        return;
    }
    fFlags |= kChanged;
    if (fOwner != nullptr)
        fOwner->SetDirtyState(kOdbEventChanged);
}

void COdbBlob::Read(COdbBufferedStream& stream)
{
    FreeData();
    const uint32_t mark = stream.ReadULong(kOdbTagBlobMark);
    const uint32_t length = stream.ReadULong(kOdbTagBlobLength);
    fFlags = kOwnsData;
    if (stream.GetKind() == COdbFileStream::kKind) {
        fMark = mark;
        fLength = length;
        RememberDatabase(stream.GetDatabase());
        return;
    }
    // Elsewhere the bytes come along: they join the current database as new data.
    void* data = stream.ReadBlock(mark, length);
    // The mark belongs to the stream just read, not to the current file. Were it kept, SetData
    // could give back a range of the current file that this block never owned.
    fMark = 0;
    fLength = 0;
    RememberDatabase(nullptr);
    OdbGuard([&] { SetData(data, length); }, [&] {
        if (data != fData)
            OdbFree(data, length);
    });
}

void COdbBlob::Write(COdbBufferedStream& stream)
{
    stream.WriteULong(fMark, kOdbTagBlobMark);
    stream.WriteULong(fLength, kOdbTagBlobLength);
    if (IsChanged() && fMark != 0 && fLength != 0) {
        const void* data = GetData();
        if (data != nullptr) {
            // Commit sees this flag and leaves the block where it is; a move now would change
            // fMark under the write.
            fFlags |= kBusy;
            OdbGuard([&] { stream.WriteBlock(data, fMark, fLength); },
                     [&] { fFlags &= static_cast<uint8_t>(~kBusy); });
            fFlags &= static_cast<uint8_t>(~kBusy);
        }
    }
    SetChanged(false);
}

// Writes nothing itself: force loads the bytes and flags them, so that the next Write stores them.
// A move, say from mark 5000 to a free range at 2000, gives back the old range and makes the owner
// dirty, since its record holds the mark.
bool COdbBlob::Commit(COdbBufferedStream& /*stream*/, bool force, bool relocate)
{
    if ((fFlags & kBusy) != 0 || fMark == 0 || (!IsChanged() && !force))
        return false;
    if (force) {
        (void)GetData();
        fFlags |= kChanged;
    }
    if (!relocate)
        return false;
    const uint32_t place = OdbTakeFreeSpaceBelow(fLength, fMark);
    if (place == 0)
        return false;
    (void)GetData();  // the bytes must be in memory before their old range goes
    OdbGiveFileSpace(fMark, fLength);
    fMark = place;
    SetChanged(true);
    return true;
}

void COdbBlob::AllocateInFile()
{
    if (fData == nullptr)
        return;
    const bool marked = fOwner != nullptr && !fOwner->fBusy;
    if (marked)
        fOwner->MarkBusy();
    OdbGuard(
        [&] {
            if (fMark == 0 && fLength != 0)
                fMark = OdbTakeFileSpace(fLength);
            RememberDatabase(gCurrentDatabase);
            SetChanged(true);
        },
        [&] {
            if (marked)
                COdbPersist::UnmarkBusy();
        });
    if (marked)
        COdbPersist::UnmarkBusy();
}

void COdbBlob::RemoveFromFile()
{
    if (fMark == 0)
        return;
    // The bytes stay usable in memory after their range is given back.
    if (fLength != 0)
        (void)GetData();
    OdbGiveFileSpace(fMark, fLength);
    fMark = 0;
}

// A block without a mark has no copy in a file to read again, so its bytes stay in memory.
bool COdbBlob::Purge()
{
    SetChanged(false);
    // The loaded bytes go; mark and length stay, so the next GetData reads them again.
    if (fMark != 0)
        FreeData();
    return true;
}

char* OdbConcatBytes(const void* first, int32_t firstLength, const void* second, int32_t secondLength,
                     int32_t* totalOut)
{
    // The sum is made in 64 bits, where two lengths near INT32_MAX cannot overflow. Lengths 3 and
    // 4 give a total of 7 and a block of 8 bytes; a sum above INT32_MAX - 1 gives null and a total
    // of 0.
    const int64_t a = first != nullptr && firstLength > 0 ? firstLength : 0;
    const int64_t b = second != nullptr && secondLength > 0 ? secondLength : 0;
    const int64_t total = a + b;
    if (totalOut != nullptr)
        *totalOut = total > INT32_MAX - 1 ? 0 : static_cast<int32_t>(total);
    if (total <= 0 || total > INT32_MAX - 1)
        return nullptr;
    auto* block = static_cast<char*>(OdbAllocate(static_cast<size_t>(total) + 1));
    if (a > 0)
        std::memcpy(block, first, static_cast<size_t>(a));
    if (b > 0)
        std::memcpy(block + a, second, static_cast<size_t>(b));
    block[total] = '\0';
    return block;
}

namespace {

[[noreturn]] void CannotConvert() { OdbFail(static_cast<int32_t>(0x7E637074)); }  // '~cpt'

}  // namespace

// A text destination needs room for 256 bytes: 255 characters and the zero. A pointer destination
// gets the address of the block's own bytes, not a copy, so it is good only while they stay
// loaded.
void OdbConvertBlobValue(const void* source, uint32_t sourceType, void* destination, uint32_t destinationType)
{
    const uint32_t s = sourceType;
    const uint32_t d = destinationType;
    if (s == kOdbTypeBlob) {
        auto* blob = const_cast<COdbBlob*>(static_cast<const COdbBlob*>(source));
        if (d == kOdbTypeBlob) {
            static_cast<COdbBlob*>(destination)->Assign(*blob);
            return;
        }
        const auto* data = static_cast<const char*>(blob->GetData());
        if (d == kOdbTypeText || d == kOdbTypeTextPtr) {
            // At most 255 characters, up to the block's terminator or its end.
            size_t n = 0;
            const size_t length = data != nullptr ? blob->Length() : 0;
            while (n < length && n < 255 && data[n] != '\0')
                ++n;
            char* out = static_cast<char*>(destination);
            if (n != 0)
                std::memcpy(out, data, n);
            out[n] = '\0';
            return;
        }
        if (d == kOdbTypePtr || d == kOdbTypeStrPtr) {
            const void* p = data;
            std::memcpy(destination, &p, sizeof p);
            return;
        }
        CannotConvert();
    }
    // To a block: only from text pointers.
    auto* blob = static_cast<COdbBlob*>(destination);
    const char* text = nullptr;
    if (s == kOdbTypeTextPtr || s == kOdbTypePtr) {
        std::memcpy(&text, source, sizeof text);
    } else if (s == kOdbTypeStrPtr) {
        const char* const* pp;
        std::memcpy(&pp, source, sizeof pp);
        text = pp != nullptr ? *pp : nullptr;
    } else {
        CannotConvert();
    }
    if (text == nullptr)
        return;
    // The zero is stored too, so "abc" makes a block of 4 bytes. A null text has returned above
    // and left the block as it was.
    blob->SetDataCopy(text, static_cast<uint32_t>(std::strlen(text) + 1));
}
