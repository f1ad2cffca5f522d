// Predicates: value comparisons through masks, text case, class membership, OR and AND
// codes, the predicate registry and the stored form read back through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "odb/odb_env.h"
#include "odb/odb_select.h"
#include "odb_test_support.h"

namespace {

constexpr uint32_t kTagSize = 0x53495A45;  // 'SIZE'
constexpr uint32_t kTagName = 0x4E414D45;  // 'NAME'
constexpr uint32_t kTagHigh = 0x48494748;  // 'HIGH'
constexpr uint32_t kTagRank = 0x52414E4B;  // 'RANK'
constexpr uint32_t kTagWild = 0x57494C44;  // 'WILD'

// An object with one field of each kind the predicates read.
class Fields : public COdbPersist {
public:
    Fields(int32_t size, const char* name, float high = 0, int16_t rank = 0, bool wild = false)
        : size(size), high(high), rank(rank), wild(wild)
    {
        std::memcpy(this->name, name, strnlen(name, sizeof this->name - 1));
    }
    bool GetValue(uint32_t tag, uint32_t type, void* buffer) override
    {
        const uint8_t w = wild ? 1 : 0;
        switch (tag) {
        case kTagSize: OdbConvertValue(&size, kOdbTypeLong, buffer, type); return true;
        case kTagName: OdbConvertValue(name, kOdbTypeText, buffer, type); return true;
        case kTagHigh: OdbConvertValue(&high, kOdbTypeSingle, buffer, type); return true;
        case kTagRank: OdbConvertValue(&rank, kOdbTypeShort, buffer, type); return true;
        case kTagWild: OdbConvertValue(&w, kOdbTypeBool, buffer, type); return true;
        default: return COdbPersist::GetValue(tag, type, buffer);
        }
    }
    int32_t size;
    char name[256] = {};
    float high;
    int16_t rank;
    bool wild;
};

int MatchOf(COdbSelect& select, COdbPersist& target, int* code = nullptr)
{
    int result = -1;
    EXPECT_EQ(OdbRun([&] { result = select.Match(&target, -1, code); }), 0);
    return result;
}

TEST(OdbSelect, ValueComparisonsThroughTheMask)
{
    COdbStandardEnvironment env;
    struct Case {
        uint32_t mask;
        int32_t field;
        int result;
    };
    // Value 10.
    const Case cases[] = {
        {2, 10, 2}, {2, 7, 1}, {2, 12, 4},  // equality; a miss says which side
        {6, 12, 2}, {6, 10, 2}, {6, 7, 1},  // at least
        {3, 7, 2},  {3, 12, 4},             // at most
        {5, 10, 4}, {5, 7, 2},  {7, 99, 2}, // unequal; anything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " field " << c.field);
        Fields f(c.field, "x", static_cast<float>(c.field), static_cast<int16_t>(c.field));
        COdbLongSelect l(kTagSize, 10);
        COdbShortSelect s(kTagRank, 10);
        COdbFloatSelect fl(kTagHigh, 10.0f);
        COdbDoubleSelect d(kTagHigh, 10.0);
        COdbSelect* all[] = {&l, &s, &fl, &d};
        for (COdbSelect* p : all) {
            p->fMask = c.mask;
            int code = 0;
            EXPECT_EQ(MatchOf(*p, f, &code), c.result);
            EXPECT_EQ(code, c.result);
        }
    }
    // A field the object does not have gives 0.
    Fields f(1, "x");
    COdbLongSelect missing(0x6E6F6E65, 1);
    EXPECT_EQ(MatchOf(missing, f), 0);
    // The boolean predicate gives the code of value against field, whatever the mask.
    Fields tame(0, "t", 0, 0, false);
    Fields wild(0, "w", 0, 0, true);
    COdbBooleanSelect yes(kTagWild, true);
    yes.fMask = 7;
    EXPECT_EQ(MatchOf(yes, wild), 2);
    EXPECT_EQ(MatchOf(yes, tame), 4);
    COdbBooleanSelect no(kTagWild, false);
    EXPECT_EQ(MatchOf(no, wild), 1);
}

TEST(OdbSelect, TextCaseAndMissingTexts)
{
    COdbStandardEnvironment env;
    Fields upper(0, "ROSA CANINA");
    COdbNativeStringSelect native(kTagName, "Rosa canina");
    EXPECT_NE(MatchOf(native, upper), 2);  // case-sensitive when made
    native.fFlags &= static_cast<uint8_t>(~COdbSelect::kCaseSensitive);
    EXPECT_EQ(MatchOf(native, upper), 2);
    COdbStringSelect copy(kTagName, "Rosa canina");
    EXPECT_EQ(MatchOf(copy, upper), 1);  // 'R' 'O' < 'R' 'o' by character codes
    copy.fFlags &= static_cast<uint8_t>(~COdbSelect::kCaseSensitive);
    EXPECT_EQ(MatchOf(copy, upper), 2);
    // The empty text is kept as none: a field with text lies above it.
    COdbStringSelect empty(kTagName, "");
    EXPECT_EQ(empty.Value(), nullptr);
    EXPECT_EQ(MatchOf(empty, upper), 4);
    Fields blank(0, "");
    EXPECT_EQ(MatchOf(empty, blank), 2);
    // A long value keeps 255 characters inline.
    const std::string longText(400, 'k');
    COdbNativeStringSelect cut(kTagName, longText.c_str());
    EXPECT_EQ(std::strlen(cut.Value()), 255u);
}

TEST(OdbSelect, IDZeroAndClassMembership)
{
    COdbStandardEnvironment env;
    OdbRegisterMetaClass(20, kOdbPersistClass, "CPlantLike", nullptr);
    OdbRegisterMetaClass(21, 20, "CShrubLike", nullptr);
    struct Typed : public COdbPersist {
        explicit Typed(int32_t id) : id(id) {}
        [[nodiscard]] int32_t GetClassID() const override { return id; }
        int32_t id;
    };
    Typed plant(20);
    Typed shrub(21);
    Typed plain(kOdbPersistClass);
    plant.fID = 5;
    std::unique_ptr<COdbIDSelect> any(new COdbIDSelect(0));
    std::unique_ptr<COdbIDSelect> five(new COdbIDSelect(5));  // from the heap while the first is held
    EXPECT_EQ(MatchOf(*any, plant), 2);
    EXPECT_EQ(MatchOf(*any, shrub), 2);
    EXPECT_EQ(MatchOf(*five, plant), 2);
    EXPECT_NE(MatchOf(*five, shrub), 2);

    COdbClassSelect exact(20, false);
    COdbClassSelect family(20, true);
    EXPECT_EQ(MatchOf(exact, plant), 2);
    EXPECT_EQ(MatchOf(exact, shrub), 0);
    EXPECT_EQ(MatchOf(family, shrub), 2);
    EXPECT_EQ(MatchOf(family, plain), 0);
    OdbClearRegistry();
}

// A predicate that counts its calls and answers a fixed result and code.
class Fixed : public COdbSelect {
public:
    Fixed(int result, int code, int* calls) : COdbSelect(0), fResult(result), fCode(code), fCalls(calls) {}
    int Match(COdbPersist*, int, int* codeOut) override
    {
        ++*fCalls;
        if (codeOut != nullptr)
            *codeOut = fCode;
        return fResult;
    }

private:
    int fResult;
    int fCode;
    int* fCalls;
};

TEST(OdbSelect, OrReportsTheFirstCodeAndAndStops)
{
    COdbStandardEnvironment env;
    Fields f(12, "x");
    // OR: the second matches; the code is the first one's.
    COdbOrSelect either(new COdbLongSelect(kTagSize, 10));
    either.Append(new COdbLongSelect(kTagSize, 12));
    int code = 0;
    EXPECT_EQ(MatchOf(either, f, &code), 2);
    EXPECT_EQ(code, 4);
    // OR stops at the first match.
    int calls = 0;
    COdbOrSelect first(new Fixed(2, 2, &calls));
    first.Append(new Fixed(1, 1, &calls));
    EXPECT_EQ(MatchOf(first, f), 2);
    EXPECT_EQ(calls, 1);
    // AND stops at the first miss and passes it through its mask.
    calls = 0;
    COdbAndSelect both(new Fixed(2, 2, &calls));
    both.Append(new Fixed(1, 1, &calls));
    both.Append(new Fixed(2, 2, &calls));
    EXPECT_EQ(MatchOf(both, f, &code), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(code, 2);  // key count 0: the first one's code
    both.fKeyCount = 2;
    calls = 0;
    EXPECT_EQ(MatchOf(both, f, &code), 1);
    EXPECT_EQ(code, 1);  // the last of the key sub-predicates evaluated
    // Editing: insert at a place, swap, remove.
    COdbAndSelect edit(new COdbLongSelect(kTagSize, 1));
    edit.Append(new COdbLongSelect(kTagSize, 3));
    edit.Append(new COdbLongSelect(kTagSize, 2), 1);
    ASSERT_EQ(edit.Count(), 3);
    EXPECT_EQ(static_cast<COdbLongSelect*>(edit.At(1))->fValue, 2);
    edit.Swap(0, 2);
    EXPECT_EQ(static_cast<COdbLongSelect*>(edit.At(0))->fValue, 3);
    edit.RemoveAt(0);
    EXPECT_EQ(static_cast<COdbLongSelect*>(edit.At(0))->fValue, 2);
    EXPECT_EQ(edit.GetKeySelect(), edit.At(0));
    // A fifth sub-predicate fails with a code and is not kept.
    COdbOrSelect full;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(OdbRun([&] { full.Append(new COdbLongSelect(kTagSize, i)); }), 0);
    EXPECT_EQ(OdbRun([&] { full.Append(new COdbLongSelect(kTagSize, 9)); }), kOdbTooManyParts);
    EXPECT_EQ(full.Count(), 4);
}

TEST(OdbSelect, TheRegistryKnowsTheNamedClasses)
{
    const struct {
        uint32_t tag;
        const char* name;
        bool makes;
    } named[] = {
        {0x4F522020, "COdbOrSelect", true},    {0x414E4420, "COdbAndSelect", true},
        {0x72616E67, "COdbRangeSelect", true}, {0x73636C73, "COdbClassSelect", true},
        {0x73747970, "COdbTypeSelect", false}, {0x626F6F6C, "COdbBooleanSelect", true},
        {0x646F7562, "COdbDoubleSelect", true}, {0x73696E67, "COdbFloatSelect", true},
        {0x6C6F6E67, "COdbLongSelect", true},  {0x65787465, "COdbLongDoubleSelect", true},
        {0x54455854, "COdbNativeStringSelect", true}, {0x73686F72, "COdbShortSelect", true},
        {0x49442020, "COdbIDSelect", true},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(n.name);
        const COdbSelectMetaClass* meta = FindSelectMetaClass(n.tag);
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->fName.Text(), n.name);
        EXPECT_EQ(meta->fSelectFactory != nullptr, n.makes);
    }
    EXPECT_EQ(FindSelectMetaClass(0x756C6E67), nullptr);  // 'ulng' is not registered
    EXPECT_EQ(FindSelectMetaClass(0x73747270), nullptr);  // nor 'strp'
    EXPECT_EQ(FindSelectMetaClass(kTagSize), nullptr);
}

// Writes a predicate, reads it back through the registry.
std::unique_ptr<COdbSelect> RoundTrip(COdbSelect& select, MemoryStream& s)
{
    COdbSelect* back = nullptr;
    EXPECT_EQ(OdbRun([&] {
                  select.Write(s, 0);
                  s.Flush(false);
                  s.SetMark(0);
                  back = OdbReadSelect(s);
              }),
              0);
    return std::unique_ptr<COdbSelect>(back);
}

TEST(OdbSelect, StoredPredicatesReadBackAlike)
{
    COdbStandardEnvironment env;
    COdbAndSelect tree(new COdbLongSelect(kTagSize, 10));
    tree.fKeyCount = 1;
    auto* either = new COdbOrSelect(new COdbNativeStringSelect(kTagName, "Rosa"));
    either->At(0)->fFlags = COdbSelect::kCcon;  // case-insensitive, 'ccon' set
    either->Append(new COdbFloatSelect(kTagHigh, 2.5f));
    either->At(1)->fMask = 6;
    tree.Append(either);
    tree.Append(new COdbIDSelect(0));
    tree.Append(new COdbClassSelect(kOdbPersistClass, true));
    MemoryStream s;
    std::unique_ptr<COdbSelect> back = RoundTrip(tree, s);
    ASSERT_NE(back, nullptr);
    auto* andBack = dynamic_cast<COdbAndSelect*>(back.get());
    ASSERT_NE(andBack, nullptr);
    EXPECT_EQ(andBack->fKeyCount, 1);
    ASSERT_EQ(andBack->Count(), 4);
    auto* orBack = dynamic_cast<COdbOrSelect*>(andBack->At(1));
    ASSERT_NE(orBack, nullptr);
    ASSERT_EQ(orBack->Count(), 2);
    auto* text = dynamic_cast<COdbNativeStringSelect*>(orBack->At(0));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->Value(), "Rosa");
    EXPECT_EQ(text->fFlags, COdbSelect::kCcon);
    EXPECT_EQ(orBack->At(1)->fMask, 6u);
    EXPECT_NE(andBack->At(2)->fFlags & COdbSelect::kAnyValue, 0);
    // The copy matches as the original does.
    Fields cases[] = {Fields(10, "ROSA", 1.0f), Fields(10, "other", 3.0f), Fields(10, "other", 1.0f),
                      Fields(11, "rosa", 9.0f)};
    for (Fields& f : cases)
        EXPECT_EQ(MatchOf(*back, f), MatchOf(tree, f)) << f.name;
}

TEST(OdbSelect, DamagedStoredPredicatesAreRefused)
{
    COdbStandardEnvironment env;
    COdbOrSelect either(new COdbLongSelect(kTagSize, 1));
    either.Append(new COdbLongSelect(kTagSize, 2));
    MemoryStream good;
    ASSERT_NE(RoundTrip(either, good), nullptr);
    const std::vector<uint8_t> bytes = good.bytes;
    auto readBack = [](std::vector<uint8_t> b) {
        MemoryStream s;
        s.bytes = std::move(b);
        s.SetLength(static_cast<uint32_t>(s.bytes.size()), false);
        COdbSelect* back = nullptr;
        const int16_t code = OdbRun([&] { back = OdbReadSelect(s); });
        delete back;
        return code;
    };
    ASSERT_EQ(readBack(bytes), 0);
    std::vector<uint8_t> unknown = bytes;
    unknown[0] = 'Z';
    EXPECT_EQ(readBack(unknown), kOdbDamaged);
    std::vector<uint8_t> many = bytes;
    many[12] = 0;
    many[13] = 5;  // five sub-predicates in the list count
    EXPECT_EQ(readBack(many), kOdbDamaged);
    std::vector<uint8_t> typeOnly = bytes;
    typeOnly[0] = 's', typeOnly[1] = 't', typeOnly[2] = 'y', typeOnly[3] = 'p';  // no factory
    EXPECT_EQ(readBack(typeOnly), kOdbDamaged);
    for (size_t n = 0; n < bytes.size(); ++n) {
        const int16_t code = readBack(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        EXPECT_NE(code, 0) << n;
    }
}

// A predicate stored inside a list of its reader's: however the predicate's bytes are
// damaged, the failed read leaves the stream inside that one list, so the reader can
// close it and go on.
TEST(OdbSelect, AFailedReadLeavesTheStreamAtItsListDepth)
{
    COdbStandardEnvironment env;
    COdbAndSelect tree(new COdbOrSelect(new COdbLongSelect(kTagSize, 7)));
    tree.fKeyCount = 1;
    static_cast<COdbOrSelect*>(tree.At(0))->Append(new COdbNativeStringSelect(kTagName, "Iris"));
    tree.Append(new COdbLongSelect(kTagSize, 9));
    // The predicate's bytes behind the count of a one-element list.
    auto store = [](COdbSelect& select) {
        MemoryStream s;
        EXPECT_EQ(OdbRun([&] {
                      s.WriteUShort(1);
                      select.Write(s, 0);
                      s.Flush(false);
                  }),
                  0);
        return s.bytes;
    };
    const std::vector<uint8_t> bytes = store(tree);
    // Where the values to damage sit: the outer count, the AND's head, list count,
    // flag and key count, then the OR's head and list count.
    constexpr size_t kKeyCount = 2 + 12 + 2 + 1;
    constexpr size_t kOrHead = kKeyCount + 2;
    constexpr size_t kOrCount = kOrHead + 12;
    ASSERT_GT(bytes.size(), kOrCount + 2);
    ASSERT_EQ(bytes[kOrHead], 'O');
    ASSERT_EQ(bytes[kOrHead + 1], 'R');
    ASSERT_EQ(bytes[kOrCount + 1], 2);

    // Nine ORs, each inside the next, around a value (each with a list of its own): with
    // the enclosing list one list more than a stream holds.
    COdbOrSelect deep(new COdbLongSelect(kTagSize, 1));
    COdbOrSelect* inner = &deep;
    for (int i = 0; i < 8; ++i) {
        auto* next = new COdbOrSelect(new COdbLongSelect(kTagSize, i));
        inner->Append(next);
        inner = next;
    }

    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](const char* name, size_t at, std::initializer_list<uint8_t> values) {
        std::vector<uint8_t> b = bytes;
        std::copy(values.begin(), values.end(), b.begin() + static_cast<long>(at));
        cases.push_back({name, b});
    };
    patched("a negative key count", kKeyCount, {0xFF, 0xFF});
    patched("an unknown inner type", kOrHead, {'Z'});
    patched("five parts in an inner list", kOrCount, {0, 5});
    cases.push_back({"lists nested too deep", store(deep)});
    for (size_t n = 2; n < bytes.size(); ++n)
        cases.push_back({"cut to " + std::to_string(n) + " bytes", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n))});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream s;
        s.bytes = c.bytes;
        s.SetLength(static_cast<uint32_t>(s.bytes.size()), false);
        COdbSelect* back = nullptr;
        ASSERT_EQ(OdbRun([&] {
                      s.BeginList(false);
                      ASSERT_TRUE(s.NextElement());
                  }),
                  0);
        const int16_t code = OdbRun([&] { back = OdbReadSelect(s); });
        delete back;
        EXPECT_NE(code, 0);
        EXPECT_EQ(s.GetListDepth(), 1);
    }
    // The undamaged bytes read whole and leave the same depth.
    MemoryStream s;
    s.bytes = bytes;
    s.SetLength(static_cast<uint32_t>(s.bytes.size()), false);
    COdbSelect* back = nullptr;
    ASSERT_EQ(OdbRun([&] {
                  s.BeginList(false);
                  (void)s.NextElement();
                  back = OdbReadSelect(s);
              }),
              0);
    std::unique_ptr<COdbSelect> owned(back);
    EXPECT_EQ(s.GetListDepth(), 1);
    EXPECT_EQ(s.GetMark(), bytes.size());
}

}  // namespace
