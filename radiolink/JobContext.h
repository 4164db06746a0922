#pragma once
// What every radio job is handed by its caller (desktop dialog, command line
// or test): where ports come from, where boxes and progress go, which port.
#include "JobRecord.h"
#include "Messages.h"
#include "Progress.h"
#include "RadioLink.h"
#include "SerialDriver.h"

#include <string>

struct JobContext {
    IPortProvider& ports;
    const CMessages& messages;
    IProgressTarget& progress;
    std::string portName;
    // Where the job notes the radio's identity and its files for the service
    // log; null when nobody keeps a log (tests, mostly).
    JobRecord* record = nullptr;

    // Points theRadioLink at this job's boxes and clock.
    void PrepareLink() const { theRadioLink.SetEnvironment(&messages, &ports.Clock()); }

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
