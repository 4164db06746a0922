#pragma once
// A request to stop a running job, made from outside it: an interrupt of a
// command-line program (Ctrl+C, SIGTERM, a console closed) or, later, a window
// closed during a job. The job reads it between requests: the request on the
// line is finished, no new one is sent but the closing reset, and the job ends
// the way a failure ends it (reset where the job resets, closing box, its
// service-log line).
#include <atomic>

class StopToken {
public:
    // Safe from a signal handler and from another thread.
    void Request() noexcept { requested.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return requested.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    std::atomic<bool> requested{false};
};
