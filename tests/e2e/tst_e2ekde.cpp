// Velloby end to end on a KDE Plasma desktop (headless KWin with xdg-desktop-portal and its KDE
// backend, started by scripts/kde-portal-desktop.sh): the shortcut is bound through the
// GlobalShortcuts portal and typed through the RemoteDesktop portal, the selection of a Qt 6
// and of a GTK 3 window running natively on Wayland is read, corrected in place with Ctrl+V
// typed through Velloby's own RemoteDesktop session, and the clipboard's text, image and custom
// format come back byte for byte (data control). No compositor IPC exists here: the focused
// window comes from the accessibility bus.

#include "Platform/freedesktop/AtspiWorkspace.h"
#include "Platform/portal/PortalKeySender.h"
#include "Platform/wayland/DataControlPasteboard.h"
#include "Platform/wayland/WaylandConnection.h"
#include "Velloby/common/AwaitTask.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/WaylandDesktopTools.h"
#include "tests/support/TempSettings.h"

#include <QScopeGuard>
#include <QStandardPaths>

using namespace WaylandDesktopTools;

namespace {
constexpr quint32 evdevLeftCtrl = 29;
constexpr quint32 evdevA = 30;
constexpr quint32 evdevS = 31;
constexpr quint32 evdevSemicolon = 39;

const QString customType = QStringLiteral("application/x-velloby-test");
const QByteArray customBytes("custom\0bytes\xff\n", 14);
const QString selected = QStringLiteral("Ths sentense has erors.");
const QString corrected = QStringLiteral("This sentence has errors.");

// The process of the active window, as the accessibility bus tells it (0: none).
qint64 focusedProcess()
{
    const std::optional<RunningApplication> front = AtspiWorkspace().activeApplication();
    return front ? front->processId : 0;
}
} // namespace

class TestE2EKde : public E2EFixture {
    Q_OBJECT

    TempSettings m_settings;
    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<DataControlPasteboard> m_clipboard;
    // The test's own keyboard: a RemoteDesktop session of its own, as a person at the keys.
    std::unique_ptr<PortalKeySender> m_keys;

    static QProcessEnvironment waylandClientEnvironment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return env;
    }

    qsizetype m_hudBefore = 0;

    // Starts velloby and waits until the desktop has bound its shortcuts and granted its
    // keyboard session (the portal states it logs: 2 is bound / ready). One instance serves
    // every case, as on a user's desktop.
    bool launchOnPlasma()
    {
        app->environment = waylandClientEnvironment();
        if (!app->start())
            return false;
        return QTest::qWaitFor(
            [&] {
                const QString log = app->log();
                return log.contains(QStringLiteral("global shortcuts: 2"))
                       && log.contains(QStringLiteral("keyboard access: 2"));
            },
            20000);
    }

    bool ownClipboard()
    {
        m_clipboard->writeItems({{{QStringLiteral("text/plain"), QByteArray("kept on the clipboard")},
                                  {QStringLiteral("image/png"), pngBytes()},
                                  {customType, customBytes}}});
        return QTest::qWaitFor([&] { return paste(customType) == customBytes; }, 10000);
    }
    void expectClipboardAsBefore()
    {
        QCOMPARE(paste(QStringLiteral("text/plain")), QByteArray("kept on the clipboard"));
        QCOMPARE(paste(QStringLiteral("image/png")), pngBytes());
        QCOMPARE(paste(customType), customBytes);
    }

    // Types Ctrl+; until the run starts: a desktop that has just bound the shortcut may take
    // the binding live a moment after it answered. Never types it again once a run has begun.
    bool pressShortcut()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!m_keys->typeChord({evdevLeftCtrl, evdevSemicolon}))
                return false;
            if (hudShown(QStringLiteral("Fixing…"), 4000))
                return true;
        }
        return false;
    }

    // Whether the heads-up message has been shown since the case began.
    bool hudShown(const QString& message, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return app->hudMessages().mid(m_hudBefore).contains(message); },
                               timeoutMs);
    }

    void expectSentExactly(const QString& text)
    {
        QTRY_COMPARE(provider.requests().size(), 1);
        const QString user = userMessage(provider.requests().first());
        QVERIFY2(user.endsWith(QStringLiteral("\n\n<text>\n") + text + QStringLiteral("\n</text>")),
                 qPrintable(user));
    }

public:
    // This test's desktop is the KDE one, not the X11 test desktop of the other end-to-end tests.
    static void initMain() { TestDesktop::require(TestDesktop::Kind::Plasma); }

private Q_SLOTS:
    void initTestCase()
    {
        m_connection = std::make_unique<WaylandConnection>();
        QVERIFY(m_connection->isConnected());
        m_clipboard = std::make_unique<DataControlPasteboard>(*m_connection);
        QVERIFY2(m_clipboard->isAvailable(), "KWin offers no data-control protocol");
        m_keys = std::make_unique<PortalKeySender>(QDBusConnection::sessionBus(), m_settings.store());
        QVERIFY2(awaitTask(m_keys->start()), qPrintable(m_keys->problem()));
        app = std::make_unique<VellobyProcess>();
        app->useProvider(provider.baseUrl());
        QVERIFY2(launchOnPlasma(), qPrintable(app->log()));
    }
    void init()
    {
        provider.reset();
        provider.setFallback(FakeProviderServer::Reply::json({}, 404));
        m_hudBefore = app->hudMessages().size();
    }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qWarning("velloby said:\n%s", qPrintable(app->log()));
        editors.clear();
    }
    void cleanupTestCase()
    {
        if (app)
            QVERIFY(app->stop());
    }

    // A word in the middle of a Qt 6 line edit.
    void qtEditorCorrectsInPlace()
    {
        provider.enqueue(answer(corrected));
        QVERIFY(ownClipboard());
        editors.push_back(std::make_unique<TestEditorProcess>(QStringLiteral(VELLOBY_TEST_EDITOR)));
        TestEditorProcess* editor = editors.back().get();
        editor->process().setProcessEnvironment(waylandClientEnvironment());
        const QString text = QStringLiteral("Note: ") + selected + QStringLiteral(" End");
        QVERIFY(editor->start({QStringLiteral("--report-text"), QStringLiteral("--text"), text,
                               QStringLiteral("--select"),
                               QStringLiteral("6,%1").arg(selected.size())}));
        QTRY_COMPARE_WITH_TIMEOUT(focusedProcess(), editor->processId(), 10000);

        QVERIFY2(pressShortcut(), qPrintable(app->log()));
        expectSentExactly(selected);
        QVERIFY2(hudShown(QStringLiteral("Fixed"), 15000), qPrintable(app->log()));
        QTRY_COMPARE(editor->text().value_or(QString()),
                     QStringLiteral("Note: ") + corrected + QStringLiteral(" End"));
        QTRY_COMPARE(paste(customType), customBytes);
        expectClipboardAsBefore();
        QCOMPARE(provider.requests().size(), 1);
    }

    // The whole text of a GTK 3 editor (mousepad), selected with Ctrl+A and saved with Ctrl+S
    // afterwards: the file holds the corrected text.
    void gtkEditorCorrectsInPlace()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
            QSKIP("mousepad is not installed (scripts/install-deps.sh installs it)");
        provider.enqueue(answer(corrected));
        QVERIFY(ownClipboard());
        const QString path = writeFile(QStringLiteral("note.txt"), selected.toUtf8());
        QVERIFY(!path.isEmpty());
        QProcess mousepad;
        QProcessEnvironment env = waylandClientEnvironment();
        // Its own settings and no session-wide instance: each run starts from a clean editor.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), files.filePath(QStringLiteral("config")));
        mousepad.setProcessEnvironment(env);
        mousepad.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), path});
        auto stop = qScopeGuard([&] {
            mousepad.kill();
            mousepad.waitForFinished(5000);
        });
        QVERIFY(mousepad.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(focusedProcess(), mousepad.processId(), 15000);
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_keys->typeChord({evdevLeftCtrl, evdevA});
                return paste(QStringLiteral("text/plain;charset=utf-8"), true) == selected.toUtf8()
                       || paste(QStringLiteral("text/plain"), true) == selected.toUtf8();
            },
            10000));

        QVERIFY2(pressShortcut(), qPrintable(app->log()));
        expectSentExactly(selected);
        QVERIFY2(hudShown(QStringLiteral("Fixed"), 15000), qPrintable(app->log()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_keys->typeChord({evdevLeftCtrl, evdevS});
                QFile saved(path);
                return saved.open(QIODevice::ReadOnly) && saved.readAll().trimmed() == corrected.toUtf8();
            },
            10000));
        QTRY_COMPARE(paste(customType), customBytes);
        expectClipboardAsBefore();
        QCOMPARE(provider.requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestE2EKde)
#include "tst_e2ekde.moc"
