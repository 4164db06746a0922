/*
 * Encodes and decodes the radio's framed messages. Each frame is a header byte with an opcode
 * nibble and a length nibble N, then an extra opcode byte when the opcode nibble is 0xF and two
 * big-endian length bytes when N's nibble is 0xF. N-1 payload bytes and a checksum follow. Encode
 * builds one such frame. FrameParser::Feed rebuilds frames byte by byte in raw through a header
 * state machine, and Finish moves a complete frame into last, where Payload reads it.
 */
#include "RadioFrames.h"

#include <algorithm>

namespace radioframe {

// Returns the complement of the byte sum's low byte, so a frame's bytes plus its checksum sum to
// 0xFF modulo 256. For example, 0x33 0x01 sums to 0x34, giving 0xCB.
uint8_t Checksum(std::span<const uint8_t> bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

std::vector<uint8_t> Encode(uint8_t opcode, std::span<const uint8_t> payload)
{
    // Clipping to 0xFFFE keeps N, which is the payload size plus 1, within the 16-bit length
    // field.
    if (payload.size() > 0xFFFE)
        payload = payload.first(0xFFFE);
    std::vector<uint8_t> out;
    // An empty payload with an ordinary opcode is a single header byte with N 0 and no checksum.
    if (payload.empty() && opcode < 15) {
        out.push_back(static_cast<uint8_t>(opcode << 4));
        return out;
    }
    // N counts the payload and the checksum. For example, opcode 3 with two payload bytes gives
    // header 0x33, the two bytes, then the checksum of all three. Opcode 0x20 with the same
    // payload gives 0xF3, then 0x20, the bytes and the checksum.
    const size_t n = payload.size() + 1;
    const uint8_t opField = opcode < 15 ? opcode : 0xF;
    const uint8_t lenField = n < 15 ? static_cast<uint8_t>(n) : 0xF;
    out.reserve(n + 4);
    out.push_back(static_cast<uint8_t>(opField << 4 | lenField));
    if (opField == 0xF)
        out.push_back(opcode);
    if (lenField == 0xF) {
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n & 0xFF));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(Checksum(out));
    return out;
}

size_t HeaderLength(std::span<const uint8_t> message)
{
    if (message.empty())
        return 0;
    size_t len = 1;
    if ((message[0] >> 4) == 0xF)
        len += 1;
    if ((message[0] & 0xF) == 0xF)
        len += 2;
    return len;
}

void FrameParser::Reset()
{
    state = State::Header;
    raw.clear();
}

std::span<const uint8_t> FrameParser::Payload() const
{
    return std::span<const uint8_t>(last).subspan(lastPayloadStart, lastPayloadLength);
}

FrameParser::Result FrameParser::Feed(uint8_t byte)
{
    // A message already at kMaxMessage bytes is dropped whole, together with the byte that
    // overflows it, and the next byte is read as a header.
    if (raw.size() >= kMaxMessage) {
        Reset();
        return Result::Overflow;
    }
    raw.push_back(byte);
    switch (state) {
    case State::Header:
        opcode = byte >> 4;
        length = byte & 0xF;
        extendedLength = length == 0xF;
        if (opcode == 0xF)
            state = State::OpcodeByte;
        else if (extendedLength)
            state = State::LengthHigh;
        else if (length == 0)
            return Finish();
        else
            state = State::Body;
        break;
    case State::OpcodeByte:
        opcode = byte;
        if (extendedLength)
            state = State::LengthHigh;
        else if (length == 0)
            return Finish();
        else
            state = State::Body;
        break;
    case State::LengthHigh:
        length = size_t(byte) << 8;
        state = State::LengthLow;
        break;
    case State::LengthLow:
        length += byte;
        if (length == 0)
            return Finish();
        state = State::Body;
        break;
    case State::Body:
        break;
    }
    if (state == State::Body) {
        // Right after the last header byte, raw is exactly the header's length. Body counting
        // starts with the next byte, and the frame ends once N bytes, checksum included, have
        // followed.
        if (raw.size() == HeaderLength(raw)) {
            bodyCount = 0;
            return Result::NeedMore;
        }
        if (++bodyCount == length)
            return Finish();
    }
    return Result::NeedMore;
}

FrameParser::Result FrameParser::Finish()
{
    last.swap(raw);
    raw.clear();
    state = State::Header;
    lastPayloadStart = std::min(HeaderLength(last), last.size());
    // One byte: no payload. N = 0 after extended length bytes: none either.
    lastPayloadLength = (last.size() == 1 || length == 0) ? 0 : length - 1;
    // Single-byte frames carry no checksum. Longer ones must end in the checksum of every byte
    // before it, or Feed returns BadChecksum while last still holds the frame.
    if (last.size() > 1) {
        std::span<const uint8_t> body(last.data(), last.size() - 1);
        if (Checksum(body) != last.back())
            return Result::BadChecksum;
    }
    return Result::Complete;
}

} // namespace radioframe
