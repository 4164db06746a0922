#pragma once
// The line trace as text (LineTrace.h), for the trace file and the desktop
// programs' trace; times relative to the job's start.
#include "LineTrace.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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
