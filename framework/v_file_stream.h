// V_FileStream: the stream over a C library file, and everything the program knows about
// one file (folder, name, extension, type codes, dialog settings) whether it is open or
// not. Also the path record that splits a path into folder, name and extension, and the
// file reference chunk 'FPTH' through which a document remembers the files it uses.
//
// Paths are the program's: '/' and '\' both separate, a drive letter stands for the root
// and names match without regard to case (plat/path.h turns them into host paths at the
// moment a file is touched). A folder ends in its separator, or is empty for the working
// folder.
//
// Stream behaviour is the memory stream's (framework/v_stream.h), transfer for transfer:
// the same results, the same position after a short read, the same insertion and
// deletion, a length that shrinks and grows. On a stream whose file is not open every
// transfer, positioning and length query answers kFileNotOpen.
//
// Writing mode replaces the file safely: the bytes go to a temporary file beside it, which
// CloseFile syncs and renames over the file (plat/file_layer.h, FileReplacement). Until
// then the file keeps its old contents; after a failed write or a failed close it still
// has them. Every open, transfer, flush, sync, rename and remove goes through the file
// layer, so tests can make any one of them fail.
//
// Lifetime: NewObject<V_FileStream>() then Init or InitFromPath, Destroy at the end (or a
// local, which its destructor releases). Destroy closes the file when it is open, as
// CloseFile does.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/alert_reporter.h"
#include "framework/fourcc.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"
#include "plat/file_layer.h"

// Characters of a path buffer, its terminating zero included: as many as the system
// takes in a path (PATH_MAX), so that every path it accepts fits.
constexpr int32_t kPathCapacity = PATH_MAX;
// Characters of a name buffer with its zero: a file-system name is at most 255.
constexpr int32_t kNameCapacity = 256;
// Bytes of one entry of a folder component list: a length byte and up to 255 characters.
constexpr int32_t kComponentEntrySize = 256;

// Results of this module (besides the stream's).
constexpr int32_t kFileNotOpen = -1;    // a transfer, positioning or length query on a closed file
constexpr int32_t kFileRefused = 1;     // the file system refused (open, write, truncate)

// Chunk tag of a file reference. Frozen: on disk.
constexpr uint32_t kChunkFilePath = FourCC("FPTH");

// flags bits of V_FileStream.
constexpr int32_t kFileHasExtension = 0x1;
constexpr int32_t kFileHasName = 0x2;

// Name limits: set once at start-up by the file-system probe (to the volume's longest
// name); until then the design's 8 and 3. A name is also never longer than
// kNameCapacity - 1.
extern int16_t gMaxNameLength;
extern int16_t gMaxSuffixLength;

// A path split into folder, name and extension. The lengths index `text`:
//   text[0, folderLength)                     the folder with its trailing separator
//   text[folderLength, nameEnd)               the name (nameLength characters)
//   text[nameEnd, nameEnd + extensionLength)  the dot and the extension; 0 when none
struct V_PathRecord {
    char text[kPathCapacity] = {};
    int32_t folderLength = 0;
    int32_t nameEnd = 0;
    int32_t nameLength = 0;
    int32_t extensionLength = 0;          // the dot included
    int32_t nameAndExtensionLength = 0;

    // Empty text, zero lengths.
    void Reset();
    void Clear() { Reset(); }
    void CopyFrom(const V_PathRecord& other) { *this = other; }
    // Takes `path` and fills the lengths (SplitFolder, SplitExtension). 0, or -1 when
    // the path does not fit or holds a NUL (the record is then empty).
    [[nodiscard]] int32_t SetPath(std::string_view path);
    // 1 when the text equals `path` exactly, else 0.
    [[nodiscard]] int32_t Equals(std::string_view path) const;
    // With an extension: `out` = its first four characters upper-cased ('a'..'z' only),
    // the first in the high byte, zero bytes after a shorter one. Without: `out` unchanged.
    // Returns 0.
    int32_t ExtensionCode(uint32_t* out) const;
    [[nodiscard]] std::string GetFolder() const;
    [[nodiscard]] std::string GetNameWithExtension() const;
};

// Index just after the dot that starts the extension of the path's last component, or
// the path's length when it has none: no dot after the last separator, a dot only at the
// start of the name (".profile"), or a name ending in a dot ("PLAN." has no extension).
// Extensions of any length are split off.
[[nodiscard]] int32_t SplitExtension(std::string_view path);
// Index just after the last separator before `end`, 0 when there is none.
[[nodiscard]] int32_t SplitFolder(std::string_view path, int32_t end);

// The components of a folder path (ending in its separator) as a new V_Array of
// kComponentEntrySize-byte entries, each a length-prefixed string, innermost first; the
// last entry is the drive letter without its colon ("C:\A\B\" gives B, A, C), or an
// empty string for a folder rooted without a drive letter ("/a/b/" gives b, a, "").
// Null when memory runs out or a component is longer than 255 characters. The caller
// destroys the array.
[[nodiscard]] V_Array* SplitFolderPath(std::string_view folder);
// Builds drive + ":\" (or the root "/" for an empty drive), the components from the
// outermost inward each followed by a separator, then `fileName`, into `record`.
// Returns 0 when that file opens for reading, -1 when it does not or when the path
// would not fit the record (the record is then empty). No components: the bare name.
[[nodiscard]] int32_t BuildPathFromComponents(const V_Array& components, std::string_view fileName,
                                              V_PathRecord& record);
// The base folder's components without their innermost `levelsUp`, with the `relative`
// components put in front; then as BuildPathFromComponents. -1 also when levelsUp is
// out of range.
[[nodiscard]] int32_t BuildRelativePath(const V_Array& base, const V_Array& relative, int32_t levelsUp,
                                        std::string_view fileName, V_PathRecord& record);

class V_FileStream : public V_Stream {
public:
    V_FileStream() : V_Stream(kStreamReading) {}
    ~V_FileStream() override;

    // ---- Setting up -------------------------------------------------------------------
    // A closed file object named "Untitled" (not flagged as a name) in no folder.
    // dialogKind: its low 4 bits are the dialog kind, bit 0x10 asks for the "New" button.
    // The extension and default extension spell the type code (reading order, up to a
    // zero byte); the filter text ('|'-separated pairs) is copied. Writing mode for
    // dialog kinds 1, 2 and 3, reading otherwise. Returns 0.
    int32_t Init(int32_t dialogKind, uint32_t fileType, uint32_t creator, std::string_view filter,
                 std::string_view title);
    // A file object for a full path: dialog kind 9, reading mode, the file type spelled
    // from the extension. Returns 0, or -1 when the path does not fit, names no file
    // ("" or a folder ending in its separator) or has a name longer than the maximum.
    int32_t InitFromPath(std::string_view path);

    // ---- Names and paths --------------------------------------------------------------
    // "name.ext", "name" without an extension, "" when the object has no name.
    [[nodiscard]] std::string GetFileName() const;
    // The name without extension, "" when the object has no name.
    [[nodiscard]] std::string GetName() const;
    // The name becomes `text` without its extension (SplitExtension), cut at the maximum
    // name length; the object is named and named before. The extension is not changed.
    void SetName(std::string_view text);
    // The object names no file any more (the name's text stays for the dialogs): the next
    // Save or Revert asks for one.
    void ForgetName()
    {
        flags &= ~kFileHasName;
        namedBefore = 0;
    }
    // The object names the file just written under its name: Save writes to it again
    // without a dialog (the save dialog's choice alone does not count).
    void KeepName()
    {
        if ((flags & kFileHasName) != 0)
            namedBefore = 1;
    }
    // Appends a suffix of 1 to gMaxSuffixLength characters to a named object's name; when
    // the result would pass the maximum name length the suffix overwrites the name's end.
    void AppendToName(std::string_view suffix);
    // folder + name (+ "." + extension). 0, or -1 when the name is empty.
    [[nodiscard]] int32_t GetFullPath(std::string& out) const;
    // folder + name (+ "." + extension when there is one): the path GetFullPath gives,
    // so SetPathRecord of it names the same file. 0, or -1 when it does not fit (the
    // record is then empty).
    int32_t GetPathRecord(V_PathRecord& record) const;
    // Folder, name and extension as the record splits them (a separator is added to a
    // folder of more than one character that lacks one); the object is named and named
    // before. 0, or -1 when the folder does not fit, the record holds no name after its
    // folder, or the name is longer than the maximum name length (cut, it would name
    // another file); nothing changes then.
    int32_t SetPathRecord(const V_PathRecord& record);
    // 1 when the path record's text equals `path` exactly, else 0.
    [[nodiscard]] int32_t IsPath(std::string_view path) const;
    [[nodiscard]] uint32_t FileType() const { return fileType; }
    [[nodiscard]] uint32_t Creator() const { return creator; }
    [[nodiscard]] const char* Folder() const { return folder; }
    [[nodiscard]] const char* Extension() const { return extension; }
    [[nodiscard]] int32_t Flags() const { return flags; }
    [[nodiscard]] int32_t DialogKind() const { return dialogKind; }
    [[nodiscard]] int32_t NamedBefore() const { return namedBefore; }
    // Callers compare folder identifiers before names; there is only one: 0.
    [[nodiscard]] int32_t FolderId() const { return 0; }
    void SelectFolderId(int32_t) {}
    // The file 'FPTH' references are made relative to (normally the referring document);
    // not owned, null for none. The caller keeps it alive while this object uses it.
    void SetReferenceBase(V_FileStream* base) { referenceBase = base; }
    // Folder = the configuration folder (plat::WindowsFolder). 0, or -1 when there is none.
    [[nodiscard]] int32_t SetWindowsFolder();

    // ---- Choosing the file (framework/choose_file.cpp) --------------------------------
    // Dialog kind and title; kinds 1 to 12 also set the mode (writing for 1 to 4 and 12,
    // reading for 5, 6, 9 and 10, unchanged for 7, 8 and 11). Returns 0.
    int32_t SetDialog(int32_t kind, std::string_view title);
    // Registers a file type: an object without extension yet takes its extension, default
    // extension and file type from the code; the filter text ('|'-ended description and
    // pattern pairs) is appended to the dialog filter. The Save dialog keeps offering
    // only the first filter text. Returns 0, or kArrayOutOfMemory when the text could
    // not be appended.
    int32_t AddFilter(uint32_t typeCode, std::string_view text);
    // Runs the dialog the kind asks for (Save for 2 and 3, Open for 6; kind 1 and 5 of an
    // object never named before become 2 and 6) and takes the chosen path; kinds 5, 6
    // and 9 to 11 then spell a missing file type from the extension. 0 when the object
    // names its file, 1 when the user cancelled or pressed "New", or the file is open
    // ("File problem! File already open!", shown through the reporter when given).
    [[nodiscard]] int32_t ChooseFile(V_AlertReporter* reporter = nullptr);
    // Before ChooseFile: non-zero asks the Open dialog for a "New" button. After it:
    // non-zero only when the user pressed "New".
    void SetNewButton(int32_t flag) { newButton = flag; }
    [[nodiscard]] int32_t NewButtonPressed() const { return newButton; }
    // The dialogs' file-title buffer: the name with its extension as last offered or chosen.
    [[nodiscard]] const char* FileTitle() const { return fileTitle; }
    [[nodiscard]] const char* DialogTitle() const { return dialogTitle; }

    // ---- Opening and closing ----------------------------------------------------------
    // Opens folder + name (+ "." + extension): writing mode starts an empty new version of
    // it (nothing appears under the name, and an existing file is left as it is, until
    // CloseFile); reading mode opens it for update, or read-only when only that is
    // allowed (IsReadOnly is then 1; every successful open clears it). Writing mode is
    // refused for a file that may not be written. An object already open shows "This
    // file is already open!" through the reporter when given, and closes the first file
    // before opening again. Position 0 on success. Returns 0, or 1 when the file cannot
    // be opened (nothing changes then).
    [[nodiscard]] int32_t Open(V_AlertReporter* reporter = nullptr);
    // Closes the file; the object counts as named before. In writing mode the new version
    // replaces the file, unless a write failed since Open or the replacement fails: the
    // new version is then dropped and the result is -1.
    // Otherwise the C library's result, or -1 when no file was open.
    int32_t CloseFile();
    // Closes without replacing anything: in writing mode the new version is dropped, for a
    // writer that stops before it is whole.
    void DiscardFile();
    [[nodiscard]] int32_t IsReadOnly() const { return readOnly; }
    // The file as it stands on disk now (its identity, length and change time) is taken
    // as the version this object last read or wrote; a missing file forgets it.
    void NoteDiskState();
    // True when the file on disk is no longer the version noted (another program, or
    // another copy of this one, saved over it or changed it since). False when nothing
    // was noted or the file is gone.
    [[nodiscard]] bool ChangedOnDisk() const;
    [[nodiscard]] int32_t IsOpen() const { return open; }
    // The system's error number of the last open, write, truncation or replacement this
    // object had refused since its last Open began (0 when none): why a save failed.
    [[nodiscard]] int SystemError() const { return systemError; }
    // 0 when the named file exists and can be read, -1 when not or when unnamed.
    [[nodiscard]] int32_t Exists() const;

    // ---- Stream operations (see V_Stream) ---------------------------------------------
    // The 'FPTH' reference: writing stores name, absolute folder and (with a reference
    // base) the path relative to the base's folder. Reading takes the first 'FPTH' among
    // the chunks at the stream's level (all are skipped to their end) and names the file
    // by its absolute path when that exists, else by the relative path when that exists,
    // else by the bare name (result -1). Malformed references fall back to the bare name.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    [[nodiscard]] int32_t ReadWrite(void* bytes, int32_t n) override;
    [[nodiscard]] int32_t ReadWriteAt(void* bytes, int32_t n, int32_t pos) override;
    int32_t SetPosition(int32_t pos) override;
    [[nodiscard]] int32_t InsertBytes(int32_t pos, int32_t n) override;
    [[nodiscard]] int32_t DeleteBytes(int32_t pos, int32_t n) override;
    int32_t GetLength(int32_t* out) override;
    // Truncates or extends (with zeros) the file. 0, kStreamBadPosition, kFileNotOpen, or
    // kFileRefused (a read-only file).
    [[nodiscard]] int32_t SetLength(int32_t n) override;
    // The open C library file, 0 when closed.
    [[nodiscard]] intptr_t GetHandle() override;
    [[nodiscard]] int32_t GetKind() override { return kStreamKindFile; }
    // The C library's item counts for `count` items of `size` bytes at the stream's
    // position, which advances by the bytes transferred. 0 when closed. Subclasses over
    // other storage replace these two and SetPosition.
    [[nodiscard]] virtual size_t ReadRaw(void* buffer, size_t size, size_t count);
    [[nodiscard]] virtual size_t WriteRaw(const void* buffer, size_t size, size_t count);

    // ---- Whole files ------------------------------------------------------------------
    // Copies the source file's bytes into this file (opened for writing). Both are closed
    // afterwards and the source's mode restored; after a failed copy this file is as it
    // was (one the copy would have created does not exist). Returns
    // 0, 1 when a file cannot be opened (or both name the same file), or the first
    // transfer or close error.
    [[nodiscard]] int32_t CopyFrom(V_FileStream& source);
    // Delete or rename the file in its own folder. The C library's result (0 or -1).
    // After a successful rename the object carries the new name and extension.
    int32_t DeleteFile();
    [[nodiscard]] int32_t RenameTo(std::string_view newName);
    // Creates every missing folder of the object's folder. 0, or -1 when one cannot be made.
    [[nodiscard]] int32_t MakeFolders();
    // Folder += name + separator, the name cleared; 0 when that folder exists, else -1.
    [[nodiscard]] int32_t EnterSubfolder();
    // Hooks for the picture-sequence export, which writes no file here. Both answer 1.
    int32_t OpenPicsFile(int32_t) { return 1; }
    int32_t ClosePicsFile() { return 1; }

protected:
    // Fields in the design's order (the stream's first), then this layer's bookkeeping.
    // All zero is a valid closed, unnamed object.
    std::FILE* file = nullptr;
    char folder[kPathCapacity] = {};
    int32_t flags = 0;                           // kFileHasExtension, kFileHasName
    char extension[kNameCapacity] = {};          // without the dot
    char defaultExtension[kNameCapacity] = {};   // from the type code: the dialogs' default
    V_Array* filter = nullptr;                   // owned; dialog filter text, 1-byte elements
    int32_t filterLength = 0;                    // length of the first filter text given
    int32_t readOnly = 0;
    char name[kNameCapacity] = {};               // without extension
    char fileTitle[kNameCapacity] = {};           // the dialogs' file-title buffer
    uint32_t creator = 0;
    uint32_t fileType = 0;
    char dialogTitle[kNameCapacity] = {};
    int32_t dialogKind = 0;
    int32_t namedBefore = 0;
    int32_t open = 0;
    int32_t newButton = 0;
    V_FileStream* referenceBase = nullptr;       // not owned

    // Where the C library file stands (-1: unknown, seek before the next transfer), the
    // direction of its last transfer (C requires a seek between reading and writing), and
    // the file's length including bytes still in the library's buffer.
    int32_t filePosition = 0;
    int32_t lastTransferWrote = 0;
    int32_t fileLength = 0;

    // Writing mode: the new version being written, and whether a write into it failed
    // (then CloseFile drops it).
    // The file and its version on disk this object last read or wrote (NoteDiskState).
    std::string notedHostPath;
    plat::FileVersion noted;
    plat::FileReplacement replacement;
    int32_t replacementFailed = 0;
    int systemError = 0;

    // Write-behind window: bytes written but not yet handed to the file, standing at
    // pendingStart. Writing a chunk patches its length at the chunk's start; a patch that
    // lands in the window changes memory instead of seeking in the file, which would
    // empty the library's buffer and cost several system calls per chunk. The window
    // goes to the file when a write falls outside it, when it is full, before any read,
    // length change or edit, and at close; a failure there is reported by the transfer
    // that needed the room, or by CloseFile.
    std::vector<uint8_t> pending;   // the window's storage, made at the first write
    int32_t pendingStart = 0;
    int32_t pendingLength = 0;      // bytes in the window; 0 when empty

    // Read-ahead window: file bytes [aheadStart, aheadStart + aheadLength) as ReadRaw
    // last delivered them, so that a reader taking one small value at a time costs a copy
    // rather than a library call each. Emptied by every write that reaches the file, by
    // a length change, and at open and close; reads larger than the window bypass it.
    std::vector<uint8_t> ahead;     // the window's storage, made at the first small read
    int32_t aheadStart = 0;
    int32_t aheadLength = 0;        // bytes in the window; 0 when empty

    // Notes the system's error number (EIO when there is none) and answers kFileRefused.
    int32_t Refused(int error);
    // Hands the window to the file (through WriteRaw, so storage that replaces it sees
    // every byte). 0, or kFileRefused: the window is then dropped and, in writing mode,
    // the new version will not replace the file.
    [[nodiscard]] int32_t FlushPending();

private:
    // The direct window (framework/v_stream.h) over the write-behind window while
    // writing, or over the read-ahead window while reading; and taking a write window's
    // fill back as the pending bytes and the file's length. Every operation but the
    // window's own transfers takes it back first.
    void OpenFileWindow();
    void TakeBackWindow();
    // ReadWrite once the window is taken back.
    [[nodiscard]] int32_t TransferFile(void* bytes, int32_t n);
    // Writes n bytes at the position through the window, or straight to the file when
    // they are too many for it. 0 or kFileRefused (the position then unchanged).
    [[nodiscard]] int32_t WriteThroughWindow(const void* bytes, int32_t n);
    // Reads `take` bytes (within the file's length) at the position into `bytes` through
    // the read-ahead window and advances the position by what arrived. Answers the bytes
    // that arrived.
    [[nodiscard]] int32_t ReadThroughWindow(void* bytes, int32_t take);

    [[nodiscard]] std::string FullPathForOpen() const;
    [[nodiscard]] bool SeekForTransfer(bool writing);
    // Moves `count` bytes from `from` to `to` inside the file in blocks, the stream's
    // position untouched. Moving up runs from the end so no byte is overwritten early.
    [[nodiscard]] int32_t MoveBytes(int32_t from, int32_t to, int32_t count);
    void SetExtension(std::string_view text);
    // The extension and default extension spelled from a type code, flags bit 0 when the
    // code is not 0.
    void SetExtensionFromType(uint32_t type);
    // The Save and Open dialogs (framework/choose_file.cpp): 0 chosen, 1 cancelled.
    [[nodiscard]] int32_t RunSaveDialog();
    [[nodiscard]] int32_t RunOpenDialog();
    void TakeChosenPath(std::string_view path, int32_t nameOffset);
    void DeriveFileTypeFromExtension();
    [[nodiscard]] int32_t WriteReference(V_Stream& stream);
    [[nodiscard]] int32_t ReadReference(V_Stream& stream);
};
