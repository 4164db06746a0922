/*
 * Builds the Upgrade Radio confirmation as one column: instruction, file line, loader line,
 * caution group, skip check box and buttons. The optional Loader decides the loader line. With no
 * Loader the line is hidden; with one present it shows the path. With one missing it says where
 * loader files go and keeps Start disabled until the skip box is ticked. Callers read SkipBootcode
 * after exec returns Accepted.
 */
#include "UpgradeRadioDialog.h"

#include "CautionGroup.h"
#include "DialogSizing.h"
#include "Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr unsigned kInstructionText = MessageId::UpgradeInstructions;
const char* const kCaution =
    "Upgrading a radio is a timing critical process. Please close all other programs before upgrading a radio. "
    "Do not remove the power supply or battery from the radio, or turn off the power supply, during the "
    "upgrade process.";
} // namespace

UpgradeRadioDialog::UpgradeRadioDialog(const QString& firmwarePath, const std::optional<Loader>& loader,
                                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName("upgradeRadioDialog");
    setWindowTitle(QStringLiteral("Upgrade Radio"));

    // The instruction is the message table's UpgradeInstructions text, decoded as Latin-1.
    auto* instruction = new QLabel(QString::fromLatin1(MessageText(Program::Kindlemark, kInstructionText)), this);
    instruction->setObjectName("instruction");
    instruction->setWordWrap(true);

    fileText = new QLabel(QStringLiteral("File to flash into the radio:\n") + firmwarePath, this);
    fileText->setObjectName("fileText");
    fileText->setWordWrap(true);
    fileText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    loaderText = new QLabel(this);
    loaderText->setObjectName("loaderText");
    loaderText->setWordWrap(true);
    loaderText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (loader) {
        const QFileInfo file(loader->path);
        // The English locale makes the rate show as "115,200 Bd" whatever the system's locale is.
        const QString rate = QLocale(QLocale::English).toString(loader->flashRate) + QStringLiteral(" Bd");
        loaderText->setText(
            loader->present
                ? QStringLiteral("Loader for %1:\n%2").arg(rate, loader->path)
                : QStringLiteral("The loader file %1 for %2 is not in %3.\nPut the radio's loader files (ldr19.mot, "
                                 "ldr38.mot, ldr115.mot) in that folder before you switch the radio on in bootstrap "
                                 "mode, or tick the box below when the flash loader already runs.")
                      .arg(file.fileName(), rate, QDir::toNativeSeparators(file.absolutePath())));
    }
    // With no Loader the label stays empty and hidden, so it takes no room in the layout.
    loaderText->setVisible(loader.has_value());

    QGroupBox* caution = NewCautionGroup(QString::fromLatin1(kCaution), this);

    // Alt+A ticks it; the text, without the mnemonic, is the one the boxes quote.
    skipBootcode = new QCheckBox(
        QString(SkipBootcodeText()).replace(QStringLiteral(" already"), QStringLiteral(" &already")), this);
    // The object names let other code find these widgets by name.
    skipBootcode->setObjectName("skipBootcode");
    skipBootcode->setToolTip(QStringLiteral(
        "Tick this for a radio whose flash loader already runs at the flash rate, left there by an upgrade that "
        "failed after the bootcode stage: the upgrade then begins with the erase."));

    auto* buttons = new QDialogButtonBox(this);
    // This AcceptRole button emits accepted, which is connected to accept, so exec returns
    // Accepted only through Start.
    start = buttons->addButton(QStringLiteral("&Start Upgrade"), QDialogButtonBox::AcceptRole);
    start->setObjectName("startUpgrade");
    start->setDefault(true);
    start->setFocus(); // the check box comes first in reading order, the button keeps the focus
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Without its loader the upgrade can only begin with the erase.
    const bool loaderMissing = loader && !loader->present;
    // Start is disabled only when a Loader was given and its file is absent.
    start->setEnabled(!loaderMissing);
    // Recomputed on every toggle from the captured loaderMissing. With the loader missing, ticking
    // the box enables Start and clearing it disables Start again. With the loader present, Start
    // stays enabled either way.
    connect(skipBootcode, &QCheckBox::toggled, this,
            [this, loaderMissing](bool skip) { start->setEnabled(!loaderMissing || skip); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addSpacing(6);
    layout->addWidget(fileText);
    layout->addWidget(loaderText);
    layout->addSpacing(6);
    layout->addWidget(caution);
    layout->addWidget(skipBootcode);
    layout->addWidget(buttons);
    FixWidthFitHeight(*this, 480);
}

QString UpgradeRadioDialog::SkipBootcodeText()
{
    return QStringLiteral("The flash loader already runs (skip the bootcode)");
}

bool UpgradeRadioDialog::SkipBootcode() const { return skipBootcode->isChecked(); }
