// The link's send and receive of frames: echo, statuses and boxes.
#include "LinkFixture.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Send must put exactly one request on the line, {0xF2, 0x15, 0x40, 0xB8}, whose bytes sum to
// 0x1FF, so 0xFF modulo 256. It must also read back the echo of those bytes, so nothing is left
// waiting on the PC port when it returns.
TEST(Frame, SendPutsTheFrameOnTheLineAndTakesItsEcho)
{
    LinkFixture f;
    const uint8_t payload[] = {0x40};
    f.link.Send(0x15, payload, 1);
    EXPECT_EQ(f.link.Status(), LINK_OK);
    ASSERT_EQ(f.radio.requests.size(), 1u);
    EXPECT_EQ(f.radio.requests[0], (Bytes{0xF2, 0x15, 0x40, 0xB8}));
    EXPECT_EQ(f.port.WaitForInput(1, 0), false) << "the echo must be taken off the line";
}

struct ReceiveCase {
    const char* name;
    Bytes wire;
    LinkStatus status;
    uint8_t opcode;
    unsigned payloadLength;
    unsigned plugsmithBox; // 0: none
};

class ReceiveTest : public ::testing::TestWithParam<Program> {};

TEST_P(ReceiveTest, ParsesAndChecksMessages)
{
    // The header announces N = 300 but only 262 bytes arrive, so Receive must stop at its size
    // limit and report LINK_TOO_LONG rather than wait and report LINK_INCOMPLETE.
    Bytes tooLong = {0x2F, 0x01, 0x2C}; // N = 300
    tooLong.resize(262, 0x11);
    const std::vector<ReceiveCase> cases = {
        {"one-byte ACK", {0x50}, LINK_OK, 0x05, 0, 0},
        {"extended opcode", {0xF1, 0x10, 0xFE}, LINK_OK, 0x10, 0, 0},
        {"payload", {0xF2, 0x15, 0x40, 0xB8}, LINK_OK, 0x15, 1, 0},
        {"bad checksum", {0xF1, 0x10, 0xFF}, LINK_CHECKSUM_ERROR, 0, 0, MessageId::ChecksumError},
        {"extended length of zero", {0xFF, 0x00, 0x00, 0x00}, LINK_OK, 0x00, 0, 0},
        {"header only", {0xF2}, LINK_INCOMPLETE, 0, 0, MessageId::MessageIncomplete},
        {"nothing", {}, LINK_NO_RESPONSE, 0, 0, MessageId::NoResponse},
        {"too long", tooLong, LINK_TOO_LONG, 0, 0, MessageId::MessageTooLong},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh fixture, so the sink holds only the boxes of that one Receive.
        LinkFixture f(GetParam());
        if (!c.wire.empty())
            f.line.Send(10, c.wire);
        // Preset to values no case expects; they are checked only on LINK_OK, where Receive must
        // overwrite them.
        uint8_t opcode = 0xEE;
        uint8_t payload[kPayloadBuffer];
        unsigned length = 99;
        EXPECT_EQ(f.link.Receive(opcode, payload, length, 1000), c.status) << c.name;
        EXPECT_EQ(f.link.Status(), c.status) << c.name;
        // Status is read twice because reading it must not reset it.
        EXPECT_EQ(f.link.Status(), c.status) << "reading the status leaves it: " << c.name;
        if (c.status == LINK_OK) {
            EXPECT_EQ(opcode, c.opcode) << c.name;
            EXPECT_EQ(length, c.payloadLength) << c.name;
        }
        std::vector<unsigned> expected;
        if (c.status == LINK_TOO_LONG || (GetParam() == Program::Plugsmith && c.plugsmithBox))
            expected.push_back(c.plugsmithBox);
        EXPECT_EQ(f.sink.Ids(), expected) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ReceiveTest, ::testing::Values(Program::Kindlemark, Program::Plugsmith));

// With a 1000 ms timeout and no reply at all, the virtual clock ends at 2000 ms: twice the timeout
// passes before Receive gives up.
TEST(Receive, SilentRadioCostsWholeReadPeriods)
{
    LinkFixture f;
    uint8_t opcode = 0;
    unsigned length = 0;
    f.link.Receive(opcode, nullptr, length, 1000);
    EXPECT_EQ(f.clock.NowMs(), 2000u);
}

// The first bytes arrive at 10 ms and Receive gives up at 1010 ms, one 1000 ms period after them
// rather than at the 5000 ms timeout. The byte sent at 1500 ms belongs to the given-up message, so
// exactly one purge must follow.
TEST(Receive, BrokenOffReplyEndsAfterOneSilentPeriodAndPurges)
{
    LinkFixture f;
    f.line.Send(10, Bytes{0xF3, 0x23});
    f.line.Send(1500, Bytes{0x01}); // arrives after the message was given up
    uint8_t opcode = 0;
    unsigned length = 0;
    const size_t purges = f.line.PcPurges();
    EXPECT_EQ(f.link.Receive(opcode, nullptr, length, 5000), LINK_INCOMPLETE);
    EXPECT_EQ(f.clock.NowMs(), 1010u);
    EXPECT_EQ(f.line.PcPurges() - purges, 1u) << "the receive purges what it gave up";
}

// Without a port, Send and Receive each show NoPortAssigned and return at once; the clock stays at
// 0 because nothing waits.
TEST(Receive, NoPortShowsItsBoxAndStatus)
{
    LinkFixture f;
    f.link.SetPort(nullptr);
    uint8_t opcode = 0;
    unsigned length = 0;
    f.link.Send(0x10, nullptr, 0);
    EXPECT_EQ(f.link.Status(), LINK_NO_PORT);
    EXPECT_EQ(f.link.Receive(opcode, nullptr, length, 1000), LINK_NO_PORT);
    EXPECT_EQ(f.sink.Ids(), (std::vector<unsigned>{MessageId::NoPortAssigned, MessageId::NoPortAssigned}));
    EXPECT_EQ(f.clock.NowMs(), 0u);
}
} // namespace
