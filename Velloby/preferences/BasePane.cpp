/*
 * Gives panes a shared top-down form layout, which also becomes the parent of the widgets passed
 * in.
 */
#include "Velloby/preferences/BasePane.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

BasePane::BasePane(QWidget* parent) : QWidget(parent) {}

void BasePane::installForm(const QList<QWidget*>& views, int spacing)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(spacing);
    for (QWidget* view : views) {
        const auto* frame = qobject_cast<QFrame*>(view);
        // Without an alignment a widget fills the row. The frame shape is checked so that only
        // horizontal lines, not every QFrame, are stretched.
        const bool fullWidth = qobject_cast<QLabel*>(view) ||
                               qobject_cast<QAbstractScrollArea*>(view) ||
                               (frame && frame->frameShape() == QFrame::HLine);
        if (fullWidth)
            layout->addWidget(view);
        else
            layout->addWidget(view, 0, Qt::AlignLeft);
    }
    // The form hangs from the top; the space below stays empty.
    layout->addStretch(1);
}
