// The consistency walk.
#include "odb/odb_check.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

[[noreturn]] void Damaged() { OdbFail(kOdbDamaged, kOdbMsgDamaged); }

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

    void Node(COdbNode* node, COdbNode* parent, int index, int depth)
    {
        if (depth > kOdbMaxTreeDepth || node->fMark == 0 || !seen.insert(node->fMark).second)
            Damaged();
        const uint32_t size = OdbRound8(node->GetFileLength(format));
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
                child->Hold();
                Node(child, node, i, depth + 1);
                COdbPersist::Unhold();
            }
            return;
        }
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
            if (r.length == 0 || (r.length & 7u) != 0 || r.position < kOdbHeaderBytes || end >= length)
                Damaged();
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
        const int limit = format != nullptr ? format->IndexRecordCount() : 6;
        for (int i = 0; i < leaf->fCount; ++i) {
            const COdbClass::ClassEntry& e = leaf->EntryAt(i);
            if (e.classID < kOdbMinClassID || e.classID > kOdbMaxClassID || OdbFindMetaClass(e.classID) == nullptr ||
                e.indexCount > limit)
                Damaged();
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
            if (stream != nullptr && stream->IsOpen() && format == nullptr)
                Damaged();
            if (database.fNextID == 0)
                Damaged();
            Walk walk{database, length, format, {}, {}, {}};
            walk.Tree(database.GetFreeList(), kOdbFreeListClass, true);
            walk.Tree(database.GetClassRoot(false), kOdbClassClass, false);
            for (const OdbCheckTree& t : extra)
                walk.Tree(t.root, t.leafClass, false);
            std::sort(walk.ranges.begin(), walk.ranges.end());
            for (size_t i = 1; i < walk.ranges.size(); ++i)
                if (walk.ranges[i].first < walk.ranges[i - 1].second)
                    Damaged();
            if (report != nullptr)
                *report = walk.report;
        });
    });
}
