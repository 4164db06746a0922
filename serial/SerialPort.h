#pragma once
// CSerialPort: one RS-232 line to the radio (one-wire, half duplex: every byte
// written comes back as an echo on the receive side).
//
// Units: all time-outs in milliseconds, rates in Bd. Reads report a shortfall
// only through their byte counts; writes report 0 (or -1) on failure.
#include "SerialDriver.h"

#include <memory>
#include <string>

class CSerialPort {
public:
    explicit CSerialPort(IPortProvider& provider);
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens name at baud with the radio line's settings. False when the port
    // does not exist, is in use or cannot be set up; LastOpenResult() says which.
    // A port whose line could not be set up (Failed) stays held until Close.
    bool Open(const std::string& name, unsigned baud);
    OpenResult LastOpenResult() const { return openResult; }
    std::string LastError() const;
    // Closes the port; closing a closed port does nothing.
    void Close();
    bool IsOpen() const { return driver != nullptr; }
    // Changes the rate of the open port (queued bytes are lost). False only
    // when the port is not open.
    bool SetBaudRate(unsigned baud);
    // The rate held for the port (the last one opened or set).
    unsigned GetBaudRate() const { return baudRate; }
    // Drops every received byte not yet read.
    void PurgeInput();
    // One byte (0..255), or -1 when none came within the port's time-outs
    // (a silent line costs 1000 ms).
    int ReadByte();
    // count ReadByte calls in one: stops at the first byte that does not come
    // within the port's time-outs (1000 ms after the one before), or when the
    // device is gone. Returns the number read; where the bytes come together
    // it waits for them together instead of once a byte.
    size_t ReadBytes(uint8_t* buffer, size_t count);
    // The byte written, or -1 on failure.
    int WriteByte(uint8_t byte);
    // Reads up to count bytes: ends on count, 250 ms after the last byte, or
    // 1000 ms after it began. Returns the number read (possibly 0).
    size_t Read(uint8_t* buffer, size_t count);
    // Writes count bytes; returns the number written, 0 on failure.
    size_t Write(const uint8_t* buffer, size_t count);
    // After a Write: the far end answers with at least bytes bytes, after the
    // echo at the soonest (a hint that spares reads looking too early).
    void ExpectAnswer(size_t bytes);
    // True as soon as at least count bytes are queued; false after timeout ms.
    bool WaitForInput(size_t count, uint32_t timeout);
    // Waits up to timeout for count bytes, then reads; after a timed-out wait it
    // still reads what a port-timeout-bounded read delivers. Returns the number read.
    size_t ReadWithTimeout(uint8_t* buffer, size_t count, uint32_t timeout);
    // Writes count bytes (at most 52) and takes their echo off the line: waits
    // up to 1000 ms for a held break to end, discards stale input, and waits
    // timeout + 1 ms for the whole echo. Returns count, or 0 on failure.
    size_t WriteWithEcho(const uint8_t* buffer, size_t count, uint32_t timeout);
    // True when a flag of mask is reported within timeout (polls every 5 ms).
    // Both comm-error waits give false at once when the device is gone.
    bool WaitForCommError(uint32_t mask, uint32_t timeout);
    // True when no flag of mask is reported any more within timeout (polls every 10 ms).
    bool WaitWhileCommError(uint32_t mask, uint32_t timeout);
    // True when the device has disappeared since it was opened (a pulled
    // adapter). Reads the line state, which clears its error flags.
    bool IsGone();

    IClock& Clock() const;
    // The trace of this port's line, or null (the provider's, see LineTrace.h).
    ILineTrace* Trace() const { return provider.LineTrace(); }

private:
    // Polls the error flags every periodMs until a flag of mask is (raised)
    // or is not (!raised) reported; false after timeout or when the device is gone.
    bool PollCommError(uint32_t mask, uint32_t timeout, bool raised, uint32_t periodMs);

    IPortProvider& provider;
    std::unique_ptr<ISerialDriver> driver;
    unsigned baudRate = 0;
    OpenResult openResult = OpenResult::Ok;
    std::string lastError;
};
