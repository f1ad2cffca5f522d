// File > Export on a design document frame: the name proposed, the Animator filter by size,
// the movie range set before the options, the last format kept on Cancel, an output that
// does not open, a cancelled or failed export that leaves the previous file whole, a
// target reached through a link, and the Export submenu reaching each format.
#include "files/export_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/preferences.h"
#include "document/walk_window.h"
#include "editors/design_document.h"
#include "files/avi_writer.h"
#include "files/doc_commands.h"
#include "files/export_options.h"
#include "files/flc_writer.h"
#include "files/frame_menus.h"
#include "files/jpeg_writer.h"
#include "framework/app_init.h"
#include "framework/bmp_codec.h"
#include "framework/doc_frame.h"
#include "framework/framework_hooks.h"
#include "framework/progress.h"
#include "framework/v_window.h"
#include "framework/v_file_stream.h"
#include "plat/controls.h"
#include "plat/file_dialog.h"
#include "plat/file_layer.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/msgbox.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/scene_services.h"
#include "tests/allocation_probe.h"
#include "tests/avi_riff.h"
#include "tests/document/document_frames.h"
#include "tests/files/design_documents.h"
#include "tests/files/export_steps.h"
#include "views/scene_observer.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_alerts;
// What the Save dialog does when it shows: by default it records the proposed name and
// the filters offered, then cancels.
std::function<void(plat::HWND)> g_onDialog;
int32_t g_dialogs = 0;
std::string g_proposed;
std::vector<std::string> g_types;

std::string Text(plat::HWND h)
{
    char buf[1024] = {};
    plat::GetWindowText(h, buf, sizeof buf);
    return buf;
}

void Press(int32_t vk)
{
    plat::test::KeyDown(vk);
    plat::test::KeyUp(vk);
}

void OnDialog(plat::HWND dialog)
{
    ++g_dialogs;
    // Alerts shown from here on go to the message box, which the tests answer.
    SetActiveOwner(nullptr);
    g_proposed = Text(plat::GetDlgItem(dialog, plat::test::kFileNameField));
    g_types.clear();
    plat::HWND combo = plat::GetDlgItem(dialog, plat::test::kFileTypeChoice);
    const auto n = static_cast<int32_t>(plat::SendMessage(combo, plat::CB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i) {
        char buf[256] = {};
        plat::SendMessage(combo, plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(i), reinterpret_cast<plat::LPARAM>(buf));
        g_types.emplace_back(buf);
    }
    if (g_onDialog) {
        g_onDialog(dialog);
        return;
    }
    Press(plat::VK_ESCAPE);
}

// Answers the Save dialog with a path.
void Choose(const fs::path& path)
{
    g_onDialog = [path](plat::HWND dialog) {
        plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kFileNameField), path.c_str());
        Press(plat::VK_RETURN);
    };
}

std::string Contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "config")
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The options dialog: the step answers it with OK (or Cancel) and records the heading it
// showed and, for movies, the frame range in its fields.
int32_t g_confirm = 1;
std::vector<std::string> g_optionHeadings;
std::string g_shownFirst, g_shownLast;
void AnswerOptions()
{
    V_ExportOptionsPane* pane = export_steps::FrontOptions();
    ASSERT_NE(pane, nullptr) << "no options dialog";
    ASSERT_NE(pane->panel, nullptr);
    g_optionHeadings.emplace_back(pane->panel->heading->Text());
    auto* movie = dynamic_cast<V_MovieExportPanel*>(pane->panel);
    g_shownFirst = movie != nullptr ? export_steps::FieldText(movie->fromField) : "";
    g_shownLast = movie != nullptr ? export_steps::FieldText(movie->toField) : "";
    if (g_confirm != 0)
        export_steps::ClickOk(pane);
    else
        export_steps::ClickCancel(pane);
}

class ExportCommandTest : public document_frames::DocumentFramesTest {
protected:
    ExportCommandTest() : DocumentFramesTest("yd_export_cmd_") {}

    void InstallHooks() override
    {
        g_alerts.clear();
        g_onDialog = nullptr;
        g_dialogs = 0;
        g_proposed.clear();
        g_confirm = 1;
        g_optionHeadings.clear();
        gInitPolygonPipelineHook = &InitPolygonPipeline;
        gExitPolygonPipelineHook = &ExitPolygonPipeline;
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            const std::string t = text;
            if (t.find("already exists") != std::string::npos)
                return int32_t{plat::IDYES};  // replacing is what these tests are about
            g_alerts.emplace_back(t);
            return 1;
        });
        plat::test::SetFileDialogShownHook(OnDialog);
    }
    void Started() override
    {
        ASSERT_NO_FATAL_FAILURE(design_documents::Start());
        ASSERT_TRUE(export_steps::StartDriver());
    }
    void RemoveHooks() override
    {
        EXPECT_TRUE(export_steps::g_steps.empty()) << "an options dialog was expected and did not show";
        export_steps::StopDriver();
        plat::test::SetFileDialogShownHook(nullptr);
        plat::test::SetMessageBoxObserver(nullptr);
        g_onDialog = nullptr;
        gInitPolygonPipelineHook = nullptr;
        gExitPolygonPipelineHook = nullptr;
        gMakeDesignDocumentHook = nullptr;
        gMakeJpegWriterHook = nullptr;
        gMakeAviWriterHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
    }
    void SetUp() override
    {
        DocumentFramesTest::SetUp();
        ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        frame = dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(gDocumentList->Count() - 1));
        ASSERT_NE(frame, nullptr);
        design = dynamic_cast<V_DesignDocument*>(frame->Model());
        ASSERT_NE(design, nullptr);
        options = design->GetPreferences()->Transfer();
        options->sizePreset = 0;
        options->customRect = plat::Rect{0, 0, 48, 32};
        options->frameRate = 10;
        options->depth = 24;
    }
    // Exports with the options dialog answered by AnswerOptions.
    int32_t Export(int32_t format)
    {
        export_steps::Then(AnswerOptions);
        return ExportCommand(frame, 1, format);
    }
    void Record(int32_t count)
    {
        V_SceneObserver* observer = design->GetObserver();
        ASSERT_NE(observer, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            auto* v = NewObject<V_Viewpoint>();
            v->Set((i * 15) << 16, 0, 20 << 16, 0, 0, 0);
            ASSERT_GE(observer->viewpoints->Append(&v), 0);
        }
    }

    V_DesignDocWindow* frame = nullptr;
    V_DesignDocument* design = nullptr;
    V_PrefTransfer* options = nullptr;
};

TEST_F(ExportCommandTest, TheNameProposedFollowsTheDocument)
{
    EXPECT_EQ(Export(kExportBmp), 1);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_EQ(g_proposed, "Untitled.BMP");
    EXPECT_EQ(g_types.at(0), "Bitmap (*.BMP)");

    frame->SetTitle("GARDEN.RUR");
    EXPECT_EQ(Export(kExportBmp), 1);
    EXPECT_EQ(g_proposed, "GARDEN.BMP");
    EXPECT_EQ(Export(kExportJpeg), 1);
    EXPECT_EQ(g_proposed, "GARDEN.JPG");
    EXPECT_TRUE(Listing(folder).empty()) << "a cancelled Save dialog writes nothing";

    // Another phase, or a frame without a model, does nothing.
    EXPECT_EQ(ExportCommand(frame, 0, kExportBmp), 0);
    EXPECT_EQ(ExportCommand(nullptr, 1, kExportBmp), 0);
    EXPECT_EQ(g_dialogs, 3);
}

TEST_F(ExportCommandTest, AnimatorOffersFliOnlyAt320By200)
{
    struct Case {
        int16_t preset;
        plat::Rect custom;
        const char* offered;
    } const cases[] = {
        {0, {0, 0, 320, 200}, "Animator (*.FLI)"},
        {0, {0, 0, 640, 480}, "Animator Pro (*.FLC)"},
        {0, {0, 0, 200, 320}, "Animator Pro (*.FLC)"},
        {6, {0, 0, 640, 480}, "Animator (*.FLI)"},   // the 320 x 200 preset wins over the rectangle
        {3, {0, 0, 320, 200}, "Animator Pro (*.FLC)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        options->sizePreset = c.preset;
        options->customRect = c.custom;
        EXPECT_EQ(Export(kExportFlc), 1);
        ASSERT_FALSE(g_types.empty());
        EXPECT_EQ(g_types[0], c.offered);
    }
}

TEST_F(ExportCommandTest, MoviesShowTheWholeRecordedRangeAndCancelStillStoresTheFormat)
{
    Record(5);
    options->firstFrame = 2;
    options->lastFrame = 3;
    g_confirm = 0;
    options->lastFormat = 0;
    EXPECT_EQ(Export(kExportAvi), 0);
    EXPECT_EQ(g_shownFirst, "1") << "the fields count from 1";
    EXPECT_EQ(g_shownLast, "5");
    EXPECT_EQ(options->lastFormat, kExportAvi) << "the format is remembered on Cancel";
    EXPECT_EQ(g_dialogs, 0) << "no Save dialog after Cancel";

    // A still leaves the range alone.
    options->firstFrame = 2;
    options->lastFrame = 3;
    EXPECT_EQ(Export(kExportBmp), 0);
    EXPECT_EQ(options->firstFrame, 2);
    EXPECT_EQ(options->lastFrame, 3);
    EXPECT_EQ(options->lastFormat, kExportBmp);
}

// The message says the system's reason on a line of its own.
TEST_F(ExportCommandTest, AnOutputThatDoesNotOpenEndsTheExportWithOneMessage)
{
    Record(3);
    struct Case {
        int32_t format;
        const char* name;
        const char* message;
    } const cases[] = {
        {kExportBmp, "out.BMP", "Error in saving file \"out.BMP.\"\nPermission denied."},
        {kExportFlc, "out.FLC", "Error in saving file \"out.FLC.\"\nPermission denied."},
        {kExportAvi, "out.AVI", "An error occurred while opening the file.\nPermission denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_alerts.clear();
        const fs::path target = folder / c.name;
        g_onDialog = [target](plat::HWND dialog) {
            plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kFileNameField), target.c_str());
            // The folder refuses every new file from here on.
            plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpOpen, EACCES);
            Press(plat::VK_RETURN);
        };
        EXPECT_EQ(Export(c.format), 1);
        plat::FileClearFault();
        EXPECT_EQ(g_alerts, std::vector<std::string>{c.message});
        EXPECT_TRUE(Listing(folder).empty());
    }
}

// A cancel in the progress window, or a failure while writing, leaves the file that was
// there byte for byte and no temporary file beside it.
TEST_F(ExportCommandTest, AnExportThatDoesNotFinishLeavesThePreviousFile)
{
    Record(4);
    struct Case {
        int32_t format;
        const char* name;
        bool cancel;  // else a write fails
    } const cases[] = {
        {kExportFlc, "walk.FLC", true},
        {kExportAvi, "walk.AVI", true},
        {kExportBmp, "still.BMP", false},
        {kExportAvi, "fail.AVI", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder / c.name;
        Write(target, "the previous file");
        Choose(target);
        if (c.cancel) {
            ASSERT_EQ(OpenProgressWindow(), 0);
            ShowProgressWindow();
            gProgressWindow->result = kProgressCancelValue;
        } else {
            plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpWrite);
        }
        EXPECT_EQ(Export(c.format), 1);
        plat::FileClearFault();
        if (c.cancel)
            CloseProgressWindow();
        EXPECT_EQ(Contents(target), "the previous file");
        EXPECT_EQ(Listing(folder), std::vector<std::string>{c.name});
        fs::remove(target);
    }
}

// A picture too large to hold (here past the 2 GB a bitmap may take; on a machine short of
// memory, far less): the export says so in one alert, the file that was there stays byte for
// byte and no temporary file is left beside it. The size is set after the options dialog's
// OK, as a garden's stored size once reached the export unchecked.
TEST_F(ExportCommandTest, AnExportWhosePictureCannotBeMadeSaysSoOnceAndLeavesThePreviousFile)
{
    Record(3);
    gMakeJpegWriterHook = MakeJpegWriter;
    struct Case {
        int32_t format;
        const char* name;
        const char* message;
    } const cases[] = {
        {kExportBmp, "still.BMP", kBmpMemoryMessage},
        {kExportJpeg, "still.JPG", kBmpMemoryMessage},
        {kExportFlc, "walk.FLC", kFlcMemoryMessage},
        {kExportAvi, "walk.AVI", kAviMemoryMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_alerts.clear();
        const fs::path target = folder / c.name;
        Write(target, "the previous file");
        options->customRect = plat::Rect{0, 0, 48, 32};
        g_onDialog = [this, target](plat::HWND dialog) {
            options->customRect = plat::Rect{0, 0, 60000, 60000};
            plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kFileNameField), target.c_str());
            Press(plat::VK_RETURN);
        };
        const size_t largest = allocation_probe::LargestAllocation([&] { EXPECT_EQ(Export(c.format), 1); });
        EXPECT_EQ(g_alerts, std::vector<std::string>{c.message});
        EXPECT_EQ(Contents(target), "the previous file");
        EXPECT_EQ(Listing(folder), std::vector<std::string>{c.name});
        EXPECT_LT(largest, size_t{1} << 30) << "nothing near the picture's size was allocated";
        fs::remove(target);
    }
}

// The chosen name is a link: the export replaces the file it points at, the link stays a
// link and the file keeps its permissions.
TEST_F(ExportCommandTest, ATargetReachedThroughALinkStaysALink)
{
    Record(3);
    struct Case {
        int32_t format;
        const char* link;
        const char* real;
        const char* magic;
    } const cases[] = {
        {kExportBmp, "link.BMP", "real.bmp", "BM"},
        {kExportAvi, "link.AVI", "real.avi", "RIFF"},
        {kExportFlc, "link.FLC", "real.flc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path real = folder / c.real;
        const fs::path link = folder / c.link;
        Write(real, "old");
        ::chmod(real.c_str(), 0640);
        fs::create_symlink(c.real, link);
        Choose(link);
        EXPECT_EQ(Export(c.format), 1);
        EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
        EXPECT_TRUE(fs::is_symlink(link));
        const std::string bytes = Contents(real);
        ASSERT_GT(bytes.size(), 16u);
        if (c.magic != nullptr)
            EXPECT_EQ(bytes.substr(0, std::string(c.magic).size()), c.magic);
        else
            EXPECT_EQ(static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8, 0xAF12) << "FLC magic";
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(Listing(folder), (std::vector<std::string>{c.link, c.real}));
        fs::remove(link);
        fs::remove(real);
    }
}

TEST_F(ExportCommandTest, MoviesHoldOneFramePerRecordedViewpoint)
{
    Record(5);
    options->frameRate = 15;
    const fs::path avi = folder / "walk.AVI";
    Choose(avi);
    EXPECT_EQ(Export(kExportAvi), 1);
    const avi_riff::File movie = avi_riff::File::Load(avi.string());
    ASSERT_TRUE(movie.ok);
    EXPECT_EQ(movie.Frames().size(), 5u);
    EXPECT_EQ(movie.StreamHeader(24), 15u);

    const fs::path flc = folder / "walk.FLC";
    Choose(flc);
    EXPECT_EQ(Export(kExportFlc), 1);
    const std::string bytes = Contents(flc);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[6]) | static_cast<uint8_t>(bytes[7]) << 8, 5) << "frames in the header";
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(ExportCommandTest, EachExportItemReachesItsFormatOnce)
{
    ResetFrameCommandReady();
    Record(2);
    auto* menu = NewObject<V_ExportMenu>();
    ASSERT_EQ(menu->Build(frame), 0);
    menu->SetDocWindow(design);
    g_confirm = 0;
    struct Case {
        int32_t item;
        const char* heading;  // of the options dialog; null: no dialog
        int32_t format;
    } const cases[] = {{1, "BMP Options", kExportBmp},
                       {2, "JPEG Options", kExportJpeg},
                       {3, nullptr, -1},
                       {4, "Video for Windows Options", kExportAvi},
                       {5, "Animator Pro Options", kExportFlc}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        g_optionHeadings.clear();
        options->lastFormat = 0;
        if (c.heading != nullptr)
            export_steps::Then(AnswerOptions);
        menu->DoCommand(c.item, 0);
        if (c.heading == nullptr) {
            EXPECT_TRUE(g_optionHeadings.empty()) << "the separator does nothing";
            EXPECT_EQ(options->lastFormat, 0);
        } else {
            EXPECT_EQ(g_optionHeadings, std::vector<std::string>{c.heading});
            EXPECT_EQ(options->lastFormat, c.format);
        }
    }
    menu->Destroy();
}

}  // namespace
