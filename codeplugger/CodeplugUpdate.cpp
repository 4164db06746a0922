#include "CodeplugUpdate.h"
#include "CodeplugStages.h"
#include "Utf8Path.h"

#include "EepromSafety.h"
#include "RadioConnection.h"
#include "SRecord.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <vector>

using namespace CodeplugLayout;

DecodedCodeplug DecodeCodeplugFile(const std::filesystem::path& path)
{
    DecodedCodeplug file;
    file.image.assign(kImageCapacity, 0);
    SRecordFile reader(kImageCapacity);
    file.opened = reader.Open(path);
    SRecordImage decoded{file.image.data(), 0};
    file.ok = file.opened && reader.DecodeAll(decoded, kImageCapacity);
    file.length = static_cast<int>(decoded.length);
    if (!file.ok)
        file.error = reader.ErrorDetail();
    else
        file.header = reader.Header();
    return file;
}

namespace {
// Reads the whole file into image before the radio is touched: a file that
// cannot be read, holds a bad record or no data at all never reaches a radio.
// path: the file's name as the job was given it and shows it.
bool LoadImage(const JobContext& job, const std::string& path, DecodedCodeplug& file)
{
    file = DecodeCodeplugFile(PathFromUtf8(path));
    if (!file.ok) {
        job.messages.ShowMessageDetail(
            MSG_ERROR, file.opened ? MessageId::SRecordError : MessageId::OpenEepromFileFailed, file.error);
        return false;
    }
    if (file.length == 0) {
        job.messages.ShowMessageWith(MSG_ERROR, MessageId::CodeplugEmpty, path);
        return false;
    }
    return true;
}

enum class Origin { Same, Allowed, Refused, ReadFailed };

// Whether a file saved from the radio fileSerial (empty: a radio that does not
// tell it) may go into the connected one: the same radio, or another with the
// caller's leave (the option, or a Yes to the question). A refusal says so
// with both serial numbers. A file from an unknown radio is from another
// radio, unless the connected one does not tell its serial number either:
// then nothing tells them apart, which is said before the write goes on.
Origin CheckOrigin(const JobContext& job, const CodeplugOptions& options, const std::string& fileSerial)
{
    std::string radioSerial;
    if (!ReadRadioSerial(job, radioSerial))
        return Origin::ReadFailed;
    if (radioSerial.empty() && fileSerial.empty()) {
        job.messages.ShowMessage(MSG_INFO, MessageId::NeitherRadioKnown);
        return Origin::Same;
    }
    if (radioSerial == fileSerial)
        return Origin::Same;
    const std::string shown = radioSerial.empty() ? "unknown" : radioSerial;
    const std::string fileShown = fileSerial.empty() ? "unknown" : fileSerial;
    if (options.allowOtherRadio) {
        job.messages.ShowMessageWith(MSG_INFO, MessageId::OtherRadioAllowed, {fileShown, shown});
        return Origin::Allowed;
    }
    switch (job.messages.Question(MessageId::OtherRadioQuestion, {fileShown, shown})) {
    case Answer::Yes: return Origin::Allowed;
    case Answer::No:
        // The user's own choice: said, not reported as a failure.
        job.messages.ShowMessageWith(MSG_INFO, MessageId::OtherRadioDeclined, {fileShown, shown});
        break;
    case Answer::NotAsked:
        job.messages.ShowMessageWith(MSG_ERROR,
                                     job.Desktop() ? MessageId::OtherRadioRefusedBox : MessageId::OtherRadioRefused,
                                     {fileShown, shown});
        break;
    }
    return Origin::Refused;
}

} // namespace

namespace CodeplugStage {

void ReadKeptItems(CodeplugRun& run)
{
    const CodeplugOptions& options = run.options;
    IProgressTarget& progress = run.job.progress;
    if (options.writeHardware && options.keepHardwareData) {
        for (const auto& piece : kRadioDataPieces) {
            if (run.ok)
                run.ok = run.radio.ReadEeprom(run.kept.hardwareBlock + piece[0], piece[0], piece[1]);
            progress.Send(PM_SET_POS, options.writeApplication ? 1 : 4);
        }
        // The radio's own data are written in place of the file's: a write
        // that breaks off anywhere never leaves the file's there.
        if (run.ok)
            std::copy(std::begin(run.kept.hardwareBlock) + kRadioDataPieces[0][0], std::end(run.kept.hardwareBlock),
                      run.image.begin() + kRadioDataPieces[0][0]);
    }
    if (options.writeApplication && run.ok) {
        if (options.keepRegionalId && run.ok)
            run.ok = run.radio.ReadRegionalId(run.kept.regionalId);
        progress.Send(PM_SET_POS, 2);
        if (options.keepSerialNumber && run.ok)
            run.ok = run.radio.ReadSerialNumber(run.kept.serialNumber);
        progress.Send(PM_SET_POS, 3);
        if (options.keepEsn && run.ok)
            run.ok = run.radio.ReadEsn(run.kept.esn);
        progress.Send(PM_SET_POS, 4);
    }
}

// Reads what the write will overwrite and saves it; shows why it could not
// (each box says that nothing was written).
void SaveBackup(CodeplugRun& run)
{
    if (!run.options.backup || !run.ok)
        return;
    const JobContext& job = run.job;
    run.stoppedBeforeWrite = true; // until the backup is saved
    run.ok = false;
    const EepromRange range = BackupRange(run.options, run.length);
    if (range.Empty()) {
        run.ok = true;
        run.stoppedBeforeWrite = false;
        return;
    }
    job.progress.Send(PM_SET_STATUS, MessageId::SavingBackup);
    RadioIdentity identity;
    if (!ReadRadioIdentity(job, identity)) {
        // An interrupted read is no fault of the radio's: the job says why it stopped.
        if (!job.StopRequested())
            job.messages.ShowMessage(MSG_ERROR, MessageId::BackupUnreadable);
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(range.to));
    if (!ReadEepromRange(run.radio, 0, range.to, bytes.data(), job.progress)) {
        if (job.StopRequested())
            return;
        // A radio that answers, but not with the memory asked for, will not
        // give it on another try either.
        const LinkStatus why = job.link.Status();
        const bool refused = why == LINK_OK || why == LINK_NOT_SUPPORTED;
        const MessageId::Id refusal = job.Desktop() ? MessageId::BackupReadsRefusedBox : MessageId::BackupReadsRefused;
        job.messages.ShowMessage(MSG_ERROR, refused ? refusal : MessageId::BackupUnreadable);
        return;
    }
    const std::filesystem::path folder = BackupFolder(run.options.backupFolder);
    std::filesystem::path path;
    std::string error;
    if (!::SaveBackup(folder, identity, std::time(nullptr), bytes.data(), bytes.size(), path, &error)) {
        job.messages.ShowMessageWithReason(MSG_ERROR, MessageId::BackupNotSaved, Utf8FromPath(folder), error);
        return;
    }
    run.backupPath = Utf8FromPath(path);
    job.NoteFile("backup", run.backupPath);
    run.held = std::move(bytes);
    run.ok = true;
    run.stoppedBeforeWrite = false;
}

void WriteAreas(CodeplugRun& run)
{
    // A stage's status shows only when the stage runs: after a failure the
    // window (and the command line's log of it) goes straight to the reset.
    if (run.ok)
        run.job.progress.Send(PM_SET_STATUS, MessageId::WritingEeprom);
    const CodeplugOptions& options = run.options;
    // What the backup has just read of the radio spares the pieces it holds.
    const uint8_t* held = options.writeAll || run.held.empty() ? nullptr : run.held.data();
    const auto write = [&](int from, int count) {
        if (!run.ok)
            return;
        CRadioConnection::PieceCount pieces;
        run.ok =
            run.radio.WriteEepromChanges(run.image.data() + from, from, count, held ? held + from : nullptr, pieces);
        run.pieces.sent += pieces.sent;
        run.pieces.held += pieces.held;
        if (pieces.sent > 0)
            run.sent.push_back({from, from + count});
    };
    if (options.writeHardware && options.writeApplication) {
        write(0, run.length);
    } else {
        // Only what the file holds is written: a short file must not put the
        // zeros beyond its end into the radio.
        if (options.writeHardware)
            write(0, std::min(run.length, kHardwareEnd));
        if (options.writeApplication)
            write(kApplicationStart, run.length - kApplicationStart);
    }
    // The radio's own data: the hardware data went with the image, the kept
    // identity is written after the verify.
    if (run.ok)
        run.job.progress.Send(PM_SET_STATUS, MessageId::WritingRadioData);
    run.job.progress.Send(PM_SET_RANGE, 4);
}

// Before the identity restores: a radio may keep those values in its
// EEPROM, where they would differ from the image. A range in which no piece
// was sent holds the image already: the backup read it so.
void Verify(CodeplugRun& run)
{
    if (!run.options.verify || !run.ok)
        return;
    const JobContext& job = run.job;
    if (!run.sent.empty())
        job.progress.Send(PM_SET_STATUS, MessageId::VerifyingEeprom);
    for (const EepromRange& range : run.sent) {
        if (!run.ok)
            break;
        int difference = 0;
        switch (VerifyEepromRange(run.radio, range.from, range.to, run.image.data() + range.from, job.progress,
                                  difference)) {
        case VerifyOutcome::Same: break;
        case VerifyOutcome::Different:
            job.messages.ShowMessageWith(MSG_ERROR, MessageId::VerifyFailedAt, EepromAddressText(difference));
            run.ok = false;
            break;
        case VerifyOutcome::ReadFailed: run.ok = false; break;
        }
    }
    // The identity restores go on with their own bar (and status, when
    // there is one to restore).
    const CodeplugOptions& options = run.options;
    if (run.ok && options.writeApplication && (options.keepRegionalId || options.keepSerialNumber || options.keepEsn))
        job.progress.Send(PM_SET_STATUS, MessageId::WritingRadioData);
    job.progress.Send(PM_SET_RANGE, 4);
}

void RestoreKeptIdentity(CodeplugRun& run)
{
    const CodeplugOptions& options = run.options;
    if (!options.writeApplication || !run.ok)
        return;
    IProgressTarget& progress = run.job.progress;
    if (options.keepRegionalId && run.ok)
        run.ok = run.radio.WriteRegionalId(run.kept.regionalId[0]);
    progress.Send(PM_SET_POS, 2);
    if (options.keepSerialNumber && run.ok)
        run.ok = run.radio.WriteSerialNumber(run.kept.serialNumber);
    progress.Send(PM_SET_POS, 3);
    if (options.keepEsn && run.ok)
        run.ok = run.radio.WriteEsn(run.kept.esn);
    progress.Send(PM_SET_POS, 4);
}

std::optional<Closing> ClosingBox(bool ok, bool reset, bool resetAnswered, bool stoppedBeforeWrite, bool stopRequested,
                                  bool backupSaved)
{
    if (ok && reset)
        return backupSaved ? Closing{MSG_INFO, MessageId::ReadyBackupSaved, true}
                           : Closing{MSG_INFO, MessageId::Ready, false};
    // A failed step has shown its own box; the closing box says how the run
    // ended, never "Ready!" after a failure, and names the backup once one
    // was saved: after a failure is when the technician needs it.
    if (stoppedBeforeWrite) {
        // The failed step's box said so; an interrupt has no such box.
        if (stopRequested)
            return Closing{MSG_ERROR, MessageId::StoppedBeforeWrite, false};
        return std::nullopt;
    }
    // A radio silent since a failed step: the write broke off, and "not
    // supported radio type" would be a guess.
    if (backupSaved && !reset && !ok && !resetAnswered)
        return Closing{MSG_ERROR, MessageId::NoAnswerPartlyWritten, true};
    if (backupSaved)
        return Closing{MSG_ERROR, reset ? MessageId::CodeplugIncompleteWithBackup : MessageId::NoResetWithBackup, true};
    return Closing{MSG_ERROR, reset ? MessageId::CodeplugIncomplete : MessageId::NoResponseOrUnsupported, false};
}

bool Reset(CodeplugRun& run)
{
    const JobContext& job = run.job;
    // An interrupted run ends as a failed one: the radio is reset, and the
    // closing box names the backup.
    if (!run.ok)
        job.SayIfInterrupted();
    job.progress.Send(PM_SET_STATUS, MessageId::ResettingRadio);
    job.progress.Send(PM_HIDE_BAR, 0);
    const bool reset = run.radio.ResetRadio();
    const LinkStatus why = reset ? LINK_OK : job.link.Status();
    const bool resetAnswered = why == LINK_OK || why == LINK_NOT_SUPPORTED;
    job.progress.Send(PM_CLOSE, 0);

    const std::optional<Closing> closing =
        ClosingBox(run.ok, reset, resetAnswered, run.stoppedBeforeWrite, job.StopRequested(), !run.backupPath.empty());
    const int pieces = run.pieces.sent + run.pieces.held;
    if (pieces > 0) {
        job.NoteFigure("pieces_sent", run.pieces.sent);
        job.NoteFigure("pieces_held", run.pieces.held);
    }
    if (closing) {
        // A finished write says what it sent.
        std::string detail;
        if (closing->kind == MSG_INFO && pieces > 0)
            detail = run.pieces.held == 0
                         ? "Pieces written: all " + std::to_string(pieces) + "."
                         : "Pieces written: " + std::to_string(run.pieces.sent) + " of " + std::to_string(pieces) +
                               "; the radio already held the other " + std::to_string(run.pieces.held) + ".";
        if (closing->namesBackup)
            job.messages.ShowMessageWithDetail(closing->kind, closing->id, run.backupPath, detail);
        else
            job.messages.ShowMessageDetail(closing->kind, closing->id, detail);
    }
    return run.ok && reset;
}

} // namespace CodeplugStage

JobOutcome RunCodeplugUpdate(const JobContext& job, const std::string& codeplugPath, const CodeplugOptions& options)
{
    job.NoteFile("codeplug", codeplugPath);
    DecodedCodeplug file;
    if (!LoadImage(job, codeplugPath, file))
        return job.Outcome(false);

    CRadioConnection radio(job, kUpdateBaud);
    if (!radio.IsOpen())
        return job.Outcome(false);
    CodeplugRun run(job, radio, options, std::move(file.image), file.length);

    job.progress.Send(PM_OPEN, 4);
    job.progress.Send(PM_SET_STATUS, MessageId::CheckingRadioData);
    if (const std::optional<std::string> fileSerial = OriginSerial(file.header)) {
        const Origin origin = CheckOrigin(job, options, *fileSerial);
        run.ok = origin == Origin::Same || origin == Origin::Allowed;
        run.stoppedBeforeWrite = origin == Origin::Refused;
    }
    using namespace CodeplugStage;
    ReadKeptItems(run);
    SaveBackup(run);
    WriteAreas(run);
    Verify(run);
    run.image.clear();
    RestoreKeptIdentity(run);
    return job.Outcome(Reset(run));
}
