// "region": the radio's Regional ID; "region set VALUE" programs a new one.
#include "CommandLine.h"
#include "JobSession.h"
#include "RadioInfo.h"
#include "RegionalId.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A region given as its value (0 to 4, 255) or its name, as a list index.
std::optional<int> ParseRegion(const std::string& text)
{
    // Each list index is tried in order, and the first match wins. The text matches either the
    // decimal value exactly or the name ignoring case. For example, "04" never matches value 4,
    // because std::to_string(4) is "4".
    for (int index = 0; index < static_cast<int>(kRegionValues.size()); ++index) {
        const uint8_t value = RegionValueOf(index);
        if (text == std::to_string(value) || Lower(text) == Lower(RegionName(value)))
            return index;
    }
    return std::nullopt;
}

// Reads the Regional ID. Only when the read succeeds does it report a text line and an "info"
// event carrying both the number and the name.
JobOutcome ShowRegion(JobSession& session)
{
    RegionalIdReading reading;
    const JobOutcome outcome = session.Run([&](const JobContext& job) { return RunRegionalIdRead(job, reading); });
    if (outcome.Ok()) {
        const std::string name = RegionName(reading.value);
        session.ReportInfo("Regional ID: " + name + " (" + std::to_string(reading.value) + ")\n",
                           JobSession::Event("info").AddNumber("region", reading.value).AddString("name", name));
    }
    return outcome;
}

class RegionCommand final : public Command {
public:
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        auto* region = app.add_subcommand("region", "Show the radio's Regional ID, or program a new one");
        set = region->add_subcommand("set", "Program a Regional ID");
        set->add_option("VALUE", value, "0 to 4, 255, or a region name such as \"EMEA\"")->required();
        return region;
    }

    int Run(CommandLine& line) override
    {
        // A bare "region" only reads. Programming happens only when "set" was given.
        if (!set->parsed())
            return line.RunOnOneRadio("region", ShowRegion);
        // The value is parsed before any radio is opened, so an unknown value is refused without
        // touching a port.
        const std::optional<int> index = ParseRegion(value);
        if (!index)
            return line.Refuse(MessageId::RegionalIdUnknown, {value});
        return line.RunOnOneRadio("region set", [&](JobSession& session) {
            // The program step receives the list index, not the raw value.
            return session.Run([&](const JobContext& job) { return RunRegionalIdProgram(job, *index); });
        });
    }

private:
    CLI::App* set = nullptr;
    std::string value;
};

} // namespace

std::unique_ptr<Command> MakeRegionCommand() { return std::make_unique<RegionCommand>(); }
