// An environment variable set for one test and put back as it was when the test ends, so
// that a test pointing XDG_CONFIG_HOME (or HOME, TMPDIR) somewhere of its own never leaves
// the next test, or the user's settings, reading from there.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

class ScopedEnv {
public:
    ScopedEnv() = default;
    // Sets name to value at once (nullptr unsets it).
    ScopedEnv(const char* name, const char* value) { Set(name, value); }
    ~ScopedEnv() { Restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets name to value (nullptr unsets it). The value to put back is the one the
    // variable had before the first Set since the last Restore, so setting it twice still
    // restores the original.
    void Set(const char* name, const char* value)
    {
        if (!set_ || name_ != name) {
            Restore();
            name_ = name;
            set_ = true;
            const char* old = std::getenv(name);
            hadOld_ = old != nullptr;
            old_ = hadOld_ ? old : "";
        }
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts the variable back; a second call, or one with nothing set, does nothing.
    void Restore()
    {
        if (!set_)
            return;
        if (hadOld_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        set_ = false;
        hadOld_ = false;
    }

private:
    // Plain fields, not optionals: GCC 12 at -O3 warns falsely that an optional string
    // may be read uninitialised.
    std::string name_;
    std::string old_;
    bool set_ = false;
    bool hadOld_ = false;
};
