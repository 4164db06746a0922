#pragma once
// The line trace: every byte sent to and received from the radio, with line
// events and the frames the link built or parsed, for diagnosing a failing
// radio or cable. Off unless the caller asks for it: a job's ports trace only
// when they come from a TracedPorts provider. LineTraceWriter.h writes it as
// text.
//
// Times are the port clock's NowMs() (milliseconds).
#include "SerialDriver.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class LineDirection { Sent, Received };

enum class FrameVerdict {
    Ok,          // complete, checksum right (frames sent are always Ok)
    BadChecksum, // complete, checksum wrong
    Incomplete,  // the line went quiet within the frame
    TooLong,     // more bytes than a message can hold
    NoResponse,  // nothing came within the time allowed
};

struct FrameReport {
    LineDirection direction = LineDirection::Received;
    uint8_t opcode = 0;  // the header's opcode field, or the opcode byte after 0xF
    unsigned length = 0; // N: payload bytes plus the checksum (0 for a one-byte frame)
    FrameVerdict verdict = FrameVerdict::Ok;
    unsigned bytes = 0; // bytes of the frame on the line (header and checksum included)
};

class ILineTrace {
public:
    virtual ~ILineTrace() = default;
    // Bytes as they crossed the driver: a write as queued, a read as taken.
    virtual void OnBytes(uint64_t atMs, LineDirection direction, const uint8_t* bytes, size_t count) = 0;
    // A frame the link sent or received, reported after its bytes.
    virtual void OnFrame(uint64_t atMs, const FrameReport& frame) = 0;
    // What else happened on the line: open, rate change, error flags, close.
    virtual void OnEvent(uint64_t atMs, const std::string& text) = 0;
};

// The ports of another provider, every driver traced into trace. Probes are
// not traced (they open nothing the radio hears).
class TracedPorts final : public IPortProvider {
public:
    TracedPorts(IPortProvider& inner, ILineTrace& trace) : inner(inner), trace(trace) {}
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string& name) override;
    IClock& Clock() override { return inner.Clock(); }
    OpenResult Probe(const std::string& name) override { return inner.Probe(name); }
    ILineTrace* LineTrace() override { return &trace; }

private:
    IPortProvider& inner;
    ILineTrace& trace;
};
