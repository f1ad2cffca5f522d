// Fuzz entry: file references ('FPTH') and paths taken by file objects.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "framework/v_file_stream.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

// A referring document in doc/ with a texture beside it and one in tex/, so references
// made relative to the document can be found wherever the scratch folder is.
const std::string& DocumentPath()
{
    static const std::string doc = [] {
        const std::string root = ScratchFolder();
        std::filesystem::create_directories(root + "refs/doc");
        std::filesystem::create_directories(root + "refs/tex");
        std::ofstream(root + "refs/doc/doc.rur") << "d";
        std::ofstream(root + "refs/doc/a.bmp") << "a";
        std::ofstream(root + "refs/tex/b.bmp") << "b";
        // Names as long as the host allows, as the start-up probe sets them.
        gMaxNameLength = 255;
        gMaxSuffixLength = 255;
        return root + "refs/doc/doc.rur";
    }();
    return doc;
}

bool HasSeparatorOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

void ReadReference(const uint8_t* data, size_t size)
{
    V_Stream in(kStreamReading);
    (void)in.SetMode(kStreamWriting);
    if (size > 0)
        (void)in.ReadWrite(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    (void)in.SetMode(kStreamReading);
    (void)in.SetPosition(0);

    V_FileStream document;
    Require(document.InitFromPath(DocumentPath()) == 0, "the document path is taken");
    V_FileStream reader;
    Require(reader.Init(0, 0, 0, "", "") == 0, "a file object starts");
    reader.SetReferenceBase(&document);
    const int32_t result = reader.Serialize(in);
    reader.SetReferenceBase(nullptr);
    Require(result == 0 || result == -1, "a reference reads as found or not found");
    int32_t length = 0;
    (void)in.GetLength(&length);
    // A last chunk of odd length may lack its pad byte: closing it steps past the end.
    Require(in.Position() <= length + 1, "reading stays within the data");
    const std::string name = reader.GetFileName();
    Require(!HasSeparatorOrNul(name), "a file name read from a reference is one path element");
    if (result == 0) {
        Require(!name.empty(), "a found reference names a file");
        Require(reader.Exists() == 0, "a found reference names a file that is there");
    }
}

// The bytes as a path: a file object takes it or refuses it, and the record it gives back
// names the same file.
void TakePath(const uint8_t* data, size_t size)
{
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    V_FileStream f;
    if (f.InitFromPath(path) != 0)
        return;
    Require(path.find('\0') == std::string_view::npos, "a path holding a NUL is refused");
    Require(!f.GetName().empty(), "a path taken names a file");
    std::string full;
    Require(f.GetFullPath(full) == 0, "a path taken has a full path");
    V_PathRecord record;
    if (f.GetPathRecord(record) != 0)
        return;
    Require(record.Equals(full) == 1, "the record given back is the full path");
    V_FileStream again;
    Require(again.SetPathRecord(record) == 0, "the record given back is taken");
    std::string fullAgain;
    Require(again.GetFullPath(fullAgain) == 0 && fullAgain == full,
            "the record given back names the same file");
}

}  // namespace

void PathRecordEntry(const uint8_t* data, size_t size)
{
    (void)DocumentPath();
    ReadReference(data, size);
    TakePath(data, size);
}

}  // namespace fuzz
