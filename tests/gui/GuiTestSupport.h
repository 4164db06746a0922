#pragma once
// What the desktop tests share: a sink that records boxes instead of showing
// them, a platform whose ports answer probes from a table and whose clock is
// virtual, a private settings folder, and a way to act on the next modal dialog.
#include "Messages.h"
#include "Clock.h"
#include "SerialDriver.h"
#include "SimPorts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingSink final : public IMessageSink {
public:
    void Show(const MessageBox& box) override
    {
        shown.push_back(box);
        onInterfaceThread.push_back(QThread::currentThread() == qApp->thread());
        // What was on screen when the box came up.
        QWidget* modal = QApplication::activeModalWidget();
        modalAtShow.push_back(modal ? QString::fromLatin1(modal->metaObject()->className()) : QString());
        if (onShow)
            onShow(box);
    }
    Answer Ask(const MessageBox& question) override
    {
        asked.push_back(question);
        askedOnInterfaceThread.push_back(QThread::currentThread() == qApp->thread());
        return answer;
    }
    std::vector<MessageBox> asked;
    std::vector<bool> askedOnInterfaceThread;
    Answer answer = Answer::No; // what every question gets
    std::vector<MessageBox> shown;
    std::vector<bool> onInterfaceThread;
    std::vector<QString> modalAtShow; // class of the modal window up then, empty for none
    std::function<void(const MessageBox&)> onShow;
};

// Ports of a test machine: probes answer from a table (absent names: NotFound),
// drivers come from an empty simulated PC (every open: NotFound), time is virtual.
class FakePlatform final : public IPortProvider {
public:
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

// XDG_CONFIG_HOME and XDG_DATA_HOME (backups, service log) pointed at a
// folder of its own for as long as it lives.
class PrivateSettings {
public:
    PrivateSettings()
    {
        qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (folder.path() + "/data").toLocal8Bit());
    }
    QString Path() const { return folder.path(); }

private:
    QTemporaryDir folder;
};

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

// Counts the times a widget was shown.
class ShowCounter final : public QObject {
public:
    explicit ShowCounter(QWidget& widget) { widget.installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};
