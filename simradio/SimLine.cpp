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

void SimLine::Schedule(uint64_t at, uint8_t byte, uint32_t sentBaud, bool fromPeer)
{
    const auto pos =
        std::upper_bound(toPc.begin(), toPc.end(), at, [](uint64_t t, const Pending& p) { return t < p.at; });
    toPc.insert(pos, Pending{at, byte, sentBaud, kForever, fromPeer});
}

void SimLine::SetAdapter(const AdapterProfile& profile)
{
    adapter = profile;
    Rebatch();
}

void SimLine::Rebatch()
{
    using Kind = AdapterProfile::Kind;
    const uint64_t now = clock.NowMs();
    size_t i = 0;
    while (i < toPc.size() && toPc[i].deliverAt <= now)
        ++i; // handed over already
    if (adapter.kind != Kind::Ftdi) {
        const uint64_t frame = adapter.kind == Kind::UsbFrames ? 1 : 0;
        for (; i < toPc.size(); ++i)
            toPc[i].deliverAt = toPc[i].at + frame;
        return;
    }
    // The adapter sends what it holds once a packet is full, or once the line
    // has been quiet for the latency timer since the last byte it received.
    const uint64_t latency = adapter.latencyMs;
    while (i < toPc.size()) {
        size_t j = i + 1;
        uint64_t last = toPc[i].at;
        while (j < toPc.size() && j - i < AdapterProfile::kFtdiPacket && toPc[j].at <= last + latency)
            last = toPc[j++].at;
        const uint64_t release = j - i == AdapterProfile::kFtdiPacket ? last : last + latency;
        for (; i < j; ++i)
            toPc[i].deliverAt = release;
    }
}

size_t SimLine::ArrivedCount() const
{
    const uint64_t now = clock.NowMs();
    size_t n = 0;
    while (n < toPc.size() && toPc[n].deliverAt <= now)
        ++n;
    return n;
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

namespace {

// A byte spoiled by both ends sending at once (never its rate garbling).
uint8_t CollideByte(uint8_t byte) { return static_cast<uint8_t>(~byte); }

constexpr uint64_t kNsPerMs = 1000000;

uint64_t ByteNs(uint32_t baud) { return 10 * 1000000000ull / std::max<uint32_t>(baud, 1); }

} // namespace

bool SimLine::Collide(uint64_t startNs, uint64_t endNs)
{
    bool hit = false;
    for (Pending& p : toPc) {
        if (!p.fromPeer)
            continue;
        const uint64_t pEnd = p.at * kNsPerMs;
        const uint64_t pTakes = ByteNs(p.sentBaud ? p.sentBaud : pcBaud);
        const uint64_t pStart = pEnd > pTakes ? pEnd - pTakes : 0;
        if (pStart < endNs && pEnd > startNs) {
            p.byte = CollideByte(p.byte);
            p.fromPeer = false; // spoiled once
            hit = true;
        }
    }
    return hit;
}

void SimLine::PcWrite(const uint8_t* data, size_t count)
{
    bytesFromPc += count;
    const size_t lost = std::min(count, echoToLose);
    echoToLose -= lost;
    data += lost;
    count -= lost;
    if (count == 0)
        return;
    const uint64_t now = clock.NowMs();
    const bool echo = !echoSuppressed && adapter.kind != AdapterProfile::Kind::NoEcho;
    const bool match = RatesMatch();
    std::vector<uint8_t> heard;
    heard.reserve(count);
    if (!wireTime) {
        for (size_t i = 0; i < count; ++i) {
            if (echo)
                Schedule(now, data[i], 0, false);
            heard.push_back(match ? data[i] : GarbleByte(data[i]));
        }
        Rebatch();
        if (peer)
            peer->OnReceive(*this, now, heard.data(), heard.size());
        return;
    }
    // The bytes leave one after another once the wire is free (with 1 ms
    // USB frames, from the next frame on); each reaches the peer, and its
    // echo the PC, at the end of its stop bit.
    uint64_t startNs = std::max(now * kNsPerMs, pcWireFreeNs);
    if (adapter.kind == AdapterProfile::Kind::UsbFrames)
        startNs = std::max(startNs, (now + 1) * kNsPerMs);
    const uint64_t takes = ByteNs(pcBaud);
    uint64_t groupAt = 0;
    const auto deliver = [&] {
        if (peer && !heard.empty())
            peer->OnReceive(*this, groupAt, heard.data(), heard.size());
        heard.clear();
    };
    for (size_t i = 0; i < count; ++i) {
        const uint64_t s = startNs + i * takes;
        const uint64_t e = s + takes;
        const uint64_t at = (e + kNsPerMs - 1) / kNsPerMs;
        if (at != groupAt) {
            deliver(); // the peer acts on what it has before this byte goes out
            groupAt = at;
        }
        uint8_t onWire = data[i];
        if (Collide(s, e)) {
            ++collisions;
            onWire = CollideByte(onWire);
        }
        if (echo)
            Schedule(at, onWire, 0, false);
        heard.push_back(match ? onWire : GarbleByte(onWire));
        pcWireFreeNs = e;
    }
    Rebatch();
    deliver();
    Rebatch();
}

size_t SimLine::PcAvailable() const { return ArrivedCount(); }

uint64_t SimLine::PcArrivalOf(size_t count) const
{
    if (count == 0)
        return clock.NowMs();
    return toPc.size() < count ? kForever : toPc[count - 1].deliverAt;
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
        next = toPc[arrived].deliverAt;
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
        Schedule(at, data[i], peerBaud, true);
    Rebatch();
}

void SimLine::Break(uint64_t start, uint64_t end) { breaks.push_back(Interval{start, end}); }
