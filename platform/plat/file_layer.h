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

// ---- Replacing a file whole -----------------------------------------------------------
// A new version of a file is written into a temporary file beside the target (same
// folder, so the rename cannot cross file systems), synced, given the target's
// permissions and renamed over it. Until Commit the target is untouched; a failed or
// abandoned replacement removes its temporary file; a killed one leaves at most a
// temporary file "<name>.~<pid>-<n>" beside an intact target. A target that is a
// symbolic link is replaced where the link points.
//
// Begin refuses (-1, errno set) when the target exists but is a folder or may not be
// written, as opening it for writing would. The destructor abandons what is not committed.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement() { Abandon(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file, open for reading and writing (as "wb+"). tempHostPath
    // names it (in the target's folder; emptied when it exists); empty picks a fresh name.
    // 0 or -1.
    [[nodiscard]] int Begin(const std::string& targetHostPath, const std::string& tempHostPath = {});
    // The temporary file while the replacement is active, else null. Owned here: do not
    // close it.
    [[nodiscard]] std::FILE* File() const { return file_; }
    [[nodiscard]] bool Active() const { return file_ != nullptr; }
    // Syncs the temporary file, gives it the target's permissions (a new file keeps the
    // ones the umask gave it) and renames it over the target. 0, or -1 when any step
    // failed: the temporary file is then removed and the target is as it was.
    [[nodiscard]] int Commit();
    // Closes and removes the temporary file; the target stays as it was. Harmless when
    // not active.
    void Abandon();

private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
};

// Writes `bytes` as the whole new contents of the file through a FileReplacement (its
// temporary file as Begin takes it). 0, or -1 with the file as it was.
[[nodiscard]] int ReplaceFileContents(const std::string& targetHostPath, std::string_view bytes,
                                      const std::string& tempHostPath = {});

// ---- Testing only ---------------------------------------------------------------------
// Fault injection, as GlobalMemoryFailAt does for memory: after FileFailAt(n, kind, ops)
// the n-th call from now (1 = the next one) of the operations in `ops` fails; with
// FileFault::Persistent every later one fails too. FileClearFault switches it off.
// Reads count as kFileOpRead whether through a FILE or a descriptor, writes as
// kFileOpWrite, syncs as kFileOpSync and descriptor opens as kFileOpOpen.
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
void FileFailAt(int64_t n, FileFault kind, uint32_t ops = kFileOpAll);
void FileClearFault();
// Calls of the chosen operations since the last FileFailAt or FileClearFault.
[[nodiscard]] int64_t FileOpCount();
// True when a call has failed through the hook since it was last set.
[[nodiscard]] bool FileFaultHit();

// Scoped form for tests: sets the fault on construction and clears it on exit.
class FileFaultScope {
public:
    FileFaultScope(int64_t n, FileFault kind, uint32_t ops = kFileOpAll) { FileFailAt(n, kind, ops); }
    ~FileFaultScope() { FileClearFault(); }
    FileFaultScope(const FileFaultScope&) = delete;
    FileFaultScope& operator=(const FileFaultScope&) = delete;
};

}  // namespace plat
