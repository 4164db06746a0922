#include "UpgradeJob.h"

#include "BootstrapLoader.h"
#include "LinkAttachment.h"
#include "RadioConnection.h"
#include "SerialPort.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace UpgradeLimits;

std::string BootcodeFileName(int flashRate)
{
    switch (flashRate) {
    case 19200:
        return "ldr19.mot";
    case 38400:
        return "ldr38.mot";
    case 115200:
        return "ldr115.mot";
    default:
        return {};
    }
}

std::filesystem::path DefaultBootcodeDirectory(const std::filesystem::path& programDirectory, int flashRate)
{
    const std::string fileName = BootcodeFileName(flashRate);
    const std::filesystem::path installed =
        (programDirectory / ".." / "share" / "kindlemark" / "bootcode").lexically_normal();
    std::error_code error;
    for (const auto& folder : {programDirectory, installed})
        if (std::filesystem::exists(folder / fileName, error))
            return folder;
    return programDirectory;
}

UpgradeJob::UpgradeJob(const std::string& programDirectory, const std::string& firmware, int flashRate)
    : bootcodePath((std::filesystem::path(programDirectory) / BootcodeFileName(flashRate)).string()),
      firmwarePath(firmware)
{
}

Flasher::Flasher(const UpgradeJob& upgradeJob, const JobContext& jobContext, int rate, FlashStage from)
    : job(upgradeJob), context(jobContext), flashRate(rate), stage(from)
{
}

bool Flasher::Fail(unsigned id) const
{
    context.messages.ShowMessage(MSG_ERROR, id);
    return false;
}

bool Flasher::FailToOpen(const CSerialPort& port) const
{
    context.messages.ShowPortOpenFailure(20110, context.portName, port.LastOpenResult());
    return false;
}

bool Flasher::DownloadBootcode()
{
    buffer.assign(kBootcodeBuffer, 0);
    record.data = buffer.data();
    record.length = 0;
    IProgressTarget& progress = context.progress;
    progress.Send(PM_SET_RANGE, 1);
    progress.Send(PM_SET_STATUS, 20135);
    progress.Send(PM_HIDE_BAR, 0);

    CSerialPort port(context.ports);
    if (!port.Open(context.portName, job.bootcodeBaud))
        return FailToOpen(port);
    progress.Send(PM_SHOW_BAR, 0);

    std::ifstream file(job.bootcodePath, std::ios::binary);
    std::error_code error;
    if (!file || std::filesystem::is_directory(job.bootcodePath, error))
        return Fail(20109);
    file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    record.length = static_cast<uint32_t>(file.gcount());
    // A loader that does not fit the buffer is refused whole, before a byte is sent.
    if (file.peek() != std::char_traits<char>::eof())
        return Fail(kBootcodeTooLarge);
    file.close();

    BootstrapLoader loader(port, progress, context.messages, context.stop);
    if (!loader.SendBootcode(record.data, record.length))
        return false;
    port.SetBaudRate(static_cast<unsigned>(flashRate));
    uint8_t ready = 0;
    if (port.ReadWithTimeout(&ready, 1, kLoaderReadyMs) != 1 || ready != kLoaderReady)
        return Fail(port.IsGone() ? kConnectionLost : 20113);
    stage = FlashStage::LoaderReady;
    return true;
}

bool Flasher::DownloadFirmware(uint32_t records)
{
    CSerialPort port(context.ports);
    if (!port.Open(context.portName, static_cast<unsigned>(flashRate)))
        return FailToOpen(port);
    buffer.assign(kRecordBuffer, 0);
    record.data = buffer.data();
    record.length = 0;
    SRecordFile file(0);
    if (!file.open(job.firmwarePath))
        return Fail(20114);

    IProgressTarget& progress = context.progress;
    progress.Send(PM_SET_RANGE, static_cast<long>(records));
    progress.Send(PM_SET_STATUS, 20129);
    CLinkAttachment attached(port);
    progress.Send(PM_HIDE_BAR, 0);
    const bool erased = theRadioLink.EraseFlash(false);
    if (erased || theRadioLink.GetStatus() != LINK_STOPPED)
        stage = FlashStage::Erased;
    if (!erased)
        return false;
    progress.Send(PM_SHOW_BAR, 0);
    progress.Send(PM_SET_RANGE, static_cast<long>(records));
    progress.Send(PM_SET_STATUS, 20128);

    long written = 0;
    for (;;) {
        const SRecordStatus status = file.readRecord(record);
        if (status == SRecordStatus::End)
            return true;
        if (status == SRecordStatus::FormatError)
            return Fail(20111);
        // A record longer than one request travels in pieces at consecutive
        // addresses; a record without data sends nothing.
        for (uint32_t offset = 0; offset < record.length; offset += kMaxWriteData) {
            const unsigned piece = std::min<unsigned>(record.length - offset, kMaxWriteData);
            const uint32_t address = (record.address + offset) | kFlashAddressFlag;
            if (!theRadioLink.WriteMemory(address, piece, record.data + offset, false))
                return false;
        }
        progress.Send(PM_SET_POS, ++written);
    }
}

namespace {
// The flash window that bit 22 opens: a record must lie inside it, or its
// 24-bit request address would put it somewhere else.
bool FitsTheFlash(const SRecord& record)
{
    const uint64_t start = record.address | kFlashAddressFlag;
    return record.address < kFlashEnd && start + record.length <= kFlashEnd;
}

// The whole firmware file is read and checked before the radio is touched:
// every record well formed, and every one where the flash can take it.
// records: how many records with data the file holds, for the progress bar.
bool CheckFirmware(const JobContext& context, const std::string& path, uint32_t& records)
{
    records = 0;
    SRecordFile file(0);
    if (!file.open(path)) {
        context.messages.ShowMessage(MSG_ERROR, 20114);
        return false;
    }
    std::vector<uint8_t> data(kSRecordMaxData);
    SRecord record;
    record.data = data.data();
    for (;;) {
        const SRecordStatus status = file.readRecord(record);
        if (status == SRecordStatus::End)
            return true;
        if (status == SRecordStatus::FormatError || !FitsTheFlash(record)) {
            context.messages.ShowMessage(MSG_ERROR, 20111);
            return false;
        }
        ++records;
    }
}
} // namespace

bool RunUpgrade(const JobContext& context, const std::string& firmwarePath, const std::string& bootcodeDirectory,
                int flashRate, UpgradeStart start)
{
    context.PrepareLink();
    const UpgradeJob job(bootcodeDirectory, firmwarePath, flashRate);
    context.NoteFile("firmware", firmwarePath);
    if (start == UpgradeStart::Bootstrap) // a running loader needs no bootcode file
        context.NoteFile("bootcode", job.bootcodePath);
    uint32_t records = 0;
    bool ok = CheckFirmware(context, firmwarePath, records);
    FlashStage reached = FlashStage::Bootcode;
    if (ok) {
        Flasher flasher(job, context, flashRate,
                        start == UpgradeStart::LoaderRunning ? FlashStage::LoaderReady : FlashStage::Bootcode);
        context.progress.Send(PM_OPEN, 3);
        ok = start == UpgradeStart::LoaderRunning || flasher.DownloadBootcode();
        if (ok)
            ok = flasher.DownloadFirmware(records);
        if (ok) {
            bool opened = false;
            CRadioConnection radio(opened, context.ports, context.portName, static_cast<unsigned>(flashRate));
            context.progress.Send(PM_SET_STATUS, 20135);
            context.progress.Send(PM_HIDE_BAR, 0);
            ok = opened && radio.ResetRadio();
        }
        reached = flasher.Stage();
        context.progress.Send(PM_CLOSE, 0);
    }
    if (ok) {
        context.messages.ShowMessage(MSG_INFO, 20154);
        return true;
    }
    if (context.StopRequested()) {
        context.SayIfInterrupted();
        context.messages.ShowMessage(MSG_ERROR, reached == FlashStage::Erased        ? kStoppedAfterErase
                                                : reached == FlashStage::LoaderReady ? kStoppedBeforeErase
                                                                                     : kStoppedInBootcode);
    }
    context.messages.ShowMessage(MSG_ERROR, 20146);
    return false;
}
