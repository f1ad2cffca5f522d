// Persistent objects, the environment and the predicates: tables of change-state
// transitions, conversions, registry rules, format descriptors and predicate answers.
#include <gtest/gtest.h>

#include <cstring>

#include "odb/odb_database.h"
#include "odb/odb_select.h"
#include "odb_test_support.h"

namespace {

// A database without a file, made current, so the change-state counts have a home.
struct Fixture {
    // Members are built from top to bottom and destroyed in reverse. The database must exist
    // before current can point at it, and the environment has to outlive both.
    COdbStandardEnvironment env;
    COdbDatabase db;
    OdbCurrentDatabaseScope current{&db};
};

// Each row puts an object into one state, sends it one event, and checks the next state and the
// change in the database's count of objects to commit.
TEST(OdbPersist, ChangeStatesFollowTheTableWithTheirCountDeltas)
{
    struct Case {
        bool stored;
        uint8_t state;
        OdbEvent event;
        uint8_t next;
        int delta;
    };
    // For stored objects the count goes up when a clean one is changed, and down when one leaves
    // the added or changed state. For objects not stored only the added event counts, from clean,
    // changed or removed; a mere change has nothing in the file to update and leaves the count
    // alone.
    const Case cases[] = {
        // Stored objects.
        {true, kOdbClean, kOdbEventPurge, kOdbClean, 0},
        {true, kOdbClean, kOdbEventAdded, kOdbClean, 0},
        {true, kOdbClean, kOdbEventChanged, kOdbChanged, 1},
        {true, kOdbClean, kOdbEventRemoved, kOdbRemoved, 0},
        {true, kOdbAdded, kOdbEventPurge, kOdbClean, -1},
        {true, kOdbAdded, kOdbEventChanged, kOdbAdded, 0},
        {true, kOdbAdded, kOdbEventRemoved, kOdbRemoved, -1},
        {true, kOdbChanged, kOdbEventPurge, kOdbClean, -1},
        {true, kOdbChanged, kOdbEventAdded, kOdbChanged, 0},
        {true, kOdbChanged, kOdbEventRemoved, kOdbRemoved, -1},
        {true, kOdbRemoved, kOdbEventAdded, kOdbRemoved, 0},
        // Objects not stored.
        {false, kOdbClean, kOdbEventAdded, kOdbAdded, 1},
        {false, kOdbClean, kOdbEventChanged, kOdbChanged, 0},
        {false, kOdbClean, kOdbEventRemoved, kOdbClean, 0},
        {false, kOdbAdded, kOdbEventPurge, kOdbAdded, 0},
        {false, kOdbChanged, kOdbEventPurge, kOdbClean, 0},
        {false, kOdbChanged, kOdbEventAdded, kOdbAdded, 1},
        {false, kOdbChanged, kOdbEventRemoved, kOdbChanged, 0},
        {false, kOdbRemoved, kOdbEventPurge, kOdbClean, 0},
        {false, kOdbRemoved, kOdbEventAdded, kOdbChanged, 1},
        {false, kOdbRemoved, kOdbEventRemoved, kOdbRemoved, 0},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << int(c.state) << " " << int(c.event));
        COdbPersist object;
        // A nonzero mark is what makes an object count as stored; the state machine takes
        // different rows for the same state and event depending on it.
        object.fMark = c.stored ? 512 : 0;
        object.fDirty = c.state;
        // Set again for each case, so one wrong delta does not spoil the next. Starting at 10
        // leaves room for a delta of -1 to show as 9.
        f.db.fObjectsToCommit = 10;
        object.SetDirtyState(c.event);
        EXPECT_EQ(object.fDirty, c.next);
        EXPECT_EQ(f.db.fObjectsToCommit, 10 + c.delta);
    }
}

TEST(OdbPersist, NewObjectsAndTheirFlagWords)
{
    Fixture f;
    COdbPersist object;
    EXPECT_EQ(object.fRefCnt, 1);
    EXPECT_TRUE(object.fLeaf);
    EXPECT_TRUE(object.fRoot);
    EXPECT_EQ(object.fVersion, 1u);
    object.fDirty = kOdbChanged;
    int16_t value = 0;
    // An error ends the run at once, so the one call that is meant to fail, setting an ID from
    // text, has to come last. Its code is the result expected of the whole run.
    ASSERT_EQ(OdbRun([&] {
        ASSERT_TRUE(object.GetValue(kOdbTagDirty, kOdbTypeShort, &value));
        EXPECT_EQ(value, kOdbChanged);
        ASSERT_TRUE(object.GetValue(kOdbTagFlags, kOdbTypeShort, &value));
        // The two flags give 0x0300 and the state gives 2 << 6 = 0x0080, together 0x0380.
        EXPECT_EQ(static_cast<uint16_t>(value), 0x0380);  // leaf, root; state 2 in bits 6-7
        char text[256];
        ASSERT_TRUE(object.GetValue(kOdbTagVersion, kOdbTypeText, text));
        EXPECT_STREQ(text, "1");
        // An unknown tag is answered with false and not with an error, otherwise the run would end
        // here and skip the checks below.
        EXPECT_FALSE(object.GetValue(0x78787878, kOdbTypeLong, &value));
        COdbFixedString name;
        EXPECT_TRUE(object.GetFieldName(kOdbTagRefCnt, name));
        EXPECT_STREQ(name.Text(), "fRefCnt");
        EXPECT_FALSE(object.GetFieldName(kOdbTagFlags, name));
        int index = 13;
        EXPECT_EQ(object.ForEachTag(index), kOdbTagParent);
        // Past the last tag the walk answers kOdbTagNull and puts the index back to 1, so the same
        // variable can start another walk.
        index = 15;
        EXPECT_EQ(object.ForEachTag(index), kOdbTagNull);
        EXPECT_EQ(index, 1);
        const char* id = "42";
        ASSERT_TRUE(object.SetValue(kOdbTagID, kOdbTypeTextPtr, &id));
    }),
              kOdbCannotConvert);  // an ID is not made from text
    const int32_t id = 42;
    ASSERT_EQ(OdbRun([&] { EXPECT_TRUE(object.SetValue(kOdbTagID, kOdbTypeLong, &id)); }), 0);
    EXPECT_EQ(object.fID, 42u);
}

// Follows one object from its allocation through two commits, then looks at the bytes in the file.
// The second commit writes the object in its changed state, and that is the record the byte check
// expects.
TEST(OdbPersist, AnAddedObjectIsCountedUntilItsCommitWritesIt)
{
    TempFolder dir;
    COdbStandardEnvironment env;
    COdbDatabase db;
    const std::string path = dir.File("p.db");
    db.OpenFile(path.c_str());
    auto* object = new COdbPersist();
    ASSERT_EQ(OdbRun([&] {
        db.Create();
        db.Open(OdbAccess::kReadWrite);
        db.Guarded(true, [&] {
            // Allocation does three things at once: it gives the object a place right behind the
            // header, hands out the first ID, and marks it as added, which raises the count to 1.
            object->AllocateInFile();
            EXPECT_EQ(object->fDirty, kOdbAdded);
            EXPECT_EQ(db.fObjectsToCommit, 1);
            EXPECT_EQ(object->fMark, kOdbHeaderBytes);
            EXPECT_EQ(object->fID, 1u);
            object->Commit(*db.GetStream(false), false, false);
            EXPECT_EQ(db.fObjectsToCommit, 0);
            EXPECT_EQ(object->fDirty, kOdbClean);
            // Changing a clean stored object counts once, however often it changes.
            object->SetDirtyState(kOdbEventChanged);
            object->SetDirtyState(kOdbEventChanged);
            EXPECT_EQ(db.fObjectsToCommit, 1);
            // Two changes were counted as one, so this single write is enough to settle them.
            object->Commit(*db.GetStream(false), false, false);
        });
        db.Commit();
    }),
              0);
    const std::vector<uint8_t> file = ReadWholeFile(path);
    // The header takes 256 bytes and the record 8, of which the first six are compared: two flag
    // bytes and four of version. Undoing the bit reversal, 0xC2 is 0x43 and 0x01 is 0x80. Together
    // they make 0x4380: the 0x0380 of a changed leaf root, plus 0x4000 for busy.
    ASSERT_EQ(file.size(), 264u);
    // Flag bytes of a leaf root written while busy and changed (reading clears both),
    // each byte bit-reversed, then the version stamp.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 256, file.begin() + 262),
              (std::vector<uint8_t>{0xC2, 0x01, 0, 0, 0, 1}));
    // A record whose length differs between formats but not once rounded up to 8 stays.
    struct Sized : COdbPersist {
        // Lengths 9 and 12 both round up to 16, so the record fits its old place in either format
        // and Reformat answers 0.
        uint32_t GetFileLength(const COdbFileFormat* format) const override
        {
            return format->Version() == 512 ? 9 : 12;
        }
    };
    auto* sized = new Sized();
    sized->fMark = 256;
    // Starts at 1 so that the 0 expected below must have come from Reformat.
    uint32_t moved = 1;
    ASSERT_EQ(OdbRun([&] {
        OdbCurrentDatabaseScope current(&db);
        moved = sized->Reformat(env.GetFileFormat(nullptr, false, 512, 0), env.GetFileFormat(nullptr, false, 1024, 0));
    }),
              0);
    EXPECT_EQ(moved, 0u);
    sized->Release();
    object->Release();
}

// Records the index upkeep a changed ID asks of the database.
class IndexRecordingDatabase : public COdbDatabase {
public:
    // The ID is noted at the moment of the call, so the log shows whether the object had its old
    // or its new ID by then. It is widened before the minus sign because fID is unsigned: negating
    // 4 in 32 bits would give 4294967292.
    void RemoveObject(COdbPersist* object) override { calls.push_back(-static_cast<int64_t>(object->fID)); }
    void AddObject(COdbPersist* object) override { calls.push_back(object->fID); }
    std::vector<int64_t> calls;  // removals negative, additions positive, by the ID then
};

// The same call is made twice, first on an object without a place in the file and then on one with
// a mark. Only the second may touch the indexes, and the removal has to come before the ID
// changes.
TEST(OdbPersist, ANewIDReindexesOnlyStoredObjects)
{
    COdbStandardEnvironment env;
    IndexRecordingDatabase db;
    OdbCurrentDatabaseScope current{&db};
    auto* object = new COdbPersist();
    object->SetID(4);
    EXPECT_EQ(object->fID, 4u);
    EXPECT_TRUE(db.calls.empty()) << "not stored: no index holds it";
    object->fMark = 512;
    ASSERT_EQ(OdbRun([&] { object->SetID(9); }), 0);
    EXPECT_EQ(object->fID, 9u);
    EXPECT_EQ(db.calls, (std::vector<int64_t>{-4, 9})) << "out under the old ID, in under the new";
    EXPECT_EQ(object->fRefCnt, 1) << "held only while the indexes change";
    // The mark was set by hand and no record stands behind it, so it is taken back before the
    // object is released.
    object->fMark = 0;
    object->Release();
}

// Key factories of two test index classes: one answers an ID predicate for the object.
constexpr int32_t kKeyedIndexClass = 50;
constexpr int32_t kSilentIndexClass = 51;
constexpr int32_t kKeyedClass = 52;
// Holds the request code of the last factory call, so the test can check what MakeKey asked for.
uint32_t gLastRequest = 0;
// Makes a new predicate that matches the target's ID at the time of the call. The caller owns the
// result; the test below puts it into a unique_ptr.
void* IDKeyFactory(uint32_t request, void* target)
{
    gLastRequest = request;
    return new COdbULongSelect(kOdbTagID, static_cast<COdbPersist*>(target)->fID);
}

// Differs from its base only in the class ID, which leads MakeKey to the index list of
// kKeyedClass.
class KeyedObject : public COdbPersist {
public:
    [[nodiscard]] int32_t GetClassID() const override { return kKeyedClass; }
};

// Takes one class through three states: no index, an index whose class has no key factory, and an
// index whose class has one. Only the last yields a key.
TEST(OdbPersist, MakeKeyAsksTheFirstIndexClassForAKeyThatFindsTheObject)
{
    COdbStandardEnvironment env;
    OdbRegisterMetaClass(kKeyedIndexClass, 0, "KeyedIndex", nullptr, IDKeyFactory);
    OdbRegisterMetaClass(kSilentIndexClass, 0, "SilentIndex", nullptr);
    // Registered with parent 0, since a class with a parent is given an ID index from the start
    // and the first check needs an empty list.
    COdbMetaClass* meta = OdbRegisterMetaClass(kKeyedClass, 0, "Keyed", nullptr);
    auto* object = new KeyedObject();
    object->fID = 77;
    EXPECT_EQ(object->MakeKey(), nullptr) << "a class without indexes has no key";

    ASSERT_EQ(OdbRun([&] { meta->AddIndex(kSilentIndexClass, kOdbTagNull, 0, false); }), 0);
    EXPECT_EQ(object->MakeKey(), nullptr) << "an index class without a key factory";

    ASSERT_EQ(OdbRun([&] {
        // The new index goes in behind the silent one, so the silent entry must be removed to
        // bring this one to slot 0, the slot MakeKey asks.
        meta->AddIndex(kKeyedIndexClass, kOdbTagNull, 0, false);
        OdbRemoveIndexUse(kKeyedClass, kSilentIndexClass, kOdbTagNull, false);
    }),
              0);
    ASSERT_EQ(meta->fIndexes[0].indexClassID, kKeyedIndexClass);
    std::unique_ptr<COdbSelect> key(object->MakeKey());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(gLastRequest, 0x6E676B79u);  // 'ngky'
    EXPECT_EQ(key->Match(object, -1, nullptr), kOdbEqual);
    // The key keeps the ID it was made with, 77, so the same object no longer matches once its ID
    // is 78.
    object->fID = 78;
    EXPECT_NE(key->Match(object, -1, nullptr), kOdbEqual);
    object->Release();
}

// An error raised in the inner guard must undo the inner hold and busy mark before the inner
// cleanup runs, and the outer ones only when the error leaves the outer scope.
TEST(OdbPersist, NestedGuardsUnwindTheirOwnHeldAndBusyEntries)
{
    Fixture f;
    auto* outer = new COdbPersist();
    auto* inner = new COdbPersist();
    // Taken as the base for later comparisons, so the test does not depend on the marks being zero
    // when it begins.
    const uint32_t start = COdbPersist::GetStackMarks();
    int innerUndone = 0;
    const int16_t code = OdbRun([&] {
        OdbStackMarksScope marks;
        outer->Hold();
        outer->MarkBusy();
        // The second function runs when the first one fails, and the error then travels on: the
        // outer run still ends with kOdbNoMemory although the cleanup has been called.
        OdbGuard(
            [&] {
                OdbStackMarksScope innerMarks;
                inner->Hold();
                inner->MarkBusy();
                // The marks pack two 16-bit counts, one for holds and one for busy entries. Outer
                // and inner have each added one to both, so each half is up by 2.
                EXPECT_EQ(COdbPersist::GetStackMarks(), start + 0x00020002u);
                OdbFail(kOdbNoMemory);
            },
            [&] {
                ++innerUndone;
                // The inner scope has already put its own entries back.
                EXPECT_FALSE(inner->fBusy);
                EXPECT_EQ(inner->fRefCnt, 1);
                EXPECT_TRUE(outer->fBusy);
                EXPECT_EQ(outer->fRefCnt, 2);
            });
    });
    EXPECT_EQ(code, kOdbNoMemory);
    EXPECT_EQ(innerUndone, 1);
    EXPECT_EQ(COdbPersist::GetStackMarks(), start);
    EXPECT_FALSE(outer->fBusy);
    EXPECT_EQ(outer->fRefCnt, 1);
    outer->Release();
    inner->Release();

    // The fixed stacks refuse the 65th hold with code 12 and unwind cleanly.
    auto* many = new COdbPersist();
    EXPECT_EQ(OdbRun([&] {
        OdbStackMarksScope marks;
        for (int i = 0; i < 65; ++i)
            many->Hold();
    }),
              kOdbNoMemory);
    // The holds that succeeded before the refusal have all been given back, leaving the one
    // reference the object was created with.
    EXPECT_EQ(many->fRefCnt, 1);
    EXPECT_EQ(OdbRun([&] {
        OdbStackMarksScope marks;
        // The busy stack is shorter than the stack of holds: 33 entries are already too many.
        for (int i = 0; i < 33; ++i)
            many->MarkBusy();
    }),
              kOdbNoMemory);
    EXPECT_FALSE(many->fBusy);
    many->Release();
}

TEST(OdbPersist, TheBudgetPurgesThenFailsWithCode12)
{
    FaultHooksOff off;
    Fixture f;
    const size_t before = gOdbBytesInUse;
    GlobalMemoryFailAt(1, GlobalMemoryFault::Persistent);
    EXPECT_EQ(OdbRun([] { (void)OdbAllocate(64); }), kOdbNoMemory);
    EXPECT_EQ(GlobalMemoryAllocCount(), 5);  // five fruitless passes, then the failure
    // Only the first request to the memory fails this time, so a later pass gets the block and the
    // caller sees no error.
    GlobalMemoryFailAt(1, GlobalMemoryFault::Once);
    void* block = nullptr;
    EXPECT_EQ(OdbRun([&] { block = OdbAllocate(64); }), 0);
    // The account grows by exactly the size asked for. OdbFree is given the same 64 so that the
    // total returns to where it was.
    EXPECT_EQ(gOdbBytesInUse, before + 64);
    OdbFree(block, 64);
    EXPECT_EQ(gOdbBytesInUse, before);
    // Over the budget nothing is asked of the memory at all.
    GlobalMemoryClearFault();
    // One byte more than the whole budget can never fit, whatever is purged, so the refusal must
    // come before any request to the memory.
    EXPECT_EQ(OdbRun([] { (void)OdbAllocate(kOdbBudgetBytes + 1); }), kOdbNoMemory);
    EXPECT_EQ(GlobalMemoryAllocCount(), 0);
}

// Each case converts one value by its source and target tags, then compares the result as text, or
// compares the error code when no conversion exists.
TEST(OdbPersist, ConversionsByTypeTag)
{
    struct Source {
        uint32_t type;
        const void* value;
    };
    const uint8_t yes = 1;
    const int16_t shortMinus = -2;
    const uint16_t ushortBig = 65535;
    const int32_t longMinus = -5;
    const int32_t longBig = 0x12345;
    const uint32_t ulongBig = 4000000000u;
    const float single = -2.75f;
    const double dbl = 3.9;
    const char inlineText[256] = "1";
    const char* textPtr = "abc";
    const char* nullText = nullptr;
    // The text types differ in how many pointers lie before the characters. For kOdbTypeText the
    // value points at the characters, for kOdbTypeTextPtr at a pointer to them, and for
    // kOdbTypeStrPtr one step further: &strp leads to strp, then to textPtr, then to "abc".
    const char* const* strp = &textPtr;
    struct Case {
        Source from;
        uint32_t to;
        const char* expectText;  // for text and number results, their text
        int16_t code;
    };
    // Fractions are cut towards zero, so 3.9 gives 3 and -2.75 gives -2. A negative short is
    // widened with its sign before it is read as unsigned: -2 becomes 2^32 - 2 = 4294967294. A
    // null text pointer gives empty text, not an error.
    const Case cases[] = {
        {{kOdbTypeLong, &longMinus}, kOdbTypeText, "-5", 0},
        {{kOdbTypeULong, &ulongBig}, kOdbTypeText, "4000000000", 0},
        {{kOdbTypeShort, &shortMinus}, kOdbTypeText, "-2", 0},
        {{kOdbTypeUShort, &ushortBig}, kOdbTypeText, "65535", 0},
        {{kOdbTypeBool, &yes}, kOdbTypeText, "TRUE", 0},
        {{kOdbTypeSingle, &single}, kOdbTypeText, "-2.750000e+00", 0},
        {{kOdbTypeDouble, &dbl}, kOdbTypeText, "3.900000e+00", 0},
        {{kOdbTypeExtended, &dbl}, kOdbTypeText, "3.900000e+00", 0},
        {{kOdbTypeTextPtr, &textPtr}, kOdbTypeText, "abc", 0},
        {{kOdbTypeStrPtr, &strp}, kOdbTypeText, "abc", 0},
        {{kOdbTypeTextPtr, &nullText}, kOdbTypeText, "", 0},
        {{kOdbTypeTextPtr, &textPtr}, kOdbTypeBool, "0", 0},  // "abc" is false
        {{kOdbTypeText, inlineText}, kOdbTypeBool, "1", 0},
        {{kOdbTypeDouble, &dbl}, kOdbTypeLong, "3", 0},
        {{kOdbTypeSingle, &single}, kOdbTypeLong, "-2", 0},
        {{kOdbTypeLong, &longBig}, kOdbTypeShort, "9029", 0},  // low 16 bits of 0x12345
        {{kOdbTypeShort, &shortMinus}, kOdbTypeULong, "4294967294", 0},
        {{kOdbTypeUShort, &ushortBig}, kOdbTypeLong, "65535", 0},
        {{kOdbTypeBool, &yes}, kOdbTypeDouble, "1", 0},
        {{kOdbTypeTextPtr, &textPtr}, kOdbTypeLong, nullptr, kOdbCannotConvert},
        {{kOdbTypeText, inlineText}, kOdbTypeDouble, nullptr, kOdbCannotConvert},
        {{kOdbTypeLong, &longMinus}, kOdbTypePtr, nullptr, kOdbCannotConvert},
        {{0x7A7A7A7A, &longMinus}, kOdbTypeLong, nullptr, kOdbUnknownType},
        {{kOdbTypeLong, &longMinus}, 0x7A7A7A7A, nullptr, kOdbUnknownType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from.type << " -> " << c.to);
        union {
            // Listed first because empty braces initialise a union's first member; as this is also
            // the largest, all 256 bytes start at zero.
            char text[256];
            uint8_t b;
            int16_t s;
            int32_t l;
            uint32_t u;
            double d;
        } out{};
        const int16_t code = OdbRun([&] { OdbConvertValue(c.from.value, c.from.type, &out, c.to); });
        ASSERT_EQ(code, c.code);
        // Cases that fail have a null expectText, which must not reach the string comparison
        // below.
        if (code != 0)
            continue;
        std::string got;
        // The target tag decides which member is read. A target type without a branch leaves got
        // empty, so a new row with another target type needs a branch here too.
        switch (c.to) {
        case kOdbTypeText: got = out.text; break;
        case kOdbTypeBool: got = std::to_string(out.b); break;
        case kOdbTypeShort: got = std::to_string(out.s); break;
        case kOdbTypeLong: got = std::to_string(out.l); break;
        case kOdbTypeULong: got = std::to_string(out.u); break;
        // Only the whole part is compared, so the table can say "1" where to_string on a double
        // would give "1.000000".
        case kOdbTypeDouble: got = std::to_string(static_cast<int>(out.d)); break;
        }
        EXPECT_EQ(got, c.expectText);
    }
    // ' ptr' from inline text is the text's address.
    const void* p = nullptr;
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(inlineText, kOdbTypeText, &p, kOdbTypePtr); }), 0);
    EXPECT_EQ(p, inlineText);
}

TEST(OdbEnvironment, FormatsRegistryAndDeferredActions)
{
    COdbStandardEnvironment env;
    // With true, a missing format is made; with false it is only looked up. That is why 1024
    // brings back the same pointer below, while 700, which was not asked for with true, gives
    // null.
    const COdbFileFormat* f1024 = env.GetFileFormat(nullptr, true, 1024, 0);
    const COdbFileFormat* f769 = env.GetFileFormat(nullptr, true, 769, 0);
    ASSERT_NE(f1024, nullptr);
    EXPECT_EQ(env.GetFileFormat(nullptr, false, 1024, 0), f1024);
    EXPECT_EQ(env.GetFileFormat(nullptr, false, 700, 0), nullptr);
    // The answer depends on the direction: the lower version against the higher gives 1, a version
    // against itself 2, and the higher against the lower 6.
    EXPECT_EQ(f769->Compare(*f1024), 1);
    EXPECT_EQ(f769->Compare(*f769), 2);
    EXPECT_EQ(f1024->Compare(*f769), 6);
    EXPECT_EQ(f1024->CompatibleWith(*f769), 2);

    ASSERT_NE(OdbFindMetaClass(kOdbFreeListClass), nullptr);
    EXPECT_STREQ(OdbFindMetaClass(kOdbInodeClass)->fName.Text(), "COdbInode");
    EXPECT_EQ(OdbFindMetaClass(-31), nullptr);
    EXPECT_EQ(OdbFindMetaClass(101), nullptr);
    ASSERT_EQ(OdbRun([] {
        // Class 20 derives from 1 and class 21 from 20, so the question whether 21 derives from 1
        // can only be answered by following the chain of parents.
        OdbRegisterMetaClass(20, 1, "CPlant", nullptr);
        OdbRegisterMetaClass(21, 20, "CTree", nullptr);
    }),
              0);
    COdbMetaClass* plant = OdbFindMetaClass(20);
    EXPECT_TRUE(plant->IsDerivedFrom(1));
    EXPECT_FALSE(plant->IsDerivedFrom(3));
    EXPECT_TRUE(OdbFindMetaClass(21)->IsDerivedFrom(1));
    ASSERT_EQ(plant->fIndexCount, 1);  // the ID index of a class with a parent
    EXPECT_EQ(plant->fIndexes[0].indexClassID, kOdbIDIndexClass);
    constexpr uint32_t kBota = 0x424F5441;
    ASSERT_EQ(OdbRun([&] {
        plant->AddIndex(-5, kBota, 0, true);
        plant->AddIndex(-5, kBota, 0, true);  // the same index twice keeps one entry
    }),
              0);
    EXPECT_EQ(plant->fIndexCount, 2);
    // The subclass had one index of its own from having a parent; the second is the one added to
    // class 20 after the subclass was registered.
    EXPECT_EQ(OdbFindMetaClass(21)->fIndexCount, 2);  // passed on to the subclass
    int32_t ids[6];
    EXPECT_EQ(plant->GetIndexClassIDs(ids), 2);
    EXPECT_EQ(ids[1], -5);
    EXPECT_EQ(OdbRun([&] {
        // Two entries are already there, so four of these fit and the fifth is refused. The tag
        // changes with k because a repeated index would keep one entry and not fill the list.
        for (int k = 0; k < 5; ++k)
            plant->AddIndex(-7, static_cast<uint32_t>(k), 0, false);
    }),
              kOdbNoMemory);  // six entries at most
    // Removing an entry closes the gap: slot 1 held index class -5 and now holds the first -7
    // entry.
    OdbRemoveIndexUse(20, -5, kBota, false);
    EXPECT_EQ(plant->fIndexes[1].indexClassID, -7);  // the unused entry went
    // Registering again replaces the entry.
    ASSERT_EQ(OdbRun([] { OdbRegisterMetaClass(20, 0, "Other", nullptr); }), 0);
    // Looked up afresh because plant was obtained before the class was registered again and may
    // not describe the new entry.
    EXPECT_STREQ(OdbFindMetaClass(20)->fName.Text(), "Other");
    // 101 lies outside the IDs the registry accepts. Registering it reports kOdbNoMemory, whereas
    // looking it up above merely gave null.
    EXPECT_EQ(OdbRun([] { OdbRegisterMetaClass(101, 0, "Out", nullptr); }), kOdbNoMemory);

    // Deferred actions run last first, each once.
    struct Action : COdbDeferredAction {
        // Borrowed, not owned: the vector has to live until the actions have run.
        std::vector<int>* log;
        int id;
        Action(std::vector<int>* l, int i) : log(l), id(i) {}
        void Run(int) override { log->push_back(id); }
    };
    std::vector<int> log;
    ASSERT_EQ(OdbRun([&] {
        for (int i = 1; i <= 6; ++i)
            env.AddDeferredAction(std::make_unique<Action>(&log, i));
    }),
              0);
    EXPECT_EQ(env.DeferredActionCount(), 6);
    env.RunDeferredActions();
    EXPECT_EQ(log, (std::vector<int>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(env.DeferredActionCount(), 0);
}

TEST(OdbSelect, LongPredicateAnswersByMaskAndField)
{
    // Answers kOdbTagMark from a plain field, so the test can set the compared value freely. Other
    // tags go to the base class, which lets the unknown tag at the end of the test count as
    // missing.
    struct Node : COdbPersist {
        int32_t field = 0;
        bool GetValue(uint32_t tag, uint32_t type, void* buffer) override
        {
            if (tag != kOdbTagMark)
                return COdbPersist::GetValue(tag, type, buffer);
            OdbConvertValue(&field, kOdbTypeLong, buffer, type);
            return true;
        }
    };
    // value 10; fields 7, 10, 12 (codes 1, 2, 4) under each mask.
    struct Case {
        uint32_t mask;
        int expect[3];
    };
    // A field whose code is in the mask answers 2, a match; otherwise the answer is the side on
    // which the field lies. With mask 3, fields 7 and 10 match and 12 answers 4. Mask 5 differs
    // for the equal field: 10 must not match, and it answers 4.
    const Case cases[] = {
        {2, {1, 2, 4}},  // equal: a search goes on the side the field lies
        {3, {2, 2, 4}},  // at most
        {5, {2, 4, 2}},  // unequal: the mask lacks 2 but holds 1
        {6, {1, 2, 2}},  // at least
        {7, {2, 2, 2}},  // anything
    };
    const int32_t fields[3] = {7, 10, 12};
    Node target;
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "mask " << c.mask << " field " << fields[i]);
            COdbLongSelect select(kOdbTagMark, 10);
            select.fMask = c.mask;
            target.field = fields[i];
            // Both start at -1, which is no valid answer, so the checks prove that Match returned
            // a value and also wrote it through the pointer. Calls elsewhere pass null when they
            // want only the return value.
            int code = -1;
            int result = -1;
            ASSERT_EQ(OdbRun([&] { result = select.Match(&target, -1, &code); }), 0);
            EXPECT_EQ(result, c.expect[i]);
            EXPECT_EQ(code, result);
        }
    }
    // Unsigned compare: a field of -1 lies above 10.
    COdbULongSelect unsignedSelect(kOdbTagMark, 10);
    // Read as unsigned, -1 is 4294967295. A signed predicate would have placed the same field
    // below 10.
    target.field = -1;
    int result = 0;
    ASSERT_EQ(OdbRun([&] { result = unsignedSelect.Match(&target, -1, nullptr); }), 0);
    EXPECT_EQ(result, kOdbAbove);
    // A field the object lacks stops the search.
    COdbLongSelect missing(0x7A7A7A7A, 1);
    ASSERT_EQ(OdbRun([&] { result = missing.Match(&target, -1, nullptr); }), 0);
    EXPECT_EQ(result, 0);
}

// Object 77 is tried against an ID predicate of 0, which accepts any object, one of 77, which
// matches, and one of 78, for which the object lies below.
TEST(OdbSelect, IDPredicatesAndTheirStaticInstance)
{
    COdbPersist object;
    object.fID = 77;
    // Must be the first one created, with no other ID predicate alive, as the address check below
    // depends on this one being in the static storage.
    auto* any = new COdbIDSelect(0);
    auto* exact = new COdbIDSelect(77);
    auto* other = new COdbIDSelect(78);
    int result = 0;
    ASSERT_EQ(OdbRun([&] {
        EXPECT_EQ(any->Match(&object, -1, nullptr), kOdbEqual);
        EXPECT_EQ(exact->Match(&object, -1, nullptr), kOdbEqual);
        result = other->Match(&object, -1, nullptr);
    }),
              0);
    EXPECT_EQ(result, kOdbBelow);
    EXPECT_EQ(exact->TypeTag(), kOdbTagID);
    // The first one lives in static storage; freeing it lets the next one take it again.
    void* first = any;
    delete any;
    // exact and other are still alive at this point, so getting the first address back shows that
    // the static place is free again as soon as its own user is deleted.
    auto* again = new COdbIDSelect(5);
    EXPECT_EQ(static_cast<void*>(again), first);
    delete again;
    delete exact;
    delete other;
}

}  // namespace
