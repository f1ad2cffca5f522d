// Table records, the table reader, the builder and the dump.
#include "tools/odb_table/odb_table.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "odb/odb_check.h"

namespace {

// Holds the current schema of each registered class ID, built on first use. The schemas sit behind
// unique_ptr so that their addresses stay put: records and OdbFindTable hand out plain pointers
// into this map, which must survive later insertions.
std::map<int32_t, std::unique_ptr<OdbTableSchema>>& Schemas()
{
    static std::map<int32_t, std::unique_ptr<OdbTableSchema>> schemas;
    return schemas;
}
// Schemas replaced stay alive: records made from them may still exist.
std::vector<std::unique_ptr<OdbTableSchema>>& Retired()
{
    static std::vector<std::unique_ptr<OdbTableSchema>> retired;
    return retired;
}

// One factory per class ID (the registry's factories take no arguments).
template <int N>
COdbPersist* MakeRecord()
{
    // N counts from kOdbMinClassID, so factory 0 makes records of the lowest class ID.
    return new COdbTableRecord(N + kOdbMinClassID);
}
template <int... N>
constexpr std::array<OdbFactory, sizeof...(N)> Factories(std::integer_sequence<int, N...>)
{
    return {MakeRecord<N>...};
}
// Filled at compile time with one factory per ID, both ends of the range included; the entry for a
// class is found at classID - kOdbMinClassID.
constexpr auto kFactories = Factories(std::make_integer_sequence<int, kOdbMaxClassID - kOdbMinClassID + 1>());

uint32_t NumberBytes(OdbColumn::Kind kind) { return kind == OdbColumn::kDoub ? 8 : 4; }

const OdbTableSchema& EmptySchema()
{
    static const OdbTableSchema empty;
    return empty;
}

}  // namespace

uint32_t OdbTag(const char* text)
{
    uint32_t tag = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = text != nullptr && std::strlen(text) > static_cast<size_t>(i) ? text[i] : ' ';
        // The first character ends up in the highest byte: "AGE" is padded to "AGE " and gives
        // 0x41474520. Characters past the fourth are ignored, and a null text gives four spaces.
        tag = (tag << 8) | static_cast<uint8_t>(c);
    }
    return tag;
}

std::string OdbTagText(uint32_t tag)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((tag >> shift) & 0xFF);
        // Bytes outside printable ASCII show as '?', so the text is for reading and does not
        // always lead back to the same tag.
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

void OdbRegisterTable(const OdbTableSchema& schema)
{
    auto copy = std::make_unique<OdbTableSchema>(schema);
    auto& slot = Schemas()[schema.classID];
    if (slot)
        Retired().push_back(std::move(slot));
    slot = std::move(copy);
    // The class ID must lie within kOdbMinClassID to kOdbMaxClassID, because it indexes kFactories
    // directly. The schema is already in the map at this point, so a record made by the factory
    // finds its columns.
    COdbMetaClass* meta = OdbRegisterMetaClass(schema.classID, schema.parentID, schema.name.c_str(),
                                               kFactories[static_cast<size_t>(schema.classID - kOdbMinClassID)]);
    for (const OdbTableSchema::Index& index : schema.indexes)
        meta->AddIndex(index.indexClassID, index.tag, 0, true);
}

const OdbTableSchema* OdbFindTable(int32_t classID)
{
    auto it = Schemas().find(classID);
    return it != Schemas().end() ? it->second.get() : nullptr;
}

OdbTableSchema OdbPlantSchema()
{
    OdbTableSchema s;
    s.classID = 20;
    s.parentID = kOdbPersistClass;
    s.name = "CPlant";
    // The order of the columns is the order of the stored fields, so moving a tag here changes the
    // layout of plant records.
    for (const char* tag : {"COMM", "BOTA", "THUM", "SPRI", "SUMM", "FALL", "WINT"})
        s.columns.push_back({OdbTag(tag), OdbColumn::kBlock});
    for (const char* tag : {"MAXH", "AGE ", "HEIG", "WIDT"})
        s.columns.push_back({OdbTag(tag), OdbColumn::kSing});
    s.indexes.push_back({kOdbNativeStringIndexClass, OdbTag("BOTA")});
    return s;
}

// ---- Records --------------------------------------------------------------------------

COdbTableRecord::COdbTableRecord(int32_t classID) : fClassID(classID)
{
    const OdbTableSchema* schema = OdbFindTable(classID);
    // An unknown class gets the shared empty schema, so fSchema is never null and the record
    // simply has no columns. The choice is final: registering the class again does not change
    // records that already exist.
    fSchema = schema != nullptr ? schema : &EmptySchema();
    for (const OdbColumn& c : fSchema->columns) {
        if (c.kind == OdbColumn::kBlock)
            fBlocks.push_back(std::make_unique<COdbBlob>(this));
        else
            fNumbers.push_back(0.0);
    }
}

COdbTableRecord::~COdbTableRecord()
{
    // Blocks were built with a pointer to this record, so they are released here, last to first,
    // before the record's own fields and base class are destroyed.
    while (!fBlocks.empty())
        fBlocks.pop_back();
}

int COdbTableRecord::Column(uint32_t tag) const
{
    for (size_t i = 0; i < fSchema->columns.size(); ++i)
        if (fSchema->columns[i].tag == tag)
            return static_cast<int>(i);
    return -1;
}

COdbBlob* COdbTableRecord::Block(uint32_t tag)
{
    // Counts block columns only, since fBlocks has no entries for numbers.
    int block = 0;
    for (const OdbColumn& c : fSchema->columns) {
        if (c.kind != OdbColumn::kBlock)
            continue;
        if (c.tag == tag)
            return fBlocks[static_cast<size_t>(block)].get();
        ++block;
    }
    return nullptr;
}

// Must agree with what WriteObject puts out for the same columns; a new column kind has to be
// added in both, and in ReadObject.
uint32_t COdbTableRecord::GetFileLength(const COdbFileFormat* format) const
{
    uint32_t length = COdbPersist::GetFileLength(format);
    for (const OdbColumn& c : fSchema->columns)
        length += c.kind == OdbColumn::kBlock ? COdbBlob::GetFileLength() : NumberBytes(c.kind);
    return length;
}

bool COdbTableRecord::GetValue(uint32_t tag, uint32_t type, void* buffer)
{
    const int column = Column(tag);
    if (column < 0)
        return COdbPersist::GetValue(tag, type, buffer);
    const OdbColumn::Kind kind = fSchema->columns[static_cast<size_t>(column)].kind;
    if (kind == OdbColumn::kBlock) {
        OdbConvertValue(Block(tag), kOdbTypeBlob, buffer, type);
        return true;
    }
    // Turns the column position into a position in fNumbers by counting the number columns before
    // it. In the plant class HEIG is column 9, after seven blocks, MAXH and AGE, so it is number
    // 2.
    int number = 0;
    for (int i = 0; i < column; ++i)
        number += fSchema->columns[static_cast<size_t>(i)].kind != OdbColumn::kBlock ? 1 : 0;
    const double v = fNumbers[static_cast<size_t>(number)];
    if (kind == OdbColumn::kLong) {
        // The value is first brought to the column's own type, because OdbConvertValue is given a
        // pointer and the type tag that describes it.
        const auto l = static_cast<int32_t>(v);
        OdbConvertValue(&l, kOdbTypeLong, buffer, type);
    } else if (kind == OdbColumn::kSing) {
        const auto f = static_cast<float>(v);
        OdbConvertValue(&f, kOdbTypeSingle, buffer, type);
    } else {
        OdbConvertValue(&v, kOdbTypeDouble, buffer, type);
    }
    return true;
}

bool COdbTableRecord::SetValue(uint32_t tag, uint32_t type, const void* buffer)
{
    const int column = Column(tag);
    if (column < 0)
        return COdbPersist::SetValue(tag, type, buffer);
    const OdbColumn::Kind kind = fSchema->columns[static_cast<size_t>(column)].kind;
    if (kind == OdbColumn::kBlock) {
        OdbConvertValue(buffer, type, Block(tag), kOdbTypeBlob);
        return true;
    }
    // Passes through a double, which holds any 32-bit integer exactly; SetNumber then narrows it
    // to the column's type and marks the record changed.
    double v = 0;
    OdbConvertValue(buffer, type, &v, kOdbTypeDouble);
    SetNumber(tag, v);
    return true;
}

void COdbTableRecord::SetText(uint32_t tag, const char* text)
{
    if (COdbBlob* b = Block(tag)) {
        // Null and empty texts both leave a block without data, not one holding a lone zero byte.
        // "Oak" is stored as 4 bytes.
        if (text == nullptr || text[0] == '\0')
            b->SetData(nullptr, 0);
        else
            b->SetDataCopy(text, static_cast<uint32_t>(std::strlen(text) + 1));
    }
}

void COdbTableRecord::SetBytes(uint32_t tag, const void* data, uint32_t length)
{
    if (COdbBlob* b = Block(tag))
        b->SetDataCopy(data, length);
}

void COdbTableRecord::SetNumber(uint32_t tag, double value)
{
    int number = 0;
    for (const OdbColumn& c : fSchema->columns) {
        if (c.kind == OdbColumn::kBlock)
            continue;
        if (c.tag == tag) {
            // Narrowing now keeps the value in memory equal to the one read back after a commit:
            // 2.9 in a long column becomes 2 at once. Values for a long column must fit 32 bits.
            if (c.kind == OdbColumn::kSing)
                value = static_cast<float>(value);
            else if (c.kind == OdbColumn::kLong)
                value = static_cast<int32_t>(value);
            fNumbers[static_cast<size_t>(number)] = value;
            SetDirtyState(kOdbEventChanged);
            return;
        }
        ++number;
    }
}

double COdbTableRecord::Number(uint32_t tag) const
{
    int number = 0;
    for (const OdbColumn& c : fSchema->columns) {
        if (c.kind == OdbColumn::kBlock)
            continue;
        if (c.tag == tag)
            return fNumbers[static_cast<size_t>(number)];
        ++number;
    }
    // A tag that is no number column also answers 0, so the caller cannot tell it from a stored
    // zero.
    return 0;
}

bool COdbTableRecord::Commit(COdbBufferedStream& stream, bool force, bool relocate)
{
    // Blocks first, so that the record written after them holds their current places.
    bool moved = false;
    for (auto& b : fBlocks)
        moved = b->Commit(stream, force, relocate) || moved;
    return COdbPersist::Commit(stream, force, relocate) || moved;
}

void COdbTableRecord::ReadObject(COdbBufferedStream& stream)
{
    COdbPersist::ReadObject(stream);
    size_t block = 0;
    size_t number = 0;
    // Blocks and numbers advance separate counters while the columns set the order; WriteObject
    // must walk them the same way, or fields are read from the wrong place.
    for (const OdbColumn& c : fSchema->columns) {
        switch (c.kind) {
        case OdbColumn::kBlock: fBlocks[block++]->Read(stream); break;
        case OdbColumn::kLong: fNumbers[number++] = stream.ReadLong(c.tag); break;
        case OdbColumn::kSing: fNumbers[number++] = stream.ReadFloat(c.tag); break;
        case OdbColumn::kDoub: fNumbers[number++] = stream.ReadDouble(c.tag); break;
        }
    }
}

void COdbTableRecord::WriteObject(COdbBufferedStream& stream)
{
    COdbPersist::WriteObject(stream);
    size_t block = 0;
    size_t number = 0;
    for (const OdbColumn& c : fSchema->columns) {
        switch (c.kind) {
        case OdbColumn::kBlock: fBlocks[block++]->Write(stream); break;
        case OdbColumn::kLong: stream.WriteLong(static_cast<int32_t>(fNumbers[number++]), c.tag); break;
        case OdbColumn::kSing: stream.WriteFloat(static_cast<float>(fNumbers[number++]), c.tag); break;
        case OdbColumn::kDoub: stream.WriteDouble(fNumbers[number++], c.tag); break;
        }
    }
}

void COdbTableRecord::AllocateInFile()
{
    COdbPersist::AllocateInFile();
    for (auto& b : fBlocks)
        b->AllocateInFile();
}

void COdbTableRecord::RemoveFromFile()
{
    // Runs opposite to AllocateInFile: blocks first, then the record that refers to them.
    for (auto& b : fBlocks)
        b->RemoveFromFile();
    COdbPersist::RemoveFromFile();
}

bool COdbTableRecord::Purge()
{
    bool all = true;
    // Purge is called before the && so that one refusal does not spare the remaining blocks; the
    // answer is true only when the blocks and the base all agree.
    for (auto& b : fBlocks)
        all = b->Purge() && all;
    return COdbPersist::Purge() && all;
}

void COdbTableRecord::CopyFrom(const COdbPersist& other)
{
    COdbPersist::CopyFrom(other);
    auto* o = dynamic_cast<const COdbTableRecord*>(&other);
    // Compares schema addresses, not class IDs, so both records are sure to have the same blocks
    // and numbers. A record made before its class was registered again differs from a newer one,
    // and then only the base part is copied.
    if (o == nullptr || o->fSchema != fSchema)
        return;
    for (size_t i = 0; i < fBlocks.size(); ++i)
        fBlocks[i]->Assign(*o->fBlocks[i]);
    fNumbers = o->fNumbers;
}
