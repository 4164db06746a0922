#pragma once
// KindlemarkApp: the firmware flashtool's application object. It holds the
// port settings and the chosen firmware file, builds the menu and tool bar of
// the main frame and carries out their commands.
#include "ShellApp.h"
#include "UpgradeJob.h"

#include <QString>

#include <functional>

class QAction;

class KindlemarkApp final : public ShellApp {
    Q_OBJECT
public:
    // "US Tarvo Firmware Flashtool" and 29 blanks.
    static QString Title();

    // ports: where jobs open their port ("sim": the built-in simulated radio,
    // powered on in bootstrap mode for each upgrade);
    // sink: null for desktop message boxes.
    explicit KindlemarkApp(PortFactory& ports, IMessageSink* sink = nullptr);

    void Start(bool simulated) { ShellApp::Start(simulated, Title()); }

    // --skip-bootcode: for a radio whose flash loader already runs at the
    // flash rate (one left in the loader by an upgrade that failed after the
    // bootcode stage): upgrades then begin with the erase, as kindlemark-cli's do.
    QList<QCommandLineOption> ProgramOptions() const override;
    void ApplyOptions(const QCommandLineParser& options) override;
    UpgradeStart upgradeStart = UpgradeStart::Bootstrap;
    // The radio Find radio took (radio None: none). In bootstrap mode it gave
    // the search its one break: the next upgrade on its port waits for the
    // radio to be switched off and on again (UpgradeStart::AwaitBreak). A
    // running flash loader: the next upgrade there begins with the erase.
    PortProbe found;

    // The commands of the menu and tool bar.
    void SelectFirmwareFile();
    void UseFile(const QString& path) override;
    void FlashFirmware();
    // "Upgrade several radios..." (tool bar, Ctrl+U): the window that flashes the firmware into
    // the radios of several ports at once.
    void UpgradeSeveralRadios();
    void About();

    const QString& FirmwarePath() const { return firmwarePath; }
    bool FirmwareSelected() const { return !firmwarePath.isEmpty(); }

    // The folder the bootcode for flashRate is taken from: the program's own
    // folder when it holds the file, else ../share/kindlemark/bootcode beside
    // it when that does, else (the simulated radio only) the sample loaders'
    // folder, else the program's folder (the upgrade then reports the missing
    // file). See DefaultBootcodeDirectory.
    QString BootcodeDirectory(int flashRate) const;
    void SetBootcodeDirectory(const QString& directory) { bootcodeOverride = directory; }

    // The file dialog: returns the chosen path, empty when cancelled.
    std::function<QString()> chooseFile;

    QAction* selectFileAction = nullptr;
    QAction* flashAction = nullptr; // menu and tool bar share it, and so its enabling
    QAction* upgradeSeveralAction = nullptr;
    QAction* configurationAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* exitAction = nullptr;

protected:
    ConfigurationDialog::Layout ConfigurationLayout() const override
    {
        return ConfigurationDialog::Layout::PortAndRate;
    }
    void Configured(const ConfigurationDialog& dialog) override;
    // Switched on as Find radio opens its port: in bootstrap mode, or with
    // its loader running when upgrades begin with the erase.
    void SimulatedRadioBeforeLook() override;

private:
    // The simulated radio as one put in the flashing adapter and switched on
    // as the next open of its port: waiting in bootstrap mode for a loader of
    // the bootcode's size for flashRate, or with its loader running at it.
    void PowerOnSimulatedRadio(UpgradeStart start, int flashRate);

    QString firmwarePath;
    QString bootcodeOverride;
};
