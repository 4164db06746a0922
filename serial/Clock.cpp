/*
 * Implements the real clock on the standard steady clock: NowMs counts from construction, and
 * TickCount counts from the steady clock's own epoch, cut to 32 bits.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

uint32_t TicksElapsed(uint32_t start, uint32_t now)
{
    // Example: start 0xFFFFFFF0 and now 0x10 give 15 + 16 = 31 ticks.
    if (now < start)
        return 0xFFFFFFFFu - start + now;
    return now - start;
}

namespace {
uint64_t MonotonicNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
} // namespace

RealClock::RealClock() : originNs(MonotonicNs()) {}

uint64_t RealClock::NowMs() const { return (MonotonicNs() - originNs) / 1000000u; }

uint32_t RealClock::TickCount() const { return static_cast<uint32_t>(MonotonicNs() / 1000000u); }

void RealClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void RealClock::SleepUntil(uint64_t t)
{
    const uint64_t now = NowMs();
    // A t that is past or present returns without sleeping.
    if (t > now)
        Sleep(static_cast<uint32_t>(t - now));
}

IClock& SystemClock()
{
    static RealClock clock;
    return clock;
}
