// The persistent object root: reference counts, the held and busy stacks that guarded
// operations unwind, the change state that decides what a commit writes, the stored
// header of every record, value conversion by type tag, and the persistent-data budget.
//
// Every persistent object lives in memory from OdbAllocate (odb_fail.h: zero-filled,
// counted against a budget of 4,194,304 bytes; when over it the current database is
// asked to purge).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "odb/odb_env.h"

class COdbBlob;

// Value type tags. Frozen: they name field types in stored predicates.
constexpr uint32_t kOdbTypeBool = 0x626F6F6C;   // 'bool'
constexpr uint32_t kOdbTypeShort = 0x73686F72;  // 'shor'
constexpr uint32_t kOdbTypeUShort = 0x75736872; // 'ushr'
constexpr uint32_t kOdbTypeLong = 0x6C6F6E67;   // 'long'
constexpr uint32_t kOdbTypeULong = 0x756C6E67;  // 'ulng'
constexpr uint32_t kOdbTypeSingle = 0x73696E67; // 'sing'
constexpr uint32_t kOdbTypeDouble = 0x646F7562; // 'doub'
constexpr uint32_t kOdbTypeExtended = 0x65787465; // 'exte'
constexpr uint32_t kOdbTypeText = 0x54455854;   // 'TEXT' inline text of up to 255 characters
constexpr uint32_t kOdbTypeTextPtr = 0x74657874; // 'text'
constexpr uint32_t kOdbTypeStrPtr = 0x73747270;  // 'strp'
constexpr uint32_t kOdbTypePtr = 0x20707472;     // ' ptr'
constexpr uint32_t kOdbTypeBlob = 0x626C6F62;    // 'blob'

// Field tags of the root class, in ForEachTag order.
constexpr uint32_t kOdbTagID = 0x49442020;       // 'ID  '
constexpr uint32_t kOdbTagLeaf = 0x3E506C66;     // '>Plf'
constexpr uint32_t kOdbTagRoot = 0x3E507274;     // '>Prt'
constexpr uint32_t kOdbTagTemporary = 0x3E50746D; // '>Ptm'
constexpr uint32_t kOdbTagLocal = 0x3E506C6F;    // '>Plo'
constexpr uint32_t kOdbTagBusy = 0x3E50627A;     // '>Pbz'
constexpr uint32_t kOdbTagBool1 = 0x3E506231;    // '>Pb1'
constexpr uint32_t kOdbTagBool2 = 0x3E506232;    // '>Pb2'
constexpr uint32_t kOdbTagBool3 = 0x3E506233;    // '>Pb3'
constexpr uint32_t kOdbTagDirty = 0x3E506479;    // '>Pdy'
constexpr uint32_t kOdbTagVersion = 0x3E507672;  // '>Pvr'
constexpr uint32_t kOdbTagMark = 0x6D61726B;     // 'mark'
constexpr uint32_t kOdbTagRefCnt = 0x3E507263;   // '>Prc'
constexpr uint32_t kOdbTagParent = 0x3E507072;   // '>Ppr'
constexpr uint32_t kOdbTagFlags = 0x3E50666C;    // '>Pfl' the two flag bytes as a 'shor'
constexpr uint32_t kOdbTagVers = 0x76657273;     // 'vers'
constexpr int kOdbPersistTagCount = 14;

// Change states and the events that move between them.
enum OdbDirty : uint8_t { kOdbClean = 0, kOdbAdded = 1, kOdbChanged = 2, kOdbRemoved = 3 };
enum OdbEvent : uint8_t { kOdbEventPurge = 0, kOdbEventAdded = 1, kOdbEventChanged = 2, kOdbEventRemoved = 3 };

constexpr int kOdbHeldStackSize = 64;
constexpr int kOdbBusyStackSize = 32;

// Converts a value between type tags; fails with 'unkn' or '~cpt' (low 16 bits).
// Text destinations ('TEXT', 'text') are 256-byte buffers.
void OdbConvertValue(const void* source, uint32_t sourceType, void* destination, uint32_t destinationType);
// 'blob' values (pointers to a data block member) are converted by the block layer
// (odb_blob.h), which sets this when its first block is made: before that no 'blob'
// value can exist, and such a conversion fails with '~cpt'.
using OdbBlobConverter = void (*)(const void* source, uint32_t sourceType, void* destination,
                                  uint32_t destinationType);
extern OdbBlobConverter gOdbBlobConverter;

class COdbSelect;

class COdbPersist {
public:
    static void* operator new(size_t size) { return OdbAllocate(size); }
    static void operator delete(void* block, size_t size) { OdbFree(block, size); }

    COdbPersist();
    virtual ~COdbPersist() = default;
    COdbPersist(const COdbPersist&) = delete;
    COdbPersist& operator=(const COdbPersist&) = delete;

    virtual COdbPersist* Clone();
    [[nodiscard]] virtual int32_t GetClassID() const { return kOdbPersistClass; }
    // Stored record length in a format: 6 with version stamps, else 2.
    [[nodiscard]] virtual uint32_t GetFileLength(const COdbFileFormat* format) const;
    // The tag at index; past the root's 14, 'null' (index is reduced by 14 for derived).
    [[nodiscard]] virtual uint32_t ForEachTag(int& index) const;
    virtual bool GetFieldName(uint32_t tag, COdbFixedString& name) const;
    // A new key predicate that finds this object, from the key factory of its class's
    // first index class (request 'ngky'); null when there is none. The caller deletes it.
    [[nodiscard]] virtual COdbSelect* MakeKey();
    virtual bool GetValue(uint32_t tag, uint32_t type, void* buffer);
    virtual bool SetValue(uint32_t tag, uint32_t type, const void* buffer);
    // Writes the object when needed; answers whether it moved (see the .cpp).
    virtual bool Commit(COdbBufferedStream& stream, bool force, bool relocate);
    virtual void ReadObject(COdbBufferedStream& stream);
    virtual void WriteObject(COdbBufferedStream& stream);
    virtual void DetachChild(COdbPersist* child);
    virtual void ForgetChild(int /*index*/) {}
    virtual bool ReplaceChild(COdbPersist* /*old*/, COdbPersist* /*replacement*/) { return false; }
    virtual void AllocateInFile();
    virtual void MoveInFile(uint32_t mark);
    virtual void RemoveFromFile();
    virtual bool Purge();
    // A stored object leaves the current database's indexes under its old ID and enters
    // them again under the new one; otherwise only the ID changes.
    virtual void SetID(uint32_t id);
    virtual void CopyFrom(const COdbPersist& other);
    virtual uint32_t Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat);
    [[nodiscard]] virtual bool CanPurge() const;
    virtual bool PurgeFor(uint32_t& amount);

    // Entries of index nodes (odb_node.h), which predicates compare field by field.
    // Other objects have none.
    [[nodiscard]] virtual int EntryCount() const { return 0; }
    virtual bool GetEntryValue(int /*index*/, uint32_t /*tag*/, uint32_t /*type*/, void* /*out*/) { return false; }
    virtual COdbPersist* GetEntryObject(int /*index*/) { return nullptr; }
    // The field of entry index as the text GetEntryValue would give for 'TEXT', where the
    // entry keeps it as such (an index leaf's text key); null where it must be converted.
    [[nodiscard]] virtual const char* GetEntryText(int /*index*/, uint32_t /*tag*/) { return nullptr; }
    // The object's data block members in turn, null past the last (the check counts the
    // file ranges they hold).
    virtual COdbBlob* GetBlock(int /*index*/) { return nullptr; }

    void AddReference() { ++fRefCnt; }
    // One reference less; at none the parent is told and the object deleted.
    int Release();
    // A reference kept on the held stack until a guarded operation unwinds it.
    int Hold();
    static void Unhold();
    void MarkBusy();
    static void UnmarkBusy();
    [[nodiscard]] static uint32_t GetStackMarks();  // busy depth << 16 | held depth
    static void RestoreStackMarks(uint32_t marks);
    void SetDirtyState(OdbEvent event);

    [[nodiscard]] OdbDirty Dirty() const { return static_cast<OdbDirty>(fDirty); }
    [[nodiscard]] bool IsLocal() const { return fLocalBits == 1; }
    // The two flag bytes as stored before bit reversal ('>Pfl').
    [[nodiscard]] uint16_t FlagWord() const;
    void SetFlagWord(uint16_t word);

    uint32_t fID = 0;
    // First flag byte.
    bool fLeaf = true;
    bool fRoot = true;
    bool fTemporary = false;
    uint8_t fLocalBits = 0;  // bits 3-4
    bool fReserved5 = false;
    bool fBusy = false;
    bool fBool1 = false;
    // Second flag byte.
    bool fBool2 = false;
    bool fBool3 = false;
    uint8_t fReserved2 = 0;  // bits 2-5
    uint8_t fDirty = kOdbClean;
    uint32_t fVersion = 1;
    uint32_t fMark = 0;
    COdbPersist* fParent = nullptr;
    int16_t fRefCnt = 1;

protected:
    // Checks that a record of length bytes at the mark lies inside the file.
    static void CheckRecordPlace(const COdbBufferedStream& stream, uint32_t mark, uint32_t length);
};

// Keeps the stack depths and the current database for one guarded operation and puts
// them back when it ends, on both paths: a failure unwinds only what the operation added.
class OdbStackMarksScope {
public:
    OdbStackMarksScope() : fMarks(COdbPersist::GetStackMarks()) {}
    ~OdbStackMarksScope() { COdbPersist::RestoreStackMarks(fMarks); }
    OdbStackMarksScope(const OdbStackMarksScope&) = delete;
    OdbStackMarksScope& operator=(const OdbStackMarksScope&) = delete;

private:
    uint32_t fMarks;
};

// Rounded up to a multiple of 8: the unit of file space.
[[nodiscard]] constexpr uint32_t OdbRound8(uint32_t length) { return (length + 7u) & ~7u; }

// Runs f with node held, so a purge inside f cannot free it. A failure thrown by f leaves the
// hold to the enclosing failure frame, which unwinds the held stack.
template <class F>
auto OdbHolding(COdbPersist* node, F&& f) -> decltype(f())
{
    node->Hold();
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        COdbPersist::Unhold();
    } else {
        auto result = f();
        COdbPersist::Unhold();
        return result;
    }
}
