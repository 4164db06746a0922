#pragma once
// The Configuration dialog: which serial port the jobs open, in the upgrader
// the flash rate, and the folder of the service log. It edits a copy of the settings; the caller takes
// Result() only when the dialog ends with OK.
#include "PortList.h"
#include "RadioProbe.h"
#include "Settings.h"

#include <QDialog>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class IPortProvider;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QThread;

class ConfigurationDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Layout {
        PortAndRate, // the upgrader: port, flash rate and the caution about fast rates
        PortOnly,    // the codeplug program: the port alone; the flash rate is left as it is
    };

    // Lists the candidates that ports can open or that exist but would not
    // open (in use, access denied, failed): a port reported NotFound is left
    // out. Each entry is the port's name with its description beside it
    // (PortDescription::Summary). The simulated radio is always offered after
    // them. The port the settings name is listed even when the candidates
    // lack it, "(not present)" beside it when it does not exist. The entry of
    // the current port is selected.
    // The ports offered, with their descriptions or by their names alone.
    struct Candidates {
        Candidates() = default;
        Candidates(std::vector<PortDescription> described) : ports(std::move(described)) {}
        Candidates(const std::vector<std::string>& names);
        Candidates(std::initializer_list<std::string> names) : Candidates(std::vector<std::string>(names)) {}
        std::vector<PortDescription> ports;
    };
    ConfigurationDialog(const PortSettings& current, IPortProvider& ports, Layout layout, QWidget* parent = nullptr,
                        const Candidates& candidates = Ports());
    ~ConfigurationDialog() override;

    // The machine's ports (ListSerialPorts), then the built-in ports of
    // CandidatePorts the list lacks.
    static Candidates Ports();
    // How the list shows a port: its name, and its description beside it.
    static QString PortText(const PortDescription& port);

    // The settings with what OK applied: the first checked flash rate (none
    // checked: unchanged), the selected port (none selected: unchanged) and
    // the service log's folder (blank: the default folder).
    const PortSettings& Result() const { return settings; }

    QComboBox* PortList() const { return portList; }
    // "Find radio" (Alt+F; in the Tab chain after the port): looks at every listed port but the simulated radio at
    // once, off the GUI thread, then selects the one where a radio answers and says what it found in FindResult().
    // Search() is the button's click; Searching() is true until the result is shown.
    QPushButton* FindButton() const { return findButton; }
    QLabel* FindResult() const { return findResult; }
    void Search();
    bool Searching() const { return searcher != nullptr; }
    // The port where the last search found a radio in bootstrap mode (the
    // one radio found), whose one break the search took; empty when none.
    const std::string& FoundInBootstrapMode() const { return foundBootstrap; }
    // The rate buttons in the order 19,200, 38,400, 115,200 (null in PortOnly).
    QRadioButton* RateButton(int index) const { return rateButtons[index]; }
    // The service log's folder ("Service log folder", Alt+L), which several
    // computers may share; empty for the default, which it shows greyed.
    // "Browse..." (Alt+B) picks it in the system's folder dialog.
    QLineEdit* LogFolderField() const { return logFolder; }

    void accept() override;

signals:
    void SearchFinished();

private:
    void ShowSearchResult(const std::vector<PortProbe>& probes);
    // Takes the height the texts need (the result below the port list).
    void Refit();

    PortSettings settings;
    IPortProvider& ports;
    Layout shape;
    QComboBox* portList = nullptr;
    QPushButton* findButton = nullptr;
    QLabel* findResult = nullptr;
    QThread* searcher = nullptr;
    QRadioButton* rateButtons[3] = {};
    QLineEdit* logFolder = nullptr;
    std::string foundBootstrap;
};
