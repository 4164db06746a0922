// "history": the program's service log read back (ServiceHistory.h), newest
// first: a table in local time, or with --json the lines as a JSON array,
// with --csv the table as CSV. --serial SN keeps one radio's jobs, --since
// YYYY-MM-DD those from the start of that local day on. An empty log is no
// error: it says so (on standard error with --json and --csv, whose output
// stays whole: "[]", the CSV's header), and so do its errors.
#include "CommandLine.h"
#include "Console.h"
#include "PrintableText.h"
#include "ServiceHistory.h"
#include "ServiceLog.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Characters, not bytes: a UTF-8 name takes one column a character.
size_t Width(const std::string& text)
{
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PrintTable(const std::vector<HistoryEntry>& entries)
{
    std::vector<std::vector<std::string>> rows{HistoryColumns()};
    for (const HistoryEntry& entry : entries) {
        std::vector<std::string> cells = HistoryCells(entry);
        for (std::string& cell : cells)
            cell = Printable(cell);
        rows.push_back(std::move(cells));
    }
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], Width(row[column]));
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size())
                line += std::string(widths[column] - Width(row[column]) + 2, ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

class HistoryCommand final : public Command {
public:
    CLI::App* Add(CLI::App& app, CommandLine&) override
    {
        auto* history = app.add_subcommand(
            "history", "Show the jobs of the service log, newest first (every computer's file in the service-log "
                       "folder, which the Configuration dialog names)");
        history->add_option("--serial", serial, "Only the jobs on the radio of this serial number")->type_name("SN");
        history->add_option("--since", since, "Only the jobs from the start of this day on (local time)")
            ->type_name("YYYY-MM-DD");
        history->add_flag("--csv", csv,
                          "Print the table as CSV (RFC 4180). --json prints the log's lines as one JSON array");
        return history;
    }

    int Run(CommandLine& line) override
    {
        const bool json = line.Json();
        // Its --json is one JSON array, not JSON Lines: what stops it goes to
        // standard error in every form.
        ConsoleSink errors;
        const CMessages messages(line.program, errors);
        if (json && csv) {
            messages.ShowMessage(MSG_ERROR, MessageId::HistoryFormsClash);
            return kExitUsage;
        }
        HistoryFilter filter;
        filter.serial = serial;
        if (!since.empty()) {
            filter.since = ParseLocalDate(since);
            if (!filter.since) {
                messages.ShowMessageWith(MSG_ERROR, MessageId::HistoryDateInvalid, since);
                return kExitUsage;
            }
        }
        const std::filesystem::path folder = ServiceLogFolder(line.program);
        const ServiceHistory history = ReadServiceHistory(folder);
        const std::vector<HistoryEntry> shown = Filtered(history.entries, filter);
        const std::string where = Printable(Utf8FromPath(folder));
        for (const std::string& problem : history.problems)
            std::fprintf(stderr, "Warning: %s\n", Printable(problem).c_str());
        if (history.skipped > 0)
            std::fprintf(stderr, "Warning: %d line%s of the service log could not be read and %s left out\n",
                         history.skipped, history.skipped == 1 ? "" : "s", history.skipped == 1 ? "is" : "are");

        if (json) {
            std::string array = "[";
            for (size_t i = 0; i < shown.size(); ++i)
                array += (i ? ",\n" : "\n") + shown[i].line;
            std::printf("%s%s]\n", array.c_str(), shown.empty() ? "" : "\n");
        } else if (csv) {
            const std::string text = HistoryCsv(shown);
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
        if (shown.empty()) {
            const std::string text = history.entries.empty() ? "No jobs in the service log (" + where + ")."
                                                             : "No job in the service log (" + where + ") matches.";
            std::fprintf(json || csv ? stderr : stdout, "%s\n", text.c_str());
        } else if (!json && !csv) {
            PrintTable(shown);
        }
        return kExitOk;
    }

private:
    std::string serial;
    std::string since;
    bool csv = false;
};

} // namespace

std::unique_ptr<Command> MakeHistoryCommand() { return std::make_unique<HistoryCommand>(); }
