/*
 * Writes the service log. ServiceJournal stands between a job and the sink that shows its message
 * boxes, keeping each shown box and each answered question in a ServiceEntry while the job notes
 * files and radio details into its JobRecord. When the job ends, Entry fills in missing file
 * digests and returns a copy with the outcome. FormatServiceEntry turns that copy into one JSON
 * line, and AppendServiceEntry appends it to the file that ServiceLogPath picks from the folder
 * setting and this computer's name. UtcTimestamp gives the time text used both in the line and in
 * a job's line trace.
 */
#include "ServiceLog.h"
#include "Utf8Path.h"

#include "CalendarTime.h"
#include "JsonText.h"
#include "SafeWrite.h"
#include "Settings.h"
#include "Sha256.h"
#include "UserData.h"

#include <ctime>

void BeginJobTrace(LineTraceWriter& trace, Program program, const std::string& job, const std::string& port)
{
    trace.Comment(std::string(ProgramTitle(program)) + " line trace: job " + job + ", port " + port + ", started " +
                  UtcTimestamp(std::chrono::system_clock::now()));
}

void EndJobTrace(LineTraceWriter& trace, bool ok) { trace.Comment(std::string("outcome: ") + (ok ? "ok" : "failed")); }

std::string UtcTimestamp(std::chrono::system_clock::time_point when)
{
    const std::tm utc = UtcTime(std::chrono::system_clock::to_time_t(when));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

JsonObject& AddMessageFields(JsonObject& object, const BoxContent& box)
{
    // Any kind other than error, info and warning is written as "question".
    object
        .AddString("kind", box.kind == MSG_ERROR     ? "error"
                           : box.kind == MSG_INFO    ? "info"
                           : box.kind == MSG_WARNING ? "warning"
                                                     : "question")
        .AddNumber("id", box.id)
        .AddString("caption", box.caption)
        .AddString("text", box.text);
    if (!box.detail.empty())
        object.AddString("detail", box.detail);
    return object;
}

std::string FiguresJson(const JobRecord& record)
{
    JsonObject figures;
    for (const auto& [key, value] : record.figures)
        figures.AddNumber(key, value);
    return figures.Text();
}

std::string RadioJson(const JobRecord& record)
{
    JsonObject radio;
    for (const auto& [key, value] : record.radio)
        radio.AddString(key, value);
    return radio.Text();
}

std::string FormatServiceEntry(const ServiceEntry& entry)
{
    JsonArray files;
    for (const auto& [role, path] : entry.record.files) {
        JsonObject file;
        // Absolute, so the line still says which file it was when read elsewhere.
        std::error_code ec;
        // When the path cannot be made absolute, it is written as given.
        const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(path), ec);
        file.AddString("role", role).AddString("path", ec ? path : Utf8FromPath(absolute));
        // A file without a noted digest gets an explicit null, so a reader can tell an unreadable
        // file from a line that lacks the key.
        if (const std::string* digest = entry.record.DigestOf(path))
            file.AddString("sha256", *digest);
        else
            file.AddNull("sha256");
        files.Add(file.Text());
    }
    JsonArray messages;
    for (size_t i = 0; i < entry.messages.size(); ++i) {
        JsonObject message;
        AddMessageFields(message, entry.messages[i]);
        // answers may be shorter than messages; an index past its end, or an empty answer, adds no
        // "answer" key.
        if (i < entry.answers.size() && !entry.answers[i].empty())
            message.AddString("answer", entry.answers[i]);
        messages.Add(message.Text());
    }
    JsonObject line;
    line.AddNumber("schema", kServiceLogSchema)
        .AddString("time", entry.time)
        .AddString("program", ProgramTitle(entry.program))
        .AddString("job", entry.job)
        .AddString("port", entry.port);
    if (!entry.record.portSource.empty())
        line.AddString("port_source", entry.record.portSource);
    // ok wins over interrupted, so an entry with both set is logged as "ok".
    line.AddBool("simulated", entry.record.simulated)
        .AddRaw("radio", RadioJson(entry.record))
        .AddRaw("files", files.Text())
        .AddString("outcome", entry.ok            ? "ok"
                              : entry.interrupted ? "interrupted"
                                                  : "failed");
    if (!entry.record.detail.empty())
        line.AddString("detail", entry.record.detail);
    if (!entry.record.figures.empty())
        line.AddRaw("figures", FiguresJson(entry.record));
    line.AddRaw("messages", messages.Text());
    if (!entry.warnings.empty()) {
        JsonArray warnings;
        for (const std::string& warning : entry.warnings)
            warnings.Add(JsonQuote(warning));
        line.AddRaw("warnings", warnings.Text());
    }
    return line.Text();
}

bool AppendServiceEntry(const std::filesystem::path& log, const ServiceEntry& entry, std::string* error)
{
    if (log.empty()) {
        if (error)
            *error = "no folder for the service log";
        return false;
    }
    std::error_code ec;
    // A failure to make the folder is not reported here; the append below then fails, and its
    // error is the one returned.
    std::filesystem::create_directories(log.parent_path(), ec);
    if (const std::error_code failed = AppendLineWhole(log, FormatServiceEntry(entry) + "\n")) {
        if (error)
            *error = "cannot write " + Utf8FromPath(log) + ": " + failed.message();
        return false;
    }
    return true;
}

std::string ServiceLogFileName(const std::string& computerName)
{
    if (computerName.empty())
        return "service-log.jsonl";
    std::string safe = computerName;
    // Each char is checked on its own, so every byte of a non-ASCII letter becomes "_"; "Bench PC"
    // gives "service-log-Bench_PC.jsonl".
    for (char& c : safe) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        if (!kept)
            c = '_';
    }
    return "service-log-" + safe + ".jsonl";
}

std::filesystem::path ServiceLogFolder(Program program, const std::string& chosen)
{
    return chosen.empty() ? UserDataFolder(ProgramTitle(program)) : PathFromUtf8(chosen);
}

std::filesystem::path ServiceLogFolder(Program program)
{
    const auto store = OpenUserSettings(ProgramTitle(program));
    return ServiceLogFolder(program, store ? StoredServiceLogFolder(*store) : std::string());
}

std::filesystem::path ServiceLogPath(Program program)
{
    const std::filesystem::path folder = ServiceLogFolder(program);
    // An empty folder is passed on unchanged, so callers can tell there is nowhere to log.
    return folder.empty() ? folder : folder / ServiceLogFileName(ComputerName());
}

ServiceJournal::ServiceJournal(Program program, std::string job, std::string port, IMessageSink& nextSink)
    : next(nextSink)
{
    entry.time = UtcTimestamp(std::chrono::system_clock::now());
    entry.program = program;
    entry.job = std::move(job);
    entry.port = std::move(port);
}

void ServiceJournal::Show(const BoxContent& box)
{
    // Kept before being passed on, so the box is logged even if the next sink's Show does not
    // return.
    entry.messages.push_back(box);
    next.Show(box);
}

Answer ServiceJournal::Ask(const BoxContent& question)
{
    // The question goes to the next sink first; one it reports as NotAsked is not logged.
    const Answer answer = next.Ask(question);
    if (answer != Answer::NotAsked) {
        entry.messages.push_back(question);
        // answers grows to match messages, so boxes shown earlier get empty answers and the
        // indices stay aligned for FormatServiceEntry.
        entry.answers.resize(entry.messages.size());
        entry.answers.back() = answer == Answer::Yes ? "Yes" : "No";
    }
    return answer;
}

ServiceEntry ServiceJournal::Entry(bool ok, bool interrupted)
{
    // Digests are noted into the journal's own record before the copy, so Record() shows them too
    // and a later call hashes only files still without one; a file that cannot be read stays
    // without and is logged as null.
    for (const auto& [role, path] : entry.record.files)
        if (!entry.record.DigestOf(path))
            if (auto digest = Sha256OfFile(PathFromUtf8(path)))
                entry.record.NoteDigest(path, *digest);
    ServiceEntry ended = entry;
    ended.ok = ok;
    // interrupted counts only for a failed job.
    ended.interrupted = !ok && interrupted;
    return ended;
}
