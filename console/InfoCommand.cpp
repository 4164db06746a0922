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
    static bool ShowInfo(JobSession& session)
    {
        RadioInfo info;
        const InfoOutcome outcome = ReadRadioInfo(session.Job(), info);
        // The values are shown when all were read, also when the closing reset
        // failed; the run fails then all the same.
        if (outcome == InfoOutcome::Complete || outcome == InfoOutcome::ResetFailed) {
            std::string text;
            JsonObject items;
            for (size_t row = 0; row < kInfoRows; ++row) {
                text += std::string(kRadioInfoRows[row].label) + " " + Printable(info.values[row]) + "\n";
                items.AddString(kRadioInfoRows[row].key, info.values[row]);
            }
            session.ReportInfo(text, JobSession::Event("info").AddRaw("items", items.Text()));
        }
        return outcome == InfoOutcome::Complete;
    }
};

} // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }
