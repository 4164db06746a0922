#pragma once
// One job on one radio of several that are served at the same time (the
// command lines' "write CODEPLUG --port A --port B", the desktop's "Program
// several radios"): over a link of its own (RunOnPort), with its own boxes,
// its own progress and its own service-log line. The caller gives each radio
// a thread of its own and shows the result its way; nothing here prints.
#include "JobContext.h"
#include "JobRecord.h"
#include "Messages.h"
#include "ServiceLog.h"

#include <functional>
#include <string>
#include <vector>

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
    bool ok = false;
    bool interrupted = false;          // it failed after it was asked to stop
    double seconds = 0;                // how long it ran, by the port's clock
    JobRecord record;                  // the radio and the files, as the service log has them
    std::vector<BoxContent> boxes;     // every box it showed, in order
    std::vector<std::string> warnings; // what went wrong around the job ("the service log was not written: ...")
    ServiceEntry entry;                // its service-log line, as appended (or to append: logLater)
};

// Runs job on setup.portName and appends its line to the program's service
// log (unless setup.logLater: then AppendRadioJobEntry does when the caller
// is ready). A job that throws ends as failed, its error as its last box, so that
// one radio's fault never reaches the others'; a log that cannot be written
// is a warning, not a failure.
RadioJobResult RunRadioJob(const RadioJobSetup& setup, const std::function<bool(const JobContext&)>& job);
// Appends result.entry to program's service log; a log that cannot be written
// is a warning in result.warnings.
void AppendRadioJobEntry(Program program, RadioJobResult& result);
