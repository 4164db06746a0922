// "upgrade": the firmware of a radio in bootstrap mode (or in its flash
// loader) from an S-record file; on several radios at once with several
// --port options or --ports auto.
#include "CommandLine.h"
#include "JobSession.h"
#include "MultiPort.h"
#include "UpgradeJob.h"
#include "UpgradeRadio.h"
#include "UpgradeWay.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Skipping the bootcode wins over awaiting a break. ChooseUpgradeWay never sets both: a bootstrap
// radio with skipBootcode is refused instead.
UpgradeStart StartOf(const UpgradeWay& way)
{
    if (way.skipBootcode)
        return UpgradeStart::LoaderRunning;
    return way.awaitBreak ? UpgradeStart::AwaitBreak : UpgradeStart::Bootstrap;
}

// The note goes to stderr. An empty note prints nothing.
void SayNote(const UpgradeWay& way)
{
    if (!way.note.empty())
        std::fprintf(stderr, "%s\n", way.note.c_str());
}

class UpgradeCommand final : public Command {
public:
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        auto* upgrade =
            app.add_subcommand("upgrade", "Download the bootcode, erase the flash, write the firmware, reset");
        upgrade->add_option("FIRMWARE", firmwarePath, "Firmware file (S-record, *.0)")->required();
        upgrade->add_option("--bootcode-dir", bootcodeDirectory,
                            "Directory of the radio's loader files ldr19.mot, ldr38.mot and ldr115.mot. Default: the "
                            "program's directory, or ../share/kindlemark/bootcode beside it when the file for the "
                            "rate is there; for the simulated radio (--port sim) the sample loaders after those");
        upgrade->add_flag("--skip-bootcode", skipBootcode,
                          "The flash loader already runs in the radio at the flash rate (a radio left in the loader "
                          "by an upgrade that failed after the bootcode stage): skip the bootcode download, begin "
                          "with the erase");
        return upgrade;
    }

    int Run(CommandLine& line) override
    {
        const int flashRate = line.FlashRate();
        const bool several = line.common.Several();
        // Several radios are validated first. A failure returns kExitUsage before any port is
        // searched.
        if (several && !line.SeveralRadios())
            return kExitUsage;
        // --port auto and --ports auto upgrade only radios in bootstrap mode
        // or in their flash loader.
        const RadioFilter upgradable = UpgradeFilter(line.rate, flashRate, skipBootcode);
        // In several mode, port keeps its default empty name, so the simulated check below rests
        // only on the --port list.
        PortChoice port;
        if (!several) {
            port = line.Port(upgradable);
            if (port.name.empty())
                return line.NoPort(port);
        }
        // The run counts as simulated if any --port names the simulator or the chosen port is it.
        // This choice steers the default bootcode directory.
        const bool simulated = std::any_of(line.common.port.begin(), line.common.port.end(),
                                           [](const std::string& name) { return IsSimulatedPort(name); }) ||
                               IsSimulatedPort(port.name);
        // The directory must be settled first: the simulator's config is built from the bootcode
        // file path for the flash rate.
        if (bootcodeDirectory.empty())
            bootcodeDirectory =
                Utf8FromPath(DefaultBootcodeDirectory(PathFromUtf8(ProgramDirectory()), flashRate, simulated));
        const std::optional<RadioConfig> simulator = line.SimulatedRadio(
            UpgradeRadioConfig(skipBootcode, flashRate, PathFromUtf8(bootcodeDirectory) / BootcodeFileName(flashRate)));
        if (!simulator)
            return kExitUsage;
        if (several)
            return UpgradeSeveral(line, upgradable, flashRate, *simulator);
        // The single-port way comes from what the search found. For a named or stored port (mode
        // None), the options decide.
        const UpgradeWay way = ChooseUpgradeWay(port, line.rate, flashRate, skipBootcode);
        PortFactory ports(PlatformPorts(), *simulator);
        return line.RunJob("upgrade", port, ports, [&](JobSession& session) {
            // Any note is printed inside the job, just before the upgrade runs.
            SayNote(way);
            return session.Run([&](const JobContext& job) { return Upgrade(job, way); });
        });
    }

private:
    // Uses way.flashRate and not the command's rate, because a running loader replaces the rate
    // with the one it answered at.
    JobOutcome Upgrade(const JobContext& job, const UpgradeWay& way) const
    {
        return RunUpgrade(job, firmwarePath, bootcodeDirectory, way.flashRate, StartOf(way));
    }

    // Each port's way: as the options say, or as the radio found there needs.
    int UpgradeSeveral(const CommandLine& line, const RadioFilter& upgradable, int flashRate,
                       const RadioConfig& simulator) const
    {
        // SeveralPorts sets passedOver when a radio answered but the filter left it out.
        bool passedOver = false;
        const std::vector<PortChoice> ports =
            line.common.SeveralPorts(line.program, line.Messages(), upgradable, &passedOver);
        // No port chosen means nothing is upgraded, so the command fails.
        if (ports.empty())
            return kExitFailed;
        // Ways are keyed by port name, and each job looks up its own with job.portName. If a name
        // repeats, emplace keeps the first way.
        std::map<std::string, UpgradeWay> ways;
        for (const PortChoice& chosen : ports) {
            const UpgradeWay way = ChooseUpgradeWay(chosen, line.rate, flashRate, skipBootcode);
            // Every port's note is printed before any job starts.
            SayNote(way);
            ways.emplace(chosen.name, way);
        }
        const int status = RunOnChosenPorts(line.program, "upgrade", ports, simulator, line.Json(),
                                            [&](const JobContext& job) { return Upgrade(job, ways.at(job.portName)); });
        // A radio that answered but was left out was not upgraded either.
        return passedOver ? kExitFailed : status;
    }

    std::string firmwarePath;
    std::string bootcodeDirectory;
    bool skipBootcode = false;
};

} // namespace

std::unique_ptr<Command> MakeUpgradeCommand() { return std::make_unique<UpgradeCommand>(); }
