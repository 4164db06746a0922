// The simulated line's time on the wire, both ways, its one wire shared by
// both ends, and the adapters between the wire and the PC, in virtual time.
// Times are exact virtual instants (ms).
#include "SimLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A far end that logs what it hears and when, and can answer each byte.
struct Listener final : ISimPeer {
    void OnReceive(SimLine& line, uint64_t atMs, const uint8_t* data, size_t count) override
    {
        for (size_t i = 0; i < count; ++i)
            heard.push_back({atMs, data[i]});
        if (answer)
            answer(line, atMs);
    }
    struct Heard {
        uint64_t at;
        uint8_t byte;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    std::function<void(SimLine&, uint64_t)> answer;
};

struct Wire {
    explicit Wire(uint32_t baud, const char* profile = "direct") : line(clock)
    {
        line.Attach(&peer);
        line.SetWireTime(true);
        line.SetAdapter(*ParseAdapterProfile(profile));
        line.PcOpen(baud);
    }
    // When the PC has count bytes to read, and what they are.
    uint64_t When(size_t count) const { return line.PcArrivalOf(count); }
    Bytes ReadAll()
    {
        Bytes out(256);
        out.resize(line.PcRead(out.data(), out.size()));
        return out;
    }
    VirtualClock clock;
    Listener peer;
    SimLine line;
};

TEST(SimLineWire, TheBytesOfThePcTakeTenBitTimesEachToTheRadioAndBack)
{
    struct Case {
        uint32_t baud;
        size_t count;
        uint64_t lastAt; // the end of the last stop bit, in whole ms
    };
    for (const Case c : {Case{2400, 8, 34}, Case{9600, 5, 6}, Case{19200, 40, 21}, Case{115200, 48, 5}}) {
        Wire w(c.baud);
        const Bytes sent(c.count, 0x42);
        w.line.PcWrite(sent.data(), sent.size());
        ASSERT_EQ(w.peer.heard.size(), c.count) << c.baud;
        EXPECT_EQ(w.peer.heard.back().at, c.lastAt) << c.baud << ": the radio hears the last byte as it ends";
        EXPECT_EQ(w.When(c.count), c.lastAt) << c.baud << ": its echo is the same signal";
        EXPECT_GT(w.When(1), 0u) << c.baud << ": even the first byte takes time";
        EXPECT_EQ(w.line.PcAvailable(), 0u) << c.baud;
        w.clock.SleepUntil(c.lastAt);
        EXPECT_EQ(w.ReadAll(), sent) << c.baud;
    }
}

TEST(SimLineWire, AWriteWaitsForTheWireToBeFree)
{
    Wire w(9600);
    const Bytes first(10, 1), second(2, 2);
    w.line.PcWrite(first.data(), first.size()); // 10.4 ms on the wire
    w.clock.SleepUntil(3);
    w.line.PcWrite(second.data(), second.size());
    EXPECT_EQ(w.peer.heard.back().at, 13u) << "12 bytes back to back end at 12.5 ms";
}

TEST(SimLineWire, BothEndsSendingAtOnceGarbleEachOther)
{
    Wire w(9600);
    // The radio starts a long answer at 2 ms; the PC writes at 5 ms, on top of it.
    const Bytes answer(20, 0x55);
    for (size_t i = 0; i < answer.size(); ++i)
        w.line.Send(2 + (i + 1) * 10000 / 9600 + 1, &answer[i], 1);
    w.clock.SleepUntil(5);
    const uint8_t request = 0xF1;
    w.line.PcWrite(&request, 1);
    ASSERT_EQ(w.peer.heard.size(), 1u);
    EXPECT_NE(w.peer.heard[0].byte, request) << "the radio hears a garbled byte";
    EXPECT_GE(w.line.Collisions(), 1u);
    w.clock.SleepUntil(40);
    const Bytes got = w.ReadAll();
    EXPECT_EQ(got.size(), answer.size() + 1);
    EXPECT_NE(std::count(got.begin(), got.end(), 0x55), static_cast<long>(answer.size()))
        << "the answer's byte under the PC's is spoiled";
    EXPECT_EQ(std::count(got.begin(), got.end(), request), 0) << "and so is the echo";

    Wire quiet(9600);
    quiet.line.PcWrite(&request, 1);
    EXPECT_EQ(quiet.line.Collisions(), 0u);
    EXPECT_EQ(quiet.peer.heard.at(0).byte, request);
}

TEST(SimLineAdapters, HoldTheBytesForThePcAsTheAdapterDoes)
{
    struct Case {
        const char* profile;
        uint64_t oneByteAt; // the echo of one byte written at 0, 9600 Bd (on the wire until 1.04 ms)
        uint64_t firstAt;   // an answer of 8 bytes ending at 43, 44, ... 50 ms: its first byte
        uint64_t lastAt;    // and its last
    };
    for (const Case c : {Case{"direct", 2, 43, 50}, Case{"ftdi", 18, 66, 66}, Case{"ftdi-1ms", 3, 51, 51},
                         Case{"usb-frames", 4, 44, 51}}) {
        Wire w(9600, c.profile);
        const uint8_t b = 0x10;
        w.line.PcWrite(&b, 1);
        EXPECT_EQ(w.When(1), c.oneByteAt) << c.profile;
        w.clock.SleepUntil(w.When(1));
        EXPECT_EQ(w.ReadAll(), Bytes{b}) << c.profile;
        for (uint64_t at = 43; at <= 50; ++at) {
            const uint8_t a = static_cast<uint8_t>(at);
            w.line.Send(at, &a, 1);
        }
        EXPECT_EQ(w.When(1), c.firstAt) << c.profile;
        EXPECT_EQ(w.When(8), c.lastAt) << c.profile;
    }
}

TEST(SimLineAdapters, AnFtdiAdapterHandsOverAFullPacketAtOnce)
{
    Wire w(115200, "ftdi");
    const Bytes burst(100, 0x33);
    w.line.PcWrite(burst.data(), burst.size()); // 0.087 ms a byte
    const uint64_t sixtySecond = w.peer.heard.at(61).at;
    EXPECT_EQ(w.When(62), sixtySecond) << "62 bytes fill a packet: no wait for the timer";
    EXPECT_EQ(w.When(63), w.peer.heard.back().at + 16) << "the rest waits for the quiet line";
}

TEST(SimLineAdapters, ACableWithoutEchoStillCarriesThePcsBytes)
{
    Wire w(9600, "no-echo");
    const Bytes sent{1, 2, 3};
    w.line.PcWrite(sent.data(), sent.size());
    EXPECT_EQ(w.peer.heard.size(), 3u);
    EXPECT_EQ(w.When(1), SimLine::kForever);
}

TEST(SimLineAdapters, UsbFramesDelayThePcsBytesToTheNextFrame)
{
    Wire direct(9600), framed(9600, "usb-frames");
    const uint8_t b = 1;
    direct.line.PcWrite(&b, 1);
    framed.line.PcWrite(&b, 1);
    EXPECT_EQ(framed.peer.heard.at(0).at, direct.peer.heard.at(0).at + 1);
}

TEST(AdapterProfileNames, ParseAndPrintBackAndRefuseTheRest)
{
    for (const char* name : {"direct", "ftdi", "ftdi-1ms", "ftdi-32ms", "usb-frames", "no-echo"}) {
        const auto profile = ParseAdapterProfile(name);
        ASSERT_TRUE(profile) << name;
        EXPECT_EQ(AdapterProfileName(*profile), name);
    }
    EXPECT_EQ(ParseAdapterProfile("ftdi-16ms")->latencyMs, 16u);
    for (const char* bad : {"", "ftdi-", "ftdi-0ms", "ftdi-256ms", "ftdi-1", "ftdi1ms", "ftdi-xms", "usb", "Direct"})
        EXPECT_FALSE(ParseAdapterProfile(bad)) << bad;
}

} // namespace
