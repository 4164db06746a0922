#pragma once
// The service log: one JSON line per job, appended to a per-user file, so a
// workshop can tell afterwards what was done to which radio with which files.
//
// Each computer appends to its own file (ServiceLogPath) in the program's
// service-log folder, which several computers may share; ServiceHistory.h
// reads them back.
//
// Line: {"schema":1,"time":"2024-05-01T12:34:56Z","program":"Plugsmith","job":"write",
//   "port":"COM1","port_source":"setting","simulated":false,"radio":{"serial_number":"SN00012345",...},
//   "files":[{"role":"codeplug","path":"...","sha256":"..." or null}],
//   "outcome":"ok", "failed" or "interrupted","messages":[{"kind":"error","id":20104,
//   "caption":"Error","text":"No response from radio."}]}
// A question asked in the desktop program is a message of kind "question"
// with its "answer" ("Yes" or "No").
// "radio" holds what the job read of the radio's identity (it may be empty).
// A file's "sha256" is that of the content the job read and used when the job
// noted it (the bootcode sent, the firmware written), else that of the file
// when the job ended, null when it could not be read then. "interrupted" is
// the outcome of a job that failed after it was asked to stop (Ctrl+C, a
// closed terminal, Stop). "detail"
// (after "outcome", only when there is one) says where a failed job stopped.
// "warnings" (last, only when there are any) lists what went wrong around the
// job, such as a table of results that could not be shown.
// "schema" (kServiceLogSchema) changes when a key changes its meaning or goes
// away; lines without it are older (their radio keys were "serial", "model",
// "software", "codeplug", "region"). "port_source" says where a command line
// found the port ("option", "setting", "probe", "auto"); the desktop's lines have none.
#include "JobRecord.h"
#include "JsonText.h"
#include "LineTraceWriter.h"
#include "Messages.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr int kServiceLogSchema = 1;

struct ServiceEntry {
    std::string time; // UTC, ISO 8601 to the second
    Program program = Program::Plugsmith;
    std::string job; // "write", "read", "info", "region", "region set", "upgrade"
    std::string port;
    JobRecord record;
    bool ok = false;
    bool interrupted = false; // failed after it was asked to stop
    std::vector<BoxContent> messages;
    // answers[i]: "Yes" or "No" when messages[i] is a question that was
    // answered; empty for every other box.
    std::vector<std::string> answers;
    // What went wrong around the job that the log should keep (an output
    // that could not be written); "warnings" in the line, only when any.
    std::vector<std::string> warnings;
};

// "2024-05-01T12:34:56Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point when);

// The first and the last comment of a job's line trace: what ran where and
// when, and how it ended.
void BeginJobTrace(LineTraceWriter& trace, Program program, const std::string& job, const std::string& port);
void EndJobTrace(LineTraceWriter& trace, bool ok);

// A box's kind ("error", "info", "question" or "warning"), id, caption, text and, when it has one,
// its detail, added to object.
JsonObject& AddMessageFields(JsonObject& object, const BoxContent& box);
// The radio's identity items of a record as a JSON object.
std::string RadioJson(const JobRecord& record);
// What the job counted (JobRecord::figures) as a JSON object of numbers.
std::string FiguresJson(const JobRecord& record);

// The entry as one JSON line without its line end.
std::string FormatServiceEntry(const ServiceEntry& entry);

// Appends the line and a line end to log with AppendLineWhole, making its
// folder when needed: the line is written whole in one write, and starts on a
// line of its own even after a line that a full disk cut short. False with
// *error set ("cannot write PATH: No space left on device") when it cannot.
bool AppendServiceEntry(const std::filesystem::path& log, const ServiceEntry& entry, std::string* error = nullptr);

// This computer's name (gethostname, GetComputerNameW) as UTF-8; empty when
// the platform does not tell it (posix/, win32/).
std::string ComputerName();
// "service-log-<computer name>.jsonl", the name made safe for a file name
// (letters, digits, "-", "_" and "." kept, anything else "_"); without a
// computer name "service-log.jsonl".
std::string ServiceLogFileName(const std::string& computerName);
// The folder of program's service log: its "ServiceLogFolder" setting (a
// folder that several computers may share) when the user's store has one,
// else UserDataFolder(program title); empty without a home folder.
std::filesystem::path ServiceLogFolder(Program program);
// The same for a "ServiceLogFolder" setting already read (empty: the default).
std::filesystem::path ServiceLogFolder(Program program, const std::string& chosen);
// This computer's own file in ServiceLogFolder: each computer appends only to
// its own, so computers sharing the folder never write into one file. Empty
// without a folder.
std::filesystem::path ServiceLogPath(Program program);

// The log of one job as it runs: a message sink that keeps every box on its
// way to the real one, and the record the job notes into. Made when the job
// starts (its time is the entry's time).
class ServiceJournal final : public IMessageSink {
public:
    ServiceJournal(Program program, std::string job, std::string port, IMessageSink& next);
    void Show(const BoxContent& box) override;
    // Passes the question on; one that was asked is kept with its answer.
    Answer Ask(const BoxContent& question) override;
    JobRecord& Record() { return entry.record; }
    const std::vector<BoxContent>& Shown() const { return entry.messages; }
    // The entry of the job as it ended (interrupted: it failed after it was
    // asked to stop). Notes into the record the digest of every file that
    // has none yet, as the file is now, so that the log line and what the
    // caller shows of the record name the same content.
    ServiceEntry Entry(bool ok, bool interrupted = false);

private:
    ServiceEntry entry;
    IMessageSink& next;
};
