// The job of one radio of several (RunRadioJob): its time by the port's
// clock, its boxes kept and passed on, its line in the service log, and what
// becomes of a job that throws and of a log that cannot be written.
#include "RadioJob.h"
#include "ServiceLog.h"
#include "SimBench.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// COM1 in virtual time, the service log in a folder of the test's own
// ($XDG_DATA_HOME; where the log goes on Windows cannot be moved so).
class RadioJobTest : public ::testing::Test {
protected:
    RadioJobTest() : bench(Program::Plugsmith), data("radiojob-")
    {
        if (const char* folder = std::getenv("XDG_DATA_HOME"))
            before = folder;
        ::setenv("XDG_DATA_HOME", data.root().c_str(), 1);
    }
    ~RadioJobTest() override
    {
        if (before.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", before.c_str(), 1);
    }

    RadioJobResult Run(const JobFunction& job)
    {
        return RunRadioJob({.program = Program::Plugsmith,
                            .jobName = "write",
                            .portName = "COM1",
                            .portSource = "option",
                            .ports = bench.ports,
                            .progress = progress,
                            .sink = &bench.sink},
                           job);
    }

    static std::string Log()
    {
        std::ifstream file(ServiceLogPath(Program::Plugsmith));
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    SimBench bench;
    RecordingProgress progress;
    TempFolder data;
    std::string before; // XDG_DATA_HOME before the test
};

TEST_F(RadioJobTest, TimesTheJobByThePortsClockKeepsItsBoxesAndLogsIt)
{
    const RadioJobResult result = Run([](const JobContext& job) {
        job.ports.Clock().Sleep(2500);
        job.NoteRadio("serial_number", "SN00000001");
        job.messages.ShowMessageWith(MSG_INFO, MessageId::ReadyBackupSaved, "backup.0");
        return job.Outcome(true);
    });

    EXPECT_EQ(result.outcome.status, JobStatus::Succeeded);
    EXPECT_DOUBLE_EQ(result.seconds, 2.5);
    ASSERT_EQ(result.outcome.messages.size(), 1u);
    EXPECT_EQ(result.outcome.messages[0].id, unsigned(MessageId::ReadyBackupSaved));
    EXPECT_EQ(bench.sink.Ids(), std::vector<unsigned>{MessageId::ReadyBackupSaved}) << "passed on as shown";
    EXPECT_EQ(result.record.RadioItem("serial_number"), "SN00000001");
    EXPECT_TRUE(result.outcome.Warnings().empty());
    const std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    for (const char* part : {"\"job\":\"write\"", "\"port\":\"COM1\"", "\"port_source\":\"option\"",
                             "\"simulated\":false", "\"serial_number\":\"SN00000001\"", "\"outcome\":\"ok\""})
        EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
}

// One radio's fault never reaches the others: the job ends as failed, its
// error the last box, and its line is in the log.
TEST_F(RadioJobTest, AJobThatThrowsFailsWithItsErrorAsItsLastBox)
{
    const RadioJobResult result =
        Run([](const JobContext&) -> JobOutcome { throw std::runtime_error("out of memory"); });

    EXPECT_EQ(result.outcome.status, JobStatus::Failed);
    ASSERT_FALSE(result.outcome.messages.empty());
    EXPECT_EQ(result.outcome.messages.back().kind, MSG_ERROR);
    EXPECT_EQ(result.outcome.messages.back().caption, "Error");
    EXPECT_EQ(result.outcome.messages.back().text, "out of memory");
    EXPECT_EQ(bench.sink.boxes.size(), result.outcome.messages.size());
    EXPECT_NE(Log().find("\"outcome\":\"failed\""), std::string::npos) << Log();
}

// The radio was written: a log that cannot be written is a warning, not a failure.
TEST_F(RadioJobTest, ALogThatCannotBeWrittenIsAWarning)
{
    std::filesystem::create_directories(ServiceLogPath(Program::Plugsmith)); // a folder where the file should be

    const RadioJobResult result = Run([](const JobContext& job) { return job.Outcome(true); });

    EXPECT_TRUE(result.outcome.Ok());
    ASSERT_FALSE(result.outcome.messages.empty());
    const BoxContent& warning = result.outcome.messages.back();
    EXPECT_EQ(warning.kind, MSG_WARNING);
    EXPECT_EQ(warning.id, unsigned(MessageId::ServiceLogNotWritten));
    EXPECT_EQ(warning.text.rfind("The service log was not written: cannot write ", 0), 0u) << warning.text;
    EXPECT_EQ(result.outcome.Warnings(), std::vector<std::string>{warning.text});
}

} // namespace
