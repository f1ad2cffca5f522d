// Predicates: the root, the value, class and compound predicates, their stored form and
// the registry that rebuilds them from a stream.
#include "odb/odb_select.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "odb/odb_stream.h"

namespace {
// Tests objects and index entries against conditions, and stores and rebuilds those conditions. A
// value predicate reads one field, reduces the comparison to a code and, except for the boolean
// one, folds that code through its mask; the class predicate goes by class ID, and the compounds
// combine the answers of parts they own. Match returns the overall answer, while codeOut carries
// the result an index search steers by. Rebuilding runs from OdbReadSelect through the registry to
// a factory and then to the new predicate's Read, which for a compound calls OdbReadSelect again
// for its parts. The registry is one shared ring, filled at the first lookup.
constexpr uint32_t kTagObj2 = 0x6F626A32;  // 'obj2'
constexpr uint32_t kTagCsen = 0x6373656E;  // 'csen'
constexpr uint32_t kTagCcon = 0x63636F6E;  // 'ccon'
}  // namespace

// Turns a raw code into a match or a direction. With mask 3 (below or equal), code 1 gives 2 and
// code 4 stays 4. With mask 1 (below only), an equal field, code 2, gives 4, because the fields
// that match lie lower down.
int COdbSelect::ThroughMask(int code) const
{
    if ((static_cast<uint32_t>(code) & fMask) != 0)
        return kOdbEqual;
    if ((fMask & kOdbEqual) != 0)
        return code;
    // Here the mask lacks 2, so an equal field must still send the search to one side. Mask 4
    // turns code 2 into 1: the field counts as too low and the search moves up.
    return (fMask & kOdbBelow) != 0 ? kOdbAbove : kOdbBelow;
}

bool COdbSelect::ReadField(COdbPersist* target, int index, uint32_t type, void* out)
{
    if (target == nullptr)
        return false;
    // A negative index means the target is itself the object, so no entry range applies. Otherwise
    // the index is checked against the entry count before the entry is touched.
    if (index < 0)
        return target->GetValue(fFieldTag, type, out);
    return index < target->EntryCount() && target->GetEntryValue(index, fFieldTag, type, out);
}

// The root has no value to compare, so it ignores the target and answers 2 under the any-value
// flag and 0 otherwise.
int COdbSelect::Match(COdbPersist*, int, int* codeOut)
{
    const int result = (fFlags & kAnyValue) != 0 ? kOdbEqual : 0;
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

// The any-value flag overrides whatever code the caller worked out, and codeOut gets the same
// number as the return value. The code must already have gone through the mask, since it is not
// applied here.
int COdbSelect::Result(int code, int* codeOut) const
{
    const int result = (fFlags & kAnyValue) != 0 ? kOdbEqual : code;
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

void COdbSelect::Read(COdbBufferedStream& stream, uint32_t fieldTag, uint32_t mask, uint32_t)
{
    fFieldTag = fieldTag;
    fMask = mask;
    stream.BeginList(false);
    const bool any = stream.ReadBoolean();
    // The flag is cleared as well as set, because a factory may hand over an object that already
    // has it: COdbIDSelect built with ID 0 starts as any-value and must lose that before its
    // stored ID counts.
    fFlags = static_cast<uint8_t>(any ? (fFlags | kAnyValue) : (fFlags & ~kAnyValue));
    if (!any)
        ReadValue(stream);
    stream.EndList();
}

void COdbSelect::Write(COdbBufferedStream& stream, uint32_t key)
{
    const bool any = (fFlags & kAnyValue) != 0;
    stream.WriteSelectHeader(TypeTag(), fMask, fFieldTag, any, key);
    if (!any && fMask != 7)
        WriteValue(stream);
    // Closes the list that the header opened, so it has to run whether or not a value was written.
    stream.EndList();
}

namespace {
template <class T>
int Compare(T field, T value)
{
    // Both operands have the same type T, so the caller chooses signed or unsigned order by its
    // casts. For floating types a NaN on either side fails both tests and gives 4.
    return field < value ? kOdbBelow : field == value ? kOdbEqual : kOdbAbove;
}
}  // namespace

int COdbLongSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        int32_t field = 0;
        // An unreadable field yields 0 directly instead of going through the mask, where mask 1
        // would turn 0 into 4 and make a missing field look like a direction.
        result = ReadField(target, index, kOdbTypeLong, &field) ? ThroughMask(Compare(field, fValue)) : 0;
    }
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

int COdbULongSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        // The field is read as a signed long and compared without sign.
        int32_t field = 0;
        // The cast keeps large values on top: a field with bits 0x80000000 reads as a negative
        // long, yet against the value 1 it gives 4, where a signed comparison would give 1.
        result = ReadField(target, index, kOdbTypeLong, &field)
                     ? ThroughMask(Compare(static_cast<uint32_t>(field), fValue))
                     : 0;
    }
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

void COdbLongSelect::ReadValue(COdbBufferedStream& stream) { fValue = stream.ReadLong(kTagObj2); }
void COdbLongSelect::WriteValue(COdbBufferedStream& stream) { stream.WriteLong(fValue, kTagObj2); }
void COdbULongSelect::ReadValue(COdbBufferedStream& stream) { fValue = stream.ReadULong(kTagObj2); }
void COdbULongSelect::WriteValue(COdbBufferedStream& stream) { stream.WriteULong(fValue, kTagObj2); }

// ---- Further value predicates ---------------------------------------------------------

int COdbBooleanSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    uint8_t field = 0;
    int result = 0;
    if (ReadField(target, index, kOdbTypeBool, &field)) {
        const bool f = field != 0;
        // The code ranks the value against the field, the reverse of Compare: value false with
        // field true gives 1, value true with field false gives 4. Callers that use the code as a
        // direction must allow for this.
        result = fValue == f ? kOdbEqual : (!fValue && f) ? kOdbBelow : kOdbAbove;
    }
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}
void COdbBooleanSelect::ReadValue(COdbBufferedStream& stream) { fValue = stream.ReadBoolean(kTagObj2); }
void COdbBooleanSelect::WriteValue(COdbBufferedStream& stream) { stream.WriteBoolean(fValue, kTagObj2); }

int COdbShortSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        int16_t field = 0;
        result = ReadField(target, index, kOdbTypeShort, &field) ? ThroughMask(Compare(field, fValue)) : 0;
    }
    return Result(result, codeOut);
}
void COdbShortSelect::ReadValue(COdbBufferedStream& stream) { fValue = stream.ReadShort(kTagObj2); }
void COdbShortSelect::WriteValue(COdbBufferedStream& stream) { stream.WriteShort(fValue, kTagObj2); }

int COdbFloatSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        float field = 0;
        result = ReadField(target, index, kOdbTypeSingle, &field) ? ThroughMask(Compare(field, fValue)) : 0;
    }
    return Result(result, codeOut);
}
void COdbFloatSelect::ReadValue(COdbBufferedStream& stream) { fValue = stream.ReadFloat(kTagObj2); }
void COdbFloatSelect::WriteValue(COdbBufferedStream& stream) { stream.WriteFloat(fValue, kTagObj2); }

int COdbDoubleSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        double field = 0;
        // The virtual TypeTag picks the field type, so this one method also serves
        // COdbLongDoubleSelect. Both types are received in a double, so the target has to deliver
        // extended values in that form as well.
        result = ReadField(target, index, TypeTag(), &field) ? ThroughMask(Compare(field, fValue)) : 0;
    }
    return Result(result, codeOut);
}
void COdbDoubleSelect::ReadValue(COdbBufferedStream& stream)
{
    // The reader has to branch on the same tag as WriteValue, since the two types go through
    // different stream calls.
    fValue = TypeTag() == kOdbTypeExtended ? stream.ReadExtended(kTagObj2) : stream.ReadDouble(kTagObj2);
}
void COdbDoubleSelect::WriteValue(COdbBufferedStream& stream)
{
    if (TypeTag() == kOdbTypeExtended)
        stream.WriteExtended(fValue, kTagObj2);
    else
        stream.WriteDouble(fValue, kTagObj2);
}

// Finds the field text, compares it with the value and sends the sign of the comparison through
// the mask. A field that cannot be read gives 0, which differs from an empty text: that is a real
// value and takes part in the ordering.
int COdbTextSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        // An index leaf's text key is compared where it lies; other fields are read out.
        const char* field = target != nullptr && index >= 0 ? target->GetEntryText(index, fFieldTag) : nullptr;
        char buffer[COdbFixedString::kCapacity];
        // Reached for whole objects and for entries that offer no text in place. The buffer is
        // zeroed first and its last byte is forced to zero after the read, so the string functions
        // below stop inside it even when the field fills it.
        if (field == nullptr) {
            std::memset(buffer, 0, sizeof buffer);
            if (ReadField(target, index, kOdbTypeText, buffer)) {
                buffer[sizeof buffer - 1] = '\0';
                field = buffer;
            }
        }
        if (field == nullptr) {
            result = 0;
        } else {
            const char* value = Value();
            int order = 0;
            if (value == nullptr)
                order = field[0] == '\0' ? 0 : 1;  // the empty text stands for a missing one
            else
                order = (fFlags & kCaseSensitive) != 0 ? std::strcmp(field, value) : ::strcasecmp(field, value);
            // The comparison functions promise only a sign, not -1 or 1, so the result is reduced
            // by sign before it meets the mask bits.
            result = ThroughMask(order < 0 ? kOdbBelow : order == 0 ? kOdbEqual : kOdbAbove);
        }
    }
    return Result(result, codeOut);
}

// The two flags come before the text, in the order WriteValue puts them. Both bits are replaced,
// not just added, so the case-sensitive default set at construction does not survive a stored
// false.
void COdbTextSelect::ReadValue(COdbBufferedStream& stream)
{
    const bool csen = stream.ReadBoolean(kTagCsen);
    const bool ccon = stream.ReadBoolean(kTagCcon);
    fFlags = static_cast<uint8_t>((fFlags & ~(kCaseSensitive | kCcon)) | (csen ? kCaseSensitive : 0) |
                                  (ccon ? kCcon : 0));
    char text[COdbFixedString::kCapacity];
    stream.ReadCountedString(text, sizeof text, kTagObj2);
    SetText(text);
}

void COdbTextSelect::WriteValue(COdbBufferedStream& stream)
{
    stream.WriteBoolean((fFlags & kCaseSensitive) != 0, kTagCsen);
    stream.WriteBoolean((fFlags & kCcon) != 0, kTagCcon);
    // A null value is stored as the empty text, so the element is present in either case and the
    // reader needs no special case for it.
    stream.WriteCountedString(Value() != nullptr ? Value() : "", 256, kTagObj2);
}

// The virtual SetText called here is this class's own version, as the object is still under
// construction; a subclass override would not be reached. fText and fSize already hold their null
// and zero defaults by then.
COdbStringSelect::COdbStringSelect(uint32_t fieldTag, const char* text) : COdbTextSelect(fieldTag) { SetText(text); }

COdbStringSelect::~COdbStringSelect()
{
    if (fText != nullptr)
        OdbFree(fText, fSize);
}

uint32_t COdbStringSelect::StoredSize() const { return 9 + 3 + static_cast<uint32_t>(fText != nullptr ? std::strlen(fText) : 0); }

// Null and empty input both end as a null fText with size 0, which Match treats as the empty text.
// fSize counts the terminator, so "abc" gives 4, and it must stay in step with fText because
// OdbFree is given it.
void COdbStringSelect::SetText(const char* text)
{
    char* copy = nullptr;
    const size_t size = text != nullptr && text[0] != '\0' ? std::strlen(text) + 1 : 0;
    if (size != 0) {
        copy = static_cast<char*>(OdbAllocate(size));
        std::memcpy(copy, text, size);
    }
    // The old block goes only after the copy is complete, so text may point into the current
    // fText.
    if (fText != nullptr)
        OdbFree(fText, fSize);
    fText = copy;
    fSize = size;
}

// ---- Class predicate --------------------------------------------------------------------

COdbClassSelect::COdbClassSelect(int32_t classID, bool includeSubclasses)
    : COdbSelect(kTag), fClassID(classID), fIncludeSubclasses(includeSubclasses)
{
}

// Answers only 2 or 0, never a direction, and does not consult the mask: classes are matched, not
// ordered.
int COdbClassSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int result = kOdbEqual;
    if ((fFlags & kAnyValue) == 0) {
        COdbPersist* object = target;
        if (index >= 0) {
            // For an index node the class tested is that of the object the entry leads to, not
            // that of the node. An index past the end, or an entry without an object, gives 0.
            object = target != nullptr && index < target->EntryCount() ? target->GetEntryObject(index) : nullptr;
        }
        result = 0;
        if (object != nullptr) {
            const int32_t id = object->GetClassID();
            const COdbMetaClass* meta = OdbFindMetaClass(id);
            // The exact ID is compared first, so a class with no registered metaclass can still
            // match itself; only the subclass test needs the metaclass.
            if (id == fClassID || (fIncludeSubclasses && meta != nullptr && meta->IsDerivedFrom(fClassID)))
                result = kOdbEqual;
        }
    }
    if (codeOut != nullptr)
        *codeOut = result;
    return result;
}

void COdbClassSelect::ReadValue(COdbBufferedStream& stream)
{
    fClassID = stream.ReadLong(kTagObj2);
    fIncludeSubclasses = stream.ReadBoolean();
}

void COdbClassSelect::WriteValue(COdbBufferedStream& stream)
{
    stream.WriteLong(fClassID, kTagObj2);
    stream.WriteBoolean(fIncludeSubclasses);
}

// ---- Compound predicates ------------------------------------------------------------------

COdbCompoundSelect::COdbCompoundSelect(uint32_t typeTag, COdbSelect* first) : COdbSelect(typeTag)
{
    if (first != nullptr)
        Append(first);
}

COdbCompoundSelect::~COdbCompoundSelect()
{
    for (int i = 0; i < fCount; ++i)
        delete fParts[i];
}

// Follows the first part down through nested compounds to the leaf that serves as key. An empty
// compound returns itself, so the result is not null.
COdbSelect* COdbCompoundSelect::GetKeySelect() { return fCount > 0 ? fParts[0]->GetKeySelect() : this; }

uint32_t COdbCompoundSelect::StoredSize() const
{
    uint32_t size = 9 + 6;
    for (int i = 0; i < fCount; ++i)
        size += fParts[i]->StoredSize();
    return size;
}

// Ownership passes on entry, even when the call fails, so the caller must not delete select
// afterwards. Any position outside 0 to the count means the end.
void COdbCompoundSelect::Append(COdbSelect* select, int position)
{
    if (select == nullptr)
        return;
    if (fCount >= kMaxParts) {
        delete select;  // taken over: it goes with the failure
        // The code relies on this call not returning: going on would use the deleted select and
        // write past the end of fParts.
        OdbFail(kOdbTooManyParts);
    }
    if (position < 0 || position > fCount)
        position = fCount;
    // Moves from the end downwards so that no pointer is overwritten before it is copied.
    // Inserting at 1 among three parts moves 2 to 3, then 1 to 2.
    for (int i = fCount; i > position; --i)
        fParts[i] = fParts[i - 1];
    fParts[position] = select;
    ++fCount;
}

void COdbCompoundSelect::RemoveAt(int position)
{
    if (position < 0 || position >= fCount)
        return;
    delete fParts[position];
    for (int i = position; i + 1 < fCount; ++i)
        fParts[i] = fParts[i + 1];
    // The vacated slot is cleared so that slots past the count stay null and no part is held twice
    // after the shift.
    fParts[--fCount] = nullptr;
}

// Exchanges pointers only, so ownership is unchanged, and a position out of range makes the call
// do nothing. Order matters to callers: the first part supplies the key and, in an OR, codeOut.
void COdbCompoundSelect::Swap(int i, int j)
{
    if (i >= 0 && j >= 0 && i < fCount && j < fCount)
        std::swap(fParts[i], fParts[j]);
}

void COdbCompoundSelect::Write(COdbBufferedStream& stream, uint32_t key)
{
    const bool any = (fFlags & kAnyValue) != 0;
    stream.WriteSelectHeader(TypeTag(), fMask, fFieldTag, any, key);
    // The extra data goes ahead of the parts because Read takes it before it starts looping over
    // elements. The parts are written inside this list even when the any-value flag is set.
    WriteExtra(stream);
    for (int i = 0; i < fCount; ++i)
        fParts[i]->Write(stream, key);
    stream.EndList();
}

void COdbCompoundSelect::Read(COdbBufferedStream& stream, uint32_t fieldTag, uint32_t mask, uint32_t key)
{
    fFieldTag = fieldTag;
    fMask = mask;
    stream.BeginList(false);
    const uint16_t count = stream.GetListCount();
    // Rejects an oversized list before any part is built. The loop below runs on the stream's
    // elements and not on this count, so the limit in Append still guards the array.
    if (count > kMaxParts)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    const bool any = stream.ReadBoolean();
    fFlags = static_cast<uint8_t>(any ? (fFlags | kAnyValue) : (fFlags & ~kAnyValue));
    ReadExtra(stream);
    // Each part passes straight from OdbReadSelect into Append, so this compound owns it at once.
    // If a later part fails, deleting the compound releases the earlier ones.
    while (stream.NextElement())
        Append(OdbReadSelect(stream, key));
    stream.EndList();
}

// Tries the parts in order and stops at the first match. With parts answering 1 and then 2 the
// return value is 2 but codeOut is 1, so a search still sees where the first part stands. With no
// match, the last part's code goes through the compound's own mask.
int COdbOrSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int last = 0;
    for (int i = 0; i < fCount; ++i) {
        int code = 0;
        last = fParts[i]->Match(target, index, i == 0 ? &code : nullptr);
        if (i == 0 && codeOut != nullptr)
            *codeOut = code;
        if (last == kOdbEqual)
            break;
    }
    if (fCount == 0 && codeOut != nullptr)
        *codeOut = 0;
    // Tested after the loop, so codeOut still reports the first part even when the compound
    // matches everything.
    if ((fFlags & kAnyValue) != 0)
        return kOdbEqual;
    return ThroughMask(last);
}

int COdbAndSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    // A key count of 0 is treated as 1, so codeOut follows the first part by default.
    const int keys = fKeyCount > 0 ? fKeyCount : 1;
    int last = kOdbEqual;
    for (int i = 0; i < fCount; ++i) {
        int code = 0;
        last = fParts[i]->Match(target, index, &code);
        // codeOut ends as the code of the last key part tried. With one key and parts answering 2
        // and then 4, the return value is 4 while codeOut stays 2: the key fits although the entry
        // as a whole fails.
        if (i < keys && codeOut != nullptr)
            *codeOut = code;
        if (last != kOdbEqual)
            break;
    }
    if (fCount == 0 && codeOut != nullptr)
        *codeOut = kOdbEqual;
    if (last == kOdbEqual || (fFlags & kAnyValue) != 0)
        return kOdbEqual;
    return ThroughMask(last);
}

void COdbAndSelect::ReadExtra(COdbBufferedStream& stream)
{
    fKeyCount = stream.ReadShort();
    // The count may not exceed the number of parts a compound can hold; 0 is accepted, since Match
    // reads it as 1.
    if (fKeyCount < 0 || fKeyCount > kMaxParts)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
}

void COdbAndSelect::WriteExtra(COdbBufferedStream& stream) { stream.WriteShort(fKeyCount); }

COdbRangeSelect::COdbRangeSelect(COdbSelect* low, COdbSelect* high) : COdbAndSelect(low)
{
    // Replaces the field tag set by the AND constructor. TypeTag is not overridden, so a stored
    // range has the AND type tag and can be told apart by this field tag alone.
    fFieldTag = kTag;
    if (high != nullptr)
        OdbGuard([&] { Append(high); }, [] {});
}

// ---- Registry ---------------------------------------------------------------------------

namespace {

COdbSelectMetaClass* gSelectHead = nullptr;

template <class T>
COdbSelect* Make()
{
    return new T();
}

}  // namespace

COdbSelectMetaClass::COdbSelectMetaClass(uint32_t tag, uint32_t parentTag, const char* name, OdbSelectFactory factory)
    : COdbMetaClassBase(static_cast<int32_t>(tag), static_cast<int32_t>(parentTag), name, nullptr),
      fTag(tag),
      fParentTag(parentTag),
      fSelectFactory(factory)
{
    // A lone entry points to itself, which keeps the list circular from the start; the walks here
    // and in the lookup depend on finding no null link.
    if (gSelectHead == nullptr) {
        fNext = this;
    } else {
        // Linked in after the head's predecessor, so the walk from the new head meets
        // every entry once.
        COdbSelectMetaClass* last = gSelectHead;
        while (last->fNext != gSelectHead)
            last = last->fNext;
        last->fNext = this;
        fNext = gSelectHead;
    }
    gSelectHead = this;
}

COdbSelectMetaClass::~COdbSelectMetaClass()
{
    // An entry that is its own successor is the last one, so the ring becomes empty.
    if (fNext == this) {
        gSelectHead = nullptr;
        return;
    }
    COdbSelectMetaClass* before = fNext;
    // The links run one way, so the predecessor is found by going round the ring from this entry
    // until it comes back.
    while (before->fNext != this)
        before = before->fNext;
    before->fNext = fNext;
    if (gSelectHead == this)
        gSelectHead = fNext;
}

void OdbRegisterSelectClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    constexpr uint32_t kStyp = COdbTypeSelect::kTag;
    // The ring links entries by address, so they need static storage to outlive this call. Each
    // constructor makes its entry the head, which leaves the last row at the front. The 'styp' row
    // has no factory because it stands for an abstract grouping, and the 'rang' row builds a plain
    // AND.
    static COdbSelectMetaClass entries[] = {
        {COdbOrSelect::kTag, 0, "COdbOrSelect", [] { return static_cast<COdbSelect*>(new COdbOrSelect()); }},
        {COdbAndSelect::kTag, 0, "COdbAndSelect", [] { return static_cast<COdbSelect*>(new COdbAndSelect()); }},
        {COdbRangeSelect::kTag, 0, "COdbRangeSelect", [] { return static_cast<COdbSelect*>(new COdbAndSelect()); }},
        {COdbClassSelect::kTag, 0, "COdbClassSelect",
         [] { return static_cast<COdbSelect*>(new COdbClassSelect(0, false)); }},
        {kStyp, 0, "COdbTypeSelect", nullptr},
        {kOdbTypeBool, kStyp, "COdbBooleanSelect",
         [] { return static_cast<COdbSelect*>(new COdbBooleanSelect(0, false)); }},
        {kOdbTypeDouble, kStyp, "COdbDoubleSelect", [] { return static_cast<COdbSelect*>(new COdbDoubleSelect(0, 0)); }},
        {kOdbTypeSingle, kStyp, "COdbFloatSelect", [] { return static_cast<COdbSelect*>(new COdbFloatSelect(0, 0)); }},
        {kOdbTypeLong, kStyp, "COdbLongSelect", [] { return static_cast<COdbSelect*>(new COdbLongSelect(0, 0)); }},
        {kOdbTypeExtended, kStyp, "COdbLongDoubleSelect",
         [] { return static_cast<COdbSelect*>(new COdbLongDoubleSelect(0, 0)); }},
        {kOdbTypeText, kStyp, "COdbNativeStringSelect",
         [] { return static_cast<COdbSelect*>(new COdbNativeStringSelect(0, nullptr)); }},
        {kOdbTypeShort, kStyp, "COdbShortSelect", [] { return static_cast<COdbSelect*>(new COdbShortSelect(0, 0)); }},
        {kOdbTagID, kOdbTypeULong, "COdbIDSelect", [] { return static_cast<COdbSelect*>(new COdbIDSelect(0)); }},
    };
    (void)entries;
}

// Walks from the newest entry to the oldest, so if a tag were registered twice the later entry
// would be found.
COdbSelectMetaClass* FindSelectMetaClass(uint32_t tag)
{
    OdbRegisterSelectClasses();
    COdbSelectMetaClass* e = gSelectHead;
    if (e == nullptr)
        return nullptr;
    // The end of the ring is the head itself, so the test comes after the step; tested first, it
    // would stop before looking at anything.
    do {
        if (e->fTag == tag)
            return e;
        e = e->fNext;
    } while (e != gSelectHead);
    return nullptr;
}

COdbSelect* OdbReadSelect(COdbBufferedStream& stream, uint32_t key)
{
    // Damaged bytes fail inside a predicate's lists (nested ones too); whatever the exit,
    // the stream is left at the list depth it had, so its reader goes on in step.
    struct DepthScope {
        COdbBufferedStream& stream;
        int depth;
        ~DepthScope() { stream.LeaveListsTo(depth); }
    } depthScope{stream, stream.GetListDepth()};
    const uint32_t type = stream.ReadULong();
    const uint32_t mask = stream.ReadULong();
    const uint32_t fieldTag = stream.ReadULong();
    const COdbSelectMetaClass* meta = FindSelectMetaClass(type);
    // A known tag without a factory, such as 'styp', is refused just like an unknown one.
    if (meta == nullptr || meta->fSelectFactory == nullptr)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    // Holds the predicate while Read may fail, so a half-read one is deleted along with the parts
    // it has taken. Ownership leaves only with the release at the end.
    std::unique_ptr<COdbSelect> select(meta->fSelectFactory());
    OdbFailNil(select.get());
    select->Read(stream, fieldTag, mask, key);
    return select.release();
}

namespace {
// Raw aligned bytes instead of an object, so nothing is constructed until operator new hands them
// out. The flag alone tells whether they are taken.
alignas(COdbIDSelect) unsigned char gStaticIDSelect[sizeof(COdbIDSelect)];
bool gStaticIDSelectInUse = false;
}  // namespace

COdbIDSelect::COdbIDSelect(uint32_t id) : COdbULongSelect(kOdbTagID, id)
{
    if (id == 0)
        fFlags |= kAnyValue;
}

void* COdbIDSelect::operator new(size_t size)
{
    // The size test sends a larger derived class to the heap. A second predicate made while the
    // first is alive also goes there, and the block is available again once its user is deleted.
    if (!gStaticIDSelectInUse && size <= sizeof gStaticIDSelect) {
        gStaticIDSelectInUse = true;
        return gStaticIDSelect;
    }
    return ::operator new(size);
}

void COdbIDSelect::operator delete(void* block)
{
    // The address tells the two sources apart; the static block must not reach the global delete,
    // as it never came from the heap.
    if (block == gStaticIDSelect) {
        gStaticIDSelectInUse = false;  // only marked free
        return;
    }
    ::operator delete(block);
}
