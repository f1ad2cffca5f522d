// Time: one monotonic millisecond clock for the whole layer. The program's tick is the
// millisecond count divided by 16 (kTickMs). Tests replace the clock by a fake one they
// advance by hand, so anything paced by time (double clicks, the pane tick) is
// deterministic under test.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t kTickMs = 16;

// Milliseconds since an arbitrary start; wraps after 49.7 days like the program expects.
uint32_t GetTickCount();
// The program's tick: GetTickCount() / kTickMs.
uint32_t GetAppTicks();
// Waits `ms` milliseconds without taking messages: for pacing that must not spin (a drag
// that scrolls by itself). Under the fake clock it only advances the clock by `ms`, so a
// test sees the time pass at once.
void Sleep(uint32_t ms);

namespace test {
// Switches to a fake clock starting at startMs; it moves only by AdvanceClock.
void UseFakeClock(uint32_t startMs = 1000);
void AdvanceClock(uint32_t ms);
// Back to the real clock.
void UseRealClock();
bool IsClockFake();
// Reads of the clock (GetTickCount, GetAppTicks) so far, fake or real.
uint64_t ClockReads();
}  // namespace test

}  // namespace plat
