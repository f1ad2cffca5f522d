// Shell command lines run from tests: an outside tool that checks a file the program wrote
// (ffprobe, pdfinfo, ImageMagick), or one of the program's own tools.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace run_command {

// What the command printed on its standard output, byte for byte; empty when it could not
// be started.
inline std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        out.append(chunk, n);
    ::pclose(pipe);
    return out;
}

// Runs the command with its standard error joined to its standard output, which output
// receives; answers its exit code, or -1 when it could not be started or did not exit.
inline int Run(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace run_command
