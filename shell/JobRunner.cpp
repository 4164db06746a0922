#include "JobRunner.h"
#include "Utf8Path.h"

#include "SerialDriver.h"
#include "LineTraceWriter.h"
#include "MainFrame.h"
#include "PrintableText.h"
#include "ProgressDialog.h"
#include "ServiceLog.h"

#include <QApplication>
#include <QEventLoop>
#include <QShortcut>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

CRadioLink theRadioLink;

namespace {

// The job's sink: forwards each box (and question) to the interface thread and
// returns when it was dismissed (answered). A wait cursor is lifted while the
// box is up.
class CarriedSink final : public IMessageSink {
public:
    CarriedSink(std::function<void(const std::function<void()>&)> toInterface, IMessageSink& target)
        : onInterface(std::move(toInterface)), sink(target)
    {}
    void Show(const BoxContent& box) override
    {
        Carry([&] { sink.Show(box); });
    }
    Answer Ask(const BoxContent& question) override
    {
        Answer answer = Answer::NotAsked;
        Carry([&] { answer = sink.Ask(question); });
        return answer;
    }

private:
    // Runs call on the interface thread with the wait cursor lifted.
    void Carry(const std::function<void()>& call)
    {
        onInterface([&] {
            const bool waiting = QApplication::overrideCursor() != nullptr;
            if (waiting)
                QApplication::restoreOverrideCursor();
            call();
            if (waiting)
                QApplication::setOverrideCursor(Qt::WaitCursor);
        });
    }

    std::function<void(const std::function<void()>&)> onInterface;
    IMessageSink& sink;
};

// The job's progress target: applies each request to the frame's model on the
// interface thread; Send returns once the window shows it.
class CarriedProgress final : public IProgressTarget {
public:
    CarriedProgress(std::function<void(const std::function<void()>&)> toInterface, IProgressTarget& target)
        : onInterface(std::move(toInterface)), progress(target)
    {}
    void Send(unsigned request, long wParam) override
    {
        onInterface([&] { progress.Send(request, wParam); });
    }

private:
    std::function<void(const std::function<void()>&)> onInterface;
    IProgressTarget& progress;
};

} // namespace

JobRunner::JobRunner(Program forProgram, IPortProvider& portProvider, CMainFrame& mainFrame, IMessageSink& boxSink)
    : QObject(&mainFrame), program(forProgram), ports(portProvider), frame(mainFrame), sink(boxSink)
{
    connect(&frame.ProgressWindow(), &ProgressDialog::stopRequested, this, &JobRunner::RequestStop);
    // Jobs that open no progress window (Radio Info, the Regional ID) stop by Escape in the frame.
    stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), &frame);
    stopKey->setEnabled(false);
    connect(stopKey, &QShortcut::activated, this, &JobRunner::RequestStop);
}

void JobRunner::RequestStop()
{
    if (!stopToken || stopToken->Requested())
        return;
    stopToken->Request();
    frame.SetJobRunning(true, jobStatus + QStringLiteral(" (stopping...)"));
}

void JobRunner::OnInterfaceThread(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

std::string JobRunner::StatusText(const std::string& portName, const Options& options)
{
    // The port may come from the settings file, the file's name from anywhere.
    std::string text =
        (options.activity.empty() ? options.jobName : options.activity) + ": port " + Printable(portName);
    if (!options.file.empty()) // its name: a whole path would not fit beside the panes
        text += ", file " + Printable(Utf8FromPath(PathFromUtf8(options.file).filename()));
    return text;
}

std::optional<JobOutcome> JobRunner::Run(const std::string& portName, const Job& job, const Options& options)
{
    if (busy)
        return std::nullopt;
    busy = true;
    jobStatus = QString::fromStdString(StatusText(portName, options));
    frame.SetJobRunning(true, jobStatus);
    if (options.waitCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);

    auto toInterface = [this](const std::function<void()>& call) { OnInterfaceThread(call); };
    CarriedSink carriedSink(toInterface, options.sink ? *options.sink : sink);
    CarriedProgress carriedProgress(toInterface, frame.ProgressTarget());
    ServiceJournal journal(program, options.jobName, portName, carriedSink);
    journal.Record().simulated = IsSimulatedPort(portName);
    const CMessages messages(program, journal);
    std::ostringstream traceText;
    LineTraceWriter trace(traceText, ports.Clock().NowMs());
    BeginJobTrace(trace, program, options.jobName, portName);
    TracedPorts tracedPorts(ports, trace);
    StopToken stop;
    stopToken = &stop;
    stopKey->setEnabled(true);
    JobContext context{tracedPorts, theRadioLink, messages, carriedProgress, portName, &journal.Record()};
    context.frontEnd = FrontEnd::Desktop;
    context.stop = &stop;

    QEventLoop loop;
    JobOutcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        outcome = RunGuardedJob(context, journal, job);
        done = true;
        // Queued: the loop may not have started yet; the event waits for it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop ends early only when the whole application is told to quit;
    // the job may still be waiting for the interface thread, so keep serving it.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    worker.join();
    stopToken = nullptr;
    stopKey->setEnabled(false);

    EndJobTrace(trace, outcome.Ok());
    lastTrace = traceText.str();
    // A log that cannot be written must not stop the program's work; the
    // status bar says so until the next job.
    std::string logError;
    lastEntry = journal.Entry(outcome.Ok(), outcome.Interrupted());
    QString warning;
    if (!AppendServiceEntry(ServiceLogPath(program), *lastEntry, &logError)) {
        outcome.messages.push_back(FilledBox(program, MSG_WARNING, MessageId::ServiceLogNotWritten, {logError}));
        warning = QStringLiteral("Ready. ") + QString::fromStdString(outcome.messages.back().text);
    }

    if (options.waitCursor)
        QApplication::restoreOverrideCursor();
    busy = false;
    frame.SetJobRunning(false, warning);
    return outcome;
}
