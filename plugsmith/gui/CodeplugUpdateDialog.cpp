/*
 * Builds the Codeplug Update dialog and turns its ticks into a CodeplugOptions. The constructor
 * creates every check box with its object name and starting state, wires two rules between them
 * and lays the widgets out. Options() then reads each box after exec() has returned, so the caller
 * gets a plain value to pass on. The four keep boxes are children of the group boxes but are never
 * added to a layout, so they change the options only when something ticks them through
 * KeepOption().
 */
#include "CodeplugUpdateDialog.h"

#include "DialogSizing.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Letter for letter as the program has always shown it, blanks and all.
const char* const kWarning =
    "By writing the codeplug some data can be lost.Saving of data will only work if radio is not in Hardware "
    "Codeplug error mode.When the codeplug has a checksum error,enable the Hardware Codeplug only!";

// A keep option: part of the dialog, but of no size and never shown.
QCheckBox* UnseenOption(const char* name, QWidget* parent)
{
    // The parent deletes the box with its group box. The box is left out of every layout, and the
    // zero size and hide() keep it from taking any room.
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(false);
    box->setFixedSize(0, 0);
    box->hide();
    return box;
}
} // namespace

CodeplugUpdateDialog::CodeplugUpdateDialog(const QString& codeplugPath, QWidget* parent) : QDialog(parent)
{
    setObjectName("codeplugUpdateDialog");
    setWindowTitle(QStringLiteral("Codeplug Update"));

    auto* hardware = new QGroupBox(QStringLiteral("Hardware Codeplug"), this);
    writeHardware = new QCheckBox(QStringLiteral("Write &hardware codeplug"), hardware);
    writeHardware->setObjectName("writeHardware");
    writeHardware->setChecked(true);
    // keep[0] to keep[3] follow the order KeepOption() documents, and Options() reads them by the
    // same indices, so a new keep box needs the next index in both places.
    keep[0] = UnseenOption("keepHardwareData", hardware);
    auto* hardwareLayout = new QVBoxLayout(hardware);
    hardwareLayout->addWidget(writeHardware);

    auto* application = new QGroupBox(QStringLiteral("Application Codeplug"), this);
    writeApplication = new QCheckBox(QStringLiteral("Write &application codeplug"), application);
    writeApplication->setObjectName("writeApplication");
    writeApplication->setChecked(true);
    keep[1] = UnseenOption("keepRegionalId", application);
    keep[2] = UnseenOption("keepSerialNumber", application);
    keep[3] = UnseenOption("keepEsn", application);
    auto* applicationLayout = new QVBoxLayout(application);
    applicationLayout->addWidget(writeApplication);

    // fromLatin1 reads the warning byte by byte, so the text must stay within Latin-1.
    auto* warning = new QLabel(QString::fromLatin1(kWarning), this);
    warning->setObjectName("warning");
    warning->setWordWrap(true);

    auto* fileLabel = new QLabel(QStringLiteral("Codeplug file to write:"), this);
    // The path is shown as given. Word wrap makes a long path grow the label's height rather than
    // the dialog's width, and selection lets the path be copied.
    fileText = new QLabel(codeplugPath, this);
    fileText->setObjectName("fileText");
    fileText->setWordWrap(true);
    fileText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The steps that make a write safe to undo and known to have landed.
    backupFirst = new QCheckBox(QStringLiteral("Save a &backup of the EEPROM before writing"), this);
    backupFirst->setObjectName("backupFirst");
    backupFirst->setChecked(true);
    verifyAfterWrite = new QCheckBox(QStringLiteral("&Verify after write"), this);
    verifyAfterWrite->setObjectName("verifyAfterWrite");
    verifyAfterWrite->setChecked(true);
    // After a backup only the pieces the radio does not hold are sent.
    writeAll = new QCheckBox(QStringLiteral("Write &every piece, also those the radio already holds"), this);
    writeAll->setObjectName("writeAll");
    // writeAll can be used only while backupFirst is ticked. toggled fires only on a change, so
    // the starting state depends on backupFirst being set while writeAll starts enabled.
    connect(backupFirst, &QCheckBox::toggled, writeAll, &QWidget::setEnabled);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK writes something or is not offered.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // This runs on each toggle of either write box. OK starts enabled because both boxes start
    // ticked. For example, unticking hardware leaves OK on, and unticking application as well
    // turns it off.
    const auto somethingChosen = [this, ok] {
        ok->setEnabled(writeHardware->isChecked() || writeApplication->isChecked());
    };
    connect(writeHardware, &QCheckBox::toggled, this, somethingChosen);
    connect(writeApplication, &QCheckBox::toggled, this, somethingChosen);

    auto* groups = new QHBoxLayout;
    groups->addWidget(hardware);
    groups->addWidget(application);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(warning);
    layout->addSpacing(6);
    layout->addWidget(fileLabel);
    layout->addWidget(fileText);
    layout->addSpacing(6);
    layout->addWidget(backupFirst);
    layout->addWidget(verifyAfterWrite);
    layout->addWidget(writeAll);
    layout->addWidget(buttons);
    FixWidthFitHeight(*this, 460);
}

// Reads every box as it stands. It must be called before the dialog is destroyed, because the
// boxes are the dialog's children.
CodeplugOptions CodeplugUpdateDialog::Options() const
{
    CodeplugOptions options;
    options.writeHardware = writeHardware->isChecked();
    options.keepHardwareData = keep[0]->isChecked();
    options.writeApplication = writeApplication->isChecked();
    options.keepRegionalId = keep[1]->isChecked();
    options.keepSerialNumber = keep[2]->isChecked();
    options.keepEsn = keep[3]->isChecked();
    options.backup = backupFirst->isChecked();
    options.verify = verifyAfterWrite->isChecked();
    options.writeAll = writeAll->isChecked();
    return options;
}
