// The class catalogue: class records, entering classes, adding, removing, counting and
// finding objects, index upkeep and the database entry points.
//
// Class refs ({node, index}) stay valid while the class tree keeps its shape: only
// entering a class inserts into it, so code that enters one finds its refs again after.
// Nodes kept across steps that may allocate are held (OdbHolding), as purging may run in
// any allocation.
#include "odb/odb_catalogue.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace {

// Keeps a tree of class entries, found by class ID, whose records lead to the index trees of each
// class and to the list of its subclasses. Adding an object finds or enters its class, then
// inserts the object into the tree of each usable index record; removing runs the other way, with
// the ID index last. A search walks the classes, chooses an index for each and delivers the
// matches. Tree code reads its settings from globals, so a settings scope and the record's values
// come before each tree operation. The entry points at the end wrap this work in the database's
// guarded calls.
[[noreturn]] void Damaged() { OdbFail(kOdbDamaged, kOdbMsgDamaged); }

// Releases the references a gathered list holds when the scope ends, failure or not.
struct ReleaseEach {
    // Held by reference, so the list may still be empty when this is made: objects added to it
    // later are released as well.
    std::vector<COdbPersist*>& list;
    ~ReleaseEach()
    {
        for (COdbPersist* o : list)
            o->Release();
    }
};

COdbDatabase& CurrentDatabase()
{
    // The cast of a null pointer gives null, so having no current database fails in the same way
    // as having one of another type.
    auto* db = dynamic_cast<COdbDatabase*>(gCurrentDatabase);
    if (db == nullptr)
        Damaged();
    return *db;
}

// The settings an operation on one index record runs with.
void UseRecord(const COdbClass::IndexRecord& r, int32_t objectClass)
{
    // These are globals that building a key and searching a tree depend on. Callers open an
    // OdbTreeSettingsScope first and call this inside it. The object class is passed apart from
    // the record, as a shared tree takes objects of classes other than its owner.
    gOdbLeafClass = r.indexClassID;
    gOdbKeyTag = r.keyTag;
    gOdbObjectClass = objectClass;
}

}  // namespace

// ---- Class records --------------------------------------------------------------------

COdbClass::~COdbClass()
{
    for (int i = 0; i < fCount; ++i) {
        ClassEntry& e = fClasses[i];
        if (COdbNode* root = e.subclassRoot) {
            // The cached pointer and the root's parent are cleared before the release, so that a
            // root that goes away has no way back into this half-destroyed node. The marks are
            // left alone: the trees stay in the file, and just their memory goes.
            e.subclassRoot = nullptr;
            root->fParent = nullptr;
            root->Release();
        }
        for (int k = 0; k < e.indexCount && k < kOdbMaxIndexEntries; ++k) {
            if (COdbNode* root = e.indexes[k].root) {
                e.indexes[k].root = nullptr;
                root->fParent = nullptr;
                root->Release();
            }
        }
    }
}

// An entry answers to one tag, the ID, and its value is the class ID. Another tag or an index out
// of range answers false and leaves out untouched.
bool COdbClass::GetEntryValue(int index, uint32_t tag, uint32_t type, void* out)
{
    if (index < 0 || index >= fCount || tag != kOdbTagID)
        return false;
    OdbConvertValue(&fClasses[index].classID, kOdbTypeLong, out, type);
    return true;
}

// Trees are committed before the node itself, because a root that moves gets a new mark, and the
// node's own record holds that mark. Without force just the trees in memory are visited; with
// force the others are loaded too, so that they can be written or moved.
bool COdbClass::Commit(COdbBufferedStream& stream, bool force, bool relocate)
{
    bool moved = false;
    OdbHolding(this, [&] {
        for (int i = 0; i < fCount; ++i) {
            const OdbClassRef ref{this, i};
            ClassEntry& e = fClasses[i];
            COdbNode* sub = force ? OdbGetSubclassRoot(ref) : e.subclassRoot;
            if (sub != nullptr) {
                OdbTreeSettingsScope settings(kOdbSubclassClass);
                // The call stands before the "|| moved", so it runs even when an earlier tree has
                // moved already.
                OdbHolding(sub, [&] { moved = sub->Commit(stream, force, relocate) || moved; });
                // The mark is copied only while this root is still the cached one. A root that was
                // replaced during its commit has had its successor's mark recorded by
                // ReplaceChild.
                if (e.subclassRoot == sub && sub->fMark != e.subclassRootMark) {
                    e.subclassRootMark = sub->fMark;
                    SetDirtyState(kOdbEventChanged);
                }
            }
            for (int k = 0; k < e.indexCount; ++k) {
                COdbNode* root = force ? OdbGetIndexRoot(ref, k, false) : e.indexes[k].root;
                if (root == nullptr)
                    continue;
                OdbTreeSettingsScope settings(e.indexes[k].indexClassID);
                UseRecord(e.indexes[k], e.classID);
                OdbHolding(root, [&] { moved = root->Commit(stream, force, relocate) || moved; });
                IndexRecord& r = e.indexes[k];
                if (r.root == root && root->fMark != r.rootMark) {
                    r.rootMark = root->fMark;
                    SetDirtyState(kOdbEventChanged);
                }
            }
        }
    });
    return COdbPersist::Commit(stream, force, relocate) || moved;
}

uint32_t COdbClass::Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat)
{
    OdbHolding(this, [&] {
        for (int i = 0; i < fCount; ++i) {
            const OdbClassRef ref{this, i};
            ClassEntry& e = fClasses[i];
            for (int k = 0; k < e.indexCount; ++k) {
                // A record that names another class as owner is a shared index, which formats
                // before kOdbFormat769 are refused for. The test runs before the trees of this
                // entry are reformatted.
                if (e.indexes[k].ownerClassID != e.classID && newFormat != nullptr &&
                    newFormat->Version() < kOdbFormat769)
                    OdbFail(kOdbNeedsNewerFormat);
            }
            if (COdbNode* sub = OdbGetSubclassRoot(ref)) {
                OdbTreeSettingsScope settings(kOdbSubclassClass);
                const uint32_t mark = OdbHolding(sub, [&] { return sub->Reformat(oldFormat, newFormat); });
                // A mark of 0 brings no new place, so the recorded one is kept. Any other value is
                // where the root now stands, and the node must be written with it.
                if (mark != 0) {
                    e.subclassRootMark = mark;
                    SetDirtyState(kOdbEventChanged);
                }
            }
            for (int k = 0; k < e.indexCount; ++k) {
                COdbNode* root = OdbGetIndexRoot(ref, k, false);
                if (root == nullptr)
                    continue;
                OdbTreeSettingsScope settings(e.indexes[k].indexClassID);
                UseRecord(e.indexes[k], e.classID);
                const uint32_t mark = OdbHolding(root, [&] { return root->Reformat(oldFormat, newFormat); });
                if (mark != 0) {
                    e.indexes[k].rootMark = mark;
                    SetDirtyState(kOdbEventChanged);
                }
            }
        }
    });
    return COdbPersist::Reformat(oldFormat, newFormat);
}

// Drops the cached roots but keeps their marks, so OdbGetIndexRoot and OdbGetSubclassRoot load the
// trees again when asked. A tree without a mark could not be found again this way.
bool COdbClass::Purge()
{
    for (int i = 0; i < fCount; ++i) {
        ClassEntry& e = fClasses[i];
        if (COdbNode* root = e.subclassRoot) {
            e.subclassRoot = nullptr;
            root->fParent = nullptr;
            root->Release();
        }
        for (int k = 0; k < e.indexCount; ++k) {
            if (COdbNode* root = e.indexes[k].root) {
                e.indexes[k].root = nullptr;
                e.indexes[k].shareCount = -1;
                root->fParent = nullptr;
                root->Release();
            }
        }
    }
    return COdbPersist::Purge();
}

// Frees memory from the trees until amount is used up, starting at a different entry from call to
// call. With 3 entries and fRotor 2 the order is 2, 0, 1; if amount reaches 0 after entry 2,
// fRotor becomes 0 and the next call starts there. An empty node skips the loop, so the modulo
// never divides by 0.
bool COdbClass::PurgeFor(uint32_t& amount)
{
    if (fBusy)
        return false;
    int i = fRotor < fCount ? fRotor : 0;
    for (int visited = 0; visited < fCount && amount > 0; ++visited) {
        ClassEntry& e = fClasses[i];
        if (e.subclassRoot != nullptr) {
            OdbTreeSettingsScope settings(kOdbSubclassClass);
            (void)e.subclassRoot->PurgeFor(amount);  // one that goes leaves through DetachChild
        }
        // Trees with the biggest leaves first: each leaf read again later gave back the
        // most memory (a text index leaf holds 8 KB, a primary leaf well under 1 KB).
        int order[6] = {0, 1, 2, 3, 4, 5};
        const int count = std::min<int>(e.indexCount, 6);
        // The sort is stable, so indexes whose leaves are equally large keep the order of their
        // records.
        std::stable_sort(order, order + count, [&](int a, int b) {
            return OdbIndexLeafBytes(e.indexes[a].indexClassID) > OdbIndexLeafBytes(e.indexes[b].indexClassID);
        });
        for (int n = 0; n < count && amount > 0; ++n) {
            const int k = order[n];
            if (COdbNode* root = e.indexes[k].root) {
                OdbTreeSettingsScope settings(e.indexes[k].indexClassID);
                UseRecord(e.indexes[k], e.classID);
                (void)root->PurgeFor(amount);
            }
        }
        i = (i + 1) % fCount;
    }
    fRotor = static_cast<uint8_t>(i);
    // The node itself may go only when no root is cached any more, since a cached root still
    // points to it as its parent.
    for (int n = 0; n < fCount; ++n) {
        const ClassEntry& e = fClasses[n];
        if (e.subclassRoot != nullptr)
            return false;
        for (int k = 0; k < e.indexCount; ++k)
            if (e.indexes[k].root != nullptr)
                return false;
    }
    return COdbPersist::PurgeFor(amount);
}

// Called for a child that is leaving memory. Just the cached pointer is cleared; the mark stays,
// so that the tree can be loaded again. Left in place, the pointer would lead to a node that is
// gone.
void COdbClass::DetachChild(COdbPersist* child)
{
    for (int i = 0; i < fCount; ++i) {
        ClassEntry& e = fClasses[i];
        if (e.subclassRoot == child)
            e.subclassRoot = nullptr;
        for (int k = 0; k < e.indexCount; ++k) {
            if (e.indexes[k].root == child) {
                e.indexes[k].root = nullptr;
                e.indexes[k].shareCount = -1;
            }
        }
    }
    COdbPersist::DetachChild(child);
}

// Unlike Purge this releases nothing: the references to the roots must already be in other hands,
// such as a copy of the entry in another node. EntryMoved is the counterpart that ties the roots
// to the node where the entry now stands.
void COdbClass::ForgetChild(int index)
{
    if (index < 0 || index >= fCount)
        return;
    ClassEntry& e = fClasses[index];
    if (e.subclassRoot != nullptr)
        e.subclassRoot->fParent = nullptr;
    e.subclassRoot = nullptr;
    for (int k = 0; k < e.indexCount; ++k) {
        if (e.indexes[k].root != nullptr)
            e.indexes[k].root->fParent = nullptr;
        e.indexes[k].root = nullptr;
        e.indexes[k].shareCount = -1;
    }
}

// Puts a new root in place of an old one, as when a split adds a level above it. The child is
// looked for among the cached roots of all entries; false means that it is not one of them. A null
// replacement leaves the record with no root and mark 0, which reads as an empty tree. The old
// root is not released here.
bool COdbClass::ReplaceChild(COdbPersist* old, COdbPersist* replacement)
{
    if (old == nullptr)
        return false;
    auto* node = static_cast<COdbNode*>(replacement);
    for (int i = 0; i < fCount; ++i) {
        ClassEntry& e = fClasses[i];
        auto take = [&](COdbNode*& cache, uint32_t& mark) {
            old->fParent = nullptr;
            cache = node;
            // The new root's place is recorded at once, and the node is made dirty below, so that
            // the file does not go on naming the old root.
            mark = node != nullptr ? node->fMark : 0;
            if (node != nullptr) {
                node->fParent = this;
                node->fRoot = true;
            }
            SetDirtyState(kOdbEventChanged);
        };
        if (e.subclassRoot == old) {
            take(e.subclassRoot, e.subclassRootMark);
            // A subclass list carries the ID of the class it belongs to, while an index root
            // carries its index class. OdbForEachSubclass reads the class back from this field.
            if (node != nullptr)
                node->fID = static_cast<uint32_t>(e.classID);
            return true;
        }
        for (int k = 0; k < e.indexCount; ++k) {
            if (e.indexes[k].root == old) {
                take(e.indexes[k].root, e.indexes[k].rootMark);
                if (node != nullptr)
                    node->fID = static_cast<uint32_t>(e.indexes[k].indexClassID);
                return true;
            }
        }
    }
    return false;
}

// Cached roots still name the node the entry came from. Without this step their DetachChild and
// ReplaceChild calls would reach that node, and the pointers here would go stale.
void COdbClass::EntryMoved(int index)
{
    ClassEntry& e = fClasses[index];
    if (e.subclassRoot != nullptr)
        e.subclassRoot->fParent = this;
    for (int k = 0; k < e.indexCount; ++k)
        if (e.indexes[k].root != nullptr)
            e.indexes[k].root->fParent = this;
}

// ---- Entries and roots ----------------------------------------------------------------

OdbClassRef OdbFindClassEntry(int32_t classID, bool create)
{
    if (classID == 0)
        return {};
    OdbTreeSettingsScope settings(kOdbClassClass);
    COdbNode* root = CurrentDatabase().GetClassRoot(create);
    if (root == nullptr)
        return {};
    COdbIDSelect key(static_cast<uint32_t>(classID));
    int index = 0;
    COdbNode* leaf = OdbHolding(root, [&] { return root->FindEntry(&key, index); });
    if (leaf == nullptr)
        return {};
    // The leaf's type is checked before it is used as a class node, as a tree read from a file may
    // hold something else.
    auto* node = dynamic_cast<COdbClass*>(leaf);
    if (node == nullptr)
        Damaged();
    return {node, index};
}

// Answers the cached root, else loads it from its mark, else makes an empty leaf if create is set.
// Null therefore means that the index has no tree yet, which callers treat as having no entries.
// The root belongs to the class node; no extra reference is added for the caller.
COdbNode* OdbGetIndexRoot(const OdbClassRef& ref, int rec, bool create)
{
    COdbClass::IndexRecord& r = ref.Entry().indexes[rec];
    if (r.root != nullptr)
        return r.root;
    if (!OdbIsIndexClass(r.indexClassID))
        Damaged();
    COdbNode* root = nullptr;
    if (r.rootMark != 0) {
        OdbTreeSettingsScope settings(r.indexClassID);
        root = OdbHolding(ref.node, [&] {
            return OdbLoadNode(r.indexClassID, r.rootMark, ref.node, static_cast<uint32_t>(r.indexClassID));
        });
        root->fRoot = true;
        // The entry is looked up anew through the ref rather than through r, as loading has
        // allocated in between.
        ref.Entry().indexes[rec].root = root;
        return root;
    }
    if (!create)
        return nullptr;
    root = OdbNewIndexLeaf(r.indexClassID);
    OdbFailNil(root);
    root->fRoot = true;
    root->fParent = ref.node;
    root->fID = static_cast<uint32_t>(r.indexClassID);
    // A new leaf gets file space only when its class node has a place. Otherwise its mark stays 0,
    // and it lives in memory alone for now. If taking the space fails, the leaf is released, as no
    // record holds it yet.
    if (ref.node->fMark != 0)
        OdbGuard([&] { root->AllocateInFile(); }, [&] { root->Release(); });
    COdbClass::IndexRecord& again = ref.Entry().indexes[rec];
    again.root = root;
    again.rootMark = root->fMark;
    ref.node->SetDirtyState(kOdbEventChanged);
    return root;
}

COdbNode* OdbGetSubclassRoot(const OdbClassRef& ref)
{
    COdbClass::ClassEntry& e = ref.Entry();
    // A mark of 0 with no cached root means that the class has no subclasses, and null is
    // answered.
    if (e.subclassRoot != nullptr || e.subclassRootMark == 0)
        return e.subclassRoot;
    OdbTreeSettingsScope settings(kOdbSubclassClass);
    COdbNode* root = OdbHolding(ref.node, [&] {
        return OdbLoadNode(kOdbSubclassClass, e.subclassRootMark, ref.node, static_cast<uint32_t>(e.classID));
    });
    root->fRoot = true;
    ref.Entry().subclassRoot = root;
    return root;
}

// Finds the record that really holds the tree. Say class 20 has a record owned by class 10: the
// entry of class 10 is searched for a record with the same index class, key tag and owner, and
// that one's root is used. A record owned by its own class, or with owner 0, answers itself. An
// empty choice means that the owner or its record is missing.
OdbIndexChoice OdbResolveOwner(const OdbClassRef& ref, int rec)
{
    const COdbClass::ClassEntry& e = ref.Entry();
    // Copied, not referenced, because looking up the owner below may allocate.
    const COdbClass::IndexRecord r = e.indexes[rec];
    if (r.ownerClassID == e.classID || r.ownerClassID == 0)
        return {ref, rec};
    const OdbClassRef owner = OdbFindClassEntry(r.ownerClassID, false);
    if (!owner)
        return {};
    const COdbClass::ClassEntry& o = owner.Entry();
    for (int k = 0; k < o.indexCount; ++k) {
        const COdbClass::IndexRecord& x = o.indexes[k];
        if (x.indexClassID == r.indexClassID && x.keyTag == r.keyTag && x.ownerClassID == r.ownerClassID)
            return {owner, k};
    }
    return {};
}

// Counts the index records in the file that use one tree, the owner's own included. An index owned
// by class 10 and used by classes 10, 11 and 12 gives 3. A record with owner 0 counts for the
// class it stands in.
int OdbGetShareCountFor(int32_t ownerClassID, int32_t indexClassID, uint32_t keyTag)
{
    struct Count {
        int32_t owner;
        int32_t indexClass;
        uint32_t key;
        int n;
    } count{ownerClassID, indexClassID, keyTag, 0};
    COdbNode* root = CurrentDatabase().GetClassRoot(false);
    if (root == nullptr)
        return 0;
    OdbTreeSettingsScope settings(kOdbClassClass);
    OdbHolding(root, [&] {
        (void)OdbForEachEntry(
            root,
            [](COdbNode* leaf, int i, void*, void* user) -> void* {
                auto* c = static_cast<Count*>(user);
                const COdbClass::ClassEntry& e = static_cast<COdbClass*>(leaf)->EntryAt(i);
                for (int k = 0; k < e.indexCount; ++k) {
                    const COdbClass::IndexRecord& r = e.indexes[k];
                    if (r.indexClassID == c->indexClass && r.keyTag == c->key &&
                        (r.ownerClassID == c->owner || (r.ownerClassID == 0 && e.classID == c->owner)))
                        ++c->n;
                }
                // Null lets the walk go on to the next entry; another value would end it.
                return nullptr;
            },
            &count);
    });
    return count.n;
}

// Picks the index to search for a predicate. With served set, the chosen tree can be searched by
// key; without it, the answer is the ID index, which must be walked from end to end. An empty
// choice means that the class has no ID index as its first record.
OdbIndexChoice OdbChooseIndex(const OdbClassRef& ref, COdbSelect* predicate, bool& served)
{
    served = false;
    const COdbClass::ClassEntry& e = ref.Entry();
    if (e.indexCount == 0 || e.indexes[0].indexClassID != kOdbIDIndexClass)
        return {};
    if (predicate != nullptr) {
        for (int k = 0; k < e.indexCount; ++k) {
            const COdbClass::IndexRecord& r = e.indexes[k];
            if (r.ownerClassID == 0)
                continue;
            OdbTreeSettingsScope settings(r.indexClassID);
            // The key tag has to be set before the question, as the index class alone does not say
            // which value the tree is ordered by.
            gOdbKeyTag = r.keyTag;
            if (!OdbIndexCanServe(r.indexClassID, predicate))
                continue;
            const OdbIndexChoice choice = OdbResolveOwner(ref, k);
            // The first index that could serve decides. When it awaits a rebuild or its owner
            // cannot be found, the search falls back to the ID index instead of trying further
            // records.
            if (choice && !choice.Record().rebuild) {
                served = true;
                return choice;
            }
            break;
        }
    }
    return {ref, 0};
}

// Inserts by the key that the current settings make from the object, so gOdbLeafClass and
// gOdbKeyTag must be set. Null is answered without inserting when the object yields no key.
// BuildIndex takes a result other than null as the tree's new root.
COdbNode* OdbIndexInsert(COdbNode* root, COdbPersist* object)
{
    return OdbHolding(root, [&]() -> COdbNode* {
        std::unique_ptr<COdbSelect> key(OdbMakeIndexKey(gOdbLeafClass, object));
        if (!key)
            return nullptr;
        int index = 0;
        int code = 0;
        COdbNode* leaf = root->Search(key.get(), index, code);
        key.reset();
        // Search finds no leaf in an empty tree, and the root then takes the entry itself.
        if (leaf == nullptr)
            leaf = root;
        return OdbHolding(leaf, [&] { return leaf->InsertObject(index, object); });
    });
}

// Compares just the part of a predicate that the index is ordered by. For an and-predicate that is
// the code it hands back beside its verdict. An entry with the right key that fails a further
// condition thus still belongs to the run, and ScanRun does not stop at it.
int COdbKeyPartSelect::Match(COdbPersist* target, int index, int* codeOut)
{
    int code = 0;
    const int result = fPredicate->Match(target, index, &code);
    const int key = fPredicate->TypeTag() == COdbAndSelect::kTag ? code : result;
    if (codeOut != nullptr)
        *codeOut = key;
    return key;
}

// ---- Walking classes ------------------------------------------------------------------

namespace {

// Carries one walk over a class and its subclasses. The first result other than null from fn ends
// the walk and becomes its answer.
struct ClassWalk {
    bool forward;
    OdbClassFunction fn;
    void* user;
    void* argument;
    std::set<int32_t> seen;

    void* Visit(int32_t classID, bool subclasses);
    void* Subclasses(COdbNode* root, int32_t after);
};

void* ClassWalk::Visit(int32_t classID, bool subclasses)
{
    // Every class is visited once: a class met again means its subclass lists loop.
    if (OdbFindMetaClass(classID) == nullptr || !seen.insert(classID).second)
        Damaged();
    const OdbClassRef ref = OdbFindClassEntry(classID, false);
    if (!ref)
        Damaged();
    // For class A with subclasses B and C a forward walk visits A, B, C and a backward walk C, B,
    // A. The node is held throughout, as both the function and the subclass visits may allocate.
    return OdbHolding(ref.node, [&]() -> void* {
        if (forward) {
            if (void* r = fn(ref.node, ref.index, argument, user))
                return r;
        }
        if (subclasses) {
            if (COdbNode* root = OdbGetSubclassRoot(ref)) {
                if (void* r = OdbHolding(root, [&] { return Subclasses(root, 0); }))
                    return r;
            }
        }
        if (!forward)
            return fn(ref.node, ref.index, argument, user);
        return nullptr;
    });
}

void* ClassWalk::Subclasses(COdbNode* root, int32_t after)
{
    // The IDs are copied out before a class is visited, so the visits may load, purge or change
    // nodes without disturbing the walk through the list.
    std::vector<int32_t> ids;
    {
        OdbTreeSettingsScope settings(kOdbSubclassClass);
        (void)OdbForEachEntry(
            root,
            [](COdbNode* leaf, int i, void*, void* user) -> void* {
                auto* list = static_cast<std::vector<int32_t>*>(user);
                if (list->size() > 131)
                    Damaged();  // more subclasses than the registry can hold
                list->push_back(static_cast<COdbSubclass*>(leaf)->ClassAt(i));
                return nullptr;
            },
            &ids);
    }
    // Skips the list up to and including the given class: from 3, 5, 8 with after 5 just 8 is
    // left. With after 0, or a class not in the list, nothing is skipped. The cut comes before the
    // reversal, so it refers to the stored order.
    if (after != 0) {
        auto it = std::find(ids.begin(), ids.end(), after);
        if (it != ids.end())
            ids.erase(ids.begin(), it + 1);
    }
    if (!forward)
        std::reverse(ids.begin(), ids.end());
    for (int32_t id : ids) {
        if (void* r = Visit(id, true))
            return r;
    }
    return nullptr;
}

}  // namespace

void* OdbForEachClass(int32_t classID, void* argument, bool forward, bool subclasses, OdbClassFunction fn, void* user)
{
    ClassWalk walk{forward, fn, user, argument, {}};
    return walk.Visit(classID, subclasses);
}

void* OdbForEachSubclass(COdbNode* root, bool forward, int32_t after, OdbClassFunction fn, void* user)
{
    if (root == nullptr)
        return nullptr;
    ClassWalk walk{forward, fn, user, nullptr, {}};
    // The class that the list belongs to is noted as seen though it is not visited, so a list that
    // leads back to it is caught as a loop.
    walk.seen.insert(static_cast<int32_t>(root->fID));
    return walk.Subclasses(root, after);
}

// Adds up the counts kept in the class entries without reading an object. A class not in the file
// answers -1, so it can be told from an empty one. A negative stored count adds 0, and the 64-bit
// sum is capped at INT32_MAX.
int32_t OdbCountObjects(int32_t classID, bool subclasses)
{
    if (!OdbFindClassEntry(classID, false))
        return -1;
    int64_t total = 0;
    (void)OdbForEachClass(
        classID, nullptr, true, subclasses,
        [](COdbClass* node, int index, void*, void* user) -> void* {
            *static_cast<int64_t*>(user) += std::max<int32_t>(0, node->EntryAt(index).objectCount);
            return nullptr;
        },
        &total);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// ---- Entering classes -----------------------------------------------------------------

namespace {

// Enters a class and, where needed, its ancestors. For C under B under A, with none in the file,
// the entries go in as C, B, A; then B joins A's list and last C joins B's. False means that the
// class was there already, and nothing is changed.
bool RegisterClass(int32_t classID, int depth)
{
    const COdbMetaClass* meta = OdbFindMetaClass(classID);
    if (meta == nullptr)
        OdbFail(kOdbUnknownClass);
    if (depth > 131)
        Damaged();  // the registry's parents loop
    if (OdbFindClassEntry(classID, false))
        return false;
    COdbDatabase& db = CurrentDatabase();
    const COdbFileFormat* format = db.GetWriteFormat();
    // The format being written limits how many index records an entry has room for. A class with
    // more indexes is refused before anything is inserted.
    const int limit = format != nullptr ? format->IndexRecordCount() : kOdbMaxIndexEntries;
    if (meta->fIndexCount > limit)
        OdbFail(kOdbNeedsNewerFormat);
    COdbClass::ClassEntry entry{};
    entry.classID = classID;
    entry.indexCount = static_cast<uint8_t>(meta->fIndexCount);
    for (int k = 0; k < meta->fIndexCount; ++k) {
        const COdbMetaClass::IndexEntry& t = meta->fIndexes[k];
        if (t.ownerClassID != classID && format != nullptr && format->Version() < kOdbFormat769)
            OdbFail(kOdbNeedsNewerFormat);
        // New records start without a tree and with mark 0. OdbGetIndexRoot makes the tree when
        // the first object is added.
        entry.indexes[k] = COdbClass::IndexRecord{t.indexClassID, t.ownerClassID, 0, t.keyTag, nullptr, -1, 0};
    }
    {
        OdbTreeSettingsScope settings(kOdbClassClass);
        COdbNode* root = db.GetClassRoot(true);
        OdbHolding(root, [&] {
            COdbIDSelect key(static_cast<uint32_t>(classID));
            int index = 0;
            int code = 0;
            COdbNode* leaf = root->Search(&key, index, code);
            if (leaf == nullptr)
                leaf = root;
            // A split installs a new root in the database itself.
            OdbHolding(leaf, [&] { (void)leaf->InsertEntry(index, &entry); });
        });
    }
    db.fHeaderChanged = true;
    ++db.fClassCount;

    const COdbMetaClass* parent = meta->GetParent(0);
    if (parent != nullptr) {
        if (!OdbFindClassEntry(parent->fID, false))
            (void)RegisterClass(parent->fID, depth + 1);
        // Looked up anew, because entering the parent may have split the class tree and moved its
        // entry.
        const OdbClassRef p = OdbFindClassEntry(parent->fID, false);
        if (!p)
            Damaged();
        OdbHolding(p.node, [&] {
            COdbNode* list = OdbGetSubclassRoot(p);
            if (list == nullptr) {
                // The list gets file space only if the parent's node has some, so that a stored
                // parent does not refer to a list without a place.
                list = OdbNewSubclass(0, p.node->fMark != 0, p.node, static_cast<uint32_t>(parent->fID));
                list->fRoot = true;
                COdbClass::ClassEntry& e = p.Entry();
                e.subclassRoot = list;
                e.subclassRootMark = list->fMark;
            }
            // A new list root reaches the entry through ReplaceChild.
            (void)OdbAddSubclass(list, classID);
            COdbClass::ClassEntry& e = p.Entry();
            ++e.subclassCount;
            p.node->SetDirtyState(kOdbEventChanged);
        });
    }
    return true;
}

}  // namespace

bool OdbRegisterClassInFile(int32_t classID) { return RegisterClass(classID, 0); }

// ---- Adding and removing objects ------------------------------------------------------

namespace {

// The primary entry of an ID in a class: its leaf (null when none) and index.
COdbNode* FindPrimaryEntry(const OdbClassRef& ref, uint32_t id, int& index)
{
    COdbNode* root = OdbGetIndexRoot(ref, 0, false);
    // ID 0 stands for an object that has not been given one, so it counts as not entered and is
    // not searched for.
    if (root == nullptr || id == 0)
        return nullptr;
    OdbTreeSettingsScope settings(kOdbIDIndexClass);
    gOdbObjectClass = ref.Entry().classID;
    COdbIDSelect key(id);
    return OdbHolding(root, [&] { return root->FindEntry(&key, index); });
}

// The ID index counts only as the first record. Code that adds, removes or finds objects relies on
// record 0 being this tree.
bool HasPrimary(const OdbClassRef& ref)
{
    const COdbClass::ClassEntry& e = ref.Entry();
    return e.indexCount > 0 && e.indexes[0].indexClassID == kOdbIDIndexClass;
}

// Removes the entry of the object's ID from one secondary tree: by its key, or when the
// key changed since the object was entered, by a scan for the ID.
void RemoveSecondary(COdbNode* root, COdbPersist* object)
{
    std::unique_ptr<COdbSelect> key(OdbMakeIndexKey(gOdbLeafClass, object));
    int index = 0;
    COdbNode* leaf = nullptr;
    if (key)
        leaf = OdbHolding(root, [&] { return root->FindEntry(key.get(), index); });
    key.reset();
    // The scan goes through the whole tree, so its cost grows with the number of entries. The walk
    // answers the leaf, and the index comes back through the scan record.
    if (leaf == nullptr) {
        struct Scan {
            uint32_t id;
            int index;
        } scan{object->fID, -1};
        leaf = static_cast<COdbNode*>(OdbForEachEntry(
            root,
            [](COdbNode* l, int i, void*, void* user) -> void* {
                auto* s = static_cast<Scan*>(user);
                uint32_t id = 0;
                if (l->GetEntryValue(i, kOdbTagID, kOdbTypeULong, &id) && id == s->id) {
                    s->index = i;
                    return l;
                }
                return nullptr;
            },
            &scan));
        index = scan.index;
    }
    // An object that this tree never held, for instance because it yields no key, is passed over
    // without failing.
    if (leaf != nullptr)
        (void)OdbRemoveEntryOf(leaf, index, nullptr);
}

}  // namespace

// Enters an object into the trees of its class and enters the class first if the file lacks it.
// Each index record is resolved to its owner, so an object of a subclass also lands in the trees
// it shares. A failure partway is not undone here.
void OdbCatalogueAddObject(COdbPersist* object)
{
    const int32_t classID = object->GetClassID();
    OdbClassRef ref = OdbFindClassEntry(classID, false);
    if (!ref) {
        (void)OdbRegisterClassInFile(classID);
        ref = OdbFindClassEntry(classID, false);
        if (!ref)
            Damaged();
    }
    OdbHolding(ref.node, [&] {
        if (!HasPrimary(ref))
            OdbFail(kOdbUnknownClass);  // a class without an ID index keeps no objects
        int index = 0;
        // An object with a parent already sits in a tree, and a second object under the same ID
        // would make lookups by ID ambiguous. Both are refused.
        if (object->fParent != nullptr || FindPrimaryEntry(ref, object->fID, index) != nullptr)
            OdbFail(kOdbAlreadyPresent);
        // The ID is given before the keys are made, since the ID index is ordered by it.
        if (object->fID == 0)
            object->fID = CurrentDatabase().NewID();
        const int count = ref.Entry().indexCount;
        for (int k = 0; k < count; ++k) {
            const OdbIndexChoice choice = OdbResolveOwner(ref, k);
            // A tree that awaits a rebuild takes no entries: SyncOne builds it later from the
            // objects in the ID index, this one included.
            if (!choice || choice.Record().rebuild)
                continue;
            OdbHolding(choice.owner.node, [&] {
                // The tree is made here if this is its first object.
                COdbNode* root = OdbGetIndexRoot(choice.owner, choice.rec, true);
                OdbTreeSettingsScope settings(choice.Record().indexClassID);
                UseRecord(choice.Record(), classID);
                // A split installs the new root in its class entry (ReplaceChild).
                (void)OdbIndexInsert(root, object);
            });
        }
        object->SetDirtyState(kOdbEventChanged);
        ++ref.Entry().objectCount;
        ref.node->SetDirtyState(kOdbEventChanged);
    });
}

// Takes an object out of its indexes, the ID index last. Looking it up there first means that an
// unknown object fails before any tree is touched, and the entry stays findable until the others
// are gone.
void OdbCatalogueRemoveObject(COdbPersist* object)
{
    const int32_t classID = object->GetClassID();
    const OdbClassRef ref = OdbFindClassEntry(classID, false);
    if (!ref || !HasPrimary(ref))
        OdbFail(kOdbNotPresent);
    OdbHolding(ref.node, [&] {
        OdbHolding(object, [&] {
            int primaryIndex = 0;
            COdbNode* primary = FindPrimaryEntry(ref, object->fID, primaryIndex);
            if (primary == nullptr)
                OdbFail(kOdbNotPresent);
            // Runs from the last record down to 1 and leaves record 0, the ID index, for the end.
            for (int k = ref.Entry().indexCount - 1; k >= 1; --k) {
                const OdbIndexChoice choice = OdbResolveOwner(ref, k);
                if (!choice || choice.Record().rebuild)
                    continue;
                OdbHolding(choice.owner.node, [&] {
                    COdbNode* root = OdbGetIndexRoot(choice.owner, choice.rec, false);
                    if (root == nullptr)
                        return;
                    OdbTreeSettingsScope settings(choice.Record().indexClassID);
                    UseRecord(choice.Record(), classID);
                    OdbHolding(root, [&] { RemoveSecondary(root, object); });
                });
            }
            // Found again: removing secondary entries may have purged the primary leaf.
            primary = FindPrimaryEntry(ref, object->fID, primaryIndex);
            if (primary == nullptr)
                Damaged();
            OdbTreeSettingsScope settings(kOdbIDIndexClass);
            gOdbObjectClass = classID;
            auto* leaf = static_cast<COdbIDIndex*>(primary);
            // The entry may hold an object in memory, and that need not be the one passed in: the
            // caller may have a separate object with the same ID. The held one is then the one
            // that is removed.
            COdbPersist* cached = leaf->SlotAt(primaryIndex).object;
            COdbPersist* holder = cached != nullptr ? cached : object;
            if (cached == nullptr) {
                // The entry names the object without holding it: it gives its place back.
                (void)OdbRemoveEntryOf(leaf, primaryIndex, nullptr);
                if (object->fMark != 0)
                    object->RemoveFromFile();
            } else {
                (void)OdbRemoveEntryOf(leaf, primaryIndex, holder);
                // The caller's separate copy loses its mark, so that it no longer refers to the
                // stored object that was just removed.
                if (cached != object)
                    object->fMark = 0;
            }
            COdbClass::ClassEntry& e = ref.Entry();
            // The count is kept from dropping below 0 when the stored one was too low.
            if (e.objectCount > 0)
                --e.objectCount;
            ref.node->SetDirtyState(kOdbEventChanged);
        });
    });
}

// ---- Finding objects ------------------------------------------------------------------

namespace {

// State of one search. With fn set, each match goes to fn, and user is its own data. With fn null
// and user set, user must point to a vector that collects the matches. With both null the search
// ends at the first match and answers it. Collected and answered objects carry a reference for the
// caller.
struct Find {
    COdbSelect* predicate;
    bool subclasses;
    int32_t searched;  // the class asked for
    OdbEntryFunction fn;
    void* user;
    void* argument;
    std::vector<int32_t> owners;  // shared trees walked already
    void* result = nullptr;
};

// One match: the caller's function, or the object collected or answered.
void* Deliver(Find& f, COdbNode* leaf, int index, bool narrow)
{
    COdbPersist* object = leaf->GetEntryObject(index);
    if (object == nullptr)
        return nullptr;  // an entry whose object is missing
    // A shared tree also holds objects of other classes. Searching class 11 alone in a tree owned
    // by class 10 thus drops the objects of 10 and of its other subclasses.
    if (narrow) {
        const int32_t id = object->GetClassID();
        const COdbMetaClass* meta = OdbFindMetaClass(id);
        if (id != f.searched && !(f.subclasses && meta != nullptr && meta->IsDerivedFrom(f.searched)))
            return nullptr;
    }
    if (f.fn != nullptr)
        return f.fn(leaf, index, f.argument, f.user);
    object->AddReference();
    if (f.user != nullptr) {
        auto* list = static_cast<std::vector<COdbPersist*>*>(f.user);
        // Growing the list can fail, and the reference just added would then have no owner.
        OdbGuard([&] { list->push_back(object); }, [&] { object->Release(); });
        return nullptr;
    }
    return object;
}

// Walks the run of entries around (leaf, index) whose key part matches, delivering
// those the whole predicate matches.
void* ScanRun(Find& f, COdbNode* start, int index, bool narrow)
{
    COdbKeyPartSelect keyPart(f.predicate);
    for (int direction : {-1, 1}) {
        COdbNode* leaf = start;
        int i = direction < 0 ? index - 1 : index;
        leaf->Hold();
        for (;;) {
            if (i < 0 || i >= leaf->fCount) {
                // The neighbour is fetched while this leaf is still held, since loading it may
                // purge. Each way out of the loop gives up exactly one hold, and so does each step
                // to a new leaf.
                COdbNode* next = direction < 0 ? leaf->PreviousLeaf() : leaf->NextLeaf();
                COdbPersist::Unhold();
                if (next == nullptr)
                    break;
                leaf = next;
                leaf->Hold();
                i = direction < 0 ? leaf->fCount - 1 : 0;
                continue;
            }
            if (keyPart.Match(leaf, i, nullptr) != kOdbEqual) {
                COdbPersist::Unhold();
                break;
            }
            if (f.predicate->Match(leaf, i, nullptr) == kOdbEqual) {
                if (void* r = Deliver(f, leaf, i, narrow)) {
                    COdbPersist::Unhold();
                    return r;
                }
            }
            i += direction;
        }
    }
    return nullptr;
}

void* SearchChoice(Find& f, const OdbClassRef& ref, const OdbIndexChoice& choice, bool served);

void* SearchClass(COdbClass* node, int index, void*, void* user)
{
    auto& f = *static_cast<Find*>(user);
    const OdbClassRef ref{node, index};
    bool served = false;
    const OdbIndexChoice choice = OdbChooseIndex(ref, f.predicate, served);
    if (!choice)
        return nullptr;  // a class without an ID index keeps no objects
    return OdbHolding(choice.owner.node, [&] { return SearchChoice(f, ref, choice, served); });
}

// Searches the tree chosen for one class. A tree shared by several classes is walked once for the
// whole search: with classes 10, 11 and 12 sharing an index of 10, a search with subclasses
// delivers all three at class 10, and finds that owner noted already at 11 and 12.
void* SearchChoice(Find& f, const OdbClassRef& ref, const OdbIndexChoice& choice, bool served)
{
    const int32_t classID = ref.Entry().classID;
    // A copy, as the record is still needed after calls that may allocate.
    const COdbClass::IndexRecord record = choice.Record();
    const int32_t owner = choice.owner.Entry().classID;
    bool narrow = false;
    if (served && choice.rec != 0) {
        if (std::find(f.owners.begin(), f.owners.end(), owner) != f.owners.end())
            return nullptr;  // that shared tree was walked already
        const int share = OdbGetShareCountFor(owner, record.indexClassID, record.keyTag);
        // Just one user, the class itself, means that the tree holds nothing but its objects, and
        // the class test in Deliver can be left out.
        if (share != 1 || owner != classID) {
            narrow = true;
            if (f.subclasses) {
                if (f.owners.size() >= static_cast<size_t>(kOdbMaxClassPath))
                    OdbFail(kOdbTooDeep);
                f.owners.push_back(owner);
            }
        }
    }
    COdbNode* root = OdbGetIndexRoot(choice.owner, choice.rec, false);
    if (root == nullptr)
        return nullptr;
    OdbTreeSettingsScope settings(record.indexClassID);
    UseRecord(record, owner);
    const int32_t saved = f.searched;
    if (narrow && !f.subclasses)
        f.searched = classID;
    void* result = OdbHolding(root, [&]() -> void* {
        // A served search jumps to the run by key. Otherwise each entry of the ID index is tested
        // against the whole predicate, and a null predicate matches them all.
        if (served) {
            COdbKeyPartSelect keyPart(f.predicate);
            int at = 0;
            COdbNode* leaf = root->FindEntry(&keyPart, at);
            return leaf != nullptr ? ScanRun(f, leaf, at, narrow) : nullptr;
        }
        return OdbForEachEntry(
            root,
            [](COdbNode* leaf, int i, void*, void* u) -> void* {
                auto& ff = *static_cast<Find*>(u);
                if (ff.predicate != nullptr && ff.predicate->Match(leaf, i, nullptr) != kOdbEqual)
                    return nullptr;
                return Deliver(ff, leaf, i, false);
            },
            &f);
    });
    // The settings of the walk go back to the class asked for before the next class is searched.
    f.searched = saved;
    return result;
}

}  // namespace

// Looks in the ID index of each class in turn and answers the first object found. No reference is
// added here, so a caller that keeps the object must add its own. OdbFindObjectByID, which goes
// through the general search, does hand out one.
COdbPersist* OdbFindByID(int32_t classID, uint32_t id, bool subclasses)
{
    if (gCurrentDatabase == nullptr || id == 0)
        return nullptr;
    OdbTreeSettingsScope settings(gOdbLeafClass);
    COdbIDSelect key(id);
    struct Lookup {
        uint32_t id;
    } lookup{id};
    return static_cast<COdbPersist*>(OdbForEachClass(
        classID, nullptr, true, subclasses,
        [](COdbClass* node, int index, void*, void* user) -> void* {
            const OdbClassRef ref{node, index};
            if (!HasPrimary(ref))
                return nullptr;
            int at = 0;
            COdbNode* leaf = FindPrimaryEntry(ref, static_cast<Lookup*>(user)->id, at);
            if (leaf == nullptr)
                return nullptr;
            OdbTreeSettingsScope inner(kOdbIDIndexClass);
            gOdbObjectClass = ref.Entry().classID;
            return OdbHolding(leaf, [&] { return leaf->GetEntryObject(at); });
        },
        &lookup));
}

void* OdbFindObjects(int32_t classID, COdbSelect* predicate, bool subclasses, OdbEntryFunction fn, void* user,
                     void* argument)
{
    // A class that is not in the file just has no matches. The walk below would treat the missing
    // entry as damage.
    if (!OdbFindClassEntry(classID, false))
        return nullptr;
    Find f{predicate, subclasses, classID, fn, user, argument, {}};
    OdbTreeSettingsScope settings(gOdbLeafClass);
    return OdbForEachClass(classID, nullptr, true, subclasses, SearchClass, &f);
}

// ---- Index upkeep ---------------------------------------------------------------------

namespace {

// Gives back the whole tree of a record owned by its class (the primary tree keeps its
// objects: it is never given back this way).
void GiveBackTree(const OdbClassRef& ref, int rec)
{
    COdbClass::IndexRecord& r = ref.Entry().indexes[rec];
    // A shared tree may be given back by its owner alone, as other classes still use it.
    if (r.ownerClassID != ref.Entry().classID || r.indexClassID == kOdbIDIndexClass)
        return;
    // The tree is loaded even though it is about to go, because its nodes are needed to give back
    // their file ranges.
    COdbNode* root = OdbGetIndexRoot(ref, rec, false);
    if (root == nullptr)
        return;
    OdbTreeSettingsScope settings(r.indexClassID);
    UseRecord(r, ref.Entry().classID);
    COdbClass::IndexRecord& again = ref.Entry().indexes[rec];
    // The record lets go of the tree before the ranges go, so a failure in between does not leave
    // it naming a tree that is partly gone.
    again.root = nullptr;
    again.rootMark = 0;
    root->fParent = nullptr;
    OdbGuard([&] { root->RemoveFromFile(); }, [&] { root->Release(); });
    root->Release();
    ref.node->SetDirtyState(kOdbEventChanged);
}

// Builds the tree of an index owned by ownerClass from the objects of every class that
// uses it; answers the root (one reference) or null when no object was entered.
COdbNode* BuildIndex(int32_t ownerClass, const COdbMetaClass::IndexEntry& t)
{
    struct Build {
        COdbMetaClass::IndexEntry t;
        int32_t owner;
        int remaining;
        COdbNode* root;
    } build{t, ownerClass, t.useCount, nullptr};
    OdbGuard(
        [&] {
            (void)OdbForEachClass(
                ownerClass, nullptr, true, true,
                [](COdbClass* node, int index, void*, void* user) -> void* {
                    auto& b = *static_cast<Build*>(user);
                    const OdbClassRef ref{node, index};
                    const int32_t classID = ref.Entry().classID;
                    const COdbMetaClass* meta = OdbFindMetaClass(classID);
                    bool takes = false;
                    for (int k = 0; meta != nullptr && k < meta->fIndexCount; ++k) {
                        const COdbMetaClass::IndexEntry& x = meta->fIndexes[k];
                        takes = takes || (x.indexClassID == b.t.indexClassID && x.keyTag == b.t.keyTag &&
                                          x.ownerClassID == b.owner);
                    }
                    if (!takes)
                        return nullptr;
                    // Counts down the classes that use the index, so the walk can end early: with
                    // a useCount of 2, the second such class brings it to 0 and the rest are not
                    // visited.
                    --b.remaining;
                    COdbNode* primary = HasPrimary(ref) ? OdbGetIndexRoot(ref, 0, false) : nullptr;
                    if (primary != nullptr) {
                        std::vector<COdbPersist*> objects;
                        struct Gather {
                            std::vector<COdbPersist*>* list;
                        } gather{&objects};
                        OdbTreeSettingsScope settings(kOdbIDIndexClass);
                        gOdbObjectClass = classID;
                        OdbHolding(primary, [&] {
                            (void)OdbForEachEntry(
                                primary,
                                [](COdbNode* leaf, int i, void*, void* u) -> void* {
                                    COdbPersist* o = leaf->GetEntryObject(i);
                                    if (o != nullptr) {
                                        o->AddReference();
                                        static_cast<Gather*>(u)->list->push_back(o);
                                    }
                                    return nullptr;
                                },
                                &gather);
                        });
                        // The objects are gathered with references first and entered afterwards,
                        // because the walk and the inserts need different tree settings, and an
                        // insert may purge objects that nothing holds.
                        const ReleaseEach drop{objects};
                        gOdbLeafClass = b.t.indexClassID;
                        gOdbKeyTag = b.t.keyTag;
                        for (COdbPersist* o : objects) {
                            // The root is made at the first object, so an index over no objects
                            // stays without a tree.
                            if (b.root == nullptr) {
                                b.root = OdbNewIndexLeaf(b.t.indexClassID);
                                OdbFailNil(b.root);
                                b.root->fRoot = true;
                                b.root->fID = static_cast<uint32_t>(b.t.indexClassID);
                                b.root->AllocateInFile();
                            }
                            // No class entry holds this root yet, so a split cannot install its
                            // new root through one. The insert's answer has to be taken over by
                            // hand.
                            if (COdbNode* r = OdbIndexInsert(b.root, o))
                                b.root = r;
                        }
                    }
                    return b.remaining <= 0 ? node : nullptr;
                },
                &build);
        },
        [&] {
            if (build.root != nullptr) {
                OdbGuard([&] { build.root->RemoveFromFile(); }, [&] { build.root->Release(); });
                build.root->Release();
            }
        });
    return build.root;
}

// Brings the index records of a class in line with the registry, position by position, and answers
// whether anything changed. A class not in the file has nothing to bring in line.
bool SyncOne(int32_t classID)
{
    const COdbMetaClass* meta = OdbFindMetaClass(classID);
    if (meta == nullptr)
        OdbFail(kOdbUnknownClass);
    const OdbClassRef ref = OdbFindClassEntry(classID, false);
    if (!ref)
        return false;
    const COdbFileFormat* format = CurrentDatabase().GetWriteFormat();
    const int n = std::min<int>(meta->fIndexCount, format != nullptr ? format->IndexRecordCount() : 6);
    bool changed = false;
    OdbHolding(ref.node, [&] {
        for (int p = 0; p < n; ++p) {
            const COdbMetaClass::IndexEntry& t = meta->fIndexes[p];
            if (t.ownerClassID != classID && format != nullptr && format->Version() < kOdbFormat769)
                OdbFail(kOdbNeedsNewerFormat);
            COdbClass::ClassEntry& e = ref.Entry();
            if (p < e.indexCount) {
                COdbClass::IndexRecord& r = e.indexes[p];
                const bool same = r.indexClassID == t.indexClassID && r.keyTag == t.keyTag &&
                                  r.ownerClassID == t.ownerClassID;
                // A matching record keeps its tree; just the number of classes using it is taken
                // over from the registry.
                if (same && !r.rebuild) {
                    r.shareCount = t.useCount;
                    continue;
                }
                changed = true;
                GiveBackTree(ref, p);
                // A record that does not fit is dropped, the later ones move up, and the same
                // position is tried again. With ID, A, B in the file and ID, B in the registry,
                // A's tree goes, B moves to position 1 and fits there with its tree intact.
                if (!same && ref.Entry().indexes[p].indexClassID != kOdbIDIndexClass) {
                    COdbClass::ClassEntry& x = ref.Entry();
                    for (int k = p + 1; k < x.indexCount; ++k)
                        x.indexes[k - 1] = x.indexes[k];
                    x.indexes[x.indexCount - 1] = COdbClass::IndexRecord{};
                    --x.indexCount;
                    ref.node->SetDirtyState(kOdbEventChanged);
                    --p;
                    continue;
                }
            }
            changed = true;
            COdbNode* built = nullptr;
            // The owner alone builds a shared tree. A class that merely uses it gets a record
            // without a root, and OdbResolveOwner leads from there to the owner's.
            if (t.useCount != 0 && t.ownerClassID == classID && t.indexClassID != kOdbIDIndexClass)
                built = BuildIndex(classID, t);
            COdbClass::ClassEntry& x = ref.Entry();
            if (p >= x.indexCount)
                x.indexCount = static_cast<uint8_t>(p + 1);
            COdbClass::IndexRecord& r = x.indexes[p];
            // The ID index is the one tree that cannot be built anew from other data, since it is
            // what leads to the objects. Its root and mark are carried over into the new record.
            const COdbNode* keep = r.indexClassID == kOdbIDIndexClass ? r.root : nullptr;
            const uint32_t keepMark = r.indexClassID == kOdbIDIndexClass ? r.rootMark : 0;
            r = COdbClass::IndexRecord{t.indexClassID, t.ownerClassID, keepMark, t.keyTag,
                                       const_cast<COdbNode*>(keep), t.useCount, 0};
            // The new tree is tied to the class node here, because BuildIndex leaves it without a
            // parent. From now on a split reaches the record through ReplaceChild.
            if (built != nullptr) {
                built->fParent = ref.node;
                built->fID = static_cast<uint32_t>(t.indexClassID);
                r.root = built;
                r.rootMark = built->fMark;
            }
            ref.node->SetDirtyState(kOdbEventChanged);
        }
        COdbClass::ClassEntry& e = ref.Entry();
        // Records beyond those wanted are dropped from the end, so none of the others has to move.
        while (e.indexCount > n) {
            changed = true;
            GiveBackTree(ref, e.indexCount - 1);
            ref.Entry().indexes[ref.Entry().indexCount - 1] = COdbClass::IndexRecord{};
            --ref.Entry().indexCount;
            ref.node->SetDirtyState(kOdbEventChanged);
        }
    });
    return changed;
}

}  // namespace

// Collects the class IDs first and then works through them, as SyncOne builds trees and changes
// entries that the class walk would be standing on.
bool OdbSyncIndexes(int32_t classID, bool subclasses)
{
    std::vector<int32_t> classes;
    (void)OdbForEachClass(
        classID, nullptr, true, subclasses,
        [](COdbClass* node, int index, void*, void* user) -> void* {
            static_cast<std::vector<int32_t>*>(user)->push_back(node->EntryAt(index).classID);
            return nullptr;
        },
        &classes);
    bool changed = false;
    for (int32_t id : classes)
        changed = SyncOne(id) || changed;
    return changed;
}

// The mark goes one way: once a class is temporary, a later call with false returns early and
// leaves it so. A class that is not in the file is passed over.
void OdbMarkClassTemporary(int32_t classID, bool value)
{
    const OdbClassRef ref = OdbFindClassEntry(classID, false);
    if (!ref || ref.Entry().temporary != 0)
        return;
    ref.Entry().temporary = value ? 1 : 0;
    ref.node->SetDirtyState(kOdbEventChanged);
}

namespace {

std::vector<int32_t> ClassesInFile()
{
    COdbNode* root = CurrentDatabase().GetClassRoot(false);
    if (root == nullptr)
        return {};
    return OdbClassIDsOfTree(root);
}

}  // namespace

// Answers copies of the IDs, so callers can go on to change the tree while they work through the
// list.
std::vector<int32_t> OdbClassIDsOfTree(COdbNode* root)
{
    std::vector<int32_t> classes;
    OdbHolding(root, [&] {
        (void)OdbForEachEntry(
            root,
            [](COdbNode* leaf, int i, void*, void* user) -> void* {
                auto* c = dynamic_cast<COdbClass*>(leaf);
                if (c == nullptr)
                    Damaged();
                static_cast<std::vector<int32_t>*>(user)->push_back(c->EntryAt(i).classID);
                return nullptr;
            },
            &classes);
    });
    return classes;
}

// For a temporary class, or for all classes when asked, whole trees are given back, which spares
// removing the objects one by one. In other classes just the objects that carry the temporary tag
// are found and removed.
void OdbCatalogueRemoveTemporaries(bool all)
{
    for (int32_t classID : ClassesInFile()) {
        const OdbClassRef ref = OdbFindClassEntry(classID, false);
        // Without a mark the ID index has no place in the file, so there are no stored objects to
        // remove.
        if (!ref || !HasPrimary(ref) || ref.Entry().indexes[0].rootMark == 0)
            continue;
        OdbHolding(ref.node, [&] {
            if (ref.Entry().temporary != 0 || all) {
                // Every tree goes, the primary one with its objects' space.
                for (int k = ref.Entry().indexCount - 1; k >= 0; --k) {
                    COdbClass::IndexRecord& r = ref.Entry().indexes[k];
                    // A tree owned by another class is left standing, as it also serves that
                    // class.
                    if (r.ownerClassID != classID)
                        continue;
                    COdbNode* root = OdbGetIndexRoot(ref, k, false);
                    if (root == nullptr)
                        continue;
                    OdbTreeSettingsScope settings(r.indexClassID);
                    UseRecord(r, classID);
                    COdbClass::IndexRecord& again = ref.Entry().indexes[k];
                    again.root = nullptr;
                    again.rootMark = 0;
                    root->fParent = nullptr;
                    OdbGuard([&] { root->RemoveFromFile(); }, [&] { root->Release(); });
                    root->Release();
                }
                // The objects went with their trees, so the count is set to 0 rather than lowered
                // step by step.
                ref.Entry().objectCount = 0;
                ref.node->SetDirtyState(kOdbEventChanged);
                return;
            }
            std::vector<COdbPersist*> doomed;
            COdbBooleanSelect temporary(kOdbTagTemporary, true);
            // Made before the search, so that objects already collected are released even if the
            // search fails halfway. Removing starts only after the search is over, as it changes
            // the trees being searched.
            const ReleaseEach drop{doomed};
            (void)OdbFindObjects(classID, &temporary, false, nullptr, &doomed, nullptr);
            for (COdbPersist* o : doomed)
                OdbCatalogueRemoveObject(o);
        });
    }
}

// ---- Database entry points ------------------------------------------------------------

void OdbAddObject(COdbDatabase& db, COdbPersist* object)
{
    // Refused before anything is written, so that a refusal leaves the database writable.
    db.Guarded(false, [&] {
        const OdbClassRef ref = OdbFindClassEntry(object->GetClassID(), false);
        int index = 0;
        if (object->fParent != nullptr || (ref && HasPrimary(ref) && FindPrimaryEntry(ref, object->fID, index)))
            OdbFail(kOdbAlreadyPresent);
    });
    db.Guarded(true, [&] {
        OdbCatalogueAddObject(object);
        db.fHeaderChanged = true;
    });
}

void OdbRemoveObject(COdbDatabase& db, COdbPersist* object)
{
    // As with adding, the question is asked in a call that does not write, so an object that is
    // not there is refused before the writing one starts.
    db.Guarded(false, [&] {
        const OdbClassRef ref = OdbFindClassEntry(object->GetClassID(), false);
        int index = 0;
        if (!ref || !HasPrimary(ref) || FindPrimaryEntry(ref, object->fID, index) == nullptr)
            OdbFail(kOdbNotPresent);
    });
    db.Guarded(true, [&] {
        OdbCatalogueRemoveObject(object);
        db.fHeaderChanged = true;
    });
}

// With a null database the current one is searched, and with neither the answer is null. With no
// function and no list the search stops at the first match, which carries one reference for the
// caller. A null key matches the first object.
COdbPersist* OdbFindObject(COdbDatabase* db, int32_t classID, COdbSelect* key, bool subclasses)
{
    COdbDatabase* target = db != nullptr ? db : dynamic_cast<COdbDatabase*>(gCurrentDatabase);
    if (target == nullptr)
        return nullptr;
    COdbPersist* found = nullptr;
    target->Guarded(false, [&] {
        found = static_cast<COdbPersist*>(OdbFindObjects(classID, key, subclasses, nullptr, nullptr, nullptr));
    });
    return found;
}

COdbPersist* OdbFindObjectByID(COdbDatabase* db, int32_t classID, uint32_t id, bool subclasses)
{
    // ID 0 names no object; as a predicate it would match any.
    if (id == 0)
        return nullptr;
    COdbIDSelect key(id);
    return OdbFindObject(db, classID, &key, subclasses);
}

bool OdbAddClass(COdbDatabase& db, int32_t classID)
{
    bool added = false;
    db.Guarded(true, [&] { added = OdbRegisterClassInFile(classID); });
    return added;
}

int32_t OdbCountObjectsIn(COdbDatabase& db, int32_t classID, bool subclasses)
{
    int32_t count = 0;
    // A class that is not in the file gives -1 inside, and callers here see it as 0 objects.
    db.Guarded(false, [&] { count = std::max(0, OdbCountObjects(classID, subclasses)); });
    return count;
}

void OdbRemoveTemporaries(COdbDatabase& db, bool all)
{
    // With no temporaries noted, the call returns before a writing operation is begun.
    if (!db.fTemporaries)
        return;
    db.Guarded(true, [&] {
        OdbTreeSettingsScope settings(kOdbClassClass);
        OdbCatalogueRemoveTemporaries(all);
    });
}

void OdbSetClassTemporary(COdbDatabase& db, int32_t classID, bool value)
{
    db.Guarded(true, [&] { OdbMarkClassTemporary(classID, value); });
}

// Brings the indexes of each class in the file in line with the registry, between two
// notifications to the environment. The header is marked as changed only when some class did
// change.
void OdbReconcile(COdbDatabase& db)
{
    db.Guarded(true, [&] {
        OdbGetEnvironment().Notify(kOdbNotifyReconcileBegin);
        bool changed = false;
        for (int32_t classID : ClassesInFile())
            changed = SyncOne(classID) || changed;
        if (changed)
            db.fHeaderChanged = true;
        OdbGetEnvironment().Notify(kOdbNotifyReconcileEnd);
    });
}
