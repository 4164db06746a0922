// CSerialPort over the simulated line, in virtual time: every time asserted
// here is the exact virtual instant at which an operation returned.
#include "ScriptedPeer.h"
#include "SerialPort.h"
#include "SimLine.h"
#include "SimPorts.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// A break held until kForever never ends within a test.
constexpr uint64_t kForever = SimLine::kForever;

// One PC with COM1 wired to a scripted peer, port open at 9600 Bd.
struct Rig {
    // Members are built in declaration order, so the clock exists before the line, the provider,
    // the peer that attaches to the line, and the port that uses the provider. tickBase sets the
    // starting tick count for the wrap cases. Every Rig starts with COM1 open and the peer's opens
    // at 1.
    explicit Rig(uint32_t tickBase = 0) : clock(tickBase), line(clock), ports(clock), peer(line), port(ports)
    {
        ports.AddPort("COM1", line);
        EXPECT_TRUE(port.Open("COM1", 9600));
    }
    uint64_t Now() const { return clock.NowMs(); }

    VirtualClock clock;
    SimLine line;
    SimPortProvider ports;
    ScriptedPeer peer;
    CSerialPort port;
};

struct Arrival {
    uint64_t at;
    Bytes bytes;
};

// Arrival times are absolute virtual ms; everything is scheduled before the call under test runs.
void Schedule(ScriptedPeer& peer, const std::vector<Arrival>& arrivals)
{
    for (const Arrival& a : arrivals)
        peer.SendAt(a.at, a.bytes);
}

// ---- open, close, rate ----

enum class Setup { Free, UnknownName, HeldElsewhere, Unplugged, OpenByAnotherPort };

struct OpenCase {
    const char* what;
    Setup setup;
    OpenResult expected;
};

class OpenTest : public testing::TestWithParam<OpenCase> {};

// Each case builds its own line and provider rather than a Rig, because some setups must make COM1
// unopenable before this port tries. The last check shows that after a free open, Probe reports
// Busy because this port now holds COM1; in every other setup Probe agrees with Open.
TEST_P(OpenTest, ReportsWhyItFailed)
{
    const OpenCase c = GetParam();
    VirtualClock clock;
    SimLine line(clock);
    SimPortProvider ports(clock);
    ports.AddPort("COM1", line);
    CSerialPort other(ports);
    std::string name = "COM1";
    switch (c.setup) {
    case Setup::Free: break;
    case Setup::UnknownName: name = "COM7"; break;
    case Setup::HeldElsewhere: ports.SetBusy("COM1"); break;
    case Setup::Unplugged: line.Unplug(); break;
    case Setup::OpenByAnotherPort: ASSERT_TRUE(other.Open("COM1", 9600)); break;
    }
    CSerialPort port(ports);
    EXPECT_EQ(port.Open(name, 2400), c.expected == OpenResult::Ok) << c.what;
    EXPECT_EQ(port.LastOpenResult(), c.expected) << c.what;
    EXPECT_EQ(port.IsOpen(), c.expected == OpenResult::Ok) << c.what;
    EXPECT_EQ(ports.Probe(name), c.setup == Setup::Free ? OpenResult::Busy : c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenTest,
                         testing::Values(OpenCase{"free port", Setup::Free, OpenResult::Ok},
                                         OpenCase{"unknown name", Setup::UnknownName, OpenResult::NotFound},
                                         OpenCase{"held by another program", Setup::HeldElsewhere, OpenResult::Busy},
                                         OpenCase{"cable pulled", Setup::Unplugged, OpenResult::NotFound},
                                         OpenCase{"already open here", Setup::OpenByAnotherPort, OpenResult::Busy}));

TEST(SerialPortLifecycle, OpenSetsTheLineRateAndPowersThePeer)
{
    Rig rig;
    EXPECT_EQ(rig.port.GetBaudRate(), 9600u);
    EXPECT_EQ(rig.line.PcBaud(), 9600u);
    EXPECT_EQ(rig.peer.opens, 1);
}

// Probe on a free port reports Ok but does not leave the line open.
TEST(SerialPortLifecycle, ProbeLeavesAFreePortClosed)
{
    VirtualClock clock;
    SimLine line(clock);
    SimPortProvider ports(clock);
    ports.AddPort("COM2", line);
    EXPECT_EQ(ports.Probe("COM2"), OpenResult::Ok);
    EXPECT_FALSE(line.PcIsOpen());
}

// A second Close on a closed port changes nothing, and the freed line can be opened by another
// CSerialPort.
TEST(SerialPortLifecycle, CloseTwiceIsHarmlessAndFreesTheLine)
{
    Rig rig;
    rig.port.Close();
    rig.port.Close();
    EXPECT_FALSE(rig.port.IsOpen());
    EXPECT_FALSE(rig.line.PcIsOpen());
    CSerialPort again(rig.ports);
    EXPECT_TRUE(again.Open("COM1", 9600));
}

// scoped can open COM1 only because rig.port has released it; leaving the block must close the
// line.
TEST(SerialPortLifecycle, DestroyingAnOpenPortClosesIt)
{
    Rig rig;
    {
        CSerialPort scoped(rig.ports);
        rig.port.Close();
        ASSERT_TRUE(scoped.Open("COM1", 9600));
        EXPECT_TRUE(rig.line.PcIsOpen());
    }
    EXPECT_FALSE(rig.line.PcIsOpen());
}

// A closed port keeps reporting its last rate, 9600; a port never opened reports 0.
TEST(SerialPortLifecycle, SetBaudRateOnAClosedPortFailsAndKeepsTheRate)
{
    Rig rig;
    rig.port.Close();
    EXPECT_FALSE(rig.port.SetBaudRate(115200));
    EXPECT_EQ(rig.port.GetBaudRate(), 9600u);

    CSerialPort never(rig.ports);
    EXPECT_FALSE(never.SetBaudRate(19200));
    EXPECT_EQ(never.GetBaudRate(), 0u);
}

// At the switch the time is 0, so bytes 1, 2, 3 are already queued and are dropped; byte 4 arrives
// at 100, after the switch, and ReadByte returns it then.
TEST(SerialPortLifecycle, SetBaudRateSwitchesTheLineAndDropsQueuedBytes)
{
    Rig rig;
    rig.peer.SendAt(0, {1, 2, 3});
    rig.peer.SendAt(100, {4});
    EXPECT_TRUE(rig.port.SetBaudRate(38400));
    EXPECT_EQ(rig.port.GetBaudRate(), 38400u);
    EXPECT_EQ(rig.line.PcBaud(), 38400u);
    EXPECT_EQ(rig.port.ReadByte(), 4); // the bytes already in were lost
    EXPECT_EQ(rig.Now(), 100u);
}

// ---- reads ----

struct ReadCase {
    const char* what;
    std::vector<Arrival> arrivals;
    size_t count;
    size_t expectedCount;
    uint64_t expectedEnd;
};

class ReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, EndsOnCountGapOrTotalTimeOut)
{
    const ReadCase& c = GetParam();
    Rig rig;
    Schedule(rig.peer, c.arrivals);
    Bytes buffer(c.count);
    EXPECT_EQ(rig.port.Read(buffer.data(), c.count), c.expectedCount) << c.what;
    EXPECT_EQ(rig.Now(), c.expectedEnd) << c.what;
}

// Read stops on the count, after 250 ms without a byte once one has come, or 1000 ms after it
// began. Traces: bytes at 100, 200 and 300 end at 550; a byte exactly 250 ms after the last still
// counts (350, ending 600); one 260 ms after does not (ending 350 with 1); bytes every 200 ms stop
// at 1000 with 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTest,
    testing::Values(ReadCase{"silent line", {}, 1, 0, 1000}, ReadCase{"silent line, many asked", {}, 8, 0, 1000},
                    ReadCase{"byte in time", {{300, {7}}}, 1, 1, 300},
                    ReadCase{"bytes already in", {{0, {1, 2, 3, 4}}}, 4, 4, 0},
                    ReadCase{"line falls silent", {{100, {1}}, {200, {2}}, {300, {3}}}, 10, 3, 550},
                    ReadCase{"byte at the gap limit still counts", {{100, {1}}, {350, {2}}}, 10, 2, 600},
                    ReadCase{"gap too long", {{100, {1}}, {360, {2}}}, 10, 1, 350},
                    ReadCase{"total limit wins over a steady trickle",
                             {{100, {1}}, {300, {2}}, {500, {3}}, {700, {4}}, {900, {5}}, {1100, {6}}},
                             10,
                             5,
                             1000}));

// The first call returns 0xFF at 20; the second waits the full 1000 ms from there, ending at 1020
// with -1.
TEST(SerialPortRead, ReadByteReturnsTheByteOrMinusOne)
{
    Rig rig;
    rig.peer.SendAt(20, {0xFF});
    EXPECT_EQ(rig.port.ReadByte(), 0xFF);
    EXPECT_EQ(rig.port.ReadByte(), -1);
    EXPECT_EQ(rig.Now(), 1020u);
}

// Bytes 1 and 2 have arrived at time 0 and are purged; byte 3 arrives at 50 and is read then.
TEST(SerialPortRead, PurgeInputDropsWhatCameButNotWhatIsOnItsWay)
{
    Rig rig;
    rig.peer.SendAt(0, {1, 2});
    rig.peer.SendAt(50, {3});
    rig.port.PurgeInput();
    EXPECT_EQ(rig.port.ReadByte(), 3);
    EXPECT_EQ(rig.Now(), 50u);
}

struct WaitCase {
    const char* what;
    std::vector<Arrival> arrivals;
    size_t count;
    uint32_t timeout;
    bool expected;
    uint64_t expectedEnd;
};

class WaitForInputTest : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitForInputTest, TrueOnceCountBytesAreQueued)
{
    const WaitCase& c = GetParam();
    Rig rig;
    Schedule(rig.peer, c.arrivals);
    EXPECT_EQ(rig.port.WaitForInput(c.count, c.timeout), c.expected) << c.what;
    EXPECT_EQ(rig.Now(), c.expectedEnd) << c.what;
}

// A byte arriving exactly at the time-out still counts (true at 500); a zero time-out returns
// false at once; two of three bytes is still false, at 500.
INSTANTIATE_TEST_SUITE_P(Cases, WaitForInputTest,
                         testing::Values(WaitCase{"silent", {}, 1, 500, false, 500},
                                         WaitCase{"zero time-out", {}, 1, 0, false, 0},
                                         WaitCase{"all in time", {{120, {1, 2}}, {200, {3}}}, 3, 500, true, 200},
                                         WaitCase{"one short", {{100, {1, 2}}}, 3, 500, false, 500},
                                         WaitCase{"arrives at the time-out", {{500, {1}}}, 1, 500, true, 500},
                                         WaitCase{"already queued", {{0, {1, 2, 3}}}, 2, 500, true, 0}));

struct WrapCase {
    const char* what;
    uint32_t tickBase;
    std::optional<uint64_t> byteAt;
    bool expected;
    uint64_t expectedEnd;
};

class TickWrapTest : public testing::TestWithParam<WrapCase> {};

// The tick counter wraps during the wait: elapsed time follows the wrap rule
// (one tick short after the wrap), never a huge value that would end the wait at once.
TEST_P(TickWrapTest, WaitMeasuresElapsedTimeByTheWrapRule)
{
    const WrapCase& c = GetParam();
    Rig rig(c.tickBase);
    if (c.byteAt)
        rig.peer.SendAt(*c.byteAt, {9});
    EXPECT_EQ(rig.port.WaitForInput(1, 500), c.expected) << c.what;
    EXPECT_EQ(rig.Now(), c.expectedEnd) << c.what;
}

// With a base 100 below the top, the counter wraps at 101 ms; from then on the wrap rule counts
// one tick less, so 500 elapsed is reached at 501. A wrap at 601, after the time-out, changes
// nothing, and a byte at 300 is still seen at 300.
INSTANTIATE_TEST_SUITE_P(
    Cases, TickWrapTest,
    testing::Values(WrapCase{"no wrap", 0, std::nullopt, false, 500},
                    WrapCase{"wrap before the time-out", 0xFFFFFFFFu - 100, std::nullopt, false, 501},
                    WrapCase{"wrap at the first tick", 0xFFFFFFFFu, std::nullopt, false, 501},
                    WrapCase{"wrap after the time-out", 0xFFFFFFFFu - 600, std::nullopt, false, 500},
                    WrapCase{"byte after the wrap", 0xFFFFFFFFu - 100, 300, true, 300}));

struct ReadWithTimeoutCase {
    const char* what;
    std::vector<Arrival> arrivals;
    uint32_t timeout;
    size_t expectedCount;
    uint64_t expectedEnd;
};

class ReadWithTimeoutTest : public testing::TestWithParam<ReadWithTimeoutCase> {};

TEST_P(ReadWithTimeoutTest, ReadsEvenAfterATimedOutWait)
{
    const ReadWithTimeoutCase& c = GetParam();
    Rig rig;
    Schedule(rig.peer, c.arrivals);
    Bytes buffer(8);
    EXPECT_EQ(rig.port.ReadWithTimeout(buffer.data(), 8, c.timeout), c.expectedCount) << c.what;
    EXPECT_EQ(rig.Now(), c.expectedEnd) << c.what;
}

// "late but whole" gets all 8 bytes at 200, so the read ends on its count; "silent" is the 50 ms
// wait plus Read's full 1000 ms, 1050.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWithTimeoutTest,
    testing::Values(ReadWithTimeoutCase{"all in time", {{20, {1, 2, 3, 4, 5, 6, 7, 8}}}, 100, 8, 20},
                    // The wait gives up at 50; the read that follows takes the late bytes and
                    // ends 250 ms after the last one.
                    ReadWithTimeoutCase{"late and short", {{100, {1, 2, 3}}}, 50, 3, 350},
                    ReadWithTimeoutCase{"late but whole", {{200, {1, 2, 3, 4, 5, 6, 7, 8}}}, 50, 8, 200},
                    ReadWithTimeoutCase{"silent", {}, 50, 0, 1050}));

// ---- break waits ----

struct BreakWaitCase {
    const char* what;
    uint64_t start, end; // no break when start == end
    uint32_t timeout;
    bool expected;
    uint64_t expectedEnd;
};

class WaitForCommErrorTest : public testing::TestWithParam<BreakWaitCase> {};

TEST_P(WaitForCommErrorTest, SeesABreakAtThePollAfterItBegins)
{
    const BreakWaitCase& c = GetParam();
    Rig rig;
    if (c.start != c.end)
        rig.peer.HoldBreak(c.start, c.end);
    EXPECT_EQ(rig.port.WaitForCommError(CE_BREAK_FLAG, c.timeout), c.expected) << c.what;
    EXPECT_EQ(rig.Now(), c.expectedEnd) << c.what;
}

// The cases show polls 5 ms apart: a break from 102 is first seen at 105, and one from 101 to 103
// that is over before that poll is still reported at 105. A break present at the start is seen at
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, WaitForCommErrorTest,
                         testing::Values(BreakWaitCase{"no break", 0, 0, 500, false, 500},
                                         BreakWaitCase{"break held at the start", 0, kForever, 500, true, 0},
                                         BreakWaitCase{"break on a poll", 100, 300, 500, true, 100},
                                         BreakWaitCase{"break between polls", 102, 300, 500, true, 105},
                                         BreakWaitCase{"short break between polls is latched", 101, 103, 500, true,
                                                       105},
                                         BreakWaitCase{"break after the time-out", 600, 700, 500, false, 500}));

class WaitWhileCommErrorTest : public testing::TestWithParam<BreakWaitCase> {};

TEST_P(WaitWhileCommErrorTest, EndsAtThePollAfterTheBreakEnds)
{
    const BreakWaitCase& c = GetParam();
    Rig rig;
    if (c.start != c.end)
        rig.peer.HoldBreak(c.start, c.end);
    EXPECT_EQ(rig.port.WaitWhileCommError(CE_BREAK_FLAG, c.timeout), c.expected) << c.what;
    EXPECT_EQ(rig.Now(), c.expectedEnd) << c.what;
}

// With no break it returns true at once; a break ending at 600 is seen gone at 610; one that never
// ends gives false at the 1000 ms time-out.
INSTANTIATE_TEST_SUITE_P(Cases, WaitWhileCommErrorTest,
                         testing::Values(BreakWaitCase{"no break", 0, 0, 1000, true, 0},
                                         BreakWaitCase{"break ends", 0, 600, 1000, true, 610},
                                         BreakWaitCase{"break never ends", 0, kForever, 1000, false, 1000}));

// ---- echoed writes ----

struct EchoCase {
    const char* what;
    uint64_t breakEnd; // 0: no break; else a break held from 0 until then
    size_t lostEcho;
    size_t count;
    uint32_t timeout;
    size_t expected;
    uint64_t expectedEnd;
    size_t expectedAtPeer;
};

class WriteWithEchoTest : public testing::TestWithParam<EchoCase> {};

// LoseEcho drops the first bytes written, so they reach neither the echo nor the peer. The
// comparison below expects the peer to hear expectedAtPeer bytes starting after the lost ones.
TEST_P(WriteWithEchoTest, WritesAndTakesTheEchoOff)
{
    const EchoCase& c = GetParam();
    Rig rig;
    if (c.breakEnd)
        rig.peer.HoldBreak(0, c.breakEnd);
    rig.line.LoseEcho(c.lostEcho);
    const Bytes data = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
    EXPECT_EQ(rig.port.WriteWithEcho(data.data(), c.count, c.timeout), c.expected) << c.what;
    EXPECT_EQ(rig.Now(), c.expectedEnd) << c.what;
    // Lost bytes are the first ones written; the peer hears the rest.
    const auto heard = data.begin() + static_cast<std::ptrdiff_t>(c.lostEcho);
    EXPECT_EQ(rig.peer.received, Bytes(heard, heard + static_cast<std::ptrdiff_t>(c.expectedAtPeer))) << c.what;
    // Only a write that succeeded has to leave no echo byte queued.
    if (c.expected) {
        EXPECT_EQ(rig.line.PcAvailable(), 0u) << c.what << ": echo left on the line";
    }
}

// The break wait does not count against the echo time-out: a break ending at 600 is seen gone at
// 610 and the write then completes, while one that never ends gives up at 1000 with nothing sent.
// A short echo fails one ms after the time-out, at 401 for 400 and 101 for 100.
INSTANTIATE_TEST_SUITE_P(Cases, WriteWithEchoTest,
                         testing::Values(EchoCase{"block", 0, 0, 8, 400, 8, 0, 8},
                                         EchoCase{"single byte", 0, 0, 1, 100, 1, 0, 1},
                                         EchoCase{"break ends in time", 600, 0, 8, 400, 8, 610, 8},
                                         EchoCase{"break never ends", kForever, 0, 8, 400, 0, 1000, 0},
                                         EchoCase{"block echo short", 0, 1, 8, 400, 0, 401, 7},
                                         EchoCase{"byte echo lost", 0, 1, 1, 100, 0, 101, 0}));

struct StaleCase {
    const char* what;
    uint64_t breakEnd;
    uint64_t staleAt;
    uint64_t writeEnd;
};

class StaleInputTest : public testing::TestWithParam<StaleCase> {};

// Bytes that arrived before the write, even during a break, must be gone when the write ends: the
// next byte read has to be the peer's answer, 5 ms after the write.
TEST_P(StaleInputTest, IsDiscardedBeforeWriting)
{
    const StaleCase& c = GetParam();
    Rig rig;
    if (c.breakEnd)
        rig.peer.HoldBreak(0, c.breakEnd);
    rig.peer.SendAt(c.staleAt, {0xEE, 0xEE, 0xEE});
    rig.peer.AnswerWith({0x50}, 5);
    const uint8_t sync = 0x5A;
    EXPECT_EQ(rig.port.WriteWithEcho(&sync, 1, 100), 1u) << c.what;
    EXPECT_EQ(rig.Now(), c.writeEnd) << c.what;
    EXPECT_EQ(rig.port.ReadByte(), 0x50) << c.what << ": the answer, not stale bytes or echo";
    EXPECT_EQ(rig.Now(), c.writeEnd + 5) << c.what;
}

// In the second case the stale bytes come at 300 during a break lasting until 600; the write ends
// at 610 and the answer comes at 615.
INSTANTIATE_TEST_SUITE_P(Cases, StaleInputTest,
                         testing::Values(StaleCase{"bytes waiting", 0, 0, 0},
                                         StaleCase{"bytes that came during a break", 600, 300, 610}));

// 53 bytes is more than WriteWithEcho accepts; it returns 0 before any byte goes on the line.
TEST(SerialPortEcho, AWriteLongerThanTheScratchIsRefused)
{
    Rig rig;
    const Bytes data(53, 0x11);
    EXPECT_EQ(rig.port.WriteWithEcho(data.data(), data.size(), 1000), 0u);
    EXPECT_EQ(rig.line.BytesFromPc(), 0u);
}

// ---- rates ----

struct RateCase {
    const char* what;
    uint32_t pcBaud, peerBaud;
    bool garbled;
};

class RateTest : public testing::TestWithParam<RateCase> {};

// A peer rate of 0 makes the peer follow the PC's rate. When the rates differ, bytes are garbled
// both ways through GarbleByte, while the echo of the PC's own bytes comes back clean.
TEST_P(RateTest, BytesAtAnotherRateArriveGarbled)
{
    const RateCase& c = GetParam();
    Rig rig;
    rig.port.SetBaudRate(c.pcBaud);
    rig.line.SetPeerBaud(c.peerBaud);
    const Bytes sent = {0x00, 0x50, 0xFF};
    const auto expect = [&](const Bytes& bytes, bool garble) {
        Bytes out = bytes;
        if (garble)
            for (uint8_t& b : out)
                b = GarbleByte(b);
        return out;
    };

    rig.peer.SendAt(10, sent);
    Bytes got(3);
    ASSERT_EQ(rig.port.Read(got.data(), 3), 3u);
    EXPECT_EQ(got, expect(sent, c.garbled)) << c.what << ": peer to PC";

    // The peer records what it received; the Read after it takes back the echo.
    ASSERT_EQ(rig.port.Write(sent.data(), 3), 3u);
    EXPECT_EQ(rig.peer.received, expect(sent, c.garbled)) << c.what << ": PC to peer";
    ASSERT_EQ(rig.port.Read(got.data(), 3), 3u);
    EXPECT_EQ(got, sent) << c.what << ": the echo is never garbled";
}

INSTANTIATE_TEST_SUITE_P(Cases, RateTest,
                         testing::Values(RateCase{"peer follows the PC", 9600, 0, false},
                                         RateCase{"same rate", 19200, 19200, false},
                                         RateCase{"PC too slow", 9600, 19200, true},
                                         RateCase{"PC too fast", 115200, 2400, true}));

// The rate in force when a byte arrives decides, not the rate when it was sent: the PC moves to
// 115200 at 50, before the byte arriving at 100, and reads it clean; moving to 2400 before the
// byte at 300 garbles it.
TEST(SerialPortRates, ARateSwitchBeforeTheByteArrivesReceivesItClean)
{
    // A radio that has switched rate answers at the new one; the PC switches
    // after the answer was sent but before it arrives.
    Rig rig;
    rig.line.SetPeerBaud(115200);
    rig.peer.SendAt(100, {'P'});
    rig.clock.Advance(50);
    rig.port.SetBaudRate(115200);
    EXPECT_EQ(rig.port.ReadByte(), 'P');

    rig.peer.SendAt(300, {'P'});
    rig.port.SetBaudRate(2400);
    EXPECT_EQ(rig.port.ReadByte(), GarbleByte('P'));
}

// ---- a pulled cable ----

TEST(SerialPortGone, EveryOperationFailsAtOnce)
{
    // Bytes and a break are scheduled before the unplug, yet every call fails at once: virtual
    // time stays at 0 and no byte leaves the PC.
    Rig rig;
    rig.peer.SendAt(0, {1, 2});
    rig.peer.HoldBreak(0, kForever);
    rig.line.Unplug();
    const uint8_t byte = 0x33;
    EXPECT_TRUE(rig.port.IsGone());
    EXPECT_EQ(rig.port.ReadByte(), -1);
    EXPECT_FALSE(rig.port.WaitForInput(1, 500));
    EXPECT_FALSE(rig.port.WaitForCommError(CE_BREAK_FLAG, 500));
    EXPECT_FALSE(rig.port.WaitWhileCommError(CE_BREAK_FLAG, 500));
    EXPECT_EQ(rig.port.WriteByte(byte), -1);
    EXPECT_EQ(rig.port.WriteWithEcho(&byte, 1, 100), 0u);
    EXPECT_EQ(rig.Now(), 0u);
    EXPECT_EQ(rig.line.BytesFromPc(), 0u);

    // After Close, reopening fails with NotFound, as with the unplugged case when opening.
    rig.port.Close();
    EXPECT_FALSE(rig.port.Open("COM1", 9600));
    EXPECT_EQ(rig.port.LastOpenResult(), OpenResult::NotFound);
}

} // namespace
