#include "SerialPort.h"

#include "Clock.h"

namespace {
// The read time-outs (250 ms between bytes, 1000 ms in all) are the driver's.
constexpr uint32_t kBreakEndWaitMs = 1000; // how long a write waits for a held break to end
constexpr uint32_t kCommErrorPollMs = 5;   // poll period while waiting for a flag to appear
constexpr uint32_t kCommClearPollMs = 10;  // poll period while waiting for a flag to go
constexpr size_t kEchoScratchSize = 52;    // largest write whose echo can be taken off
constexpr unsigned kProbeBaud = 9600;
} // namespace

OpenResult IPortProvider::Probe(const std::string& name)
{
    std::unique_ptr<ISerialDriver> driver = CreateDriver(name);
    if (!driver)
        return OpenResult::NotFound;
    const OpenResult result = driver->Open(name, kProbeBaud);
    driver->Close();
    return result;
}

CSerialPort::CSerialPort(IPortProvider& provider) : provider(provider) {}

CSerialPort::~CSerialPort() { Close(); }

IClock& CSerialPort::Clock() const { return provider.Clock(); }

std::string CSerialPort::LastError() const { return driver ? driver->LastError() : lastError; }

bool CSerialPort::Open(const std::string& name, unsigned baud)
{
    Close();
    std::unique_ptr<ISerialDriver> created = provider.CreateDriver(name);
    if (!created) {
        openResult = OpenResult::NotFound;
        lastError = "no such port: " + name;
        return false;
    }
    openResult = created->Open(name, baud);
    switch (openResult) {
    case OpenResult::Ok:
    case OpenResult::Failed:
        // The device is held even when its line could not be set up; Close
        // (or destruction) releases it, as with any open port.
        baudRate = baud;
        driver = std::move(created);
        return openResult == OpenResult::Ok;
    case OpenResult::NotFound:
    case OpenResult::Busy:
    case OpenResult::AccessDenied: break;
    }
    lastError = created->LastError();
    return false;
}

void CSerialPort::Close()
{
    if (!driver)
        return;
    driver->Purge(true, true);
    driver->Close();
    driver.reset();
}

bool CSerialPort::SetBaudRate(unsigned baud)
{
    if (!driver)
        return false;
    baudRate = baud;
    driver->SetBaudRate(baud); // a rate the device refuses shows as a silent line
    driver->Purge(true, true);
    return true;
}

void CSerialPort::PurgeInput()
{
    if (driver)
        driver->Purge(true, false);
}

size_t CSerialPort::Read(uint8_t* buffer, size_t count) { return driver ? driver->Read(buffer, count) : 0; }

size_t CSerialPort::Write(const uint8_t* buffer, size_t count) { return driver ? driver->Write(buffer, count) : 0; }

void CSerialPort::ExpectAnswer(size_t bytes)
{
    if (driver)
        driver->ExpectAnswer(bytes);
}

int CSerialPort::ReadByte()
{
    uint8_t byte = 0;
    return Read(&byte, 1) == 1 ? byte : -1;
}

size_t CSerialPort::ReadBytes(uint8_t* buffer, size_t count) { return driver ? driver->ReadEach(buffer, count) : 0; }

int CSerialPort::WriteByte(uint8_t byte) { return Write(&byte, 1) == 1 ? byte : -1; }

bool CSerialPort::WaitForInput(size_t count, uint32_t timeout)
{
    if (!driver)
        return false;
    IClock& clock = Clock();
    const uint32_t start = clock.TickCount();
    LineStatus status = driver->ClearErrors();
    for (;;) {
        if (status.inQueue >= count)
            return true;
        if (status.gone)
            return false;
        const uint32_t elapsed = TicksElapsed(start, clock.TickCount());
        if (elapsed >= timeout)
            return false;
        // Blocks until the bytes are there or the rest of the time is up; the
        // loop then looks again, so a wake-up for any other reason is harmless.
        driver->WaitForInput(count, timeout - elapsed);
        status = driver->ClearErrors();
    }
}

size_t CSerialPort::ReadWithTimeout(uint8_t* buffer, size_t count, uint32_t timeout)
{
    // After a timed-out wait the read still runs: the port's own time-outs
    // bound it, and a late byte is better taken than left for the next frame.
    WaitForInput(count, timeout);
    return Read(buffer, count);
}

size_t CSerialPort::WriteWithEcho(const uint8_t* buffer, size_t count, uint32_t timeout)
{
    if (!driver || count == 0 || count > kEchoScratchSize)
        return 0;
    LineStatus status = driver->ClearErrors();
    if (status.errors & CE_BREAK_FLAG) {
        if (!WaitWhileCommError(CE_BREAK_FLAG, kBreakEndWaitMs))
            return 0;
        // Whatever came in with the break is stale too.
        status = driver->ClearErrors();
    }
    if (status.inQueue > 0)
        driver->Purge(true, true);

    // One limit for the whole echo, the whole budget: a USB adapter hands
    // the echo over only once the line has been quiet for its latency timer,
    // and a radio that answers at once (the bootstrap's block echo) keeps
    // the line busy until its answer is over too: at 2400 Bd an 8-byte
    // block's echo can come 33 + 33 + 16 ms after the write.
    const uint32_t echoTimeout = timeout + 1;
    driver->Write(buffer, count);
    if (!WaitForInput(count, echoTimeout))
        return 0;
    uint8_t scratch[kEchoScratchSize];
    // The echo is discarded unseen: on this line a byte that comes back at all
    // is taken as the byte sent.
    return driver->Read(scratch, count) == count ? count : 0;
}

bool CSerialPort::WaitForCommError(uint32_t mask, uint32_t timeout)
{
    return PollCommError(mask, timeout, true, kCommErrorPollMs);
}

bool CSerialPort::WaitWhileCommError(uint32_t mask, uint32_t timeout)
{
    return PollCommError(mask, timeout, false, kCommClearPollMs);
}

bool CSerialPort::PollCommError(uint32_t mask, uint32_t timeout, bool raised, uint32_t periodMs)
{
    if (!driver)
        return false;
    IClock& clock = Clock();
    const uint32_t start = clock.TickCount();
    LineStatus status = driver->ClearErrors();
    for (;;) {
        // A vanished line neither raises nor clears a flag any more.
        if (status.gone)
            return false;
        if (((status.errors & mask) != 0) == raised)
            return true;
        clock.Sleep(periodMs);
        if (TicksElapsed(start, clock.TickCount()) >= timeout)
            return false;
        status = driver->ClearErrors();
    }
}

bool CSerialPort::IsGone() { return driver && driver->ClearErrors().gone; }
