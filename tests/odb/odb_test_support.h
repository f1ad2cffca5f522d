// Shared helpers of the object database tests: a stream over memory, temporary files and
// a guard that switches every fault hook off.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/global_memory.h"
#include "odb/odb_database.h"
#include "odb/odb_fail.h"
#include "odb/odb_stream.h"
#include "plat/file_layer.h"

// A buffered stream whose "file" is a byte vector, so tests see the exact bytes stored.
class MemoryStream : public COdbBufferedStream {
public:
    MemoryStream() : COdbBufferedStream(nullptr, 0) {}
    std::vector<uint8_t> bytes;
    int rawReads = 0;
    int rawWrites = 0;

protected:
    void RawRead(uint32_t position, void* buffer, uint32_t count) override
    {
        ++rawReads;
        if (static_cast<uint64_t>(position) + count > bytes.size())
            OdbFail(5, kOdbMsgRead);
        std::memcpy(buffer, bytes.data() + position, count);
    }
    void RawWrite(uint32_t position, const void* buffer, uint32_t count) override
    {
        ++rawWrites;
        if (bytes.size() < static_cast<size_t>(position) + count)
            bytes.resize(static_cast<size_t>(position) + count);
        std::memcpy(bytes.data() + position, buffer, count);
    }
};

// A fresh folder under the temporary folder, removed with its files at the end.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/odbtestXXXXXX";
        const char* made = ::mkdtemp(name);
        path = made != nullptr ? made : "/tmp";
    }
    ~TempFolder()
    {
        const std::string command = "rm -rf '" + path + "'";
        [[maybe_unused]] const int ignored = std::system(command.c_str());
    }
    std::string File(const char* name) const { return path + "/" + name; }
    std::string path;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Points `db` at `path` and makes a new, empty, committed file there: the code.
inline int16_t CreateFileAt(COdbDatabase& db, const std::string& path)
{
    db.OpenFile(path.c_str());
    return OdbRun([&] {
        db.Create();
        db.Open(OdbAccess::kReadWrite);
        db.Commit();
    });
}

// Switches the file and memory fault hooks off when a test ends, however it ends.
struct FaultHooksOff {
    ~FaultHooksOff()
    {
        plat::FileClearFault();
        GlobalMemoryClearFault();
    }
};
