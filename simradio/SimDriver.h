#pragma once
// ISerialDriver over a SimLine: the PC end of the simulated cable. Every wait
// sleeps on the line's clock up to the next event, so on a VirtualClock the
// read time-outs cost no real time and end at exact virtual instants.
#include "SerialDriver.h"
#include "SimLine.h"

class SimDriver final : public ISerialDriver {
public:
    // line null: a port name that leads nowhere (Open gives NotFound).
    // busy: another program holds the port (Open gives Busy).
    explicit SimDriver(SimLine* line, bool busy = false) : line(line), busy(busy) {}
    ~SimDriver() override { Close(); }

    // NotFound when there is no line or its cable is pulled; Busy when the
    // port is held elsewhere or the line is already open.
    OpenResult Open(const std::string& name, uint32_t baud) override;
    void Close() override;
    bool SetBaudRate(uint32_t baud) override;
    // The transmit side has nothing to drop: bytes leave at once.
    void Purge(bool receive, bool transmit) override;
    // CE_BREAK_FLAG while a break is (or was, since the last call) on the line.
    LineStatus ClearErrors() override;
    size_t Read(uint8_t* buffer, size_t count) override;
    // Takes the bytes as they come, in as few steps as their arrival allows,
    // with exactly the time-outs of one-byte Reads in a row.
    size_t ReadEach(uint8_t* buffer, size_t count) override;
    size_t Write(const uint8_t* buffer, size_t count) override;
    bool WaitForInput(size_t count, uint32_t timeoutMs) override;
    std::string LastError() const override { return lastError; }

private:
    bool Usable() const { return open && !line->Unplugged(); }

    SimLine* line;
    bool busy;
    bool open = false;
    std::string lastError;
};
