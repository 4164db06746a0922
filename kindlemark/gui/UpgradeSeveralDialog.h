#pragma once
// "Upgrade several radios": one firmware flashed into the radios on several
// ports at the same time (SeveralRadiosWindow). Find radios looks for the
// flash loader at the flash rates too and ticks the rows of the radios that
// can be upgraded as they are: in bootstrap mode or in their flash loader; a
// radio in normal mode is shown as such, unticked, its tooltip saying how to
// start it in bootstrap mode. Each ticked port is upgraded as kindlemark-cli
// --ports auto upgrades it: a radio Find radios saw in bootstrap mode gave
// the look its one break, so its upgrade waits for the technician to switch
// it off and on again; a running loader is upgraded from the erase at the
// rate it answered at; a port ticked by hand is upgraded as the single
// upgrade would be.
#include "SeveralRadiosWindow.h"
#include "UpgradeJob.h"

#include <functional>
#include <string>

class UpgradeSeveralDialog final : public SeveralRadiosWindow {
    Q_OBJECT
public:
    // The table's columns.
    enum Column { PortColumn, FoundColumn, StageColumn, ProgressColumn, ResultColumn, TimeColumn };

    struct Upgrades {
        QString firmware;
        int flashRate = 19200;                        // for a radio whose loader rate is not known
        UpgradeStart start = UpgradeStart::Bootstrap; // for a port ticked by hand
        std::function<std::string(int flashRate)> bootcodeFolder;
        // Switches the simulated radio on for its upgrade (its port ticked).
        std::function<void(UpgradeStart start, int flashRate)> powerOnSimulated;
    };

    UpgradeSeveralDialog(const Upgrades& upgrades, PortsByName portsFor, IMessageSink& sink, QWidget* parent = nullptr,
                         const ConfigurationDialog::Candidates& candidates = ConfigurationDialog::Ports());

protected:
    bool Takes(const PortProbe& probe) const override;
    QString NotTakenWhy(const PortProbe& probe) const override;
    Job JobFor(const std::string& port, const std::optional<PortProbe>& found) override;

private:
    Upgrades upgrades;
};
