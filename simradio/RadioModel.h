#pragma once
// SimRadio: a simulated portable radio at the far end of a SimLine. It is a
// peer in its own right: it keeps an EEPROM, a flash image and its identity
// items, answers the framed request protocol in normal mode and as the flash
// loader, and goes through the bootstrap download (break, sync, echoed
// bootcode blocks, "P" at the loader's rate) when powered on in bootstrap mode.
// In bootstrap mode its processor gives one break as it is switched on, then
// waits for the sync code, which it takes only after that break: a PC that
// did not have the port open then, or took the break with a look at the
// port, sees no other until the radio is switched off and on again.
// A fault script (RadioConfig::faults) spoils chosen exchanges.
//
// Bootstrap mode ends when loaderLength bytes of bootcode have come in: the
// radio runs the loader at the rate its signature names (LoaderImage.h), or,
// when it has none, is lost (Mode::Lost) until it is powered on again.
//
// After the ACK of a reset has gone out the radio restarts and hears nothing
// for restartMs: bytes that reach it meanwhile are lost (the cable still
// echoes them).
//
// Time is the line's clock. A request is handled when its last byte reaches
// the radio; its replies are scheduled then: the ACK ackDelayMs later, the
// second reply replyDelayMs later (an erase adds eraseTimeMs to both). With
// pacing on, byte i of a message sent from time s arrives at
// s + ceil((i + 1) * 10 bits / rate) ms, and messages never overlap.
//
// The line itself echoes the PC's bytes; the radio adds its own echo only in
// bootstrap mode, where the processor returns every bootcode byte it receives.
//
// Requests and replies (all replies but the ACK/NAK are framed, see FrameCodec.h):
//   0x10 reset        ACK; then a restart into normal mode at the normal rate
//   0x11 read         count, address(3)      ACK, 0x80 address(3) data     (normal mode)
//   0x15 erase        0x40                   ACK, 0x84 after the erase time (loader)
//   0x17 write        address(3), data       ACK, 0x84   EEPROM (normal) / flash (loader)
//   0x18 setting      selector, value        ACK, 0x87 result              (normal mode)
//   0x23 info item    item                   ACK, 0x8B item value          (normal mode)
// A request with a bad checksum, a malformed payload, an address outside the
// memory, a write of more than 45 data bytes or a read of a count outside
// 1..37 (see RadioConfig's limits) gets a NAK (0x60); an opcode the current
// mode does not serve, an unknown or unsupported item and an unknown setting
// selector get ACK, 0x86.
// Settings: selector 0 serial number (10 bytes, item 1), 1 ESN (5 bytes,
// item 2), 4 Regional ID (1 byte 0..4 or 255, item 16); a wrong value length
// answers result 2, a refused selector or region value result 1.
//
// The flash loader takes a write only at an address with bit 22 set (the PC
// ORs 0x400000 into every flash address) whose data end within 24 bits; any
// other write gets a NAK and changes nothing. The flash is kept by address
// with bit 22 cleared, so FlashByte(0x010000) is what a write to 0x410000
// stored. Programming flash can only clear bits: a byte written over an
// unerased byte keeps the AND of both; an erase sets every byte to 0xFF.
//
// A fault on the first reply that makes it a NAK, 0x86 or silence, and
// NAK, 0x86 or a refused setting as the second reply, leave the radio
// unchanged; the other faults spoil only what the PC receives.
#include "RadioConfig.h"
#include "FrameCodec.h"
#include "SimLine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class SimRadio final : public ISimPeer {
public:
    enum class Mode {
        Normal,
        Bootstrap,
        FlashLoader,
        Lost, // it ran a bootcode without a loader signature: deaf and mute until powered on
    };

    // One framed request as it reached the radio.
    struct Request {
        uint64_t atMs = 0; // when its last byte arrived
        uint8_t opcode = 0;
        std::vector<uint8_t> payload;
        bool checksumOk = true;   // false also for a request cut off as too long
        Mode mode = Mode::Normal; // the mode that received it
    };

    static constexpr uint8_t kAckByte = 0x50; // the ACK on the wire: opcode 5 in the high nibble, no payload
    static constexpr uint8_t kNakByte = 0x60; // the NAK on the wire: opcode 6 in the high nibble, no payload
    static constexpr uint32_t kFlashAddressBit = 0x400000; // set in every address the loader takes
    static constexpr uint32_t kAddressEnd = 0x1000000;     // requests carry 24-bit addresses

    // Attaches itself to line and powers on in config.mode, now or when
    // config.powerOnAtOpen says.
    SimRadio(SimLine& line, RadioConfig config = {});
    ~SimRadio() override;
    SimRadio(const SimRadio&) = delete;
    SimRadio& operator=(const SimRadio&) = delete;

    // Switches the radio off and on again in mode: what it was receiving is
    // forgotten; memories, items, counters and the log are kept. Bootstrap
    // mode gives its one break breakDelayMs from now, whether a port is open
    // or not.
    void PowerOn(PowerOnMode mode);
    // Whether it is switched on (see RadioConfig::powerOnAtOpen).
    bool PoweredOn() const { return poweredOn; }

    void OnReceive(SimLine& line, uint64_t atMs, const uint8_t* data, size_t count) override;
    // Forgets what it still had to send: for a server whose next program
    // must not be greeted by answers meant for the last one. A request it
    // has begun to receive is kept, as a radio keeps it whoever sends the
    // rest.
    void Hush();
    void OnOpen(SimLine& line) override;

    Mode CurrentMode() const { return mode; }
    // The rate the radio listens and sends at now.
    uint32_t Baud() const;
    // Whether it is restarting after a reset now, deaf to the line.
    bool Restarting() const { return line.Clock().NowMs() < deafUntil; }

    std::vector<uint8_t>& Eeprom() { return eeprom; }
    const std::vector<uint8_t>& Eeprom() const { return eeprom; }
    uint8_t FlashByte(uint32_t address) const;
    std::vector<uint8_t> FlashRange(uint32_t address, size_t count) const;
    // Bytes programmed since the last erase (or power-on image), by flash address.
    const std::map<uint32_t, uint8_t>& FlashWritten() const { return flash; }

    // Value of an information item, or null when the radio has none.
    const std::vector<uint8_t>* Item(uint8_t item) const;
    void SetItem(uint8_t item, std::vector<uint8_t> value) { config.items[item] = std::move(value); }

    // Called as each whole bootcode block reaches the radio (block: 0, 1,
    // ...), as onRequest is for framed requests: for tests that act at a
    // chosen point of a job, such as asking it to stop.
    void OnBootcodeBlock(std::function<void(size_t block)> hook) { blockHook = std::move(hook); }

    void AddFault(const Fault& fault)
    {
        config.faults.push_back(fault);
        PrepareEcho();
    }
    void ClearFaults()
    {
        config.faults.clear();
        PrepareEcho();
    }

    // The bootcode received in bootstrap mode (whole 8-byte blocks).
    const std::vector<uint8_t>& Bootcode() const { return bootcode; }
    // Bytes received while waiting for the sync code (each one an attempt).
    size_t SyncAttempts() const { return syncAttempts; }
    bool Synced() const { return synced; }

    size_t Resets() const { return resets; }
    size_t Writes() const { return writes; } // write requests that stored data
    size_t Erases() const { return erases; }
    size_t SettingWrites() const { return settingWrites; } // settings accepted
    const std::vector<Request>& Log() const { return log; }
    size_t Exchanges() const { return log.size(); }
    // Called with each framed request as it is logged, before it is
    // answered: a test's way to act at a chosen moment of a job.
    std::function<void(const Request&)> onRequest;

    const RadioConfig& Config() const { return config; }

private:
    struct Plan;

    void FramedByte(uint8_t byte, uint64_t now);
    void HandleRequest(Request request, uint64_t now);
    // The replies to a framed request and what it does to the radio; one
    // function an opcode, each given the request's payload.
    Plan Answer(const Request& request);
    Plan AnswerReset(const std::vector<uint8_t>& payload);
    Plan AnswerReadMemory(const std::vector<uint8_t>& payload);
    Plan AnswerEraseFlash(const std::vector<uint8_t>& payload);
    Plan AnswerWriteMemory(const std::vector<uint8_t>& payload);
    Plan AnswerWriteSetting(const std::vector<uint8_t>& payload);
    Plan AnswerReadInfoItem(const std::vector<uint8_t>& payload);
    void ApplyReplyFault(const Fault& fault, size_t exchange, Plan& plan) const;
    void BootstrapBytes(const uint8_t* data, size_t count, uint64_t now, size_t& used);
    void StartLoader();
    // Puts the power-on break on the line when a port is open to see it.
    void PlanBreak();
    // Sends message from start on (or when the previous message has gone).
    // Returns the arrival time of its last byte.
    uint64_t Transmit(uint64_t start, const std::vector<uint8_t>& message);
    // The faults of the framed protocol that apply to exchange index.
    std::vector<const Fault*> ReplyFaultsAt(size_t index) const;
    bool HasFault(FaultKind kind) const;
    // Whether a fault of kind covers index (see Fault::Covers).
    bool FaultAt(FaultKind kind, size_t index) const;
    void PrepareEcho();

    SimLine& line;
    RadioConfig config;
    Mode mode = Mode::Normal;

    std::vector<uint8_t> eeprom;
    std::map<uint32_t, uint8_t> flash;
    uint8_t flashBackground;

    radioframe::FrameDecoder decoder;
    uint64_t lastRxMs = 0;
    uint64_t txFreeAt = 0;

    uint32_t loaderBaud = 0; // the rate of the loader that runs
    uint64_t deafUntil = 0;  // restarting after a reset until then
    bool poweredOn = false;
    size_t opens = 0;        // port opens seen, for powerOnAtOpen
    uint64_t syncFromMs = 0; // the end of the power-on break: the sync code is taken from then
    uint64_t breakStartMs = 0;
    bool breakPlanned = false; // the power-on break is not on the line yet (no port was open)
    bool synced = false;
    size_t syncAttempts = 0;
    std::vector<uint8_t> bootcode;
    std::vector<uint8_t> blockEcho; // the echo of the block being received

    size_t resets = 0;
    size_t writes = 0;
    size_t erases = 0;
    size_t settingWrites = 0;
    std::vector<Request> log;
    std::function<void(size_t)> blockHook;
};

// The sync code a bootstrap-mode processor listening at baud expects; 0 when
// it cannot be synced at that rate.
uint8_t BootstrapSyncCode(uint32_t baud);
