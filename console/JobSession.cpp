/*
 * Wraps one job in either text or JSON output, chosen once in the constructor from options.json:
 * text mode builds the console progress and sink, JSON mode builds JsonProgress and JsonSink, and
 * the journal and its messages report through whichever sink exists. Calls must come in the order
 * Start, Run, Finish. Start opens the optional trace, wraps the ports in TracedPorts and builds
 * the JobContext that Run uses. Finish closes the trace, appends the journal's service-log line
 * and, in JSON mode, prints the outcome.
 */
#include "JobSession.h"
#include "Utf8Path.h"

#include "CliCommon.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "PrintableText.h"
#include "ProgressModel.h"
#include "StopToken.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace {
// ": No space left on device" for errno, empty when errno says nothing.
std::string Reason(int error) { return error ? ": " + std::generic_category().message(error) : std::string(); }

// The constructor sets exactly one of the two, so the JSON sink is chosen whenever it exists.
IMessageSink& SinkOf(std::unique_ptr<IMessageSink>& json, std::unique_ptr<ConsoleSink>& text)
{
    return json ? *json : static_cast<IMessageSink&>(*text);
}

// Shows each box through next and keeps it in kept.
class KeptSink final : public IMessageSink {
public:
    KeptSink(IMessageSink& shown, std::vector<BoxContent>& keptBoxes) : next(shown), kept(keptBoxes) {}
    void Show(const BoxContent& box) override
    {
        // The box is kept before it is shown, so it lands in outcome.messages even though Finish's
        // warnings bypass the journal.
        kept.push_back(box);
        next.Show(box);
    }

private:
    IMessageSink& next;
    std::vector<BoxContent>& kept;
};
} // namespace

// ProgressModel calls Changed on each change, and each change prints one whole progress line.
class JobSession::JsonProgress final : public IProgressTarget {
public:
    explicit JsonProgress(Program program) : model(program, [this] { Changed(); }) {}
    void Send(unsigned request, long wParam) override { model.Send(request, wParam); }

private:
    void Changed()
    {
        JsonObject event = JobSession::Event("progress");
        if (!model.Shown())
            event.AddBool("closed", true);
        else
            event.AddString("status", model.StatusText())
                .AddNumber("position", model.BarPosition())
                .AddNumber("range", model.BarRange())
                .AddBool("bar", model.BarVisible());
        // The wait limit is added to closed and shown events alike, but only when the limit is
        // positive.
        if (model.WaitLimitMs() > 0)
            event.AddNumber("wait_limit_ms", model.WaitLimitMs());
        PrintLine(event.Text());
    }
    ProgressModel model;
};

JsonObject JobSession::Event(std::string_view event)
{
    JsonObject line;
    line.AddNumber("schema", kJsonSchema).AddString("event", event);
    return line;
}

// The journal is declared after both sinks, so SinkOf reads initialized pointers here, and
// messages is declared after the journal it writes through.
JobSession::JobSession(Program forProgram, const std::string& jobName, const PortChoice& portChoice,
                       IPortProvider& ports, const SessionOptions& sessionOptions)
    : program(forProgram), jobName(jobName), port(portChoice), options(sessionOptions), basePorts(ports),
      textProgress(sessionOptions.json ? nullptr : std::make_unique<ConsoleProgress>(forProgram, stderr)),
      textSink(sessionOptions.json ? nullptr : std::make_unique<ConsoleSink>(textProgress.get())),
      jsonProgress(sessionOptions.json ? std::make_unique<JsonProgress>(forProgram) : nullptr),
      jsonSink(sessionOptions.json ? std::make_unique<JsonSink>() : nullptr),
      journal(forProgram, jobName, portChoice.name, SinkOf(jsonSink, textSink)), messages(forProgram, journal)
{
    journal.Record().portSource = port.source;
    journal.Record().simulated = IsSimulatedPort(port.name);
}

JobSession::~JobSession() = default;

bool JobSession::Start()
{
    if (!options.json) {
        // Flushed, so the port line comes out before any progress the job writes to standard
        // error.
        std::fprintf(stderr, "%s\n", PortLine(port).c_str());
        std::fflush(stderr);
    }
    IPortProvider* ports = &basePorts;
    if (!options.traceFile.empty()) {
        const CMessages refusal(program, SinkOf(jsonSink, textSink));
        // The check runs before the truncating open, so a refused path is never opened or emptied.
        if (const std::error_code refused = CheckOutputFile(PathFromUtf8(options.traceFile))) {
            refusal.ShowMessageWith(MSG_ERROR, MessageId::TraceNotWritten,
                                    {options.traceFile, ": " + refused.message()});
            return false;
        }
        // Cleared so that Reason reports only what open or the first trace write set; if neither
        // sets errno, the reason is empty.
        errno = 0;
        traceFile.open(PathFromUtf8(options.traceFile), std::ios::binary | std::ios::trunc);
        if (traceFile) {
            traceWriter = std::make_unique<LineTraceWriter>(traceFile, basePorts.Clock().NowMs());
            BeginJobTrace(*traceWriter, program, jobName, port.name); // flushed: a full disk shows here
        }
        // Checked again after BeginJobTrace, because that flushed first write can fail, for
        // example on a full disk, even when open succeeded.
        if (!traceFile) {
            refusal.ShowMessageWith(MSG_ERROR, MessageId::TraceNotWritten, {options.traceFile, Reason(errno)});
            return false;
        }
        // From here on the job goes through tracedPorts, which writes to traceWriter; both must
        // outlive the job, and they are session members.
        tracedPorts = std::make_unique<TracedPorts>(basePorts, *traceWriter);
        ports = tracedPorts.get();
    }
    IProgressTarget& progress = jsonProgress ? *jsonProgress : static_cast<IProgressTarget&>(*textProgress);
    // job stays empty until this point, so Job() and Run before a successful Start would
    // dereference an empty optional.
    job.emplace(JobContext{*ports, link, messages, progress, port.name, &journal.Record()});
    job->stop = &InstallInterruptHandlers();
    job->fileUsed = [this](const std::string& role, const std::string& path, const std::string& sha256) {
        if (options.json) {
            PrintLine(Event("file").AddString("role", role).AddString("path", path).AddString("sha256", sha256).Text());
            return;
        }
        if (textProgress)
            textProgress->Interrupt();
        std::string name = role;
        // The role is capitalized for the text line, so "bootcode" prints as "Bootcode:
        // /abs/ldr19.mot (SHA-256 ...)".
        if (!name.empty())
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        std::fprintf(stdout, "%s: %s (SHA-256 %s)\n", name.c_str(), Printable(path).c_str(), sha256.c_str());
        std::fflush(stdout);
    };
    return true;
}

void JobSession::ReportInfo(const std::string& text, const JsonObject& json) const
{
    if (!options.json) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    PrintLine(json.Text());
}

JsonObject JobSession::Outcome(const std::string& jobName, const JobOutcome& outcome, const PortChoice& port,
                               const JobRecord& record)
{
    JsonArray files;
    for (const auto& [role, path] : record.files) {
        JsonObject file;
        file.AddString("role", role).AddString("path", path);
        // sha256 is added only when the record has a digest for that path, which it has only for
        // files the job read.
        if (const std::string* sha256 = record.DigestOf(path))
            file.AddString("sha256", *sha256);
        files.Add(file.Text());
    }
    JsonObject event = Event("outcome");
    // Uses the same choice as Finish's return value, so the printed exit matches the process's
    // exit status.
    event.AddString("job", jobName).AddBool("ok", outcome.Ok()).AddNumber("exit", outcome.Ok() ? kExitOk : kExitFailed);
    if (outcome.Interrupted())
        event.AddString("reason", "interrupted");
    event.AddString("port", port.name)
        .AddString("port_source", port.source)
        .AddBool("simulated", record.simulated)
        .AddRaw("radio", RadioJson(record))
        .AddRaw("files", files.Text());
    JsonArray warningList;
    for (const std::string& warning : outcome.Warnings())
        warningList.Add(JsonQuote(warning));
    event.AddRaw("warnings", warningList.Text());
    // The detail key is left out entirely when it is empty, rather than printed as "".
    if (!record.detail.empty())
        event.AddString("detail", record.detail);
    if (!record.figures.empty())
        event.AddRaw("figures", FiguresJson(record));
    return event;
}

JobOutcome JobSession::Run(const JobFunction& jobFunction) { return RunGuardedJob(*job, journal, jobFunction); }

int JobSession::Finish(JobOutcome outcome)
{
    // Shown as they come, past the journal: the service log's line is the job's.
    KeptSink warnings(SinkOf(jsonSink, textSink), outcome.messages);
    const CMessages warn(program, warnings);
    // The trace is ended and closed before the service-log line is appended, so a close failure
    // can still be shown as a warning.
    if (traceWriter) {
        EndJobTrace(*traceWriter, outcome.Ok());
        traceWriter->Flush();
        errno = 0;
        traceFile.close(); // writes out what is left, or says that it could not
        if (traceFile.fail())
            warn.ShowMessageWith(MSG_WARNING, MessageId::LineTraceIncomplete, {options.traceFile, Reason(errno)});
    }
    std::string error;
    // A write failure only adds a warning; the exit status is unchanged and still reports what
    // happened to the radio.
    if (!AppendServiceEntry(ServiceLogPath(program), journal.Entry(outcome.Ok(), outcome.Interrupted()), &error))
        warn.ShowMessageWith(MSG_WARNING, MessageId::ServiceLogNotWritten, {error});
    // The JSON outcome is printed after both warnings could be shown, so any warning message comes
    // before the outcome line.
    if (options.json)
        PrintLine(Outcome(jobName, outcome, port, journal.Record()).Text());
    return outcome.Ok() ? kExitOk : kExitFailed;
}
