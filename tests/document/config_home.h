// A scratch settings folder for one test: XDG_CONFIG_HOME points at a fresh folder while
// the test runs, so the defaults file a document reads or writes is never the user's, and
// the variable is put back as it was when the test ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchConfigHome {
public:
    // Makes <temp>/<prefix><pid> and points XDG_CONFIG_HOME at it; answers the folder.
    std::filesystem::path Enter(const std::string& prefix)
    {
        folder_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        old_ = old != nullptr ? old : "";
        had_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        return folder_;
    }
    // Puts the variable back and removes the folder with whatever the test left in it.
    void Leave()
    {
        if (had_)
            ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path folder_;
    std::string old_;
    bool had_ = false;
};
