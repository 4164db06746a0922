/*
 * Runs the file dialogs and remembers one start folder per FileFolder kind for as long as the
 * program runs. StartFolder uses the remembered folder while it is still a directory, and
 * otherwise falls back to FirstFolder. SetUpFileDialog sets the mode, the name filters and the
 * default suffix. ChooseFileToOpen and ChooseFileToSave build a dialog, and RunDialog shows it and
 * records the chosen file's folder.
 */
#include "FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

namespace {
const QString kAllFiles = QStringLiteral("All files (*.*)");

// The pattern between the last pair of parentheses: "*.0" of "Codeplug files (*.0)".
QString PatternOf(const QString& filter)
{
    // "Codeplug files (*.0)" gives "*.0". With no parentheses, or with ")" before "(", the result
    // is empty.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    return open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : QString();
}

QMap<FileFolder, QString>& LastFolders()
{
    // A function-local static: one map per process, empty at start and not saved when the program
    // exits.
    static QMap<FileFolder, QString> folders;
    return folders;
}

QString RunDialog(QFileDialog& dialog, FileFolder kind)
{
    // On cancel, or when nothing is selected, nothing is remembered and the result is empty.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    RememberFolder(kind, chosen);
    return chosen;
}
} // namespace

QString FirstFolder(const QString& current, const QString& installation, const QString& documents)
{
    const QFileInfo here(current);
    // Comparing canonical paths means a link, or "." and ".." segments, cannot hide that the
    // current folder is the installation folder.
    const bool installed =
        QDir::cleanPath(here.canonicalFilePath()) == QDir::cleanPath(QFileInfo(installation).canonicalFilePath());
    if (installed || !here.isDir() || !here.isWritable())
        return documents;
    return current;
}

QString StartFolder(FileFolder kind)
{
    const QString remembered = LastFolders().value(kind);
    // A remembered folder that has since been removed is passed over.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return FirstFolder(QDir::currentPath(), QCoreApplication::applicationDirPath(),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void RememberFolder(FileFolder kind, const QString& path) { LastFolders()[kind] = QFileInfo(path).absolutePath(); }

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
    // Details are hidden only where NameFilters added the extra patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails, !StarDotStarListsAll());
    dialog.setNameFilters(NameFilters(type));
    dialog.setDefaultSuffix(type.suffix);
}

QString ChooseFileToOpen(QWidget* parent, const QString& title, const FileType& type, FileFolder kind)
{
    QFileDialog dialog(parent, title, StartFolder(kind));
    SetUpFileDialog(dialog, type, QFileDialog::AcceptOpen);
    return RunDialog(dialog, kind);
}

QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& proposedName, const FileType& type,
                         FileFolder kind)
{
    QFileDialog dialog(parent, title, StartFolder(kind));
    SetUpFileDialog(dialog, type, QFileDialog::AcceptSave);
    // The proposed name is joined to the same start folder the dialog opened in.
    dialog.selectFile(QDir(StartFolder(kind)).filePath(proposedName));
    return RunDialog(dialog, kind);
}
