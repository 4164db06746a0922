// Jobs on two radios at the same time in one process: each runs on a thread of
// its own over a link of its own (RunRadioJob), and neither disturbs the other.
#include "CodeplugUpdate.h"
#include "JobFixture.h"
#include "RadioJob.h"
#include "UpgradeJob.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using Bytes = std::vector<uint8_t>;
using Ids = std::vector<unsigned>;

// Two threads meet: each counts down once, and Wait returns once both have.
// A mutex and a condition variable rather than std::latch: the MinGW
// build's library waits on an atomic without futexes, and a run of this test
// under load waited for ever in the meeting.
class Meeting {
public:
    void CountDown()
    {
        const std::lock_guard lock(mutex);
        if (--left == 0)
            reached.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex);
        reached.wait(lock, [this] { return left <= 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable reached;
    int left = 2;
};

// Records a job's progress and holds the job at its first status `meetAt`
// until the other job has reached its own meeting point: from there on both
// run with their ports open and attached to their links.
class MeetingProgress final : public IProgressTarget {
public:
    MeetingProgress(Meeting& meeting, long meetAt) : meeting(meeting), meetAt(meetAt) {}
    void Send(unsigned request, long value) override
    {
        recorded.Send(request, value);
        if (!left && request == PM_SET_STATUS && value == meetAt) {
            met = true;
            Leave();
            meeting.Wait();
        }
    }
    // The job is over: the other one need not wait for it any longer.
    void Leave()
    {
        if (!left)
            meeting.CountDown();
        left = true;
    }

    RecordingProgress recorded;
    bool met = false; // the job got as far as its meeting point

private:
    Meeting& meeting;
    long meetAt;
    bool left = false;
};

RadioConfig EepromRadio()
{
    RadioConfig config;
    config.eepromSize = 2048;
    config.eepromFill = 0xFF;
    return config;
}

const std::string kFirmware = S1(0x0100, Pattern(16, 1)) + S1(0x0200, Pattern(60, 2)) + "S9030000FC\n";

TEST(ConcurrentJobs, ACodeplugWriteAndAnUpgradeOnTwoRadiosAtOnce)
{
    JobFixture plug(Program::Plugsmith, EepromRadio());
    JobFixture flash(Program::Kindlemark, BootstrapRadio(13));
    const Bytes image = Pattern(700, 9);
    const std::string codeplug = plug.WriteFile("plug.0", srtest::codeplugFile(image));
    CodeplugOptions options;
    options.backupFolder = plug.folder.string();
    flash.WriteFile("ldr19.mot", LoaderImage(19200, 13));
    const std::string firmware = flash.WriteFile("fw.0", kFirmware);

    Meeting meeting;
    MeetingProgress plugProgress(meeting, MessageId::WritingEeprom);
    MeetingProgress flashProgress(meeting, MessageId::DownloadingFirmware);
    bool written = false;
    bool upgraded = false;
    std::thread writer([&] {
        written = RunRadioJob({.program = Program::Plugsmith,
                               .jobName = "write",
                               .portName = "COM1",
                               .ports = plug.ports,
                               .progress = plugProgress,
                               .sink = &plug.sink,
                               .logLater = true},
                              [&](const JobContext& job) { return RunCodeplugUpdate(job, codeplug, options); })
                      .outcome.Ok();
        plugProgress.Leave();
    });
    std::thread upgrader([&] {
        upgraded =
            RunRadioJob({.program = Program::Kindlemark,
                         .jobName = "upgrade",
                         .portName = "COM1",
                         .ports = flash.ports,
                         .progress = flashProgress,
                         .sink = &flash.sink,
                         .logLater = true},
                        [&](const JobContext& job) { return RunUpgrade(job, firmware, flash.folder.string(), 19200); })
                .outcome.Ok();
        flashProgress.Leave();
    });
    writer.join();
    upgrader.join();

    EXPECT_TRUE(plugProgress.met && flashProgress.met) << "both jobs were under way at the same time";
    EXPECT_TRUE(written);
    EXPECT_EQ(plug.Boxes(), Ids{MessageId::ReadyBackupSaved});
    EXPECT_EQ(Bytes(plug.radio.Eeprom().begin(), plug.radio.Eeprom().begin() + 700), image);
    EXPECT_EQ(plug.radio.Resets(), 1u);
    EXPECT_TRUE(upgraded);
    EXPECT_EQ(flash.Boxes(), Ids{MessageId::UpgradeDone});
    EXPECT_EQ(flash.radio.FlashRange(0x0100, 16), Pattern(16, 1));
    EXPECT_EQ(flash.radio.FlashRange(0x0200, 60), Pattern(60, 2));
    EXPECT_EQ(flash.radio.Resets(), 1u);
    EXPECT_TRUE(plug.radio.FlashWritten().empty()) << "no firmware record went to the codeplug's radio";
}

} // namespace
