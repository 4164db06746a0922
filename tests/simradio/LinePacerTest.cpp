// The pty server's line model: bytes leave at the line's rate, 10 bit times
// each, one after another, and their count and wire time are kept.
#include "LinePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kMs = 1000000; // ns

Bytes TakeAll(LinePacer& pacer, uint64_t now)
{
    Bytes out(pacer.Queued());
    out.resize(pacer.Take(now, out.data(), out.size()));
    return out;
}

TEST(LinePacer, EachByteTakesTenBitTimesAfterTheOneBefore)
{
    LinePacer pacer(9600); // 1,041,666.7 ns a byte
    const Bytes message{0xF1, 0x10, 0xFE};
    pacer.Push(5 * kMs, message.data(), message.size());
    EXPECT_EQ(pacer.NextDueNs(), 5 * kMs + 1041667);
    EXPECT_EQ(pacer.Due(5 * kMs + 1041666), 0u);
    EXPECT_EQ(pacer.Due(5 * kMs + 1041667), 1u);
    EXPECT_EQ(pacer.Due(5 * kMs + 2083333), 1u);
    EXPECT_EQ(pacer.Due(5 * kMs + 2083334), 2u);
    EXPECT_EQ(pacer.Due(5 * kMs + 3125000), 3u);
    EXPECT_EQ(TakeAll(pacer, 5 * kMs + 2083334), (Bytes{0xF1, 0x10}));
    EXPECT_EQ(TakeAll(pacer, 6 * kMs), Bytes{});
    EXPECT_EQ(TakeAll(pacer, 9 * kMs), Bytes{0xFE});
    EXPECT_EQ(pacer.NextDueNs(), LinePacer::kNever);
}

TEST(LinePacer, LongRunsKeepTheExactRate)
{
    // 9600 bytes at 9600 Bd: exactly ten seconds, not 9600 rounded byte times.
    LinePacer pacer(9600);
    const Bytes block(960, 0x55);
    for (int i = 0; i < 10; ++i)
        pacer.Push(0, block.data(), block.size());
    EXPECT_EQ(pacer.Due(10000 * kMs - 1), 9599u);
    EXPECT_EQ(pacer.Due(10000 * kMs), 9600u);
    TakeAll(pacer, 10000 * kMs);
    EXPECT_EQ(pacer.BytesSent(), 9600u);
    EXPECT_NEAR(static_cast<double>(pacer.WireNs()), 10000.0 * kMs, 10.0);
}

TEST(LinePacer, BytesWaitForABusyWireAndNotForAnIdleOne)
{
    LinePacer pacer(115200); // 86,806 ns a byte
    const Bytes two{1, 2};
    pacer.Push(0, two.data(), 2);      // on the wire until 173,612 ns
    pacer.Push(100000, two.data(), 2); // queued behind them
    EXPECT_EQ(pacer.Due(173612 + 86806 - 1), 2u);
    EXPECT_EQ(pacer.Due(173612 + 86806), 3u);
    TakeAll(pacer, kMs);
    pacer.Push(10 * kMs, two.data(), 1); // the wire has been idle: starts at once
    EXPECT_EQ(pacer.NextDueNs(), 10 * kMs + 86806);
}

TEST(LinePacer, ARateChangeAppliesToBytesQueuedAfterIt)
{
    LinePacer pacer(19200);
    const Bytes one{7};
    pacer.Push(0, one.data(), 1);
    pacer.SetBaud(38400);
    pacer.Push(0, one.data(), 1);
    EXPECT_EQ(pacer.Due(520834 - 1), 0u);
    EXPECT_EQ(pacer.Due(520834), 1u);
    EXPECT_EQ(pacer.Due(520834 + 260417), 2u);
    pacer.SetBaud(0); // ignored
    EXPECT_EQ(pacer.Baud(), 38400u);
}

TEST(LinePacer, ClearDropsTheQueueAndFreesTheWire)
{
    LinePacer pacer(2400);
    const Bytes many(100, 0);
    pacer.Push(0, many.data(), many.size());
    pacer.Clear();
    EXPECT_EQ(pacer.Queued(), 0u);
    pacer.Push(kMs, many.data(), 1);
    EXPECT_EQ(pacer.NextDueNs(), kMs + 4166667);
    EXPECT_EQ(pacer.BytesSent(), 0u);
}

TEST(LinePacer, ChunksEndOnAByteThatCrossesWithinTheSpanOfTheFirst)
{
    LinePacer pacer(115200); // 86,806 ns a byte
    EXPECT_EQ(pacer.ChunkDueNs(kMs), LinePacer::kNever);
    EXPECT_EQ(pacer.LastDueNs(), LinePacer::kNever);
    const Bytes frame(30, 0x5A); // 2.6 ms on the wire
    pacer.Push(0, frame.data(), frame.size());
    struct Case {
        uint64_t spanNs;
        uint64_t due;
    };
    for (const Case& c : {Case{0, 86806},                          // the first byte alone
                          Case{86805, 86806},                      // the second crosses a nanosecond too late
                          Case{86806, 173612}, Case{kMs, 1041667}, // the twelfth byte crosses within 1 ms of the first
                          Case{100 * kMs, 2604167}}) {             // the whole frame: its last byte
        SCOPED_TRACE(c.spanNs);
        EXPECT_EQ(pacer.ChunkDueNs(c.spanNs), c.due);
    }
    EXPECT_EQ(pacer.LastDueNs(), 2604167u);
    // Taking a chunk at its time leaves the rest for the next one.
    EXPECT_EQ(TakeAll(pacer, pacer.ChunkDueNs(kMs)).size(), 12u);
    EXPECT_EQ(pacer.ChunkDueNs(kMs), 2083334u); // bytes 13 to 24
}

} // namespace
