// A scratch settings folder for one test: XDG_CONFIG_HOME points at a fresh folder while
// the test runs, so the defaults file a document reads or writes is never the user's, and
// the variable is put back as it was when the test ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/scoped_env.h"

class ScratchConfigHome {
public:
    // Makes <temp>/<prefix><pid> and points XDG_CONFIG_HOME at it; answers the folder.
    std::filesystem::path Enter(const std::string& prefix)
    {
        folder_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        env_.Set("XDG_CONFIG_HOME", folder_.c_str());
        return folder_;
    }
    // Puts the variable back and removes the folder with whatever the test left in it.
    void Leave()
    {
        env_.Restore();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path folder_;
    ScopedEnv env_;
};
