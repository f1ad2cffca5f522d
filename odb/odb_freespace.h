// Free space of the database file: free ranges live in a tree of COdbFreeList leaves
// ordered by position, whose root mark the header keeps. Allocation is first fit by
// position in units of 8 bytes, growing the file when nothing fits; freed ranges merge
// with touching ones, and a free range reaching the end of the file shortens the file.
//
// The tree is stored in the file it describes, so changing it can need or free space:
// while it is searched or changed (gOdbFreeListBusy) frees are deferred, and its own
// nodes always take space at the end of the file, so a split never changes the node it
// splits.
#pragma once

#include <cstdint>

#include "odb/odb_node.h"

class COdbFreeList : public COdbNode {
public:
    struct Range {
        uint32_t position;
        uint32_t length;  // a multiple of 8
    };

    COdbFreeList(uint8_t count, COdbPersist* parent);
    [[nodiscard]] int32_t GetClassID() const override { return kOdbFreeListClass; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat*) const override { return 264; }
    [[nodiscard]] uint32_t GetEntrySize() const override { return sizeof(Range); }
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override;
    void AllocateInFile() override;
    // With a COdbMarkSelect: places the freed range (see the .cpp); otherwise a plain
    // search by position.
    COdbNode* Search(COdbSelect* key, int& index, int& code) override;
    // Refuses empty, unaligned, unordered or touching ranges.
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) override;
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) override;
    [[nodiscard]] Range& RangeAt(int index) { return fRanges[index]; }

private:
    Range fRanges[32] = {};
};

// The key of the free-space search: a position on 'mark', and the length beside it.
class COdbMarkSelect : public COdbLongSelect {
public:
    COdbMarkSelect(uint32_t position, uint32_t length)
        : COdbLongSelect(kOdbTagMark, static_cast<int32_t>(position)), fLength(length)
    {
    }
    [[nodiscard]] uint32_t Position() const { return static_cast<uint32_t>(fValue); }
    uint32_t fLength;
};

// A free waiting for the tree to be free.
class COdbDeferredFree : public COdbDeferredAction {
public:
    COdbDeferredFree(COdbDatabaseBase* database, uint32_t position, uint32_t length);
    ~COdbDeferredFree() override;
    void Run(int result) override;
    [[nodiscard]] COdbDatabaseBase* Database() const { return fDatabase; }

private:
    uint32_t fLength;
    uint32_t fPosition;
    COdbDatabaseBase* fDatabase;
};

extern bool gOdbFreeListBusy;

// A place for length bytes: the first free fit, else the end of the file grown by the
// length rounded up to 8. 0 for a length of 0 or less.
uint32_t OdbAllocateFileSpace(int64_t length);
// The end of the file, grown by length rounded up to 8.
uint32_t OdbAllocateAtEnd(int64_t length);
// The first free range that fits, at a position no higher than limit (0: any), taken;
// 0 when none fits, the length is below 1 or the tree is being changed.
uint32_t OdbFindFreeSpace(int64_t length, uint32_t limit);
// Gives a range back (nothing for a length of 0 or less, or position 0).
void OdbFreeFileSpace(uint32_t position, int64_t length);
void OdbDeferFree(COdbDatabaseBase* database, uint32_t position, int64_t length);
