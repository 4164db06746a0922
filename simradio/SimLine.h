#pragma once
// The simulated one-wire line between the PC and a simulated peer (the radio).
// Time is the injected clock's: on a VirtualClock nothing ever sleeps for real.
//
// PC side: what SimDriver (the ISerialDriver of the simulated line) uses.
// Peer side: what the simulated radio uses to answer, to hold a break, and to
// say at which rate it listens. Bytes sent while the two ends run at different
// rates arrive garbled, so a missing rate switch shows up in a test.
#include "AdapterProfile.h"
#include "Clock.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

class SimLine;

// The far end of the line. OnReceive runs inside the PC's write; atMs is the
// time the bytes reach the peer (later than now when the line takes time,
// see SetWireTime); the peer answers by scheduling bytes with Send.
class ISimPeer {
public:
    virtual ~ISimPeer() = default;
    virtual void OnReceive(SimLine& line, uint64_t atMs, const uint8_t* data, size_t count) = 0;
    // The PC opened the port (rate is the PC's rate); a radio may power on here.
    virtual void OnOpen(SimLine&) {}
};

class SimLine {
public:
    static constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

    explicit SimLine(IClock& clock);
    IClock& Clock() const { return clock; }

    void Attach(ISimPeer* peer);

    // On: the PC's bytes take 10 bit times each on the wire at the PC's
    // rate, one after another, so each reaches the peer, and its echo the
    // PC, when its stop bit ends; a PC byte on the wire while a peer byte is
    // garbles both (one wire, half duplex). Off (the default): the PC's bytes
    // reach the peer and echo at once, for peers scripted byte by byte.
    void SetWireTime(bool on) { wireTime = on; }
    void SetAdapter(const AdapterProfile& profile);
    const AdapterProfile& Adapter() const { return adapter; }

    // ---- PC side ----
    void PcOpen(uint32_t baud);
    void PcClose();
    void PcSetBaud(uint32_t baud);
    uint32_t PcBaud() const { return pcBaud; }
    bool PcIsOpen() const { return open; }
    // The PC writes: the echo arrives on the PC's receive side at once, the
    // peer receives the bytes (garbled when the rates differ).
    void PcWrite(const uint8_t* data, size_t count);
    // Bytes handed to the PC by now and not been read.
    size_t PcAvailable() const;
    // Arrival time of the count-th byte not yet read (1-based), or kForever
    // when fewer are scheduled.
    uint64_t PcArrivalOf(size_t count) const;
    // Takes up to count bytes that have arrived by now.
    size_t PcRead(uint8_t* buffer, size_t count);
    // Drops what has arrived by now; bytes still on their way arrive later.
    void PcPurge();
    // True when a break was on the line at some time in [last call, now]
    // (since PcOpen for the first call); clears that report (as reading the
    // comm error flags does). A held break is reported by every call.
    bool PcTakeBreak();
    // Earliest scheduled event after now (a byte arrival or a break edge).
    uint64_t NextEventAfterNow() const;

    // ---- peer side ----
    // The rate the peer listens and sends at; 0 means "whatever the PC uses".
    void SetPeerBaud(uint32_t baud) { peerBaud = baud; }
    uint32_t PeerBaud() const { return peerBaud; }
    // Schedules bytes to arrive at the PC at time at (all at once): at is when
    // the last stop bit ends on the wire; the adapter may hand them over later.
    void Send(uint64_t at, const uint8_t* data, size_t count);
    void Send(uint64_t at, const std::vector<uint8_t>& data) { Send(at, data.data(), data.size()); }
    // Drops every byte scheduled to reach the PC, arrived or still on its way.
    void DropScheduled() { toPc.clear(); }
    // Holds a break from start until end (kForever: it never ends).
    void Break(uint64_t start, uint64_t end);
    // The next count bytes the PC writes never get onto the wire (a broken
    // cable): no echo comes back and the peer does not receive them.
    void LoseEcho(size_t count) { echoToLose += count; }
    // The cable is pulled: the PC's driver reports the device gone.
    void Unplug() { unplugged = true; }
    bool Unplugged() const { return unplugged; }
    // A cable fault: while on, the PC's writes come back without their echo
    // (the peer still receives them). Whether a write is echoed is decided
    // when the write begins, before the peer receives its bytes.
    void SuppressEcho(bool on) { echoSuppressed = on; }

    // Counters for tests.
    size_t BytesFromPc() const { return bytesFromPc; }
    // Bytes garbled because both ends sent at once.
    size_t Collisions() const { return collisions; }
    // PcPurge calls, the one of every PcOpen included.
    size_t PcPurges() const { return purges; }

private:
    // sentBaud is the rate the byte was sent at (0: whatever the PC listens
    // at); it is compared with the PC's rate at the byte's arrival.
    // deliverAt is when the adapter hands the byte to the PC (at, or later).
    // fromPeer bytes occupy the wire for 10 bit times at sentBaud up to at.
    struct Pending {
        uint64_t at;
        uint8_t byte;
        uint32_t sentBaud;
        uint64_t deliverAt;
        bool fromPeer;
    };
    struct Interval {
        uint64_t start, end;
    };
    bool RatesMatch() const;
    void Schedule(uint64_t at, uint8_t byte, uint32_t sentBaud, bool fromPeer);
    // Sets deliverAt of the bytes the adapter still holds.
    void Rebatch();
    // Garbles the peer's bytes on the wire within [startUs, endUs); true if any.
    bool Collide(uint64_t startUs, uint64_t endUs);
    size_t ArrivedCount() const;
    // Fixes the content of the bytes that have arrived under the current rate.
    void SettleArrived();

    IClock& clock;
    ISimPeer* peer = nullptr;
    uint32_t pcBaud = 0;
    uint32_t peerBaud = 0;
    bool open = false;
    bool unplugged = false;
    bool echoSuppressed = false;
    bool wireTime = false;
    AdapterProfile adapter;
    uint64_t pcWireFreeNs = 0; // when the PC's last byte has left the wire
    size_t collisions = 0;
    std::deque<Pending> toPc; // ordered by arrival time
    std::vector<Interval> breaks;
    uint64_t lastBreakPoll = 0;
    size_t bytesFromPc = 0;
    size_t purges = 0;
    size_t echoToLose = 0;
};

// Garbles a byte sent at one rate and received at another (deterministic).
uint8_t GarbleByte(uint8_t byte);
