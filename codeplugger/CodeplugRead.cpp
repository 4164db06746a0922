/*
 * Reads the connected radio's EEPROM from address 0 into an S-record codeplug file. The size and
 * output name are checked before the radio is opened. The identity read supplies the serial number
 * for the file's header. The radio is reset whether or not the read and save worked, and only
 * after the reset is one closing box chosen.
 */
#include "CodeplugRead.h"
#include "Utf8Path.h"

#include "CodeplugUpdate.h"
#include "EepromSafety.h"
#include "OutputFile.h"
#include "RadioConnection.h"
#include "SRecordWriter.h"

#include <vector>

JobOutcome RunCodeplugRead(const JobContext& job, const std::string& outputPath, int size)
{
    // Zero, a negative size or one above the image capacity stops the job before the output name
    // is checked or the radio is opened.
    if (size <= 0 || size > CodeplugLayout::kImageCapacity) {
        job.messages.ShowMessage(MSG_ERROR, MessageId::CodeplugNotRead);
        return job.Outcome(false);
    }
    // A name that is no file (a device, a pipe, a folder) is refused before
    // the radio is read: writing the codeplug there would lose it.
    if (const std::error_code refused = CheckOutputFile(PathFromUtf8(outputPath))) {
        job.messages.ShowMessageWithReason(MSG_ERROR, MessageId::CodeplugFileNotWritten, outputPath,
                                           "cannot write " + outputPath + ": " + refused.message());
        return job.Outcome(false);
    }
    CRadioConnection radio(job, CodeplugLayout::kUpdateBaud);
    if (!radio.IsOpen())
        return job.Outcome(false);
    IProgressTarget& progress = job.progress;
    progress.Send(PM_OPEN, 1);
    progress.Send(PM_SET_STATUS, MessageId::ReadingEeprom);
    RadioIdentity identity;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The && short-circuits: a failed identity read skips the EEPROM read, and either failure
    // counts as an unread codeplug.
    const bool read = ReadRadioIdentity(job, identity) && ReadEepromRange(radio, 0, size, bytes.data(), progress);
    bool saved = false;
    std::string error;
    if (read) {
        saved = WriteSRecordFile(PathFromUtf8(outputPath), bytes.data(), bytes.size(), 0, ReadHeader(identity.serial),
                                 &error);
        if (saved)
            job.NoteFile("output", outputPath);
    }
    if (!read)
        job.SayIfInterrupted();
    progress.Send(PM_SET_STATUS, MessageId::ResettingRadio);
    progress.Send(PM_HIDE_BAR, 0);
    // The reset runs whatever the read and save did; its result picks the box only when both of
    // them succeeded.
    const bool reset = radio.ResetRadio();
    progress.Send(PM_CLOSE, 0);

    // The earliest failure wins: a failed read hides the save and reset results, and a failed save
    // hides the reset result.
    if (!read)
        job.messages.ShowMessage(MSG_ERROR, MessageId::CodeplugNotRead);
    else if (!saved)
        job.messages.ShowMessageWithReason(MSG_ERROR, MessageId::CodeplugFileNotWritten, outputPath, error);
    else if (!reset)
        job.messages.ShowMessage(MSG_ERROR, MessageId::NoResponseOrUnsupported);
    else
        job.messages.ShowMessageWith(MSG_INFO, MessageId::CodeplugReadSaved, outputPath);
    return job.Outcome(read && saved && reset);
}
