/*
 * Writes what the command-line programs show. PrintLine keeps the output lines of different
 * threads apart, JsonSink turns boxes into message events, and ConsoleSink prints boxes as text
 * after clearing any progress bar line. ConsoleProgress redraws from its model on every change: as
 * an in-place bar on a terminal, or as one line per new status otherwise.
 */
#include "Console.h"

#include "JobSession.h"
#include "PrintableText.h"
#include "Terminal.h"

#include <algorithm>
#include <mutex>

void PrintLine(const std::string& line)
{
    static std::mutex printing;
    const std::lock_guard<std::mutex> lock(printing);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void JsonSink::Show(const BoxContent& box)
{
    JsonObject line = JobSession::Event("message");
    PrintLine(AddMessageFields(line, box).Text());
}

void ConsoleSink::Show(const BoxContent& box)
{
    if (progress)
        progress->Interrupt();
    // The detail goes on the lines after the text, as the desktop shows it
    // below the text.
    std::string lines = Printable(box.text, LineBreaks::Keep) + "\n";
    if (!box.detail.empty())
        lines += Printable(box.detail, LineBreaks::Keep) + "\n";
    if (box.kind == MSG_ERROR || box.kind == MSG_WARNING) {
        // Errors take the box's caption as their prefix; warnings take a fixed "Warning". lines
        // already ends with a newline.
        std::fprintf(stderr, "%s: %s", box.kind == MSG_ERROR ? box.caption.c_str() : "Warning", lines.c_str());
        std::fflush(stderr);
    } else {
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
    }
}

ConsoleProgress::ConsoleProgress(Program program, std::FILE* output)
    : model(program), out(output), terminal(IsBarTerminal(output))
{
    model.SetOnChange([this] { Draw(); });
}

void ConsoleProgress::Send(unsigned request, long wParam) { model.Send(request, wParam); }

void ConsoleProgress::Interrupt()
{
    if (terminal && lineDirty) {
        // The carriage return followed by ESC[K erases the bar's line, so the next output starts
        // at column 0.
        std::fprintf(out, "\r\033[K");
        std::fflush(out);
        lineDirty = false;
    }
}

void ConsoleProgress::Draw()
{
    // Resetting the last values means the next shown state is drawn even if it repeats the old
    // one.
    if (!model.Shown()) {
        Interrupt();
        lastStatus.clear();
        lastPercent = -1;
        return;
    }
    const int range = model.BarRange();
    // For example, position 45 of range 200 gives 45*100/200 = 22 percent; a range of zero or less
    // gives 0.
    const int percent = range > 0 ? std::clamp(model.BarPosition() * 100 / range, 0, 100) : 0;
    const std::string& status = model.StatusText();
    if (!terminal) {
        // Plain lines for logs and pipes: the status when it changes.
        if (status != lastStatus && !status.empty()) {
            std::fprintf(out, "%s\n", status.c_str());
            std::fflush(out);
        }
        lastStatus = status;
        return;
    }
    // -2 marks a hidden bar, so showing or hiding the bar counts as a change even at the same
    // percent.
    const int shownPercent = model.BarVisible() ? percent : -2;
    if (status == lastStatus && shownPercent == lastPercent)
        return;
    lastStatus = status;
    lastPercent = shownPercent;
    constexpr int kWidth = 30;
    std::string bar;
    if (model.BarVisible() && range > 0) {
        // For example, 22 percent fills 22*30/100 = 6 of the 30 cells.
        const int filled = percent * kWidth / 100;
        bar = "[" + std::string(static_cast<size_t>(filled), '#') +
              std::string(static_cast<size_t>(kWidth - filled), ' ') + "] " + std::to_string(percent) + "% ";
    }
    std::fprintf(out, "\r\033[K%s%s", bar.c_str(), status.c_str());
    std::fflush(out);
    lineDirty = true;
}
