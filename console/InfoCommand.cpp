// "info": the radio's information, a row a value.
#include "CommandLine.h"
#include "JobSession.h"
#include "PrintableText.h"
#include "RadioInfo.h"

namespace {

class InfoCommand final : public Command {
public:
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        return app.add_subcommand("info", "Show the radio's information");
    }

    int Run(CommandLine& line) override { return line.RunOnOneRadio("info", ShowInfo); }

private:
    static JobOutcome ShowInfo(JobSession& session)
    {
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
        return outcome;
    }
};

} // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }
