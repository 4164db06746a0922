// The POSIX driver against a pseudo-terminal: the test is the far end on the
// master side, the driver opens the slave. A pty carries no echo (the peer
// echoes itself where a test needs it) and no break. Times here are loose
// bounds on real time that tell a working time-out from a broken one.
#include "Clock.h"
#include "SerialPort.h"
#include "posix/PosixSerialDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Ms = std::chrono::milliseconds;

// The master side of a pty. Its termios are never set: that would change the slave's.
class PtyPeer {
public:
    PtyPeer()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            ADD_FAILURE() << "no pseudo-terminal";
        else
            path = ::ptsname(master);
    }
    ~PtyPeer() { HangUp(); }

    void Send(const Bytes& bytes) const
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the driver wrote, up to count bytes, waiting at most timeout.
    Bytes Receive(size_t count, Ms timeout = Ms(2000)) const
    {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now());
            pollfd p{master, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            uint8_t chunk[256];
            const ssize_t n = ::read(master, chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0)
                break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }
    void HangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // The slave's settings, as the driver left them (read through the master).
    termios SlaveSettings() const
    {
        termios tio{};
        EXPECT_EQ(::tcgetattr(master, &tio), 0);
        return tio;
    }

    int master = -1;
    std::string path;
};

Bytes AllByteValues()
{
    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i);
    return all;
}

// Real time and the thread's CPU time over a scope, in milliseconds.
class Stopwatch {
public:
    Stopwatch() : start(std::chrono::steady_clock::now()), cpuStart(CpuMs()) {}
    long long Elapsed() const
    {
        return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start).count();
    }
    long long Cpu() const { return CpuMs() - cpuStart; }

private:
    static long long CpuMs()
    {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    }
    std::chrono::steady_clock::time_point start;
    long long cpuStart;
};

class PtyDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(peer.path.empty());
        ASSERT_EQ(driver.Open(peer.path, 9600), OpenResult::Ok) << driver.LastError();
    }
    PtyPeer peer;
    PosixSerialDriver driver{SystemClock()};
};

TEST_F(PtyDriverTest, SetsTheRadioLine)
{
    const termios tio = peer.SlaveSettings();
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IGNBRK | BRKINT | ISTRIP | ICRNL), 0u);
    EXPECT_EQ(tio.c_iflag & (PARMRK | INPCK), static_cast<tcflag_t>(PARMRK | INPCK));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(driver.LineRate(), 9600u);
}

TEST_F(PtyDriverTest, CarriesEveryByteValueBothWays)
{
    const Bytes all = AllByteValues();
    ASSERT_EQ(driver.Write(all.data(), all.size()), all.size());
    EXPECT_EQ(peer.Receive(all.size()), all);

    peer.Send(all);
    Bytes got(all.size());
    got.resize(driver.Read(got.data(), got.size()));
    EXPECT_EQ(got, all); // 0xFF comes doubled from the tty and is undone
}

TEST_F(PtyDriverTest, CountsDecodedBytesAndPurgesTheReceiveSide)
{
    peer.Send({0x01, 0xFF, 0x02, 0xFF, 0x03});
    ASSERT_TRUE(driver.WaitForInput(5, 2000));
    EXPECT_EQ(driver.ClearErrors().inQueue, 5u);
    uint8_t two[2];
    ASSERT_EQ(driver.Read(two, 2), 2u);
    EXPECT_EQ(driver.ClearErrors().inQueue, 3u);

    driver.Purge(true, false);
    EXPECT_EQ(driver.ClearErrors().inQueue, 0u);
    peer.Send({0x42});
    uint8_t byte = 0;
    ASSERT_EQ(driver.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 0x42);
    // (A pty hands written bytes to the master at once: a transmit purge has
    // nothing left to drop there.)
}

struct RateCase {
    uint32_t open, then;
};

class PtyRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(PtyRateTest, SetsStandardAndOddRates)
{
    const RateCase c = GetParam();
    PtyPeer peer;
    PosixSerialDriver driver(SystemClock());
    ASSERT_EQ(driver.Open(peer.path, c.open), OpenResult::Ok) << driver.LastError();
    EXPECT_EQ(driver.LineRate(), c.open);
    EXPECT_TRUE(driver.SetBaudRate(c.then)) << driver.LastError();
    EXPECT_EQ(driver.LineRate(), c.then);
}

INSTANTIATE_TEST_SUITE_P(Rates, PtyRateTest,
                         testing::Values(RateCase{2400, 19200}, RateCase{2400, 38400}, RateCase{2400, 115200},
                                         RateCase{9600, 9600}, RateCase{553, 1800}, RateCase{3600, 4430},
                                         RateCase{4430, 2400}));

TEST_F(PtyDriverTest, ReadTimeOutsEndReadsWithoutSpinning)
{
    uint8_t buffer[10];
    {
        Stopwatch watch;
        EXPECT_EQ(driver.Read(buffer, 1), 0u);
        EXPECT_GE(watch.Elapsed(), 900);
        EXPECT_LE(watch.Elapsed(), 1500);
        EXPECT_LT(watch.Cpu(), 200) << "the silent read spun";
    }
    {
        peer.Send({1, 2, 3});
        Stopwatch watch;
        EXPECT_EQ(driver.Read(buffer, 10), 3u);
        EXPECT_GE(watch.Elapsed(), 200); // the 250 ms gap after the last byte
        EXPECT_LE(watch.Elapsed(), 800);
    }
    {
        Stopwatch watch;
        EXPECT_FALSE(driver.WaitForInput(1, 300));
        EXPECT_GE(watch.Elapsed(), 250);
        EXPECT_LE(watch.Elapsed(), 800);
        EXPECT_LT(watch.Cpu(), 100) << "the wait spun";
    }
}

TEST_F(PtyDriverTest, ReadEachGivesEveryByteTheWholeSecondAndNoMore)
{
    // 400 ms between two bytes ends a Read (250 ms), not a ReadEach. The
    // bytes answer a request: a read right after a write waits while the
    // request goes out, and must still take what comes.
    const Bytes request(20, 0x5A);
    ASSERT_EQ(driver.Write(request.data(), request.size()), request.size());
    EXPECT_EQ(peer.Receive(request.size()), request);
    std::thread late([this] {
        peer.Send({1, 2, 3});
        std::this_thread::sleep_for(Ms(400));
        peer.Send({4, 5, 6, 7});
    });
    Bytes got(5);
    got.resize(driver.ReadEach(got.data(), got.size()));
    late.join();
    EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5})) << "the byte after the message stays";
    uint8_t rest[4];
    EXPECT_EQ(driver.Read(rest, 4), 2u);
    EXPECT_EQ(rest[0], 6);

    peer.Send({8, 9});
    Stopwatch watch;
    got.assign(10, 0);
    got.resize(driver.ReadEach(got.data(), got.size()));
    EXPECT_EQ(got, (Bytes{8, 9}));
    EXPECT_GE(watch.Elapsed(), 900) << "a second of silence after the last byte ends it";
    EXPECT_LE(watch.Elapsed(), 1500);
    EXPECT_LT(watch.Cpu(), 100) << "the wait for the missing bytes spun";
}

TEST_F(PtyDriverTest, AnExpectedAnswerIsAHintNotAWait)
{
    // The far end may answer with fewer bytes than expected (a one-byte
    // refusal instead of an acknowledgement and a result), or not at all:
    // the echo is read as soon as it is there, and nothing is lost.
    struct Case {
        const char* name;
        Bytes answer;
    };
    for (const Case& c : {Case{"no answer", {}}, Case{"a shorter answer", {0x60}}}) {
        SCOPED_TRACE(c.name);
        const Bytes request{0x11, 0x22, 0x33, 0x44};
        ASSERT_EQ(driver.Write(request.data(), request.size()), request.size());
        driver.ExpectAnswer(4);
        ASSERT_EQ(peer.Receive(request.size()), request);
        Bytes line = request;
        line.insert(line.end(), c.answer.begin(), c.answer.end());
        peer.Send(line);
        Stopwatch watch;
        Bytes echo(request.size());
        echo.resize(driver.ReadEach(echo.data(), echo.size()));
        EXPECT_EQ(echo, request);
        EXPECT_LT(watch.Elapsed(), 500) << "the read waited for the answer's bytes";
        Bytes rest(c.answer.size());
        rest.resize(rest.empty() ? 0 : driver.Read(rest.data(), rest.size()));
        EXPECT_EQ(rest, c.answer);
    }
}

TEST_F(PtyDriverTest, AVanishedPeerEndsEverythingAtOnce)
{
    peer.HangUp();
    Stopwatch watch;
    EXPECT_TRUE(driver.ClearErrors().gone);
    uint8_t byte = 0x55;
    EXPECT_EQ(driver.Read(&byte, 1), 0u);
    EXPECT_EQ(driver.ReadEach(&byte, 1), 0u);
    EXPECT_FALSE(driver.WaitForInput(1, 1000));
    EXPECT_EQ(driver.Write(&byte, 1), 0u);
    EXPECT_LT(watch.Elapsed(), 300);
}

TEST(PtyDriver, ASecondOpenIsBusyUntilTheFirstCloses)
{
    PtyPeer peer;
    PosixSerialDriver first(SystemClock());
    PosixSerialDriver second(SystemClock());
    ASSERT_EQ(first.Open(peer.path, 9600), OpenResult::Ok);
    EXPECT_EQ(second.Open(peer.path, 9600), OpenResult::Busy);
    first.Close();
    EXPECT_EQ(second.Open(peer.path, 9600), OpenResult::Ok) << second.LastError();
}

struct OpenCase {
    const char* name;
    OpenResult expected;
};

class PosixOpenTest : public testing::TestWithParam<OpenCase> {};

TEST_P(PosixOpenTest, TellsWhyItCannotOpen)
{
    const OpenCase c = GetParam();
    PosixSerialDriver driver(SystemClock());
    EXPECT_EQ(driver.Open(c.name, 9600), c.expected) << c.name;
    EXPECT_FALSE(driver.LastError().empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixOpenTest,
                         testing::Values(OpenCase{"/dev/no-such-serial-port", OpenResult::NotFound},
                                         OpenCase{"no-such-serial-port", OpenResult::NotFound},
                                         OpenCase{"/no-such-dir/ttyS0", OpenResult::NotFound},
                                         OpenCase{"/dev/null", OpenResult::Failed}));

// ---- CSerialPort on the platform's ports ----

// Echoes what the driver writes, as the one-wire cable does, and answers
// after answerAfter bytes.
class EchoingPeer {
public:
    EchoingPeer(PtyPeer& pty, size_t answerAfter, Bytes answer)
        : thread([this, &pty, answerAfter, answer] {
              size_t seen = 0;
              while (!stop && seen < answerAfter) {
                  const Bytes got = pty.Receive(answerAfter - seen, Ms(50));
                  if (!got.empty())
                      pty.Send(got);
                  seen += got.size();
              }
              if (seen >= answerAfter)
                  pty.Send(answer);
          })
    {}
    ~EchoingPeer()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST(PosixSerialPort, WriteWithEchoTakesTheEchoAndLeavesTheAnswer)
{
    PtyPeer pty;
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(pty.path, 2400)) << port.LastError();
    const Bytes block = {0x5A, 0xFF, 0x00, 0x13, 0x11, 0x0D, 0x0A, 0x7F};
    {
        EchoingPeer radio(pty, block.size(), {'P'});
        // A generous time-out: the peer is a thread, not a wire.
        EXPECT_EQ(port.WriteWithEcho(block.data(), block.size(), 4000), block.size());
        EXPECT_EQ(port.ReadByte(), 'P');
    }
    // Without an echo the write fails.
    EXPECT_EQ(port.WriteWithEcho(block.data(), block.size(), 400), 0u);
}

TEST(PosixSerialPort, SilentReadByteTakesAboutASecond)
{
    PtyPeer pty;
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(pty.path, 9600)) << port.LastError();
    Stopwatch watch;
    EXPECT_EQ(port.ReadByte(), -1);
    EXPECT_GE(watch.Elapsed(), 900);
    EXPECT_LE(watch.Elapsed(), 1500);
}

TEST(PosixSerialPort, APulledPortFailsFast)
{
    PtyPeer pty;
    CSerialPort port(PlatformPorts());
    ASSERT_TRUE(port.Open(pty.path, 9600)) << port.LastError();
    pty.HangUp();
    Stopwatch watch;
    EXPECT_TRUE(port.IsGone());
    EXPECT_EQ(port.ReadByte(), -1);
    EXPECT_FALSE(port.WaitForInput(1, 1000));
    EXPECT_FALSE(port.WaitForCommError(CE_BREAK_FLAG, 1000));
    EXPECT_LT(watch.Elapsed(), 300);
}

} // namespace
