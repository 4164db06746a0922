#pragma once
// The line trace: every byte sent to and received from the radio, with line
// events and the frames the link built or parsed, for diagnosing a failing
// radio or cable. Off unless the caller asks for it: a job's ports trace only
// when they come from a TracedPorts provider.
//
// Times are the port clock's NowMs() (milliseconds); the writer shows them
// relative to the job's start.
#include "SerialDriver.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

// Writes a trace as text, one line per run of bytes and per event:
//   +000001.234 TX F2 23 01 E9
//   +000001.236 RX 50
//     frame: opcode 0x05, length 0, checksum ok
//   +000001.300 -- rate 19200 Bd
// Bytes in one direction are gathered into lines of at most 16, stamped with
// the time of their first byte; a frame, an event or the other direction
// starts a new line. Output is flushed at every event and frame, so a trace
// of a program that stops half-way still holds all but the last bytes.
class LineTraceWriter final : public ILineTrace {
public:
    // startMs: the job's start on the port clock; times are shown relative to it.
    LineTraceWriter(std::ostream& out, uint64_t startMs) : out(out), startMs(startMs) {}
    ~LineTraceWriter() override { Flush(); }

    void OnBytes(uint64_t atMs, LineDirection direction, const uint8_t* bytes, size_t count) override;
    void OnFrame(uint64_t atMs, const FrameReport& frame) override;
    void OnEvent(uint64_t atMs, const std::string& text) override;
    // A "# text" line, for the job's own notes (program, port, wall time).
    void Comment(const std::string& text);
    // Writes out the bytes gathered so far.
    void Flush();

    static std::string Stamp(uint64_t sinceStartMs);
    static std::string Describe(const FrameReport& frame);

private:
    std::ostream& out;
    uint64_t startMs;
    std::vector<uint8_t> pending;
    LineDirection pendingDirection = LineDirection::Sent;
    uint64_t pendingAtMs = 0;
};
