// The radio commands: replies accepted, statuses left, boxes shown, pauses.
#include "LinkFixture.h"

#include <cstring>

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

TEST(Commands, ResetWaitsASecondAfterTheAck)
{
    LinkFixture f;
    f.Answer({LinkFixture::Ack()});
    EXPECT_TRUE(f.link.ResetRadio());
    EXPECT_EQ(f.radio.requests.at(0), (Bytes{0xF1, 0x10, 0xFE}));
    EXPECT_EQ(f.clock.NowMs(), 2u + 1000u);
}

TEST(Commands, ResetAnsweredWithNakFailsWithItsBox)
{
    LinkFixture f;
    f.Answer({LinkFixture::Nak()});
    EXPECT_FALSE(f.link.ResetRadio());
    EXPECT_EQ(f.sink.Ids(), Ids{MessageId::NakReceived});
}

TEST(Commands, ReadInfoItemDeliversTheValueAndAZero)
{
    LinkFixture f;
    f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x8B, {0x01, 'S', 'N', '1'})});
    uint8_t buffer[40];
    std::memset(buffer, 0xAA, sizeof buffer);
    unsigned length = 99;
    ASSERT_TRUE(f.link.ReadInfoItem(buffer, 1, length, false));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "SN1");
    EXPECT_EQ(f.radio.requests.at(0), (Bytes{0xF2, 0x23, 0x01, 0xE9}));
    EXPECT_EQ(f.clock.NowMs(), 2u + 5u + 100u) << "replies, then the 100 ms pause";
}

TEST(Commands, UnsupportedItemIsQuietOnlyWhenAsked)
{
    for (bool quiet : {true, false}) {
        LinkFixture f;
        f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x86)});
        uint8_t buffer[40];
        unsigned length = 0;
        EXPECT_FALSE(f.link.ReadInfoItem(buffer, 10, length, quiet));
        EXPECT_EQ(f.link.Status(), LINK_NOT_SUPPORTED);
        EXPECT_EQ(f.sink.Ids(), quiet ? Ids{} : Ids{MessageId::NotSupported}) << "quiet " << quiet;
    }
}

TEST(Commands, UpgraderNeverShowsCommandBoxes)
{
    LinkFixture f(Program::Kindlemark);
    f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x86)});
    uint8_t buffer[40];
    unsigned length = 0;
    EXPECT_FALSE(f.link.ReadInfoItem(buffer, 10, length, false));
    EXPECT_EQ(f.link.Status(), LINK_NOT_SUPPORTED);
    EXPECT_TRUE(f.sink.boxes.empty());
}

struct SettingCase {
    const char* name;
    std::vector<ScriptedReply> replies;
    bool ok;
    LinkStatus status;
    Ids boxes;
};

TEST(Commands, WriteSettingAcceptsOnlyASingleZeroResult)
{
    const std::vector<SettingCase> cases = {
        {"accepted", {LinkFixture::Ack(), LinkFixture::Reply(0x87, {0x00})}, true, LINK_OK, {}},
        {"refused", {LinkFixture::Ack(), LinkFixture::Reply(0x87, {0x01})}, false, LINK_REJECTED, {}},
        {"two result bytes", {LinkFixture::Ack(), LinkFixture::Reply(0x87, {0x00, 0x00})}, false, LINK_REJECTED, {}},
        {"not supported",
         {LinkFixture::Ack(), LinkFixture::Reply(0x86)},
         false,
         LINK_NOT_SUPPORTED,
         {MessageId::NotSupported}},
        {"NAK", {LinkFixture::Nak()}, false, LINK_OK, {MessageId::NakReceived}},
        {"other opcode", {LinkFixture::Reply(0x84)}, false, LINK_OK, {MessageId::UnexpectedResponse}},
        {"NAK second", {LinkFixture::Ack(), LinkFixture::Nak()}, false, LINK_OK, {MessageId::NakReceived}},
        {"other second",
         {LinkFixture::Ack(), LinkFixture::Reply(0x8B, {1})},
         false,
         LINK_OK,
         {MessageId::UnexpectedResponse}},
    };
    for (const auto& c : cases) {
        LinkFixture f;
        f.Answer(c.replies);
        const uint8_t payload[] = {4, 3};
        EXPECT_EQ(f.link.WriteSetting(payload, 2), c.ok) << c.name;
        EXPECT_EQ(f.link.Status(), c.status) << c.name;
        EXPECT_EQ(f.sink.Ids(), c.boxes) << c.name;
    }
}

TEST(Commands, ReadMemoryCopiesExactlyTheBytesAsked)
{
    LinkFixture f;
    Bytes reply = {0x00, 0x01, 0x00};
    for (int i = 0; i < 30; ++i)
        reply.push_back(static_cast<uint8_t>(i + 1));
    f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x80, reply)});
    uint8_t buffer[40];
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_TRUE(f.link.ReadMemory(0x100, 30, buffer, true));
    EXPECT_EQ(f.radio.requests.at(0), LinkFixture::Frame(0x11, {30, 0x00, 0x01, 0x00}));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(buffer[i], i + 1);
    for (int i = 30; i < 40; ++i)
        EXPECT_EQ(buffer[i], 0xAA) << "byte " << i << " beyond the count was written";
}

TEST(Commands, ReadMemoryRefusesAReplyShorterOrLongerThanAsked)
{
    {
        LinkFixture f;
        f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x80, {0, 0, 0, 1, 2})});
        uint8_t buffer[40];
        EXPECT_FALSE(f.link.ReadMemory(0, 30, buffer, true)) << "2 of 30 bytes is no success";
        EXPECT_EQ(f.sink.Ids(), Ids{MessageId::UnexpectedResponse});
    }
    {
        LinkFixture f;
        Bytes reply(3 + 37, 0x55);
        f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x80, reply)});
        uint8_t buffer[12];
        std::memset(buffer, 0xAA, sizeof buffer);
        EXPECT_TRUE(f.link.ReadMemory(0, 10, buffer, true));
        EXPECT_EQ(buffer[10], 0xAA) << "a long reply must not overrun the caller's buffer";
    }
}

struct EraseCase {
    uint32_t ackMs; // from the request to the erase's ACK
    bool ok;
};

TEST(Commands, EraseFlashWaitsFiveSecondsThenAllowsThirty)
{
    // 5,000 ms of settling, then 30,000 ms for the ACK; the receive reads in
    // whole periods of the port's 1,000 ms read time-out, and takes a byte
    // that arrives in the period running when the 30,000 ms are up: an ACK up
    // to 36,000 ms after the request is in time.
    const EraseCase cases[] = {{12000, true}, {35900, true}, {36100, false}};
    for (const EraseCase& c : cases) {
        LinkFixture f;
        f.Answer({{c.ackMs, {0x50}}, LinkFixture::Reply(0x84)});
        EXPECT_EQ(f.link.EraseFlash(false), c.ok) << c.ackMs;
        EXPECT_EQ(f.radio.requests.at(0), (Bytes{0xF2, 0x15, 0x40, 0xB8}));
        if (c.ok)
            EXPECT_EQ(f.clock.NowMs(), c.ackMs + 5u + 100u) << "the 0x84 after the ACK, then the pause";
        else
            EXPECT_EQ(f.link.Status(), LINK_NO_RESPONSE) << c.ackMs;
    }
}

TEST(Commands, SilentRadioFailsEachCommandWithNoResponse)
{
    LinkFixture f;
    uint8_t buffer[40];
    unsigned length = 0;
    EXPECT_FALSE(f.link.ReadInfoItem(buffer, 0, length, false));
    EXPECT_EQ(f.link.Status(), LINK_NO_RESPONSE);
    EXPECT_EQ(f.clock.NowMs(), 2000u + 100u);
    EXPECT_FALSE(f.link.ResetRadio());
    EXPECT_EQ(f.link.Status(), LINK_NO_RESPONSE);
    EXPECT_EQ(f.sink.Ids(), (Ids{MessageId::NoResponse, MessageId::NoResponse}));
}

TEST(Commands, MissingEchoGivesUpAtOnce)
{
    LinkFixture f;
    f.line.LoseEcho(4);
    f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x8B, {0})});
    uint8_t buffer[40];
    unsigned length = 0;
    EXPECT_FALSE(f.link.ReadInfoItem(buffer, 0, length, false));
    EXPECT_EQ(f.link.Status(), LINK_NO_RESPONSE);
    EXPECT_EQ(f.sink.Ids(), Ids{MessageId::NoResponse});
}

TEST(Commands, UpgraderWriteMemoryRetriesNakTwiceThenSucceeds)
{
    LinkFixture f(Program::Kindlemark);
    f.Answer({LinkFixture::Nak()});
    f.Answer({LinkFixture::Nak()});
    f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x84)});
    const uint8_t data[] = {1, 2, 3};
    EXPECT_TRUE(f.link.WriteMemory(0x400010, 3, data, false));
    ASSERT_EQ(f.radio.requests.size(), 3u);
    EXPECT_EQ(f.radio.requests[2], LinkFixture::Frame(0x17, {0x40, 0x00, 0x10, 1, 2, 3}));
    EXPECT_TRUE(f.sink.boxes.empty());
}

struct AttemptCase {
    const char* name;
    std::vector<std::vector<ScriptedReply>> answers;
    bool ok;
    size_t requests;
    LinkStatus status;
};

// An ACK that announces 300 bytes and sends them: more than a message holds.
ScriptedReply TooLong()
{
    std::vector<uint8_t> bytes = {0x5F, 0x01, 0x2C};
    bytes.resize(3 + 300, 0x00);
    return {2, bytes};
}

TEST(Commands, UpgraderWriteMemoryAttemptRules)
{
    using F = LinkFixture;
    const std::vector<AttemptCase> cases = {
        {"other first reply fails at once", {{F::Reply(0x84)}}, false, 1, LINK_OK},
        {"five NAKs", {{F::Nak()}, {F::Nak()}, {F::Nak()}, {F::Nak()}, {F::Nak()}, {F::Nak()}}, false, 5, LINK_OK},
        {"NAK as second reply retries", {{F::Ack(), F::Nak()}, {F::Ack(), F::Reply(0x84)}}, true, 2, LINK_OK},
        {"not supported stops", {{F::Ack(), F::Reply(0x86)}}, false, 1, LINK_NOT_SUPPORTED},
        {"bad checksum first reply fails", {{{2, {0xF1, 0x05, 0x00}}}}, false, 1, LINK_CHECKSUM_ERROR},
        {"silent second reply retries", {{F::Ack()}, {F::Ack(), F::Reply(0x84)}}, true, 2, LINK_OK},
        {"too long first reply retries", {{TooLong()}, {F::Ack(), F::Reply(0x84)}}, true, 2, LINK_OK},
    };
    for (const auto& c : cases) {
        LinkFixture f(Program::Kindlemark);
        for (const auto& a : c.answers)
            f.Answer(a);
        const uint8_t data[] = {9};
        EXPECT_EQ(f.link.WriteMemory(0x400000, 1, data, false), c.ok) << c.name;
        EXPECT_EQ(f.radio.requests.size(), c.requests) << c.name;
        EXPECT_EQ(f.link.Status(), c.status) << c.name;
    }
}

// The request holds 3 address bytes and at most kMaxWriteData data bytes. A
// caller asking for more gets a failure with LINK_TOO_LONG, and nothing goes
// on the line: a request cut to fit would report success for bytes that were
// never written.
TEST(Commands, WriteMemoryOfMoreThanARequestHoldsSendsNothingAndFails)
{
    struct Case {
        Program program;
        unsigned count;
        bool ok;
    };
    const Case cases[] = {
        {Program::Plugsmith, kMaxWriteData, true},
        {Program::Kindlemark, kMaxWriteData, true},
        {Program::Plugsmith, kMaxWriteData + 1, false},
        {Program::Kindlemark, kMaxWriteData + 1, false},
        {Program::Kindlemark, 252, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ProgramTitle(c.program)) + ", " + std::to_string(c.count) + " bytes");
        LinkFixture f(c.program);
        f.Answer({LinkFixture::Ack(), LinkFixture::Reply(0x84)});
        std::vector<uint8_t> data(c.count);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i);
        const auto before = f.clock.NowMs();
        EXPECT_EQ(f.link.WriteMemory(0x400000, c.count, data.data(), false), c.ok);
        EXPECT_EQ(f.link.Status(), c.ok ? LINK_OK : LINK_TOO_LONG);
        EXPECT_TRUE(f.sink.boxes.empty());
        if (c.ok) {
            std::vector<uint8_t> payload = {0x40, 0x00, 0x00};
            payload.insert(payload.end(), data.begin(), data.end());
            ASSERT_EQ(f.radio.requests.size(), 1u);
            EXPECT_EQ(f.radio.requests[0], LinkFixture::Frame(0x17, payload));
        } else {
            EXPECT_TRUE(f.radio.requests.empty());
            EXPECT_EQ(f.line.BytesFromPc(), 0u);
            EXPECT_EQ(f.clock.NowMs(), before) << "no wait for an answer";
        }
    }
}

TEST(Commands, CodeplugWriteMemoryMakesOneAttemptWithoutPause)
{
    LinkFixture f;
    f.Answer({LinkFixture::Nak()});
    const uint8_t data[] = {9};
    EXPECT_FALSE(f.link.WriteMemory(0, 1, data, false));
    EXPECT_EQ(f.radio.requests.size(), 1u);
    EXPECT_EQ(f.sink.Ids(), Ids{MessageId::NakReceived});
    EXPECT_EQ(f.clock.NowMs(), 2u);
}
} // namespace
