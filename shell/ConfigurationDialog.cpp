#include "ConfigurationDialog.h"

#include "BuiltInRadio.h"
#include "CautionGroup.h"
#include "DialogSizing.h"
#include "SerialDriver.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const char* const kRateCaptions[3] = {"19,200 Bd", "38,400 Bd", "115,200 Bd"};
const char* const kCaution = "Use Flash Rates higher than 19,200 Bd only\nwith Ribless Programming Cable (QZC1201 "
                             "or QZC1202) and Flashing Adapter (QZD3301).";
} // namespace

ConfigurationDialog::ConfigurationDialog(const PortSettings& current, IPortProvider& ports, Layout layout,
                                         QWidget* parent, const std::vector<std::string>& candidates)
    : QDialog(parent), settings(current)
{
    setObjectName("configurationDialog");
    setWindowTitle(QStringLiteral("Configuration"));

    auto* portGroup = new QGroupBox(QStringLiteral("Serial Port"), this);
    portList = new QComboBox(portGroup);
    portList->setObjectName("portList");
    portList->setMinimumContentsLength(24);
    for (const std::string& name : candidates) {
        if (ports.Probe(name) != OpenResult::NotFound)
            portList->addItem(QString::fromStdString(name), QString::fromStdString(name));
    }
    portList->addItem(QStringLiteral("Simulated radio (sim)"), QString::fromLatin1(kSimulatedPortName));
    portList->setCurrentIndex(portList->findData(QString::fromStdString(settings.PortName())));
    auto* portLayout = new QVBoxLayout(portGroup);
    portLayout->addWidget(portList);
    portLayout->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layoutBox = new QVBoxLayout(this);
    if (layout == Layout::PortOnly) {
        layoutBox->addWidget(portGroup);
        layoutBox->addWidget(buttons);
        layoutBox->setSizeConstraint(QLayout::SetFixedSize);
        return;
    }

    auto* rateGroup = new QGroupBox(QStringLiteral("Flash Rate"), this);
    auto* rateLayout = new QVBoxLayout(rateGroup);
    auto* exclusive = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        rateButtons[i] = new QRadioButton(QString::fromLatin1(kRateCaptions[i]), rateGroup);
        rateButtons[i]->setChecked(settings.flashRate == kFlashRates[i]);
        exclusive->addButton(rateButtons[i], i);
        rateLayout->addWidget(rateButtons[i]);
    }

    QGroupBox* cautionGroup = NewCautionGroup(QString::fromLatin1(kCaution), this);

    auto* top = new QHBoxLayout;
    top->addWidget(portGroup, 1);
    top->addWidget(rateGroup);
    layoutBox->addLayout(top);
    layoutBox->addWidget(cautionGroup);
    layoutBox->addWidget(buttons);
    FixWidthFitHeight(*this, 440);

    // Tab goes as the eye does: the port, the flash rate, then OK and Cancel
    // (the buttons were made before the rate buttons). Of the rate buttons it
    // stops at the first in the chain and skips the rest of the group, so the
    // checked one comes first.
    QWidget* previous = portList;
    for (QRadioButton* button : rateButtons) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    QWidget::setTabOrder(previous, buttons->button(QDialogButtonBox::Ok));
    QWidget::setTabOrder(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
    const auto checkedFirst = [this, exclusive] {
        if (QAbstractButton* checked = exclusive->checkedButton())
            QWidget::setTabOrder(portList, checked);
    };
    checkedFirst();
    connect(exclusive, &QButtonGroup::buttonToggled, this, [checkedFirst](QAbstractButton*, bool on) {
        if (on)
            checkedFirst();
    });
}

void ConfigurationDialog::accept()
{
    for (int i = 0; i < 3; ++i) {
        if (rateButtons[i] && rateButtons[i]->isChecked()) {
            settings.flashRate = kFlashRates[i];
            break;
        }
    }
    if (portList->currentIndex() >= 0)
        settings.SelectPort(portList->currentData().toString().toStdString());
    QDialog::accept();
}
