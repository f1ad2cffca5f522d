// Paths as the program writes them, turned into paths this file system understands, and
// the few folders the program asks the system for.
//
// The program builds its paths in the style of a system with drive letters and backslashes
// ("C:\WORK\PLAN.RUR") and compares names without regard to case; stored documents carry
// such paths. Here both '/' and '\' separate components, a leading drive letter ("C:")
// stands for the root of the one file system, a trailing dot on a component is dropped
// ("PLAN." names PLAN), and a component that does not exist as spelled is looked up in
// its folder without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// True for both separators the program may use.
[[nodiscard]] constexpr bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// 2 when the path starts with a drive letter and its colon ("C:"), else 0.
[[nodiscard]] size_t DrivePrefixLength(std::string_view path);

// The host path for a program path. Separators become '/', a drive prefix becomes the
// root, trailing dots are dropped from every component except "." and "..", empty
// components collapse, and each component missing as spelled is replaced by the entry
// of its folder that matches it without regard to ASCII case (the first such entry in
// byte order when there are several). Components that match nothing keep their spelling,
// so the result also names files about to be created. A relative path stays relative
// (to the working folder); a trailing separator is kept. An empty path stays empty.
[[nodiscard]] std::string ResolvePath(std::string_view path);

// True when name matches the wildcard pattern: '*' any run of characters, '?' exactly
// one, every other character equal without regard to ASCII case (folder scans and the
// file dialogs' type filters).
[[nodiscard]] bool WildcardMatch(const char* pattern, const char* name);

// 1 when the resolved path names an existing folder, else 0.
[[nodiscard]] int IsFolder(std::string_view path);

// Creates the folder the resolved path names, with every missing folder above it.
// 0 when the folder exists afterwards, -1 when it could not be made.
[[nodiscard]] int MakeFolderPath(std::string_view path);

// System folders, each with a trailing '/', or an empty string when the system cannot
// say. The program's folder is the one holding the running executable (/proc/self/exe).
[[nodiscard]] std::string ProgramFolder();
[[nodiscard]] std::string WorkingFolder();
// $TMPDIR when set and not empty, else /tmp/.
[[nodiscard]] std::string TempFolder();
// The program keeps what other systems kept in their own system folder (configuration
// files) in $XDG_CONFIG_HOME/yardowri/, or ~/.config/yardowri/ without that variable.
// The folder is created when missing; empty when it can neither be named nor made.
[[nodiscard]] std::string WindowsFolder();
// Why WindowsFolder is empty, in words for a message ("" when it is not).
[[nodiscard]] std::string WindowsFolderProblem();

// The full path of an executable file named `command` in a folder of PATH, or empty.
// Relative PATH entries (the working folder among them) are not searched: a garden's folder
// must not decide which program the desktop's commands run.
[[nodiscard]] std::string FindProgramOnPath(std::string_view command);

}  // namespace plat
