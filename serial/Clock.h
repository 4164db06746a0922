#pragma once
// The one source of time for the radio line. Every wait, pause and time-out of
// the port, the link and the jobs goes through an IClock, so that tests run on
// a VirtualClock where a 30-second erase takes no real time at all.
#include <cstdint>

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary origin; never wraps, never goes back.
    virtual uint64_t NowMs() const = 0;
    // The 32-bit millisecond tick counter of the platform; wraps after ~49.7 days.
    virtual uint32_t TickCount() const = 0;
    // Suspends the caller for ms milliseconds (a virtual clock only advances).
    virtual void Sleep(uint32_t ms) = 0;
    // Suspends the caller until NowMs() >= t; returns at once if t has passed.
    virtual void SleepUntil(uint64_t t) = 0;
};

// Elapsed ticks from start to now by the wrap rule of the tick counter: when
// the counter has wrapped (now < start) the result is 0xFFFFFFFF - start + now.
uint32_t TicksElapsed(uint32_t start, uint32_t now);

// The platform's monotonic clock; Sleep blocks the thread in the kernel.
class RealClock final : public IClock {
public:
    RealClock();
    uint64_t NowMs() const override;
    uint32_t TickCount() const override;
    void Sleep(uint32_t ms) override;
    void SleepUntil(uint64_t t) override;

private:
    uint64_t originNs;
};

// Time that moves only when someone sleeps on it or advances it.
class VirtualClock final : public IClock {
public:
    // baseTicks is the tick counter's value at NowMs() == 0, to test the wrap.
    explicit VirtualClock(uint32_t baseTicks = 0) : tickBase(baseTicks) {}
    uint64_t NowMs() const override { return now; }
    uint32_t TickCount() const override { return static_cast<uint32_t>(tickBase + now); }
    void Sleep(uint32_t ms) override { now += ms; }
    void SleepUntil(uint64_t t) override
    {
        if (t > now)
            now = t;
    }
    void Advance(uint64_t ms) { now += ms; }

private:
    uint32_t tickBase;
    uint64_t now = 0;
};

// The process-wide real clock, for programs that run on real time.
IClock& SystemClock();
