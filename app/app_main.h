// The program's entry (WinMain) and instance start-up and shut-down.
//
// Start-up is one list of steps, run in order, each checked (StartupSteps in
// app_main.cpp): window classes, embedding mode, graphics with the font file, system
// colours, memory, the two start-up offscreens, screens, the system probe, the document
// list, the menu table, the application's own start-up, the font check, the first
// document, the side panel. The title screen shows from the application's own start-up
// until the first document is open (it waits out its time then); the documents' alerts
// meanwhile are shown once it has gone. Shut-down releases in reverse: the application's share
// (ShutdownAppSubsystems), then the framework's (ShutdownFramework), then the embedding
// registration.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "plat/handles.h"
#include "plat/window.h"

class V_OleClassFactory;

// Start-up's outcome.
enum class StartupResult {
    Ready,         // run the main loop
    Ended,         // a failure was reported; end with kStartupFailedStatus without the loop
    ShutDown,      // the embedding class object failed: shut-down already ran once
};

// The exit code of a program that could not start (after saying why).
constexpr int kStartupFailedStatus = 1;

// Globals of this module (set by start-up, valid until WinMain returns).
extern V_OleClassFactory* gOleClassFactory;  // made only when started for embedding
extern uint32_t gOleRegistration;            // its registration cookie, 0 when none

// The messages start-up shows before any frame exists.
constexpr const char* kNoMemoryMessage = "Insufficient memory to continue!";
constexpr const char* kFontMissingFormat =
    "Sorry, the font file, %s, was not found.\nIt should be in the same directory as the executable.";
constexpr const char* kClassesFailedMessage =
    "The program could not register its window classes and cannot start.";
constexpr const char* kEmbeddingFailedMessage =
    "The program could not offer its documents to other programs and has been shut down.";
constexpr const char* kNameTooLongFormat = "The name \"%s\" is too long for a file name.";
// Shown once at start-up, with the reason on a line of its own, when no configuration
// folder can be had: the settings then live in memory for the session.
constexpr const char* kSettingsNotKeptMessage =
    "Your settings and preferences will not be kept after this session.";

// The entry: runs start-up, the main loop and shut-down; answers the exit code: 0, or
// kStartupFailedStatus when start-up failed.
int WinMain(plat::HINSTANCE instance, plat::HINSTANCE previous, std::string_view commandTail, int32_t showCommand);
StartupResult InitApplication(plat::HINSTANCE instance, plat::HINSTANCE previous, std::string_view commandTail,
                              int32_t showCommand);
// Registers the four classes and starts the embedding services; 1, or 0 at the first
// class that fails.
int32_t RegisterWindowClasses(plat::HINSTANCE instance);
// Splits a command tail into words at blanks; a word starting with a double quote runs
// to the next double quote (or the end).
void SplitCommandLine(std::string_view text, std::vector<std::string>& words);
// The path with its last component spelled as the file system has it (unchanged when the
// file does not exist).
[[nodiscard]] std::string ResolveLongFileName(std::string_view path);
// Handles the split arguments; answers whether a document was opened and start-up may
// go on (false only when the embedding class object failed and shut-down ran).
StartupResult OpenCommandLineFiles(const std::vector<std::string>& words, bool& opened);
// The framework's share of shut-down; posts the quit code 18.
void ShutdownFramework();

// Tests follow start-up through this observer: it hears each step's name before the step
// runs ("classes", "embedding", "graphics", "colours", "memory", "offscreens", "screens",
// "probe", "document list", "menu table", "application", "font check", "first document",
// "side panel").
extern void (*gStartupObserver)(const char* step);
// Once the subsystems have started (after step "application"), start-up names every
// hook left uninstalled, with the part that should install it, to this observer when a
// test sets it, else on standard error when the environment sets YD_VERBOSE (many stay
// uninstalled until their subsystem exists); start-up goes on either way.
extern void (*gMissingHookObserver)(const char* name, const char* installer);
// The command tail that the program's arguments make (arguments with blanks quoted; the
// first "--", which ends the options, left out).
[[nodiscard]] std::string CommandTailFromArguments(int argc, char** argv);
// The same arguments as words, each as it stands.
[[nodiscard]] std::vector<std::string> CommandWordsFromArguments(int argc, char** argv);
// The next start-up opens documents from these words instead of splitting the command tail
// (which still decides embedding): the program's entry hands its arguments over so, since
// no quoting of a tail can carry a name holding both a blank and a double quote. Start-up
// takes them once.
void SetCommandWords(std::vector<std::string> words);
// The program's options, looked at before anything starts. "--help" prints the usage on
// `out` and answers 0; "--version" prints the program's name and version on `out` and
// answers 0; any other argument starting with '-' before a "--" (other than "-Embedding")
// is refused on `err` with kUsageStatus. -1: no option ends the program, it goes on.
[[nodiscard]] int HandleProgramOptions(int argc, char** argv, std::FILE* out, std::FILE* err);
// True when the options (before a "--") ask for "--time-start".
[[nodiscard]] bool WantsStartTimes(int argc, char** argv);
// "--time-start": start-up times its phases (app/start_times.h) and ends the title screen at
// once; the documents' alerts go to standard error (the run is unattended); when the Walk
// View's first frame is on the screen the report goes to `report` and the document is
// closed, which ends the program. Null: an ordinary start.
void SetStartTimesReport(std::FILE* report);
constexpr std::string_view kTimeStartOption = "--time-start";
// The exit status of a command line the program does not understand.
constexpr int kUsageStatus = 2;
// The program's version, as the build names it.
extern const char* const kProgramVersion;
