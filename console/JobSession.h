#pragma once
// What both command lines put around a job: its boxes and progress as text or
// as JSON Lines (--json), the line trace (--trace FILE) and the job's line in
// the service log.
//
// Text mode: the first line on standard error names the port and where it
// came from (PortLine). A file in use is a line on standard output:
//   Bootcode: /abs/ldr19.mot (SHA-256 ...)
//
// --json: standard output carries only JSON Lines, one object per event, each
// beginning with the schema of the lines ("schema":1, kJsonSchema), which
// changes only when a key changes its meaning or goes away:
//   {"schema":1,"event":"progress","status":"Writing EEPROM...","position":3,"range":24,"bar":true}
//   {"schema":1,"event":"progress",...,"bar":false,"wait_limit_ms":35000}  a hidden bar's wait has a limit
//   {"schema":1,"event":"progress","closed":true}
//   {"schema":1,"event":"message","kind":"error","id":20104,"caption":"Error","text":"...","detail":"..."}
//   {"schema":1,"event":"info",...}        what info and region print (ReportInfo)
//   {"schema":1,"event":"file","role":"bootcode","path":"/abs/ldr19.mot","sha256":"..."}  a file's content in use
//   {"schema":1,"event":"outcome","job":"write","ok":false,"exit":1,"port":"sim","port_source":"option",
//    "simulated":true,"radio":{...},"files":[{"role":..,"path":..,"sha256":..}],"detail":"Stage: ..."}
//   files carry "sha256" when the job read them; detail only after a failure that has one;
//   "reason":"interrupted" after "exit" when an interrupt stopped the job (Interrupt.h);
//   "warnings":["The line trace t.txt is incomplete: No space left on device"] (empty when none)
//   {"schema":1,"event":"message","kind":"warning","id":20263,...}  each warning, before the outcome
// Errors that stop a command before its job runs are messages too ("message"
// lines; "Error: ..." on standard error in text mode). A warning is a message
// (MSG_WARNING): in text mode a "Warning: ..." line on standard error.
#include "CliCommon.h"
#include "Console.h"
#include "JobContext.h"
#include "JobOutcome.h"
#include "JsonText.h"
#include "LineTraceWriter.h"
#include "ServiceLog.h"

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kJsonSchema = 1;

struct SessionOptions {
    std::string traceFile; // empty: no trace
    bool json = false;
};

class JobSession {
public:
    // job: the name in the service log ("write", "read", "info", ...).
    JobSession(Program program, const std::string& job, const PortChoice& port, IPortProvider& ports,
               const SessionOptions& options);
    ~JobSession();
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;

    // Names the port (text mode), opens the trace file and writes its first
    // line. False, after saying why (an error box), when that cannot be
    // written (a missing folder, a full disk): the job must not run without
    // the trace asked for. From here on an interrupt stops the job
    // (Interrupt.h).
    bool Start();
    const JobContext& Job() const { return *job; }
    JobRecord& Record() { return journal.Record(); }
    bool Json() const { return options.json; }

    // A JSON Lines object of event: {"schema":1,"event":"info", ...
    static JsonObject Event(std::string_view event);
    // The outcome event of a job that ended (Finish prints it in JSON mode).
    static JsonObject Outcome(const std::string& jobName, const JobOutcome& outcome, const PortChoice& port,
                              const JobRecord& record);
    // What a command shows besides boxes: text lines on standard output, or
    // in JSON mode the object json (begun with Event("info")).
    void ReportInfo(const std::string& text, const JsonObject& json) const;

    // Runs job (RunGuardedJob: a job that throws ends as failed) after Start.
    JobOutcome Run(const JobFunction& job);
    // Ends the job: closes the trace, appends its service log line, prints the
    // outcome in JSON mode, and returns the exit status. A trace that could not
    // be written to its end (the disk filled up while the job ran) and a log
    // that cannot be written are warnings (messages of kind MSG_WARNING,
    // also in the JSON outcome), not failures: the exit status tells what
    // happened to the radio.
    int Finish(JobOutcome outcome);

private:
    class JsonProgress;

    Program program;
    std::string jobName;
    PortChoice port;
    SessionOptions options;
    IPortProvider& basePorts;
    std::unique_ptr<ConsoleProgress> textProgress;
    std::unique_ptr<ConsoleSink> textSink;
    std::unique_ptr<IProgressTarget> jsonProgress;
    std::unique_ptr<IMessageSink> jsonSink;
    ServiceJournal journal;
    CMessages messages;
    CRadioLink link;
    std::ofstream traceFile;
    std::unique_ptr<LineTraceWriter> traceWriter;
    std::unique_ptr<TracedPorts> tracedPorts;
    std::optional<JobContext> job;
};
