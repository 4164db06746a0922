// The serial driver on the Win32 communication API.
//
// The port is opened for synchronous I/O (no FILE_FLAG_OVERLAPPED), and reads
// and writes still pass an OVERLAPPED record. On a synchronous handle Windows
// completes such a call before it returns, so the ERROR_IO_PENDING branches
// below are for drivers that pend anyway. The overlapped form was tried and
// rejected: under wine a timed-out overlapped read then fails with
// ERROR_TIMEOUT instead of returning its short count, and WaitCommEvent
// completes at once with an empty mask.
//
// Waiting for input is a read. The port's standing time-outs make ReadFile
// return at once with the bytes queued, or wait up to kWaitSliceMs for the
// first byte and return as soon as it comes (ReadIntervalTimeout and
// ReadTotalTimeoutMultiplier MAXDWORD). What such a read takes waits in the
// driver's own receive buffer until it is asked for, so a wait for input
// need not leave bytes in the port's queue. The 250 ms gap and the 1000 ms
// total of a Read are counted here, in slices: a wait never blocks longer
// than a slice, so a device that goes away mid-read (its handle then fails
// ClearCommError) ends the read within a slice, not when its second is up
// (wine lets a read in progress run to its time-out however the line ends).
// While bytes are coming, the rest of a read waits for them at the line's
// pace, so a long reply is taken in a few reads rather than byte by byte.
//
// wine completes a read that ends by time-out without touching its
// OVERLAPPED record (it stays STATUS_PENDING, the event unsignalled); the
// count ReadFile itself returns is the one to trust there. The timer period
// is raised to 1 ms while a port is open, or each short Sleep would last a
// 15.6 ms tick.
#include "Clock.h"
#include "SerialDriver.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr DWORD kQueueSize = 4096; // receive and transmit queue, bytes
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD kWaitSliceMs = 2;          // longest wait of one read for its first byte
constexpr uint32_t kLongestLineWaitMs = 5; // longest sleep for bytes known to be on their way
constexpr UINT kTimerPeriodMs = 1;         // timer resolution while a port is open

// "COM10" and above are only reachable through the device namespace; the
// prefix is valid for COM1 to COM9 too.
std::string DevicePath(const std::string& name)
{
    if (name.rfind("\\\\", 0) == 0)
        return name;
    return "\\\\.\\" + name;
}

std::string ErrorText(const char* operation, const std::string& name, DWORD code)
{
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " (error %lu)", static_cast<unsigned long>(code));
    return std::string(operation) + " " + name + ": " + message + suffix;
}

OpenResult OpenResultOf(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return OpenResult::NotFound;
    case ERROR_ACCESS_DENIED: // Windows answers this for a port another program holds
    case ERROR_SHARING_VIOLATION: return OpenResult::Busy;
    default: return OpenResult::Failed;
    }
}

// Errors that mean the device is no longer there: the first three are what
// the serial drivers report for a vanished port, the next three what USB
// serial drivers report after the adapter was pulled, and the last two what
// wine reports once the far end of a pseudo-terminal has closed (the line
// hangs up: ClearCommError and WriteFile then fail with ERROR_NOT_READY while
// ReadFile keeps returning no bytes).
bool MeansGone(DWORD code)
{
    switch (code) {
    case ERROR_BAD_COMMAND:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
    case ERROR_ACCESS_DENIED:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_READY: return true;
    default: return false;
    }
}

DWORD ClampToDword(size_t count) { return static_cast<DWORD>(std::min<size_t>(count, MAXDWORD)); }

class CWin32SerialDriver final : public ISerialDriver {
public:
    ~CWin32SerialDriver() override { Close(); }

    OpenResult Open(const std::string& name, uint32_t baud) override
    {
        Close();
        portName = name;
        handle =
            CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            lastError = ErrorText("CreateFile", name, code);
            return OpenResultOf(code);
        }
        timerRaised = timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;

        // Only the open and the final SetCommState decide; the steps between
        // cannot fail on a working port, and a port they fail on fails there.
        SetCommMask(handle, EV_RXCHAR);
        SetupComm(handle, kQueueSize, kQueueSize);
        PurgeComm(handle, kPurgeAll);
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
        timeouts.ReadTotalTimeoutConstant = kWaitSliceMs;
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = 0;
        SetCommTimeouts(handle, &timeouts);

        // The XON/XOFF limits and characters and the error, end-of-file and
        // event characters stay as the driver has them.
        dcb = DCB{};
        dcb.DCBlength = sizeof(DCB);
        GetCommState(handle, &dcb);
        dcb.BaudRate = baud;
        dcb.fBinary = 1;
        dcb.fParity = 0;
        dcb.fOutxCtsFlow = 0;
        dcb.fOutxDsrFlow = 0;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = 0;
        dcb.fTXContinueOnXoff = 1;
        dcb.fOutX = 0;
        dcb.fInX = 0;
        dcb.fErrorChar = 0;
        dcb.fNull = 0;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = 0;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!SetCommState(handle, &dcb)) {
            lastError = ErrorText("SetCommState", name, GetLastError());
            return OpenResult::Failed;
        }
        return OpenResult::Ok;
    }

    void Close() override
    {
        if (handle == INVALID_HANDLE_VALUE)
            return;
        SetCommMask(handle, 0);
        PurgeComm(handle, kPurgeAll);
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        heldErrors = 0;
        rx.clear();
        if (timerRaised)
            timeEndPeriod(kTimerPeriodMs);
        timerRaised = false;
    }

    bool SetBaudRate(uint32_t baud) override
    {
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        dcb.BaudRate = baud;
        const bool set = SetCommState(handle, &dcb) != 0;
        if (!set)
            lastError = ErrorText("SetCommState", portName, GetLastError());
        PurgeComm(handle, kPurgeAll);
        rx.clear();
        return set;
    }

    void Purge(bool receive, bool transmit) override
    {
        const DWORD flags =
            (receive ? PURGE_RXABORT | PURGE_RXCLEAR : 0u) | (transmit ? PURGE_TXABORT | PURGE_TXCLEAR : 0u);
        if (handle != INVALID_HANDLE_VALUE && flags != 0)
            PurgeComm(handle, flags);
        if (receive)
            rx.clear();
    }

    LineStatus ClearErrors() override
    {
        LineStatus status = Poll();
        status.errors = heldErrors;
        status.inQueue += rx.size();
        heldErrors = 0;
        return status;
    }

    size_t Read(uint8_t* buffer, size_t count) override
    {
        if (handle == INVALID_HANDLE_VALUE || count == 0)
            return 0;
        const ULONGLONG start = GetTickCount64();
        ULONGLONG lastByteAt = start;
        size_t got = 0;
        for (;;) {
            const size_t n = Take(buffer + got, count - got);
            if (n > 0) {
                got += n;
                lastByteAt = GetTickCount64();
            }
            if (got == count)
                return got;
            // The gap between bytes counts only once a byte has come.
            const ULONGLONG limit =
                got > 0 ? std::min(start + kReadTotalMs, lastByteAt + kReadIntervalMs) : start + kReadTotalMs;
            if (GetTickCount64() >= limit || !WaitForMore(count - got))
                return got + Take(buffer + got, count - got);
        }
    }

    size_t ReadEach(uint8_t* buffer, size_t count) override
    {
        if (handle == INVALID_HANDLE_VALUE)
            return 0;
        // Each byte within the total time-out of the one before.
        ULONGLONG byteDeadline = GetTickCount64() + kReadTotalMs;
        size_t got = 0;
        for (;;) {
            const size_t n = Take(buffer + got, count - got);
            if (n > 0) {
                got += n;
                byteDeadline = GetTickCount64() + kReadTotalMs;
            }
            if (got == count || GetTickCount64() >= byteDeadline || !WaitForMore(count - got))
                return got + Take(buffer + got, count - got);
        }
    }

    size_t Write(const uint8_t* buffer, size_t count) override
    {
        if (count == 0)
            return 0;
        OVERLAPPED overlapped{};
        DWORD written = 0;
        if (WriteFile(handle, buffer, ClampToDword(count), &written, &overlapped))
            return written;
        const DWORD code = GetLastError();
        if (code == ERROR_IO_PENDING) {
            // The record lives on this stack: wait for the write to finish
            // (no write time-out and no flow control, so it does).
            if (GetOverlappedResult(handle, &overlapped, &written, TRUE))
                return written;
        }
        lastError = ErrorText("WriteFile", portName, GetLastError());
        return 0;
    }

    bool WaitForInput(size_t count, uint32_t timeoutMs) override
    {
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const ULONGLONG start = GetTickCount64();
        while (rx.size() < count) {
            if (GetTickCount64() - start >= timeoutMs || !WaitForMore(count - rx.size()))
                return rx.size() >= count;
        }
        return true;
    }

    std::string LastError() const override { return lastError; }

private:
    // The line state as ClearCommError reports it. Asking clears the
    // driver's flags, so they are held here until ClearErrors hands them
    // out: a break seen while waiting for input is not lost.
    LineStatus Poll()
    {
        LineStatus status;
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(handle, &errors, &stat)) {
            const DWORD code = GetLastError();
            status.gone = MeansGone(code);
            lastError = ErrorText("ClearCommError", portName, code);
            return status;
        }
        heldErrors |= errors;
        status.errors = errors;
        status.inQueue = stat.cbInQue;
        return status;
    }

    // One read of what the port holds (up to count bytes): at once when
    // bytes are queued, else as soon as the first comes within kWaitSliceMs.
    size_t ReadPort(uint8_t* buffer, size_t count)
    {
        if (count == 0)
            return 0;
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr) {
            lastError = ErrorText("CreateEvent", portName, GetLastError());
            return 0;
        }
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        DWORD got = 0;
        BOOL done = ReadFile(handle, buffer, ClampToDword(count), &got, &overlapped);
        if (!done && GetLastError() == ERROR_IO_PENDING) {
            do
                done = GetOverlappedResult(handle, &overlapped, &got, TRUE);
            while (!done && GetLastError() == ERROR_IO_INCOMPLETE);
        }
        if (!done) {
            lastError = ErrorText("ReadFile", portName, GetLastError());
            got = 0;
        }
        // Nothing may complete into this record or buffer once they are gone.
        if (!HasOverlappedIoCompleted(&overlapped))
            CancelIo(handle);
        CloseHandle(event);
        return got;
    }

    // Waits up to a slice for input and moves what came into rx; when bytes
    // came and more than those are wanted, sleeps for the time the rest
    // takes on the line (at most kLongestLineWaitMs). False when nothing
    // came and the device is gone, or rx is full.
    bool WaitForMore(size_t wanted)
    {
        if (rx.size() >= kQueueSize) {
            Sleep(kWaitSliceMs);
            return false;
        }
        uint8_t chunk[kQueueSize];
        const size_t n = ReadPort(chunk, kQueueSize - rx.size());
        if (n == 0)
            return !Poll().gone;
        rx.insert(rx.end(), chunk, chunk + n);
        if (wanted > n && dcb.BaudRate > 0) {
            // The first of the missing bytes may be ending just now.
            const uint64_t missing = std::min<uint64_t>(wanted - n - 1, kQueueSize);
            const uint64_t lineMs = missing * 10 * uint64_t{1000} / dcb.BaudRate;
            const DWORD pause = static_cast<DWORD>(std::min<uint64_t>(lineMs, kLongestLineWaitMs));
            if (pause > 0)
                Sleep(pause);
        }
        return true;
    }

    // Delivers up to count bytes from rx.
    size_t Take(uint8_t* buffer, size_t count)
    {
        const size_t n = std::min(count, rx.size());
        std::copy_n(rx.begin(), n, buffer);
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    DCB dcb{}; // the line state Open established; SetBaudRate changes only its rate
    std::string portName;
    std::string lastError;
    bool timerRaised = false;
    uint32_t heldErrors = 0; // flags seen since the last ClearErrors
    // Bytes read from the port and not yet delivered (at most kQueueSize):
    // they count as queued.
    std::vector<uint8_t> rx;
};

class CWin32Ports final : public IPortProvider {
public:
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string&) override
    {
        return std::make_unique<CWin32SerialDriver>();
    }

    IClock& Clock() override { return SystemClock(); }

    // The start-up probe opens the device the way the programs always have:
    // exclusive, existing only, overlapped, and closes it at once.
    OpenResult Probe(const std::string& name) override
    {
        HANDLE probe = CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return OpenResultOf(GetLastError());
        CloseHandle(probe);
        return OpenResult::Ok;
    }
};

} // namespace

IPortProvider& PlatformPorts()
{
    static CWin32Ports ports;
    return ports;
}
