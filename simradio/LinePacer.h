#pragma once
// The wire of the one-wire line at its baud rate, for the pty server's line
// model: a byte takes 10 bit times (start bit, 8 data bits, stop bit), and a
// byte queued while the wire is busy starts when the one before it has ended.
// Everything the PC end receives crosses this wire once: the echo of the PC's
// own bytes (which is those bytes going out) and the radio's answers.
//
// Times are nanoseconds on the caller's monotonic clock; the class never reads
// a clock itself, so it is exact and testable. A pacer keeps the count of the
// bytes it let through and the wire time they took, for a measurement to
// compare a job's wall time with.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

class LinePacer {
public:
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

    // A baud of 0 is taken as 1 (a pacer always has a rate).
    explicit LinePacer(uint32_t baud);

    // The rate of the bytes queued from now on; queued bytes keep their times.
    // A rate of 0 is ignored.
    void SetBaud(uint32_t baud);
    uint32_t Baud() const { return baud; }

    // Queues count bytes that are ready to go at nowNs.
    void Push(uint64_t nowNs, const uint8_t* data, size_t count);
    // Number of queued bytes whose stop bit has ended by nowNs.
    size_t Due(uint64_t nowNs) const;
    // When the first queued byte has crossed; kNever when nothing is queued.
    uint64_t NextDueNs() const;
    // When to hand the next chunk over: the crossing of the last queued byte
    // that crosses within spanNs of the first, as an adapter hands over what
    // it received in one period; kNever when nothing is queued.
    uint64_t ChunkDueNs(uint64_t spanNs) const;
    // When the last queued byte has crossed; kNever when nothing is queued.
    uint64_t LastDueNs() const { return queue.empty() ? kNever : queue.back().doneNs; }
    // Takes, in order, up to count of the bytes due at nowNs; returns how many.
    size_t Take(uint64_t nowNs, uint8_t* out, size_t count);
    size_t Queued() const { return queue.size(); }
    // Drops what is queued (the program closed the port); the wire is free at once.
    void Clear();

    // Bytes taken, and the wire time they occupied, since the last ResetCounts.
    uint64_t BytesSent() const { return bytesSent; }
    uint64_t WireNs() const { return wireNs; }
    void ResetCounts()
    {
        bytesSent = 0;
        wireNs = 0;
    }

private:
    struct Byte {
        uint64_t doneNs;  // the end of its stop bit
        uint64_t takesNs; // its own time on the wire
        uint8_t value;
    };
    std::deque<Byte> queue;
    uint32_t baud;
    uint64_t freeAtNs = 0; // the end of the last queued byte
    uint64_t bytesSent = 0;
    uint64_t wireNs = 0;
};
