// The plant report printed to a PDF on the headless backend and read back with pdftotext
// and pdfinfo: the lines by species, the 300-dpi fonts and pitch, a second page when the
// lines overflow, Cancel, a garden with nothing to list, and pages too short for a line.
#include "catalogue/plant_report.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "catalogue/properties_dialog.h"
#include "catalogue_test_support.h"
#include "document/document_hooks.h"
#include "framework/doc_frame.h"
#include "framework/print_port.h"
#include "plat/config.h"
#include "plat/controls.h"
#include "plat/msgbox.h"
#include "plat/print.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/framework/print_scratch.h"
#include "tests/run_command.h"

using namespace catalogue_test;
using namespace dialog_testing;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPoplar = 1;   // "Tall Poplar", "Populus nigra"
constexpr uint32_t kJuniper = 2;  // "Wide Juniper", "Juniperus horizontalis"
constexpr uint32_t kMaple = 4;    // "Long Maple"
constexpr int32_t kExtraPlants = 56;  // more species than an A4 page holds lines

std::string Run(const std::string& command) { return run_command::Output(command); }

int32_t PageCount(const fs::path& pdf)
{
    std::istringstream in(Run("pdfinfo '" + pdf.string() + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return 0;
}

// The words of one page (0: all pages), in reading order, one line of text per line.
std::string PageText(const fs::path& pdf, int32_t page = 0)
{
    std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return Run("pdftotext -layout" + range + " '" + pdf.string() + "' - 2>/dev/null");
}

// Each word's box on the first page, in points, from pdftotext -bbox.
struct WordBox {
    std::string word;
    double xMin, yMin, xMax, yMax;
};
std::vector<WordBox> Boxes(const fs::path& pdf)
{
    std::vector<WordBox> out;
    std::istringstream in(Run("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' - 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        WordBox b{};
        const size_t open = line.find("<word ");
        if (open == std::string::npos)
            continue;
        if (std::sscanf(line.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.xMin,
                        &b.yMin, &b.xMax, &b.yMax) != 4)
            continue;
        const size_t start = line.find('>', open);
        const size_t end = line.find("</word>");
        if (start == std::string::npos || end == std::string::npos || end <= start)
            continue;
        b.word = line.substr(start + 1, end - start - 1);
        out.push_back(b);
    }
    return out;
}
const WordBox* Find(const std::vector<WordBox>& boxes, const std::string& word)
{
    for (const WordBox& b : boxes)
        if (b.word == word)
            return &b;
    return nullptr;
}

// A print port whose pages answer a size of our choosing: the job and its PDF are real,
// the report lays itself out on the smaller page.
class SmallPagePort : public V_PrintPort {
public:
    void GetBounds(plat::Rect& out) override { out = bounds; }
    plat::Rect bounds{};

protected:
    ~SmallPagePort() override = default;
};

class PlantReportTest : public DialogTest {
protected:
    void SetUp() override
    {
        work = scratch.Enter("yd-report-");
        // No CUPS printer: the Print dialog writes its PDF to the file it names.
        scratch.WriteStandIn("lpstat", "exit 1\n");
        ReleasePrintRecord();
        DialogTest::SetUp();
        g_printDialogs = 0;
        g_pdf = (work / "report.pdf").string();
        plat::test::SetPrintDialogShownHook([](plat::HWND d) {
            ++g_printDialogs;
            plat::SetWindowText(plat::GetDlgItem(d, plat::test::kPrintFileField), g_pdf.c_str());
            plat::SendMessage(plat::GetDlgItem(d, plat::IDOK), plat::BM_CLICK, 0, 0);
        });
        ASSERT_EQ(CreateTextureLibrary(), 0);
        OdbClearRegistry();
        InstallPlantServices();
        std::vector<PlantRow> rows = GoodPlants();
        for (int32_t i = 0; i < kExtraPlants; ++i) {
            char common[32], botanical[32];
            std::snprintf(common, sizeof common, "Shrub%02d", i);
            std::snprintf(botanical, sizeof botanical, "Frutex%02d", i);
            rows.push_back(Row(common, botanical, 4, 4, static_cast<uint8_t>(i), 3.0f, 5.0f, 1.0f, 1.0f));
        }
        WriteCatalogue((work / "content.db").string(), rows);
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, (work / "content.db").c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        port = frame->PrintPort();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override
    {
        links.clear();
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        gSetGardenEnvironmentHook = nullptr;
        gPlantList.SetEnvironment(0, 3);
        ClosePlantCatalogue();
        DestroyTextureLibrary();
        OdbClearRegistry();
        DialogTest::TearDown();
        plat::test::SetPrintDialogShownHook(nullptr);
        ReleasePrintRecord();
        scratch.Leave();
    }
    void Plants(uint32_t id, int32_t count, int16_t existing)
    {
        for (int32_t i = 0; i < count; ++i)
            links.push_back(std::make_unique<CPlantLink>(id, 0, 5.0, 1.0, 1.0, existing, nullptr));
    }
    // Answers the report choice: the boxes to click, then OK or Cancel.
    static void Choose(std::vector<const char*> clicks, int32_t button)
    {
        Then([clicks, button] {
            V_DialogPane* d = FrontDialog();
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->Title(), "Yardora Report");
            for (const char* title : clicks) {
                V_ItemList* items = d->GetItems();
                for (int32_t i = 0; i < items->Count(); ++i)
                    if (auto* b = dynamic_cast<V_ButtonItem*>(items->Item(i)); b != nullptr && std::string(b->Title()) == title)
                        b->Clicked();
            }
            ClickControl(button);
        });
    }
    int32_t Print(V_PrintPort* into)
    {
        auto* pane = NewObject<V_PlantReportPane>();
        const int32_t answer = pane->Init(0, into);
        pages = pane->pagesPrinted;
        pane->Destroy();
        return answer;
    }

    static inline int32_t g_printDialogs = 0;
    static inline std::string g_pdf;
    PrintScratch scratch;
    fs::path work;
    V_PrintPort* port = nullptr;
    std::vector<std::unique_ptr<CPlantLink>> links;
    int32_t pages = 0;
};

TEST(PlantReportGeometry, FontHeightsAndPitchRoundDown)
{
    struct Case {
        int32_t dpi, points, height, pitch;
    };
    const Case cases[] = {{300, 24, 100, 150}, {300, 12, 50, 75}, {300, 9, 37, 55}, {72, 9, 9, 13}, {96, 12, 16, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.points << " points");
        EXPECT_EQ(ReportFontHeight(c.dpi, c.points), c.height);
        EXPECT_EQ(ReportLinePitch(ReportFontHeight(c.dpi, c.points)), c.pitch);
    }
}

TEST_F(PlantReportTest, LinesBySpeciesWithTheHeadsAtTheirSizes)
{
    Plants(kPoplar, 10, 0);
    Plants(kJuniper, 3, 0);
    Plants(kMaple, 2, 1);  // existing: not in the default choice
    Choose({}, plat::IDOK);
    EXPECT_EQ(Print(port), 0);
    EXPECT_EQ(g_printDialogs, 1);
    ASSERT_TRUE(fs::exists(g_pdf));
    EXPECT_EQ(PageCount(g_pdf), 1);
    EXPECT_EQ(pages, 1);
    const std::string text = PageText(g_pdf);
    for (const char* expected : {"Yardora Plantwright", "Page 1", "Quantity", "Common Name", "Botanical Name", "Price",
                                 "Total", "Tall Poplar", "Populus nigra", "Wide Juniper", "Juniperus horizontalis"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
    EXPECT_EQ(text.find("Long Maple"), std::string::npos);

    // At 300 dpi: title 100, heads 50, lines 37 pixels high, lines 55 pixels apart. The
    // word boxes scale with the font, so their heights keep those proportions.
    const std::vector<WordBox> boxes = Boxes(g_pdf);
    const WordBox* title = Find(boxes, "Yardora");
    const WordBox* head = Find(boxes, "Quantity");
    const WordBox* ten = Find(boxes, "10");
    const WordBox* three = Find(boxes, "3");
    ASSERT_TRUE(title != nullptr && head != nullptr && ten != nullptr && three != nullptr);
    const double line = ten->yMax - ten->yMin;
    EXPECT_NEAR((title->yMax - title->yMin) / line, 100.0 / 37.0, 0.05);
    // The heads are 12 points or smaller, as small as they must be to fit their columns: on
    // A4 (595 points wide) each ends before the next column's edge, the last before 0.90.
    EXPECT_LE((head->yMax - head->yMin) / line, 50.0 / 37.0 + 0.05);
    EXPECT_GE((head->yMax - head->yMin) / line, 1.0);
    const double pageWidth = 595.276;
    const struct {
        const char* lastWord;
        double edge;  // the next column's edge, as a share of the width
    } heads[] = {{"Quantity", 0.15}, {"Name", 0.45}, {"Name", 0.75}, {"Price", 0.85}, {"Total", 0.90}};
    std::vector<const WordBox*> names;
    for (const WordBox& b : boxes)
        if (b.word == "Name")
            names.push_back(&b);
    ASSERT_EQ(names.size(), 2u);
    for (size_t i = 0; i < std::size(heads); ++i) {
        SCOPED_TRACE(heads[i].lastWord);
        const WordBox* box = i == 1 ? names[0] : i == 2 ? names[1] : Find(boxes, heads[i].lastWord);
        ASSERT_NE(box, nullptr);
        EXPECT_LT(box->xMax, heads[i].edge * pageWidth);
    }
    // Under the title: the garden's name and today's date.
    char today[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(localtime_r(&now, &local), nullptr);
    ASSERT_GT(std::strftime(today, sizeof today, "%B %Y", &local), 0u);
    const std::string date = std::to_string(local.tm_mday) + " " + today;
    EXPECT_NE(text.find(date), std::string::npos) << date << " not in:\n" << text;
    char frameTitle[kTitleCapacity] = {};
    frame->GetTitle(frameTitle);
    ASSERT_NE(frameTitle[0], '\0');
    EXPECT_NE(text.find(frameTitle), std::string::npos) << frameTitle << " not in:\n" << text;
    EXPECT_NEAR((three->yMin - ten->yMin) * 300.0 / 72.0, 55.0, 0.01);
    // The quantity column starts at 0.05 of the page's width (A4: 2480 pixels).
    EXPECT_NEAR(ten->xMin * 300.0 / 72.0, 124.0, 1.0);
    // The first line's top: 0.04 H + 100 + 2 x 50 + 75 pixels (A4: 3508 pixels high).
    EXPECT_NEAR(title->yMin * 300.0 / 72.0, 140.0, 40.0);
}

TEST_F(PlantReportTest, LinesBeyondTheLimitGoOnOnPageTwo)
{
    for (uint32_t id = 5; id < 5 + kExtraPlants; ++id)
        Plants(id, 1, 0);
    Choose({}, plat::IDOK);
    EXPECT_EQ(Print(port), 0);
    EXPECT_EQ(PageCount(g_pdf), 2);
    const std::string first = PageText(g_pdf, 1);
    const std::string second = PageText(g_pdf, 2);
    EXPECT_NE(first.find("Page 1"), std::string::npos);
    EXPECT_NE(second.find("Page 2"), std::string::npos);
    EXPECT_NE(second.find("Quantity"), std::string::npos) << "page 2 has its heads";
    // Every species once, none twice: page 1 ends where page 2 starts.
    for (int32_t i = 0; i < kExtraPlants; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Shrub%02d", i);
        const bool onFirst = first.find(name) != std::string::npos;
        const bool onSecond = second.find(name) != std::string::npos;
        EXPECT_NE(onFirst, onSecond) << name;
    }
    EXPECT_NE(first.find("Shrub00"), std::string::npos);
    EXPECT_NE(second.find("Shrub55"), std::string::npos);
}

TEST_F(PlantReportTest, ChoicesCancelAndNothingToList)
{
    Plants(kPoplar, 2, 1);
    Plants(kJuniper, 4, 1);
    struct Case {
        const char* what;
        std::vector<const char*> clicks;
        int32_t button;
        int32_t answer;
        int32_t pdfPages;  // 0: nothing printed
        std::vector<const char*> present, absent;
    };
    const Case cases[] = {
        {"Cancel", {}, plat::IDCANCEL, 0, 0, {}, {}},
        {"existing plants only, default choice", {}, plat::IDOK, 0, 1, {"Page 1", "Quantity", "Total"},
         {"Tall Poplar", "Wide Juniper"}},
        {"existing plants chosen", {"Existing Plants"}, plat::IDOK, 0, 1, {"Tall Poplar", "Wide Juniper"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(g_pdf);
        g_printDialogs = 0;
        Choose(c.clicks, c.button);
        EXPECT_EQ(Print(port), c.answer);
        if (c.pdfPages == 0) {
            EXPECT_EQ(g_printDialogs, 0);
            EXPECT_FALSE(fs::exists(g_pdf));
            continue;
        }
        EXPECT_EQ(PageCount(g_pdf), c.pdfPages);
        const std::string text = PageText(g_pdf);
        for (const char* word : c.present)
            EXPECT_NE(text.find(word), std::string::npos) << word;
        for (const char* word : c.absent)
            EXPECT_EQ(text.find(word), std::string::npos) << word;
    }
}

// Pages too short for any line below the header still take one each, so the report ends;
// a page with room for two takes two.
TEST_F(PlantReportTest, ShortPagesTakeAtLeastOneLine)
{
    Plants(kPoplar, 1, 0);
    Plants(kJuniper, 1, 0);
    Plants(kMaple, 1, 0);
    struct Case {
        const char* what;
        plat::Rect bounds;
        int32_t pages;
    };
    // 420 high: the lines start at 16 + 275 = 291, the limit is 378: two lines fit.
    const Case cases[] = {{"tiny", {0, 0, 200, 100}, 3}, {"room for two", {0, 0, 2480, 420}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* small = NewObject<SmallPagePort>();
        small->Init();
        small->bounds = c.bounds;
        fs::remove(g_pdf);
        Choose({}, plat::IDOK);
        EXPECT_EQ(Print(small), 0);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(PageCount(g_pdf), c.pages);
        const std::string last = PageText(g_pdf, c.pages);
        EXPECT_NE(last.find("Page " + std::to_string(c.pages)), std::string::npos);
        // On the tiny page the columns overlap; the maple's botanical name shows it is there.
        EXPECT_NE(last.find("pseudoplatanus"), std::string::npos) << "the last line on the last page:\n" << last;
        EXPECT_EQ(PageText(g_pdf, 1).find("pseudoplatanus"), std::string::npos);
        small->Dispose();
    }
}

}  // namespace
