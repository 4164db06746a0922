/*
 * Tests CParmrkDecoder, which turns a tty stream carrying PARMRK marks into plain bytes plus error
 * flags. Going by the cases, 0xFF 0xFF is one literal 0xFF, 0xFF 0x00 0x00 is a break, and 0xFF
 * 0x00 x is a framing error that keeps x. Each case is decoded whole, then split at every
 * position, which checks that a mark cut between two Feed calls is still read as one mark.
 */
#include "posix/ParmrkDecoder.h"
#include "SerialDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct DecodeCase {
    const char* what;
    Bytes in;
    Bytes out;
    // The CE_ flags that Feed is expected to return for the whole input, OR'd together.
    uint32_t flags;
};

class ParmrkDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ParmrkDecodeTest, DecodesWholeChunk)
{
    const DecodeCase& c = GetParam();
    CParmrkDecoder decoder;
    Bytes out;
    EXPECT_EQ(decoder.Feed(c.in.data(), c.in.size(), out), c.flags) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
}

// Every way of cutting the input in two reads gives the same bytes and flags.
TEST_P(ParmrkDecodeTest, DecodesAcrossEverySplit)
{
    const DecodeCase& c = GetParam();
    // The cut runs from 0 to size inclusive, so an empty first or second chunk is tested too. The
    // five-byte break case gives six cuts.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
        CParmrkDecoder decoder;
        Bytes out;
        uint32_t flags = decoder.Feed(c.in.data(), cut, out);
        // A split mark is reported by whichever call completes it, so the flags from both calls
        // are OR'd.
        flags |= decoder.Feed(c.in.data() + cut, c.in.size() - cut, out);
        EXPECT_EQ(flags, c.flags) << c.what << ", cut at " << cut;
        EXPECT_EQ(out, c.out) << c.what << ", cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParmrkDecodeTest,
    testing::Values(DecodeCase{"plain bytes", {0x00, 0x41, 0xFE}, {0x00, 0x41, 0xFE}, 0},
                    DecodeCase{"literal 0xFF", {0x10, 0xFF, 0xFF, 0x20}, {0x10, 0xFF, 0x20}, 0},
                    DecodeCase{"two literal 0xFF", {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}, 0},
                    DecodeCase{"break", {0x55, 0xFF, 0x00, 0x00, 0x66}, {0x55, 0x66}, CE_BREAK_FLAG},
                    DecodeCase{"framing error keeps the byte", {0xFF, 0x00, 0x7E}, {0x7E}, CE_FRAME_FLAG},
                    DecodeCase{"framing error on 0xFF", {0xFF, 0x00, 0xFF}, {0xFF}, CE_FRAME_FLAG},
                    DecodeCase{"break then literal", {0xFF, 0x00, 0x00, 0xFF, 0xFF}, {0xFF}, CE_BREAK_FLAG},
                    DecodeCase{
                        "both events", {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x31}, {0x31}, CE_BREAK_FLAG | CE_FRAME_FLAG},
                    DecodeCase{"unmarked 0xFF is kept", {0xFF, 0x42}, {0xFF, 0x42}, 0}));

TEST(ParmrkDecoder, ResetDropsAPartialMark)
{
    CParmrkDecoder decoder;
    Bytes out;
    const uint8_t head[] = {0xFF, 0x00};
    const uint8_t tail[] = {0x00, 0x33};
    decoder.Feed(head, sizeof head, out);
    decoder.Reset();
    // Without the Reset, the 0x00 would finish 0xFF 0x00 0x00 as a break. After it, both bytes are
    // plain data.
    EXPECT_EQ(decoder.Feed(tail, sizeof tail, out), 0u);
    EXPECT_EQ(out, (Bytes{0x00, 0x33}));
}

} // namespace
