/*
 * Tests radioframe's Encode, which builds a frame from an opcode and payload, against FrameParser,
 * which takes frames back one byte at a time. The parser reports NeedMore until a frame completes,
 * fails its checksum or overflows. The first header byte holds opcode and length in its two
 * nibbles, and 0xF in either nibble moves that value into following bytes. The length N counts
 * payload plus checksum, and every byte of a checked frame sums to 0xFF modulo 256.
 */
#include "RadioFrames.h"

#include <gtest/gtest.h>

#include <numeric>

using radioframe::FrameParser;
using Bytes = std::vector<uint8_t>;

namespace {

// What Parse saw at the parser's first result other than NeedMore, with opcode and payload read
// from the parser at that moment.
struct Parsed {
    FrameParser::Result result;
    size_t used; // bytes fed until the parser stopped needing more
    uint8_t opcode;
    Bytes payload;
};

// Feeds bytes one at a time and stops at the first final result, so used shows whether the parser
// ended exactly on the frame's last byte. Running out of input reports NeedMore with every byte
// counted as used.
Parsed Parse(const Bytes& bytes)
{
    FrameParser parser;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto r = parser.Feed(bytes[i]);
        if (r != FrameParser::Result::NeedMore) {
            auto p = parser.Payload();
            // The payload is copied into a vector so Parsed owns its bytes after the local parser
            // is gone.
            return {r, i + 1, parser.Opcode(), Bytes(p.begin(), p.end())};
        }
    }
    return {FrameParser::Result::NeedMore, bytes.size(), 0, {}};
}

Bytes Sequence(size_t n)
{
    Bytes b(n);
    // The bytes run 1, 2, 3 and on; uint8_t wraps, so 257 bytes run 1..255, 0, 1.
    std::iota(b.begin(), b.end(), uint8_t(1));
    return b;
}

} // namespace

TEST(RadioFrames, EncodesTheWireExamples)
{
    // 0x10 does not fit a nibble, so it takes the 0xF marker and a byte of its own; N = 1 for the
    // checksum, and F1 + 10 + FE = 0x1FF. A payload-free opcode below 0xF is the single byte
    // opcode << 4.
    EXPECT_EQ(radioframe::Encode(0x10), (Bytes{0xF1, 0x10, 0xFE}));
    EXPECT_EQ(radioframe::Encode(0x15, Bytes{0x40}), (Bytes{0xF2, 0x15, 0x40, 0xB8}));
    EXPECT_EQ(radioframe::Encode(0x05), (Bytes{0x50}));

    const Bytes payload = Sequence(14);
    const Bytes frame = radioframe::Encode(0x17, payload);
    ASSERT_EQ(frame.size(), 4u + 14u + 1u);
    // 14 payload bytes give N = 15, more than a nibble's 14. Both nibbles are therefore 0xF, and
    // the opcode byte comes before the length 00 0F.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0xFF, 0x17, 0x00, 0x0F}));
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.end() - 1), payload);
    const unsigned sum = std::accumulate(frame.begin(), frame.end(), 0u);
    EXPECT_EQ(sum % 256, 0xFFu);
}

// The four header forms, each at the edge where the next form takes over.
TEST(RadioFrames, RoundTripsEveryHeaderForm)
{
    struct Case { uint8_t opcode; size_t payload; size_t header; };
    const Case cases[] = {
        {0x05, 0, 1},  {0x0E, 0, 1},                    // single byte
        {0x03, 1, 1},  {0x0E, 13, 1},                   // short opcode, short length
        {0x08, 14, 3}, {0x08, 257, 3},                  // short opcode, extended length (261 bytes)
        {0x0F, 0, 2},  {0x8B, 13, 2}, {0xFF, 5, 2},     // extended opcode, short length
        {0x80, 14, 4}, {0x80, 256, 4},                  // both extended (261 bytes)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(c.opcode) << " payload " << c.payload);
        const Bytes payload = Sequence(c.payload);
        const Bytes frame = radioframe::Encode(c.opcode, payload);
        EXPECT_EQ(radioframe::HeaderLength(frame), c.header);
        // Only the single-byte form has no checksum.
        const size_t checksum = frame.size() == 1 ? 0 : 1;
        EXPECT_EQ(frame.size(), c.header + c.payload + checksum);
        const Parsed parsed = Parse(frame);
        EXPECT_EQ(parsed.result, FrameParser::Result::Complete);
        // The parser must report Complete on the frame's last byte, neither earlier nor later.
        EXPECT_EQ(parsed.used, frame.size());
        EXPECT_EQ(parsed.opcode, c.opcode);
        EXPECT_EQ(parsed.payload, payload);
    }
}

TEST(RadioFrames, ParserEdgeCases)
{
    struct Case { const char* name; Bytes bytes; FrameParser::Result result; size_t used; Bytes payload; };
    using R = FrameParser::Result;
    const Case cases[] = {
        {"checksum off by one", {0xF1, 0x10, 0xFF}, R::BadChecksum, 3, {}},
        {"one byte is not checked", {0x60}, R::Complete, 1, {}},
        // Extended N = 0: the last length byte doubles as the checksum.
        {"extended N of zero", {0xFF, 0x00, 0x00, 0x00}, R::Complete, 4, {}},
        {"extended N of zero, bad sum", {0x8F, 0x00, 0x00}, R::BadChecksum, 3, {}},
        {"stops at the announced end", {0x32, 0x07, 0xC6, 0x99}, R::Complete, 3, {0x07}},
        {"incomplete", {0xF5, 0x23, 0x01}, R::NeedMore, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.bytes);
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(parsed.used, c.used);
        EXPECT_EQ(parsed.payload, c.payload);
    }
}

TEST(RadioFrames, OverlongMessageIsDroppedAndParsingResumes)
{
    FrameParser parser;
    const Bytes header{0xFF, 0x80, 0x01, 0x2C}; // N = 300
    for (uint8_t b : header)
        ASSERT_EQ(parser.Feed(b), FrameParser::Result::NeedMore);
    // Bytes are still taken while the total stays within kMaxMessage, even though 300 were
    // announced.
    for (size_t i = header.size(); i < radioframe::kMaxMessage; ++i)
        ASSERT_EQ(parser.Feed(0), FrameParser::Result::NeedMore);
    // The next byte overflows; the parser drops the message and goes idle. It does not skip the
    // message's remaining bytes, so the very next byte is read as a new header.
    EXPECT_EQ(parser.Feed(0), FrameParser::Result::Overflow);
    EXPECT_TRUE(parser.Idle());
    EXPECT_EQ(parser.Feed(0x50), FrameParser::Result::Complete);
    EXPECT_EQ(parser.Opcode(), 5);
}

TEST(RadioFrames, BackToBackMessages)
{
    FrameParser parser;
    Bytes stream = radioframe::Encode(0x23, Bytes{16});
    const Bytes second = radioframe::Encode(0x8B, Bytes{16, 3});
    stream.insert(stream.end(), second.begin(), second.end());
    std::vector<uint8_t> opcodes;
    for (uint8_t b : stream) {
        if (parser.Feed(b) == FrameParser::Result::Complete)
            opcodes.push_back(parser.Opcode());
    }
    EXPECT_EQ(opcodes, (Bytes{0x23, 0x8B}));
    // Raw holds only the latest complete frame, so the parser starts afresh after each Complete.
    EXPECT_EQ(parser.Raw(), second);
}
