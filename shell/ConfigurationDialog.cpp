/*
 * Builds the Configuration dialog around a copy of the settings, and writes the user's choices
 * into that copy only in accept(). The constructor asks NewPortGroup, NewLogGroup and, in the
 * upgrader layout only, NewRateGroup for their parts, then lays them out by Layout. In the
 * upgrader layout it also fixes the width and sets the Tab chain. Search() probes the listed ports
 * on a QThread held in searcher, which allows one search at a time. When that thread finishes, a
 * handler on the GUI thread passes the shared result to ShowSearchResult. That function selects
 * the port where a radio was found, and may check a rate button.
 */
#include "ConfigurationDialog.h"

#include "SerialDriver.h"
#include "CautionGroup.h"
#include "DialogSizing.h"
#include "Messages.h"
#include "PrintableText.h"
#include "SerialDriver.h"
#include "ServiceLog.h"
#include "Utf8Path.h"

#include <QThread>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A text made to go after a semicolon, as a sentence of its own.
std::string Sentence(std::string text)
{
    // Only an ASCII lowercase first letter is changed, so "abc" becomes "Abc". An empty text, or
    // one that starts with anything else, comes back unchanged.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}
// Each with its mnemonic (Alt+9, Alt+3, Alt+5).
const char* const kRateCaptions[3] = {"1&9,200 Bd", "&38,400 Bd", "11&5,200 Bd"};
// Shown only in the PortAndRate layout, below the found-radio text.
const char* const kCaution = "Use Flash Rates higher than 19,200 Bd only\nwith Ribless Programming Cable (QZC1201 "
                             "or QZC1202) and Flashing Adapter (QZD3301).";

// The PortAndRate layout's width, which FixWidthFitHeight can narrow to fit the screen.
constexpr int kWidth = 440;

} // namespace

// Each entry carries only its name, and its other fields keep their defaults.
ConfigurationDialog::Candidates::Candidates(const std::vector<std::string>& names) : ports(names.size())
{
    for (size_t i = 0; i < names.size(); ++i)
        ports[i].name = names[i];
}

// Names that ListSerialPorts already reports are kept once, in its order, and the built-in names
// it lacks follow in CandidatePorts order. For example, listed {A, B} and candidates {B, C} give
// {A, B, C}.
ConfigurationDialog::Candidates ConfigurationDialog::Ports()
{
    std::vector<PortDescription> ports = ListSerialPorts();
    for (const std::string& name : CandidatePorts()) {
        bool listed = false;
        for (const PortDescription& port : ports)
            listed = listed || port.name == name;
        if (!listed) {
            PortDescription port;
            port.name = name;
            ports.push_back(port);
        }
    }
    return Candidates(std::move(ports));
}

QString ConfigurationDialog::PortText(const PortDescription& port)
{
    const std::string summary = port.Summary();
    // The raw name is kept as item data elsewhere, and only this display text passes through
    // Printable. The three spaces and the summary are left out when the summary is empty.
    return QString::fromStdString(Printable(port.name) + (summary.empty() ? "" : "   " + Printable(summary)));
}

ConfigurationDialog::~ConfigurationDialog()
{
    // The default portsFor captures this, so the thread may still be using this dialog's ports.
    // Waiting before deleting keeps the thread from outliving them.
    if (searcher) {
        searcher->wait();
        delete searcher;
    }
}

ConfigurationDialog::ConfigurationDialog(const PortSettings& current, IPortProvider& portProvider, Layout layout,
                                         QWidget* parent, const Candidates& candidates, PortsByName lookup)
    : QDialog(parent), settings(current), ports(portProvider), portsFor(std::move(lookup)), shape(layout)
{
    // This must come before NewPortGroup, which probes each candidate through portsFor.
    if (!portsFor)
        portsFor = [this](const std::string&) -> IPortProvider& { return ports; };
    setObjectName("configurationDialog");
    setWindowTitle(QStringLiteral("Configuration"));

    QGroupBox* portGroup = NewPortGroup(candidates);
    QGroupBox* logGroup = NewLogGroup();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layoutBox = new QVBoxLayout(this);
    // No rate group is built here, so rateButtons stay null, no caution is shown and ChainTabs is
    // not called. Tab then follows the order the widgets were created in, and SetFixedSize makes
    // the window follow its contents.
    if (layout == Layout::PortOnly) {
        layoutBox->addWidget(portGroup);
        layoutBox->addWidget(logGroup);
        layoutBox->addWidget(buttons);
        layoutBox->setSizeConstraint(QLayout::SetFixedSize);
        return;
    }
    QGroupBox* rateGroup = NewRateGroup();
    auto* top = new QHBoxLayout;
    top->addWidget(portGroup, 1);
    top->addWidget(rateGroup);
    layoutBox->addLayout(top);
    layoutBox->addWidget(findResult); // the whole width: the port group is narrow
    layoutBox->addWidget(NewCautionGroup(QString::fromLatin1(kCaution), this));
    layoutBox->addWidget(logGroup);
    layoutBox->addWidget(buttons);
    // This runs after every widget is in place, because it measures the finished layout.
    FixWidthFitHeight(*this, kWidth);
    ChainTabs(*buttons);
}

// Probes each candidate synchronously on the GUI thread while the dialog is being built. The combo
// data is the raw port name, which is what findData, Search and accept all match on.
QGroupBox* ConfigurationDialog::NewPortGroup(const Candidates& candidates)
{
    auto* portGroup = new QGroupBox(QStringLiteral("Serial Port"), this);
    portList = new QComboBox(portGroup);
    portList->setObjectName("portList");
    portList->setMinimumContentsLength(24);
    for (const PortDescription& port : candidates.ports) {
        // Ports that are busy or were refused access are still listed; only NotFound is dropped.
        if (portsFor(port.name).Probe(port.name) == OpenResult::NotFound)
            continue;
        portList->addItem(PortText(port), QString::fromStdString(port.name));
        if (!port.byId.empty())
            portList->setItemData(portList->count() - 1, QString::fromStdString(Printable(port.byId)), Qt::ToolTipRole);
    }
    // The port the settings name is shown even where the list lacks it (a
    // pseudo-terminal, an adapter unplugged): the technician sees what is set.
    const QString configured = QString::fromStdString(settings.PortName());
    // Skipped when the settings name no port, or name the simulated radio (that entry is always
    // added below), or name a port already listed. Presence is checked through ports itself, not
    // through portsFor.
    if (settings.IsSet() && !IsSimulatedPort(settings.PortName()) && portList->findData(configured) < 0) {
        const bool present = ports.Probe(settings.PortName()) != OpenResult::NotFound;
        portList->addItem(QString::fromStdString(Printable(settings.PortName())) +
                              (present ? QString() : QStringLiteral("   (not present)")),
                          configured);
    }
    portList->addItem(QStringLiteral("Simulated radio (sim)"), QString::fromLatin1(kSimulatedPortName));
    // If no entry carries the configured name, this index is -1 and nothing is selected. accept()
    // then leaves the port unchanged.
    portList->setCurrentIndex(portList->findData(configured));
    findButton = new QPushButton(QStringLiteral("&Find radio"), portGroup);
    findButton->setObjectName("findRadio");
    // Without this, Enter in the dialog could start a search instead of pressing OK.
    findButton->setAutoDefault(false);
    connect(findButton, &QPushButton::clicked, this, &ConfigurationDialog::Search);
    findResult = new QLabel(portGroup);
    findResult->setObjectName("findResult");
    findResult->setWordWrap(true);
    // Stays hidden until the first search writes into it.
    findResult->hide();
    auto* portLayout = new QVBoxLayout(portGroup);
    portLayout->addWidget(portList);
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findButton);
    findRow->addStretch(1);
    portLayout->addLayout(findRow);
    // In the PortAndRate layout the constructor places findResult at the dialog's full width
    // instead.
    if (shape == Layout::PortOnly)
        portLayout->addWidget(findResult);
    portLayout->addStretch(1);
    return portGroup;
}

QGroupBox* ConfigurationDialog::NewLogGroup()
{
    // The program decides which default folder ServiceLogFolder returns for the placeholder and
    // the tooltip.
    const Program program = shape == Layout::PortAndRate ? Program::Kindlemark : Program::Plugsmith;
    auto* logGroup = new QGroupBox(QStringLiteral("Service Log"), this);
    auto* logLabel = new QLabel(QStringLiteral("Service &log folder (may be shared by several computers):"), logGroup);
    logLabel->setWordWrap(true);
    logFolder = new QLineEdit(QString::fromStdString(settings.serviceLogFolder), logGroup);
    logFolder->setObjectName("logFolder");
    const QString defaultFolder =
        QDir::toNativeSeparators(QString::fromStdU16String(ServiceLogFolder(program, std::string()).u16string()));
    logFolder->setPlaceholderText(defaultFolder);
    logFolder->setToolTip(QStringLiteral("Empty: %1").arg(defaultFolder));
    logLabel->setBuddy(logFolder);
    logBrowse = new QPushButton(QStringLiteral("&Browse..."), logGroup);
    logBrowse->setObjectName("logFolderBrowse");
    logBrowse->setAutoDefault(false);
    // The folder dialog opens at the typed folder, or at the default folder when the field is
    // blank. Cancelling leaves the field as it was.
    connect(logBrowse, &QPushButton::clicked, this, [this, defaultFolder] {
        const QString current = logFolder->text().trimmed();
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Service log folder"),
                                                                 current.isEmpty() ? defaultFolder : current);
        if (!chosen.isEmpty())
            logFolder->setText(QDir::toNativeSeparators(chosen));
    });
    auto* logLayout = new QVBoxLayout(logGroup);
    logLayout->addWidget(logLabel);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(logFolder, 1);
    logRow->addWidget(logBrowse);
    logLayout->addLayout(logRow);
    return logGroup;
}

QGroupBox* ConfigurationDialog::NewRateGroup()
{
    auto* rateGroup = new QGroupBox(QStringLiteral("Flash Rate"), this);
    auto* rateLayout = new QVBoxLayout(rateGroup);
    rateChoice = new QButtonGroup(this);
    // A button's id is its index into kFlashRates. If the flash rate in the settings matches no
    // entry, all three buttons start unchecked.
    for (int i = 0; i < 3; ++i) {
        rateButtons[i] = new QRadioButton(QString::fromLatin1(kRateCaptions[i]), rateGroup);
        rateButtons[i]->setChecked(settings.flashRate == kFlashRates[i]);
        rateChoice->addButton(rateButtons[i], i);
        rateLayout->addWidget(rateButtons[i]);
    }
    return rateGroup;
}

void ConfigurationDialog::ChainTabs(QDialogButtonBox& buttons)
{
    // The port, Find radio, the flash rate, the service log's folder, then OK
    // and Cancel. Of the rate buttons Tab stops at the first in the chain and
    // skips the rest of the group, so the checked one comes first.
    QWidget::setTabOrder(portList, findButton);
    QWidget* previous = findButton;
    for (QRadioButton* button : rateButtons) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    QWidget::setTabOrder(previous, logFolder);
    QWidget::setTabOrder(logFolder, logBrowse);
    QWidget::setTabOrder(logBrowse, buttons.button(QDialogButtonBox::Ok));
    QWidget::setTabOrder(buttons.button(QDialogButtonBox::Ok), buttons.button(QDialogButtonBox::Cancel));
    // Links Find radio straight to the checked button, which moves that button to the front of the
    // rate buttons in the chain. It is called again each time a button turns on, so Tab keeps
    // reaching the current choice.
    const auto checkedFirst = [this] {
        if (QAbstractButton* checked = rateChoice->checkedButton())
            QWidget::setTabOrder(findButton, checked);
    };
    checkedFirst();
    connect(rateChoice, &QButtonGroup::buttonToggled, this, [checkedFirst](QAbstractButton*, bool on) {
        if (on)
            checkedFirst();
    });
}

void ConfigurationDialog::Search()
{
    // Only one search runs at a time; a second click while searching does nothing.
    if (searcher)
        return;
    std::vector<std::string> names;
    bool simulated = false;
    for (int i = 0; i < portList->count(); ++i) {
        const std::string name = portList->itemData(i).toString().toStdString();
        if (!IsSimulatedPort(name))
            names.push_back(name);
        else
            simulated = i == portList->currentIndex();
    }
    findButton->setEnabled(false);
    // The count includes the simulated radio only when it will be probed. For example, two serial
    // ports plus the chosen simulated radio count 3.
    const std::string looked = CountOf(names.size() + (simulated ? 1 : 0), "port", "ports");
    findResult->setText(QString::fromStdString("Looking for a radio on " + looked + "..."));
    findResult->show();
    Refit();
    // This runs on the GUI thread before the thread starts, so the simulated radio is ready before
    // it is probed.
    if (simulated && beforeSimulatedLook)
        beforeSimulatedLook();
    ProbeOptions options;
    // Only the upgrader also probes for the flash loader at the flash rates.
    options.loaderRates = shape == Layout::PortAndRate;
    auto probes = std::make_shared<std::vector<PortProbe>>();
    // The lambda captures copies of the names, options and lookup. The probes vector is shared
    // with the finished handler, so the result outlives the thread. The simulated radio is probed
    // on its own, after all the others.
    searcher = QThread::create([probes, names, simulated, options, lookup = portsFor] {
        *probes = ProbePorts(lookup, names, options);
        if (simulated) {
            const std::string name = kSimulatedPortName;
            probes->push_back(ProbePort(lookup(name), name, options));
        }
    });
    // Runs on the GUI thread, because this is the receiver's context. searcher is cleared before
    // the result is shown, so Searching() is already false when SearchFinished is emitted.
    connect(searcher, &QThread::finished, this, [this, probes] {
        // This is deleteLater and not delete, because the thread is still emitting finished.
        searcher->deleteLater();
        searcher = nullptr;
        findButton->setEnabled(true);
        ShowSearchResult(*probes);
        emit SearchFinished();
    });
    searcher->start();
}

// A probe counts only if a radio answered. In the upgrader, a radio in normal mode is set aside
// with its reason instead of being found.
void ConfigurationDialog::ShowSearchResult(const std::vector<PortProbe>& probes)
{
    const bool upgrader = shape == Layout::PortAndRate;
    const Program program = upgrader ? Program::Kindlemark : Program::Plugsmith;
    std::vector<const PortProbe*> found;
    std::vector<std::string> notTaken; // why each radio in normal mode is not the upgrader's
    for (const PortProbe& probe : probes) {
        if (!probe.RadioAnswers())
            continue;
        if (upgrader && probe.radio == RadioMode::Normal)
            notTaken.push_back(TextWith(program, MessageId::RadioInNormalMode, {probe.port}));
        else
            found.push_back(&probe);
    }
    std::string text;
    // Cleared first, so that a search that takes no radio, or takes several, does not leave an
    // earlier radio as FoundRadio().
    foundRadio = PortProbe{};
    if (found.empty()) {
        // If every radio that answered was set aside, only their reasons are shown, not "no radio
        // found".
        if (notTaken.empty())
            text = MessageText(program, MessageId::NoRadioFound);
    } else if (found.size() > 1) {
        std::string names;
        for (const PortProbe* probe : found)
            names += (names.empty() ? "" : ", ") + probe->port;
        text = TextWith(program, MessageId::RadioOnSeveralPorts, {Printable(names)});
    } else {
        const PortProbe& probe = *found.front();
        foundRadio = probe;
        std::string where = Printable(probe.port) + " (" + DescribeRadioMode(probe.radio, probe.radioBaud);
        if (!probe.serialNumber.empty())
            where += ", serial number " + Printable(probe.serialNumber);
        text = TextWith(program, MessageId::RadioFoundOn, {where + ")"});
        if (probe.radio == RadioMode::Bootstrap) {
            // The search took the one break the radio gives as it is switched on.
            text += " " + Sentence(MessageText(program, MessageId::BootstrapBreakTaken)) + ".";
        } else if (probe.radio == RadioMode::Loader) {
            text += " " + TextWith(program, MessageId::LoaderRunsBootcodeSkipped,
                                   {probe.port, std::to_string(probe.radioBaud)});
            // Checks the rate button that matches the loader's rate, if any. In PortOnly the
            // buttons are null, and a rate that matches none of them leaves the choice unchanged.
            for (int i = 0; i < 3; ++i)
                if (rateButtons[i] && static_cast<unsigned>(kFlashRates[i]) == probe.radioBaud)
                    rateButtons[i]->setChecked(true);
        }
        // probe.port came from item data, so findData finds its entry.
        portList->setCurrentIndex(portList->findData(QString::fromStdString(probe.port)));
    }
    for (const std::string& why : notTaken)
        text += (text.empty() ? "" : "\n") + why;
    findResult->setText(QString::fromStdString(text));
    Refit();
}

void ConfigurationDialog::Refit()
{
    // The port-only layout follows its contents by itself.
    if (shape == Layout::PortAndRate) {
        // Invalidating makes the layout measure the label's new text again before the height is
        // recomputed.
        QDialog::layout()->invalidate();
        FixWidthFitHeight(*this, kWidth);
    }
}

void ConfigurationDialog::accept()
{
    // The first checked rate is taken. If none is checked, as in PortOnly, the flash rate stays as
    // it was.
    for (int i = 0; i < 3; ++i) {
        if (rateButtons[i] && rateButtons[i]->isChecked()) {
            settings.flashRate = kFlashRates[i];
            break;
        }
    }
    if (portList->currentIndex() >= 0)
        settings.SelectPort(portList->currentData().toString().toStdString());
    // The folder is trimmed, so a field holding only spaces is stored blank.
    settings.serviceLogFolder = logFolder->text().trimmed().toStdString();
    QDialog::accept();
}
