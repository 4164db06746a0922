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
    explicit KindlemarkApp(DesktopPorts& ports, IMessageSink* sink = nullptr);

    void Start(bool simulated) { ShellApp::Start(simulated, Title()); }

    // --skip-bootcode: for a radio whose flash loader already runs at the
    // flash rate (one left in the loader by an upgrade that failed after the
    // bootcode stage): upgrades then begin with the erase, as kindlemark-cli's do.
    QList<QCommandLineOption> ProgramOptions() const override;
    void ApplyOptions(const QCommandLineParser& options) override;
    UpgradeStart upgradeStart = UpgradeStart::Bootstrap;
    // The port where Find radio found a radio in bootstrap mode, taking its
    // one break: the next upgrade there waits for the radio to be switched
    // off and on again (UpgradeStart::AwaitBreak). Empty: none.
    std::string awaitBreakOn;

    // The commands of the menu and tool bar.
    void SelectFirmwareFile();
    void UseFile(const QString& path) override;
    void FlashFirmware();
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
    QAction* configurationAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* exitAction = nullptr;

protected:
    ConfigurationDialog::Layout ConfigurationLayout() const override
    {
        return ConfigurationDialog::Layout::PortAndRate;
    }
    void Configured(const ConfigurationDialog& dialog) override;

private:
    QString firmwarePath;
    QString bootcodeOverride;
};
