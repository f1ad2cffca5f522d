// Instance start-up and shut-down through WinMain on the headless backend: the order of
// the steps, what the command line opens, embedding, and the failures that end start-up.
#include "app/app_main.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/start_times.h"
#include "catalogue/gallery_catalogue.h"
#include "catalogue/icon_strip.h"
#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "document/doc_window.h"
#include "document/layers.h"
#include "document/scene_document.h"
#include "document/app_documents.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "editors/editors_hooks.h"
#include "files/ole_services.h"
#include "plat/ole.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/framework_hooks.h"
#include "framework/offscreen.h"
#include "framework/progress.h"
#include "framework/raster_hooks.h"
#include "framework/screens.h"
#include "framework/splash.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/codepage.h"
#include "plat/file_dialog.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/msgbox.h"
#include "tests/scoped_env.h"
#include "plat/window.h"
#include "plat/config.h"
#include "raster/clip_region.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/catalogue/catalogue_test_support.h"
#include "tests/catalogue/texture_library_writer.h"
#include "tests/framework/offscreen_test_support.h"
#include "views/views_hooks.h"
#include "views/walk_pane.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_steps;
std::vector<std::string> g_boxes;
std::vector<std::string> g_alerts;
std::function<void(const std::string&)> g_onStep;

int32_t RecordBox(const char* text, const char*, uint32_t)
{
    g_boxes.emplace_back(text);
    return plat::IDOK;
}

void RecordAlert(const char* text) { g_alerts.emplace_back(text); }

// The title screen start-up shows: counted, and ended at once by a key.
int32_t g_splashes = 0;
void EndSplash(plat::HWND)
{
    ++g_splashes;
    plat::test::KeyDown(plat::VK_ESCAPE);
    plat::test::KeyUp(plat::VK_ESCAPE);
}

// Clicks the progress window's Cancel button, as the user does.
void ClickCancel(V_ProgressPane* pane)
{
    plat::HWND cancel = plat::GetDlgItem(pane->GetHwnd(), kControlIdCancel);
    plat::Rect r{};
    plat::GetWindowRect(cancel, &r);
    const plat::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::test::MouseMoveTo(p);
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
}

// The objects of the front document's world, -1 when there is none.
int32_t ObjectsOfFront()
{
    auto* frame = gDocumentList != nullptr && gDocumentList->Count() > 0
                      ? dynamic_cast<V_DocWindow*>(gDocumentList->Item(0))
                      : nullptr;
    return frame != nullptr && frame->Model() != nullptr ? frame->Model()->CountObjects(1) : -1;
}

// Runs once the subsystems installed their hooks (at the font check): where a test puts
// its stand-ins in place of theirs.
std::function<void()> g_afterInstall;
// Runs as the application step starts, before the subsystems' hooks are checked.
std::function<void()> g_beforeCheck;

void OnStep(const char* step)
{
    g_steps.emplace_back(step);
    if (g_beforeCheck && std::string(step) == "application")
        g_beforeCheck();
    if (g_afterInstall && std::string(step) == "font check")
        g_afterInstall();
    if (g_onStep)
        g_onStep(step);
}

char g_instance;

// What the program showed once start-up was done.
struct Ready {
    bool reached = false;
    int32_t documents = -1;
    std::string title;
    std::string caption;
    bool frameVisible = false;
    int32_t embedded = 0;
    bool factoryRegistered = false;
};

class AppStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = fs::temp_directory_path() / ("yd_app_test_" + std::to_string(::getpid()));
        fs::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ASSERT_TRUE(StartWindowSystem());
        g_steps.clear();
        g_boxes.clear();
        g_alerts.clear();
        g_onStep = nullptr;
        gStartupObserver = OnStep;
        gDocumentAlertHook = RecordAlert;
        g_splashes = 0;
        gSplashShownHook = EndSplash;
        plat::test::SetMessageBoxObserver(RecordBox);
    }

    void TearDown() override
    {
        screenSize = plat::Size{1024, 768};
        showCommand = plat::SW_SHOWNORMAL;
        gStartupObserver = nullptr;
        gDocumentAlertHook = nullptr;
        gSplashShownHook = nullptr;
        plat::test::SetMessageBoxObserver(nullptr);
        g_onStep = nullptr;
        gEmbedded = 0;
        gHideProgress = 0;
        gOleFailureForTests = 0;
        plat::Shutdown();
        std::error_code ec;
        fs::remove_all(config, ec);
    }

    static bool StartWindowSystem()
    {
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        o.screenSize = screenSize;
        return plat::Startup(o);
    }
    // The display of the next start of the window system (a test that changes it sets
    // `ran` so that Run starts the system again on it), and how Run shows the frame.
    static inline plat::Size screenSize{1024, 768};
    static inline int32_t showCommand = plat::SW_SHOWNORMAL;

    // Runs the program with the tail; when start-up is done, notes what it shows and
    // then asks the front frame to close (or runs `finish` instead). Each run has a
    // window system of its own, as each start of the program has.
    int Run(const std::string& tail, Ready& ready, std::function<void()> finish = nullptr)
    {
        if (ran) {
            plat::Shutdown();
            if (!StartWindowSystem())
                return -1;
        }
        ran = true;
        g_onStep = [&](const std::string& step) {
            if (step != "side panel")
                return;
            ready.reached = true;
            ready.documents = gDocumentList != nullptr ? gDocumentList->Count() : -1;
            if (ready.documents > 0) {
                V_DocFrame* f = gDocumentList->Item(0);
                ready.title = f->Title();
                char text[300] = {};
                if (f->FrameWindow() != nullptr)
                    plat::GetWindowText(f->FrameWindow(), text, sizeof text);
                ready.caption = text;
                ready.frameVisible = f->FrameWindow() != nullptr && plat::IsWindowVisible(f->FrameWindow());
            }
            ready.embedded = gEmbedded;
            ready.factoryRegistered = FindClassObject(kDocumentClassId) != nullptr;
            if (finish)
                finish();
            else if (gFrontFrameWindow != nullptr)
                plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        };
        return WinMain(&g_instance, nullptr, tail, showCommand);
    }

    // Runs the program with the tail as Run does and answers the objects of the front
    // document's world once start-up is done (-1: none).
    int32_t RunCountingObjects(const std::string& tail, Ready& ready)
    {
        int32_t objects = -1;
        EXPECT_EQ(Run(tail, ready, [&objects] {
                      objects = ObjectsOfFront();
                      if (gFrontFrameWindow != nullptr)
                          plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
                  }),
                  0);
        return objects;
    }

    // Everything start-up made is gone again.
    static void ExpectShutDown()
    {
        EXPECT_EQ(gDocumentList, nullptr);
        EXPECT_EQ(gApplicationFrame, nullptr);
        EXPECT_EQ(gPaneOffscreen, nullptr);
        EXPECT_EQ(gPortOffscreen, nullptr);
        EXPECT_EQ(gScreenList, nullptr);
        EXPECT_FALSE(IsAppFontLoaded());
        EXPECT_EQ(FindClassObject(kDocumentClassId), nullptr);
        EXPECT_EQ(gOleClassFactory, nullptr);
        EXPECT_EQ(gDefaultClipRegion, nullptr);
        EXPECT_EQ(gPipelinePoints, nullptr);
        EXPECT_EQ(gOutlinePoints, nullptr);
        EXPECT_EQ(gClipVertsA, nullptr);
        EXPECT_EQ(gRasterScratchPoints, nullptr);
        EXPECT_EQ(gScratchOffscreen, nullptr);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const fs::path p = config / name;
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p.string();
    }

    static std::string DesignFile() { return std::string("FORM\0\0\0\x04VMDL", 12); }

    fs::path config;
    bool ran = false;
};

TEST_F(AppStartup, StepsRunInOrderAndEachFindsWhatTheOnesBeforeMade)
{
    std::vector<std::string> problems;
    g_onStep = [&](const std::string& step) {
        auto need = [&](bool ok, const char* what) {
            if (!ok) problems.push_back(step + ": " + what);
        };
        plat::WNDCLASS wc;
        if (step == "embedding") {
            for (const char* name : {kDocFrameClassName, kWindowClassName, kWindoidClassName, kPaneClassName})
                need(plat::GetClassInfo(nullptr, name, &wc), name);
        }
        if (step == "colours") need(IsAppFontLoaded(), "font file added by graphics");
        // Graphics start-up started the polygon pipeline: its default region (made
        // before any pane offscreen, so a GDI-mode one) and its scratch lists.
        if (step == "colours") {
            need(gDefaultClipRegion != nullptr && gDefaultClipRegion->rasterMode == kRasterModeGdi,
                 "default clip region");
            need(gPipelinePoints != nullptr && gOutlinePoints != nullptr && gClipVertsA != nullptr,
                 "pipeline lists");
        }
        if (step == "application") need(gRasterScratchPoints == nullptr, "no raster scratch yet");
        if (step == "first document") {
            need(gRasterScratchPoints != nullptr, "raster scratch points");
            need(gScratchOffscreen != nullptr, "scratch offscreen");
        }
        if (step == "screens") need(gPortOffscreen != nullptr && gPaneOffscreen != nullptr, "offscreens");
        if (step == "document list") need(gScreenList != nullptr && gScreenList->Count() == 1, "screen list");
        if (step == "application") need(gDocumentList != nullptr && gDocumentList->Count() == 0, "document list");
        if (step == "first document") need(gApplicationFrame != nullptr, "application frame");
        if (step == "side panel") {
            need(gDocumentList->Count() == 1, "one document");
            if (gFrontFrameWindow != nullptr)
                plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        }
    };
    gStartupObserver = OnStep;
    // Run sets its own step hook; this test drives WinMain directly.
    EXPECT_EQ(WinMain(&g_instance, nullptr, "", plat::SW_SHOWNORMAL), 0);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"classes", "embedding", "graphics", "colours", "memory",
                                                 "offscreens", "screens", "probe", "document list", "menu table",
                                                 "application", "font check", "first document", "side panel"}));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    EXPECT_TRUE(g_boxes.empty());
    ExpectShutDown();
}

// Start-up names the framework hooks nobody installed once the subsystems have started:
// never those the program's own start-up and the documents install, and one removed
// before that point is named (and put back, so shut-down still finds it).
TEST_F(AppStartup, HooksLeftUninstalledAreReportedOnceTheSubsystemsStarted)
{
    static std::vector<std::string> reported;
    static void (*removed)() = nullptr;
    reported.clear();
    gMissingHookObserver = [](const char* name, const char*) {
        reported.emplace_back(name);
        if (std::string(name) == "gExitPolygonPipelineHook")
            gExitPolygonPipelineHook = removed;
    };
    g_onStep = [](const std::string& step) {
        if (step == "application") {
            removed = gExitPolygonPipelineHook;
            gExitPolygonPipelineHook = nullptr;
        }
        if (step == "font check") {
            EXPECT_EQ(CheckFrameworkHooks(nullptr) + CheckRasterRoutines(nullptr) + CheckSceneHooks(nullptr) +
                          CheckViewsHooks(nullptr) + CheckDocumentHooks(nullptr) + CheckEditorsHooks(nullptr),
                      static_cast<int32_t>(reported.size()) - 1);
        }
        if (step == "side panel" && gFrontFrameWindow != nullptr)
            plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
    };
    gStartupObserver = OnStep;
    EXPECT_EQ(WinMain(&g_instance, nullptr, "", plat::SW_SHOWNORMAL), 0);
    gMissingHookObserver = nullptr;
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "gExitPolygonPipelineHook"), 1);
    // Every folder is built and installs its hooks: the one removed above is the only one
    // reported.
    EXPECT_EQ(reported, std::vector<std::string>{"gExitPolygonPipelineHook"});
    // The other folders' checks run there too: the rasteriser's table is full and the
    // pipeline's and documents' services to the scene and the views, and the frame menus
    // to the design document, are in place.
    for (const char* installed : {"gInitPolygonPipelineHook", "gOpenDocumentFileHook", "RasterRoutines(Bits8)",
                                  "V_PolygonPipelineServices", "V_DocumentServices", "gTextureAddedHook",
                                  "gGetHomePositionHook", "gDocumentAlertHook", "gActiveViewKindHook",
                                  "gMakeWalkMenuHook", "gEditPartMakers.infoBar", "gEditPartMakers.toolPaletteHost",
                                  "gEditPartMakers.hideToolsHost", "gEditPartMakers.framePane", "V_FeatureOutlineServices",
                                  "gMakeColorPaletteHook", "gMakeColorBarButtonHook", "gAttachColorBarButtonHook",
                                  "gColorBarButtonColorHook", "gEditPartMakers.colorBar",
                                  "gEditPartMakers.setButtonColour", "gOpenObjectPropertiesHook",
                                  "gSurfaceEditScaleHook", "gFirstShiftedWindowHook", "gSecondShiftedWindowHook",
                                  "gSecondLibraryShownHook", "gShowLibraryPaneHook", "gToggleGalleryHook",
                                  "gDocumentFrameHooks.openLibraries", "gDocumentFrameHooks.openLibrary",
                                  "gDocumentFrameHooks.swapLibraryPanes", "gDocumentFrameHooks.layoutSidePanel",
                                  "gDocumentFrameHooks.libraryNotify", "gDocumentFrameHooks.attachLibrary",
                                  "gEditPartMakers.textureBar", "gEditPartMakers.textureGalleryBar",
                                  "gEditPartMakers.captionPane", "gEditPartMakers.texturePopup",
                                  "gStartDragDropHook", "gDocumentFrameHooks.makeOleObject",
                                  "gDocumentFrameHooks.releaseOleObject"})
        EXPECT_EQ(std::count(reported.begin(), reported.end(), installed), 0) << installed;
    ExpectShutDown();
}

// The hooks left uninstalled are the program's business, not its user's: a start prints
// nothing about them unless YD_VERBOSE asks for the list.
TEST_F(AppStartup, UninstalledHooksAreListedOnlyWhenAskedFor)
{
    // Every hook is installed in this build: one is taken away for the check to find, and
    // put back before shut-down needs it.
    static void (*removed)() = nullptr;
    g_beforeCheck = [] {
        removed = gExitPolygonPipelineHook;
        gExitPolygonPipelineHook = nullptr;
    };
    g_afterInstall = [] { gExitPolygonPipelineHook = removed; };
    for (const char* verbose : {static_cast<const char*>(nullptr), "", "1"}) {
        SCOPED_TRACE(verbose == nullptr ? "unset" : verbose);
        if (verbose == nullptr)
            ::unsetenv("YD_VERBOSE");
        else
            ::setenv("YD_VERBOSE", verbose, 1);
        const fs::path captured = config / "stderr.txt";
        std::fflush(stderr);
        const int saved = ::dup(2);
        FILE* to = std::fopen(captured.c_str(), "w");
        ASSERT_NE(to, nullptr);
        ::dup2(::fileno(to), 2);
        Ready ready;
        const int code = Run("", ready);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::fclose(to);
        EXPECT_EQ(code, 0);
        std::ifstream in(captured);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool listed = text.find("not installed:") != std::string::npos;
        EXPECT_EQ(listed, verbose != nullptr && verbose[0] != '\0') << text;
    }
    ::unsetenv("YD_VERBOSE");
    g_beforeCheck = nullptr;
    g_afterInstall = nullptr;
}

TEST_F(AppStartup, TheFirstFrameIsAnUntitledDocumentShownInPlace)
{
    Ready ready;
    EXPECT_EQ(Run("", ready), 0);
    ASSERT_TRUE(ready.reached);
    EXPECT_EQ(ready.documents, 1);
    EXPECT_EQ(ready.title, "Untitled");
    EXPECT_EQ(ready.caption, "Yardora Plantwright - Untitled");
    EXPECT_TRUE(ready.frameVisible);
    EXPECT_EQ(g_splashes, 1) << "no title screen before the frame";
    ExpectShutDown();
}

TEST_F(AppStartup, FramePlacementOnA1024PixelScreen)
{
    plat::Rect frame{};
    Ready ready;
    EXPECT_EQ(Run("", ready, [&] {
                  plat::GetWindowRect(gFrontFrameWindow, &frame);
                  plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
              }),
              0);
    EXPECT_EQ(frame.left, 112);
    EXPECT_EQ(frame.top, 20);
    EXPECT_EQ(frame.right - frame.left, 800);
    EXPECT_EQ(frame.bottom - frame.top, 600);
}

// Without a configuration folder the program starts as usual and says once, with the
// reason, that the settings will not be kept; with one it says nothing.
TEST_F(AppStartup, WithoutAConfigurationFolderOneMessageSaysTheSettingsAreNotKept)
{
    const std::string file = WriteFile("a-file", "x");
    struct Case {
        const char* what;
        const char* xdg;
        const char* home;
        const char* because;
    } cases[] = {
        {"no HOME", nullptr, "", "HOME"},
        {"XDG_CONFIG_HOME names a file", file.c_str(), nullptr, "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home;
        if (c.home != nullptr)
            home.Set("HOME", c.home);
        g_alerts.clear();
        Ready ready;
        EXPECT_EQ(Run("", ready), 0);
        EXPECT_EQ(ready.documents, 1);
        ASSERT_EQ(g_alerts.size(), 1u);
        EXPECT_EQ(g_alerts[0].rfind(kSettingsNotKeptMessage, 0), 0u) << g_alerts[0];
        EXPECT_NE(g_alerts[0].find(c.because), std::string::npos) << g_alerts[0];
    }
    g_alerts.clear();
    Ready ready;
    EXPECT_EQ(Run("", ready), 0);
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(AppStartup, CommandLinesThatOpenNothingStillMakeOneUntitledDocument)
{
    for (const char* tail : {"", "   ", "setup.exe", "A.EXE   b.eXe"}) {
        SCOPED_TRACE(tail);
        g_alerts.clear();
        Ready ready;
        EXPECT_EQ(Run(tail, ready), 0);
        EXPECT_EQ(ready.documents, 1);
        EXPECT_EQ(ready.title, "Untitled");
        EXPECT_TRUE(g_alerts.empty());
    }
}

TEST_F(AppStartup, TheFirstDocumentNamedIsOpened)
{
    const std::string withBlanks = WriteFile("my plan.rur", DesignFile());
    const std::string plain = WriteFile("garden.rur", DesignFile());
    const std::string other = WriteFile("notes.txt", "some text");
    struct Case {
        std::string tail;
        std::string title;
        std::string alert;
    } cases[] = {
        {withBlanks, "my plan.rur", ""},                        // unquoted, blanks, whole tail a file
        {"\"" + withBlanks + "\" " + plain, "my plan.rur", ""}, // quoted first, second ignored
        {"tool.exe " + plain, "garden.rur", ""},                // programs are skipped
        {plain + " " + withBlanks, "garden.rur", ""},
        // Not a document: its whole path, and why.
        {other, "Untitled", "Cannot load \"" + other + ".\"\nNot a garden file."},
        // Three letters: not tested for exe.
        {"exe", "Untitled", "Cannot load \"exe.\"\nNo such file or directory."},
        {"-embedding", "Untitled", "Cannot load \"-embedding.\"\nNo such file or directory."},  // case matters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        g_alerts.clear();
        Ready ready;
        EXPECT_EQ(Run(c.tail, ready), 0);
        EXPECT_EQ(ready.documents, 1);
        EXPECT_EQ(ready.title, c.title);
        EXPECT_EQ(ready.embedded, 0);
        EXPECT_FALSE(ready.factoryRegistered);
        if (c.alert.empty())
            EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
        else
            EXPECT_EQ(g_alerts, std::vector<std::string>{c.alert});
    }
}

// The program's arguments as the system hands them to it: every name a file can have opens,
// blanks and double quotes wherever they stand included.
TEST_F(AppStartup, EveryNameAFileCanHaveOpensFromTheArguments)
{
    const std::string names[] = {
        "my \"best\" plan.rur", "\"quoted\".rur", "\"lead and blank.rur", "tail quote\"", "a\"b c\"d.rur",
        "  two leading blanks.rur", "plain.rur", "-dash.rur",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = WriteFile(name, DesignFile());
        std::vector<std::string> args = {"yardowri", "--", path};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        g_alerts.clear();
        SetCommandWords(CommandWordsFromArguments(static_cast<int>(argv.size()), argv.data()));
        Ready ready;
        EXPECT_EQ(Run(CommandTailFromArguments(static_cast<int>(argv.size()), argv.data()), ready), 0);
        EXPECT_EQ(ready.documents, 1);
        EXPECT_EQ(ready.title, name);
        EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
    }
    // A name with blanks typed without quotes comes as several words and still opens.
    const std::string spaced = WriteFile("my plan.rur", DesignFile());
    std::vector<std::string> args = {"yardowri", spaced.substr(0, spaced.find(' ')), spaced.substr(spaced.find(' ') + 1)};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    SetCommandWords(CommandWordsFromArguments(static_cast<int>(argv.size()), argv.data()));
    Ready ready;
    EXPECT_EQ(Run(CommandTailFromArguments(static_cast<int>(argv.size()), argv.data()), ready), 0);
    EXPECT_EQ(ready.title, "my plan.rur");
}

TEST_F(AppStartup, Utf8NamesOpenAndShowInTheCodePage)
{
    // File names on disk and on the command line are UTF-8; the title and the alert show
    // them in the program's code page: letters it has as themselves, others as '?'. The
    // file still opens by its true name.
    const std::string accented = WriteFile("jard\xC3\xADn.rur", DesignFile());          // jardín
    const std::string beyond = WriteFile("\xE2\x9C\x93 \xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD.rur", DesignFile());  // ✓ план
    const std::string notes = WriteFile("caf\xC3\xA9 \xE2\x82\xAC.txt", "some text");  // café €
    struct Case {
        std::string tail;
        std::string title;
        std::string alert;
    } cases[] = {
        {accented, "jard\xEDn.rur", ""},
        {"\"" + beyond + "\"", "? ????.rur", ""},
        {notes, "Untitled", "Cannot load \"" + plat::CodePageFromUtf8(notes) + ".\"\nNot a garden file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        g_alerts.clear();
        Ready ready;
        EXPECT_EQ(Run(c.tail, ready), 0);
        EXPECT_EQ(ready.documents, 1);
        EXPECT_EQ(ready.title, c.title);
        EXPECT_EQ(ready.caption, "Yardora Plantwright - " + c.title);
        if (c.alert.empty())
            EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
        else
            EXPECT_EQ(g_alerts, std::vector<std::string>{c.alert});
    }
    // A name too long for a path is shown in the code page as well.
    const std::string tail = "\xC3\xB1" + std::string(3000, 'n');
    Ready ready;
    EXPECT_EQ(Run(tail, ready), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("\xF1nnn"), std::string::npos) << g_boxes[0];
}

// A path as long as the system takes opens, however deep its folders nest; only one the
// system itself would refuse is too long.
TEST_F(AppStartup, PathsAsLongAsTheSystemTakesOpen)
{
    fs::path deep = config;
    while (deep.string().size() < 3000)
        deep /= std::string(120, 'd');
    fs::create_directories(deep);
    const fs::path file = deep / "garden.rur";
    ASSERT_GT(file.string().size(), 3000u);
    ASSERT_LT(file.string().size(), static_cast<size_t>(PATH_MAX));
    {
        std::ofstream out(file, std::ios::binary);
        const std::string bytes = DesignFile();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (const std::string& tail : {file.string(), "\"" + file.string() + "\" other.rur"}) {
        g_boxes.clear();
        g_alerts.clear();
        Ready ready;
        EXPECT_EQ(Run(tail, ready), 0);
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
        EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
        EXPECT_EQ(ready.title, "garden.rur");
    }
}

TEST_F(AppStartup, ANameTooLongForAPathIsRefusedWithAMessage)
{
    const std::string tail(5000, 'n');
    Ready ready;
    EXPECT_EQ(Run(tail, ready), 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("is too long for a file name"), std::string::npos);
    EXPECT_LT(g_boxes[0].size(), 200u);
    EXPECT_EQ(ready.documents, 1);
    EXPECT_EQ(ready.title, "Untitled");
}

TEST_F(AppStartup, EmbeddingRegistersTheFactoryAndHidesTheFrame)
{
    for (const char* tail : {"-Embedding", "/Embedding"}) {
        SCOPED_TRACE(tail);
        Ready ready;
        EXPECT_EQ(Run(tail, ready), 0);
        EXPECT_EQ(ready.embedded, 1);
        EXPECT_TRUE(ready.factoryRegistered);
        EXPECT_EQ(ready.documents, 1);
        EXPECT_FALSE(ready.frameVisible);
        EXPECT_EQ(g_splashes, 0) << "a title screen while embedded";
        ExpectShutDown();
        gEmbedded = 0;
    }
}

TEST_F(AppStartup, AContainerGetsTheUntitledDesignFromTheRegisteredFactory)
{
    Ready ready;
    plat::HRESULT created = plat::E_FAIL, again = plat::S_OK;
    std::string title;
    bool shown = false;
    EXPECT_EQ(Run("-Embedding", ready,
                  [&] {
                      plat::CLSID clsid{};
                      ASSERT_TRUE(ClassIdFromText(kDocumentClassId, &clsid));
                      plat::IOleObject* object = nullptr;
                      created = plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_LOCAL_SERVER, plat::IID_IOleObject,
                                                       reinterpret_cast<void**>(&object));
                      void* second = nullptr;
                      again = plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_LOCAL_SERVER, plat::IID_IOleObject,
                                                     &second);
                      if (object == nullptr)
                          return;
                      EXPECT_EQ(object->SetHostNames(u"Writer", u"Report"), plat::S_OK);
                      EXPECT_EQ(object->DoVerb(plat::OLEIVERB_SHOW, nullptr, nullptr, 0, nullptr, nullptr), plat::S_OK);
                      title = gDocumentList->Item(0)->Title();
                      shown = plat::IsWindowVisible(gDocumentList->Item(0)->FrameWindow());
                      // The container is done: the window closes and with it the program.
                      EXPECT_EQ(object->Close(plat::OLECLOSE_NOSAVE), plat::S_OK);
                      object->Release();
                  }),
              0);
    EXPECT_EQ(created, plat::S_OK);
    EXPECT_EQ(again, plat::E_UNEXPECTED) << "one object per start";
    EXPECT_EQ(title, "VMDL in Report");
    EXPECT_TRUE(shown);
    ExpectShutDown();
    gEmbedded = 0;
}

TEST_F(AppStartup, WithoutTheEmbeddingServicesTheProgramRunsButCannotBeEmbedded)
{
    Ready ready;
    gOleFailureForTests = 3;
    int32_t available = -1;
    EXPECT_EQ(Run("", ready, [&] {
                  available = gOleAvailable;
                  plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
              }),
              0);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(ready.documents, 1);
    EXPECT_TRUE(g_boxes.empty());
    ExpectShutDown();
}

TEST_F(AppStartup, AFailedEmbeddingFactoryShutsDownOnceWithoutTheLoop)
{
    // 1 and 2: the factory cannot be made or registered; 3: the services did not start.
    for (int32_t failure : {1, 2, 3}) {
        SCOPED_TRACE(failure);
        g_steps.clear();
        g_boxes.clear();
        gOleFailureForTests = failure;
        Ready ready;
        EXPECT_EQ(Run("-Embedding", ready), kStartupFailedStatus);
        EXPECT_FALSE(ready.reached);
        EXPECT_EQ(g_boxes, std::vector<std::string>{kEmbeddingFailedMessage});
        ExpectShutDown();
        gEmbedded = 0;
    }
}

TEST_F(AppStartup, AWindowClassThatCannotBeRegisteredEndsStartUp)
{
    plat::WNDCLASS taken;
    taken.lpfnWndProc = plat::DefWindowProc;
    taken.lpszClassName = kWindoidClassName;
    ASSERT_NE(plat::RegisterClass(&taken), 0);
    Ready ready;
    EXPECT_EQ(Run("", ready), kStartupFailedStatus);
    EXPECT_EQ(g_steps, std::vector<std::string>{"classes"});
    EXPECT_EQ(g_boxes, std::vector<std::string>{kClassesFailedMessage});
}

TEST_F(AppStartup, TheSystemsCloseRequestEndsTheProgramThroughTheFrame)
{
    Ready ready;
    EXPECT_EQ(Run("", ready,
                  [] {
                      plat::InputEvent quit;
                      quit.kind = plat::InputKind::Quit;
                      plat::test::PostInput(quit);
                  }),
              0);
    EXPECT_EQ(ready.documents, 1);
    ExpectShutDown();
}

TEST_F(AppStartup, AltF4ClosesTheFrameAndEndsTheProgram)
{
    Ready ready;
    EXPECT_EQ(Run("", ready,
                  [] {
                      plat::SetActiveWindow(gFrontFrameWindow);
                      plat::test::KeyDown(plat::VK_MENU);
                      plat::test::KeyDown(plat::VK_F4);
                  }),
              0);
    ExpectShutDown();
}

TEST(CommandLine, SplitsAtBlanksAndQuotes)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"    ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"  lead trail  ", {"lead", "trail"}},
        {"\"two words\" next", {"two words", "next"}},
        {"\"unterminated rest", {"unterminated rest"}},
        {"in\"side\" x", {"in\"side\"", "x"}},
        {"tab\tkept", {"tab\tkept"}},
        {"\"\" x", {"\" x"}},  // the first character is taken even when it is the delimiter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> words;
        SplitCommandLine(c.text, words);
        EXPECT_EQ(words, c.words);
    }
}

// Options are looked at before anything starts: --help and --version answer and end the
// program with 0, an unknown one is refused with 2; after "--" every word is a file name.
TEST(CommandLine, OptionsAnswerOrAreRefused)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // a part of what is printed on standard output
        std::string err;  // a part of what is printed on standard error
        std::string tail;
    } cases[] = {
        {{"--help"}, 0, "Usage: yardowri", "", ""},
        {{"garden.rur", "--help"}, 0, "--version", "", ""},
        {{"--version"}, 0, std::string("yardowri ") + kProgramVersion + "\n", "", ""},
        {{"--bogus"}, kUsageStatus, "", "unknown option '--bogus'", ""},
        {{"-x", "garden.rur"}, kUsageStatus, "", "unknown option '-x'", ""},
        {{"-embedding"}, kUsageStatus, "", "unknown option '-embedding'", ""},
        {{"-"}, kUsageStatus, "", "unknown option '-'", ""},
        {{"garden.rur"}, -1, "", "", "garden.rur"},
        {{"-Embedding"}, -1, "", "", "-Embedding"},
        {{"/Embedding", "a.rur"}, -1, "", "", "/Embedding a.rur"},
        {{"--", "--help"}, -1, "", "", "--help"},
        {{"--", "-x y.rur", "--"}, -1, "", "", "\"-x y.rur\" --"},
        // The timed start is an option of its own, never a file name; after "--" it is one.
        {{"--time-start", "garden.rur"}, -1, "", "", "garden.rur"},
        {{"garden.rur", "--time-start"}, -1, "", "", "garden.rur"},
        {{"--", "--time-start"}, -1, "", "", "--time-start"},
        {{"--time-starts"}, kUsageStatus, "", "unknown option '--time-starts'", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.args;
        words.insert(words.begin(), "yardowri");
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        SCOPED_TRACE(::testing::PrintToString(c.args));
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        ASSERT_TRUE(out != nullptr && err != nullptr);
        EXPECT_EQ(HandleProgramOptions(static_cast<int>(argv.size()), argv.data(), out, err), c.status);
        auto text = [](FILE* f) {
            std::string t(static_cast<size_t>(std::ftell(f)), '\0');
            std::rewind(f);
            t.resize(std::fread(t.data(), 1, t.size(), f));
            std::fclose(f);
            return t;
        };
        const std::string printed = text(out), complained = text(err);
        if (c.out.empty())
            EXPECT_EQ(printed, "");
        else
            EXPECT_NE(printed.find(c.out), std::string::npos) << printed;
        if (c.err.empty())
            EXPECT_EQ(complained, "");
        else
            EXPECT_NE(complained.find(c.err), std::string::npos) << complained;
        if (c.status == -1) {
            EXPECT_EQ(CommandTailFromArguments(static_cast<int>(argv.size()), argv.data()), c.tail);
            const bool timed = std::find(c.args.begin(), std::find(c.args.begin(), c.args.end(), "--"),
                                         "--time-start") != std::find(c.args.begin(), c.args.end(), "--");
            EXPECT_EQ(WantsStartTimes(static_cast<int>(argv.size()), argv.data()), timed);
        }
    }
}

// The plant catalogue lives from the application's start-up to its shut-down, whether its
// file is missing, there but never asked for, or open with textures built from it: shut-down
// frees all of it, after the texture library, without a leak.
enum class Catalogue { kMissing, kClosed, kOpen };

class CatalogueStartup : public AppStartup, public ::testing::WithParamInterface<Catalogue> {};

TEST_P(CatalogueStartup, TheCatalogueLivesFromStartUpToShutDown)
{
    using namespace catalogue_test;
    static Catalogue mode;
    static bool sawLibrary;
    static bool answered;
    mode = GetParam();
    sawLibrary = false;
    answered = false;
    const std::string path = (config / "plants.db").string();
    if (mode != Catalogue::kMissing)
        WriteCatalogue(path, GoodPlants());
    OdbClearRegistry();
    ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, path.c_str()));
    g_onStep = [](const std::string& step) {
        if (step != "side panel")
            return;
        sawLibrary = gPlantLibrary != nullptr;
        if (gPlantLibrary != nullptr && mode == Catalogue::kOpen) {
            double h = 0;
            double w = 0;
            V_Texture* texture = nullptr;
            V_Offscreen* icon = nullptr;
            answered = gPlantLibrary->GetSizeAndTexture(kWide, 5.0, 1, h, w, texture) && texture != nullptr &&
                       gPlantLibrary->GetThumbnail(kTall, icon) && icon != nullptr;
        }
        if (gFrontFrameWindow != nullptr)
            plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(WinMain(&g_instance, nullptr, "", plat::SW_SHOWNORMAL), 0);
    EXPECT_TRUE(sawLibrary);
    EXPECT_EQ(answered, mode == Catalogue::kOpen);
    EXPECT_EQ(gPlantLibrary, nullptr);
    EXPECT_EQ(gPlantTextureHolder, nullptr);
    EXPECT_EQ(gTextureListsByLibrary, nullptr);
    ExpectShutDown();
    OdbClearRegistry();
}

INSTANTIATE_TEST_SUITE_P(Modes, CatalogueStartup,
                         ::testing::Values(Catalogue::kMissing, Catalogue::kClosed, Catalogue::kOpen));

// A garden with ten plants grown a few years is put away whole at shut-down: the links go
// with their objects, the list forgets the sky and the ground, and nothing leaks. The new
// garden itself holds no plant until one is placed.
TEST_F(AppStartup, TenGrownPlantsGoWithTheirGardenAtShutDown)
{
    using namespace catalogue_test;
    const std::string path = (config / "plants.db").string();
    WriteCatalogue(path, GoodPlants());
    OdbClearRegistry();
    ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, path.c_str()));
    gPlantList.SetEnvironment(2, 3);  // what an earlier garden left
    struct Seen {
        int32_t linksAtStart = -1;
        int32_t season = -1;
        int32_t weather = -1;
        int32_t linked = 0;
        std::vector<double> ages;
    };
    static Seen seen;
    seen = Seen{};
    g_onStep = [](const std::string& step) {
        if (step != "side panel")
            return;
        seen.linksAtStart = gPlantList.Count();
        seen.season = gPlantList.Season();
        seen.weather = gPlantList.Weather();
        auto* frame = gDocumentList != nullptr && gDocumentList->Count() > 0
                          ? dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(0))
                          : nullptr;
        V_SceneDocument* model = frame != nullptr ? frame->Model() : nullptr;
        if (model != nullptr && model->GetRoot() != nullptr) {
            V_BoxRecord record{model->GetRoot(), nullptr, model->GetScene(), LayerAt(DocumentLayers(model), 0)};
            for (int32_t i = 0; i < 10; ++i) {
                V_GardenObject* box = NewGardenBox(record, 39, 39, 39, static_cast<int32_t>(i * 60), 0, 0,
                                                   0x20008000u, 0x2000, 0);
                V_GardenObject* plant = NewGardenObject();
                if (box == nullptr || plant == nullptr)
                    break;
                plant->Init(model->GetScene());
                plant->MakeGroup();
                box->parent->RemoveChild(box);
                plant->AddChild(box);
                model->GetRoot()->AddChild(plant);
                plant->SetLayer(record.layer, 1);
                if (CreatePlantLink(i % 2 == 0 ? "Tall Poplar" : "wide juniper", plant))
                    ++seen.linked;
            }
            // Four years on, in summer and sunny.
            PlantListApplyEnvironment(model->GetScene(), 3, 1, 4);
            for (int32_t i = 0; i < gPlantList.Count(); ++i)
                seen.ages.push_back(gPlantList.At(i)->Age());
        }
        if (gFrontFrameWindow != nullptr)
            plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(WinMain(&g_instance, nullptr, "", plat::SW_SHOWNORMAL), 0);
    EXPECT_EQ(seen.linksAtStart, 0);
    // The new garden: spring under a plain sky.
    EXPECT_EQ(seen.season, 0);
    EXPECT_EQ(seen.weather, 0);
    EXPECT_EQ(seen.linked, 10);
    std::vector<double> grown;
    for (int32_t i = 0; i < 10; ++i)
        grown.push_back(i % 2 == 0 ? 24.0 : 14.0);  // the catalogue's ages 20 and 10, plus 4
    EXPECT_EQ(seen.ages, grown);
    EXPECT_EQ(gPlantList.Count(), 0);
    EXPECT_EQ(gPlantList.GetSkyObject(), nullptr);
    EXPECT_EQ(gPlantList.GetGroundObject(), nullptr);
    EXPECT_EQ(gPlantLibrary, nullptr);
    ExpectShutDown();
    OdbClearRegistry();
    gPlantList.SetEnvironment(0, 3);
}

// The galleries and texture sets beside the program: loaded at each start, their pictures'
// thumbnails in the texture strip cut down to the cells they use, and all of it gone at each
// shut-down (twice in one process; ASan's leak check sees what stays behind).
class GalleryStartup : public AppStartup {
protected:
    void SetUp() override
    {
        AppStartup::SetUp();
        program = config / "program";
        fs::create_directories(program / "TEXTURES");
        fs::create_directories(program / "3GALLERY");
        SetGalleryProgramFolder(program.c_str());
        OdbClearRegistry();
        keptShowDelay = gProgressShowDelayMs;
    }
    void TearDown() override
    {
        gProgressShowDelayMs = keptShowDelay;
        SetGalleryProgramFolder(nullptr);
        OdbClearRegistry();
        AppStartup::TearDown();
    }
    // The weather library with four plain skies, written by the program's own writer.
    void WriteWeatherLibrary(const fs::path& path)
    {
        ASSERT_EQ(CreateTextureLibrary(), 0);
        using offscreen_test::Exact;
        EXPECT_EQ(texture_library_writer::WriteTextureLibrary(path.string(), {{"Overcast", Exact(150, 150, 150)},
                                                                              {"Partly cloudy", Exact(100, 150, 200)},
                                                                              {"Sunny", Exact(250, 200, 0)},
                                                                              {"Sunset", Exact(250, 100, 50)}}),
                  0);
        DestroyTextureLibrary();
    }
    // A copy of the sample garden whose 'ENVR' weather is `weather`.
    fs::path GardenWithWeather(int weather)
    {
        std::ifstream in(YD_SAMPLE_GARDEN, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string tag = "ENVR";
        auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
        EXPECT_NE(at, bytes.end());
        if (at == bytes.end() || bytes.end() - at < 12)
            return {};
        at[10] = 0;  // season word, then weather word, big-endian, after the chunk header
        at[11] = static_cast<char>(weather);
        const fs::path p = config / ("weather" + std::to_string(weather) + ".rur");
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // The objects of a plain start's untitled garden, which a cancelled read must leave.
    int32_t UntitledObjects()
    {
        Ready plain;
        return RunCountingObjects("", plain);
    }
    // A cancelled read at start-up: the untitled garden of a plain start (`untitledObjects`
    // objects), nothing of the file, no alert; then the program shuts down cleanly.
    static void ExpectTheUntitledGardenStayed(const Ready& ready, int32_t objects, int32_t untitledObjects)
    {
        EXPECT_EQ(ready.documents, 1);
        EXPECT_EQ(ready.title, "Untitled");
        EXPECT_EQ(objects, untitledObjects) << "a half-read garden stayed";
        EXPECT_TRUE(g_alerts.empty());
        ExpectShutDown();
        gPlantList.SetEnvironment(0, 0);
    }
    fs::path program;
    uint32_t keptShowDelay = 0;
};

TEST_F(GalleryStartup, EachStartLoadsTheGalleriesAndEachShutDownFreesThem)
{
    WriteWeatherLibrary(program / "TEXTURES" / "WEATHER.TLB");
    for (const char* name : {"moss.bmp", "gravel.bmp", "bark.dib"})
        catalogue_test::WriteFileBytes((program / "TEXTURES" / name).string(),
                                       catalogue_test::Bmp8(10, 8, static_cast<uint8_t>(name[0])));
    std::ofstream(program / "3GALLERY" / "PLANTS.AMB") << "x";
    struct Seen {
        int32_t libraries = -1;
        int32_t textures = -1;
        int32_t galleries = -1;
        int32_t cells = -1;
        int32_t capacity = -1;
    };
    static Seen seen;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        seen = Seen{};
        if (round > 0) {
            plat::Shutdown();
            ASSERT_TRUE(StartWindowSystem());
        }
        g_onStep = [](const std::string& step) {
            if (step != "side panel")
                return;
            seen.libraries = gTextureLibraries != nullptr ? gTextureLibraries->Count() : -1;
            seen.textures = gAllTextures != nullptr ? gAllTextures->Count() : -1;
            seen.galleries = gGallery3DLibraries != nullptr ? gGallery3DLibraries->Count() : -1;
            if (gTextureIconStrip != nullptr) {
                seen.cells = gTextureIconStrip->Count();
                seen.capacity = gTextureIconStrip->Capacity();
            }
            if (gFrontFrameWindow != nullptr)
                plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(WinMain(&g_instance, nullptr, "", plat::SW_SHOWNORMAL), 0);
        EXPECT_EQ(seen.libraries, 1);
        EXPECT_EQ(seen.textures, 7);
        EXPECT_EQ(seen.galleries, 1);
        EXPECT_GE(seen.cells, 3) << "each loose picture has its thumbnail there";
        EXPECT_EQ(seen.capacity, seen.cells);
        EXPECT_EQ(gTextureLibraries, nullptr);
        EXPECT_EQ(gGallery3DLibraries, nullptr);
        EXPECT_EQ(gAllTextures, nullptr);
        EXPECT_EQ(gLooseTextures, nullptr);
        EXPECT_EQ(gDocumentTextures, nullptr);
        EXPECT_EQ(gTextureListsByLibrary, nullptr);
        EXPECT_EQ(gTextureIconStrip, nullptr);
        ExpectShutDown();
    }
}

// A library file named on the command line opens as its gallery library when it is one of
// the 3-D gallery's, once; a library anywhere else opens nothing, and the program shows the
// untitled garden of a plain start rather than no window at all.
TEST_F(GalleryStartup, ALibraryOnTheCommandLineOpensOnlyFromTheGallery)
{
    const std::string library("FORM\0\0\0\x04VCLP", 12);
    for (const char* name : {"PLANTS.AMB", "hedges.amb", "trees.amb"})
        std::ofstream(program / "3GALLERY" / name, std::ios::binary) << library;
    std::ofstream(config / "trees.amb", std::ios::binary) << library;
    static std::vector<std::vector<int32_t>> opened;
    const struct {
        fs::path file;
        std::vector<std::vector<int32_t>> libraries;
        const char* title;
    } cases[] = {
        {program / "3GALLERY" / "trees.amb", {{2, 0}}, "Untitled"},
        {config / "trees.amb", {{0, 0}}, "Untitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        opened.clear();
        const auto installed = gDocumentFrameHooks.openLibraries;
        g_afterInstall = [] {
            gDocumentFrameHooks.openLibraries = [](V_DocWindow*, int32_t n3, int32_t n2) { opened.push_back({n3, n2}); };
        };
        Ready ready;
        EXPECT_EQ(Run(c.file.string(), ready), 0);
        EXPECT_EQ(opened, c.libraries);
        EXPECT_EQ(ready.documents, 1);
        EXPECT_EQ(ready.title, c.title);
        g_afterInstall = nullptr;
        gDocumentFrameHooks.openLibraries = installed;
        ExpectShutDown();
    }
}

// A garden opened from a file shows the sky of its stored weather from the weather library
// of the texture sets; weather 0, or a weather whose sky is not there, shows the plain sky.
TEST_F(GalleryStartup, AnOpenedGardenShowsTheSkyOfItsWeather)
{
    const struct {
        int weather;
        bool library;
        const char* sky;  // null: the plain sky
    } cases[] = {
        {3, true, "Sunny"},
        {4, true, "Sunset"},
        {0, true, nullptr},
        {3, false, nullptr},
    };
    struct Seen {
        int32_t applied = -1;
        std::string texture;
    };
    static Seen seen;
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.weather) + (c.library ? " with" : " without") + " the weather library");
        std::error_code ec;
        fs::remove(program / "TEXTURES" / "WEATHER.TLB", ec);
        if (c.library)
            WriteWeatherLibrary(program / "TEXTURES" / "WEATHER.TLB");
        const fs::path garden = GardenWithWeather(c.weather);
        ASSERT_FALSE(garden.empty());
        if (!first) {
            plat::Shutdown();
            ASSERT_TRUE(StartWindowSystem());
        }
        first = false;
        seen = Seen{};
        g_onStep = [](const std::string& step) {
            if (step != "side panel")
                return;
            seen.applied = PlantListSkyAppliedFlag();
            V_Object3D* sky = PlantListGetSkyObject();
            if (sky != nullptr && sky->billboardTexture != nullptr)
                seen.texture = sky->billboardTexture->name;
            if (gFrontFrameWindow != nullptr)
                plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(WinMain(&g_instance, nullptr, garden.string(), plat::SW_SHOWNORMAL), 0);
        EXPECT_EQ(seen.applied, c.sky != nullptr ? 1 : 0);
        EXPECT_EQ(seen.texture, c.sky != nullptr ? c.sky : "");
        ExpectShutDown();
    }
    gPlantList.SetEnvironment(0, 0);
}

// Whether a document named as the sample garden is open.
bool SampleIsOpen()
{
    for (int32_t i = 0; gDocumentList != nullptr && i < gDocumentList->Count(); ++i) {
        if (std::string(gDocumentList->Item(i)->Title()) == "garden.rur")
            return true;
    }
    return false;
}

// Opening a garden changes it many times (the stored sky, the libraries, the layout) and
// long reads show the progress window, whose every step drains the queue. The opened
// garden's Walk View is drawn once, when the opening is done; the progress window's own
// bar still shows during the long work. (The untitled garden it replaces paints what
// waits before the read, as what a closed box covered must not stay on the screen.)
TEST_F(GalleryStartup, AnOpenedGardenIsDrawnOnceWhenTheOpeningIsDone)
{
    struct Seen {
        int32_t frames = 0;
        int32_t framesDuringLoad = -1;
        int32_t framesWhenOpened = -1;
        bool barShown = false;
        bool visible = false;
    };
    static Seen seen;
    static void (*openLibraries)(V_DocWindow*, int32_t, int32_t);
    seen = Seen{};
    gWalkScreenFrameHook = [](V_WalkPane* pane, int32_t done) {
        if (done == 0 || !SampleIsOpen())
            return;
        if (++seen.frames == 1) {
            seen.visible = pane->window != nullptr && pane->window->IsVisible() != 0;
            if (gFrontFrameWindow != nullptr)
                plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        }
    };
    // A long read while the garden's windows are up: the libraries the frame opens last.
    g_afterInstall = [] {
        openLibraries = gDocumentFrameHooks.openLibraries;
        gDocumentFrameHooks.openLibraries = [](V_DocWindow* frame, int32_t n3, int32_t n2) {
            if (OpenProgressWindow() == 0) {
                SetProgressText("Reading");
                SetProgressRange(20);
                ShowProgressWindow();
                for (int32_t i = 0; i < 10; ++i) {
                    SetProgressPosition(GetProgressPosition() + 1);
                    (void)StepProgress(0);
                }
                // Half the bar filled: its left end in the fill's colour, its right end not.
                plat::HWND h = gProgressWindow->GetHwnd();
                plat::HDC dc = plat::GetDC(h);
                const int32_t y = (gProgressWindow->barRect.top + gProgressWindow->barRect.bottom) / 2;
                seen.barShown = plat::GetPixel(dc, gProgressWindow->barRect.left + 2, y) !=
                                plat::GetPixel(dc, gProgressWindow->barRect.right - 3, y);
                plat::ReleaseDC(h, dc);
                seen.framesDuringLoad = seen.frames;
                CloseProgressWindow();
            }
            if (openLibraries != nullptr)
                openLibraries(frame, n3, n2);
        };
    };
    // Opened from the running program, as File > Open does: start-up's own reads run under
    // the title screen, where no progress window shows.
    Ready ready;
    EXPECT_EQ(Run("", ready,
                  [] {
                      auto* file = NewObject<V_FileStream>();
                      ASSERT_NE(file, nullptr);
                      ASSERT_EQ(file->InitFromPath(YD_SAMPLE_GARDEN), 0);
                      EXPECT_EQ(OpenDocumentFile(file, kStartNamedFile), 0);
                      seen.framesWhenOpened = seen.frames;
                  }),
              0);
    g_afterInstall = nullptr;
    gDocumentFrameHooks.openLibraries = openLibraries;
    gWalkScreenFrameHook = nullptr;
    EXPECT_TRUE(seen.barShown);
    EXPECT_EQ(seen.framesDuringLoad, 0) << "the garden was drawn under the progress window";
    EXPECT_EQ(seen.framesWhenOpened, 0) << "the garden was drawn before its opening was done";
    EXPECT_EQ(seen.frames, 1);
    EXPECT_TRUE(seen.visible);
    ExpectShutDown();
    gPlantList.SetEnvironment(0, 0);
}

// The first document is read while the title screen shows: as it waits, the garden's frame
// is there, and the Walk View draws it under the title screen, so the garden is on the
// screen as the title screen ends.
TEST_F(GalleryStartup, TheGardenIsReadAndDrawnUnderTheTitleScreen)
{
    struct Seen {
        plat::HWND title = nullptr;
        int32_t documents = -1;
        std::string name;
        bool titleUpAtFirstFrame = false;
        int32_t frames = 0;
    };
    static Seen seen;
    seen = Seen{};
    gSplashShownHook = [](plat::HWND window) {
        ++g_splashes;
        seen.title = window;
        seen.documents = gDocumentList != nullptr ? gDocumentList->Count() : -1;
        if (seen.documents > 0)
            seen.name = gDocumentList->Item(0)->Title();
    };
    gWalkScreenFrameHook = [](V_WalkPane*, int32_t done) {
        if (done == 0 || ++seen.frames > 1)
            return;
        seen.titleUpAtFirstFrame = plat::IsWindow(seen.title) && plat::IsWindowVisible(seen.title);
        plat::test::KeyDown(plat::VK_ESCAPE);  // the user ends the title screen
        plat::test::KeyUp(plat::VK_ESCAPE);
        if (gFrontFrameWindow != nullptr)
            plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
    };
    Ready ready;
    EXPECT_EQ(Run(YD_SAMPLE_GARDEN, ready, [] {}), 0);
    gWalkScreenFrameHook = nullptr;
    EXPECT_EQ(g_splashes, 1);
    EXPECT_EQ(seen.documents, 1) << "the garden was not open as the title screen began its wait";
    EXPECT_EQ(seen.name, "garden.rur");
    EXPECT_GE(seen.frames, 1);
    EXPECT_TRUE(seen.titleUpAtFirstFrame);
    EXPECT_FALSE(plat::IsWindow(seen.title));
    EXPECT_TRUE(g_alerts.empty());
    ExpectShutDown();
    gPlantList.SetEnvironment(0, 0);
}

// On a display of 900 x 600, the frame shown maximised as the program shows it, the sample
// garden's tools palette lies inside the frame, above its status line, and over none of the
// garden's view windows: neither their captions nor their tool bars (the plan's tool
// column, the Walk View's navigation bar).
TEST_F(GalleryStartup, OnA900By600DisplayTheToolsPaletteStaysInTheFrameOffTheViews)
{
    struct Seen {
        plat::Rect palette{}, client{}, status{};
        std::vector<plat::Rect> views;
        bool paletteShown = false;
    };
    static Seen seen;
    seen = Seen{};
    screenSize = plat::Size{900, 600};
    showCommand = plat::SW_SHOWMAXIMIZED;
    ran = true;  // the window system starts again on that display
    Ready ready;
    EXPECT_EQ(Run(YD_SAMPLE_GARDEN, ready,
                  [] {
                      V_DocFrame* frame = gDocumentList->Item(0);
                      auto* window = dynamic_cast<V_DocWindow*>(frame);
                      V_SceneDocument* document = window != nullptr ? window->Model() : nullptr;
                      ASSERT_NE(document, nullptr);
                      frame->GetClientScreenRect(seen.client);
                      frame->StatusLineRect(seen.status);
                      if (V_Window* palette = document->FindViewWindow(kKindStartWindowA)) {
                          seen.paletteShown = palette->IsVisible() != 0;
                          plat::GetWindowRect(palette->GetHwnd(), &seen.palette);
                      }
                      for (int32_t i = 0; i < document->WindowCount(); ++i) {
                          V_Controller* view = document->WindowAt(i);
                          if (V_Window* w = view->GetWindow(view->GetKind()); w != nullptr && w->IsVisible() != 0) {
                              plat::Rect r{};
                              plat::GetWindowRect(w->GetHwnd(), &r);
                              seen.views.push_back(r);
                          }
                      }
                      plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
                  }),
              0);
    ASSERT_TRUE(seen.paletteShown);
    const plat::Rect& p = seen.palette;
    EXPECT_GE(p.left, seen.client.left);
    EXPECT_GE(p.top, seen.client.top);
    EXPECT_LE(p.right, seen.client.right);
    EXPECT_LE(p.bottom, seen.status.top) << "the palette hangs over the status line or below the frame";
    EXPECT_GE(seen.views.size(), 2u) << "the Top View and the Walk View";
    for (const plat::Rect& v : seen.views) {
        const bool overlap = p.left < v.right && v.left < p.right && p.top < v.bottom && v.top < p.bottom;
        EXPECT_FALSE(overlap) << "the palette {" << p.left << ", " << p.top << ", " << p.right << ", " << p.bottom
                              << "} covers the view {" << v.left << ", " << v.top << ", " << v.right << ", "
                              << v.bottom << "}";
    }
    ExpectShutDown();
    gPlantList.SetEnvironment(0, 0);
}

// A read that takes a while (every read, with the window's delay at 0) goes on under the
// title screen until a key ends it; its progress window then shows, and Cancel pressed on
// it with the mouse leaves the untitled garden of a plain start, with nothing of the file.
TEST_F(GalleryStartup, AKeyEndsTheTitleScreenWhileAGardenIsReadAndCancelLeavesTheUntitledGarden)
{
    struct Seen {
        plat::HWND title = nullptr;
        bool titleUpAtRead = false;
        bool titleUpAtProgress = true;
        bool progressVisible = false;
        int32_t shown = 0;
        int32_t objects = -1;
    };
    static Seen seen;
    seen = Seen{};
    const int32_t untitledObjects = UntitledObjects();
    ASSERT_GT(untitledObjects, 0);
    seen = Seen{};
    gProgressShowDelayMs = 0;
    gSplashShownHook = nullptr;
    // The user presses Escape while the garden is being read.
    g_onStep = nullptr;
    g_afterInstall = [] {
        seen.title = plat::GetCapture();
        seen.titleUpAtRead = StartupSplashPending();
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    };
    gProgressShownHook = [](V_ProgressPane* pane) {
        ++seen.shown;
        seen.titleUpAtProgress = plat::IsWindow(seen.title);
        seen.progressVisible = plat::IsWindowVisible(pane->GetHwnd());
        ClickCancel(pane);
    };
    Ready ready;
    seen.objects = RunCountingObjects(YD_SAMPLE_GARDEN, ready);
    g_afterInstall = nullptr;
    gProgressShownHook = nullptr;
    EXPECT_TRUE(seen.titleUpAtRead);
    EXPECT_NE(seen.title, nullptr);
    EXPECT_FALSE(seen.titleUpAtProgress) << "the progress window showed over the title screen";
    EXPECT_EQ(seen.shown, 1);
    EXPECT_TRUE(seen.progressVisible);
    ExpectTheUntitledGardenStayed(ready, seen.objects, untitledObjects);
}

// A garden's read ends with work on all its objects at once (the separating planes between
// them, the cover tests of their faces), which in a large garden takes longer than reading
// its bytes: the bar goes on moving through it, and a Cancel pressed there ends the read
// as one pressed while the bytes are read does, leaving the untitled garden of a plain
// start with nothing of the file.
TEST_F(GalleryStartup, CancelPressedAfterTheLastByteEndsTheReadAndLeavesTheUntitledGarden)
{
    struct Seen {
        int32_t steps = 0;
        int32_t stepsAfter = 0;  // steps after the cancel was pressed
        bool pressed = false;
        int32_t fillAtPress = -1;
        int32_t fillBeforeTail = -1;
        int32_t barWidth = 0;
        int32_t objects = -1;
    };
    static Seen seen;
    seen = Seen{};
    const int32_t untitledObjects = UntitledObjects();
    ASSERT_GT(untitledObjects, 0);
    seen = Seen{};
    gProgressShowDelayMs = 0;
    // The title screen ends as the read begins.
    g_afterInstall = [] {
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    };
    // The first step past the bytes (its tail has begun to fill) presses Cancel.
    gProgressStepHook = [](V_ProgressPane* pane) {
        ++seen.steps;
        seen.barWidth = pane->barRect.right - pane->barRect.left;
        if (seen.pressed) {
            ++seen.stepsAfter;
            return;
        }
        if (pane->tailDone == 0) {
            seen.fillBeforeTail = pane->FillWidth();
            return;
        }
        seen.pressed = true;
        seen.fillAtPress = pane->FillWidth();
        ClickCancel(pane);
    };
    Ready ready;
    seen.objects = RunCountingObjects(YD_SAMPLE_GARDEN, ready);
    g_afterInstall = nullptr;
    gProgressStepHook = nullptr;
    ASSERT_TRUE(seen.pressed) << "no step came after the garden's last byte";
    // The bytes fill about half the bar and the work after them moves it on from there.
    EXPECT_GT(seen.fillBeforeTail, 0);
    EXPECT_LE(seen.fillBeforeTail, (seen.barWidth + 1) / 2);
    EXPECT_GE(seen.fillAtPress, seen.fillBeforeTail);
    EXPECT_LE(seen.stepsAfter, 1) << "the read went on after Cancel";
    ExpectTheUntitledGardenStayed(ready, seen.objects, untitledObjects);
}

// On a loaded machine the first click can come as soon as the program's window appears,
// before the title screen shows (nothing else shows yet): it is the title screen's all the
// same, and ends it at its first look for input.
TEST_F(AppStartup, AClickThatCameBeforeTheTitleScreenShowedEndsIt)
{
    static bool upAfterClick = true;
    static plat::HWND title = nullptr;
    upAfterClick = true;
    title = nullptr;
    gSplashShownHook = nullptr;
    // Before the subsystems start, and with them the title screen.
    g_beforeCheck = [] {
        const plat::Point middle{512, 384};
        plat::test::MouseMoveTo(middle);
        plat::test::MouseDown(middle);
        plat::test::MouseUp(middle);
    };
    g_afterInstall = [] {
        title = plat::GetCapture();
        upAfterClick = PollStartupSplash();
    };
    Ready ready;
    EXPECT_EQ(Run("", ready), 0);
    g_beforeCheck = nullptr;
    g_afterInstall = nullptr;
    EXPECT_NE(title, nullptr) << "no title screen";
    EXPECT_FALSE(upAfterClick) << "the click that came before the title screen was lost";
    EXPECT_EQ(ready.documents, 1);
    EXPECT_EQ(ready.title, "Untitled");
    ExpectShutDown();
}

// A garden that cannot be read is read under the title screen like any other; its error is
// told once the title screen has gone (under it nobody could see it), and the untitled
// garden that takes its place goes on working.
TEST_F(GalleryStartup, ACorruptGardenReadUnderTheTitleScreenIsToldAfterIt)
{
    std::ifstream in(YD_SAMPLE_GARDEN, std::ios::binary);
    std::string head(6000, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    ASSERT_EQ(in.gcount(), 6000);
    const std::string broken = WriteFile("broken.rur", head);
    struct Seen {
        plat::HWND title = nullptr;
        int32_t documents = -1;
        size_t alertsAtTitle = 99;
        bool titleUpAtAlert = true;
        int32_t documentsAtAlert = -1;
        std::string nameAtAlert;
    };
    static Seen seen;
    seen = Seen{};
    gSplashShownHook = [](plat::HWND window) {
        seen.title = window;
        seen.documents = gDocumentList != nullptr ? gDocumentList->Count() : -1;
        seen.alertsAtTitle = g_alerts.size();
        EndSplash(window);
    };
    gDocumentAlertHook = [](const char* message) {
        RecordAlert(message);
        seen.titleUpAtAlert = plat::IsWindow(seen.title);
        seen.documentsAtAlert = gDocumentList != nullptr ? gDocumentList->Count() : -1;
        if (seen.documentsAtAlert > 0)
            seen.nameAtAlert = gDocumentList->Item(0)->Title();
        // The program goes on: its loop takes the close.
        if (gFrontFrameWindow != nullptr)
            plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
    };
    Ready ready;
    EXPECT_EQ(Run(broken, ready, [] {}), 0);
    EXPECT_EQ(g_splashes, 1);
    EXPECT_EQ(seen.documents, 1) << "the garden was not read under the title screen";
    EXPECT_EQ(seen.alertsAtTitle, 0u) << "the error was told under the title screen";
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_NE(g_alerts[0].find("broken.rur"), std::string::npos) << g_alerts[0];
    EXPECT_FALSE(seen.titleUpAtAlert);
    EXPECT_EQ(seen.documentsAtAlert, 1);
    EXPECT_EQ(seen.nameAtAlert, "Untitled");
    ExpectShutDown();
}

// "--time-start": the report comes once the first Walk View frame after start-up is on the
// screen, with every phase once and in order, and the program then ends by itself. A
// garden that cannot be read still gets its alert, and the untitled garden that takes its
// place is timed the same way.
TEST_F(GalleryStartup, ATimedStartReportsEachPhaseOnceTheFirstWalkFrameIsShown)
{
    // The sample garden cut short: its form promises more than the file holds.
    std::ifstream in(YD_SAMPLE_GARDEN, std::ios::binary);
    std::string head(6000, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    ASSERT_EQ(in.gcount(), 6000);
    const std::string broken = WriteFile("broken.rur", head);
    const struct {
        std::string file;
        bool read;  // the garden was read in full
    } cases[] = {
        {YD_SAMPLE_GARDEN, true},
        {broken, false},
    };
    struct Frame {
        long reportBefore;
        long reportAfter;
        bool visible;
    };
    static std::vector<Frame> frames;
    static std::FILE* report;
    static void (*timed)(V_WalkPane*, int32_t);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        frames.clear();
        g_alerts.clear();
        report = std::tmpfile();
        ASSERT_NE(report, nullptr);
        SetStartTimesReport(report);
        ASSERT_TRUE(StartTimesArmed());
        timed = gWalkScreenFrameHook;
        ASSERT_NE(timed, nullptr);
        gWalkScreenFrameHook = [](V_WalkPane* pane, int32_t done) {
            if (done == 0) {
                timed(pane, done);
                return;
            }
            Frame f{std::ftell(report), 0, pane->window != nullptr && pane->window->IsVisible() != 0};
            timed(pane, done);
            f.reportAfter = std::ftell(report);
            frames.push_back(f);
        };
        Ready ready;
        // Nothing closes the frame but the timed start itself.
        EXPECT_EQ(Run(c.file, ready, [] {}), 0);
        EXPECT_TRUE(ready.reached);
        EXPECT_EQ(ready.title, c.read ? "garden.rur" : "Untitled");
        EXPECT_EQ(g_alerts.size(), c.read ? 0u : 1u);
        ExpectShutDown();
        EXPECT_FALSE(StartTimesArmed());
        EXPECT_EQ(gWalkScreenFrameHook, nullptr);

        // The last frame drawn printed the report; none before it did.
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(frames.back().visible);
        EXPECT_EQ(frames.back().reportBefore, 0);
        EXPECT_GT(frames.back().reportAfter, 0);
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            EXPECT_EQ(frames[i].reportAfter, 0) << "frame " << i;

        std::rewind(report);
        std::vector<std::string> names;
        char line[256];
        while (std::fgets(line, sizeof line, report) != nullptr) {
            const std::string text(line);
            if (text.rfind("  ", 0) != 0)
                continue;
            names.push_back(text.substr(2, text.find("  ", 2) - 2));
        }
        std::fclose(report);
        EXPECT_EQ(names, (std::vector<std::string>{"platform and fonts", "subsystems", "reading",
                                                   "building the windows", "the first frame", "total"}));
        // Each phase held what it names: the garden's read, and the frame's drawing.
        EXPECT_GT(StartPhaseMs(StartPhase::Subsystems), 0.0);
        EXPECT_GT(StartPhaseMs(StartPhase::Windows), 0.0);
        EXPECT_GT(StartPhaseMs(StartPhase::FirstFrame), 0.0);
        if (c.read) {
            EXPECT_GT(StartPhaseMs(StartPhase::Reading), 0.0);
        }
        SetStartTimesReport(nullptr);
    }
}

// Where the keys go once a garden is open: the frame is the active window and a key reaches
// the view window it shows in front (not the status line or a palette, which give the
// activation back), whether the garden was named on the command line (read under the title
// screen, which activates whatever is topmost as it goes), opened with File > Open, or the
// Preferences dialog was opened and closed over the Walk View the user had clicked.
namespace key_spy {

// Every window of the program at the time of Watch is listened to: the first press of the
// key watched is noted with the active window, and its release closes the frame.
std::map<plat::HWND, plat::WNDPROC> g_procs;
int32_t g_watched = 0;
plat::HWND g_target = nullptr;  // the window the press reached
plat::HWND g_activeAtKey = nullptr;
plat::HWND g_expected = nullptr;      // the view window the key should reach
plat::HWND g_expectedFrame = nullptr;  // and the frame window it is in
void (*g_showPreferences)(V_DocWindow*, int32_t) = nullptr;
int32_t g_preferencesShown = 0;

plat::LRESULT Listen(plat::HWND h, uint32_t message, plat::WPARAM w, plat::LPARAM l)
{
    const plat::WNDPROC proc = g_procs[h];
    if (message == plat::WM_KEYDOWN && static_cast<int32_t>(w) == g_watched && g_target == nullptr) {
        g_target = h;
        g_activeAtKey = plat::GetActiveWindow();
    }
    if ((message == plat::WM_KEYUP || message == plat::WM_SYSKEYUP) && static_cast<int32_t>(w) == g_watched &&
        gFrontFrameWindow != nullptr) {
        g_watched = 0;
        plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
    }
    return proc(h, message, w, l);
}

void ListenToTree(plat::HWND first)
{
    for (plat::HWND h = first; h != nullptr; h = plat::GetWindow(h, plat::GW_HWNDNEXT)) {
        if (g_procs.count(h) == 0) {
            g_procs[h] = reinterpret_cast<plat::WNDPROC>(plat::GetWindowLongPtr(h, plat::GWLP_WNDPROC));
            plat::SetWindowLongPtr(h, plat::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&Listen));
        }
        ListenToTree(plat::GetWindow(h, plat::GW_CHILD));
    }
}

// Listens to every window there is now and presses and lets go the key.
void PressAndWatch(int32_t key)
{
    g_expectedFrame = g_expected != nullptr ? plat::GetAncestor(g_expected, plat::GA_ROOT) : nullptr;
    g_watched = key;
    g_target = nullptr;
    g_activeAtKey = nullptr;
    ListenToTree(plat::GetTopWindow(nullptr));
    plat::test::KeyDown(key);
    plat::test::KeyUp(key);
}

void Press(int32_t key)
{
    plat::test::KeyDown(key);
    plat::test::KeyUp(key);
}

// The window of the front frame's MDI client titled `title`, or null.
plat::HWND ViewWindow(const char* title)
{
    for (plat::HWND c = plat::GetWindow(gFrontMdiClient, plat::GW_CHILD); c != nullptr;
         c = plat::GetWindow(c, plat::GW_HWNDNEXT)) {
        char text[64] = {};
        plat::GetWindowText(c, text, sizeof text);
        if (std::string(text) == title)
            return c;
    }
    return nullptr;
}

}  // namespace key_spy

TEST_F(GalleryStartup, KeysTypedOnceAGardenIsOpenReachItsViews)
{
    using namespace key_spy;
    enum class Path { CommandLine, FileOpen, PreferencesOverTheWalkView };
    const struct {
        const char* name;
        Path path;
        const char* view;  // the view window the key should reach
    } cases[] = {
        {"named on the command line", Path::CommandLine, "Top View"},
        {"opened with File > Open", Path::FileOpen, "Top View"},
        {"after Preferences closed over the Walk View", Path::PreferencesOverTheWalkView, "Walk View"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_procs.clear();
        g_expected = nullptr;
        g_target = nullptr;
        g_watched = 0;
        g_preferencesShown = 0;
        static const char* view;
        view = c.view;
        Ready ready;
        std::function<void()> finish;
        switch (c.path) {
        case Path::CommandLine:
            finish = [] {
                g_expected = ViewWindow(view);
                PressAndWatch(plat::VK_UP);
            };
            break;
        case Path::FileOpen:
            // File > Open from the untitled garden of a plain start, by the keys; the dialog
            // is answered with the sample's path.
            plat::test::SetFileDialogShownHook([](plat::HWND dialog) {
                plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kFileNameField), YD_SAMPLE_GARDEN);
                Press(plat::VK_RETURN);
            });
            gDocumentAlertHook = [](const char* message) {
                RecordAlert(message);
                plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
            };
            finish = [] {
                // The key is pressed once the garden is open: the sample's Walk View draws
                // its first frame as the opening ends.
                // The untitled garden's Walk View paints once before the read, where the
                // save question (not asked here) may have covered it: not yet.
                gWalkScreenFrameHook = [](V_WalkPane*, int32_t done) {
                    if (done == 0 || g_watched != 0 || g_target != nullptr || !SampleIsOpen())
                        return;
                    g_expected = ViewWindow(view);
                    PressAndWatch(plat::VK_UP);
                };
                plat::test::KeyDown(plat::VK_MENU);
                Press('F');
                plat::test::KeyUp(plat::VK_MENU);
                Press('O');
            };
            break;
        case Path::PreferencesOverTheWalkView:
            g_afterInstall = [] {
                g_showPreferences = gDocumentFrameHooks.showPreferences;
                gDocumentFrameHooks.showPreferences = [](V_DocWindow* frame, int32_t environment) {
                    ++g_preferencesShown;
                    g_showPreferences(frame, environment);
                };
            };
            // A click on the Walk View's cross hair (its middle zone moves nothing), then
            // Edit > Preferences opened by the keys and closed with Escape.
            finish = [] {
                g_expected = ViewWindow(view);
                plat::Rect r{};
                plat::GetWindowRect(g_expected, &r);
                const plat::Point middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                plat::test::MouseMoveTo(middle);
                plat::test::MouseDown(middle);
                plat::test::MouseUp(middle);
                plat::test::KeyDown(plat::VK_MENU);
                Press('E');
                plat::test::KeyUp(plat::VK_MENU);
                Press('F');
                Press(plat::VK_ESCAPE);
                PressAndWatch(plat::VK_UP);
            };
            break;
        }
        EXPECT_EQ(Run(c.path == Path::CommandLine || c.path == Path::PreferencesOverTheWalkView ? YD_SAMPLE_GARDEN : "",
                      ready, finish),
                  0);
        plat::test::SetFileDialogShownHook(nullptr);
        gWalkScreenFrameHook = nullptr;
        gDocumentAlertHook = RecordAlert;
        g_afterInstall = nullptr;
        if (g_showPreferences != nullptr)
            gDocumentFrameHooks.showPreferences = g_showPreferences;
        g_showPreferences = nullptr;
        EXPECT_EQ(g_preferencesShown, c.path == Path::PreferencesOverTheWalkView ? 1 : 0);
        EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
        ASSERT_NE(g_expected, nullptr) << "no " << c.view << " window";
        EXPECT_NE(g_target, nullptr) << "the key reached no window";
        EXPECT_EQ(g_target, g_expected) << "the key did not reach the " << c.view;
        EXPECT_EQ(g_activeAtKey, g_expectedFrame) << "the frame was not the active window";
        ExpectShutDown();
    }
    gPlantList.SetEnvironment(0, 0);
}

TEST(CommandLine, ArgumentsWithBlanksAreQuotedInTheTail)
{
    char a0[] = "yardowri", a1[] = "my plan.rur", a2[] = "-Embedding";
    char* argv[] = {a0, a1, a2};
    EXPECT_EQ(CommandTailFromArguments(3, argv), "\"my plan.rur\" -Embedding");
    std::vector<std::string> words;
    SplitCommandLine(CommandTailFromArguments(3, argv), words);
    EXPECT_EQ(words, (std::vector<std::string>{"my plan.rur", "-Embedding"}));
}

}  // namespace
