// Velloby end to end on a Wayland desktop (headless sway): started by a compositor key
// binding that runs `velloby trigger fix`, reading and replacing the selection of real
// Wayland clients, keeping every clipboard format byte for byte, never taking the focus with
// its messages, and with its tray item at the desktop's StatusNotifierWatcher.

#include "Platform/wayland/DataControlPasteboard.h"
#include "Platform/wayland/WaylandConnection.h"
#include "tests/e2e/AccessibleView.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/WaylandDesktopTools.h"
#include "tests/e2e/WaylandKeyboard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace WaylandDesktopTools;

namespace {
Desktop::Result swaymsg(const QStringList& arguments)
{
    return Desktop::run(QStringLiteral("swaymsg"), arguments);
}

// The focused window's node in sway's layout tree (empty when none is focused).
QJsonObject focusedWindow()
{
    QList<QJsonObject> stack{
        QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).out)
            .object()};
    while (!stack.isEmpty()) {
        const QJsonObject node = stack.takeLast();
        if (node.value(QStringLiteral("focused")).toBool())
            return node.contains(QStringLiteral("pid")) ? node : QJsonObject();
        for (const char* key : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
                stack.append(child.toObject());
    }
    return {};
}

const QString customType = QStringLiteral("application/x-velloby-test");
const QByteArray customBytes("custom\0bytes\xff\n", 14);
const QString selected = QStringLiteral("Ths sentense has erors.");
const QString corrected = QStringLiteral("This sentence has errors.");
} // namespace

class TestE2EWayland : public E2EFixture {
    Q_OBJECT

public:
    // This test's desktop is its own headless sway, not the X11 test desktop of the other
    // end-to-end tests.
    static void initMain() { TestDesktop::require(TestDesktop::Kind::Wayland); }

private:
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<DataControlPasteboard> clipboard;

    // Starts velloby and waits until its tray item is registered with the watcher: by then
    // the launch sequence has run.
    bool launch()
    {
        if (!app->start())
            return false;
        return QTest::qWaitFor([&] { return trayItemRegistered(app->processId()); }, 15000);
    }

    // A Qt editor window on Wayland, focused, with `length` characters from `start` selected.
    TestEditorProcess* openEditor(const QString& text, int start, int length)
    {
        auto editor = std::make_unique<TestEditorProcess>(QStringLiteral(VELLOBY_TEST_EDITOR));
        if (!editor->start({QStringLiteral("--report-text"), QStringLiteral("--text"), text,
                            QStringLiteral("--select"),
                            QStringLiteral("%1,%2").arg(start).arg(length)}))
            return nullptr;
        editors.push_back(std::move(editor));
        // The compositor focuses a new window; wait until it has.
        const qint64 pid = editors.back()->processId();
        if (!QTest::qWaitFor(
                [&] { return focusedWindow().value(QStringLiteral("pid")).toInteger() == pid; },
                10000))
            return nullptr;
        return editors.back().get();
    }

    // Text, an image and a custom format on the clipboard, owned by this test process.
    bool ownClipboard()
    {
        clipboard->writeItems({{{QStringLiteral("text/plain"), QByteArray("kept on the clipboard")},
                                {QStringLiteral("image/png"), pngBytes()},
                                {customType, customBytes}}});
        return QTest::qWaitFor(
            [&] { return paste(customType) == customBytes; }, 10000);
    }
    void expectClipboardAsBefore()
    {
        QCOMPARE(paste(QStringLiteral("text/plain")), QByteArray("kept on the clipboard"));
        QCOMPARE(paste(QStringLiteral("image/png")), pngBytes());
        QCOMPARE(paste(customType), customBytes);
    }
    // The key press that the compositor's binding turns into `velloby trigger fix`.
    static bool pressShortcut()
    {
        return Desktop::run(QStringLiteral("wtype"), {QStringLiteral("-M"), QStringLiteral("ctrl"),
                                             QStringLiteral("-k"), QStringLiteral("semicolon"),
                                             QStringLiteral("-m"), QStringLiteral("ctrl")})
                   .exitCode == 0;
    }
    // A file in `dir` holding the text to correct.
    static QString writeNote(const QTemporaryDir& dir)
    {
        const QString path = dir.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(selected.toUtf8());
        return path;
    }
    // Starts a real editor with its own settings and waits until the compositor focuses it.
    static bool startFocused(QProcess& editor, const QString& program, const QStringList& arguments,
                             QProcessEnvironment env, const QTemporaryDir& dir)
    {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        editor.setProcessEnvironment(env);
        editor.start(program, arguments);
        return editor.waitForStarted() &&
               QTest::qWaitFor(
                   [&] {
                       return focusedWindow().value(QStringLiteral("pid")).toInteger() ==
                              editor.processId();
                   },
                   15000);
    }
    // Saves with Ctrl+S until the file holds the corrected text.
    static bool savedCorrected(WaylandKeyboard& keyboard, const QString& path)
    {
        constexpr quint32 keyS = 31;
        return QTest::qWaitFor(
            [&] {
                keyboard.controlChord(keyS);
                QFile saved(path);
                return saved.open(QIODevice::ReadOnly) &&
                       saved.readAll().trimmed() == corrected.toUtf8();
            },
            10000);
    }
    static void screenshot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("E2E_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            Desktop::run(QStringLiteral("grim"), {dir + u'/' + name + QStringLiteral(".png")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        connection = std::make_unique<WaylandConnection>();
        QVERIFY(connection->isConnected());
        clipboard = std::make_unique<DataControlPasteboard>(*connection);
        QVERIFY2(clipboard->isAvailable(), "the compositor offers no data-control protocol");
        // The binding a sway user adds to the configuration, given here through the IPC.
        const Desktop::Result bound = swaymsg({QStringLiteral("bindsym Ctrl+semicolon exec ") +
                                   QStringLiteral(VELLOBY_BINARY) + QStringLiteral(" trigger fix")});
        QVERIFY2(bound.exitCode == 0, bound.out.constData());
    }
    void init()
    {
        provider.reset();
        provider.setFallback(FakeProviderServer::Reply::json({}, 404));
        app = std::make_unique<VellobyProcess>();
        app->useProvider(provider.baseUrl());
    }
    void cleanup()
    {
        if (QTest::currentTestFailed() && app)
            qWarning("velloby said:\n%s", qPrintable(app->log()));
        if (app)
            QVERIFY(app->stop());
        app.reset();
        editors.clear();
    }

    // The compositor's key binding starts the run; the selection of a Qt window is read,
    // corrected in place, the clipboard's text, image and custom format come back byte for
    // byte, and the focus stays on the editor while the heads-up messages are shown.
    void keyBindingCorrectsInPlace()
    {
        provider.enqueue(answer(corrected));
        QVERIFY(launch());
        QVERIFY(ownClipboard());
        TestEditorProcess* editor =
            openEditor(QStringLiteral("Note: ") + selected + QStringLiteral(" End"), 6,
                       int(selected.size()));
        QVERIFY(editor);
        const qint64 focusedBefore = focusedWindow().value(QStringLiteral("id")).toInteger();

        QVERIFY(pressShortcut());
        QVERIFY2(app->waitForHud(QStringLiteral("Fixing…")), qPrintable(app->log()));
        screenshot(QStringLiteral("wayland-1-fixing"));
        QCOMPARE(focusedWindow().value(QStringLiteral("id")).toInteger(), focusedBefore);
        QVERIFY2(app->waitForHud(QStringLiteral("Fixed")), qPrintable(app->log()));
        screenshot(QStringLiteral("wayland-2-fixed"));
        QCOMPARE(focusedWindow().value(QStringLiteral("id")).toInteger(), focusedBefore);

        QTRY_COMPARE(editor->text().value_or(QString()),
                     QStringLiteral("Note: ") + corrected + QStringLiteral(" End"));
        expectClipboardAsBefore();
        QCOMPARE(provider.requests().size(), 1);
    }

    // A GTK 3 editor running natively on Wayland, with its accessibility bridge and without
    // one: either way the selection is read from the primary selection (GTK owns it while text
    // is selected, and drops the selection when another program takes it, so the synthetic copy
    // is never needed here), the answer is pasted in its place with the virtual keyboard's
    // Ctrl+V, and the clipboard's text, image and custom format come back byte for byte.
    void gtkEditorCorrectsInPlace_data()
    {
        QTest::addColumn<bool>("accessible");
        QTest::newRow("accessibility bridge") << true;
        QTest::newRow("no accessibility") << false;
    }
    void gtkEditorCorrectsInPlace()
    {
        QFETCH(bool, accessible);
        if (QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
            QSKIP("mousepad is not installed (scripts/install-deps.sh installs it)");
        provider.enqueue(answer(corrected));
        QVERIFY(launch());
        QVERIFY(ownClipboard());
        QTemporaryDir dir;
        const QString path = writeNote(dir);
        QVERIFY(!path.isEmpty());
        QProcess mousepad;
        auto stop = qScopeGuard([&] {
            mousepad.kill();
            mousepad.waitForFinished(5000);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!accessible)
            env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        // No session-wide instance: each run starts from a clean editor.
        QVERIFY(startFocused(mousepad, QStringLiteral("mousepad"),
                             {QStringLiteral("--disable-server"), path}, env, dir));
        // Select everything, on a keyboard whose keymap the editor keeps.
        WaylandKeyboard keyboard(*connection);
        QVERIFY(keyboard.isReady());
        constexpr quint32 keyA = 30;
        QVERIFY(QTest::qWaitFor(
            [&] {
                keyboard.controlChord(keyA);
                return Desktop::run(QStringLiteral("wl-paste"),
                           {QStringLiteral("--primary"), QStringLiteral("--no-newline")})
                           .out == selected.toUtf8();
            },
            10000));
        QVERIFY(pressShortcut());
        QVERIFY2(app->waitForHud(QStringLiteral("Fixed"), 1, 20000), qPrintable(app->log()));
        QVERIFY2(app->log().contains(QStringLiteral("[selection] read via primary ")),
                 qPrintable(app->log()));
        screenshot(QStringLiteral("wayland-4-mousepad"));
        QVERIFY(savedCorrected(keyboard, path));
        QTRY_COMPARE(paste(customType), customBytes);
        expectClipboardAsBefore();
        QCOMPARE(provider.requests().size(), 1);
    }

    // A Qt 5 editor running natively on Wayland with no way to the accessibility bus: Qt puts
    // a keyboard selection on no primary selection, so the selection is read by the synthetic
    // copy (Ctrl+C through the virtual keyboard, the change seen through data control, the
    // copied text read and the clipboard put back), sent exactly as selected, and the answer
    // is pasted in its place; the clipboard's text, image and custom format come back byte for
    // byte.
    void qtEditorWithoutAccessibilityIsReadByCopy()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("featherpad")).isEmpty())
            QSKIP("featherpad is not installed (scripts/install-deps.sh installs it)");
        provider.enqueue(answer(corrected));
        QVERIFY(launch());
        QTemporaryDir dir;
        const QString path = writeNote(dir);
        QVERIFY(!path.isEmpty());
        QProcess featherpad;
        auto stop = qScopeGuard([&] {
            featherpad.kill();
            featherpad.waitForFinished(5000);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No accessibility: the bus that would lead to it is out of reach, and nothing forces
        // Qt's bridge on.
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        QVERIFY(startFocused(featherpad, QStringLiteral("featherpad"),
                             {QStringLiteral("--standalone"), path}, env, dir));
        // Select everything; the editor's own copy shows when the selection is there. Then the
        // test takes the clipboard back, with no primary selection left anywhere.
        WaylandKeyboard keyboard(*connection);
        QVERIFY(keyboard.isReady());
        constexpr quint32 keyA = 30, keyC = 46;
        QVERIFY(QTest::qWaitFor(
            [&] {
                keyboard.controlChord(keyA);
                keyboard.controlChord(keyC);
                return paste(QStringLiteral("text/plain")) == selected.toUtf8();
            },
            10000));
        QVERIFY(ownClipboard());
        QCOMPARE(Desktop::run(QStringLiteral("wl-copy"), {QStringLiteral("--primary"), QStringLiteral("--clear")})
                     .exitCode,
                 0);

        QVERIFY(pressShortcut());
        QVERIFY2(app->waitForHud(QStringLiteral("Fixed"), 1, 20000), qPrintable(app->log()));
        QVERIFY2(app->log().contains(QStringLiteral("[selection] read via copy ")),
                 qPrintable(app->log()));
        screenshot(QStringLiteral("wayland-6-featherpad-copy"));
        QCOMPARE(provider.requests().size(), 1);
        const QString sent = E2EFixture::userMessage(provider.requests().first());
        QVERIFY2(sent.endsWith(QStringLiteral("\n\n<text>\n") + selected + QStringLiteral("\n</text>")),
                 qPrintable(sent));
        QVERIFY(savedCorrected(keyboard, path));
        QTRY_COMPARE(paste(customType), customBytes);
        expectClipboardAsBefore();
    }

    // The preview is an ordinary window that takes the focus; Replace gives the focus back to
    // the editor that was read and pastes there, and the clipboard comes back as it was.
    void previewReplaceReturnsFocus()
    {
        provider.enqueue(answer(QStringLiteral("This is wrong.")));
        app->settings.insert(QStringLiteral("resultMode"), 1);
        QVERIFY(launch());
        QVERIFY(ownClipboard());
        TestEditorProcess* editor = openEditor(QStringLiteral("Ths is wrng."), 0, -1);
        QVERIFY(editor);
        const qint64 editorWindow = focusedWindow().value(QStringLiteral("id")).toInteger();

        QVERIFY(pressShortcut());
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<AccessibleView::Node> controls =
                    AccessibleView::controls(app->processId(), QStringLiteral("Velloby"));
                return std::any_of(controls.begin(), controls.end(),
                                   [](const AccessibleView::Node& n) {
                                       return n.name == QLatin1String("Replace") && n.showing;
                                   });
            },
            15000));
        QTRY_COMPARE(focusedWindow().value(QStringLiteral("pid")).toInteger(), app->processId());
        screenshot(QStringLiteral("wayland-5-preview-replace"));

        // Return is the preview's main action, Replace here.
        QVERIFY(Desktop::run(QStringLiteral("wtype"), {QStringLiteral("-k"), QStringLiteral("Return")})
                    .exitCode == 0);
        QTRY_COMPARE(editor->text().value_or(QString()), QStringLiteral("This is wrong."));
        QCOMPARE(focusedWindow().value(QStringLiteral("id")).toInteger(), editorWindow);
        QTRY_COMPARE(paste(customType), customBytes);
        expectClipboardAsBefore();
    }

    // The user moves to another window while the provider is slow: nothing is pasted, and the
    // preview comes without Replace.
    void switchedWindowGetsPreviewWithoutReplace()
    {
        provider.enqueue(FakeProviderServer::Reply::held());
        QVERIFY(launch());
        TestEditorProcess* editor = openEditor(QStringLiteral("Ths is wrng."), 0, -1);
        QVERIFY(editor);
        QVERIFY(pressShortcut());
        QTRY_COMPARE(provider.heldCount(), 1);
        TestEditorProcess* other = openEditor(QStringLiteral("another window"), 0, 0);
        QVERIFY(other);
        QVERIFY(provider.releaseHeld(answer(QStringLiteral("This is wrong."))));

        QList<AccessibleView::Node> controls;
        QVERIFY(QTest::qWaitFor(
            [&] {
                controls = AccessibleView::controls(app->processId(), QStringLiteral("Velloby"));
                return std::any_of(controls.begin(), controls.end(),
                                   [](const AccessibleView::Node& n) {
                                       return n.name == QLatin1String("Copy") && n.showing;
                                   });
            },
            15000));
        screenshot(QStringLiteral("wayland-3-preview"));
        QVERIFY(std::none_of(controls.begin(), controls.end(), [](const AccessibleView::Node& n) {
            return n.name == QLatin1String("Replace") && n.showing;
        }));
        QCOMPARE(editor->text().value_or(QString()), QStringLiteral("Ths is wrng."));
        QCOMPARE(other->text().value_or(QString()), QStringLiteral("another window"));
    }
};

QTEST_MAIN(TestE2EWayland)
#include "tst_e2ewayland.moc"
