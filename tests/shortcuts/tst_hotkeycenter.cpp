// The registration centre over fake global shortcuts: what gets registered, refusals, saving,
// resetting, the change notice and the deferred dispatch of presses.
#include "Platform/Defaults.h"
#include "tests/support/FakeGlobalHotkeys.h"
#include "Platform/NotificationCenter.h"
#include "tests/support/TempSettings.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Platform/x11/X11GlobalHotkeys.h"

#include <QtTest>

using OptionalHotkey = std::optional<Hotkey>;
using Registrations = QMap<int, QKeyCombination>;
// Checks the hotkey centre by preparing a temporary settings store, running one operation and
// reading back what a fake global-hotkey backend holds. Stored bytes per mode become key
// combinations under ids, 1 for fix and 2 for polish, and registerAll() returns the modes it could
// not register. Presses travel the other way, from the backend through an id to the onHotkey
// handler, which runs only once the event loop turns. Each test builds its own store, backend and
// centre, in that order because the centre is given the other two; the notification centre is
// shared by the whole test object.
Q_DECLARE_METATYPE(VellMode)
Q_DECLARE_METATYPE(OptionalHotkey)

namespace {
// The combination the fix mode gets when nothing is stored for it, so it turns up in many
// expectations where no test saved it.
const QKeyCombination ctrlSemicolon(Qt::CTRL | Qt::Key_Semicolon);
const QKeyCombination ctrlK(Qt::CTRL | Qt::Key_K);
// The stored form of ctrlK: key code 40 with Command is registered as Ctrl with Qt::Key_K.
const Hotkey ctrlKRecord{40, Hotkey::Command, QStringLiteral("K")};

// Counts the shortcuts-changed notices posted on a centre while it lives.
struct ChangeCounter {
    // The connection has no context object, so it would last as long as the notification centre,
    // which outlives the counter.
    explicit ChangeCounter(NotificationCenter& center)
        : c(QObject::connect(&center, &NotificationCenter::posted, [this](const QString& n) {
              if (n == AppSettings::shortcutsChangedNotification())
                  ++count;
          }))
    {
    }
    // Without this, a notice posted by a later test would increment a counter that no longer
    // exists.
    ~ChangeCounter() { QObject::disconnect(c); }
    int count = 0;
    QMetaObject::Connection c;
};
} // namespace

class TestHotkeyCenter : public QObject {
    Q_OBJECT
    // The centre the HotkeyCenters under test are given for their announcements.
    NotificationCenter notifications;

private Q_SLOTS:
    // Each row gives the stored bytes for both modes and the combinations held by others, then the
    // id map and the refused modes that must result.
    void registersStoredShortcuts_data()
    {
        QTest::addColumn<QByteArray>("fix");    // "-" = no entry
        QTest::addColumn<QByteArray>("polish"); // "-" = no entry
        QTest::addColumn<QList<QKeyCombination>>("taken");
        QTest::addColumn<Registrations>("registered");
        QTest::addColumn<QList<VellMode>>("refused");

        // A marker is needed because empty bytes are a meaningful value here: no entry gives fix
        // its default, while an empty entry means the shortcut was cleared.
        const QByteArray none = "-";
        const QByteArray k = ctrlKRecord.toJson();
        const QByteArray altF5 = Hotkey{96, Hotkey::Option, "F5"}.toJson();
        // Key code 87 is the keypad's 5, so the expected combination carries KeypadModifier
        // besides Ctrl and Shift.
        const QByteArray keypad5 = Hotkey{87, Hotkey::Command | Hotkey::Shift, "5"}.toJson();
        QTest::newRow("nothing stored: Ctrl+; as id 1")
            << none << none << QList<QKeyCombination>{} << Registrations{{1, ctrlSemicolon}}
            << QList<VellMode>{};
        QTest::newRow("both stored")
            << k << altF5 << QList<QKeyCombination>{}
            << Registrations{{1, ctrlK}, {2, QKeyCombination(Qt::ALT | Qt::Key_F5)}}
            << QList<VellMode>{};
        QTest::newRow("keypad key with Shift")
            << none << keypad5 << QList<QKeyCombination>{}
            << Registrations{{1, ctrlSemicolon},
                             {2, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier |
                                                     Qt::KeypadModifier,
                                                 Qt::Key_5)}}
            << QList<VellMode>{};
        QTest::newRow("polish taken by another program: fix still registered")
            << none << k << QList<QKeyCombination>{ctrlK} << Registrations{{1, ctrlSemicolon}}
            << QList<VellMode>{VellMode::Polish};
        // Fix asks for Ctrl+K and polish for Ctrl+;, both held elsewhere. Nothing is registered,
        // and fix must come before polish in the result.
        QTest::newRow("both taken, reported in order")
            << k << Hotkey{41, Hotkey::Command, ";"}.toJson()
            << QList<QKeyCombination>{ctrlK, ctrlSemicolon} << Registrations{}
            << QList<VellMode>{VellMode::Fix, VellMode::Polish};
        // No other program holds anything here. Fix gets its default Ctrl+; first, so polish
        // asking for the same combination is the one that loses.
        QTest::newRow("polish on the fix shortcut: refused")
            << none << Hotkey{41, Hotkey::Command, ";"}.toJson() << QList<QKeyCombination>{}
            << Registrations{{1, ctrlSemicolon}} << QList<VellMode>{VellMode::Polish};
        QTest::newRow("fix cleared: nothing, not a refusal")
            << QByteArray() << none << QList<QKeyCombination>{} << Registrations{}
            << QList<VellMode>{};
        // Bad bytes count as no shortcut, and fix does not fall back to its default: an entry
        // exists, even if it cannot be read.
        QTest::newRow("undecodable: nothing, not a refusal")
            << QByteArray("{garbage") << QByteArray("null") << QList<QKeyCombination>{}
            << Registrations{} << QList<VellMode>{};
        // This record decodes, but code 52 leads to no key to register. Unlike undecodable data,
        // that is reported as a refusal.
        QTest::newRow("key code without a key: refused")
            << Hotkey{52, Hotkey::Command, "?"}.toJson() << none << QList<QKeyCombination>{}
            << Registrations{} << QList<VellMode>{VellMode::Fix};
    }

    void registersStoredShortcuts()
    {
        QFETCH(QByteArray, fix);
        QFETCH(QByteArray, polish);
        QFETCH(QList<QKeyCombination>, taken);
        QFETCH(Registrations, registered);
        QFETCH(QList<VellMode>, refused);

        TempSettings settings;
        // The entry is written only for a real value, so "-" leaves the key absent from the store.
        if (fix != "-")
            settings.store().setData(QStringLiteral("hotkey.fix"), fix);
        if (polish != "-")
            settings.store().setData(QStringLiteral("hotkey.polish"), polish);
        FakeGlobalHotkeys hotkeys;
        hotkeys.taken = taken;
        HotkeyCenter center(settings.store(), hotkeys, notifications);

        // The refused modes and the backend's map are checked separately, because one mode's
        // refusal must not cost the other its registration.
        QCOMPARE(center.registerAll(), refused);
        QCOMPARE(hotkeys.registered, registered);
        // Registering again replaces, never adds.
        QCOMPARE(center.registerAll(), refused);
        QCOMPARE(hotkeys.registered, registered);
    }

    void withoutX11EveryShortcutIsRefused()
    {
        // Offscreen, as on Wayland without X: nothing to grab with, and no crash.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        X11GlobalHotkeys x11;
        // If this backend were available, the refusals below would prove nothing.
        QVERIFY(!x11.isAvailable());
        TempSettings settings;
        settings.store().setData(QStringLiteral("hotkey.polish"), ctrlKRecord.toJson());
        HotkeyCenter center(settings.store(), x11, notifications);
        // Fix is refused with its default and polish with its stored record, so a missing backend
        // affects both kinds.
        QCOMPARE(center.registerAll(), (QList<VellMode>{VellMode::Fix, VellMode::Polish}));
        // Nothing was registered, so this checks that releasing is harmless then too.
        center.unregisterAll();
        // Clearing polish takes it out of the refusals: only fix, which still has its default, is
        // left to fail.
        center.save(std::nullopt, VellMode::Polish);
        QCOMPARE(center.registerAll(), QList<VellMode>{VellMode::Fix});
    }

    void unregisterAllReleasesEverything()
    {
        TempSettings settings;
        settings.store().setData(QStringLiteral("hotkey.polish"), ctrlKRecord.toJson());
        FakeGlobalHotkeys hotkeys;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        center.registerAll();
        // Two entries: the default for fix and the stored Ctrl+K for polish.
        QCOMPARE(hotkeys.registered.size(), 2);
        center.unregisterAll();
        QVERIFY(hotkeys.registered.isEmpty());
        // The centre's own record must be emptied along with the backend's, or the two would
        // disagree.
        QVERIFY(center.registeredModes().isEmpty());
    }

    void pressDispatchesModeLater_data()
    {
        QTest::addColumn<QKeyCombination>("pressed");
        QTest::addColumn<QList<VellMode>>("expected");
        QTest::newRow("fix") << ctrlSemicolon << QList<VellMode>{VellMode::Fix};
        QTest::newRow("polish") << ctrlK << QList<VellMode>{VellMode::Polish};
    }

    void pressDispatchesModeLater()
    {
        QFETCH(QKeyCombination, pressed);
        QFETCH(QList<VellMode>, expected);
        TempSettings settings;
        settings.store().setData(QStringLiteral("hotkey.polish"), ctrlKRecord.toJson());
        FakeGlobalHotkeys hotkeys;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        QList<VellMode> calls;
        center.onHotkey = [&](VellMode mode) { calls.append(mode); };
        center.registerAll();

        // press() returns true only if the combination is registered, so a failed setup is caught
        // here and not as a timeout below.
        QVERIFY(hotkeys.press(pressed));
        QVERIFY2(calls.isEmpty(), "the handler runs in a later turn of the event loop");
        // Waiting here runs the event loop, which lets the queued call through.
        QTRY_COMPARE(calls, expected);
    }

    void twoPressesTwoCalls()
    {
        TempSettings settings;
        FakeGlobalHotkeys hotkeys;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        QList<VellMode> calls;
        center.onHotkey = [&](VellMode mode) { calls.append(mode); };
        center.registerAll();
        // Neither press is delivered before the second is made, so the two must be queued
        // separately and not merged into one.
        hotkeys.press(ctrlSemicolon);
        hotkeys.press(ctrlSemicolon);
        QTRY_COMPARE(calls, (QList<VellMode>{VellMode::Fix, VellMode::Fix}));
    }

    void unknownIdsAndMissingHandlerDoNothing()
    {
        TempSettings settings;
        FakeGlobalHotkeys hotkeys;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        QList<VellMode> calls;
        center.onHotkey = [&](VellMode mode) { calls.append(mode); };
        // Ids are fed straight to the backend's callback, without registerAll(), so only the
        // mapping from id to mode is tested.
        hotkeys.onPressed(0);
        hotkeys.onPressed(3);
        hotkeys.onPressed(-1);
        hotkeys.onPressed(2); // polish, though nothing is registered for it: still polish
        // Polish alone in the list also shows that 0, 3 and -1 produced no call, as they were sent
        // earlier.
        QTRY_COMPARE(calls, QList<VellMode>{VellMode::Polish});

        center.onHotkey = nullptr;
        hotkeys.onPressed(1);
        QCoreApplication::processEvents(); // must not call an empty handler
    }

    void pressAfterCenterIsGoneDoesNothing()
    {
        TempSettings settings;
        FakeGlobalHotkeys hotkeys;
        bool called = false;
        {
            // The inner scope destroys the centre while the backend and its callback live on.
            HotkeyCenter center(settings.store(), hotkeys, notifications);
            center.onHotkey = [&](VellMode) { called = true; };
            center.registerAll();
            hotkeys.press(ctrlSemicolon); // queued; the center goes before it runs
        }
        // The backend may still react to this press, but it must not reach the destroyed centre.
        hotkeys.press(ctrlSemicolon); // after it is gone
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!called);
    }

    void saveStoresRegistersAndAnnounces_data()
    {
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<OptionalHotkey>("hotkey");
        QTest::addColumn<Registrations>("registered");
        QTest::newRow("polish Ctrl+K") << VellMode::Polish << OptionalHotkey(ctrlKRecord)
                                       << Registrations{{1, ctrlSemicolon}, {2, ctrlK}};
        QTest::newRow("fix Ctrl+K")
            << VellMode::Fix << OptionalHotkey(ctrlKRecord) << Registrations{{1, ctrlK}};
        QTest::newRow("fix cleared") << VellMode::Fix << OptionalHotkey() << Registrations{};
    }

    void saveStoresRegistersAndAnnounces()
    {
        QFETCH(VellMode, mode);
        QFETCH(OptionalHotkey, hotkey);
        QFETCH(Registrations, registered);
        TempSettings settings;
        FakeGlobalHotkeys hotkeys;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        // Registering first gives save() old registrations to replace. In the "fix Ctrl+K" row, id
        // 1 moves from Ctrl+; to Ctrl+K.
        center.registerAll();
        // Created after registerAll(), so the expected single notice can only come from save().
        ChangeCounter changes{notifications};

        center.save(hotkey, mode);
        QCOMPARE(changes.count, 1);
        QCOMPARE(hotkeys.registered, registered);
        QCOMPARE(center.storedHotkey(mode), hotkey);
        // Stored as the record's JSON, or as empty data for a cleared shortcut.
        const auto data = settings.reopen()->dataValue(Hotkey::storageKey(mode));
        // Clearing must leave an entry behind: with none, fix would return to its default.
        QVERIFY(data.has_value());
        QCOMPARE(*data, hotkey ? hotkey->toJson() : QByteArray());
        QCOMPARE(Hotkey::storedHotkey(mode, *settings.reopen()), hotkey);
    }

    void clearedFixIsNotReportedAndDoesNotFire()
    {
        TempSettings settings;
        FakeGlobalHotkeys hotkeys;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        bool called = false;
        center.onHotkey = [&](VellMode) { called = true; };
        // Saves without a registerAll() before it, so the default must not have been registered by
        // any other route.
        center.save(std::nullopt, VellMode::Fix);
        QVERIFY(!hotkeys.press(ctrlSemicolon));
        QCOMPARE(center.registerAll(), QList<VellMode>{});
        // Gives a wrongly queued call the chance to run before the flag is checked.
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void savingATakenShortcutStoresItSilently()
    {
        TempSettings settings;
        FakeGlobalHotkeys hotkeys;
        hotkeys.taken = {ctrlK};
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        // save() returns no refusal, so the stored record and the missing id 2 are the only traces
        // of one.
        center.save(ctrlKRecord, VellMode::Polish);
        QCOMPARE(center.storedHotkey(VellMode::Polish), OptionalHotkey(ctrlKRecord));
        QCOMPARE(hotkeys.registered, (Registrations{{1, ctrlSemicolon}}));
    }

    void resetToDefaults()
    {
        TempSettings settings;
        FakeGlobalHotkeys hotkeys;
        HotkeyCenter center(settings.store(), hotkeys, notifications);
        center.save(std::nullopt, VellMode::Fix);
        center.save(ctrlKRecord, VellMode::Polish);
        // Both modes now differ from their defaults: id 1 is gone and id 2 is present, the reverse
        // of what the reset must give.
        QCOMPARE(hotkeys.registered, (Registrations{{2, ctrlK}}));
        ChangeCounter changes{notifications};

        center.resetToDefaults();
        // One notice for the whole reset, although two entries are dropped.
        QCOMPARE(changes.count, 1);
        // The entries are removed, not overwritten with default values, so the defaults apply
        // because nothing is stored.
        QVERIFY(!settings.store().contains(QStringLiteral("hotkey.fix")));
        QVERIFY(!settings.store().contains(QStringLiteral("hotkey.polish")));
        QCOMPARE(center.storedHotkey(VellMode::Fix), Hotkey::defaultHotkey(VellMode::Fix));
        QVERIFY(!center.storedHotkey(VellMode::Polish).has_value());
        QCOMPARE(hotkeys.registered, (Registrations{{1, ctrlSemicolon}}));
    }
};

// Supplies main() and the application object whose event loop the queued calls need. The moc
// output is included after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestHotkeyCenter)
#include "tst_hotkeycenter.moc"
