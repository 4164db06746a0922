// The Win32 driver and CSerialPort on a real COM port whose far end is
// linepeer (tests/tools), run as tests/wine/run-wine-tests.sh does:
//
//   linepeer LINK --on EE= --on D1=D1,+300,616263
//                 --on D3=D3,+200,01,+200,02,+200,03,+200,04,+200,05,+200,06,+200,07
//                 --on C0=+100,hangup --on B5=B5,<00 to FF four times>
//
// with COM1 mapped to LINK and RADIO_TEST_COM=COM1. Without RADIO_TEST_COM
// every test is skipped. The bounds on real time are loose on purpose: they
// tell a read that ended by the 1000 ms total limit from one that ended by
// the 250 ms gap, not how fast the machine is.
#include "Clock.h"
#include "LineTraceWriter.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Trigger bytes the peer answers instead of echoing (see above).
constexpr uint8_t kDropEcho = 0xEE;     // swallowed: a lost echo
constexpr uint8_t kDelayedReply = 0xD1; // echoed, then "abc" 300 ms later
constexpr uint8_t kSlowStream = 0xD3;   // echoed, then 01..07 one every 200 ms
constexpr uint8_t kPullCable = 0xC0;    // 100 ms later the pty goes away and a new one takes its place
constexpr uint8_t kBurst = 0xB5;        // echoed, then 1024 bytes (00 to FF four times) in one write
constexpr size_t kBurstSize = 1024;

constexpr const char* kMissingPort = "COM99"; // never mapped by the test set-up

std::string TestPortName()
{
    const char* name = std::getenv("RADIO_TEST_COM");
    return name != nullptr ? name : "";
}

class Win32Line : public ::testing::Test {
protected:
    void SetUp() override
    {
        name = TestPortName();
        if (name.empty())
            GTEST_SKIP() << "RADIO_TEST_COM is not set";
        ASSERT_TRUE(port.Open(name, 9600)) << port.LastError();
    }

    // Milliseconds that f took, on the real clock.
    template <typename F>
    uint64_t TimeMs(F&& f)
    {
        const uint64_t start = SystemClock().NowMs();
        f();
        return SystemClock().NowMs() - start;
    }

    // The bytes that arrive within the port's read time-outs.
    std::vector<uint8_t> ReadAll(size_t atMost = 64)
    {
        std::vector<uint8_t> bytes(atMost);
        bytes.resize(port.Read(bytes.data(), bytes.size()));
        return bytes;
    }

    std::string name;
    CSerialPort port{PlatformPorts()};
};

TEST_F(Win32Line, OpensClosesAndOpensAgain)
{
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.SetBaudRate(19200));
    // Closing released the device, so it opens again and still carries bytes.
    ASSERT_TRUE(port.Open(name, 9600)) << port.LastError();
    EXPECT_EQ(port.WriteByte(0x42), 0x42);
    EXPECT_EQ(port.ReadByte(), 0x42);
}

TEST_F(Win32Line, MissingPortIsNotFound)
{
    CSerialPort missing{PlatformPorts()};
    EXPECT_FALSE(missing.Open(kMissingPort, 9600));
    EXPECT_EQ(missing.LastOpenResult(), OpenResult::NotFound);
    EXPECT_NE(missing.LastError().find(kMissingPort), std::string::npos) << missing.LastError();
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(PlatformPorts().Probe(kMissingPort), OpenResult::NotFound);
}

TEST_F(Win32Line, ProbeFindsTheClosedPort)
{
    port.Close();
    EXPECT_EQ(PlatformPorts().Probe(name), OpenResult::Ok);
}

TEST_F(Win32Line, EveryByteValueGoesOutAndComesBackUnchanged)
{
    // Flow-control, line-end and NUL bytes are where a non-binary line shows.
    std::vector<uint8_t> sent;
    for (int b = 0; b < 256; ++b)
        if (b != kDropEcho && b != kDelayedReply && b != kSlowStream && b != kPullCable && b != kBurst)
            sent.push_back(static_cast<uint8_t>(b));
    ASSERT_EQ(port.Write(sent.data(), sent.size()), sent.size());
    std::vector<uint8_t> echoed(sent.size());
    size_t got = 0;
    while (got < echoed.size()) {
        const size_t n = port.Read(echoed.data() + got, echoed.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    echoed.resize(got);
    EXPECT_EQ(echoed, sent);
}

TEST_F(Win32Line, WriteWithEchoTakesTheEchoOffTheLine)
{
    const uint8_t block[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    EXPECT_EQ(port.WriteWithEcho(block, 1, 100), 1u);
    EXPECT_EQ(port.WriteWithEcho(block, 8, 400), 8u);
    EXPECT_FALSE(port.WaitForInput(1, 300)) << "an echo was left on the receive side";
}

TEST_F(Win32Line, WriteWithEchoDiscardsStaleInputFirst)
{
    const uint8_t stale[3] = {1, 2, 3};
    ASSERT_EQ(port.Write(stale, 3), 3u);
    ASSERT_TRUE(port.WaitForInput(3, 1000));
    const uint8_t byte = 0x55;
    EXPECT_EQ(port.WriteWithEcho(&byte, 1, 100), 1u);
    EXPECT_FALSE(port.WaitForInput(1, 300)) << "stale bytes survived the write";
}

TEST_F(Win32Line, WriteWithEchoFailsWhenTheEchoIsLost)
{
    const uint8_t byte = kDropEcho;
    EXPECT_EQ(port.WriteWithEcho(&byte, 1, 100), 0u);
}

TEST_F(Win32Line, QueueCountsAndPurges)
{
    std::unique_ptr<ISerialDriver> driver = PlatformPorts().CreateDriver(name);
    port.Close();
    ASSERT_EQ(driver->Open(name, 9600), OpenResult::Ok) << driver->LastError();
    EXPECT_EQ(driver->ClearErrors().inQueue, 0u);
    EXPECT_FALSE(driver->ClearErrors().gone);

    const uint8_t bytes[5] = {'q', 'u', 'e', 'u', 'e'};
    ASSERT_EQ(driver->Write(bytes, 5), 5u);
    ASSERT_TRUE(driver->WaitForInput(5, 1000));
    EXPECT_EQ(driver->ClearErrors().inQueue, 5u);
    driver->Purge(false, true);
    EXPECT_EQ(driver->ClearErrors().inQueue, 5u) << "a transmit purge touched the receive queue";
    driver->Purge(true, false);
    EXPECT_EQ(driver->ClearErrors().inQueue, 0u);
    driver->Close();
}

TEST_F(Win32Line, PurgeInputAndRateChangeDropReceivedBytes)
{
    const uint8_t bytes[4] = {9, 8, 7, 6};
    ASSERT_EQ(port.Write(bytes, 4), 4u);
    ASSERT_TRUE(port.WaitForInput(4, 1000));
    port.PurgeInput();
    EXPECT_FALSE(port.WaitForInput(1, 200));

    ASSERT_EQ(port.Write(bytes, 4), 4u);
    ASSERT_TRUE(port.WaitForInput(4, 1000));
    EXPECT_TRUE(port.SetBaudRate(19200));
    EXPECT_FALSE(port.WaitForInput(1, 200));
}

TEST_F(Win32Line, SilentReadByteEndsByTheTotalTimeout)
{
    int byte = 0;
    const uint64_t ms = TimeMs([&] { byte = port.ReadByte(); });
    EXPECT_EQ(byte, -1);
    EXPECT_GE(ms, 900u);
    EXPECT_LE(ms, 1600u);
}

TEST_F(Win32Line, ReadEndsWhenTheLineFallsSilent)
{
    const uint8_t bytes[3] = {'a', 'b', 'c'};
    ASSERT_EQ(port.Write(bytes, 3), 3u);
    std::vector<uint8_t> got;
    const uint64_t ms = TimeMs([&] { got = ReadAll(); });
    EXPECT_EQ(got, std::vector<uint8_t>(bytes, bytes + 3));
    // Ended by the 250 ms gap after the last byte, well before the 1000 ms limit.
    EXPECT_GE(ms, 200u);
    EXPECT_LE(ms, 800u);
}

TEST_F(Win32Line, ReadOfAStreamEndsByTheTotalTimeout)
{
    ASSERT_EQ(port.WriteByte(kSlowStream), kSlowStream);
    std::vector<uint8_t> first;
    const uint64_t ms = TimeMs([&] { first = ReadAll(); });
    // A byte every 200 ms never leaves a 250 ms gap: only the total limit ends the read.
    EXPECT_GE(ms, 900u);
    EXPECT_LE(ms, 1600u);
    EXPECT_LT(first.size(), 8u);
    // The rest of the stream is there for the next read; nothing is lost.
    std::vector<uint8_t> all = first;
    for (std::vector<uint8_t> more = ReadAll(); !more.empty(); more = ReadAll())
        all.insert(all.end(), more.begin(), more.end());
    EXPECT_EQ(all, (std::vector<uint8_t>{kSlowStream, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Win32Line, ReadBytesGivesEveryByteTheWholeSecond)
{
    // A byte every 200 ms: a Read ends after 1000 ms in all, ReadBytes does not.
    ASSERT_EQ(port.WriteByte(kSlowStream), kSlowStream);
    std::vector<uint8_t> got(8);
    got.resize(port.ReadBytes(got.data(), got.size()));
    EXPECT_EQ(got, (std::vector<uint8_t>{kSlowStream, 1, 2, 3, 4, 5, 6, 7}));

    // A second of silence after the last byte ends it.
    uint8_t more[2] = {};
    size_t count = 2;
    const uint64_t ms = TimeMs([&] { count = port.ReadBytes(more, 2); });
    EXPECT_EQ(count, 0u);
    EXPECT_GE(ms, 900u);
    EXPECT_LE(ms, 1600u);
}

TEST_F(Win32Line, WaitForInputWaitsForALateReply)
{
    const uint8_t trigger = kDelayedReply;
    ASSERT_EQ(port.WriteWithEcho(&trigger, 1, 100), 1u);
    EXPECT_FALSE(port.WaitForInput(3, 100)) << "the reply came before it was sent";
    EXPECT_TRUE(port.WaitForInput(3, 1000));
    uint8_t reply[3] = {};
    EXPECT_EQ(port.ReadWithTimeout(reply, 3, 100), 3u);
    EXPECT_EQ(std::string(reply, reply + 3), "abc");
}

TEST_F(Win32Line, ReadWithTimeoutStillReadsAfterAnExpiredWait)
{
    const uint8_t trigger = kDelayedReply;
    ASSERT_EQ(port.WriteWithEcho(&trigger, 1, 100), 1u);
    // The wait gives up long before the reply; the read after it does not.
    uint8_t reply[8] = {};
    EXPECT_EQ(port.ReadWithTimeout(reply, 8, 50), 3u);
    EXPECT_EQ(std::string(reply, reply + 3), "abc");
}

// A long reply is read in bulk: what a wait for input took off the port
// still counts as queued and comes next, whole and in order, by either read.
TEST_F(Win32Line, BurstIsReadWholeAndInOrder)
{
    std::vector<uint8_t> expected{kBurst};
    for (size_t i = 0; i < kBurstSize; ++i)
        expected.push_back(static_cast<uint8_t>(i));
    for (const bool each : {true, false}) {
        const char* how = each ? "ReadBytes" : "Read";
        ASSERT_EQ(port.WriteByte(kBurst), kBurst);
        ASSERT_TRUE(port.WaitForInput(expected.size(), 2000)) << how;
        std::vector<uint8_t> got(expected.size() + 1);
        if (each) {
            got.resize(port.ReadBytes(got.data(), got.size()));
        } else {
            size_t n = 0;
            while (n < got.size()) {
                const size_t more = port.Read(got.data() + n, got.size() - n);
                if (more == 0)
                    break;
                n += more;
            }
            got.resize(n);
        }
        EXPECT_EQ(got, expected) << how;
        EXPECT_FALSE(port.WaitForInput(1, 200)) << how << ": bytes were left over";
    }
}

TEST_F(Win32Line, PulledCableIsSeenAndThePortWorksOnceItIsBack)
{
    // Straight on the driver, and through the line trace that every desktop
    // job has between it and the link; by a ReadBytes and by a ReadByte.
    std::ostringstream traceText;
    LineTraceWriter writer(traceText, 0);
    TracedPorts traced(PlatformPorts(), writer);
    port.Close();
    for (IPortProvider* ports : {&PlatformPorts(), static_cast<IPortProvider*>(&traced)}) {
        for (const bool oneByte : {false, true}) {
            const std::string how =
                std::string(ports == &traced ? "traced" : "plain") + (oneByte ? ", ReadByte" : ", ReadBytes");
            CSerialPort line(*ports);
            ASSERT_TRUE(line.Open(name, 9600)) << line.LastError();
            const uint8_t pull = kPullCable;
            ASSERT_EQ(line.Write(&pull, 1), 1u);
            // Reading a reply that cannot come ends when the device goes, not
            // when a second passes without a byte.
            uint8_t reply[4] = {};
            size_t got = 1;
            const uint64_t ms = TimeMs([&] {
                if (oneByte) {
                    const int byte = line.ReadByte();
                    got = byte < 0 ? 0 : 1;
                } else {
                    got = line.ReadBytes(reply, sizeof reply);
                }
            });
            std::printf("pulled cable (%s): the read ended after %llu ms (the pull was at 100 ms)\n", how.c_str(),
                        static_cast<unsigned long long>(ms));
            EXPECT_EQ(got, 0u) << how;
            EXPECT_LT(ms, 900u) << how << ": the read ran out instead of seeing the device go";
            EXPECT_TRUE(line.IsGone()) << how;
            EXPECT_FALSE(line.WaitForInput(1, 5000)) << how;
            EXPECT_EQ(line.Write(&pull, 1), 0u) << how;

            // Plugged back in: the next open gets the new device, which works.
            line.Close();
            ASSERT_TRUE(line.Open(name, 9600)) << line.LastError();
            EXPECT_FALSE(line.IsGone()) << how;
            EXPECT_EQ(line.WriteByte(0x42), 0x42) << how;
            EXPECT_EQ(line.ReadByte(), 0x42) << how;
        }
    }
    writer.Flush();
    EXPECT_NE(traceText.str().find("device gone"), std::string::npos) << traceText.str();
}

class Win32LineRates : public Win32Line, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Win32LineRates, OpensAndSwitchesAtEveryRateInUse)
{
    const unsigned rate = GetParam();
    ASSERT_TRUE(port.SetBaudRate(rate));
    EXPECT_EQ(port.GetBaudRate(), rate);
    const uint8_t block[8] = {'r', 'a', 't', 'e', 0, 0xFF, 0x11, 0x13};
    EXPECT_EQ(port.WriteWithEcho(block, 8, 400), 8u);

    port.Close();
    ASSERT_TRUE(port.Open(name, rate)) << port.LastError();
    EXPECT_EQ(port.GetBaudRate(), rate);
    EXPECT_EQ(port.WriteWithEcho(block, 8, 400), 8u);
}

INSTANTIATE_TEST_SUITE_P(Rates, Win32LineRates, ::testing::Values(2400u, 9600u, 19200u, 38400u, 115200u));

} // namespace
