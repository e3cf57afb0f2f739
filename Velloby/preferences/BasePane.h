#pragma once
// The common base of the Preferences panes: a plain widget whose content is a form that hangs
// from the top, 24 px from the edges, with labels and editors as wide as the form.

#include <QList>
#include <QWidget>

class BasePane : public QWidget {
    Q_OBJECT
public:
    explicit BasePane(QWidget* parent = nullptr);

protected:
    // Lays out views top to bottom with the given spacing. Labels, separators and text editors
    // take the form's full width (long notes wrap there); rows, buttons, pop-ups and check boxes
    // keep their natural width at the leading edge.
    void installForm(const QList<QWidget*>& views, int spacing);
};
