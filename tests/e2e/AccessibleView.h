#pragma once
// What a screen reader finds in another program's windows, through the accessibility bus: the
// controls of a window with their roles, names and whether they are on screen, and the text
// and character attributes of a text view (the highlighted words of the preview).

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace AccessibleView {

struct Node {
    QString role; // "push button", "label", "text", …
    QString name;
    bool showing = false;
    int depth = 0;
};

// Every control of the process's showing top-level window named `windowName`, depth first;
// empty when the process has no such window.
QList<Node> controls(qint64 pid, const QString& windowName);

struct TextRun {
    int start = 0;
    int end = 0;
    QMap<QString, QString> attributes; // only those set on the run, e.g. "bg-color"
};

// The text of the control named `controlName` in that window, with its attribute runs.
struct TextContent {
    QString text;
    QList<TextRun> runs;
};
std::optional<TextContent> text(qint64 pid, const QString& windowName, const QString& controlName);

} // namespace AccessibleView
