#pragma once
// One job on one radio of several that are served at the same time (the
// command lines' "write CODEPLUG --port A --port B", the desktop's "Program
// several radios"): over a link of its own, with its own boxes, its own
// progress and its own service-log line. The caller gives each radio a
// thread of its own and shows the result its way; nothing here prints.
#include "JobContext.h"
#include "JobOutcome.h"
#include "JobRecord.h"
#include "Messages.h"
#include "ServiceLog.h"

#include <string>

// What the job of one radio is given.
struct RadioJobSetup {
    Program program;
    std::string jobName; // its name in the service log ("write", "upgrade")
    std::string portName;
    std::string portSource = {}; // where a command line found the port ("option", ...); empty in the desktop programs
    IPortProvider& ports;        // where the job opens the port; its clock times the job
    IProgressTarget& progress;
    IMessageSink* sink = nullptr;    // told of each box as the job shows it; null: the boxes are only kept
    const StopToken* stop = nullptr; // asks the job to stop; null: nobody can
    bool logLater = false;           // the caller appends result.entry to the service log itself
    FrontEnd frontEnd = FrontEnd::CommandLine;
};

// How the job of one radio ended.
struct RadioJobResult {
    JobOutcome outcome; // with every box it showed, then its warnings (a service log not written)
    double seconds = 0; // how long it ran, by the port's clock
    JobRecord record;   // the radio and the files, as the service log has them
    ServiceEntry entry; // its service-log line, as appended (or to append: logLater)
};

// Runs job on setup.portName (RunGuardedJob: a job that throws ends as
// failed, so that one radio's fault never reaches the others') and appends
// its line to the program's service log (unless setup.logLater: then
// AppendRadioJobEntry does when the caller is ready).
RadioJobResult RunRadioJob(const RadioJobSetup& setup, const JobFunction& job);
// Appends result.entry to program's service log; a log that cannot be written
// is a warning (ServiceLogNotWritten) at the end of result.outcome.messages,
// not a failure.
void AppendRadioJobEntry(Program program, RadioJobResult& result);
