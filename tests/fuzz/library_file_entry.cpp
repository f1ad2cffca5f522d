// Fuzz entry: an object library file of arbitrary bytes met as the library window and the
// gallery meet it: its index read with the icons into offscreens of each item's own and
// again into the gallery's strips, then an icon write and a deletion, each of which either
// leaves the file as it was or leaves it in step with the list.
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/icon_strip.h"
#include "catalogue/library_items.h"
#include "framework/v_file_stream.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

struct Row {
    bool named;
    std::string name;
    uint32_t kind;
    int32_t offset;
    int32_t size;
    bool operator==(const Row&) const = default;
};

std::vector<Row> RowsOf(const V_LibraryItemList& list)
{
    std::vector<Row> rows;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const V_LibraryEntry* e = list.Entry(i);
        rows.push_back({e->GetName() != nullptr, e->GetName() != nullptr ? e->GetName() : "", e->GetKind(),
                        e->GetOffset(), e->GetSize()});
    }
    return rows;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    Require(in != nullptr, "the scratch library can be read");
    uint8_t block[4096];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    std::fclose(in);
    return bytes;
}

V_LibraryItemList* ReadList(V_FileStream& file, int32_t& result)
{
    V_LibraryItemList* list = NewObject<V_LibraryItemList>();
    Require(list != nullptr && list->InitList() == 0, "a list is made");
    (void)file.SetPosition(0);
    result = list->Serialize(file);
    int32_t length = 0;
    (void)file.GetLength(&length);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const V_LibraryEntry* e = list->Entry(i);
        Require(e->GetOffset() >= 24 && e->GetSize() >= 4, "an entry lies after the CAT header");
        Require(static_cast<int64_t>(e->GetOffset()) + e->GetSize() <= length, "an entry lies inside the file");
        const V_LibraryItem* item = list->ItemAt(i);
        Require((item->Icons().colour != nullptr) == (item->Icons().mask != nullptr), "icons come in pairs");
    }
    return list;
}

}  // namespace

void LibraryFileEntry(const uint8_t* data, size_t size)
{
    StartHeadlessScreen();
    const std::string path = std::string(ScratchFolder()) + "objects.lib";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr, "the scratch library can be written");
    if (size > 0)
        Require(std::fwrite(data, 1, size, out) == size, "the scratch library takes the data");
    std::fclose(out);

    V_FileStream* file = NewObject<V_FileStream>();
    Require(file != nullptr && file->InitFromPath(path) == 0 && file->Open() == 0, "the library opens");

    int32_t result = 0;
    V_LibraryItemList* own = ReadList(*file, result);

    // As a gallery opens it: the icons into the current strip pair.
    Require(CreateIconStrips() == 0, "the strips are made");
    gCurrentIconStrip = gGallery3DIconStrip;
    gCurrentMaskStrip = gGallery3DMaskStrip;
    int32_t stripResult = 0;
    V_LibraryItemList* stripped = ReadList(*file, stripResult);
    gCurrentIconStrip = nullptr;
    gCurrentMaskStrip = nullptr;
    if (result == 0 && stripResult == 0)
        Require(own->Count() == stripped->Count(), "both readings agree on a library they both read whole");
    stripped->Destroy();

    // Edits: each either leaves the file byte for byte or in step with the list.
    for (int edit = 0; edit < 2 && own->Count() > 0; ++edit) {
        const std::vector<uint8_t> before = FileBytes(path);
        int32_t r = 0;
        if (edit == 0) {
            const V_ItemIcons icons = own->ItemAt(0)->Icons();
            r = icons.colour != nullptr ? own->WriteIcons(*file, 0, icons) : kLibraryEditRefused;
        } else {
            r = own->DeleteEntry(*file, own->Count() - 1);
        }
        if (r < 0) {
            Require(FileBytes(path) == before, "a refused edit leaves the library");
        } else {
            int32_t again = 0;
            V_LibraryItemList* fresh = ReadList(*file, again);
            Require(RowsOf(*fresh) == RowsOf(*own), "an edit leaves the list in step with the file");
            fresh->Destroy();
        }
    }
    own->Destroy();
    file->Destroy();
    DestroyIconStrips();
}

}  // namespace fuzz
