#include "Velloby/shell/MessageBoxAlerts.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

int MessageBoxAlerts::run(const QString& message, const QString& informativeText,
                          const QStringList& buttons)
{
    QMessageBox box;
    box.setWindowTitle(message);
    box.setText(message);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informativeText);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        box.setIconPixmap(icon.pixmap(64, 64));
    else
        box.setIcon(QMessageBox::Information);
    QList<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        auto* button =
            box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        added.append(button);
    }
    if (!added.isEmpty())
        box.setDefaultButton(static_cast<QPushButton*>(added.first()));
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    const qsizetype chosen = added.indexOf(box.clickedButton());
    return chosen >= 0 ? int(chosen) : int(buttons.size()) - 1;
}
