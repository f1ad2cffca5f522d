// The persistent object root: budget, stacks, change states, stored header, conversion.
#include "odb/odb_persist.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

// Implements the root of stored objects: how one gets, moves and loses its place in the file, how
// pending writes are counted, and how fields are read by tag and converted. fMark, the file
// position, is 0 while an object is not stored. SetDirtyState combines it with fDirty to find the
// next state and the change in the commit count, so callers must order their writes to fMark
// around that call. Commit writes what is pending through WriteObject, and ReadObject takes it
// back. Lifetime rests on fRefCnt and on two shared stacks of held and busy objects.
OdbBlobConverter gOdbBlobConverter = nullptr;

namespace {

// Each held entry owns one reference, taken by Hold. Busy entries are plain pointers and keep
// nothing alive.
struct Stacks {
    COdbPersist* held[kOdbHeldStackSize];
    COdbPersist* busy[kOdbBusyStackSize];
    uint16_t heldDepth;
    uint16_t busyDepth;
};

Stacks& TheStacks()
{
    static Stacks stacks{};  // made on first use
    return stacks;
}

// Without a current database the change is dropped, so objects can change state before one is
// open.
void AdjustCommitCount(int delta)
{
    if (delta != 0 && gCurrentDatabase != nullptr)
        gCurrentDatabase->AdjustCommitCount(delta);
}

// One table cell: the next state and what to add to the commit count. A stored clean object that
// changes gives {kOdbChanged, 1}; a second change gives {kOdbChanged, 0}, so one object is counted
// once however often it changes. An object with no mark can become kOdbChanged without being
// counted.
struct Transition {
    uint8_t state;
    int8_t delta;
};
// [stored][state][event]: the change-state table.
constexpr Transition kTransitions[2][4][4] = {
    // Not stored (no mark).
    {{{kOdbClean, 0}, {kOdbAdded, 1}, {kOdbChanged, 0}, {kOdbClean, 0}},
     {{kOdbAdded, 0}, {kOdbAdded, 0}, {kOdbAdded, 0}, {kOdbAdded, 0}},
     {{kOdbClean, 0}, {kOdbAdded, 1}, {kOdbChanged, 0}, {kOdbChanged, 0}},
     {{kOdbClean, 0}, {kOdbChanged, 1}, {kOdbChanged, 0}, {kOdbRemoved, 0}}},
    // Stored.
    {{{kOdbClean, 0}, {kOdbClean, 0}, {kOdbChanged, 1}, {kOdbRemoved, 0}},
     {{kOdbClean, -1}, {kOdbAdded, 0}, {kOdbAdded, 0}, {kOdbRemoved, -1}},
     {{kOdbClean, -1}, {kOdbChanged, 0}, {kOdbChanged, 0}, {kOdbRemoved, -1}},
     {{kOdbRemoved, 0}, {kOdbRemoved, 0}, {kOdbRemoved, 0}, {kOdbRemoved, 0}}},
};

}  // namespace

// ---- Object ---------------------------------------------------------------------------

COdbPersist* OdbNewPersistObject() { return new COdbPersist(); }

COdbPersist::COdbPersist() = default;

// The copy comes from the factory registered for the dynamic class ID, so a derived object clones
// as its own class. CopyFrom leaves out the mark, version, parent and reference count; the copy
// keeps the values its factory gave it.
COdbPersist* COdbPersist::Clone()
{
    const COdbMetaClass* meta = OdbFindMetaClass(GetClassID());
    COdbPersist* copy = meta != nullptr && meta->fFactory != nullptr ? meta->fFactory() : nullptr;
    OdbFailNil(copy);
    copy->CopyFrom(*this);
    return copy;
}

// Takes two lookups: this object's class names its first index class, and that class supplies the
// key factory, which receives this object to build the key from.
COdbSelect* COdbPersist::MakeKey()
{
    constexpr uint32_t kNewKeyRequest = 0x6E676B79;  // 'ngky'
    const COdbMetaClass* meta = OdbFindMetaClass(GetClassID());
    if (meta == nullptr || meta->fIndexCount == 0)
        return nullptr;
    const COdbMetaClass* index = OdbFindMetaClass(meta->fIndexes[0].indexClassID);
    if (index == nullptr || index->fKeyFactory == nullptr)
        return nullptr;
    return static_cast<COdbSelect*>(index->fKeyFactory(kNewKeyRequest, this));
}

void COdbPersist::SetID(uint32_t id)
{
    if (fMark == 0 || gCurrentDatabase == nullptr) {
        fID = id;
        return;
    }
    // RemoveObject has to run while fID still holds the old value, since the object is indexed
    // under it. The hold keeps the object alive if leaving the indexes drops a reference.
    OdbHolding(this, [&] {
        gCurrentDatabase->RemoveObject(this);
        fID = id;
        gCurrentDatabase->AddObject(this);
    });
}

// Two flag bytes, plus four for the version stamp. A null format counts as storing stamps;
// ReadObject and WriteObject make the same test and must stay in step with this length.
uint32_t COdbPersist::GetFileLength(const COdbFileFormat* format) const
{
    return format == nullptr || format->StoresStamps() ? 6 : 2;
}

uint32_t COdbPersist::ForEachTag(int& index) const
{
    static constexpr uint32_t kTags[kOdbPersistTagCount] = {
        kOdbTagID,    kOdbTagLeaf,  kOdbTagRoot,    kOdbTagTemporary, kOdbTagLocal,
        kOdbTagBusy,  kOdbTagBool1, kOdbTagBool2,   kOdbTagBool3,     kOdbTagDirty,
        kOdbTagVersion, kOdbTagMark, kOdbTagRefCnt, kOdbTagParent};
    if (index >= 0 && index < kOdbPersistTagCount)
        return kTags[index];
    // Lets a derived class call the root first and use what is left as an index into its own tags:
    // 16 becomes 2.
    index -= kOdbPersistTagCount;
    return kOdbTagNull;
}

bool COdbPersist::GetFieldName(uint32_t tag, COdbFixedString& name) const
{
    static constexpr struct {
        uint32_t tag;
        const char* name;
    } kNames[] = {{kOdbTagID, "fID"},         {kOdbTagLeaf, "fLeaf"},     {kOdbTagRoot, "fRoot"},
                  {kOdbTagTemporary, "fTemporary"}, {kOdbTagLocal, "fLocal"}, {kOdbTagBusy, "fBusy"},
                  {kOdbTagBool1, "fBool1"},   {kOdbTagBool2, "fBool2"},   {kOdbTagBool3, "fBool3"},
                  {kOdbTagDirty, "fDirty"},   {kOdbTagVersion, "fVersion"}, {kOdbTagMark, "fMark"},
                  {kOdbTagRefCnt, "fRefCnt"}, {kOdbTagParent, "fParent"}};
    for (const auto& n : kNames) {
        if (n.tag == tag) {
            name.Assign(n.name);
            return true;
        }
    }
    return false;
}

// Packs the flags with the first byte in the high half. A new object, leaf and root only, gives
// 0x0300; once fDirty is kOdbChanged (2, shifted to bits 6-7) it gives 0x0380. SetFlagWord is the
// exact inverse, so a change to one layout needs the same change in the other.
uint16_t COdbPersist::FlagWord() const
{
    const unsigned first = (fLeaf ? 1u : 0u) | (fRoot ? 2u : 0u) | (fTemporary ? 4u : 0u) |
                           (static_cast<unsigned>(fLocalBits & 3u) << 3) | (fReserved5 ? 0x20u : 0u) |
                           (fBusy ? 0x40u : 0u) | (fBool1 ? 0x80u : 0u);
    const unsigned second = (fBool2 ? 1u : 0u) | (fBool3 ? 2u : 0u) | (static_cast<unsigned>(fReserved2 & 15u) << 2) |
                            (static_cast<unsigned>(fDirty & 3u) << 6);
    return static_cast<uint16_t>((first << 8) | second);
}

void COdbPersist::SetFlagWord(uint16_t word)
{
    const unsigned first = word >> 8;
    const unsigned second = word & 0xFFu;
    fLeaf = (first & 1u) != 0;
    fRoot = (first & 2u) != 0;
    fTemporary = (first & 4u) != 0;
    fLocalBits = static_cast<uint8_t>((first >> 3) & 3u);
    fReserved5 = (first & 0x20u) != 0;
    fBusy = (first & 0x40u) != 0;
    fBool1 = (first & 0x80u) != 0;
    fBool2 = (second & 1u) != 0;
    fBool3 = (second & 2u) != 0;
    fReserved2 = static_cast<uint8_t>((second >> 2) & 15u);
    fDirty = static_cast<uint8_t>((second >> 6) & 3u);
}

// Puts the field in the union under its natural type, then lets OdbConvertValue produce the type
// asked for. An unknown tag returns false and leaves the buffer untouched.
bool COdbPersist::GetValue(uint32_t tag, uint32_t type, void* buffer)
{
    union {
        uint8_t b;
        int16_t s;
        int32_t l;
        const void* p;
    } v{};
    uint32_t natural = kOdbTypeBool;
    switch (tag) {
    // The ID travels as a signed long: 0xFFFFFFFF comes back unchanged as 'ulng', but as -1 in
    // text or floating point.
    case kOdbTagID: natural = kOdbTypeLong; v.l = static_cast<int32_t>(fID); break;
    case kOdbTagLeaf: v.b = fLeaf; break;
    case kOdbTagRoot: v.b = fRoot; break;
    case kOdbTagTemporary: v.b = fTemporary; break;
    case kOdbTagLocal: v.b = IsLocal(); break;
    case kOdbTagBusy: v.b = fBusy; break;
    case kOdbTagBool1: v.b = fBool1; break;
    case kOdbTagBool2: v.b = fBool2; break;
    case kOdbTagBool3: v.b = fBool3; break;
    case kOdbTagDirty: natural = kOdbTypeShort; v.s = fDirty; break;
    case kOdbTagVersion: natural = kOdbTypeLong; v.l = static_cast<int32_t>(fVersion); break;
    case kOdbTagMark: natural = kOdbTypeLong; v.l = static_cast<int32_t>(fMark); break;
    case kOdbTagRefCnt: natural = kOdbTypeShort; v.s = fRefCnt; break;
    case kOdbTagParent: natural = kOdbTypePtr; v.p = fParent; break;
    case kOdbTagFlags: natural = kOdbTypeShort; v.s = static_cast<int16_t>(FlagWord()); break;
    default: return false;
    }
    OdbConvertValue(&v, natural, buffer, type);
    return true;
}

bool COdbPersist::SetValue(uint32_t tag, uint32_t type, const void* buffer)
{
    if (tag != kOdbTagID)
        return false;
    // Converting into a local first means a failed conversion leaves both the ID and the change
    // state as they were.
    uint32_t id = 0;
    OdbConvertValue(buffer, type, &id, kOdbTypeULong);
    fID = id;
    SetDirtyState(kOdbEventChanged);
    return true;
}

// The row is chosen by fMark at the moment of the call, so setting or clearing the mark before or
// after it gives different results. The masks keep both indexes within 0 to 3.
void COdbPersist::SetDirtyState(OdbEvent event)
{
    const Transition t = kTransitions[fMark != 0 ? 1 : 0][fDirty & 3u][event & 3u];
    fDirty = t.state;
    AdjustCommitCount(t.delta);
}

void COdbPersist::CheckRecordPlace(const COdbBufferedStream& stream, uint32_t mark, uint32_t length)
{
    // The sum is made in 64 bits because a damaged mark could wrap in 32: 0xFFFFFFFE + 6 would
    // become 4 and pass. Marks inside the file header are refused too.
    if (mark < kOdbHeaderBytes || static_cast<uint64_t>(mark) + length > stream.GetLength())
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
}

void COdbPersist::ReadObject(COdbBufferedStream& stream)
{
    const COdbFileFormat* format = stream.GetReadFormat();
    const uint32_t length = GetFileLength(format);
    CheckRecordPlace(stream, fMark, length);
    stream.PrefetchRecord(fMark, length);
    uint8_t flags[2];
    stream.ReadReversedBytes(flags, 2, kOdbTagFlags);
    SetFlagWord(static_cast<uint16_t>((flags[0] << 8) | flags[1]));
    if (format == nullptr || format->StoresStamps())
        fVersion = stream.ReadULong(kOdbTagVers);
    // Commit writes the record while the object is busy and still dirty, so those bits are in the
    // stored word. They describe the moment of writing, not the object just read, and must be
    // reset.
    fBusy = false;
    fReserved5 = false;
    fReserved2 = 0;
    fDirty = kOdbClean;
    // Overwrites any references already counted; a caller rereading a live object must save the
    // count and put it back, as Purge does.
    fRefCnt = 1;
}

void COdbPersist::WriteObject(COdbBufferedStream& stream)
{
    stream.SetMark(fMark);
    const uint16_t word = FlagWord();
    const uint8_t flags[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    stream.WriteReversedBytes(flags, 2, kOdbTagFlags);
    const COdbFileFormat* format = stream.GetWriteFormat();
    if (format == nullptr || format->StoresStamps())
        stream.WriteULong(fVersion, kOdbTagVers);
}

// Returns true only if the record moved, not whether it was written. The order is: skip if busy or
// nothing to do, perhaps relocate, stamp, write, then settle the commit count.
bool COdbPersist::Commit(COdbBufferedStream& stream, bool force, bool relocate)
{
    if (fBusy)
        return false;
    if (fMark == 0 || (fDirty == kOdbClean && !force)) {
        fDirty = kOdbClean;
        return false;
    }
    bool moved = false;
    if (relocate) {
        // Only free space below the present mark is sought, so relocation moves records toward the
        // start of the file. A result of 0 means there was none.
        const uint32_t place = OdbTakeFreeSpaceBelow(GetFileLength(stream.GetWriteFormat()), fMark);
        if (place != 0) {
            Hold();
            MoveInFile(place);
            Unhold();
            moved = true;
            // The root's MoveInFile always leaves the nonzero place here, so this exit serves
            // overrides that end with no mark; there is then no record to write.
            if (fMark == 0) {
                fDirty = kOdbClean;
                return true;
            }
        }
    }
    // While busy, the object refuses a nested Commit and cannot be purged by PurgeFor.
    MarkBusy();
    // A newly added object keeps its present version on its first plain commit. The moved test is
    // needed because an added object stays kOdbAdded when MoveInFile reports a change.
    if (force || fDirty == kOdbChanged || moved) {
        const int32_t mode = gCurrentDatabase != nullptr ? gCurrentDatabase->GetStampMode() : 0;
        if (mode == -1) {
            ++fVersion;
        } else if (mode == -2) {
            // Time stamps are cut to 16-second steps, leaving the low four bits clear: 1,000,007
            // becomes 1,000,000.
            uint32_t now = static_cast<uint32_t>(std::time(nullptr)) & ~15u;
            if (now == (fVersion & ~15u))
                ++now;
            fVersion = now;
        } else if (mode != 0) {
            // Any other nonzero mode is itself the stamp; mode 0 leaves the version alone.
            fVersion = static_cast<uint32_t>(mode);
        }
    }
    WriteObject(stream);
    // A forced write of a clean object was never counted, so nothing is taken off for it.
    if (fDirty != kOdbClean)
        AdjustCommitCount(-1);
    fDirty = kOdbClean;
    UnmarkBusy();
    return moved;
}

void COdbPersist::DetachChild(COdbPersist* child)
{
    if (child != nullptr)
        child->fParent = nullptr;
}

// Gives the object its first place in the file, and an ID if it has none.
void COdbPersist::AllocateInFile()
{
    const uint32_t length = GetFileLength(gCurrentDatabase != nullptr ? gCurrentDatabase->GetWriteFormat() : nullptr);
    const uint32_t place = OdbTakeFileSpace(length);
    OdbGuard(
        [&] {
            // Must come before fMark is set. With no mark, a clean object becomes kOdbAdded and
            // counts 1; in the stored rows the same event would leave it clean and uncounted, and
            // Commit would skip it.
            SetDirtyState(kOdbEventAdded);
            fMark = place;
            if (fID == 0 && gCurrentDatabase != nullptr)
                fID = gCurrentDatabase->NewID();
        },
        [&] {
            OdbGiveFileSpace(place, length);
            fMark = 0;
        });
}

void COdbPersist::MoveInFile(uint32_t mark)
{
    const uint32_t old = fMark;
    fMark = mark;
    // With the new mark already set, a clean object becomes kOdbChanged and is counted, so the
    // next Commit writes the record at its new place.
    SetDirtyState(kOdbEventChanged);
    OdbGiveFileSpace(old, GetFileLength(gCurrentDatabase != nullptr ? gCurrentDatabase->GetWriteFormat() : nullptr));
}

// Both the freed range and the state change depend on the old mark, so it is cleared last. A
// changed object thus becomes kOdbRemoved and leaves the commit count; with the mark already 0 it
// would stay kOdbChanged and counted.
void COdbPersist::RemoveFromFile()
{
    MarkBusy();
    OdbGiveFileSpace(fMark, GetFileLength(gCurrentDatabase != nullptr ? gCurrentDatabase->GetWriteFormat() : nullptr));
    SetDirtyState(kOdbEventRemoved);
    fMark = 0;
    UnmarkBusy();
}

// Discards pending changes. True means the object is stored and others still refer to it, so it
// was brought back to its file contents in place; false means no such reuse was needed.
bool COdbPersist::Purge()
{
    // Saved because the purge event turns a stored kOdbAdded into kOdbClean, and the code below
    // must still tell an added object, which has no written record to reread, from a changed one.
    const uint8_t state = fDirty;
    SetDirtyState(kOdbEventPurge);
    if (fMark != 0 && fRefCnt > 1) {
        if (state == kOdbAdded) {
            fMark = 0;
        } else if (gCurrentDatabase != nullptr && gCurrentDatabase->GetStream(false) != nullptr) {
            const int16_t count = fRefCnt;
            ReadObject(*gCurrentDatabase->GetStream(false));
            fRefCnt = count;
        }
        return true;
    }
    if (state == kOdbAdded) {
        fMark = 0;
    } else if (fDirty != kOdbClean || fReserved2 != 0) {
        fDirty = kOdbClean;
        fReserved2 = 0;
        AdjustCommitCount(-1);
    }
    return false;
}

// fID is set directly and the indexes are not updated. On a target with no mark the change event
// is not counted; on a clean stored one it counts 1.
void COdbPersist::CopyFrom(const COdbPersist& other)
{
    fLeaf = other.fLeaf;
    fRoot = other.fRoot;
    fTemporary = other.fTemporary;
    fBool1 = other.fBool1;
    fBool2 = other.fBool2;
    fBool3 = other.fBool3;
    fID = other.fID;
    SetDirtyState(kOdbEventChanged);
}

uint32_t COdbPersist::Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat)
{
    const uint32_t oldLength = GetFileLength(oldFormat);
    const uint32_t newLength = GetFileLength(newFormat);
    // Space is handed out in units of 8, so a record whose rounded size is unchanged stays put and
    // 0 is returned. The root's 6 and 2 both round to 8; a derived record going from 14 to 18
    // would go from 16 to 24 and move.
    if (OdbRound8(oldLength) == OdbRound8(newLength))
        return 0;
    Hold();
    OdbGiveFileSpace(fMark, oldLength);
    fMark = OdbTakeFileSpace(newLength);
    SetDirtyState(kOdbEventChanged);
    Unhold();
    return fMark;
}

bool COdbPersist::CanPurge() const { return fDirty == kOdbClean && !fBusy && fRefCnt <= 1; }

// Gives up one idle object to free memory, where CanPurge only asks. The caller's amount is set to
// 0 once enough has been freed.
bool COdbPersist::PurgeFor(uint32_t& amount)
{
    if (fDirty != kOdbClean || fBusy || fRefCnt != 1)
        return false;
    // Tested before this object's own memory is returned. With a start of 4,000,000 and an amount
    // of 1,000, the goal is met at 3,999,000 bytes in use.
    if (gOdbBytesInUse + amount <= gOdbPurgeStartInUse)
        amount = 0;
    // The count is exactly 1 here, so this deletes the object; no member may be touched
    // afterwards.
    Release();
    return true;
}

// ---- References and stacks ------------------------------------------------------------

int COdbPersist::Release()
{
    const int count = --fRefCnt;
    if (count <= 0) {
        // The parent is told first, while the child is still whole, so it can let go of its
        // pointer.
        if (fParent != nullptr)
            fParent->DetachChild(this);
        delete this;
        return 0;
    }
    return count;
}

int COdbPersist::Hold()
{
    Stacks& s = TheStacks();
    // Checked before the reference is added, so a full stack fails without leaving an extra count
    // behind.
    if (s.heldDepth >= kOdbHeldStackSize)
        OdbFail(kOdbNoMemory);
    AddReference();
    s.held[s.heldDepth] = this;
    return s.heldDepth++;
}

// Releases whatever is on top, not a named object, so holds must be undone in reverse order. The
// release may delete that object. On an empty stack nothing happens.
void COdbPersist::Unhold()
{
    Stacks& s = TheStacks();
    if (s.heldDepth > 0)
        s.held[--s.heldDepth]->Release();
}

void COdbPersist::MarkBusy()
{
    Stacks& s = TheStacks();
    if (s.busyDepth >= kOdbBusyStackSize)
        OdbFail(kOdbNoMemory);
    fBusy = true;
    s.busy[s.busyDepth++] = this;
}

// Clears the most recently marked object, so each MarkBusy must be matched in strict nesting.
void COdbPersist::UnmarkBusy()
{
    Stacks& s = TheStacks();
    if (s.busyDepth > 0)
        s.busy[--s.busyDepth]->fBusy = false;
}

// Busy depth 2 and held depth 5 give 0x00020005.
uint32_t COdbPersist::GetStackMarks()
{
    const Stacks& s = TheStacks();
    return (static_cast<uint32_t>(s.busyDepth) << 16) | s.heldDepth;
}

void COdbPersist::RestoreStackMarks(uint32_t marks)
{
    Stacks& s = TheStacks();
    const uint16_t busy = static_cast<uint16_t>(marks >> 16);
    const uint16_t held = static_cast<uint16_t>(marks & 0xFFFFu);
    // Busy entries go first because clearing the flag writes into the object, and the releases
    // below may delete it. Stacks already at or below the saved depths are left alone.
    while (s.busyDepth > busy)
        s.busy[--s.busyDepth]->fBusy = false;
    while (s.heldDepth > held)
        s.held[--s.heldDepth]->Release();
}

// ---- Conversion -----------------------------------------------------------------------

namespace {

bool IsText(uint32_t t) { return t == kOdbTypeText || t == kOdbTypeTextPtr || t == kOdbTypeStrPtr; }
bool IsInteger(uint32_t t)
{
    return t == kOdbTypeLong || t == kOdbTypeULong || t == kOdbTypeShort || t == kOdbTypeUShort;
}
bool IsFloat(uint32_t t) { return t == kOdbTypeSingle || t == kOdbTypeDouble || t == kOdbTypeExtended; }
// A new type tag must be added to one of these tests, or OdbConvertValue rejects it as unknown.
bool IsKnown(uint32_t t)
{
    return IsText(t) || IsInteger(t) || IsFloat(t) || t == kOdbTypeBool || t == kOdbTypePtr || t == kOdbTypeBlob;
}

// The tags differ in indirection: 'TEXT' is the characters themselves, 'text' a pointer to them,
// 'strp' a pointer to such a pointer. The result can be null, which callers must check.
const char* SourceText(const void* source, uint32_t type)
{
    if (type == kOdbTypeText)
        return static_cast<const char*>(source);
    if (type == kOdbTypeTextPtr) {
        const char* p;
        std::memcpy(&p, source, sizeof p);
        return p;
    }
    const char* const* pp;
    std::memcpy(&pp, source, sizeof pp);
    return pp != nullptr ? *pp : nullptr;
}

// Copies bytes instead of casting the pointer, so the source need not be aligned. The signed
// 64-bit result holds the full range of both 'long' and 'ulng'.
int64_t AsInteger(const void* source, uint32_t type)
{
    switch (type) {
    case kOdbTypeBool: return *static_cast<const uint8_t*>(source) != 0 ? 1 : 0;
    case kOdbTypeShort: { int16_t v; std::memcpy(&v, source, 2); return v; }
    case kOdbTypeUShort: { uint16_t v; std::memcpy(&v, source, 2); return v; }
    case kOdbTypeLong: { int32_t v; std::memcpy(&v, source, 4); return v; }
    case kOdbTypeULong: { uint32_t v; std::memcpy(&v, source, 4); return v; }
    default: return 0;
    }
}

double AsDouble(const void* source, uint32_t type)
{
    if (type == kOdbTypeSingle) {
        float f;
        std::memcpy(&f, source, 4);
        return f;
    }
    // Extended values are kept as 8-byte doubles here, the same as 'doub'.
    if (type == kOdbTypeDouble || type == kOdbTypeExtended) {
        double d;
        std::memcpy(&d, source, 8);
        return d;
    }
    return static_cast<double>(AsInteger(source, type));
}

// Truncation toward zero; values no integer holds give 0 rather than undefined bits.
int64_t Truncate(double d)
{
    // Written as a negated test so that NaN, which fails both comparisons, also gives 0. The bound
    // lies just under 2^63, about 9.22e18.
    if (!(d > -9.2e18 && d < 9.2e18))
        return 0;
    return static_cast<int64_t>(std::trunc(d));
}

}  // namespace

// Works by destination: unknown tags fail first, blobs on either side go to the installed
// converter, then come text, bool, pointers and numbers. Later branches rely on the earlier ones
// having removed their types.
void OdbConvertValue(const void* source, uint32_t sourceType, void* destination, uint32_t destinationType)
{
    if (!IsKnown(sourceType) || !IsKnown(destinationType))
        OdbFail(static_cast<int32_t>(0x756E6B6E));  // 'unkn'
    if (sourceType == kOdbTypeBlob || destinationType == kOdbTypeBlob) {
        if (gOdbBlobConverter == nullptr)
            OdbFail(static_cast<int32_t>(0x7E637074));  // '~cpt'
        gOdbBlobConverter(source, sourceType, destination, destinationType);
        return;
    }
    const uint32_t d = destinationType;
    const uint32_t s = sourceType;
    // Both tags write characters into the caller's buffer; a 'text' destination does not receive a
    // pointer.
    if (d == kOdbTypeText || d == kOdbTypeTextPtr) {
        char* out = static_cast<char*>(destination);
        char text[256];
        if (IsText(s)) {
            // As a fixed string would keep it: at most 255 characters and the terminator.
            const char* in = SourceText(source, s);
            const size_t n = in != nullptr ? strnlen(in, COdbFixedString::kCapacity - 1) : 0;
            if (n > 0)
                std::memmove(out, in, n);
            out[n] = '\0';
            return;
        }
        switch (s) {
        case kOdbTypeBool: std::snprintf(text, sizeof text, "%s", AsInteger(source, s) != 0 ? "TRUE" : "FALSE"); break;
        case kOdbTypeLong: std::snprintf(text, sizeof text, "%ld", static_cast<long>(AsInteger(source, s))); break;
        case kOdbTypeULong: std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(AsInteger(source, s))); break;
        case kOdbTypeShort: std::snprintf(text, sizeof text, "%d", static_cast<int>(AsInteger(source, s))); break;
        case kOdbTypeUShort: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(AsInteger(source, s))); break;
        case kOdbTypeSingle: std::snprintf(text, sizeof text, "%e", AsDouble(source, s)); break;
        case kOdbTypeDouble: std::snprintf(text, sizeof text, "%le", AsDouble(source, s)); break;
        case kOdbTypeExtended: std::snprintf(text, sizeof text, "%Le", static_cast<long double>(AsDouble(source, s))); break;
        default: OdbFail(static_cast<int32_t>(0x756E6B6E));
        }
        std::memcpy(out, text, std::strlen(text) + 1);
        return;
    }
    if (d == kOdbTypeBool) {
        uint8_t v = 0;
        if (IsText(s)) {
            const char* t = SourceText(source, s);
            // Only these exact spellings are true: "True" and "yes" give false, as does null text.
            v = t != nullptr && (std::strcmp(t, "TRUE") == 0 || std::strcmp(t, "true") == 0 ||
                                 std::strcmp(t, "T") == 0 || std::strcmp(t, "t") == 0 || std::strcmp(t, "1") == 0);
        } else if (IsFloat(s)) {
            // Compared as floating point, not truncated, so 0.25 is true although it converts to 0
            // as an integer.
            v = AsDouble(source, s) != 0.0;
        } else if (s == kOdbTypePtr) {
            const void* p;
            std::memcpy(&p, source, sizeof p);
            v = p != nullptr;
        } else {
            v = AsInteger(source, s) != 0;
        }
        *static_cast<uint8_t*>(destination) = v;
        return;
    }
    if (d == kOdbTypePtr || d == kOdbTypeStrPtr) {
        const void* p = nullptr;
        // The result is the address of the source buffer itself, so it is good only as long as
        // that buffer is.
        if (s == kOdbTypeText)
            p = source;
        else if (s == kOdbTypeTextPtr || s == kOdbTypePtr || s == kOdbTypeStrPtr)
            std::memcpy(&p, source, sizeof p);
        else
            OdbFail(static_cast<int32_t>(0x7E637074));
        std::memcpy(destination, &p, sizeof p);
        return;
    }
    // Numbers from text or pointers are not converted.
    if (IsText(s) || s == kOdbTypePtr)
        OdbFail(static_cast<int32_t>(0x7E637074));  // '~cpt'
    if (d == kOdbTypeDouble || d == kOdbTypeExtended) {
        const double v = AsDouble(source, s);
        std::memcpy(destination, &v, 8);
    } else if (d == kOdbTypeSingle) {
        const float v = static_cast<float>(AsDouble(source, s));
        std::memcpy(destination, &v, 4);
    } else {
        // Integers keep only their low bits, without a range check: 70,000 stored as 'shor'
        // becomes 4,464, and -1 as 'ulng' becomes 0xFFFFFFFF. Floats lose their fraction first, so
        // -1.9 gives -1.
        const int64_t v = IsFloat(s) ? Truncate(AsDouble(source, s)) : AsInteger(source, s);
        if (d == kOdbTypeLong || d == kOdbTypeULong) {
            const uint32_t low = static_cast<uint32_t>(v);
            std::memcpy(destination, &low, 4);
        } else {
            const uint16_t low = static_cast<uint16_t>(v);
            std::memcpy(destination, &low, 2);
        }
    }
}
