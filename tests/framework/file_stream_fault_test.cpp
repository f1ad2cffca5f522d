// Saves through V_FileStream under injected faults: a write, flush, sync, rename or
// allocation failing at the 1st, 2nd, 3rd ... chance, once or from then on. Every run
// must either succeed with the new file in place, or report the failure and leave the
// file as it was, byte for byte, with nothing left beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/fourcc.h"
#include "framework/global_memory.h"
#include "framework/v_file_stream.h"
#include "plat/file_layer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A document-like save: a new file object, a chunk holding several records written one
// by one (more than the C library buffers), closed and destroyed. The first failure
// reported by any step, or 0.
int32_t Save(const std::string& path)
{
    V_FileStream* f = NewObject<V_FileStream>();
    if (f == nullptr)
        return -4;
    int32_t result = f->Init(3, FourCC("DAT\0"), 0, "Data (*.DAT)|*.DAT|", "Save");
    if (result == 0)
        result = f->InitFromPath(path);
    (void)f->SetMode(kStreamWriting);
    if (result == 0)
        result = f->Open();
    if (result == 0)
        result = f->BeginChunk(FourCC("PLAN"));
    for (int record = 0; result == 0 && record < 6; ++record) {
        std::string bytes(3000, static_cast<char>('a' + record));
        result = f->ReadWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    if (result == 0)
        result = f->EndChunk();
    if (f->IsOpen() != 0 && f->CloseFile() != 0 && result == 0)
        result = kFileRefused;
    f->Destroy();
    return result;
}

class FileStreamFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "yd_fault_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = fs::path(templ);
        target_ = dir_ / "plan.rur";
        // The expected new file, from a save without faults.
        ASSERT_EQ(Save(target_.string()), 0);
        newBytes_ = ReadFileBytes(target_);
        ASSERT_GT(newBytes_.size(), 18000u);
        fs::remove(target_);
    }
    void TearDown() override
    {
        plat::FileClearFault();
        GlobalMemoryClearFault();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Puts the old file in place (or none), for the next run.
    void Reset(bool withOldFile)
    {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (withOldFile)
            std::ofstream(target_, std::ios::binary) << kOld;
    }
    // The check after each run: success with the new file, or a reported failure with
    // the old one (or none) and no stray file.
    void CheckRun(int32_t result, bool faultHit, bool withOldFile, bool expectClean)
    {
        if (!faultHit) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(ReadFileBytes(target_), newBytes_);
            return;
        }
        if (result == 0) {
            // A fault the save could do without (none here, but allowed).
            EXPECT_EQ(ReadFileBytes(target_), newBytes_);
            return;
        }
        if (withOldFile) {
            EXPECT_EQ(ReadFileBytes(target_), kOld);
        } else if (expectClean) {
            EXPECT_FALSE(fs::exists(target_));
        }
        if (expectClean) {
            const auto entries = std::distance(fs::directory_iterator(dir_), fs::directory_iterator{});
            EXPECT_EQ(entries, withOldFile ? 1 : 0) << "a temporary file was left behind";
        }
    }

    static constexpr const char* kOld = "the previous version, which must survive";
    fs::path dir_;
    fs::path target_;
    std::string newBytes_;
};

TEST_F(FileStreamFaults, FailingWriteSyncOrRenameKeepsThePreviousFile)
{
    struct Case {
        const char* what;
        uint32_t ops;
        plat::FileFault kind;
    };
    const Case cases[] = {
        {"write once", plat::kFileOpWrite, plat::FileFault::Once},
        {"write for good", plat::kFileOpWrite, plat::FileFault::Persistent},
        {"sync", plat::kFileOpSync, plat::FileFault::Once},
        {"rename", plat::kFileOpRename, plat::FileFault::Once},
        {"any step once", plat::kFileOpAll, plat::FileFault::Once},
        {"any step for good", plat::kFileOpAll, plat::FileFault::Persistent},
    };
    for (const bool withOldFile : {true, false}) {
        for (const Case& c : cases) {
            int failures = 0;
            for (int64_t n = 1; n < 100; ++n) {
                SCOPED_TRACE(std::string(c.what) + " at call " + std::to_string(n) +
                             (withOldFile ? ", over an old file" : ", a new file"));
                Reset(withOldFile);
                int32_t result = 0;
                bool hit = false;
                {
                    plat::FileFaultScope fault(n, c.kind, c.ops);
                    result = Save(target_.string());
                    hit = plat::FileFaultHit();
                }
                // Removing the temporary file fails too when every call fails for good.
                const bool clean = !(c.kind == plat::FileFault::Persistent && (c.ops & plat::kFileOpRemove) != 0);
                CheckRun(result, hit, withOldFile, clean);
                if (!hit)
                    break;
                failures += result != 0 ? 1 : 0;
            }
            EXPECT_GT(failures, 0) << c.what << ": the fault was never reached";
        }
    }
}

TEST_F(FileStreamFaults, FailingAllocationKeepsThePreviousFile)
{
    for (const GlobalMemoryFault kind : {GlobalMemoryFault::Once, GlobalMemoryFault::Persistent}) {
        int failures = 0;
        for (int64_t n = 1; n < 100; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            Reset(true);
            int32_t result = 0;
            bool hit = false;
            {
                GlobalMemoryFaultScope fault(n, kind);
                result = Save(target_.string());
                hit = GlobalMemoryFaultHit();
            }
            CheckRun(result, hit, true, true);
            if (!hit)
                break;
            failures += result != 0 ? 1 : 0;
        }
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
