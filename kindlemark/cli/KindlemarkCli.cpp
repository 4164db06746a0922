// kindlemark-cli: upgrades a radio's firmware from an S-record file.
#include "CliCommon.h"
#include "Console.h"
#include "JobSession.h"
#include "MultiPort.h"
#include "PortCommands.h"
#include "RadioVersion.h"
#include "Settings.h"
#include "UpgradeJob.h"
#include "Utf8Path.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {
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
    std::vector<std::string> portOptions;
    std::string simOption;
    int rate = 0;
    auto* portOption =
        app.add_option("--port", portOptions,
                       "Serial port: COM1 (Windows), a device such as /dev/ttyUSB0 (Linux), 'sim' for the built-in "
                       "simulated radio, or 'auto' for the one port where a radio answers. Default: the port stored by "
                       "the desktop program. upgrade takes it more than once: one radio on each port, all at the same "
                       "time")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::string portsOption;
    app.add_option("--ports", portsOption,
                   "'auto': upgrade the radios on every port where one answers (in bootstrap mode, or in the "
                   "flash loader), all at the same time")
        ->check(CLI::IsMember({std::string(kAutoPort)}))
        ->excludes(portOption);
    app.add_option("--rate", rate, "Flash rate in Bd. Default: the rate stored by the desktop program.")
        ->check(CLI::IsMember({19200, 38400, 115200}));
    app.add_option("--sim", simOption, "Settings of the simulated radio, e.g. \"fault=3:nak\"");
    SessionOptions sessionOptions;
    app.add_option("--trace", sessionOptions.traceFile,
                   "Write every byte sent and received, with times and the decoded frames, to this file");
    app.add_flag("--json", sessionOptions.json,
                 "Print progress, messages and the outcome as JSON Lines on standard output");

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
    CLI::App* portsCommand = bench.ports;
    CLI::App* doctor = bench.doctor;
    app.require_subcommand(1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? kExitOk : kExitUsage;
    }

    if (portsCommand->parsed()) {
        portsOptions.json = sessionOptions.json;
        if (!ParseSimulatorOption(simOption, portsOptions.simulator))
            return kExitUsage;
        return PortsCommand(Program::Kindlemark, portsOptions);
    }
    const int flashRate = rate != 0 ? rate : StoredFlashRate();
    const bool several = portOptions.size() > 1 || !portsOption.empty();
    if (several && (!upgrade->parsed() || !sessionOptions.traceFile.empty())) {
        std::fprintf(stderr, "Error: several --port options, and --ports, are for upgrade, without --trace\n");
        return kExitUsage;
    }
    if (portOptions.size() > 1 && !CheckSeveralPorts(portOptions))
        return kExitUsage;
    PortChoice port;
    if (!several) {
        port = ResolvePort(portOptions.empty() ? std::string() : portOptions.front(), Program::Kindlemark);
        if (port.name.empty())
            return NoPortStatus(port);
    }
    if (doctor->parsed()) {
        RadioConfig simulator;
        if (!ParseSimulatorOption(simOption, simulator))
            return kExitUsage;
        PortFactory ports(PlatformPorts(), simulator);
        return DoctorCommand(Program::Kindlemark, port, ports, sessionOptions.json);
    }
    const bool simulated = std::any_of(portOptions.begin(), portOptions.end(),
                                       [](const std::string& name) { return IsSimulatedPort(name); }) ||
                           IsSimulatedPort(port.name);
    if (bootcodeDirectory.empty())
        bootcodeDirectory =
            Utf8FromPath(DefaultBootcodeDirectory(PathFromUtf8(ProgramDirectory()), flashRate, simulated));

    RadioConfig simulator;
    // The simulated radio waits in bootstrap mode for a loader of the
    // bootcode file's size, and runs it at the chosen flash rate (or runs the
    // loader already when the bootcode is skipped).
    simulator.mode = skipBootcode ? PowerOnMode::FlashLoader : PowerOnMode::Bootstrap;
    simulator.flashBaud = static_cast<uint32_t>(flashRate);
    std::error_code error;
    const auto bootcodeSize =
        std::filesystem::file_size(PathFromUtf8(bootcodeDirectory) / BootcodeFileName(flashRate), error);
    simulator.loaderLength = error ? 0 : static_cast<size_t>(bootcodeSize);
    if (!ParseSimulatorOption(simOption, simulator))
        return kExitUsage;

    const UpgradeStart start = skipBootcode ? UpgradeStart::LoaderRunning : UpgradeStart::Bootstrap;
    auto upgradeJob = [&](const JobContext& job) {
        return RunUpgrade(job, firmwarePath, bootcodeDirectory, flashRate, start, UpgradeFrontEnd::CommandLine);
    };
    if (several) {
        const std::vector<PortChoice> ports =
            portsOption.empty() ? OptionPorts(portOptions) : ChooseAutoPorts(Program::Kindlemark);
        if (ports.empty())
            return kExitFailed;
        return RunOnChosenPorts(Program::Kindlemark, "upgrade", ports, simulator, sessionOptions.json, upgradeJob);
    }
    PortFactory ports(PlatformPorts(), simulator);
    JobSession session(Program::Kindlemark, "upgrade", port, ports, sessionOptions);
    if (!session.Start())
        return kExitFailed;
    return session.Finish(upgradeJob(session.Job()));
}
