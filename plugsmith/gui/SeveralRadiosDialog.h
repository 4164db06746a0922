#pragma once
// "Program several radios": one codeplug written into the radios on several
// ports at the same time (SeveralRadiosWindow), each with its own backup and
// verify. Find radios ticks the rows of every radio that answers; each row
// shows the radio's model and serial number, and once its job has ended its
// backup file.
#include "CodeplugUpdate.h"
#include "SeveralRadiosWindow.h"

class SeveralRadiosDialog final : public SeveralRadiosWindow {
    Q_OBJECT
public:
    // The table's columns.
    enum Column { PortColumn, ModelColumn, SerialColumn, ProgressColumn, ResultColumn, TimeColumn, BackupColumn };

    // options: what the write does, as the single write's dialog chose it.
    SeveralRadiosDialog(const QString& codeplugPath, const CodeplugOptions& options, PortsByName portsFor,
                        IMessageSink& sink, QWidget* parent = nullptr,
                        const ConfigurationDialog::Candidates& candidates = ConfigurationDialog::Ports());

protected:
    bool Takes(const PortProbe& probe) const override { return probe.RadioAnswers(); }
    Job JobFor(const std::string& port, const std::optional<PortProbe>& found) override;

private:
    std::string codeplugPath;
    CodeplugOptions options;
};
