// The one program-wide progress window: a small dialog-like windoid titled "Progress" with
// up to two text lines, a bar and usually a "Cancel" button. Long work runs inside the
// caller; every step drains the message queue, which keeps the window alive and lets a
// press of "Cancel" reach the work: StepProgress answers non-zero from then on and the
// callers abandon their loop (readers answer kLoadCancelled).
//
// Calling order: OpenProgressWindow, SetProgressTitle, SetProgressText and/or
// SetProgressSubText, SetProgressRange, ShowProgressWindow; per unit of work
// SetProgressPosition(GetProgressPosition() + 1) and StepProgress(0), or StepProgress(n);
// stop when StepProgress answers non-zero; CloseProgressWindow. Every call does nothing
// (and answers 0) while no window is open.
//
// While the queue drains, a quit request or a window's close request is held back and
// posted again when the drain ends, so nothing tears documents down under a running load.
// The window's own end signal (its button was pressed) counts as a cancel while stepping;
// the end signals of other windows are held back likewise, for the loops that wait on
// them.
#pragma once

#include <cstdint>

#include "framework/dialog.h"
#include "plat/geometry.h"

class V_Array;
class V_Offscreen;

// The result of a load the user cancelled.
constexpr int32_t kLoadCancelled = -2;
// What the "Cancel" button stores into the dialog's result.
constexpr int32_t kProgressCancelValue = 3;
constexpr int32_t kProgressTextCapacity = 256;

// The progress window's button class: a push button.
class V_StopButton : public V_PushButton {};

class V_ProgressPane : public V_DialogPane {
public:
    void Destroy() override;
    // Code -1 paints only the filled stretch of the bar; any other code the whole pane.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;

    // Makes the hidden window with or without the button.
    void Make(int32_t withButton);
    void Layout();
    void RecomputeStepWidth();
    // Paints the filled stretch for the current position.
    void DrawFill();
    // The filled stretch's width in pixels for the current position.
    [[nodiscard]] int32_t FillWidth() const;
    // Takes every pending message; watchEnd: this window's own end signal sets result
    // to 1 (a cancel).
    void Drain(int32_t watchEnd);

    V_StopButton* button = nullptr;
    V_TextItem* textLine1 = nullptr;
    V_TextItem* textLine2 = nullptr;
    double pixelsPerStep = 0.0;
    int32_t position = 0;
    int32_t range = 0;  // -1: no count, a full bar
    // Steps at the end of the range kept for work that follows what `position` counts
    // (ReserveProgressTail), and how many of them are done: the bar shows position +
    // tailDone.
    int32_t tail = 0;
    int32_t tailDone = 0;
    plat::Rect barRect{};
    char progressTitle[kProgressTextCapacity] = {};
    V_TextItem* creditsText = nullptr;
    V_Offscreen* creditsPicture = nullptr;
    // The filled width last painted, -1 once the bar was painted empty: a step that does
    // not move the fill by a pixel paints nothing.
    int32_t shownFill = -1;
    // Non-zero while the window waits to show: until showDelay milliseconds have passed
    // since showStart (plat::GetTickCount), and while the start-up title screen is up.
    int32_t showPending = 0;
    uint32_t showStart = 0;
    uint32_t showDelay = 0;

protected:
    ~V_ProgressPane() override = default;
};

// The open progress window, null when none.
extern V_ProgressPane* gProgressWindow;
// Non-zero while a document opens: the progress window's drains then paint only that
// window, and the windows behind it paint once, when the opening is done (drawing the
// garden again at every step cost more than reading it). Elsewhere every window paints as
// the drains reach it, so nothing drawn over by the pointer is left behind stale.
extern int32_t gProgressPaintsOnlyItself;
// Paints now every window waiting for a paint: before work during which only the progress
// window paints, so that what a box closed just before it covered (the question whether to
// save) is not left on the screen until the work is done.
void PaintWaitingWindows();

// -1 when a window is open already or gHideProgress is set; otherwise 0.
int32_t OpenProgressWindow();
int32_t OpenProgressWindowNoButton();
void SetProgressTitle(const char* text);
void SetProgressText(const char* text);
void SetProgressSubText(const char* text);
void SetProgressRange(int32_t steps);
void SetProgressPosition(int32_t step);
[[nodiscard]] int32_t GetProgressPosition();
void ShowProgressWindow();
// Work that is often quick (reading a document): the window stays hidden, and its steps
// answer 0 without taking any message, until the work has run `delayMs` milliseconds;
// the first step after that shows it. A window shown while the start-up title screen is
// up waits likewise until the screen ends: its steps look only for the key or click that
// ends the screen (framework/splash.h, PollStartupSplash).
void ShowProgressWindowAfter(uint32_t delayMs);
// How long reading a document runs before its progress window shows, in milliseconds.
extern uint32_t gProgressShowDelayMs;
// Tests: called once a window that waited to show (ShowProgressWindowAfter) is shown,
// before its first drain (input posted from here reaches that drain). Null: nothing.
extern void (*gProgressShownHook)(V_ProgressPane* pane);
// Tests: called at every step of a window that shows, before its drain (input posted
// from here reaches that drain). Null: nothing.
extern void (*gProgressStepHook)(V_ProgressPane* pane);
// Non-zero once the user pressed the button (and from then on), else 0.
int32_t StepProgress(int32_t steps);
// Work that goes on past what its steps count, such as reading a garden, whose positions
// are the bytes read and whose long end (the separating planes of all its objects) comes
// after the last byte. ReserveProgressTail adds `steps` to the range for that end;
// StepProgressTail fills `done` of `total` steps of it and steps as StepProgress(0) does.
// Positions set meanwhile still count from the bar's start: the bar shows the position
// plus the tail's share done, so neither moves the other back.
void ReserveProgressTail(int32_t steps);
int32_t StepProgressTail(int64_t done, int64_t total);
// Re-lays the window out around a picture and a text (an array of characters) above the
// bar; the window keeps both pointers until it closes. Either may be null.
void SetProgressCredits(V_Offscreen* picture, V_Array* text);
// Closes the window. One that shows credits and has a button first shows "Finished
// loading." and waits for "OK".
void CloseProgressWindow();
