#pragma once
// Runs a radio job off the interface thread so that the main window and the
// progress window keep painting (an erase alone can take 35 s). The job code
// stays synchronous: what it sends to its progress target and its message
// sink is carried to the interface thread and applied there, and the job
// waits until that is done (a box until the user has dismissed it).
//
// Only one job runs at a time: while one runs, Run refuses another, the
// frame's menu bar and tool bar are disabled and the frame cannot be closed.
//
// Every job is handed a stop token: the progress window's Stop, Escape in
// the frame (for the jobs that open no progress window) and RequestStop ask
// the job to stop as an interrupt of the command line does. The request on
// the line finishes, the job ends as a failure ends it, its boxes say where
// it stopped, and its service-log line says "interrupted"; meanwhile the
// status bar adds " (stopping...)" to what it says of the job.
//
// Every job's line is traced into memory (LastTrace keeps the last job's, for
// "Save Line Trace") and every job appends its line to the program's service
// log, with the outcome the job returned.
#include "JobContext.h"
#include "JobOutcome.h"
#include "ServiceLog.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class CMainFrame;
class QShortcut;

// The desktop program's one link: its jobs run one at a time, each over it.
extern CRadioLink theRadioLink;

class JobRunner final : public QObject {
    Q_OBJECT
public:
    using Job = JobFunction;

    // frame: whose progress target receives the requests and whose commands
    // are disabled during a job; sink: where boxes are shown (interface thread).
    JobRunner(Program program, IPortProvider& ports, CMainFrame& frame, IMessageSink& sink);

    struct Options {
        bool waitCursor = false;      // show the wait cursor while the job runs
        IMessageSink* sink = nullptr; // another sink for this job's boxes (interface thread)
        std::string jobName = "job";  // the job's name in the service log ("write", "info", ...)
        std::string activity;         // what the status bar calls it ("Writing codeplug"); empty: jobName
        std::string file;             // the file the job reads or writes, for the status bar; empty: none
    };

    // The status bar's text while a job runs: "Writing codeplug: port sim, file codeplug.0".
    static std::string StatusText(const std::string& portName, const Options& options);

    // Runs job on a worker thread (RunGuardedJob: a job that throws ends as
    // failed, its text an error box) and returns its outcome when it has
    // ended; the interface thread keeps handling events meanwhile. A service
    // log that cannot be written is a warning (ServiceLogNotWritten) at the
    // end of the outcome's messages, and the status bar says it until the
    // next job. None, without running anything, while another job runs.
    std::optional<JobOutcome> Run(const std::string& portName, const Job& job) { return Run(portName, job, Options{}); }
    std::optional<JobOutcome> Run(const std::string& portName, const Job& job, const Options& options);

    bool Busy() const { return busy; }
    // Asks the running job to stop; nothing when none runs.
    void RequestStop();
    // The line trace of the last job that ran (text, see LineTraceWriter.h); empty before the first.
    const std::string& LastTrace() const { return lastTrace; }
    // The service-log entry of the last job that ran; none before the first.
    const std::optional<ServiceEntry>& LastEntry() const { return lastEntry; }

private:
    // Runs call on the interface thread and returns once it has run there.
    void OnInterfaceThread(const std::function<void()>& call);

    Program program;
    IPortProvider& ports;
    CMainFrame& frame;
    IMessageSink& sink;
    bool busy = false;
    StopToken* stopToken = nullptr; // the running job's
    QShortcut* stopKey = nullptr;   // Escape in the frame, while a job runs
    QString jobStatus;              // what the status bar says of the running job
    std::string lastTrace;
    std::optional<ServiceEntry> lastEntry;
};
