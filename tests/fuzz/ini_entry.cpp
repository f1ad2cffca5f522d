// Fuzz entry: the settings file read for the values the program uses, then a value
// written back, which must read back as written without disturbing any other entry.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/config.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

const std::string& ConfigPath()
{
    static const std::string path = [] {
        const std::string home = std::string(ScratchFolder()) + "config";
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        const std::string p = plat::ConfigFilePath();
        Require(!p.empty(), "the settings file has a path");
        // The folder is made on the first write.
        Require(plat::WriteProfileString("Fuzz", "Made", "1"), "the settings folder is made");
        return p;
    }();
    return path;
}

struct Probe {
    const char* section;
    const char* key;
};

constexpr Probe kProbes[] = {
    {"Mail", "MAPI"},
    {"windows", "device"},
    {plat::kCurrentUserKey, "Flash"},
    {plat::kClassesKey, "Database"},
    {plat::kClassesKey, "Textures"},
};

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void IniEntry(const uint8_t* data, size_t size)
{
    const std::string& path = ConfigPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr, "the settings file can be written");
    if (size > 0)
        Require(std::fwrite(data, 1, size, out) == size, "the settings file takes the data");
    std::fclose(out);

    std::string before[std::size(kProbes)];
    for (size_t i = 0; i < std::size(kProbes); ++i) {
        before[i] = plat::GetProfileString(kProbes[i].section, kProbes[i].key, "\x01");
        (void)plat::GetProfileInt(kProbes[i].section, kProbes[i].key, 7);
    }

    // The last line of the data as a value (up to a NUL), written to an entry of its own.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t lastBreak = text.find_last_of('\n', text.size() > 1 ? text.size() - 2 : 0);
    std::string value = text.substr(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    value = value.substr(0, value.find('\0'));
    if (plat::WriteProfileString("Fuzz Written", "Value", value.c_str())) {
        // Surrounding blanks are not part of a value.
        size_t from = 0, to = value.size();
        while (from < to && Blank(value[from]))
            ++from;
        while (to > from && (Blank(value[to - 1]) || value[to - 1] == '\r'))
            --to;
        Require(plat::GetProfileString("Fuzz Written", "Value", "\x01") == value.substr(from, to - from),
                "a written value reads back");
        for (size_t i = 0; i < std::size(kProbes); ++i)
            Require(plat::GetProfileString(kProbes[i].section, kProbes[i].key, "\x01") == before[i],
                    "writing one value changes no other");
    } else {
        Require(value.find_first_of("\r\n") != std::string::npos, "only line breaks refuse a value");
    }
}

}  // namespace fuzz
