/*
 * Runs one job on several ports at once and reports the results. RunOnChosenPorts gives each port
 * a PortFactory of its own and hands over to RunOnPorts, which starts one thread per port. Each
 * thread runs RunRadioJob and writes only its own slot of a results vector. It feeds progress
 * through a BoardProgress into a shared ProgressBoard, whose mutex serializes the redraws. Once
 * every thread is joined, text mode prints error boxes to standard error, then the table to
 * standard output, and only then appends each radio's service-log entry, so a table that failed to
 * print can be noted in every entry.
 */
#include "MultiPort.h"

#include "Console.h"
#include "Interrupt.h"
#include "JobSession.h"
#include "PrintableText.h"
#include "ProgressModel.h"
#include "RadioJob.h"
#include "ServiceLog.h"
#include "Settings.h"
#include "StopToken.h"
#include "Terminal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One line per radio on standard error: on a terminal the block of lines is
// redrawn in place, otherwise each radio's status is a line when it changes.
class ProgressBoard {
public:
    // Names are padded to the longest printable name so the status column lines up; "COM3" beside
    // "/dev/ttyUSB0" gets eight trailing blanks. Every row starts as "waiting", drawn at once only
    // on a terminal, because Update's redraw moves the cursor up over exactly lines.size() lines
    // it assumes are already on screen.
    ProgressBoard(const std::vector<PortRun>& runs, std::FILE* out) : out(out), terminal(IsBarTerminal(out))
    {
        size_t width = 0;
        for (const PortRun& run : runs)
            width = std::max(width, Printable(run.port.name).size());
        for (const PortRun& run : runs) {
            std::string name = Printable(run.port.name);
            names.push_back(name + std::string(width - name.size(), ' '));
        }
        lines.assign(runs.size(), "waiting");
        if (terminal)
            Draw();
    }

    // Called from every job thread, hence the lock; row must be below the number of runs. An
    // unchanged text returns early, so a pipe gets a line only when a status really changes and a
    // terminal is not redrawn for nothing.
    void Update(size_t row, const std::string& text)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (lines[row] == text)
            return;
        lines[row] = text;
        if (terminal) {
            // Moves the cursor up over the whole block so Draw overwrites it in place.
            std::fprintf(out, "\033[%uA", static_cast<unsigned>(lines.size()));
            Draw();
        } else {
            std::fprintf(out, "%s  %s\n", names[row].c_str(), text.c_str());
            std::fflush(out);
        }
    }

private:
    void Draw()
    {
        for (size_t row = 0; row < lines.size(); ++row)
            std::fprintf(out, "\r\033[K%s  %s\n", names[row].c_str(), lines[row].c_str());
        std::fflush(out);
    }

    std::mutex mutex;
    std::FILE* out;
    bool terminal;
    std::vector<std::string> names;
    std::vector<std::string> lines;
};

// A radio's progress as its line on the board: the status, and the bar's
// share in percent on a terminal (a pipe gets the status changes only).
class BoardProgress final : public IProgressTarget {
public:
    // The model reports every change through the Changed callback; percent is true only when
    // standard error is a bar terminal.
    BoardProgress(Program program, ProgressBoard& board, size_t row, bool percent)
        : model(program, [this] { Changed(); }), board(board), row(row), percent(percent)
    {}
    void Send(unsigned request, long wParam) override { model.Send(request, wParam); }

private:
    // Shows nothing until the model is shown, and adds a percentage only for a visible bar with a
    // positive range. For example, position 37 of 150 gives 3700 / 150 = 24, so " 24%". The clamp
    // holds an overshooting position at 100 and a negative one at 0, and an empty text never
    // overwrites the row.
    void Changed()
    {
        if (!model.Shown())
            return;
        std::string text = model.StatusText();
        const int range = model.BarRange();
        if (percent && model.BarVisible() && range > 0)
            text += " " + std::to_string(std::clamp(model.BarPosition() * 100 / range, 0, 100)) + "%";
        if (!text.empty())
            board.Update(row, text);
    }

    ProgressModel model;
    ProgressBoard& board;
    size_t row;
    bool percent;
};

// One decimal place: 12.43 becomes "12.4 s".
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Every radio's error boxes on standard error, "PORT: Error: text".
void ReportErrors(const std::vector<PortRun>& runs, const std::vector<RadioJobResult>& results)
{
    // runs and results are parallel, with results[i] belonging to runs[i]. Only MSG_ERROR boxes
    // are printed, and a detail follows the text on its own line, both keeping their line breaks.
    for (size_t i = 0; i < runs.size(); ++i)
        for (const BoxContent& box : results[i].outcome.messages) {
            if (box.kind != MSG_ERROR)
                continue;
            std::string text = Printable(box.text, LineBreaks::Keep);
            if (!box.detail.empty())
                text += "\n" + Printable(box.detail, LineBreaks::Keep);
            std::fprintf(stderr, "%s: %s: %s\n", Printable(runs[i].port.name).c_str(), box.caption.c_str(),
                         text.c_str());
        }
}

// The table of results on standard output: the one place on the terminal
// that names the backups of the radios that succeeded. Empty, or why it could
// not be written (a full disk, a closed pipe).
std::string PrintTable(const std::vector<PortRun>& runs, const std::vector<RadioJobResult>& results)
{
    // A missing serial or backup shows as "-"; the result reads "ok", else "interrupted", else
    // "failed".
    std::vector<std::vector<std::string>> rows = {{"Port", "Serial", "Result", "Time", "Backup"}};
    for (size_t i = 0; i < runs.size(); ++i) {
        const RadioJobResult& r = results[i];
        const std::string serial = r.record.RadioItem("serial_number");
        const std::string backup = r.record.FileIn("backup");
        rows.push_back({Printable(runs[i].port.name), serial.empty() ? "-" : Printable(serial),
                        r.outcome.Ok()            ? "ok"
                        : r.outcome.Interrupted() ? "interrupted"
                                                  : "failed",
                        Seconds(r.seconds), backup.empty() ? "-" : Printable(backup)});
    }
    // Each column is as wide as its longest cell, and every column but the last gets two more
    // blanks. A widest port of "/dev/pts/3" (10) pads "Port" with 10 - 4 + 2 = 8 blanks. The last
    // column is never padded, so no line ends in blanks.
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    std::string table;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c)
            table += c + 1 == row.size() ? row[c] : row[c] + std::string(widths[c] - row[c].size() + 2, ' ');
        table += "\n";
    }
    // errno is cleared first so the reason reported below comes from this write or flush, not from
    // an earlier call. Both results count, because a short write or a failed flush each means the
    // table did not arrive.
    errno = 0;
    const bool written = std::fwrite(table.data(), 1, table.size(), stdout) == table.size();
    if (std::fflush(stdout) == 0 && written)
        return {};
    const int reason = errno;
    // Resets the stream's error indicator so this failure does not carry over into later writes to
    // standard output.
    std::clearerr(stdout);
    // A zero errno adds no reason; otherwise the system's text for it follows a colon.
    return "the table of results could not be written to standard output" +
           (reason ? ": " + std::generic_category().message(reason) : std::string());
}

} // namespace

// providers owns each PortFactory until RunOnPorts returns, while runs holds only raw pointers
// into it, so the factories outlive every job.
int RunOnChosenPorts(Program program, const std::string& jobName, const std::vector<PortChoice>& ports,
                     const RadioConfig& simulator, bool json, const JobFunction& job)
{
    std::vector<std::unique_ptr<PortFactory>> providers;
    std::vector<PortRun> runs;
    for (const PortChoice& port : ports) {
        providers.push_back(std::make_unique<PortFactory>(PlatformPorts(), simulator));
        runs.push_back({port, providers.back().get()});
    }
    return RunOnPorts(program, jobName, runs, json, job);
}

// Each name becomes a choice tagged "option" and "--port", with its last field empty.
std::vector<PortChoice> OptionPorts(const std::vector<std::string>& names)
{
    std::vector<PortChoice> ports;
    for (const std::string& name : names)
        ports.push_back({name, "option", "--port", ""});
    return ports;
}

// Compares each name with every earlier one, so n names take n(n-1)/2 comparisons and the first
// problem found is the one reported. "auto" is rejected before any comparison, and an exact
// duplicate is caught before SamePort is asked.
bool CheckSeveralPorts(const std::vector<std::string>& names, const CMessages& messages)
{
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name == kAutoPort) {
            messages.ShowMessage(MSG_ERROR, MessageId::AutoAmongSeveralPorts);
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (name == names[j]) {
                messages.ShowMessageWith(MSG_ERROR, MessageId::PortGivenTwice, name);
                return false;
            }
            // Two names of one device: the second job would find the port
            // taken by the first and blame another program.
            if (SamePort(name, names[j])) {
                // Both names are given, the earlier one first.
                messages.ShowMessageWith(MSG_ERROR, MessageId::SamePortTwice, {names[j], name});
                return false;
            }
        }
    }
    return true;
}

int RunOnPorts(Program program, const std::string& jobName, const std::vector<PortRun>& runs, bool json,
               const JobFunction& job)
{
    // Only text mode has a board, built before any thread starts so every row already shows
    // "waiting".
    std::unique_ptr<ProgressBoard> board;
    if (!json)
        board = std::make_unique<ProgressBoard>(runs, stderr);
    // Every job shares this one stop token, so a single interrupt reaches them all.
    const StopToken& stop = InstallInterruptHandlers();
    // Sized up front so each thread writes results[i] without any resizing. No two threads touch
    // the same element, and nothing reads results until all threads are joined.
    std::vector<RadioJobResult> results(runs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] {
            const PortRun& run = runs[i];
            ProgressModel quiet(program);
            std::unique_ptr<BoardProgress> line;
            if (board)
                line = std::make_unique<BoardProgress>(program, *board, i, IsBarTerminal(stderr));
            // Without a board (JSON mode), the job feeds a ProgressModel that has no callback.
            IProgressTarget& progress = line ? static_cast<IProgressTarget&>(*line) : quiet;
            RadioJobResult& result = results[i];
            result = RunRadioJob({.program = program,
                                  .jobName = jobName,
                                  .portName = run.port.name,
                                  .portSource = run.port.source,
                                  .ports = *run.ports,
                                  .progress = progress,
                                  .stop = &stop,
                                  // In text mode the table comes first: a
                                  // table that cannot be shown is noted in
                                  // every radio's line.
                                  .logLater = !json},
                                 job);
            // The row's final word once the job returns: "done", "interrupted" or "failed".
            if (board)
                board->Update(i, result.outcome.Ok()            ? "done"
                                 : result.outcome.Interrupted() ? "interrupted"
                                                                : "failed");
            // Each radio's outcome is printed as its job ends, so lines come in order of
            // completion, not of ports. "ms" is the rounded duration, so 12.4 s gives 12400.
            if (json) {
                JsonArray boxes;
                for (const BoxContent& box : result.outcome.messages) {
                    JsonObject message;
                    boxes.Add(AddMessageFields(message, box).Text());
                }
                PrintLine(JobSession::Outcome(jobName, result.outcome, run.port, result.record)
                              .AddNumber("ms", std::llround(result.seconds * 1000))
                              .AddRaw("messages", boxes.Text())
                              .Text());
            }
        });
    // Every job must finish before results, the table or the log are touched.
    for (std::thread& thread : threads)
        thread.join();

    std::string tableProblem;
    if (!json) {
        // Error boxes go to standard error before the table goes to standard output.
        ReportErrors(runs, results);
        tableProblem = PrintTable(runs, results);
    }
    bool allOk = true;
    for (size_t i = 0; i < runs.size(); ++i) {
        RadioJobResult& result = results[i];
        allOk = allOk && result.outcome.Ok();
        // RunRadioJob was told logLater in text mode, so the entries are appended here, after the
        // table. A table that could not be written becomes a warning in every entry.
        if (!json) {
            if (!tableProblem.empty())
                result.entry.warnings.push_back(tableProblem);
            AppendRadioJobEntry(program, result);
        }
        // Warnings go to standard error in both modes, one line per warning, each named by its
        // port.
        for (const std::string& warning : result.outcome.Warnings())
            std::fprintf(stderr, "Warning: %s: %s\n", Printable(runs[i].port.name).c_str(), warning.c_str());
    }
    if (!tableProblem.empty())
        std::fprintf(stderr, "Warning: %s; the service log has every radio's result\n", tableProblem.c_str());
    std::fflush(stderr);
    // Any failed or interrupted radio gives kExitFailed; an empty runs gives kExitOk.
    return allOk ? kExitOk : kExitFailed;
}
