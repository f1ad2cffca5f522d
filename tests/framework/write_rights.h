// Running a check as a user who may not write the files a test made read-only. The
// superuser may write anything, so as the superuser the check runs in a child process that
// has given the right up (as "nobody"), and the child's exit code is the check's answer.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace write_rights {

// The check's result (0 to 99 in a child), or nullopt when the right cannot be given up.
inline std::optional<int> RunWithoutWriteRights(const std::function<int()>& check)
{
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace write_rights
