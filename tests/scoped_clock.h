// The fake clock for one test, for tests whose fixture keeps the real one: the clock moves
// only when the test advances it (plat::test::AdvanceClock), and is real again when the
// test ends unless it was fake before.
#pragma once

#include "plat/clock.h"

class ScopedFakeClock {
public:
    ScopedFakeClock() { plat::test::UseFakeClock(); }
    ~ScopedFakeClock()
    {
        if (!wasFake_)
            plat::test::UseRealClock();
    }
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

private:
    const bool wasFake_ = plat::test::IsClockFake();
};
