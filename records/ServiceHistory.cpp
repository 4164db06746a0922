/*
 * Reads the service log back: each JSON line of every service-log file in a folder becomes a
 * HistoryEntry, and the entries are merged into one list, newest first. ReadServiceHistory lists
 * and sorts the file names, reads each file whole and hands its text to ReadServiceLines, which
 * splits it into lines for ParseServiceLine. The files read, the files that fail and the
 * unreadable lines are all tallied in the same ServiceHistory. Matches and Filtered pick entries
 * by time, serial number and free text. EntryText, HistoryCells and HistoryCsv turn entries into
 * text for a person, a table row and a CSV export, with the cells in the order of HistoryColumns.
 */
#include "ServiceHistory.h"

#include "CalendarTime.h"
#include "PrintableText.h"
#include "Utf8Path.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using Json = nlohmann::json;

// Empty when the key is absent or holds anything but a string, so a null "sha256" or a numeric
// field reads as an empty text.
std::string Text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first of keys that object holds as a text.
std::string FirstText(const Json& object, std::initializer_list<const char*> keys)
{
    // Tries the keys in the order given, so the newer key wins when a line has both; an empty
    // string counts as absent and the next key is tried.
    for (const char* key : keys)
        if (std::string value = Text(object, key); !value.empty())
            return value;
    return {};
}

// Null unless the key holds an array, so callers can skip a missing or mistyped list with one
// test.
const Json* Array(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

std::string Lower(std::string text)
{
    // Each char goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF, and bytes of UTF-8 text can be negative as char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& haystack, const std::string& lowerNeedle)
{
    // Only the haystack is lowered here; the caller passes a needle already in lower case.
    return Lower(haystack).find(lowerNeedle) != std::string::npos;
}

// Days from 1970-01-01 to the proleptic Gregorian date.
long long DaysFromCivil(int year, unsigned month, unsigned day)
{
    // Counts years from March, so February and its leap day fall at the end of the year, and
    // January and February belong to the year before. Worked: 1970-01-01 gives year 1969, era 4,
    // yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    // Floors the division for negative years so the era stays right before year 0; an era is 400
    // years of 146097 days.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

bool ValidDay(int year, int month, int day)
{
    // February gets its extra day below in a leap year: a year divisible by 100 is leap only when
    // divisible by 400, so 1900 is not and 2000 is.
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Digits at text[at, at + count) as a number; -1 when any is not a digit.
int Digits(const std::string& text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        // A position past the end of text counts as a non-digit, so a short text yields -1 instead
        // of reading out of range.
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string CsvField(const std::string& field)
{
    // Only fields with a comma, quote, CR or LF are quoted; a"b becomes "a""b", and a plain name
    // stays as it is.
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void AddCsvRecord(std::string& csv, const std::vector<std::string>& fields)
{
    // Fields are joined by commas with none trailing, and CR LF ends every record, the last
    // included.
    for (size_t i = 0; i < fields.size(); ++i)
        csv += (i ? "," : "") + CsvField(fields[i]);
    csv += "\r\n";
}

bool IsServiceLogName(const std::string& name)
{
    const std::string prefix = "service-log";
    const std::string suffix = ".jsonl";
    // Case-sensitive. The length test lets the bare "service-log.jsonl" (17 characters) match as
    // well as "service-log-NAME.jsonl", and it keeps the suffix compare in range.
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::optional<std::time_t> ParseUtcTimestamp(const std::string& text)
{
    // 2024-05-01T12:34:56Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // A non-digit gives -1 in its field; ValidDay rejects a bad month or day, and the time fields
    // are range-checked below.
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    // A second of 60 is accepted and simply counts into the next minute.
    if (year < 0 || !ValidDay(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60)
        return std::nullopt;
    const long long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Worked: "1970-01-02T01:00:00Z" gives days 1, and 86400 + 3600 = 90000.
    return static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

std::optional<std::time_t> ParseLocalDate(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    // Years before 1970 are refused outright.
    if (year < 1970 || !ValidDay(year, month, day))
        return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1; // whether summer time holds that day is the library's to say
    // mktime reads the fields as local time, so the result is local midnight of that day; -1 means
    // the day cannot be represented.
    const std::time_t start = std::mktime(&local);
    if (start == static_cast<std::time_t>(-1))
        return std::nullopt;
    return start;
}

std::string LocalTimeText(std::time_t when)
{
    const std::tm local = LocalTime(when);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::optional<HistoryEntry> ParseServiceLine(const std::string& line)
{
    // Parses without exceptions: malformed JSON comes back discarded instead of throwing, so one
    // bad line never aborts the read.
    const Json object = Json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    HistoryEntry entry;
    entry.time = Text(object, "time");
    // A line whose "time" is missing or not exactly in the UTC form is rejected, since entries are
    // ordered by this moment.
    const std::optional<std::time_t> when = ParseUtcTimestamp(entry.time);
    if (!when)
        return std::nullopt;
    entry.when = *when;
    entry.program = Text(object, "program");
    entry.job = Text(object, "job");
    entry.port = Text(object, "port");
    entry.outcome = Text(object, "outcome");
    entry.detail = Text(object, "detail");
    if (const auto radio = object.find("radio"); radio != object.end() && radio->is_object()) {
        entry.model = FirstText(*radio, {"model_number", "model"});
        entry.serialNumber = FirstText(*radio, {"serial_number", "serial"});
    }
    if (const Json* files = Array(object, "files"))
        for (const Json& file : *files)
            if (file.is_object()) {
                entry.files.push_back({Text(file, "role"), Text(file, "path"), Text(file, "sha256")});
                // Only the first file with the role "backup" becomes the entry's backup; any later
                // ones stay only in files.
                if (entry.files.back().role == "backup" && entry.backup.empty())
                    entry.backup = entry.files.back().path;
            }
    if (const Json* messages = Array(object, "messages"))
        for (const Json& message : *messages)
            if (message.is_object())
                entry.messages.push_back({Text(message, "kind"), Text(message, "caption"), Text(message, "text"),
                                          Text(message, "detail"), Text(message, "answer")});
    if (const Json* warnings = Array(object, "warnings"))
        for (const Json& warning : *warnings)
            if (warning.is_string())
                entry.warnings.push_back(warning.get<std::string>());
    entry.line = line;
    return entry;
}

void ReadServiceLines(const std::string& text, ServiceHistory& into)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Decided before the line is taken: a line is the last when nothing but line ends and
        // blanks follows its line end. A last line that does not parse is dropped without being
        // counted, since another computer may still be appending it.
        const bool last = end == std::string::npos || text.find_first_not_of("\r\n \t", end) == std::string::npos;
        // Text after the final line end is an unfinished line and is neither parsed nor counted.
        if (end == std::string::npos)
            return; // no line end yet: still being written
        std::string line = text.substr(start, end - start);
        // CR LF line ends are accepted by dropping the CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = end + 1;
        // Blank lines are skipped and not counted as unreadable.
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (std::optional<HistoryEntry> entry = ParseServiceLine(line))
            into.entries.push_back(std::move(*entry));
        else if (!last)
            ++into.skipped;
    }
}

ServiceHistory ReadServiceHistory(const std::filesystem::path& folder)
{
    ServiceHistory history;
    std::error_code ec;
    std::vector<std::filesystem::path> logs;
    // Errors go to ec, not exceptions: a missing folder stops the loop at once and yields an empty
    // history, and an error midway stops the listing where it is.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsServiceLogName(Utf8FromPath(it->path().filename())) && it->is_regular_file(ec))
            logs.push_back(it->path());
    // Sorted by path so files are read in a fixed order, which fixes the order of equal times
    // after the sort below.
    std::sort(logs.begin(), logs.end());
    for (const std::filesystem::path& log : logs) {
        std::ifstream file(log, std::ios::binary);
        std::ostringstream text;
        if (file)
            text << file.rdbuf();
        // A file that fails to open is noted in problems and adds no entries.
        if (!file || file.bad()) {
            history.problems.push_back(Utf8FromPath(log) + ": cannot be read");
            continue;
        }
        history.files.push_back(Utf8FromPath(log));
        ReadServiceLines(text.str(), history);
    }
    // Lines of one time keep the order written, the later first.
    std::reverse(history.entries.begin(), history.entries.end());
    std::stable_sort(history.entries.begin(), history.entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.when > b.when; });
    return history;
}

bool Matches(const HistoryEntry& entry, const HistoryFilter& filter)
{
    // Every criterion that is set must hold; an unset since, an empty serial or an empty text lets
    // every entry pass.
    if (filter.since && entry.when < *filter.since)
        return false;
    // The serial number must equal the filter's whole, ignoring case; containing it is not enough.
    if (!filter.serial.empty() && Lower(entry.serialNumber) != Lower(filter.serial))
        return false;
    if (filter.text.empty())
        return true;
    // The local time text is searched too, so a user can type the time as the table shows it.
    // Joining by line ends keeps a needle without one from matching across two fields; a message's
    // kind and answer are not searched.
    std::string fields = LocalTimeText(entry.when) + '\n' + entry.time + '\n' + entry.program + '\n' + entry.job +
                         '\n' + entry.port + '\n' + entry.model + '\n' + entry.serialNumber + '\n' + entry.outcome +
                         '\n' + entry.detail;
    for (const HistoryFile& file : entry.files)
        fields += '\n' + file.role + '\n' + file.path + '\n' + file.sha256;
    for (const HistoryMessage& message : entry.messages)
        fields += '\n' + message.caption + '\n' + message.text + '\n' + message.detail;
    for (const std::string& warning : entry.warnings)
        fields += '\n' + warning;
    return Contains(fields, Lower(filter.text));
}

std::vector<HistoryEntry> Filtered(const std::vector<HistoryEntry>& entries, const HistoryFilter& filter)
{
    std::vector<HistoryEntry> kept;
    // Keeps the input's order, so newest-first entries stay newest first.
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                 [&](const HistoryEntry& entry) { return Matches(entry, filter); });
    return kept;
}

namespace {
// A text of several lines, printable, its later lines indented.
std::string Indented(const std::string& text, const std::string& indent)
{
    std::string lines = Printable(text, LineBreaks::Keep);
    // Inserts the indent after each line end so later lines line up under the label; with an
    // indent of two spaces, "a\nb" becomes "a\n  b".
    for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1))
        lines.insert(at + 1, indent);
    return lines;
}
} // namespace

std::string EntryText(const HistoryEntry& entry)
{
    std::string text;
    const auto add = [&text](const std::string& label, const std::string& value) {
        // A label with an empty value is left out entirely; Time always shows, since its value is
        // never empty.
        if (!value.empty())
            text += label + ": " + Indented(value, "  ") + "\n";
    };
    add("Time", LocalTimeText(entry.when) + " (" + entry.time + ")");
    add("Program", entry.program);
    add("Job", entry.job);
    add("Port", entry.port);
    add("Radio model", entry.model);
    add("Serial number", entry.serialNumber);
    add("Outcome", entry.outcome);
    add("Where it stopped", entry.detail);
    if (!entry.files.empty()) {
        text += "Files:\n";
        for (const HistoryFile& file : entry.files)
            text += "  " + Printable(file.role) + ": " + Printable(file.path) + "\n    SHA-256: " +
                    (file.sha256.empty() ? std::string("(the file could not be read)") : Printable(file.sha256)) + "\n";
    }
    add("Backup", entry.backup);
    if (!entry.messages.empty()) {
        text += "Messages:\n";
        for (const HistoryMessage& message : entry.messages) {
            // A message without a caption is labelled by its kind; an answer follows in brackets,
            // and the detail goes on its own indented line.
            text += "  " + Printable(message.caption.empty() ? message.kind : message.caption) + ": " +
                    Indented(message.text, "    ");
            if (!message.answer.empty())
                text += " [" + Printable(message.answer) + "]";
            text += "\n";
            if (!message.detail.empty())
                text += "    " + Indented(message.detail, "    ") + "\n";
        }
    }
    for (const std::string& warning : entry.warnings)
        add("Warning", warning);
    return text;
}

std::vector<std::string> HistoryColumns()
{
    // Must keep the order and count of HistoryCells, since the CSV pairs header and cells by
    // position.
    return {"Time", "Program", "Job", "Port", "Model", "Serial number", "Outcome", "Files"};
}

std::string FilesText(const HistoryEntry& entry)
{
    std::string text;
    // Roles and paths are joined raw, without Printable, for example "codeplug: a; backup: b".
    for (const HistoryFile& file : entry.files)
        text += (text.empty() ? "" : "; ") + file.role + ": " + file.path;
    return text;
}

std::vector<std::string> HistoryCells(const HistoryEntry& entry)
{
    // One cell per HistoryColumns entry, in that order; the time is local, not the line's UTC
    // text.
    return {LocalTimeText(entry.when), entry.program, entry.job,       entry.port, entry.model,
            entry.serialNumber,        entry.outcome, FilesText(entry)};
}

std::string HistoryCsv(const std::vector<HistoryEntry>& entries)
{
    std::string csv;
    // The header record comes first, then one record per entry in the order given.
    AddCsvRecord(csv, HistoryColumns());
    for (const HistoryEntry& entry : entries)
        AddCsvRecord(csv, HistoryCells(entry));
    return csv;
}
