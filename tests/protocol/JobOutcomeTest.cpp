// How every host reads a job's end (RunGuardedJob): the status the job
// returned, every message it showed, and a job that throws as a failure whose
// last message is the exception's text.
#include "JobContext.h"
#include "JobOutcome.h"
#include "ServiceLog.h"
#include "SimBench.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// stop asks the job to stop from inside it, before it returns. ending chooses between
// Outcome(true), Outcome(false) and a thrown exception.
struct GuardCase {
    const char* name;
    bool stop;          // asked to stop before the job ends
    const char* ending; // "ok", "failed", "throws"
    JobStatus status;
    std::vector<unsigned> ids; // every message, in order
};

// The table shows that a stop request turns a failed or throwing job into Interrupted but leaves a
// successful one Succeeded. A throw appends JobError after the messages already shown.
TEST(JobOutcome, TheGuardReturnsTheJobsStatusAndEveryMessage)
{
    const std::vector<GuardCase> cases = {
        {"ok", false, "ok", JobStatus::Succeeded, {MessageId::NakReceived}},
        {"failed", false, "failed", JobStatus::Failed, {MessageId::NakReceived}},
        {"stopped, failed", true, "failed", JobStatus::Interrupted, {MessageId::NakReceived}},
        {"stopped, ok all the same", true, "ok", JobStatus::Succeeded, {MessageId::NakReceived}},
        {"throws", false, "throws", JobStatus::Failed, {MessageId::NakReceived, MessageId::JobError}},
        {"stopped, throws", true, "throws", JobStatus::Interrupted, {MessageId::NakReceived, MessageId::JobError}},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own bench, journal and link, so the sink starts empty.
        SimBench bench(Program::Plugsmith);
        ServiceJournal journal(Program::Plugsmith, "write", "COM1", bench.sink);
        const CMessages messages(Program::Plugsmith, journal);
        CRadioLink link;
        RecordingProgress progress;
        StopToken stop;
        JobContext context{bench.ports, link, messages, progress, "COM1", &journal.Record()};
        // The stop token is set after construction, so the job sees the request made inside the
        // lambda.
        context.stop = &stop;
        const JobOutcome outcome = RunGuardedJob(context, journal, [&](const JobContext& job) {
            job.messages.ShowMessage(MSG_ERROR, MessageId::NakReceived);
            job.NoteDetail("Stage: testing.");
            if (c.stop)
                stop.Request();
            if (std::string(c.ending) == "throws")
                throw std::runtime_error("out of memory");
            return job.Outcome(std::string(c.ending) == "ok");
        });
        EXPECT_EQ(outcome.status, c.status);
        std::vector<unsigned> ids;
        for (const BoxContent& box : outcome.messages)
            ids.push_back(box.id);
        EXPECT_EQ(ids, c.ids);
        // The sink must receive the same ids in the same order as outcome.messages, so boxes are
        // passed on as shown and not only collected.
        EXPECT_EQ(bench.sink.Ids(), c.ids) << "shown as they came";
        // The note made before a throw is still in the outcome.
        EXPECT_EQ(outcome.detail, "Stage: testing.");
        if (std::string(c.ending) == "throws") {
            EXPECT_EQ(outcome.messages.back().kind, MSG_ERROR);
            EXPECT_EQ(outcome.messages.back().caption, "Error");
            EXPECT_EQ(outcome.messages.back().text, "out of memory");
        }
        // Both NakReceived and JobError are errors, so no case yields a warning.
        EXPECT_TRUE(outcome.Warnings().empty());
    }
}

// Warnings keeps only the MSG_WARNING boxes, in order, as their filled texts; the leading error
// box is skipped. The empty second argument of the line-trace box adds nothing to its text.
TEST(JobOutcome, WarningsAreItsWarningMessagesInOrder)
{
    JobOutcome outcome;
    outcome.messages = {FilledBox(Program::Plugsmith, MSG_ERROR, MessageId::NoResponse, {}),
                        FilledBox(Program::Plugsmith, MSG_WARNING, MessageId::LineTraceIncomplete, {"t.txt", ""}),
                        FilledBox(Program::Plugsmith, MSG_WARNING, MessageId::ServiceLogNotWritten, {"disk full"})};
    EXPECT_EQ(outcome.Warnings(), (std::vector<std::string>{"The line trace t.txt is incomplete",
                                                            "The service log was not written: disk full"}));
}

} // namespace
