#pragma once
// The About box of a program: its icon, a few lines of text, the build's
// version ("Build: 1.0.0+g2a6e3ef") and OK.
#include <QDialog>
#include <QFont>
#include <QStringList>

#include <optional>

struct AboutText {
    QString objectName; // for tests and style sheets
    QString title;      // the window title
    QString icon;       // a resource path, shown at 32 x 32
    QStringList lines;
    std::optional<QFont> font; // the box's own font, if it has one
};

class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(const AboutText& text, QWidget* parent = nullptr);
};
