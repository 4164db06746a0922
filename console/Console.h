#pragma once
// What the command-line programs show: boxes as lines (errors on standard
// error, information on standard output) and progress as a bar with its
// status text on a terminal, as plain lines otherwise.
#include "Messages.h"
#include "Progress.h"
#include "ProgressModel.h"

#include <cstdio>
#include <string>

class ConsoleProgress;

// A line on standard output, flushed; lines of several threads never mix.
void PrintLine(const std::string& line);

// An error box as "Error: text" and a warning as "Warning: text" on standard
// error, an information box as its text on standard output; the detail on
// the lines after the text.
class ConsoleSink final : public IMessageSink {
public:
    explicit ConsoleSink(ConsoleProgress* progress = nullptr) : progress(progress) {}
    void Show(const BoxContent& box) override;

private:
    ConsoleProgress* progress;
};

// Boxes as JSON Lines on standard output (--json): {"schema":1,"event":"message",...}.
class JsonSink final : public IMessageSink {
public:
    void Show(const BoxContent& box) override;
};

class ConsoleProgress final : public IProgressTarget {
public:
    // out: where progress goes (standard error); a terminal gets a bar.
    ConsoleProgress(Program program, std::FILE* out);
    void Send(unsigned request, long wParam) override;
    // Clears the bar's line so that a message can be printed.
    void Interrupt();

private:
    void Draw();

    ProgressModel model;
    std::FILE* out;
    bool terminal;
    bool lineDirty = false;
    std::string lastStatus;
    int lastPercent = -1;
};
