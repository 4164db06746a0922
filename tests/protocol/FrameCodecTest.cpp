// The frame codec: encoding of every header form, and the decoder on whole,
// broken, over-long and split messages.
#include "FrameCodec.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {
using radioframe::FrameDecoder;
using Bytes = std::vector<uint8_t>;
using R = FrameDecoder::Result;

struct Decoded {
    R result;
    size_t used; // bytes fed until the decoder stopped needing more
    uint8_t opcode;
    Bytes payload;
};

Decoded Decode(const Bytes& bytes)
{
    FrameDecoder decoder;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const R r = decoder.Feed(bytes[i]);
        if (r != R::NeedMore) {
            const auto p = decoder.Payload();
            return {r, i + 1, decoder.Opcode(), Bytes(p.begin(), p.end())};
        }
    }
    return {R::NeedMore, bytes.size(), 0, {}};
}

Bytes Sequence(size_t n, uint8_t first = 1)
{
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameCodec, EncodesTheWireForms)
{
    struct Case {
        uint8_t opcode;
        Bytes payload;
        Bytes wire;
    };
    // 0xFF + 0x17 + 0x0F + (1 + ... + 14) = 0x18E: checksum 0xFF - 0x8E
    const Bytes extended = Concat(Concat({0xFF, 0x17, 0x00, 0x0F}, Sequence(14)), {0x71});
    const Bytes shortOpcodeLong = Concat(Concat({0x2F, 0x00, 0x0F}, Bytes(14, 0x00)), {0xFF - 0x3E});
    const Case cases[] = {
        {0x10, {}, {0xF1, 0x10, 0xFE}},
        {0x15, {0x40}, {0xF2, 0x15, 0x40, 0xB8}},
        {0x17, Sequence(14), extended},
        {0x05, {}, {0x50}},
        {0x03, {0x01, 0x02}, {0x33, 0x01, 0x02, 0xC9}},
        {0x02, Bytes(14, 0x00), shortOpcodeLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(c.opcode));
        EXPECT_EQ(radioframe::Encode(c.opcode, c.payload), c.wire);
        // The span form writes the same bytes into a caller's buffer.
        uint8_t out[radioframe::FrameSize(20)];
        const size_t size = radioframe::Encode(c.opcode, c.payload, out);
        EXPECT_EQ(Bytes(out, out + size), c.wire);
        const unsigned sum = std::accumulate(c.wire.begin(), c.wire.end(), 0u);
        if (c.wire.size() > 1) {
            EXPECT_EQ(sum % 256, 0xFFu);
        }
    }
}

// The four header forms, each at the edge where the next form takes over.
TEST(FrameCodec, RoundTripsEveryHeaderForm)
{
    struct Case {
        uint8_t opcode;
        size_t payload;
        size_t header;
    };
    const Case cases[] = {
        {0x05, 0, 1},  {0x0E, 0, 1},                 // single byte
        {0x03, 1, 1},  {0x0E, 13, 1},                // short opcode, short length
        {0x08, 14, 3}, {0x08, 257, 3},               // short opcode, extended length (261 bytes)
        {0x0F, 0, 2},  {0x8B, 13, 2},  {0xFF, 5, 2}, // extended opcode, short length
        {0x80, 14, 4}, {0x80, 256, 4},               // both extended (261 bytes)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(c.opcode) << " payload " << c.payload);
        const Bytes payload = Sequence(c.payload);
        const Bytes frame = radioframe::Encode(c.opcode, payload);
        EXPECT_EQ(radioframe::HeaderLength(frame), c.header);
        const size_t checksum = frame.size() == 1 ? 0 : 1;
        EXPECT_EQ(frame.size(), c.header + c.payload + checksum);
        const Decoded decoded = Decode(frame);
        EXPECT_EQ(decoded.result, R::Complete);
        EXPECT_EQ(decoded.used, frame.size());
        EXPECT_EQ(decoded.opcode, c.opcode);
        EXPECT_EQ(decoded.payload, payload);
        // No message with this opcode is shorter than ShortestFrame says,
        // and one without payload is that long.
        EXPECT_LE(radioframe::ShortestFrame(c.opcode), frame.size());
        if (c.payload == 0) {
            EXPECT_EQ(radioframe::ShortestFrame(c.opcode), frame.size());
        }
    }
}

TEST(FrameCodec, DecodesBrokenAndBorderlineMessages)
{
    struct Case {
        const char* name;
        Bytes bytes;
        R result;
        size_t used;
        Bytes payload;
    };
    const Case cases[] = {
        {"checksum off by one", {0xF1, 0x10, 0xFF}, R::BadChecksum, 3, {}},
        {"bad checksum, payload kept", {0xF2, 0x15, 0x40, 0xB9}, R::BadChecksum, 4, {0x40}},
        {"one byte is not checked", {0x60}, R::Complete, 1, {}},
        // Extended N = 0: the last length byte doubles as the checksum.
        {"extended N of zero", {0xFF, 0x00, 0x00, 0x00}, R::Complete, 4, {}},
        {"extended N of zero, bad sum", {0x8F, 0x00, 0x00}, R::BadChecksum, 3, {}},
        {"stops at the announced end", {0x32, 0x07, 0xC6, 0x99}, R::Complete, 3, {0x07}},
        {"incomplete", {0xF5, 0x23, 0x01}, R::NeedMore, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(c.bytes);
        EXPECT_EQ(decoded.result, c.result);
        EXPECT_EQ(decoded.used, c.used);
        EXPECT_EQ(decoded.payload, c.payload);
    }
}

TEST(FrameCodec, OverLongMessageIsDroppedAndDecodingResumes)
{
    FrameDecoder decoder;
    const Bytes header{0xFF, 0x80, 0x01, 0x2C}; // N = 300
    for (uint8_t b : header)
        ASSERT_EQ(decoder.Feed(b), R::NeedMore);
    for (size_t i = header.size(); i < radioframe::kMaxMessage; ++i)
        ASSERT_EQ(decoder.Feed(0), R::NeedMore);
    // Full: one byte more tells whether the message goes on.
    EXPECT_EQ(decoder.Wanted(), 1u);
    EXPECT_EQ(decoder.Feed(0), R::Overflow);
    EXPECT_TRUE(decoder.Idle());
    EXPECT_EQ(decoder.Raw().size(), radioframe::kMaxMessage);
    EXPECT_TRUE(decoder.Payload().empty());
    EXPECT_EQ(decoder.Feed(0x50), R::Complete);
    EXPECT_EQ(decoder.Opcode(), 5);
}

// A stream of garbage, a broken message and good ones: each good message is
// found once the decoder is back on a message boundary.
TEST(FrameCodec, BackToBackMessagesAndResyncAfterGarbage)
{
    const Bytes first = radioframe::Encode(0x23, {16});
    const Bytes second = radioframe::Encode(0x8B, {16, 3});
    // 0x11: a message of N = 1, the checksum alone (0xFF - 0x11 = 0xEE, so 0x00 is bad).
    const Bytes stream = Concat(Concat(Concat({0x11, 0x00}, first), {0x70}), second);
    FrameDecoder decoder;
    std::vector<std::pair<R, uint8_t>> seen;
    for (uint8_t b : stream) {
        const R r = decoder.Feed(b);
        if (r != R::NeedMore)
            seen.emplace_back(r, decoder.Opcode());
    }
    const std::vector<std::pair<R, uint8_t>> expected = {
        {R::BadChecksum, 0x01}, {R::Complete, 0x23}, {R::Complete, 0x07}, {R::Complete, 0x8B}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Bytes(decoder.Raw().begin(), decoder.Raw().end()), second);
    EXPECT_TRUE(decoder.Idle());
}

// Read in the pieces Wanted asks for, a message takes one read per header
// part and one for the rest, and no read reaches into the next message.
TEST(FrameCodec, WantedSplitsReadsAtTheMessagesEnd)
{
    struct Case {
        const char* name;
        Bytes frame;
        std::vector<size_t> reads;
    };
    const Case cases[] = {
        {"one byte", radioframe::Encode(0x05), {1}},
        {"short header", radioframe::Encode(0x03, {1, 2}), {1, 3}},
        {"opcode byte", radioframe::Encode(0x8B, {1, 2}), {1, 4}},
        {"opcode byte, no payload", {0xF0, 0x10}, {1, 1}},
        {"extended length", radioframe::Encode(0x08, Sequence(20)), {1, 2, 21}},
        {"both extended", radioframe::Encode(0x80, Sequence(20)), {1, 3, 21}},
        {"longer than the buffer", Concat({0x2F, 0x01, 0x2C}, Bytes(259, 0)), {1, 2, 258, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = Concat(c.frame, radioframe::Encode(0x05));
        FrameDecoder decoder;
        std::vector<size_t> reads;
        size_t at = 0;
        R r = R::NeedMore;
        while (r == R::NeedMore && at < stream.size()) {
            const size_t wanted = decoder.Wanted();
            reads.push_back(wanted);
            for (size_t i = 0; i < wanted && r == R::NeedMore; ++i)
                r = decoder.Feed(stream[at++]);
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_NE(r, R::NeedMore);
        EXPECT_LE(at, c.frame.size());
    }
}

// A message split across reads decodes as it does whole, wherever it is cut.
TEST(FrameCodec, SplitAnywhereDecodesAsWhole)
{
    const Bytes frame = radioframe::Encode(0x80, Sequence(30));
    for (size_t cut = 1; cut < frame.size(); ++cut) {
        FrameDecoder decoder;
        for (size_t i = 0; i < cut; ++i)
            ASSERT_EQ(decoder.Feed(frame[i]), R::NeedMore) << "cut " << cut;
        EXPECT_FALSE(decoder.Idle());
        EXPECT_LE(decoder.Wanted(), frame.size() - cut) << "cut " << cut;
        R r = R::NeedMore;
        for (size_t i = cut; i < frame.size(); ++i)
            r = decoder.Feed(frame[i]);
        EXPECT_EQ(r, R::Complete) << "cut " << cut;
        EXPECT_EQ(Bytes(decoder.Payload().begin(), decoder.Payload().end()), Sequence(30));
    }
}

TEST(FrameCodec, ResetForgetsABegunMessage)
{
    FrameDecoder decoder;
    decoder.Feed(0xF5);
    decoder.Feed(0x23);
    EXPECT_EQ(decoder.Next(), FrameDecoder::State::Body);
    decoder.Reset();
    EXPECT_TRUE(decoder.Idle());
    EXPECT_EQ(decoder.Next(), FrameDecoder::State::Header);
    EXPECT_EQ(decoder.Feed(0x50), R::Complete);
}
} // namespace
