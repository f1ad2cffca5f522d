// The status line: its windoid and pane, the help text, the free-memory gauge, and the
// program-wide entry points that reach the active frame's line.
#include "framework/status_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/app_init.h"
#include "framework/app_palette.h"
#include "framework/bevel.h"
#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/v_window.h"
#include "plat/font.h"
#include "plat/gdi.h"

namespace {

// Stores a help text and a free-memory percentage and redraws only the part that changed. The
// pane's setters compare the new value with the old and raise a flag; the line then asks for a
// partial drawing, in which Update picks the text box or the bar by the flags, and DrawText and
// DrawBar clear them. Without a pane the line's setters return at once, so Init must succeed
// first. The free functions act on the active frame alone; lines of other frames keep what they
// last showed.
constexpr const char* kTextBoxHelp = "This displays information about an item or area pointed to by the cursor.";
constexpr const char* kGaugeHelp = "Free memory space is %ld Kbytes.";
constexpr RGB48 kBarBlue{0, 0, 0xFFFF};
constexpr RGB48 kBarRed{0xFFFF, 0, 0};
constexpr RGB48 kShadow{0x8080, 0x8080, 0x8080};
constexpr int32_t kLowMemoryPercent = 10;  // at or below: the used part turns red

V_StatusLine* ActiveLine()
{
    V_DocFrame* frame = GetActiveDocFrame();
    return frame != nullptr ? frame->StatusLine() : nullptr;
}

// Top and left edges in one colour, bottom and right in the other, on the rectangle's
// outermost pixels.
void DrawEdges(const plat::Rect& r, const RGB48& topLeft, const RGB48& bottomRight)
{
    SetForeColor(topLeft);
    MovePenTo(r.left, r.bottom - 1);
    DrawLineTo(r.left, r.top);
    DrawLineTo(r.right - 1, r.top);
    // The end point of a line is not drawn, so this colour starts on the top right pixel, while
    // the bottom left pixel keeps the first colour.
    SetForeColor(bottomRight);
    DrawLineTo(r.right - 1, r.bottom - 1);
    DrawLineTo(r.left, r.bottom - 1);
}

plat::Rect Grown(const plat::Rect& r, int32_t by)
{
    return plat::Rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

}  // namespace

// ---- The pane ---------------------------------------------------------------------------------

void V_StatusPane::InitStatus()
{
    Init(0);
    UpdateDepth();
    text[0] = '\0';
    textChanged = 0;
    gaugeChanged = 0;
    // Must agree with the full drawing that V_StatusLine::Init makes next, because UpdateMemory
    // marks the gauge only when the figure differs from this one.
    freePercent = 100;
}

plat::Rect V_StatusPane::TextBox() const
{
    const plat::Rect& b = localBounds;
    // In a pane 400 wide the text box spans 3 to 290 and the gauge box 293 to 397, which leaves
    // three pixels for the two frames between them.
    return plat::Rect{b.left + kStatusInset, b.top + kStatusInset, b.right - kStatusInset - kStatusTextRightGap,
                      b.bottom - kStatusInset};
}

plat::Rect V_StatusPane::GaugeBox() const
{
    const plat::Rect& b = localBounds;
    return plat::Rect{b.right - kStatusInset - kStatusGaugeWidth, b.top + kStatusInset, b.right - kStatusInset,
                      b.bottom - kStatusInset};
}

plat::Rect V_StatusPane::BarRect() const
{
    const plat::Rect g = GaugeBox();
    // Two pixels off each side turn the 104 wide box into 100, so one pixel of the bar is one per
    // cent.
    const plat::Rect inner{g.left + 2, g.top + 2, g.right - 2, g.bottom - 2};
    return plat::Rect{inner.left, inner.bottom - kStatusBarHeight, inner.left + kStatusBarWidth, inner.bottom};
}

void V_StatusPane::SetText(const char* newText)
{
    // The flag speaks for this call alone: null or an unchanged text leaves it at 0, and
    // V_StatusLine::SetText draws right afterwards.
    textChanged = 0;
    if (newText == nullptr)
        return;
    // Cut, never copied past the field: the text may come from anywhere.
    char cut[kStatusTextCapacity];
    // The text goes in as an argument, not as the format, so per cent signs in it stay plain
    // characters.
    std::snprintf(cut, sizeof cut, "%s", newText);
    if (std::strcmp(cut, text) == 0)
        return;
    std::memcpy(text, cut, sizeof text);
    textChanged = 1;
}

void V_StatusPane::UpdateMemory()
{
    const int32_t p = StatusFreePercent(GetAvailableMemory(), gTotalMemory);
    if (p != freePercent) {
        freePercent = p;
        gaugeChanged = 1;
    }
}

void V_StatusPane::DrawText()
{
    const plat::Rect box = TextBox();
    plat::HDC dc = GetCurrentDC();
    SelectFont(kFaceSans, 9, 0);
    SetForeColor(kColorBlack);
    // Transparent text does not cover the old characters, so Update fills the area before it calls
    // here.
    SetBackgroundMode(kBackgroundTransparent);
    const auto length = static_cast<int32_t>(std::strlen(text));
    if (dc != nullptr && length > 0)
        plat::ExtTextOut(dc, localBounds.left + 8, localBounds.top + 4, plat::ETO_CLIPPED, &box, text, length,
                         nullptr);
    textChanged = 0;
}

void V_StatusPane::DrawBar()
{
    const plat::Rect bar = BarRect();
    const int32_t p = std::clamp(freePercent, 0, 100);
    // Both parts meet at bar.right - p. With the bar from 0 to 100 and p = 30, the used part fills
    // 1 to 70 and the free part 70 to 100.
    const plat::Rect freePart{bar.right - (p == 100 ? p + 1 : p), bar.top, bar.right, bar.bottom};
    const plat::Rect usedPart{bar.left + 1, bar.top, bar.right - p, bar.bottom};
    const bool low = p <= kLowMemoryPercent;
    // A part may be empty (or turned over, left past right): a polygon would still
    // cover a column then, so empty parts are skipped.
    auto fill = [](const plat::Rect& r) {
        if (r.right > r.left && r.bottom > r.top)
            FillRectangle(r);
    };
    SetPenMode(kPenModeCopy);
    if (depth >= 4) {
        SelectPattern(kPatternSolid);
        SetForeColor(gButtonUpColors.colors[kBevelFace]);
        fill(freePart);
        SetForeColor(low ? kBarRed : kBarBlue);
        fill(usedPart);
    } else {
        SetForeColor(kColorBlack);
        SetBackColor(kColorWhite);
        SelectPattern(kPatternBackground);
        fill(freePart);
        // Without colours the pattern carries the warning: half pattern normally, solid once
        // memory is low.
        SelectPattern(low ? kPatternSolid : kPatternHalf);
        fill(usedPart);
        SelectPattern(kPatternSolid);
    }
    SetPenMode(kPenModeNormal);
    gaugeChanged = 0;
}

void V_StatusPane::Update(int32_t code, int32_t, int32_t)
{
    if (code == kStatusUpdatePartial) {
        // One partial drawing does one job. When both flags are set the text goes first and
        // gaugeChanged stays set, so the next partial drawing paints the bar.
        if (textChanged != 0) {
            const plat::Rect& b = localBounds;
            // Stays inside the text box, whose frame lies one pixel further out, so the frame need
            // not be redrawn.
            const plat::Rect erase{b.left + 3, b.top + 4, b.right - 3 - 108, b.bottom - 4};
            SelectPattern(kPatternSolid);
            SetPenMode(kPenModeCopy);
            SetForeColor(depth >= 4 ? gButtonUpColors.colors[kBevelFace] : kColorWhite);
            FillRectangle(erase);
            SetPenMode(kPenModeNormal);
            DrawText();
        } else if (gaugeChanged != 0) {
            DrawBar();
        }
        return;
    }

    const plat::Rect all{localBounds.left + 1, localBounds.top, localBounds.right, localBounds.bottom};
    const plat::Rect textBox = TextBox(), gaugeBox = GaugeBox();
    SelectPattern(kPatternSolid);
    SetPenMode(kPenModeCopy);
    SetForeColor(depth >= 4 ? gButtonUpColors.colors[kBevelFace] : kColorWhite);
    FillRectangle(localBounds);
    if (depth >= 4) {
        DrawEdges(all, kColorWhite, kShadow);                       // raised strip
        DrawEdges(Grown(textBox, 1), kShadow, kColorWhite);         // sunken boxes
        DrawEdges(Grown(gaugeBox, 1), kShadow, kColorWhite);
    } else {
        SetForeColor(kColorBlack);
        FrameRectangle(all);
        FrameRectangle(Grown(textBox, 1));
        FrameRectangle(Grown(gaugeBox, 1));
    }
    DrawText();

    const plat::Rect inner{gaugeBox.left + 2, gaugeBox.top + 2, gaugeBox.right - 2, gaugeBox.bottom - 2};
    SetForeColor(kColorBlack);
    FrameRectangle(Grown(inner, 1));
    for (int32_t i = 1; i <= 9; ++i) {
        const int32_t x = inner.left + 10 * i;
        MovePenTo(x, inner.top);
        // In a pane 20 high the inner area has ten rows: ticks take the top two, or four at the 50
        // mark, and the bar the bottom four, so repainting the bar leaves the ticks alone.
        DrawLineTo(x, inner.top + (i == 5 ? 4 : 2));  // the end point is not drawn
    }
    SetPenMode(kPenModeNormal);
    DrawBar();
}

void V_StatusPane::ShowHelp(int32_t x, int32_t y, int32_t)
{
    // Only x decides; y is not looked at, and the gap between the boxes counts as text box.
    if (x <= localBounds.right - 106) {
        ::ShowStatusText(x, y, nullptr, kTextBoxHelp);
        return;
    }
    char help[kStatusTextCapacity];
    std::snprintf(help, sizeof help, kGaugeHelp, static_cast<long>(GetAvailableMemory() / 1024));
    ::ShowStatusText(x, y, nullptr, help);
}

// ---- The line -----------------------------------------------------------------------------------

int32_t V_StatusLine::Init(const plat::Rect& clientScreenRect)
{
    enabled = 1;
    const plat::Rect r{clientScreenRect.left, clientScreenRect.bottom - kStatusLineHeight, clientScreenRect.right,
                       clientScreenRect.bottom};
    window = NewObject<V_Window>();
    if (window == nullptr)
        return -1;
    window->Create(r, "", 0, 0, 0, 0, 0, 0, kWindowBorderless | 0x20, kCloseDestroy);
    if (window->GetHwnd() == nullptr) {
        window->Destroy();
        window = nullptr;
        return -1;
    }
    // Create sizes windows for a frame this one does not have: place it exactly.
    Move(clientScreenRect);
    // The owner is whichever document frame is active at this moment; the rectangle passed in does
    // not tell which frame it belongs to.
    window->SetOwner(GetActiveDocFrame());
    if (gEmbedded == 0)
        window->Show();
    window->Deactivate();

    pane = NewObject<V_StatusPane>();
    if (pane == nullptr)
        return -1;
    pane->InitStatus();
    if (window->AddPane(pane) != 0) {
        pane->Destroy();
        pane = nullptr;
        return -1;
    }
    pane->Draw(kUpdateFull);
    SetText("");
    // Replaces the 100 per cent just drawn with the real figure; if that is 100 too, the gauge is
    // not marked as changed.
    UpdateMemory();
    return 0;
}

void V_StatusLine::Destroy()
{
    if (window != nullptr) {
        window->SetOwner(nullptr);
        window->Destroy();  // destroys the pane with it
    } else if (pane != nullptr) {
        pane->Destroy();
    }
    window = nullptr;
    pane = nullptr;
    V_Object::Destroy();
}

void V_StatusLine::Move(const plat::Rect& clientScreenRect)
{
    if (window == nullptr || window->GetHwnd() == nullptr)
        return;
    // Not SetBounds: the line has no size limits to clamp to.
    const int32_t top = std::max(clientScreenRect.top, clientScreenRect.bottom - kStatusLineHeight);
    // MoveWindow takes a width and a height. In an area only 10 pixels high, top is held at the
    // area's own top and the line becomes 10 high.
    plat::MoveWindow(window->GetHwnd(), clientScreenRect.left, top, clientScreenRect.right - clientScreenRect.left,
                     clientScreenRect.bottom - top, true);
}

void V_StatusLine::SetText(const char* text)
{
    if (pane == nullptr)
        return;
    pane->SetText(text);
    // Asked for even when the text is unchanged; Update then paints nothing, or catches up on a
    // gauge change still pending.
    pane->Draw(kStatusUpdatePartial);
}

void V_StatusLine::UpdateMemory()
{
    if (pane == nullptr)
        return;
    pane->UpdateMemory();
    // Long work steps the gauge thousands of times a second; the figure seldom moves, and
    // focusing the pane to draw nothing costs more than the step itself.
    if (pane->gaugeChanged != 0 || pane->textChanged != 0)
        pane->Draw(kStatusUpdatePartial);
}

// ---- Program-wide -------------------------------------------------------------------------------

V_StatusLine* NewStatusLine(const plat::Rect& clientScreenRect)
{
    if (gStatusLines == 0)
        return nullptr;
    auto* line = NewObject<V_StatusLine>();
    if (line == nullptr)
        return nullptr;
    if (line->Init(clientScreenRect) != 0) {
        // A failed Init may leave the window behind; Destroy releases it together with the line.
        line->Destroy();
        return nullptr;
    }
    return line;
}

void DisposeStatusLine(V_StatusLine* line)
{
    if (gStatusLines != 0 && line != nullptr)
        line->Destroy();
}

int32_t HasStatusLines() { return gStatusLines != 0 ? 1 : 0; }

void ShowStatusText(const char* text)
{
    V_StatusLine* line = ActiveLine();
    if (line != nullptr && text != nullptr)
        line->SetText(text);
}

void UpdateStatusMemory()
{
    if (V_StatusLine* line = ActiveLine(); line != nullptr)
        line->UpdateMemory();
}

int32_t StatusFreePercent(int64_t available, int64_t total)
{
    if (available <= 0)
        return 0;
    // 64-bit throughout: totals beyond 4 GB must neither wrap nor push the bar out of its box.
    const int64_t divisor = (total > 0 ? total / 100 : 0) + 1;
    // Limited to 100 before narrowing, so the cast cannot overflow. The added 1 prevents division
    // by zero and lowers the result slightly: a total of 8,000,000,000 gives the divisor
    // 80,000,001, and 4,000,000,000 available yield 49.
    return static_cast<int32_t>(std::min<int64_t>(available / divisor, 100));
}
