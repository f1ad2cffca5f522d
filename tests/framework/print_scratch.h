// A scratch work folder for tests that print: work/bin goes first on PATH, so the printing
// commands the program looks for (lpstat, lp) are only the stand-ins a test writes there,
// and work/config is XDG_CONFIG_HOME, so the printer settings the program keeps are never
// the user's. Leave puts both variables back and removes the folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scoped_env.h"

class PrintScratch {
public:
    // Makes a fresh <temp>/<prefix><pid> with bin and config in it; answers the folder.
    std::filesystem::path Enter(const std::string& prefix)
    {
        namespace fs = std::filesystem;
        work_ = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_ / "bin");
        fs::create_directories(work_ / "config");
        const char* path = std::getenv("PATH");
        const std::string searched = (work_ / "bin").string() + ":" + (path != nullptr ? path : "");
        path_.Set("PATH", searched.c_str());
        config_.Set("XDG_CONFIG_HOME", (work_ / "config").c_str());
        return work_;
    }
    void Leave()
    {
        path_.Restore();
        config_.Restore();
        if (!work_.empty())
            std::filesystem::remove_all(work_);
    }
    // A shell script called name in work/bin, run in place of the system's command.
    void WriteStandIn(const std::string& name, const std::string& body) const
    {
        const std::filesystem::path p = work_ / "bin" / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }

private:
    std::filesystem::path work_;
    ScopedEnv path_;
    ScopedEnv config_;
};
