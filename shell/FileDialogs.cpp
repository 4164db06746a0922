#include "FileDialogs.h"

namespace {
const QString kAllFiles = QStringLiteral("All files (*.*)");

// The pattern between the last pair of parentheses: "*.0" of "Codeplug files (*.0)".
QString PatternOf(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    return open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : QString();
}

QString RunDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

QStringList NameFilters(const FileType& type)
{
    if (StarDotStarListsAll())
        return {type.filter, kAllFiles};
    // The dialog matches the last parenthesised pattern and shows what is before it.
    return {type.filter + QStringLiteral(" (") + PatternOf(type.filter) + QLatin1Char(')'),
            kAllFiles + QStringLiteral(" (*)")};
}

void SetUpFileDialog(QFileDialog& dialog, const FileType& type, QFileDialog::AcceptMode mode)
{
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, !StarDotStarListsAll());
    dialog.setNameFilters(NameFilters(type));
    dialog.setDefaultSuffix(type.suffix);
}

QString ChooseFileToOpen(QWidget* parent, const QString& title, const FileType& type)
{
    QFileDialog dialog(parent, title, QStringLiteral("."));
    SetUpFileDialog(dialog, type, QFileDialog::AcceptOpen);
    return RunDialog(dialog);
}

QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& proposedName, const FileType& type)
{
    QFileDialog dialog(parent, title, QStringLiteral("."));
    SetUpFileDialog(dialog, type, QFileDialog::AcceptSave);
    dialog.selectFile(proposedName);
    return RunDialog(dialog);
}
