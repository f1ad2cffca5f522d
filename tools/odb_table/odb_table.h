// Tables of records in a database file, for the database tools, their tests and the
// benchmark: a class declared at run time by its columns (data blocks, then numbers, in
// the order given) and its indexes, and the record class that stores one row.
//
// A record's stored form is the persistent header, then per column in order: a block
// reference (8 bytes) for a block column, a 4-byte long, a 4-byte float ('sing') or an
// 8-byte double. A class of block columns COMM, BOTA, THUM, SPRI, SUMM, FALL, WINT and
// float columns MAXH, AGE, HEIG, WIDT is the catalogue's plant record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "odb/odb_blob.h"
#include "odb/odb_catalogue.h"

struct OdbColumn {
    enum Kind : uint8_t { kBlock, kLong, kSing, kDoub };
    uint32_t tag;
    Kind kind;
};

struct OdbTableSchema {
    int32_t classID = 0;
    int32_t parentID = 0;
    std::string name;
    std::vector<OdbColumn> columns;
    struct Index {
        int32_t indexClassID;
        uint32_t tag;
    };
    std::vector<Index> indexes;
};

// Registers the class of a schema (replacing an earlier one of that ID) with its
// indexes; the schema is kept until the process ends or it is registered again.
void OdbRegisterTable(const OdbTableSchema& schema);
[[nodiscard]] const OdbTableSchema* OdbFindTable(int32_t classID);
// The catalogue's plant class: class 20 "CPlant" (parent 1) with a -5 index on 'BOTA'.
[[nodiscard]] OdbTableSchema OdbPlantSchema();
// A four-character code from its text ("BOTA"), shorter texts padded with spaces.
[[nodiscard]] uint32_t OdbTag(const char* text);
[[nodiscard]] std::string OdbTagText(uint32_t tag);

class COdbTableRecord : public COdbPersist {
public:
    explicit COdbTableRecord(int32_t classID);
    ~COdbTableRecord() override;

    [[nodiscard]] int32_t GetClassID() const override { return fClassID; }
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override;
    bool GetValue(uint32_t tag, uint32_t type, void* buffer) override;
    bool SetValue(uint32_t tag, uint32_t type, const void* buffer) override;
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate) override;
    void ReadObject(COdbBufferedStream& stream) override;
    void WriteObject(COdbBufferedStream& stream) override;
    void AllocateInFile() override;
    void RemoveFromFile() override;
    bool Purge() override;
    void CopyFrom(const COdbPersist& other) override;
    COdbBlob* GetBlock(int index) override { return index >= 0 && index < BlockCount() ? BlockAt(index) : nullptr; }

    [[nodiscard]] const OdbTableSchema& Schema() const { return *fSchema; }
    // The block of a column (null for other columns).
    [[nodiscard]] COdbBlob* Block(uint32_t tag);
    // Every block, in column order.
    [[nodiscard]] int BlockCount() const { return static_cast<int>(fBlocks.size()); }
    [[nodiscard]] COdbBlob* BlockAt(int i) { return fBlocks[static_cast<size_t>(i)].get(); }
    void SetText(uint32_t tag, const char* text);   // a block holding the text and its zero
    void SetBytes(uint32_t tag, const void* data, uint32_t length);
    void SetNumber(uint32_t tag, double value);
    [[nodiscard]] double Number(uint32_t tag) const;

private:
    [[nodiscard]] int Column(uint32_t tag) const;

    int32_t fClassID;
    const OdbTableSchema* fSchema;
    std::vector<std::unique_ptr<COdbBlob>> fBlocks;  // one per block column
    std::vector<double> fNumbers;                    // one per number column
};

// Reads a table (the build tool's input): the first line declares the class, its
// columns and indexes, each further line one row. Answers an empty text, or what is
// wrong with the input (line number included).
//   class<TAB>20<TAB>CPlant<TAB>1<TAB>COMM:text<TAB>THUM:file<TAB>MAXH:sing<TAB>index:-5:BOTA
// A text cell becomes a block of the text and its zero; a file cell (a path relative to
// base) a block of the file's bytes (empty cells give empty blocks).
struct OdbTable {
    OdbTableSchema schema;
    std::vector<bool> fileColumns;  // per column: cells name files
    std::vector<std::vector<std::string>> rows;
};
[[nodiscard]] std::string OdbParseTable(const std::string& text, OdbTable& table);
// Writes the table into a new database file at path: a temporary file beside it first,
// renamed over path once committed. Answers 0 or the failure's code.
[[nodiscard]] int16_t OdbBuildTable(const OdbTable& table, const std::string& base, const std::string& path,
                                    std::string& error);
// The dump of a database file as text: header, class entries, objects by class and tag,
// each index in order and the free list. Answers 0 or the failure's code.
[[nodiscard]] int16_t OdbDumpFile(const std::string& path, std::string& out);
