#include "SimLine.h"

#include <algorithm>

uint8_t GarbleByte(uint8_t byte)
{
    // Never the byte itself, so a missed rate switch can't go unnoticed.
    return static_cast<uint8_t>(byte ^ 0xA5u);
}

SimLine::SimLine(IClock& clock) : clock(clock) {}

void SimLine::Attach(ISimPeer* newPeer) { peer = newPeer; }

bool SimLine::RatesMatch() const { return peerBaud == 0 || peerBaud == pcBaud; }

void SimLine::Schedule(uint64_t at, uint8_t byte, uint32_t sentBaud)
{
    const auto pos =
        std::upper_bound(toPc.begin(), toPc.end(), at, [](uint64_t t, const Pending& p) { return t < p.at; });
    toPc.insert(pos, Pending{at, byte, sentBaud});
}

size_t SimLine::ArrivedCount() const
{
    const uint64_t now = clock.NowMs();
    const auto end =
        std::upper_bound(toPc.begin(), toPc.end(), now, [](uint64_t t, const Pending& p) { return t < p.at; });
    return static_cast<size_t>(end - toPc.begin());
}

void SimLine::SettleArrived()
{
    const size_t arrived = ArrivedCount();
    for (size_t i = 0; i < arrived; ++i) {
        Pending& p = toPc[i];
        if (p.sentBaud != 0 && p.sentBaud != pcBaud)
            p.byte = GarbleByte(p.byte);
        p.sentBaud = 0;
    }
}

void SimLine::PcOpen(uint32_t baud)
{
    open = true;
    pcBaud = baud;
    lastBreakPoll = clock.NowMs();
    PcPurge(); // what came while the port was closed is lost
    if (peer)
        peer->OnOpen(*this);
}

void SimLine::PcClose() { open = false; }

void SimLine::PcSetBaud(uint32_t baud)
{
    SettleArrived(); // bytes already in were received at the old rate
    pcBaud = baud;
}

void SimLine::PcWrite(const uint8_t* data, size_t count)
{
    bytesFromPc += count;
    const size_t lost = std::min(count, echoToLose);
    echoToLose -= lost;
    data += lost;
    count -= lost;
    const uint64_t now = clock.NowMs();
    if (!echoSuppressed) {
        for (size_t i = 0; i < count; ++i)
            Schedule(now, data[i], 0);
    }
    if (!peer || count == 0)
        return;
    if (RatesMatch()) {
        peer->OnReceive(*this, data, count);
    } else {
        std::vector<uint8_t> garbled(data, data + count);
        std::transform(garbled.begin(), garbled.end(), garbled.begin(), GarbleByte);
        peer->OnReceive(*this, garbled.data(), garbled.size());
    }
}

size_t SimLine::PcAvailable() const { return ArrivedCount(); }

uint64_t SimLine::PcArrivalOf(size_t count) const
{
    if (count == 0)
        return clock.NowMs();
    return toPc.size() < count ? kForever : toPc[count - 1].at;
}

size_t SimLine::PcRead(uint8_t* buffer, size_t count)
{
    SettleArrived();
    const size_t n = std::min(count, ArrivedCount());
    for (size_t i = 0; i < n; ++i)
        buffer[i] = toPc[i].byte;
    toPc.erase(toPc.begin(), toPc.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void SimLine::PcPurge()
{
    ++purges;
    toPc.erase(toPc.begin(), toPc.begin() + static_cast<std::ptrdiff_t>(ArrivedCount()));
}

bool SimLine::PcTakeBreak()
{
    const uint64_t now = clock.NowMs();
    const bool seen = std::any_of(breaks.begin(), breaks.end(),
                                  [&](const Interval& b) { return b.start <= now && b.end > lastBreakPoll; });
    lastBreakPoll = now;
    // A break that ended by now cannot touch a later window.
    std::erase_if(breaks, [&](const Interval& b) { return b.end <= now; });
    return seen;
}

uint64_t SimLine::NextEventAfterNow() const
{
    const uint64_t now = clock.NowMs();
    uint64_t next = kForever;
    const size_t arrived = ArrivedCount();
    if (arrived < toPc.size())
        next = toPc[arrived].at;
    for (const Interval& b : breaks) {
        if (b.start > now)
            next = std::min(next, b.start);
        else if (b.end > now)
            next = std::min(next, b.end);
    }
    return next;
}

void SimLine::Send(uint64_t at, const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Schedule(at, data[i], peerBaud);
}

void SimLine::Break(uint64_t start, uint64_t end) { breaks.push_back(Interval{start, end}); }
