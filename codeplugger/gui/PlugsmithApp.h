#pragma once
// PlugsmithApp: the codeplug program's application object. It holds the port
// settings and the chosen codeplug file, builds the menu of the main frame and
// carries out its commands; every radio command runs through the job runner.
#include "ShellApp.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;

class PlugsmithApp final : public ShellApp {
    Q_OBJECT
public:
    // "US Tarvo Plugsmith" and 14 blanks.
    static QString Title();

    // ports: where jobs open their port ("sim": the built-in simulated radio,
    // one radio for the whole run); sink: null for desktop message boxes.
    explicit PlugsmithApp(DesktopPorts& ports, IMessageSink* sink = nullptr);

    void Start(bool simulated) { ShellApp::Start(simulated, Title()); }

    // The commands of the menu.
    void SelectCodeplugFile();
    void ProgramCodeplug();
    void ChangeRegionalId();
    void ShowRadioInfo();
    void About();

    const QString& CodeplugPath() const { return codeplugPath; }
    bool CodeplugSelected() const { return codeplugSelected; }

    // The file dialog: returns the chosen path, empty when cancelled.
    std::function<QString()> chooseFile;

    QAction* selectFileAction = nullptr;
    QMenu* programMenu = nullptr;
    QAction* programCodeplugAction = nullptr;
    QAction* regionalIdAction = nullptr;
    QAction* radioInfoAction = nullptr;
    QAction* configurationAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* exitAction = nullptr;

protected:
    ConfigurationDialog::Layout ConfigurationLayout() const override { return ConfigurationDialog::Layout::PortOnly; }

private:
    QString codeplugPath;
    bool codeplugSelected = false;
};
