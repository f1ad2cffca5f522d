// The help engine over `xdg-open`: which page a request opens, and starting the opener.
#include "plat/help.h"

#include <sys/stat.h>

#include <vector>

#include "desktop_command_internal.h"
#include "plat/codepage.h"
#include "plat/msgbox.h"
#include "plat/path.h"

namespace plat {

namespace {

constexpr const char* kOpener = "xdg-open";

std::string g_helpOnHelpFile;
// Openers started and not yet reaped; each is reaped once it has ended, at the next
// request. Nothing waits for the browser.
std::vector<pid_t> g_openers;

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Tell(HWND window, const std::string& utf8Text)
{
    (void)MessageBox(window, CodePageFromUtf8(utf8Text).c_str(), "Help", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void SetHelpOnHelpFile(const std::string& helpFile) { g_helpOnHelpFile = helpFile; }

std::string HelpPageFor(const char* helpFile, uint32_t command, uintptr_t data)
{
    const char* page = nullptr;
    std::string file = helpFile != nullptr ? helpFile : "";
    switch (command) {
    case HELP_CONTENTS:
        page = kHelpFirstPage;
        break;
    case HELP_PARTIALKEY:
        // Any key opens the keyword index: the browser's own find goes on from there.
        (void)data;
        page = kHelpKeywordPage;
        break;
    case HELP_HELPONHELP:
        file = g_helpOnHelpFile;
        page = kHelpOnHelpPage;
        break;
    default:
        return {};
    }
    if (file.empty())
        return {};
    std::string folder = ResolvePath(file);
    if (!IsPathSeparator(folder.back()))
        folder += '/';
    return folder + page;
}

bool WinHelp(HWND window, const char* helpFile, uint32_t command, uintptr_t data)
{
    if (window == nullptr)
        return false;
    ReapDesktopCommands(g_openers, false);
    if (command == HELP_QUIT)
        return true;
    const std::string page = HelpPageFor(helpFile, command, data);
    if (page.empty()) {
        if (command == HELP_HELPONHELP)
            Tell(window, "The page on using the help is missing: no manual was named for it.");
        return false;
    }
    if (!IsRegularFile(page)) {
        Tell(window, "The manual is missing: " + page + " was not found. Build the program again to make it.");
        return false;
    }
    const std::string opener = FindProgramOnPath(kOpener);
    if (opener.empty() || !StartDesktopCommand(opener, {opener, page}, g_openers)) {
        Tell(window, "The manual is at " + page +
                         ". No program was found to show it (xdg-open): open that file in a web browser.");
        return false;
    }
    return true;
}

namespace test {

void WaitForHelpOpeners() { ReapDesktopCommands(g_openers, true); }

}  // namespace test

}  // namespace plat
