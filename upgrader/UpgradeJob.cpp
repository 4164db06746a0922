/*
 * Runs a radio firmware upgrade over a serial port. CheckFirmware reads the S-record file whole
 * and keeps its record count and content digest. Flasher::DownloadBootcode then sends the loader
 * at the bootcode rate and waits for its ready byte at the flash rate, and DownloadFirmware erases
 * flash and writes the file again, record by record, refusing a file whose count or digest has
 * changed. RunUpgrade calls these in order, skips the bootcode when the loader already runs, and
 * resets the radio on success. On failure it builds the closing detail from the Flasher's stage
 * and its eraseSent and loaderAnswered flags.
 */
#include "UpgradeJob.h"
#include "Utf8Path.h"

#include "BootstrapLoader.h"
#include "LinkAttachment.h"
#include "RadioConnection.h"
#include "SerialPort.h"
#include "Sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace UpgradeLimits;

bool IsSampleLoader(const uint8_t* image, size_t length)
{
    // An image shorter than the mark is never taken for a sample loader; only a byte-exact prefix
    // matches.
    const size_t mark = std::strlen(kSampleLoaderMark);
    return length >= mark && std::memcmp(image, kSampleLoaderMark, mark) == 0;
}

std::string BootcodeFileName(int flashRate)
{
    switch (flashRate) {
    case 19200: return "ldr19.mot";
    case 38400: return "ldr38.mot";
    case 115200: return "ldr115.mot";
    // Any other rate gives an empty name, so the job's bootcode path is the folder alone.
    default: return {};
    }
}

std::vector<std::filesystem::path> SampleBootcodeDirectories(const std::filesystem::path& programDirectory)
{
    std::vector<std::filesystem::path> folders = {
        programDirectory / "samples" / "bootcode",
        (programDirectory / ".." / "share" / "kindlemark" / "samples" / "bootcode").lexically_normal(),
    };
#ifdef KINDLEMARK_SOURCE_SAMPLES
    // Only builds defining this macro search the source tree's folder, and they search it last.
    folders.push_back(PathFromUtf8(KINDLEMARK_SOURCE_SAMPLES));
#endif
    return folders;
}

std::filesystem::path DefaultBootcodeDirectory(const std::filesystem::path& programDirectory, int flashRate,
                                               bool simulated)
{
    const std::string fileName = BootcodeFileName(flashRate);
    std::vector<std::filesystem::path> folders = {
        programDirectory, (programDirectory / ".." / "share" / "kindlemark" / "bootcode").lexically_normal()};
    if (simulated)
        for (auto& samples : SampleBootcodeDirectories(programDirectory))
            folders.push_back(std::move(samples));
    // The error_code overload makes an unreadable folder count as lacking the file instead of
    // throwing.
    std::error_code error;
    for (const auto& folder : folders)
        if (std::filesystem::exists(folder / fileName, error))
            return folder;
    // When no folder has the file, the program folder is returned, and the later open reports the
    // file as missing.
    return programDirectory;
}

UpgradeJob::UpgradeJob(const std::filesystem::path& bootcodeDirectory, const std::filesystem::path& firmwareFile,
                       int flashRate)
    : bootcode(bootcodeDirectory / BootcodeFileName(flashRate)), firmware(firmwareFile)
{}

Flasher::Flasher(const UpgradeJob& upgradeJob, const JobContext& jobContext, int rate)
    : job(upgradeJob), context(jobContext), flashRate(rate)
{}

// Returns false so that a caller can write "return Fail(...)".
bool Flasher::Fail(MessageId::Id id) const
{
    context.messages.ShowMessage(MSG_ERROR, id);
    return false;
}

bool Flasher::FailToOpen(const CSerialPort& port) const
{
    context.messages.ShowPortOpenFailure(MessageId::OpenComPortFailed, context.portName, port.LastOpenResult());
    return false;
}

bool Flasher::DownloadBootcode(bool awaitBreak)
{
    // The buffer is refilled with kBootcodeBuffer (5000) zeros on each call, and record.data is
    // rebound to it because assign may reallocate.
    buffer.assign(kBootcodeBuffer, 0);
    record.data = buffer.data();
    record.length = 0;
    IProgressTarget& progress = context.progress;
    progress.Send(PM_SET_RANGE, 1);
    progress.Send(PM_SET_STATUS, MessageId::ResettingRadio);
    progress.Send(PM_HIDE_BAR, 0);

    CSerialPort port(context.ports);
    if (!port.Open(context.portName, job.bootcodeBaud))
        return FailToOpen(port);
    progress.Send(PM_SHOW_BAR, 0);

    std::ifstream file;
    std::string error;
    if (!OpenForReading(file, job.bootcode, error)) {
        context.messages.ShowMessageDetail(MSG_ERROR, MessageId::OpenBootcodeFailed, error);
        return false;
    }
    // The read stops at the buffer size, and gcount gives the bytes actually read: a 3200-byte
    // file gives a length of 3200.
    file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    record.length = static_cast<uint32_t>(file.gcount());
    // A loader that does not fit the buffer is refused whole, before a byte is sent.
    if (file.peek() != std::char_traits<char>::eof())
        return Fail(MessageId::BootcodeTooLarge);
    file.close();
    const std::string bootcodeName = Utf8FromPath(job.bootcode);
    // The digest is noted before the sample check, so a refused loader's hash is still recorded.
    context.NoteContent("bootcode", bootcodeName, Sha256::HexOf(record.data, record.length));
    // Sample loaders are random bytes: only the simulated radio may have them.
    if (IsSampleLoader(record.data, record.length) && !IsSimulatedPort(context.portName)) {
        context.messages.ShowMessageWith(
            MSG_ERROR, context.Desktop() ? MessageId::SampleLoaderRefusedBox : MessageId::SampleLoaderRefused,
            bootcodeName);
        return false;
    }

    // The stage changes only after the file checks, so a failure above leaves Preparing and the
    // closing detail says that nothing was sent.
    stage = UpgradeStage::Bootcode;
    BootstrapLoader loader(port, progress, context.messages, context.stop);
    loader.SetPortName(context.portName);
    if (awaitBreak) {
        // The port stays open from here to the sync code: the radio's one
        // break comes as the technician switches it on.
        progress.Send(PM_SET_STATUS, MessageId::WaitingForBootstrapBreak);
        progress.Send(PM_HIDE_BAR, 0);
        progress.Send(PM_SET_WAIT, static_cast<long>(BootTiming::kAwaitBreakMs));
        const bool seen = AwaitBootstrapBreak(port, BootTiming::kAwaitBreakMs, context.stop);
        // A stop during the wait returns without a box of its own; RunUpgrade then reports the
        // stop.
        if (context.StopRequested())
            return false;
        if (seen)
            loader.BreakSeen();
        progress.Send(PM_SHOW_BAR, 0);
    }
    if (!loader.SendBootcode(record.data, record.length))
        return false;
    // The rate switches before the ready byte is read because the loader answers at the flash
    // rate.
    port.SetBaudRate(static_cast<unsigned>(flashRate));
    uint8_t ready = 0;
    // Exactly one byte must arrive within kLoaderReadyMs (700 ms) and be 'P'; a vanished port is
    // told apart from silence.
    if (port.ReadWithTimeout(&ready, 1, kLoaderReadyMs) != 1 || ready != kLoaderReady)
        return Fail(port.IsGone() ? MessageId::ConnectionLost : MessageId::AckTimeout);
    // Later, FailureDetail uses this flag to advise continuing with the loader already running.
    loaderAnswered = true;
    return true;
}

bool Flasher::DownloadFirmware(const CheckedFirmware& checked)
{
    // Erase is set before the port opens, so an open failure reads as Erase with FlashPortFailed
    // set.
    stage = UpgradeStage::Erase;
    const uint32_t records = checked.records;
    CSerialPort port(context.ports);
    if (!port.Open(context.portName, static_cast<unsigned>(flashRate))) {
        flashPortFailed = true;
        return FailToOpen(port);
    }
    // The shared buffer shrinks to kRecordBuffer (500) bytes, so record.data must be rebound after
    // the assign.
    buffer.assign(kRecordBuffer, 0);
    record.data = buffer.data();
    record.length = 0;
    SRecordFile file(0);
    if (!file.Open(job.firmware, SRecordFile::Digest::Content)) {
        context.messages.ShowMessageDetail(MSG_ERROR, MessageId::OpenFirmwareFailed, file.ErrorDetail());
        return false;
    }

    IProgressTarget& progress = context.progress;
    progress.Send(PM_SET_RANGE, static_cast<long>(records));
    progress.Send(PM_SET_STATUS, MessageId::ErasingFlash);
    CLinkAttachment attached(context.link, port);
    progress.Send(PM_HIDE_BAR, 0);
    progress.Send(PM_SET_WAIT, static_cast<long>(LinkTiming::kEraseLimitMs));
    const bool erased = context.link.EraseFlash(false);
    // A failed erase still counts as sent unless the link reports LINK_STOPPED.
    eraseSent = erased || context.link.Status() != LINK_STOPPED;
    // The OR keeps a 'P' seen in the bootcode stage; with a LoaderRunning start, only the link's
    // answer can set the flag.
    loaderAnswered = loaderAnswered || context.link.Answered();
    if (!erased)
        return false;
    progress.Send(PM_SHOW_BAR, 0);
    progress.Send(PM_SET_RANGE, static_cast<long>(records));
    progress.Send(PM_SET_STATUS, MessageId::DownloadingFirmware);

    // What is written is counted and digested as the check was: a file
    // changed since (replaced, truncated, rewritten) shows in the count at
    // once when it grew, and in the count or the digest at its end otherwise.
    uint32_t written = 0;
    for (;;) {
        const SRecordStatus status = file.ReadRecord(record);
        if (status == SRecordStatus::End)
            break;
        // If written already equals records, the file now holds more records than were checked:
        // with 120 checked, the 121st fails here before any of its bytes is sent.
        if (status == SRecordStatus::FormatError || written == records)
            return FailChanged();
        ++written;
        stage = UpgradeStage::Write;
        recordNumber = written;
        recordAddress = record.address;
        // A record longer than one request travels in pieces at consecutive
        // addresses; a record without data sends nothing.
        for (uint32_t offset = 0; offset < record.length; offset += kMaxWriteData) {
            // Each piece is at most kMaxWriteData bytes, and the last one carries the remainder.
            const unsigned piece = std::min<unsigned>(record.length - offset, kMaxWriteData);
            // Bit 22 is ORed in, so file address 0x001000 becomes 0x401000; CheckFirmware has
            // already ensured the result stays within 24 bits.
            const uint32_t address = (record.address + offset) | kFlashAddressFlag;
            if (!context.link.WriteMemory(address, piece, record.data + offset, false))
                return false;
        }
        progress.Send(PM_SET_POS, static_cast<long>(written));
    }
    // Fewer records, or a different digest at the end, also means the file changed after the
    // check.
    if (written != records || file.ContentSha256() != checked.sha256)
        return FailChanged();
    return true;
}

bool Flasher::FailChanged()
{
    // Compare gives FailureDetail no stage line, because this box already says what happened.
    stage = UpgradeStage::Compare;
    context.messages.ShowMessageWith(MSG_ERROR, MessageId::FirmwareChanged, Utf8FromPath(job.firmware));
    return false;
}

namespace {
// Every byte of the record, once bit 22 is ORed into its address, within the
// 24 bits of a request's address.
bool FitsTheAddressSpace(const SRecord& record)
{
    // The 64-bit sum cannot wrap. For example, 0x3FFFF0 becomes 0x7FFFF0, plus 16 gives 0x800000,
    // which fits; 0xFFFFF0 plus 32 gives 0x1000010, which is over kAddressEnd and is refused.
    return (uint64_t{record.address} | kFlashAddressFlag) + record.length <= kAddressEnd;
}
} // namespace

bool CheckFirmware(const JobContext& context, const std::filesystem::path& path, CheckedFirmware& checked)
{
    SRecordFile file(0);
    if (!file.Open(path, SRecordFile::Digest::Content)) {
        context.messages.ShowMessageDetail(MSG_ERROR, MessageId::OpenFirmwareFailed, file.ErrorDetail());
        return false;
    }
    const std::string name = Utf8FromPath(path);
    std::vector<uint8_t> data(kSRecordMaxData);
    SRecord record;
    record.data = data.data();
    uint32_t records = 0;
    // The total is 64-bit so a large file cannot wrap it; only its being zero matters below.
    uint64_t dataBytes = 0;
    for (;;) {
        const SRecordStatus status = file.ReadRecord(record);
        if (status == SRecordStatus::End)
            break;
        if (status == SRecordStatus::FormatError) {
            context.messages.ShowMessageDetail(MSG_ERROR, MessageId::SRecordError, file.ErrorDetail());
            return false;
        }
        if (!FitsTheAddressSpace(record)) {
            char where[96];
            std::snprintf(where, sizeof where, "a record at address 0x%06X does not fit in 24-bit addresses",
                          static_cast<unsigned>(record.address));
            context.messages.ShowMessageDetail(MSG_ERROR, MessageId::SRecordError, "'" + name + "': " + where);
            return false;
        }
        // Records without data are counted too, just as DownloadFirmware counts them when it
        // compares.
        ++records;
        dataBytes += record.length;
    }
    // The digest is taken after the whole read; an empty optional means the file could not be read
    // through.
    const std::optional<std::string> content = file.ContentSha256();
    if (!content) {
        context.messages.ShowMessageDetail(MSG_ERROR, MessageId::OpenFirmwareFailed, "cannot read '" + name + "'");
        return false;
    }
    // A file made only of records without data is refused.
    if (dataBytes == 0) {
        context.messages.ShowMessageWith(MSG_ERROR, MessageId::FirmwareWithoutData, name);
        return false;
    }
    checked.records = records;
    checked.sha256 = *content;
    return true;
}

namespace {
// The lines below the closing error box's text: where the upgrade stopped
// and what runs in the radio now, as far as it answered. A flash loader that
// answered is told how to continue from the erase; a line where nothing
// answered the erase gets what to check instead.
std::string FailureDetail(const Flasher& flasher, Program program, const std::string& portName, int flashRate,
                          uint32_t records, bool desktop)
{
    const std::string rate = std::to_string(flashRate);
    std::string detail;
    // The stage picks the first line; Preparing and Bootcode return at once, without any advice
    // line.
    switch (flasher.Stage()) {
    case UpgradeStage::Preparing: return TextWith(program, MessageId::StagePreparing, {});
    case UpgradeStage::Bootcode: return TextWith(program, MessageId::StageBootcode, {rate});
    case UpgradeStage::Erase:
        detail = flasher.FlashPortFailed() ? TextWith(program, MessageId::StagePortNotOpened, {portName, rate})
                                           : TextWith(program, MessageId::StageErasing, {});
        break;
    case UpgradeStage::Write: {
        char address[16];
        std::snprintf(address, sizeof address, "0x%06X", static_cast<unsigned>(flasher.RecordAddress()));
        detail = TextWith(program, MessageId::StageWriting,
                          {std::to_string(flasher.RecordNumber()), std::to_string(records), address});
        break;
    }
    case UpgradeStage::Compare: // the box before says what happened
        break;
    case UpgradeStage::Reset: detail = TextWith(program, MessageId::StageResetting, {}); break;
    }
    std::string next;
    // A loader that answered takes precedence; an erase sent with no answer gets the
    // check-the-line advice, and neither gets no advice.
    if (flasher.LoaderAnswered())
        next = TextWith(program, desktop ? MessageId::LoaderRunsSkipBox : MessageId::LoaderRunsSkipOption, {});
    else if (flasher.EraseSent())
        next = TextWith(program, desktop ? MessageId::NothingAnswersSkipBox : MessageId::NothingAnswersSkipOption,
                        {portName, rate});
    // A newline is added only when both parts are present.
    if (detail.empty() || next.empty())
        return detail + next;
    return detail + "\n" + next;
}

// Where a stopped upgrade left the radio, as far as it answered.
MessageId::Id StoppedWhere(const Flasher& flasher, UpgradeStart start, bool desktop)
{
    // Both flags set means the flash may be erased while the loader runs; an answer alone means
    // the flash is untouched.
    if (flasher.LoaderAnswered() && flasher.EraseSent())
        return desktop ? MessageId::StoppedAfterEraseBox : MessageId::StoppedAfterErase;
    if (flasher.LoaderAnswered())
        return desktop ? MessageId::StoppedBeforeEraseBox : MessageId::StoppedBeforeErase;
    // With no answer at all, the LoaderRunning start is reported as stopped before the loader
    // answered, and every other start as stopped in the bootcode stage.
    return start == UpgradeStart::LoaderRunning ? MessageId::StoppedBeforeLoaderAnswered : MessageId::StoppedInBootcode;
}
} // namespace

JobOutcome RunUpgrade(const JobContext& context, const std::string& firmwarePath, const std::string& bootcodeDirectory,
                      int flashRate, UpgradeStart start)
{
    context.PrepareLink();
    const UpgradeJob job(PathFromUtf8(bootcodeDirectory), PathFromUtf8(firmwarePath), flashRate);
    context.NoteFile("firmware", firmwarePath);
    if (start != UpgradeStart::LoaderRunning) // a running loader needs no bootcode file
        context.NoteFile("bootcode", Utf8FromPath(job.bootcode));
    Flasher flasher(job, context, flashRate);
    CheckedFirmware checked;
    // The file is checked before the progress window opens or any port is touched, so a bad file
    // shows only its own box and the failure detail.
    bool ok = CheckFirmware(context, job.firmware, checked);
    if (ok) {
        context.NoteContent("firmware", firmwarePath, checked.sha256);
        context.progress.Send(PM_OPEN, 3);
        // With LoaderRunning, the bootcode stage is skipped and ok stays true.
        ok = start == UpgradeStart::LoaderRunning || flasher.DownloadBootcode(start == UpgradeStart::AwaitBreak);
        if (ok)
            ok = flasher.DownloadFirmware(checked);
        if (ok) {
            // Reset is set before connecting, so a connection or reset failure is reported as the
            // reset stage.
            flasher.SetStage(UpgradeStage::Reset);
            bool opened = false;
            CRadioConnection radio(opened, context.link, context.ports, context.portName,
                                   static_cast<unsigned>(flashRate));
            context.progress.Send(PM_SET_STATUS, MessageId::ResettingRadio);
            context.progress.Send(PM_HIDE_BAR, 0);
            // The reset is attempted only when the connection opened.
            ok = opened && radio.ResetRadio();
        }
        // This closes the progress window on every path that opened it.
        context.progress.Send(PM_CLOSE, 0);
    }
    if (ok) {
        context.messages.ShowMessage(MSG_INFO, MessageId::UpgradeDone);
        return context.Outcome(true);
    }
    // Asked to stop: said first, with where that left the radio.
    if (context.StopRequested()) {
        context.SayIfInterrupted();
        context.messages.ShowMessage(MSG_ERROR, StoppedWhere(flasher, start, context.Desktop()));
    }
    // If the check failed, checked.records is still 0, but the stage is then Preparing and the
    // count goes unused.
    const std::string detail = FailureDetail(flasher, context.messages.GetProgram(), context.portName, flashRate,
                                             checked.records, context.Desktop());
    context.NoteDetail(detail);
    context.messages.ShowMessageDetail(MSG_ERROR, MessageId::UpgradeFailed, detail);
    JobOutcome failed = context.Outcome(false);
    failed.detail = detail;
    return failed;
}
