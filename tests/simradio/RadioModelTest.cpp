// The simulated radio seen from a PC port on the simulated line, in virtual
// time: raw request frames in, raw bytes out.
#include "BootstrapLoader.h"
#include "Clock.h"
#include "FrameCodec.h"
#include "LoaderImage.h"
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

const Bytes kAckByte{0x50};
const Bytes kNakByte{0x60};

Bytes AckThen(uint8_t opcode, Bytes payload = {}) { return Cat(kAckByte, Encode(opcode, payload)); }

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
        {"read past the end", 0x11, {3, 0x00, 0x4E, 0x1E}, kNakByte},
        {"read without address", 0x11, {3}, kNakByte},
        {"write memory", 0x17, {0x00, 0x00, 200, 0xA5, 0x5A}, AckThen(0x84)},
        {"write past the end", 0x17, {0x00, 0x4E, 0x1F, 1, 2}, kNakByte},
        {"info item", 0x23, {1}, AckThen(0x8B, Cat({1}, serial))},
        {"unknown item", 0x23, {99}, AckThen(0x86)},
        {"unsupported item", 0x23, {10}, AckThen(0x86)},
        {"region", 0x18, {4, 3}, AckThen(0x87, {0})},
        {"region out of range", 0x18, {4, 5}, AckThen(0x87, {1})},
        {"serial number too short", 0x18, {0, 'A', 'B'}, AckThen(0x87, {2})},
        {"unknown selector", 0x18, {7, 1}, AckThen(0x86)},
        {"erase without the loader", 0x15, {0x40}, AckThen(0x86)},
        {"unknown opcode", 0x42, {}, AckThen(0x86)},
        {"reset", 0x10, {}, kAckByte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Request(c.opcode, c.payload), c.reply);
    }
    clock.Advance(radio->Config().restartMs); // the reset's restart
    EXPECT_EQ(Exchange({0xF1, 0x10, 0xFF}), kNakByte) << "bad checksum";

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
        size_t naks; // 0: the Radio Info read is answered; else the NAKs that come instead
    };
    const Case cases[] = {
        {"its rest completes it", "", rest, 0},
        // F2 23 + F2 23 ends as a bad checksum; 01 E9 is a second bad message.
        {"a whole request is taken as its rest", "", request, 2},
        {"gap=50 forgets it", "gap=50", request, 0},
        // 01 E9 alone is a message with a bad checksum.
        {"gap=50 takes its rest as a message of its own", "gap=50", rest, 1},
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
        if (c.naks == 0) {
            const Bytes answer = AckThen(0x8B, Cat({1}, *radio->Item(1)));
            EXPECT_EQ(Bytes(reply.end() - std::min(reply.size(), answer.size()), reply.end()), answer);
        } else {
            EXPECT_EQ(reply, Bytes(c.naks, kNakByte[0]));
        }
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
    EXPECT_EQ(Exchange({0x00, 0x10}), Cat(kNakByte, AckThen(0x86)));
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

// ACK 2 ms and the reply 5 ms after the request has reached the radio (its
// 4 bytes take 4.2 ms at 9600 Bd), each byte one character time (10 bits)
// after the one before, rounded up to whole milliseconds.
TEST_F(SimRadioTest, ReplyTimingOnTheVirtualClock)
{
    Start();
    const Bytes request = Encode(0x23, {16});
    const Bytes reply = Encode(0x8B, {16, 1}); // 5 bytes
    const uint64_t t0 = clock.NowMs();
    port.Write(request.data(), request.size());
    ASSERT_TRUE(port.WaitForInput(request.size() + 1, 1000));
    EXPECT_EQ(clock.NowMs(), t0 + 5 + 2 + 2); // 1.04 ms at 9600 Bd
    ASSERT_TRUE(port.WaitForInput(request.size() + 1 + reply.size(), 1000));
    EXPECT_EQ(clock.NowMs(), t0 + 5 + 5 + 6); // 5.2 ms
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

    EXPECT_EQ(Request(0x10), kAckByte);
    EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::Normal);
    EXPECT_EQ(line.PeerBaud(), 9600u);
}

// Bootstrap mode against the real download: break, sync, echoed blocks, then
// "P" at the loader's rate, the loader's erase and writes, and the reset.
TEST_F(SimRadioTest, BootstrapDownloadStartsTheLoader)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.flashBaud = 115200; // only a loader running at power-on goes by it
    config.loaderLength = 13;
    Start(config, 2400);

    Bytes image = LoaderSignature(38400);
    image.resize(16, 0);
    std::iota(image.begin() + 8, image.begin() + 13, uint8_t(0x30));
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
    EXPECT_EQ(Request(0x10), kAckByte);
    EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::Normal);
}

TEST_F(SimRadioTest, LoaderAnnouncementIsGarbledWithoutTheRateSwitch)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.loaderLength = 8;
    Start(config, 2400);
    const Bytes image = LoaderSignature(19200);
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
        Bytes image = LoaderSignature(19200);
        image.resize(24, 0x77);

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
    const Bytes image = LoaderSignature(config.flashBaud);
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
    const Bytes image = LoaderSignature(config.flashBaud);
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
    EXPECT_EQ(Request(0x17, {0x00, 0x12, 0x34, 0x5A}), kNakByte) << "bit 22 clear";
    EXPECT_EQ(Request(0x17, {0x80, 0x12, 0x34, 0x5A}), kNakByte) << "bit 23 alone";
    EXPECT_EQ(Request(0x17, {0xFF, 0xFF, 0xFF, 0x5A, 0x5A}), kNakByte) << "past 0xFFFFFF";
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
        {FaultKind::Silence, 2, kAckByte},
        {FaultKind::Nak, 1, kNakByte},
        {FaultKind::Nak, 2, Cat(kAckByte, kNakByte)},
        {FaultKind::NotSupported, 1, Encode(0x86)},
        {FaultKind::NotSupported, 0, AckThen(0x86)},
        {FaultKind::BadChecksum, 1, Cat({0x51, 0xAF}, item)},
        {FaultKind::BadChecksum, 2, Cat(kAckByte, badSum)},
        {FaultKind::Truncated, 1, Cat({0x51}, item)},
        {FaultKind::Truncated, 2, {0x50, 0xF3, 0x8B}},
        {FaultKind::OverLong, 2, Cat(kAckByte, overLong)},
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
    EXPECT_EQ(Request(0x23, {16}), Cat(kAckByte, item)) << "the script has ended";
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
    EXPECT_EQ(Request(0x17, {0, 0, 11, 0x02}), kNakByte);
    const Bytes noise = Request(0x17, {0, 0, 12, 0x03});
    EXPECT_EQ(noise.size(), 1u + 8u);
    EXPECT_EQ(Request(0x17, {0, 0, 13, 0x10, 0x20}), AckThen(0x84));
    EXPECT_EQ(Request(0x18, {4, 2}), AckThen(0x87, {1}));
    EXPECT_EQ(Exchange(Encode(0x23, {16}), 1000, false), AckThen(0x8B, {16, 1}));
    EXPECT_EQ(Exchange(Encode(0x10), 1000, false), kAckByte);
    clock.Advance(radio->Config().restartMs);
    EXPECT_EQ(Request(0x10), kAckByte) << "echo back after the faulty exchanges";

    EXPECT_EQ(Bytes(radio->Eeprom().begin() + 10, radio->Eeprom().begin() + 15), (Bytes{0x01, 0xFF, 0x03, 0xEF, 0x20}));
    EXPECT_EQ(*radio->Item(16), Bytes{1});
    EXPECT_EQ(radio->Writes(), 3u);
    EXPECT_EQ(radio->Resets(), 2u);
}

// The request buffer holds 48 bytes: 3 address bytes and 45 data bytes of a
// write; a read asks for 1 to 37 bytes. Anything else is refused and changes
// nothing, in the radio and in its flash loader; limits=off takes it.
TEST_F(SimRadioTest, RequestsBeyondTheBufferAreRefused)
{
    struct Case {
        const char* name;
        const char* settings;
        uint8_t opcode;
        Bytes payload;
        bool taken;
    };
    const auto write = [](uint8_t high, size_t count) {
        Bytes p{high, 0x01, 0x00};
        p.resize(3 + count, 0x3C);
        return p;
    };
    const Case cases[] = {
        {"write of 45", "", 0x17, write(0x00, 45), true},
        {"write of 46", "", 0x17, write(0x00, 46), false},
        {"write of 200", "", 0x17, write(0x00, 200), false},
        {"read of 1", "", 0x11, {1, 0x00, 0x01, 0x00}, true},
        {"read of 37", "", 0x11, {37, 0x00, 0x01, 0x00}, true},
        {"read of 38", "", 0x11, {38, 0x00, 0x01, 0x00}, false},
        {"read of 0", "", 0x11, {0, 0x00, 0x01, 0x00}, false},
        {"loader write of 45", "mode=loader;flashfill=0xFF", 0x17, write(0x40, 45), true},
        {"loader write of 46", "mode=loader;flashfill=0xFF", 0x17, write(0x40, 46), false},
        {"limits=off: write of 46", "limits=off", 0x17, write(0x00, 46), true},
        {"limits=off: read of 38", "limits=off", 0x11, {38, 0x00, 0x01, 0x00}, true},
        {"limits=off: loader write of 100", "mode=loader;flashfill=0xFF;limits=off", 0x17, write(0x40, 100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadioConfig config;
        config.pacing = false;
        ASSERT_TRUE(ParseRadioConfig(config, c.settings));
        radio.reset();
        port.Close();
        Start(config, config.mode == PowerOnMode::FlashLoader ? config.flashBaud : config.normalBaud);
        const Bytes reply = Request(c.opcode, c.payload);
        if (!c.taken) {
            EXPECT_EQ(reply, kNakByte);
            EXPECT_EQ(radio->Writes(), 0u);
            EXPECT_TRUE(radio->FlashWritten().empty());
            EXPECT_EQ(radio->Eeprom()[0x100], 0xFF);
        } else if (c.opcode == 0x17) {
            EXPECT_EQ(reply, AckThen(0x84));
            const size_t count = c.payload.size() - 3;
            if (config.mode == PowerOnMode::FlashLoader)
                EXPECT_EQ(radio->FlashRange(0x0100, count), Bytes(count, 0x3C));
            else
                EXPECT_EQ(Bytes(radio->Eeprom().begin() + 0x100, radio->Eeprom().begin() + 0x100 + long(count)),
                          Bytes(count, 0x3C));
        } else {
            Bytes data(c.payload[0], 0xFF);
            EXPECT_EQ(reply, AckThen(0x80, Cat({0x00, 0x01, 0x00}, data)));
        }
    }
}

// After the ACK of a reset the radio restarts: what reaches it for restart
// ms after the ACK is lost (the cable still echoes it), and it answers again
// after that. A reset in the flash loader restarts it as well.
TEST_F(SimRadioTest, DeafWhileItRestartsAfterAReset)
{
    struct Case {
        const char* name;
        const char* settings;
        uint32_t pauseMs; // from the ACK's arrival to the next request
        bool answered;
    };
    const Case cases[] = {
        {"at once", "", 0, false},
        {"after 499 ms", "", 499, false},
        {"after 500 ms", "", 500, true},
        {"after the programs' 1000 ms", "", 1000, true},
        {"restart=100, after 100 ms", "restart=100", 100, true},
        {"restart=0, at once", "restart=0", 0, true},
        {"the loader's reset, at once", "mode=loader", 0, false},
        {"the loader's reset, after 500 ms", "mode=loader", 500, true},
    };
    const Bytes reset = Encode(0x10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadioConfig config;
        config.pacing = false; // the ACK arrives ackdelay after the request, all at once
        ASSERT_TRUE(ParseRadioConfig(config, c.settings));
        radio.reset();
        port.Close();
        Start(config, config.mode == PowerOnMode::FlashLoader ? config.flashBaud : config.normalBaud);
        ASSERT_EQ(port.Write(reset.data(), reset.size()), reset.size());
        ASSERT_TRUE(port.WaitForInput(reset.size() + 1, 1000));
        ASSERT_TRUE(port.SetBaudRate(config.normalBaud));
        EXPECT_EQ(radio->Restarting(), config.restartMs > 0);
        clock.Advance(c.pauseMs);
        const Bytes reply = Request(0x23, {16});
        if (c.answered) {
            EXPECT_EQ(reply, AckThen(0x8B, {16, 1}));
        } else {
            EXPECT_TRUE(reply.empty()) << "echoed, never answered";
            EXPECT_EQ(radio->Exchanges(), 1u) << "the radio never heard it";
            clock.Advance(config.restartMs);
            EXPECT_EQ(Request(0x23, {16}), AckThen(0x8B, {16, 1})) << "and hears the next once it has restarted";
        }
        EXPECT_EQ(radio->Resets(), 1u);
        EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::Normal);
    }
}

// The loader runs at the rate its image carries, whatever flashbaud says: a
// PC that switches to another rate hears its "P" garbled; an image without a
// signature does not run at all, and the radio hears nothing any more until
// it is powered on again.
TEST_F(SimRadioTest, TheLoaderRunsAtTheRateItsImageCarries)
{
    const auto image = [](std::optional<uint32_t> rate, size_t prefix) {
        Bytes bytes(prefix, 0x20);
        if (rate) {
            const Bytes signature = LoaderSignature(*rate);
            bytes.insert(bytes.end(), signature.begin(), signature.end());
        }
        bytes.resize(kLoaderSignatureWindow + 16, 0x42);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bootcode;
        uint32_t pcRate; // what the PC switches to after the download
        int heard;       // the byte the PC reads there, -1: none
    };
    const Case cases[] = {
        {"a 38400 loader, at 38400", image(38400, 0), 38400, 'P'},
        {"a 115200 loader, signature after some text", image(115200, 23), 115200, 'P'},
        {"signature at the end of the window", image(19200, kLoaderSignatureWindow - 8), 19200, 'P'},
        {"a 38400 loader, at 19200", image(38400, 0), 19200, GarbleByte('P')},
        {"a 19200 loader, at 115200", image(19200, 0), 115200, GarbleByte('P')},
        {"no signature", image(std::nullopt, 0), 19200, -1},
        {"signature past the window", image(19200, kLoaderSignatureWindow - 7), 19200, -1},
        {"rate 0", image(0, 0), 19200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadioConfig config;
        config.mode = PowerOnMode::Bootstrap;
        config.flashBaud = 19200;
        config.loaderLength = c.bootcode.size();
        radio.reset();
        port.Close();
        Start(config, 2400);
        BootstrapLoader loader(port, progress, messages);
        ASSERT_TRUE(loader.SendBootcode(c.bootcode.data(), c.bootcode.size()));
        ASSERT_TRUE(port.SetBaudRate(c.pcRate));
        uint8_t p = 0;
        const size_t got = port.ReadWithTimeout(&p, 1, 700);
        if (c.heard < 0) {
            EXPECT_EQ(got, 0u);
            EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::Lost);
            for (uint32_t rate : {2400u, 19200u, 9600u}) {
                ASSERT_TRUE(port.SetBaudRate(rate));
                EXPECT_TRUE(Request(0x23, {1}).empty()) << rate << " Bd: echoed, never answered";
            }
            EXPECT_EQ(radio->Exchanges(), 0u);
            radio->PowerOn(PowerOnMode::Normal);
            EXPECT_EQ(Request(0x23, {16}), AckThen(0x8B, {16, 1})) << "until it is powered on again";
        } else {
            ASSERT_EQ(got, 1u);
            EXPECT_EQ(p, c.heard);
            EXPECT_EQ(radio->CurrentMode(), SimRadio::Mode::FlashLoader);
            if (c.heard == 'P') {
                EXPECT_EQ(Request(0x17, {0x40, 0x00, 0x10, 0xA5}), AckThen(0x84)) << "it serves at its rate";
            }
        }
    }
}

// The text items sit in fixed-length fields, padded with NUL, or with blanks
// where pad=blank says so.
TEST_F(SimRadioTest, IdentityTextsArePaddedToTheirFields)
{
    const auto field = [](std::string text, size_t length, char pad) {
        text.resize(length, pad);
        return Cat({0}, Bytes(text.begin(), text.end()));
    };
    struct Case {
        const char* settings;
        Bytes model; // the reply's payload: item number, value
        Bytes software;
    };
    const Case cases[] = {
        {"", field("SIM-R4", 16, '\0'), field("R02.10.04", 12, '\0')},
        {"pad=blank", field("SIM-R4", 16, ' '), field("R02.10.04", 12, ' ')},
        {"model=XR-9;pad=blank", field("XR-9", 16, ' '), field("R02.10.04", 12, ' ')},
        {"pad=blank;model=XR-9;pad=nul", field("XR-9", 16, '\0'), field("R02.10.04", 12, '\0')},
        {"model=hex:12 AB", {0, 0x12, 0xAB}, field("R02.10.04", 12, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        RadioConfig config;
        ASSERT_TRUE(ParseRadioConfig(config, c.settings));
        radio.reset();
        port.Close();
        Start(config);
        EXPECT_EQ(Request(0x23, {0}), AckThen(0x8B, c.model));
        Bytes software = c.software;
        software[0] = 3;
        EXPECT_EQ(Request(0x23, {3}), AckThen(0x8B, software));
    }
}

// A radio in bootstrap mode gives one break, as it is switched on: a port
// open when it comes sees it, a port opened later (or again) sees none.
TEST(SimRadioPowerOn, OneBreakWhenSwitchedOnNotAtEveryOpen)
{
    struct Case {
        const char* name;
        const char* settings;
        uint64_t firstOpenAtMs; // the radio is built at 0
        std::vector<bool> breakAtOpen;
    };
    const std::vector<Case> cases = {
        {"switched on as the simulation starts", "mode=bootstrap", 0, {true, false, false}},
        {"port opened after the break", "mode=bootstrap", 100, {false, false}},
        {"switched on at the second open", "mode=bootstrap;poweron=open:2", 0, {false, true, false}},
        {"switched on by hand only", "mode=bootstrap;poweron=off", 0, {false, false}},
        {"normal mode gives none", "poweron=open:1", 0, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadioConfig config;
        ASSERT_TRUE(ParseRadioConfig(config, c.settings));
        VirtualClock clock;
        SimLine line(clock);
        SimRadio radio(line, config);
        SimPortProvider ports(clock);
        ports.AddPort("COM1", line);
        clock.Advance(c.firstOpenAtMs);
        for (size_t i = 0; i < c.breakAtOpen.size(); ++i) {
            CSerialPort port(ports);
            ASSERT_TRUE(port.Open("COM1", 2400));
            EXPECT_EQ(SeesBootstrapBreak(port), c.breakAtOpen[i]) << "open " << i + 1;
        }
    }
}

// The processor takes the sync code only after its break: one sent before
// it is not answered and does not count as an attempt.
TEST_F(SimRadioTest, SyncCodeBeforeTheBreakIsNotTaken)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.breakDelayMs = 300;
    Start(config, 2400);
    const Bytes sync{0xFD};
    EXPECT_EQ(Exchange(sync, 200), Bytes{}) << "sent before the break";
    EXPECT_EQ(radio->SyncAttempts(), 0u);
    EXPECT_FALSE(radio->Synced());
    ASSERT_TRUE(SeesBootstrapBreak(port));
    EXPECT_EQ(Exchange(sync), Bytes{0xFF}) << "sent after the break";
    EXPECT_TRUE(radio->Synced());
}

// Switched off, the radio hears nothing (the cable still echoes); switched
// on by hand it answers, and in bootstrap mode gives its break again.
TEST_F(SimRadioTest, SwitchedOffUntilSwitchedOnByHand)
{
    RadioConfig config;
    config.powerOnAtOpen = RadioConfig::kPowerOnByHand;
    Start(config, 9600);
    EXPECT_FALSE(radio->PoweredOn());
    EXPECT_EQ(Request(0x23, {0x00}), Bytes{}) << "nobody hears the request";
    EXPECT_EQ(radio->Exchanges(), 0u);
    radio->PowerOn(PowerOnMode::Normal);
    EXPECT_TRUE(radio->PoweredOn());
    EXPECT_EQ(Request(0x23, {0x01}), AckThen(0x8B, Cat({0x01}, *radio->Item(1))));

    radio->PowerOn(PowerOnMode::Bootstrap);
    port.SetBaudRate(2400);
    EXPECT_TRUE(SeesBootstrapBreak(port));
    EXPECT_FALSE(SeesBootstrapBreak(port)) << "one break for one power-on";
}
