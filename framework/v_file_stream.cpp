// The file stream: the memory stream's transfer, positioning and editing rules carried
// out on a C library file, plus names, paths and whole-file operations.
//
// Bookkeeping: `position` is the stream's position as for the memory stream; the C
// library file may stand elsewhere (`filePosition`, -1 when unknown) and is moved there
// only when a transfer needs it, so that runs of small reads keep the library's buffer.
// `fileLength` counts bytes still buffered for writing, which the file system cannot see.
#include "framework/v_file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <typeinfo>

#include "framework/cursor_kinds.h"
#include "plat/path.h"

int16_t gMaxNameLength = 8;
int16_t gMaxSuffixLength = 3;

namespace {

// Bytes the write-behind window holds. Chunks shorter than this have their length patched
// in memory; a longer one costs a seek back and forth in the file when it closes.
constexpr int32_t kWriteWindowBytes = 256 * 1024;

// Copies text into a fixed buffer, cut to fit, always terminated.
template <size_t N>
void CopyCut(char (&out)[N], std::string_view text)
{
    const size_t n = std::min(text.size(), N - 1);
    if (n > 0)
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

template <size_t N>
bool CopyIfFits(char (&out)[N], std::string_view text)
{
    if (text.size() >= N)
        return false;
    CopyCut(out, text);
    return true;
}

// The separator to continue a folder with: the one it already uses, '\' after a drive
// letter, '/' otherwise.
char SeparatorFor(std::string_view folder)
{
    for (size_t i = folder.size(); i > 0; --i) {
        if (plat::IsPathSeparator(folder[i - 1]))
            return folder[i - 1];
    }
    return plat::DrivePrefixLength(folder) != 0 ? '\\' : '/';
}

int32_t MaxNameChars()
{
    return std::clamp<int32_t>(gMaxNameLength, 0, kNameCapacity - 1);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The four-character code spelled by the first four characters of an extension,
// upper-cased, zero bytes after a shorter one.
uint32_t CodeFromExtension(std::string_view ext)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        const char c = i < ext.size() ? AsciiUpper(ext[i]) : '\0';
        code |= static_cast<uint32_t>(static_cast<unsigned char>(c)) << (24 - 8 * i);
    }
    return code;
}

// True when the host path names something that is not a folder and opens for reading.
bool OpensForReading(const std::string& hostPath)
{
    std::FILE* f = plat::FileOpen(hostPath, "rb");
    if (f == nullptr)
        return false;
    struct stat st {};
    const bool isFile = ::fstat(::fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
    std::fclose(f);
    return isFile;
}

}  // namespace

// ---- Path records ---------------------------------------------------------------------

void V_PathRecord::Reset()
{
    text[0] = '\0';
    folderLength = nameEnd = nameLength = extensionLength = nameAndExtensionLength = 0;
}

int32_t V_PathRecord::SetPath(std::string_view path)
{
    Reset();
    // Text stops at its first NUL: a path holding one would name another file than
    // its lengths describe.
    if (path.find('\0') != std::string_view::npos || !CopyIfFits(text, path))
        return -1;
    const auto length = static_cast<int32_t>(path.size());
    const int32_t afterDot = SplitExtension(path);
    const int32_t end = afterDot < length ? afterDot - 1 : length;
    folderLength = SplitFolder(path, end);
    nameEnd = end;
    nameLength = end - folderLength;
    extensionLength = length - end;
    nameAndExtensionLength = nameLength + extensionLength;
    return 0;
}

int32_t V_PathRecord::Equals(std::string_view path) const
{
    return std::string_view(text) == path ? 1 : 0;
}

int32_t V_PathRecord::ExtensionCode(uint32_t* out) const
{
    if (extensionLength > 1)
        *out = CodeFromExtension(std::string_view(text + nameEnd + 1,
                                                  static_cast<size_t>(extensionLength - 1)));
    return 0;
}

std::string V_PathRecord::GetFolder() const
{
    return std::string(text, static_cast<size_t>(std::clamp<int32_t>(folderLength, 0, kPathCapacity - 1)));
}

std::string V_PathRecord::GetNameWithExtension() const
{
    const std::string_view all(text);
    const auto from = static_cast<size_t>(std::clamp<int32_t>(folderLength, 0, static_cast<int32_t>(all.size())));
    return std::string(all.substr(from));
}

int32_t SplitExtension(std::string_view path)
{
    const auto length = static_cast<int32_t>(path.size());
    const int32_t nameStart = SplitFolder(path, length);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return length;
    const auto d = static_cast<int32_t>(dot);
    // A dot before the name, at the name's start or as its last character starts no
    // extension.
    if (d <= nameStart || d == length - 1)
        return length;
    return d + 1;
}

int32_t SplitFolder(std::string_view path, int32_t end)
{
    end = std::clamp<int32_t>(end, 0, static_cast<int32_t>(path.size()));
    for (int32_t i = end; i > 0; --i) {
        if (plat::IsPathSeparator(path[static_cast<size_t>(i - 1)]))
            return i;
    }
    return 0;
}

// ---- Setting up -----------------------------------------------------------------------

V_FileStream::~V_FileStream()
{
    if (file != nullptr)
        (void)CloseFile();
    file = nullptr;
    open = 0;
    if (filter != nullptr)
        filter->Destroy();
    filter = nullptr;
}

int32_t V_FileStream::Init(int32_t kind, uint32_t type, uint32_t creatorCode, std::string_view filterText,
                           std::string_view title)
{
    dialogKind = kind & 0xF;
    newButton = kind & 0x10;
    CopyCut(dialogTitle, title);
    CopyCut(name, "Untitled");
    creator = creatorCode;
    fileType = type;
    char spelled[5] = {};
    for (int i = 0; i < 4; ++i)
        spelled[i] = static_cast<char>(type >> (24 - 8 * i));
    CopyCut(extension, spelled);  // stops at the first zero byte
    CopyCut(defaultExtension, spelled);
    if (type != 0)
        flags |= kFileHasExtension;
    filter = NewObject<V_Array>();
    if (filter != nullptr) {
        const auto n = static_cast<int32_t>(filterText.size());
        if (filter->Init(0, 1, 32) == 0 && filter->SetCount(n + 1) == 0) {
            if (n > 0)
                std::memcpy(filter->Data(), filterText.data(), filterText.size());
            static_cast<char*>(filter->Data())[n] = '\0';
            filterLength = n;
        } else {
            filter->Destroy();
            filter = nullptr;
            filterLength = 0;
        }
    }
    mode = (dialogKind >= 1 && dialogKind <= 3) ? kStreamWriting : kStreamReading;
    return 0;
}

int32_t V_FileStream::InitFromPath(std::string_view path)
{
    dialogKind = 9;
    creator = 0;
    mode = kStreamReading;
    V_PathRecord record;
    if (record.SetPath(path) != 0 || SetPathRecord(record) != 0)
        return -1;
    DeriveFileTypeFromExtension();
    return 0;
}

// ---- Names and paths ------------------------------------------------------------------

std::string V_FileStream::GetFileName() const
{
    if ((flags & kFileHasName) == 0)
        return {};
    std::string out = name;
    if ((flags & kFileHasExtension) != 0 && extension[0] != '\0')
        out.append(".").append(extension);
    return out;
}

std::string V_FileStream::GetName() const
{
    return (flags & kFileHasName) != 0 ? std::string(name) : std::string();
}

void V_FileStream::SetName(std::string_view text)
{
    const int32_t afterDot = SplitExtension(text);
    const int32_t end = afterDot < static_cast<int32_t>(text.size()) ? afterDot - 1 : afterDot;
    const int32_t n = std::min(end, MaxNameChars());
    CopyCut(name, text.substr(0, static_cast<size_t>(n)));
    flags |= kFileHasName;
    namedBefore = 1;
}

void V_FileStream::AppendToName(std::string_view suffix)
{
    const auto suffixLength = static_cast<int32_t>(suffix.size());
    if ((flags & kFileHasName) == 0 || suffixLength == 0 || suffixLength > gMaxSuffixLength)
        return;
    const int32_t limit = MaxNameChars();
    if (suffixLength > limit)
        return;
    const auto length = static_cast<int32_t>(std::strlen(name));
    const int32_t start = std::min(length, limit - suffixLength);
    std::memcpy(name + start, suffix.data(), suffix.size());
    name[start + suffixLength] = '\0';
}

int32_t V_FileStream::GetFullPath(std::string& out) const
{
    out.clear();
    if (name[0] == '\0')
        return -1;
    out = FullPathForOpen();
    return 0;
}

std::string V_FileStream::FullPathForOpen() const
{
    std::string path = folder;
    path.append(name);
    if ((flags & kFileHasExtension) != 0 && extension[0] != '\0')
        path.append(".").append(extension);
    return path;
}

int32_t V_FileStream::GetPathRecord(V_PathRecord& record) const
{
    record.Reset();
    const std::string_view f(folder), n(name);
    // The dot only before an extension: "Work/." + "." would name the parent folder.
    const std::string_view e = (flags & kFileHasExtension) != 0 ? std::string_view(extension) : "";
    const size_t dot = e.empty() ? 0 : 1;
    if (f.size() + n.size() + dot + e.size() >= static_cast<size_t>(kPathCapacity))
        return -1;
    std::string text(f);
    text.append(n);
    if (!e.empty())
        text.append(".").append(e);
    CopyCut(record.text, text);
    record.folderLength = static_cast<int32_t>(f.size());
    record.nameLength = static_cast<int32_t>(n.size());
    record.nameEnd = record.folderLength + record.nameLength;
    record.extensionLength = static_cast<int32_t>(dot + e.size());
    record.nameAndExtensionLength = record.nameLength + record.extensionLength;
    return 0;
}

int32_t V_FileStream::SetPathRecord(const V_PathRecord& record)
{
    // The record may come from anywhere; its lengths are trusted only within its text.
    const std::string_view text(record.text);
    const auto length = static_cast<int32_t>(text.size());
    const int32_t folderLength = std::clamp<int32_t>(record.folderLength, 0, length);
    const int32_t nameEnd = std::clamp<int32_t>(record.nameEnd, folderLength, length);
    std::string newFolder(text.substr(0, static_cast<size_t>(folderLength)));
    int32_t nameStart = folderLength;
    if (newFolder.size() > 1 && !plat::IsPathSeparator(newFolder.back())) {
        // A record counting its folder without the separator: the separator belongs to
        // the folder, not to the name.
        newFolder.push_back(SeparatorFor(newFolder));
        if (nameStart < nameEnd && plat::IsPathSeparator(text[static_cast<size_t>(nameStart)]))
            ++nameStart;
    }
    // The record's own split: an extension is a dot at its name end with at least one
    // character after it; without one the whole rest is the name, dots and all.
    const bool hasExtension = record.extensionLength > 1 && nameEnd > nameStart && nameEnd < length - 1 &&
                              text[static_cast<size_t>(nameEnd)] == '.';
    const int32_t nameStop = hasExtension ? nameEnd : length;
    // A folder alone names no file, and a name cut to fit would name another file.
    if (nameStart >= length || nameStop - nameStart > MaxNameChars() ||
        newFolder.size() >= sizeof folder)
        return -1;
    CopyCut(folder, newFolder);
    CopyCut(name, text.substr(static_cast<size_t>(nameStart), static_cast<size_t>(nameStop - nameStart)));
    flags |= kFileHasName;
    namedBefore = 1;
    if (hasExtension) {
        SetExtension(text.substr(static_cast<size_t>(nameEnd) + 1));
        flags |= kFileHasExtension;
    } else {
        SetExtension({});
        flags &= ~kFileHasExtension;
    }
    return 0;
}

void V_FileStream::SetExtension(std::string_view text)
{
    CopyCut(extension, text);
}

void V_FileStream::DeriveFileTypeFromExtension()
{
    if (fileType == 0 && (flags & kFileHasExtension) != 0 && extension[0] != '\0')
        fileType = CodeFromExtension(extension);
}

int32_t V_FileStream::IsPath(std::string_view path) const
{
    V_PathRecord record;
    if (GetPathRecord(record) != 0)
        return 0;
    return record.Equals(path);
}

int32_t V_FileStream::SetWindowsFolder()
{
    const std::string windows = plat::WindowsFolder();
    if (windows.empty() || !CopyIfFits(folder, windows))
        return -1;
    return 0;
}

// ---- Opening and closing --------------------------------------------------------------

int32_t V_FileStream::Refused(int error)
{
    systemError = error != 0 ? error : EIO;
    return kFileRefused;
}

int32_t V_FileStream::Open(V_AlertReporter* reporter)
{
    TakeBackWindow();
    if (open != 0) {
        if (reporter != nullptr)
            reporter->ShowAlert("This file is already open!");
        // Opening again over a live file would leak it and leave two writers on one file.
        (void)CloseFile();
    }
    systemError = 0;
    const std::string host = plat::ResolvePath(FullPathForOpen());
    std::FILE* f = nullptr;
    int32_t onlyReading = 0;
    if (mode == kStreamWriting) {
        // Nothing appears under the file's name until the new version is whole: a run
        // killed while writing leaves no empty file behind for the name.
        if (replacement.Begin(host) != 0)
            return Refused(errno);
        f = replacement.File();
    } else {
        f = plat::FileOpen(host, "rb+");
        if (f == nullptr) {
            f = plat::FileOpen(host, "rb");
            onlyReading = 1;
        }
        if (f == nullptr)
            return Refused(errno);
    }
    // A folder opens for reading on this system but is no file; a file too long for the
    // stream's 32-bit positions cannot be addressed.
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || S_ISDIR(st.st_mode) || st.st_size > INT32_MAX) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : st.st_size > INT32_MAX ? EFBIG : errno;
        if (replacement.Active()) {
            replacement.Abandon();
        } else {
            std::fclose(f);
        }
        return Refused(error);
    }
    replacementFailed = 0;
    pendingLength = 0;
    aheadLength = 0;
    file = f;
    open = 1;
    readOnly = onlyReading;
    position = 0;
    filePosition = 0;
    lastTransferWrote = 0;
    fileLength = static_cast<int32_t>(st.st_size);
    return 0;
}

int32_t V_FileStream::CloseFile()
{
    TakeBackWindow();
    if (file == nullptr)
        return -1;
    aheadLength = 0;
    const int32_t flushed = FlushPending();
    int r = 0;
    if (replacement.Active()) {
        if (replacementFailed != 0) {
            DiscardFile();
            return EOF;
        }
        r = replacement.Commit() == 0 ? 0 : EOF;
        if (r != 0)
            systemError = errno;
    } else {
        r = std::fclose(file);
        if (flushed != 0)
            r = EOF;
    }
    file = nullptr;
    open = 0;
    namedBefore = 1;
    replacementFailed = 0;
    return r;
}

void V_FileStream::DiscardFile()
{
    TakeBackWindow();
    pendingLength = 0;
    aheadLength = 0;
    if (file == nullptr)
        return;
    if (replacement.Active()) {
        replacement.Abandon();
    } else {
        std::fclose(file);
    }
    file = nullptr;
    open = 0;
    namedBefore = 1;
    replacementFailed = 0;
}

void V_FileStream::NoteDiskState()
{
    notedHostPath = plat::ResolvePath(FullPathForOpen());
    noted = plat::FileVersionOf(notedHostPath);
}

bool V_FileStream::ChangedOnDisk() const
{
    // A file object named anew since names another file: nothing was noted of that one.
    const std::string host = plat::ResolvePath(FullPathForOpen());
    if (!noted.exists || host != notedHostPath)
        return false;
    const plat::FileVersion now = plat::FileVersionOf(host);
    return now.exists && !(now == noted);
}

int32_t V_FileStream::Exists() const
{
    if ((flags & kFileHasName) == 0 || name[0] == '\0')
        return -1;
    return OpensForReading(plat::ResolvePath(FullPathForOpen())) ? 0 : -1;
}

intptr_t V_FileStream::GetHandle()
{
    return reinterpret_cast<intptr_t>(file);
}

// ---- Transfers ------------------------------------------------------------------------

bool V_FileStream::SeekForTransfer(bool writing)
{
    const bool directionChanged = (lastTransferWrote != 0) != writing;
    if (filePosition != position || directionChanged) {
        if (::fseeko(file, position, SEEK_SET) != 0) {
            systemError = errno;
            filePosition = -1;
            return false;
        }
        filePosition = position;
    }
    lastTransferWrote = writing ? 1 : 0;
    return true;
}

size_t V_FileStream::ReadRaw(void* bytes, size_t size, size_t count)
{
    TakeBackWindow();
    if (FlushPending() != 0)
        return 0;
    if (file == nullptr || size == 0 || count == 0 || position < 0 || !SeekForTransfer(false))
        return 0;
    const size_t items = plat::FileRead(bytes, size, count, file);
    const size_t moved = items * size;
    position += static_cast<int32_t>(moved);
    // A partial item moved the file further than the items counted.
    filePosition = items == count ? position : -1;
    return items;
}

size_t V_FileStream::WriteRaw(const void* bytes, size_t size, size_t count)
{
    TakeBackWindow();
    aheadLength = 0;
    if (file == nullptr || size == 0 || count == 0 || position < 0)
        return 0;
    if (static_cast<int64_t>(position) + static_cast<int64_t>(size * count) > INT32_MAX)
        return 0;
    if (!SeekForTransfer(true)) {
        replacementFailed = 1;
        return 0;
    }
    const size_t items = plat::FileWrite(bytes, size, count, file);
    // The new version misses bytes now: it must not replace the file.
    if (items != count) {
        systemError = errno;
        replacementFailed = 1;
    }
    position += static_cast<int32_t>(items * size);
    filePosition = items == count ? position : -1;
    // Bytes written past the old end lengthen the file, a gap before them reads as zeros.
    if (items > 0)
        fileLength = std::max(fileLength, position);
    return items;
}

int32_t V_FileStream::FlushPending()
{
    TakeBackWindow();
    if (pendingLength == 0)
        return 0;
    const int32_t saved = position;
    const int32_t length = pendingLength;
    position = pendingStart;
    pendingLength = 0;
    const size_t written = WriteRaw(pending.data(), 1, static_cast<size_t>(length));
    position = saved;
    if (written == static_cast<size_t>(length))
        return 0;
    // The bytes are lost; the new version must not replace the file.
    replacementFailed = 1;
    filePosition = -1;
    return kFileRefused;
}

int32_t V_FileStream::WriteThroughWindow(const void* bytes, int32_t n)
{
    const int64_t pendingEnd = static_cast<int64_t>(pendingStart) + pendingLength;
    const bool continues = pendingLength > 0 && position >= pendingStart && position <= pendingEnd;
    if (!continues || static_cast<int64_t>(position) + n - pendingStart > kWriteWindowBytes) {
        if (FlushPending() != 0)
            return kFileRefused;
        if (pending.empty() && n < kWriteWindowBytes) {
            try {
                pending.resize(kWriteWindowBytes);
            } catch (const std::bad_alloc&) {
                pending.clear();  // no window: the bytes go straight to the file
            }
        }
        if (n >= kWriteWindowBytes || pending.empty()) {
            const int32_t start = position;
            if (WriteRaw(bytes, 1, static_cast<size_t>(n)) == static_cast<size_t>(n))
                return 0;
            // A failed write does not move the stream on; the next transfer seeks afresh.
            position = start;
            filePosition = -1;
            return kFileRefused;
        }
        pendingStart = position;
    }
    const int32_t offset = position - pendingStart;
    std::memcpy(pending.data() + offset, bytes, static_cast<size_t>(n));
    pendingLength = std::max(pendingLength, offset + n);
    position += n;
    fileLength = std::max(fileLength, position);
    return 0;
}

int32_t V_FileStream::ReadThroughWindow(void* bytes, int32_t take)
{
    // Big enough to make the library calls rare, small enough to stay in the cache.
    constexpr int32_t kReadAheadBytes = 64 * 1024;
    const int64_t offset = static_cast<int64_t>(position) - aheadStart;
    if (aheadLength == 0 || offset < 0 || offset + take > aheadLength) {
        if (take >= kReadAheadBytes / 2 || position < 0) {
            // ReadRaw advances the position by what actually arrived.
            return static_cast<int32_t>(ReadRaw(bytes, 1, static_cast<size_t>(take)));
        }
        if (ahead.empty()) {
            try {
                ahead.resize(kReadAheadBytes);
            } catch (const std::bad_alloc&) {
                ahead.clear();
                return static_cast<int32_t>(ReadRaw(bytes, 1, static_cast<size_t>(take)));
            }
        }
        // Never past the file's end: what lies there is not the stream's to read ahead.
        const int32_t want = std::max(take, std::min(kReadAheadBytes, fileLength - position));
        const int32_t start = position;
        aheadLength = 0;
        const auto got = static_cast<int32_t>(ReadRaw(ahead.data(), 1, static_cast<size_t>(want)));
        aheadStart = start;
        aheadLength = got;
        // The library's file stands past the window now; the stream goes on from start.
        position = start;
        const int32_t copied = std::min(take, got);
        std::memcpy(bytes, ahead.data(), static_cast<size_t>(copied));
        position += copied;
        return copied;
    }
    std::memcpy(bytes, ahead.data() + offset, static_cast<size_t>(take));
    position += take;
    return take;
}

void V_FileStream::OpenFileWindow()
{
    CloseWindow();
    // A class deriving from this one may replace ReadWrite; it sees every transfer.
    if (open == 0 || typeid(*this) != typeid(V_FileStream))
        return;
    if (mode == kStreamWriting && readOnly == 0 && pendingLength > 0 && !pending.empty()) {
        windowBase = pending.data();
        windowStart = pendingStart;
        windowFill = pendingStart + pendingLength;
        windowEnd = pendingStart + kWriteWindowBytes;
    } else if (mode == kStreamReading && pendingLength == 0 && aheadLength > 0 && !ahead.empty()) {
        windowBase = ahead.data();
        windowStart = aheadStart;
        windowFill = aheadStart + aheadLength;
        windowEnd = -1;  // what was read ahead is never written to
    }
}

void V_FileStream::TakeBackWindow()
{
    if (windowBase == nullptr)
        return;
    if (windowEnd >= 0) {
        pendingLength = windowFill - pendingStart;
        fileLength = std::max(fileLength, windowFill);
    }
    CloseWindow();
}

int32_t V_FileStream::ReadWrite(void* bytes, int32_t n)
{
    NoteStreamTransfer(n);
    TakeBackWindow();
    const int32_t r = TransferFile(bytes, n);
    OpenFileWindow();
    return r;
}

int32_t V_FileStream::TransferFile(void* bytes, int32_t n)
{
    if (open == 0)
        return kFileNotOpen;
    if (n < 0)
        return kStreamBadPosition;

    if (mode == kStreamWriting) {
        if (position < 0 || static_cast<int64_t>(position) + n > INT32_MAX)
            return kStreamBadPosition;
        if (n == 0)
            return 0;
        // A file that may only be read refuses the write at once, not at the flush.
        if (readOnly != 0) {
            const int32_t start = position;
            if (WriteRaw(bytes, 1, static_cast<size_t>(n)) == static_cast<size_t>(n))
                return 0;
            position = start;
            filePosition = -1;
            return kFileRefused;
        }
        return WriteThroughWindow(bytes, n);
    }

    if (mode == kStreamReading) {
        if (FlushPending() != 0)
            return kFileRefused;
        // Bounded as the memory stream is: by the open chunk, never past the data.
        int64_t take = 0;
        int32_t result = BoundRead(fileLength, n, &take);
        if (result == kStreamBeyondEnd)
            return result;
        if (take > 0 && ReadThroughWindow(bytes, static_cast<int32_t>(take)) != take)
            result = kStreamShortRead;
        return result;
    }
    return 0;
}

int32_t V_FileStream::ReadWriteAt(void* bytes, int32_t n, int32_t pos)
{
    if (const int32_t r = SetPosition(pos); r != 0)
        return r;
    return ReadWrite(bytes, n);
}

int32_t V_FileStream::SetPosition(int32_t pos)
{
    if (open == 0)
        return kFileNotOpen;
    // As for the memory stream the position is not checked here; a transfer checks it.
    position = pos;
    return 0;
}

int32_t V_FileStream::GetLength(int32_t* out)
{
    if (open == 0) {
        *out = 0;
        return kFileNotOpen;
    }
    // Asked once per chunk read: the window stays open.
    *out = windowBase != nullptr && windowEnd >= 0 ? std::max(fileLength, windowFill) : fileLength;
    return 0;
}

int32_t V_FileStream::SetLength(int32_t n)
{
    TakeBackWindow();
    if (open == 0)
        return kFileNotOpen;
    if (n < 0)
        return kStreamBadPosition;
    if (FlushPending() != 0)
        return kFileRefused;
    aheadLength = 0;
    if (plat::FileFlush(file) != 0 || ::ftruncate(::fileno(file), n) != 0) {
        systemError = errno;
        filePosition = -1;
        replacementFailed = 1;
        return kFileRefused;
    }
    fileLength = n;
    filePosition = -1;
    return 0;
}

int32_t V_FileStream::MoveBytes(int32_t from, int32_t to, int32_t count)
{
    TakeBackWindow();
    if (FlushPending() != 0)
        return kFileRefused;
    std::array<uint8_t, 16384> block;
    const int32_t savedPosition = position;
    int32_t result = 0;
    int32_t done = 0;
    while (done < count) {
        const int32_t n = std::min<int32_t>(count - done, static_cast<int32_t>(block.size()));
        // Moving up, copy the last block first; moving down, the first.
        const int32_t offset = to > from ? count - done - n : done;
        position = from + offset;
        if (ReadRaw(block.data(), 1, static_cast<size_t>(n)) != static_cast<size_t>(n)) {
            result = kFileRefused;
            break;
        }
        position = to + offset;
        if (WriteRaw(block.data(), 1, static_cast<size_t>(n)) != static_cast<size_t>(n)) {
            result = kFileRefused;
            break;
        }
        done += n;
    }
    position = savedPosition;
    if (result != 0)
        filePosition = -1;
    return result;
}

int32_t V_FileStream::InsertBytes(int32_t pos, int32_t n)
{
    TakeBackWindow();
    if (open == 0)
        return kFileNotOpen;
    const int32_t oldLength = fileLength;
    if (pos < 0 || pos > oldLength || n < 0 || static_cast<int64_t>(oldLength) + n > INT32_MAX)
        return kStreamBadPosition;
    if (n == 0)
        return 0;
    if (const int32_t r = SetLength(oldLength + n); r != 0)
        return r;
    // The gap keeps its old bytes: only [pos + n, end) is written.
    return MoveBytes(pos, pos + n, oldLength - pos);
}

int32_t V_FileStream::DeleteBytes(int32_t pos, int32_t n)
{
    TakeBackWindow();
    if (open == 0)
        return kFileNotOpen;
    const int32_t length = fileLength;
    if (pos < 0 || n < 0 || static_cast<int64_t>(pos) + n > length)
        return kStreamBadPosition;
    if (n == 0)
        return 0;
    if (const int32_t r = MoveBytes(pos + n, pos, length - pos - n); r != 0)
        return r;
    // The file shrinks, so a library edited in place holds no stale tail.
    return SetLength(length - n);
}

// ---- Whole files ----------------------------------------------------------------------

int32_t V_FileStream::CopyFrom(V_FileStream& source)
{
    CopyCut(fileTitle, std::string_view(name).substr(0, std::min<size_t>(std::strlen(name), 64)));
    const int32_t sourceMode = source.Mode();
    (void)source.SetMode(kStreamReading);
    (void)SetMode(kStreamWriting);

    // The source is opened first: emptying this file before knowing the source can be
    // read would lose it for nothing. And a file copied onto itself would be emptied.
    int32_t result = source.Open();
    bool thisOpened = false;
    if (result == 0) {
        struct stat here {}, there {};
        const std::string host = plat::ResolvePath(FullPathForOpen());
        if (::stat(host.c_str(), &here) == 0 && ::fstat(::fileno(source.file), &there) == 0 &&
            here.st_dev == there.st_dev && here.st_ino == there.st_ino) {
            result = kFileRefused;
        } else {
            result = Open();
            thisOpened = result == 0;
        }
    }
    if (result == 0) {
        int32_t remaining = 0;
        result = source.GetLength(&remaining);
        std::array<uint8_t, 1024> block;
        while (result == 0 && remaining > 0) {
            const int32_t n = std::min<int32_t>(remaining, static_cast<int32_t>(block.size()));
            result = source.ReadWrite(block.data(), n);
            if (result == 0)
                result = ReadWrite(block.data(), n);
            remaining -= n;
        }
    }
    if (source.IsOpen() != 0)
        (void)source.CloseFile();
    if (thisOpened) {
        // The copy replaces this file only when whole; the replacement is the last step
        // that can fail.
        if (result != 0)
            DiscardFile();
        else if (CloseFile() != 0)
            result = kFileRefused;
    }
    (void)source.SetMode(sourceMode);
    return result;
}

int32_t V_FileStream::DeleteFile()
{
    return plat::FileRemove(plat::ResolvePath(FullPathForOpen()));
}

int32_t V_FileStream::RenameTo(std::string_view newName)
{
    std::string target = folder;
    target.append(newName);
    const std::string from = plat::ResolvePath(FullPathForOpen());
    const std::string to = plat::ResolvePath(target);
    if (plat::FileRename(from, to) != 0)
        return -1;
    SetName(newName);
    const int32_t afterDot = SplitExtension(newName);
    if (afterDot < static_cast<int32_t>(newName.size())) {
        SetExtension(newName.substr(static_cast<size_t>(afterDot)));
        flags |= kFileHasExtension;
    } else {
        SetExtension({});
        flags &= ~kFileHasExtension;
    }
    return 0;
}

int32_t V_FileStream::MakeFolders()
{
    if (folder[0] == '\0')
        return 0;  // the working folder
    return plat::MakeFolderPath(folder);
}

int32_t V_FileStream::EnterSubfolder()
{
    if (name[0] != '\0') {
        std::string sub = folder;
        const char separator = SeparatorFor(sub);
        sub.append(name).push_back(separator);
        if (!CopyIfFits(folder, sub))
            return -1;
        name[0] = '\0';
        flags &= ~kFileHasName;
    }
    if (folder[0] == '\0')
        return 0;
    return plat::IsFolder(folder) != 0 ? 0 : -1;
}
