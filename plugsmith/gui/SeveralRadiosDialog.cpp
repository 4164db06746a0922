/*
 * Sets up the generic several-radios window for codeplug writing. Writing() supplies its look and
 * columns, and JobFor() gives each port a job that runs RunCodeplugUpdate with the file and with
 * the options chosen earlier. The dialog keeps the path as std::string and the options as its own
 * copy, so every job writes the same file the same way.
 */
#include "SeveralRadiosDialog.h"

namespace {
SeveralRadiosWindow::Look Writing(const QString& codeplugPath)
{
    using Shows = SeveralRadiosWindow::Shows;
    // The columns are listed in the order of the Column enum in the header. Every column except
    // Port and Result is given a width.
    return {.program = Program::Plugsmith,
            .objectName = "severalRadiosDialog",
            .title = QStringLiteral("Program several radios"),
            .caution = QStringLiteral("Every ticked radio is written at the same time. Keep each radio on and its "
                                      "cable in place until its row says Done."),
            .fileLabel = QStringLiteral("Codeplug file to write:"),
            .file = codeplugPath,
            .columns = {{Shows::Port, QStringLiteral("Port")},
                        {Shows::Found, QStringLiteral("Model"), 80},
                        {Shows::Serial, QStringLiteral("Serial"), 90},
                        {Shows::Progress, QStringLiteral("Progress"), 80},
                        {Shows::Result, QStringLiteral("Result")},
                        {Shows::Time, QStringLiteral("Time"), 55},
                        {Shows::Backup, QStringLiteral("Backup"), 200}},
            .jobName = "write",
            .probe = {},
            .foundText = MessageId::RadiosAnswer,
            .doneText = MessageId::SeveralRadiosDone,
            .stillRunningText = MessageId::SeveralStillRunning,
            .width = 860};
}
} // namespace

SeveralRadiosDialog::SeveralRadiosDialog(const QString& path, const CodeplugOptions& writeOptions, PortsByName portsFor,
                                         IMessageSink& sink, QWidget* parent,
                                         const ConfigurationDialog::Candidates& candidates)
    : SeveralRadiosWindow(Writing(path), std::move(portsFor), sink, parent, candidates),
      codeplugPath(path.toStdString()), options(writeOptions)
{}

SeveralRadiosWindow::Job SeveralRadiosDialog::JobFor(const std::string&, const std::optional<PortProbe>&)
{
    // The port and the probe are not used, so every row gets the same job. The path and options
    // are copied into the lambda, so each job holds its own values.
    return [path = codeplugPath, writeOptions = options](const JobContext& job) {
        return RunCodeplugUpdate(job, path, writeOptions);
    };
}
