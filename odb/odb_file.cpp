// POSIX file calls of the object database, behind a seam with a fault hook.
//
// The framework is to get a file layer with its own fault hook; until then the few
// system calls sit in OdbSys, so moving onto that layer changes this file only.
#include "odb/odb_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int64_t gFailAt = 0;
uint32_t gFailOps = 0;
bool gFailPersistent = false;
bool gFaultHit = false;
int64_t gCallCount = 0;

// True when the hook says this call of kind op fails.
bool Injected(uint32_t op)
{
    if (gFailAt == 0 || (gFailOps & op) == 0)
        return false;
    ++gCallCount;
    if (gCallCount == gFailAt || (gFailPersistent && gCallCount > gFailAt)) {
        gFaultHit = true;
        errno = EIO;
        return true;
    }
    return false;
}

[[noreturn]] void FailErrno(const char* message)
{
    const int e = errno != 0 ? errno : EIO;
    OdbFail((e & 0xFFFF) != 0 ? e : EIO, message);
}

}  // namespace

OdbFile::~OdbFile()
{
    if (fFd >= 0)
        ::close(fFd);
}

void OdbFile::Open(const std::string& path, OdbAccess access)
{
    if (fFd >= 0)
        Close();
    if (Injected(kOdbFileOpen))
        FailErrno(kOdbMsgOpen);
    const bool write = access == OdbAccess::kReadWrite;
    const int fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        FailErrno(kOdbMsgOpen);
    if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        FailErrno(kOdbMsgOpen);
    }
    fFd = fd;
}

void OdbFile::OpenOrCreate(const std::string& path)
{
    if (fFd >= 0)
        Close();
    if (Injected(kOdbFileOpen))
        FailErrno(kOdbMsgCreate);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        FailErrno(kOdbMsgCreate);
    fFd = fd;
}

void OdbFile::Close()
{
    if (fFd < 0)
        return;
    const int fd = fFd;
    fFd = -1;  // closed either way, as the system leaves it
    if (::close(fd) != 0)
        FailErrno(kOdbMsgClose);
}

void OdbFile::CloseQuietly()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
}

uint32_t OdbFile::Length()
{
    struct stat st {};
    if (fFd < 0)
        return 0;
    if (::fstat(fFd, &st) != 0)
        FailErrno(kOdbMsgLength);
    if (st.st_size > static_cast<off_t>(UINT32_MAX)) {
        errno = EFBIG;
        FailErrno(kOdbMsgLength);
    }
    return static_cast<uint32_t>(st.st_size);
}

void OdbFile::Read(uint32_t position, void* buffer, uint32_t count)
{
    if (Injected(kOdbFileRead))
        FailErrno(kOdbMsgRead);
    auto* out = static_cast<char*>(buffer);
    uint64_t at = position;
    while (count > 0) {
        const ssize_t n = ::pread(fFd, out, count, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailErrno(kOdbMsgRead);
        }
        if (n == 0) {  // the file ends early: a short read is a failure, never code 0
            errno = EIO;
            FailErrno(kOdbMsgRead);
        }
        out += n;
        at += static_cast<uint64_t>(n);
        count -= static_cast<uint32_t>(n);
    }
}

void OdbFile::Write(uint32_t position, const void* buffer, uint32_t count)
{
    if (Injected(kOdbFileWrite))
        FailErrno(kOdbMsgWrite);
    const auto* in = static_cast<const char*>(buffer);
    uint64_t at = position;
    while (count > 0) {
        const ssize_t n = ::pwrite(fFd, in, count, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailErrno(kOdbMsgWrite);
        }
        if (n == 0) {
            errno = EIO;
            FailErrno(kOdbMsgWrite);
        }
        in += n;
        at += static_cast<uint64_t>(n);
        count -= static_cast<uint32_t>(n);
    }
}

void OdbFile::Truncate(uint32_t length)
{
    if (Injected(kOdbFileTruncate))
        FailErrno(kOdbMsgSetLength);
    if (::ftruncate(fFd, static_cast<off_t>(length)) != 0)
        FailErrno(kOdbMsgSetLength);
}

void OdbFile::Sync()
{
    if (Injected(kOdbFileSync))
        FailErrno(kOdbMsgFlush);
    if (::fsync(fFd) != 0)
        FailErrno(kOdbMsgFlush);
}

void OdbFile::Remove(const std::string& path)
{
    if (Injected(kOdbFileRemove))
        FailErrno(kOdbMsgDelete);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        FailErrno(kOdbMsgDelete);
}

void OdbFile::Create(const std::string& path)
{
    Remove(path);
    OdbFile file;
    file.OpenOrCreate(path);
    file.Close();
}

bool OdbFile::Exists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void OdbFileFailAt(uint32_t ops, int64_t n, OdbFileFault kind)
{
    gFailOps = ops;
    gFailAt = n < 1 ? 1 : n;
    gFailPersistent = kind == OdbFileFault::kPersistent;
    gFaultHit = false;
    gCallCount = 0;
}

void OdbFileClearFault()
{
    gFailAt = 0;
    gFailOps = 0;
    gFailPersistent = false;
    gFaultHit = false;
    gCallCount = 0;
}

int64_t OdbFileCallCount() { return gCallCount; }
bool OdbFileFaultHit() { return gFaultHit; }
