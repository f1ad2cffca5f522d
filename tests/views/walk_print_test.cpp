// Printing the walk pane into a PDF through the printer port: the banded path and the
// straight path each print the room on one page, in colour or in black and white as the
// preference says; the options, the screen's offscreen and the view size are put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/print_port.h"
#include "framework/screens.h"
#include "plat/controls.h"
#include "plat/msgbox.h"
#include "plat/print.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "scene/surface.h"
#include "views/views_hooks.h"
#include "walk_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string g_printFile;
int32_t g_dialogs = 0;
uint32_t g_optionsWhilePrinting = 0;
V_SceneObserver* g_watched = nullptr;
int32_t g_blackWhite = 0;

void AnswerPrintDialog(plat::HWND dialog)
{
    ++g_dialogs;
    plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kPrintFileField), g_printFile.c_str());
    plat::SendMessage(plat::GetDlgItem(dialog, plat::IDOK), plat::BM_CLICK, 0, 0);
}

// Pages in a PDF as the writer lays them out: one "/Type /Page" object each.
int32_t PageCount(const fs::path& pdf)
{
    std::ifstream in(pdf, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t pages = 0;
    for (size_t at = text.find("/Type /Page"); at != std::string::npos; at = text.find("/Type /Page", at + 1))
        if (text.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    return pages;
}

// The colour (0xRRGGBB) of the page at a fraction of its width and height, rendered at
// 20 dots per inch by pdftoppm; 0xFFFFFFFF when it cannot be rendered.
uint32_t PagePixel(const fs::path& pdf, double fx, double fy)
{
    const fs::path out = pdf.parent_path() / "page";
    const std::string command = "pdftoppm -r 20 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return 0xFFFFFFFF;
    std::ifstream in(out.string() + ".ppm", std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (magic != "P6" || !in || w == 0 || h == 0)
        return 0xFFFFFFFF;
    const auto x = static_cast<size_t>(std::min(w - 1, static_cast<int32_t>(fx * w)));
    const auto y = static_cast<size_t>(std::min(h - 1, static_cast<int32_t>(fy * h)));
    const size_t i = (y * static_cast<size_t>(w) + x) * 3;
    return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

class WalkPrintTest : public walk_testing::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        // The screen list, the rasteriser's lists and scratch, as start-up makes them.
        BuildScreenList();
        InitPolygonPipeline();
        InitRasterScratch();
        InitRasterBuffers();
        InitRenderScratch();
        work = fs::temp_directory_path() / ("yd-walk-print-" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        ReleasePrintRecord();
        g_dialogs = 0;
        plat::test::SetPrintDialogShownHook(AnswerPrintDialog);
        // The eye inside a red room.
        V_Object3D* room = Box(-100, -100, 0, 100, 200, 100);
        for (int32_t f = 0; f < 6; ++f)
            room->GetSurface(f)->SetSideColor(RGB48{0xC000, 0x2000, 0x2000}, 0xFFFF, 1);
        observer->AttachWorld();
        observer->SetPosition(0, -80, 50);
        observer->SetLens(35, 36);
        MakeWalkWindow({0, 0, 200, 150});
        observer->SetOptions(kOptFill | kOptReserved6);
        pane->Draw(kUpdateFull);  // the shared offscreen exists from the screen's frame
        g_watched = observer;
        gPrintBlackAndWhiteHook = [](V_Controller*) {
            g_optionsWhilePrinting = g_watched->GetOptions(0x1FFF);
            return g_blackWhite;
        };
    }
    void TearDown() override
    {
        gPrintBlackAndWhiteHook = nullptr;
        plat::test::SetPrintDialogShownHook(nullptr);
        ReleasePrintRecord();
        (void)SetFlashGraphics(keptFlash);
        FreeRenderScratch();
        FreeRasterBuffers();
        ExitRasterScratch();
        ExitPolygonPipeline();
        DisposeScreenList();
        WalkFixture::TearDown();
        fs::remove_all(work);
    }

    fs::path work;
    int32_t keptFlash = GetFlashGraphics();
};

TEST_F(WalkPrintTest, BothPathsPrintTheRoomOnOnePageAndPutTheOptionsBack)
{
    struct Case {
        int32_t flash;      // 1: in bands by the software rasteriser; 0: straight through GDI
        int32_t blackWhite;  // the render preference
    } cases[] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.flash ? "in bands" : "straight") << (c.blackWhite ? ", black and white" : ""));
        (void)SetFlashGraphics(c.flash);
        g_blackWhite = c.blackWhite;
        const fs::path pdf = work / ("print-" + std::to_string(n++) + ".pdf");
        g_printFile = pdf.string();
        g_optionsWhilePrinting = 0;
        const int32_t dialogsBefore = g_dialogs;
        EXPECT_EQ(pane->DoCommand(FourCC("PRNT"), 0), 1);
        Run();
        EXPECT_EQ(g_dialogs, dialogsBefore + 1);
        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_EQ(PageCount(pdf), 1);
        EXPECT_EQ(frame->PrintPort()->JobError(), 0);
        // The far wall fills the middle of the page: red, or white when printed in black
        // and white; the top-left corner shows the room too, not an unprinted band.
        for (const auto& [fx, fy] : {std::pair{0.5, 0.5}, {0.05, 0.05}, {0.5, 0.98}}) {
            const uint32_t rgb = PagePixel(pdf, fx, fy);
            SCOPED_TRACE(testing::Message() << fx << ", " << fy << ": " << std::hex << rgb);
            const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            if (c.blackWhite == 0) {
                EXPECT_GT(r, 150u);
                EXPECT_LT(g, 80u);
                EXPECT_LT(b, 80u);
            } else if (fx == 0.5 && fy == 0.5) {
                EXPECT_GT(std::min({r, g, b}), 200u);
            }
        }
        // The preference was asked with the options as they were; afterwards they are back.
        EXPECT_EQ(g_optionsWhilePrinting, static_cast<uint32_t>(kOptFill | kOptReserved6));
        EXPECT_EQ(observer->GetOptions(0x1FFF), static_cast<uint32_t>(kOptFill | kOptReserved6));
        EXPECT_EQ(gGdiOnly, 0);
        // The screen's offscreen and view are the pane's again.
        ASSERT_NE(gPaneOffscreen, nullptr);
        EXPECT_EQ(observer->halfWidth, 100);
        EXPECT_EQ(observer->halfHeight, 75);
    }
}

}  // namespace
