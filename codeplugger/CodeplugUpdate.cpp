#include "CodeplugUpdate.h"

#include "EepromSafety.h"
#include "RadioConnection.h"
#include "SRecord.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

using namespace CodeplugLayout;

DecodedCodeplug DecodeCodeplugFile(const std::string& path)
{
    DecodedCodeplug file;
    file.image.assign(kImageCapacity, 0);
    SRecordFile reader(kImageCapacity);
    file.opened = reader.open(path);
    SRecordImage decoded{file.image.data(), 0};
    file.ok = file.opened && reader.decodeAll(decoded, kImageCapacity);
    file.length = static_cast<int>(decoded.length);
    if (!file.ok)
        file.error = reader.errorDetail();
    return file;
}

namespace {
// Reads the whole file into image before the radio is touched: a file that
// cannot be read, or holds a bad record, never reaches a radio.
bool LoadImage(const JobContext& job, const std::string& path, std::vector<uint8_t>& image, int& length)
{
    DecodedCodeplug file = DecodeCodeplugFile(path);
    if (!file.ok) {
        job.messages.ShowMessageDetail(MSG_ERROR, file.opened ? 20111 : 20152, file.error);
        return false;
    }
    image = std::move(file.image);
    length = file.length;
    return true;
}

// Reads what the write will overwrite and saves it; shows why it could not.
bool SaveBackupOf(const JobContext& job, CRadioConnection& radio, const CodeplugOptions& options, int length,
                  std::string& backupPath)
{
    const EepromRange range = BackupRange(options, length);
    if (range.Empty())
        return true;
    job.progress.Send(PM_SET_STATUS, 20161);
    RadioIdentity identity;
    std::vector<uint8_t> bytes(static_cast<size_t>(range.to));
    if (!ReadRadioIdentity(job, identity) || !ReadEepromRange(radio, 0, range.to, bytes.data(), job.progress)) {
        // An interrupted read is no fault of the radio's: the job says why it stopped.
        if (!job.StopRequested())
            job.messages.ShowMessage(MSG_ERROR, 20164);
        return false;
    }
    const std::filesystem::path folder = BackupFolder(options.backupFolder);
    std::filesystem::path path;
    if (!SaveBackup(folder, identity, std::time(nullptr), bytes.data(), bytes.size(), path)) {
        job.messages.ShowMessageWith(MSG_ERROR, 20165, folder.string());
        return false;
    }
    backupPath = path.string();
    job.NoteFile("backup", backupPath);
    return true;
}

// Reads the written ranges back; expected holds the values for every address
// the write and the hardware-data restore touched.
bool VerifyWrite(const JobContext& job, CRadioConnection& radio, const CodeplugOptions& options, int length,
                 const std::vector<uint8_t>& expected)
{
    job.progress.Send(PM_SET_STATUS, 20162);
    for (const EepromRange& range : WrittenRanges(options, length)) {
        int difference = 0;
        switch (VerifyEepromRange(radio, range.from, range.to, expected.data() + range.from, job.progress,
                                  difference)) {
        case VerifyOutcome::Same:
            continue;
        case VerifyOutcome::Different:
            job.messages.ShowMessageWith(MSG_ERROR, 20163, EepromAddressText(difference));
            return false;
        case VerifyOutcome::ReadFailed:
            return false;
        }
    }
    return true;
}
} // namespace

bool RunCodeplugUpdate(const JobContext& job, const std::string& codeplugPath, const CodeplugOptions& options)
{
    std::vector<uint8_t> image;
    int length = 0;
    job.NoteFile("codeplug", codeplugPath);
    if (!LoadImage(job, codeplugPath, image, length))
        return false;

    CRadioConnection radio(job, kUpdateBaud);
    if (!radio.IsOpen())
        return false;
    bool ok = true;

    IProgressTarget& progress = job.progress;
    progress.Send(PM_OPEN, 4);
    progress.Send(PM_SET_STATUS, 20143);

    const bool keepHardware = options.writeHardware && options.keepHardwareData;
    const long hardwarePosition = options.writeApplication ? 1 : 4;
    uint8_t hardwareBlock[117] = {};
    if (keepHardware) {
        for (const auto& piece : kRadioDataPieces) {
            if (ok)
                ok = radio.ReadEeprom(hardwareBlock + piece[0], piece[0], piece[1]);
            progress.Send(PM_SET_POS, hardwarePosition);
        }
    }
    uint8_t regionalId[kInfoValueMax + 1] = {};
    uint8_t serialNumber[kInfoValueMax + 1] = {};
    uint8_t esn[kInfoValueMax + 1] = {};
    if (options.writeApplication && ok) {
        if (options.keepRegionalId && ok)
            ok = radio.ReadRegionalId(regionalId);
        progress.Send(PM_SET_POS, 2);
        if (options.keepSerialNumber && ok)
            ok = radio.ReadSerialNumber(serialNumber);
        progress.Send(PM_SET_POS, 3);
        if (options.keepEsn && ok)
            ok = radio.ReadEsn(esn);
        progress.Send(PM_SET_POS, 4);
    }

    std::string backupPath;
    if (options.backup && ok)
        ok = SaveBackupOf(job, radio, options, length, backupPath);

    // A stage's status shows only when the stage runs: after a failure the
    // window (and the command line's log of it) goes straight to the reset.
    if (ok)
        progress.Send(PM_SET_STATUS, 20144);
    if (options.writeHardware && options.writeApplication) {
        if (ok)
            ok = radio.WriteEepromChunked(image.data(), 0, length);
    } else {
        // Only what the file holds is written: a short file must not put the
        // zeros beyond its end into the radio.
        if (options.writeHardware && ok)
            ok = radio.WriteEepromChunked(image.data(), 0, std::min(length, kHardwareEnd));
        if (options.writeApplication && ok)
            ok = radio.WriteEepromChunked(image.data() + kApplicationStart, kApplicationStart,
                                          length - kApplicationStart);
    }

    if (ok)
        progress.Send(PM_SET_STATUS, 20145);
    progress.Send(PM_SET_RANGE, 4);
    if (keepHardware) {
        for (const auto& piece : kRadioDataPieces) {
            if (ok)
                ok = radio.WriteEeprom(hardwareBlock + piece[0], piece[0], piece[1]);
            progress.Send(PM_SET_POS, hardwarePosition);
        }
    }
    // Before the identity restores: a radio may keep those values in its
    // EEPROM, where they would differ from the image.
    if (options.verify && ok) {
        if (keepHardware)
            std::copy(hardwareBlock + 21, hardwareBlock + 117, image.begin() + 21);
        ok = VerifyWrite(job, radio, options, length, image);
        // The identity restores go on with their own bar (and status, when
        // there is one to restore).
        if (ok && options.writeApplication &&
            (options.keepRegionalId || options.keepSerialNumber || options.keepEsn))
            progress.Send(PM_SET_STATUS, 20145);
        progress.Send(PM_SET_RANGE, 4);
    }
    image.clear();
    if (options.writeApplication && ok) {
        if (options.keepRegionalId && ok)
            ok = radio.WriteRegionalId(regionalId[0]);
        progress.Send(PM_SET_POS, 2);
        if (options.keepSerialNumber && ok)
            ok = radio.WriteSerialNumber(serialNumber);
        progress.Send(PM_SET_POS, 3);
        if (options.keepEsn && ok)
            ok = radio.WriteEsn(esn);
        progress.Send(PM_SET_POS, 4);
    }

    // An interrupted run ends as a failed one: the radio is reset, and the
    // closing box names the backup.
    if (!ok)
        job.SayIfInterrupted();
    progress.Send(PM_SET_STATUS, 20135);
    progress.Send(PM_HIDE_BAR, 0);
    const bool reset = radio.ResetRadio();
    progress.Send(PM_CLOSE, 0);

    if (ok && reset) {
        if (backupPath.empty())
            job.messages.ShowMessage(MSG_INFO, 20134);
        else
            job.messages.ShowMessageWith(MSG_INFO, 20166, backupPath);
        return true;
    }
    // A failed step has shown its own box; the closing box says how the run
    // ended, never "Ready!" after a failure.
    if (reset && !backupPath.empty())
        job.messages.ShowMessageWith(MSG_ERROR, kCodeplugIncompleteWithBackup, backupPath);
    else
        job.messages.ShowMessage(MSG_ERROR, reset ? kCodeplugIncomplete : 20147);
    return false;
}
