#pragma once
// "Codeplug Update": which areas of the radio's EEPROM to write, and the file.
// The four options that keep radio-specific data exist but are not shown and
// start clear. Two visible options start set: a backup of the EEPROM before
// the write and a verify after it. OK accepts (the caller then runs the update).
#include "CodeplugUpdate.h"

#include <QDialog>

class QCheckBox;
class QLabel;

class CodeplugUpdateDialog final : public QDialog {
    Q_OBJECT
public:
    CodeplugUpdateDialog(const QString& codeplugPath, QWidget* parent = nullptr);

    // The eight check boxes as options.
    CodeplugOptions Options() const;

    QCheckBox* WriteHardware() const { return writeHardware; }
    QCheckBox* WriteApplication() const { return writeApplication; }
    // keepHardwareData, keepRegionalId, keepSerialNumber, keepEsn in that order.
    QCheckBox* KeepOption(int index) const { return keep[index]; }
    const QLabel* FileText() const { return fileText; }
    QCheckBox* BackupFirst() const { return backupFirst; }
    QCheckBox* VerifyAfterWrite() const { return verifyAfterWrite; }
    QCheckBox* WriteAll() const { return writeAll; }

private:
    QCheckBox* writeHardware = nullptr;
    QCheckBox* writeApplication = nullptr;
    QCheckBox* keep[4] = {};
    QLabel* fileText = nullptr;
    QCheckBox* backupFirst = nullptr;
    QCheckBox* verifyAfterWrite = nullptr;
    QCheckBox* writeAll = nullptr;
};
