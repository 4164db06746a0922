#include "Console.h"

#include <algorithm>

#ifdef _WIN32
#include <io.h>
#define RADIO_ISATTY _isatty
#define RADIO_FILENO _fileno
#else
#include <unistd.h>
#define RADIO_ISATTY isatty
#define RADIO_FILENO fileno
#endif

void ConsoleSink::Show(const MessageBox& box)
{
    if (progress)
        progress->Interrupt();
    if (box.kind == MSG_ERROR) {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
        std::fflush(stderr);
    } else {
        std::fprintf(stdout, "%s\n", box.text.c_str());
        std::fflush(stdout);
    }
}

ConsoleProgress::ConsoleProgress(Program program, std::FILE* output)
    : model(program), out(output), terminal(RADIO_ISATTY(RADIO_FILENO(output)) != 0)
{
    model.SetOnChange([this] { Draw(); });
}

void ConsoleProgress::Send(unsigned request, long wParam) { model.Send(request, wParam); }

void ConsoleProgress::Interrupt()
{
    if (terminal && lineDirty) {
        std::fprintf(out, "\r\033[K");
        std::fflush(out);
        lineDirty = false;
    }
}

void ConsoleProgress::Draw()
{
    if (!model.Shown()) {
        Interrupt();
        lastStatus.clear();
        lastPercent = -1;
        return;
    }
    const int range = model.BarRange();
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
    const int shownPercent = model.BarVisible() ? percent : -2;
    if (status == lastStatus && shownPercent == lastPercent)
        return;
    lastStatus = status;
    lastPercent = shownPercent;
    constexpr int kWidth = 30;
    std::string bar;
    if (model.BarVisible() && range > 0) {
        const int filled = percent * kWidth / 100;
        bar = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kWidth - filled), ' ') +
              "] " + std::to_string(percent) + "% ";
    }
    std::fprintf(out, "\r\033[K%s%s", bar.c_str(), status.c_str());
    std::fflush(out);
    lineDirty = true;
}
