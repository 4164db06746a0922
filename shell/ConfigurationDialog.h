#pragma once
// The Configuration dialog: which serial port the jobs open, in the upgrader
// the flash rate, and the folder of the service log. It edits a copy of the settings; the caller takes
// Result() only when the dialog ends with OK.
#include "PortList.h"
#include "RadioProbe.h"
#include "Settings.h"

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class IPortProvider;
class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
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
    // portsFor: where the list's look and the search open each port; empty:
    // ports for every name.
    ConfigurationDialog(const PortSettings& current, IPortProvider& ports, Layout layout, QWidget* parent = nullptr,
                        const Candidates& candidates = Ports(), PortsByName portsFor = {});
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
    // "Find radio" (Alt+F; in the Tab chain after the port): looks at every
    // listed port but the simulated radio at once, off the GUI thread, then
    // at the simulated radio when it is the port chosen (one radio: on its
    // own, after the others); then selects the one port where a radio
    // answers and says what it found in FindResult(). The codeplug program
    // takes a radio in normal mode; the upgrader looks for the flash loader
    // at the flash rates too and takes a radio in bootstrap mode or in its
    // loader (checking the loader's rate), and says of a radio in normal mode
    // that it must be started in bootstrap mode. Search() is the button's
    // click; Searching() is true until the result is shown.
    QPushButton* FindButton() const { return findButton; }
    QLabel* FindResult() const { return findResult; }
    void Search();
    bool Searching() const { return searcher != nullptr; }
    // The one radio the last search took (radio None when it took none or
    // several). A radio in bootstrap mode gave the search its one break.
    const PortProbe& FoundRadio() const { return foundRadio; }
    // Called on the GUI thread before the simulated radio is looked at (the
    // upgrader switches it on in bootstrap mode, as a technician would).
    std::function<void()> beforeSimulatedLook;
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
    // The parts of the window, made by the constructor in this order.
    QGroupBox* NewPortGroup(const Candidates& candidates);
    QGroupBox* NewLogGroup();
    QGroupBox* NewRateGroup();
    // Tab goes as the eye does, whatever order the controls were made in.
    void ChainTabs(QDialogButtonBox& buttons);
    void ShowSearchResult(const std::vector<PortProbe>& probes);
    // Takes the height the texts need (the result below the port list).
    void Refit();

    PortSettings settings;
    IPortProvider& ports;
    PortsByName portsFor;
    Layout shape;
    QComboBox* portList = nullptr;
    QPushButton* findButton = nullptr;
    QLabel* findResult = nullptr;
    QThread* searcher = nullptr;
    QRadioButton* rateButtons[3] = {};
    QButtonGroup* rateChoice = nullptr;
    QLineEdit* logFolder = nullptr;
    QPushButton* logBrowse = nullptr;
    PortProbe foundRadio;
};
