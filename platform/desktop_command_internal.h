// The desktop's commands (xdg-email, xdg-open), started without a shell and never waited
// for: the mail program or the browser they start may stay open for as long as the user likes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plat {

// Starts the program at `path` with the arguments that follow it (the program's name first),
// its input from /dev/null. True when it was started; its process then joins `started`.
bool StartDesktopCommand(const std::string& path, const std::vector<std::string>& args, std::vector<pid_t>& started);
// Reaps the commands of `started` that have ended; with `wait`, waits for all of them.
void ReapDesktopCommands(std::vector<pid_t>& started, bool wait);

}  // namespace plat
