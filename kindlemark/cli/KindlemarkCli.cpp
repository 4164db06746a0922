// kindlemark-cli: upgrades a radio's firmware from an S-record file.
#include "CliCommon.h"
#include "Console.h"
#include "HistoryCommand.h"
#include "JobSession.h"
#include "MultiPort.h"
#include "PortCommands.h"
#include "PortOptions.h"
#include "RadioVersion.h"
#include "Settings.h"
#include "UpgradeJob.h"
#include "UpgradeWay.h"
#include "Utf8Path.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {
UpgradeStart StartOf(const UpgradeWay& way)
{
    if (way.skipBootcode)
        return UpgradeStart::LoaderRunning;
    return way.awaitBreak ? UpgradeStart::AwaitBreak : UpgradeStart::Bootstrap;
}

int StoredFlashRate()
{
    PortSettings settings;
    if (auto store = OpenUserSettings(ProgramTitle(Program::Kindlemark)))
        settings.Load(*store, PlatformPorts());
    return settings.flashRate;
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Kindlemark command line: upgrades the firmware of a radio in bootstrap mode."};
    ConfigureCommandLine(app);
    app.set_version_flag("--version", std::string("kindlemark-cli ") + RadioVersion(), "Print the version and exit");
    PortOptions common;
    AddPortOptions(app, common, "upgrade",
                   "'auto': upgrade the radios on every port where one answers (in bootstrap mode, or in the "
                   "flash loader), all at the same time",
                   "fault=3:nak");
    int rate = 0;
    app.add_option("--rate", rate, "Flash rate in Bd. Default: the rate stored by the desktop program.")
        ->check(CLI::IsMember({19200, 38400, 115200}));

    auto* upgrade = app.add_subcommand("upgrade", "Download the bootcode, erase the flash, write the firmware, reset");
    std::string firmwarePath;
    std::string bootcodeDirectory;
    upgrade->add_option("FIRMWARE", firmwarePath, "Firmware file (S-record, *.0)")->required();
    upgrade->add_option("--bootcode-dir", bootcodeDirectory,
                        "Directory of the radio's loader files ldr19.mot, ldr38.mot and ldr115.mot. Default: the "
                        "program's directory, or ../share/kindlemark/bootcode beside it when the file for the rate "
                        "is there; for the simulated radio (--port sim) the sample loaders after those");
    bool skipBootcode = false;
    upgrade->add_flag("--skip-bootcode", skipBootcode,
                      "The flash loader already runs in the radio at the flash rate (a radio left in the loader by "
                      "an upgrade that failed after the bootcode stage): skip the bootcode download, begin with the "
                      "erase");
    PortsOptions portsOptions;
    const BenchCommands bench = AddBenchCommands(app, portsOptions);
    HistoryOptions historyOptions;
    const CLI::App* history = AddHistoryCommand(app, historyOptions);
    if (const std::optional<int> status = ParseCommandLine(app, argc, argv))
        return *status;
    if (history->parsed())
        return HistoryCommand(Program::Kindlemark, historyOptions, common.session.json);

    if (bench.ports->parsed()) {
        portsOptions.json = common.session.json;
        if (!ParseSimulatorOption(common.sim, portsOptions.simulator))
            return kExitUsage;
        return PortsCommand(Program::Kindlemark, portsOptions);
    }
    const int flashRate = rate != 0 ? rate : StoredFlashRate();
    const bool several = common.Several();
    if (several && !common.CheckSeveral(upgrade->parsed(), "upgrade"))
        return kExitUsage;
    // --port auto and --ports auto upgrade only radios in bootstrap mode or
    // in their flash loader; doctor looks at whatever answers.
    const RadioFilter upgradable = upgrade->parsed() ? UpgradeFilter(rate, flashRate, skipBootcode) : RadioFilter();
    PortChoice port;
    if (!several)
        port = common.Port(Program::Kindlemark, upgradable);
    if (bench.doctor->parsed()) {
        RadioConfig simulator;
        if (!ParseSimulatorOption(common.sim, simulator))
            return kExitUsage;
        PortFactory ports(PlatformPorts(), simulator);
        return DoctorCommand(Program::Kindlemark, port, ports, common.session.json, rate);
    }
    if (!several && port.name.empty())
        return NoPortStatus(port);
    const bool simulated = std::any_of(common.port.begin(), common.port.end(),
                                       [](const std::string& name) { return IsSimulatedPort(name); }) ||
                           IsSimulatedPort(port.name);
    if (bootcodeDirectory.empty())
        bootcodeDirectory =
            Utf8FromPath(DefaultBootcodeDirectory(PathFromUtf8(ProgramDirectory()), flashRate, simulated));

    RadioConfig simulator;
    // The simulated radio waits in bootstrap mode for a loader of the
    // bootcode file's size, and runs it at the rate the loader carries (or
    // runs the loader already, at the chosen flash rate, when the bootcode is
    // skipped). It is switched on as the job opens the port, as a technician
    // switches the radio on as the upgrade starts: its one break then comes
    // while the job looks for it.
    simulator.mode = skipBootcode ? PowerOnMode::FlashLoader : PowerOnMode::Bootstrap;
    simulator.powerOnAtOpen = 1;
    simulator.flashBaud = static_cast<uint32_t>(flashRate);
    std::error_code error;
    const auto bootcodeSize =
        std::filesystem::file_size(PathFromUtf8(bootcodeDirectory) / BootcodeFileName(flashRate), error);
    simulator.loaderLength = error ? 0 : static_cast<size_t>(bootcodeSize);
    if (!ParseSimulatorOption(common.sim, simulator))
        return kExitUsage;

    // Each port's way: as the options say, or as the radio found there needs.
    std::map<std::string, UpgradeWay> ways;
    auto upgradeJob = [&](const JobContext& job) {
        const UpgradeWay& way = ways.at(job.portName);
        return RunUpgrade(job, firmwarePath, bootcodeDirectory, way.flashRate, StartOf(way));
    };
    if (several) {
        bool passedOver = false;
        const std::vector<PortChoice> ports = common.SeveralPorts(Program::Kindlemark, upgradable, &passedOver);
        if (ports.empty())
            return kExitFailed;
        for (const PortChoice& chosen : ports) {
            const UpgradeWay way = ChooseUpgradeWay(chosen, rate, flashRate, skipBootcode);
            if (!way.note.empty())
                std::fprintf(stderr, "%s\n", way.note.c_str());
            ways.emplace(chosen.name, way);
        }
        const int status =
            RunOnChosenPorts(Program::Kindlemark, "upgrade", ports, simulator, common.session.json, upgradeJob);
        // A radio that answered but was left out was not upgraded either.
        return passedOver ? kExitFailed : status;
    }
    const UpgradeWay way = ChooseUpgradeWay(port, rate, flashRate, skipBootcode);
    ways.emplace(port.name, way);
    PortFactory ports(PlatformPorts(), simulator);
    JobSession session(Program::Kindlemark, "upgrade", port, ports, common.session);
    if (!session.Start())
        return kExitFailed;
    if (!way.note.empty())
        std::fprintf(stderr, "%s\n", way.note.c_str());
    return session.Finish(session.Run(upgradeJob));
}
