// A data block member of a persistent object: a variable-length run of bytes (a picture,
// a long text) kept in a file range of its own. The owner's record holds only the block's
// place and length ('BBmk', 'BBIn', big-endian 32-bit each); the bytes are loaded on first
// use, counted against the persistent-data budget, written when changed and dropped again
// by purge. The owner calls Read, Write, Commit, AllocateInFile, RemoveFromFile and Purge
// from its own operations of those names.
#pragma once

#include <cstdint>

#include "odb/odb_persist.h"


constexpr uint32_t kOdbTagBlobMark = 0x42426D6B;    // 'BBmk'
constexpr uint32_t kOdbTagBlobLength = 0x4242496E;  // 'BBIn'

class COdbBlob {
public:
    explicit COdbBlob(COdbPersist* owner);
    ~COdbBlob() { FreeData(); }
    COdbBlob(const COdbBlob&) = delete;
    COdbBlob& operator=(const COdbBlob&) = delete;

    // Frees the loaded bytes when the block owns them.
    void FreeData();
    [[nodiscard]] static constexpr uint32_t GetFileLength() { return 8; }
    // The bytes, loaded on first use; null without a mark, with a length of 0, or when
    // the block's database is no longer open.
    [[nodiscard]] void* GetData();
    // Takes over data, a block of length bytes from OdbAllocate (null with 0). A stored
    // range of another length is given back; a stored owner gets a new range.
    void SetData(void* data, uint32_t length);
    void SetDataCopy(const void* source, uint32_t length);
    // This block's bytes made equal to the other's (loaded on demand).
    void Assign(COdbBlob& other);
    void SetChanged(bool changed);

    void Read(COdbBufferedStream& stream);
    void Write(COdbBufferedStream& stream);
    // Writes the bytes when changed (or forced); with relocate moves them to a lower free
    // range when one fits. Answers whether the bytes moved.
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate);
    void AllocateInFile();
    void RemoveFromFile();
    bool Purge();

    [[nodiscard]] uint32_t Mark() const { return fMark; }
    [[nodiscard]] uint32_t Length() const { return fLength; }
    [[nodiscard]] bool IsLoaded() const { return fData != nullptr; }
    [[nodiscard]] bool IsChanged() const { return (fFlags & kChanged) != 0; }

    // The database whose file holds the bytes while that database object exists; null
    // after it was destroyed (the block then reads nothing), or when none was remembered:
    // then the current database.
    [[nodiscard]] COdbDatabaseBase* Database() const;

    COdbPersist* fOwner;

private:
    static constexpr uint8_t kOwnsData = 1;
    static constexpr uint8_t kChanged = 8;
    static constexpr uint8_t kBusy = 16;

    void RememberDatabase(COdbDatabaseBase* database);

    uint8_t fFlags = kOwnsData;
    [[maybe_unused]] uint8_t fReserved = 0;
    uint32_t fMark = 0;
    uint32_t fLength = 0;
    void* fData = nullptr;
    // Remembered by address and serial, as the database object may go first: the address
    // alone is never used once that object is gone (OdbLiveDatabase). Null: the current one.
    COdbDatabaseBase* fDatabase = nullptr;
    uint64_t fDatabaseSerial = 0;
};

// A new zero-terminated block (from OdbAllocate, total + 1 bytes) holding the first range
// then the second; a length of 0 or less adds nothing. Null when the total is 0 or less.
[[nodiscard]] char* OdbConcatBytes(const void* first, int32_t firstLength, const void* second,
                                   int32_t secondLength, int32_t* totalOut);

// Conversions to and from 'blob' values (a pointer to a COdbBlob): OdbConvertValue hands
// them here.
void OdbConvertBlobValue(const void* source, uint32_t sourceType, void* destination, uint32_t destinationType);
