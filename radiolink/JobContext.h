#pragma once
// What every radio job is handed by its caller (desktop dialog, command line
// or test): where ports come from, where boxes and progress go, which port.
#include "JobRecord.h"
#include "Messages.h"
#include "Progress.h"
#include "RadioLink.h"
#include "SerialDriver.h"
#include "StopToken.h"

#include <string>

struct JobContext {
    IPortProvider& ports;
    const CMessages& messages;
    IProgressTarget& progress;
    std::string portName;
    // Where the job notes the radio's identity and its files for the service
    // log; null when nobody keeps a log (tests, mostly).
    JobRecord* record = nullptr;
    // Asks the job to stop (an interrupt); null when nobody can.
    const StopToken* stop = nullptr;

    // Points theRadioLink at this job's boxes, clock and stop request.
    void PrepareLink() const { theRadioLink.SetEnvironment(&messages, &ports.Clock(), stop); }

    bool StopRequested() const { return stop && stop->Requested(); }
    // For a job that failed: when it was asked to stop, says so (the box the
    // closing box of the failure then follows).
    void SayIfInterrupted() const
    {
        if (StopRequested())
            messages.ShowMessage(MSG_ERROR, kInterrupted);
    }

    void NoteRadio(const std::string& key, const std::string& value) const
    {
        if (record)
            record->NoteRadio(key, value);
    }
    void NoteFile(const std::string& role, const std::string& path) const
    {
        if (record)
            record->NoteFile(role, path);
    }
};
