// V_PlanViewPane: the base of every scrollable, zoomable two-dimensional view of the world
// (the edit pane, and through it the Design pane and the plan editors). It keeps the zoom,
// the scroll position in world units, the mapping between world coordinates (16.16, y up)
// and window pixels (y down), the world's edges in pixels, the link between scroll-bar
// positions and world units, automatic scrolling while dragging, and the background with
// the area beyond the world greyed. Derived panes draw the scene themselves and hear
// through InvalidateGeometry when cached projections go stale.
//
// Mapping: p.x = rnd(zoom * w.x) - origin.x, p.y = rnd(-zoom * w.y) - origin.y with
// origin = (zoom * scroll.x, -zoom * scroll.y); the scroll position is the world point at
// pane pixel (0, 0). rnd rounds a fraction of 0x8000 or more up. Pixels stay within
// -16383..16383; products saturate at +-32767 instead of wrapping.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_pane.h"
#include "plat/geometry.h"
#include "scene/vector3.h"

// The world square's half side in world units, and the pixel range of every mapping.
constexpr int32_t kPlanWorldHalf = 32767;
constexpr int32_t kPlanPixelLimit = 16383;
// Scroll-bar positions run over half the pixel range.
constexpr int32_t kPlanScrollLimit = 8191;
// Tracking point of the zoom anchor's pixel.
constexpr int32_t kPlanAnchorPoint = 6;
// Update code of drawing into another port at that port's size (the zoom is set for it).
constexpr int32_t kPlanUpdateOtherPort = 10;
// Update code that only recomputes the origin and paints the background.
constexpr int32_t kPlanUpdateBackground = 11;
// Update code of a redraw at the current scroll position.
constexpr int32_t kPlanUpdateRedraw = -2;

class V_PlanViewPane : public V_Pane {
public:
    // V_Pane::Init(flags), then white background, magnification 1.0, scroll and anchor at
    // (0, 0), zoom and inverse 1.0, world limits (-32768, -32767, 32767, 32767).
    void Init(int32_t flags) override;
    // Automatic scrolling while dragging: one line step towards a mouse point (window
    // pixels) outside the pane; 1 when it scrolled. The tracking points move along.
    int32_t Scroll(int32_t mouseX, int32_t mouseY) override;
    void FitToWindow() override;
    // Scroll-bar set-up: origin and limits, the factors between scroll positions and world
    // units, the bars' positions and steps.
    void ComputeScrollLimits() override;
    // Codes: -2 redraw where it is; 2 scrolled (the anchor moves along); 10 sets the zoom
    // for another port and draws nothing; 11 background only; any other: background,
    // items, the grey beyond the world. Positions are the scroll bars'.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The derived pane's world extent with top and bottom negated.
    void GetContentRect(plat::Rect& out) override;
    void SetupVScroll() override;
    void SetupHScroll() override;
    int32_t AcceptsDrop(V_Pane* source) override;
    void Drop(int32_t x, int32_t y, V_Pane* source) override;
    // Applies the magnification (zoom = magnification / base scale), keeping the zoom
    // anchor under its pixel. Not finite or not above 0: nothing changes.
    virtual void SetZoom(double magnification);
    // The pane's cached projections are stale (zoom changed, pane resized); nothing here.
    virtual void InvalidateGeometry();

    // Mode 1 relative to the scroll position (clamped to +-16383); other modes scale only.
    [[nodiscard]] plat::Point WorldToScreen(V_Point2 w, int32_t mode) const;
    // Mode 1 adds the scroll position. Pixels are taken as 16-bit values.
    [[nodiscard]] V_Point2 ScreenToWorld(plat::Point p, int32_t mode) const;
    [[nodiscard]] V_Point2 ScrollToWorld(int32_t x, int32_t y) const;
    [[nodiscard]] plat::Point WorldToScroll(V_Point2 w) const;
    void SetScrollPosition(V_Point2 w) { scroll = w; }
    [[nodiscard]] V_Point2 GetScrollPosition() const { return scroll; }
    // scroll -= b - a; origin and limits follow; a placed pane refreshes its scroll bars.
    void ShiftOrigin(V_Point2 a, V_Point2 b);
    void UpdateOriginAndLimits(V_Point2 s);
    // The zoom and its inverse for the magnification, with the origin and limits at the
    // present scroll position; the anchor, the scroll bars and cached projections are left
    // as they are (SetZoom's first half). Not finite or not above 0: nothing changes.
    void SetZoomOnly(double magnification);
    // The four values the rulers' scale state gives (zoom shift is always 0).
    void SetZoomFixed(Fixed zoom, int32_t zoomShift, Fixed inverse, int32_t inverseShift);
    // The magnification that fits the pixel rectangle into the pane; the zoom anchor becomes
    // the world point at its centre. An empty pane or rectangle changes nothing and answers
    // the current magnification.
    [[nodiscard]] double ZoomForRect(const plat::Rect& r);
    // Rounded toward zero to multiples of the steps; a step of 0 leaves its axis alone.
    [[nodiscard]] static V_Point2 SnapToGrid(V_Point2 w, Fixed stepX, Fixed stepY);
    // Flag 0 moves a point whose pixel lies outside the visible area onto its edge, flag 1
    // to the pane's centre; inside, w comes back unchanged.
    [[nodiscard]] V_Point2 ClampWorldPoint(V_Point2 w, int32_t flag) const;
    // Degrees (16.16) to radians (16.16).
    [[nodiscard]] static Fixed DegreesToRadians(Fixed degrees);
    // The part of localBounds the pane's scroll bars leave uncovered (the bars take the
    // right and bottom edges of the pane's window), and its middle pixel: what the user
    // sees, and where a view centred on a point shows it.
    [[nodiscard]] plat::Rect VisibleBounds() const;
    [[nodiscard]] plat::Point VisibleMiddle() const;
    void SetBackColor(const RGB48& c) { background = c; }

    [[nodiscard]] double GetMagnification() const { return magnification; }
    [[nodiscard]] Fixed GetZoomFixed() const { return zoom; }
    void SetZoomAnchor(V_Point2 w) { anchor = w; }
    [[nodiscard]] V_Point2 GetZoomAnchor() const { return anchor; }

    // Fields in the design's order after V_Pane's.
    RGB48 background{};
    double baseScale = 0;      // 1.0, never changed
    double magnification = 0;  // zoom = magnification / base scale
    V_Point2 scroll{};         // world point at pane pixel (0, 0)
    V_Point2 anchor{};         // keeps its pixel while the zoom changes
    plat::Point origin{};      // zoom x scroll in pixels, vertical negated
    // Window-pixel points of the editing tools, moved along when the pane scrolls itself;
    // kPlanAnchorPoint is the zoom anchor's pixel.
    plat::Point tracking[8] = {};
    plat::Rect worldLimits{};  // the world's edges in window pixels, within +-16383
    Fixed zoom = 0;            // pixels per world unit
    Fixed inverse = 0;         // world units per pixel times 2^inverseShift
    int32_t zoomShift = 0;     // always 0
    int32_t inverseShift = 0;  // 0..10
    Fixed worldPerStep[2] = {};  // world units per scroll position (x 2^shift); y negative
    Fixed stepsPerWorld[2] = {}; // the reverse; y negative
    int32_t scrollShifts[4] = {};
    int32_t hLineStep = 0;
    int32_t vLineStep = 0;
    int32_t spare = 0;

protected:
    ~V_PlanViewPane() override = default;
    // The derived pane's world extent (world units, y up: top above bottom); none here.
    virtual void GetWorldRect(plat::Rect& out);

private:
    void PaintBackground();
    void RefreshScrollBars();
};
