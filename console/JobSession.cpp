#include "JobSession.h"

#include "CliCommon.h"
#include "ProgressModel.h"

#include <cctype>
#include <cstdio>

namespace {
void PrintLine(const std::string& json)
{
    std::fprintf(stdout, "%s\n", json.c_str());
    std::fflush(stdout);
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
        traceFile.open(options.traceFile, std::ios::binary | std::ios::trunc);
        if (!traceFile) {
            std::fprintf(stderr, "Error: --trace: cannot write %s\n", options.traceFile.c_str());
            return false;
        }
        traceWriter = std::make_unique<LineTraceWriter>(traceFile, basePorts.Clock().NowMs());
        BeginJobTrace(*traceWriter, program, jobName, port);
        tracedPorts = std::make_unique<TracedPorts>(basePorts, *traceWriter);
        ports = tracedPorts.get();
    }
    IProgressTarget& progress = jsonProgress ? *jsonProgress : static_cast<IProgressTarget&>(*textProgress);
    job.emplace(JobContext{*ports, messages, progress, port, &journal.Record()});
    job->fileUsed = [this](const std::string& role, const std::string& path, const std::string& sha256) {
        if (options.json) {
            PrintLine(JsonObject()
                          .AddString("event", "file")
                          .AddString("role", role)
                          .AddString("path", path)
                          .AddString("sha256", sha256)
                          .Text());
            return;
        }
        if (textProgress)
            textProgress->Interrupt();
        std::string name = role;
        if (!name.empty())
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        std::fprintf(stdout, "%s: %s (SHA-256 %s)\n", name.c_str(), path.c_str(), sha256.c_str());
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

int JobSession::Finish(bool ok)
{
    const int status = ok ? kExitOk : kExitFailed;
    if (traceWriter) {
        EndJobTrace(*traceWriter, ok);
        traceWriter->Flush();
    }
    std::string error;
    if (!AppendServiceEntry(ServiceLogPath(program), journal.Entry(ok), &error))
        std::fprintf(stderr, "Warning: the service log was not written: %s\n", error.c_str());
    if (options.json) {
        const JobRecord& record = journal.Record();
        JsonArray files;
        for (const auto& [role, path] : record.files) {
            JsonObject file;
            file.AddString("role", role).AddString("path", path);
            if (const std::string* sha256 = record.DigestOf(path))
                file.AddString("sha256", *sha256);
            files.Add(file.Text());
        }
        JsonObject outcome;
        outcome.AddString("event", "outcome")
            .AddString("job", jobName)
            .AddBool("ok", ok)
            .AddNumber("exit", status)
            .AddRaw("radio", RadioJson(record))
            .AddRaw("files", files.Text());
        if (!record.detail.empty())
            outcome.AddString("detail", record.detail);
        PrintLine(outcome.Text());
    }
    return status;
}
