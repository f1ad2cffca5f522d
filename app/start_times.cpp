// Start-up timing by phases, on the process's CPU clock.
#include "app/start_times.h"

#include <sys/resource.h>
#include <time.h>

#include <array>

namespace {

// Splits the process's CPU time, wall time and page faults among the start-up phases. One global
// record holds the last readings and a sum per phase; an accepted mark adds what has passed since
// those readings to the phase that is ending. Arming comes first, as marks and the end do nothing
// without it, and the end must come before the report for the last phase to be counted in full.
constexpr size_t kPhases = static_cast<size_t>(StartPhase::Count);

struct Times {
    bool armed = false;
    bool ended = false;
    StartPhase current = StartPhase::PlatformAndFonts;
    int64_t lastNs = 0;
    int64_t lastWallNs = 0;
    int64_t wallStartNs = 0;
    int64_t lastFaults = 0;
    std::array<int64_t, kPhases> cpuNs{};
    std::array<int64_t, kPhases> wallNs{};
    std::array<int64_t, kPhases> faults{};
};

Times g_times;

int64_t ClockNs(clockid_t clock)
{
    timespec t{};
    if (::clock_gettime(clock, &t) != 0)
        return 0;
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The process's CPU clock starts at its launch, so the first phase holds what ran before
// main (the loader and static initialisers) too.
int64_t CpuNs() { return ClockNs(CLOCK_PROCESS_CPUTIME_ID); }
int64_t WallNs() { return ClockNs(CLOCK_MONOTONIC); }

// Fresh pages cost a fault each, and on some machines the faults are much of the time.
int64_t PageFaults()
{
    rusage usage{};
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<int64_t>(usage.ru_minflt + usage.ru_majflt) : 0;
}

// Adds to the sums instead of setting them, so a phase entered twice keeps both stretches. With
// lastNs at 5 ms and the clock at 12 ms, the current phase gains 7 ms and the next stretch starts
// from 12.
void Close()
{
    const int64_t now = CpuNs();
    const int64_t wall = WallNs();
    const auto i = static_cast<size_t>(g_times.current);
    g_times.cpuNs[i] += now - g_times.lastNs;
    g_times.wallNs[i] += wall - g_times.lastWallNs;
    const int64_t faults = PageFaults();
    g_times.faults[i] += faults - g_times.lastFaults;
    g_times.lastNs = now;
    g_times.lastWallNs = wall;
    g_times.lastFaults = faults;
}

}  // namespace

const char* StartPhaseName(StartPhase phase)
{
    switch (phase) {
    case StartPhase::PlatformAndFonts: return "platform and fonts";
    case StartPhase::Subsystems: return "subsystems";
    case StartPhase::Reading: return "reading";
    case StartPhase::Windows: return "building the windows";
    case StartPhase::FirstFrame: return "the first frame";
    case StartPhase::Count: break;
    }
    return "?";
}

void ArmStartTimes()
{
    g_times = Times{};
    g_times.armed = true;
    // The monotonic clock's zero is not the launch, so wall time needs a first reading here, while
    // CPU time counts from lastNs 0.
    g_times.lastWallNs = g_times.wallStartNs = WallNs();
    // lastFaults stays 0: the faults before, from the launch on, go to the first phase.
}

void DisarmStartTimes() { g_times.armed = false; }

bool StartTimesArmed() { return g_times.armed; }

StartPhase MarkStartPhase(StartPhase phase)
{
    const StartPhase was = g_times.current;
    // Count as the current phase would index past the arrays at the next Close.
    if (!g_times.armed || g_times.ended || phase == StartPhase::Count)
        return was;
    // Must run before `current` changes, or the elapsed time would go to the new phase.
    Close();
    g_times.current = phase;
    return was;
}

void EndStartTimes()
{
    if (!g_times.armed || g_times.ended)
        return;
    Close();
    g_times.ended = true;
}

double StartPhaseMs(StartPhase phase)
{
    const auto i = static_cast<size_t>(phase);
    // Holds time only up to the last mark or the end; 2,500,000 ns gives 2.5.
    return i < kPhases ? static_cast<double>(g_times.cpuNs[i]) / 1e6 : 0.0;
}

void PrintStartTimes(std::FILE* out)
{
    std::fprintf(out, "Start-up to the first Walk View frame: CPU ms from launch, wall ms from main, page faults\n");
    int64_t cpu = 0;
    int64_t wall = 0;
    int64_t faults = 0;
    for (size_t i = 0; i < kPhases; ++i) {
        // Summed in nanoseconds, so the printed total can differ in its last digit from the sum of
        // the rounded lines.
        cpu += g_times.cpuNs[i];
        wall += g_times.wallNs[i];
        faults += g_times.faults[i];
        std::fprintf(out, "  %-22s %8.1f %8.1f %8lld\n", StartPhaseName(static_cast<StartPhase>(i)),
                     static_cast<double>(g_times.cpuNs[i]) / 1e6, static_cast<double>(g_times.wallNs[i]) / 1e6,
                     static_cast<long long>(g_times.faults[i]));
    }
    std::fprintf(out, "  %-22s %8.1f %8.1f %8lld\n", "total", static_cast<double>(cpu) / 1e6,
                 static_cast<double>(wall) / 1e6, static_cast<long long>(faults));
    std::fflush(out);
}
