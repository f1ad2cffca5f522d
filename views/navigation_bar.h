// The navigation bar under the walk pane: V_BarHostPane, a strip one scroll bar high that
// keeps the navigation mode the walk pane reads, and V_NavigationBar, its row of fourteen
// buttons: three radio buttons for the mode, orbit, four held moves and two held climbs,
// and home.
//
// The button group's mouse protocol (framework/popup.h) gives a press as Click, every
// tracking tick while the pointer stays on the pressed button as ButtonTracked (the bar's
// Hold) and the release as ButtonReleased (the bar's Release). A held move goes as far as
// the time it was held says (views/walk_pacer.h), whatever the frame rate. Moves go through the
// observer's MoveWithCollision when the window's walk pane has kWalkCollision, else Move,
// and notify the window (type 5, code 1015) after each; around every action on a button
// above 3 the bar host pane lets go of its drawing so that the walk pane can draw.
#pragma once

#include <cstdint>

#include "framework/button_group.h"
#include "framework/popup.h"
#include "views/walk_modes.h"
#include "views/walk_pacer.h"

class V_Controller;
class V_NavigationBar;
class V_SceneObserver;

// Buttons of the bar.
inline constexpr int32_t kNavButtonCount = 14;
inline constexpr int32_t kNavButtonWalk = 0;
inline constexpr int32_t kNavButtonSurface = 1;
inline constexpr int32_t kNavButtonObject = 2;
inline constexpr int32_t kNavButtonOrbit = 4;
inline constexpr int32_t kNavButtonForward = 6;
inline constexpr int32_t kNavButtonBackward = 7;
inline constexpr int32_t kNavButtonLeft = 8;
inline constexpr int32_t kNavButtonRight = 9;
inline constexpr int32_t kNavButtonUp = 10;
inline constexpr int32_t kNavButtonDown = 11;
inline constexpr int32_t kNavButtonHome = 13;
// The cell width of a bar without buttons.
inline constexpr int32_t kNavEmptyCellWidth = 18;
// The orbit the orbit button starts when it is let go: 5 degrees a frame round what the
// walker looks at, looking down at it at 345 degrees, until a key or a click.
inline constexpr int32_t kOrbitStep = 5;
inline constexpr int32_t kOrbitElevation = 345;

class V_BarHostPane : public V_PopupPane {
public:
    // The pop-up pane's update, then a black line along the row above the pane.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The layout: the controller places part 32; the cells share the width.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // ---- New slot ----
    // Makes and populates the bar, gives it its targets, takes it as the pane's group;
    // walk mode.
    virtual void AttachBar(V_Controller* newController, V_SceneObserver* observer);

    void SetMode(int32_t newMode) { navigationMode = newMode; }
    [[nodiscard]] int32_t GetMode() const { return navigationMode; }
    [[nodiscard]] V_NavigationBar* Bar() const;

    // Fields after the pop-up pane's.
    V_Controller* controller = nullptr;
    int32_t navigationMode = 0;  // kNavWalk, kNavSelectSurface, kNavSelectObject

protected:
    ~V_BarHostPane() override = default;
};

// The bar host pane among the window's panes; null when there is none.
[[nodiscard]] V_BarHostPane* FindBarHost(const V_Window* window);

class V_NavigationBar : public V_ButtonGroup {
public:
    // ---- Overrides of V_ButtonGroup ----
    // The press (its state already flipped by the group).
    void Click(int32_t index, int32_t flags) override;
    // The release: Release of the button under the pointer, else of the pressed one.
    void ButtonReleased(int32_t index, int32_t pressedIndex, int32_t flags) override;
    // A tracking tick: Hold while the pointer stays on the pressed button, from the
    // program tick after the press on.
    void ButtonTracked(int32_t index, int32_t lastIndex, int32_t flags) override;
    // ---- The bar's own ----
    void Release(int32_t index);
    void Hold(int32_t index);
    // Stretched rows of up to 14 cells, the 14 buttons with their help, walk mode down.
    virtual void Populate();
    void SetTargets(V_Controller* newController, V_SceneObserver* newObserver);

    // Fields after the group's.
    V_Controller* controller = nullptr;
    V_SceneObserver* observer = nullptr;
    int32_t orbitArmed = 0;
    // Kept beside the design's fields: the program tick of the last press. A hold comes
    // from a later tick only, so a click that is over within one tick acts once.
    uint32_t pressTicks = 0;
    // Paces the held moves by the clock, from the press to the release.
    V_WalkPacer pacer;

protected:
    ~V_NavigationBar() override = default;

private:
    // The mode buttons: `index` down, the other two up, the host's mode.
    void ChooseMode(int32_t index);
    // One move of a held button (6 to 11), then the window is told.
    void MoveFor(int32_t index);
    [[nodiscard]] V_BarHostPane* Host() const;
    // Circles what the walker looks at (V_WalkPane::LookedAtPoint) until a key or a click;
    // the world origin without a walk pane.
    void OrbitLookedAt();
};
