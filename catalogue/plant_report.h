// V_PlantReportPane: the printed plant report. It asks which plants to list (the report
// choice dialog), then draws itself into a print port: one line per species with the
// number of plants, the common and the botanical name, under the title, the page number
// and the column heads, page after page.
//
// Page geometry is in the port's device pixels: columns at 0.05, 0.15, 0.45, 0.75, 0.85
// and 0.90 of the width, the first line at 0.04 of the height, no line started below 0.90
// of it, fonts LOGPIXELSY x points / 72 pixels high and lines 1.5 font heights apart.
// Every page takes at least one line, however short the page, so the report always ends;
// a report without lines is one page with the header.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/v_pane.h"

class V_PrintPort;
struct CPlantReportLine;

// The pixel height of a font of `points` at `dotsPerInch` (whole pixels, rounded down).
[[nodiscard]] constexpr int32_t ReportFontHeight(int32_t dotsPerInch, int32_t points)
{
    return dotsPerInch * points / 72;
}
// The distance between lines of a font that high (1.5 times, rounded down).
[[nodiscard]] constexpr int32_t ReportLinePitch(int32_t fontHeight) { return fontHeight * 3 / 2; }

constexpr int32_t kReportColumnEdges = 6;

class V_PlantReportPane : public V_Pane {
public:
    using V_Pane::Init;
    // Asks for the choice; 0 when the user cancelled (nothing printed), else what drawing
    // into the port answered (0 printed).
    int32_t Init(int32_t flags, V_PrintPort* port);
    // Code kUpdatePrinter prints the report into the print port.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;

    // The title, "Page %d" and the heads at `top`, which moves below them; the column
    // edges and the bottom limit come out.
    void DrawPageHeader(int32_t resolution, int32_t* edges, int32_t& top, int32_t& bottom, int32_t page);
    // Lines from `index` on while they fit above `bottom` (at least one); `index` moves
    // past the lines drawn.
    void DrawRows(int32_t resolution, const int32_t* edges, int32_t top, int32_t bottom, int32_t& index,
                  const std::vector<CPlantReportLine>& lines);

    int32_t newWanted = 1;
    int32_t existingWanted = 0;
    V_PrintPort* printPort = nullptr;
    // Pages the last printing started (tests and diagnostics).
    int32_t pagesPrinted = 0;

protected:
    ~V_PlantReportPane() override = default;
};

// Makes a report pane, prints it to the port as the user chooses, and frees it. What
// Init answered.
int32_t PrintPlantReport(V_PrintPort* port);
