// Printing a pane over three pages into a PDF per paper and orientation, checked with
// pdfinfo and pdftoppm; cancelling, refused printers, write failures that keep the old
// file, a stand-in CUPS printer, the program-wide printer choice, and "device".
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "framework/doc_frame.h"
#include "framework/port.h"
#include "framework/print_port.h"
#include "framework/drawing_layer.h"
#include "plat/config.h"
#include "plat/controls.h"
#include "plat/msgbox.h"
#include "plat/print.h"
#include "print_scratch.h"
#include "tests/run_command.h"
#include "tests/scoped_env.h"

using namespace dialog_testing;
namespace fs = std::filesystem;

namespace {

// What each showing of the Print or Print Setup dialog does, in order.
std::deque<std::function<void(plat::HWND)>> g_printSteps;
int32_t g_dialogsShown = 0;
std::vector<std::string> g_alerts;
std::vector<std::string> g_boxes;
// The questions whether to replace a PDF, and their answer.
std::vector<std::string> g_replaceAsked;
int32_t g_replaceAnswer = plat::IDYES;

void OnPrintDialog(plat::HWND dialog)
{
    ++g_dialogsShown;
    if (g_printSteps.empty()) {
        ADD_FAILURE() << "the print dialog came once too often";
        plat::SendMessage(plat::GetDlgItem(dialog, plat::IDCANCEL), plat::BM_CLICK, 0, 0);
        return;
    }
    auto step = std::move(g_printSteps.front());
    g_printSteps.pop_front();
    step(dialog);
}

void Press(plat::HWND dialog, int32_t id) { plat::SendMessage(plat::GetDlgItem(dialog, id), plat::BM_CLICK, 0, 0); }

// The next alert is read and answered with Return.
void AnswerAlert()
{
    Then([] {
        std::string text;
        if (V_DialogPane* pane = FrontDialog())
            for (const ItemShot& s : Shoot(pane))
                if (s.kind == 'T')
                    text += s.text;
        // The dialog wraps long lines where a blank was.
        for (char& ch : text)
            if (ch == '\n')
                ch = ' ';
        g_alerts.push_back(text);
        Key(plat::VK_RETURN);
    });
}

// Print dialog answers.
std::function<void(plat::HWND)> PrintTo(std::string file, int32_t copies = 1)
{
    return [file, copies](plat::HWND d) {
        plat::SetWindowText(plat::GetDlgItem(d, plat::test::kPrintFileField), file.c_str());
        plat::SetWindowText(plat::GetDlgItem(d, plat::test::kPrintCopiesField), std::to_string(copies).c_str());
        Press(d, plat::IDOK);
    };
}
std::function<void(plat::HWND)> Cancel()
{
    return [](plat::HWND d) { Press(d, plat::IDCANCEL); };
}
// Print Setup answer: paper index, orientation, and the destination entry chosen.
std::function<void(plat::HWND)> ChooseInSetup(int32_t paper, bool landscape, int32_t destination = -1)
{
    return [paper, landscape, destination](plat::HWND d) {
        plat::SendMessage(plat::GetDlgItem(d, plat::test::kPrintPaperList), plat::CB_SETCURSEL,
                          static_cast<plat::WPARAM>(paper), 0);
        Press(d, landscape ? plat::test::kPrintOrientationLandscape : plat::test::kPrintOrientationPortrait);
        if (destination >= 0)
            plat::SendMessage(plat::GetDlgItem(d, plat::test::kPrintDestinationList), plat::CB_SETCURSEL,
                              static_cast<plat::WPARAM>(destination), 0);
        Press(d, plat::IDOK);
    };
}

// Draws a black square one inch wide, one inch from the top-left corner, on three pages,
// and notes what the port looks like meanwhile.
class PagePane : public V_Pane {
public:
    void Update(int32_t code, int32_t, int32_t) override
    {
        if (code != kUpdatePrinter && drawTarget == nullptr)
            return;  // on screen: nothing to see
        codes.push_back(code);
        auto* port = static_cast<V_PrintPort*>(drawTarget);
        int32_t h = 72, v = 72;
        port->GetResolution(h, v);
        bounds = localBounds;
        gdiOnly = gGdiOnly;
        for (int32_t page = 0; page < 3; ++page) {
            if (page > 0)
                port->NextPage();
            SelectPattern(kPatternSolid);
            SetForeColor(kColorBlack);
            SetPenMode(kPenModeCopy);
            PaintRectangle(plat::Rect{h, v, 2 * h, 2 * v});
        }
    }
    std::vector<int32_t> codes;
    plat::Rect bounds{};
    int32_t gdiOnly = 0;

protected:
    ~PagePane() override = default;
};

std::string Run(const std::string& command) { return run_command::Output(command); }

struct PdfFacts {
    int32_t pages = 0;
    double width = 0, height = 0;
};

PdfFacts Info(const fs::path& pdf)
{
    PdfFacts f;
    std::istringstream in(Run("pdfinfo '" + pdf.string() + "'"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Pages:", 0) == 0)
            f.pages = std::atoi(line.c_str() + 6);
        if (line.rfind("Page size:", 0) == 0)
            std::sscanf(line.c_str() + 10, " %lf x %lf", &f.width, &f.height);
    }
    return f;
}

// One page rendered at 72 dpi in grey: width, height and the pixels.
struct Grey {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    [[nodiscard]] uint8_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Grey Render(const fs::path& pdf, int32_t page, const fs::path& work)
{
    Grey g;
    const fs::path prefix = work / "page";
    Run("pdftoppm -r 72 -gray -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" +
        pdf.string() + "' '" + prefix.string() + "'");
    std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
    std::string magic;
    int32_t maxValue = 0;
    in >> magic >> g.width >> g.height >> maxValue;
    in.get();
    g.pixels.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
    if (magic != "P5" || !in)
        g = Grey{};
    in.close();
    fs::remove(prefix.string() + ".pgm");
    return g;
}

class PrintPortTest : public DialogTest {
protected:
    void SetUp() override
    {
        // Only the stand-ins a test writes answer for CUPS.
        work = scratch.Enter("yd-print-");
        ReleasePrintRecord();
        g_printSteps.clear();
        g_dialogsShown = 0;
        g_alerts.clear();
        g_boxes.clear();
        DialogTest::SetUp();
        plat::test::SetPrintDialogShownHook(OnPrintDialog);
        g_replaceAsked.clear();
        g_replaceAnswer = plat::IDYES;
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t type) -> int32_t {
            if ((type & plat::MB_TYPEMASK) == plat::MB_YESNO) {
                g_replaceAsked.emplace_back(text);
                return g_replaceAnswer;
            }
            g_boxes.emplace_back(text);
            return plat::IDOK;
        });
        port = frame->PrintPort();
        ASSERT_NE(port, nullptr);
        pane = NewObject<PagePane>();
        pane->Init(0);
        ASSERT_EQ(window->AddPane(pane), 0);
        Run();
    }
    void TearDown() override
    {
        EXPECT_TRUE(g_printSteps.empty()) << "print dialog answers left over";
        DialogTest::TearDown();
        plat::test::SetPrintDialogShownHook(nullptr);
        plat::test::SetMessageBoxObserver(nullptr);
        plat::test::SetPrinterTechnology(-1);
        ReleasePrintRecord();
        scratch.Leave();
    }
    static void Run() { plat::test::RunUntilIdle(); }

    void WriteStandIn(const std::string& name, const std::string& body) { scratch.WriteStandIn(name, body); }
    void ExpectSquareOnEveryPage(const fs::path& pdf, int32_t pages)
    {
        for (int32_t page = 1; page <= pages; ++page) {
            SCOPED_TRACE(page);
            const Grey g = Render(pdf, page, work);
            ASSERT_GT(g.width, 150);
            // The square covers [72, 144) in both directions at 72 dpi; rendering may soften
            // its edges by one pixel.
            for (const auto& [x, y] : {std::pair{74, 74}, {108, 108}, {141, 141}, {74, 141}})
                EXPECT_LT(g.At(x, y), 64) << x << ", " << y;
            for (const auto& [x, y] : {std::pair{10, 10}, {69, 108}, {108, 69}, {147, 108}, {108, 147},
                                       {g.width - 5, g.height - 5}, {g.width / 2, g.height / 2}})
                EXPECT_GT(g.At(x, y), 240) << x << ", " << y;
        }
    }
    // Files in the work folder other than the bin and config folders.
    std::vector<std::string> Leftovers(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    }

    PrintScratch scratch;
    fs::path work;
    V_PrintPort* port = nullptr;
    PagePane* pane = nullptr;
};

TEST_F(PrintPortTest, ThreePagesPerPaperAndOrientationAtTheirSizeWithTheSquareInPlace)
{
    struct Case {
        int32_t paper;
        bool landscape;
        double width, height;   // points
        int32_t pixelsWide;     // the page at 300 dpi
    };
    const Case cases[] = {
        {0, false, 595.276, 841.89, 2480}, {0, true, 841.89, 595.276, 3508},
        {1, false, 612, 792, 2550},        {1, true, 792, 612, 3300},
        {2, false, 612, 1008, 2550},       {2, true, 1008, 612, 4200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paper " << c.paper << (c.landscape ? " landscape" : " portrait"));
        const fs::path pdf = work / ("garden-" + std::to_string(c.paper) + (c.landscape ? "L" : "P") + ".pdf");
        g_printSteps.push_back(ChooseInSetup(c.paper, c.landscape));
        frame->Notify(kNotifyPrintSetup, 0);
        g_printSteps.push_back(PrintTo(pdf.string()));
        pane->codes.clear();
        EXPECT_EQ(pane->DrawInto(port), 0);
        EXPECT_EQ(pane->codes, std::vector<int32_t>{kUpdatePrinter});
        EXPECT_EQ(pane->bounds.right, c.pixelsWide);
        EXPECT_EQ(pane->gdiOnly, 1) << "paper drawn without GDI only";
        EXPECT_EQ(gGdiOnly, 0) << "GDI only left on after the job";
        EXPECT_EQ(port->JobError(), 0);
        EXPECT_EQ(port->JobContext(), nullptr);
        const PdfFacts facts = Info(pdf);
        EXPECT_EQ(facts.pages, 3);
        EXPECT_NEAR(facts.width, c.width, 0.01);
        EXPECT_NEAR(facts.height, c.height, 0.01);
        ExpectSquareOnEveryPage(pdf, 3);
    }
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_TRUE(g_boxes.empty());
    // Nothing but the PDFs (and the stand-in folders) is left in the folder.
    EXPECT_EQ(Leftovers(work).size(), 2u + 6u);
}

TEST_F(PrintPortTest, CancelWritesNothingAndRefusedPrintersReopenTheDialog)
{
    const fs::path pdf = work / "never.pdf";
    g_printSteps.push_back(Cancel());
    EXPECT_EQ(pane->DrawInto(port), 1);
    EXPECT_TRUE(pane->codes.empty());
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(gGdiOnly, 0);

    // A plotter, then a text-only printer: each its alert and the dialog again; then Cancel.
    // The device's kind is set before the dialog that makes the context closes.
    plat::test::SetPrinterTechnology(plat::DT_PLOTTER);
    g_printSteps.push_back([&](plat::HWND d) {
        PrintTo(pdf.string())(d);
        AnswerAlert();
    });
    g_printSteps.push_back([&](plat::HWND d) {
        plat::test::SetPrinterTechnology(plat::DT_CHARSTREAM);
        PrintTo(pdf.string())(d);
        AnswerAlert();
    });
    g_printSteps.push_back([](plat::HWND d) {
        plat::test::SetPrinterTechnology(-1);
        Cancel()(d);
    });
    g_dialogsShown = 0;
    EXPECT_EQ(pane->DrawInto(port), 1);
    EXPECT_EQ(g_dialogsShown, 3);
    EXPECT_EQ(g_alerts, (std::vector<std::string>{
                            "Plantwright does not support plotters.  Please choose a different printer.",
                            "Plantwright does not support text-only printers.  Please choose a different printer."}));
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_TRUE(g_boxes.empty());

    // Refused once, then a raster printer prints.
    g_alerts.clear();
    plat::test::SetPrinterTechnology(plat::DT_PLOTTER);
    g_printSteps.push_back([&](plat::HWND d) {
        PrintTo(pdf.string())(d);
        AnswerAlert();
    });
    g_printSteps.push_back([&](plat::HWND d) {
        plat::test::SetPrinterTechnology(-1);
        PrintTo(pdf.string())(d);
    });
    EXPECT_EQ(pane->DrawInto(port), 0);
    EXPECT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(Info(pdf).pages, 3);
}

// The failed job's alert shows once the job is over: while it shows, what it uncovers is
// drawn on the screen as usual, not in the job's way of drawing into its printer context
// (which left parts of the Walk View and a white rectangle not drawn again).
TEST_F(PrintPortTest, AFailedJobsAlertShowsOnceTheJobHasEnded)
{
    struct AtAlert {
        int32_t gdiOnly = -1;
        plat::HDC current = nullptr;
        int32_t technology = -1;
    };
    static AtAlert seen;
    seen = AtAlert{};
    g_printSteps.push_back(PrintTo((work / "missing" / "plan.pdf").string()));
    Then([] {
        seen.gdiOnly = gGdiOnly;
        seen.current = GetCurrentDC();
        seen.technology = seen.current != nullptr ? plat::GetDeviceCaps(seen.current, plat::TECHNOLOGY) : -1;
    });
    AnswerAlert();
    EXPECT_EQ(pane->DrawInto(port), 1);
    ASSERT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(seen.gdiOnly, 0) << "the alert ran in the print job's way of drawing";
    EXPECT_NE(seen.technology, plat::DT_RASPRINTER) << "the printer's context was still the one drawn into";
}

// A failed job shows one alert, the print alert followed by the system's reason, and no
// second box after it.
TEST_F(PrintPortTest, AFileThatCannotBeWrittenAlertsOnceAndKeepsTheOldOne)
{
    // No folder to write in: the document cannot even start.
    g_printSteps.push_back(PrintTo((work / "missing" / "plan.pdf").string()));
    AnswerAlert();
    EXPECT_EQ(pane->DrawInto(port), 1);
    EXPECT_EQ(g_alerts, std::vector<std::string>{"An error occurred while printing: No such file or directory"});
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_FALSE(fs::exists(work / "missing"));
    EXPECT_EQ(gGdiOnly, 0);

    // The disk refuses the pages halfway: the old file stays as it was, no temporary is left.
    const fs::path old = work / "plan.pdf";
    std::ofstream(old) << "OLD";
    g_alerts.clear();
    g_printSteps.push_back(PrintTo(old.string()));
    AnswerAlert();
    struct rlimit kept {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    struct rlimit small = kept;
    small.rlim_cur = 2048;
    auto* keptSignal = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t result = pane->DrawInto(port);
    ::setrlimit(RLIMIT_FSIZE, &kept);
    ::signal(SIGXFSZ, keptSignal);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(port->JobError(), -1);
    EXPECT_EQ(g_alerts, std::vector<std::string>{"An error occurred while printing: File too large"});
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    std::ifstream in(old);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "OLD");
    EXPECT_EQ(Leftovers(work).size(), 3u) << "a temporary file was left";
}

// A PDF that is there already is replaced only after the Print dialog asked, as the file
// dialogs ask (it was replaced without a word): No keeps the dialog open and the file as it
// was; Yes prints over it; a new name is not asked about.
TEST_F(PrintPortTest, APdfThatIsThereIsReplacedOnlyWhenTheUserSaysSo)
{
    const fs::path old = work / "plan.pdf";
    std::ofstream(old) << "OLD";
    g_replaceAnswer = plat::IDNO;
    bool stillOpen = false;
    g_printSteps.push_back([&](plat::HWND d) {
        PrintTo(old.string())(d);
        stillOpen = plat::IsWindow(d) && plat::IsWindowVisible(d);
        Cancel()(d);
    });
    EXPECT_EQ(pane->DrawInto(port), 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(g_replaceAsked, std::vector<std::string>{"plan.pdf already exists.\nDo you want to replace it?"});
    std::ifstream in(old);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "OLD");

    g_replaceAsked.clear();
    g_replaceAnswer = plat::IDYES;
    g_printSteps.push_back(PrintTo(old.string()));
    EXPECT_EQ(pane->DrawInto(port), 0);
    EXPECT_EQ(g_replaceAsked.size(), 1u);
    EXPECT_EQ(Info(old).pages, 3);

    g_replaceAsked.clear();
    g_printSteps.push_back(PrintTo((work / "new.pdf").string()));
    EXPECT_EQ(pane->DrawInto(port), 0);
    EXPECT_TRUE(g_replaceAsked.empty());
    EXPECT_EQ(Info(work / "new.pdf").pages, 3);
    EXPECT_TRUE(g_boxes.empty());
}

// A PDF printed over an older one through a link from another folder replaces the file the
// link names: the link stays, the file keeps its permissions, nothing is left beside it.
TEST_F(PrintPortTest, PrintingOverAPdfThroughALinkKeepsTheLinkAndThePermissions)
{
    const fs::path realFolder = work / "prints";
    fs::create_directories(realFolder);
    const fs::path real = realFolder / "plan.pdf";
    std::ofstream(real) << "an older print";
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const fs::path link = work / "plan.pdf";
    fs::create_symlink(real, link);
    g_printSteps.push_back(PrintTo(link.string()));
    EXPECT_EQ(pane->DrawInto(port), 0);
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Info(real).pages, 3);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(realFolder), fs::directory_iterator{}), 1);
}

TEST_F(PrintPortTest, TheDefaultCupsPrinterGetsThePdfThroughLpAndAFailingLpAlerts)
{
    // A temporary folder of the test's own: the check at the end that no PDF stays behind
    // must not see those of other programs printing meanwhile (tests run side by side).
    const fs::path temp = work / "tmp";
    fs::create_directories(temp);
    const ScopedEnv tmpdir("TMPDIR", temp.c_str());
    WriteStandIn("lpstat", "echo 'system default destination: Office'\n");
    const fs::path received = work / "received.pdf", args = work / "lp-args.txt";
    WriteStandIn("lp", "for last; do :; done\necho \"$@\" > '" + args.string() + "'\ncp \"$last\" '" +
                           received.string() + "'\n[ -f '" + (work / "lp-fails").string() + "' ] && exit 3\nexit 0\n");
    EXPECT_EQ(plat::DefaultPrinterName(), "Office");
    port->ReadDefaultPrinter();
    EXPECT_EQ(port->PrinterInstalled(), 1);

    // The record was made before the stand-ins existed: the setup picks the printer.
    g_printSteps.push_back(ChooseInSetup(1, false, 0));
    frame->Notify(kNotifyPrintSetup, 0);
    g_printSteps.push_back([](plat::HWND d) {
        char name[64] = {};
        plat::HWND list = plat::GetDlgItem(d, plat::test::kPrintDestinationList);
        plat::SendMessage(list, plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(plat::SendMessage(list, plat::CB_GETCURSEL, 0, 0)),
                          reinterpret_cast<plat::LPARAM>(name));
        EXPECT_STREQ(name, "Office");
        PrintTo("", 2)(d);
    });
    EXPECT_EQ(pane->DrawInto(port), 0);
    const PdfFacts facts = Info(received);
    EXPECT_EQ(facts.pages, 3);
    EXPECT_NEAR(facts.width, 612, 0.01);
    std::string line;
    std::getline(std::ifstream(args), line);
    EXPECT_EQ(line.rfind("-d Office -n 2 -t Untitled ", 0), 0u) << line;
    ExpectSquareOnEveryPage(received, 1);
    EXPECT_TRUE(g_alerts.empty());

    std::ofstream(work / "lp-fails") << "";
    g_printSteps.push_back(PrintTo(""));
    AnswerAlert();
    g_boxes.clear();
    EXPECT_EQ(pane->DrawInto(port), -1);
    EXPECT_EQ(g_alerts, std::vector<std::string>{"An error occurred while printing: lp ended with status 3"});
    EXPECT_TRUE(g_boxes.empty());
    // No temporary PDF stays behind in the temporary folder.
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(e.path().filename().string().rfind("yardowri-print-", 0), std::string::npos);
}

TEST_F(PrintPortTest, APrinterChosenInOneDocumentIsEveryDocumentsAlsoAfterItClosed)
{
    g_printSteps.push_back(ChooseInSetup(1, true));
    frame->Notify(kNotifyPrintSetup, 0);

    auto* second = NewObject<frame_testing::TestFrame>();
    ASSERT_EQ(second->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    Run();
    ASSERT_NE(second->PrintPort(), port);
    // The first document closes; its port goes, the choice stays.
    window = nullptr;
    pane = nullptr;
    frame->Destroy();
    frame->Free();
    frame = nullptr;
    auto* third = NewObject<frame_testing::TestFrame>();
    ASSERT_EQ(third->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    Run();

    for (V_DocFrame* f : {static_cast<V_DocFrame*>(second), static_cast<V_DocFrame*>(third)}) {
        SetActiveDocFrame(f);  // the view window belongs in this frame's client area
        auto* w = NewObject<V_Window>();
        w->Create(plat::Rect{10, 10, 210, 160}, "View", 50, 40, 600, 500, 0, 0, kWindowCaption, kCloseHide);
        ASSERT_EQ(f->AddWindow(w), 0);
        auto* p = NewObject<PagePane>();
        p->Init(0);
        ASSERT_EQ(w->AddPane(p), 0);
        EXPECT_EQ(w->GetPrintPort(), f->PrintPort());
        const fs::path pdf = work / "letter.pdf";
        g_printSteps.push_back(PrintTo(pdf.string()));
        EXPECT_EQ(p->DrawInto(w->GetPrintPort()), 0);
        const PdfFacts facts = Info(pdf);
        EXPECT_NEAR(facts.width, 792, 0.01);
        EXPECT_NEAR(facts.height, 612, 0.01);
        fs::remove(pdf);
    }
    EXPECT_EQ(g_dialogsShown, 3);
}

TEST_F(PrintPortTest, DeviceAbsentSetOrEmptyTellsWhetherAPrinterIsInstalled)
{
    struct Case {
        const char* value;  // null: no such entry
        int32_t installed;
    };
    const Case cases[] = {{nullptr, 1}, {"Office,winspool,LPT1:", 1}, {"", 0}, {nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
        ASSERT_TRUE(plat::WriteProfileString("windows", "device", c.value));
        // The frame hears of the change as the system told it.
        plat::SendMessage(frame->FrameWindow(), plat::WM_WININICHANGE, 0, 0);
        EXPECT_EQ(port->PrinterInstalled(), c.installed);
        auto* fresh = NewObject<V_PrintPort>();
        fresh->Init();
        EXPECT_EQ(fresh->PrinterInstalled(), c.installed);
        fresh->Dispose();
    }
}

// Asking CUPS for its default printer starts a program: the program's first frame asks
// once, for the shared record; later frames and re-reading the settings do not ask, and
// each Print dialog asks again, so a default changed since start-up is the one offered.
TEST_F(PrintPortTest, TheDefaultPrinterIsAskedOnceAtStartAndAgainByEachDialog)
{
    const fs::path asked = work / "lpstat-runs";
    const auto defaultPrinter = [&](const std::string& name) {
        WriteStandIn("lpstat", "echo run >> '" + asked.string() + "'\necho 'system default destination: " + name +
                                   "'\n");
    };
    const auto queries = [&] {
        std::ifstream in(asked);
        int32_t n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        in.close();
        fs::remove(asked);
        return n;
    };
    const fs::path args = work / "lp-args.txt";
    WriteStandIn("lp", "echo \"$@\" > '" + args.string() + "'\nexit 0\n");
    defaultPrinter("Office");

    // The program starting: no record yet, then its frames.
    ReleasePrintRecord();
    auto* first = NewObject<frame_testing::TestFrame>();
    ASSERT_EQ(first->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    auto* second = NewObject<frame_testing::TestFrame>();
    ASSERT_EQ(second->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    Run();
    EXPECT_EQ(queries(), 1);
    for (V_DocFrame* f : {static_cast<V_DocFrame*>(first), static_cast<V_DocFrame*>(second)}) {
        plat::SendMessage(f->FrameWindow(), plat::WM_WININICHANGE, 0, 0);
        EXPECT_EQ(f->PrintPort()->PrinterInstalled(), 1);
    }
    EXPECT_EQ(queries(), 0);

    // The default printer changes after start-up.
    defaultPrinter("Garden");
    g_printSteps.push_back([](plat::HWND d) {
        const plat::HWND list = plat::GetDlgItem(d, plat::test::kPrintDestinationList);
        char name[64] = {};
        plat::SendMessage(list, plat::CB_GETLBTEXT, 0, reinterpret_cast<plat::LPARAM>(name));
        EXPECT_STREQ(name, "Garden");
        // The printer the record was made with is no longer the default: the file.
        EXPECT_EQ(plat::SendMessage(list, plat::CB_GETCURSEL, 0, 0), 1);
        plat::SendMessage(list, plat::CB_SETCURSEL, 0, 0);
        PrintTo("")(d);
    });
    EXPECT_EQ(pane->DrawInto(port), 0);
    EXPECT_EQ(queries(), 1);
    std::string line;
    std::getline(std::ifstream(args), line);
    EXPECT_EQ(line.rfind("-d Garden -n 1 ", 0), 0u) << line;
}

}  // namespace
