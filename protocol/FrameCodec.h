#pragma once
// The framed messages of the programming line, as both ends see them: the
// encoding and an incremental decoder. Pure functions over bytes; no I/O, no
// time.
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
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace radioframe {

// The largest message, header and checksum included, that either end accepts.
constexpr size_t kMaxMessage = 261;
// The longest payload that can be framed (N is 16 bits and counts the checksum).
constexpr size_t kMaxPayload = 0xFFFE;

// 0xFF minus the 8-bit sum of bytes: the checksum that makes a message's bytes
// add up to 0xFF.
uint8_t Checksum(std::span<const uint8_t> bytes);

// Bytes of the frame of a payload of `length` bytes (at most): header forms,
// payload and checksum.
constexpr size_t FrameSize(size_t length) { return length + 5; }

// Bytes of the shortest message with opcode: the header alone, or (opcodes
// from 15 on) the header, the opcode byte and the checksum.
constexpr size_t ShortestFrame(uint8_t opcode) { return opcode < 0x0F ? 1 : 3; }

// Writes the message for opcode and payload, in the shortest form that holds
// them, into out (at least FrameSize(payload.size()) bytes); returns its length.
// A payload of more than kMaxPayload bytes is cut to that size.
size_t Encode(uint8_t opcode, std::span<const uint8_t> payload, std::span<uint8_t> out);
std::vector<uint8_t> Encode(uint8_t opcode, std::span<const uint8_t> payload = {});
inline std::vector<uint8_t> Encode(uint8_t opcode, std::initializer_list<uint8_t> payload)
{
    return Encode(opcode, std::span<const uint8_t>(payload.begin(), payload.size()));
}

// Number of header bytes (header, opcode byte, length bytes) at the start of
// message, judged from its first byte; 0 for an empty message.
size_t HeaderLength(std::span<const uint8_t> message);

// Splits a byte stream into messages, one byte at a time, by the header rules
// above. After Complete, BadChecksum or Overflow the next Feed starts a new
// message; until then the finished message's bytes stay readable.
class FrameDecoder {
public:
    enum class Result {
        NeedMore,    // the message goes on
        Complete,    // a whole message with a correct checksum (or a one-byte message)
        BadChecksum, // a whole message whose checksum byte does not match
        Overflow,    // more than kMaxMessage bytes without the message ending; dropped
    };
    // Where the message being received stands: the part that comes next.
    enum class State { Header, OpcodeByte, LengthHigh, LengthLow, Body };

    Result Feed(uint8_t byte);
    // Forgets a message that has begun.
    void Reset();
    // True when no message has begun.
    bool Idle() const { return finished || count == 0; }
    State Next() const { return state; }

    // The bytes the message still needs, as far as its header tells so far
    // (read together, they take no byte of the next message), never more than
    // kMaxMessage holds; once that is full, the one byte that tells whether
    // the message goes on. 1 before a message begins.
    size_t Wanted() const;

    // Of the message being received, or of the last one finished:
    // the opcode (the header's field until the opcode byte came)...
    uint8_t Opcode() const { return opcode; }
    // ...N as far as known (the header's length field until the length bytes came)...
    size_t LengthField() const { return length; }
    // ...the payload of a whole message (empty for a one-byte message and for N = 0)...
    std::span<const uint8_t> Payload() const;
    // ...and all its bytes as received (at most kMaxMessage).
    std::span<const uint8_t> Raw() const { return std::span<const uint8_t>(bytes.data(), count); }

private:
    Result Finish(Result result);

    State state = State::Header;
    bool finished = false; // Complete, BadChecksum or Overflow came
    bool whole = false;    // and it was not Overflow
    bool extendedLength = false;
    uint8_t opcode = 0;
    size_t length = 0; // N
    size_t bodyCount = 0;
    size_t count = 0;
    std::array<uint8_t, kMaxMessage> bytes{};
};

} // namespace radioframe
