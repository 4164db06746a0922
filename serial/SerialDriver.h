#pragma once
// The small interface below CSerialPort: one implementation per platform
// (Win32 comm API, POSIX termios) plus the simulated line. CSerialPort keeps
// the line's algorithms; a driver only moves bytes and reports the line state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IClock;
class ILineTrace;

// The name under which the programs' own port providers open the built-in
// simulated radio (PortFactory.h); no real port has it.
inline constexpr const char* kSimulatedPortName = "sim";

inline bool IsSimulatedPort(const std::string& name) { return name == kSimulatedPortName; }

// Communication error flags, with the values the Win32 comm API reports.
enum : uint32_t {
    CE_RXOVER_FLAG = 0x0001,
    CE_OVERRUN_FLAG = 0x0002,
    CE_RXPARITY_FLAG = 0x0004,
    CE_FRAME_FLAG = 0x0008,
    CE_BREAK_FLAG = 0x0010,
};

// Why an open failed, so that callers can say what the technician should do.
enum class OpenResult {
    Ok,
    NotFound,     // no such device
    Busy,         // held by another program
    AccessDenied, // the user may not open it (Linux: not in the dialout group)
    Failed,       // opened, but the line could not be set up, or another error
};

// The read time-outs every driver keeps: the longest gap between two bytes of
// one read, and the longest read whatever its length.
constexpr uint32_t kReadIntervalMs = 250;
constexpr uint32_t kReadTotalMs = 1000;

struct LineStatus {
    uint32_t errors = 0; // CE_* flags reported since the last call (and cleared by it)
    size_t inQueue = 0;  // bytes received and not yet read
    bool gone = false;   // the device disappeared (a pulled USB adapter, a closed pty)
};

class ISerialDriver {
public:
    virtual ~ISerialDriver() = default;

    // Opens the device exclusively and sets the line: baud, 8 data bits, no
    // parity, one stop bit, no flow control, DTR and RTS off, 4096-byte queues,
    // read time-outs of 250 ms between bytes and 1000 ms in all, both queues purged.
    virtual OpenResult Open(const std::string& name, uint32_t baud) = 0;
    // Releases the device; harmless when closed.
    virtual void Close() = 0;
    // Changes the line's rate; queued bytes in both directions are lost.
    virtual bool SetBaudRate(uint32_t baud) = 0;
    // Empties the receive and/or the transmit queue.
    virtual void Purge(bool receive, bool transmit) = 0;
    // Reports and clears the error flags, and reports the queue counts.
    virtual LineStatus ClearErrors() = 0;
    // Reads up to count bytes under the standing time-outs: returns when count
    // bytes came, when 250 ms pass between two bytes, or 1000 ms after the call
    // began. Fewer bytes than asked means the time-out expired (not an error).
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
    // Reads up to count bytes, each within the 1000 ms total time-out of the
    // one before it (the first within 1000 ms of the call): what count
    // one-byte Reads in a row deliver, in fewer waits where the bytes come
    // together. Fewer than count means a byte did not come in time, or the
    // device is gone.
    virtual size_t ReadEach(uint8_t* buffer, size_t count) = 0;
    // Queues count bytes for sending; returns the number accepted (0 on failure).
    virtual size_t Write(const uint8_t* buffer, size_t count) = 0;
    // The fewest bytes the far end answers the last write with, right after
    // its echo at the soonest: reads need not look for them before they can
    // have come. A hint only; a driver may ignore it.
    virtual void ExpectAnswer(size_t bytes) { (void)bytes; }
    // Blocks, without spinning, until at least count bytes are queued on the
    // receive side or timeoutMs pass. True when the bytes are there.
    virtual bool WaitForInput(size_t count, uint32_t timeoutMs) = 0;
    // A short human-readable reason for the last failure (for logs and errors).
    virtual std::string LastError() const { return {}; }
};

// What a program can open: makes drivers for port names and tells the time.
class IPortProvider {
public:
    virtual ~IPortProvider() = default;
    virtual std::unique_ptr<ISerialDriver> CreateDriver(const std::string& name) = 0;
    virtual IClock& Clock() = 0;
    // Tries to open a port briefly, as the port probe does (not shared, existing only).
    virtual OpenResult Probe(const std::string& name);
    // Where the ports' bytes and the link's frames are traced; null (the
    // default) for no trace. See LineTrace.h.
    virtual ILineTrace* LineTrace() { return nullptr; }
};

// The platform's own provider (Win32 or POSIX, picked at build time) on the real clock.
IPortProvider& PlatformPorts();
