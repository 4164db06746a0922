#pragma once
// ISerialDriver for a Linux tty (a serial port or a USB adapter, /dev/ttyS0,
// /dev/ttyUSB0; a name without a '/' is looked up under /dev).
//
// The tty runs raw with VMIN = VTIME = 0 and the driver keeps its own receive
// buffer of decoded bytes: the read time-outs (250 ms between bytes, 1000 ms
// in all) are deadlines for poll(), and breaks come in-band (PARMRK) and, on
// drivers that count them, through TIOCGICOUNT. A hang-up (a pulled adapter, a
// closed pty master) marks the device gone: reads and waits then end at once.
#include "ParmrkDecoder.h"
#include "SerialDriver.h"

#include <linux/serial.h>

#include <string>
#include <vector>

class PosixSerialDriver final : public ISerialDriver {
public:
    // clock measures the read time-outs; it must run in real time.
    explicit PosixSerialDriver(IClock& clock) : clock(clock) {}
    ~PosixSerialDriver() override { Close(); }
    PosixSerialDriver(const PosixSerialDriver&) = delete;
    PosixSerialDriver& operator=(const PosixSerialDriver&) = delete;

    // NotFound: no such device; Busy: another program has it (TIOCEXCL or
    // its lock); AccessDenied: no permission (Linux: not in the dialout
    // group); Failed: not a tty, or the line could not be set (the device
    // stays open until Close).
    OpenResult Open(const std::string& name, uint32_t baud) override;
    void Close() override;
    bool SetBaudRate(uint32_t baud) override;
    void Purge(bool receive, bool transmit) override;
    LineStatus ClearErrors() override;
    size_t Read(uint8_t* buffer, size_t count) override;
    // Waits for the bytes together instead of once a byte: a line brings a
    // byte in 10 bit times at most, so once bytes are coming and k are still
    // missing, it sleeps (k - 1) byte times (at most kLongestLineWaitMs)
    // before it looks again; while none is coming it sleeps until one comes.
    // A byte is thus noticed at most kLongestLineWaitMs late. Right after a
    // write it first sleeps while the written bytes are still going out (at
    // most kLongestLineWaitMs): on the one-wire line nothing else can come
    // then, and their echo cannot be back before they have gone.
    size_t ReadEach(uint8_t* buffer, size_t count) override;
    // Returns once the tty has taken the bytes, as the comm API's write
    // returns once its driver has them (a UART's FIFO takes a short write
    // whole), so the echo waits of the callers include the bytes' time on
    // the wire. No tcdrain: on a UART or a USB adapter it sleeps in whole
    // kernel ticks (1 to 4 ms) past the end of the bytes, once a request.
    // 0 when the device is gone.
    size_t Write(const uint8_t* buffer, size_t count) override;
    // The answer's bytes extend the sleep of the next ReadEach after the
    // write: one wake-up then finds the echo and the answer together, where
    // the radio answers at once (a flash write's acknowledgement and result).
    void ExpectAnswer(size_t bytes) override;
    bool WaitForInput(size_t count, uint32_t timeoutMs) override;
    std::string LastError() const override { return lastError; }

    // The rate the tty reports, 0 when closed.
    uint32_t LineRate() const;

    static constexpr size_t kQueueSize = 4096;
    static constexpr uint32_t kLongestLineWaitMs = 5;

private:
    bool SetUpLine(uint32_t baud);
    void RequestLowLatency();
    // Moves what the kernel holds into rx; notes line events and a read that
    // fails for a hang-up. True when it read anything.
    bool Drain();
    // Notes a hang-up that reads only show as silence (a pulled adapter).
    void CheckHangUp();
    void NoteHangUp(short revents);
    // Blocks until the tty is readable (or hung up: noted) or ms pass.
    void WaitReadable(uint64_t ms);
    // Blocks until missing more bytes may have come, or ms pass.
    void WaitForBytes(size_t missing, uint64_t ms);
    // Sleeps for us microseconds (real time).
    static void SleepUs(uint64_t us);
    // Blocks until the tty takes more bytes; false at the deadline or on a hang-up.
    bool WaitWritable(uint64_t deadline);
    size_t Take(uint8_t* buffer, size_t count);
    uint32_t CounterErrors();
    void NoteFailure(const char* what, int error);

    IClock& clock;
    int fd = -1;
    uint32_t baudRate = 0;
    bool gone = false;
    uint32_t pendingErrors = 0;
    CParmrkDecoder decoder;
    std::vector<uint8_t> rx;   // decoded bytes not yet read, oldest first
    uint64_t sentUntilUs = 0;  // when the bytes of the last write are out (steady clock)
    bool haveCounters = false; // TIOCGICOUNT works on this device
    serial_icounter_struct counters{};
    std::string lastError;
};
