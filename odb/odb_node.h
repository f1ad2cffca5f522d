// Node trees: every tree of the database file (class tree, free space, indexes, subclass
// lists) is made of fixed-capacity nodes. Leaves hold the entries; interior nodes
// (COdbInode) hold only their children's marks, so a search probes the children
// themselves. This layer has the node base, the tree algorithms (search, insertion with
// splitting, removal with merging and collapsing) and the stored layout of each node.
//
// References: a parent's entry owns one reference to its cached child; a root is owned
// by its owner (fParent: the object holding the root reference, or none for the class
// tree and the free-space tree, which the database holds). When a tree's root changes,
// the new root is installed in the owner at once (OdbInstallRoot), the reference moving
// with it, and is also returned to the caller.
//
// Purging may run inside any allocation: code keeping a node across a step that can
// allocate holds it (Hold) or has it marked busy, which keeps it and its ancestors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "odb/odb_select.h"

// Tags of the node fields.
constexpr uint32_t kOdbTagCount = 0x4E4E636E;  // 'NNcn'
constexpr uint32_t kOdbTagEntry = 0x4E4E6574;  // 'NNet'
constexpr int kOdbMaxTreeDepth = 32;

// The three settings every tree operation runs with.
extern int32_t gOdbLeafClass;    // the class of leaves loaded below interior nodes
extern int32_t gOdbObjectClass;  // the class whose objects index entries refer to
extern uint32_t gOdbKeyTag;      // the field an index is keyed on

// Saves the three settings and puts them back at the end of the scope.
class OdbTreeSettingsScope {
public:
    explicit OdbTreeSettingsScope(int32_t leafClass)
        : fLeaf(gOdbLeafClass), fObject(gOdbObjectClass), fKey(gOdbKeyTag)
    {
        gOdbLeafClass = leafClass;
    }
    ~OdbTreeSettingsScope()
    {
        gOdbLeafClass = fLeaf;
        gOdbObjectClass = fObject;
        gOdbKeyTag = fKey;
    }
    OdbTreeSettingsScope(const OdbTreeSettingsScope&) = delete;
    OdbTreeSettingsScope& operator=(const OdbTreeSettingsScope&) = delete;

private:
    int32_t fLeaf;
    int32_t fObject;
    uint32_t fKey;
};

class COdbInode;
class COdbNode;

// Cursors standing on leaves (fCursors; the cursor layer, odb_cursor.cpp, defines these
// two, declared here so a leaf can call them without including the layer above it):
// MoveEntries moves the cursors of the entries it moves, and RemoveEntry first makes the
// cursors on the removed entry step off it.
void OdbCursorsMoved(COdbNode* source, int first, int count, COdbNode* destination, int target);
void OdbCursorsRemoving(COdbNode* node, int index);

class COdbNode : public COdbPersist {
public:
    // entries: the derived class's inline array of capacity entries.
    COdbNode(uint8_t count, bool leaf, COdbPersist* parent, uint8_t* entries);

    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override;
    [[nodiscard]] uint32_t ForEachTag(int& index) const override;
    bool GetFieldName(uint32_t tag, COdbFixedString& name) const override;
    bool GetValue(uint32_t tag, uint32_t type, void* buffer) override;
    bool SetValue(uint32_t tag, uint32_t type, const void* buffer) override;
    // The header and count, then the class's entries (ReadEntries). Refuses a count
    // above the capacity.
    void ReadObject(COdbBufferedStream& stream) override;
    void WriteObject(COdbBufferedStream& stream) override;
    void DetachChild(COdbPersist* child) override;
    void AllocateInFile() override;  // file space without an object ID
    void MoveInFile(uint32_t mark) override;

    // Tree operations. Both answer the tree's new root when it changed, else null.
    virtual COdbNode* RemoveEntry(int index);
    // Searches for the key; answers the leaf where the search ended, with the position
    // and result code: 0 not found (index is where the key belongs), 1 beyond the last
    // entry, 2 found, 4 before entry 0.
    virtual COdbNode* Search(COdbSelect* key, int& index, int& code);
    [[nodiscard]] virtual int IndexOfChild(const COdbPersist* /*child*/) const { return -1; }
    [[nodiscard]] virtual uint32_t GetEntrySize() const = 0;
    // The leading bytes of an entry that a key search reads; what follows is cached
    // state (a loaded object's pointer) that copies of entries must not carry.
    [[nodiscard]] virtual uint32_t GetSearchedBytes() const { return GetEntrySize(); }
    [[nodiscard]] int EntryCount() const override { return fCount; }
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override;
    virtual COdbNode* FirstLeaf() { return this; }
    virtual COdbNode* LastLeaf() { return this; }
    [[nodiscard]] virtual int GetCapacity() const { return 32; }
    // One level of a tree walked in key order: the node after (before) this node's child
    // at index, crossing into the neighbouring interior node on the same level; null past
    // either end and in a leaf (see COdbInode). The answer is not held.
    virtual COdbNode* NextChild(int /*index*/) { return nullptr; }
    virtual COdbNode* PreviousChild(int /*index*/) { return nullptr; }
    virtual COdbNode* InsertObject(int /*index*/, COdbPersist* /*object*/) { return nullptr; }
    virtual void EntryMoved(int /*index*/) {}
    // Per-class stored entries (count of them) in a format.
    virtual void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) = 0;
    virtual void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) = 0;

    COdbNode* InsertEntry(int index, const void* entry);
    void MoveEntries(int source, COdbNode* destination, int target, int count, int direction);
    void SetCount(int count);
    COdbNode* FindEntry(COdbSelect* key, int& index);
    COdbNode* NextLeaf();
    COdbNode* PreviousLeaf();
    COdbNode* FindRoot();
    [[nodiscard]] COdbInode* ParentNode() const;
    [[nodiscard]] uint8_t* Entry(int index) { return fEntries + static_cast<size_t>(index) * GetEntrySize(); }
    // Makes a node of this class with count entries; with reserve it gets file space.
    COdbNode* NewSibling(int count, bool reserve);

    uint8_t fRotor = 0;
    uint8_t fCount = 0;
    // Set whenever the parent hands this node out (GetChild): the node was used since a
    // purge last passed it.
    bool fUsed = false;
    void* fCursors = nullptr;

protected:
    // A leaf used since the last purge pass over it stays through an allocation's first
    // pass, which forgets the use (a second chance); a later pass, or a purge asked for
    // outside an allocation, takes it whatever it was.
    bool SecondChance();
    // The entries as bytes (an interior node's child marks only), to tell whether reading
    // the node again changed what searches see.
    std::string KeyBytes();
    uint8_t* fEntries;
};

// Interior node: child marks and the cached children.
class COdbInode : public COdbNode {
public:
    struct Slot {
        uint32_t mark;
        COdbNode* child;
    };

    COdbInode(uint8_t count, COdbPersist* parent);
    ~COdbInode() override;

    [[nodiscard]] int32_t GetClassID() const override { return kOdbInodeClass; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override;
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate) override;
    void AllocateInFile() override;
    void RemoveFromFile() override;
    bool Purge() override;
    uint32_t Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat) override;
    bool PurgeFor(uint32_t& amount) override;
    void ForgetChild(int index) override;
    void ReadObject(COdbBufferedStream& stream) override;

    COdbNode* Search(COdbSelect* key, int& index, int& code) override;
    [[nodiscard]] int IndexOfChild(const COdbPersist* child) const override;
    [[nodiscard]] uint32_t GetEntrySize() const override { return sizeof(Slot); }
    COdbNode* FirstLeaf() override;
    COdbNode* LastLeaf() override;
    // An index above the count (-1 among them) starts the walk here: child 0. Past the
    // last child the parent's next node on this level is asked; when that is an interior
    // node with children its first child is the answer, else that node itself.
    COdbNode* NextChild(int index) override;
    // The child at index - 1; an index above the count starts at the last child. Before
    // child 0 the parent's previous node on this level is asked; when that is an
    // interior node with children its last child is the answer, else that node itself.
    COdbNode* PreviousChild(int index) override;
    COdbPersist* GetEntryObject(int index) override { return GetChild(index); }
    COdbNode* InsertObject(int index, COdbPersist* object) override;
    void EntryMoved(int index) override;
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) override;
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) override;

    // The child at index, loaded on first use (with the current leaf class).
    COdbNode* GetChild(int index);
    // Takes over the caller's reference to child.
    COdbNode* InsertChild(int index, COdbNode* child) { return InsertObject(index, child); }
    COdbNode* Rebalance(int childIndex);
    COdbNode* Collapse();
    // A child got a new file place: the entry takes it.
    void ChildMoved(int index, uint32_t mark);
    [[nodiscard]] Slot& SlotAt(int index) { return fSlots[index]; }
    // Whether the children are leaves, once one was loaded (-1 before): all leaves lie at
    // one depth, so the next child is read knowing its kind and length.
    int8_t fChildLeaf = -1;

private:
    // What probing one child's subtree answered: a leaf found by searching it, or the
    // subtree's first or last leaf, which is loaded only when it is the answer.
    struct Probe {
        int child = 0;
        int end = 0;  // 0: leaf and at are set; 1: the first leaf, position 0; 2: the last leaf, at its end
        COdbNode* leaf = nullptr;
        int at = 0;
        int code = 0;
    };
    // How many children are cached, so that a purge passes over a node holding none
    // without reading its slots. The count is kept while no tree changes (loads and
    // purges keep it); after any change it is counted again.
    int CachedChildren();
    void ChildCached(bool cached);
    uint64_t fCachedEdits = 0;
    uint8_t fCachedChildren = 0;

    Probe ProbeChild(int index, COdbSelect* key);
    COdbNode* Answer(Probe& probe);
    int MatchEnd(int index, int end, COdbSelect* key);

    // Copies of the first (even) and last (odd) entry of each child's subtree in a
    // secondary index tree, and in a primary tree searched by ID, so that a search
    // probes children without reading their leaves. A copy holds while no node of any
    // tree has changed since it was taken.
    struct EndCopy {
        uint64_t edits = 0;
        std::string bytes;  // the entry, trailing zero bytes dropped
    };
    std::unique_ptr<EndCopy[]> fEnds;
    // When the last copy was taken: some copy holds exactly while nothing changed since.
    uint64_t fEndsTaken = 0;
    Slot fSlots[32] = {};
};

// Leaf of a class's subclass list: class IDs in registration order.
class COdbSubclass : public COdbNode {
public:
    COdbSubclass(uint8_t count, COdbPersist* parent);
    [[nodiscard]] int32_t GetClassID() const override { return kOdbSubclassClass; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat*) const override { return 40; }
    [[nodiscard]] uint32_t GetEntrySize() const override { return 4; }
    [[nodiscard]] int GetCapacity() const override { return 8; }
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) override;
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) override;
    [[nodiscard]] int32_t ClassAt(int index) const { return fIDs[index]; }

private:
    int32_t fIDs[8] = {};
};

// Leaf of the class tree. Its layout is here; what it does with it belongs to the
// class catalogue, which defines the operations marked below.
class COdbClass : public COdbNode {
public:
    struct IndexRecord {
        int32_t indexClassID;
        int32_t ownerClassID;
        uint32_t rootMark;
        uint32_t keyTag;
        COdbNode* root;      // cached, never stored
        int16_t shareCount;  // -1 until counted
        uint8_t rebuild;
    };
    struct ClassEntry {
        int32_t objectCount;
        int32_t classID;
        uint8_t temporary;
        uint8_t subclassCount;
        uint32_t subclassRootMark;
        COdbNode* subclassRoot;
        uint8_t indexCount;
        IndexRecord indexes[6];
        uint32_t reserved;
        void* reservedPointer;
    };

    COdbClass(uint8_t count, COdbPersist* parent);
    [[nodiscard]] int32_t GetClassID() const override { return kOdbClassClass; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override;
    [[nodiscard]] uint32_t GetEntrySize() const override { return sizeof(ClassEntry); }
    [[nodiscard]] int GetCapacity() const override { return 16; }
    void ReadEntries(COdbBufferedStream& stream, const COdbFileFormat* format, int count) override;
    void WriteEntries(COdbBufferedStream& stream, const COdbFileFormat* format) override;
    [[nodiscard]] ClassEntry& EntryAt(int index) { return fClasses[index]; }

    // Defined by the class catalogue (odb_catalogue.cpp): the entries' cached subclass
    // and index roots are this node's children.
    ~COdbClass() override;
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override;
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate) override;
    uint32_t Reformat(const COdbFileFormat* oldFormat, const COdbFileFormat* newFormat) override;
    bool Purge() override;
    bool PurgeFor(uint32_t& amount) override;
    void DetachChild(COdbPersist* child) override;
    void ForgetChild(int index) override;
    bool ReplaceChild(COdbPersist* old, COdbPersist* replacement) override;
    void EntryMoved(int index) override;

private:
    ClassEntry fClasses[16] = {};
};

// Loads the node stored at mark: a leaf of leafClass when its stored leaf bit is set,
// else an interior node. Refuses marks inside the header or past the end, unknown or
// non-node leaf classes, and paths deeper than 32 or returning to an ancestor.
COdbNode* OdbLoadNode(int32_t leafClass, uint32_t mark, COdbPersist* parent, uint32_t id);
// How many leaves OdbLoadNode has read from files in this process; tests and benchmarks
// take the difference around a search to see how much of a tree it touched.
uint64_t OdbLeafReads();
// Trees were changed behind the nodes' own operations (a revert going back to the file):
// what interior nodes remember of their subtrees is forgotten.
void OdbTreesChanged();
COdbInode* OdbNewInode(int count, bool reserve);
COdbSubclass* OdbNewSubclass(int count, bool reserve, COdbPersist* parent, uint32_t id);
// Appends a class ID to a subclass list; answers the new root or null.
COdbNode* OdbAddSubclass(COdbNode* root, int32_t classID);
// Makes newRoot (or none) the root in place of oldRoot: the owner takes it, or for the
// owner-less class tree and free-space tree, the current database.
void OdbInstallRoot(COdbPersist* owner, uint32_t treeID, COdbNode* oldRoot, COdbNode* newRoot);

using OdbEntryFunction = void* (*)(COdbNode* leaf, int index, void* argument, void* user);
// Calls fn for every entry in order until it answers non-null; answers that.
void* OdbForEachEntry(COdbNode* root, OdbEntryFunction fn, void* user);
// From a found position, calls fn for every neighbouring entry the predicate matches,
// walking left then right across leaves; a non-null answer stops the scan.
void* OdbScanMatches(COdbNode* leaf, int index, COdbSelect* key, OdbEntryFunction fn, void* user, void* argument);
