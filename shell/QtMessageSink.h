#pragma once
// Message boxes of the desktop programs: a modal QMessageBox owned by the main
// window. Must be called on the interface thread (the job runner carries boxes
// there from its worker).
#include "Messages.h"

#include <QFontMetrics>
#include <QPointer>
#include <QWidget>

// text as rich text in which the paths (words with a / or \, and the words
// with one that follow them: a path with blanks) of each line wider than
// lineWidth stand on lines of their own that never wrap; empty
// when no line needs that, and the text is shown as it is.
QString KeepPathsWhole(const QString& text, const QFontMetrics& metrics, int lineWidth);

class QMessageBox;

// A box's text as shown, without the markup of a box made rich text by
// KeepPathsWhole.
QString ShownText(const QMessageBox& box);

class QtMessageSink final : public IMessageSink {
public:
    // owner: the main window; the box has no owner while it is null.
    explicit QtMessageSink(QWidget* owner = nullptr) : ownerWindow(owner) {}
    void SetOwner(QWidget* owner) { ownerWindow = owner; }

    // MSG_ERROR: stop icon; MSG_INFO: information icon; the caption is the
    // box's own. A system-modal box blocks the whole program and stays on top;
    // the port-open box blocks only its owner. Returns when dismissed.
    void Show(const BoxContent& box) override;
    // A warning box with Yes and No, No the default and the Escape answer.
    Answer Ask(const BoxContent& question) override;

private:
    QPointer<QWidget> ownerWindow;
};
