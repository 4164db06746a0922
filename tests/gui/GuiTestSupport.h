#pragma once
// What the desktop tests share: a platform whose ports answer probes from a
// table and whose clock is virtual, a desktop program started on it with its
// boxes recorded, a private settings folder, and a way to act on the next
// modal dialog.
#include "Messages.h"
#include "Clock.h"
#include "PortFactory.h"
#include "RecordingSink.h"
#include "SerialDriver.h"
#include "ServiceLog.h"
#include "SimPorts.h"
#include "UserData.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeySequence>
#include <QMap>
#include <QMenuBar>
#include <QSet>
#include <QSignalSpy>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Ports of a test machine: probes answer from a table (absent names: NotFound),
// drivers come from an empty simulated PC (every open: NotFound), time is virtual.
class FakePlatform final : public IPortProvider {
public:
    explicit FakePlatform(std::map<std::string, OpenResult> probes = {}) : probes(std::move(probes)) {}
    std::unique_ptr<ISerialDriver> CreateDriver(const std::string& name) override { return none.CreateDriver(name); }
    IClock& Clock() override { return clock; }
    OpenResult Probe(const std::string& name) override
    {
        const auto found = probes.find(name);
        return found == probes.end() ? OpenResult::NotFound : found->second;
    }

    std::map<std::string, OpenResult> probes;
    VirtualClock clock;

private:
    SimPortProvider none{clock};
};

// Whether a desktop program's boxes are recorded in its test's sink or shown
// by the program itself.
enum class Boxes { Recorded, Shown };

// A desktop program (App: KindlemarkApp, PlugsmithApp) as a test starts it:
// on a test machine's ports, whose probes answer from probes, its boxes
// recorded in sink (a question answered No, as a user might) or shown, and
// started with its main window shown or not. A test names its parts with
// auto& [platform, ports, sink, app] = program.
template <class App>
struct DesktopProgram {
    explicit DesktopProgram(bool shown, std::map<std::string, OpenResult> probes = {}, Boxes boxes = Boxes::Recorded)
        : platform(std::move(probes)), app(ports, boxes == Boxes::Recorded ? &sink : nullptr)
    {
        app.Start(shown);
    }

    FakePlatform platform;
    PortFactory ports{platform};
    RecordingSink sink{Answer::No};
    App app;
};

// What was so as each box, and each question, came to sink from now on: on
// the interface thread or not, and the class of the modal window up then
// (empty for none).
struct BoxMoments {
    struct Moment {
        bool onInterfaceThread;
        QString modal;
    };
    explicit BoxMoments(RecordingSink& sink)
    {
        sink.onShow = [this](const BoxContent&) { shown.push_back(Now()); };
        sink.onAsk = [this](const BoxContent&) { asked.push_back(Now()); };
    }
    static Moment Now()
    {
        QWidget* modal = QApplication::activeModalWidget();
        return {QThread::currentThread() == qApp->thread(),
                modal ? QString::fromLatin1(modal->metaObject()->className()) : QString()};
    }
    std::vector<Moment> shown;
    std::vector<Moment> asked;
};

// The programs' settings and their data folder (backups, service log) kept
// apart from the user's for as long as it lives. Linux (posix/): XDG_CONFIG_HOME
// and XDG_DATA_HOME pointed at a folder of its own. Windows (win32/): both
// programs' registry keys emptied before and after, and the roaming
// application data folder (the known folder the programs ask for) moved into
// a folder of its own, as the shell's "User Shell Folders" key allows.
class PrivateSettings {
public:
    PrivateSettings();
    ~PrivateSettings();
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

    QString Path() const { return folder.path(); }

private:
    QTemporaryDir folder;
    struct Saved; // what the platform puts back at the end
    std::unique_ptr<Saved> saved;
};

// The program's data folder (UserData.h) and a path in it, as a QString.
inline QString DataPath(const char* appName, const QString& relative = {})
{
    const QString folder = QString::fromStdU16String(UserDataFolder(appName).u16string());
    return relative.isEmpty() ? folder : QDir(folder).filePath(relative);
}

// The name of this computer's file of the service log (ServiceLog.h).
inline QString OwnServiceLog() { return QString::fromStdString(ServiceLogFileName(ComputerName())); }

// Makes the program's service log impossible to write: a folder stands
// where the file goes. True when it was made.
inline bool BlockServiceLog(const char* appName) { return QDir().mkpath(DataPath(appName, OwnServiceLog())); }

// A menu-bar command as a test expects it: its text (its mnemonic marked
// with "&"), its shortcut (empty: none) and the menu it is in (null: the
// menu bar itself).
struct MenuCommand {
    QAction* action;
    QString text;
    QKeySequence shortcut;
    QMenu* menu = nullptr;
};

// Checks each command's text, then presses its mnemonic (Alt and the
// menu's letter first for a command in a menu) and then its shortcut in
// frame (made active again before each, after the dialogs the commands
// open): each must trigger the command once. Fails the test at the first
// that does not.
inline void PressMenuCommands(QWidget& frame, const std::vector<MenuCommand>& commands)
{
    for (const MenuCommand& command : commands) {
        QCOMPARE(command.action->text(), command.text);
        QSignalSpy triggered(command.action, &QAction::triggered);
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        const QKeySequence letter = QKeySequence::mnemonic(command.text);
        if (command.menu) {
            QTest::keySequence(&frame, QKeySequence::mnemonic(command.menu->title()));
            QTRY_VERIFY2(command.menu->isVisible(), qPrintable(command.menu->title()));
            QTest::keyClick(command.menu, letter[0].key());
        } else {
            QTest::keySequence(&frame, letter);
        }
        QVERIFY2(triggered.count() == 1, qPrintable(command.text));
        if (!command.shortcut.isEmpty()) {
            frame.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&frame));
            QTest::keySequence(&frame, command.shortcut);
            QVERIFY2(triggered.count() == 2, qPrintable(command.text));
        }
    }
}

// True when no two entries of the menu bar share a mnemonic.
inline bool MnemonicsAreDistinct(QMenuBar& bar)
{
    QList<QKeySequence> mnemonics;
    for (QAction* action : bar.actions())
        mnemonics << QKeySequence::mnemonic(action->text());
    return QSet<QKeySequence>(mnemonics.begin(), mnemonics.end()).size() == mnemonics.size();
}

// Calls action with the next modal dialog of type T once it is up (the event
// loop keeps running meanwhile, as it does inside exec()). A dialog that does
// not come within timeoutMs leaves action uncalled. A dialog that action left
// open (a failed check returns early) is closed, so that the test goes on.
// The watcher returned can be deleted to stop waiting.
template <class T>
QPointer<QTimer> WhenModal(std::function<void(T&)> action, int timeoutMs = 20000)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            const QPointer<QWidget> guard(dialog);
            action(*dialog);
            if (guard && guard->isVisible())
                guard->close();
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
    return timer;
}

// Counts the times a widget was shown, and calls onShow (when set) each time.
class ShowCounter final : public QObject {
public:
    explicit ShowCounter(QWidget& widget) { widget.installEventFilter(this); }
    int shows = 0;
    std::function<void()> onShow;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            ++shows;
            if (onShow)
                onShow();
        }
        return false;
    }
};

// Rejects every modal dialog that comes up while it lives, and counts them.
class ModalCloser final : public QObject {
public:
    ModalCloser()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++closed;
                modal->close();
            }
        });
        timer.start(5);
    }
    int closed = 0;

private:
    QTimer timer;
};

// A widget as a tab-order test names it: its object name, else a button's
// text without its mnemonic mark, else its class.
inline QString FocusName(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return QString(button->text()).remove(QLatin1Char('&'));
    return QString::fromLatin1(widget->metaObject()->className());
}

// The first widget of window that Tab stops at.
inline QWidget* FirstTabStop(QWidget& window)
{
    QWidget* widget = window.nextInFocusChain();
    while (widget != &window && (!(widget->focusPolicy() & Qt::TabFocus) || widget->isHidden()))
        widget = widget->nextInFocusChain();
    return widget;
}

// What keeps window's check boxes, radio buttons and push buttons from
// being reached by Alt and a letter: each button shown without a mnemonic,
// and each letter that two buttons share. A dialog's standard OK and Cancel
// are left out: Enter and Escape reach them.
inline QStringList MnemonicFaults(QWidget& window)
{
    QStringList faults;
    QMap<QChar, QString> letters;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty())
            continue;
        if (const auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget()))
            if (box->standardButton(button) == QDialogButtonBox::Ok ||
                box->standardButton(button) == QDialogButtonBox::Cancel)
                continue;
        const QString text = QString(button->text()).replace(QStringLiteral("&&"), QString());
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        if (at < 0 || at + 1 >= text.size()) {
            faults << QStringLiteral("no mnemonic: ") + text;
            continue;
        }
        const QChar letter = text.at(at + 1).toLower();
        if (letters.contains(letter))
            faults << QStringLiteral("Alt+%1 twice: %2, %3").arg(letter, letters[letter], text);
        letters[letter] = text;
    }
    return faults;
}

// The widgets that Tab visits in window (shown and made active here), from
// start until the focus comes back to it or leaves the window.
inline QStringList TabChain(QWidget& window, QWidget* start)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return {QStringLiteral("(window not active)")};
    start->setFocus(Qt::TabFocusReason);
    QStringList names;
    QWidget* current = QApplication::focusWidget();
    for (int step = 0; step < 40 && current && current->window() == &window; ++step) {
        names << FocusName(current);
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (current == start)
            break;
    }
    return names;
}

// What a file dialog shows and does: its title, its file types as listed, the
// names listed under each type (in the dialog's folder), and the file it
// returns when name is typed and the dialog's Open or Save button pressed.
struct FileDialogView {
    QString title;
    QStringList types;
    std::vector<QStringList> listed; // per type, sorted
};

inline QStringList ListedFiles(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view)
        return {QStringLiteral("(no list)")};
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    names.sort();
    return names;
}

// Reads the dialog, one type after the other (waiting until listedAtLeast
// names show under the last type: the folder is read in the background),
// then types name and presses the accepting button.
inline FileDialogView UseFileDialog(QFileDialog& dialog, const QString& name, int listedAtLeast)
{
    FileDialogView view;
    view.title = dialog.windowTitle();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; types && i < types->count(); ++i)
        view.types << types->itemText(i);
    const QStringList filters = dialog.nameFilters();
    for (int i = 0; i < filters.size(); ++i) {
        dialog.selectNameFilter(filters[i]);
        // What is listed by then is checked by the caller.
        (void)QTest::qWaitFor(
            [&] { return ListedFiles(dialog).size() >= (i + 1 == filters.size() ? listedAtLeast : 1); }, 5000);
        view.listed.push_back(ListedFiles(dialog));
    }
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    buttons->button(dialog.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save)
        ->click();
    return view;
}

// A folder holding a file of the programs' type ("radio.0"), one of another
// type and one without a dot, made the current folder (where the file dialogs
// open) for as long as it lives.
class DialogFolder {
public:
    DialogFolder()
    {
        for (const char* name : {"radio.0", "notes.txt", "README"})
            QFile(folder.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
        QDir::setCurrent(folder.path());
    }
    ~DialogFolder() { QDir::setCurrent(before); }
    DialogFolder(const DialogFolder&) = delete;
    DialogFolder& operator=(const DialogFolder&) = delete;

    QString FilePath(const QString& name) const { return folder.filePath(name); }
    // The types a dialog of the type own offers, in order.
    static QStringList Types(const QString& own) { return {own, QStringLiteral("All files (*.*)")}; }
    // What each type lists here: the program's own file, then every file. On
    // Windows the type is "All files (*.*)", which the system's own dialog
    // (what the programs show there) reads as every file, but Qt's dialog
    // (what the tests drive) as every name with a dot. Each platform folder says.
    static std::vector<QStringList> Listed();

private:
    QString before = QDir::currentPath();
    QTemporaryDir folder;
};

// Triggers action and uses the file dialog it opens (UseFileDialog with name,
// waiting for the three files of a DialogFolder); a warning box that comes
// instead is closed.
inline FileDialogView UseNextFileDialog(QAction& action, const QString& name)
{
    FileDialogView seen;
    QPointer<QTimer> dialog = WhenModal<QFileDialog>([&](QFileDialog& shown) { seen = UseFileDialog(shown, name, 3); });
    QPointer<QTimer> warnings = WhenModal<QMessageBox>([](QMessageBox& box) { box.close(); }, 20000);
    action.trigger();
    delete dialog;
    delete warnings;
    return seen;
}
