#pragma once
// The service log read back: every "service-log*.jsonl" of a folder (each
// computer's own file and an older single "service-log.jsonl"), its lines as
// entries merged by time, newest first; a filter over them and the CSV of
// the history table. Lines are those of ServiceLog.h, older ones included.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct HistoryFile {
    std::string role; // "codeplug", "backup", "output", "firmware", "bootcode"
    std::string path;
    std::string sha256; // empty when the line has none (the file could not be read)
};

struct HistoryMessage {
    std::string kind; // "error", "info", "question"
    std::string caption;
    std::string text;
    std::string detail;
    std::string answer; // a question's "Yes" or "No"
};

struct HistoryEntry {
    std::string time;     // as the line has it: UTC, "2024-05-01T12:34:56Z"
    std::time_t when = 0; // that moment
    std::string program;
    std::string job;
    std::string port;
    std::string model;        // the radio's model number ("model" in older lines); empty when not read
    std::string serialNumber; // ("serial" in older lines)
    std::string outcome;      // "ok", "failed" or "interrupted"
    std::string detail;       // where a failed job stopped
    std::vector<HistoryMessage> messages;
    std::vector<HistoryFile> files;
    std::string backup; // the path of the backup the job saved; empty when none
    std::vector<std::string> warnings;
    std::string line; // the line as read, without its end
};

struct ServiceHistory {
    std::vector<HistoryEntry> entries; // newest first
    // Lines that could not be read (not JSON, no time), left out. A last line
    // still being written (no line end yet, or not whole JSON) is left out
    // without being counted: another computer is appending it.
    int skipped = 0;
    // The files read, and those that could not be ("PATH: reason").
    std::vector<std::string> files;
    std::vector<std::string> problems;
};

// One line as an entry; nullopt when it is not a JSON object with a time.
std::optional<HistoryEntry> ParseServiceLine(const std::string& line);
// The entries of one file's text, in the file's order.
void ReadServiceLines(const std::string& text, ServiceHistory& into);
// Every "service-log*.jsonl" file of folder, merged, newest first (lines of
// one time in the order written, the later first). A folder that does not
// exist gives an empty history.
ServiceHistory ReadServiceHistory(const std::filesystem::path& folder);

struct HistoryFilter {
    std::string text;   // found in any field, ignoring case; empty: any
    std::string serial; // the radio's serial number, ignoring case; empty: any
    std::optional<std::time_t> since;
};
bool Matches(const HistoryEntry& entry, const HistoryFilter& filter);
std::vector<HistoryEntry> Filtered(const std::vector<HistoryEntry>& entries, const HistoryFilter& filter);

// "2024-05-01T12:34:56Z" as a moment; nullopt for any other text.
std::optional<std::time_t> ParseUtcTimestamp(const std::string& text);
// The start of a local day given as "YYYY-MM-DD"; nullopt for any other text
// or a day that does not exist.
std::optional<std::time_t> ParseLocalDate(const std::string& text);
// "2024-05-01 14:34:56" in local time.
std::string LocalTimeText(std::time_t when);

// The whole record of an entry as lines of text for a person: when, what,
// where, the radio, the outcome and where the job stopped, the files with
// their full SHA-256, the backup, the messages and the warnings. What came
// from outside is made printable.
std::string EntryText(const HistoryEntry& entry);

// The history table's columns, as its header and the CSV have them, and an
// entry's cell in each.
std::vector<std::string> HistoryColumns();
std::vector<std::string> HistoryCells(const HistoryEntry& entry);
// "codeplug: /path/a.0; backup: /path/b.0".
std::string FilesText(const HistoryEntry& entry);
// The entries as CSV (RFC 4180): the columns' header, then a record each;
// fields with a comma, a quote or a line end quoted, quotes doubled, records
// ended by CR LF.
std::string HistoryCsv(const std::vector<HistoryEntry>& entries);
