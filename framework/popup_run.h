// The pop-up run's guard against its window (or its caller) going under its loop: the
// window that destroys its panes and the pane that is destroyed tell the run, which then
// ends and touches neither. Used by the window's pane list, the pane itself and the frame.
#pragma once

#include <cstdint>

class V_Pane;

// A window destroying its panes asks this first: a pane that runs as a pop-up belongs to
// whoever runs it, so its window lets it go (answer 1; the run ends after the message at
// hand and no longer touches its freed window) instead of destroying it. 0 for any other
// pane.
int32_t LetGoOfRunningPopup(V_Pane* pane);
// A pop-up run whose caller is destroyed under it gives the focus back to no one.
void ForgetPopupCaller(V_Pane* pane);
// Asks every pop-up run on the stack to end before its loop takes another message, and
// answers 1 while any runs (0 when none does). Whatever would free the windows a run's
// callers are working in (the frame's teardown) waits until the runs have ended: those
// callers still use their panes on the way back from the run.
int32_t EndRunningPopups();
