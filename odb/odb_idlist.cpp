// ID lists and index root references.
#include "odb/odb_idlist.h"

#include <memory>

// Keeps leaves of bare object IDs, and lets an owner reach the root of an index tree by file mark.
// A leaf stores no object pointers, so an object is looked up by ID each time an entry's object is
// wanted. AddKey and RemoveKey make a key from the object, get the root, find the leaf and change
// it there, under the tree settings of the index class and with the nodes held. A new root comes
// back through ReplaceRoot, which renews the mark and marks the owner changed.
COdbIDList::COdbIDList(uint8_t count, COdbPersist* parent, uint32_t id)
    : COdbNode(count, true, parent, reinterpret_cast<uint8_t*>(fIDs))
{
    fID = id;
}

COdbPersist* OdbNewIDList() { return new COdbIDList(0, nullptr, 0); }

uint32_t COdbIDList::GetFileLength(const COdbFileFormat* format) const
{
    // The 32 IDs take 128 bytes, which leaves 8 bytes beside them, or 4 without stamps. With no
    // format given the larger size is answered.
    return format == nullptr || format->StoresStamps() ? 136 : 132;
}

bool COdbIDList::GetEntryValue(int index, uint32_t tag, uint32_t type, void* out)
{
    if (index < 0 || index >= fCount)
        return false;
    if (tag == kOdbTagID) {
        const auto id = static_cast<int32_t>(fIDs[index]);
        OdbConvertValue(&id, kOdbTypeLong, out, type);
        return true;
    }
    return COdbNode::GetEntryValue(index, tag, type, out);
}

COdbPersist* COdbIDList::GetEntryObject(int index)
{
    if (index < 0 || index >= fCount)
        return nullptr;
    const uint32_t id = fIDs[index];
    // The leaf is held because the lookup may read objects, and the entry is copied out before it
    // starts.
    return OdbHolding(this, [&] { return OdbFindByID(gOdbObjectClass, id, true); });
}

COdbNode* COdbIDList::InsertObject(int index, COdbPersist* object)
{
    const uint32_t id = object->fID;
    OdbTreeSettingsScope settings(kOdbIDListClass);
    return InsertEntry(index, &id);
}

void COdbIDList::ReadEntries(COdbBufferedStream& stream, const COdbFileFormat*, int count)
{
    // The count must not exceed 32, the room in fIDs.
    for (int i = 0; i < count; ++i)
        fIDs[i] = stream.ReadULong();
}

void COdbIDList::WriteEntries(COdbBufferedStream& stream, const COdbFileFormat*)
{
    for (int i = 0; i < fCount; ++i)
        stream.WriteULong(fIDs[i]);
}

void* OdbIDListKeyFactory(uint32_t request, void* target) { return OdbIDIndexKeyFactory(request, target); }

// ---- Index root reference -------------------------------------------------------------

namespace {

// The key of an object in a tree of the index class, from that class's key factory. ID
// lists are no index class of a class record, but a root reference keeps its keys in one.
COdbSelect* MakeKey(int32_t indexClassID, COdbPersist* object)
{
    if (indexClassID != kOdbIDListClass)
        return OdbMakeIndexKey(indexClassID, object);
    // The caller owns the key. Null means no object, or a class not registered with a key factory.
    const COdbMetaClass* meta = OdbFindMetaClass(indexClassID);
    if (object == nullptr || meta == nullptr || meta->fKeyFactory == nullptr)
        return nullptr;
    return static_cast<COdbSelect*>(meta->fKeyFactory(kOdbRequestNewKey, object));
}

}  // namespace

COdbIndexRootRef::~COdbIndexRootRef()
{
    if (fRoot != nullptr) {
        // Both links are cut before the release, so a root that somebody else still holds no
        // longer points at the owner.
        COdbNode* root = fRoot;
        fRoot = nullptr;
        root->fParent = nullptr;
        root->Release();
    }
}

COdbNode* COdbIndexRootRef::GetRoot(bool create)
{
    if (fRoot != nullptr)
        return fRoot;
    if (fMark != 0) {
        OdbTreeSettingsScope settings(fIndexClassID);
        COdbNode* root = OdbLoadNode(fIndexClassID, fMark, fOwner, static_cast<uint32_t>(fIndexClassID));
        root->fRoot = true;
        fRoot = root;
        return fRoot;
    }
    if (!create)
        return nullptr;
    const COdbMetaClass* meta = OdbFindMetaClass(fIndexClassID);
    COdbPersist* made = meta != nullptr && meta->fFactory != nullptr ? meta->fFactory() : nullptr;
    OdbFailNil(made);
    auto* root = dynamic_cast<COdbNode*>(made);
    if (root == nullptr) {
        made->Release();
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    }
    root->fLeaf = true;
    root->fRoot = true;
    root->fParent = fOwner;
    root->fID = static_cast<uint32_t>(fIndexClassID);
    // Space is taken before ReplaceRoot, which copies the root's mark into fMark. Under an owner
    // not yet stored the mark stays 0.
    if (fOwner != nullptr && fOwner->fMark != 0)
        OdbGuard([&] { root->AllocateInFile(); }, [&] { root->Release(); });
    (void)ReplaceRoot(nullptr, root);
    return fRoot;
}

bool COdbIndexRootRef::ReplaceRoot(COdbNode* old, COdbNode* replacement)
{
    // A new root is installed with old null, which matches because fRoot is still null then.
    // Neither branch below releases old.
    if (old != fRoot)
        return false;
    if (replacement != nullptr) {
        replacement->fID = static_cast<uint32_t>(fIndexClassID);
        replacement->fRoot = true;
        replacement->fParent = fOwner;
        fRoot = replacement;
        fMark = replacement->fMark;
    } else {
        if (old != nullptr)
            old->fParent = nullptr;
        fRoot = nullptr;
        fMark = 0;
    }
    if (fOwner != nullptr)
        fOwner->SetDirtyState(kOdbEventChanged);
    return true;
}

void COdbIndexRootRef::AddKey(COdbPersist* object)
{
    OdbTreeSettingsScope settings(fIndexClassID);
    std::unique_ptr<COdbSelect> key(MakeKey(fIndexClassID, object));
    if (!key)
        return;
    COdbNode* root = GetRoot(true);
    OdbHolding(root, [&] {
        int index = 0;
        int code = 0;
        COdbNode* leaf = root->Search(key.get(), index, code);
        if (code == kOdbEqual)
            return;
        // When the search names no leaf, the root itself takes the entry.
        if (leaf == nullptr)
            leaf = root;
        // A split installs a new root through the owner (ReplaceChild -> ReplaceRoot).
        OdbHolding(leaf, [&] { (void)leaf->InsertObject(index, object); });
    });
    if (fOwner != nullptr)
        fOwner->SetDirtyState(kOdbEventChanged);
}

void COdbIndexRootRef::RemoveKey(COdbPersist* object)
{
    OdbTreeSettingsScope settings(fIndexClassID);
    std::unique_ptr<COdbSelect> key(MakeKey(fIndexClassID, object));
    if (!key)
        return;
    // Nothing is created here: without a root there is no key to take out.
    COdbNode* root = GetRoot(false);
    if (root == nullptr)
        return;
    OdbHolding(root, [&] {
        int index = 0;
        COdbNode* leaf = root->FindEntry(key.get(), index);
        // From an ID list only the entry goes. From an ID index leaf that is the object's parent,
        // the object's record goes too.
        if (leaf != nullptr)
            (void)OdbRemoveEntryOf(leaf, index, object);
    });
    if (fOwner != nullptr)
        fOwner->SetDirtyState(kOdbEventChanged);
}
