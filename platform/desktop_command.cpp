// Starting and reaping the desktop's commands.
#include "desktop_command_internal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Spawns programs straight from a path and an argument list, records their process ids in the
// caller's list, and later drops the entries that waitpid has settled.
extern char** environ;

namespace plat {

bool StartDesktopCommand(const std::string& path, const std::vector<std::string>& args, std::vector<pid_t>& started)
{
    // posix_spawn wants writable char pointers, so the arguments are copied; argv points into
    // `copies`, which must stay unchanged until the call returns.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    started.push_back(pid);
    return true;
}

void ReapDesktopCommands(std::vector<pid_t>& started, bool wait)
{
    for (size_t i = 0; i < started.size();) {
        int status = 0;
        pid_t r = 0;
        do {
            r = ::waitpid(started[i], &status, wait ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
            ++i;
            continue;
        }
        // Reached for a collected child and for a failed waitpid alike. The index stays put, as
        // the next entry moves into this place.
        started.erase(started.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace plat
