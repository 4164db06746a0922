#include "PosixSerialDriver.h"

#include "Clock.h"
#include "PosixLineRate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

uint64_t SteadyUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

OpenResult ResultOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR: return OpenResult::NotFound;
    case EBUSY:
    case EWOULDBLOCK: return OpenResult::Busy;
    case EACCES:
    case EPERM: return OpenResult::AccessDenied;
    default: return OpenResult::Failed;
    }
}

bool IsHangUp(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

std::string DevicePath(const std::string& name) { return name.find('/') == std::string::npos ? "/dev/" + name : name; }

} // namespace

void PosixSerialDriver::NoteFailure(const char* what, int error)
{
    lastError = std::string(what) + ": " + std::strerror(error);
}

OpenResult PosixSerialDriver::Open(const std::string& name, uint32_t baud)
{
    Close();
    const std::string path = DevicePath(name);
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        NoteFailure(path.c_str(), error);
        return ResultOf(error);
    }
    // TIOCEXCL keeps other programs out, but not root; the lock keeps out
    // every program that asks for it, our own second open included.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        NoteFailure(path.c_str(), error);
        ::close(fd);
        fd = -1;
        return error == EWOULDBLOCK ? OpenResult::Busy : OpenResult::Failed;
    }
    ::ioctl(fd, TIOCEXCL);
    baudRate = baud;
    return SetUpLine(baud) ? OpenResult::Ok : OpenResult::Failed;
}

bool PosixSerialDriver::SetUpLine(uint32_t baud)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        NoteFailure("tcgetattr", errno);
        return false;
    }
    // Raw bytes; breaks and framing errors marked in-band, not turned into
    // signals or dropped.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                          IXANY | IMAXBEL);
    tio.c_iflag |= PARMRK | INPCK;
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8N1, no hardware flow control, modem lines ignored and left alone on close.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        NoteFailure("tcsetattr", errno);
        return false;
    }
    if (!SetLineRate(fd, baud)) {
        NoteFailure("line rate", errno);
        return false;
    }
    // DTR and RTS off; a pty has no modem lines and refuses, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    RequestLowLatency();
    ::tcflush(fd, TCIOFLUSH);
    haveCounters = ::ioctl(fd, TIOCGICOUNT, &counters) == 0;
    return true;
}

void PosixSerialDriver::RequestLowLatency()
{
    // USB adapters hold received bytes up to 16 ms by default, which each
    // exchange of a job waits for; the 2 ms break check of the bootstrap
    // needs them sooner.
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY)) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
}

void PosixSerialDriver::Close()
{
    if (fd < 0)
        return;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd); // releases the lock too
    fd = -1;
    gone = false;
    sentUntilUs = 0;
    pendingErrors = 0;
    haveCounters = false;
    rx.clear();
    decoder.Reset();
}

bool PosixSerialDriver::SetBaudRate(uint32_t baud)
{
    if (fd < 0)
        return false;
    const bool ok = SetLineRate(fd, baud);
    if (ok)
        baudRate = baud;
    else
        NoteFailure("line rate", errno);
    Purge(true, true);
    return ok;
}

uint32_t PosixSerialDriver::LineRate() const { return fd < 0 ? 0 : QueryLineRate(fd); }

void PosixSerialDriver::Purge(bool receive, bool transmit)
{
    if (fd < 0 || !(receive || transmit))
        return;
    ::tcflush(fd, receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH);
    if (transmit)
        sentUntilUs = 0;
    if (receive) {
        rx.clear();
        decoder.Reset();
    }
}

bool PosixSerialDriver::Drain()
{
    if (fd < 0 || gone)
        return false;
    uint8_t chunk[kQueueSize];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            any = true;
            const size_t before = rx.size();
            pendingErrors |= decoder.Feed(chunk, static_cast<size_t>(n), rx);
            if (rx.size() > kQueueSize) {
                // A full receive queue drops what comes after, as the comm API's does.
                rx.resize(std::max(before, kQueueSize));
                pendingErrors |= CE_RXOVER_FLAG;
            }
            // A short read emptied the kernel's queue: asking again would only
            // cost a system call that returns nothing.
            if (static_cast<size_t>(n) < sizeof chunk)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && IsHangUp(errno)) {
            NoteFailure("read", errno);
            gone = true;
        }
        break; // n == 0 (VMIN = 0) or EAGAIN: nothing more now
    }
    return any;
}

void PosixSerialDriver::CheckHangUp()
{
    // A hung-up tty reads as empty, not as an error: ask poll.
    pollfd p{fd, POLLIN, 0};
    if (fd >= 0 && !gone && ::poll(&p, 1, 0) > 0)
        NoteHangUp(p.revents);
}

void PosixSerialDriver::NoteHangUp(short revents)
{
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        lastError = "the device hung up";
        gone = true;
    }
}

void PosixSerialDriver::WaitReadable(uint64_t ms)
{
    pollfd p{fd, POLLIN, 0};
    // An interrupted poll just ends early; the caller's loop looks again. A
    // hang-up wakes it at once and is noted here, so the loops need no
    // separate look for one.
    if (::poll(&p, 1, static_cast<int>(std::min<uint64_t>(ms, 60000))) > 0)
        NoteHangUp(p.revents);
}

bool PosixSerialDriver::WaitWritable(uint64_t deadline)
{
    const uint64_t now = clock.NowMs();
    if (now >= deadline)
        return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::min<uint64_t>(deadline - now, 60000)));
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        lastError = "the device hung up";
        gone = true;
        return false;
    }
    return true;
}

size_t PosixSerialDriver::Take(uint8_t* buffer, size_t count)
{
    const size_t n = std::min(count, rx.size());
    std::copy_n(rx.begin(), n, buffer);
    rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

uint32_t PosixSerialDriver::CounterErrors()
{
    serial_icounter_struct now{};
    if (!haveCounters || ::ioctl(fd, TIOCGICOUNT, &now) != 0)
        return 0;
    uint32_t flags = 0;
    if (now.brk != counters.brk)
        flags |= CE_BREAK_FLAG;
    if (now.frame != counters.frame)
        flags |= CE_FRAME_FLAG;
    if (now.parity != counters.parity)
        flags |= CE_RXPARITY_FLAG;
    if (now.overrun != counters.overrun)
        flags |= CE_OVERRUN_FLAG;
    if (now.buf_overrun != counters.buf_overrun)
        flags |= CE_RXOVER_FLAG;
    counters = now;
    return flags;
}

LineStatus PosixSerialDriver::ClearErrors()
{
    LineStatus status;
    if (fd < 0)
        return status;
    if (!Drain())
        CheckHangUp();
    status.errors = pendingErrors | CounterErrors();
    pendingErrors = 0;
    status.inQueue = rx.size();
    status.gone = gone;
    return status;
}

size_t PosixSerialDriver::Read(uint8_t* buffer, size_t count)
{
    if (fd < 0)
        return 0;
    // Bytes already taken from the kernel are delivered without asking it again.
    if (rx.size() >= count)
        return Take(buffer, count);
    const uint64_t deadline = clock.NowMs() + kReadTotalMs;
    uint64_t lastByteAt = 0;
    size_t got = 0;
    for (;;) {
        Drain();
        const size_t n = Take(buffer + got, count - got);
        if (n > 0) {
            got += n;
            lastByteAt = clock.NowMs();
        }
        if (got == count || gone)
            return got;
        // The gap between bytes counts only once a byte has come.
        const uint64_t limit = got > 0 ? std::min(deadline, lastByteAt + kReadIntervalMs) : deadline;
        const uint64_t now = clock.NowMs();
        if (now >= limit)
            return got;
        WaitReadable(limit - now);
    }
}

void PosixSerialDriver::WaitForBytes(size_t missing, uint64_t ms)
{
    // The last of the missing bytes cannot end sooner than (missing - 1)
    // byte times from now, when the first of them is ending just now.
    const uint64_t lineUs = baudRate ? (missing - 1) * 10 * uint64_t{1000000} / baudRate : 0;
    const uint64_t sleepUs = std::min({lineUs, uint64_t{kLongestLineWaitMs} * 1000, ms * 1000});
    if (sleepUs == 0) {
        WaitReadable(ms);
        return;
    }
    SleepUs(sleepUs);
}

void PosixSerialDriver::SleepUs(uint64_t us)
{
    timespec pause{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    ::nanosleep(&pause, nullptr); // an interrupted sleep just ends early
}

size_t PosixSerialDriver::ReadEach(uint8_t* buffer, size_t count)
{
    if (fd < 0)
        return 0;
    size_t got = Take(buffer, count);
    // Each byte has the whole total time-out, counted from the one before.
    uint64_t byteDeadline = clock.NowMs() + kReadTotalMs;
    if (got < count) {
        const uint64_t now = SteadyUs();
        if (sentUntilUs > now)
            SleepUs(std::min<uint64_t>(sentUntilUs - now, uint64_t{kLongestLineWaitMs} * 1000));
    }
    while (got < count && !gone) {
        Drain();
        const size_t n = Take(buffer + got, count - got);
        const uint64_t now = clock.NowMs();
        if (n > 0) {
            got += n;
            byteDeadline = now + kReadTotalMs;
            // Bytes are coming: the rest follows at the line's pace.
            if (got < count)
                WaitForBytes(count - got, kReadTotalMs);
            continue;
        }
        if (now >= byteDeadline)
            break;
        // Nothing is coming yet: sleep until something does.
        WaitReadable(byteDeadline - now);
    }
    return got;
}

size_t PosixSerialDriver::Write(const uint8_t* buffer, size_t count)
{
    if (fd < 0 || gone)
        return 0;
    // No write time-out as such, but a bound in case the device stalls: the
    // time the bytes take on the wire, and a second more.
    const uint64_t deadline = clock.NowMs() + 1000 + (baudRate ? uint64_t{count} * 10 * 1000 / baudRate : 0);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if ((error == EAGAIN || error == EWOULDBLOCK) && WaitWritable(deadline))
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            gone = IsHangUp(error);
            NoteFailure("write", error);
        } else if (!gone) {
            NoteFailure("write", ETIMEDOUT);
        }
        break;
    }
    if (done > 0 && baudRate > 0)
        sentUntilUs = SteadyUs() + done * 10 * uint64_t{1000000} / baudRate;
    return done;
}

void PosixSerialDriver::ExpectAnswer(size_t bytes)
{
    if (sentUntilUs > 0 && baudRate > 0)
        sentUntilUs += bytes * 10 * uint64_t{1000000} / baudRate;
}

bool PosixSerialDriver::WaitForInput(size_t count, uint32_t timeoutMs)
{
    if (fd < 0)
        return false;
    const uint64_t deadline = clock.NowMs() + timeoutMs;
    for (;;) {
        // Draining empties the kernel's queue, so the next poll sleeps until
        // new bytes come instead of waking at once for the same ones.
        Drain();
        if (rx.size() >= count)
            return true;
        if (gone)
            return false;
        const uint64_t now = clock.NowMs();
        if (now >= deadline)
            return false;
        WaitReadable(deadline - now);
    }
}
