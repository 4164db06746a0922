#pragma once
// The window both programs use to serve several radios at the same time
// (Plugsmith's "Program several radios", Kindlemark's "Upgrade several
// radios"). The table lists the ports the Configuration dialog offers; the
// technician ticks those with a radio on them ("Find radios" looks at every
// port but the simulated radio at once, fills in what answers there and
// ticks the rows of the radios the program takes) and presses Start. Each
// ticked port gets a job of its own on a thread of its own over a link of its
// own (RunRadioJob), with its own service-log line; its row shows its stage
// and progress, then "Done" or why it failed and the time it took. The boxes
// a job shows go into its row (the result's tooltip holds their whole text),
// so a failed radio never stops the others. Stop asks every job to stop (each
// ends as an interrupted job does); closing the window while jobs run asks
// first. A program makes its window by saying which columns it shows, which
// radios it takes and what job each ticked port runs.
#include "ConfigurationDialog.h"
#include "Messages.h"
#include "JobOutcome.h"
#include "RadioProbe.h"
#include "StopToken.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct JobContext;
struct RadioJobResult;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class SeveralRadiosWindow : public QDialog {
    Q_OBJECT
public:
    // What a column shows.
    enum class Shows {
        Port,     // the port, with a tick box
        Found,    // what Find radios found there: the model number, else the radio's mode
        Serial,   // the serial number Find radios read, then the one the job read
        Stage,    // the job's progress text, kept once it has ended
        Progress, // the job's progress bar
        Result,   // the progress text (without a Stage column), then "Done" or why it failed
        Time,     // how long the job ran
        Backup,   // the backup the job saved (the whole path in its tooltip)
    };
    struct Column {
        Shows shows;
        QString header;
        int width = 0; // 0: the result column takes what the others leave; the port's fits its names
    };
    // What a program's window is.
    struct Look {
        Program program;
        const char* objectName;
        QString title;
        QString caution;
        QString fileLabel; // "Codeplug file to write:"
        QString file;
        std::vector<Column> columns;
        std::string jobName;            // the job's name in the service log
        ProbeOptions probe;             // how Find radios looks
        MessageId::Id foundText;        // "%s of %s": radios taken of ports looked at
        MessageId::Id doneText;         // "%s of %s": jobs done of jobs run
        MessageId::Id stillRunningText; // the question when the window is closed during a run
        int width;
    };

    // portsFor: where the job (and the look) of each port opens it. sink:
    // where the window's own question goes (closing during a run).
    SeveralRadiosWindow(const Look& look, PortsByName portsFor, IMessageSink& sink, QWidget* parent,
                        const ConfigurationDialog::Candidates& candidates);
    ~SeveralRadiosWindow() override;

    QTableWidget* Table() const { return table; }
    QPushButton* FindButton() const { return findButton; }
    QPushButton* StartButton() const { return startButton; }
    QPushButton* StopButton() const { return stopButton; }
    // The column that shows what, or -1.
    int ColumnOf(Shows shows) const;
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

protected:
    using Job = JobFunction;
    // Whether Find radios ticks the row of a radio it found so.
    virtual bool Takes(const PortProbe& probe) const = 0;
    // Why a radio that answers is not taken (the found cell's tooltip).
    virtual QString NotTakenWhy(const PortProbe& /*probe*/) const { return {}; }
    // The job of the ticked port (found: what the last Find radios saw there,
    // nullopt when it did not look). Called on the interface thread as the
    // run starts; the job runs on a thread of its own.
    virtual Job JobFor(const std::string& port, const std::optional<PortProbe>& found) = 0;

private:
    // The parts of the window, made by the constructor.
    void MakeTable(const std::vector<PortDescription>& listed);
    void AddRow(int row, const PortDescription& port);
    QHBoxLayout* NewButtonRow();
    void ShowProgress(int row, bool visible, int range, int position, const QString& status);
    void ShowBox(int row, const BoxContent& box);
    void FinishRow(int row, const RadioJobResult& finished);
    void ShowProbe(int row, const PortProbe& probe);
    QTableWidgetItem* Cell(int row, Shows shows) const;
    // Joins the threads of the last search or run (all of them have ended).
    void ReapWorkers();
    void UpdateButtons();

    Look look;
    PortsByName portsFor;
    IMessageSink& sink;
    QTableWidget* table = nullptr;
    QLabel* summary = nullptr;
    QPushButton* findButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* closeButton = nullptr;
    std::vector<std::string> portNames;           // per row
    std::vector<std::optional<PortProbe>> probes; // per row, of the last search
    std::vector<std::vector<BoxContent>> boxes;   // per row, of the last run
    std::vector<std::thread> workers;
    std::unique_ptr<StopToken> stop; // the run's
    StopToken closing;               // the searches'
    int jobsLeft = 0;
    int searchesLeft = 0;
    int looked = 0;          // ports the search looks at
    int found = 0;           // radios taken there
    int started = 0;         // jobs of the run
    int succeeded = 0;       // of them, done
    QStringList runWarnings; // what went wrong around the run's jobs (a service log not written), once each
};
