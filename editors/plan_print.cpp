// Printing the Design pane: the whole garden on one page at a round scale, under a header
// that names the garden, the day and the scale.
#include "editors/plan_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "editors/design_pane.h"
#include "document/preferences.h"
#include "framework/drawing_layer.h"
#include "framework/print_port.h"
#include "scene/garden_object.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "views/plan_drawing.h"

namespace {

// A scale "1 in = N ft" puts 12 N world inches on an inch of paper; "1 cm = N m", 100 N.
constexpr double kInchesPerFoot = 12.0;
constexpr double kCentimetresPerMetre = 100.0;
// Unit codes of the document's units that are metric (millimetre to kilometre).
constexpr int16_t kFirstMetricUnit = 5;
constexpr int16_t kLastMetricUnit = 8;
// The header's type size in points, the margins in inches.
constexpr double kHeaderPoints = 10.0;
constexpr double kMarginInches = 0.5;
// Scale of a garden with nothing in it, in world inches per inch of paper: 1 in = 10 ft.
constexpr double kEmptyGardenScale = 120.0;

}  // namespace

V_PlanPrintScale ChoosePlanPrintScale(double needed, bool metric)
{
    const double perUnit = metric ? kCentimetresPerMetre : kInchesPerFoot;
    // Steps of at most half as much again: the garden fills two thirds of the room or more.
    static constexpr double kRound[] = {1, 1.5, 2, 2.5, 3, 4, 5, 6, 8};
    const double* first = std::begin(kRound);
    const double* last = std::end(kRound);
    const double least = metric ? 0.1 : 1.0;
    const double wanted = std::isfinite(needed) && needed > 0 ? needed / perUnit : least;
    double chosen = least;
    // The first round value at or above the wanted one, a hair of tolerance given (a scale
    // worked out from whole pixels may miss a round one by rounding alone).
    for (double power = least; power < 1e12; power *= 10) {
        const double* hit = std::find_if(first, last, [&](double m) { return m * power >= wanted * (1 - 1e-9); });
        if (hit != last) {
            chosen = *hit * power;
            break;
        }
    }
    V_PlanPrintScale scale;
    scale.worldPerPageInch = chosen * perUnit;
    char text[64];
    if (metric)
        std::snprintf(text, sizeof text, "Scale: 1 cm = %g m", chosen);
    else
        std::snprintf(text, sizeof text, "Scale: 1 in = %g ft", chosen);
    scale.text = text;
    return scale;
}

void V_DesignPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    if (code == kUpdatePrinter && dynamic_cast<V_PrintPort*>(drawTarget) != nullptr && world != nullptr &&
        planView != nullptr) {
        PrintPlan();
        return;
    }
    V_EditPane::Update(code, hScrollPos, vScrollPos);
}

bool V_DesignPane::PrintedExtent(V_Point2& low, V_Point2& high) const
{
    if (world == nullptr || planView == nullptr)
        return false;
    // The ground of a new garden is some 1,900 ft wide: beside it the garden would be a
    // speck. It counts only when nothing else is there; the sky never does.
    const V_Object3D* ground = PlantListGetGroundObject();
    const V_Object3D* sky = PlantListGetSkyObject();
    bool any = false;
    for (const bool groundOnly : {false, true}) {
        for (int32_t i = 0; i < world->ChildCount(); ++i) {
            const auto* o = dynamic_cast<const V_GardenObject*>(world->Child(i));
            if (o == nullptr || o == sky || (o == ground) != groundOnly || (o->GetLockFlags() & kLockHidden) != 0 ||
                (LayerFlags(o->GetLayer()) & kLayerHidden) != 0)
                continue;
            V_Point2 a{}, b{};
            if (!BoxInView(o->worldBox, 0, a, b))
                continue;
            low = any ? V_Point2{std::min(low.x, a.x), std::min(low.y, a.y)} : a;
            high = any ? V_Point2{std::max(high.x, b.x), std::max(high.y, b.y)} : b;
            any = true;
        }
        if (any)
            return true;
    }
    return false;
}

void V_DesignPane::PrintPlan()
{
    auto* port = dynamic_cast<V_PrintPort*>(drawTarget);
    int32_t dotsH = 72, dotsV = 72;
    if (port != nullptr)
        port->GetResolution(dotsH, dotsV);
    const double dpi = std::min(dotsH, dotsV);
    const plat::Rect page = localBounds;
    const auto margin = static_cast<int32_t>(std::lround(kMarginInches * dpi));
    const int32_t textHeight = std::max<int32_t>(1, static_cast<int32_t>(std::lround(kHeaderPoints * dpi / 72)));
    // Two header lines and a third's room below them, then the plan's room to the margins.
    plat::Rect area{page.left + margin, page.top + margin + 3 * textHeight, page.right - margin, page.bottom - margin};
    if (area.right - area.left < 2 || area.bottom - area.top < 2)
        area = page;

    V_Point2 low{}, high{};
    const bool any = PrintedExtent(low, high);
    const double areaWidth = (area.right - area.left) / dpi, areaHeight = (area.bottom - area.top) / dpi;
    const double needed = any ? std::max(FixedToDouble(high.x - low.x) / areaWidth,
                                         FixedToDouble(high.y - low.y) / areaHeight)
                              : kEmptyGardenScale;
    const V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
    const int16_t unit = preferences != nullptr && preferences->Units() != nullptr ? preferences->Units()->unit : 0;
    const V_PlanPrintScale scale =
        ChoosePlanPrintScale(needed, unit >= kFirstMetricUnit && unit <= kLastMetricUnit);

    // The pane is framed for the page: the garden's middle at the middle of the plan's room.
    const Fixed keptZoom = zoom, keptInverse = inverse;
    const int32_t keptZoomShift = zoomShift, keptInverseShift = inverseShift;
    const double keptMagnification = magnification;
    const V_Point2 keptScroll = scroll;
    const double z = dpi / scale.worldPerPageInch;  // page pixels per world unit
    const double middleH = any ? (FixedToDouble(low.x) + FixedToDouble(high.x)) / 2 : 0;
    const double middleV = any ? (FixedToDouble(low.y) + FixedToDouble(high.y)) / 2 : 0;
    const auto inWorld = [](double v) { return DoubleToFixed(std::clamp(v, -32767.0, 32767.0)); };
    SetZoomOnly(z * baseScale);
    scroll = V_Point2{inWorld(middleH - (area.left + area.right) / 2.0 / z),
                      inWorld(middleV + (area.top + area.bottom) / 2.0 / z)};
    UpdateOriginAndLimits(scroll);
    // Framed on the whole page: what reaches beyond the garden's box (the ground's edges
    // when other objects are there) is cut at the paper's edge, not drawn along the plan's.
    SetPlanViewFrame();
    FrameView();
    // Projected at the page's zoom, drawn, and projected again at the screen's before their
    // next use there.
    InvalidateGeometry();
    world->AddPlanView(planView);
    SetPenMode(kPenModeNormal);
    SelectPattern(kPatternSolid);
    SetForeColor(kColorBlack);
    DrawPlanObjectOutlines(*world, *planView);
    SetPenMode(kPenModeNormal);
    SelectPattern(kPatternSolid);
    InvalidateGeometry();

    SetForeColor(kColorBlack);
    SetBackgroundMode(kBackgroundTransparent);
    const std::string provenance = PrintProvenance();
    (void)SelectFont(kFaceSans, textHeight, kStyleBold);
    DrawTextAt(provenance.c_str(), 0, static_cast<int32_t>(provenance.size()),
               plat::Point{area.left, page.top + margin});
    (void)SelectFont(kFaceSans, textHeight, 0);
    DrawTextAt(scale.text.c_str(), 0, static_cast<int32_t>(scale.text.size()),
               plat::Point{area.left, page.top + margin + textHeight + textHeight / 4});

    zoom = keptZoom;
    inverse = keptInverse;
    zoomShift = keptZoomShift;
    inverseShift = keptInverseShift;
    magnification = keptMagnification;
    scroll = keptScroll;
    UpdateOriginAndLimits(scroll);
}
