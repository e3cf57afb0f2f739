/*
 * Builds a GeneralPane over a PaneFixture and checks both directions of its work: stored settings
 * shown in its controls, and clicks on those controls written back to the store. The fixture holds
 * what a test sets or reads: temp.store() for stored values, posted for announced notifications,
 * keys.inputAccess and desktop for the surroundings. What the pane should read while it is
 * constructed has to be set before that point. Slots with a _data twin run once per row of its
 * table.
 */
#include "tests/preferences/PaneFixture.h"
#include "Velloby/preferences/GeneralPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestGeneralPane : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshStoreDefaults();
    void storedValuesShown_data();
    void storedValuesShown();
    void menuBarIconStoresAndAnnounces();
    void updatesAndResultModeStoreQuietly();
    void inputAccessStatus_data();
    void inputAccessStatus();
    void statusRefreshedOnlyWhileShown();
    void desktopSupportNote_data();
    void desktopSupportNote();
    void privacyNoteNamesUpdateChecks();
};

void TestGeneralPane::freshStoreDefaults()
{
    PaneFixture f;
    GeneralPane pane(f.services());
    QVERIFY(pane.menuBarCheckBox()->isChecked());
    QVERIFY(!pane.updatesCheckBox()->isChecked());
    QCOMPARE(pane.resultModePopUp()->currentText(),
             QStringLiteral("Replace the selected text right away"));
    QCOMPARE(pane.resultModePopUp()->count(), 2);
    QCOMPARE(pane.resultModePopUp()->itemText(1), QStringLiteral("Show a preview first"));
    // Showing a default must not write it, so that a key in the store still means a value was
    // really set.
    QVERIFY(f.temp.store().keys().isEmpty());
    QVERIFY(f.posted.isEmpty());
}

void TestGeneralPane::storedValuesShown_data()
{
    // A raw QJsonValue column lets a row store a value of the wrong type under the icon key.
    QTest::addColumn<QJsonValue>("showIcon");
    QTest::addColumn<qint64>("resultMode");
    QTest::addColumn<bool>("iconChecked");
    QTest::addColumn<int>("popUpIndex");
    QTest::newRow("icon off, preview") << QJsonValue(false) << qint64(1) << false << 1;
    // Both values are unusable: "no" is a string, not a boolean, so the box keeps its default of
    // checked, and mode 2 lies past the two entries (0 and 1), so index 0 is shown.
    QTest::newRow("icon as text, mode 2") << QJsonValue("no") << qint64(2) << true << 0;
    QTest::newRow("icon on, replace") << QJsonValue(true) << qint64(0) << true << 0;
}

void TestGeneralPane::storedValuesShown()
{
    QFETCH(QJsonValue, showIcon);
    QFETCH(qint64, resultMode);
    QFETCH(bool, iconChecked);
    QFETCH(int, popUpIndex);
    PaneFixture f;
    f.temp.store().setValue(QStringLiteral("showMenuBarIcon"), showIcon);
    f.temp.store().setInteger(QStringLiteral("resultMode"), resultMode);
    GeneralPane pane(f.services());
    QCOMPARE(pane.menuBarCheckBox()->isChecked(), iconChecked);
    QCOMPARE(pane.resultModePopUp()->currentIndex(), popUpIndex);
}

void TestGeneralPane::menuBarIconStoresAndAnnounces()
{
    PaneFixture f;
    GeneralPane pane(f.services());
    pane.menuBarCheckBox()->click();
    QCOMPARE(f.temp.store().value(QStringLiteral("showMenuBarIcon")), QJsonValue(false));
    // Comparing the whole list also proves that one click announces the change exactly once.
    QCOMPARE(f.posted, QStringList{AppSettings::settingsChangedNotification()});
    pane.menuBarCheckBox()->click();
    QCOMPARE(f.temp.store().value(QStringLiteral("showMenuBarIcon")), QJsonValue(true));
    QCOMPARE(f.posted.size(), 2);
}

void TestGeneralPane::updatesAndResultModeStoreQuietly()
{
    PaneFixture f;
    GeneralPane pane(f.services());
    pane.updatesCheckBox()->click();
    QCOMPARE(f.temp.store().value(QStringLiteral("autoCheckUpdates")), QJsonValue(true));
    QComboBox* popUp = pane.resultModePopUp();
    // QComboBox does not emit activated for setCurrentIndex, only for a user's choice. The index
    // is therefore moved first and the signal sent by hand afterwards.
    popUp->setCurrentIndex(1);
    Q_EMIT popUp->activated(1); // as a pick from the list does
    QCOMPARE(f.temp.store().value(QStringLiteral("resultMode")), QJsonValue(1));
    popUp->setCurrentIndex(0);
    Q_EMIT popUp->activated(0);
    // Going back to the first entry stores an explicit 0; the key is not removed.
    QCOMPARE(f.temp.store().value(QStringLiteral("resultMode")), QJsonValue(0));
    // Unlike the menu bar icon, these two settings are stored without a notification.
    QVERIFY(f.posted.isEmpty());
    // Written through to the file, as the next launch reads it.
    QCOMPARE(f.temp.reopen()->boolValue(QStringLiteral("autoCheckUpdates")), true);
}

void TestGeneralPane::inputAccessStatus_data()
{
    QTest::addColumn<bool>("access");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("buttonVisible");
    QTest::newRow("available") << true << "✓ Input access granted" << false;
    QTest::newRow("missing") << false << "Input access not granted" << true;
}

void TestGeneralPane::inputAccessStatus()
{
    QFETCH(bool, access);
    QFETCH(QString, text);
    QFETCH(bool, buttonVisible);
    PaneFixture f;
    f.keys.inputAccess = access;
    GeneralPane pane(f.services());
    // isVisible() is true only when the parents are shown too, so the button check below needs the
    // pane on screen.
    pane.show();
    QCOMPARE(pane.inputAccessStatus()->text(), text);
    QCOMPARE(pane.inputAccessButton()->isVisible(), buttonVisible);
    // Only the order of the colour channels is compared, which leaves the exact shade free to
    // change.
    const QColor colour = pane.inputAccessStatus()->palette().color(QPalette::WindowText);
    // Green when available, orange when missing.
    if (access)
        QVERIFY(colour.green() > colour.red());
    else
        QVERIFY(colour.red() > colour.green() && colour.green() > colour.blue());
}

void TestGeneralPane::statusRefreshedOnlyWhileShown()
{
    PaneFixture f;
    f.keys.inputAccess = false;
    GeneralPane pane(f.services());
    QVERIFY(!pane.isRefreshingInputAccess()); // not on screen yet
    pane.show();
    QVERIFY(pane.isRefreshingInputAccess());
    // The access appears (e.g. another X server): the status follows without any click.
    f.keys.inputAccess = true;
    // The macro keeps the event loop running while it polls, which lets the pane refresh itself.
    // The 5000 ms are an upper limit; the wait ends as soon as the text matches.
    QTRY_COMPARE_WITH_TIMEOUT(pane.inputAccessStatus()->text(),
                              QStringLiteral("✓ Input access granted"), 5000);
    QVERIFY(!pane.inputAccessButton()->isVisible());
    pane.hide();
    QVERIFY(!pane.isRefreshingInputAccess());
}

void TestGeneralPane::privacyNoteNamesUpdateChecks()
{
    PaneFixture f;
    GeneralPane pane(f.services());
    const QString text = GeneralPane::privacyText();
    // Only the beginning and the end are fixed here, so the wording between them may change
    // without breaking the test.
    QVERIFY(text.startsWith(QStringLiteral(
        "The selected text is sent directly from this computer to the AI provider you chose in "
        "Preferences → AI, using your own API key. It never passes through Quorvane servers. ")));
    QVERIFY(text.endsWith(QStringLiteral("only to check for updates.")));
    bool shown = false;
    // The static text alone proves nothing about the pane, so some label in it must carry exactly
    // that text.
    for (const QLabel* label : pane.findChildren<QLabel*>())
        shown = shown || label->text() == text;
    QVERIFY(shown);
}

QTEST_MAIN(TestGeneralPane)
#include "tst_generalpane.moc"

Q_DECLARE_METATYPE(DesktopSupport)

void TestGeneralPane::desktopSupportNote_data()
{
    QTest::addColumn<DesktopSupport>("desktop");
    QTest::addColumn<QString>("text"); // empty: the note is not shown
    QTest::newRow("X11: nothing to add") << DesktopSupport{} << QString();
    // The first list holds what the desktop offers, the second what it lacks. Entries are joined
    // with "; " and each list gets its own line.
    QTest::newRow("sway") << DesktopSupport{{"clipboard access", "keystrokes"}, {"global shortcuts"}}
                          << QStringLiteral("This desktop offers: clipboard access; keystrokes.\n"
                                            "Missing here: global shortcuts.");
    // An empty first list drops its whole line, including the line break.
    QTest::newRow("no compositor") << DesktopSupport{{}, {"a connection"}}
                                   << QStringLiteral("Missing here: a connection.");
}

void TestGeneralPane::desktopSupportNote()
{
    QFETCH(DesktopSupport, desktop);
    QFETCH(QString, text);
    PaneFixture f;
    f.desktop = desktop;
    GeneralPane pane(f.services());
    pane.show();
    auto* note = pane.findChild<QLabel*>(QStringLiteral("desktopSupport"));
    // The label exists even when there is nothing to say; only its visibility changes.
    QVERIFY(note);
    QCOMPARE(note->isVisible(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(note->text(), text);
}
