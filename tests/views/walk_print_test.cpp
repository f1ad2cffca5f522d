// Printing the walk pane into a PDF through the printer port: the banded path and the
// straight path each give one page, the print-time options go back afterwards, and the
// screen's offscreen and view size are the pane's again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/print_port.h"
#include "plat/controls.h"
#include "plat/msgbox.h"
#include "plat/print.h"
#include "views/views_hooks.h"
#include "walk_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string g_printFile;
int32_t g_dialogs = 0;
uint32_t g_optionsWhilePrinting = 0;
V_SceneObserver* g_watched = nullptr;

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

class WalkPrintTest : public walk_testing::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        work = fs::temp_directory_path() / ("yd-walk-print-" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        ReleasePrintRecord();
        g_dialogs = 0;
        plat::test::SetPrintDialogShownHook(AnswerPrintDialog);
        MakeWalkWindow({0, 0, 200, 150});
        pane->Draw(kUpdateFull);  // the shared offscreen exists from the screen's frame
        observer->SetOptions(kOptFill | kOptLighting | kOptReserved6);
        g_watched = observer;
        gPrintBlackAndWhiteHook = [](V_Controller*) {
            g_optionsWhilePrinting = g_watched->GetOptions(0x1FFF);
            return 1;
        };
    }
    void TearDown() override
    {
        gPrintBlackAndWhiteHook = nullptr;
        plat::test::SetPrintDialogShownHook(nullptr);
        ReleasePrintRecord();
        (void)SetFlashGraphics(keptFlash);
        WalkFixture::TearDown();
        fs::remove_all(work);
    }

    fs::path work;
    int32_t keptFlash = GetFlashGraphics();
};

TEST_F(WalkPrintTest, BothPathsPrintOnePageAndPutTheOptionsBack)
{
    for (int32_t flash : {1, 0}) {
        SCOPED_TRACE(flash ? "in bands" : "straight");
        (void)SetFlashGraphics(flash);
        const fs::path pdf = work / (flash ? "bands.pdf" : "straight.pdf");
        g_printFile = pdf.string();
        g_optionsWhilePrinting = 0;
        EXPECT_EQ(pane->DoCommand(FourCC("PRNT"), 0), 1);
        Run();
        EXPECT_EQ(g_dialogs, flash ? 1 : 2);
        ASSERT_TRUE(fs::exists(pdf));
        EXPECT_EQ(PageCount(pdf), 1);
        EXPECT_EQ(frame->PrintPort()->JobError(), 0);
        // The preference was asked for with the options as they were; afterwards they are back.
        EXPECT_EQ(g_optionsWhilePrinting, static_cast<uint32_t>(kOptFill | kOptLighting | kOptReserved6));
        EXPECT_EQ(observer->GetOptions(0x1FFF), static_cast<uint32_t>(kOptFill | kOptLighting | kOptReserved6));
        EXPECT_EQ(gGdiOnly, 0);
        // The screen's offscreen and view are the pane's again.
        ASSERT_NE(gPaneOffscreen, nullptr);
        EXPECT_EQ(observer->halfWidth, 100);
        EXPECT_EQ(observer->halfHeight, 75);
    }
}

}  // namespace
