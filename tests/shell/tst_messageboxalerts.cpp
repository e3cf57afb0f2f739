// The alerts as message boxes: the box is up when show() returns (no event loop of its own
// waits for the answer), with the texts and buttons in order and the first one the default,
// and the choice arrives once, when the box is answered; then the box goes.

#include "Velloby/shell/MessageBoxAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {
const QString question = QStringLiteral("Check for updates automatically?");
const QString explanation = QStringLiteral("Velloby can check for new versions when it starts.");
const QStringList answers{QStringLiteral("Check Automatically"), QStringLiteral("Don't Check")};

// The visible message box with this title, if there is one.
QMessageBox* shownBox(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}
} // namespace

class TestMessageBoxAlerts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choiceArrivesWhenAnswered_data()
    {
        QTest::addColumn<int>("clicked"); // the button clicked; -1 closes the box instead
        QTest::addColumn<int>("reported");
        QTest::newRow("first button") << 0 << 0;
        QTest::newRow("second button") << 1 << 1;
        QTest::newRow("closed without a choice") << -1 << 1;
    }
    void choiceArrivesWhenAnswered()
    {
        QFETCH(int, clicked);
        QFETCH(int, reported);
        MessageBoxAlerts alerts;
        QList<int> choices;
        alerts.show(question, explanation, answers, [&choices](int choice) { choices.append(choice); });

        const QPointer<QMessageBox> box = shownBox(question);
        QVERIFY(box);
        QVERIFY(choices.isEmpty());
        QCOMPARE(box->text(), question);
        QCOMPARE(box->informativeText(), explanation);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QStringList labels;
        for (QAbstractButton* button : box->buttons())
            labels << button->text();
        QCOMPARE(labels, answers);
        QVERIFY(box->defaultButton());
        QCOMPARE(box->defaultButton()->text(), answers.first());

        if (clicked >= 0)
            box->buttons().at(clicked)->click();
        else
            box->close();
        QTRY_COMPARE(choices, QList<int>{reported});
        QTRY_VERIFY(box.isNull());
        QCOMPARE(choices.size(), 1);
    }

    // One alert after another, the next shown from the answer to the first, as the launch does.
    void nextAlertFromTheAnswer()
    {
        MessageBoxAlerts alerts;
        QList<int> choices;
        alerts.show(QStringLiteral("Welcome to Velloby"), explanation, {QStringLiteral("OK")},
                    [&alerts, &choices](int choice) {
                        choices.append(choice);
                        alerts.show(question, explanation, answers,
                                    [&choices](int next) { choices.append(next); });
                    });
        QPointer<QMessageBox> welcome = shownBox(QStringLiteral("Welcome to Velloby"));
        QVERIFY(welcome);
        welcome->buttons().first()->click();
        QTRY_VERIFY(shownBox(question));
        QCOMPARE(choices, QList<int>{0});
        shownBox(question)->buttons().at(1)->click();
        QTRY_COMPARE(choices, (QList<int>{0, 1}));
        QTRY_VERIFY(welcome.isNull());
        QTRY_VERIFY(!shownBox(question));
    }

    // An alert still up when the application ends goes with it, and reports nothing.
    void openAlertGoesWithItsOwner()
    {
        QList<int> choices;
        QPointer<QMessageBox> box;
        {
            MessageBoxAlerts alerts;
            alerts.show(question, explanation, answers, [&choices](int choice) { choices.append(choice); });
            box = shownBox(question);
            QVERIFY(box);
        }
        QVERIFY(box.isNull());
        QCoreApplication::processEvents();
        QVERIFY(choices.isEmpty());
    }
};

QTEST_MAIN(TestMessageBoxAlerts)
#include "tst_messageboxalerts.moc"
