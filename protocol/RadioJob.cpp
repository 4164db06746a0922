#include "RadioJob.h"

#include "ServiceLog.h"

namespace {
// Where the boxes go when nobody is told of them as they come: nowhere (the
// journal keeps them). Questions are not asked, so the job takes No.
class NoSink final : public IMessageSink {
public:
    void Show(const BoxContent&) override {}
};
} // namespace

RadioJobResult RunRadioJob(const RadioJobSetup& setup, const JobFunction& job)
{
    NoSink nowhere;
    ServiceJournal journal(setup.program, setup.jobName, setup.portName, setup.sink ? *setup.sink : nowhere);
    journal.Record().portSource = setup.portSource;
    journal.Record().simulated = IsSimulatedPort(setup.portName);
    IClock& clock = setup.ports.Clock();
    const uint64_t start = clock.NowMs();
    CRadioLink link;
    const CMessages messages(setup.program, journal);
    JobContext context{setup.ports, link, messages, setup.progress, setup.portName, &journal.Record()};
    context.stop = setup.stop;
    context.frontEnd = setup.frontEnd;
    RadioJobResult result;
    result.outcome = RunGuardedJob(context, journal, job);
    result.seconds = static_cast<double>(clock.NowMs() - start) / 1000;
    result.entry = journal.Entry(result.outcome.Ok(), result.outcome.Interrupted());
    result.record = journal.Record();
    if (!setup.logLater)
        AppendRadioJobEntry(setup.program, result);
    return result;
}

void AppendRadioJobEntry(Program program, RadioJobResult& result)
{
    std::string error;
    if (!AppendServiceEntry(ServiceLogPath(program), result.entry, &error))
        result.outcome.messages.push_back(FilledBox(program, MSG_WARNING, MessageId::ServiceLogNotWritten, {error}));
}
