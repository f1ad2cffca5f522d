// Cursors: a cursor walks the entries of one tree in key order, forward or backward,
// stopping at the entries its predicate matches. It stays valid while the tree changes:
// every leaf lists the cursors standing on it, and insertions, splits and merges move
// them with their entries; a cursor whose entry is removed steps off it (to the next
// match, else the previous one), and one that cannot (the tree's last entry went) is
// detached: no leaf, state 3.
//
// Modes: in full mode the walk covers every entry; in key mode it starts where the
// predicate's search lands and ends as soon as the predicate's key part stops matching
// (an AND's key part is its key-count leading sub-predicates).
//
// States: 0 on an entry, 1 past the end in the cursor's direction, 2 before the start,
// 3 no tree (detached; closing the cursor's database detaches it too).
//
// The class iterator walks the objects of a class and, when asked, of every class below
// it: forward a class before its subclasses in entry order, backward exactly the reverse.
// For each class it uses the index a find would (odb_catalogue.h), and walks an index
// shared by several classes once.
#pragma once

#include <cstdint>
#include <vector>

#include "odb/odb_catalogue.h"

constexpr uint32_t kOdbCursorKind = 0x69746572;    // 'iter'
constexpr uint32_t kOdbIteratorKind = 0x496E6478;  // 'Indx'

class COdbCursor {
public:
    enum State : int16_t { kOnEntry = 0, kPastEnd = 1, kBeforeStart = 2, kNoTree = 3 };

    // A cursor over the tree of start (an interior node is descended to its first leaf),
    // filtering with predicate (borrowed; none: every entry). The current tree settings
    // are kept and installed for every operation. With startNow it is Reset at once.
    COdbCursor(COdbDatabase* database, COdbNode* start, COdbSelect* predicate, bool forward, bool startNow);
    virtual ~COdbCursor();
    COdbCursor(const COdbCursor&) = delete;
    COdbCursor& operator=(const COdbCursor&) = delete;

    [[nodiscard]] virtual uint32_t GetKind() const { return kOdbCursorKind; }
    [[nodiscard]] virtual COdbSelect* GetPredicate() const { return fPredicate; }
    virtual void SetPredicate(COdbSelect* predicate) { fPredicate = predicate; }
    // Enters the object after the current entry of the current leaf (the new root or null).
    virtual COdbNode* InsertAfter(COdbPersist* object);
    // The object of the current entry when on a match, else null (no reference added).
    [[nodiscard]] virtual COdbPersist* Current();
    // fn(leaf, index, 0, user) for the current and every following match until non-null.
    virtual void* ForEach(OdbEntryFunction fn, void* user);
    // |n| matches in the cursor's direction (n > 0) or against it; true when all were made.
    virtual bool Move(int n);
    [[nodiscard]] bool IsValid() const { return fOnMatch && fState == kOnEntry; }
    // Advance (or go back) and answer the new current object, or null.
    virtual COdbPersist* Next();
    virtual COdbPersist* Previous();
    // Removes the current entry when on a match; the cursor steps off it.
    virtual void RemoveCurrent();
    // Positions the cursor at the start of its walk.
    virtual void Reset();
    // One step to the next match in an absolute direction (+1 ascending, -1 descending).
    virtual bool Step(int direction);
    virtual bool NextClass(int /*direction*/) { return false; }

    // Moves to a leaf and index (an interior node is descended to its first leaf).
    void SetPosition(COdbNode* leaf, int index);
    // Leaves the tree: no leaf, index 0, state 3.
    void Detach();

    [[nodiscard]] State GetState() const { return static_cast<State>(fState); }
    [[nodiscard]] int GetIndex() const { return fIndex; }
    [[nodiscard]] COdbNode* GetLeaf() const { return fLeaf; }
    [[nodiscard]] bool IsForward() const { return fForward; }
    [[nodiscard]] bool IsFullMode() const { return fFullMode; }
    [[nodiscard]] uint32_t Serial() const { return fSerial; }
    [[nodiscard]] COdbDatabase* Database() const { return fDatabase; }

    // Tree hooks (see OdbCursorHooks): entries moved, and this cursor's entry removed.
    void EntriesMoved(COdbNode* source, int first, int count, COdbNode* destination, int target);
    // Steps off the entry being removed; false when it cannot move (it is then detached).
    bool StepOff();

protected:
    // Runs an operation with the database current, the tree settings installed and a
    // failure frame; a cursor whose database was closed is detached first.
    template <class F>
    auto Operation(F&& f) -> decltype(f());
    // Whether the current entry matches: the whole predicate, and its key part (code).
    virtual bool EntryMatches(int& keyCode);
    // One step to the neighbouring entry; at the end of the tree the state changes.
    void RawStep(int direction);
    // After positioning: the entry itself when it matches, else the next match.
    void Settle(int direction);
    // Next and Previous: from `edge` (the end the walk enters from), the entry the cursor
    // stands on when it matches, else one step in full mode; on an entry, one step.
    COdbPersist* Advance(State edge, int direction);
    // Key mode: positions on the first entry of the predicate's run in direction.
    void KeySearch(COdbNode* root, int direction);
    void PositionAtEnd(COdbNode* root, int direction);
    [[nodiscard]] int Direction() const { return fForward ? 1 : -1; }
    void Unlink();

    bool fForward;
    bool fFullMode = true;
    bool fOnMatch = false;
    int16_t fState = kOnEntry;
    int16_t fIndex = 0;
    uint32_t fSerial;
    COdbSelect* fPredicate;
    COdbDatabase* fDatabase;
    COdbNode* fLeaf = nullptr;
    COdbNode* fRoot = nullptr;  // held: the tree walked (its root when the cursor was made)
    COdbCursor* fNext = nullptr;
    COdbCursor* fPrevious = nullptr;
    // The tree settings of the walk.
    int32_t fLeafClass;
    int32_t fObjectClass;
    uint32_t fKeyTag;

    friend class COdbCursorRegistry;
};

class COdbClassIterator : public COdbCursor {
public:
    // Objects of classID (and its subclasses) the predicate (borrowed) matches.
    COdbClassIterator(COdbDatabase* database, int32_t classID, COdbSelect* predicate, bool subclasses, bool forward,
                      bool startNow);

    [[nodiscard]] uint32_t GetKind() const override { return kOdbIteratorKind; }
    // Adds the object to the database.
    COdbNode* InsertAfter(COdbPersist* object) override;
    // Removes the current object from the database, then stands on the next match.
    void RemoveCurrent() override;
    void Reset() override;
    bool Step(int direction) override;
    bool NextClass(int direction) override;
    [[nodiscard]] int32_t CurrentClass() const;

protected:
    bool EntryMatches(int& keyCode) override;

private:
    struct ClassStop {
        int32_t classID;
        bool skip;  // its chosen index is a shared tree walked at another stop
    };
    // Positions on the stop at fStop entering in direction; false when it has no entries.
    bool PositionOnStop(int direction);
    bool PositionOnChoice(const ClassStop& stop, const OdbIndexChoice& choice, bool served, int direction);

    int32_t fClassID;
    bool fSubclasses;
    std::vector<ClassStop> fStops;  // the walk's classes in forward order
    int fStop = -1;
    bool fNarrow = false;           // the current tree holds other classes' entries too
};

// Makes a class iterator over a database (the caller deletes it).
[[nodiscard]] COdbClassIterator* OdbMakeIterator(COdbDatabase& db, int32_t classID, COdbSelect* key, bool subclasses,
                                                 bool forward);
// Detaches every cursor of a database (closing does this).
void OdbDetachCursors(COdbDatabase* db);
