// Program paths to host paths, and the system folders the program asks for.
#include "plat/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace plat {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool Exists(const std::string& hostPath)
{
    struct stat st {};
    return ::lstat(hostPath.c_str(), &st) == 0;
}

// The entry of the folder that equals the name without regard to case; the first in byte
// order when there are several, so the choice does not depend on the directory's order.
// Empty when there is none or the folder cannot be read.
std::string FindIgnoringCase(const std::string& folder, std::string_view name)
{
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view entryName(entry->d_name);
        if (!EqualsIgnoringCase(entryName, name))
            continue;
        if (best.empty() || entryName < best)
            best = entryName;
    }
    return best;
}

// Drops the trailing dots of a name as the program's original file system did ("PLAN."
// and "PLAN" are the same file). "." and ".." keep theirs, and a name made only of dots
// is left alone rather than becoming empty.
std::string_view WithoutTrailingDots(std::string_view name)
{
    if (name == "." || name == "..")
        return name;
    size_t end = name.size();
    while (end > 0 && name[end - 1] == '.')
        --end;
    return end == 0 ? name : name.substr(0, end);
}

std::string WithTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

}  // namespace

size_t DrivePrefixLength(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':') {
        char c = AsciiLower(path[0]);
        if (c >= 'a' && c <= 'z')
            return 2;
    }
    return 0;
}

std::string ResolvePath(std::string_view path)
{
    if (path.empty())
        return {};
    size_t drive = DrivePrefixLength(path);
    std::string_view rest = path.substr(drive);
    const bool rooted = drive != 0 || (!rest.empty() && IsPathSeparator(rest.front()));
    const bool trailingSeparator = !rest.empty() && IsPathSeparator(rest.back());

    std::string result = rooted ? "/" : "";
    // Once a component matches nothing, the folders below it cannot exist either; the rest
    // keeps its spelling without further lookups.
    bool lookUp = true;
    size_t i = 0;
    bool any = false;
    while (i < rest.size()) {
        while (i < rest.size() && IsPathSeparator(rest[i]))
            ++i;
        size_t start = i;
        while (i < rest.size() && !IsPathSeparator(rest[i]))
            ++i;
        if (start == i)
            break;
        std::string_view name = WithoutTrailingDots(rest.substr(start, i - start));
        const std::string folder = result;
        if (any)
            result.push_back('/');
        std::string candidate = result;
        candidate.append(name);
        if (lookUp && !Exists(candidate)) {
            std::string found = FindIgnoringCase(folder, name);
            if (found.empty()) {
                lookUp = false;
            } else {
                candidate = result + found;
            }
        }
        result = std::move(candidate);
        any = true;
    }
    if (trailingSeparator && any)
        result.push_back('/');
    return result;
}

int IsFolder(std::string_view path)
{
    std::string host = ResolvePath(path);
    if (host.empty())
        return 0;
    struct stat st {};
    return (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

int MakeFolderPath(std::string_view path)
{
    std::string host = ResolvePath(path);
    if (host.empty())
        return -1;
    // Walk the prefixes ending before each separator, then the whole path.
    for (size_t i = 1; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != '/')
            continue;
        std::string prefix = host.substr(0, i);
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return -1;
            continue;
        }
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return -1;
    }
    return IsFolder(host) ? 0 : -1;
}

std::string ProgramFolder()
{
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return {};
    std::string exe(buffer.data(), static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return exe.substr(0, slash + 1);
}

std::string WorkingFolder()
{
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return {};
    return WithTrailingSlash(buffer.data());
}

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] != '\0')
        return WithTrailingSlash(tmp);
    return "/tmp/";
}

namespace {

// The configuration folder, made when missing; empty with the reason in `why`.
std::string ConfigFolder(std::string& why)
{
    std::string base;
    // A relative XDG_CONFIG_HOME is invalid by the variable's own rules and is ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            why = "neither XDG_CONFIG_HOME nor HOME names a folder for them";
            return {};
        }
        base = WithTrailingSlash(home) + ".config";
    }
    std::string folder = WithTrailingSlash(base) + "yardowri/";
    errno = 0;
    if (MakeFolderPath(folder) != 0) {
        const int error = errno != 0 ? errno : ENOTDIR;
        why = "the folder \"" + folder.substr(0, folder.size() - 1) + "\" cannot be made (" +
              std::strerror(error) + ")";
        return {};
    }
    return folder;
}

}  // namespace

std::string WindowsFolder()
{
    std::string why;
    return ConfigFolder(why);
}

std::string WindowsFolderProblem()
{
    std::string why;
    return ConfigFolder(why).empty() ? why : std::string();
}

bool WildcardMatch(const char* pattern, const char* name)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // On a mismatch after a '*', let the star take one more character and try again.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name != 0) {
        if (*pattern == '*') {
            starP = pattern++;
            starN = name;
        } else if (*pattern == '?' || (*pattern != 0 && lower(*pattern) == lower(*name))) {
            ++pattern;
            ++name;
        } else if (starP != nullptr) {
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

std::string FindProgramOnPath(std::string_view command)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr || command.empty())
        return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty() || dir.front() != '/')
            continue;
        std::string candidate(dir);
        if (candidate.back() != '/')
            candidate += '/';
        candidate += command;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

}  // namespace plat
