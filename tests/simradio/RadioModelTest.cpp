// The simulated radio seen from a PC port on the simulated line, in virtual
// time: raw request frames in, raw bytes out.
#include "BootstrapLoader.h"
#include "Clock.h"
#include "FrameCodec.h"
#include "RadioModel.h"
#include "SerialPort.h"
#include "SimLine.h"
#include "SimPorts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using Bytes = std::vector<uint8_t>;
using radioframe::Encode;

namespace {

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kAck{0x50};
const Bytes kNak{0x60};

Bytes AckThen(uint8_t opcode, Bytes payload = {}) { return Cat(kAck, Encode(opcode, payload)); }

class SimRadioTest : public testing::Test {
protected:
    void Start(RadioConfig config = {}, unsigned baud = 9600)
    {
        radio = std::make_unique<SimRadio>(line, std::move(config));
        ports.AddPort("COM1", line);
        ASSERT_TRUE(port.Open("COM1", baud));
    }

    // Writes frame and returns what came back after its echo, up to the
    // first silence of 250 ms (waiting up to waitMs for the first byte).
    Bytes Exchange(const Bytes& frame, uint32_t waitMs = 1000, bool echoed = true)
    {
        port.PurgeInput();
        EXPECT_EQ(port.Write(frame.data(), frame.size()), frame.size());
        const size_t echo = echoed ? frame.size() : 0;
        port.WaitForInput(echo + 1, waitMs);
        Bytes in(1024);
        in.resize(port.Read(in.data(), in.size()));
        if (in.size() < echo || !std::equal(frame.begin(), frame.begin() + echo, in.begin())) {
            ADD_FAILURE() << "the request's echo is missing";
            return in;
        }
        return Bytes(in.begin() + static_cast<long>(echo), in.end());
    }
    Bytes Request(uint8_t opcode, Bytes payload = {}, uint32_t waitMs = 1000)
    {
        return Exchange(Encode(opcode, payload), waitMs);
    }

    VirtualClock clock;
    SimLine line{clock};
    SimPortProvider ports{clock};
    std::unique_ptr<SimRadio> radio;
    CSerialPort port{ports};
    RecordingSink sink;
    CMessages messages{Program::Kindlemark, sink};
    RecordingProgress progress;
};

} // namespace

TEST_F(SimRadioTest, AnswersEveryRequestInNormalMode)
{
    RadioConfig config;
    config.unsupportedItems = {10};
    Start(config);
    radio->Eeprom()[100] = 0x11;
    radio->Eeprom()[101] = 0x22;
    const Bytes serial = *radio->Item(1);

    struct Case {
        const char* name;
        uint8_t opcode;
        Bytes payload;
        Bytes reply;
    };
    const Case cases[] = {
        {"read memory", 0x11, {2, 0x00, 0x00, 100}, AckThen(0x80, {0x00, 0x00, 100, 0x11, 0x22})},
        {"read past the end", 0x11, {3, 0x00, 0x4E, 0x1E}, kNak},
        {"read without address", 0x11, {3}, kNak},
        {"write memory", 0x17, {0x00, 0x00, 200, 0xA5, 0x5A}, AckThen(0x84)},
        {"write past the end", 0x17, {0x00, 0x4E, 0x1F, 1, 2}, kNak},
        {"info item", 0x23, {1}, AckThen(0x8B, Cat({1}, serial))},
        {"unknown item", 0x23, {99}, AckThen(0x86)},
        {"unsupported item", 0x23, {10}, AckThen(0x86)},
        {"region", 0x18, {4, 3}, AckThen(0x87, {0})},
        {"region out of range", 0x18, {4, 5}, AckThen(0x87, {1})},
        {"serial number too short", 0x18, {0, 'A', 'B'}, AckThen(0x87, {2})},
        {"unknown selector", 0x18, {7, 1}, AckThen(0x86)},
        {"erase without the loader", 0x15, {0x40}, AckThen(0x86)},
        {"unknown opcode", 0x42, {}, AckThen(0x86)},
        {"reset", 0x10, {}, kAck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Request(c.opcode, c.payload), c.reply);
    }
    EXPECT_EQ(Exchange({0xF1, 0x10, 0xFF}), kNak) << "bad checksum";

    EXPECT_EQ(radio->Eeprom()[200], 0xA5);
    EXPECT_EQ(radio->Eeprom()[201], 0x5A);
    EXPECT_EQ(*radio->Item(16), Bytes{3});
    EXPECT_EQ(radio->Writes(), 1u);
    EXPECT_EQ(radio->SettingWrites(), 1u);
    EXPECT_EQ(radio->Resets(), 1u);
    ASSERT_EQ(radio->Exchanges(), std::size(cases) + 1);
    EXPECT_EQ(radio->Log()[3].opcode, 0x17);
    EXPECT_EQ(radio->Log()[3].payload, cases[3].payload);
    EXPECT_FALSE(radio->Log().back().checksumOk);
}

// A radio keeps a half-received request however long the line stays quiet:
// the bytes that come next are its rest, whatever they were meant to be.
// gap=MS is the kindness of forgetting it after a silence.
TEST_F(SimRadioTest, HalfReceivedRequestWaitsForItsRest)
{
    const Bytes request = Encode(0x23, {1}); // F2 23 01 E9: Radio Info, item 1
    const Bytes begun(request.begin(), request.begin() + 2);
    const Bytes rest(request.begin() + 2, request.end());
    struct Case {
        const char* name;
        const char* settings;
        Bytes after; // sent after the first two bytes and 10 s of silence
        bool answered;
    };
    const Case cases[] = {
        {"its rest completes it", "", rest, true},
        // F2 23 + F2 23 ends as a bad checksum; 01 E9 is a second bad message.
        {"a whole request is taken as its rest", "", request, false},
        {"gap=50 forgets it", "gap=50", request, true},
        {"gap=50 takes its rest as a new request", "gap=50", Cat(rest, request), true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadioConfig config;
        ASSERT_TRUE(ParseRadioConfig(config, c.settings));
        radio.reset();
        radio = std::make_unique<SimRadio>(line, std::move(config));
        EXPECT_TRUE(Exchange(begun, 100).empty());
        clock.Advance(10000);
        const Bytes reply = Exchange(c.after);
        const Bytes answer = AckThen(0x8B, Cat({1}, *radio->Item(1)));
        if (c.answered)
            EXPECT_EQ(Bytes(reply.end() - std::min(reply.size(), answer.size()), reply.end()), answer);
        else
            EXPECT_EQ(reply, Cat(kNak, kNak));
    }
}

// The receive buffer holds 261 bytes: the 262nd byte of a request that has
// not ended overflows it and is refused with a NAK (it is not the start of a
// new request), and the byte after it is a new request's header.
TEST_F(SimRadioTest, RequestLongerThanTheBufferOverflowsAtTheFullBuffer)
{
    Start();
    Bytes longest{0xFF, 0x42, 0x02, 0x00}; // opcode 0x42, N = 512
    longest.resize(radioframe::kMaxMessage, 0x00);
    EXPECT_TRUE(Exchange(longest, 100).empty()) << "261 bytes fit";
    // 0x00 is the 262nd byte, refused; 0x10 is the header of a one-byte
    // request of opcode 1, which the radio does not know.
    EXPECT_EQ(Exchange({0x00, 0x10}), Cat(kNak, AckThen(0x86)));
    ASSERT_EQ(radio->Exchanges(), 2u);
    EXPECT_FALSE(radio->Log()[0].checksumOk);
    EXPECT_EQ(radio->Log()[1].opcode, 0x01);
    EXPECT_EQ(Request(0x23, {1}), AckThen(0x8B, Cat({1}, *radio->Item(1))));
}

TEST_F(SimRadioTest, SettingsChangeTheItemsTheyStandFor)
{
    Start();
    const Bytes serial{'S', 'N', '9', '8', '7', '6', '5', '4', '3', '2'};
    const Bytes esn{1, 2, 3, 4, 5};
    EXPECT_EQ(Request(0x18, Cat({0}, serial)), AckThen(0x87, {0}));
    EXPECT_EQ(Request(0x18, Cat({1}, esn)), AckThen(0x87, {0}));
    EXPECT_EQ(Request(0x18, {4, 0xFF}), AckThen(0x87, {0}));
    EXPECT_EQ(Request(0x23, {1}), AckThen(0x8B, Cat({1}, serial)));
    EXPECT_EQ(Request(0x23, {2}), AckThen(0x8B, Cat({2}, esn)));
    EXPECT_EQ(Request(0x23, {16}), AckThen(0x8B, {16, 0xFF}));
}

// ACK 2 ms and the reply 5 ms after the request, each byte one character
// time (10 bits) after the one before, rounded up to whole milliseconds.
TEST_F(SimRadioTest, ReplyTimingOnTheVirtualClock)
{
    Start();
    const Bytes request = Encode(0x23, {16});
    const Bytes reply = Encode(0x8B, {16, 1}); // 5 bytes
    const uint64_t t0 = clock.NowMs();
    port.Write(request.data(), request.size());
    ASSERT_TRUE(port.WaitForInput(request.size() + 1, 1000));
    EXPECT_EQ(clock.NowMs(), t0 + 2 + 2); // 1.04 ms at 9600 Bd
    ASSERT_TRUE(port.WaitForInput(request.size() + 1 + reply.size(), 1000));
    EXPECT_EQ(clock.NowMs(), t0 + 5 + 6); // 5.2 ms
}

TEST_F(SimRadioTest, FlashLoaderErasesAndProgramsFlash)
{
    RadioConfig config;
    config.mode = PowerOnMode::FlashLoader;
    config.pacing = false;
    Start(config, config.flashBaud);
    EXPECT_EQ(radio->FlashByte(0x1234), 0x00) << "the old firmware";

    EXPECT_EQ(Request(0x17, {0x40, 0x12, 0x34, 0xF0}), AckThen(0x84));
    EXPECT_EQ(radio->FlashByte(0x1234), 0x00) << "programming only clears bits";

    const uint64_t t0 = clock.NowMs();
    port.Write(Encode(0x15, {0x40}).data(), 4);
    ASSERT_TRUE(port.WaitForInput(4 + 1, 10000));
    EXPECT_EQ(clock.NowMs(), t0 + 2 + 5000);
    ASSERT_TRUE(port.WaitForInput(4 + 1 + 3, 10000));
    EXPECT_EQ(clock.NowMs(), t0 + 5 + 5000);
    port.PurgeInput();

    EXPECT_EQ(Request(0x17, {0x40, 0x12, 0x34, 0x5A, 0x3C}), AckThen(0x84));
    EXPECT_EQ(Request(0x17, {0x40, 0x12, 0x35, 0x0F}), AckThen(0x84));
    EXPECT_EQ(radio->FlashRange(0x1233, 4), (Bytes{0xFF, 0x5A, 0x0C, 0xFF}));
    EXPECT_EQ(Request(0x23, {1}), AckThen(0x86)) << "the loader knows no items";
    EXPECT_EQ(radio->Erases(), 1u);
    EXPECT_EQ(radio->Writes(), 3u);

    EXPECT_EQ(Request(0x10), kAck);
    EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::Normal);
    EXPECT_EQ(line.PeerBaud(), 9600u);
}

// Bootstrap mode against the real download: break, sync, echoed blocks, then
// "P" at the flash rate, the loader's erase and writes, and the reset.
TEST_F(SimRadioTest, BootstrapDownloadStartsTheLoader)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.flashBaud = 38400;
    config.loaderLength = 13;
    Start(config, 2400);

    Bytes image(16, 0);
    std::iota(image.begin(), image.begin() + 13, uint8_t(0x30));
    BootstrapLoader loader(port, progress, messages);
    ASSERT_TRUE(loader.SendBootcode(image.data(), 13)) << testing::PrintToString(sink.Ids());
    std::fill(image.begin() + 13, image.end(), BootTiming::kPadByte);
    EXPECT_EQ(radio->Bootcode(), image);
    EXPECT_EQ(radio->SyncAttempts(), 1u);

    ASSERT_TRUE(port.SetBaudRate(38400));
    uint8_t p = 0;
    ASSERT_EQ(port.ReadWithTimeout(&p, 1, 700), 1u);
    EXPECT_EQ(p, 'P');
    EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::FlashLoader);
    port.Close();

    ASSERT_TRUE(port.Open("COM1", 38400));
    EXPECT_EQ(Request(0x15, {0x40}, 10000), AckThen(0x84));
    EXPECT_EQ(Request(0x17, {0x40, 0x00, 0x10, 1, 2, 3}), AckThen(0x84));
    EXPECT_EQ(radio->FlashRange(0x10, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Request(0x10), kAck);
    EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::Normal);
}

TEST_F(SimRadioTest, LoaderAnnouncementIsGarbledWithoutTheRateSwitch)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.loaderLength = 8;
    Start(config, 2400);
    const Bytes image(8, 0x42);
    BootstrapLoader loader(port, progress, messages);
    ASSERT_TRUE(loader.SendBootcode(image.data(), image.size()));
    uint8_t p = 0;
    ASSERT_EQ(port.ReadWithTimeout(&p, 1, 700), 1u);
    EXPECT_NE(p, 'P');
}

TEST_F(SimRadioTest, BootstrapFaults)
{
    struct Case {
        const char* name;
        Fault fault;
        unsigned message;     // the download's box, 0: it succeeds
        size_t bootcodeBytes; // what the radio received
    };
    const Case cases[] = {
        {"no break", {0, FaultKind::NoBreak}, MessageId::NotInBootstrapMode, 0},
        {"endless break", {0, FaultKind::EndlessBreak}, MessageId::NotInBootstrapMode, 0},
        {"sync never answered right", {0, FaultKind::WrongSyncAnswer, 1, 3}, MessageId::SyncFailed, 0},
        {"second sync answered right", {0, FaultKind::WrongSyncAnswer, 1, 1}, 0, 24},
        {"wrong echo of block 1", {1, FaultKind::WrongBlockEcho}, MessageId::BootcodeVerifyFailed, 16},
        {"short echo of block 0", {0, FaultKind::ShortBlockEcho}, MessageId::BootcodeVerifyFailed, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock caseClock;
        SimLine caseLine(caseClock);
        SimPortProvider casePorts(caseClock);
        RadioConfig config;
        config.mode = PowerOnMode::Bootstrap;
        config.loaderLength = 24;
        config.faults = {c.fault};
        SimRadio caseRadio(caseLine, config);
        casePorts.AddPort("COM1", caseLine);
        CSerialPort casePort(casePorts);
        ASSERT_TRUE(casePort.Open("COM1", 2400));
        RecordingSink caseSink;
        CMessages caseMessages(Program::Kindlemark, caseSink);
        BootstrapLoader loader(casePort, progress, caseMessages);
        const Bytes image(24, 0x77);

        EXPECT_EQ(loader.SendBootcode(image.data(), image.size()), c.message == 0);
        EXPECT_EQ(caseSink.Ids(), c.message ? std::vector<unsigned>{c.message} : std::vector<unsigned>{});
        EXPECT_EQ(caseRadio.Bootcode().size(), c.bootcodeBytes);
    }
}

TEST_F(SimRadioTest, LoaderWithoutAnnouncement)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.loaderLength = 8;
    config.faults = {{0, FaultKind::NoP}};
    Start(config, 2400);
    const Bytes image(8, 0x42);
    BootstrapLoader loader(port, progress, messages);
    ASSERT_TRUE(loader.SendBootcode(image.data(), image.size()));
    ASSERT_TRUE(port.SetBaudRate(config.flashBaud));
    uint8_t p = 0;
    EXPECT_EQ(port.ReadWithTimeout(&p, 1, 700), 0u);
    EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::FlashLoader);
}

TEST_F(SimRadioTest, LoaderWithAnotherAnnouncement)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.loaderLength = 8;
    config.faults = {{0, FaultKind::WrongP}};
    Start(config, 2400);
    const Bytes image(8, 0x42);
    BootstrapLoader loader(port, progress, messages);
    ASSERT_TRUE(loader.SendBootcode(image.data(), image.size()));
    ASSERT_TRUE(port.SetBaudRate(config.flashBaud));
    uint8_t p = 0;
    ASSERT_EQ(port.ReadWithTimeout(&p, 1, 700), 1u) << "one byte, at the flash rate";
    EXPECT_NE(p, 'P');
}

// The PC ORs bit 22 into every flash address; the loader takes nothing else,
// and nothing past the 24 bits of an address.
TEST_F(SimRadioTest, FlashLoaderTakesOnlyAddressesWithBit22)
{
    RadioConfig config;
    config.mode = PowerOnMode::FlashLoader;
    config.pacing = false;
    config.eraseTimeMs = 0;
    Start(config, config.flashBaud);
    EXPECT_EQ(Request(0x15, {0x40}), AckThen(0x84));
    EXPECT_EQ(Request(0x17, {0x00, 0x12, 0x34, 0x5A}), kNak) << "bit 22 clear";
    EXPECT_EQ(Request(0x17, {0x80, 0x12, 0x34, 0x5A}), kNak) << "bit 23 alone";
    EXPECT_EQ(Request(0x17, {0xFF, 0xFF, 0xFF, 0x5A, 0x5A}), kNak) << "past 0xFFFFFF";
    EXPECT_EQ(radio->Writes(), 0u);
    EXPECT_TRUE(radio->FlashWritten().empty()) << "nothing stored";

    EXPECT_EQ(Request(0x17, {0xC0, 0x12, 0x34, 0x5A}), AckThen(0x84));
    EXPECT_EQ(Request(0x17, {0xFF, 0xFF, 0xFF, 0x3C}), AckThen(0x84));
    EXPECT_EQ(radio->FlashByte(0x801234), 0x5A) << "kept with bit 22 cleared: where file address 0x801234 went";
    EXPECT_EQ(radio->FlashByte(0xBFFFFF), 0x3C);
    EXPECT_EQ(radio->FlashByte(0x001234), 0xFF) << "not wrapped onto the first 4 MB";
}

// Each reply fault on either reply of an information item read (item 16,
// whose reply is F3 8B 10 01 62).
TEST_F(SimRadioTest, ReplyFaults)
{
    const Bytes item = Encode(0x8B, {16, 1});
    Bytes badSum = item;
    badSum.back() ^= 0x01;
    Bytes overLong{0xFF, 0x8B, 0x01, 0x2C};
    for (size_t i = 0; i < 299; ++i)
        overLong.push_back(static_cast<uint8_t>(i));
    overLong.push_back(radioframe::Checksum(overLong));

    struct Case {
        FaultKind kind;
        int reply;
        Bytes expected;
    };
    const Case cases[] = {
        {FaultKind::Silence, 1, {}},
        {FaultKind::Silence, 2, kAck},
        {FaultKind::Nak, 1, kNak},
        {FaultKind::Nak, 2, Cat(kAck, kNak)},
        {FaultKind::NotSupported, 1, Encode(0x86)},
        {FaultKind::NotSupported, 0, AckThen(0x86)},
        {FaultKind::BadChecksum, 1, Cat({0x51, 0xAF}, item)},
        {FaultKind::BadChecksum, 2, Cat(kAck, badSum)},
        {FaultKind::Truncated, 1, Cat({0x51}, item)},
        {FaultKind::Truncated, 2, {0x50, 0xF3, 0x8B}},
        {FaultKind::OverLong, 2, Cat(kAck, overLong)},
        {FaultKind::OtherOpcode, 1, Cat({0x70}, item)},
        {FaultKind::OtherOpcode, 2, AckThen(0x8E, {16, 1})},
    };
    RadioConfig config;
    for (size_t i = 0; i < std::size(cases); ++i)
        config.faults.push_back({i, cases[i].kind, cases[i].reply});
    Start(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " reply " << c.reply);
        EXPECT_EQ(Request(0x23, {16}), c.expected);
    }
    EXPECT_EQ(Request(0x23, {16}), Cat(kAck, item)) << "the script has ended";
}

TEST_F(SimRadioTest, FaultsHitTheirExchangeAndDecideTheEffect)
{
    RadioConfig config;
    config.faults = {
        {1, FaultKind::Nak},           // write refused: EEPROM unchanged
        {2, FaultKind::Garbage, 2},    // write done, reply lost in noise
        {3, FaultKind::CorruptWrite},  // stored wrong, answered right
        {4, FaultKind::RefuseSetting}, // region kept
        {5, FaultKind::MissingEcho, 1, 2},
    };
    Start(config);
    EXPECT_EQ(Request(0x17, {0, 0, 10, 0x01}), AckThen(0x84));
    EXPECT_EQ(Request(0x17, {0, 0, 11, 0x02}), kNak);
    const Bytes noise = Request(0x17, {0, 0, 12, 0x03});
    EXPECT_EQ(noise.size(), 1u + 8u);
    EXPECT_EQ(Request(0x17, {0, 0, 13, 0x10, 0x20}), AckThen(0x84));
    EXPECT_EQ(Request(0x18, {4, 2}), AckThen(0x87, {1}));
    EXPECT_EQ(Exchange(Encode(0x23, {16}), 1000, false), AckThen(0x8B, {16, 1}));
    EXPECT_EQ(Exchange(Encode(0x10), 1000, false), kAck);
    EXPECT_EQ(Request(0x10), kAck) << "echo back after the faulty exchanges";

    EXPECT_EQ(Bytes(radio->Eeprom().begin() + 10, radio->Eeprom().begin() + 15), (Bytes{0x01, 0xFF, 0x03, 0xEF, 0x20}));
    EXPECT_EQ(*radio->Item(16), Bytes{1});
    EXPECT_EQ(radio->Writes(), 3u);
    EXPECT_EQ(radio->Resets(), 2u);
}
