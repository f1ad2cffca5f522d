// Reading the index of an object library and editing the library through a whole copy.
#include "catalogue/library_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "editors/clip_stream.h"
#include "framework/progress.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "plat/file_layer.h"
#include "plat/path.h"

namespace {

// Walks a library's chunks into a list of records, and carries out insertions and removals on a
// memory copy before the library itself is touched. Reading goes from Serialize through the
// virtual ReadEntry to ReadEntryWith, which notes where each entry lies; seeks and edits rely on
// those offsets later. An edit has a fixed order: Begin checks and copies, the bytes change in the
// copy, AddToLength corrects the CAT length, Commit replaces the library, and only then are the
// records behind the edit shifted. A negative result stops that sequence; kLibraryReopenFailed is
// positive and does not.
constexpr const char* kProgressTitle = "Yardora Plantwright";
constexpr const char* kReadingFormat = "Reading %s";
// Longest progress line before the name is shortened, and what is kept of a long name.
constexpr size_t kProgressTextLimit = 32;
constexpr size_t kShortNameLength = 29;

// A transfer's short read is an error here: the entry or library is cut short.
int32_t AsError(int32_t r) { return r > 0 ? kLibraryEditRefused : r; }

// Each byte is widened before its shift, so a first byte of 0x80 or more never reaches the sign
// bit of an int. The bytes 46 4F 52 4D give 0x464F524D on a host of either byte order.
uint32_t BigEndianWord(const uint8_t* b)
{
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

// Closes the chunks opened since `depth` (a reader that failed inside them left them).
void CloseChunksTo(V_Stream& stream, int32_t depth)
{
    // The results are dropped because the caller already holds the error that matters, or checks
    // the EndChunk that follows.
    while (stream.ChunkDepth() > depth)
        (void)stream.EndChunk();
}

bool IsEntryClip(V_Stream& clip)
{
    return ClipHasType(clip, kLibraryKindPrism) || ClipHasType(clip, kLibraryKindGroup) ||
           ClipHasType(clip, kLibraryKindFeature);
}

// The clip's bytes; its position and direction are put back.
int32_t TakeClipBytes(V_Stream& clip, std::vector<uint8_t>& out)
{
    // Stays 0 if the length cannot be had, which the test below then refuses. Four bytes is the
    // least a clip can be, its kind word alone.
    int32_t length = 0;
    (void)clip.GetLength(&length);
    // Room for the FORM header and pad must stay inside a 32-bit length.
    if (length < 4 || length > INT32_MAX - 16)
        return kLibraryEditRefused;
    // Both are saved before the switch to reading and put back even when the read fails, since the
    // clip belongs to the caller.
    const int32_t mode = clip.Mode();
    const int32_t position = clip.Position();
    out.resize(static_cast<size_t>(length));
    (void)clip.SetMode(kStreamReading);
    const int32_t r = clip.ReadWriteAt(out.data(), length, 0);
    (void)clip.SetMode(mode);
    (void)clip.SetPosition(position);
    return r == 0 ? 0 : kLibraryEditRefused;
}

}  // namespace

std::string LibraryReadingText(std::string_view fileName)
{
    std::string name(fileName);
    // Less the two characters of "%s", 8 remain. A 40-character name makes 48, past the limit of
    // 32, and is cut to 29 and three dots.
    const size_t fixed = std::strlen(kReadingFormat) - 2;
    if (fixed + name.size() > kProgressTextLimit && name.size() >= kShortNameLength)
        name = name.substr(0, kShortNameLength) + "...";
    return "Reading " + name;
}

// ---- Records --------------------------------------------------------------------------------

void V_LibraryEntry::Clear()
{
    name.clear();
    // Kept apart from the text so that an entry with an empty name still differs from one without
    // a name, for which GetName answers null.
    hasName = false;
    kind = 0;
    offset = 0;
    size = 0;
}

// ---- The list -------------------------------------------------------------------------------

void V_LibraryEntryList::DeleteAll()
{
    // The array holds bare pointers, so the records are freed before the count drops; afterwards
    // nothing could reach them.
    for (int32_t i = Count() - 1; i >= 0; --i)
        V_LibraryEntry::Delete(Item(i));
    (void)SetCount(0);
}

void V_LibraryEntryList::Destroy()
{
    // Must come before the base call, while the array can still be walked.
    DeleteAll();
    V_TypedArray<V_LibraryEntry*>::Destroy();
}

int32_t V_LibraryEntryList::Serialize(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        int32_t r = stream.BeginChunk(kChunkCat);
        if (r != 0)
            return r;
        uint32_t type = kLibraryFormType;
        r = stream.ReadWriteValue(&type, kValueBig32);
        // Runs even after a failed write so that no chunk is left open; the write's own error is
        // the one reported. Header and form type make 8 + 4 = 12 bytes.
        const int32_t e = stream.EndChunk();
        return r != 0 ? r : e;
    }

    // Stays empty for a stream that is not a file; the kind is tested before the cast because only
    // a file stream has a file name.
    std::string fileName;
    if (stream.GetKind() == kStreamKindFile)
        fileName = static_cast<V_FileStream&>(stream).GetFileName();
    // Someone else's progress window stays theirs.
    const bool ownProgress = OpenProgressWindowNoButton() == 0;
    if (ownProgress) {
        int32_t length = 0;
        (void)stream.GetLength(&length);
        SetProgressTitle(kProgressTitle);
        SetProgressText(LibraryReadingText(fileName).c_str());
        SetProgressRange(length);
        SetProgressPosition(0);
        ShowProgressWindow();
    }

    int32_t result = 0;
    // Chunk depths below are counted from here: depth + 1 is inside the CAT chunk, depth + 2
    // inside one of its FORMs.
    const int32_t depth = stream.ChunkDepth();
    (void)stream.SetPosition(0);
    const uint32_t first = stream.ReadChunkHeader();
    // A zero tag stands for both the end of the data and a bad header; ChunkError tells them
    // apart. An empty stream is thus an empty list and no error.
    if (first == 0) {
        result = stream.ChunkError() != 0 ? kStreamBadChunk : 0;
    } else if (first == kChunkCat) {
        uint32_t type = 0;
        if (stream.ReadWriteValue(&type, kValueBig32) == 0 && type == kLibraryFormType) {
            for (;;) {
                const uint32_t tag = stream.ReadChunkHeader();
                if (tag == 0) {
                    // A FORM passing the CAT chunk or the data ends the list here.
                    if (stream.ChunkError() != 0)
                        result = kStreamBadChunk;
                    break;
                }
                int32_t r = 0;
                // The current count as index appends, which keeps file order. Chunks of other tags
                // are passed over by the EndChunk below.
                if (tag == kChunkForm)
                    r = ReadEntry(stream, Count());
                // Leaves the FORM itself open, so that the EndChunk below closes exactly that one
                // and the next header is read at the following entry.
                CloseChunksTo(stream, depth + 2);
                const int32_t e = stream.EndChunk();
                if (r == 0)
                    r = AsError(e);
                if (r != 0) {
                    result = r;
                    break;
                }
                SetProgressPosition(stream.Position());
                (void)StepProgress(0);
            }
        }
    }
    CloseChunksTo(stream, depth);
    if (ownProgress)
        CloseProgressWindow();
    return result;
}

int32_t V_LibraryEntryList::ReadEntry(V_Stream& stream, int32_t index)
{
    V_LibraryEntry* record = new (std::nothrow) V_LibraryEntry;
    if (record == nullptr)
        return kArrayOutOfMemory;
    // The plain list wants nothing beyond name, kind and place, so its chunk reader accepts every
    // chunk untouched.
    return ReadEntryWith(stream, index, record, [](V_Stream&, uint32_t) { return 0; });
}

int32_t V_LibraryEntryList::ReadEntryWith(V_Stream& stream, int32_t index, V_LibraryEntry* record,
                                          const ChunkReader& onChunk)
{
    if (stream.Mode() == kStreamWriting) {
        // The record is owned from the call on, so even the path that does nothing has to free it.
        V_LibraryEntry::Delete(record);
        return 0;
    }
    // Taken inside the FORM, which the caller opened and will close; nothing here may go below
    // this depth.
    const int32_t depth = stream.ChunkDepth();
    uint32_t type = 0;
    int32_t r = AsError(stream.ReadWriteValue(&type, kValueBig32));
    if (r != 0 || type != kLibraryFormType) {
        V_LibraryEntry::Delete(record);
        // For a FORM of another type r is still 0: the entry is skipped and the reading goes on.
        // InsertEntry notices this case by the unchanged count.
        return r;
    }
    // Must be taken before the kind word is read. A FORM at 12 with n = 30 gives offset 12 + 8 + 4
    // = 24 and size 30 - 4 = 26, and its extent (26 + 13) & ~1 = 38 is again 8 + 30.
    record->SetOffset(stream.Position());
    record->SetSize(stream.ChunkBytesLeft());
    // Without the reset, an entry that has no version chunk would be read under the version of the
    // entry before it.
    stream.SetVersion(0);
    uint8_t kind[4] = {};
    r = AsError(stream.ReadWrite(kind, 4));
    record->SetKind(BigEndianWord(kind));
    while (r == 0) {
        const uint32_t tag = stream.ReadChunkHeader();
        if (tag == 0) {
            if (stream.ChunkError() != 0)
                r = kStreamBadChunk;
            break;
        }
        if (tag == kLibraryChunkVersion) {
            r = AsError(SerializeVersion(stream));
        } else if (tag == kLibraryChunkName) {
            char name[256] = {};
            r = AsError(SerializeTypedField(stream, name, kFieldCString));
            // Set only after a whole read; should the chunk occur twice, the later name replaces
            // the earlier one.
            if (r == 0)
                record->SetName(name);
        }
        // Comes after the shared steps, so for a version or name chunk the reader finds the data
        // already consumed.
        if (r == 0)
            r = onChunk(stream, tag);
        CloseChunksTo(stream, depth + 1);
        const int32_t e = stream.EndChunk();
        if (r == 0)
            r = AsError(e);
    }
    CloseChunksTo(stream, depth);
    // Inserting is the last step, so a body that fails halfway never shows up in the list.
    if (r == 0)
        r = InsertItem(index, record);
    if (r != 0)
        V_LibraryEntry::Delete(record);
    return r;
}

int32_t V_LibraryEntryList::SeekToEntry(V_Stream& stream, int32_t index)
{
    const V_LibraryEntry* entry = Entry(index);
    if (entry == nullptr)
        return kArrayOutOfRange;
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(entry->GetOffset() - kLibraryEntryHeader);
    // Opens the FORM, which stays open on success until EndEntry. A zero tag opened nothing, so
    // that path has nothing to close.
    const uint32_t tag = stream.ReadChunkHeader();
    if (tag == 0)
        return kLibraryEditRefused;
    uint32_t type = 0;
    if (tag != kChunkForm || stream.ReadWriteValue(&type, kValueBig32) != 0 || type != kLibraryFormType) {
        (void)stream.EndChunk();
        return kLibraryEditRefused;
    }
    return 0;
}

int32_t V_LibraryEntryList::EndEntry(V_Stream& stream) { return stream.EndChunk(); }

int32_t V_LibraryEntryList::InsertEntry(V_Stream& stream, int32_t index, V_Stream& clip)
{
    if (index < 0)
        return kArrayOutOfRange;
    // Clamped here because the tests and shifts below compare the index with the count.
    if (index > Count())
        index = Count();
    if (!IsEntryClip(clip))
        return kLibraryEditRefused;
    std::vector<uint8_t> bytes;
    int32_t r = TakeClipBytes(clip, bytes);
    if (r != 0)
        return r;
    const int32_t c = static_cast<int32_t>(bytes.size());
    // With 5 bytes of clip this is (5 + 13) & ~1 = 18: header 8, form type 4, data 5 and pad 1.
    // The gap, the CAT length and the later offsets all move by this one number.
    const int32_t total = LibraryEntryExtent(c);

    V_LibraryEdit edit;
    if ((r = edit.Begin(stream)) != 0)
        return r;
    V_Stream& work = edit.Work();
    int32_t length = 0;
    (void)work.GetLength(&length);
    // Appending starts at the end of the copy, which Begin has proved to be the end of the CAT
    // chunk as well.
    int32_t p = length;
    if (index < Count()) {
        p = Item(index)->GetOffset() - kLibraryEntryHeader;
        // A stale offset would open the gap in the middle of some other chunk.
        if (!edit.IsForm(p))
            return kLibraryEditRefused;
        if ((r = work.InsertBytes(p, total)) != 0)
            return r;
    }
    (void)work.SetMode(kStreamWriting);
    (void)work.SetPosition(p);
    uint32_t type = kLibraryFormType;
    if ((r = work.BeginChunk(kChunkForm)) != 0)
        return r;
    r = work.ReadWriteValue(&type, kValueBig32);
    if (r == 0)
        r = work.ReadWrite(bytes.data(), c);
    const int32_t e = work.EndChunk();
    if (r != 0 || e != 0)
        return r != 0 ? r : e;

    // The new entry is read back from the copy: a clip that does not read as an entry
    // never reaches the file.
    (void)work.SetMode(kStreamReading);
    (void)work.SetPosition(p);
    const int32_t before = Count();
    if (work.ReadChunkHeader() != kChunkForm)
        return kLibraryEditRefused;
    // Puts the record into the list before the file is changed; each failure from here on has to
    // pass the removal below. Its offset is already final, since the copy has the new file's
    // layout.
    r = ReadEntry(work, index);
    (void)work.EndChunk();
    // A record can be missing without an error when the form type was not accepted.
    if (r == 0 && Count() != before + 1)
        r = kLibraryEditRefused;
    if (r == 0)
        r = edit.AddToLength(4, total);
    if (r == 0)
        r = edit.Commit(stream);
    // Only negative codes undo the list. After kLibraryReopenFailed the file does hold the entry,
    // so the record stays and the offsets are still shifted.
    if (r < 0) {
        if (Count() == before + 1) {
            V_LibraryEntry::Delete(Item(index));
            (void)Remove(index);
        }
        return r;
    }
    // Starts behind the new record, whose own offset was read at its final place.
    for (int32_t i = index + 1; i < Count(); ++i)
        Item(i)->SetOffset(Item(i)->GetOffset() + total);
    return r;
}

int32_t V_LibraryEntryList::DeleteEntry(V_Stream& stream, int32_t index)
{
    V_LibraryEntry* entry = Entry(index);
    if (entry == nullptr)
        return kArrayOutOfRange;
    V_LibraryEdit edit;
    int32_t r = edit.Begin(stream);
    if (r != 0)
        return r;
    V_Stream& work = edit.Work();
    const int32_t total = LibraryEntryExtent(entry->GetSize());
    const int32_t p = entry->GetOffset() - kLibraryEntryHeader;
    // The record must still describe the bytes there, or the wrong bytes would go.
    uint8_t header[12] = {};
    if (entry->GetSize() < 4 || !edit.IsForm(p) || work.ReadWriteAt(header, 12, p) != 0 ||
        BigEndianWord(header) != kChunkForm ||
        BigEndianWord(header + 4) != static_cast<uint32_t>(entry->GetSize()) + 4 ||
        BigEndianWord(header + 8) != kLibraryFormType)
        return kLibraryEditRefused;
    // The delta is the extent with its pad, not the record's size, because the CAT length counts
    // pads too.
    if ((r = work.DeleteBytes(p, total)) != 0 || (r = edit.AddToLength(4, -total)) != 0)
        return kLibraryEditRefused;
    // The record goes only once the file has changed; a refusal returns with the list as it was.
    if ((r = edit.Commit(stream)) < 0)
        return r;
    (void)Remove(index);
    V_LibraryEntry::Delete(entry);
    // After the removal the former next entry stands at this index, so the loop starts at it and
    // not one further.
    for (int32_t i = index; i < Count(); ++i)
        Item(i)->SetOffset(Item(i)->GetOffset() - total);
    return r;
}

// ---- The edit copy ----------------------------------------------------------------------------

V_LibraryEdit::V_LibraryEdit() = default;

V_LibraryEdit::~V_LibraryEdit()
{
    // Also runs on every early return of an edit, which is how an unfinished copy is dropped.
    if (work != nullptr)
        work->Destroy();
}

int32_t V_LibraryEdit::Begin(V_Stream& library)
{
    int32_t length = 0;
    // One object serves one edit: a second Begin is refused, as is a library with a chunk still
    // open.
    if (work != nullptr || library.ChunkDepth() != 0 || library.GetLength(&length) != 0 ||
        length < kEmptyLibraryLength)
        return kLibraryEditRefused;
    const int32_t position = library.Position();
    (void)library.SetMode(kStreamReading);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    const int32_t r = library.ReadWriteAt(bytes.data(), length, 0);
    (void)library.SetPosition(position);
    // The scan runs on the bytes before any copy is made, so a damaged library costs no further
    // work.
    if (r != 0 || ScanForms(bytes) != 0)
        return kLibraryEditRefused;
    work = NewObject<V_Stream>(kStreamWriting);
    if (work == nullptr)
        return kArrayOutOfMemory;
    if (work->ReadWrite(bytes.data(), length) != 0)
        return kArrayOutOfMemory;
    (void)work->SetMode(kStreamReading);
    (void)work->SetPosition(0);
    return 0;
}

int32_t V_LibraryEdit::AddToLength(int32_t at, int32_t delta)
{
    const int32_t mode = work->Mode();
    (void)work->SetMode(kStreamReading);
    uint32_t value = 0;
    int32_t r = work->ReadWriteValueAt(&value, kValueBig32, at);
    if (r == 0) {
        // Unsigned arithmetic wraps, so a negative delta subtracts: 100 with a delta of -38
        // becomes 62.
        value += static_cast<uint32_t>(delta);
        (void)work->SetMode(kStreamWriting);
        r = work->ReadWriteValueAt(&value, kValueBig32, at);
    }
    (void)work->SetMode(mode);
    return AsError(r);
}

int32_t V_LibraryEdit::Commit(V_Stream& library)
{
    if (work == nullptr)
        return kLibraryEditRefused;
    int32_t length = 0;
    (void)work->GetLength(&length);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    (void)work->SetMode(kStreamReading);
    if (work->ReadWriteAt(bytes.data(), length, 0) != 0)
        return kLibraryEditRefused;

    // A memory stream has no file to replace; its length is set first so that a shorter library
    // leaves no old tail.
    if (library.GetKind() != kStreamKindFile) {
        (void)library.SetMode(kStreamWriting);
        int32_t r = library.SetLength(length);
        if (r == 0)
            r = library.ReadWriteAt(bytes.data(), length, 0);
        (void)library.SetMode(kStreamReading);
        (void)library.SetPosition(0);
        return AsError(r);
    }

    auto& file = static_cast<V_FileStream&>(library);
    std::string path;
    // Tested before the replacement is begun, so a read-only library is refused with nothing
    // written.
    if (file.IsReadOnly() != 0 || file.GetFullPath(path) != 0)
        return kLibraryEditRefused;
    plat::FileReplacement replacement;
    if (replacement.Begin(plat::ResolvePath(path)) != 0)
        return kLibraryEditRefused;
    if (plat::FileWrite(bytes.data(), 1, bytes.size(), replacement.File()) != bytes.size() ||
        replacement.Commit() != 0)
        return kLibraryEditRefused;
    // The stream still holds the file that was replaced: it reads the new one from now on.
    (void)file.SetMode(kStreamReading);
    (void)file.CloseFile();
    // The new file is in place by now, so this failure needs a code of its own that callers do not
    // take for a refusal.
    if (file.Open() != 0)
        return kLibraryReopenFailed;
    (void)file.SetPosition(0);
    return 0;
}

// Binary search holds because ScanForms collects the starts in ascending order.
bool V_LibraryEdit::IsForm(int32_t at) const { return std::binary_search(forms.begin(), forms.end(), at); }

int32_t V_LibraryEdit::ScanForms(const std::vector<uint8_t>& bytes)
{
    forms.clear();
    const int64_t length = static_cast<int64_t>(bytes.size());
    // Edits move bytes and patch the CAT length in place: only a CAT chunk that fills the
    // file exactly tells where everything lies.
    if (length < kEmptyLibraryLength || BigEndianWord(bytes.data()) != kChunkCat ||
        BigEndianWord(bytes.data() + 4) != static_cast<uint32_t>(length) - 8 ||
        BigEndianWord(bytes.data() + 8) != kLibraryFormType)
        return kLibraryEditRefused;
    // Every chunk inside must end where the next begins and the last at the file's end,
    // or an edit would move bytes by lengths that do not hold.
    for (int64_t at = kEmptyLibraryLength; at < length;) {
        if (length - at < 8)
            return kLibraryEditRefused;
        const uint32_t n = BigEndianWord(bytes.data() + at + 4);
        // Summed in 64 bits, so a huge length cannot wrap and look valid. At 12 with n = 5 the end
        // is 12 + 8 + 5 + 1 = 26.
        const int64_t end = at + 8 + n + (n & 1);
        if (n > static_cast<uint32_t>(INT32_MAX) || end > length)
            return kLibraryEditRefused;
        // Chunks of other tags are measured like the rest but not recorded, so an edit cannot
        // start at one.
        if (BigEndianWord(bytes.data() + at) == kChunkForm)
            forms.push_back(static_cast<int32_t>(at));
        at = end;
    }
    return 0;
}

int32_t V_LibraryEdit::Rescan()
{
    if (work == nullptr)
        return kLibraryEditRefused;
    int32_t length = 0;
    (void)work->GetLength(&length);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // Restored after the read, so a rescan in the middle of an edit does not change the copy's
    // direction.
    const int32_t mode = work->Mode();
    (void)work->SetMode(kStreamReading);
    const int32_t r = work->ReadWriteAt(bytes.data(), length, 0);
    (void)work->SetMode(mode);
    return r == 0 ? ScanForms(bytes) : kLibraryEditRefused;
}
