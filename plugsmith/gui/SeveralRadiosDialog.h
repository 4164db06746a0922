#pragma once
// "Program several radios": one codeplug written into the radios on several
// ports at the same time. The table lists the ports the Configuration dialog
// offers; the technician ticks those with a radio on them ("Find radios"
// looks at every port at once and fills in the model and serial number of the
// radio it finds, ticking its row) and presses Start. Each ticked port gets a
// job of its own on a thread of its own over a link of its own (RunRadioJob),
// with its own backup, verify and service-log line; its row shows its
// progress, then its serial number, "Done" or why it failed, the time it took
// and its backup file. The boxes a job shows go into its row (the result's
// tooltip holds their whole text), so a failed radio never stops the others.
// Stop asks every job to stop (each ends as an interrupted job does); closing
// the window while jobs run asks first.
#include "CodeplugUpdate.h"
#include "ConfigurationDialog.h"
#include "Messages.h"
#include "StopToken.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class IPortProvider;
struct PortProbe;
struct RadioJobResult;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class SeveralRadiosDialog final : public QDialog {
    Q_OBJECT
public:
    // The table's columns.
    enum Column { PortColumn, ModelColumn, SerialColumn, ProgressColumn, ResultColumn, TimeColumn, BackupColumn };

    // portsFor: where the job (and the look) of each port opens it; the
    // desktop's ports serve every name. sink: where the window's own question
    // goes (closing during a run). options: what the write does, as the
    // single write's dialog chose it.
    SeveralRadiosDialog(const QString& codeplugPath, const CodeplugOptions& options,
                        std::function<IPortProvider&(const std::string&)> portsFor, IMessageSink& sink,
                        QWidget* parent = nullptr,
                        const ConfigurationDialog::Candidates& candidates = ConfigurationDialog::Ports());
    ~SeveralRadiosDialog() override;

    QTableWidget* Table() const { return table; }
    QPushButton* FindButton() const { return findButton; }
    QPushButton* StartButton() const { return startButton; }
    QPushButton* StopButton() const { return stopButton; }
    // The progress bar of a row (shown while its job runs and once it is done).
    QProgressBar* Bar(int row) const;
    // The row of port name, or -1.
    int RowOf(const QString& name) const;
    void SetTicked(int row, bool ticked);

    // Find radios: looks at every listed port but the simulated radio at
    // once, off the interface thread.
    void Search();
    // Starts a job on every ticked port.
    void Start();
    // Asks every running job to stop.
    void Stop();
    bool Searching() const { return searchesLeft > 0; }
    bool Running() const { return jobsLeft > 0; }

    void reject() override;

signals:
    void SearchFinished();
    // Every job of the run has ended.
    void RunFinished();

private:
    void ShowProgress(int row, bool visible, int range, int position, const QString& status);
    void ShowBox(int row, const BoxContent& box);
    void FinishRow(int row, const RadioJobResult& finished);
    void ShowProbe(int row, const PortProbe& probe);
    // Joins the threads of the last search or run (all of them have ended).
    void ReapWorkers();
    void UpdateButtons();

    QString codeplugPath;
    CodeplugOptions options;
    std::function<IPortProvider&(const std::string&)> portsFor;
    IMessageSink& sink;
    QTableWidget* table = nullptr;
    QLabel* summary = nullptr;
    QPushButton* findButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* closeButton = nullptr;
    std::vector<std::string> portNames;         // per row
    std::vector<std::vector<BoxContent>> boxes; // per row, of the last run
    std::vector<std::thread> workers;
    std::unique_ptr<StopToken> stop; // the run's
    StopToken closing;               // the searches'
    int jobsLeft = 0;
    int searchesLeft = 0;
    int looked = 0;          // ports the search looks at
    int found = 0;           // radios found there
    int started = 0;         // jobs of the run
    int succeeded = 0;       // of them, done
    QStringList runWarnings; // what went wrong around the run's jobs (a service log not written), once each
};
