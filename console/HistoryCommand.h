#pragma once
// "history": the program's service log read back (ServiceHistory.h), newest
// first: a table in local time, or with --json the lines as a JSON array,
// with --csv the table as CSV. --serial SN keeps one radio's jobs, --since
// YYYY-MM-DD those from the start of that local day on. An empty log is no
// error: it says so (on standard error with --json and --csv, whose output
// stays whole: "[]", the CSV's header).
#include "Messages.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

struct HistoryOptions {
    std::string serial;
    std::string since;
    bool csv = false;
};

// Adds the subcommand; the program's own --json (taken after it too) is the json of HistoryCommand.
CLI::App* AddHistoryCommand(CLI::App& app, HistoryOptions& options);
// Prints the history of the service log in folder; an exit status.
int HistoryCommand(const std::filesystem::path& folder, const HistoryOptions& options, bool json);
// The same for program's service-log folder (ServiceLogFolder).
int HistoryCommand(Program program, const HistoryOptions& options, bool json);
