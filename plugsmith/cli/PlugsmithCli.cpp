// plugsmith-cli: writes a codeplug into a radio (with a backup before and a
// verify after), reads a radio's codeplug into a file, shows the radio's
// information, reads and programs its Regional ID. One function per command.
#include "CliCommon.h"
#include "CodeplugRead.h"
#include "CodeplugUpdate.h"
#include "Console.h"
#include "HistoryCommand.h"
#include "JobSession.h"
#include "MultiPort.h"
#include "PortCommands.h"
#include "PortOptions.h"
#include "PrintableText.h"
#include "RadioVersion.h"
#include "RadioInfo.h"
#include "RegionalId.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A region given as its value (0 to 4, 255) or its name, as a list index.
std::optional<int> ParseRegion(const std::string& text)
{
    for (int index = 0; index < static_cast<int>(kRegionValues.size()); ++index) {
        const uint8_t value = RegionValueOf(index);
        if (text == std::to_string(value) || Lower(text) == Lower(RegionName(value)))
            return index;
    }
    return std::nullopt;
}

// The size of the image a codeplug file holds, as a write would decode it.
std::optional<int> CodeplugSize(const std::string& path)
{
    const DecodedCodeplug file = DecodeCodeplugFile(PathFromUtf8(path));
    if (!file.ok) {
        std::fprintf(stderr, "Error: --size-of: %s\n", file.error.c_str());
        return std::nullopt;
    }
    if (file.length == 0) {
        std::fprintf(stderr, "Error: --size-of: %s holds no data\n", path.c_str());
        return std::nullopt;
    }
    return file.length;
}

// What every command needs to run a job.
struct Run {
    IPortProvider& ports;
    PortChoice port;
    SessionOptions session;
};

int WriteCommand(const Run& run, const std::string& codeplugPath, const CodeplugOptions& options)
{
    JobSession session(Program::Plugsmith, "write", run.port, run.ports, run.session);
    if (!session.Start())
        return kExitFailed;
    return session.Finish(
        session.Run([&](const JobContext& job) { return RunCodeplugUpdate(job, codeplugPath, options); }));
}

int ReadCommand(const Run& run, const std::string& outputPath, int size)
{
    JobSession session(Program::Plugsmith, "read", run.port, run.ports, run.session);
    if (!session.Start())
        return kExitFailed;
    return session.Finish(session.Run([&](const JobContext& job) { return RunCodeplugRead(job, outputPath, size); }));
}

int InfoCommand(const Run& run)
{
    JobSession session(Program::Plugsmith, "info", run.port, run.ports, run.session);
    if (!session.Start())
        return kExitFailed;
    RadioInfo info;
    const JobOutcome outcome = session.Run([&](const JobContext& job) { return RunRadioInfo(job, info); });
    // The values are shown when all were read, also when the closing reset
    // failed; the run fails then all the same.
    if (info.read) {
        std::string text;
        JsonObject items;
        for (size_t row = 0; row < kInfoRows; ++row) {
            text += std::string(kRadioInfoRows[row].label) + " " + Printable(info.values[row]) + "\n";
            items.AddString(kRadioInfoRows[row].key, info.values[row]);
        }
        session.ReportInfo(text, JobSession::Event("info").AddRaw("items", items.Text()));
    }
    return session.Finish(outcome);
}

int RegionCommand(const Run& run)
{
    JobSession session(Program::Plugsmith, "region", run.port, run.ports, run.session);
    if (!session.Start())
        return kExitFailed;
    RegionalIdReading reading;
    const JobOutcome outcome = session.Run([&](const JobContext& job) { return RunRegionalIdRead(job, reading); });
    if (outcome.Ok()) {
        const std::string name = RegionName(reading.value);
        session.ReportInfo("Regional ID: " + name + " (" + std::to_string(reading.value) + ")\n",
                           JobSession::Event("info").AddNumber("region", reading.value).AddString("name", name));
    }
    return session.Finish(outcome);
}

int RegionSetCommand(const Run& run, int regionIndex)
{
    JobSession session(Program::Plugsmith, "region set", run.port, run.ports, run.session);
    if (!session.Start())
        return kExitFailed;
    return session.Finish(session.Run([&](const JobContext& job) { return RunRegionalIdProgram(job, regionIndex); }));
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Plugsmith command line: writes a codeplug file into a radio's EEPROM, reads a radio's codeplug "
                 "into a file, shows the radio's information and programs its Regional ID."};
    ConfigureCommandLine(app);
    app.set_version_flag("--version", std::string("plugsmith-cli ") + RadioVersion(), "Print the version and exit");
    PortOptions common;
    AddPortOptions(app, common, "write",
                   "'auto': write into the radios on every port where one answers, all at the same time",
                   "region=3;serial=SN00000042");

    CodeplugOptions options;
    std::string codeplugPath;
    auto* write = app.add_subcommand("write", "Write a codeplug file (S-record) into the radio and reset it. The "
                                              "EEPROM about to be overwritten is saved first, and read back after");
    write->add_option("CODEPLUG", codeplugPath, "Codeplug file (*.0)")->required();
    bool noHardware = false;
    bool noApplication = false;
    bool noBackup = false;
    bool noVerify = false;
    write->add_flag("--no-hardware", noHardware, "Do not write the hardware codeplug (EEPROM 0 to 511)");
    write->add_flag("--no-application", noApplication, "Do not write the application codeplug (EEPROM 512 on)");
    write->add_flag("--keep-hardware-data", options.keepHardwareData,
                    "Keep the radio's own data (EEPROM 21 to 116) across the hardware write");
    write->add_flag("--keep-regional-id", options.keepRegionalId, "Keep the radio's Regional ID");
    write->add_flag("--keep-serial-number", options.keepSerialNumber, "Keep the radio's serial number");
    write->add_flag("--keep-esn", options.keepEsn, "Keep the radio's ESN");
    write->add_flag("--no-backup", noBackup, "Do not save the EEPROM about to be overwritten before writing");
    write->add_option("--backup-dir", options.backupFolder,
                      "Folder of the backup. Default: the user's backups folder (Linux "
                      "~/.local/share/plugsmith/backups, Windows %APPDATA%\\Plugsmith\\backups)");
    write->add_flag("--no-verify", noVerify, "Do not read the written EEPROM back to compare it");
    write->add_flag("--write-all", options.writeAll,
                    "Send every 30-byte piece of the codeplug. Without it, after a backup, only the pieces whose "
                    "bytes differ from what the radio holds are sent");
    write->add_flag("--allow-other-radio", options.allowOtherRadio,
                    "Write a file saved from another radio (a backup, a codeplug read) into this one, copying that "
                    "radio's own data (serial number, ESN, tuning). Without it such a file is refused");

    auto* read = app.add_subcommand("read", "Read the radio's codeplug (EEPROM from address 0) into a codeplug file");
    std::string outputPath;
    int size = 0;
    std::string sizeOf;
    read->add_option("OUT", outputPath, "Codeplug file to write (*.0)")->required();
    auto* sizeOption = read->add_option("--size", size, "Bytes to read from address 0 (1 to 20000)")
                           ->check(CLI::Range(1, CodeplugLayout::kImageCapacity));
    read->add_option("--size-of", sizeOf,
                     "Read as many bytes as this codeplug file holds (the one about to be "
                     "written)")
        ->excludes(sizeOption);

    app.add_subcommand("info", "Show the radio's information");

    auto* region = app.add_subcommand("region", "Show the radio's Regional ID, or program a new one");
    std::string regionValue;
    auto* regionSet = region->add_subcommand("set", "Program a Regional ID");
    regionSet->add_option("VALUE", regionValue, "0 to 4, 255, or a region name such as \"EMEA\"")->required();
    PortsOptions portsOptions;
    const BenchCommands bench = AddBenchCommands(app, portsOptions);
    HistoryOptions historyOptions;
    const CLI::App* history = AddHistoryCommand(app, historyOptions);
    if (const std::optional<int> status = ParseCommandLine(app, argc, argv))
        return *status;
    if (history->parsed())
        return HistoryCommand(Program::Plugsmith, historyOptions, common.session.json);
    options.writeHardware = !noHardware;
    options.writeApplication = !noApplication;
    options.backup = !noBackup;
    options.verify = !noVerify;

    std::optional<int> regionIndex;
    if (regionSet->parsed()) {
        regionIndex = ParseRegion(regionValue);
        if (!regionIndex) {
            std::fprintf(stderr, "Error: unknown Regional ID \"%s\" (use 0 to 4, 255 or a region name)\n",
                         regionValue.c_str());
            return kExitUsage;
        }
    }
    if (read->parsed()) {
        if (!sizeOf.empty()) {
            const std::optional<int> fileSize = CodeplugSize(sizeOf);
            if (!fileSize)
                return kExitUsage;
            size = *fileSize;
        } else if (size == 0) {
            std::fprintf(stderr, "Error: read: say how much to read: --size N, or --size-of CODEPLUG for the size "
                                 "of the codeplug about to be written\n");
            return kExitUsage;
        }
    }

    RadioConfig simulator;
    if (!ParseSimulatorOption(common.sim, simulator))
        return kExitUsage;
    if (bench.ports->parsed()) {
        portsOptions.json = common.session.json;
        portsOptions.simulator = simulator;
        return PortsCommand(Program::Plugsmith, portsOptions);
    }
    if (common.Several()) {
        if (!common.CheckSeveral(write->parsed(), "write"))
            return kExitUsage;
        const std::vector<PortChoice> ports = common.SeveralPorts(Program::Plugsmith);
        if (ports.empty())
            return kExitFailed;
        return RunOnChosenPorts(Program::Plugsmith, "write", ports, simulator, common.session.json,
                                [&](const JobContext& job) { return RunCodeplugUpdate(job, codeplugPath, options); });
    }
    const PortChoice port = common.Port(Program::Plugsmith);
    PortFactory ports(PlatformPorts(), simulator);
    if (bench.doctor->parsed())
        return DoctorCommand(Program::Plugsmith, port, ports, common.session.json);
    if (port.name.empty())
        return NoPortStatus(port);
    const Run run{ports, port, common.session};

    if (write->parsed())
        return WriteCommand(run, codeplugPath, options);
    if (read->parsed())
        return ReadCommand(run, outputPath, size);
    if (regionSet->parsed())
        return RegionSetCommand(run, *regionIndex);
    if (region->parsed())
        return RegionCommand(run);
    return InfoCommand(run);
}
