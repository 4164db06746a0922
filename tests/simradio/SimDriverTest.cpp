// The simulated port's two reads side by side, in virtual time: Read ends 250 ms
// after a byte or 1000 ms after it began; ReadBytes (the driver's ReadEach)
// gives each byte the whole 1000 ms from the one before, as one-byte Reads in a
// row do, so it takes gaps that end a Read and replies longer than 1000 ms.
// Every time asserted is the exact virtual instant the call returned.
#include "SerialPort.h"
#include "SimLine.h"
#include "SimPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Arrival {
    uint64_t at;
    Bytes bytes;
};

// COM1 open at 9600 Bd on a line whose far end has the arrivals scheduled.
struct Rig {
    explicit Rig(const std::vector<Arrival>& arrivals) : line(clock), ports(clock), port(ports)
    {
        ports.AddPort("COM1", line);
        EXPECT_TRUE(port.Open("COM1", 9600));
        for (const Arrival& a : arrivals)
            line.Send(a.at, a.bytes);
    }
    uint64_t Now() const { return clock.NowMs(); }

    VirtualClock clock;
    SimLine line;
    SimPortProvider ports;
    CSerialPort port;
};

struct Outcome {
    size_t count;
    uint64_t endMs;
};

struct ReadEachCase {
    const char* what;
    std::vector<Arrival> arrivals;
    size_t count;
    Outcome read;      // CSerialPort::Read
    Outcome readBytes; // CSerialPort::ReadBytes
};

void PrintTo(const ReadEachCase& c, std::ostream* os) { *os << c.what; }

class ReadEachTest : public testing::TestWithParam<ReadEachCase> {};

TEST_P(ReadEachTest, ReadEndsOnItsGapAndTotalReadBytesOnlyOnAByteOverdue)
{
    const ReadEachCase& c = GetParam();
    {
        Rig rig(c.arrivals);
        Bytes buffer(c.count);
        EXPECT_EQ(rig.port.Read(buffer.data(), c.count), c.read.count) << c.what;
        EXPECT_EQ(rig.Now(), c.read.endMs) << c.what;
    }
    Rig rig(c.arrivals);
    Bytes buffer(c.count);
    EXPECT_EQ(rig.port.ReadBytes(buffer.data(), c.count), c.readBytes.count) << c.what;
    EXPECT_EQ(rig.Now(), c.readBytes.endMs) << c.what;
    Bytes sent;
    for (const Arrival& a : c.arrivals)
        sent.insert(sent.end(), a.bytes.begin(), a.bytes.end());
    sent.resize(std::min(sent.size(), c.readBytes.count));
    buffer.resize(c.readBytes.count);
    EXPECT_EQ(buffer, sent) << c.what;
}

// ReadBytes promises what ReadByte calls in a row give: the same bytes, ending
// at the same instant.
TEST_P(ReadEachTest, ReadBytesMatchesOneByteReadsInARow)
{
    const ReadEachCase& c = GetParam();
    Rig rig(c.arrivals);
    size_t got = 0;
    while (got < c.count && rig.port.ReadByte() >= 0)
        ++got;
    EXPECT_EQ(got, c.readBytes.count) << c.what;
    EXPECT_EQ(rig.Now(), c.readBytes.endMs) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadEachTest,
    testing::Values(
        ReadEachCase{"silent line", {}, 2, {0, 1000}, {0, 1000}},
        ReadEachCase{"bytes together", {{300, {1, 2, 3}}}, 3, {3, 300}, {3, 300}},
        ReadEachCase{"a 400 ms gap ends Read, not ReadBytes; 1300 ms in all",
                     {{0, {1}}, {400, {2}}, {1300, {3}}},
                     3,
                     {1, 250},
                     {3, 1300}},
        ReadEachCase{"a gap of exactly 1000 ms still counts", {{0, {1}}, {1000, {2}}}, 2, {1, 250}, {2, 1000}},
        ReadEachCase{"a gap over 1000 ms ends it with the bytes so far",
                     {{0, {1}}, {400, {2}}, {1401, {3}}},
                     3,
                     {1, 250},
                     {2, 1400}},
        ReadEachCase{"the first byte has 1000 ms from the call", {{1000, {1}}, {1001, {2}}}, 2, {1, 1000}, {2, 1001}},
        ReadEachCase{"a first byte after 1000 ms is not waited for", {{1001, {1}}}, 1, {0, 1000}, {0, 1000}},
        ReadEachCase{"a steady trickle outlasts Read's total",
                     {{100, {1}}, {300, {2}}, {500, {3}}, {700, {4}}, {900, {5}}, {1100, {6}}},
                     6,
                     {5, 1000},
                     {6, 1100}}));

} // namespace
