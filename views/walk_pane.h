// V_WalkPane: the real-time 3-D view of a walk window. Each update renders the observer's
// frame into the shared pane offscreen and copies it to the screen, with the cross hair,
// the zone ticks and the letterbox bars over it; it prints itself (in bands where the
// printer takes device-independent rows); clicks select surfaces or objects by the
// navigation mode of the window's bar host pane; in walk mode the pointer steers the
// observer (MouseTrack) and the status line explains the zone under it (ShowHelp).
//
// Zones: with the centre (cx, cy) and the zone steps zoneWidth (> 0) and zoneHeight (< 0),
// a point's column is (x - cx) / zoneWidth and its row (y - cy) / zoneHeight, both
// truncated toward zero: the row grows upward. The zone index sets how hard the walk is
// pushed (ZoneWalk, ZoneTurn); the tracking ticks of the pane framework (while a button,
// Shift or Ctrl is held) take the steps, each as long as the clock says has passed since
// the last (views/walk_pacer.h), so the walk goes at one speed whatever the frame rate.
//
// Drawing: Update repaints now (it is the pane's update); nothing is marked for later.
#pragma once

#include <array>
#include <cstdint>

#include "framework/v_pane.h"
#include "plat/geometry.h"
#include "views/walk_modes.h"
#include "views/walk_pacer.h"

class V_Controller;
class V_SceneObserver;

// The memory alert of the banded print.
inline constexpr const char* kPrintMemoryMessage =
    "There is not enough memory allocated to complete this operation.";

class V_WalkPane : public V_Pane {
public:
    // ---- Overrides of V_Pane, in slot order -----------------------------------------------
    // Always 0: the steps come from held buttons and modifiers, not idle ticks.
    [[nodiscard]] int32_t WantsTicks() override { return 0; }
    void Init(int32_t flags) override;
    void Destroy() override;
    // Code 10 prints, 11 draws the frame only (still export), others draw the screen.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The layout: the controller places part 31.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // Zone steps, letterbox and the observer's view half size.
    void SizeChanged() override;
    // Notes a press that activates the window over this pane in walk mode: that press only
    // brings the view forward (a select-mode click or a bar press is left alone).
    void Activate() override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    [[nodiscard]] int32_t KeyDown(int32_t key, int32_t flags) override;
    // 'CTRV', 'CTRO', 'ELIT', 'PRNT' and 'TILT': 1; others 0.
    [[nodiscard]] int32_t DoCommand(int32_t code, int32_t argument) override;
    // One navigation step for the point (see the top).
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    // The zone's text in the status line, hot within 8 pixels of the point.
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    // ---- New slot --------------------------------------------------------------------------
    virtual void SetTargets(V_Controller* newController, V_SceneObserver* newObserver);

    // 1 when the ratio changed (SizeChanged has run), else 0. 0 and 0: fill the pane.
    int32_t SetAspect(int16_t width, int16_t height);
    void SetOptions(int32_t word) { walkOptions = static_cast<int16_t>(word); }
    // The observer's kOpt... word. A change steps the scene's frame stamp, so the next
    // frame sorts and draws afresh instead of repeating the last frame's lists.
    void SetObserverOptions(uint32_t word);
    [[nodiscard]] int32_t TestOption(int32_t bits) const { return walkOptions & bits; }
    // The help text for a point and modifier flags, by the navigation mode.
    [[nodiscard]] const char* GetHelpText(int32_t x, int32_t y, int32_t flags) const;
    // The navigation mode of the window's bar host pane (walk without one).
    [[nodiscard]] int32_t NavigationMode() const;
    // The point the walker looks at, in world units: where the line of sight meets the face
    // drawn in the middle of the pane; without one, where it meets the ground (z = 0) when
    // it looks down, else the ground kLookAheadFeet ahead. Picks, so it redraws the view.
    [[nodiscard]] std::array<double, 3> LookedAtPoint();
    static constexpr double kLookAheadFeet = 50.0;

    // Steps for a zone index d (|d| capped at 6): translation sign(d) 2^(|d| + 1) units,
    // rotation sign(d) 2^(|d| - 1) 256ths of a turn; 0 for d = 0.
    [[nodiscard]] static int32_t StepLength(int32_t d);
    [[nodiscard]] static int32_t TurnStep(int32_t d);
    // The zone's drive for the walk pacer: the step tables relative to zone 3, so zone 3
    // walks at a person's pace and turns at 60 degrees a second, each zone out doubling.
    [[nodiscard]] static double ZoneWalk(int32_t d);
    [[nodiscard]] static double ZoneTurn(int32_t d);
    // Hover steering: a pause longer than this begins a new stretch.
    static constexpr uint32_t kHoverPauseMs = 250;
    // The press of an activation reaches the pane within this time of it.
    static constexpr uint32_t kActivationPressMs = 500;

    // Fields in the design's order after the pane's.
    V_Controller* controller = nullptr;
    V_SceneObserver* observer = nullptr;
    int32_t zoneWidth = 0;
    int32_t zoneHeight = 0;
    int16_t aspectWidth = 0;
    int16_t aspectHeight = 0;
    int16_t walkOptions = 0;  // kWalk... bits (the pane's own `options` is V_Pane's)
    int16_t exporting = 0;    // 1 while a movie export draws through the pane
    plat::Rect viewport{};
    plat::Rect firstBar{};
    plat::Rect secondBar{};
    int16_t lastUpdateCode = 0;
    // Kept beside the design's fields: the rectangle the last screen update copied.
    plat::Rect copyRect{};
    // Paces the steering by the clock (views/walk_pacer.h).
    V_WalkPacer pacer;
    // 1 from an activating press until its release; when the activation came.
    int32_t activatingPress = 0;
    uint32_t activationMs = 0;

protected:
    ~V_WalkPane() override = default;

private:
    void Print();
    void DrawOverlays();
    void Notify(int32_t type, int32_t code, int32_t extra);
    void ClickToSelect(int32_t x, int32_t y, int32_t flags, int32_t mode);
    // One paced step for the pointer at (x, y) with the modifier flags.
    void StepAt(int32_t x, int32_t y, int32_t flags, uint32_t maxGapMs);
};

// A listening point (start-up timing, tests): called as a screen update of a walk pane
// begins (done 0) and once its frame was copied to the screen (done 1). Null: nothing.
extern void (*gWalkScreenFrameHook)(V_WalkPane* pane, int32_t done);

// The walk pane among the window's panes; null when there is none.
[[nodiscard]] V_WalkPane* FindWalkPane(const V_Window* window);
