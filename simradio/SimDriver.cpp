/*
 * Implements the serial driver on a simulated line. Open refuses a missing or unplugged line and a
 * busy port, then opens the line's PC end. Read, ReadEach and WaitForInput sleep on the line's
 * clock only up to the next scheduled byte or their deadline. Read, ReadEach and Write do nothing
 * once the port is closed or its cable is pulled.
 */
#include "SimDriver.h"

#include <algorithm>

OpenResult SimDriver::Open(const std::string& name, uint32_t baud)
{
    // Reopening releases this driver's own hold first, so the line's open check below does not
    // report the driver as Busy against itself.
    Close();
    if (!line || line->Unplugged()) {
        lastError = name + ": no such port";
        return OpenResult::NotFound;
    }
    if (busy || line->PcIsOpen()) {
        lastError = name + ": in use";
        return OpenResult::Busy;
    }
    line->PcOpen(baud);
    open = true;
    lastError.clear();
    return OpenResult::Ok;
}

void SimDriver::Close()
{
    if (!open)
        return;
    line->PcClose();
    open = false;
}

bool SimDriver::SetBaudRate(uint32_t baud)
{
    if (!open)
        return false;
    line->PcSetBaud(baud);
    // Bytes already received are settled at the old rate and then dropped; bytes still on their
    // way arrive under the new rate.
    line->PcPurge();
    return true;
}

void SimDriver::Purge(bool receive, bool /*transmit*/)
{
    if (open && receive)
        line->PcPurge();
}

LineStatus SimDriver::ClearErrors()
{
    LineStatus status;
    if (!open)
        return status;
    status.gone = line->Unplugged();
    if (status.gone)
        return status; // nothing can be read from a pulled cable
    status.errors = line->PcTakeBreak() ? uint32_t{CE_BREAK_FLAG} : 0u;
    status.inQueue = line->PcAvailable();
    return status;
}

size_t SimDriver::Read(uint8_t* buffer, size_t count)
{
    IClock& clock = line->Clock();
    const uint64_t deadline = clock.NowMs() + kReadTotalMs;
    uint64_t lastByteAt = 0;
    size_t got = 0;
    while (Usable()) {
        const size_t n = line->PcRead(buffer + got, count - got);
        if (n > 0) {
            got += n;
            lastByteAt = clock.NowMs();
        }
        if (got == count)
            break;
        // The gap between bytes counts only once a byte has come.
        const uint64_t limit = got > 0 ? std::min(deadline, lastByteAt + kReadIntervalMs) : deadline;
        if (clock.NowMs() >= limit)
            break;
        // PcArrivalOf(1) is kForever when nothing is scheduled, so the sleep then ends at the
        // limit.
        clock.SleepUntil(std::min(limit, line->PcArrivalOf(1)));
    }
    return got;
}

size_t SimDriver::ReadEach(uint8_t* buffer, size_t count)
{
    IClock& clock = line->Clock();
    // Each byte has the whole total time-out, counted from the one before.
    uint64_t byteDeadline = clock.NowMs() + kReadTotalMs;
    size_t got = 0;
    while (Usable() && got < count) {
        const size_t n = line->PcRead(buffer + got, count - got);
        if (n > 0) {
            got += n;
            // Any progress restarts the full time-out.
            byteDeadline = clock.NowMs() + kReadTotalMs;
            continue;
        }
        if (clock.NowMs() >= byteDeadline)
            break;
        clock.SleepUntil(std::min(byteDeadline, line->PcArrivalOf(1)));
    }
    return got;
}

size_t SimDriver::Write(const uint8_t* buffer, size_t count)
{
    if (!Usable())
        return 0;
    line->PcWrite(buffer, count);
    // The whole count is reported even when the line loses the bytes' echo.
    return count;
}

bool SimDriver::WaitForInput(size_t count, uint32_t timeoutMs)
{
    if (!Usable())
        return false;
    IClock& clock = line->Clock();
    const uint64_t deadline = clock.NowMs() + timeoutMs;
    const uint64_t at = line->PcArrivalOf(count);
    clock.SleepUntil(std::min(at, deadline));
    // True when the count-th unread byte arrives by the deadline.
    return at <= deadline;
}
