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

// The kinds of file whose dialogs each remember their own folder.
enum class FileFolder { Firmware, Codeplug, Saved };

// Where a dialog of kind starts: the folder a file of that kind was last
// chosen in during this run; before that, FirstFolder of the current folder.
QString StartFolder(FileFolder kind);
// Remembers the folder of path (a file) as the one kind starts in.
void RememberFolder(FileFolder kind, const QString& path);
// The first folder offered: current, unless it is the program's own
// installation folder (nothing of the user's belongs there) or cannot be
// written; then documents.
QString FirstFolder(const QString& current, const QString& installation, const QString& documents);

// Modal dialogs: the chosen path, empty when cancelled. They start in
// StartFolder(kind) and remember the folder of the chosen file; the save
// dialog proposes proposedName there.
QString ChooseFileToOpen(QWidget* parent, const QString& title, const FileType& type, FileFolder kind);
QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& proposedName, const FileType& type,
                         FileFolder kind);
