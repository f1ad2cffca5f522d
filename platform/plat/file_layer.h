// The file layer: every open, read, write, flush, sync, rename and remove of a file the
// program writes goes through these few calls, so a test can make any one of them fail;
// and the one safe way to replace a file (FileReplacement).
//
// Paths here are host paths (plat/path.h ResolvePath turns the program's paths into them).
// Each call answers as the C library call it stands for and sets errno on failure; an
// injected failure sets EIO (ENOSPC for a write) and touches nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// ---- Operations: each call is one counted chance for an injected fault ----------------
// Opens as std::fopen does.
[[nodiscard]] std::FILE* FileOpen(const std::string& hostPath, const char* mode);
// Items transferred, as std::fread / std::fwrite.
[[nodiscard]] size_t FileRead(void* buffer, size_t size, size_t count, std::FILE* file);
[[nodiscard]] size_t FileWrite(const void* buffer, size_t size, size_t count, std::FILE* file);
// 0, or EOF as std::fflush.
[[nodiscard]] int FileFlush(std::FILE* file);
// Flushes the library's buffer and asks the system to put the file on the disk. 0 or -1.
[[nodiscard]] int FileSync(std::FILE* file);
// 0 or -1, as std::rename and std::remove.
[[nodiscard]] int FileRename(const std::string& fromHostPath, const std::string& toHostPath);
[[nodiscard]] int FileRemove(const std::string& hostPath);

// ---- Random access through a descriptor -----------------------------------------------
// A file read and written in place at given offsets (the object database's one file)
// is held as a descriptor. Each call answers as the POSIX call it stands for; those that
// touch the file's contents are counted chances for an injected fault, as above.
enum class FileLockKind { Shared, Exclusive };
// As ::open (O_CLOEXEC is added): a descriptor, or -1.
[[nodiscard]] int FileOpenDescriptor(const std::string& hostPath, int flags, int mode = 0666);
// Bytes moved, or -1; as ::pread and ::pwrite, a count may come back short.
[[nodiscard]] int64_t FileReadAt(int fd, void* buffer, size_t count, uint64_t position);
[[nodiscard]] int64_t FileWriteAt(int fd, const void* buffer, size_t count, uint64_t position);
// 0 or -1, as ::ftruncate.
[[nodiscard]] int FileTruncate(int fd, uint64_t length);
// Takes a whole-file advisory lock without waiting (::flock with LOCK_NB): 0, or -1 with
// EWOULDBLOCK while another descriptor holds a lock that excludes it.
[[nodiscard]] int FileLock(int fd, FileLockKind kind);
// 0 or -1, as ::fsync.
[[nodiscard]] int FileSyncDescriptor(int fd);
// Not counted (nothing can be retried after a close): 0 or -1, as ::close, which lets the
// descriptor go either way.
int FileCloseDescriptor(int fd);
// The file's length in bytes, or -1. Not counted.
[[nodiscard]] int64_t FileSize(int fd);
// Whether a regular file of that name exists. Not counted.
[[nodiscard]] bool FileExists(const std::string& hostPath);
// A file's identity and version as the system tells them: its device and inode, its length
// and its change time. Equal versions are the same file unchanged, as far as the system's
// file times (which move in coarse steps) can tell. Not counted.
struct FileVersion {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
};
[[nodiscard]] FileVersion FileVersionOf(const std::string& hostPath);

// ---- Replacing a file whole -----------------------------------------------------------
// Every writer that replaces a whole file goes through this one way. The new version is
// written into a temporary file "<name>.~<pid>-<n>" beside the file being replaced (same
// folder, so the rename cannot cross file systems; <name> cut short where the whole would
// pass the system's limit on a name's length), synced, given the replaced file's
// permissions, group and (where the system lets this process) owner, renamed over it, and
// the folder is synced. Until Commit the target is untouched; a failed or abandoned
// replacement removes its temporary file; a killed one leaves at most its temporary file
// beside an intact target, which the next replacement of that target removes once the
// process that made it is gone.
//
// A target that is a symbolic link (or a chain of them, or one whose file does not exist
// yet) is replaced where the link points: the link stays a link.
//
// Begin refuses (-1, errno set) when the target exists but is a folder (EISDIR), is no
// regular file (EINVAL: a device or pipe must not be renamed away) or may not be written
// (as opening it for writing would be). The destructor abandons what is not committed.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement() { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file, open for reading and writing (as "wb+"). 0 or -1.
    [[nodiscard]] int Begin(const std::string& targetHostPath);
    // The temporary file while the replacement is active, else null. Owned here: do not
    // close it.
    [[nodiscard]] std::FILE* File() const { return file_; }
    [[nodiscard]] bool Active() const { return file_ != nullptr; }
    // Syncs the temporary file, gives it the target's permissions and ownership (a new
    // file keeps the ones the umask gave it), renames it over the target and syncs the
    // folder. 0, or -1 when any step failed: the temporary file is then removed and the
    // target is as it was.
    [[nodiscard]] int Commit();
    // Closes and removes the temporary file; the target stays as it was. Harmless when
    // not active.
    void Abandon();
    // The file that Commit replaces: the target with its links followed. Empty when not
    // active.
    [[nodiscard]] const std::string& Target() const { return target_; }

private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
};

// Writes `bytes` as the whole new contents of the file through a FileReplacement. 0, or
// -1 with the file as it was.
[[nodiscard]] int ReplaceFileContents(const std::string& targetHostPath, std::string_view bytes);

// The path a write to `hostPath` lands on: symbolic links in its last component followed
// (a relative link is taken from the link's folder) until a name that is no link, whether
// or not a file of that name exists. Empty with errno ELOOP for a chain that does not end.
[[nodiscard]] std::string FollowLinks(const std::string& hostPath);

// ---- Testing only ---------------------------------------------------------------------
// Fault injection, as GlobalMemoryFailAt does for memory: after FileFailAt(n, kind, ops)
// the n-th call from now (1 = the next one) of the operations in `ops` fails; with
// FileFault::Persistent every later one fails too. FileClearFault switches it off.
// Reads count as kFileOpRead whether through a FILE or a descriptor, writes as
// kFileOpWrite, syncs as kFileOpSync and descriptor opens as kFileOpOpen; a
// replacement's temporary file is made as a kFileOpOpen. A failed call sets `error` when
// it is not 0 (EACCES stands for a folder that refuses a new file, even to the
// superuser), else EIO, or ENOSPC for a write.
enum class FileFault { Once, Persistent };
enum FileOp : uint32_t {
    kFileOpOpen = 1u << 0,
    kFileOpRead = 1u << 1,
    kFileOpWrite = 1u << 2,
    kFileOpFlush = 1u << 3,
    kFileOpSync = 1u << 4,
    kFileOpRename = 1u << 5,
    kFileOpRemove = 1u << 6,
    kFileOpTruncate = 1u << 7,
    kFileOpLock = 1u << 8,
    kFileOpAll = 0x1FFu,
};
void FileFailAt(int64_t n, FileFault kind, uint32_t ops = kFileOpAll, int error = 0);
void FileClearFault();
// Calls of the chosen operations since the last FileFailAt or FileClearFault.
[[nodiscard]] int64_t FileOpCount();
// True when a call has failed through the hook since it was last set.
[[nodiscard]] bool FileFaultHit();

// Scoped form for tests: sets the fault on construction and clears it on exit.
class FileFaultScope {
public:
    FileFaultScope(int64_t n, FileFault kind, uint32_t ops = kFileOpAll, int error = 0)
    {
        FileFailAt(n, kind, ops, error);
    }
    ~FileFaultScope() { FileClearFault(); }
    FileFaultScope(const FileFaultScope&) = delete;
    FileFaultScope& operator=(const FileFaultScope&) = delete;
};

}  // namespace plat
