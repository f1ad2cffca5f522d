// The consistency walk.
#include "odb/odb_check.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "odb/odb_blob.h"

namespace {

// Checks a database by walking the free-space tree, the class tree, the caller's extra trees and
// then the trees the class entries name, stopping at the first inconsistency. One Walk object
// carries the state through all of them: the node marks already seen, the byte ranges claimed so
// far and the running totals. Each tree is first checked for structure by Tree and Node, and only
// then are its entries compared with the objects they name. The claimed ranges are judged last,
// since overlaps and gaps show only once each tree has added its own.
[[noreturn]] void Damaged() { OdbFail(kOdbDamaged, kOdbMsgDamaged); }

// The seen marks, the ranges and the totals last for the whole check, so a node reached from two
// different trees is found as well as a loop inside one. Tree sets leafDepth and freeTree afresh
// for each tree.
struct Walk {
    COdbDatabase& db;
    uint32_t length;
    const COdbFileFormat* format;
    std::set<uint32_t> seen;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // [from, to)
    OdbCheckReport report;
    int leafDepth = -1;
    // Free-space walk state.
    bool freeTree = false;
    uint64_t lastFreeEnd = 0;
    bool anyFree = false;
    // The class tree is a catalogue: every range of the file is named by some tree.
    bool catalogue = false;

    // Recursive and depth first, with the root at depth 1. The parent and index arguments say
    // where the node was reached from, so its own back links can be compared with them; a root
    // comes with a null parent and skips that test.
    void Node(COdbNode* node, COdbNode* parent, int index, int depth)
    {
        // A failed insert means the mark was met before. Together with the depth limit this ends
        // the recursion on a tree that loops. A node with mark 0 has no place in the file and is
        // damage too.
        if (depth > kOdbMaxTreeDepth || node->fMark == 0 || !seen.insert(node->fMark).second)
            Damaged();
        const uint32_t size = OdbRound8(node->GetFileLength(format));
        // The sum is taken in 64 bits: a mark of 0xFFFFFFF8 with a size of 16 would wrap to 8 in
        // 32 bits and pass the length test.
        if (node->fMark < kOdbHeaderBytes || static_cast<uint64_t>(node->fMark) + size > length)
            Damaged();
        ranges.emplace_back(node->fMark, node->fMark + size);
        report.nodeBytes += size;
        if (node->fCount > node->GetCapacity())
            Damaged();
        if (parent != nullptr && (node->fParent != parent || node->fID != static_cast<uint32_t>(index)))
            Damaged();
        if (!node->fLeaf) {
            auto* inode = static_cast<COdbInode*>(node);
            if (node->fCount == 0)
                Damaged();
            for (int i = 0; i < node->fCount; ++i) {
                COdbNode* child = inode->GetChild(i);
                if (child->fMark != inode->SlotAt(i).mark)
                    Damaged();
                // Keeps the child in place while its own subtree is loaded. Unhold names no
                // object, so the two calls must stay strictly paired around the recursion.
                child->Hold();
                Node(child, node, i, depth + 1);
                COdbPersist::Unhold();
            }
            return;
        }
        // The first leaf reached sets the depth that the other leaves of this tree must share.
        if (leafDepth < 0)
            leafDepth = depth;
        else if (leafDepth != depth)
            Damaged();
        if (freeTree)
            FreeEntries(static_cast<COdbFreeList*>(node));
        if (auto* classes = dynamic_cast<COdbClass*>(node))
            ClassEntries(classes);
    }

    void FreeEntries(COdbFreeList* leaf)
    {
        for (int i = 0; i < leaf->fCount; ++i) {
            const COdbFreeList::Range& r = leaf->RangeAt(i);
            const uint64_t end = static_cast<uint64_t>(r.position) + r.length;
            // A free range must stop short of the end of the file, so one that ends exactly at
            // length is damage as well.
            if (r.length == 0 || (r.length & 7u) != 0 || r.position < kOdbHeaderBytes || end >= length)
                Damaged();
            // The last end is kept from leaf to leaf, so order holds across the whole tree. After
            // a range at 4096 of length 16, which ends at 4112, a next range at 4112 touches it
            // and fails, while 4120 passes.
            if (anyFree && r.position <= lastFreeEnd)
                Damaged();  // unordered, touching or overlapping
            anyFree = true;
            lastFreeEnd = end;
            ranges.emplace_back(r.position, static_cast<uint32_t>(end));
            report.freeBytes += r.length;
        }
    }

    void ClassEntries(COdbClass* leaf)
    {
        // Without a write format the limit is the six records an entry has room for.
        const int limit = format != nullptr ? format->IndexRecordCount() : 6;
        for (int i = 0; i < leaf->fCount; ++i) {
            const COdbClass::ClassEntry& e = leaf->EntryAt(i);
            if (e.classID < kOdbMinClassID || e.classID > kOdbMaxClassID || OdbFindMetaClass(e.classID) == nullptr ||
                e.indexCount > limit)
                Damaged();
        }
    }

    // A byte range of the file held by an object or a block.
    void Range(uint32_t mark, uint32_t length)
    {
        // Space is claimed in units of 8, so a 13-byte block takes 16 bytes here. The parameter
        // hides the member of the same name, which is why the next test needs this->length.
        const uint64_t end = static_cast<uint64_t>(mark) + OdbRound8(length);
        if (mark < kOdbHeaderBytes || end > this->length)
            Damaged();
        ranges.emplace_back(mark, static_cast<uint32_t>(end));
        report.objectBytes += end - mark;
    }

    // The objects of a primary tree: IDs ascending, each object's record and blocks.
    void PrimaryEntries(COdbNode* root, int32_t classID, int32_t expected)
    {
        // The callback is a plain function pointer and can capture nothing, so its state travels
        // through the user argument.
        struct State {
            Walk* walk;
            uint32_t lastID;
            int32_t count;
        } state{this, 0, 0};
        OdbTreeSettingsScope settings(kOdbIDIndexClass);
        gOdbObjectClass = classID;
        (void)OdbForEachEntry(
            root,
            [](COdbNode* leaf, int i, void*, void* user) -> void* {
                auto& st = *static_cast<State*>(user);
                const COdbIDIndex::Slot& slot = static_cast<COdbIDIndex*>(leaf)->SlotAt(i);
                // lastID starts at 0, so one test refuses an ID of 0, a repeated ID and a
                // descending one.
                if (slot.id <= st.lastID)
                    Damaged();
                st.lastID = slot.id;
                ++st.count;
                COdbPersist* object = leaf->GetEntryObject(i);
                // The class must be exactly the one whose tree is walked; an object of a subclass
                // belongs in that subclass's own primary tree.
                if (object == nullptr || object->fMark != slot.mark || object->GetClassID() != gOdbObjectClass)
                    Damaged();
                OdbHolding(object, [&] {
                    st.walk->Range(object->fMark, object->GetFileLength(st.walk->format));
                    // Blocks are numbered from 0 and the first null ends the list. A block with no
                    // mark or no length claims no file space.
                    for (int b = 0; COdbBlob* block = object->GetBlock(b); ++b)
                        if (block->Mark() != 0 && block->Length() != 0)
                            st.walk->Range(block->Mark(), block->Length());
                });
                ++st.walk->report.objects;
                return nullptr;
            },
            &state);
        if (state.count != expected)
            Damaged();
    }

    // The entries of a secondary tree: each names an object of the owner class (or a
    // subclass) whose key equals the entry's, in (key, ID) order.
    void SecondaryEntries(COdbNode* root, const COdbClass::IndexRecord& r, int32_t owner)
    {
        struct State {
            int32_t indexClass;
            std::unique_ptr<COdbSelect> previous;
        } state{r.indexClassID, nullptr};
        OdbTreeSettingsScope settings(r.indexClassID);
        gOdbObjectClass = owner;
        gOdbKeyTag = r.keyTag;
        (void)OdbForEachEntry(
            root,
            [](COdbNode* leaf, int i, void*, void* user) -> void* {
                auto& st = *static_cast<State*>(user);
                COdbPersist* object = leaf->GetEntryObject(i);
                if (object == nullptr)
                    Damaged();  // an entry that outlived its object
                // The key is built afresh from the object and matched against the stored entry, so
                // an entry left behind by a changed object is found.
                std::unique_ptr<COdbSelect> key(OdbHolding(object, [&] { return OdbMakeIndexKey(st.indexClass, object); }));
                if (!key || key->Match(leaf, i, nullptr) != kOdbEqual)
                    Damaged();  // the entry's key is not the object's
                // The entry must lie strictly above the key before it. Equal keys are told apart
                // by ID, so the same object entered twice compares equal and fails.
                if (st.previous && st.previous->Match(leaf, i, nullptr) != kOdbAbove)
                    Damaged();  // out of order
                st.previous = std::move(key);
                return nullptr;
            },
            &state);
    }

    // Every class entry: its subclass list, the trees of the records it owns and the
    // objects they hold.
    void Classes()
    {
        // With no class tree catalogue stays false, and OdbCheck then leaves out its search for
        // gaps.
        COdbNode* root = db.GetClassRoot(false);
        if (root == nullptr)
            return;
        std::vector<int32_t> classes;
        {
            OdbTreeSettingsScope settings(kOdbClassClass);
            COdbNode* first = OdbHolding(root, [&] { return root->FirstLeaf(); });
            if (dynamic_cast<COdbClass*>(first) == nullptr)
                return;  // a tree standing in the class tree's place (tests)
            catalogue = true;
            classes = OdbClassIDsOfTree(root);
        }
        for (int32_t classID : classes) {
            // The ID came from walking the leaves, whereas this lookup searches by key, so a class
            // the walk saw but the search misses shows that the tree is out of order.
            const OdbClassRef ref = OdbFindClassEntry(classID, false);
            if (!ref)
                Damaged();  // unordered class tree
            OdbHolding(ref.node, [&] {
                // Walks the subclass lists below it: loops and strangers are damage.
                (void)OdbForEachClass(
                    classID, nullptr, true, true, [](COdbClass*, int, void*, void*) -> void* { return nullptr; }, nullptr);
                if (COdbNode* list = OdbGetSubclassRoot(ref))
                    Tree(list, kOdbSubclassClass, false);
                const int count = ref.Entry().indexCount;
                for (int k = 0; k < count; ++k) {
                    const COdbClass::IndexRecord r = ref.Entry().indexes[k];
                    // An owner of 0 counts as the class itself.
                    if (r.ownerClassID != classID && r.ownerClassID != 0)
                        continue;  // the owner's tree is walked with the owner
                    COdbNode* tree = OdbGetIndexRoot(ref, k, false);
                    if (tree == nullptr) {
                        // A primary index may lack a tree only while the class counts no objects.
                        // A secondary record without a tree is passed over.
                        if (k == 0 && r.indexClassID == kOdbIDIndexClass && ref.Entry().objectCount != 0)
                            Damaged();
                        continue;
                    }
                    OdbHolding(tree, [&] {
                        Tree(tree, r.indexClassID, false);
                        if (r.indexClassID == kOdbIDIndexClass)
                            PrimaryEntries(tree, classID, ref.Entry().objectCount);
                        else
                            SecondaryEntries(tree, r, classID);
                    });
                }
            });
        }
    }

    void Tree(COdbNode* root, int32_t leafClass, bool isFree)
    {
        if (root == nullptr)
            return;
        OdbTreeSettingsScope settings(leafClass);
        freeTree = isFree;
        leafDepth = -1;
        root->Hold();
        Node(root, nullptr, 0, 1);
        COdbPersist::Unhold();
        report.depth = leafDepth;
        freeTree = false;
    }
};

}  // namespace

int16_t OdbCheck(COdbDatabase& database, const std::vector<OdbCheckTree>& extra, OdbCheckReport* report)
{
    return OdbRun([&] {
        database.Guarded(false, [&] {
            COdbFileStream* stream = database.GetStream(false);
            const uint32_t length = database.GetLength();
            const COdbFileFormat* format = stream != nullptr ? stream->GetWriteFormat() : nullptr;
            // A missing format is accepted when there is no open stream, as for a database without
            // a file.
            if (stream != nullptr && stream->IsOpen() && format == nullptr)
                Damaged();
            if (database.fNextID == 0)
                Damaged();
            Walk walk{database, length, format, {}, {}, {}};
            walk.Tree(database.GetFreeList(), kOdbFreeListClass, true);
            walk.Tree(database.GetClassRoot(false), kOdbClassClass, false);
            for (const OdbCheckTree& t : extra)
                walk.Tree(t.root, t.leafClass, false);
            walk.Classes();
            // With the ranges sorted by start, an overlap always shows between neighbours:
            // [96,128) followed by [120,136) fails because 120 is below 128.
            std::sort(walk.ranges.begin(), walk.ranges.end());
            for (size_t i = 1; i < walk.ranges.size(); ++i)
                if (walk.ranges[i].first < walk.ranges[i - 1].second)
                    Damaged();
            // Every byte after the header lies in exactly one record, block or free range
            // (frees still queued are not in the tree yet).
            if (walk.catalogue && database.fDeferredFrees == 0) {
                uint32_t at = kOdbHeaderBytes;
                for (const auto& r : walk.ranges) {
                    if (r.first != at)
                        Damaged();
                    at = r.second;
                }
                // A database of length 0 has no ranges, so at is still the header size; the
                // maximum lets it pass.
                if (at != std::max(length, kOdbHeaderBytes))
                    Damaged();
            }
            // Written only after the last test has passed, so a failed check leaves the caller's
            // report as it was.
            if (report != nullptr)
                *report = walk.report;
        });
    });
}
