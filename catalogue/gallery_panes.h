// The small panes around a library window's grid: the gallery selector at the top (a
// drop-down of the galleries of the window's kind), the name of the chosen entry (the
// botanical name for catalogue plants), a passive 3-D preview of it, the two buttons that
// turn the preview around the entry, and an empty placeholder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/gallery_grid.h"
#include "framework/controls_items.h"
#include "framework/v_pane.h"
#include "views/navigation_bar.h"
#include "views/walk_pane.h"

// Icons of the rotate buttons (glyphs of the button font).
inline constexpr int32_t kGalleryTurnLeftIcon = 192;
inline constexpr int32_t kGalleryTurnRightIcon = 194;
// 256ths of a turn per press and per hold step.
inline constexpr int32_t kGalleryTurnStep = 4;
// Program ticks a button must be held before its turns repeat: a quick click, which may
// well span a tick or two, turns once.
inline constexpr uint32_t kGalleryHoldDelayTicks = 12;
// The drop-down list reaches this far below the selector.
inline constexpr int32_t kGalleryMenuDropHeight = 120;

inline constexpr const char* kGalleryTitleHelp = "Click here for a pop-up list of available galleries.";
inline constexpr const char* kGalleryTurnLeftHelp = "Press this button to rotate the selected gallery item to the left.";
inline constexpr const char* kGalleryTurnRightHelp = "Press this button to rotate the selected gallery item to the right.";
inline constexpr const char* kGalleryNameHelp = "This is the name of the currently selected gallery item below.";
inline constexpr const char* kGalleryPreviewHelp = "This is the currently selected gallery item.";

// The menu line of a gallery library: its name without extension, lower case after the
// first letter, as "%s Gallery" (3-D) or "%s 2-D Gallery".
[[nodiscard]] std::string GalleryMenuText(const std::string& fileName, bool threeD);
// The lines of the galleries of one kind, in list order.
[[nodiscard]] std::vector<std::string> GalleryMenuLines(bool threeD);
// The choice of line s (1-based): the current gallery index of that kind becomes s - 1
// and -141 (3-D) or -142 (2-D) is posted to the front frame, even for the gallery shown.
// Nothing for 0 or a line past the galleries. True when posted.
bool ChooseGallery(int32_t line, bool threeD);

// Draws "Objects" on the standard pane background; the base of the small caption panes.
class V_ObjectsCaptionPane : public V_Pane {
public:
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void MouseDown(int32_t, int32_t, int32_t) override {}
    void MouseUp(int32_t, int32_t, int32_t) override {}
    void MouseTrack(int32_t, int32_t, int32_t, int32_t) override {}
    virtual void SetWindow(V_GalleryHost* owner) { window = owner; }

protected:
    ~V_ObjectsCaptionPane() override = default;
    // The pane's background in the standard pattern for the screen's depth.
    void FillBackground();
    // `text` in font 1 at 9 points, style 1, at (x, y); font 0 at 12 afterwards.
    void DrawCaption(const char* text, int32_t x, int32_t y, int32_t width, bool transparent);

    V_GalleryHost* window = nullptr;
};

class V_GalleryTitlePane;

class V_GalleryMenu : public V_ComboItem {
public:
    // The galleries of the owner's kind, then the current one selected.
    void FillList() override;
    // The base's handling, then ChooseGallery.
    [[nodiscard]] int32_t Notify(plat::HWND from, int32_t code) override;
    // The text of the selected line ("" for none).
    [[nodiscard]] std::string CurrentText() const;
    void SetThreeD(bool flag) { threeD = flag; }
    [[nodiscard]] int32_t Selection() const { return selection; }
    void SetSelection(int32_t s) { selection = s; }
    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines; }
    // What a change to line `s` does (what Notify runs once the list closed).
    void SelectionChanged(int32_t s);

protected:
    ~V_GalleryMenu() override = default;

private:
    std::vector<std::string> lines;
    int32_t selection = 0;
    bool threeD = true;
};

class V_GalleryTitlePane : public V_ObjectsCaptionPane {
public:
    void Init(int32_t flags) override;
    // The menu goes with the pane.
    void Destroy() override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // A press that is not a double click shows the galleries as a list below the strip.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    // Also makes the menu for the window's kind.
    void SetWindow(V_GalleryHost* owner) override;
    [[nodiscard]] V_GalleryMenu* Menu() const { return menu; }

protected:
    ~V_GalleryTitlePane() override = default;

private:
    V_GalleryMenu* menu = nullptr;
};

class V_GalleryNamePane : public V_ObjectsCaptionPane {
public:
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    // What the pane shows: the botanical name of a catalogue plant named like the selected
    // row, else the row's caption ("" without a selection).
    [[nodiscard]] std::string Text() const;

protected:
    ~V_GalleryNamePane() override = default;
};

class V_GallerySpacerPane : public V_Pane {
public:
    void Update(int32_t, int32_t, int32_t) override {}
    void MouseDown(int32_t, int32_t, int32_t) override {}
    void MouseTrack(int32_t, int32_t, int32_t, int32_t) override {}
    void AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t) override { rect = plat::Rect{}; }
    void SetWindow(V_GalleryHost* owner) { window = owner; }

protected:
    ~V_GallerySpacerPane() override = default;

private:
    V_GalleryHost* window = nullptr;
};

class V_GalleryPreviewPane : public V_WalkPane {
public:
    // Code 10 prints (quality 0, monochrome when the preferences ask), others draw a frame
    // at quality 1 (0 for code 11, a busy pane or a program not running); then the frame
    // around it and the copy to the screen.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void MouseDown(int32_t, int32_t, int32_t) override {}
    void MouseUp(int32_t, int32_t, int32_t) override {}
    void MouseTrack(int32_t, int32_t, int32_t, int32_t) override {}
    [[nodiscard]] int32_t DoCommand(int32_t, int32_t) override { return 0; }
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    void SetWindow(V_GalleryHost* owner) { window = owner; }
    void SetBusy(bool flag) { busy = flag; }
    [[nodiscard]] int32_t LastCode() const { return lastCode; }
    [[nodiscard]] int32_t LastQuality() const { return lastQuality; }

protected:
    ~V_GalleryPreviewPane() override = default;

private:
    V_GalleryHost* window = nullptr;
    int32_t lastCode = 0;
    int32_t lastQuality = -1;
    bool busy = false;
};

class V_GalleryRotateBar : public V_NavigationBar {
public:
    // Two buttons: 192 turns left, 194 right.
    void Populate() override;
    void Click(int32_t index, int32_t flags) override;
    void ButtonReleased(int32_t, int32_t, int32_t) override {}
    // Every tracking step while a button stays pressed turns once more, from
    // kGalleryHoldDelayTicks after the press on.
    void ButtonTracked(int32_t index, int32_t lastIndex, int32_t flags) override;
    // One step of the orbit around the selected entry's centre, from its stored view
    // with the turn accumulated in the grid; the heading steps from its present value.
    void Rotate(bool toTheRight);
    void SetWindow(V_GalleryHost* owner) { window = owner; }

protected:
    ~V_GalleryRotateBar() override = default;

private:
    V_GalleryHost* window = nullptr;
};

class V_GalleryRotateHost : public V_BarHostPane {
public:
    // The rotate bar instead of the navigation bar.
    void AttachBar(V_Controller* newController, V_SceneObserver* observer) override;
    // The window places kind 45; the buttons share the width.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void SetWindow(V_GalleryHost* owner);
    [[nodiscard]] V_GalleryRotateBar* RotateBar() const;

protected:
    ~V_GalleryRotateHost() override = default;
};
