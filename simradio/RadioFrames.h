#pragma once
// The radio's framed messages, as the radio sees them: encoding of its replies
// and an incremental parser for the requests that reach it. Pure functions over
// bytes; no I/O, no time.
//
// Wire form (numbers big-endian):
//   header        high nibble: opcode 0..14, or 0xF = "opcode byte follows";
//                 low nibble:  N 0..14,      or 0xF = "two length bytes follow"
//   [opcode]      when the opcode field is 0xF
//   [N hi, N lo]  when the length field is 0xF
//   payload       N - 1 bytes
//   [checksum]    when N >= 1: 0xFF - (sum of all preceding bytes mod 256)
// N counts the payload and the checksum. A message without payload and with an
// opcode below 15 is the single header byte (opcode << 4), with no checksum.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace radioframe {

// The largest message, header and checksum included, that either end accepts.
constexpr size_t kMaxMessage = 261;

// 0xFF minus the 8-bit sum of bytes: the checksum that makes a message's bytes
// add up to 0xFF.
uint8_t Checksum(std::span<const uint8_t> bytes);

// The message for opcode and payload in the shortest form that holds them.
// A payload of more than 65534 bytes cannot be framed; it is cut to that size.
std::vector<uint8_t> Encode(uint8_t opcode, std::span<const uint8_t> payload = {});
inline std::vector<uint8_t> Encode(uint8_t opcode, std::initializer_list<uint8_t> payload)
{
    return Encode(opcode, std::span<const uint8_t>(payload.begin(), payload.size()));
}

// Number of header bytes (header, opcode byte, length bytes) at the start of
// message, judged from its first byte; 0 for an empty message.
size_t HeaderLength(std::span<const uint8_t> message);

// Splits a byte stream into messages, one byte at a time, by the header rules
// above. After Complete or Invalid the next Feed starts a new message.
class FrameParser {
public:
    enum class Result {
        NeedMore,  // the message goes on
        Complete,  // a whole message with a correct checksum (or a one-byte message)
        BadChecksum, // a whole message whose checksum byte does not match
        Overflow,  // more than kMaxMessage bytes without the message ending; dropped
    };

    Result Feed(uint8_t byte);
    // Forgets a message that has begun.
    void Reset();
    // True when no message has begun.
    bool Idle() const { return raw.empty(); }

    // Of the last Complete or BadChecksum message:
    uint8_t Opcode() const { return opcode; }
    // The payload; empty for a one-byte message and for N = 0.
    std::span<const uint8_t> Payload() const;
    // All bytes of the message as received.
    const std::vector<uint8_t>& Raw() const { return last; }

private:
    enum class State { Header, OpcodeByte, LengthHigh, LengthLow, Body };
    Result Finish();

    State state = State::Header;
    bool extendedLength = false;
    uint8_t opcode = 0;
    size_t length = 0;      // N
    size_t bodyCount = 0;
    size_t payloadStart = 0;
    std::vector<uint8_t> raw;  // the message being received
    std::vector<uint8_t> last; // the last finished message
    size_t lastPayloadStart = 0;
    size_t lastPayloadLength = 0;
};

} // namespace radioframe
