// The preferred trigger sent to the portal names the key by what it types on the layout, while
// the shortcut itself stays on its physical key: the semicolon position is "ö" in German.

#include "Platform/portal/PortalTrigger.h"

#include <QtTest>

class TestPortalTrigger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trigger_data()
    {
        QTest::addColumn<quint32>("evdevCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default fix shortcut") << 39u << int(Qt::ControlModifier) << "us" << "CTRL+semicolon";
        QTest::newRow("same key in German") << 39u << int(Qt::ControlModifier) << "de" << "CTRL+odiaeresis";
        QTest::newRow("French A is the Q position") << 16u << int(Qt::AltModifier) << "fr" << "ALT+a";
        QTest::newRow("all modifiers in order")
            << 30u << int(Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier) << "us"
            << "CTRL+ALT+SHIFT+LOGO+a";
        QTest::newRow("function key") << 59u << int(Qt::ShiftModifier) << "us" << "SHIFT+F1";
        QTest::newRow("code with no key") << 0u << int(Qt::ControlModifier) << "us" << "";
        QTest::newRow("code beyond the keymap") << 900u << int(Qt::ControlModifier) << "us" << "";
    }
    void trigger()
    {
        QFETCH(quint32, evdevCode);
        QFETCH(int, modifiers);
        QFETCH(QString, layout);
        QFETCH(QString, expected);
        QCOMPARE(PortalTrigger::preferredTrigger(evdevCode, Qt::KeyboardModifiers(modifiers), layout), expected);
    }
};

QTEST_GUILESS_MAIN(TestPortalTrigger)
#include "tst_portaltrigger.moc"
