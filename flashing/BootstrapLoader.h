#pragma once
// BootstrapLoader: the "FL0" download of the bootcode into a radio that waits
// in bootstrap mode. The radio signals bootstrap mode with one break, answers
// the sync code with 0xFF, and echoes every byte of the 8-byte blocks it
// receives; once the last block is in, the bootcode runs.
#include "Messages.h"
#include "Progress.h"
#include "SerialPort.h"
#include "StopToken.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace BootTiming {
constexpr size_t kBlockSize = 8;
constexpr int kModeCheckAttempts = 2;
constexpr uint32_t kBreakLookMs = 130;  // first look for the radio's break
constexpr uint32_t kBreakPauseMs = 10;  // then this pause...
constexpr uint32_t kBreakEndLookMs = 2; // ...and a short look: the break must be over
constexpr int kSyncAttempts = 3;
constexpr uint32_t kSyncWriteMs = 100; // echo budget of the sync byte (101 ms window)
constexpr uint8_t kSyncAnswer = 0xFF;
constexpr uint32_t kBlockWriteMs = 400; // echo budget of a block (401 ms window)
constexpr uint32_t kBlockEchoMs = 400;  // the radio's own echo of a block
constexpr uint8_t kPadByte = 0xFF;      // completes the last block
// How long an upgrade waits for the technician to switch a radio on (the
// break of a radio whose one break a search took).
constexpr uint32_t kAwaitBreakMs = 60000;
} // namespace BootTiming

// Watches port for the one short break of a radio waiting in bootstrap mode
// (two looks of 130 ms): the radio gives it once, as it is switched on.
bool SeesBootstrapBreak(CSerialPort& port);
// Watches port for up to timeoutMs for that break, looking as
// SeesBootstrapBreak looks, until it comes or stop is requested; sends
// nothing. True when it came: the radio waits for its sync code now.
bool AwaitBootstrapBreak(CSerialPort& port, uint32_t timeoutMs, const StopToken* stop = nullptr);

class BootstrapLoader {
public:
    // stop, when given, ends the download between blocks once it is
    // requested: the block on the line is finished, and SendBootcode returns
    // false without a box of its own.
    BootstrapLoader(CSerialPort& port, IProgressTarget& progress, const CMessages& messages,
                    const StopToken* stop = nullptr)
        : port(port), progress(progress), messages(messages), stop(stop)
    {}

    // The sync code for the port's current rate; 0 for a rate without one.
    uint8_t SyncCode() const;
    // Downloads length bytes of image, the last block completed with pad
    // bytes. Every failure shows its box and returns false (a stop: no box).
    // The box of a radio that gave no break says below it what to do; port
    // names the port there.
    bool SendBootcode(const uint8_t* image, size_t length);
    // The radio's break was seen on this port already (AwaitBootstrapBreak):
    // SendBootcode begins with the sync code.
    void BreakSeen() { breakSeen = true; }
    // The port's name for the box of a radio that gave no break.
    void SetPortName(const std::string& name) { portName = name; }

private:
    bool InBootstrapMode();
    bool Sync(uint8_t code);
    bool Fail(MessageId::Id id);
    bool Stopped() const { return stop && stop->Requested(); }

    CSerialPort& port;
    IProgressTarget& progress;
    const CMessages& messages;
    const StopToken* stop;
    bool breakSeen = false;
    std::string portName;
};
