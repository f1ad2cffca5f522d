// The INI file that stands in for the registry and the system INI values.
#include "plat/config.h"
#include "plat/print.h"
#include "plat/file_layer.h"
#include "plat/mail.h"

#include "plat/path.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace plat {

namespace {

constexpr const char* kConfigFileName = "yardowri.ini";

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A "[name]" line answers name; anything else answers nothing.
bool SectionName(std::string_view line, std::string_view& out)
{
    line = Trimmed(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    out = Trimmed(line.substr(1, line.size() - 2));
    return true;
}

// A "key=value" line; comments (';' or '#') and blank lines are not entries.
bool Entry(std::string_view line, std::string_view& key, std::string_view& value)
{
    line = Trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#')
        return false;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trimmed(line.substr(0, eq));
    value = Trimmed(line.substr(eq + 1));
    return !key.empty();
}

// A line break inside a section, key or value would start a line of its own and so
// could forge a section or entry; '=' inside a key would move the key's end.
bool FitsOneLine(const char* text)
{
    return text == nullptr || std::strpbrk(text, "\r\n") == nullptr;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The settings as last read or written. The file is read again only when it is another
// file or another version (another program changed it), so start-up's many lookups read
// it once. Without a file that can be written the settings live here for the session.
struct Settings {
    bool loaded = false;
    std::string path;
    FileVersion version;
    // The version's change time was old enough when the file was read that a change made
    // since would show in it (the system's file times are coarse: a file rewritten within
    // the same moment, at the same length, would look unchanged).
    bool settled = false;
    // A write to the file failed: the lines hold what the session set since, and the file
    // is not read over them.
    bool heldInMemory = false;
    std::vector<std::string> lines;
};

bool Settled(const FileVersion& v)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const int64_t changedMs = v.seconds * 1000 + v.nanoseconds / 1000000;
    return v.exists && changedMs + 100 < nowMs;
}
Settings g_settings;

// Why no new version of the settings file can be put in place ("" when one can): its
// folder takes no new file beside it (read-only, another user's), or the file itself is
// write-protected.
std::string WhyNotWritable(const std::string& path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder \"" + folder + "\" cannot be written (" + std::strerror(errno) + ")";
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return "the file \"" + path + "\" cannot be written (" + std::strerror(errno) + ")";
    return {};
}

const std::vector<std::string>& CurrentLines()
{
    const std::string path = ConfigFilePath();
    if (path.empty()) {
        // No folder for the file: whatever the session stored lives on here.
        if (!g_settings.path.empty() || !g_settings.loaded) {
            g_settings = Settings{};
            g_settings.loaded = true;
        }
        return g_settings.lines;
    }
    if (g_settings.loaded && g_settings.path == path && g_settings.heldInMemory && !WhyNotWritable(path).empty())
        return g_settings.lines;
    const FileVersion version = FileVersionOf(path);
    if (g_settings.loaded && g_settings.path == path && g_settings.settled && version == g_settings.version)
        return g_settings.lines;
    g_settings = Settings{};
    g_settings.path = path;
    g_settings.version = version;
    g_settings.settled = Settled(version);
    g_settings.lines = ReadLines(path);
    g_settings.loaded = true;
    return g_settings.lines;
}

}  // namespace

std::string ConfigFilePath()
{
    const std::string folder = WindowsFolder();
    if (folder.empty())
        return {};
    return folder + kConfigFileName;
}

namespace {

// The entry's value as the file holds it; false when the file, section or key is missing.
bool StoredValue(const char* section, const char* key, std::string& out)
{
    bool inSection = false;
    for (const std::string& line : CurrentLines()) {
        std::string_view name, k, v;
        if (SectionName(line, name)) {
            inSection = SameIgnoringCase(name, section);
            continue;
        }
        if (inSection && Entry(line, k, v) && SameIgnoringCase(k, key)) {
            out = std::string(v);
            return true;
        }
    }
    return false;
}

bool IsPrinterEntry(const char* section, const char* key)
{
    return SameIgnoringCase(section, "windows") && SameIgnoringCase(key, "device");
}

}  // namespace

std::string GetProfileString(const char* section, const char* key, const char* defaultValue)
{
    std::string fallback = defaultValue != nullptr ? defaultValue : "";
    if (section == nullptr || key == nullptr)
        return fallback;
    std::string stored;
    if (StoredValue(section, key, stored))
        return stored;
    // The system answered its default printer here: a printer exists unless the file
    // says otherwise (an empty value: none). Asked only when the file has no answer, as
    // asking starts a program.
    if (IsPrinterEntry(section, key))
        return DefaultPrinterName();
    // Likewise mail could be sent whenever a mail program was installed.
    if (SameIgnoringCase(section, "Mail") && SameIgnoringCase(key, "MAPI") && MailCommandPresent())
        return "1";
    return fallback;
}

bool PrinterInstalled()
{
    // The system always has somewhere to print to (a CUPS printer or "PDF file"), so
    // the answer needs only the file, not the printer's name.
    std::string stored;
    return !StoredValue("windows", "device", stored) || !stored.empty();
}

int32_t GetProfileInt(const char* section, const char* key, int32_t defaultValue)
{
    static const char* const kAbsent = "\x01";
    const std::string text = GetProfileString(section, key, kAbsent);
    if (text == kAbsent)
        return defaultValue;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    if (v > INT32_MAX || (errno == ERANGE && v > 0))
        return INT32_MAX;
    if (v < INT32_MIN || (errno == ERANGE && v < 0))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool WriteProfileString(const char* section, const char* key, const char* value)
{
    if (section == nullptr || key == nullptr || section[0] == '\0' || key[0] == '\0')
        return false;
    if (!FitsOneLine(section) || !FitsOneLine(key) || !FitsOneLine(value) ||
        std::strchr(key, '=') != nullptr)
        return false;
    std::vector<std::string> lines = CurrentLines();

    // Find the section and, inside it, the key; remember where the section ends so a new
    // key goes after its last entry rather than after trailing blank lines.
    ptrdiff_t sectionLine = -1, keyLine = -1, insertAt = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name, k, v;
        if (SectionName(lines[i], name)) {
            if (sectionLine >= 0)
                break;
            if (SameIgnoringCase(name, section)) {
                sectionLine = static_cast<ptrdiff_t>(i);
                insertAt = sectionLine + 1;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        if (Entry(lines[i], k, v)) {
            insertAt = static_cast<ptrdiff_t>(i) + 1;
            if (SameIgnoringCase(k, key)) {
                keyLine = static_cast<ptrdiff_t>(i);
                break;
            }
        }
    }
    const std::string entry = std::string(key) + "=" + (value != nullptr ? value : "");
    if (keyLine >= 0) {
        if (value == nullptr)
            lines.erase(lines.begin() + keyLine);
        else
            lines[static_cast<size_t>(keyLine)] = entry;
    } else if (value != nullptr) {
        if (sectionLine < 0) {
            if (!lines.empty() && !Trimmed(lines.back()).empty())
                lines.emplace_back();
            lines.push_back(std::string("[") + section + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + insertAt, entry);
        }
    } else {
        return true;  // removing a key that is not there
    }

    std::string text;
    for (const std::string& line : lines)
        text.append(line).push_back('\n');
    const std::string path = g_settings.path;
    if (path.empty()) {
        g_settings.lines = std::move(lines);  // kept for the session only
        return true;
    }
    if (!WhyNotWritable(path).empty()) {
        // The user was told at start-up that the settings will not be kept: as without a
        // folder, the session has what it set.
        g_settings.lines = std::move(lines);
        g_settings.heldInMemory = true;
        return true;
    }
    if (ReplaceFileContents(path, text) != 0)
        return false;
    // Read again at the next lookup only when the file is changed after this.
    g_settings.lines = std::move(lines);
    g_settings.version = FileVersionOf(path);
    g_settings.settled = Settled(g_settings.version);
    return true;
}

std::string SettingsNotKeptReason()
{
    const std::string path = ConfigFilePath();
    return path.empty() ? WindowsFolderProblem() : WhyNotWritable(path);
}

}  // namespace plat
