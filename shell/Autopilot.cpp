#include "Autopilot.h"

#include "QtMessageSink.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kWatchMs = 50;

// A menu or tool bar command's text without its shortcut marker.
QString CommandText(const QAction& action)
{
    QString text = action.text();
    return text.remove(QLatin1Char('&'));
}

// The button a user's Enter would press: the default one, else the dialog's
// accepting one; null for a window without buttons.
QAbstractButton* DefaultButton(QWidget& window)
{
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        if (box->defaultButton())
            return box->defaultButton();
        const QList<QAbstractButton*> buttons = box->buttons();
        return buttons.isEmpty() ? nullptr : buttons.first();
    }
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible())
            return button;
    for (QDialogButtonBox* buttons : window.findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                return button;
    return nullptr;
}
} // namespace

Autopilot::Autopilot(QMainWindow& mainWindow, QString commandText, int pause)
    : frame(mainWindow), command(std::move(commandText)), pauseMs(pause), watch(new QTimer(this))
{
    connect(watch, &QTimer::timeout, this, &Autopilot::LookForWindows);
    watch->start(kWatchMs);
    // The main window alone first, for as long as a dialog stays.
    QTimer::singleShot(0, this, [this] { Report(QStringLiteral("main window \"%1\"").arg(frame.windowTitle())); });
    QTimer::singleShot(pauseMs, this, &Autopilot::RunCommand);
}

void Autopilot::RunCommand()
{
    const QList<QAction*> actions = frame.findChildren<QAction*>();
    const auto found = std::find_if(actions.begin(), actions.end(), [this](const QAction* action) {
        return !action->menu() && CommandText(*action) == command;
    });
    if (found == actions.end()) {
        Report(QStringLiteral("no command \"%1\"").arg(command));
        ++failures;
    } else if (!(*found)->isEnabled()) {
        Report(QStringLiteral("the command \"%1\" is disabled").arg(command));
        ++failures;
    } else {
        (*found)->trigger(); // returns when the command and its job have ended
    }
    Report(QStringLiteral("done, status %1").arg(Status()));
    watch->stop();
    frame.close();
    QApplication::exit(Status());
}

void Autopilot::LookForWindows()
{
    // The modal window on top, and the dialogs that are not modal (the
    // progress window).
    QList<QWidget*> windows;
    if (QWidget* modal = QApplication::activeModalWidget())
        windows << modal;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(window) && !windows.contains(window))
            windows << window;
    for (QWidget* window : windows)
        if (window->isVisible() && std::find(seen.begin(), seen.end(), window) == seen.end())
            Handle(*window);
}

void Autopilot::Handle(QWidget& window)
{
    seen.erase(std::remove(seen.begin(), seen.end(), nullptr), seen.end());
    seen.emplace_back(&window);

    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        const bool error = box->icon() == QMessageBox::Critical || box->icon() == QMessageBox::Warning;
        failures += error ? 1 : 0;
        // The detail below the text too (where and why: a file's bad line,
        // the port and what to do about it).
        QString text = ShownText(*box);
        if (!box->informativeText().isEmpty())
            text += QLatin1Char('\n') + box->informativeText();
        Report(QStringLiteral("box \"%1\" %2: %3")
                   .arg(box->windowTitle(), error ? QStringLiteral("error") : QStringLiteral("information"), text));
    } else {
        Report(QStringLiteral("window \"%1\" (%2)")
                   .arg(window.windowTitle(), QString::fromLatin1(window.metaObject()->className())));
    }
    QPointer<QAbstractButton> button = DefaultButton(window);
    if (!button)
        return;
    QTimer::singleShot(pauseMs, this, [this, button] {
        if (!button || !button->isVisible())
            return;
        Report(QStringLiteral("pressing \"%1\"").arg(button->text().remove(QLatin1Char('&'))));
        button->click();
    });
}

void Autopilot::Report(const QString& line) const
{
    std::fprintf(stdout, "autopilot: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
