// Object library files and the list that indexes one: a 'CAT ' chunk of 'VCLP' forms, one
// per ready-made object or surface feature, in display order. The list is read once from
// the whole file and then kept in step with it by the edits here (insert, delete, and
// the icon writer of catalogue/library_items.h).
//
// File layout (big-endian; chunks are the stream's: tag, length, data, pad to even):
//   0  'CAT '   4  L = the file's length - 8   8  'VCLP'   12  the entries back to back
// Entry: 'FORM' n 'VCLP' kind body [pad], where kind is 'PRSM', 'PGRP' or 'FEAT' and the
// body is chunks ('VERS', 'NAME', 'UNIT', 'TXTB', objects, 'VRIF', 'CGRP'). The kind and
// body are byte for byte a clip of the program's clipboard stream (editors/clip_stream.h),
// which is why pasting a clip as an entry is a plain byte copy.
//
// Edits are never half done: each one works on a copy of the whole library and puts it
// over the file only when complete (plat::FileReplacement, which keeps links and
// permissions). A failed edit leaves the file as it was and the list as it was. Edits
// rely on the CAT chunk filling the file exactly; a library where it does not still
// reads, but every edit of it answers kLibraryEditRefused and changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_array.h"

class V_Stream;

// Tags and codes of the format. Frozen: on disk.
constexpr uint32_t kLibraryFormType = FourCC("VCLP");
constexpr uint32_t kLibraryKindPrism = FourCC("PRSM");
constexpr uint32_t kLibraryKindGroup = FourCC("PGRP");
constexpr uint32_t kLibraryKindFeature = FourCC("FEAT");
constexpr uint32_t kLibraryChunkName = FourCC("NAME");
constexpr uint32_t kLibraryChunkVersion = FourCC("VERS");

// The empty library: 'CAT ', length 4, 'VCLP'.
constexpr int32_t kEmptyLibraryLength = 12;
// The FORM header and form type in front of an entry's kind word.
constexpr int32_t kLibraryEntryHeader = 12;
// An edit that was made, but whose file stream could not be opened again on the new
// file: the list is in step with the file; the stream answers kFileNotOpen from now on.
constexpr int32_t kLibraryReopenFailed = 1;
// Refusal of an edit: the library is damaged, the clip is no entry, or the copy could
// not be put over the file. Nothing changed.
constexpr int32_t kLibraryEditRefused = -1;

// The bytes an entry of `size` (kind word and body) takes in the file: header, form
// type, the data and the pad.
[[nodiscard]] constexpr int32_t LibraryEntryExtent(int32_t size) { return (size + 13) & ~1; }

// The progress text while a library is read: "Reading %s" with the file's name, a name
// of 29 characters or more shown as its first 29 and "...".
[[nodiscard]] std::string LibraryReadingText(std::string_view fileName);

// One entry of the list. Records are made by the list's ReadEntry and freed by Delete.
class V_LibraryEntry {
public:
    V_LibraryEntry() = default;
    virtual ~V_LibraryEntry() = default;
    V_LibraryEntry(const V_LibraryEntry&) = delete;
    V_LibraryEntry& operator=(const V_LibraryEntry&) = delete;

    // Back to the fresh state: no name, zero kind, offset and size.
    virtual void Clear();
    // Frees the record (and what it owns).
    static void Delete(V_LibraryEntry* entry) { delete entry; }

    // The name, or null when the entry has no 'NAME' chunk.
    [[nodiscard]] const char* GetName() const { return hasName ? name.c_str() : nullptr; }
    void SetName(std::string_view text)
    {
        name.assign(text);
        hasName = true;
    }
    // The kind word as four raw bytes read big-endian ('PRSM', 'PGRP', 'FEAT').
    [[nodiscard]] uint32_t GetKind() const { return kind; }
    void SetKind(uint32_t k) { kind = k; }
    // File offset of the kind word: the FORM's start + 12.
    [[nodiscard]] int32_t GetOffset() const { return offset; }
    void SetOffset(int32_t o) { offset = o; }
    // Bytes from the kind word to the end of the FORM data (n - 4), pad excluded.
    [[nodiscard]] int32_t GetSize() const { return size; }
    void SetSize(int32_t s) { size = s; }

private:
    std::string name;
    bool hasName = false;
    uint32_t kind = 0;
    int32_t offset = 0;
    int32_t size = 0;
};

// The index of one open library: entry records in file order (grow step 4). Every
// operation takes the library's stream, opened by the caller for reading (a file stream
// in reading mode opens its file for update), which it leaves in reading mode.
class V_LibraryEntryList : public V_TypedArray<V_LibraryEntry*> {
public:
    // An empty list. 0 or the array's code.
    [[nodiscard]] int32_t InitList() { return InitItems(0, 4); }

    // Reading: the records of the whole library, appended in file order, under the
    // progress window ("Reading %s"). A first chunk that is not 'CAT ' with form type
    // 'VCLP' gives no entry and 0. A FORM whose length passes its CAT chunk or the data,
    // or a CAT chunk passing the data, ends the reading with kStreamBadChunk; an entry's
    // own error ends it with that error. The entries read before stay.
    // Writing: the empty library (12 bytes).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;

    // Reads the entry whose FORM header was just read (the stream stands on its form
    // type, inside the FORM) and inserts its record at `index`. A FORM of another type
    // adds nothing. 0 or the error (no record added). Nothing happens when writing.
    [[nodiscard]] virtual int32_t ReadEntry(V_Stream& stream, int32_t index);

    // Opens the FORM of entry `index` for reading and passes its form type: the stream
    // then stands on the kind word. 0, kArrayOutOfRange, or -1 when no FORM lies there.
    // Each successful call is matched by one EndEntry.
    [[nodiscard]] int32_t SeekToEntry(V_Stream& stream, int32_t index);
    [[nodiscard]] int32_t EndEntry(V_Stream& stream);

    // Pastes `clip` (a kind word and chunks, as the clipboard stream holds them) as a new
    // entry before entry `index` (at the end for index >= count), the records after it
    // moved by its extent. The clip's position and direction are kept. 0;
    // kLibraryEditRefused for a damaged library, a clip that is not an object or feature
    // clip, or an entry that does not read back; kLibraryReopenFailed; or the copy's error.
    [[nodiscard]] int32_t InsertEntry(V_Stream& stream, int32_t index, V_Stream& clip);
    // Removes entry `index` from the file and the list. 0, kArrayOutOfRange,
    // kLibraryEditRefused (also when the record no longer describes the FORM there), or
    // kLibraryReopenFailed.
    [[nodiscard]] int32_t DeleteEntry(V_Stream& stream, int32_t index);

    // Frees every record and the list.
    void Destroy() override;
    // Frees every record; the list stays, empty.
    void DeleteAll();

    // The record at `index`, or null outside the list.
    [[nodiscard]] V_LibraryEntry* Entry(int32_t index) const
    {
        return index >= 0 && index < Count() ? Item(index) : nullptr;
    }

protected:
    ~V_LibraryEntryList() override = default;

    // Offered every chunk of an entry's body while it is open, after the shared steps
    // took 'VERS' and 'NAME': 0 to go on, or an error that ends the entry's reading.
    using ChunkReader = std::function<int32_t(V_Stream& stream, uint32_t tag)>;
    // The steps every entry reader shares, for `record` (owned from here on): the form
    // type, offset and size from the FORM, version reset, the kind word, then the body's
    // chunks. Chunks a failed reader left open are closed. On error the record is freed;
    // otherwise it is inserted at `index`.
    [[nodiscard]] int32_t ReadEntryWith(V_Stream& stream, int32_t index, V_LibraryEntry* record,
                                        const ChunkReader& onChunk);
};

// A copy of a whole library in memory, edited there and put over the library when
// complete. Begin refuses (kLibraryEditRefused) a stream that is no library whose CAT
// chunk fills it exactly, with chunks that follow each other to its end. Commit replaces
// a file stream's file through plat::FileReplacement and reopens the stream on the new
// file (reading, position 0); a memory stream takes the bytes. Commit answers 0,
// kLibraryEditRefused (the library untouched), or kLibraryReopenFailed.
class V_LibraryEdit {
public:
    V_LibraryEdit();
    ~V_LibraryEdit();
    V_LibraryEdit(const V_LibraryEdit&) = delete;
    V_LibraryEdit& operator=(const V_LibraryEdit&) = delete;

    [[nodiscard]] int32_t Begin(V_Stream& library);
    // The copy, in reading mode at position 0 after Begin.
    [[nodiscard]] V_Stream& Work() { return *work; }
    // Adds `delta` to the 32-bit length at `at` in the copy. 0 or the copy's error.
    [[nodiscard]] int32_t AddToLength(int32_t at, int32_t delta);
    [[nodiscard]] int32_t Commit(V_Stream& library);
    // Whether a FORM of the library began at `at` when the copy was taken or last
    // rescanned.
    [[nodiscard]] bool IsForm(int32_t at) const;
    // Finds the FORMs of the copy again after an edit of it moved them. 0, or
    // kLibraryEditRefused when the chunks no longer fill the CAT chunk exactly.
    [[nodiscard]] int32_t Rescan();

private:
    [[nodiscard]] int32_t ScanForms(const std::vector<uint8_t>& bytes);

    V_Stream* work = nullptr;
    std::vector<int32_t> forms;  // where the CAT chunk's FORMs start, in file order
};
