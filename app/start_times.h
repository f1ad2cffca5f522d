// "--time-start": where the CPU time goes from the program's launch to the first frame of
// its Walk View, phase by phase. Start-up marks the phases as it passes them; a program
// started without the option marks nothing and pays one test per mark.
#pragma once

#include <cstdint>
#include <cstdio>

enum class StartPhase : int32_t {
    PlatformAndFonts,  // the window system, graphics and the font file, the lists
    Subsystems,        // the application's own start-up and its services
    Reading,           // reading the document named on the command line
    Windows,           // building the document's frame, views and panels
    FirstFrame,        // the Walk View's first frame, until it is on the screen
    Count,
};

// The phase's name as the report prints it.
[[nodiscard]] const char* StartPhaseName(StartPhase phase);

// Arms the timing: from now on marks count. The CPU time before (from the process's
// launch) goes to the first phase.
void ArmStartTimes();
void DisarmStartTimes();
[[nodiscard]] bool StartTimesArmed();
// The time since the last mark goes to the phase that was current; `phase` becomes it.
// Answers the phase that was current, for a caller that steps in and out of one.
StartPhase MarkStartPhase(StartPhase phase);
// Ends the current phase; the times stay for the report.
void EndStartTimes();
// Milliseconds of CPU time each phase took so far.
[[nodiscard]] double StartPhaseMs(StartPhase phase);
// The report: one line per phase in the order above, then the total.
void PrintStartTimes(std::FILE* out);
