#pragma once
// PlugsmithApp: the codeplug program's application object. It holds the port
// settings and the chosen codeplug file, builds the menu of the main frame and
// carries out its commands; every radio command runs through the job runner.
#include "ShellApp.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;

class PlugsmithApp final : public ShellApp {
    Q_OBJECT
public:
    // "US Tarvo Plugsmith" and 14 blanks.
    static QString Title();
    // The About box's caption: "About " and the title, blanks included.
    static QString AboutTitle();

    // ports: where jobs open their port ("sim": the built-in simulated radio,
    // one radio for the whole run); sink: null for desktop message boxes.
    explicit PlugsmithApp(PortFactory& ports, IMessageSink* sink = nullptr);

    void Start(bool simulated) { ShellApp::Start(simulated, Title()); }

    // The commands of the menu.
    void SelectCodeplugFile();
    void UseFile(const QString& path) override;
    void ProgramCodeplug();
    // "Program several radios...": the single write's options, then the
    // window that writes the codeplug into the radios of several ports at once.
    void ProgramSeveralRadios();
    void ChangeRegionalId();
    void ShowRadioInfo();
    // "Read Codeplug": a file to save to, how many bytes (from address 0;
    // the chosen codeplug's size by default), then the read.
    void ReadCodeplug();
    void About();

    const QString& CodeplugPath() const { return codeplugPath; }

    // The file dialog: returns the chosen path, empty when cancelled.
    std::function<QString()> chooseFile;
    // Read Codeplug's save dialog: the path, empty when cancelled.
    // proposed: the name the dialog offers (ReadFileName).
    std::function<QString(const QString& proposed)> chooseReadFile;
    // The name Read Codeplug proposes: "read-<serial>-<date>.0" with the
    // serial number of the radio last seen, "read-<date>.0" before one was.
    QString ReadFileName() const;
    // Read Codeplug's size question, offered defaultSize: bytes, or nullopt when cancelled.
    std::function<std::optional<int>(int defaultSize)> chooseReadSize;

    QAction* selectFileAction = nullptr;
    QMenu* programMenu = nullptr;
    QAction* programCodeplugAction = nullptr;
    QAction* programSeveralAction = nullptr;
    QAction* regionalIdAction = nullptr;
    QAction* radioInfoAction = nullptr;
    QAction* readCodeplugAction = nullptr;
    QAction* configurationAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* exitAction = nullptr;

protected:
    ConfigurationDialog::Layout ConfigurationLayout() const override { return ConfigurationDialog::Layout::PortOnly; }

private:
    QString codeplugPath;
};
