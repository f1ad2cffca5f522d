// The one class of the object database that touches the file system, through the
// platform file layer. Every call that fails raises its errno (always non-zero: a short
// read raises EIO) with the fixed message of its operation. Offsets and lengths are 32-bit: the file format has no more.
// Files opened for reading take a shared lock, files opened for writing an exclusive one.
#pragma once

#include <cstdint>
#include <string>

#include "odb/odb_fail.h"

enum class OdbAccess : uint8_t { kRead, kReadWrite };

class OdbFile {
public:
    OdbFile() = default;
    ~OdbFile();  // closes quietly when still open
    OdbFile(const OdbFile&) = delete;
    OdbFile& operator=(const OdbFile&) = delete;

    // Opens an existing file (a host path, already resolved). A failed open holds nothing.
    void Open(const std::string& path, OdbAccess access);
    // Opens the file for writing, making it empty when it does not exist.
    void OpenOrCreate(const std::string& path);
    void Close();
    void CloseQuietly();  // closes, ignoring what the system says (clean-up paths)
    [[nodiscard]] bool IsOpen() const { return fFd >= 0; }
    [[nodiscard]] uint32_t Length();
    // Reads exactly count bytes at position; fewer is a failure (EIO).
    void Read(uint32_t position, void* buffer, uint32_t count);
    // Writes all count bytes at position, looping over short writes.
    void Write(uint32_t position, const void* buffer, uint32_t count);
    void Truncate(uint32_t length);
    void Sync();

    // Removes a file; a missing file is no failure.
    static void Remove(const std::string& path);
    // Makes an empty file, removing what stood there.
    static void Create(const std::string& path);
    [[nodiscard]] static bool Exists(const std::string& path);

private:
    int fFd = -1;
};

// Testing: the platform file layer's fault hook (plat::FileFailAt) reaches every call
// here: opens (kFileOpOpen), the lock taken on open (kFileOpLock), reads, writes,
// truncates, syncs and removes.
