#include "JobSession.h"

#include "CliCommon.h"
#include "ProgressModel.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace {
void PrintLine(const std::string& json)
{
    std::fprintf(stdout, "%s\n", json.c_str());
    std::fflush(stdout);
}

// ": No space left on device" for errno, empty when errno says nothing.
std::string Reason(int error)
{
    return error ? ": " + std::generic_category().message(error) : std::string();
}

IMessageSink& SinkOf(std::unique_ptr<IMessageSink>& json, std::unique_ptr<ConsoleSink>& text)
{
    return json ? *json : static_cast<IMessageSink&>(*text);
}
} // namespace

class JobSession::JsonSink final : public IMessageSink {
public:
    void Show(const MessageBox& box) override
    {
        JsonObject line;
        line.AddString("event", "message");
        PrintLine(AddMessageFields(line, box).Text());
    }
};

class JobSession::JsonProgress final : public IProgressTarget {
public:
    explicit JsonProgress(Program program) : model(program, [this] { Changed(); }) {}
    void Send(unsigned request, long wParam) override { model.Send(request, wParam); }

private:
    void Changed()
    {
        JsonObject event;
        event.AddString("event", "progress");
        if (!model.Shown())
            event.AddBool("closed", true);
        else
            event.AddString("status", model.StatusText())
                .AddNumber("position", model.BarPosition())
                .AddNumber("range", model.BarRange())
                .AddBool("bar", model.BarVisible());
        PrintLine(event.Text());
    }
    ProgressModel model;
};

JobSession::JobSession(Program forProgram, const std::string& jobName, const std::string& portName,
                       IPortProvider& ports, const SessionOptions& sessionOptions)
    : program(forProgram), jobName(jobName), port(portName), options(sessionOptions), basePorts(ports),
      textProgress(sessionOptions.json ? nullptr : std::make_unique<ConsoleProgress>(forProgram, stderr)),
      textSink(sessionOptions.json ? nullptr : std::make_unique<ConsoleSink>(textProgress.get())),
      jsonProgress(sessionOptions.json ? std::make_unique<JsonProgress>(forProgram) : nullptr),
      jsonSink(sessionOptions.json ? std::make_unique<JsonSink>() : nullptr),
      journal(forProgram, jobName, portName, SinkOf(jsonSink, textSink)), messages(forProgram, journal)
{
}

JobSession::~JobSession() = default;

bool JobSession::Start()
{
    IPortProvider* ports = &basePorts;
    if (!options.traceFile.empty()) {
        errno = 0;
        traceFile.open(options.traceFile, std::ios::binary | std::ios::trunc);
        if (traceFile) {
            traceWriter = std::make_unique<LineTraceWriter>(traceFile, basePorts.Clock().NowMs());
            BeginJobTrace(*traceWriter, program, jobName, port); // flushed: a full disk shows here
        }
        if (!traceFile) {
            std::fprintf(stderr, "Error: --trace: cannot write %s%s\n", options.traceFile.c_str(),
                         Reason(errno).c_str());
            return false;
        }
        tracedPorts = std::make_unique<TracedPorts>(basePorts, *traceWriter);
        ports = tracedPorts.get();
    }
    IProgressTarget& progress = jsonProgress ? *jsonProgress : static_cast<IProgressTarget&>(*textProgress);
    job.emplace(JobContext{*ports, messages, progress, port, &journal.Record()});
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

int JobSession::Finish(bool ok)
{
    const int status = ok ? kExitOk : kExitFailed;
    std::vector<std::string> warnings;
    if (traceWriter) {
        EndJobTrace(*traceWriter, ok);
        traceWriter->Flush();
        errno = 0;
        traceFile.close(); // writes out what is left, or says that it could not
        if (traceFile.fail())
            warnings.push_back("the line trace " + options.traceFile + " is incomplete" + Reason(errno));
    }
    std::string error;
    if (!AppendServiceEntry(ServiceLogPath(program), journal.Entry(ok), &error))
        warnings.push_back("the service log was not written: " + error);
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "Warning: %s\n", warning.c_str());
    if (options.json) {
        JsonArray warningList;
        for (const std::string& warning : warnings)
            warningList.Add(JsonQuote(warning));
        JsonArray files;
        for (const auto& [role, path] : journal.Record().files)
            files.Add(JsonObject().AddString("role", role).AddString("path", path).Text());
        PrintLine(JsonObject()
                      .AddString("event", "outcome")
                      .AddString("job", jobName)
                      .AddBool("ok", ok)
                      .AddNumber("exit", status)
                      .AddRaw("radio", RadioJson(journal.Record()))
                      .AddRaw("files", files.Text())
                      .AddRaw("warnings", warningList.Text())
                      .Text());
    }
    return status;
}
