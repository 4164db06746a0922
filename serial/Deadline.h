#pragma once
// A millisecond deadline on the injected clock, for every protocol wait.
#include "Clock.h"

class CDeadline {
public:
    explicit CDeadline(IClock& clock) : clock(clock) {}
    // The deadline becomes now + ms + 1.
    void Start(uint32_t ms) { deadline = clock.NowMs() + ms + 1; }
    // True once now is past the deadline.
    bool Expired() const { return clock.NowMs() > deadline; }
    // A pause of ms milliseconds. It keeps the protocol's length but sleeps
    // instead of spinning a processor.
    static void Pause(IClock& clock, uint32_t ms) { clock.Sleep(ms); }

private:
    IClock& clock;
    uint64_t deadline = 0;
};
