// General preferences: defaults of a fresh store, the reading rules, and the notification names.
#include "tests/support/TempSettings.h"
#include "Velloby/common/AppSettings.h"

#include <QtTest>

// Each test builds its own TempSettings and wraps its store in an AppSettings, so no value carries
// over from one test to the next. Qt Test runs storedValues once per row of the table that
// storedValues_data fills.
class TestAppSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshStore();
    void storedValues_data();
    void storedValues();
    void writesAreTypedAndPersist();
    void notificationNames();
};

void TestAppSettings::freshStore()
{
    TempSettings temp;
    AppSettings s(temp.store());
    QCOMPARE(s.showMenuBarIcon(), true);
    QCOMPARE(s.resultMode(), ResultMode::ReplaceAtOnce);
    QCOMPARE(s.autoCheckUpdates(), false);
    QCOMPARE(s.hasShownPrivacyNotice(), false);
    QCOMPARE(s.hasShownUpdatePrompt(), false);
    QVERIFY(temp.store().keys().isEmpty()); // reading writes nothing
}

void TestAppSettings::storedValues_data()
{
    QTest::addColumn<QString>("key");
    // A QJsonValue column lets a row put a value of the wrong JSON type under a key.
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QVariant>("read");

    QTest::newRow("icon hidden") << QStringLiteral("showMenuBarIcon") << QJsonValue(false)
                                 << QVariant(false);
    QTest::newRow("icon: a string reads as shown")
        << QStringLiteral("showMenuBarIcon") << QJsonValue(QStringLiteral("no")) << QVariant(true);
    // Only a stored false hides the icon: 0 still reads as true here, while the number 1 does
    // count as true for autoCheckUpdates further down.
    QTest::newRow("icon: a number reads as shown")
        << QStringLiteral("showMenuBarIcon") << QJsonValue(0) << QVariant(true);
    QTest::newRow("result mode 1 is preview first")
        << QStringLiteral("resultMode") << QJsonValue(1) << QVariant(qint64(1));
    // A number outside the two modes is not passed through as an enum value: 2 falls back to 0,
    // the same result as for text.
    QTest::newRow("result mode 2 by hand replaces at once")
        << QStringLiteral("resultMode") << QJsonValue(2) << QVariant(qint64(0));
    QTest::newRow("result mode as text replaces at once")
        << QStringLiteral("resultMode") << QJsonValue(QStringLiteral("preview"))
        << QVariant(qint64(0));
    QTest::newRow("updates: number 1")
        << QStringLiteral("autoCheckUpdates") << QJsonValue(1) << QVariant(true);
    QTest::newRow("privacy notice shown")
        << QStringLiteral("hasShownPrivacyNotice") << QJsonValue(true) << QVariant(true);
}

void TestAppSettings::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, stored);
    QFETCH(QVariant, read);
    TempSettings temp;
    // Written straight to the store, because the typed setters could not produce the malformed
    // values.
    temp.store().setValue(key, stored);
    AppSettings s(temp.store());
    // The last branch catches every key not named above it, so a row with a new key needs its own
    // branch here.
    const QVariant actual =
        key == QLatin1String("showMenuBarIcon")         ? QVariant(s.showMenuBarIcon())
        : key == QLatin1String("resultMode")            ? QVariant(qint64(s.resultMode()))
        : key == QLatin1String("autoCheckUpdates")      ? QVariant(s.autoCheckUpdates())
        : key == QLatin1String("hasShownPrivacyNotice") ? QVariant(s.hasShownPrivacyNotice())
                                                        : QVariant(s.hasShownUpdatePrompt());
    QCOMPARE(actual, read);
}

void TestAppSettings::writesAreTypedAndPersist()
{
    TempSettings temp;
    {
        AppSettings s(temp.store());
        s.setShowMenuBarIcon(false);
        s.setResultMode(ResultMode::PreviewFirst);
        s.setAutoCheckUpdates(true);
        s.setHasShownPrivacyNotice(true);
        s.setHasShownUpdatePrompt(true);
    }
    const auto again = temp.reopen();
    // Compared as raw JSON, so the type counts as well: a 0 or a "false" in the store would not
    // match.
    QCOMPARE(again->value(QStringLiteral("showMenuBarIcon")), QJsonValue(false));
    QCOMPARE(again->value(QStringLiteral("resultMode")), QJsonValue(1));
    QCOMPARE(again->value(QStringLiteral("autoCheckUpdates")), QJsonValue(true));
    AppSettings s(*again);
    QVERIFY(s.hasShownPrivacyNotice());
    QVERIFY(s.hasShownUpdatePrompt());
}

void TestAppSettings::notificationNames()
{
    // The literals pin the exact text. The second one ends in hotkeysChanged although its method
    // speaks of shortcuts.
    QCOMPARE(AppSettings::settingsChangedNotification(),
             QStringLiteral("com.quorvane.velloby.settingsChanged"));
    QCOMPARE(AppSettings::shortcutsChangedNotification(),
             QStringLiteral("com.quorvane.velloby.hotkeysChanged"));
}

// Starts only a QCoreApplication, so nothing in these tests may need a GUI.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
