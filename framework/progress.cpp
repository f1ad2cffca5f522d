// The progress window: layout, the bar, stepping with queue drains, credits and closing.
#include "framework/progress.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/drawing_layer.h"
#include "framework/item_list.h"
#include "framework/offscreen.h"
#include "framework/screens.h"
#include "framework/splash.h"
#include "framework/status_line.h"
#include "framework/v_array.h"
#include "framework/v_window.h"
#include "plat/clock.h"
#include "plat/dialog_nav.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/message.h"
#include "plat/window.h"

// Runs one progress window for long work done on the calling thread. The progress functions act on
// the single pane in gProgressWindow and tolerate null there, so a caller may go on stepping after
// a refused open. The usual path is open, set texts and range, show now or after a delay, then
// StepProgress for each piece of work. Once the window shows, a step repaints the bar if its width
// changed and drains the message queue so that Cancel can be noticed. A drain may destroy the
// pane, so StepProgress compares the global with its own pointer before touching the pane again.
V_ProgressPane* gProgressWindow = nullptr;
int32_t gProgressPaintsOnlyItself = 0;
uint32_t gProgressShowDelayMs = 500;
// Called from StepProgress when a delayed show has just happened; a direct ShowProgressWindow does
// not call it.
void (*gProgressShownHook)(V_ProgressPane* pane) = nullptr;
// Called just before the drain of each step that gets that far, with the bar already up to date.
void (*gProgressStepHook)(V_ProgressPane* pane) = nullptr;

namespace {

constexpr int32_t kWidth = 297;
constexpr int32_t kBaseHeight = 66;
constexpr int32_t kLineStep = 16;
// The first line is 250 pixels wide, the second 188. With both lines the window is 66 + 2 x 16 =
// 98 high and the button starts at 57, below the second line's bottom edge at 51.
constexpr plat::Rect kLine1Rect{13, 13, 263, 31};
constexpr plat::Rect kLine2Rect{13, 33, 201, 51};
constexpr RGB48 kEmptyBar{0xCCCD, 0xCCCD, 0xFFFF};
constexpr RGB48 kFilledBar{0x451F, 0x451F, 0x451F};
constexpr RGB48 kBlack{0, 0, 0};

plat::Rect Screen()
{
    plat::Rect s{};
    GetScreenRect(s);
    return s;
}

// A 61 by 28 button kept 13 pixels from the right and bottom edges: in a 297 by 66 window it is
// 223, 25, 284, 53.
plat::Rect ButtonRect(int32_t width, int32_t height)
{
    return plat::Rect{width - 74, height - 41, width - 13, height - 13};
}

// The text cut to fit `pixels` on a screen context in its default font: characters drop
// off the end while more than three remain, and a cut text ends in "...".
std::string FitText(const char* text, int32_t pixels)
{
    std::string s = text != nullptr ? text : "";
    plat::HDC dc = plat::GetDC(nullptr);
    if (dc == nullptr)
        return s;
    auto width = [&](const std::string& t) {
        plat::Size size{};
        plat::GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &size);
        return size.width;
    };
    bool cut = false;
    while (s.size() > 3 && width(s) > pixels) {
        s.pop_back();
        cut = true;
    }
    // The loop cuts only while more than three characters remain, so at least three are left for
    // the dots to replace. "abcdef" losing one character becomes "ab...".
    if (cut)
        s.replace(s.size() - 3, 3, "...");
    plat::ReleaseDC(nullptr, dc);
    return s;
}

V_TextItem* NewLine()
{
    auto* item = NewItem<V_TextItem>();
    if (item != nullptr)
        item->Init();
    return item;
}

// Keeps at most kProgressTextCapacity - 1 bytes; null counts as an empty text.
void SetCapped(V_TextItem* item, const char* text)
{
    std::string s = text != nullptr ? text : "";
    if (s.size() > kProgressTextCapacity - 1)
        s.resize(kProgressTextCapacity - 1);
    item->SetText(s.c_str());
}

}  // namespace

// ---- The pane -------------------------------------------------------------------------------

void V_ProgressPane::Destroy()
{
    // Clearing the global is how Drain and StepProgress learn that their pane has gone. The item
    // pointers are dropped before the base class tears the pane down, and the credits picture is
    // only forgotten, not freed.
    if (gProgressWindow == this)
        gProgressWindow = nullptr;
    button = nullptr;
    textLine1 = textLine2 = creditsText = nullptr;
    creditsPicture = nullptr;
    V_DialogPane::Destroy();
}

void V_ProgressPane::Make(int32_t withButton)
{
    textLine1 = textLine2 = nullptr;
    position = range = 0;
    // A placeholder; Layout or SetProgressCredits sets the real bar before it is drawn by the
    // show.
    barRect = Screen();
    std::strcpy(title, "Progress");
    const plat::Rect s = Screen();
    // 148 is half the width and 49 half of the 98 pixel height with two text lines. On a 1024 by
    // 768 screen the corner is 364, 335; Layout uses the same corner, so the window does not jump
    // when lines are added.
    const int32_t left = (s.right - s.left) / 2 - 148, top = (s.bottom - s.top) / 2 - 49;
    OpenWindow(plat::Rect{left, top, left + kWidth, top + kBaseHeight}, kWidth, kBaseHeight,
               (s.right - s.left) - 20, (s.bottom - s.top) - 80, kWidth, 0);
    if (withButton != 0) {
        button = NewItem<V_StopButton>();
        if (button != nullptr) {
            button->Init();
            button->SetTitle("Cancel");
            button->SetResult(kProgressCancelValue);
            button->SetControlId(kControlIdCancel);
            button->SetBounds(ButtonRect(kWidth, kBaseHeight));
            AddItem(button);
            SetFocusItem(button);
        }
    }
}

void V_ProgressPane::RecomputeStepWidth()
{
    const int32_t barWidth = barRect.right - barRect.left;
    // Without a positive range one step is worth the whole bar, which also avoids dividing by
    // zero.
    pixelsPerStep = range >= 1 ? static_cast<double>(barWidth) / range : barWidth;
}

// Sizes the window for the text lines that exist and places everything in it. It knows nothing of
// credits, whose layout SetProgressCredits does by itself.
void V_ProgressPane::Layout()
{
    const int32_t lines = (textLine1 != nullptr ? 1 : 0) + (textLine2 != nullptr ? 1 : 0);
    const int32_t width = kWidth, height = kBaseHeight + kLineStep * lines;
    const plat::Rect s = Screen();
    const int32_t left = (s.right - s.left) / 2 - 148, top = (s.bottom - s.top) / 2 - 49;
    V_TextItem* both[2] = {textLine1, textLine2};
    // A second line standing alone takes the first line's place, and the window grows by one line
    // step only.
    const plat::Rect places[2] = {kLine1Rect, lines == 1 ? kLine1Rect : kLine2Rect};
    for (int32_t i = 0; i < 2; ++i) {
        if (both[i] == nullptr)
            continue;
        both[i]->SetBounds(places[i]);
        // The fitted text replaces the item's own text, so the characters cut here are lost until
        // the text is set again.
        const std::string fitted = FitText(both[i]->Text(), places[i].right - places[i].left);
        both[i]->SetText(fitted.c_str());
    }
    if (dialogWindow != nullptr) {
        dialogWindow->SetTitle(progressTitle[0] != '\0' ? progressTitle : "Progress");
        dialogWindow->SetBounds(plat::Rect{left, top, left + width, top + height});
    }
    // With the button the bar ends at 297 - 87 = 210, leaving 13 pixels before the button at 223;
    // without it the bar runs to 284. It depends on the height worked out above, so adding a line
    // moves it down.
    barRect = plat::Rect{13, height - 33, button != nullptr ? width - 87 : width - 13, height - 20};
    RecomputeStepWidth();
    if (button != nullptr)
        button->SetBounds(ButtonRect(width, height));
}

// The dark part of the bar in pixels. A range of -1, or a count past the range, gives the full
// width; a negative position gives a negative width, for which Update paints nothing.
int32_t V_ProgressPane::FillWidth() const
{
    const int32_t barWidth = barRect.right - barRect.left;
    int32_t fill = barWidth;
    // Tail progress is added in 64 bits, since two 32-bit counts could overflow, and only to a
    // position that is not negative.
    const int64_t shown = int64_t{position} + (position >= 0 ? tailDone : 0);
    if (range >= 1 && shown >= 0 && shown <= range) {
        // position x pixelsPerStep rounded half up, in integers: 5 steps of 19.7 pixels
        // are 99 pixels, where the double product falls just short of 98.5.
        fill = static_cast<int32_t>((2 * shown * barWidth + range) / (2 * int64_t{range}));
    } else if (range != -1 && shown <= range) {
        fill = static_cast<int32_t>(std::floor(static_cast<double>(shown) * pixelsPerStep + 0.5));
    }
    return fill;
}

// Narrows barRect for the length of one Draw, so Update with code -1 paints just the fill, then
// restores it. It never erases: a fill shorter than the one on screen shows only after a full
// update has emptied the bar.
void V_ProgressPane::DrawFill()
{
    const int32_t fill = FillWidth();
    const int32_t right = barRect.right;
    barRect.right = barRect.left + fill;
    Draw(-1);
    barRect.right = right;
    shownFill = fill;
}

void V_ProgressPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    if (code == -1) {
        // The inset of one pixel keeps the black frame intact. A fill of up to 2 pixels therefore
        // paints nothing, and one of 3 paints a single column.
        const plat::Rect inner{barRect.left + 1, barRect.top + 1, barRect.right - 1, barRect.bottom - 1};
        if (inner.right > inner.left && inner.bottom > inner.top) {
            SetForeColor(kFilledBar);
            PaintRectangle(inner);
        }
        SetForeColor(kBlack);
        return;
    }
    FillRectSysColor(localBounds, kColourButtonFace);
    SetForeColor(kEmptyBar);
    PaintRectangle(barRect);
    // The bar is empty again, so the remembered width is made invalid; the next comparison with
    // FillWidth then finds a difference and the fill is redrawn.
    shownFill = -1;
    SetForeColor(kBlack);
    FrameRectangle(barRect);
    if (creditsPicture != nullptr) {
        plat::Rect pb{};
        creditsPicture->GetBounds(pb);
        const int32_t pw = pb.right - pb.left, ph = pb.bottom - pb.top;
        const int32_t paneW = localBounds.right - localBounds.left;
        int32_t x = 13;
        // A picture narrower than the pane less its two 13 pixel margins is centred, otherwise it
        // starts at the left margin.
        if (pw < paneW - 26)
            x = (paneW - pw) / 2;
        creditsPicture->CopyTo(this, pb, plat::Rect{x, 13, x + pw, 13 + ph});
    }
    SetBackgroundMode(kBackgroundTransparent);
    V_Pane::Update(code, hScrollPos, vScrollPos);
}

// Handles the messages waiting in the queue without blocking. A non-zero watchEnd makes our own
// end signal count as a cancel; with 0 the signal is dispatched but result stays as it was.
void V_ProgressPane::Drain(int32_t watchEnd)
{
    gFreezeWindoids = 1;
    // Messages meant for other loops wait here until the loop is over. Posted back at once, they
    // would be fetched again by the next peek and the drain would not end.
    std::vector<plat::MSG> heldBack;
    bool quit = false;
    int32_t quitCode = 0;
    plat::HWND own = dialogWindow != nullptr ? dialogWindow->GetHwnd() : nullptr;
    plat::MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE | plat::PM_NOYIELD)) {
        if (msg.message == plat::WM_QUIT) {
            quit = true;
            // Kept and posted again at the end for the same reason, so the outer loop still
            // receives the quit request with its code.
            quitCode = static_cast<int32_t>(msg.wParam);
            continue;
        }
        // A close of another window could tear down the document being loaded.
        if (msg.message == plat::WM_CLOSE && msg.hwnd != own) {
            heldBack.push_back(msg);
            continue;
        }
        if (msg.message == kAppNotification && msg.lParam == kNotifyEndLoop) {
            // Another window's end signal belongs to a loop further out (a dialog under
            // this one, the frame's loop); so does ours while "OK" waits in RunModal.
            // Taken here it would be lost and that loop would never end.
            if (msg.hwnd != own || running != 0) {
                heldBack.push_back(msg);
                continue;
            }
            // Our own end signal is a press of the button.
            if (watchEnd != 0)
                result = 1;
        }
        // Paints come once nothing else is waiting. While a document opens this window
        // paints itself now; the others keep their update regions and paint once the
        // opening is done, so a long load does not draw the garden behind it again and again.
        if (gProgressPaintsOnlyItself > 0 && msg.message == plat::WM_PAINT && msg.hwnd != own &&
            (own == nullptr || !plat::IsChild(own, msg.hwnd))) {
            if (own != nullptr)
                (void)plat::UpdateWindow(own);
            // A paint of the whole pane wipes the bar: put the fill back.
            if (gProgressWindow == this && FillWidth() != shownFill)
                DrawFill();
            plat::FlushScreen();
            // The drain must stop here: taking a paint message does not validate the other
            // window's region, so the next peek would offer the same paint again.
            break;
        }
        if (hwnd != nullptr && plat::IsDialogMessage(hwnd, &msg))
            continue;
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
        if (gProgressWindow != this)
            break;  // closed from within a message
    }
    // From here on only locals and globals are used, because a dispatched message may have
    // destroyed this pane.
    gFreezeWindoids = 0;
    for (const plat::MSG& m : heldBack)
        plat::PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    if (quit)
        plat::PostQuitMessage(quitCode);
}

// ---- The global operations ------------------------------------------------------------------

namespace {

// Answers -1 when a progress window is already open, progress is hidden, or the pane cannot be
// made. After a nested open is refused, the inner work's texts and steps go to the outer window.
int32_t OpenWith(int32_t withButton)
{
    if (gProgressWindow != nullptr || gHideProgress != 0)
        return -1;
    auto* pane = NewObject<V_ProgressPane>();
    if (pane == nullptr)
        return -1;
    gProgressWindow = pane;
    pane->Make(withButton);
    return 0;
}

}  // namespace

// Dispatches waiting paints and leaves keys, clicks and other posted messages in the queue for the
// caller's loop.
void PaintWaitingWindows()
{
    // Bounded: a window that left its region unpainted would be offered again and again.
    constexpr int32_t kMostPaints = 256;
    plat::MSG msg;
    for (int32_t i = 0;
         i < kMostPaints && plat::PeekMessage(&msg, nullptr, plat::WM_PAINT, plat::WM_PAINT, plat::PM_REMOVE); ++i) {
        // The quit request comes whatever the filter: it belongs to the loop, which gets it back.
        if (msg.message == plat::WM_QUIT) {
            plat::PostQuitMessage(static_cast<int32_t>(msg.wParam));
            return;
        }
        plat::DispatchMessage(&msg);
    }
    plat::FlushScreen();
}

int32_t OpenProgressWindow() { return OpenWith(1); }
int32_t OpenProgressWindowNoButton() { return OpenWith(0); }

void SetProgressTitle(const char* text)
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr)
        return;
    const char* from = text != nullptr ? text : "";
    const size_t length = strnlen(from, kProgressTextCapacity - 1);
    // memmove allows the text to lie within progressTitle itself. The stored copy is what Layout
    // applies again when the window is shown.
    std::memmove(p->progressTitle, from, length);
    p->progressTitle[length] = '\0';
    if (p->DialogWindow() != nullptr)
        p->DialogWindow()->SetTitle(p->progressTitle);
}

void SetProgressText(const char* text)
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr)
        return;
    if (p->textLine1 == nullptr) {
        p->textLine1 = NewLine();
        if (p->textLine1 == nullptr)
            return;
        p->textLine1->SetBounds(kLine1Rect);
        p->AddItem(p->textLine1);
    }
    SetCapped(p->textLine1, text);
}

// Unlike the first line, this one is repainted at once when the window is visible; otherwise only
// the text is stored. Made before the first line it starts in that line's place, and the next
// Layout separates the two.
void SetProgressSubText(const char* text)
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr)
        return;
    if (p->textLine2 == nullptr) {
        p->textLine2 = NewLine();
        if (p->textLine2 == nullptr)
            return;
        p->textLine2->SetBounds(p->textLine1 != nullptr ? kLine2Rect : kLine1Rect);
        p->AddItem(p->textLine2);
    }
    SetCapped(p->textLine2, text);
    V_Window* w = p->DialogWindow();
    if (w == nullptr || w->IsVisible() == 0)
        return;
    plat::Rect r = p->textLine2->bounds;
    r.bottom += 5;
    // Long work shows its steps from inside other drawing too, a view's paint among them.
    const V_PaneFocusScope focus(p);
    // The old text must be wiped first, since the new one is drawn with a transparent background
    // and would lie on top of it.
    V_DialogPane::FillRectSysColor(r, kColourButtonFace);
    SetBackgroundMode(kBackgroundTransparent);
    p->textLine2->Draw();
}

void SetProgressRange(int32_t steps)
{
    if (V_ProgressPane* p = gProgressWindow) {
        p->range = steps;
        // A new range drops any reserved tail, so ReserveProgressTail has to come after this call.
        // The position is kept.
        p->tail = p->tailDone = 0;
        p->RecomputeStepWidth();
    }
}

// Only stores the count; the bar follows at the next step or redraw.
void SetProgressPosition(int32_t step)
{
    if (gProgressWindow != nullptr)
        gProgressWindow->position = step;
}

int32_t GetProgressPosition() { return gProgressWindow != nullptr ? gProgressWindow->position : 0; }

// Starts the clock only. StepProgress opens the window once the delay has passed, so work that
// ends sooner never shows it.
void ShowProgressWindowAfter(uint32_t delayMs)
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr)
        return;
    p->showPending = 1;
    p->showStart = plat::GetTickCount();
    p->showDelay = delayMs;
}

void ShowProgressWindow()
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr)
        return;
    // Over the start-up title screen the window's drains would take the key meant to end
    // it: the window shows once the screen is gone.
    if (PollStartupSplash()) {
        // A delay of 0 leaves the showing to the first StepProgress after the title screen has
        // gone.
        ShowProgressWindowAfter(0);
        return;
    }
    p->showPending = 0;
    // The order matters: Layout sets the sizes before anything is visible, the full draw empties
    // the bar, and only then can the fill go on top.
    p->Layout();
    p->Show();
    p->Draw(kUpdateFull);
    p->DrawFill();
    p->Drain(0);
}

// Moves the count by steps and answers non-zero once the user has cancelled, when the caller
// should stop its work. A cancel is remembered in result, so later calls answer 1 at once without
// drawing or draining.
int32_t StepProgress(int32_t steps)
{
    UpdateStatusMemory();
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr)
        return 0;
    if (p->result != 0)
        return 1;
    // With a range of -1 the argument is the position itself, not an increment.
    if (p->range == -1)
        p->position = steps;
    else
        p->position += steps;
    if (p->showPending != 0) {
        // Nothing is taken from the queue before the window shows: what the user does
        // meanwhile waits for the work's end, or for the window's drains.
        if (PollStartupSplash())
            return 0;
        if (plat::GetTickCount() - p->showStart < p->showDelay)
            return 0;
        ShowProgressWindow();
        // Showing drains the queue and may close the pane, so the pointer is compared before it is
        // used again.
        if (gProgressWindow != p)
            return 0;
        if (gProgressShownHook != nullptr)
            gProgressShownHook(p);
    }
    // Compares pixels, not steps: 10000 single steps on a 197 pixel bar repaint the fill at most
    // 197 times.
    if (p->FillWidth() != p->shownFill)
        p->DrawFill();
    if (gProgressStepHook != nullptr)
        gProgressStepHook(p);
    p->Drain(1);
    if (gProgressWindow != p)
        return 0;
    return p->result;
}

// Adds room at the end of the range for work reported through StepProgressTail. With a range of
// 100, reserving 25 gives 125, so the ordinary steps fill 80 percent of the bar and the tail the
// rest. A negative range has no end to extend and is left alone.
void ReserveProgressTail(int32_t steps)
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr || p->range < 0 || steps <= 0)
        return;
    // Limits the addition so that the range cannot pass INT32_MAX.
    steps = std::min(steps, INT32_MAX - p->range);
    p->range += steps;
    p->tail += steps;
    p->RecomputeStepWidth();
}

// Turns done out of total into a share of the reserved steps, rounded down: 3 of 10 with a tail of
// 25 gives 7. A total of 0 or less leaves the tail unchanged, but the step still runs and its
// cancel answer is returned.
int32_t StepProgressTail(int64_t done, int64_t total)
{
    if (V_ProgressPane* p = gProgressWindow; p != nullptr && total > 0) {
        done = std::clamp<int64_t>(done, 0, total);
        // Never back: the work in the tail comes one step after another.
        p->tailDone = std::max(p->tailDone, static_cast<int32_t>(static_cast<double>(p->tail) * static_cast<double>(done) / static_cast<double>(total)));
    }
    return StepProgress(0);
}

// Rebuilds the window around a picture, a text, or both, with the pane taken out of the hidden
// window meanwhile. The picture is kept by pointer and used in every full update, so it must
// outlive its display here.
void SetProgressCredits(V_Offscreen* picture, V_Array* text)
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr || p->DialogWindow() == nullptr)
        return;
    V_Window* w = p->DialogWindow();
    p->creditsPicture = picture;
    w->Hide();
    (void)w->RemovePane(p);

    // The 62 pixels cover the margins, text strip and bar; each credit block adds its height and
    // 13. A picture 100 high and two text lines give 62 + 113 + 41 = 216.
    int32_t width = kWidth, height = 62;
    int32_t ph = 0;
    if (picture != nullptr) {
        plat::Rect pb{};
        picture->GetBounds(pb);
        ph = pb.bottom - pb.top;
        height += ph + 13;
        if (pb.right - pb.left + 26 > kWidth)
            width = pb.right - pb.left + 26;
    }
    // Only an array of single bytes is taken as text. Its count gives the length, so it needs no
    // terminating zero.
    if (text != nullptr && text->Count() > 0 && text->ElementSize() == 1) {
        const std::string s(static_cast<const char*>(text->Data()), static_cast<size_t>(text->Count()));
        int32_t tw = 0;
        if (plat::HDC dc = plat::GetDC(nullptr)) {
            // Measuring works on the current context, so the screen's is put in place briefly and
            // the previous one restored before the release.
            plat::HDC before = GetCurrentDC();
            SetCurrentDC(dc);
            (void)SelectFont(kFaceSans, 10, 0);
            tw = TextWidth(s.c_str(), 0, static_cast<int32_t>(s.size()));
            SetCurrentDC(before);
            plat::ReleaseDC(nullptr, dc);
        }
        const int32_t usable = width - 13 * 2 - 10;
        // An estimate of the wrapped lines: at width 297 the usable width is 261, so a text 600
        // pixels wide gets 2 + 1 = 3 lines, 42 pixels.
        const int32_t lines = (usable > 0 ? tw / usable : 0) + 1;
        height += lines * 14 + 13;
        if (p->creditsText == nullptr) {
            p->creditsText = NewLine();
            if (p->creditsText != nullptr)
                p->AddItem(p->creditsText);
        }
        if (p->creditsText != nullptr) {
            V_ItemStyle st = p->creditsText->style;
            st.face = kFaceSans;
            st.size = 10;
            st.styleBits = kStyleBold;
            p->creditsText->SetStyle(st);
            p->creditsText->SetText(s.c_str());
            const int32_t top = picture != nullptr ? ph + 26 : 13;
            p->creditsText->SetBounds(plat::Rect{13, top, width - 13, top + lines * 14});
        }
    }
    // The box is never smaller than the window's minimum size: without a picture and a
    // text it would be 62 high, too low for a line above the bar and the button.
    width = std::max(width, kWidth);
    height = std::max(height, kBaseHeight);
    const plat::Rect s = Screen();
    const int32_t left = ((s.right - s.left) - width) / 2, top = ((s.bottom - s.top) - height) / 2;
    w->SetBounds(plat::Rect{left, top, left + width, top + height});
    // These places hold until the next Layout, which would return to the plain window without
    // credits.
    p->barRect = plat::Rect{13, height - 26, p->button != nullptr ? width - 87 : width - 13, height - 13};
    if (p->button != nullptr)
        p->button->SetBounds(ButtonRect(width, height));
    p->RecomputeStepWidth();
    // Both text lines share this strip. It ends at the bar's right edge because the button,
    // starting at height - 41, reaches up beside it.
    const plat::Rect lineRect{13, height - 47, p->barRect.right, height - 29};
    if (p->textLine1 != nullptr)
        p->textLine1->SetBounds(lineRect);
    if (p->textLine2 != nullptr)
        p->textLine2->SetBounds(lineRect);
    w->Show();
    (void)w->AddPane(p);
    if (p->focusItem != nullptr)
        p->focusItem->SetControlFocus();
    p->Draw(kUpdateFull);
    p->DrawFill();
}

// Closes at once in the plain case. With credits and a button the window first stays open, its bar
// full and Cancel replaced by OK, until the modal run ends.
void CloseProgressWindow()
{
    V_ProgressPane* p = gProgressWindow;
    if (p == nullptr)
        return;
    if ((p->creditsText != nullptr || p->creditsPicture != nullptr) && p->button != nullptr) {
        if (V_TextItem* line2 = p->textLine2) {
            // Cleared before the item goes, so no later drawing or layout reaches it through the
            // pane.
            p->textLine2 = nullptr;
            {
                const V_PaneFocusScope focus(p);
                EraseRectangle(line2->bounds);
            }
            if (p->RemoveItem(line2) == 0)
                line2->Destroy();
        }
        if (p->textLine1 != nullptr) {
            p->textLine1->SetText("Finished loading.");
            p->Draw(kUpdateFull);
        }
        V_StopButton* old = p->button;
        p->button = nullptr;
        // The bounds are copied and the focus cleared before the old button is destroyed;
        // otherwise OK would have no place to take and the pane would keep focus on a dead item.
        const plat::Rect place = old->bounds;
        p->SetFocusItem(nullptr);
        if (p->RemoveItem(old) == 0)
            old->Destroy();
        auto* ok = NewItem<V_PushButton>();
        if (ok != nullptr) {
            ok->Init();
            ok->SetTitle("OK");
            ok->SetResult(1);
            ok->SetControlId(kControlIdOk);
            ok->SetBounds(place);
            p->AddItem(ok);
            p->SetFocusItem(ok);
        }
        // A range of -1 makes FillWidth answer the full bar whatever the count reached, and
        // clearing result removes a cancel left over from the steps.
        p->range = -1;
        p->result = 0;
        p->Draw(kUpdateFull);
        p->DrawFill();
        // A window closed while "OK" waits leaves the pane to be freed here.
        (void)p->RunModal();
    }
    // Cleared before Close, so progress calls made during the closing find no window.
    if (gProgressWindow == p)
        gProgressWindow = nullptr;
    p->Close();
}
