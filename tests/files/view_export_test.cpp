// Exports from a design's own views with the file commands installed: a JPEG of the Walk
// View (at the screen's depth) and of the Top View (an 8-bit offscreen), and an AVI movie
// along recorded viewpoints, each read back by ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/layers.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/walk_window.h"
#include "editors/design_document.h"
#include "files/avi_writer.h"
#include "files/doc_commands.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/framework_hooks.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "plat/msgbox.h"
#include "raster/polygon_pipeline.h"
#include "plat/window.h"
#include "scene/scene_services.h"
#include "tests/avi_riff.h"
#include "tests/document/document_frames.h"
#include "views/scene_observer.h"
#include "tests/files/design_documents.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

// Both alert routes installed by the fixture append here. It sits at namespace scope because the
// lambdas that fill it capture nothing, and InstallHooks empties it so that one test's messages
// don't count against the next.
std::vector<std::string> g_alerts;

// The shell returns 0 only if both tools are found, since && stops at the first one missing.
bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0; }

std::string Run(const std::string& command) { return run_command::Output(command); }

// With -count_frames ffprobe decodes the stream and counts what it read, so the last field doesn't
// rely on a count stored in the file. The p=0 option drops the section name, leaving a line such
// as "mjpeg,96,64,1". The quotes keep a path with spaces in one piece.
std::string Probe(const fs::path& file)
{
    return Run("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
               file.string() + "'");
}

class ViewExportTest : public document_frames::DocumentFramesTest {
protected:
    ViewExportTest() : DocumentFramesTest("yd_export_") {}

    void InstallHooks() override
    {
        g_alerts.clear();
        // The program's start-up starts the polygon pipeline; without it the views draw
        // nothing.
        gInitPolygonPipelineHook = &InitPolygonPipeline;
        gExitPolygonPipelineHook = &ExitPolygonPipeline;
        // This hook and the message box observer feed the same list, so an empty g_alerts after an
        // export means that neither was called.
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_alerts.emplace_back(text);
            return 1;
        });
    }
    void Started() override
    {
        // The views' windows are real windows, so the panes have their sizes.
        ASSERT_NO_FATAL_FAILURE(design_documents::Start());
    }
    // Clears more than InstallHooks sets: the document and writer hooks and the document services
    // are global too, and would otherwise stay in place for later tests in the same process.
    void RemoveHooks() override
    {
        plat::test::SetMessageBoxObserver(nullptr);
        gInitPolygonPipelineHook = nullptr;
        gExitPolygonPipelineHook = nullptr;
        gMakeDesignDocumentHook = nullptr;
        gMakeJpegWriterHook = nullptr;
        gMakeAviWriterHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
    }
    // Returns null if the last frame or its model has another type, so callers must check before
    // use. The open is checked with EXPECT because the fatal ASSERT macros can't be used in a
    // function that returns a value.
    V_DesignDocument* NewDesign()
    {
        EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        // Relies on the document just opened being the last in the list.
        auto* frame = dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(gDocumentList->Count() - 1));
        auto* design = frame != nullptr ? dynamic_cast<V_DesignDocument*>(frame->Model()) : nullptr;
        if (design != nullptr) {
            // A picture of a fixed size, whatever the screen.
            V_PrefTransfer* options = design->GetPreferences()->Transfer();
            options->sizePreset = 0;
            // With the origin at 0 this is 96 wide and 64 high, the size both tests expect from
            // ffprobe.
            options->customRect = plat::Rect{0, 0, 96, 64};
        }
        return design;
    }
    // The stream is closed before the path is returned, so the caller reads a finished file. A
    // failed step is recorded but doesn't stop the ones after it.
    fs::path SaveFile(const std::string& name, const std::function<int32_t(V_FileStream&)>& write)
    {
        const fs::path path = folder / name;
        V_FileStream file;
        EXPECT_EQ(file.InitFromPath(path.string()), 0);
        (void)file.SetDialog(2, "Export");
        EXPECT_EQ(file.Open(), 0);
        EXPECT_EQ(write(file), 0);
        EXPECT_EQ(file.CloseFile(), 0);
        return path;
    }
};

TEST_F(ViewExportTest, TheWalkViewAndTheTopViewExportJpegPictures)
{
    V_DesignDocument* design = NewDesign();
    ASSERT_NE(design, nullptr);
    struct Case {
        const char* view;
        int32_t kind;
    } const cases[] = {{"walk", kKindWalkWindow}, {"top", kKindDesignWindow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        V_Controller* view = design->FindView(c.kind);
        ASSERT_NE(view, nullptr);
        const fs::path path = SaveFile(std::string(c.view) + ".jpg", [view](V_FileStream& file) {
            // Export takes its target as an integer, so the compiler can't check the type: the
            // pointer has to suit the format constant, a V_FileStream here and a V_AviFile for the
            // movie.
            return view->Export(reinterpret_cast<intptr_t>(&file), kExportJpeg);
        });
        EXPECT_TRUE(g_alerts.empty());
        // The checks that need no outside tool come before the skip, so they run on every machine.
        EXPECT_GT(fs::file_size(path), 100u);
        if (!HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed (scripts/setup.sh installs them)";
        EXPECT_EQ(Probe(path), "mjpeg,96,64,1\n");
    }
}

TEST_F(ViewExportTest, AnAviMovieFollowsTheRecordedViewpoints)
{
    V_DesignDocument* design = NewDesign();
    ASSERT_NE(design, nullptr);
    V_SceneObserver* observer = design->GetObserver();
    ASSERT_NE(observer, nullptr);
    for (int32_t i = 0; i < 5; ++i) {
        auto* v = NewObject<V_Viewpoint>();
        // Coordinates are 16.16 fixed point, hence the shifts: the five viewpoints lie at 0, 15,
        // 30, 45 and 60 along the first axis, with the third held at 20 and all angles 0.
        v->Set((i * 15) << 16, 0, 20 << 16, 0, 0, 0);
        ASSERT_GE(observer->viewpoints->Append(&v), 0);
    }
    V_PrefTransfer* options = design->GetPreferences()->Transfer();
    options->firstFrame = 0;
    // The range includes both ends, so 0 to 4 gives the five frames counted below.
    options->lastFrame = 4;
    options->frameRate = 12;

    const fs::path path = folder / "walk.avi";
    auto* file = NewObject<V_AviFile>();
    (void)file->Init(2, FourCC("AVI "), FourCC("AVI "), "Video for Windows (*.AVI)|*.AVI|", "Save AVI As");
    V_PathRecord record;
    ASSERT_EQ(record.SetPath(path.string()), 0);
    // The path has to be set before Open, and Close has to come before the file is loaded again
    // below.
    ASSERT_EQ(file->SetPathRecord(record), 0);
    ASSERT_EQ(file->Open(1), 0);
    EXPECT_EQ(design->Export(reinterpret_cast<intptr_t>(file), kExportVideoForWindows), 0);
    EXPECT_EQ(file->Close(), 0);
    file->Destroy();
    EXPECT_TRUE(g_alerts.empty());

    const avi_riff::File avi = avi_riff::File::Load(path.string());
    ASSERT_TRUE(avi.ok);
    EXPECT_EQ(avi.Frames().size(), 5u);
    // This must read back the frameRate of 12 set in the options.
    EXPECT_EQ(avi.StreamHeader(24), 12u);
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    // The codec name rawvideo shows that the frames are stored uncompressed.
    EXPECT_EQ(Probe(path), "rawvideo,96,64,5\n");
}

}  // namespace
