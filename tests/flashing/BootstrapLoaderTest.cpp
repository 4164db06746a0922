// The bootcode download: bootstrap-mode check, sync, echoed blocks, and the
// time windows of the echoes, on the virtual clock.
#include "BootstrapLoader.h"
#include "RadioModel.h"
#include "SimBench.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

// A radio in bootstrap mode whose timing the test chooses: it raises one
// break when the port opens, then answers the sync code and echoes every
// block byte after the delays given. The line's own echo can be replaced by
// one sent by the peer after lineEchoDelay (a slow cable).
class TimedBootPeer final : public ISimPeer {
public:
    int64_t syncLineEcho = -1; // -1: the line echoes at once
    int64_t blockLineEcho = -1;
    uint32_t syncAnswerDelay = 3;
    std::vector<uint8_t> syncAnswers = {0xFF}; // one per attempt; the last repeats
    bool answerSync = true;
    int64_t blockEchoDelay = 30; // the radio's own echo; -1: none
    Bytes received;
    size_t syncs = 0;

    void OnOpen(SimLine& line) override
    {
        const uint64_t now = line.Clock().NowMs();
        line.Break(now + 20, now + 20); // one short break: seen by one look only
        line.SuppressEcho(syncLineEcho >= 0);
    }
    void OnReceive(SimLine& line, uint64_t, const uint8_t* data, size_t count) override
    {
        const uint64_t now = line.Clock().NowMs();
        const int64_t lineEcho = synced ? blockLineEcho : syncLineEcho;
        if (lineEcho >= 0)
            line.Send(now + static_cast<uint64_t>(lineEcho), data, count);
        received.insert(received.end(), data, data + count);
        if (!synced) {
            const uint8_t answer = syncAnswers[std::min(syncs, syncAnswers.size() - 1)];
            ++syncs;
            if (answerSync)
                line.Send(now + syncAnswerDelay, &answer, 1);
            synced = answer == 0xFF && answerSync;
            line.SuppressEcho(synced ? blockLineEcho >= 0 : syncLineEcho >= 0);
            return;
        }
        if (blockEchoDelay >= 0)
            line.Send(now + static_cast<uint64_t>(blockEchoDelay), data, count);
    }

private:
    bool synced = false;
};

// The loader on COM1 of a simulated line, with either a test's own peer or
// the simulated radio at the far end.
class Boot : public SimBench {
public:
    explicit Boot(ISimPeer& peer, unsigned baud = 2400) : Boot()
    {
        line.Attach(&peer);
        Open(baud);
    }
    explicit Boot(const RadioConfig& config, unsigned baud = 2400) : Boot()
    {
        radio.emplace(line, config);
        Open(baud);
    }
    bool Send(const Bytes& image)
    {
        start = clock.NowMs();
        BootstrapLoader loader(port, progress, messages);
        return loader.SendBootcode(image.data(), image.size());
    }
    uint64_t Elapsed() const { return clock.NowMs() - start; }

    std::optional<SimRadio> radio;
    CSerialPort port;
    RecordingProgress progress;
    uint64_t start = 0;

private:
    Boot() : SimBench(Program::Kindlemark), port(ports), progress(&clock) {}
    void Open(unsigned baud) { EXPECT_TRUE(port.Open("COM1", baud)); }
};

// The simulated radio in bootstrap mode, waiting for a loader of loaderLength
// bytes, with one scripted fault on its first exchange.
RadioConfig BootstrapRadio(size_t loaderLength, FaultKind fault)
{
    RadioConfig config;
    config.mode = PowerOnMode::Bootstrap;
    config.loaderLength = loaderLength;
    config.faults.push_back({0, fault});
    return config;
}

Bytes Image(size_t size)
{
    Bytes image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(0x30 + i);
    return image;
}

TEST(BootstrapLoader, SyncCodeFollowsTheRate)
{
    const std::vector<std::pair<unsigned, uint8_t>> table = {
        {553, 0xFF}, {1800, 0xFD}, {2400, 0xFD}, {3600, 0xFF}, {4430, 0xF0}, {9600, 0xFD}, {19200, 0}, {115200, 0},
    };
    for (const auto& [rate, code] : table) {
        TimedBootPeer peer;
        Boot b(peer, rate);
        BootstrapLoader loader(b.port, b.progress, b.messages);
        EXPECT_EQ(loader.SyncCode(), code) << rate;
    }
}

TEST(BootstrapLoader, ThirteenBytesTravelAsTwoPaddedBlocks)
{
    TimedBootPeer peer;
    Boot b(peer);
    ASSERT_TRUE(b.Send(Image(13)));
    EXPECT_TRUE(b.sink.boxes.empty());
    ASSERT_EQ(peer.received.size(), 1u + 16u);
    EXPECT_EQ(peer.received[0], 0xFD);
    EXPECT_EQ(Bytes(peer.received.begin() + 1, peer.received.begin() + 14), Image(13));
    EXPECT_EQ(b.progress.Values(PM_SET_RANGE), std::vector<long>{2});
    EXPECT_EQ(b.progress.Values(PM_SET_STATUS), std::vector<long>{MessageId::DownloadingBootcode});
    EXPECT_EQ(b.progress.Values(PM_SET_POS), (std::vector<long>{1, 2}));
}

TEST(BootstrapLoader, WholeBlocksGetNoPadding)
{
    TimedBootPeer peer;
    Boot b(peer);
    ASSERT_TRUE(b.Send(Image(16)));
    EXPECT_EQ(peer.received.size(), 1u + 16u);
}

TEST(BootstrapLoader, RateWithoutSyncCodeFailsBeforeSending)
{
    TimedBootPeer peer;
    Boot b(peer, 19200);
    EXPECT_FALSE(b.Send(Image(8)));
    EXPECT_EQ(b.sink.Ids(), Ids{MessageId::BaudRateSetWrong});
    EXPECT_TRUE(peer.received.empty());
}

TEST(BootstrapLoader, BreakThatDoesNotEndIsNoBootstrapMode)
{
    Boot b(BootstrapRadio(8, FaultKind::EndlessBreak));
    EXPECT_FALSE(b.Send(Image(8)));
    EXPECT_EQ(b.sink.Ids(), Ids{MessageId::NotInBootstrapMode});
    EXPECT_EQ(b.line.BytesFromPc(), 0u);
    EXPECT_EQ(b.clock.NowMs(), 20u + 2u * 10u)
        << "the break from 20 ms on; each attempt sees it, pauses 10 ms and sees it again";
}

TEST(BootstrapLoader, NoBreakAtAllIsNoBootstrapMode)
{
    struct Silent final : ISimPeer {
        void OnReceive(SimLine&, uint64_t, const uint8_t*, size_t) override {}
    } peer;
    Boot b(peer);
    EXPECT_FALSE(b.Send(Image(8)));
    EXPECT_EQ(b.sink.Ids(), Ids{MessageId::NotInBootstrapMode});
    EXPECT_EQ(b.Elapsed(), 2u * 130u);
}

TEST(BootstrapLoader, SecondSyncAttemptMaySucceed)
{
    TimedBootPeer peer;
    peer.syncAnswers = {0x00, 0xFF};
    Boot b(peer);
    ASSERT_TRUE(b.Send(Image(8)));
    EXPECT_EQ(peer.syncs, 2u);
    EXPECT_EQ(peer.received[0], 0xFD);
    EXPECT_EQ(peer.received[1], 0xFD);
}

TEST(BootstrapLoader, SilentSyncFailsAfterThreeAttempts)
{
    TimedBootPeer peer;
    peer.answerSync = false;
    Boot b(peer);
    EXPECT_FALSE(b.Send(Image(8)));
    EXPECT_EQ(b.sink.Ids(), Ids{MessageId::SyncFailed});
    EXPECT_EQ(peer.syncs, 3u);
    // The break check ends 20 + 10 + ... ms in; each attempt then waits a
    // whole read period of 1000 ms for the answer.
    EXPECT_GE(b.Elapsed(), 3000u);
    EXPECT_LT(b.Elapsed(), 3000u + 130u + 20u);
}

struct WindowCase {
    const char* name;
    int64_t syncEcho, blockEcho;
    size_t syncs;
    size_t received; // bytes the radio received
    Ids boxes;
};

TEST(BootstrapLoader, EchoWindowsAre101And401Milliseconds)
{
    // The sync byte's echo may take up to 100 + 1 ms, a block's up to
    // 400 + 1 ms (a USB adapter holds it until the radio's echo that
    // follows it is over, and its timer has run): a slower echo is a failed
    // write. A failed sync write is
    // tried again; here the radio, which answered the first sync all the
    // same, takes the second sync byte for the bootcode's first, while the
    // loader takes the first's late echo and answer for the second's: the
    // block's echo is one byte off.
    const std::vector<WindowCase> cases = {
        {"both in time", 101, 401, 1, 1 + 8, {}},
        {"block echo too slow", 101, 402, 1, 1 + 8, {MessageId::DownloadFailed}},
        {"sync echo too slow", 102, 401, 1, 2 + 8, {MessageId::BootcodeVerifyFailed}},
    };
    for (const auto& c : cases) {
        TimedBootPeer peer;
        peer.syncLineEcho = c.syncEcho;
        peer.blockLineEcho = c.blockEcho;
        peer.syncAnswerDelay = static_cast<uint32_t>(c.syncEcho) + 1;
        peer.blockEchoDelay = c.blockEcho + 1;
        Boot b(peer);
        EXPECT_EQ(b.Send(Image(8)), c.boxes.empty()) << c.name;
        EXPECT_EQ(peer.syncs, c.syncs) << c.name;
        EXPECT_EQ(peer.received.size(), c.received) << c.name;
        EXPECT_EQ(b.sink.Ids(), c.boxes) << c.name;
    }
}

TEST(BootstrapLoader, LateBlockEchoIsStillReadMissingOneFails)
{
    // After the 400 ms wait the echo is still read under the port's own
    // time-outs; only an echo that does not come at all fails the download.
    {
        TimedBootPeer peer;
        peer.blockEchoDelay = 401;
        Boot b(peer);
        EXPECT_TRUE(b.Send(Image(8)));
    }
    {
        TimedBootPeer peer;
        peer.blockEchoDelay = -1;
        Boot b(peer);
        EXPECT_FALSE(b.Send(Image(8)));
        EXPECT_EQ(b.sink.Ids(), Ids{MessageId::BootcodeVerifyFailed});
        EXPECT_EQ(b.progress.Values(PM_SET_POS), std::vector<long>{});
    }
}

TEST(BootstrapLoader, WrongEchoStopsTheDownload)
{
    Boot b(BootstrapRadio(24, FaultKind::WrongBlockEcho));
    EXPECT_FALSE(b.Send(Image(24)));
    EXPECT_EQ(b.sink.Ids(), Ids{MessageId::BootcodeVerifyFailed});
    EXPECT_EQ(b.line.BytesFromPc(), 1u + 8u) << "no block after the failed one";
}
TEST(BootstrapLoader, PulledCableIsSaidOnceAsALostConnection)
{
    // Bootstrap mode is seen; the cable goes with the first sync byte.
    struct Unplugging final : ISimPeer {
        void OnOpen(SimLine& line) override
        {
            const uint64_t now = line.Clock().NowMs();
            line.Break(now + 20, now + 20);
        }
        void OnReceive(SimLine& line, uint64_t, const uint8_t*, size_t) override { line.Unplug(); }
    } peer;
    Boot b(peer);
    EXPECT_FALSE(b.Send(Image(8)));
    EXPECT_EQ(b.sink.Ids(), Ids{MessageId::ConnectionLost});
}
} // namespace
