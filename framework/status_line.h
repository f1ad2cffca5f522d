// The status line of a document frame: a borderless windoid 20 pixels high kept over the
// bottom of the frame's client area. Its one pane shows the help text of whatever the
// pointer is over and, at its right end, a gauge of the free memory.
//
// Ownership: the frame that made it (V_DocFrame::CreateStatusLine) owns it; it passes
// with the frame window to another frame (V_DocFrame::HandOverWindow) and is disposed of
// by the frame's Destroy. Panes reach the active frame's line through ShowStatusText
// (framework/v_pane.h), which asks the active owner (V_DocFrame::SetStatusText).
#pragma once

#include <cstdint>

#include "framework/v_object.h"
#include "framework/v_pane.h"
#include "plat/geometry.h"

class V_Window;

// The pane's own update code: redraw only what changed since the last drawing.
constexpr int32_t kStatusUpdatePartial = -12345;
// Characters of the help text, terminator included; longer texts are cut.
constexpr int32_t kStatusTextCapacity = 256;
// Layout inside the pane, from its right edge (pane coordinates).
constexpr int32_t kStatusInset = 3;
constexpr int32_t kStatusGaugeWidth = 104;     // the gauge box: its left at inset right - 104
constexpr int32_t kStatusTextRightGap = 107;   // the text box ends this far before the inset right
constexpr int32_t kStatusBarWidth = 100;
constexpr int32_t kStatusBarHeight = 4;

class V_StatusPane : public V_Pane {
public:
    // No scroll bars, empty text, 100 per cent free.
    void InitStatus();
    // kStatusUpdatePartial: the text box when the text changed, else the bar when the
    // percentage changed, else nothing. Any other code: everything.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // Over the text box the line's own help, over the gauge the free memory in kilobytes.
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;

    // Store the text (cut to kStatusTextCapacity - 1); textChanged tells whether it differs.
    void SetText(const char* newText);
    // Re-reads the free memory; gaugeChanged tells whether the percentage moved.
    void UpdateMemory();

    // The boxes for the pane's current bounds (pane coordinates, right and bottom exclusive).
    [[nodiscard]] plat::Rect TextBox() const;
    [[nodiscard]] plat::Rect GaugeBox() const;
    [[nodiscard]] plat::Rect BarRect() const;

    // Fields in the design's order; all zero is a pane not yet set up.
    char text[kStatusTextCapacity] = {};
    int32_t textChanged = 0;
    int32_t gaugeChanged = 0;
    int32_t freePercent = 0;

protected:
    ~V_StatusPane() override = default;

private:
    void DrawText();
    void DrawBar();
};

class V_StatusLine : public V_Object {
public:
    // Makes the windoid over the bottom 20 pixels of `clientScreenRect` with its pane; 0,
    // or -1 when the window could not be made (the line is then still safe to Dispose).
    int32_t Init(const plat::Rect& clientScreenRect);
    // Destroys the window (with its pane) and frees the line.
    void Destroy() override;

    [[nodiscard]] V_Window* GetWindow() const { return window; }
    [[nodiscard]] V_StatusPane* GetPane() const { return pane; }
    // Moves the window over the bottom of `clientScreenRect` (as Init placed it).
    void Move(const plat::Rect& clientScreenRect);
    void SetText(const char* text);
    void UpdateMemory();

    // Fields in the design's order.
    int32_t enabled = 0;
    V_Window* window = nullptr;
    V_StatusPane* pane = nullptr;

protected:
    ~V_StatusLine() override = default;
};

// Null when status lines are off (gStatusLines), or when no memory could be had.
[[nodiscard]] V_StatusLine* NewStatusLine(const plat::Rect& clientScreenRect);
void DisposeStatusLine(V_StatusLine* line);
[[nodiscard]] int32_t HasStatusLines();
// The text in the active document frame's line; nothing when it has none or text is null.
void ShowStatusText(const char* text);
// Refreshes the gauge of the active frame's line.
void UpdateStatusMemory();
// The free share of memory the gauge shows: available / (total / 100 + 1), clamped to
// 0..100 (a total of 0 counts as everything free).
[[nodiscard]] int32_t StatusFreePercent(int64_t available, int64_t total);
