// The desktop's help engine, standing in for the system's help viewer: a request for a help
// file opens one page of the manual in the desktop's browser through `xdg-open`.
//
// A help file here is a folder of HTML pages (the program's manual), named as the program
// names its help file. Contents and the index open the folder's first page (index.html), a
// keyword search with an empty key opens its keyword index (keywords.html), and help on
// help opens the page on using the help (using-help.html) of the help-on-help folder the
// program registered. Quitting a help file does nothing: the browser's window belongs to
// the user. The opener runs without a shell and without waiting for the browser.
//
// When the page or `xdg-open` is missing, one message box owned by the window says where
// the manual is (or that it is missing) and the request answers false.
#pragma once

#include <cstdint>
#include <string>

#include "plat/handles.h"

namespace plat {

// Help commands (the values the program passes).
enum : uint32_t {
    HELP_QUIT = 0x0002,
    HELP_INDEX = 0x0003,
    HELP_CONTENTS = 0x0003,
    HELP_HELPONHELP = 0x0004,
    HELP_PARTIALKEY = 0x0105,  // data: the key, program text; empty opens the keyword index
};

// The pages of a help folder the requests open.
constexpr const char* kHelpFirstPage = "index.html";
constexpr const char* kHelpKeywordPage = "keywords.html";
constexpr const char* kHelpOnHelpPage = "using-help.html";

// The help file whose page on using the help HELP_HELPONHELP opens (its helpFile is not
// used). Empty: none, and help on help says so.
void SetHelpOnHelpFile(const std::string& helpFile);

// Carries out a help request for the window (null: nothing happens, false). True when the
// opener was started, or for HELP_QUIT.
bool WinHelp(HWND window, const char* helpFile, uint32_t command, uintptr_t data);

// The page a request opens: the host path of the page inside the help folder; empty for
// HELP_QUIT, a command the engine does not know, or a missing help file name.
[[nodiscard]] std::string HelpPageFor(const char* helpFile, uint32_t command, uintptr_t data);

namespace test {
// Waits for every opener started so far to end (tests read what it was given).
void WaitForHelpOpeners();
}  // namespace test

}  // namespace plat
