#include "CodeplugUpdate.h"
#include "Utf8Path.h"

#include "EepromSafety.h"
#include "RadioConnection.h"
#include "SRecord.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace CodeplugLayout;

namespace {
// The text of the file's first record when it is an S0 header (a file the
// reader has accepted, so the record is well formed); empty otherwise.
std::string HeaderText(const std::string& path)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::string start(600, '\0'); // more than the longest record
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<size_t>(in.gcount()));
    const size_t first = start.find_first_not_of("\r\n");
    if (first == std::string::npos || start.compare(first, 2, "S0") != 0)
        return {};
    const std::string record = start.substr(first, start.find_first_of("\r\n", first) - first);
    // The byte whose two hex digits start at at; -1 where there are none.
    auto byteAt = [&](size_t at) {
        unsigned value = 0;
        const char* begin = record.data() + at;
        if (at + 2 > record.size() || std::from_chars(begin, begin + 2, value, 16).ptr != begin + 2)
            return -1;
        return static_cast<int>(value);
    };
    const int count = byteAt(2); // address (2), data, checksum (1)
    std::string text;
    for (int i = 0; i + 3 < count; ++i) {
        const int byte = byteAt(8 + 2 * static_cast<size_t>(i));
        if (byte < 0)
            return {};
        text += static_cast<char>(byte);
    }
    return text;
}
} // namespace

DecodedCodeplug DecodeCodeplugFile(const std::string& path)
{
    DecodedCodeplug file;
    file.image.assign(kImageCapacity, 0);
    SRecordFile reader(kImageCapacity);
    file.opened = reader.open(PathFromUtf8(path));
    SRecordImage decoded{file.image.data(), 0};
    file.ok = file.opened && reader.decodeAll(decoded, kImageCapacity);
    file.length = static_cast<int>(decoded.length);
    if (!file.ok)
        file.error = reader.errorDetail();
    else
        file.header = HeaderText(path);
    return file;
}

namespace {
// Reads the whole file into image before the radio is touched: a file that
// cannot be read, holds a bad record or no data at all never reaches a radio.
bool LoadImage(const JobContext& job, const std::string& path, DecodedCodeplug& file)
{
    file = DecodeCodeplugFile(path);
    if (!file.ok) {
        job.messages.ShowMessageDetail(MSG_ERROR, file.opened ? MessageId::SRecordError : MessageId::OpenEepromFileFailed, file.error);
        return false;
    }
    if (file.length == 0) {
        job.messages.ShowMessageWith(MSG_ERROR, MessageId::CodeplugEmpty, path);
        return false;
    }
    return true;
}

enum class Origin { Same, Allowed, Refused, ReadFailed };

// Whether a file saved from the radio fileSerial may go into the connected
// one: the same radio, or another with the caller's leave (the option, or a
// Yes to the question). A refusal says so with both serial numbers.
Origin CheckOrigin(const JobContext& job, const CodeplugOptions& options, const std::string& fileSerial)
{
    std::string radioSerial;
    if (!ReadRadioSerial(job, radioSerial))
        return Origin::ReadFailed;
    if (radioSerial == fileSerial)
        return Origin::Same;
    const std::string shown = radioSerial.empty() ? "unknown" : radioSerial;
    if (options.allowOtherRadio) {
        job.messages.ShowMessageWith(MSG_INFO, MessageId::OtherRadioAllowed, {fileSerial, shown});
        return Origin::Allowed;
    }
    if (job.messages.Ask(MessageId::OtherRadioQuestion, {fileSerial, shown}))
        return Origin::Allowed;
    job.messages.ShowMessageWith(MSG_ERROR, MessageId::OtherRadioRefused, {fileSerial, shown});
    return Origin::Refused;
}

// Reads what the write will overwrite and saves it; shows why it could not
// (each box says that nothing was written).
bool SaveBackupOf(const JobContext& job, CRadioConnection& radio, const CodeplugOptions& options, int length,
                  std::string& backupPath)
{
    const EepromRange range = BackupRange(options, length);
    if (range.Empty())
        return true;
    job.progress.Send(PM_SET_STATUS, MessageId::SavingBackup);
    RadioIdentity identity;
    if (!ReadRadioIdentity(job, identity)) {
        // An interrupted read is no fault of the radio's: the job says why it stopped.
        if (!job.StopRequested())
            job.messages.ShowMessage(MSG_ERROR, MessageId::BackupUnreadable);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(range.to));
    if (!ReadEepromRange(radio, 0, range.to, bytes.data(), job.progress)) {
        if (job.StopRequested())
            return false;
        // A radio that answers, but not with the memory asked for, will not
        // give it on another try either.
        const LinkStatus why = job.link.GetStatus();
        const bool refused = why == LINK_OK || why == LINK_NOT_SUPPORTED;
        job.messages.ShowMessage(MSG_ERROR, refused ? MessageId::BackupReadsRefused : MessageId::BackupUnreadable);
        return false;
    }
    const std::filesystem::path folder = BackupFolder(options.backupFolder);
    std::filesystem::path path;
    std::string error;
    if (!SaveBackup(folder, identity, std::time(nullptr), bytes.data(), bytes.size(), path, &error)) {
        job.messages.ShowMessageWithReason(MSG_ERROR, MessageId::BackupNotSaved, Utf8FromPath(folder), error);
        return false;
    }
    backupPath = Utf8FromPath(path);
    job.NoteFile("backup", backupPath);
    return true;
}
// Reads the written ranges back; expected holds the values for every address
// the write and the hardware-data restore touched.
bool VerifyWrite(const JobContext& job, CRadioConnection& radio, const CodeplugOptions& options, int length,
                 const std::vector<uint8_t>& expected)
{
    job.progress.Send(PM_SET_STATUS, MessageId::VerifyingEeprom);
    for (const EepromRange& range : WrittenRanges(options, length)) {
        int difference = 0;
        switch (VerifyEepromRange(radio, range.from, range.to, expected.data() + range.from, job.progress,
                                  difference)) {
        case VerifyOutcome::Same:
            continue;
        case VerifyOutcome::Different:
            job.messages.ShowMessageWith(MSG_ERROR, MessageId::VerifyFailedAt, EepromAddressText(difference));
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
    job.NoteFile("codeplug", codeplugPath);
    DecodedCodeplug file;
    if (!LoadImage(job, codeplugPath, file))
        return false;
    std::vector<uint8_t>& image = file.image;
    const int length = file.length;

    CRadioConnection radio(job, kUpdateBaud);
    if (!radio.IsOpen())
        return false;
    bool ok = true;
    // Set when the run stopped before its first write with a box that says
    // so: a closing box would only contradict it.
    bool stoppedBeforeWrite = false;

    IProgressTarget& progress = job.progress;
    progress.Send(PM_OPEN, 4);
    progress.Send(PM_SET_STATUS, MessageId::CheckingRadioData);

    if (const std::string fileSerial = OriginSerial(file.header); !fileSerial.empty()) {
        const Origin origin = CheckOrigin(job, options, fileSerial);
        ok = origin == Origin::Same || origin == Origin::Allowed;
        stoppedBeforeWrite = origin == Origin::Refused;
    }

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
    if (options.backup && ok) {
        ok = SaveBackupOf(job, radio, options, length, backupPath);
        stoppedBeforeWrite = !ok;
    }

    // A stage's status shows only when the stage runs: after a failure the
    // window (and the command line's log of it) goes straight to the reset.
    if (ok)
        progress.Send(PM_SET_STATUS, MessageId::WritingEeprom);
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
        progress.Send(PM_SET_STATUS, MessageId::WritingRadioData);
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
            progress.Send(PM_SET_STATUS, MessageId::WritingRadioData);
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
    progress.Send(PM_SET_STATUS, MessageId::ResettingRadio);
    progress.Send(PM_HIDE_BAR, 0);
    const bool reset = radio.ResetRadio();
    progress.Send(PM_CLOSE, 0);

    if (ok && reset) {
        if (backupPath.empty())
            job.messages.ShowMessage(MSG_INFO, MessageId::Ready);
        else
            job.messages.ShowMessageWith(MSG_INFO, MessageId::ReadyBackupSaved, backupPath);
        return true;
    }
    // A failed step has shown its own box; the closing box says how the run
    // ended, never "Ready!" after a failure, and names the backup once one
    // was saved: after a failure is when the technician needs it.
    if (stoppedBeforeWrite) {
        // The failed step's box said so; an interrupt has no such box.
        if (job.StopRequested())
            job.messages.ShowMessage(MSG_ERROR, MessageId::StoppedBeforeWrite);
        return false;
    }
    if (!backupPath.empty())
        job.messages.ShowMessageWith(MSG_ERROR, reset ? MessageId::CodeplugIncompleteWithBackup : MessageId::NoResetWithBackup,
                                     backupPath);
    else
        job.messages.ShowMessage(MSG_ERROR, reset ? MessageId::CodeplugIncomplete : MessageId::NoResponseOrUnsupported);
    return false;
}
