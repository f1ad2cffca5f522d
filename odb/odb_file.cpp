// The object database's file, over the platform file layer (plat/file_layer.h), whose
// fault hook lets tests fail the Nth open, lock, read, write, truncate, sync or remove.
#include "odb/odb_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "plat/file_layer.h"
#include "plat/path.h"

namespace {

[[noreturn]] void FailErrno(const char* message)
{
    // The code must not end up as 0, which OdbRun's callers read as success. An errno of 0 becomes
    // EIO, and so does a value such as 65536, whose low 16 bits, the part OdbFail keeps, are all
    // 0.
    const int e = errno != 0 ? errno : EIO;
    OdbFail((e & 0xFFFF) != 0 ? e : EIO, message);
}

}  // namespace

OdbFile::~OdbFile()
{
    if (fFd >= 0)
        (void)plat::FileCloseDescriptor(fFd);
}

void OdbFile::Open(const std::string& path, OdbAccess access)
{
    if (fFd >= 0)
        Close();
    const bool write = access == OdbAccess::kReadWrite;
    const int fd = plat::FileOpenDescriptor(path, write ? O_RDWR : O_RDONLY);
    if (fd < 0)
        FailErrno(kOdbMsgOpen);
    // The descriptor stays in a local until the lock is held, so a refused lock leaves this object
    // closed.
    if (plat::FileLock(fd, write ? plat::FileLockKind::Exclusive : plat::FileLockKind::Shared) != 0) {
        // Closing may overwrite errno, so the lock's own error is kept aside and put back for the
        // report.
        const int e = errno;
        (void)plat::FileCloseDescriptor(fd);
        errno = e;
        FailErrno(kOdbMsgOpen);
    }
    fFd = fd;
}

void OdbFile::OpenOrCreate(const std::string& path)
{
    if (fFd >= 0)
        Close();
    // Without O_TRUNC an existing file keeps its contents; Create relies on Remove to get an empty
    // one.
    const int fd = plat::FileOpenDescriptor(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        FailErrno(kOdbMsgCreate);
    fFd = fd;
}

void OdbFile::Close()
{
    if (fFd < 0)
        return;
    // The member is cleared before the close is tried. If the close raises, the destructor then
    // finds nothing open and cannot close a descriptor number the system may have handed out
    // again.
    const int fd = fFd;
    fFd = -1;  // closed either way, as the system leaves it
    if (plat::FileCloseDescriptor(fd) != 0)
        FailErrno(kOdbMsgClose);
}

void OdbFile::CloseQuietly()
{
    if (fFd >= 0)
        (void)plat::FileCloseDescriptor(fFd);
    fFd = -1;
}

uint32_t OdbFile::Length()
{
    if (fFd < 0)
        return 0;
    const int64_t size = plat::FileSize(fFd);
    if (size < 0)
        FailErrno(kOdbMsgLength);
    // A larger size is refused, not cut: 4294967296 would otherwise come back as 0.
    if (size > static_cast<int64_t>(UINT32_MAX)) {
        errno = EFBIG;
        FailErrno(kOdbMsgLength);
    }
    return static_cast<uint32_t>(size);
}

void OdbFile::Read(uint32_t position, void* buffer, uint32_t count)
{
    auto* out = static_cast<char*>(buffer);
    // The offset is 64-bit so that it cannot wrap: 10 bytes at 4294967290 end at 4294967300.
    uint64_t at = position;
    while (count > 0) {
        const int64_t n = plat::FileReadAt(fFd, out, count, at);
        if (n < 0) {
            // An interrupted call moved no bytes, so the same request is simply repeated.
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
    const auto* in = static_cast<const char*>(buffer);
    uint64_t at = position;
    while (count > 0) {
        // A short write advances all three values: when 6 of 10 bytes are taken, the next turn
        // writes 4 bytes from 6 further on. Bytes already written stay in the file if a later turn
        // fails.
        const int64_t n = plat::FileWriteAt(fFd, in, count, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailErrno(kOdbMsgWrite);
        }
        // Without this check a write that takes nothing would repeat for ever.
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
    if (plat::FileTruncate(fFd, length) != 0)
        FailErrno(kOdbMsgSetLength);
}

void OdbFile::Sync()
{
    if (plat::FileSyncDescriptor(fFd) != 0)
        FailErrno(kOdbMsgFlush);
}

void OdbFile::Remove(const std::string& path)
{
    // Only a file is removed: a folder of that name is a failure, never deleted.
    if (plat::IsFolder(path) != 0) {
        errno = EISDIR;
        FailErrno(kOdbMsgDelete);
    }
    if (plat::FileRemove(path) != 0 && errno != ENOENT)
        FailErrno(kOdbMsgDelete);
}

void OdbFile::Create(const std::string& path)
{
    Remove(path);
    OdbFile file;
    file.OpenOrCreate(path);
    // Closing here reports a failed close; the destructor would discard it.
    file.Close();
}

bool OdbFile::Exists(const std::string& path) { return plat::FileExists(path); }
