// Node trees: the node base, interior nodes, subclass lists and class records.
//
// Invariants kept by every operation (OdbCheck verifies them on a stored tree):
// - counts lie within the capacity; interior nodes have at least one child;
// - all leaves lie at one depth, at most 32 levels below the root;
// - a loaded child points back to its parent (fParent) and knows its index (fID).
// Depth stays uniform because an interior node left with one child keeps its place
// (only a root hands its single child the root's place): merging is the only
// restructuring on removal, as entries are never borrowed.
#include "odb/odb_node.h"

#include <algorithm>
#include <cstring>
#include <utility>


int32_t gOdbLeafClass = 0;
int32_t gOdbObjectClass = 0;
uint32_t gOdbKeyTag = 0;

namespace {

// A node that has left its tree gives back its file space and the reference the tree
// held; when giving back fails, the reference still goes, so nothing is leaked.
void GiveBack(COdbNode* node)
{
    OdbGuard(
        [&] {
            if (node->fMark != 0)
                node->RemoveFromFile();
        },
        [&] { node->Release(); });
}

// Runs a removal from the parent; when it fails after the parent forgot the node, the
// reference the parent's entry held is let go here.
template <class F>
auto Leaving(COdbNode* node, F&& f) -> decltype(f())
{
    return OdbGuard(std::forward<F>(f), [&] {
        if (node->fParent == nullptr)
            node->Release();
    });
}

const COdbFileFormat* WriteFormat()
{
    return gCurrentDatabase != nullptr ? gCurrentDatabase->GetWriteFormat() : nullptr;
}

bool Is512(const COdbFileFormat* format) { return format != nullptr && format->Version() == kOdbFormat512; }

}  // namespace

// ---- Node base ------------------------------------------------------------------------

COdbNode::COdbNode(uint8_t count, bool leaf, COdbPersist* parent, uint8_t* entries) : fEntries(entries)
{
    fCount = count;
    fLeaf = leaf;
    fParent = parent;
}

uint32_t COdbNode::GetFileLength(const COdbFileFormat*) const { return 8; }

uint32_t COdbNode::ForEachTag(int& index) const
{
    const uint32_t tag = COdbPersist::ForEachTag(index);
    if (tag != kOdbTagNull)
        return tag;
    if (index == 0)
        return kOdbTagCount;
    if (index == 1)
        return kOdbTagEntry;
    index -= 2;
    return kOdbTagNull;
}

bool COdbNode::GetFieldName(uint32_t tag, COdbFixedString& name) const
{
    if (tag == kOdbTagCount) {
        name.Assign("fCount");
        return true;
    }
    if (tag == kOdbTagEntry) {
        name.Assign("fEntry");
        return true;
    }
    return COdbPersist::GetFieldName(tag, name);
}

bool COdbNode::GetValue(uint32_t tag, uint32_t type, void* buffer)
{
    if (tag == kOdbTagCount) {
        const int32_t count = fCount;
        OdbConvertValue(&count, kOdbTypeLong, buffer, type);
        return true;
    }
    if (tag == kOdbTagEntry) {
        const void* p = fEntries;
        OdbConvertValue(&p, kOdbTypePtr, buffer, type);
        return true;
    }
    return COdbPersist::GetValue(tag, type, buffer);
}

namespace {
// The secondary index leaf classes (odb_index.h): -8 (unsigned) to -3 (double). Their
// entries are plain bytes, which interior nodes may copy.
constexpr int32_t kFirstSecondaryClass = -8;
constexpr int32_t kLastSecondaryClass = -3;

bool IsSecondaryClass(int32_t classID) { return classID >= kFirstSecondaryClass && classID <= kLastSecondaryClass; }

// Trees whose entries interior nodes may copy: the secondary indexes, and the primary
// index, whose place and ID are plain bytes too.
bool CopiesEnds(int32_t classID) { return IsSecondaryClass(classID) || classID == kOdbIDIndexClass; }

// Bumped by every change of any node's entries or count, and when a node in a tree is
// read again over its unsaved state: the copies of subtree ends kept by interior nodes
// are good only while it stays the same.
uint64_t gTreeEdits = 1;
uint64_t gLeafReads = 0;
}  // namespace

uint64_t OdbLeafReads() { return gLeafReads; }

void OdbTreesChanged() { ++gTreeEdits; }

bool COdbNode::SetValue(uint32_t tag, uint32_t type, const void* buffer)
{
    if (tag != kOdbTagCount)
        return COdbPersist::SetValue(tag, type, buffer);
    uint32_t count = 0;
    OdbConvertValue(buffer, type, &count, kOdbTypeULong);
    if (count > static_cast<uint32_t>(GetCapacity()))
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    fCount = static_cast<uint8_t>(count);
    ++gTreeEdits;
    SetDirtyState(kOdbEventChanged);
    return true;
}

std::string COdbNode::KeyBytes()
{
    const size_t size = fLeaf ? GetSearchedBytes() : sizeof(uint32_t);
    std::string bytes;
    for (int i = 0; i < fCount; ++i)
        bytes.append(reinterpret_cast<const char*>(Entry(i)), size);
    return bytes;
}

void COdbNode::ReadObject(COdbBufferedStream& stream)
{
    // A node in a tree read again (a purge of a node someone holds) may go back to what
    // the file has, losing changes that interior nodes' copies of subtree ends reflect.
    // Only keys and child marks matter to those copies; cached pointers are cleared anyway.
    const bool copied = fParent != nullptr &&
                        (!fLeaf || CopiesEnds(GetClassID()));
    std::string before;
    if (copied)
        before = KeyBytes();
    COdbPersist::ReadObject(stream);
    const uint16_t count = stream.ReadUShort(kOdbTagCount);
    if (count > GetCapacity())
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    fCount = 0;
    ReadEntries(stream, stream.GetReadFormat(), count);
    fCount = static_cast<uint8_t>(count);
    if (copied && KeyBytes() != before)
        ++gTreeEdits;
    fRotor = 0;
    fCursors = nullptr;
}

void COdbNode::WriteObject(COdbBufferedStream& stream)
{
    COdbPersist::WriteObject(stream);
    stream.WriteUShort(fCount, kOdbTagCount);
    WriteEntries(stream, stream.GetWriteFormat());
}

void COdbNode::DetachChild(COdbPersist* child)
{
    const int index = IndexOfChild(child);
    if (index >= 0)
        ForgetChild(index);
    COdbPersist::DetachChild(child);
}

void COdbNode::AllocateInFile()
{
    const uint32_t length = GetFileLength(WriteFormat());
    const uint32_t place = OdbTakeFileSpace(length);
    OdbGuard(
        [&] {
            SetDirtyState(kOdbEventAdded);
            fMark = place;
        },
        [&] { OdbGiveFileSpace(place, length); });
}

void COdbNode::MoveInFile(uint32_t mark)
{
    COdbPersist::MoveInFile(mark);
    if (COdbInode* parent = ParentNode())
        parent->ChildMoved(static_cast<int>(fID), mark);
    else if (fRoot)
        OdbInstallRoot(fParent, fID, this, this);
}

COdbInode* COdbNode::ParentNode() const
{
    if (fRoot || fParent == nullptr || fParent->GetClassID() != kOdbInodeClass)
        return nullptr;
    return static_cast<COdbInode*>(fParent);
}

bool COdbNode::GetEntryValue(int index, uint32_t tag, uint32_t type, void* out)
{
    COdbPersist* object = GetEntryObject(index);
    return object != nullptr && object->GetValue(tag, type, out);
}

COdbNode* COdbNode::Search(COdbSelect* key, int& index, int& code)
{
    index = 0;
    if (fCount == 0) {
        code = kOdbBelow;
        return this;
    }
    auto match = [&](int i) { return key != nullptr ? key->Match(this, i, nullptr) : kOdbEqual; };
    int c = match(0);
    if (c != kOdbBelow) {
        code = c;
        return this;
    }
    if (fCount == 1) {
        index = 1;
        code = kOdbBelow;
        return this;
    }
    c = match(fCount - 1);
    if (c == kOdbEqual) {
        index = fCount - 1;
        code = kOdbEqual;
        return this;
    }
    if (c == kOdbBelow || c == 0) {
        index = fCount;
        code = c;
        return this;
    }
    int low = 1;
    int high = fCount - 2;
    int middle = 1;
    int last = -1;
    while (high >= low) {
        middle = low + (high - low + 1) / 2;
        last = match(middle);
        if (last == 0 || last == kOdbEqual) {
            index = middle;
            code = last;
            return this;
        }
        if (last == kOdbBelow)
            low = middle + 1;
        else
            high = middle - 1;
    }
    index = last < 0 ? 1 : middle + (last == kOdbBelow ? 1 : 0);
    code = 0;
    return this;
}

bool COdbNode::SecondChance()
{
    if (gOdbPurgePass != 1 || !fUsed)
        return false;
    fUsed = false;
    return true;
}

COdbNode* COdbNode::FindEntry(COdbSelect* key, int& index)
{
    int code = 0;
    COdbNode* leaf = Search(key, index, code);
    return code == kOdbEqual ? leaf : nullptr;
}

void COdbNode::SetCount(int count)
{
    ++gTreeEdits;
    if (count < fCount)
        std::memset(Entry(count), 0, static_cast<size_t>(fCount - count) * GetEntrySize());
    fCount = static_cast<uint8_t>(count);
    if (fRotor >= fCount)
        fRotor = 0;
    SetDirtyState(kOdbEventChanged);
}

void COdbNode::MoveEntries(int source, COdbNode* destination, int target, int count, int direction)
{
    ++gTreeEdits;
    const size_t size = GetEntrySize();
    for (int k = 0; k < count; ++k) {
        const int i = direction > 0 ? k : count - 1 - k;
        std::memmove(destination->Entry(target + i), Entry(source + i), size);
        destination->EntryMoved(target + i);
    }
    if (fCursors != nullptr)
        OdbCursorsMoved(this, source, count, destination, target);
}

COdbNode* COdbNode::NewSibling(int count, bool reserve)
{
    COdbNode* node = nullptr;
    if (!fLeaf) {
        node = OdbNewInode(count, false);
    } else {
        const COdbMetaClass* meta = OdbFindMetaClass(GetClassID());
        COdbPersist* made = meta != nullptr && meta->fFactory != nullptr ? meta->fFactory() : nullptr;
        OdbFailNil(made);
        node = dynamic_cast<COdbNode*>(made);
        if (node == nullptr) {
            made->Release();
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        }
        node->fCount = static_cast<uint8_t>(count);
    }
    node->fRoot = false;
    if (reserve) {
        OdbGuard([&] { node->AllocateInFile(); }, [&] { node->Release(); });
    }
    return node;
}

COdbNode* COdbNode::InsertEntry(int index, const void* entry)
{
    ++gTreeEdits;
    COdbNode* result = nullptr;
    COdbNode* target = this;
    int at = index;
    if (fCount >= GetCapacity()) {
        const bool reserve = fMark != 0;
        // Busy: kept while file space is taken and the parent takes the sibling.
        MarkBusy();
        if (fRoot) {
            COdbInode* root = OdbNewInode(0, reserve);
            COdbPersist* owner = fParent;
            const uint32_t treeID = fID;
            root->fParent = owner;
            root->fID = treeID;
            root->fRoot = true;
            fRoot = false;
            fID = 0;
            fParent = nullptr;
            OdbInstallRoot(owner, treeID, this, root);
            root->InsertChild(0, this);  // the owner's reference moves to the new root
            result = root;
        }
        const int d = index == fCount ? fCount : (fCount + 1) / 2;
        COdbNode* sibling = NewSibling(fCount - d, reserve);
        COdbInode* parent = ParentNode();
        OdbHolding(sibling, [&] {
            OdbGuard(
                [&] {
                    if (COdbNode* r = parent->InsertChild(static_cast<int>(fID) + 1, sibling))
                        result = r;
                },
                [&] {
                    if (sibling->fParent == nullptr)  // the parent never took it
                        sibling->Release();
                });
            MoveEntries(d, sibling, 0, fCount - d, 1);
            SetCount(d);
            sibling->SetDirtyState(kOdbEventChanged);
        });
        if (index >= d) {
            target = sibling;
            at = index - d;
        }
        UnmarkBusy();
    }
    target->fCount = static_cast<uint8_t>(target->fCount + 1);
    target->MoveEntries(at, target, at + 1, target->fCount - 1 - at, -1);
    std::memcpy(target->Entry(at), entry, target->GetEntrySize());
    target->EntryMoved(at);
    if (fCount > 1 && fRotor >= at && fRotor < fCount - 1)
        ++fRotor;
    target->SetDirtyState(kOdbEventChanged);
    return result;
}

COdbNode* COdbNode::RemoveEntry(int index)
{
    if (index < 0 || index >= fCount)
        return nullptr;
    ++gTreeEdits;
    if (fCursors != nullptr)
        OdbHolding(this, [&] { OdbCursorsRemoving(this, index); });
    Hold();
    MarkBusy();
    ForgetChild(index);
    MoveEntries(index + 1, this, index, fCount - 1 - index, 1);
    std::memset(Entry(fCount - 1), 0, GetEntrySize());
    fCount = static_cast<uint8_t>(fCount - 1);
    if (fRotor >= index && fRotor != 0)
        --fRotor;
    UnmarkBusy();

    COdbNode* result = nullptr;
    COdbInode* parent = ParentNode();
    if (parent != nullptr && fCount > 0 && fCount < (GetCapacity() + 1) / 2 && !parent->fBusy)
        result = parent->Rebalance(static_cast<int>(fID));

    if (!fLeaf && (fCount == 0 || (fCount == 1 && fRoot))) {
        Unhold();
        COdbNode* r = static_cast<COdbInode*>(this)->Collapse();
        return r != nullptr ? r : result;
    }
    if (fCount == 0) {
        parent = ParentNode();
        if (parent == nullptr) {
            OdbInstallRoot(fParent, fID, this, nullptr);
            fParent = nullptr;
        } else {
            COdbNode* r = Leaving(this, [&] { return parent->RemoveEntry(static_cast<int>(fID)); });
            if (r != nullptr)
                result = r;
        }
        // Out of the tree: give the space back and the last reference (the entry's or
        // the owner's) with it.
        GiveBack(this);
        Unhold();
        Release();
        return result;
    }
    SetDirtyState(kOdbEventChanged);
    Unhold();
    return result;
}

// The next node on the leaves' level; with every leaf at one depth it is a leaf, and
// descending to the first leaf only guards a tree that is not.
COdbNode* COdbNode::NextLeaf()
{
    COdbInode* parent = ParentNode();
    if (parent == nullptr)
        return nullptr;
    COdbNode* next = OdbHolding(this, [&] { return parent->NextChild(static_cast<int>(fID)); });
    if (next == nullptr || next->fLeaf)
        return next;
    return OdbHolding(next, [&] { return next->FirstLeaf(); });
}

COdbNode* COdbNode::PreviousLeaf()
{
    COdbInode* parent = ParentNode();
    if (parent == nullptr)
        return nullptr;
    COdbNode* previous = OdbHolding(this, [&] { return parent->PreviousChild(static_cast<int>(fID)); });
    if (previous == nullptr || previous->fLeaf)
        return previous;
    return OdbHolding(previous, [&] { return previous->LastLeaf(); });
}

COdbNode* COdbNode::FindRoot()
{
    COdbNode* n = this;
    while (COdbInode* p = n->ParentNode())
        n = p;
    return n;
}

// ---- Interior nodes -------------------------------------------------------------------

COdbPersist* OdbNewInodeNode() { return new COdbInode(0, nullptr); }

COdbInode::COdbInode(uint8_t count, COdbPersist* parent)
    : COdbNode(count, false, parent, reinterpret_cast<uint8_t*>(fSlots))
{
}

COdbInode::~COdbInode()
{
    for (int i = 0; i < fCount; ++i) {
        if (COdbNode* child = fSlots[i].child) {
            fSlots[i].child = nullptr;
            child->fParent = nullptr;
            child->Release();
        }
    }
}

COdbInode* OdbNewInode(int count, bool reserve)
{
    auto* node = new COdbInode(static_cast<uint8_t>(count), nullptr);
    node->fRoot = false;
    if (reserve)
        OdbGuard([&] { node->AllocateInFile(); }, [&] { node->Release(); });
    return node;
}

uint32_t COdbInode::GetFileLength(const COdbFileFormat* format) const { return Is512(format) ? 264 : 136; }

void COdbInode::ReadObject(COdbBufferedStream& stream)
{
    COdbNode::ReadObject(stream);
    if (fCount == 0 || fLeaf)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
}

void COdbInode::ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count)
{
    for (int i = 0; i < count; ++i) {
        fSlots[i].mark = stream.ReadULong();
        fSlots[i].child = nullptr;
        fCachedEdits = 0;
        if (Is512(format))
            (void)stream.ReadULong();
    }
}

void COdbInode::WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format)
{
    for (int i = 0; i < fCount; ++i) {
        stream.WriteULong(fSlots[i].mark);
        if (Is512(format))
            stream.WriteULong(0);
    }
}

COdbNode* COdbInode::GetChild(int index)
{
    if (fSlots[index].child == nullptr) {
        COdbNode* child = OdbHolding(this, [&] {
            return OdbLoadNode(gOdbLeafClass, fSlots[index].mark, this, static_cast<uint32_t>(index));
        });
        fSlots[index].child = child;
        fChildLeaf = child->fLeaf ? 1 : 0;
        ChildCached(true);
    }
    fSlots[index].child->fUsed = true;
    return fSlots[index].child;
}

int COdbInode::CachedChildren()
{
    if (fCachedEdits != gTreeEdits) {
        int n = 0;
        for (int i = 0; i < fCount; ++i)
            n += fSlots[i].child != nullptr ? 1 : 0;
        fCachedChildren = static_cast<uint8_t>(n);
        fCachedEdits = gTreeEdits;
    }
    return fCachedChildren;
}

void COdbInode::ChildCached(bool cached)
{
    if (fCachedEdits != gTreeEdits)
        return;  // counted again when next asked
    if (cached)
        ++fCachedChildren;
    else if (fCachedChildren > 0)
        --fCachedChildren;
    else
        fCachedEdits = 0;
}

int COdbInode::IndexOfChild(const COdbPersist* child) const
{
    if (child == nullptr)
        return -1;
    if (child->fID < fCount && fSlots[child->fID].child == child)
        return static_cast<int>(child->fID);
    for (int i = 0; i < fCount; ++i)
        if (fSlots[i].child == child)
            return i;
    return -1;
}

void COdbInode::ForgetChild(int index)
{
    if (index < 0 || index >= fCount)
        return;
    if (COdbNode* child = fSlots[index].child) {
        child->fParent = nullptr;
        ChildCached(false);
    }
    fSlots[index].child = nullptr;
}

void COdbInode::EntryMoved(int index)
{
    if (COdbNode* child = fSlots[index].child) {
        child->fParent = this;
        child->fID = static_cast<uint32_t>(index);
    }
}

void COdbInode::ChildMoved(int index, uint32_t mark)
{
    if (index >= 0 && index < fCount && fSlots[index].mark != mark) {
        fSlots[index].mark = mark;
        SetDirtyState(kOdbEventChanged);
    }
}

COdbNode* COdbInode::InsertObject(int index, COdbPersist* object)
{
    auto* child = static_cast<COdbNode*>(object);
    child->fRoot = false;
    const Slot slot{child->fMark, child};
    return InsertEntry(index, &slot);
}

COdbNode* COdbInode::FirstLeaf()
{
    if (fCount == 0)
        return nullptr;
    COdbNode* child = GetChild(0);
    return OdbHolding(child, [&] { return child->FirstLeaf(); });
}

COdbNode* COdbInode::LastLeaf()
{
    if (fCount == 0)
        return nullptr;
    COdbNode* child = GetChild(fCount - 1);
    return OdbHolding(child, [&] { return child->LastLeaf(); });
}

COdbNode* COdbInode::NextChild(int index)
{
    if (static_cast<unsigned>(index) > fCount)
        return fCount > 0 ? GetChild(0) : nullptr;
    if (index + 1 < fCount)
        return GetChild(index + 1);
    COdbInode* parent = ParentNode();
    if (parent == nullptr)
        return nullptr;
    // This node stays held while the parent loads: its cached child keeps it alive.
    COdbNode* next = OdbHolding(this, [&] { return parent->NextChild(static_cast<int>(fID)); });
    if (next != nullptr && !next->fLeaf && next->fCount > 0)
        return static_cast<COdbInode*>(next)->GetChild(0);
    return next;
}

COdbNode* COdbInode::PreviousChild(int index)
{
    if (index > fCount)
        index = fCount;
    if (fCount > 0 && index - 1 >= 0)
        return GetChild(index - 1);
    COdbInode* parent = ParentNode();
    if (parent == nullptr)
        return nullptr;
    COdbNode* previous = OdbHolding(this, [&] { return parent->PreviousChild(static_cast<int>(fID)); });
    if (previous != nullptr && !previous->fLeaf && previous->fCount > 0)
        return previous->PreviousChild(previous->fCount);
    return previous;
}

COdbNode* COdbInode::Search(COdbSelect* key, int& index, int& code)
{
    if (fCount == 0)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    // Each probe answers what a whole search of one child's subtree would answer. Only the
    // answer's leaf is loaded and returned, so earlier probes need not stay held.
    Probe p = ProbeChild(0, key);
    if (p.code != kOdbBelow || fCount == 1) {
        COdbNode* leaf = Answer(p);
        index = p.at;
        code = p.code;
        return leaf;
    }
    p = ProbeChild(fCount - 1, key);
    if (p.code == kOdbEqual || p.code == 0 || p.code == kOdbBelow) {
        COdbNode* leaf = Answer(p);
        index = p.at;
        code = p.code;
        return leaf;
    }
    // The key lies before the last child.
    if (fCount < 3) {
        COdbNode* leaf = Answer(p);
        index = 0;
        code = 0;
        return leaf;
    }
    int low = 1;
    int high = fCount - 2;
    while (high >= low) {
        const int middle = low + (high - low + 1) / 2;
        p = ProbeChild(middle, key);
        if (p.code == 0 || p.code == kOdbEqual) {
            COdbNode* leaf = Answer(p);
            index = p.at;
            code = p.code;
            return leaf;
        }
        if (p.code == kOdbBelow)
            low = middle + 1;
        else
            high = middle - 1;
    }
    COdbNode* leaf = Answer(p);
    index = p.at;
    code = 0;
    return leaf;
}

// Interior nodes keep no keys, so a probe would otherwise search the child's subtree
// whole. Entries are in key order, so the subtree's first entry settles a key at or
// before it and its last entry a key after it (or a predicate that stops there); only a
// key between the two needs the descent. In a secondary index tree both ends are matched
// on copies kept here, so a warm search reads only the leaf that can hold the key.
COdbInode::Probe COdbInode::ProbeChild(int index, COdbSelect* key)
{
    Probe p;
    p.child = index;
    // A primary tree's copies serve only a search by ID: any other predicate might ask
    // the entry's object, which a copy does not carry.
    const bool copies = IsSecondaryClass(gOdbLeafClass) ||
                        (gOdbLeafClass == kOdbIDIndexClass && key != nullptr && key->TypeTag() == kOdbTagID);
    if (key != nullptr && copies) {
        const int f = MatchEnd(index, 0, key);
        if (f != kOdbBelow) {
            p.end = 1;
            p.code = f;
            return p;
        }
        const int l = MatchEnd(index, 1, key);
        if (l == kOdbBelow || l == 0) {
            p.end = 2;
            p.code = l;
            return p;
        }
    }
    COdbNode* child = GetChild(index);
    p.leaf = OdbHolding(child, [&] { return child->Search(key, p.at, p.code); });
    return p;
}

COdbNode* COdbInode::Answer(Probe& probe)
{
    if (probe.end == 0)
        return probe.leaf;
    COdbNode* child = GetChild(probe.child);
    COdbNode* leaf = OdbHolding(child, [&] { return probe.end == 1 ? child->FirstLeaf() : child->LastLeaf(); });
    if (leaf == nullptr)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    probe.at = probe.end == 1 ? 0 : leaf->fCount;
    return leaf;
}

namespace {

// One leaf per class whose entries are copied, never in a tree, on which copied entries
// are matched exactly as they would be in their own leaf.
struct Scratch {
    COdbNode* leaf = nullptr;
    size_t written = 0;  // bytes of entry 0 that may not be zero
};

Scratch& ScratchLeaf(int32_t leafClass)
{
    constexpr int kSecondaryClasses = kLastSecondaryClass - kFirstSecondaryClass + 1;
    static Scratch scratch[kSecondaryClasses + 1];
    Scratch& s = scratch[IsSecondaryClass(leafClass) ? leafClass - kFirstSecondaryClass : kSecondaryClasses];
    COdbNode*& leaf = s.leaf;
    if (leaf == nullptr) {
        const COdbMetaClass* meta = OdbFindMetaClass(leafClass);
        COdbPersist* made = meta != nullptr && meta->fFactory != nullptr ? meta->fFactory() : nullptr;
        auto* node = dynamic_cast<COdbNode*>(made);
        if (node == nullptr) {
            if (made != nullptr)
                made->Release();
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        }
        leaf = node;
    }
    return s;
}

}  // namespace

int COdbInode::MatchEnd(int index, int end, COdbSelect* key)
{
    if (!fEnds)
        fEnds = std::make_unique<EndCopy[]>(2 * 32);
    EndCopy& copy = fEnds[2 * index + end];
    if (copy.edits != gTreeEdits) {
        COdbNode* child = GetChild(index);
        COdbNode* leaf = OdbHolding(child, [&] { return end == 0 ? child->FirstLeaf() : child->LastLeaf(); });
        if (leaf == nullptr || leaf->fCount == 0)
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        const int at = end == 0 ? 0 : leaf->fCount - 1;
        const int answer = OdbHolding(leaf, [&] { return key->Match(leaf, at, nullptr); });
        // Taken after the match, which may load objects; any change since shows in the count.
        const uint8_t* bytes = leaf->Entry(at);
        size_t size = leaf->GetSearchedBytes();
        while (size > 0 && bytes[size - 1] == 0)
            --size;
        copy.bytes.assign(reinterpret_cast<const char*>(bytes), size);
        copy.edits = gTreeEdits;
        fEndsTaken = gTreeEdits;
        return answer;
    }
    Scratch& s = ScratchLeaf(gOdbLeafClass);
    COdbNode* scratch = s.leaf;
    scratch->fCount = 1;
    uint8_t* entry = scratch->Entry(0);
    const size_t size = std::min(copy.bytes.size(), static_cast<size_t>(scratch->GetEntrySize()));
    std::memcpy(entry, copy.bytes.data(), size);
    // Only what the last copy left past this one's end needs clearing.
    if (s.written > size)
        std::memset(entry + size, 0, s.written - size);
    s.written = size;
    return key->Match(scratch, 0, nullptr);
}

COdbNode* COdbInode::Rebalance(int childIndex)
{
    if (childIndex < 0 || childIndex >= fCount || fSlots[childIndex].child == nullptr)
        return nullptr;
    COdbNode* q = fSlots[childIndex].child;
    COdbNode* result = nullptr;
    ++gTreeEdits;
    int direction = childIndex > 0 ? -1 : 1;
    int failed = 0;
    q->Hold();
    while (failed < 2) {
        if (q->fRoot || q->fParent != this)
            break;
        const int pi = static_cast<int>(q->fID) + direction;
        if (pi < 0 || pi >= fCount) {
            ++failed;
            direction = -direction;
            continue;
        }
        COdbNode* p = GetChild(pi);
        if (p->GetClassID() != q->GetClassID() || p->fBusy || p->fCount + q->fCount > q->GetCapacity()) {
            ++failed;
            direction = -direction;
            continue;
        }
        p->Hold();
        const int pc = p->fCount;
        const int qc = q->fCount;
        q->fCount = static_cast<uint8_t>(qc + pc);
        if (direction < 0) {
            q->MoveEntries(0, q, pc, qc, -1);
            p->MoveEntries(0, q, 0, pc, 1);
        } else {
            p->MoveEntries(0, q, qc, pc, 1);
        }
        std::memset(p->Entry(0), 0, static_cast<size_t>(pc) * p->GetEntrySize());
        p->fCount = 0;
        q->SetDirtyState(kOdbEventChanged);
        const int before = fCount;
        if (COdbNode* r = Leaving(p, [&] { return RemoveEntry(pi); }))
            result = r;
        GiveBack(p);
        Unhold();
        p->Release();
        // With two children before, this node may be gone now: stop touching it.
        if (before <= 2 || q->fRoot)
            break;
    }
    Unhold();
    return result;
}

COdbNode* COdbInode::Collapse()
{
    ++gTreeEdits;
    COdbNode* result = nullptr;
    Hold();
    if (fCount == 1) {
        COdbNode* child = GetChild(0);
        // Only a root hands its place to its single child (see the top of this file).
        COdbPersist* owner = fParent;
        const uint32_t treeID = fID;
        fSlots[0] = Slot{};
        fCount = 0;
        fCachedEdits = 0;
        child->fParent = owner;
        child->fID = treeID;
        child->fRoot = true;
        child->SetDirtyState(kOdbEventChanged);
        fParent = nullptr;
        fID = static_cast<uint32_t>(-1);
        OdbInstallRoot(owner, treeID, this, child);
        result = child;
    } else if (COdbInode* parent = ParentNode()) {
        result = Leaving(this, [&] { return parent->RemoveEntry(static_cast<int>(fID)); });
    } else {
        OdbInstallRoot(fParent, fID, this, nullptr);
        fParent = nullptr;
    }
    GiveBack(this);
    Unhold();
    Release();
    return result;
}

bool COdbInode::Commit(COdbBufferedStream& stream, bool force, bool relocate)
{
    bool moved = false;
    for (int i = 0; i < fCount; ++i) {
        COdbNode* child = fSlots[i].child;
        if (child == nullptr && force)
            child = GetChild(i);
        if (child == nullptr)
            continue;
        OdbHolding(child, [&] {
            if (child->Commit(stream, force, relocate))
                moved = true;
        });
    }
    return COdbPersist::Commit(stream, force, relocate) || moved;
}

void COdbInode::AllocateInFile()
{
    COdbNode::AllocateInFile();
    for (int i = 0; i < fCount; ++i) {
        COdbNode* child = fSlots[i].child;
        if (child != nullptr && child->fMark == 0) {
            child->AllocateInFile();
            fSlots[i].mark = child->fMark;
        }
    }
}

void COdbInode::RemoveFromFile()
{
    OdbHolding(this, [&] {
        for (int i = 0; i < fCount; ++i) {
            COdbNode* child = GetChild(i);
            OdbHolding(child, [&] {
                if (child->fMark != 0)
                    child->RemoveFromFile();
            });
        }
        COdbPersist::RemoveFromFile();
    });
}

bool COdbInode::Purge()
{
    for (int i = 0; i < fCount; ++i) {
        if (COdbNode* child = fSlots[i].child) {
            fSlots[i].child = nullptr;
            child->fParent = nullptr;
            child->Release();
        }
    }
    fCachedEdits = 0;
    return COdbPersist::Purge();
}

uint32_t COdbInode::Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat)
{
    bool changed = false;
    OdbHolding(this, [&] {
        for (int i = 0; i < fCount; ++i) {
            COdbNode* child = GetChild(i);
            const uint32_t mark = OdbHolding(child, [&] { return child->Reformat(oldFormat, newFormat); });
            if (mark != 0 && mark != fSlots[i].mark) {
                fSlots[i].mark = mark;
                changed = true;
            }
        }
    });
    if (changed)
        SetDirtyState(kOdbEventChanged);
    return COdbPersist::Reformat(oldFormat, newFormat);
}

bool COdbInode::PurgeFor(uint32_t& amount)
{
    if (fBusy || fCount == 0)
        return fCount == 0 && COdbPersist::PurgeFor(amount);
    if (CachedChildren() > 0) {
        int i = fRotor < fCount ? fRotor : 0;
        for (int visited = 0; visited < fCount && amount > 0; ++visited) {
            if (COdbNode* child = fSlots[i].child)
                child->PurgeFor(amount);  // a child that goes clears its slot through DetachChild
            if (++i >= fCount)
                i = 0;
        }
        fRotor = static_cast<uint8_t>(i);
        if (CachedChildren() > 0)
            return false;
    }
    // An interior node that knows its children's ends spares searches their leaves; it is
    // small, so it stays unless the request could not be met without it. Whether it can
    // is known only after the whole cache was walked: the first pass of an allocation's
    // purge leaves it (other trees' leaves and records may make the room), a later pass
    // takes it.
    if ((amount == 0 || gOdbPurgePass == 1) && fEnds && fEndsTaken == gTreeEdits)
        return false;
    return COdbPersist::PurgeFor(amount);
}

// ---- Loading and roots ----------------------------------------------------------------

namespace {
// A node's record is reserved at full capacity but holds only its count's entries: a text
// index leaf (8,328 bytes reserved) rarely fills 2 KB. The first read stops there; the
// rest of a fuller record comes in when its entries are reached.
constexpr uint32_t kNodeFirstRead = 2048;
}  // namespace

COdbNode* OdbLoadNode(int32_t leafClass, uint32_t mark, COdbPersist* parent, uint32_t id)
{
    if (gCurrentDatabase == nullptr || gCurrentDatabase->GetStream(false) == nullptr)
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    COdbBufferedStream& stream = *gCurrentDatabase->GetStream(false);
    // A path returning to an ancestor, or deeper than any tree may grow, is damage.
    int depth = 1;
    if (parent != nullptr && parent->GetClassID() == kOdbInodeClass) {
        for (auto* n = static_cast<COdbNode*>(parent); n != nullptr; n = n->ParentNode()) {
            if (n->fMark == mark || ++depth > kOdbMaxTreeDepth)
                OdbFail(kOdbDamaged, kOdbMsgDamaged);
        }
    }
    if (mark < kOdbHeaderBytes || static_cast<uint64_t>(mark) + 2 > stream.GetLength())
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    auto make = [&](bool leaf) -> COdbNode* {
        if (!leaf)
            return new COdbInode(0, nullptr);
        const COdbMetaClass* meta = OdbFindMetaClass(leafClass);
        COdbPersist* made = meta != nullptr && meta->fFactory != nullptr ? meta->fFactory() : nullptr;
        if (made == nullptr)
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        auto* n = dynamic_cast<COdbNode*>(made);
        if (n == nullptr || !n->fLeaf) {
            made->Release();
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        }
        return n;
    };
    // The stored leaf bit tells the kind. A parent that has loaded a child knows it
    // already, so the node is made first and its record comes in with one read (the
    // first part of a long one); otherwise the bit is read on its own.
    COdbNode* node = nullptr;
    const int expected = parent != nullptr && parent->GetClassID() == kOdbInodeClass
                             ? static_cast<COdbInode*>(parent)->fChildLeaf
                             : -1;
    if (expected >= 0) {
        node = make(expected == 1);
        const uint32_t length = node->GetFileLength(stream.GetReadFormat());
        bool same = false;
        if (static_cast<uint64_t>(mark) + length <= stream.GetLength()) {
            OdbGuard(
                [&] {
                    stream.PrefetchRecord(mark, length, kNodeFirstRead);
                    same = ((stream.ReadByte() & 0x80) != 0) == (expected == 1);
                },
                [&] { node->Release(); });
        }
        if (!same) {
            node->Release();
            node = nullptr;
        }
    }
    if (node == nullptr) {
        stream.SetMark(mark);
        node = make((stream.ReadByte() & 0x80) != 0);
    }
    if (node->fLeaf)
        ++gLeafReads;
    node->fMark = mark;
    node->fID = id;
    OdbGuard([&] { node->ReadObject(stream); }, [&] { node->Release(); });
    node->fParent = parent;
    node->fID = id;
    return node;
}

void OdbInstallRoot(COdbPersist* owner, uint32_t treeID, COdbNode* oldRoot, COdbNode* newRoot)
{
    if (owner != nullptr) {
        owner->ReplaceChild(oldRoot, newRoot);
        return;
    }
    if (gCurrentDatabase == nullptr)
        return;
    if (treeID == static_cast<uint32_t>(kOdbFreeListClass))
        gCurrentDatabase->SetFreeList(newRoot);
    else if (treeID == static_cast<uint32_t>(kOdbClassClass))
        gCurrentDatabase->SetClassRoot(newRoot);
}

void* OdbForEachEntry(COdbNode* root, OdbEntryFunction fn, void* user)
{
    if (root == nullptr)
        return nullptr;
    OdbTreeSettingsScope settings(static_cast<int32_t>(root->fID));
    COdbNode* leaf = OdbHolding(root, [&] { return root->FirstLeaf(); });
    while (leaf != nullptr) {
        leaf->Hold();
        for (int i = 0; i < leaf->fCount; ++i) {
            if (void* r = fn(leaf, i, nullptr, user)) {
                COdbPersist::Unhold();
                return r;
            }
        }
        COdbNode* next = leaf->NextLeaf();
        COdbPersist::Unhold();
        leaf = next;
    }
    return nullptr;
}

void* OdbScanMatches(COdbNode* leaf, int index, COdbSelect* key, OdbEntryFunction fn, void* user, void* argument)
{
    if (leaf == nullptr || fn == nullptr)
        return nullptr;
    // Left of the start first, then from the start rightwards.
    COdbNode* l = leaf;
    int i = index - 1;
    l->Hold();
    for (;;) {
        if (i < 0) {
            COdbNode* prev = l->PreviousLeaf();
            COdbPersist::Unhold();
            if (prev == nullptr)
                break;
            l = prev;
            l->Hold();
            i = l->fCount - 1;
            continue;
        }
        if (key != nullptr && key->Match(l, i, nullptr) != kOdbEqual) {
            COdbPersist::Unhold();
            break;
        }
        if (void* r = fn(l, i, argument, user)) {
            COdbPersist::Unhold();
            return r;
        }
        --i;
    }
    l = leaf;
    i = index;
    l->Hold();
    for (;;) {
        if (i >= l->fCount) {
            COdbNode* next = l->NextLeaf();
            COdbPersist::Unhold();
            if (next == nullptr)
                return nullptr;
            l = next;
            l->Hold();
            i = 0;
            continue;
        }
        if (key != nullptr && key->Match(l, i, nullptr) != kOdbEqual) {
            COdbPersist::Unhold();
            return nullptr;
        }
        if (void* r = fn(l, i, argument, user)) {
            COdbPersist::Unhold();
            return r;
        }
        ++i;
    }
}

// ---- Subclass lists -------------------------------------------------------------------

COdbPersist* OdbNewSubclassNode() { return new COdbSubclass(0, nullptr); }

COdbSubclass::COdbSubclass(uint8_t count, COdbPersist* parent)
    : COdbNode(count, true, parent, reinterpret_cast<uint8_t*>(fIDs))
{
}

void COdbSubclass::ReadEntries(COdbBufferedStream& stream, const COdbFileFormat*, int count)
{
    for (int i = 0; i < count; ++i)
        fIDs[i] = stream.ReadLong();
}

void COdbSubclass::WriteEntries(COdbBufferedStream& stream, const COdbFileFormat*)
{
    for (int i = 0; i < fCount; ++i)
        stream.WriteLong(fIDs[i]);
}

COdbSubclass* OdbNewSubclass(int count, bool reserve, COdbPersist* parent, uint32_t id)
{
    auto* node = new COdbSubclass(static_cast<uint8_t>(count), parent);
    node->fID = id;
    if (reserve)
        OdbGuard([&] { node->AllocateInFile(); }, [&] { node->Release(); });
    return node;
}

COdbNode* OdbAddSubclass(COdbNode* root, int32_t classID)
{
    OdbTreeSettingsScope settings(kOdbSubclassClass);
    COdbNode* last = OdbHolding(root, [&] { return root->LastLeaf(); });
    return OdbHolding(last, [&] { return last->InsertEntry(last->fCount, &classID); });
}

// ---- Class records --------------------------------------------------------------------

COdbPersist* OdbNewClassNode() { return new COdbClass(0, nullptr); }

COdbClass::COdbClass(uint8_t count, COdbPersist* parent)
    : COdbNode(count, true, parent, reinterpret_cast<uint8_t*>(fClasses))
{
}

namespace {
uint32_t IndexRecordBytes(const COdbFileFormat* format)
{
    switch (format != nullptr ? format->Version() : kOdbFormat1024) {
    case kOdbFormat512: return 12;
    case kOdbFormat768: return 8;
    case kOdbFormat769: return 12;
    default: return 16;
    }
}
}  // namespace

uint32_t COdbClass::GetFileLength(const COdbFileFormat* format) const
{
    const uint32_t fixed = Is512(format) ? 20 : 19;
    const uint32_t n = format != nullptr ? static_cast<uint32_t>(format->IndexRecordCount()) : 6;
    return 8 + 16 * (fixed + n * IndexRecordBytes(format));
}

void COdbClass::ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count)
{
    const bool f512 = Is512(format);
    const uint32_t version = format != nullptr ? format->Version() : kOdbFormat1024;
    const int limit = format != nullptr ? format->IndexRecordCount() : 6;
    for (int i = 0; i < count; ++i) {
        ClassEntry& e = fClasses[i];
        e = ClassEntry{};
        e.temporary = stream.ReadByte() != 0 ? 1 : 0;
        e.subclassCount = stream.ReadByte();
        e.indexCount = stream.ReadByte();
        if (f512)
            (void)stream.ReadByte();
        e.classID = stream.ReadLong();
        e.objectCount = stream.ReadLong();
        e.subclassRootMark = stream.ReadULong();
        e.reserved = stream.ReadULong();
        if (f512)
            e.reserved = 0;
        if (e.indexCount > limit || e.classID < kOdbMinClassID || e.classID > kOdbMaxClassID)
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
        const int stored = f512 ? limit : e.indexCount;
        for (int k = 0; k < stored; ++k) {
            IndexRecord r{};
            r.indexClassID = stream.ReadLong();
            r.rootMark = stream.ReadULong();
            if (f512)
                (void)stream.ReadULong();
            r.ownerClassID = version >= kOdbFormat769 ? stream.ReadLong() : e.classID;
            r.keyTag = version >= kOdbFormat1024 ? stream.ReadULong() : kOdbTagNull;
            r.shareCount = -1;
            r.rebuild = 0;
            if (k < e.indexCount)
                e.indexes[k] = r;
        }
    }
}

void COdbClass::WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format)
{
    const bool f512 = Is512(format);
    const uint32_t version = format != nullptr ? format->Version() : kOdbFormat1024;
    const int limit = format != nullptr ? format->IndexRecordCount() : 6;
    for (int i = 0; i < fCount; ++i) {
        const ClassEntry& e = fClasses[i];
        if (e.indexCount > limit)
            OdbFail(kOdbNeedsNewerFormat);
        stream.WriteBoolean(e.temporary != 0);
        stream.WriteByte(e.subclassCount);
        stream.WriteByte(e.indexCount);
        if (f512)
            stream.WriteByte(0);
        stream.WriteLong(e.classID);
        stream.WriteLong(e.objectCount);
        stream.WriteULong(e.subclassRootMark);
        stream.WriteULong(e.reserved);
        const int stored = f512 ? limit : e.indexCount;
        for (int k = 0; k < stored; ++k) {
            const IndexRecord r = k < e.indexCount ? e.indexes[k] : IndexRecord{};
            stream.WriteLong(r.indexClassID);
            stream.WriteULong(r.rootMark);
            if (f512)
                stream.WriteULong(0);
            if (version >= kOdbFormat769)
                stream.WriteLong(r.ownerClassID);
            if (version >= kOdbFormat1024)
                stream.WriteULong(r.keyTag);
        }
    }
}
