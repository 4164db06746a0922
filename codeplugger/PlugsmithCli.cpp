// plugsmith-cli: writes a codeplug into a radio, shows the radio's
// information, reads and programs its Regional ID.
#include "CliCommon.h"
#include "CodeplugUpdate.h"
#include "Console.h"
#include "RadioInfo.h"
#include "RegionalId.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace {
// Returns a lower-case copy for case-insensitive matching. Each char is cast to unsigned char
// before std::tolower, because passing a negative char value is undefined.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A region given as its value (0 to 4, 255) or its name, as a list index.
std::optional<int> ParseRegion(const std::string& text)
{
    // Each value in kRegionValues is tried as its decimal text and as its name, ignoring case. The
    // result is the list index, not the value. Decimal text must match exactly: "1" matches the
    // value 1, but "01" does not, since std::to_string gives "1".
    for (int index = 0; index < static_cast<int>(kRegionValues.size()); ++index) {
        const uint8_t value = RegionValueOf(index);
        if (text == std::to_string(value) || Lower(text) == Lower(RegionName(value)))
            return index;
    }
    // No value or name matched. main reports this as a usage error before any port is opened.
    return std::nullopt;
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Plugsmith command line: writes a codeplug file into a radio's EEPROM, shows the radio's "
                 "information and programs its Regional ID."};
    std::string portOption;
    std::string simOption;
    app.add_option("--port", portOption,
                   "Serial port: COM1 (Windows), a device such as /dev/ttyUSB0 (Linux), or 'sim' for the built-in "
                   "simulated radio. Default: the port stored by the desktop program.");
    app.add_option("--sim", simOption, "Settings of the simulated radio, e.g. \"region=3;serial=SN00000042\"");

    CodeplugOptions options;
    std::string codeplugPath;
    auto* write = app.add_subcommand("write", "Write a codeplug file (S-record) into the radio and reset it");
    write->add_option("CODEPLUG", codeplugPath, "Codeplug file (*.0)")->required();
    bool noHardware = false;
    bool noApplication = false;
    write->add_flag("--no-hardware", noHardware, "Do not write the hardware codeplug (EEPROM 0 to 511)");
    write->add_flag("--no-application", noApplication, "Do not write the application codeplug (EEPROM 512 on)");
    write->add_flag("--keep-hardware-data", options.keepHardwareData,
                    "Keep the radio's own data (EEPROM 21 to 116) across the hardware write");
    write->add_flag("--keep-regional-id", options.keepRegionalId, "Keep the radio's Regional ID");
    write->add_flag("--keep-serial-number", options.keepSerialNumber, "Keep the radio's serial number");
    write->add_flag("--keep-esn", options.keepEsn, "Keep the radio's ESN");

    app.add_subcommand("info", "Show the radio's information");

    auto* region = app.add_subcommand("region", "Show the radio's Regional ID, or program a new one");
    std::string regionValue;
    auto* regionSet = region->add_subcommand("set", "Program a Regional ID");
    regionSet->add_option("VALUE", regionValue, "0 to 4, 255, or a region name such as \"EMEA\"")->required();
    // Exactly one top-level subcommand is required, so reaching the end of main without write or
    // region means the subcommand was info.
    app.require_subcommand(1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help or the parse error. It returns 0 for --help, so asking for help
        // exits with kExitOk.
        return app.exit(error) == 0 ? kExitOk : kExitUsage;
    }
    // The flags are negated, so by default both the hardware and application areas are written.
    options.writeHardware = !noHardware;
    options.writeApplication = !noApplication;

    std::optional<int> regionIndex;
    // The value is checked before the simulator or port is set up, so a bad value never touches
    // the radio.
    if (regionSet->parsed()) {
        regionIndex = ParseRegion(regionValue);
        if (!regionIndex) {
            std::fprintf(stderr, "Error: unknown Regional ID \"%s\" (use 0 to 4, 255 or a region name)\n",
                         regionValue.c_str());
            return kExitUsage;
        }
    }

    RadioConfig simulator;
    if (!ParseSimulatorOption(simOption, simulator))
        return kExitUsage;
    // An empty --port falls back to the port that ResolvePort finds for Plugsmith.
    const std::string port = ResolvePort(portOption, Program::Plugsmith);
    RunPorts ports(port, simulator);
    // Progress goes to stderr and messages go through the sink into the progress, so stdout
    // carries only the region or info lines printed below.
    ConsoleProgress progress(Program::Plugsmith, stderr);
    ConsoleSink sink(&progress);
    CMessages messages(Program::Plugsmith, sink);
    JobContext job{ports.Get(), messages, progress, port};

    if (write->parsed())
        return RunCodeplugUpdate(job, codeplugPath, options) ? kExitOk : kExitFailed;

    // This must be checked before region->parsed(), because the parent region subcommand also
    // counts as parsed when its set subcommand was given.
    if (regionSet->parsed())
        return ProgramRegionalIdJob(job, regionIndex) == RegionWrite::Programmed ? kExitOk : kExitFailed;

    if (region->parsed()) {
        const RegionalIdReading reading = ReadRegionalIdJob(job);
        if (reading.outcome != RegionRead::Valid)
            return kExitFailed;
        // Prints the name and the raw value, e.g. "Regional ID: <name> (255)".
        std::printf("Regional ID: %s (%d)\n", RegionName(reading.value).c_str(), reading.value);
        return kExitOk;
    }

    RadioInfo info;
    // Only a complete reading prints anything. Otherwise nothing reaches stdout and the exit code
    // is kExitFailed.
    if (ReadRadioInfo(job, info) != InfoOutcome::Complete)
        return kExitFailed;
    // Rows print in table order as label then formatted value.
    for (size_t row = 0; row < kInfoRows; ++row)
        std::printf("%s %s\n", kRadioInfoRows[row].label, info.values[row].c_str());
    return kExitOk;
}
