/*
 * Writes the line trace as text. OnBytes gathers bytes in pending, and Flush writes them as one
 * stamped TX or RX line of hex. OnFrame, OnEvent and Comment flush that buffer first, so their
 * lines follow the bytes they concern, and then flush the stream. Times are relative to startMs,
 * and an earlier time is shown as zero.
 */
#include "LineTraceWriter.h"

#include <cstdio>

namespace {
constexpr size_t kBytesPerLine = 16;
} // namespace

std::string LineTraceWriter::Stamp(uint64_t sinceStartMs)
{
    char text[32];
    // Seconds are zero-padded to six digits, then milliseconds: 1234 ms gives "+000001.234", and
    // past 999999 s the field simply widens.
    std::snprintf(text, sizeof text, "+%06llu.%03llu", static_cast<unsigned long long>(sinceStartMs / 1000),
                  static_cast<unsigned long long>(sinceStartMs % 1000));
    return text;
}

std::string LineTraceWriter::Describe(const FrameReport& frame)
{
    char text[96];
    switch (frame.verdict) {
    case FrameVerdict::NoResponse: return "frame: no response";
    case FrameVerdict::TooLong:
        std::snprintf(text, sizeof text, "frame: too long (more than %u bytes)", frame.bytes);
        return text;
    default: break;
    }
    // Verdicts other than Ok and BadChecksum read "incomplete".
    const char* verdict = frame.verdict == FrameVerdict::Ok            ? "checksum ok"
                          : frame.verdict == FrameVerdict::BadChecksum ? "checksum BAD"
                                                                       : "incomplete";
    std::snprintf(text, sizeof text, "frame: opcode 0x%02X, length %u, %s", frame.opcode, frame.length, verdict);
    std::string line = text;
    if (frame.verdict == FrameVerdict::Incomplete)
        line += " (" + std::to_string(frame.bytes) + " bytes came)";
    return line;
}

void LineTraceWriter::OnBytes(uint64_t atMs, LineDirection direction, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Checked before each byte: a full line of 16 or a change of direction ends the gathered
        // line, so 20 sent bytes give lines of 16 and 4.
        if (!pending.empty() && (pending.size() == kBytesPerLine || direction != pendingDirection))
            Flush();
        if (pending.empty()) {
            pendingDirection = direction;
            pendingAtMs = atMs;
        }
        pending.push_back(bytes[i]);
    }
}

// atMs is unused: the frame line carries no stamp and is indented under the bytes just flushed.
void LineTraceWriter::OnFrame(uint64_t, const FrameReport& frame)
{
    Flush();
    out << "  " << Describe(frame) << '\n';
    out.flush();
}

void LineTraceWriter::OnEvent(uint64_t atMs, const std::string& text)
{
    Flush();
    out << Stamp(atMs >= startMs ? atMs - startMs : 0) << " -- " << text << '\n';
    out.flush();
}

void LineTraceWriter::Comment(const std::string& text)
{
    Flush();
    out << "# " << text << '\n';
    out.flush();
}

void LineTraceWriter::Flush()
{
    if (pending.empty())
        return;
    std::string line = Stamp(pendingAtMs >= startMs ? pendingAtMs - startMs : 0);
    line += pendingDirection == LineDirection::Sent ? " TX" : " RX";
    char hex[4];
    for (uint8_t b : pending) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    // Flush writes to the stream but does not flush it; the next event, frame or comment does.
    out << line << '\n';
    pending.clear();
}
