// The monotonic millisecond clock and its fake for tests.
#include "plat/clock.h"

#include <chrono>
#include <thread>

namespace plat {

namespace {
bool g_clockFake = false;
uint32_t g_clockFakeMs = 0;
uint64_t g_clockReads = 0;

uint32_t RealMs()
{
    using namespace std::chrono;
    // Set on the first call, so real time starts near 0 and steady_clock keeps it from going back.
    static const steady_clock::time_point start = steady_clock::now();
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; compare times by
    // unsigned difference.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now() - start).count());
}
}  // namespace

uint32_t GetTickCount()
{
    ++g_clockReads;
    return g_clockFake ? g_clockFakeMs : RealMs();
}
uint32_t GetAppTicks() { return GetTickCount() / kTickMs; }

void Sleep(uint32_t ms)
{
    if (g_clockFake) {
        // A fake sleep moves the fake clock on and returns at once, so a loop that waits for a
        // time still ends.
        g_clockFakeMs += ms;
        return;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace test {
void UseFakeClock(uint32_t startMs)
{
    g_clockFake = true;
    g_clockFakeMs = startMs;
}
void AdvanceClock(uint32_t ms) { g_clockFakeMs += ms; }
void UseRealClock() { g_clockFake = false; }
bool IsClockFake() { return g_clockFake; }
uint64_t ClockReads() { return g_clockReads; }
}  // namespace test

}  // namespace plat
