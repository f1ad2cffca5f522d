// Free space: first-fit allocation, merging frees, deferred frees.
#include "odb/odb_freespace.h"

#include <cerrno>
#include <cstring>

// True while a free-space tree operation runs. OdbFindFreeSpace then answers 0 and
// OdbFreeFileSpace defers its range, so the tree is never searched or changed from within its own
// change.
bool gOdbFreeListBusy = false;

namespace {

// Sets the free-space flag and the leaf class for a tree operation; both go back on
// every exit, failures included.
class FreeListScope {
public:
    // The earlier value is saved before the flag is set, so the end of a nested scope leaves the
    // flag true for the outer one.
    FreeListScope() : fWas(gOdbFreeListBusy), fSettings(kOdbFreeListClass) { gOdbFreeListBusy = true; }
    ~FreeListScope() { gOdbFreeListBusy = fWas; }
    FreeListScope(const FreeListScope&) = delete;
    FreeListScope& operator=(const FreeListScope&) = delete;

private:
    bool fWas;
    OdbTreeSettingsScope fSettings;
};

COdbDatabaseBase& Database() { return OdbCurrentDatabase(); }

// Summed in 64 bits: a range of 8 bytes at 4294967288 ends at 4294967296, which would wrap to 0 in
// 32 bits and pass every comparison below.
uint64_t End(const COdbFreeList::Range& r) { return static_cast<uint64_t>(r.position) + r.length; }

}  // namespace

COdbPersist* OdbNewFreeListNode() { return new COdbFreeList(0, nullptr); }

COdbFreeList::COdbFreeList(uint8_t count, COdbPersist* parent)
    : COdbNode(count, true, parent, reinterpret_cast<uint8_t*>(fRanges))
{
}

bool COdbFreeList::GetEntryValue(int index, uint32_t tag, uint32_t type, void* out)
{
    if (tag != kOdbTagMark)
        return false;
    // The value goes through a signed 32-bit integer, so a position of 2147483648 or more is
    // converted as a negative number.
    const int32_t position = static_cast<int32_t>(fRanges[index].position);
    OdbConvertValue(&position, kOdbTypeLong, out, type);
    return true;
}

void COdbFreeList::AllocateInFile()
{
    // A leaf takes its own space from the end of the file; searching for free space would alter
    // the very tree that is gaining the leaf.
    const uint32_t place = OdbAllocateAtEnd(GetFileLength(nullptr));
    SetDirtyState(kOdbEventAdded);
    fMark = place;
}

void COdbFreeList::ReadEntries(COdbBufferedStream& stream, const COdbFileFormat*, int count)
{
    for (int i = 0; i < count; ++i) {
        Range& r = fRanges[i];
        r.position = stream.ReadULong();
        r.length = stream.ReadULong();
        // Each range must have a non-zero length that is a multiple of 8, start past the header
        // and end within 32 bits. Ranges must also ascend with a gap between them, because
        // touching ones are merged when freed: after a range of 16 at 4096, a start of 4112 is
        // damage and 4120 is accepted.
        if (r.length == 0 || (r.length & 7u) != 0 || r.position < kOdbHeaderBytes || End(r) > UINT32_MAX ||
            (i > 0 && End(fRanges[i - 1]) >= r.position))
            OdbFail(kOdbDamaged, kOdbMsgDamaged);
    }
}

void COdbFreeList::WriteEntries(COdbBufferedStream& stream, const COdbFileFormat*)
{
    for (int i = 0; i < fCount; ++i) {
        stream.WriteULong(fRanges[i].position);
        stream.WriteULong(fRanges[i].length);
    }
}

// Placing a freed range {p, n}: answers 4 (before every range here), 1 (after every
// range here) or, having merged or inserted it itself, 2. A range that overlaps a free
// range is a double free: the file or the caller is wrong, and the tree refuses it.
COdbNode* COdbFreeList::Search(COdbSelect* key, int& index, int& code)
{
    auto* mark = dynamic_cast<COdbMarkSelect*>(key);
    if (mark == nullptr)
        return COdbNode::Search(key, index, code);
    COdbDatabaseBase& db = Database();
    const uint32_t p = mark->Position();
    const uint32_t n = mark->fLength;
    const uint64_t end = static_cast<uint64_t>(p) + n;
    index = 0;
    if (fCount == 0) {
        code = kOdbBelow;
        return this;
    }
    // The comparison is strict so that a touching range goes on to be merged. With a first range
    // at 8192, freeing 16 bytes at 8168 ends at 8184 and is reported as before it, while 16 bytes
    // at 8176 end at 8192 and continue.
    if (end < fRanges[0].position) {
        code = kOdbAbove;
        return this;
    }
    if (End(fRanges[fCount - 1]) < p) {
        index = fCount;
        code = kOdbBelow;
        return this;
    }
    // From here on each normal return tells OdbFreeFileSpace that the range is dealt with, be it
    // merged, inserted, cut off the file or deferred.
    code = kOdbEqual;
    // j: the last range starting below p (-1 for none).
    int low = 0;
    int high = fCount - 1;
    int j = -1;
    // With starts 1000, 2000, 3000 and p 2500, the first middle is 1 and sets j to 1; the second
    // is 2, fails the test and ends the loop. So j is 1 and k is 2.
    while (low <= high) {
        const int middle = low + (high - low + 1) / 2;
        if (fRanges[middle].position < p) {
            j = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    const int k = j + 1;
    // The range before may not reach past p and the one after may not start before end. A range
    // starting exactly at p lands in k and is caught by the second test.
    if ((j >= 0 && End(fRanges[j]) > p) || (k < fCount && fRanges[k].position < end))
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    const bool touchesNext = k < fCount && fRanges[k].position == end;
    const bool touchesPrevious = j >= 0 && End(fRanges[j]) == p;
    const uint64_t fileEnd = db.GetLength();

    if (!touchesNext && !touchesPrevious) {
        if (end >= fileEnd) {
            // A busy leaf gets no new entry; the free waits until later.
            db.SetLength(p);
        } else if (fBusy) {
            OdbDeferFree(&db, p, n);
        } else {
            const Range r{p, n};
            index = k;
            InsertEntry(k, &r);
        }
        return this;
    }
    // A touching range may be the last of the previous leaf or the first of the next.
    COdbFreeList* previousLeaf = this;
    COdbFreeList* nextLeaf = this;
    int pj = j;
    int nk = k;
    bool previous = touchesPrevious;
    bool next = touchesNext;
    MarkBusy();  // kept while neighbours load
    // With no range here starting below p, the neighbour before p can only be the last entry of
    // the previous leaf. The overlap test is repeated there, since the one above saw this leaf
    // alone.
    if (j < 0) {
        if (auto* pl = static_cast<COdbFreeList*>(PreviousLeaf()); pl != nullptr && pl->fCount > 0) {
            const Range& last = pl->fRanges[pl->fCount - 1];
            if (End(last) > p)
                OdbFail(kOdbDamaged, kOdbMsgDamaged);
            if (End(last) == p) {
                previousLeaf = pl;
                pj = pl->fCount - 1;
                previous = true;
            }
        }
    }
    if (k >= fCount) {
        if (auto* nl = static_cast<COdbFreeList*>(NextLeaf()); nl != nullptr && nl->fCount > 0) {
            const Range& first = nl->fRanges[0];
            if (first.position < end)
                OdbFail(kOdbDamaged, kOdbMsgDamaged);
            if (first.position == end) {
                nextLeaf = nl;
                nk = 0;
                next = true;
            }
        }
    }
    UnmarkBusy();
    // With this method's own mark gone, a busy leaf is in use by someone else. Nothing has been
    // changed yet, so the whole free can still be deferred.
    if (fBusy || previousLeaf->fBusy || nextLeaf->fBusy) {
        OdbDeferFree(&db, p, n);
        return this;
    }
    // The leaves involved stay busy, so no rebalance merges them away meanwhile.
    int busy = 0;
    // The three pointers often name the same leaf. Marking it on the first visit makes the later
    // visits skip it, so busy counts distinct leaves and the release loops below undo exactly that
    // many.
    for (COdbFreeList* leaf : {this, previousLeaf, nextLeaf}) {
        if (!leaf->fBusy) {
            leaf->Hold();
            leaf->MarkBusy();
            ++busy;
        }
    }
    COdbFreeList* keepLeaf = nullptr;
    uint32_t keepPosition = 0;
    // The freed range closes the gap: 16 bytes at 4096, 8 freed at 4112 and 32 at 4120 become one
    // range of 56 at 4096, and the later entry is removed.
    if (previous && next) {
        Range& a = previousLeaf->fRanges[pj];
        a.length += n + nextLeaf->fRanges[nk].length;
        keepLeaf = previousLeaf;
        keepPosition = a.position;
        nextLeaf->RemoveEntry(nk);
    } else if (previous) {
        previousLeaf->fRanges[pj].length += n;
        keepLeaf = previousLeaf;
        keepPosition = previousLeaf->fRanges[pj].position;
    } else {
        // The start moves back to p: freeing 8 bytes at 4112 before a range of 32 at 4120 gives 40
        // at 4112. Order holds because no earlier range reaches p.
        nextLeaf->fRanges[nk].position = p;
        nextLeaf->fRanges[nk].length += n;
        keepLeaf = nextLeaf;
        keepPosition = p;
    }
    // This extra hold keeps the merged leaf in memory once the busy marks go; the first Unhold at
    // the end balances it.
    keepLeaf->Hold();
    for (int i = 0; i < busy; ++i)
        UnmarkBusy();
    // Entries may have shifted when a neighbour merged into the kept leaf.
    int keep = 0;
    // Positions are unique, so the merged range is found again by its start and not by its old
    // index. If it is not in this leaf, the steps below are skipped.
    while (keep < keepLeaf->fCount && keepLeaf->fRanges[keep].position != keepPosition)
        ++keep;
    index = keep;
    if (keep < keepLeaf->fCount) {
        // A free range at the end of the file is not kept: in a file of 8192 bytes, a merged range
        // of 4096 at 4096 cuts the file to 4096 and its entry goes.
        if (End(keepLeaf->fRanges[keep]) >= fileEnd) {
            db.SetLength(keepPosition);
            keepLeaf->RemoveEntry(keep);
        } else {
            keepLeaf->SetDirtyState(kOdbEventChanged);
        }
    }
    Unhold();
    for (int i = 0; i < busy; ++i)
        Unhold();
    return this;
}

// ---- Allocation -----------------------------------------------------------------------

uint32_t OdbAllocateAtEnd(int64_t length)
{
    COdbDatabaseBase& db = Database();
    const uint64_t end = db.GetLength();
    const uint64_t grown = end + OdbRound8(static_cast<uint32_t>(length));
    if (length <= 0)
        return 0;
    // 0xFFFFFFF8 is the largest multiple of 8 that fits in 32 bits. The sum is 64-bit, so an
    // overgrown file is noticed before the length is set.
    if (grown > 0xFFFFFFF8u)
        OdbFail(EFBIG, kOdbMsgSetLength);
    db.SetLength(static_cast<uint32_t>(grown));
    // The new space begins where the file used to end: a request for 20 bytes in a file of 4096
    // takes 24, and the answer is 4096.
    return static_cast<uint32_t>(end);
}

uint32_t OdbAllocateFileSpace(int64_t length)
{
    if (length <= 0)
        return 0;
    if (length > 0x7FFFFFF0)
        OdbFail(EFBIG, kOdbMsgSetLength);
    // 0 means that no range fits, or that the tree is in use, and the file grows instead.
    const uint32_t place = OdbFindFreeSpace(length, 0);
    return place != 0 ? place : OdbAllocateAtEnd(length);
}

uint32_t OdbFindFreeSpace(int64_t length, uint32_t limit)
{
    if (length < 1 || length > 0x7FFFFFF0 || gOdbFreeListBusy)
        return 0;
    COdbDatabaseBase& db = Database();
    const uint32_t n = OdbRound8(static_cast<uint32_t>(length));
    FreeListScope scope;
    COdbNode* root = db.GetFreeList();
    if (root == nullptr)
        return 0;
    COdbNode* leaf = OdbHolding(root, [&] { return root->FirstLeaf(); });
    // Leaves are walked in file order and the first range that is long enough wins. Each leaf is
    // held while it is scanned and until its successor is known, and every way out gives that hold
    // back.
    while (leaf != nullptr) {
        leaf->Hold();
        auto* free = static_cast<COdbFreeList*>(leaf);
        for (int i = 0; i < leaf->fCount; ++i) {
            COdbFreeList::Range& r = free->RangeAt(i);
            // A range starting exactly at the limit may still be used. Starts ascend, so the first
            // one past the limit ends this leaf, and the test after the loop then ends the whole
            // search.
            if (limit != 0 && r.position > limit)
                break;
            if (r.length < n)
                continue;
            const uint32_t place = r.position;
            // An exact fit removes the entry, which a busy leaf does not allow, so the search
            // moves on. A longer range only shrinks in place, and that is done even in a busy
            // leaf.
            if (r.length == n) {
                if (leaf->fBusy)
                    continue;
                leaf->RemoveEntry(i);
            } else {
                // Space is taken from the front: 24 bytes out of 64 at 4096 answer 4096 and leave
                // 40 at 4120. The order of the entries does not change.
                r.position += n;
                r.length -= n;
                leaf->SetDirtyState(kOdbEventChanged);
            }
            COdbPersist::Unhold();
            return place;
        }
        if (limit != 0 && leaf->fCount > 0 && free->RangeAt(leaf->fCount - 1).position > limit) {
            COdbPersist::Unhold();
            return 0;
        }
        COdbNode* next = leaf->NextLeaf();
        COdbPersist::Unhold();
        leaf = next;
    }
    return 0;
}

void OdbFreeFileSpace(uint32_t position, int64_t length)
{
    if (length <= 0 || position == 0)
        return;
    COdbDatabaseBase& db = Database();
    if (gOdbFreeListBusy) {
        OdbDeferFree(&db, position, length);
        return;
    }
    // The length is rounded as it was when allocated, so freeing 20 bytes gives back the full 24.
    const uint32_t n = OdbRound8(static_cast<uint32_t>(length));
    const uint64_t end = static_cast<uint64_t>(position) + n;
    if (position < kOdbHeaderBytes || end > db.GetLength())
        OdbFail(kOdbDamaged, kOdbMsgDamaged);
    FreeListScope scope;
    COdbNode* root = db.GetFreeList();
    if (root != nullptr) {
        COdbMarkSelect key(position, n);
        int index = 0;
        int code = 0;
        COdbNode* leaf = OdbHolding(root, [&] { return root->Search(&key, index, code); });
        // Search has already finished the work; inserting here would list the range twice.
        if (code == kOdbEqual)
            return;
        // With no free range after it, a range that reaches the end of the file is cut off instead
        // of listed. kOdbAbove is left out because a listed range still follows.
        if (code != kOdbAbove && end >= db.GetLength()) {
            db.SetLength(position);
            return;
        }
        if (leaf->fBusy) {
            OdbDeferFree(&db, position, n);
            return;
        }
        const COdbFreeList::Range r{position, n};
        const int at = code == kOdbAbove ? 0 : code == kOdbBelow ? leaf->fCount : index;
        OdbHolding(leaf, [&] { leaf->InsertEntry(at, &r); });
        return;
    }
    // Without a tree, a range at the end just shortens the file, and no tree is made for it.
    if (end >= db.GetLength()) {
        db.SetLength(position);
        return;
    }
    // The first range to be listed starts the tree: a single leaf that is also its root.
    auto* node = new COdbFreeList(0, nullptr);
    node->fID = kOdbFreeListClass;
    node->fRoot = true;
    OdbGuard(
        [&] {
            // The leaf's own space is added behind the freed range, which the check above showed
            // to end before the end of the file. The database is given the leaf last, once it is
            // filled, and a failure on the way releases it.
            node->AllocateInFile();
            const COdbFreeList::Range r{position, n};
            std::memcpy(node->Entry(0), &r, sizeof r);
            node->fCount = 1;
            node->SetDirtyState(kOdbEventChanged);
            db.SetFreeList(node);
        },
        [&] { node->Release(); });
}

// ---- Deferred frees -------------------------------------------------------------------

COdbDeferredFree::COdbDeferredFree(COdbDatabaseBase* database, uint32_t position, uint32_t length)
    : fLength(length), fPosition(position), fDatabase(database)
{
    // The constructor and destructor keep the count of waiting frees right whether the action runs
    // or is dropped. The database must outlive the action, since both use it.
    fDatabase->CountDeferredFree(1);
}

COdbDeferredFree::~COdbDeferredFree() { fDatabase->CountDeferredFree(-1); }

void COdbDeferredFree::Run(int) { fDatabase->FreeRange(fPosition, fLength); }

void OdbDeferFree(COdbDatabaseBase* database, uint32_t position, int64_t length)
{
    if (length <= 0 || position == 0)
        return;
    // The range is in neither the tree nor use until the action runs, so no allocation can take it
    // meanwhile.
    OdbGetEnvironment().AddDeferredAction(
        std::make_unique<COdbDeferredFree>(database, position, static_cast<uint32_t>(length)));
}
