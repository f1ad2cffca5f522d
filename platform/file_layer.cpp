// The file layer over the C library and POSIX, with the fault hook used by tests, and the
// safe replacement of a file through a temporary file beside it.
#include "plat/file_layer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// The fault hook's state. gFailAt counts down to the failing call; 0 means off. One
// thread only, as is all of the program's file handling.
int64_t gFailAt = 0;
bool gFailPersistent = false;
bool gFaultHit = false;
int64_t gOpCount = 0;
uint32_t gFailOps = kFileOpAll;

bool HookSaysFail(FileOp op, int error = EIO)
{
    if ((gFailOps & op) == 0)
        return false;
    ++gOpCount;
    if (gFailAt == 0 || gOpCount < gFailAt)
        return false;
    if (gOpCount == gFailAt || gFailPersistent) {
        gFaultHit = true;
        errno = error;
        return true;
    }
    return false;
}

// Numbers temporary files within this process; the process id keeps two programs apart.
unsigned gTempSerial = 0;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncs a folder so a rename in it survives a crash. Failures are ignored: the rename
// has happened, and some file systems cannot sync a folder at all.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

// ---- Operations -----------------------------------------------------------------------

std::FILE* FileOpen(const std::string& hostPath, const char* mode)
{
    if (HookSaysFail(kFileOpOpen))
        return nullptr;
    return std::fopen(hostPath.c_str(), mode);
}

size_t FileRead(void* buffer, size_t size, size_t count, std::FILE* file)
{
    if (HookSaysFail(kFileOpRead))
        return 0;
    return std::fread(buffer, size, count, file);
}

size_t FileWrite(const void* buffer, size_t size, size_t count, std::FILE* file)
{
    if (HookSaysFail(kFileOpWrite, ENOSPC))
        return 0;
    return std::fwrite(buffer, size, count, file);
}

int FileFlush(std::FILE* file)
{
    if (HookSaysFail(kFileOpFlush))
        return EOF;
    return std::fflush(file);
}

int FileSync(std::FILE* file)
{
    if (HookSaysFail(kFileOpSync))
        return -1;
    if (std::fflush(file) != 0 || std::ferror(file) != 0)
        return -1;
    return ::fsync(::fileno(file)) == 0 ? 0 : -1;
}

int FileRename(const std::string& fromHostPath, const std::string& toHostPath)
{
    if (HookSaysFail(kFileOpRename))
        return -1;
    return std::rename(fromHostPath.c_str(), toHostPath.c_str()) == 0 ? 0 : -1;
}

int FileRemove(const std::string& hostPath)
{
    if (HookSaysFail(kFileOpRemove))
        return -1;
    return std::remove(hostPath.c_str()) == 0 ? 0 : -1;
}

// ---- Random access through a descriptor -----------------------------------------------

int FileOpenDescriptor(const std::string& hostPath, int flags, int mode)
{
    if (HookSaysFail(kFileOpOpen))
        return -1;
    return ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
}

int64_t FileReadAt(int fd, void* buffer, size_t count, uint64_t position)
{
    if (HookSaysFail(kFileOpRead))
        return -1;
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    return ::pread(fd, buffer, count, static_cast<off_t>(position));
}

int64_t FileWriteAt(int fd, const void* buffer, size_t count, uint64_t position)
{
    if (HookSaysFail(kFileOpWrite, ENOSPC))
        return -1;
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    return ::pwrite(fd, buffer, count, static_cast<off_t>(position));
}

int FileTruncate(int fd, uint64_t length)
{
    if (HookSaysFail(kFileOpTruncate))
        return -1;
    if (length > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : -1;
}

int FileLock(int fd, FileLockKind kind)
{
    if (HookSaysFail(kFileOpLock))
        return -1;
    return ::flock(fd, (kind == FileLockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : -1;
}

int FileSyncDescriptor(int fd)
{
    if (HookSaysFail(kFileOpSync))
        return -1;
    return ::fsync(fd) == 0 ? 0 : -1;
}

int FileCloseDescriptor(int fd)
{
    return ::close(fd) == 0 ? 0 : -1;
}

int64_t FileSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileExists(const std::string& hostPath)
{
    struct stat st {};
    return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- Replacing a file whole -----------------------------------------------------------

int FileReplacement::Begin(const std::string& targetHostPath, const std::string& tempHostPath)
{
    Abandon();
    if (targetHostPath.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string target = targetHostPath;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link names, and keep the link.
        if (char* real = ::realpath(target.c_str(), nullptr); real != nullptr) {
            target = real;
            std::free(real);
        }
    }
    if (::stat(target.c_str(), &st) == 0) {
        // Refused as opening it for writing would be: a rename would otherwise get past
        // a write-protected file or replace a folder.
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (::access(target.c_str(), W_OK) != 0)
            return -1;
    }
    if (HookSaysFail(kFileOpOpen))
        return -1;
    // O_EXCL with a fresh name never opens someone else's file; 0666 lets the umask
    // decide the permissions of a file that did not exist before.
    std::string temp = tempHostPath;
    int fd = -1;
    if (!temp.empty()) {
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
    }
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(++gTempSerial);
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        return -1;
    std::FILE* f = ::fdopen(fd, "wb+");
    if (f == nullptr) {
        const int saved = errno;
        ::close(fd);
        (void)std::remove(temp.c_str());
        errno = saved;
        return -1;
    }
    file_ = f;
    target_ = std::move(target);
    temp_ = std::move(temp);
    return 0;
}

int FileReplacement::Commit()
{
    if (file_ == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (FileSync(file_) != 0) {
        Abandon();
        return -1;
    }
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && ::fchmod(::fileno(file_), st.st_mode & 07777) != 0) {
        Abandon();
        return -1;
    }
    // Everything is on the disk already, so closing cannot lose data; its result still
    // counts.
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0 || FileRename(temp_, target_) != 0) {
        const int saved = errno;
        (void)FileRemove(temp_);
        temp_.clear();
        errno = saved;
        return -1;
    }
    temp_.clear();
    SyncFolder(FolderOf(target_));
    return 0;
}

void FileReplacement::Abandon()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        const int saved = errno;
        (void)FileRemove(temp_);
        temp_.clear();
        errno = saved;
    }
}

int ReplaceFileContents(const std::string& targetHostPath, std::string_view bytes,
                        const std::string& tempHostPath)
{
    FileReplacement replacement;
    if (replacement.Begin(targetHostPath, tempHostPath) != 0)
        return -1;
    if (!bytes.empty() && FileWrite(bytes.data(), 1, bytes.size(), replacement.File()) != bytes.size()) {
        replacement.Abandon();
        return -1;
    }
    return replacement.Commit();
}

// ---- Testing only ---------------------------------------------------------------------

void FileFailAt(int64_t n, FileFault kind, uint32_t ops)
{
    gFailAt = n < 1 ? 1 : n;
    gFailPersistent = kind == FileFault::Persistent;
    gFailOps = ops;
    gFaultHit = false;
    gOpCount = 0;
}

void FileClearFault()
{
    gFailAt = 0;
    gFailPersistent = false;
    gFailOps = kFileOpAll;
    gFaultHit = false;
    gOpCount = 0;
}

int64_t FileOpCount()
{
    return gOpCount;
}

bool FileFaultHit()
{
    return gFaultHit;
}

}  // namespace plat
