// The primary index leaf, the six secondary index leaves and their key factories.
#include "odb/odb_index.h"

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>


namespace {

// Two kinds of leaf share the tree code. The primary leaf maps IDs to file marks, reads an object
// on first use and owns it, and passes commits, removals and reformats on to it. Secondary leaves
// pair a key value with an ID and find the object through a lookup by ID. The key factories make
// search keys from objects and judge whether a predicate can follow the index order, which may
// change the predicate. Secondary leaves and their keys rely on gOdbKeyTag naming the indexed
// field, and loading relies on gOdbObjectClass, so both must be set beforehand.
[[noreturn]] void Damaged() { OdbFail(kOdbDamaged, kOdbMsgDamaged); }

// A null format counts as not being the 512 format.
bool Is512(const COdbFileFormat* format) { return format != nullptr && format->Version() == kOdbFormat512; }

COdbFileStream& CurrentStream()
{
    // No current database, no stream or a closed stream all end as damage, so a caller that gets a
    // reference has an open stream.
    COdbFileStream* stream = gCurrentDatabase != nullptr ? gCurrentDatabase->GetStream(false) : nullptr;
    if (stream == nullptr || !stream->IsOpen())
        Damaged();
    return *stream;
}

// A text key kept to width characters.
void CutText(char* out, const char* text, size_t width)
{
    // The output needs width + 1 bytes. With a width of 31, a text of 40 characters leaves 31 and
    // the terminator in out[31]; a null text gives an empty string.
    size_t n = 0;
    while (text != nullptr && n < width && text[n] != '\0')
        ++n;
    if (n != 0)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

// ---- Primary index --------------------------------------------------------------------

COdbIDIndex::COdbIDIndex(uint8_t count, COdbPersist* parent, uint32_t id)
    : COdbNode(count, true, parent, reinterpret_cast<uint8_t*>(fSlots))
{
    fID = id;
}

COdbIDIndex::~COdbIDIndex()
{
    // Each slot is emptied and the object's parent cleared before the release, so an object that
    // others still hold does not keep a pointer to a leaf that is gone.
    for (int i = 0; i < fCount; ++i) {
        if (COdbPersist* object = fSlots[i].object) {
            fSlots[i].object = nullptr;
            object->fParent = nullptr;
            object->Release();
        }
    }
}

// The 128 bytes between the two lengths are the third long word that a 512 entry carries: 4 bytes
// for each of 32 entries.
uint32_t COdbIDIndex::GetFileLength(const COdbFileFormat* format) const { return Is512(format) ? 392 : 264; }

bool COdbIDIndex::GetEntryValue(int index, uint32_t tag, uint32_t type, void* out)
{
    if (index < 0 || index >= fCount)
        return false;
    if (tag == kOdbTagID) {
        const auto id = static_cast<int32_t>(fSlots[index].id);
        OdbConvertValue(&id, kOdbTypeLong, out, type);
        return true;
    }
    return COdbNode::GetEntryValue(index, tag, type, out);
}

COdbPersist* COdbIDIndex::GetEntryObject(int index)
{
    if (index < 0 || index >= fCount)
        return nullptr;
    if (fSlots[index].object != nullptr)
        return fSlots[index].object;
    COdbPersist* made = OdbHolding(this, [&] {
        // The object is made by the class in gOdbObjectClass, not by anything stored in the entry,
        // so that global must match the index being read.
        const COdbMetaClass* meta = OdbFindMetaClass(gOdbObjectClass);
        COdbPersist* object = meta != nullptr && meta->fFactory != nullptr ? meta->fFactory() : nullptr;
        OdbFailNil(object);
        // An index names objects, never nodes: a class record that says otherwise is damage.
        if (dynamic_cast<COdbNode*>(object) != nullptr) {
            object->Release();
            Damaged();
        }
        // The mark goes in first because it tells ReadObject where the record lies.
        object->fMark = fSlots[index].mark;
        object->fID = fSlots[index].id;
        OdbGuard([&] { object->ReadObject(CurrentStream()); }, [&] { object->Release(); });
        // Reading may have changed the ID, so the entry's ID is set once more; the lookup went by
        // that one.
        object->fID = fSlots[index].id;
        return object;
    });
    // The purge that may have run while reading never drops this leaf (it was held), so
    // the slot is still the one asked for.
    fSlots[index].object = made;
    // The slot keeps the reference the factory gave, and the caller gets none of its own. The
    // parent link lets the object find this leaf.
    made->fParent = this;
    return made;
}

COdbNode* COdbIDIndex::InsertObject(int index, COdbPersist* object)
{
    // A stored leaf must name a file position for each entry, so the object gets its space before
    // its mark is copied into the slot. In a leaf without a mark this waits for AllocateInFile.
    if (fMark != 0 && object->fMark == 0)
        object->AllocateInFile();
    const Slot slot{object->fMark, object->fID, object};
    // This reference belongs to the slot; the caller's own is left alone.
    object->AddReference();
    OdbTreeSettingsScope settings(kOdbIDIndexClass);
    return OdbGuard([&] { return InsertEntry(index, &slot); }, [&] {
        // Failing before the entry went in: the entry's reference goes again.
        if (object->fParent == nullptr)
            object->Release();
    });
}

int COdbIDIndex::IndexOfChild(const COdbPersist* child) const
{
    // Slots of objects not yet read hold null, so without this test a null child would match the
    // first of them.
    if (child == nullptr)
        return -1;
    for (int i = 0; i < fCount; ++i)
        if (fSlots[i].object == child)
            return i;
    return -1;
}

// Cuts the link both ways but does not release the object. The slot's reference passes to whoever
// removes the entry, as OdbRemoveEntryOf does.
void COdbIDIndex::ForgetChild(int index)
{
    if (index < 0 || index >= fCount)
        return;
    if (COdbPersist* object = fSlots[index].object)
        object->fParent = nullptr;
    fSlots[index].object = nullptr;
}

void COdbIDIndex::EntryMoved(int index)
{
    // An entry that arrives in this leaf, from an insertion or another leaf, must have its object
    // point here. The index has to be in range, as it is not tested.
    if (COdbPersist* object = fSlots[index].object)
        object->fParent = this;
}

void COdbIDIndex::ObjectMoved(int index)
{
    COdbPersist* object = fSlots[index].object;
    // Only a real change of position marks the leaf changed, so committing objects that stayed in
    // place does not cause the leaf to be written.
    if (object != nullptr && object->fMark != fSlots[index].mark) {
        fSlots[index].mark = object->fMark;
        SetDirtyState(kOdbEventChanged);
    }
}

bool COdbIDIndex::Purge()
{
    // Lets every loaded object go without asking CanPurge, unlike PurgeFor. The entries keep mark
    // and ID, from which the objects can be read again.
    for (int i = 0; i < fCount; ++i) {
        if (COdbPersist* object = fSlots[i].object) {
            fSlots[i].object = nullptr;
            object->fParent = nullptr;
            object->Release();
        }
    }
    return COdbPersist::Purge();
}

void COdbIDIndex::RemoveFromFile()
{
    OdbHolding(this, [&] {
        for (int i = 0; i < fCount; ++i) {
            // Objects not in memory are read first, because each removes its own record. The leaf
            // goes last, since its entries are what lead to the objects.
            COdbPersist* object = GetEntryObject(i);
            OdbHolding(object, [&] {
                if (object->fMark != 0)
                    object->RemoveFromFile();
            });
            fSlots[i].mark = 0;
        }
        COdbPersist::RemoveFromFile();
    });
}

void COdbIDIndex::AllocateInFile()
{
    COdbNode::AllocateInFile();
    for (int i = 0; i < fCount; ++i) {
        COdbPersist* object = fSlots[i].object;
        // Only loaded objects can lack a mark here: an entry whose object is not loaded has the
        // mark it would be read from.
        if (object != nullptr && object->fMark == 0) {
            object->AllocateInFile();
            fSlots[i].mark = object->fMark;
        }
    }
}

bool COdbIDIndex::Commit(COdbBufferedStream& stream, bool force, bool relocate)
{
    bool moved = false;
    for (int i = 0; i < fCount; ++i) {
        // Objects are committed before the leaf. A commit can move an object, and the leaf must
        // then be written with the new mark. With force, objects not in memory are read and
        // committed too.
        COdbPersist* object = fSlots[i].object;
        if (object == nullptr && force)
            object = GetEntryObject(i);
        if (object == nullptr)
            continue;
        OdbHolding(object, [&] {
            if (object->Commit(stream, force, relocate))
                moved = true;
        });
        ObjectMoved(i);
    }
    // The leaf's commit stands first in the expression so that it runs even when an object has
    // moved; the other way round, || would skip it.
    return COdbPersist::Commit(stream, force, relocate) || moved;
}

uint32_t COdbIDIndex::Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat)
{
    OdbHolding(this, [&] {
        for (int i = 0; i < fCount; ++i) {
            // Every object is read and converted before the leaf, and its new mark taken over.
            // Only the leaf's own result is returned.
            COdbPersist* object = GetEntryObject(i);
            OdbHolding(object, [&] { (void)object->Reformat(oldFormat, newFormat); });
            ObjectMoved(i);
        }
    });
    return COdbPersist::Reformat(oldFormat, newFormat);
}

bool COdbIDIndex::PurgeFor(uint32_t& amount)
{
    if (fBusy)
        return false;
    // The walk goes on where the last one stopped, so the same objects do not always go first.
    // With 5 entries and a rotor of 3 it visits 3, 4, 0, 1, 2; if the amount runs out after 3, the
    // next walk starts at 4. A rotor beyond a shrunken leaf starts over at 0.
    int i = fRotor < fCount ? fRotor : 0;
    for (int visited = 0; visited < fCount && amount > 0; ++visited) {
        COdbPersist* object = fSlots[i].object;
        if (object != nullptr && object->CanPurge()) {
            // The links are cut before the purge because the object may be gone when it returns.
            fSlots[i].object = nullptr;
            object->fParent = nullptr;
            (void)object->PurgeFor(amount);
        }
        i = fCount > 0 ? (i + 1) % fCount : 0;
    }
    fRotor = static_cast<uint8_t>(i);
    // A leaf stays while one of its objects is loaded, as that object points to it as its parent.
    for (int k = 0; k < fCount; ++k)
        if (fSlots[k].object != nullptr)
            return false;
    // Its objects go before it: a lookup by any key reads the leaf again, and the leaf
    // is far cheaper to keep than to read.
    if (SecondChance())
        return false;
    return COdbPersist::PurgeFor(amount);
}

void COdbIDIndex::ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count)
{
    // Starting from 0 makes the test below refuse an ID of 0 as well as a repeated one: with IDs
    // 4, 9, 9 the third entry fails, since 9 <= 9.
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i) {
        Slot& s = fSlots[i];
        s.mark = stream.ReadULong();
        s.id = stream.ReadULong();
        s.object = nullptr;
        // The third word is read and dropped to keep the stream in step with the entries.
        // WriteEntries puts 0 there.
        if (Is512(format))
            (void)stream.ReadULong();
        // IDs ascend within a leaf and objects lie inside the file.
        if (s.id <= previous || s.mark < kOdbHeaderBytes || s.mark >= stream.GetLength())
            Damaged();
        previous = s.id;
    }
}

void COdbIDIndex::WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format)
{
    for (int i = 0; i < fCount; ++i) {
        stream.WriteULong(fSlots[i].mark);
        stream.WriteULong(fSlots[i].id);
        if (Is512(format))
            stream.WriteULong(0);
    }
}

// Takes an entry out of a leaf and answers what RemoveEntry returns. When the leaf is an ID index
// and the object's parent, the object also loses its record in the file and the slot's reference;
// for other leaves the object stays stored.
COdbNode* OdbRemoveEntryOf(COdbNode* leaf, int index, COdbPersist* object)
{
    // The object an ID index leaf read into the entry's slot, or was given, is held by the
    // slot, and that reference goes with the entry. The removal forgets the slot first (the
    // object's parent cleared), so one failing after that (a damaged sibling met while
    // rebalancing) drops the reference all the same.
    auto* ids = leaf->GetClassID() == kOdbIDIndexClass ? static_cast<COdbIDIndex*>(leaf) : nullptr;
    COdbPersist* held = ids != nullptr && index >= 0 && index < ids->EntryCount() ? ids->SlotAt(index).object : nullptr;
    // Decided before the removal, which clears the object's parent and would make this test fail.
    const bool primary = object != nullptr && object->fParent == leaf && ids != nullptr;
    return OdbHolding(leaf, [&] {
        COdbNode* root = OdbGuard([&] { return leaf->RemoveEntry(index); }, [&] {
            if (held != nullptr && held->fParent == nullptr)
                held->Release();
        });
        // An object the caller did not name (an ID index a damaged class record made serve
        // as another index) goes with its entry too.
        if (held != nullptr && held != object)
            held->Release();
        if (primary) {
            OdbGuard(
                [&] {
                    // The record is freed only after the entry is out, so the tree does not name a
                    // position already given back. If freeing fails, the slot's reference still
                    // goes.
                    if (object->fMark != 0)
                        object->RemoveFromFile();
                },
                [&] { object->Release(); });
            object->Release();
        }
        return root;
    });
}

// ---- Secondary indexes ----------------------------------------------------------------

COdbSecondaryIndex::COdbSecondaryIndex(uint8_t* entries, COdbPersist* parent, uint32_t id)
    : COdbNode(0, true, parent, entries)
{
    fID = id;
}

namespace {
// The form in which a key is fetched and held for conversion: text keys as 'TEXT'.
uint32_t BufferType(uint32_t keyType) { return keyType == kOdbTypeTextPtr ? kOdbTypeText : keyType; }
}  // namespace

bool COdbSecondaryIndex::GetEntryValue(int index, uint32_t tag, uint32_t type, void* out)
{
    if (index < 0 || index >= fCount)
        return false;
    if (tag == kOdbTagID) {
        const auto id = static_cast<int32_t>(EntryID(index));
        OdbConvertValue(&id, kOdbTypeLong, out, type);
        return true;
    }
    // The key is answered from the entry itself, without reading the object. This is right only
    // while gOdbKeyTag names the field the leaf was built on.
    if (tag == gOdbKeyTag) {
        OdbConvertValue(KeyAt(index), BufferType(KeyType()), out, type);
        return true;
    }
    return COdbNode::GetEntryValue(index, tag, type, out);
}

// Answers a pointer into the entry instead of a copy, so the text lasts only as long as the entry
// stays where it is. Null means there is no such shortcut for this field or key type.
const char* COdbSecondaryIndex::GetEntryText(int index, uint32_t tag)
{
    if (index < 0 || index >= fCount || tag == kOdbTagID || tag != gOdbKeyTag)
        return nullptr;
    const uint32_t type = KeyType();
    if (type != kOdbTypeText && type != kOdbTypeTextPtr)
        return nullptr;
    // Keys are kept terminated within their buffer; one that is not is cut as a
    // conversion would cut it, by the slower path.
    const auto* text = static_cast<const char*>(KeyAt(index));
    const size_t capacity = type == kOdbTypeText ? COdbFixedString::kCapacity : sizeof(OdbShortKey);
    return strnlen(text, capacity) < capacity ? text : nullptr;
}

COdbPersist* COdbSecondaryIndex::GetEntryObject(int index)
{
    if (index < 0 || index >= fCount)
        return nullptr;
    // A secondary leaf holds no objects. The leaf is held during the lookup, which may read an
    // object and so purge others.
    const uint32_t id = EntryID(index);
    return OdbHolding(this, [&] { return OdbFindByID(gOdbObjectClass, id, true); });
}

COdbNode* COdbSecondaryIndex::InsertObject(int index, COdbPersist* object)
{
    alignas(8) unsigned char key[COdbFixedString::kCapacity] = {};
    // An object without the key field is not indexed: nothing is entered and null is returned.
    if (!object->GetValue(gOdbKeyTag, BufferType(KeyType()), key))
        return nullptr;
    // Makes sure a text key ends within the buffer. For a number this byte lies beyond the value.
    key[sizeof key - 1] = 0;
    // Has room for the ID, the longest key and padding between them, so one buffer serves every
    // key type.
    alignas(8) unsigned char entry[sizeof(uint32_t) + COdbFixedString::kCapacity + 8] = {};
    MakeEntry(entry, object->fID, key);
    OdbTreeSettingsScope settings(GetClassID());
    return InsertEntry(index, entry);
}

bool COdbSecondaryIndex::PurgeFor(uint32_t& amount)
{
    // With no objects to let go first, the leaf only gets its second chance and is then purged
    // itself.
    if (SecondChance())
        return false;
    return COdbPersist::PurgeFor(amount);
}

template <int32_t kClass, class Key, uint32_t kFileLength>
COdbValueIndex<kClass, Key, kFileLength>::COdbValueIndex(uint8_t count, COdbPersist* parent, uint32_t id)
    : COdbSecondaryIndex(reinterpret_cast<uint8_t*>(fEntryArray), parent, id)
{
    // The base constructor received the address of an array not yet constructed, with a count of
    // 0; the real count is set once the array exists.
    fCount = count;
}

template <int32_t kClass, class Key, uint32_t kFileLength>
uint32_t COdbValueIndex<kClass, Key, kFileLength>::KeyType() const
{
    // The choice is made at compile time. A short text key answers kOdbTypeTextPtr, which
    // BufferType turns into kOdbTypeText for fetching and converting, so the two text types differ
    // here but travel in one form.
    if constexpr (std::is_same_v<Key, double>)
        return kOdbTypeDouble;
    else if constexpr (std::is_same_v<Key, float>)
        return kOdbTypeSingle;
    else if constexpr (std::is_same_v<Key, int32_t>)
        return kOdbTypeLong;
    else if constexpr (std::is_same_v<Key, uint32_t>)
        return kOdbTypeULong;
    else if constexpr (std::is_same_v<Key, OdbShortKey>)
        return kOdbTypeTextPtr;
    else
        return kOdbTypeText;
}

template <int32_t kClass, class Key, uint32_t kFileLength>
void COdbValueIndex<kClass, Key, kFileLength>::MakeEntry(void* out, uint32_t id, const void* key) const
{
    auto* e = static_cast<Entry*>(out);
    e->id = id;
    if constexpr (std::is_same_v<Key, COdbFixedString>) {
        // The output is raw storage, so the string object has to be constructed in place; an
        // assignment would need one there already. The storage must be aligned for the entry.
        new (&e->key) COdbFixedString(static_cast<const char*>(key));
    } else if constexpr (std::is_same_v<Key, OdbShortKey>) {
        // The whole buffer is zeroed first because WriteEntries writes all of it, including the
        // bytes after the text.
        std::memset(e->key.text, 0, sizeof e->key.text);
        CutText(e->key.text, static_cast<const char*>(key), kOdbStringKeyChars);
    } else {
        std::memcpy(&e->key, key, sizeof(Key));
    }
}

template <int32_t kClass, class Key, uint32_t kFileLength>
void COdbValueIndex<kClass, Key, kFileLength>::ReadEntries(COdbBufferedStream& stream, const COdbFileFormat*,
                                                           int count)
{
    for (int i = 0; i < count; ++i) {
        Entry& e = fEntryArray[i];
        // Fields are read one by one in the order WriteEntries writes them, not as a block: an
        // entry in memory may have padding after the ID that the file does not have.
        e.id = stream.ReadULong();
        // An ID of 0 names no object, so an entry with it counts as damage.
        if (e.id == 0)
            Damaged();
        if constexpr (std::is_same_v<Key, double>) {
            e.key = stream.ReadDouble();
        } else if constexpr (std::is_same_v<Key, float>) {
            e.key = stream.ReadFloat();
        } else if constexpr (std::is_same_v<Key, int32_t>) {
            e.key = stream.ReadLong();
        } else if constexpr (std::is_same_v<Key, uint32_t>) {
            e.key = stream.ReadULong();
        } else if constexpr (std::is_same_v<Key, OdbShortKey>) {
            stream.ReadBytes(e.key.text, sizeof e.key.text);
            // A key stored without its terminator gets one; bytes after it are not kept.
            e.key.text[sizeof e.key.text - 1] = '\0';
            const size_t n = std::strlen(e.key.text);
            std::memset(e.key.text + n, 0, sizeof e.key.text - n);
        } else {
            char text[COdbFixedString::kCapacity];
            // The text goes through a local buffer so that the string object takes it by its own
            // Assign.
            stream.ReadCountedString(text, sizeof text);
            e.key.Assign(text);
        }
    }
}

template <int32_t kClass, class Key, uint32_t kFileLength>
void COdbValueIndex<kClass, Key, kFileLength>::WriteEntries(COdbBufferedStream& stream, const COdbFileFormat*)
{
    for (int i = 0; i < fCount; ++i) {
        const Entry& e = fEntryArray[i];
        stream.WriteULong(e.id);
        if constexpr (std::is_same_v<Key, double>)
            stream.WriteDouble(e.key);
        else if constexpr (std::is_same_v<Key, float>)
            stream.WriteFloat(e.key);
        else if constexpr (std::is_same_v<Key, int32_t>)
            stream.WriteLong(e.key);
        else if constexpr (std::is_same_v<Key, uint32_t>)
            stream.WriteULong(e.key);
        else if constexpr (std::is_same_v<Key, OdbShortKey>)
            stream.WriteBytes(e.key.text, sizeof e.key.text);
        else
            stream.WriteCountedString(e.key.Text(), COdbFixedString::kCapacity);
    }
}

// The template bodies are in this .cpp, so each index type must be instantiated here. The last
// argument is the record length, which fits 32 entries and 8 bytes beside them: 32 x (4 + 8) + 8 =
// 392 for a double, 32 x (4 + 4) + 8 = 264 for a 4-byte key and 32 x (4 + 32) + 8 = 1160 for a
// short text.
template class COdbValueIndex<kOdbDoubleIndexClass, double, 392>;
template class COdbValueIndex<kOdbFloatIndexClass, float, 264>;
template class COdbValueIndex<kOdbNativeStringIndexClass, COdbFixedString, 8328>;
template class COdbValueIndex<kOdbStringIndexClass, OdbShortKey, 1160>;
template class COdbValueIndex<kOdbLongIndexClass, int32_t, 264>;
template class COdbValueIndex<kOdbULongIndexClass, uint32_t, 264>;

// ---- Key factories --------------------------------------------------------------------

namespace {

// Groups the index classes by what a predicate must test to be served by them.
enum class KeyKind { kID, kNumber, kText, kShortText };

KeyKind KindOf(int32_t indexClassID)
{
    switch (indexClassID) {
    case kOdbIDIndexClass: return KeyKind::kID;
    case kOdbNativeStringIndexClass: return KeyKind::kText;
    case kOdbStringIndexClass: return KeyKind::kShortText;
    // Any other class counts as a number index, so a class ID from outside must be tested with
    // OdbIsIndexClass first.
    default: return KeyKind::kNumber;
    }
}

// TestsKey relies on this before it casts a predicate to COdbTextSelect.
bool IsTextSelect(const COdbSelect* p)
{
    const uint32_t t = p->TypeTag();
    return t == kOdbTypeText || t == kOdbTypeStrPtr;
}

bool IsNumberSelect(const COdbSelect* p)
{
    // Any numeric type will do, whichever number the index holds: a short predicate can be served
    // by a double index. A type tag of kOdbTagID counts as well.
    switch (p->TypeTag()) {
    case kOdbTypeShort:
    case kOdbTypeLong:
    case kOdbTypeULong:
    case kOdbTypeSingle:
    case kOdbTypeDouble:
    case kOdbTypeExtended:
    case kOdbTagID: return true;
    default: return false;
    }
}

// Declared ahead because it and TestsKey call each other, which lets an AND stand inside an AND.
bool CanServeAnd(COdbAndSelect* and_, KeyKind kind, uint32_t keyTag);

// Whether one predicate tests the index's key in a way the index order can serve: the
// key field, a matching kind of value, and a mask that selects one run of the order
// (an unequal test, mask 5, selects two).
bool TestsKey(COdbSelect* p, KeyKind kind, uint32_t keyTag)
{
    if (p == nullptr)
        return false;
    if (p->TypeTag() == COdbAndSelect::kTag)
        return CanServeAnd(static_cast<COdbAndSelect*>(p), kind, keyTag);
    // Masks 1 to 4, 6 and 7 pass; 0, 5 and anything above 7 are refused. A predicate flagged
    // kAnyValue passes whatever its mask.
    if ((p->fFlags & COdbSelect::kAnyValue) == 0 && (p->fMask == 0 || p->fMask == 5 || p->fMask > 7))
        return false;
    // An ID index looks at the ID field only and ignores keyTag.
    if (kind == KeyKind::kID)
        return p->fFieldTag == kOdbTagID && IsNumberSelect(p);
    if (p->fFieldTag != keyTag)
        return false;
    if (kind == KeyKind::kNumber)
        return IsNumberSelect(p);
    if (!IsTextSelect(p))
        return false;
    auto* text = static_cast<COdbTextSelect*>(p);
    // A short-text index holds 31 characters: a value that long could equal a cut key
    // whose object holds a longer text, so the objects must be asked instead.
    if (kind == KeyKind::kShortText && text->Value() != nullptr &&
        std::strlen(text->Value()) >= kOdbStringKeyChars)
        return false;
    if ((p->fFlags & COdbSelect::kCcon) == 0) {
        // The query follows the index order: it becomes case-sensitive.
        p->fFlags |= COdbSelect::kCaseSensitive;
        return true;
    }
    // With kCcon set the choice of case is not changed here. A predicate with neither flag passes
    // and comes out case-sensitive, while one with kCcon alone is refused.
    return (p->fFlags & COdbSelect::kCaseSensitive) != 0;
}

bool CanServeAnd(COdbAndSelect* and_, KeyKind kind, uint32_t keyTag)
{
    // With kOpti the predicates that test the key are swapped to the front. For (other, key A, key
    // B) the first fails, A swaps with it, then B swaps into second place, giving (A, B, other)
    // and a count of 2. Without kOpti the walk stops at the first failure, so the same AND gets 0
    // and is refused.
    const bool opti = (and_->fFlags & COdbSelect::kOpti) != 0;
    int lead = 0;
    for (int i = 0; i < and_->Count(); ++i) {
        if (TestsKey(and_->At(i), kind, keyTag)) {
            if (i != lead) {
                if (!opti)
                    break;
                and_->Swap(i, lead);
            }
            ++lead;
        } else if (!opti) {
            break;
        }
    }
    // Records how many leading predicates test the key. It is written even when the answer is no,
    // and predicates already swapped stay swapped.
    and_->fKeyCount = static_cast<int16_t>(lead);
    return lead >= 1;
}

// The factories return either a key or a yes through the same pointer type. The 1 is only a yes
// and must not be followed or deleted; the request tells which one it is.
void* Answer(bool yes) { return yes ? reinterpret_cast<void*>(static_cast<uintptr_t>(1)) : nullptr; }

bool CanServe(COdbSelect* p, KeyKind kind, uint32_t keyTag)
{
    // Without a predicate every entry is wanted, so any index will do.
    if (p == nullptr)
        return true;
    return TestsKey(p, kind, keyTag);
}

// The value predicate of an object's key for an index class, or null without the field.
COdbSelect* ValueKey(int32_t indexClassID, COdbPersist* object)
{
    const uint32_t tag = gOdbKeyTag;
    // One zeroed buffer takes any of the key types. Numbers are copied out with memcpy, since the
    // language does not allow reading these bytes through a pointer to another type.
    alignas(8) unsigned char value[COdbFixedString::kCapacity] = {};
    auto fetch = [&](uint32_t type) { return object->GetValue(tag, type, value); };
    switch (indexClassID) {
    case kOdbDoubleIndexClass: {
        if (!fetch(kOdbTypeDouble))
            return nullptr;
        double v;
        std::memcpy(&v, value, sizeof v);
        return new COdbDoubleSelect(tag, v);
    }
    case kOdbFloatIndexClass: {
        if (!fetch(kOdbTypeSingle))
            return nullptr;
        float v;
        std::memcpy(&v, value, sizeof v);
        return new COdbFloatSelect(tag, v);
    }
    case kOdbLongIndexClass: {
        if (!fetch(kOdbTypeLong))
            return nullptr;
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        return new COdbLongSelect(tag, v);
    }
    case kOdbULongIndexClass: {
        if (!fetch(kOdbTypeULong))
            return nullptr;
        uint32_t v;
        std::memcpy(&v, value, sizeof v);
        return new COdbULongSelect(tag, v);
    }
    case kOdbNativeStringIndexClass:
    case kOdbStringIndexClass: {
        if (!fetch(kOdbTypeText))
            return nullptr;
        char text[COdbFixedString::kCapacity];
        // The key is cut as a short text entry is cut in MakeEntry. A text of 40 characters is
        // stored as its first 31, and a key with all 40 would not equal that entry.
        CutText(text, reinterpret_cast<const char*>(value),
                indexClassID == kOdbStringIndexClass ? kOdbStringKeyChars : kOdbNativeKeyChars);
        COdbSelect* s = indexClassID == kOdbStringIndexClass
                            ? static_cast<COdbSelect*>(new COdbStringSelect(tag, text))
                            : static_cast<COdbSelect*>(new COdbNativeStringSelect(tag, text));
        // Fixes the comparison as case-sensitive, the order in which the index is served.
        s->fFlags |= COdbSelect::kCaseSensitive | COdbSelect::kCcon;
        return s;
    }
    default: return nullptr;
    }
}

template <int32_t kClass>
void* ValueKeyFactory(uint32_t request, void* target)
{
    // Asking may change the predicate: its case flag, the order within an AND and its key count.
    if (request == kOdbRequestCanServe)
        return Answer(CanServe(static_cast<COdbSelect*>(target), KindOf(kClass), gOdbKeyTag));
    if (request != kOdbRequestNewKey || target == nullptr)
        return nullptr;
    auto* object = static_cast<COdbPersist*>(target);
    std::unique_ptr<COdbSelect> value(ValueKey(kClass, object));
    if (!value)
        return nullptr;
    // The value comes first and the ID second, so objects with equal values still have distinct
    // keys: value 7 on objects 12 and 30 gives (7, 12) and (7, 30). The count of 2 makes both
    // parts belong to the key, and a removal finds exactly its own entry.
    auto key = std::make_unique<COdbAndSelect>(value.release());
    key->Append(new COdbIDSelect(object->fID));
    key->fKeyCount = 2;
    // The cast matters because the receiver turns the void pointer straight back into a COdbSelect
    // pointer.
    return static_cast<COdbSelect*>(key.release());
}

}  // namespace

void* OdbIDIndexKeyFactory(uint32_t request, void* target)
{
    if (request == kOdbRequestCanServe)
        return Answer(CanServe(static_cast<COdbSelect*>(target), KeyKind::kID, kOdbTagID));
    if (request != kOdbRequestNewKey || target == nullptr)
        return nullptr;
    // The ID alone is the key, as no two entries of an ID index leaf share one.
    return static_cast<COdbSelect*>(new COdbIDSelect(static_cast<COdbPersist*>(target)->fID));
}

bool OdbIsIndexClass(int32_t classID)
{
    // Relies on the secondary class IDs forming one unbroken run from kOdbULongIndexClass to
    // kOdbDoubleIndexClass. A class numbered outside it would be refused by the functions below.
    return classID == kOdbIDIndexClass || (classID >= kOdbULongIndexClass && classID <= kOdbDoubleIndexClass);
}

COdbSelect* OdbMakeIndexKey(int32_t indexClassID, COdbPersist* object)
{
    if (object == nullptr || !OdbIsIndexClass(indexClassID))
        return nullptr;
    // The key comes from the registered factory, so it is null until the class is registered. The
    // caller owns the key.
    const COdbMetaClass* meta = OdbFindMetaClass(indexClassID);
    if (meta == nullptr || meta->fKeyFactory == nullptr)
        return nullptr;
    return static_cast<COdbSelect*>(meta->fKeyFactory(kOdbRequestNewKey, object));
}

bool OdbIndexCanServe(int32_t indexClassID, COdbSelect* predicate)
{
    const COdbMetaClass* meta = OdbFindMetaClass(indexClassID);
    if (!OdbIsIndexClass(indexClassID) || meta == nullptr || meta->fKeyFactory == nullptr)
        return false;
    // The factory has to be registered but is not called; the test runs directly. For a secondary
    // index gOdbKeyTag must already name its field, and the predicate may be changed as in the
    // factory.
    return CanServe(predicate, KindOf(indexClassID), indexClassID == kOdbIDIndexClass ? kOdbTagID : gOdbKeyTag);
}

size_t OdbIndexLeafBytes(int32_t indexClassID)
{
    // These are sizes in memory, not record lengths in the file; an unknown class answers 0.
    switch (indexClassID) {
    case kOdbIDIndexClass: return sizeof(COdbIDIndex);
    case kOdbDoubleIndexClass: return sizeof(COdbDoubleIndex);
    case kOdbFloatIndexClass: return sizeof(COdbFloatIndex);
    case kOdbNativeStringIndexClass: return sizeof(COdbNativeStringIndex);
    case kOdbStringIndexClass: return sizeof(COdbStringIndex);
    case kOdbLongIndexClass: return sizeof(COdbLongIndex);
    case kOdbULongIndexClass: return sizeof(COdbULongIndex);
    default: return 0;
    }
}

COdbNode* OdbNewIndexLeaf(int32_t indexClassID)
{
    // Makes an empty leaf without parent or ID, needing no registration. The caller owns it, and
    // null means an unknown class.
    switch (indexClassID) {
    case kOdbIDIndexClass: return new COdbIDIndex(0, nullptr, 0);
    case kOdbDoubleIndexClass: return new COdbDoubleIndex(0, nullptr, 0);
    case kOdbFloatIndexClass: return new COdbFloatIndex(0, nullptr, 0);
    case kOdbNativeStringIndexClass: return new COdbNativeStringIndex(0, nullptr, 0);
    case kOdbStringIndexClass: return new COdbStringIndex(0, nullptr, 0);
    case kOdbLongIndexClass: return new COdbLongIndex(0, nullptr, 0);
    case kOdbULongIndexClass: return new COdbULongIndex(0, nullptr, 0);
    default: return nullptr;
    }
}

void OdbRegisterIndexClasses()
{
    struct Entry {
        int32_t id;
        const char* name;
        OdbFactory factory;
        OdbKeyFactory keys;
    };
    // The lambdas capture nothing, so they can serve as plain functions, and their casts give them
    // all the same return type. Each row pairs a leaf with the key factory for its own class; a
    // wrong pair would make keys that do not match the entries.
    static const Entry kEntries[] = {
        {kOdbIDIndexClass, "COdbIDIndex", [] { return static_cast<COdbPersist*>(new COdbIDIndex(0, nullptr, 0)); },
         OdbIDIndexKeyFactory},
        {kOdbLongIndexClass, "COdbLongIndex", [] { return static_cast<COdbPersist*>(new COdbLongIndex(0, nullptr, 0)); },
         ValueKeyFactory<kOdbLongIndexClass>},
        {kOdbULongIndexClass, "COdbULongIndex",
         [] { return static_cast<COdbPersist*>(new COdbULongIndex(0, nullptr, 0)); }, ValueKeyFactory<kOdbULongIndexClass>},
        {kOdbFloatIndexClass, "COdbFloatIndex",
         [] { return static_cast<COdbPersist*>(new COdbFloatIndex(0, nullptr, 0)); }, ValueKeyFactory<kOdbFloatIndexClass>},
        {kOdbDoubleIndexClass, "COdbDoubleIndex",
         [] { return static_cast<COdbPersist*>(new COdbDoubleIndex(0, nullptr, 0)); },
         ValueKeyFactory<kOdbDoubleIndexClass>},
        {kOdbNativeStringIndexClass, "COdbNativeStringIndex",
         [] { return static_cast<COdbPersist*>(new COdbNativeStringIndex(0, nullptr, 0)); },
         ValueKeyFactory<kOdbNativeStringIndexClass>},
        {kOdbStringIndexClass, "COdbStringIndex",
         [] { return static_cast<COdbPersist*>(new COdbStringIndex(0, nullptr, 0)); },
         ValueKeyFactory<kOdbStringIndexClass>},
    };
    // Must run before an index is used by class ID, since OdbMakeIndexKey and OdbIndexCanServe
    // find nothing until then.
    for (const Entry& e : kEntries)
        OdbRegisterMetaClass(e.id, 0, e.name, e.factory, e.keys);
}
