#include "RadioJob.h"

#include "ServiceLog.h"

#include <exception>

namespace {
// Where the boxes go when nobody is told of them as they come: nowhere (the
// journal keeps them). Questions are not asked, so the job takes No.
class NoSink final : public IMessageSink {
public:
    void Show(const BoxContent&) override {}
};
} // namespace

RadioJobResult RunRadioJob(const RadioJobSetup& setup, const std::function<bool(const JobContext&)>& job)
{
    NoSink nowhere;
    ServiceJournal journal(setup.program, setup.jobName, setup.portName, setup.sink ? *setup.sink : nowhere);
    journal.Record().portSource = setup.portSource;
    journal.Record().simulated = IsSimulatedPort(setup.portName);
    IClock& clock = setup.ports.Clock();
    const uint64_t start = clock.NowMs();
    RadioJobResult result;
    try {
        result.ok = RunOnPort(setup.program, setup.ports, setup.portName, journal, setup.progress, job,
                              &journal.Record(), setup.stop, setup.frontEnd);
    } catch (const std::exception& failure) {
        BoxContent box;
        box.caption = "Error";
        box.text = failure.what();
        journal.Show(box);
    }
    result.seconds = static_cast<double>(clock.NowMs() - start) / 1000;
    result.interrupted = !result.ok && setup.stop && setup.stop->Requested();
    result.entry = journal.Entry(result.ok, result.interrupted);
    result.record = journal.Record();
    result.boxes = journal.Shown();
    if (!setup.logLater)
        AppendRadioJobEntry(setup.program, result);
    return result;
}

void AppendRadioJobEntry(Program program, RadioJobResult& result)
{
    std::string error;
    if (!AppendServiceEntry(ServiceLogPath(program), result.entry, &error))
        result.warnings.push_back("the service log was not written: " + error);
}
