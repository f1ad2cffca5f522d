// The button groups and small panes around a Design window's plan pane: the Design tool
// palette and its view palette, the shape palette with its three shape groups, the tool
// bar every two-dimensional editor shows in its tool host (with the bar that hides and
// shows the tools), the depth ruler, the header pane and the frame pane.
//
// The groups are filled with characters of the button face (content/fonts/BtnFnt-16.txt);
// the icon numbers double as tool numbers. A click goes to the owner window's DoButton
// with the icon, the key flags and the click kind (1 single, 2 double).
//
// Who makes what: a Design window asks its document for children 13 (tool palette), 14
// (shape palette), 29 (depth ruler), 30 (header pane) and 53 (view palette), so every
// Design window of a document shares them; the window makes them in its CreateChild as
//     13: NewChildGroup<V_DesignToolPalette>(3)
//     14: NewChildGroup<V_ShapePalette>(3)
//     29: NewDepthRuler()
//     30: NewHeaderPane()
//     53: NewChildGroup<V_DesignViewPalette>(3)
// The tool host, the hide-tools host and the frame pane are every editor window's own,
// made through gEditPartMakers (InstallEditPartMakers).
#pragma once

#include <cstdint>

#include "document/edit_window.h"
#include "document/ruler_pane.h"
#include "framework/button_group.h"
#include "framework/v_pane.h"

class V_Controller;
class V_EditWindow;
class V_ToolPaletteHost;

// ---- Icons ----------------------------------------------------------------------------------
// The tool bar's buttons.
constexpr int32_t kBarIconSelect = 188;
constexpr int32_t kBarIconZoomIn = 180;
constexpr int32_t kBarIconZoomOut = 178;
constexpr int32_t kBarIconLock = 138;
constexpr int32_t kBarIconResize = 182;
constexpr int32_t kBarIconRotate = 184;
constexpr int32_t kBarIconTop = 172;
constexpr int32_t kBarIconFront = 174;
constexpr int32_t kBarIconRight = 176;
constexpr int32_t kBarIconEditSurface = 190;
// A Surface Editor's side buttons and its way back.
constexpr int32_t kBarIconOutside = 200;
constexpr int32_t kBarIconInside = 198;
constexpr int32_t kBarIconBoth = 202;
constexpr int32_t kBarIconBack = 204;
// The hide/show-tools button.
constexpr int32_t kIconHideTools = 158;

// The Surface Editor's window kind: its tool bar carries the side buttons.
constexpr int32_t kSurfaceEditorKind = 63;
// Button indexes of the tool bar: 0..5 and 9 are the tools, 6..8 the views.
constexpr int32_t kBarFirstView = 6;
constexpr int32_t kBarLastView = 8;
constexpr int32_t kBarLastButton = 9;
// Right edge of the tool host while the tools are shown.
constexpr int32_t kToolHostWidth = 75;

inline constexpr const char* kHideToolsText = "Click here to hide the tools.";
inline constexpr const char* kShowToolsText = "Click here to show the tools.";

// The tool a tool-bar icon stands for: 188 select (56), 182 resize (140), 184 rotate (73),
// 190 edit surface (61); every other icon is its own tool.
[[nodiscard]] int32_t ToolForBarIcon(int32_t icon);

// ---- The Design palettes --------------------------------------------------------------------

// Child 13: three columns; 85, 65, 56, 35, 53, 50, 67, 63, 73, 74, 61, 106; Select (56) down.
// The window gives buttons 1, 3 and 8 their alternatives (view group, shape-outline group,
// view palette).
class V_DesignToolPalette : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_DesignToolPalette() override = default;
};

// Child 53: three columns; 73, 140, 139; the first down.
class V_DesignViewPalette : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_DesignViewPalette() override = default;
};

// The shape palette's alternatives: A (110, 105, 102; first down), B (107, 103), C (111, 104).
class V_ShapeGroupA : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_ShapeGroupA() override = default;
};
class V_ShapeGroupB : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_ShapeGroupB() override = default;
};
class V_ShapeGroupC : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_ShapeGroupC() override = default;
};

// Child 14: fill modes 96, 95, 94 (a double click applies 0xFFFF, 0x8000, 0 to the
// selection) and shapes 110, 107, 111 carrying groups A, B and C; one fill mode and one
// shape are always down (buttons 0 and 3 at start). Destroy frees the three groups.
class V_ShapePalette : public V_ModeGroup {
public:
    void Populate() override;
    void Destroy() override;

    V_ShapeGroupA* groupA = nullptr;  // owned
    V_ShapeGroupB* groupB = nullptr;  // owned
    V_ShapeGroupC* groupC = nullptr;  // owned

protected:
    ~V_ShapePalette() override = default;
};

// ---- The tool bar and its hosts ---------------------------------------------------------

// The bar in the tool host of every editor window: stretched rows of at most three; six
// tool buttons (0..5) and Edit Surface (9) form one set, the view buttons (6..8) the other,
// each set with one button down. A view button posts 'VTOP', 'VFRN' or 'VRIT' (a Surface
// Editor's: 'VOUT', 'VINS', 'BOTH'); a Surface Editor's last button posts 'VRGB'.
class V_DesignToolBar : public V_ButtonGroup {
public:
    using V_ButtonGroup::SelectButton;

    // Rows of three; the ten buttons with their help texts; Select and Top down.
    void Populate();
    // Binds the window (its DoButton hears 188, single click); a Surface Editor's bar
    // takes the side buttons in place of 6..9.
    void SetOwner(V_Controller* window) override;
    // A press: the view buttons post their command, the clicked button goes down and the
    // others of its set up; the window hears the button's tool with the click kind.
    void Click(int32_t index, int32_t flags) override;
    // After a release: one button of each set down again (Press with no index).
    void ButtonReleased(int32_t index, int32_t pressedIndex, int32_t flags) override;
    // The window's own choice: as a click, but the window hears of it only when `index`
    // differs from `previous`.
    void SelectButton(int32_t index, int32_t previous, int32_t flags);
    // `index` 9 while it shows 204 posts 'VRGB'. -1 (after a release): Select down and tool
    // 56 told when no tool button is down; the remembered view button down when no view is.
    void Press(int32_t index);
    // A Surface Editor's side: button 6 with the flag, else 7; 8 up.
    void SetSideButtons(int32_t flag);

    V_Controller* owner = nullptr;
    V_ToolPaletteHost* host = nullptr;

protected:
    ~V_DesignToolBar() override = default;

private:
    void Choose(int32_t index, int32_t flags, bool tell);
    void RememberView(int32_t index);
};

// The tool host (layout code 34): shows the tool bar, at most 75 pixels wide; no width at
// all while the tools are hidden. 'ARRO' returns the bar to Select.
class V_ToolPaletteHost : public V_EditPartPane {
public:
    // Tools shown, Top the remembered view.
    void Init(int32_t flags) override;
    void Destroy() override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    // 'ARRO': buttons 9 and 3..5 up, Select down, the view button down again; 1. Else 0.
    int32_t DoCommand(int32_t code, int32_t argument) override;
    // Makes the bar for the window when it has none yet.
    void Bind(V_EditWindow* window, int32_t code) override;
    [[nodiscard]] int32_t IsShown() override { return ToolsShown(); }

    void CreateBar(V_EditWindow* window);
    [[nodiscard]] int32_t ToolsShown() const { return toolsShown; }
    void SetToolsShown(int32_t flag) { toolsShown = flag != 0 ? 1 : 0; }
    void SelectSide(int32_t flag);

    V_DesignToolBar* bar = nullptr;  // owned
    int32_t toolsShown = 0;  // 1 from Init
    int32_t viewIndex = 0;   // the view button pressed last; 6 from Init

protected:
    ~V_ToolPaletteHost() override = default;

private:
    int32_t pressIndex = -1;
    int32_t lastIndex = -1;
    int32_t pressedFlag = 0;
};

// The hide/show-tools bar: one button (158), down while the tools show.
class V_HideToolsBar : public V_RadioGroup {
public:
    void Populate() override;
    void Click(int32_t index, int32_t flags) override;
    // Ignored with `flag`; else the tools are hidden or shown (the host's flag inverted),
    // the help text and the button follow, and the window's panes are fitted again.
    void Toggle(int32_t index, int32_t flag);

    V_ToolPaletteHost* toolHost = nullptr;  // the window's
    V_EditWindow* window = nullptr;

protected:
    ~V_HideToolsBar() override = default;
};

// The hide-tools host (layout code 33, the corner between the rulers): the bar over its
// whole rectangle and a black frame one pixel outside.
class V_HideToolsHost : public V_EditPartPane {
public:
    void Destroy() override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    void Bind(V_EditWindow* window, int32_t code) override;
    // Whether the window's tools show (its tool host's flag; 1 without a host).
    [[nodiscard]] int32_t ToolsShown() const;

    void CreateBar(V_EditWindow* window);

    V_HideToolsBar* bar = nullptr;  // owned

protected:
    ~V_HideToolsHost() override = default;
};

// The strip below the texture bar (child 36) down to the window's bottom.
class V_FramePane : public V_EditPartPane {
public:
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void SetOwner(V_EditWindow* window) { Bind(window, 0); }

protected:
    ~V_FramePane() override = default;
};

// ---- The depth ruler and the header pane ------------------------------------------------

// Child 29: the ruler along the view's line of sight, shown in the depth-ruler palette
// window and shared by a document's Design windows; its owner is the active one. Its
// content is the object-defaults range along the depth axis (values grow upwards). A
// marker held past an end scrolls it at most one step per 12 ticks.
class V_DesignRuler : public V_RulerPane {
public:
    // The whole rectangle it is given; on placing, 0 at the middle of its height, flags 19.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Layout(plat::Rect& rect, int32_t arg) override;
    void GetContentRect(plat::Rect& out) override;
    // The ruler's press; a double click on the range marker applies it to the selection
    // (the owner's ApplyRulerRange along the ruler's axis) and ends the drag.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    // One step of the ruler's scroll step along its direction, then a wait until 12 ticks
    // have passed since the step began (plat::Sleep: a fake clock is advanced instead). 1.
    int32_t Scroll(int32_t dx, int32_t dy) override;

    // The top pixel values automatic scrolling has reached, which the content takes in.
    int32_t widened = 0;
    int32_t widenedTop = 0;
    int32_t widenedBottom = 0;
    int32_t scrollSteps = 0;  // automatic scroll steps taken

protected:
    ~V_DesignRuler() override = default;
};

// Initialised with its vertical scroll part, axis 3, vertical, flag byte 0x13 and its
// second marker handle. Null without memory.
[[nodiscard]] V_DesignRuler* NewDepthRuler();

// Child 30: the bottom 16 pixels of its rectangle; a white strip with the split symbol
// (':' of the symbol face) in its right-hand box. A press fits the window's panes again.
class V_DesignHeaderPane : public V_Pane {
public:
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;

    V_Controller* owner = nullptr;

protected:
    ~V_DesignHeaderPane() override = default;
};

// Initialised without scroll parts. Null without memory.
[[nodiscard]] V_DesignHeaderPane* NewHeaderPane();

// ---- Installation -----------------------------------------------------------------------
// Points gEditPartMakers.infoBar, .toolPaletteHost, .hideToolsHost and .framePane at the
// editors' parts. Run at start-up beside the editors' other hooks.
void InstallEditPartMakers();
