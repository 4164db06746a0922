#pragma once
// The Configuration dialog: which serial port the jobs open and, in the
// upgrader, the flash rate. It edits a copy of the settings; the caller takes
// Result() only when the dialog ends with OK.
#include "Settings.h"

#include <QDialog>

#include <string>
#include <vector>

class IPortProvider;
class QComboBox;
class QRadioButton;

class ConfigurationDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Layout {
        PortAndRate, // the upgrader: port, flash rate and the caution about fast rates
        PortOnly,    // the codeplug program: the port alone; the flash rate is left as it is
    };

    // Lists the candidates that ports can open or that exist but would not
    // open (in use, access denied, failed): a port reported NotFound is left
    // out. The simulated radio is always offered after them. The entry of the
    // current port is selected, else none.
    ConfigurationDialog(const PortSettings& current, IPortProvider& ports, Layout layout,
                        QWidget* parent = nullptr, const std::vector<std::string>& candidates = CandidatePorts());

    // The settings with what OK applied: the first checked flash rate (none
    // checked: unchanged) and the selected port (none selected: unchanged).
    const PortSettings& Result() const { return settings; }

    QComboBox* PortList() const { return portList; }
    // The rate buttons in the order 19,200, 38,400, 115,200 (null in PortOnly).
    QRadioButton* RateButton(int index) const { return rateButtons[index]; }

    void accept() override;

private:
    PortSettings settings;
    QComboBox* portList = nullptr;
    QRadioButton* rateButtons[3] = {};
};
