#pragma once
// What every radio job is handed by its caller (desktop dialog, command line
// or test): where ports come from, where boxes and progress go, which port.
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

    // Points theRadioLink at this job's boxes and clock.
    void PrepareLink() const { theRadioLink.SetEnvironment(&messages, &ports.Clock()); }
};
