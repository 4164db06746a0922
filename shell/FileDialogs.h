#pragma once
// The file dialogs of both programs: a file type with its filter, then all
// files, in the current directory, with an extension added to a name typed
// without one.
#include <QFileDialog>
#include <QString>
#include <QStringList>

struct FileType {
    QString filter; // "Codeplug files (*.0)": what the type list shows, pattern included
    QString suffix; // "0": added to a name typed without an extension
};

// True where the system reads the pattern *.* as every file (Windows), false
// where it matches only names with a dot. Each platform folder says.
bool StarDotStarListsAll();

// The name filters of a dialog for type: its own and "All files (*.*)". Where
// *.* would hide names without a dot (everywhere but Windows) the filters
// carry the pattern that lists what they say, and the dialog shows them
// without it (QFileDialog::HideNameFilterDetails).
QStringList NameFilters(const FileType& type);

// Sets up dialog to open an existing file of type (mode AcceptOpen) or to
// save one (AcceptSave, overwriting only when the user agrees).
void SetUpFileDialog(QFileDialog& dialog, const FileType& type, QFileDialog::AcceptMode mode);

// Modal dialogs: the chosen path, empty when cancelled. They start in the
// current directory; the save dialog proposes proposedName there.
QString ChooseFileToOpen(QWidget* parent, const QString& title, const FileType& type);
QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& proposedName, const FileType& type);
