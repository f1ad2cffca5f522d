// The plant report: its page header, its lines and its pages.
#include "catalogue/plant_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogue/plant_link.h"
#include "catalogue/properties_dialog.h"
#include "framework/colour.h"
#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/port.h"
#include "framework/print_port.h"

namespace {

// Asks which plants to list, then prints them page by page through a print port. PrintPlantReport
// makes a pane; its Init runs the choice dialog and, after OK and with a port, starts the drawing,
// and the printing itself is done by Update under kUpdatePrinter. For each page, DrawPageHeader
// works out the column edges and the vertical limits and hands them to DrawRows. DrawRows moves a
// shared line index on, and Update starts further pages until that index has passed the last line.
constexpr const char* kReportTitle = "Yardora Plantwright";
constexpr const char* kHeads[5] = {"Quantity", "Common Name", "Botanical Name", "Price", "Total"};
// Six edges bound five columns: column i runs from edge i to edge i + 1, so the last entry is only
// the right limit of the last head.
constexpr double kEdgeFractions[kReportColumnEdges] = {0.05, 0.15, 0.45, 0.75, 0.85, 0.90};
constexpr double kTopFraction = 0.04;
constexpr double kBottomFraction = 0.90;
constexpr int32_t kTitlePoints = 24;
constexpr int32_t kHeadPoints = 12;
constexpr int32_t kLinePoints = 9;

// The heads' font height: the nominal one, made smaller until every head fits its column
// with a little room to spare (on A4 "Quantity" in 12 points ran into "Common Name").
int32_t HeadFontHeight(int32_t nominal, const int32_t* edges)
{
    int32_t height = nominal;
    const int32_t smallest = std::max(1, nominal / 3);
    // The font is selected before measuring because TextWidth measures in the current font. From a
    // nominal 50 the heights tried are 50, 45, 40, 36 and so on down to the floor of 16, which is
    // returned even if a head is still too wide.
    for (;;) {
        (void)SelectFont(kFaceSans, height, kStyleBold | kStyleItalic | kStyleUnderline);
        bool fits = true;
        for (int32_t i = 0; i < 5 && fits; ++i) {
            const int32_t room = edges[i + 1] - edges[i];
            // A twentieth of the column stays free, at least one pixel: in a column of 100 pixels
            // a head may be 95 wide.
            const int32_t gap = std::max(1, room / 20);
            fits = TextWidth(kHeads[i], 0, static_cast<int32_t>(std::strlen(kHeads[i]))) <= room - gap;
        }
        if (fits || height <= smallest)
            return height;
        height = std::max(smallest, height * 9 / 10);
    }
}

void DrawText(const char* text, int32_t x, int32_t y)
{
    if (text == nullptr)
        return;
    DrawTextAt(text, 0, static_cast<int32_t>(std::strlen(text)), plat::Point{x, y});
}

// An empty vector's data() may be null, so it becomes an empty string here. A name that is not
// empty must end in a zero, since DrawText measures it with strlen.
const char* NameOf(const std::vector<char>& name) { return name.empty() ? "" : name.data(); }

}  // namespace

int32_t V_PlantReportPane::Init(int32_t flags, V_PrintPort* port)
{
    V_Pane::Init(flags);
    newWanted = 1;
    existingWanted = 0;
    if (V_ReportChoiceDialog::Run(newWanted, existingWanted) != kPropertiesOk)
        return 0;
    // Stored before DrawInto, because Update prints nothing while printPort is null.
    printPort = port;
    if (port == nullptr)
        return 0;
    return DrawInto(port);
}

void V_PlantReportPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    V_Pane::Update(code, hScrollPos, vScrollPos);
    if (code != kUpdatePrinter || printPort == nullptr)
        return;
    pagesPrinted = 0;
    // Built once for the whole report, so the index carried from page to page refers to one
    // unchanging list.
    const std::vector<CPlantReportLine> lines = gPlantList.BuildReportLines(newWanted != 0, existingWanted != 0);
    int32_t h = hRes > 0 ? hRes : kPortResolution;
    int32_t v = vRes > 0 ? vRes : kPortResolution;
    printPort->GetResolution(h, v);
    (void)h;
    DrawingStateScope keep;
    SetForeColor(kColorBlack);
    SetBackgroundMode(kBackgroundTransparent);
    // One page with its header even without lines; then a page per run of lines.
    int32_t index = 0;
    int32_t page = 1;
    do {
        // Called between pages only; a report of one page never gets here.
        if (page > 1)
            (void)printPort->NextPage();
        int32_t edges[kReportColumnEdges] = {};
        int32_t top = 0, bottom = 0;
        DrawPageHeader(v, edges, top, bottom, page);
        DrawRows(v, edges, top, bottom, index, lines);
        ++pagesPrinted;
        ++page;
    } while (index < static_cast<int32_t>(lines.size()));
}

void V_PlantReportPane::DrawPageHeader(int32_t resolution, int32_t* edges, int32_t& top, int32_t& bottom,
                                       int32_t page)
{
    const int32_t width = localBounds.right - localBounds.left;
    const int32_t height = localBounds.bottom - localBounds.top;
    for (int32_t i = 0; i < kReportColumnEdges; ++i)
        edges[i] = static_cast<int32_t>(kEdgeFractions[i] * width);
    top = static_cast<int32_t>(kTopFraction * height);
    bottom = static_cast<int32_t>(kBottomFraction * height);
    // At 600 dots per inch the title is 200 pixels high and a head 100. The header then moves top
    // down by 200 for the title, 200 for the provenance line and 150 for the heads, 550 in all.
    const int32_t titleHeight = ReportFontHeight(resolution, kTitlePoints);
    const int32_t headHeight = ReportFontHeight(resolution, kHeadPoints);
    (void)SelectFont(kFaceSans, titleHeight, kStyleBold);
    DrawText(kReportTitle, edges[0], top);
    top += titleHeight;
    // Under the title: which garden, printed when, beside the page number (cut short
    // where the page number begins).
    (void)SelectFont(kFaceSans, headHeight, 0);
    std::string provenance = PrintProvenance();
    // The provenance may run up to one head height before the page number, which starts at the
    // fifth edge.
    const int32_t room = edges[4] - edges[0] - headHeight;
    while (!provenance.empty() &&
           TextWidth(provenance.c_str(), 0, static_cast<int32_t>(provenance.size())) > room)
        provenance.pop_back();
    DrawText(provenance.c_str(), edges[0], top);
    char number[32];
    std::snprintf(number, sizeof number, "Page %d", page);
    (void)SelectFont(kFaceSans, headHeight, kStyleBold);
    DrawText(number, edges[4], top);
    top += 2 * headHeight;
    (void)SelectFont(kFaceSans, HeadFontHeight(headHeight, edges), kStyleBold | kStyleItalic | kStyleUnderline);
    for (int32_t i = 0; i < 5; ++i)
        DrawText(kHeads[i], edges[i], top);
    // The nominal head height is used even when the heads were drawn smaller, so the rows start at
    // the same distance below the title either way.
    top += ReportLinePitch(headHeight);
}

void V_PlantReportPane::DrawRows(int32_t resolution, const int32_t* edges, int32_t top, int32_t bottom,
                                 int32_t& index, const std::vector<CPlantReportLine>& lines)
{
    const int32_t lineHeight = ReportFontHeight(resolution, kLinePoints);
    (void)SelectFont(kFaceSans, lineHeight, 0);
    const int32_t count = static_cast<int32_t>(lines.size());
    // The first line of a page is drawn even below the limit: a page too short for any
    // line would otherwise start pages without end.
    bool first = true;
    // The test is on where a line starts, not where it ends. With a pitch of 112, top 830 and
    // bottom 1054, lines go at 830 and 942, and the next, at 1054, is left for the following page.
    while (index >= 0 && index < count && (first || top < bottom)) {
        const CPlantReportLine& line = lines[static_cast<size_t>(index)];
        char quantity[16];
        std::snprintf(quantity, sizeof quantity, "%d", line.count);
        DrawText(quantity, edges[0], top);
        DrawText(NameOf(line.commonName), edges[1], top);
        DrawText(NameOf(line.botanicalName), edges[2], top);
        top += ReportLinePitch(lineHeight);
        ++index;
        first = false;
    }
}

int32_t PrintPlantReport(V_PrintPort* port)
{
    auto* pane = NewObject<V_PlantReportPane>();
    if (pane == nullptr)
        return 0;
    // 0 comes back for a cancelled choice and for a null port alike; the pane is destroyed
    // whatever the answer.
    const int32_t result = pane->Init(0, port);
    pane->Destroy();
    return result;
}
