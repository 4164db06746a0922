/*
 * Downloads the bootcode to a radio in bootstrap mode. SendBootcode picks a sync byte for the
 * port's baud rate, confirms the bootstrap break (or relies on one already seen), syncs, then
 * sends the image in padded fixed-size blocks, checking each block's echo and reporting progress.
 * Every failure passes through Fail, which reports ConnectionLost instead when the port is gone.
 * SeesBootstrapBreak and AwaitBootstrapBreak share one two-look break test; the first is bounded
 * by attempts, the second by a deadline and a stop token.
 */
#include "BootstrapLoader.h"

#include "Clock.h"

#include <algorithm>
#include <cstring>

using namespace BootTiming;

uint8_t BootstrapLoader::SyncCode() const
{
    // Each listed baud rate has its own sync byte. Any other rate gives 0, which SendBootcode
    // reports as BaudRateSetWrong before writing anything.
    switch (port.GetBaudRate()) {
    case 553:
    case 3600: return 0xFF;
    case 1800:
    case 2400:
    case 9600: return 0xFD;
    case 4430: return 0xF0;
    default: return 0;
    }
}

// Always returns false, so callers can write "return Fail(...)".
bool BootstrapLoader::Fail(MessageId::Id id)
{
    // A radio that stopped answering because the cable went is said as such.
    if (port.IsGone())
        id = MessageId::ConnectionLost;
    if (id == MessageId::NotInBootstrapMode)
        messages.ShowMessageDetail(MSG_ERROR, id,
                                   TextWith(messages.GetProgram(), MessageId::NotInBootstrapModeDetail, {portName}));
    else
        messages.ShowMessage(MSG_ERROR, id);
    return false;
}

bool SeesBootstrapBreak(CSerialPort& port)
{
    // Each look clears the flags it reads, so the second look sees only a
    // break that is new or still going on: the radio's signal is one short break.
    for (int attempt = 0; attempt < kModeCheckAttempts; ++attempt) {
        if (!port.WaitForCommError(CE_BREAK_FLAG, kBreakLookMs))
            continue;
        port.Clock().Sleep(kBreakPauseMs);
        if (!port.WaitForCommError(CE_BREAK_FLAG, kBreakEndLookMs))
            return true;
    }
    return false;
}

bool AwaitBootstrapBreak(CSerialPort& port, uint32_t timeoutMs, const StopToken* stop)
{
    IClock& clock = port.Clock();
    const uint64_t deadline = clock.NowMs() + timeoutMs;
    // The loop ends on a stop, a gone port or the deadline. All three return false.
    while (!(stop && stop->Requested()) && !port.IsGone() && clock.NowMs() < deadline) {
        // A look at a time, so that a stop is heard between them.
        if (!port.WaitForCommError(CE_BREAK_FLAG, kBreakLookMs))
            continue;
        clock.Sleep(kBreakPauseMs);
        if (!port.WaitForCommError(CE_BREAK_FLAG, kBreakEndLookMs))
            return true;
    }
    return false;
}

// The break flag short-circuits the check, because the search already consumed the radio's single
// break.
bool BootstrapLoader::InBootstrapMode() { return breakSeen || SeesBootstrapBreak(port); }

bool BootstrapLoader::Sync(uint8_t code)
{
    // A write that fails only uses up an attempt. Success needs exactly one byte back equal to
    // kSyncAnswer.
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
        if (port.WriteWithEcho(&code, 1, kSyncWriteMs) == 0)
            continue;
        uint8_t answer = 0;
        if (port.Read(&answer, 1) == 1 && answer == kSyncAnswer)
            return true;
    }
    return false;
}

bool BootstrapLoader::SendBootcode(const uint8_t* image, size_t length)
{
    // Ceiling division. For example, a length of 100 with a block size of 32 gives 4 blocks, the
    // last padded with 28 pad bytes. A length of 0 sends no block but still syncs.
    const size_t blocks = (length + kBlockSize - 1) / kBlockSize;
    progress.Send(PM_SET_RANGE, static_cast<long>(blocks));
    progress.Send(PM_SET_STATUS, MessageId::DownloadingBootcode);

    const uint8_t code = SyncCode();
    if (code == 0)
        return Fail(MessageId::BaudRateSetWrong);
    if (!InBootstrapMode())
        return Fail(MessageId::NotInBootstrapMode);
    // The stop is checked after the break check and before the sync, and again before each block.
    if (Stopped())
        return false;
    if (!Sync(code))
        return Fail(MessageId::SyncFailed);

    for (size_t block = 0; block < blocks; ++block) {
        if (Stopped())
            return false;
        uint8_t sent[kBlockSize];
        const size_t offset = block * kBlockSize;
        const size_t take = std::min(kBlockSize, length - offset);
        std::memcpy(sent, image + offset, take);
        std::fill(sent + take, sent + kBlockSize, kPadByte);
        if (port.WriteWithEcho(sent, kBlockSize, kBlockWriteMs) == 0)
            return Fail(MessageId::DownloadFailed);
        uint8_t echo[kBlockSize];
        // The echo must match the whole padded block, not just the image bytes.
        if (port.ReadWithTimeout(echo, kBlockSize, kBlockEchoMs) != kBlockSize ||
            std::memcmp(echo, sent, kBlockSize) != 0)
            return Fail(MessageId::BootcodeVerifyFailed);
        // Progress position counts blocks finished, ending at the range set above.
        progress.Send(PM_SET_POS, static_cast<long>(block + 1));
    }
    return true;
}
