// The mail library over `xdg-email`, and temporary file names.
#include "plat/mail.h"

#include "desktop_command_internal.h"
#include "plat/codepage.h"
#include "plat/file_layer.h"
#include "plat/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>


namespace plat {

// Offers a small MAPI-style library that mails files through `xdg-email`, and makes temporary
// paths and file names. A caller goes from LoadLibrary to GetProcAddress to MAPISendDocuments,
// which copies the attachments into a new folder under the temporary folder and starts the mail
// command on the copies. Nothing waits for the mail program, so after a successful start the
// copies stay behind, and ClearOldMailCopies removes such folders later by age. The module handle
// is the address of one static record, and g_children carries the started processes from one send
// to the next.
struct ModuleRec {
    int unused = 0;
};

namespace {

constexpr const char* kMailCommand = "xdg-email";
constexpr const char* kCopiesPrefix = "yardowri-mail-";

ModuleRec g_mailModule;
// Mail commands started and not yet reaped. Each is reaped once it has ended, at the next
// send; nothing waits for the mail program itself.
std::vector<pid_t> g_children;

// Folds the ASCII letters by hand, so the result does not depend on the locale.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The command's full path on PATH, or empty.
std::string FindMailCommand() { return FindProgramOnPath(kMailCommand); }

// A null text gives no fields, an empty one gives a single empty field, and a '\0' separator
// leaves the text whole. With ';' the text "a;b;" gives "a", "b" and "".
std::vector<std::string> Split(const char* text, char separator)
{
    std::vector<std::string> out;
    if (text == nullptr)
        return out;
    std::string_view rest(text);
    for (;;) {
        const size_t at = separator != '\0' ? rest.find(separator) : std::string_view::npos;
        out.emplace_back(rest.substr(0, at));
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + 1);
    }
    return out;
}

// The last component of a name, either separator; empty for nothing usable.
std::string LastComponent(std::string_view name)
{
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // These two would name a folder, not a file; the empty result makes the caller fall back to
    // another name.
    if (name == "." || name == "..")
        return {};
    return std::string(name);
}

// Copies the file whole through the file layer. MAPI_E_ATTACHMENT_NOT_FOUND when the
// source cannot be read, MAPI_E_ATTACHMENT_WRITE_FAILURE when the copy cannot be written
// (then nothing of it is left).
uint32_t CopyFile(const std::string& from, const std::string& to)
{
    std::FILE* in = FileOpen(from, "rb");
    if (in == nullptr)
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    std::FILE* out = FileOpen(to, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return MAPI_E_ATTACHMENT_WRITE_FAILURE;
    }
    uint32_t result = SUCCESS_SUCCESS;
    char buffer[16384];
    for (;;) {
        const size_t n = FileRead(buffer, 1, sizeof buffer, in);
        // The block is written before the test for the end, so the short last one is kept: 20000
        // bytes go out as 16384 and then 3616.
        if (n > 0 && FileWrite(buffer, 1, n, out) != n) {
            result = MAPI_E_ATTACHMENT_WRITE_FAILURE;
            break;
        }
        // A short read means either the end of the file or an error, and ferror tells them apart.
        if (n < sizeof buffer) {
            if (std::ferror(in) != 0)
                result = MAPI_E_ATTACHMENT_NOT_FOUND;
            break;
        }
    }
    // Buffered data may fail to reach the disk as late as the flush or the close, so both results
    // count before the copy is called good.
    if (result == SUCCESS_SUCCESS && FileFlush(out) != 0)
        result = MAPI_E_ATTACHMENT_WRITE_FAILURE;
    std::fclose(in);
    if (std::fclose(out) != 0 && result == SUCCESS_SUCCESS)
        result = MAPI_E_ATTACHMENT_WRITE_FAILURE;
    if (result != SUCCESS_SUCCESS)
        (void)FileRemove(to);
    return result;
}

void RemoveFolder(const std::string& folder)
{
    // With an error code passed in, a folder that cannot be removed raises no filesystem
    // exception; the failure is ignored.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

}  // namespace

// ---- Temporary files ------------------------------------------------------------------

uint32_t GetTempPath(uint32_t bufferLength, char* buffer)
{
    const std::string folder = TempFolder();
    if (folder.empty())
        return 0;
    const auto length = static_cast<uint32_t>(folder.size());
    // The two results differ by the terminator. For a folder name of 5 characters, a buffer of 5
    // is too small and the answer is 6, the size needed; a buffer of 6 is filled and the answer is
    // 5.
    if (buffer == nullptr || bufferLength <= length)
        return length + 1;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return length;
}

// A non-zero unique just formats a name from its low 16 bits and touches no file. Zero searches
// for a free number and leaves an empty file of that name, which reserves it. The early failures
// return 0 with tempFileName set to an empty string. The caller's buffer must hold kMaxTempPath
// characters.
uint32_t GetTempFileName(const char* path, const char* prefix, uint32_t unique, char* tempFileName)
{
    if (tempFileName == nullptr)
        return 0;
    tempFileName[0] = '\0';
    if (path == nullptr || path[0] == '\0')
        return 0;
    std::string base(path);
    if (!IsPathSeparator(base.back()))
        base += '/';
    // At most three characters of the prefix are used.
    if (prefix != nullptr)
        base.append(prefix, strnlen(prefix, 3));
    auto nameFor = [&base](uint32_t n) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04X", n & 0xFFFFu);
        return base + digits + ".TMP";
    };
    // The 8 are four hex digits and ".TMP"; by using >= the test also keeps room for the
    // terminator.
    if (base.size() + 8 >= kMaxTempPath)
        return 0;
    if (unique != 0) {
        const std::string name = nameFor(unique);
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique & 0xFFFFu;
    }
    // Start somewhere that differs between runs and processes, then take the next free
    // number; a name that exists is never opened, so no other file is overwritten.
    static uint32_t g_sequence = 0;
    const uint32_t start = static_cast<uint32_t>(std::time(nullptr)) ^ (static_cast<uint32_t>(::getpid()) << 4) ^ g_sequence++;
    for (uint32_t i = 0; i < 0xFFFFu; ++i) {
        // Keeps n within 1 to 0xFFFF, so that 0 stays free to mean failure.
        const uint32_t n = (start + i) % 0xFFFFu + 1;
        const std::string name = nameFor(n);
        // O_CREAT with O_EXCL tests and creates in one step, so two processes cannot both get the
        // same name.
        const int fd = FileOpenDescriptor(name, O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd >= 0) {
            (void)FileCloseDescriptor(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return n;
        }
        // A taken name is worth another number; any other error, such as a folder that cannot be
        // written, would just repeat.
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

// ---- The mail library -----------------------------------------------------------------

bool MailCommandPresent() { return !FindMailCommand().empty(); }

// The library counts as absent when the mail command is not on PATH, so a caller can find out
// before offering to send.
HMODULE LoadLibrary(const char* name)
{
    if (name == nullptr || !SameIgnoringCase(name, "MAPI32.DLL") || !MailCommandPresent())
        return nullptr;
    return &g_mailModule;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (module != &g_mailModule || name == nullptr || std::strcmp(name, "MAPISendDocuments") != 0)
        return nullptr;
    // The caller must cast the pointer back to the signature of MAPISendDocuments before calling
    // it.
    return reinterpret_cast<FARPROC>(&MAPISendDocuments);
}

// Nothing is unloaded, and the handle stays usable afterwards.
bool FreeLibrary(HMODULE module) { return module == &g_mailModule; }

uint32_t MAPISendDocuments(uintptr_t, const char* delimiter, const char* filePaths, const char* fileNames, uint32_t)
{
    ReapDesktopCommands(g_children, false);
    // Just the first character of the delimiter counts; without one, each list is taken as a
    // single entry.
    const char separator = delimiter != nullptr ? delimiter[0] : '\0';
    const std::vector<std::string> paths = Split(filePaths, separator);
    const std::vector<std::string> names = Split(fileNames, separator);
    if (paths.empty() || paths[0].empty())
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    const std::string command = FindMailCommand();
    if (command.empty())
        return MAPI_E_FAILURE;

    // mkdtemp replaces the six X's in this string itself, so folder holds the real name
    // afterwards. The folder is open to its owner alone.
    std::string folder = TempFolder() + kCopiesPrefix + "XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return MAPI_E_ATTACHMENT_WRITE_FAILURE;
    std::vector<std::string> copies;
    for (size_t i = 0; i < paths.size(); ++i) {
        // The names run parallel to the paths. Where the list is shorter, or an entry has no
        // usable last component, the name comes from the path.
        std::string name = i < names.size() ? LastComponent(Utf8FromCodePage(names[i])) : std::string{};
        if (name.empty())
            name = LastComponent(paths[i]);
        // Two attachments of one name each keep theirs in a folder of its own.
        std::string dir = folder;
        // Two files called a.txt end up as a.txt and 1/a.txt inside the folder.
        if (i > 0) {
            dir += "/" + std::to_string(i);
            if (::mkdir(dir.c_str(), 0700) != 0) {
                RemoveFolder(folder);
                return MAPI_E_ATTACHMENT_WRITE_FAILURE;
            }
        }
        const std::string copy = dir + "/" + (name.empty() ? std::string("attachment") : name);
        const uint32_t copied = CopyFile(paths[i], copy);
        if (copied != SUCCESS_SUCCESS) {
            // One failed attachment gives up the whole send, and the copies already made go with
            // the folder.
            RemoveFolder(folder);
            return copied;
        }
        copies.push_back(copy);
    }

    // The first argument is the command itself, as a program expects in argv[0].
    std::vector<std::string> args = {command};
    for (const std::string& copy : copies) {
        args.emplace_back("--attach");
        args.push_back(copy);
    }
    if (!StartDesktopCommand(command, args, g_children)) {
        RemoveFolder(folder);
        return MAPI_E_FAILURE;
    }
    return SUCCESS_SUCCESS;
}

void ClearOldMailCopies(int64_t maxAgeSeconds)
{
    const std::string temp = TempFolder();
    DIR* dir = ::opendir(temp.c_str());
    if (dir == nullptr)
        return;
    const time_t now = std::time(nullptr);
    const size_t prefixLength = std::strlen(kCopiesPrefix);
    // Paths are collected first and removed after closedir, so the folder does not change while
    // readdir walks it.
    std::vector<std::string> old;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kCopiesPrefix, prefixLength) != 0)
            continue;
        const std::string path = temp + entry->d_name;
        struct stat st {};
        // lstat does not follow links, so a symbolic link with a matching name fails the folder
        // test and is left alone, as are folders of other users.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (static_cast<int64_t>(now - st.st_mtime) > maxAgeSeconds)
            old.push_back(path);
    }
    ::closedir(dir);
    for (const std::string& path : old)
        RemoveFolder(path);
}

namespace test {
void WaitForMailPrograms() { ReapDesktopCommands(g_children, true); }
}  // namespace test

}  // namespace plat
