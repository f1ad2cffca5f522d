// Cursors and the class iterator.
//
// A cursor holds one reference to its leaf and is linked into the leaf's cursor list
// (fCursors, then fNext and fPrevious). The tree tells cursors about its changes through
// the hooks installed here: MoveEntries carries cursors with the entries, RemoveEntry
// makes those on the removed entry step off it first.
#include "odb/odb_cursor.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

// Keeps a position in an index tree usable while the tree changes, and steps from it to the
// entries a predicate matches. A position is a leaf, an index and a state that tells an entry from
// the two edges of the walk; work on the tree runs inside Operation, which makes the cursor's
// database and tree settings current. Reset finds the start by key search or at a tree end, Settle
// takes the first match from there and Step goes on. The class iterator adds a list of classes,
// fStops, and moves to the next class's tree when one runs out. Before entries move or go, the
// tree must call the hooks, or cursors would point at the wrong entries.
uint32_t gCursorSerial = 0;

// Holds the living cursors, so that those of one database can be detached together. A
// function-local static is built on first use, so it is ready even for a cursor made during static
// initialisation elsewhere.
std::vector<COdbCursor*>& AllCursors()
{
    static std::vector<COdbCursor*> cursors;
    return cursors;
}

// The entry being removed while cursors step off it: it no longer counts as a match.
COdbNode* gRemovingLeaf = nullptr;
int gRemovingIndex = -1;

COdbCursor* FirstCursor(COdbNode* node) { return static_cast<COdbCursor*>(node->fCursors); }

}  // namespace

// Access to the links for the hooks.
class COdbCursorRegistry {
public:
    // Returns a copy, because the hooks relink cursors as they go: following fNext directly would
    // lead from the source leaf's list into the destination's once a cursor had moved.
    static std::vector<COdbCursor*> On(COdbNode* node)
    {
        std::vector<COdbCursor*> list;
        for (COdbCursor* c = FirstCursor(node); c != nullptr; c = c->fNext)
            list.push_back(c);
        return list;
    }
    static void Moved(COdbNode* source, int first, int count, COdbNode* destination, int target)
    {
        for (COdbCursor* c : On(source))
            c->EntriesMoved(source, first, count, destination, target);
    }
    static void Removing(COdbNode* node, int index)
    {
        // The outer values are saved so that a removal inside a removal puts them back. The
        // restore is written twice, once for the failure path of OdbGuard and once for the normal
        // one.
        COdbNode* savedLeaf = gRemovingLeaf;
        const int savedIndex = gRemovingIndex;
        gRemovingLeaf = node;
        gRemovingIndex = index;
        OdbGuard(
            [&] {
                for (COdbCursor* c : On(node)) {
                    if (c->GetLeaf() == node && c->GetIndex() == index)
                        (void)c->StepOff();
                }
            },
            [&] {
                gRemovingLeaf = savedLeaf;
                gRemovingIndex = savedIndex;
            });
        gRemovingLeaf = savedLeaf;
        gRemovingIndex = savedIndex;
    }
};

void OdbCursorsMoved(COdbNode* source, int first, int count, COdbNode* destination, int target)
{
    COdbCursorRegistry::Moved(source, first, count, destination, target);
}

void OdbCursorsRemoving(COdbNode* node, int index) { COdbCursorRegistry::Removing(node, index); }

// ---- Cursor ---------------------------------------------------------------------------

COdbCursor::COdbCursor(COdbDatabase* database, COdbNode* start, COdbSelect* predicate, bool forward, bool startNow)
    : fForward(forward),
      fSerial(++gCursorSerial),
      fPredicate(predicate),
      fDatabase(database != nullptr ? database : dynamic_cast<COdbDatabase*>(gCurrentDatabase)),
      fLeafClass(gOdbLeafClass),
      fObjectClass(gOdbObjectClass),
      fKeyTag(gOdbKeyTag)
{
    AllCursors().push_back(this);
    if (start != nullptr) {
        fRoot = start;
        fRoot->AddReference();
        // A leaf names its own class, which overrides the current setting copied above. This must
        // come before Operation, which installs fLeafClass as the tree setting.
        if (start->fLeaf)
            fLeafClass = start->GetClassID();
        Operation([&] { SetPosition(start, 0); });
    }
    // A call made from this constructor runs the base version of Reset, so the class iterator
    // passes false here and calls its own Reset later.
    if (startNow)
        Reset();
}

COdbCursor::~COdbCursor()
{
    auto& all = AllCursors();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Takes the cursor out of the leaf's list and gives back its reference; a cursor still linked
    // would be called by the hooks after its end.
    Unlink();
    fLeaf = nullptr;
    if (fRoot != nullptr) {
        COdbNode* root = fRoot;
        fRoot = nullptr;
        root->Release();
    }
}

template <class F>
auto COdbCursor::Operation(F&& f) -> decltype(f())
{
    // A cursor whose database has been closed loses its leaf before anything can read it.
    if (fDatabase != nullptr && !fDatabase->IsOpen() && fLeaf != nullptr)
        Detach();
    OdbCurrentDatabaseScope current(fDatabase != nullptr ? fDatabase : dynamic_cast<COdbDatabase*>(gCurrentDatabase));
    OdbStackMarksScope marks;
    OdbFailFrame frame;
    // The tree code reads its settings from globals, so two cursors on different trees can be used
    // in turn only because each operation installs its own. The object class and key tag are set
    // after the scope has opened.
    OdbTreeSettingsScope settings(fLeafClass);
    gOdbObjectClass = fObjectClass;
    gOdbKeyTag = fKeyTag;
    return f();
}

void COdbCursor::Unlink()
{
    if (fLeaf == nullptr)
        return;
    // A cursor without a predecessor is the head of the leaf's list, so the leaf's own pointer has
    // to change.
    if (fPrevious != nullptr)
        fPrevious->fNext = fNext;
    else
        fLeaf->fCursors = fNext;
    if (fNext != nullptr)
        fNext->fPrevious = fPrevious;
    fNext = fPrevious = nullptr;
    // The cursor forgets the leaf before releasing it, as this may be the last reference.
    COdbNode* leaf = fLeaf;
    fLeaf = nullptr;
    leaf->Release();
}

void COdbCursor::SetPosition(COdbNode* leaf, int index)
{
    // An interior node stands for the start of its subtree: the position becomes entry 0 of its
    // first leaf, whatever index was given.
    if (leaf != nullptr && !leaf->fLeaf) {
        OdbTreeSettingsScope settings(fLeafClass);
        leaf = OdbHolding(leaf, [&] { return leaf->FirstLeaf(); });
        index = 0;
    }
    if (leaf != nullptr && leaf == fLeaf) {
        fIndex = static_cast<int16_t>(index);
        return;
    }
    // The new leaf's reference is taken before Unlink gives up the old one, so nothing that
    // release sets off can free the new leaf.
    if (leaf != nullptr)
        leaf->AddReference();
    Unlink();
    fLeaf = leaf;
    fIndex = static_cast<int16_t>(index);
    if (leaf != nullptr) {
        fNext = FirstCursor(leaf);
        if (fNext != nullptr)
            fNext->fPrevious = this;
        fPrevious = nullptr;
        leaf->fCursors = this;
    }
}

// fRoot is kept, so a cursor made with a start node can be positioned again by Reset.
void COdbCursor::Detach()
{
    Unlink();
    fIndex = 0;
    fState = kNoTree;
    fOnMatch = false;
}

// Gives two answers: the return value says whether to stop here, and keyCode whether the entry
// still lies in the key run, which Step needs to know when to end the walk.
bool COdbCursor::EntryMatches(int& keyCode)
{
    if (fLeaf == nullptr || fIndex < 0 || fIndex >= fLeaf->fCount) {
        keyCode = 0;
        return false;
    }
    if (fLeaf == gRemovingLeaf && fIndex == gRemovingIndex) {
        keyCode = kOdbEqual;  // gone in a moment: walked over, never stopped at
        return false;
    }
    if (fPredicate == nullptr) {
        keyCode = kOdbEqual;
        return true;
    }
    int code = 0;
    const int result = fPredicate->Match(fLeaf, fIndex, &code);
    // An AND reports the result of its key part separately. An entry in the key run that fails a
    // later condition thus gives no match but an equal key code, and the walk goes on past it.
    keyCode = fPredicate->TypeTag() == COdbAndSelect::kTag ? code : result;
    return result == kOdbEqual;
}

// Moves by one entry without testing it. At the end of the tree only the state changes; leaf and
// index stay on the last entry, from where Advance can turn back.
void COdbCursor::RawStep(int direction)
{
    if (fLeaf == nullptr) {
        fState = kNoTree;
        return;
    }
    if (direction > 0) {
        if (fIndex + 1 < fLeaf->fCount) {
            ++fIndex;
            return;
        }
        COdbNode* next = fLeaf->NextLeaf();
        while (next != nullptr && next->fCount == 0)
            next = next->NextLeaf();
        if (next != nullptr) {
            SetPosition(next, 0);
            return;
        }
    } else {
        if (fIndex - 1 >= 0 && fIndex - 1 < fLeaf->fCount) {
            --fIndex;
            return;
        }
        COdbNode* previous = fLeaf->PreviousLeaf();
        while (previous != nullptr && previous->fCount == 0)
            previous = previous->PreviousLeaf();
        if (previous != nullptr) {
            SetPosition(previous, previous->fCount - 1);
            return;
        }
    }
    // The edges are named by the cursor's own direction: a backward cursor that steps below the
    // first entry is past its end, not before its start.
    fState = direction == Direction() ? kPastEnd : kBeforeStart;
}

bool COdbCursor::Step(int direction)
{
    return Operation([&] {
        fOnMatch = false;
        if (fLeaf == nullptr) {
            fState = kNoTree;
            return false;
        }
        // At an edge nothing moves and the answer is false; Next and Previous lead back in through
        // Advance.
        if (fState == kOnEntry)
            RawStep(direction);
        while (fState == kOnEntry) {
            int key = 0;
            if (EntryMatches(key)) {
                fOnMatch = true;
                break;
            }
            // With keys 3, 5, 5, 8 and a search for 5, the step from the second 5 lands on 8,
            // whose code is not equal, so the walk ends there. Full mode cannot rely on the key
            // order and goes on to the end of the tree.
            if (fFullMode || key == kOdbEqual)
                RawStep(direction);
            else
                fState = direction == Direction() ? kPastEnd : kBeforeStart;
        }
        return fOnMatch && fState == kOnEntry;
    });
}

// After positioning: the entry itself when it matches, else the next match in direction
// (in key mode, only within the key run).
void COdbCursor::Settle(int direction)
{
    fOnMatch = false;
    if (fLeaf == nullptr)
        return;
    // The entry must be tested in place first, because Step moves before it tests and would skip
    // it.
    fState = kOnEntry;
    int key = 0;
    if (EntryMatches(key))
        fOnMatch = true;
    else
        (void)Step(direction);
}

namespace {

// A boundary search: the value predicate compares, equal entries count as lying below
// (upper bound) or above (lower bound) the key, so the search always ends at the exact
// place between two entries.
class COdbBoundSelect : public COdbSelect {
public:
    COdbBoundSelect(COdbSelect* inner, bool upper) : COdbSelect(0), fInner(inner), fUpper(upper) {}
    int Match(COdbPersist* target, int index, int* codeOut) override
    {
        // The mask can make a whole range answer equal, which would hide where the value lies. It
        // is narrowed to equality for this one comparison and put back on both paths, as the
        // predicate belongs to the caller.
        const uint32_t mask = fInner->fMask;
        fInner->fMask = kOdbEqual;
        int code = 0;
        OdbGuard([&] { code = fInner->Match(target, index, nullptr); }, [&] { fInner->fMask = mask; });
        fInner->fMask = mask;
        if (code == kOdbEqual)
            code = fUpper ? kOdbBelow : kOdbAbove;
        if (codeOut != nullptr)
            *codeOut = code;
        return code;
    }

private:
    COdbSelect* fInner;
    bool fUpper;
};

}  // namespace

// Positions on the first entry of the predicate's run in direction: the key's first
// value predicate and its mask give the boundary (a range starts at its value, or at the
// tree's end when it is open on that side), found exactly by a boundary search.
void COdbCursor::KeySearch(COdbNode* root, int direction)
{
    // The tree is ordered by its leading key, so the first value predicate inside nested ANDs sets
    // the start. An AND with no parts ends the descent.
    COdbSelect* first = fPredicate;
    while (first != nullptr && first->TypeTag() == COdbAndSelect::kTag &&
           static_cast<COdbAndSelect*>(first)->Count() > 0)
        first = static_cast<COdbAndSelect*>(first)->At(0);
    const uint32_t mask = first != nullptr ? first->fMask : 7;
    const bool any = first == nullptr || (first->fFlags & COdbSelect::kAnyValue) != 0 || mask == 7;
    const bool up = direction > 0;
    // Open towards the walk's start: begin at the tree's end.
    if (any || (up && (mask == 1 || mask == 3)) || (!up && (mask == 4 || mask == 6))) {
        PositionAtEnd(root, direction);
        return;
    }
    // Ascending: the first entry at or above the value (above for a strict lower limit);
    // descending: the last entry at or below it (below for a strict upper limit).
    const bool upper = up ? mask == 4 : mask != 1;
    // With keys 3, 5, 5, 8 and the value 5, the lower bound is index 1 and the upper bound index
    // 3. An ascending search for equality starts at 1, and mask 4 starts at 3, on the 8. A
    // descending search steps back by one: equality starts at 2, the second 5, and mask 1 at 0, on
    // the 3.
    COdbBoundSelect bound(first, upper);
    int index = 0;
    int code = 0;
    COdbNode* leaf = OdbHolding(root, [&] { return root->Search(&bound, index, code); });
    if (leaf == nullptr || leaf->fCount == 0) {
        SetPosition(leaf, 0);
        fState = direction == Direction() ? kPastEnd : kBeforeStart;
        return;
    }
    if (!up)
        --index;
    if (index >= 0 && index < leaf->fCount) {
        SetPosition(leaf, index);
        fState = kOnEntry;
        return;
    }
    // The boundary lies between this leaf and its neighbour.
    SetPosition(leaf, up ? leaf->fCount - 1 : 0);
    // The cursor was parked on the entry nearest the boundary, so one raw step crosses into the
    // neighbouring leaf, or sets the edge state when there is none. In a leaf of four entries, an
    // ascending index of 4 parks on 3 and steps on.
    fState = kOnEntry;
    RawStep(direction);
}

// The end meant is the one the walk starts from: the first entry for an ascending direction, the
// last for a descending one. An empty tree gives kPastEnd either way.
void COdbCursor::PositionAtEnd(COdbNode* root, int direction)
{
    COdbNode* leaf = OdbHolding(root, [&] { return direction > 0 ? root->FirstLeaf() : root->LastLeaf(); });
    if (leaf == nullptr || leaf->fCount == 0) {
        SetPosition(leaf, 0);
        fState = kPastEnd;
        return;
    }
    SetPosition(leaf, direction > 0 ? 0 : leaf->fCount - 1);
    fState = kOnEntry;
}

void COdbCursor::Reset()
{
    Operation([&] {
        // The root is looked up again each time, since a node that was the root when the cursor
        // was made may since have gained a parent.
        COdbNode* root = fRoot != nullptr ? fRoot->FindRoot() : fLeaf != nullptr ? fLeaf->FindRoot() : nullptr;
        if (root == nullptr) {
            Detach();
            return;
        }
        OdbHolding(root, [&] {
            if (fFullMode || fPredicate == nullptr)
                PositionAtEnd(root, Direction());
            else
                KeySearch(root, Direction());
        });
        if (fState == kOnEntry)
            Settle(Direction());
        else
            fOnMatch = false;
        while (!fOnMatch && NextClass(Direction())) {
        }
    });
}

COdbPersist* COdbCursor::Current()
{
    if (!IsValid())
        return nullptr;
    return Operation([&] { return fLeaf->GetEntryObject(fIndex); });
}

// Shared by Next and Previous. The edge is the one from which the direction leads back into the
// entries; at the opposite edge nothing moves.
COdbPersist* COdbCursor::Advance(State edge, int direction)
{
    Operation([&] {
        if (fState == edge) {
            // The resting entry is tested before any step. After running off the end of 5, 8 the
            // cursor still rests on 8, so Previous has to give 8 and not 5.
            fState = kOnEntry;
            int key = 0;
            if (fLeaf != nullptr && EntryMatches(key)) {
                fOnMatch = true;
            } else {
                const bool full = fFullMode;
                fFullMode = true;
                // Full mode for this one step lets the cursor cross entries outside the key run on
                // its way back, where key mode would end the walk at the first of them.
                OdbGuard([&] { (void)Step(direction); }, [&] { fFullMode = full; });
                fFullMode = full;
            }
        } else if (fState == kOnEntry) {
            (void)Step(direction);
        }
    });
    return Current();
}

COdbPersist* COdbCursor::Next()
{
    return Advance(kBeforeStart, Direction());
}

COdbPersist* COdbCursor::Previous()
{
    return Advance(kPastEnd, -Direction());
}

// Counts matches, not entries; a negative n goes against the cursor's direction and 0 succeeds
// without moving. The first failed step ends it.
bool COdbCursor::Move(int n)
{
    const int direction = n >= 0 ? Direction() : -Direction();
    for (int i = 0; i < (n >= 0 ? n : -n); ++i)
        if (!Step(direction))
            return false;
    return true;
}

void* COdbCursor::ForEach(OdbEntryFunction fn, void* user)
{
    return Operation([&]() -> void* {
        // Starts with the current entry, not the one after it. A non-null answer ends the walk
        // with the cursor still where the callback left it.
        while (IsValid()) {
            if (void* r = fn(fLeaf, fIndex, nullptr, user))
                return r;
            if (!Step(Direction()))
                break;
        }
        return nullptr;
    });
}

COdbNode* COdbCursor::InsertAfter(COdbPersist* object)
{
    if (fLeaf == nullptr || object == nullptr)
        return nullptr;
    return Operation([&] {
        COdbNode* leaf = fLeaf;
        // The place is chosen by position, without a look at the object's key. The leaf is held
        // because the insertion may rearrange the tree around it.
        return OdbHolding(leaf, [&] { return leaf->InsertObject(fIndex + 1, object); });
    });
}

void COdbCursor::RemoveCurrent()
{
    if (!IsValid())
        return;
    Operation([&] {
        COdbNode* leaf = fLeaf;
        // Only a primary leaf keeps the object in its slot; for other leaves null is passed.
        COdbPersist* cached = nullptr;
        if (auto* primary = dynamic_cast<COdbIDIndex*>(leaf))
            cached = primary->SlotAt(fIndex).object;
        (void)OdbRemoveEntryOf(leaf, fIndex, cached);
    });
}

void COdbCursor::EntriesMoved(COdbNode* source, int first, int count, COdbNode* destination, int target)
{
    if (fLeaf != source || fIndex < first || fIndex >= first + count)
        return;
    // If entries 4 to 7 move to target 0 of another leaf, a cursor on 6 lands on 6 - 4 + 0 = 2.
    // State and match flag stay as they were, since it is still the same entry.
    SetPosition(destination, fIndex - first + target);
}

// Looks for a new place in falling order of preference: the next match along the walk, a match
// against it, then an unmatched neighbour on either side. With no other entry left, the cursor
// detaches.
bool COdbCursor::StepOff()
{
    return Operation([&] {
        COdbNode* leaf = fLeaf;
        const int index = fIndex;
        if (leaf == nullptr)
            return false;
        // Stepping into another leaf gives up the cursor's reference to this one, yet the later
        // attempts must come back to it.
        leaf->AddReference();
        struct Drop {
            COdbNode* n;
            ~Drop() { n->Release(); }
        } drop{leaf};
        // A failed step may have left the cursor far away or at an edge, so each new attempt
        // starts again from the entry being removed.
        auto back = [&] {
            SetPosition(leaf, index);
            fState = kOnEntry;
        };
        auto moved = [&] { return fLeaf != leaf || fIndex != index; };
        if (Step(Direction()))
            return true;
        back();
        if (Step(-Direction()))
            return true;
        back();
        for (int direction : {Direction(), -Direction()}) {
            RawStep(direction);
            if (fState == kOnEntry && moved()) {
                fOnMatch = false;
                return true;
            }
            back();
        }
        Detach();
        return false;
    });
}

// ---- Class iterator -------------------------------------------------------------------

COdbClassIterator::COdbClassIterator(COdbDatabase* database, int32_t classID, COdbSelect* predicate, bool subclasses,
                                     bool forward, bool startNow)
    : COdbCursor(database, nullptr, predicate, forward, false), fClassID(classID), fSubclasses(subclasses)
{
    fKeyTag = kOdbTagNull;
    if (startNow)
        Reset();
}

// Answers 0 while fStop lies before the first stop or after the last.
int32_t COdbClassIterator::CurrentClass() const
{
    return fStop >= 0 && fStop < static_cast<int>(fStops.size()) ? fStops[static_cast<size_t>(fStop)].classID : 0;
}

bool COdbClassIterator::EntryMatches(int& keyCode)
{
    if (!COdbCursor::EntryMatches(keyCode))
        return false;
    if (!fNarrow)
        return true;
    // A shared tree: only objects of the iterated classes count.
    COdbPersist* object = fLeaf->GetEntryObject(fIndex);
    // The key code stays equal for the entries refused here, so a key walk passes over them
    // instead of ending.
    if (object == nullptr)
        return false;  // an entry whose object is missing is walked over
    const int32_t id = object->GetClassID();
    const COdbMetaClass* meta = OdbFindMetaClass(id);
    return id == fClassID || (fSubclasses && meta != nullptr && meta->IsDerivedFrom(fClassID));
}

void COdbClassIterator::Reset()
{
    Operation([&] {
        Unlink();
        fStops.clear();
        fState = kOnEntry;
        fOnMatch = false;
        fKeyTag = kOdbTagNull;
        // A class that is not in the file gives an empty walk, already past its end, and no
        // failure.
        if (!OdbFindClassEntry(fClassID, false)) {
            fStop = -1;
            fState = kPastEnd;
            return;
        }
        std::vector<int32_t> order;
        (void)OdbForEachClass(
            fClassID, nullptr, true, fSubclasses,
            [](COdbClass* node, int index, void*, void* user) -> void* {
                static_cast<std::vector<int32_t>*>(user)->push_back(node->EntryAt(index).classID);
                return nullptr;
            },
            &order);
        std::set<int32_t> walked;
        for (int32_t id : order) {
            // The class path below the iterated class holds at most 8 classes.
            int depth = 1;
            // Counts the classes from this one up to the iterated class, both included, following
            // the first parent.
            for (const COdbMetaClass* m = OdbFindMetaClass(id); m != nullptr && m->fID != fClassID; m = m->GetParent(0))
                if (++depth > kOdbMaxClassPath)
                    OdbFail(kOdbTooDeep);
            const OdbClassRef ref = OdbFindClassEntry(id, false);
            bool served = false;
            const OdbIndexChoice choice = OdbChooseIndex(ref, fPredicate, served);
            bool skip = false;
            if (choice && served && choice.rec != 0) {
                const int32_t owner = choice.owner.Entry().classID;
                const COdbClass::IndexRecord r = choice.Record();
                if (owner != id || OdbGetShareCountFor(owner, r.indexClassID, r.keyTag) != 1) {
                    // If B and C share an index owned by A, the stop for A enters the owner and
                    // walks the tree. B and C then find A already entered and are skipped, so
                    // their objects are not returned twice; they come up in A's walk.
                    skip = !walked.insert(owner).second;
                    if (!skip && walked.size() > static_cast<size_t>(kOdbMaxClassPath))
                        OdbFail(kOdbTooDeep);
                }
            }
            fStops.push_back({id, skip});
        }
        // Starts one place outside the list, so that adding the direction in NextClass lands on
        // the first stop: -1 + 1 = 0 forward, the last stop backward.
        fStop = fForward ? -1 : static_cast<int>(fStops.size());
        if (!NextClass(Direction())) {
            fState = kPastEnd;
            fOnMatch = false;
            return;
        }
        if (!IsValid())
            (void)Step(Direction());
    });
}

bool COdbClassIterator::PositionOnStop(int direction)
{
    const ClassStop& stop = fStops[static_cast<size_t>(fStop)];
    if (stop.skip)
        return false;
    // A stop keeps only the class ID, so entry and index are looked up anew on each visit. A class
    // without an entry or a usable index counts as having nothing to walk.
    const OdbClassRef ref = OdbFindClassEntry(stop.classID, false);
    if (!ref)
        return false;
    bool served = false;
    const OdbIndexChoice choice = OdbChooseIndex(ref, fPredicate, served);
    if (!choice)
        return false;
    return OdbHolding(choice.owner.node, [&] { return PositionOnChoice(stop, choice, served, direction); });
}

bool COdbClassIterator::PositionOnChoice(const ClassStop& stop, const OdbIndexChoice& choice, bool served,
                                         int direction)
{
    const COdbClass::IndexRecord r = choice.Record();
    const int32_t owner = choice.owner.Entry().classID;
    COdbNode* root = OdbGetIndexRoot(choice.owner, choice.rec, false);
    if (root == nullptr)
        return false;
    // Both copies are set: Operation has already installed the previous tree's settings in the
    // globals, while the members serve the operations that follow.
    fLeafClass = gOdbLeafClass = r.indexClassID;
    fObjectClass = gOdbObjectClass = owner;
    fKeyTag = gOdbKeyTag = r.keyTag;
    // Objects must be tested for their class only where the index tree also serves other classes.
    // The primary index never needs this.
    fNarrow = served && choice.rec != 0 &&
              (owner != stop.classID || OdbGetShareCountFor(owner, r.indexClassID, r.keyTag) != 1);
    fFullMode = !served;
    OdbHolding(root, [&] {
        if (served)
            KeySearch(root, direction);
        else
            PositionAtEnd(root, direction);
    });
    return fLeaf != nullptr && fState == kOnEntry;
}

bool COdbClassIterator::NextClass(int direction)
{
    return Operation([&] {
        const int size = static_cast<int>(fStops.size());
        const int savedStop = fStop;
        COdbNode* savedLeaf = fLeaf;
        const int savedIndex = fIndex;
        const int32_t leafClass = fLeafClass, objectClass = fObjectClass;
        const uint32_t keyTag = fKeyTag;
        const bool full = fFullMode, narrow = fNarrow;
        // Positioning on another class gives up the cursor's own reference, so a second one keeps
        // the old leaf for the way back.
        if (savedLeaf != nullptr)
            savedLeaf->AddReference();
        struct Drop {
            COdbNode* n;
            ~Drop()
            {
                if (n != nullptr)
                    n->Release();
            }
        } drop{savedLeaf};
        for (int s = fStop + direction; s >= 0 && s < size; s += direction) {
            fStop = s;
            // True says only that the class had an entry to start from. Settle may still find no
            // match, which is why Step and Reset look at IsValid afterwards.
            if (PositionOnStop(direction)) {
                Settle(direction);
                return true;
            }
        }
        // No further class has entries: the cursor stays where it was, past the end.
        fStop = savedStop;
        fLeafClass = gOdbLeafClass = leafClass;
        fObjectClass = gOdbObjectClass = objectClass;
        fKeyTag = gOdbKeyTag = keyTag;
        fFullMode = full;
        fNarrow = narrow;
        SetPosition(savedLeaf, savedIndex);
        fState = direction == Direction() ? kPastEnd : kBeforeStart;
        fOnMatch = false;
        return false;
    });
}

bool COdbClassIterator::Step(int direction)
{
    return Operation([&] {
        // Without a leaf there is nothing to step from, so the next class is tried first.
        if (fLeaf == nullptr) {
            if (!NextClass(direction))
                return false;
            if (IsValid())
                return true;
        }
        bool ok = COdbCursor::Step(direction);
        while (!ok) {
            // With no stop left the edge state set by the base step stands, and the cursor stays
            // in the last tree.
            const int next = fStop + direction;
            if (next < 0 || next >= static_cast<int>(fStops.size()))
                return false;
            if (!NextClass(direction))
                return false;
            if (IsValid())
                return true;
            ok = COdbCursor::Step(direction);
        }
        return true;
    });
}

COdbNode* COdbClassIterator::InsertAfter(COdbPersist* object)
{
    // The cursor's place plays no part: the object goes where its keys put it in each of its
    // class's indexes, and the answer is always null.
    if (object != nullptr && fDatabase != nullptr)
        OdbAddObject(*fDatabase, object);
    return nullptr;
}

void COdbClassIterator::RemoveCurrent()
{
    COdbPersist* object = Current();
    if (object == nullptr || fDatabase == nullptr)
        return;
    Operation([&] {
        // Takes the object out of all its class's indexes, not just the one being walked, as a
        // write operation. The hold keeps the object in place until that is done.
        OdbHolding(object, [&] {
            fDatabase->Guarded(true, [&] { OdbCatalogueRemoveObject(object); });
        });
    });
    // The removal hook has normally moved the cursor to another match already, so a further step
    // is needed only when it found none.
    if (!IsValid())
        (void)Next();
}

// ---- Database entry points ------------------------------------------------------------

COdbClassIterator* OdbMakeIterator(COdbDatabase& db, int32_t classID, COdbSelect* key, bool subclasses, bool forward)
{
    // The iterator passes to the caller, who must delete it. Its start is put off to a separate
    // Reset once the owner pointer holds it.
    auto iterator = std::make_unique<COdbClassIterator>(&db, classID, key, subclasses, forward, false);
    iterator->Reset();
    return iterator.release();
}

void OdbDetachCursors(COdbDatabase* db)
{
    // Detach leaves the cursors registered, so the list does not change during the loop; they live
    // on without a leaf until reset or destroyed.
    for (COdbCursor* c : AllCursors())
        if (c->Database() == db)
            c->Detach();
}
