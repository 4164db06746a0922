/*
 * Frames payloads into the line's messages and splits received bytes back into them. Encode picks
 * the shortest header form, and HeaderLength reads that form back from a first byte. FrameDecoder
 * is a state machine fed one byte at a time: Feed stores each byte, moves state on as the header
 * says, and hands the end to Finish, which checks the checksum. A finished message stays readable
 * until the next Feed resets the decoder.
 */
#include "FrameCodec.h"

#include <algorithm>

namespace radioframe {

uint8_t Checksum(std::span<const uint8_t> bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    // For bytes 0x12 0x34 the sum is 0x46 and the checksum 0xB9, so all three bytes add up to
    // 0xFF.
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

size_t Encode(uint8_t opcode, std::span<const uint8_t> payload, std::span<uint8_t> out)
{
    if (payload.size() > kMaxPayload)
        payload = payload.first(kMaxPayload);
    // Opcode 3 with no payload is the single byte 0x30 with no checksum; opcode 15 or more with no
    // payload takes the long form instead: 0xF1, the opcode byte and a checksum, three bytes.
    if (payload.empty() && opcode < 0x0F) {
        out[0] = static_cast<uint8_t>(opcode << 4);
        return 1;
    }
    // n counts the payload and the checksum. For opcode 2 and 3 payload bytes, n = 4: header 0x24,
    // then the payload and the checksum, 5 bytes. For opcode 0x20 and 20 bytes, n = 21: header
    // 0xFF, 0x20, 0x00 0x15, the payload and the checksum, 25 bytes.
    const size_t n = payload.size() + 1;
    const uint8_t opField = opcode < 0x0F ? opcode : 0x0F;
    const uint8_t lenField = n < 0x0F ? static_cast<uint8_t>(n) : 0x0F;
    size_t at = 0;
    out[at++] = static_cast<uint8_t>(opField << 4 | lenField);
    if (opField == 0x0F)
        out[at++] = opcode;
    if (lenField == 0x0F) {
        out[at++] = static_cast<uint8_t>(n >> 8);
        out[at++] = static_cast<uint8_t>(n & 0xFF);
    }
    std::copy(payload.begin(), payload.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += payload.size();
    out[at] = Checksum(out.first(at));
    return at + 1;
}

std::vector<uint8_t> Encode(uint8_t opcode, std::span<const uint8_t> payload)
{
    // FrameSize allows for the longest header form; the resize trims the vector to what Encode
    // wrote.
    std::vector<uint8_t> out(FrameSize(std::min(payload.size(), kMaxPayload)));
    out.resize(Encode(opcode, payload, out));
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

void FrameDecoder::Reset()
{
    state = State::Header;
    finished = false;
    whole = false;
    count = 0;
}

size_t FrameDecoder::Wanted() const
{
    if (finished)
        return 1;
    size_t wanted = 1;
    switch (state) {
    case State::Header:
    case State::LengthLow: break;
    // After an opcode byte, either the two length bytes or the whole rest of the message follows;
    // for header 0xF3 that is 1 + 3 = 4 bytes.
    case State::OpcodeByte: wanted = 1 + (extendedLength ? 2 : length); break;
    case State::LengthHigh: wanted = 2; break;
    case State::Body: wanted = length - bodyCount; break;
    }
    // The clamp keeps a read within the buffer; once it is full, one byte is asked for, so that
    // Feed can report Overflow.
    return count < kMaxMessage ? std::min(wanted, kMaxMessage - count) : 1;
}

std::span<const uint8_t> FrameDecoder::Payload() const
{
    // One byte: no payload. N = 0 after extended length bytes: none either.
    if (!whole || count == 1 || length == 0)
        return {};
    return Raw().subspan(HeaderLength(Raw()), length - 1);
}

FrameDecoder::Result FrameDecoder::Feed(uint8_t byte)
{
    // The reset happens here rather than in Finish, so Raw and Payload of the finished message
    // stay valid until this byte.
    if (finished)
        Reset();
    if (count >= kMaxMessage)
        return Finish(Result::Overflow);
    bytes[count++] = byte;
    // Once the opcode is known: the long length field comes next, or the
    // body, or nothing.
    const auto afterOpcode = [this] {
        if (extendedLength)
            state = State::LengthHigh;
        else if (length == 0)
            return true;
        else
            state = State::Body;
        return false;
    };
    switch (state) {
    case State::Header:
        opcode = byte >> 4;
        length = byte & 0xF;
        extendedLength = length == 0xF;
        bodyCount = 0;
        if (opcode == 0xF)
            state = State::OpcodeByte;
        else if (afterOpcode())
            return Finish(Result::Complete);
        break;
    case State::OpcodeByte:
        opcode = byte;
        if (afterOpcode())
            return Finish(Result::Complete);
        break;
    case State::LengthHigh:
        length = size_t(byte) << 8;
        state = State::LengthLow;
        break;
    case State::LengthLow:
        length += byte;
        // An N of 0 in the long form leaves no body, so the message ends after its length bytes.
        if (length == 0)
            return Finish(Result::Complete);
        state = State::Body;
        break;
    case State::Body:
        if (++bodyCount == length)
            return Finish(Result::Complete);
        break;
    }
    return Result::NeedMore;
}

FrameDecoder::Result FrameDecoder::Finish(Result result)
{
    state = State::Header;
    finished = true;
    whole = result == Result::Complete;
    // A one-byte message carries no checksum, so only longer whole messages are checked against
    // their last byte.
    if (result == Result::Complete && count > 1 && Checksum(Raw().first(count - 1)) != bytes[count - 1])
        return Result::BadChecksum;
    return result;
}

} // namespace radioframe
