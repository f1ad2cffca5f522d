// The file layer over the C library and POSIX, with the fault hook used by tests, and the
// safe replacement of a file through a temporary file beside it.
#include "plat/file_layer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace plat {

namespace {

// The fault hook's state. gFailAt counts down to the failing call; 0 means off. One
// thread only, as is all of the program's file handling.
int64_t gFailAt = 0;
bool gFailPersistent = false;
bool gFaultHit = false;
int64_t gOpCount = 0;
uint32_t gFailOps = kFileOpAll;
int gFailError = 0;  // errno of an injected failure; 0: the call's usual one

bool HookSaysFail(FileOp op, int error = EIO)
{
    if ((gFailOps & op) == 0)
        return false;
    ++gOpCount;
    if (gFailAt == 0 || gOpCount < gFailAt)
        return false;
    if (gOpCount == gFailAt || gFailPersistent) {
        gFaultHit = true;
        errno = gFailError != 0 ? gFailError : error;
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

FileVersion FileVersionOf(const std::string& hostPath)
{
    FileVersion v;
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0)
        return v;
    v.exists = true;
    v.device = static_cast<uint64_t>(st.st_dev);
    v.inode = static_cast<uint64_t>(st.st_ino);
    v.size = static_cast<int64_t>(st.st_size);
    v.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    v.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return v;
}

bool FileExists(const std::string& hostPath)
{
    struct stat st {};
    return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- Replacing a file whole -----------------------------------------------------------

std::string FollowLinks(const std::string& hostPath)
{
    std::string path = hostPath;
    // The system's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = 0;
        while ((n = ::readlink(path.c_str(), buffer.data(), buffer.size())) >= 0 &&
               static_cast<size_t>(n) == buffer.size())
            buffer.resize(buffer.size() * 2);  // the link grew since lstat
        if (n <= 0)
            return n == 0 ? path : std::string();
        std::string link(buffer.data(), static_cast<size_t>(n));
        if (link[0] != '/') {
            const std::string folder = FolderOf(path);
            link = (folder == "/" ? std::string() : folder) + "/" + link;
        }
        path = std::move(link);
    }
    errno = ELOOP;
    return {};
}

namespace {

const std::string kLeftoverMark = ".~";
// The most digits of the process id and of the serial number in a temporary name.
constexpr size_t kLeftoverDigits = 10 + 1 + 10;

// The start of the temporary names for a file named `name` in `folder`: the name and the
// mark, the name cut (at a whole UTF-8 character) so that the longest "<pid>-<n>" still
// fits the folder's limit on a name's length. A file whose name is as long as the system
// allows can then be replaced like any other.
std::string LeftoverPrefix(const std::string& folder, std::string name)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t room = limit > 0 ? static_cast<size_t>(limit) : size_t{255};
    const size_t keep = room > kLeftoverMark.size() + kLeftoverDigits + 1 ? room - kLeftoverMark.size() - kLeftoverDigits
                                                                          : size_t{1};
    if (name.size() > keep) {
        size_t cut = keep;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name + kLeftoverMark;
}

// Whether `rest` is "<pid>-<n>" as Begin names a temporary file after the target's name
// and kLeftoverMark (both decimal, no leading zero); the process id when it is.
bool ParseLeftover(std::string_view rest, pid_t& pid)
{
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return false;
    const auto number = [](std::string_view digits, uint64_t& value) {
        if (digits.empty() || digits.size() > 10 || digits[0] == '0')
            return false;
        value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return true;
    };
    uint64_t p = 0, serial = 0;
    if (!number(rest.substr(0, dash), p) || !number(rest.substr(dash + 1), serial) || p > INT_MAX)
        return false;
    pid = static_cast<pid_t>(p);
    return true;
}

// Removes the temporary files that replacements of `target` killed midway left beside it:
// only names of exactly Begin's pattern, only regular files, and only those whose process
// no longer runs (a live one, this process included, may be writing its file right now).
void RemoveDeadLeftovers(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string prefix =
        LeftoverPrefix(folder, slash == std::string::npos ? target : target.substr(slash + 1));
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        pid_t pid = 0;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            !ParseLeftover(name.substr(prefix.size()), pid) || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;  // running, or running under another user (EPERM)
        dead.emplace_back(name);
    }
    ::closedir(dir);
    const int saved = errno;
    for (const std::string& name : dead) {
        const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)FileRemove(path);  // a failure only leaves it for the next time
    }
    errno = saved;
}

// Gives the temporary file what the file it replaces has: owner and group where this
// process may set them, else the group alone (allowed for a group the user is in), then
// the permission bits, last because a change of owner clears the set-id bits. Only the
// permissions are required; an owner or group the system refuses stays the creator's.
int TakeOverAttributes(int fd, const struct stat& target)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return -1;
    if ((now.st_uid != target.st_uid || now.st_gid != target.st_gid) &&
        ::fchown(fd, target.st_uid, target.st_gid) != 0 && now.st_gid != target.st_gid)
        (void)::fchown(fd, static_cast<uid_t>(-1), target.st_gid);
    return ::fchmod(fd, target.st_mode & 07777);
}

}  // namespace

int FileReplacement::Begin(const std::string& targetHostPath)
{
    Abandon();
    if (targetHostPath.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Replace the file a link names, and keep the link: a rename over the link itself
    // would turn it into a plain file and leave its file with the old contents.
    std::string target = FollowLinks(targetHostPath);
    if (target.empty())
        return -1;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        // Refused as opening it for writing would be: a rename would otherwise get past
        // a write-protected file or replace a folder, a device or a pipe.
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        if (::access(target.c_str(), W_OK) != 0)
            return -1;
    }
    RemoveDeadLeftovers(target);
    if (HookSaysFail(kFileOpOpen))
        return -1;
    // O_EXCL with a fresh name never opens someone else's file. A new file gets what the
    // umask gives 0666; a replacing one is private until it has the target's attributes,
    // so the new contents are never readable by more users than the old.
    int fd = -1;
    std::string temp;
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string start = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                              LeftoverPrefix(folder, slash == std::string::npos ? target : target.substr(slash + 1));
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = start + std::to_string(::getpid()) + "-" + std::to_string(++gTempSerial);
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        return -1;
    std::FILE* f = nullptr;
    if (!exists || TakeOverAttributes(fd, st) == 0)
        f = ::fdopen(fd, "wb+");
    if (f == nullptr) {
        const int saved = errno;
        ::close(fd);
        (void)::unlink(temp.c_str());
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
    // Again, for a target made or changed while the new version was written.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && TakeOverAttributes(::fileno(file_), st) != 0) {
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
        target_.clear();
        errno = saved;
        return -1;
    }
    temp_.clear();
    SyncFolder(FolderOf(target_));
    target_.clear();
    return 0;
}

void FileReplacement::Abandon()
{
    // Called on the way out of a failure: the caller's errno tells why, so it is kept.
    const int saved = errno;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        (void)FileRemove(temp_);
        temp_.clear();
    }
    target_.clear();
    errno = saved;
}

int ReplaceFileContents(const std::string& targetHostPath, std::string_view bytes)
{
    FileReplacement replacement;
    if (replacement.Begin(targetHostPath) != 0)
        return -1;
    if (!bytes.empty() && FileWrite(bytes.data(), 1, bytes.size(), replacement.File()) != bytes.size()) {
        replacement.Abandon();
        return -1;
    }
    return replacement.Commit();
}

// ---- Testing only ---------------------------------------------------------------------

void FileFailAt(int64_t n, FileFault kind, uint32_t ops, int error)
{
    gFailError = error;
    gFailAt = n < 1 ? 1 : n;
    gFailPersistent = kind == FileFault::Persistent;
    gFailOps = ops;
    gFaultHit = false;
    gOpCount = 0;
}

void FileClearFault()
{
    gFailError = 0;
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
