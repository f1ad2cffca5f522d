// Reading a table, building a database file from it, and dumping a database file.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "odb/odb_check.h"
#include "tools/odb_table/odb_table.h"

namespace {

// Turns a tab-separated table into an OdbTable, builds a database file from an OdbTable, and
// prints a database file as text. Parsing reports trouble as a string, empty on success, while
// building and dumping return the code that OdbRun gives them; building also fills an error
// message. The schema's columns, the fileColumns flags and the cells of each row share one column
// index, which the parser sets up and the builder relies on. The dump walks the class tree first
// and then the index trees, setting the globals gOdbObjectClass and gOdbKeyTag before each index
// walk.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (char c : line) {
        if (c == '\t') {
            cells.push_back(cell);
            cell.clear();
        } else if (c != '\r') {
            // Carriage returns are dropped wherever they stand, so text with CRLF line ends gives
            // the same cells as text with LF.
            cell += c;
        }
    }
    // The last cell has no tab after it and is added here. A line ending in a tab therefore yields
    // a final empty cell: "a", tab gives "a" and "".
    cells.push_back(cell);
    return cells;
}

// Accepts a decimal number only if it takes up the whole string, so "12x" fails because strtol
// stops at the x. On failure out keeps its old value.
bool ParseInt(const std::string& s, int32_t& out)
{
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The empty string needs its own test: strtol leaves end at the terminator there, which looks
    // like a number read to its end.
    if (s.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string Where(size_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

// The first line that is not blank is the header and fixes the schema; each later one is a row
// checked against it. Parsing stops at the first error, and the table then holds whatever was read
// before it.
std::string OdbParseTable(const std::string& text, OdbTable& table)
{
    table = OdbTable{};
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    bool header = false;
    while (std::getline(in, line)) {
        // Blank lines are counted before they are skipped, so the number in a message matches the
        // line in the text.
        ++number;
        if (line.empty() || line == "\r")
            continue;
        std::vector<std::string> cells = SplitTabs(line);
        if (!header) {
            header = true;
            OdbTableSchema& s = table.schema;
            if (cells.size() < 4 || cells[0] != "class")
                return Where(number) + "the first line is class, ID, name, parent, then columns and indexes";
            if (!ParseInt(cells[1], s.classID) || s.classID < kOdbMinClassID || s.classID > kOdbMaxClassID ||
                s.classID == 0)
                return Where(number) + "the class ID must lie in -30..100 and not be 0";
            if (OdbIsIndexClass(s.classID) || (s.classID >= kOdbPersistClass && s.classID <= kOdbInodeClass))
                return Where(number) + "the class ID names a class of the database itself";
            s.name = cells[2];
            // Only the form of the parent is checked here, not whether such a class exists.
            if (!ParseInt(cells[3], s.parentID))
                return Where(number) + "the parent must be a class ID";
            for (size_t i = 4; i < cells.size(); ++i) {
                const std::string& c = cells[i];
                // An index cell cannot be mistaken for a column: "index" has five characters and a
                // column tag at most four.
                if (c.rfind("index:", 0) == 0) {
                    // The search starts behind "index:" to find the second colon. For
                    // "index:-3:name" it is at 8, so the class is the two characters "-3" and the
                    // tag is the four after the colon.
                    const size_t colon = c.find(':', 6);
                    int32_t indexClass = 0;
                    if (colon == std::string::npos || !ParseInt(c.substr(6, colon - 6), indexClass) ||
                        !OdbIsIndexClass(indexClass) || indexClass == kOdbIDIndexClass || c.size() - colon - 1 > 4)
                        return Where(number) + "an index is index:<class -3..-8>:<tag>";
                    s.indexes.push_back({indexClass, OdbTag(c.substr(colon + 1).c_str())});
                    continue;
                }
                const size_t colon = c.find(':');
                // The colon's position is also the tag's length, so this keeps tags to one to four
                // characters.
                if (colon == std::string::npos || colon == 0 || colon > 4)
                    return Where(number) + "a column is <tag>:<text|file|long|sing|doub>";
                const std::string type = c.substr(colon + 1);
                // A file column has the same kind as a text column, kBlock. What tells them apart
                // is the flag pushed to fileColumns below, which must grow together with the
                // columns.
                OdbColumn column{OdbTag(c.substr(0, colon).c_str()), OdbColumn::kBlock};
                bool file = false;
                if (type == "text")
                    column.kind = OdbColumn::kBlock;
                else if (type == "file")
                    file = true;
                else if (type == "long")
                    column.kind = OdbColumn::kLong;
                else if (type == "sing")
                    column.kind = OdbColumn::kSing;
                else if (type == "doub")
                    column.kind = OdbColumn::kDoub;
                else
                    return Where(number) + "unknown column type \"" + type + "\"";
                s.columns.push_back(column);
                table.fileColumns.push_back(file);
            }
            // A nonzero parent takes up one entry as well, so with a limit of six such a class can
            // declare five indexes of its own.
            if (s.indexes.size() + (s.parentID != 0 ? 1 : 0) > static_cast<size_t>(kOdbMaxIndexEntries))
                return Where(number) + "a class holds at most six indexes";
            continue;
        }
        // Index cells in the header add no column, so rows have no cell for them. A missing cell
        // and a surplus trailing tab are both errors.
        if (cells.size() != table.schema.columns.size())
            return Where(number) + "the row has " + std::to_string(cells.size()) + " cells, the class " +
                   std::to_string(table.schema.columns.size()) + " columns";
        for (size_t i = 0; i < cells.size(); ++i) {
            const OdbColumn::Kind kind = table.schema.columns[i].kind;
            // Text may hold anything, and the name in a file cell is not tried until OdbBuildTable
            // opens it.
            if (kind == OdbColumn::kBlock)
                continue;
            char* end = nullptr;
            (void)std::strtod(cells[i].c_str(), &end);
            // As in ParseInt, an empty cell needs its own test. Because the whole cell must be a
            // number here, OdbBuildTable can convert it again without looking for errors.
            if (cells[i].empty() || *end != '\0')
                return Where(number) + "\"" + cells[i] + "\" is not a number";
        }
        table.rows.push_back(std::move(cells));
    }
    if (!header)
        return "the table is empty";
    return {};
}

// Builds into a temporary file beside the target and renames it at the very end, so a failed build
// leaves an existing database at path as it was. Returns 0, or a code with error set.
int16_t OdbBuildTable(const OdbTable& table, const std::string& base, const std::string& path, std::string& error)
{
    // Every file cell is read before the database is touched.
    std::vector<std::vector<std::vector<uint8_t>>> files(table.rows.size());
    for (size_t r = 0; r < table.rows.size(); ++r) {
        // Each row gets a slot for every column, so files takes the same indexes as table.rows.
        // Slots of other columns and of empty file cells stay empty, and an empty file cell is
        // stored as zero bytes.
        files[r].resize(table.schema.columns.size());
        for (size_t c = 0; c < table.schema.columns.size(); ++c) {
            if (!table.fileColumns[c] || table.rows[r][c].empty())
                continue;
            const std::string file = base.empty() ? table.rows[r][c] : base + "/" + table.rows[r][c];
            if (!ReadFile(file, files[r][c])) {
                error = "cannot read \"" + file + "\"";
                return kOdbDamaged;
            }
        }
    }
    // The records below are constructed from the class ID alone, so the schema has to be
    // registered before them.
    OdbRegisterTable(table.schema);
    const std::string temporary = path + ".tmp";
    // Clears away what an interrupted build may have left. The result is ignored because usually
    // there is no such file.
    std::remove(temporary.c_str());
    int16_t code = 0;
    size_t row = 0;  // the row being added when a failure ends the build
    {
        // The enclosing block ends the life of db before the temporary file is removed or renamed
        // below.
        COdbDatabase db;
        db.OpenFile(temporary.c_str());
        code = OdbRun([&] {
            db.Create();
            db.Open(OdbAccess::kReadWrite);
            // Records added but not yet committed cannot be dropped from memory, so a
            // table larger than the persistent-data budget would run it out (code 12)
            // long before the commit below. Let a purge that finds nothing else write
            // them out first (under the journal: the file is still committed once, at
            // the end); a table that fits is written exactly as before.
            db.fPurgeCommitMode = 2;
            (void)OdbAddClass(db, table.schema.classID);
            for (size_t r = 0; r < table.rows.size(); ++r) {
                row = r;
                COdbTableRecord* record = nullptr;
                db.Guarded(true, [&] { record = new COdbTableRecord(table.schema.classID); });
                // Releases the record when the pass through the loop ends, including when an
                // exception leaves it early. The release comes after OdbAddObject has been given
                // the record.
                struct Drop {
                    COdbTableRecord* p;
                    ~Drop() { p->Release(); }
                } drop{record};
                db.Guarded(true, [&] {
                    for (size_t c = 0; c < table.schema.columns.size(); ++c) {
                        const OdbColumn& column = table.schema.columns[c];
                        const std::string& cell = table.rows[r][c];
                        if (column.kind != OdbColumn::kBlock)
                            record->SetNumber(column.tag, std::strtod(cell.c_str(), nullptr));
                        else if (table.fileColumns[c])
                            record->SetBytes(column.tag, files[r][c].data(), static_cast<uint32_t>(files[r][c].size()));
                        else
                            record->SetText(column.tag, cell.c_str());
                    }
                });
                OdbAddObject(db, record);
            }
            db.Commit();
            db.Close();
        });
    }
    if (code != 0) {
        // The journal is named after the temporary file, so both go together and the next build
        // starts clear of them.
        std::remove(temporary.c_str());
        std::remove((temporary + "-journal").c_str());
        // The row test matters for a table without rows: row is then 0 and there is nothing at
        // that index to measure.
        if (code == kOdbNoMemory && row < table.rows.size()) {
            // Blocks are held whole in memory while their record is made and written, so
            // a row whose blocks outgrow the budget cannot be stored at all.
            size_t bytes = 0;
            // Text counts one byte more than its characters, for the terminator. A text "abc" and
            // a file of 100 bytes come to 4 + 100 = 104.
            for (size_t c = 0; c < table.schema.columns.size(); ++c)
                if (table.schema.columns[c].kind == OdbColumn::kBlock)
                    bytes += table.fileColumns[c] ? files[row][c].size() : table.rows[row][c].size() + 1;
            // The row number counts data rows from 1. It is not the line number that the parser's
            // messages use.
            error = "row " + std::to_string(row + 1) + " does not fit in memory (code 12): its blocks come to " +
                    std::to_string(bytes) + " bytes, and the database holds a record's blocks whole within a budget of " +
                    std::to_string(kOdbBudgetBytes) + " bytes";
        } else {
            error = "building the database failed with code " + std::to_string(code);
        }
        return code;
    }
    // On POSIX systems rename replaces an existing file in one step, so a reader finds either the
    // old database or the finished new one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot rename the new database over \"" + path + "\"";
        return kOdbDamaged;
    }
    return 0;
}

// ---- Dump -----------------------------------------------------------------------------

namespace {

// Appends to a string owned by the caller, which must outlive this object. Lines written before a
// failure stay in it.
struct Dump {
    std::string& out;
    // The attribute lets the compiler check the arguments against the format. It counts the hidden
    // this as parameter 1, hence 2 for the format and 3 for the first argument.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        // A longer line is cut to 1023 characters; the newline is added afterwards and so is kept.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        out += buffer;
        out += '\n';
    }
};

// A block shown as its text when it holds one, else by length and checksum.
std::string ShowBlock(COdbBlob* b)
{
    const auto* data = static_cast<const uint8_t*>(b->GetData());
    const uint32_t length = b->Length();
    // This must come before the look at data[length - 1], since a length of 0 would wrap around to
    // a huge index.
    if (data == nullptr || length == 0)
        return "empty";
    // Text means a final zero byte with only printable ASCII before it. The three bytes of "hi"
    // and its terminator are shown quoted, while a block with a line feed or an earlier zero gets
    // the checksum.
    bool text = data[length - 1] == 0;
    for (uint32_t i = 0; text && i + 1 < length; ++i)
        text = data[i] >= 32 && data[i] < 127;
    if (text) {
        std::string quoted(1, '"');
        // Appending as a C string stops at the final zero, which the test above has shown to be
        // the only one.
        quoted.append(reinterpret_cast<const char*>(data)).push_back('"');
        return quoted;
    }
    uint32_t hash = 2166136261u;
    // This is 32-bit FNV-1a, xor first and then multiply; the unsigned product is meant to wrap.
    for (uint32_t i = 0; i < length; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    char s[64];
    std::snprintf(s, sizeof s, "%" PRIu32 " bytes, fnv %08" PRIx32, length, hash);
    return s;
}

std::string Number(double v)
{
    char s[64];
    // Nine significant digits are enough to tell any two single-precision values apart; a double
    // may be shown rounded.
    std::snprintf(s, sizeof s, "%.9g", v);
    return s;
}

}  // namespace

// Appends the dump to out and returns the code from OdbRun. The class list comes first, then the
// contents of each index, then the free list.
int16_t OdbDumpFile(const std::string& path, std::string& out)
{
    Dump d{out};
    COdbDatabase db;
    db.OpenFile(path.c_str());
    return OdbRun([&] {
        db.Open(OdbAccess::kRead);
        db.Guarded(false, [&] {
            d.Line("header: version %" PRIu32 ", type %" PRIu32 ", length %" PRIu32 ", next ID %" PRIu32
                   ", classes %" PRIu32 ", class tree at %" PRIu32 ", free list at %" PRIu32,
                   db.fVersion, db.fFileType, db.GetLength(), db.fNextID, db.fClassCount, db.fClassTreeMark,
                   db.fFreeListMark);
            // The IDs are gathered into a list first, so the class tree is not being walked while
            // the loops below look up entries and open other trees. Without a class root the list
            // stays empty.
            std::vector<int32_t> classes;
            if (COdbNode* root = db.GetClassRoot(false)) {
                OdbTreeSettingsScope settings(kOdbClassClass);
                classes = OdbClassIDsOfTree(root);
            }
            for (int32_t classID : classes) {
                const OdbClassRef ref = OdbFindClassEntry(classID, false);
                // The ID came from the class tree itself, so failing to find its entry means the
                // file contradicts itself.
                if (!ref)
                    OdbFail(kOdbDamaged, kOdbMsgDamaged);
                const COdbMetaClass* meta = OdbFindMetaClass(classID);
                COdbClass::ClassEntry e = ref.Entry();
                std::string subs;
                if (COdbNode* list = OdbGetSubclassRoot(ref)) {
                    (void)OdbForEachSubclass(
                        list, true, 0,
                        [](COdbClass* node, int index, void*, void* user) -> void* {
                            static_cast<std::string*>(user)->append(1, ' ').append(std::to_string(node->EntryAt(index).classID));
                            return nullptr;
                        },
                        &subs);
                }
                // A class found in the file but without a meta class in this program is still
                // listed, with "?" as its name.
                d.Line("class %" PRId32 " \"%s\": %" PRId32 " objects%s, %u subclasses:%s", classID,
                       meta != nullptr ? meta->fName.Text() : "?", e.objectCount, e.temporary ? ", temporary" : "",
                       e.subclassCount, subs.empty() ? " none" : subs.c_str());
                for (int k = 0; k < e.indexCount; ++k) {
                    const COdbClass::IndexRecord& r = e.indexes[k];
                    d.Line("  index %d: class %" PRId32 ", owner %" PRId32 ", key '%s', root at %" PRIu32, k,
                           r.indexClassID, r.ownerClassID, OdbTagText(r.keyTag).c_str(), r.rootMark);
                }
            }
            for (int32_t classID : classes) {
                const OdbClassRef ref = OdbFindClassEntry(classID, false);
                const COdbClass::ClassEntry e = ref.Entry();
                for (int k = 0; k < e.indexCount; ++k) {
                    const COdbClass::IndexRecord r = e.indexes[k];
                    // A class entry can also list indexes that belong to another class. Printing
                    // an index only under its owner keeps it from being repeated for the others.
                    if (r.ownerClassID != classID)
                        continue;
                    COdbNode* root = OdbGetIndexRoot(OdbFindClassEntry(classID, false), k, false);
                    // An index without a root is left out entirely, heading included.
                    if (root == nullptr)
                        continue;
                    OdbTreeSettingsScope settings(r.indexClassID);
                    // These globals describe the tree about to be walked and must be set for each
                    // index. The callback below reads gOdbKeyTag again to fetch the key.
                    gOdbObjectClass = classID;
                    gOdbKeyTag = r.keyTag;
                    struct Walk {
                        Dump* d;
                        bool primary;
                    } walk{&d, r.indexClassID == kOdbIDIndexClass};
                    // The first format uses only the class ID. The tag text is passed to it all
                    // the same, and printf formatting ignores surplus arguments.
                    d.Line(walk.primary ? "objects of class %" PRId32 ":" : "index of class %" PRId32 " on '%s':",
                           classID, OdbTagText(r.keyTag).c_str());
                    OdbHolding(root, [&] {
                        (void)OdbForEachEntry(
                            root,
                            [](COdbNode* leaf, int i, void*, void* user) -> void* {
                                // The callback captures nothing, so the dump and the kind of index
                                // reach it through the user pointer. walk lives on the stack and
                                // outlasts the traversal.
                                auto* w = static_cast<Walk*>(user);
                                uint32_t id = 0;
                                (void)leaf->GetEntryValue(i, kOdbTagID, kOdbTypeULong, &id);
                                // Entries of other indexes show just the key and the object's ID;
                                // the object itself is fetched only in the ID index, so its fields
                                // are printed once.
                                if (!w->primary) {
                                    // Zero-filled, so the key prints as an empty string if nothing
                                    // is written into it.
                                    char key[COdbFixedString::kCapacity] = {};
                                    (void)leaf->GetEntryValue(i, gOdbKeyTag, kOdbTypeText, key);
                                    w->d->Line("  %s -> %" PRIu32, key, id);
                                    return nullptr;
                                }
                                COdbPersist* object = leaf->GetEntryObject(i);
                                if (object == nullptr)
                                    OdbFail(kOdbDamaged, kOdbMsgDamaged);
                                std::string fields;
                                // Objects of other types still get their line with ID and
                                // position, but no fields.
                                if (auto* record = dynamic_cast<COdbTableRecord*>(object)) {
                                    OdbHolding(record, [&] {
                                        for (const OdbColumn& c : record->Schema().columns) {
                                            fields.append(1, ' ').append(OdbTagText(c.tag)).append(1, '=');
                                            fields += c.kind == OdbColumn::kBlock ? ShowBlock(record->Block(c.tag))
                                                                                  : Number(record->Number(c.tag));
                                        }
                                    });
                                }
                                // A record with ID 12 at mark 4096 might read "12 at 4096:
                                // name="hi" size=3"; each field brings its own leading space.
                                w->d->Line("  %" PRIu32 " at %" PRIu32 ":%s", id, object->fMark, fields.c_str());
                                return nullptr;
                            },
                            &walk);
                    });
                }
            }
            std::string free;
            if (COdbNode* root = db.GetFreeList()) {
                OdbHolding(root, [&] {
                    (void)OdbForEachEntry(
                        root,
                        [](COdbNode* leaf, int i, void*, void* user) -> void* {
                            // Each range is shown as position+length, so 512 free bytes at 4096
                            // appear as 4096+512.
                            const COdbFreeList::Range& r = static_cast<COdbFreeList*>(leaf)->RangeAt(i);
                            static_cast<std::string*>(user)
                                ->append(1, ' ')
                                .append(std::to_string(r.position))
                                .append(1, '+')
                                .append(std::to_string(r.length));
                            return nullptr;
                        },
                        &free);
                });
            }
            d.Line("free:%s", free.empty() ? " none" : free.c_str());
        });
        db.Close();
    });
}
