/*
 * Shows alerts as message boxes that do not block the caller and reports the index of the chosen
 * button through a callback. `show()` keeps a guarded pointer to each box, so the destructor can
 * delete those still open while finished ones have already become null.
 */
#include "Velloby/shell/MessageBoxAlerts.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

MessageBoxAlerts::~MessageBoxAlerts()
{
    for (const QPointer<QMessageBox>& box : std::as_const(m_open))
        delete box.data();
}

void MessageBoxAlerts::show(const QString& message, const QString& informativeText,
                            const QStringList& buttons, std::function<void(int)> onChoice)
{
    auto* box = new QMessageBox;
    box->setWindowTitle(message);
    box->setText(message);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informativeText);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        box->setIconPixmap(icon.pixmap(64, 64));
    else
        box->setIcon(QMessageBox::Information);
    QList<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        auto* button =
            box->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        added.append(button);
    }
    if (!added.isEmpty())
        box->setDefaultButton(static_cast<QPushButton*>(added.first()));
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // finished comes once, however the box is closed. The box is still inside its own signal
    // there, so it is deleted later, not at once.
    const int lastButton = int(buttons.size()) - 1;
    QObject::connect(box, &QDialog::finished, box,
                     [box, added, lastButton, onChoice = std::move(onChoice)] {
                         // A box closed without one of the listed buttons gives -1 here and is
                         // reported as the last button: index 1 of two. With an empty `buttons`
                         // list the callback receives -1.
                         const qsizetype chosen = added.indexOf(box->clickedButton());
                         box->deleteLater();
                         if (onChoice)
                             onChoice(chosen >= 0 ? int(chosen) : lastButton);
                     });
    // Drops the entries of boxes already deleted, so the list does not grow with every alert.
    m_open.removeIf([](const QPointer<QMessageBox>& open) { return open.isNull(); });
    m_open.append(box);
    box->open();
    box->raise();
    box->activateWindow();
}
