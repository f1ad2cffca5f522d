// The program's entry, instance start-up and shut-down.
#include "app/app_main.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/start_times.h"
#include "catalogue/plant_library.h"
#include "catalogue/properties_dialog.h"
#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/feature_outline.h"
#include "editors/editors_hooks.h"
#include "files/doc_commands.h"
#include "files/ole_objects.h"
#include "files/ole_services.h"
#include "files/preferences_dialog.h"
#include "files/recovery.h"
#include "files/side_panel.h"
#include "framework/app_init.h"
#include "framework/alert.h"
#include "framework/app_palette.h"
#include "framework/cursor_kinds.h"
#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/file_dialog.h"
#include "framework/framework_hooks.h"
#include "framework/menu_table.h"
#include "framework/message_loop.h"
#include "framework/offscreen.h"
#include "framework/print_port.h"
#include "framework/raster_hooks.h"
#include "framework/screens.h"
#include "framework/session_end.h"
#include "framework/splash.h"
#include "framework/v_file_stream.h"
#include "framework/v_pane.h"
#include "framework/pane_input.h"
#include "framework/v_window.h"
#include "plat/codepage.h"
#include "plat/config.h"
#include "plat/gdi.h"
#include "plat/help.h"
#include "plat/keys.h"
#include "plat/mail.h"
#include "plat/msgbox.h"
#include "plat/path.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/scene_services.h"
#include "views/views_hooks.h"
#include "views/walk_pane.h"

V_OleClassFactory* gOleClassFactory = nullptr;
uint32_t gOleRegistration = 0;
void (*gStartupObserver)(const char* step) = nullptr;
void (*gMissingHookObserver)(const char* name, const char* installer) = nullptr;
const char* const kProgramVersion = YD_PROGRAM_VERSION;

namespace {

bool g_graphicsStarted = false;

void Step(const char* name)
{
    if (gStartupObserver != nullptr)
        gStartupObserver(name);
}

// ---- Start-up timing ("--time-start") ---------------------------------------------------------

std::FILE* g_startReport = nullptr;
// The arguments as words when the entry gave them (SetCommandWords).
std::vector<std::string> g_commandWords;
bool g_commandWordsGiven = false;
bool g_startDone = false;  // start-up returned: the next walk frame is the first one shown
int32_t (*g_untimedTransfer)(V_DocWindow* frame, int32_t mode) = nullptr;

int32_t TimedTransfer(V_DocWindow* frame, int32_t mode)
{
    const StartPhase was = MarkStartPhase(StartPhase::Reading);
    const int32_t outcome = g_untimedTransfer(frame, mode);
    (void)MarkStartPhase(was);
    return outcome;
}

void TimedWalkFrame(V_WalkPane*, int32_t done)
{
    if (!g_startDone)
        return;
    if (done == 0) {
        (void)MarkStartPhase(StartPhase::FirstFrame);
        return;
    }
    EndStartTimes();
    gWalkScreenFrameHook = nullptr;
    if (g_startReport != nullptr)
        PrintStartTimes(g_startReport);
    // The garden was only read: closing it asks nothing, and the last frame closed ends the
    // program.
    if (gFrontFrameWindow != nullptr)
        plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

// A timed start runs unattended: what the documents would tell the user goes to standard
// error, and the run goes on.
void ReportAlertUnattended(const char* message) { std::fprintf(stderr, "Yardowri: %s\n", message); }

// The title screen ends as if a key was pressed at once.
void EndTitleScreen(plat::HWND window) { plat::PostMessage(window, plat::WM_KEYDOWN, plat::VK_ESCAPE, 0); }

// Once the document commands are installed: the reads they do are timed apart.
void TimeTransfers()
{
    if (!StartTimesArmed() || gDocumentFrameHooks.readWriteDocument == nullptr ||
        gDocumentFrameHooks.readWriteDocument == TimedTransfer)
        return;
    g_untimedTransfer = gDocumentFrameHooks.readWriteDocument;
    gDocumentFrameHooks.readWriteDocument = TimedTransfer;
}

void StopStartTimes()
{
    if (gDocumentFrameHooks.readWriteDocument == TimedTransfer)
        gDocumentFrameHooks.readWriteDocument = g_untimedTransfer;
    g_untimedTransfer = nullptr;
    if (gWalkScreenFrameHook == TimedWalkFrame)
        gWalkScreenFrameHook = nullptr;
    if (gSplashShownHook == EndTitleScreen)
        gSplashShownHook = nullptr;
    if (gDocumentAlertHook == ReportAlertUnattended)
        gDocumentAlertHook = nullptr;
    g_startDone = false;
    DisarmStartTimes();
}

// ---- The title screen ---------------------------------------------------------------------------
// Start-up goes on under the title screen: the subsystems start and the first document is
// read while it shows, so the garden is there as it ends. What the documents would tell
// the user meanwhile waits for its end, as an alert under it could not be seen.

std::vector<std::string> g_heldAlerts;
void (*g_alertHookAfterTitle)(const char* message) = nullptr;

void HoldAlert(const char* message) { g_heldAlerts.emplace_back(message != nullptr ? message : ""); }

void OpenTitleScreen()
{
    if (gEmbedded != 0)
        return;  // no title screen
    gSplashDeferredWait = 1;
    g_alertHookAfterTitle = gDocumentAlertHook;
    gDocumentAlertHook = HoldAlert;
}

// wait: the rest of the title screen's time (false when start-up ended); either way the
// alerts held back are shown now, in order.
void CloseTitleScreen(bool wait)
{
    gSplashDeferredWait = 0;
    EndStartupSplash(wait);
    if (gDocumentAlertHook != HoldAlert)
        return;
    gDocumentAlertHook = g_alertHookAfterTitle;
    g_alertHookAfterTitle = nullptr;
    std::vector<std::string> held;
    held.swap(g_heldAlerts);
    for (const std::string& message : held)
        DocumentAlert(message.c_str());
}

// Start-up's alerts come before any frame exists; Alert then shows the platform's
// message box.
void StartupAlert(const char* text) { (void)Alert(text); }

// The framework's parts reach each other through hooks; the program connects them all
// before anything else (each install may run again harmlessly).
void ConnectFramework()
{
    gInitPolygonPipelineHook = &InitPolygonPipeline;
    gExitPolygonPipelineHook = &ExitPolygonPipeline;
    if (gDocumentAlertHook == nullptr)
        gDocumentAlertHook = [](const char* message) { (void)Alert(message); };
}

// A hook nobody installed means a call the program will silently skip. Many stay
// uninstalled until their subsystem exists, so the list is for those who ask for it
// (YD_VERBOSE), gathered into one line; the tests check that none a built folder installs
// is missing.
std::string g_missingHooks;

void ReportMissingHook(const char* name, const char* installer)
{
    if (gMissingHookObserver != nullptr) {
        gMissingHookObserver(name, installer);
        return;
    }
    g_missingHooks += g_missingHooks.empty() ? "" : "; ";
    g_missingHooks += std::string(name) + " (by " + installer + ")";
}

void PrintMissingHooks()
{
    const char* verbose = std::getenv("YD_VERBOSE");
    if (!g_missingHooks.empty() && verbose != nullptr && verbose[0] != '\0')
        std::fprintf(stderr, "Yardowri: not installed: %s.\n", g_missingHooks.c_str());
    g_missingHooks.clear();
}

void ReportNameTooLong(const std::string& name)
{
    // The message shows the start of the name only; it may be of any length.
    const std::string display = plat::CodePageFromUtf8(name);
    const std::string shown = display.size() > 80 ? display.substr(0, 80) + "..." : display;
    char text[256];
    std::snprintf(text, sizeof text, kNameTooLongFormat, shown.c_str());
    StartupAlert(text);
}

// Makes one start-up offscreen; false after the memory alert.
bool MakeStartupOffscreen(V_Offscreen*& out)
{
    V_Offscreen* o = NewObject<V_Offscreen>();
    if (o == nullptr || o->Create(plat::Rect{0, 0, 32, 32}, GetScreenDepth(), nullptr) != 0) {
        if (o != nullptr)
            o->Dispose();
        StartupAlert(kNoMemoryMessage);
        return false;
    }
    out = o;
    return true;
}

bool EndsInExe(std::string_view word)
{
    if (word.size() <= 3)
        return false;
    const std::string_view tail = word.substr(word.size() - 3);
    return (tail[0] == 'e' || tail[0] == 'E') && (tail[1] == 'x' || tail[1] == 'X') &&
           (tail[2] == 'e' || tail[2] == 'E');
}

bool IsEmbeddingSwitch(std::string_view word)
{
    return word.size() == 10 && (word[0] == '-' || word[0] == '/') && word.substr(1) == "Embedding";
}

// Opens a named document; false when the name does not fit a path (reported).
bool OpenNamedDocument(const std::string& name)
{
    V_FileStream* file = NewObject<V_FileStream>();
    if (file == nullptr)
        return false;
    if (name.size() >= static_cast<size_t>(kPathCapacity) || file->InitFromPath(name) != 0) {
        file->Destroy();
        ReportNameTooLong(name);
        return false;
    }
    (void)OpenDocumentFile(file, kStartNamedFile);
    return true;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

bool CanOpenForReading(const std::string& name)
{
    const std::string path = plat::ResolvePath(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

// Releases what an ended start-up made; every part copes with not having been made.
void ReleaseEndedStartup()
{
    CloseTitleScreen(false);
    ShutdownAppSubsystems();
    FreeFeatureScratch();
    if (g_graphicsStarted) {
        ShutdownFramework();
        plat::MSG m;
        while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
    }
}

}  // namespace

// ---- Command line -------------------------------------------------------------------------

void SplitCommandLine(std::string_view text, std::vector<std::string>& words)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (i < n) {
        char delimiter = ' ';
        if (text[i] == '"') {
            delimiter = '"';
            ++i;
        }
        const size_t start = i;
        // The word's first character is taken even when it is a delimiter.
        if (i < n)
            ++i;
        while (i < n && text[i] != delimiter)
            ++i;
        words.emplace_back(text.substr(start, i - start));
        if (i < n)
            ++i;
        while (i < n && text[i] == ' ')
            ++i;
    }
}

std::string ResolveLongFileName(std::string_view path)
{
    const std::string resolved = plat::ResolvePath(path);
    struct stat st {};
    if (resolved.empty() || ::stat(resolved.c_str(), &st) != 0)
        return std::string(path);
    return resolved;
}

StartupResult OpenCommandLineFiles(const std::vector<std::string>& words, bool& opened)
{
    opened = false;
    for (const std::string& word : words) {
        if (IsEmbeddingSwitch(word)) {
            V_OleClassFactory* factory = gOleAvailable != 0 ? CreateOleClassFactory() : nullptr;
            const uint32_t cookie = factory != nullptr ? RegisterClassObject(kDocumentClassId, factory) : 0;
            if (factory == nullptr || cookie == 0) {
                if (factory != nullptr)
                    factory->Release();
                StartupAlert(kEmbeddingFailedMessage);
                CloseTitleScreen(false);
                ShutdownAppSubsystems();
                FreeFeatureScratch();
                ShutdownFramework();
                return StartupResult::ShutDown;
            }
            // The registration holds a reference of its own; the creation reference is
            // the one WinMain releases at exit, so none is taken here.
            gOleClassFactory = factory;
            gOleRegistration = cookie;
            (void)OpenDocumentFile(nullptr, kStartUntitled);
            opened = true;
            continue;
        }
        const std::string name = ResolveLongFileName(word);
        if (EndsInExe(name))
            continue;
        opened = OpenNamedDocument(name) || opened;
        break;  // only the first document argument is opened
    }
    return StartupResult::Ready;
}

std::vector<std::string> CommandWordsFromArguments(int argc, char** argv)
{
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg == kTimeStartOption)
            continue;
        words.emplace_back(arg);
    }
    return words;
}

std::string CommandTailFromArguments(int argc, char** argv)
{
    std::string tail;
    for (const std::string& arg : CommandWordsFromArguments(argc, argv)) {
        if (!tail.empty())
            tail += ' ';
        if (arg.find(' ') != std::string::npos)
            tail += '"' + arg + '"';
        else
            tail += arg;
    }
    return tail;
}

void SetCommandWords(std::vector<std::string> words)
{
    g_commandWords = std::move(words);
    g_commandWordsGiven = true;
}

bool WantsStartTimes(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--")
            break;
        if (arg == kTimeStartOption)
            return true;
    }
    return false;
}

void SetStartTimesReport(std::FILE* report)
{
    g_startReport = report;
    if (report == nullptr) {
        StopStartTimes();
        return;
    }
    ArmStartTimes();
    g_startDone = false;
    gWalkScreenFrameHook = TimedWalkFrame;
    if (gSplashShownHook == nullptr)
        gSplashShownHook = EndTitleScreen;
    if (gDocumentAlertHook == nullptr)
        gDocumentAlertHook = ReportAlertUnattended;
}

int HandleProgramOptions(int argc, char** argv, std::FILE* out, std::FILE* err)
{
    const char* program = "yardowri";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--")
            break;  // what follows are file names, whatever they start with
        if (arg == "--help") {
            std::fprintf(out,
                         "Usage: %s [--help | --version | --time-start] [--] [GARDEN-FILE]\n"
                         "Designs gardens in 3-D. Opens GARDEN-FILE (a .rur design), or a new untitled\n"
                         "garden when none is named.\n"
                         "\n"
                         "  --help     show this text and end\n"
                         "  --version  show the program's version and end\n"
                         "  --time-start  skip the title screen, print the CPU time of each start-up\n"
                         "             phase once the first Walk View frame is drawn, and end\n"
                         "  --         end of options: a file name may start with '-' after it\n"
                         "\n"
                         "Environment: YD_BACKEND=sdl or headless chooses the window system;\n"
                         "YD_VERBOSE=1 lists at start-up the parts not connected in this build.\n",
                         program);
            return 0;
        }
        if (arg == "--version") {
            std::fprintf(out, "%s %s\n", program, kProgramVersion);
            return 0;
        }
        if (!arg.empty() && arg[0] == '-' && !IsEmbeddingSwitch(arg) && arg != kTimeStartOption) {
            std::fprintf(err, "%s: unknown option '%s'\nTry '%s --help' for more information.\n", program,
                         argv[i], program);
            return kUsageStatus;
        }
    }
    return -1;
}

// ---- Start-up -------------------------------------------------------------------------------

int32_t RegisterWindowClasses(plat::HINSTANCE instance)
{
    struct ClassEntry {
        const char* name;
        plat::WNDPROC proc;
        uint32_t style;
    };
    const ClassEntry classes[] = {
        {kDocFrameClassName, DocProc, plat::CS_DBLCLKS},
        {kWindowClassName, WindowProc, plat::CS_DBLCLKS | plat::CS_BYTEALIGNWINDOW},
        {kWindoidClassName, WindoidProc, plat::CS_DBLCLKS | plat::CS_SAVEBITS},
        {kPaneClassName, PaneProc, plat::CS_DBLCLKS},
    };
    for (const ClassEntry& c : classes) {
        plat::WNDCLASS wc;
        wc.style = c.style;
        wc.lpfnWndProc = c.proc;
        wc.cbWndExtra = 4;  // the owning object
        wc.hInstance = instance;
        wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(static_cast<intptr_t>(plat::COLOR_APPWORKSPACE + 1));
        wc.lpszClassName = c.name;
        if (plat::RegisterClass(&wc) == 0)
            return 0;
    }
    // Without the embedding services the program runs on; it cannot be embedded then.
    gOleAvailable = gOleFailureForTests != 3 && plat::SUCCEEDED(plat::OleInitialize(nullptr)) ? 1 : 0;
    if (gOleFailureForTests == 3)
        gOleFailureForTests = 0;
    RegisterOleClipboardFormats();
    return 1;
}

StartupResult InitApplication(plat::HINSTANCE instance, plat::HINSTANCE previous, std::string_view commandTail,
                              int32_t showCommand)
{
    (void)showCommand;
    ConnectFramework();
    Step("classes");
    if (previous == nullptr && RegisterWindowClasses(instance) == 0) {
        StartupAlert(kClassesFailedMessage);
        return StartupResult::Ended;
    }
    Step("embedding");
    if (commandTail.find("-Embedding") != std::string_view::npos ||
        commandTail.find("/Embedding") != std::string_view::npos) {
        SetShowCommand(0);
        gEmbedded = 1;
        gHideProgress = 1;
    }
    Step("graphics");
    InitGraphics(instance);
    g_graphicsStarted = true;
    Step("colours");
    LoadSystemColors();
    Step("memory");
    gTotalMemory = GetTotalMemory();
    Step("offscreens");
    if (!MakeStartupOffscreen(gPortOffscreen) || !MakeStartupOffscreen(gPaneOffscreen)) {
        ReleaseEndedStartup();
        return StartupResult::Ended;
    }
    Step("screens");
    BuildScreenList();
    Step("probe");
    ProbeFileSystem();
    Step("document list");
    gDocumentList = NewObject<V_TypedArray<V_DocFrame*>>();
    if (gDocumentList == nullptr || gDocumentList->InitItems(0, 4) != 0) {
        StartupAlert(kNoMemoryMessage);
        ReleaseEndedStartup();
        return StartupResult::Ended;
    }
    Step("menu table");
    MakeMenuTable();
    Step("application");
    (void)MarkStartPhase(StartPhase::Subsystems);
    InstallCatalogueHooks();
    OpenTitleScreen();
    InitAppSubsystems();
    // The garden design and its file commands take the documents' places.
    InstallDesignDocumentHooks();
    InstallEditPartMakers();
    InstallFeatureOutlines();
    InstallDocumentCommands();
    TimeTransfers();
    InstallOleObjects();
    InstallPreferencesDialog();
    InstallPropertiesDialog();
    InstallSidePanel();
    (void)CheckFrameworkHooks(ReportMissingHook);
    (void)CheckRasterRoutines(ReportMissingHook);
    (void)CheckSceneHooks(ReportMissingHook);
    (void)CheckViewsHooks(ReportMissingHook);
    (void)CheckDocumentHooks(ReportMissingHook);
    (void)CheckEditorsHooks(ReportMissingHook);
    PrintMissingHooks();
    Step("font check");
    if (!IsAppFontLoaded()) {
        char text[256];
        std::snprintf(text, sizeof text, kFontMissingFormat, kAppFontFile);
        StartupAlert(text);
        ReleaseEndedStartup();
        return StartupResult::Ended;
    }
    Step("first document");
    (void)MarkStartPhase(StartPhase::Windows);
    bool opened = false;
    if (g_commandWordsGiven) {
        // The program's own arguments, as the system handed them over: every name a file
        // can have, blanks and double quotes included, arrives whole.
        const std::vector<std::string> words = std::exchange(g_commandWords, {});
        g_commandWordsGiven = false;
        // A name with blanks typed without quotes comes as several words; together they
        // name one file when such a file opens.
        std::string joined;
        for (const std::string& w : words)
            joined += (joined.empty() ? "" : " ") + w;
        if (words.size() > 1 && CanOpenForReading(joined)) {
            opened = OpenNamedDocument(ResolveLongFileName(joined));
        } else if (OpenCommandLineFiles(words, opened) == StartupResult::ShutDown) {
            return StartupResult::ShutDown;
        }
    } else if (!IsBlank(commandTail)) {
        const std::string tail(commandTail);
        if (CanOpenForReading(tail)) {
            opened = OpenNamedDocument(ResolveLongFileName(tail));
        } else {
            std::vector<std::string> words;
            SplitCommandLine(commandTail, words);
            if (OpenCommandLineFiles(words, opened) == StartupResult::ShutDown)
                return StartupResult::ShutDown;
        }
    }
    // Whatever the command line held, the program never runs without a document: a file
    // that opened nothing (a library outside the galleries) leaves none.
    if (V_DocFrame* main = GetMainDocFrame(); !opened || main == nullptr || main == gApplicationFrame)
        (void)OpenDocumentFile(nullptr, kStartUntitled);
    // The garden is read: the title screen waits out its time (the garden draws under it)
    // and goes.
    CloseTitleScreen(true);
    // Without a configuration folder the settings live in memory: the user hears so once.
    if (const std::string why = plat::SettingsNotKeptReason(); !why.empty() && !gEmbedded) {
        const std::string text = std::string(kSettingsNotKeptMessage) + "\n" + why + ".";
        DocumentAlert(text.c_str());
    }
    // What an earlier session ended by a signal kept is offered once the title has gone.
    if (!gEmbedded && g_startReport == nullptr)
        OfferRecoveryCopies();
    Step("side panel");
    if (V_DocFrame* main = GetMainDocFrame(); main != nullptr && main->SidePanelWindow() != nullptr && !gEmbedded)
        main->LayoutSidePanel(-1);
    gHideProgress = 0;
    return StartupResult::Ready;
}

// ---- Shut-down ------------------------------------------------------------------------------

void ShutdownFramework()
{
    if (gPaneOffscreen != nullptr)
        gPaneOffscreen->Dispose();
    gPaneOffscreen = nullptr;
    if (gPortOffscreen != nullptr)
        gPortOffscreen->Dispose();
    gPortOffscreen = nullptr;
    DisposeScreenList();
    ReleasePrintRecord();  // the printer choice of every document, kept until now
    DestroyMenuTable();
    if (gDocumentList != nullptr) {
        gDocumentList->Destroy();
        gDocumentList = nullptr;
    }
    if (g_graphicsStarted) {
        ShutdownGraphics();
        g_graphicsStarted = false;
    }
    plat::PostQuitMessage(18);
}

// ---- The entry --------------------------------------------------------------------------------

int WinMain(plat::HINSTANCE instance, plat::HINSTANCE previous, std::string_view commandTail, int32_t showCommand)
{
    gAppRunning = 1;
    gMailAvailable = plat::GetProfileInt("Mail", "MAPI", 0) != 0 ? 1 : 0;
    // The copies an earlier run handed to the mail program; a day is time enough to send.
    plat::ClearOldMailCopies();
    // How to Use Help opens the page on using the help that ships inside the manual.
    plat::SetHelpOnHelpFile(HelpFilePath());
    SetAppInstance(instance);
    SetShowCommand(showCommand);
    const StartupResult started = InitApplication(instance, previous, commandTail, GetShowCommand());
    if (started != StartupResult::Ready) {
        StopStartTimes();
        return kStartupFailedStatus;  // reported, and released once
    }
    g_startDone = true;
    SetShowCommand(5);
    if (V_DocFrame* main = GetMainDocFrame(); main != nullptr && main->FrameWindow() != nullptr) {
        plat::Rect r{};
        main->GetClientScreenRect(r);
        plat::SendMessage(main->FrameWindow(), plat::WM_MOVE, 0, plat::MAKELPARAM(r.left, r.top));
    }
    if (gFrontFrameWindow != nullptr)
        plat::SetFocus(gFrontFrameWindow);
    SetCursorKind(kCursorArrow);

    RunMessageLoop(0);
    StopStartTimes();
    // A session ended by a signal leaves its frames to be closed here, without questions.
    CloseFramesAfterSessionEnd();

    ShutdownAppSubsystems();
    FreeFeatureScratch();
    ShutdownFramework();
    // The quit code 18 that ShutdownFramework posts has no loop left to end.
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    if (gOleRegistration != 0)
        RevokeClassObject(gOleRegistration);
    gOleRegistration = 0;
    if (gOleClassFactory != nullptr)
        gOleClassFactory->Release();
    gOleClassFactory = nullptr;
    if (gOleAvailable != 0) {
        (void)plat::OleFlushClipboard();
        plat::OleUninitialize();
    }
    gOleAvailable = 0;
    return 0;
}
