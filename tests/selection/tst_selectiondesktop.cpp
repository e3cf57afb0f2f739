// Selection access on a real X server: the accessibility read, the synthetic copy and paste into
// a separate editor process, and the clipboard given back exactly, with other clients (xclip, a
// second editor) owning it.
#include "tests/support/FakeSelectionReader.h"
#include "tests/support/TestEditorProcess.h"
#include "Platform/freedesktop/AtspiSelectionReader.h"
#include "Platform/qt/QtPasteboard.h"
#include "Velloby/selection/SelectionAccess.h"
#include "Platform/x11/X11PrimarySelection.h"
#include "tests/support/FakePrimarySelection.h"
#include "Platform/x11/X11ClipboardOwner.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11WindowProcess.h"
#include "Platform/x11/X11Workspace.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestDesktop.h"
#include "Velloby/common/AwaitTask.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <link.h>
#include <xcb/xcb.h>

namespace {

// The real key sender, counting what goes through it.
class CountingKeySender : public KeySender {
public:
    // Keeps a plain reference and takes no ownership, so the real sender has to outlive this one.
    // In the fixture, realKeys is declared before keys and is therefore destroyed after it.
    explicit CountingKeySender(KeySender& real) : m_real(real) {}
    // Holds what was asked for, not what succeeded: an entry is added before the real sender has
    // answered. An empty list therefore proves that no keystroke was even attempted through this
    // object.
    QList<Keystroke> posted;
    // Runs just before a keystroke goes out.
    std::function<void(Keystroke)> beforePost;
    bool hasInputAccess() const override { return m_real.hasInputAccess(); }
    QString inputAccessAdvice() const override { return m_real.inputAccessAdvice(); }
    QCoro::Task<bool> post(Keystroke keystroke) override
    {
        posted.append(keystroke);
        // An empty std::function throws when called, and init() leaves the hook empty for tests
        // that don't set it. The hook runs to its end before the real sender is asked, so it sees
        // the clipboard just as the application is about to find it.
        if (beforePost)
            beforePost(keystroke);
        co_return co_await m_real.post(keystroke);
    }

private:
    KeySender& m_real;
};

// The formats the clipboard owner offers, as another client asks for them (TARGETS), sorted.
QStringList xclipTargets()
{
    // Sorted because the order of targets carries no meaning here; copyRestoresEveryFormat
    // compares the list before and after a capture as a whole.
    QStringList targets = Desktop::clipboardTargets();
    targets.sort();
    return targets;
}

// The path is a macro supplied by the build. It has to expand to a string literal, since
// QStringLiteral accepts nothing else.
QString editorProgram()
{
    return QStringLiteral(VELLOBY_TEST_EDITOR);
}


// The process whose window holds the clipboard now, as the X server tells it.
qint64 clipboardOwnerProcess()
{
    xcb_connection_t* c = X11Connection::connection();
    // Asking for the reply blocks until the server answers. The reply is allocated by xcb and
    // belongs to the caller, hence the copy of the owner window before free(). A failed request
    // gives 0, which matches no started editor's process id.
    auto* reply = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, X11Connection::atom("CLIPBOARD")), nullptr);
    if (!reply)
        return 0;
    const quint32 owner = reply->owner;
    free(reply);
    return X11WindowProcess::processOf(c, owner);
}

} // namespace

// Lets the enum travel through QVariant, which QTest::addColumn and QFETCH need for the "problem"
// column.
Q_DECLARE_METATYPE(SelectionSource::ClipboardProblem)

class TestSelectionDesktop : public QObject {
    Q_OBJECT

    QTemporaryDir files;
    // These are built in initTestCase() and live for the whole run. The declaration order matters:
    // both SelectionAccess objects are given references to members declared above them, and as
    // later members they are destroyed first.
    std::unique_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<X11KeySender> realKeys;
    std::unique_ptr<CountingKeySender> keys;
    X11Workspace workspace;
    std::unique_ptr<AtspiSelectionReader> atspi;
    // Stands in for the real accessibility reader in copyOnly, so that a capture there has to go
    // through the copy keystroke.
    FakeSelectionReader noAccessibility;
    // Given to both SelectionAccess objects, so that whatever happens to be selected on the
    // desktop cannot answer a capture. The real primary selection below is tested on its own.
    FakePrimarySelection noPrimary;
    X11PrimarySelection primary;
    X11ClipboardOwner clipboardOwner;
    std::unique_ptr<SelectionAccess> withAccessibility;
    std::unique_ptr<SelectionAccess> copyOnly;
    std::unique_ptr<QProcess> xclipOwner;

    // Another client takes the clipboard with this text, and keeps serving it until it loses it.
    void xclipOwns(const QByteArray& text)
    {
        // Replacing the pointer also destroys an earlier xclip, and QProcess kills its program
        // when it is destroyed.
        xclipOwner = std::make_unique<QProcess>();
        // With -quiet xclip stays in the foreground instead of forking. The QProcess is then the
        // real clipboard owner: its state tells whether xclip still serves the text, and cleanup()
        // can kill it.
        xclipOwner->start(QStringLiteral("xclip"),
                          {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                           QStringLiteral("clipboard"), QStringLiteral("-i")});
        QVERIFY(xclipOwner->waitForStarted());
        xclipOwner->write(text);
        // xclip reads its input to the end before it takes the selection, so without this end of
        // file it would keep waiting and the check below would time out.
        xclipOwner->closeWriteChannel();
        // Two views have to agree before a test goes on: another client can read the text, and Qt
        // in this process has noticed that it is not the owner. Later checks of ownsClipboard()
        // rest on the second.
        QTRY_COMPARE(Desktop::readClipboard(QStringLiteral("UTF8_STRING")).out, text);
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
    }

    // Returns the full path inside the temporary directory, which is removed with the fixture. The
    // QFile is closed on return, so an editor started with the path finds all the bytes. Reusing a
    // name, as two tests do with "text", replaces the earlier contents.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray pngBytes()
    {
        // Partly transparent on purpose to have an alpha channel in the data. The restored
        // clipboard is compared byte by byte with this PNG, so an image that was decoded and
        // encoded differently on the way would not pass.
        QImage image(48, 32, QImage::Format_ARGB32);
        image.fill(QColor(30, 120, 200, 180));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }

    // Means something only for an editor started with --report-keys, as both callers do; without
    // that option the absence of "key " lines would prove nothing.
    void expectNoKeyReached(TestEditorProcess& editor)
    {
        // The editor answers stdin after it has handled earlier X events.
        QVERIFY(editor.text().has_value());
        for (const QByteArray& line : editor.lines())
            QVERIFY2(!line.startsWith("key "), line.constData());
    }

public:
    // QTEST_MAIN calls initMain() before it creates the application object, so the desktop is
    // checked before Qt tries to connect to a display.
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check in initTestCase() makes Qt Test skip all the test functions, so a missing
        // X connection or missing input access shows up once, here, and not as a row of unrelated
        // failures.
        QVERIFY(X11Connection::connection());
        pasteboard = std::make_unique<QtPasteboard>();
        realKeys = std::make_unique<X11KeySender>();
        QVERIFY(realKeys->hasInputAccess());
        keys = std::make_unique<CountingKeySender>(*realKeys);
        atspi = std::make_unique<AtspiSelectionReader>(&workspace);
        // The two objects share the pasteboard, the counting key sender, the workspace and the
        // clipboard owner, and differ in the accessibility reader alone. A difference in their
        // behaviour therefore comes from that reader.
        withAccessibility =
            std::make_unique<SelectionAccess>(*pasteboard, *keys, *atspi, noPrimary, workspace,
                                              clipboardOwner);
        copyOnly = std::make_unique<SelectionAccess>(*pasteboard, *keys, noAccessibility,
                                                     noPrimary, workspace, clipboardOwner);
    }

    void init()
    {
        // Runs before every test function and every data row, so keystroke counts start at zero.
        // The hook is dropped because it may capture locals of the test that set it, as the paste
        // test does, and those are gone by now.
        keys->posted.clear();
        keys->beforePost = nullptr;
        pasteboard->clear();
        // Waits until a request for TARGETS fails, which is how an unowned clipboard looks to
        // another client. Each test thus starts from a clipboard that is empty for everyone, not
        // just for this process.
        QTRY_COMPARE(Desktop::readClipboard(QStringLiteral("TARGETS")).exitCode == 0, false);
    }

    void cleanup()
    {
        // Qt Test calls cleanup() after a failed test too, so everything a test may have left
        // behind is undone here and not at the end of the test. Releasing a grab that was not
        // taken has no effect.
        xcb_ungrab_keyboard(X11Connection::connection(), XCB_CURRENT_TIME);
        if (xclipOwner) {
            // xclip may have exited by itself already, as in the paste test; killing and waiting
            // then do nothing. Otherwise the wait makes sure it is gone before the next test
            // clears the clipboard.
            xclipOwner->kill();
            xclipOwner->waitForFinished();
            xclipOwner.reset();
        }
        // Sent without asking whether shift was pressed. The key state belongs to the X server, so
        // a shift left down would outlive the test and change the keystrokes of the ones after it.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("keyup"), QStringLiteral("shift")});
    }

    // Listing another program's formats loads Qt's image plugins the first time; after the
    // preparation, the first read loads nothing more. (First in the file: once loaded, the
    // plugins stay for the whole test process.)
    void preparedPasteboardLoadsNothingAtTheFirstRead()
    {
        const auto loadedObjects = [] {
            int count = 0;
            // Calls the lambda once for each loaded shared object, the program itself included. A
            // C callback cannot capture, so the counter travels through the void pointer, and the
            // comma expression returns 0 because any other value would end the walk early.
            dl_iterate_phdr(
                [](dl_phdr_info*, size_t, void* n) { return ++*static_cast<int*>(n), 0; }, &count);
            return count;
        };
        const int unprepared = loadedObjects();
        pasteboard->prepare();
        const int prepared = loadedObjects();
        // Guards the test against passing for nothing: if the plugins had been loaded before, the
        // equal counts at the end would say nothing about prepare().
        QVERIFY2(prepared > unprepared, "the preparation loaded no plugin");
        // The contents have to come from another program, since that is the case in which listing
        // formats loads the plugins.
        xclipOwns("someone else's");
        const Pasteboard::Reading reading = awaitTask(pasteboard->readAll({1024 * 1024, 2000}));
        QVERIFY(reading.isWhole());
        QVERIFY(!reading.items.isEmpty());
        QCOMPARE(loadedObjects(), prepared);
    }

    void workspaceFollowsActiveWindow()
    {
        TestEditorProcess first(editorProgram()), second(editorProgram());
        QVERIFY(first.start({QStringLiteral("--text"), QStringLiteral("first")}));
        QVERIFY(second.start({QStringLiteral("--text"), QStringLiteral("second")}));
        // Reduces an application to process id and window for comparison. No active application
        // becomes (0, 0), which matches neither editor, so the QTRY_COMPARE calls keep polling
        // instead of dereferencing an empty optional.
        const auto handle = [](const std::optional<RunningApplication>& app) {
            return app ? qMakePair(app->processId, app->window) : qMakePair(qint64(0), quint64(0));
        };
        // The editor started last is expected to have the focus. This also sets up the second
        // half: activating the first one is then a real change.
        QTRY_COMPARE(handle(workspace.activeApplication()),
                     qMakePair(second.processId(), quint64(second.windowId())));
        QVERIFY(!workspace.activeApplication()->windowClass.isEmpty());
        workspace.activate({first.processId(), first.windowId(), {}});
        QTRY_COMPARE(handle(workspace.activeApplication()),
                     qMakePair(first.processId(), quint64(first.windowId())));
    }

    void accessibilityReadTouchesNothing_data()
    {
        // The --select values are start and length. In "first line\\nsecond line", 6,11 starts at
        // the "l" of "line" and covers 4 letters, the line break and the 6 letters of "second".
        // Without --select the whole text counts as selected, as the last row expects.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line edit, part")
            << QStringList{"--text", "hello world", "--select", "6,5"} << QStringLiteral("world");
        QTest::newRow("text edit, across lines")
            << QStringList{"--multiline", "--text", "first line\nsecond line", "--select", "6,11"}
            << QStringLiteral("line\nsecond");
        // The current tab of a tab bar reports the focus too, ahead of the text view.
        QTest::newRow("text edit on a tab page")
            << QStringList{"--tabs", "--multiline", "--text", "first line\nsecond line", "--select",
                           "0,5"}
            << QStringLiteral("first");
        QTest::newRow("accents and spaces")
            << QStringList{"--text", "  naïve café  "} << QStringLiteral("  naïve café  ");
    }
    void accessibilityReadTouchesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        xclipOwns("keep me");
        TestEditorProcess editor(editorProgram());
        QVERIFY(editor.start(arguments << QStringLiteral("--report-keys")));
        // The editor registers on the accessibility bus shortly after its window appears.
        QTRY_COMPARE(awaitTask(atspi->focusedSelectedText()), std::optional<QString>(expected));

        // Taken after xclip has become the owner, so that a later difference can only come from
        // what happens during the capture.
        const int count = pasteboard->changeCount();
        const auto text = awaitTask(withAccessibility->captureSelection(workspace.activeApplication()));

        QCOMPARE(text, std::optional<QString>(expected));
        // Three independent proofs that the clipboard path was not used: no keystroke was
        // requested, none arrived at the editor, and the clipboard has the same change count,
        // owner and text as before.
        QVERIFY(keys->posted.isEmpty());
        expectNoKeyReached(editor);
        QCOMPARE(pasteboard->changeCount(), count);
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(Desktop::readClipboard(QStringLiteral("UTF8_STRING")).out, QByteArray("keep me"));
    }

    void hungApplicationGivesNothing()
    {
        TestEditorProcess editor(editorProgram());
        QVERIFY(editor.start({QStringLiteral("--text"), QStringLiteral("frozen")}));
        // Shows first that the editor can be read. The empty result further down is then due to
        // the stopped process and not to an editor that has not registered yet.
        QTRY_COMPARE(awaitTask(atspi->focusedSelectedText()),
                     std::optional<QString>(QStringLiteral("frozen")));
        // A stopped process never answers: the read gives up after its call time-out.
        ::kill(pid_t(editor.processId()), SIGSTOP);
        // The process is resumed before the result is compared, because a failing QCOMPARE returns
        // at once and would leave the editor stopped.
        const auto text = awaitTask(atspi->focusedSelectedText());
        ::kill(pid_t(editor.processId()), SIGCONT);
        QCOMPARE(text, std::nullopt);
    }

    void accessibilityGivesNothingWhenOwnWindowIsFocused()
    {
        // Our own accessibles are never asked for (the call would wait on this very thread).
        QWidget own;
        own.show();
        own.activateWindow();
        // Waits until this process is the active application. While there is none, value_or
        // supplies a default RunningApplication, so the comparison goes on polling.
        QTRY_COMPARE(workspace.activeApplication().value_or(RunningApplication{}).processId,
                     QCoreApplication::applicationPid());
        QCOMPARE(awaitTask(atspi->focusedSelectedText()), std::nullopt);
    }

    void copyRestoresEveryFormat_data()
    {
        // One row mixes several small formats, the other pushes a single large one through the
        // save and restore.
        QTest::addColumn<bool>("huge");
        QTest::newRow("text, image and a custom format") << false;
        QTest::newRow("8 MB image") << true;
    }
    void copyRestoresEveryFormat()
    {
        QFETCH(bool, huge);
        QMap<QString, QByteArray> formats;
        if (huge) {
            // 8 MB are 8,388,608 bytes, filled as 2,097,152 words of 4 bytes. The fixed seed gives
            // the same bytes on every run. They are no valid PNG in spite of the label, which is
            // fine because they are compared as raw bytes.
            QByteArray big(8 * 1024 * 1024, Qt::Uninitialized);
            QRandomGenerator generator(42);
            generator.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
            formats.insert(QStringLiteral("image/png"), big);
        } else {
            formats.insert(QStringLiteral("text/plain"), QByteArray("the user's own text"));
            formats.insert(QStringLiteral("image/png"), pngBytes());
            // The length is given because the data starts with a zero byte, at which a plain C
            // string would end. The 9 bytes are the zero, the 6 letters of "binary", 0xff and the
            // line break, so text handling anywhere on the way would show.
            formats.insert(QStringLiteral("application/x-velloby-test"),
                           QByteArray("\0binary\xff\n", 9));
        }
        QStringList ownerArguments{QStringLiteral("--clipboard-only")};
        // Each format is passed as name=path. The file is named after a hash of the format, since
        // a name such as "image/png" contains a slash and would point into a subdirectory.
        for (auto it = formats.cbegin(); it != formats.cend(); ++it)
            ownerArguments << QStringLiteral("--clipboard")
                           << it.key() + QLatin1Char('=') +
                                  writeFile(QString::number(qHash(it.key())), it.value());
        TestEditorProcess owner(editorProgram());
        QVERIFY(owner.start(ownerArguments, "clipboard-owned"));
        // Waits until the owner serves the image in full, judged by its size. The snapshot taken
        // by the capture then has complete data to save.
        QTRY_COMPARE(Desktop::readClipboard(QStringLiteral("image/png")).out.size(),
                     formats.value(QStringLiteral("image/png")).size());
        // The reference for the last check. It can hold more than the formats passed in, because a
        // toolkit may add targets of its own; the loop below makes sure that at least the given
        // ones are offered.
        const QStringList targetsBefore = xclipTargets();
        for (const QString& format : formats.keys())
            QVERIFY2(targetsBefore.contains(format), qPrintable(targetsBefore.join(u' ')));

        TestEditorProcess editor(editorProgram());
        QVERIFY(editor.start({QStringLiteral("--text"), QStringLiteral("hello world"),
                              QStringLiteral("--select"), QStringLiteral("6,5")}));
        // The keystroke makes the editor replace the owner's clipboard with "world". All that is
        // checked below must therefore have been put back from the snapshot.
        const auto text = awaitTask(copyOnly->captureSelection(workspace.activeApplication()));

        QCOMPARE(text, std::optional<QString>(QStringLiteral("world")));
        // One copy and nothing else: a repeated keystroke would fail here even if the text were
        // right.
        QCOMPARE(keys->posted, QList<KeySender::Keystroke>{KeySender::Keystroke::Copy});
        for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
            const Desktop::Result read = Desktop::readClipboard(it.key());
            QCOMPARE(read.exitCode, 0);
            QVERIFY2(read.out == it.value(), qPrintable(it.key()));
        }
        // Exactly the earlier formats: nothing of the copy or of our own markers is left, and
        // nothing the user had is missing, both as this process reads the clipboard back and
        // as any other client sees it offered.
        const QList<Pasteboard::Item> items = awaitTask(pasteboard->items());
        // All formats have to come back as one item. Split over several items, the formats would
        // no longer be alternatives for the same contents.
        QCOMPARE(items.size(), 1);
        QStringList restored;
        for (const Pasteboard::Format& format : items.first())
            restored.append(format.first);
        restored.sort();
        QStringList expected = formats.keys();
        expected.sort();
        QCOMPARE(restored, expected);
        QCOMPARE(xclipTargets(), targetsBefore);
    }

    // A clipboard that cannot be saved whole is left to its owner: no copy keystroke reaches the
    // application, and the reason is reported.
    void clipboardThatCannotBeSavedGetsNoCopy_data()
    {
        QTest::addColumn<QStringList>("ownerArguments");
        QTest::addColumn<SelectionSource::ClipboardProblem>("problem");
        // The owner also offers ordinary text, added in the test itself. One format without an
        // answer is enough to make the snapshot incomplete.
        QTest::newRow("an owner that never answers for one format")
            << QStringList{QStringLiteral("--clipboard-stall"), QStringLiteral("application/x-never")}
            << SelectionSource::ClipboardProblem::NotAnswering;
        // One byte above the limit, so this format alone is already too much, whatever the text
        // beside it adds.
        const QByteArray large(SelectionAccess::snapshotMaxBytes + 1, 'x');
        QTest::newRow("more data than a snapshot holds")
            << QStringList{QStringLiteral("--clipboard"),
                           QStringLiteral("application/x-large=") + writeFile("large", large)}
            << SelectionSource::ClipboardProblem::TooLarge;
    }
    void clipboardThatCannotBeSavedGetsNoCopy()
    {
        QFETCH(QStringList, ownerArguments);
        QFETCH(SelectionSource::ClipboardProblem, problem);
        TestEditorProcess owner(editorProgram());
        QVERIFY(owner.start(QStringList{QStringLiteral("--clipboard-only"),
                                        QStringLiteral("--clipboard"),
                                        QStringLiteral("text/plain=") +
                                            writeFile("text", "still here")} +
                                ownerArguments,
                            "clipboard-owned"));
        // Started after the owner, so that the editor's window is the active one when the capture
        // asks for it.
        TestEditorProcess editor(editorProgram());
        QVERIFY(editor.start({QStringLiteral("--text"), QStringLiteral("hello world"),
                              QStringLiteral("--select"), QStringLiteral("0,5"),
                              QStringLiteral("--report-keys")}));

        QCOMPARE(awaitTask(copyOnly->captureSelection(workspace.activeApplication())),
                 std::nullopt);
        // An empty result can have several reasons; the recorded problem tells that this one came
        // from saving the clipboard and which of the two cases it was.
        QCOMPARE(copyOnly->lastClipboardProblem(), problem);
        QVERIFY(keys->posted.isEmpty());
        expectNoKeyReached(editor);
        // Still the owner's: never cleared nor written. (The stalling owner is still hanging on
        // the request for its stalled format, so it cannot be asked for the rest now.)
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        // Asks the X server who the owner is, which works without any answer from the owner
        // itself.
        QCOMPARE(clipboardOwnerProcess(), owner.processId());
    }

    // The clipboard's holder is told by X client: the window of the program that wrote it, not
    // any other program's window.
    void clipboardOwnerIsTheWritingProgram()
    {
        TestEditorProcess writer(editorProgram());
        QVERIFY(writer.start({QStringLiteral("--text"), QStringLiteral("one"),
                              QStringLiteral("--clipboard"),
                              QStringLiteral("text/plain=") + writeFile("text", "written")}));
        TestEditorProcess other(editorProgram());
        QVERIFY(other.start({QStringLiteral("--text"), QStringLiteral("two")}));
        const RunningApplication writerApp{writer.processId(), writer.windowId(), {}};
        const RunningApplication otherApp{other.processId(), other.windowId(), {}};
        // Polled because the writer may take the clipboard a little after its window appears. Once
        // this holds, the two negative checks below speak about a settled state.
        QTRY_VERIFY(awaitTask(clipboardOwner.isHeldBy(writerApp)));
        QVERIFY(!awaitTask(clipboardOwner.isHeldBy(otherApp)));
        // The right process id with no window must not count: ownership is decided by the window,
        // so an application without one cannot be recognised as the holder.
        QVERIFY(!awaitTask(clipboardOwner.isHeldBy(RunningApplication{writer.processId(), 0, {}})));
        xclipOwns("someone else");
        QVERIFY(!awaitTask(clipboardOwner.isHeldBy(writerApp)));
    }

    void windowsOfOneClient_data()
    {
        QTest::addColumn<quint32>("window");
        QTest::addColumn<quint32>("other");
        QTest::addColumn<bool>("same");
        // The server gives each client a range of ids, and the bits outside the mask name the
        // client. With 0x1fffff, 0x1a00003 and 0x1a0001f both reduce to 0x1a00000, while 0x1c00003
        // reduces to 0x1c00000. Zero stands for no window, so two zeros must not match although
        // they are equal.
        QTest::newRow("top-level and hidden helper of one client")
            << quint32(0x1a00003) << quint32(0x1a0001f) << true;
        QTest::newRow("next client") << quint32(0x1a00003) << quint32(0x1c00003) << false;
        QTest::newRow("no window") << quint32(0) << quint32(0) << false;
        QTest::newRow("no owner") << quint32(0) << quint32(0x1a00003) << false;
    }
    void windowsOfOneClient()
    {
        QFETCH(quint32, window);
        QFETCH(quint32, other);
        QFETCH(bool, same);
        // The server's own mask, as every client gets it.
        const quint32 mask = xcb_get_setup(X11Connection::connection())->resource_id_mask;
        // The ids in the rows are chosen for this mask. On a server with another one they would
        // divide differently, so the mismatch is reported here and not as a wrong answer from
        // sameClient().
        QCOMPARE(mask, quint32(0x1fffff));
        QCOMPARE(X11ClipboardOwner::sameClient(window, other, mask), same);
    }

    // Another client's fetch of our text is told at once, and only a fetch of the text: the
    // paste puts the user's clipboard back on that news.
    void fetchOfOwnTextIsReported()
    {
        pasteboard->writeItems({SelectionAccess::pasteItem(QStringLiteral("fetched"))});
        int told = 0;
        pasteboard->onDelivery = [&] { ++told; };
        // The callback refers to the local counter, while the pasteboard outlives this function.
        // The guard removes the callback on every way out, including the early return of a failed
        // check.
        const auto stopListening = qScopeGuard([&] { pasteboard->onDelivery = nullptr; });
        // The exit code shows that each of these targets was really fetched. The zero counts after
        // the loop thus mean that the fetches were left out, not that they failed.
        for (const QString& target : SelectionAccess::transientMarkerTypes() +
                                         QStringList{"TARGETS", "x-kde-passwordManagerHint"})
            QCOMPARE(Desktop::readClipboard(target).exitCode, 0);
        QCOMPARE(told, 0);
        QCOMPARE(pasteboard->deliveries(), 0);

        QCOMPARE(Desktop::readClipboard(QStringLiteral("UTF8_STRING")).out, QByteArray("fetched"));
        QCOMPARE(told, 1);
        QCOMPARE(pasteboard->deliveries(), 1);
        // The same text under another target counts as well, so the count follows fetches and not
        // different readers or contents: the second fetch brings it to 2.
        QCOMPARE(Desktop::readClipboard(QStringLiteral("text/plain")).out, QByteArray("fetched"));
        QCOMPARE(told, 2);

        // New contents count afresh; fetches of the old ones are no news.
        pasteboard->writeItems({SelectionAccess::pasteItem(QStringLiteral("next"))});
        // deliveries() belongs to the current contents and starts again at 0, whereas told is the
        // test's own running total and stays at 2.
        QCOMPARE(pasteboard->deliveries(), 0);
        QCOMPARE(told, 2);
    }

    void pasteReplacesSelectionThenRestores()
    {
        // xclip gives up and exits when the paste takes the clipboard from it: the user's text
        // comes back from the snapshot, not from its first owner.
        xclipOwns("keep me");
        TestEditorProcess editor(editorProgram());
        QVERIFY(editor.start({QStringLiteral("--text"), QStringLiteral("hello wrld"),
                              QStringLiteral("--select"), QStringLiteral("6,4"),
                              QStringLiteral("--report-keys")}));
        // What other clients see on the clipboard while the application pastes.
        QMap<QString, Desktop::Result> offered;
        // Runs inside pasteText(), when the text to paste is on the clipboard and Ctrl+V has not
        // gone out yet. The results are collected and checked later, because a failed QCOMPARE in
        // here would leave just the lambda.
        keys->beforePost = [&](KeySender::Keystroke) {
            for (const QString& target :
                 SelectionAccess::transientMarkerTypes() +
                     QStringList{"x-kde-passwordManagerHint", "UTF8_STRING"})
                offered.insert(target, Desktop::readClipboard(target));
        };
        awaitTask(copyOnly->pasteText(QStringLiteral("world"), workspace.activeApplication()));

        for (const QString& marker : SelectionAccess::transientMarkerTypes()) {
            // A marker has to be offered and also be empty. The exit code is what tells an empty
            // marker from one that is not there at all.
            QCOMPARE(offered.value(marker).exitCode, 0);
            QCOMPARE(offered.value(marker).out, QByteArray());
        }
        QCOMPARE(offered.value("x-kde-passwordManagerHint").out, QByteArray("secret"));
        QCOMPARE(offered.value("UTF8_STRING").out, QByteArray("world"));
        // The selection 6,4 covers "wrld", so the paste turns "hello wrld" into "hello world".
        // Reading the text back also shows that the editor received the pasted word and not the
        // restored "keep me".
        QCOMPARE(editor.text(), std::optional<QString>(QStringLiteral("hello world")));
        QVERIFY(editor.hasLine("key Ctrl+V"));
        // With the first owner gone, the "keep me" read next can no longer come from xclip.
        QTRY_COMPARE(xclipOwner->state(), QProcess::NotRunning);
        QCOMPARE(Desktop::readClipboard(QStringLiteral("UTF8_STRING")).out, QByteArray("keep me"));
        // The restored clipboard must not carry the transient markers along, or clipboard tools
        // that honour them would treat the user's own text as passing data.
        const QByteArray targets = Desktop::readClipboard(QStringLiteral("TARGETS")).out;
        QVERIFY2(!targets.contains("transient"), targets.constData());
    }

    // A terminal, vim or emacs never gets a clipboard chord, even from the key sender asked
    // directly; a program whose class only resembles a terminal's is an ordinary one.
    void chordsOnlyWhereTheyMeanCopyAndPaste_data()
    {
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<bool>("chords");
        QTest::newRow("xterm") << QStringLiteral("xterm") << false;
        QTest::newRow("xfce4-terminal") << QStringLiteral("xfce4-terminal") << false;
        QTest::newRow("gvim") << QStringLiteral("gvim") << false;
        QTest::newRow("emacs") << QStringLiteral("emacs") << false;
        QTest::newRow("a chat program named like a terminal") << QStringLiteral("mattermost")
                                                               << true;
    }
    void chordsOnlyWhereTheyMeanCopyAndPaste()
    {
        QFETCH(QString, windowClass);
        QFETCH(bool, chords);
        TestEditorProcess window(editorProgram());
        // The selection 5,5 is the "hello" of "echo hello". A paste that goes through gives "echo
        // world"; a refused one leaves the line as it was.
        QStringList arguments{QStringLiteral("--class"), windowClass,
                              QStringLiteral("--report-keys"), QStringLiteral("--text"),
                              QStringLiteral("echo hello"), QStringLiteral("--select"),
                              QStringLiteral("5,5")};
        // Where chords are refused, the window also plays a terminal: a Ctrl+C would show.
        if (!chords)
            arguments << QStringLiteral("--terminal");
        QVERIFY(window.start(arguments));
        // Makes sure the key sender sees the class under test before anything is sent. value(0)
        // gives an empty string for an empty list, so a missing class fails the comparison instead
        // of reading past the end.
        QCOMPARE(realKeys->focusedWindowClass().value(0), windowClass);
        const auto target = workspace.activeApplication();
        QVERIFY(target);

        // All three attempts are made before the first check, so the window's lines cover capture,
        // paste and the direct request together. The last goes to realKeys itself, past
        // SelectionAccess, and shows that the sender refuses on its own account.
        const auto text = awaitTask(copyOnly->captureSelection(target));
        const auto pasted = awaitTask(copyOnly->pasteText(QStringLiteral("world"), target));
        const bool sentDirectly = awaitTask(realKeys->post(KeySender::Keystroke::Copy));

        QCOMPARE(sentDirectly, chords);
        QCOMPARE(pasted, chords ? SelectionSource::PasteResult::Pasted
                                : SelectionSource::PasteResult::NotAllowed);
        if (chords) {
            QCOMPARE(text, std::optional<QString>(QStringLiteral("hello")));
            QCOMPARE(window.text(), std::optional<QString>(QStringLiteral("echo world")));
            return;
        }
        QCOMPARE(text, std::nullopt);
        QCOMPARE(window.text(), std::optional<QString>(QStringLiteral("echo hello")));
        // Looks for both traces a chord could leave: a reported key, or the interrupt that Ctrl+C
        // means in a terminal.
        for (const QByteArray& line : window.lines())
            QVERIFY2(!line.startsWith("key ") && line != "interrupt", line.constData());
    }

    // The primary selection is read over its own connection with the owner's process, and a
    // hung owner costs a bounded wait, not the program.
    void primarySelectionAndItsOwner()
    {
        QProcess owner;
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("primary"), QStringLiteral("-i")});
        QVERIFY(owner.waitForStarted());
        // The accent and the check mark take several bytes in UTF-8, so a read in a narrower
        // encoding would not compare equal.
        owner.write("sélection ✓");
        owner.closeWriteChannel();
        std::optional<PrimaryText> read;
        // The assignment sits inside the condition so that every retry reads afresh and the last
        // result stays available for the checks below.
        QTRY_VERIFY((read = awaitTask(primary.read())).has_value());
        QCOMPARE(read->text, QStringLiteral("sélection ✓"));
        // Holds because xclip runs in the foreground: the process started here is the one that
        // owns the selection, not a forked child with another id.
        QCOMPARE(read->ownerProcessId, owner.processId());

        ::kill(pid_t(owner.processId()), SIGSTOP);
        QCOMPARE(awaitTask(primary.read()), std::nullopt);
        ::kill(pid_t(owner.processId()), SIGCONT);
        owner.kill();
        owner.waitForFinished();
        // Retried because the server drops the selection when it notices that the client's
        // connection has closed, which can be slightly after the process has ended.
        QTRY_COMPARE(awaitTask(primary.read()), std::nullopt);
    }

    // A password manager's mark on the primary selection comes with its text: the owner lists
    // the mark among its targets and hands over its value.
    void primarySelectionMark_data()
    {
        QTest::addColumn<QByteArray>("hint"); // null: the owner offers no mark
        QTest::addColumn<bool>("marked");
        QTest::newRow("marked secret") << QByteArray("secret") << true;
        QTest::newRow("another value") << QByteArray("public") << false;
        QTest::newRow("no mark") << QByteArray() << false;
    }
    void primarySelectionMark()
    {
        QFETCH(QByteArray, hint);
        QFETCH(bool, marked);
        // No delete is needed: setMimeData() hands the object over to the clipboard.
        auto* selected = new QMimeData;
        selected->setText(QStringLiteral("hunter2"));
        // Tests for null and not for empty, since null is what the "no mark" row uses to say that
        // the target should not be offered at all.
        if (!hint.isNull())
            selected->setData(QStringLiteral("x-kde-passwordManagerHint"), hint);
        // This process is the owner here, so it has to answer the request itself while awaitTask()
        // waits for the read.
        QGuiApplication::clipboard()->setMimeData(selected, QClipboard::Selection);
        // Clears the selection even when a check fails, so the text does not stay behind for a
        // later test.
        const auto release =
            qScopeGuard([] { QGuiApplication::clipboard()->clear(QClipboard::Selection); });

        std::optional<PrimaryText> read;
        QTRY_VERIFY((read = awaitTask(primary.read())).has_value());
        QCOMPARE(read->text, QStringLiteral("hunter2"));
        QCOMPARE(read->markedSecret, marked);
    }

    void heldKeysDoNotLeakIntoChord_data()
    {
        // Both conditions are set up before the capture and are still in force when it begins. The
        // last row has them together, because dealing with one must not depend on the absence of
        // the other.
        QTest::addColumn<bool>("holdShift");
        QTest::addColumn<bool>("grabKeyboard");
        QTest::newRow("shift held") << true << false;
        QTest::newRow("keyboard still grabbed by the hot key") << false << true;
        QTest::newRow("both") << true << true;
    }
    void heldKeysDoNotLeakIntoChord()
    {
        QFETCH(bool, holdShift);
        QFETCH(bool, grabKeyboard);
        TestEditorProcess editor(editorProgram());
        QVERIFY(editor.start({QStringLiteral("--report-keys"), QStringLiteral("--text"),
                              QStringLiteral("hello world"), QStringLiteral("--select"),
                              QStringLiteral("0,5")}));
        // The key stays down until cleanup() releases it. Checking the exit code matters, since
        // without a held shift the row would pass without testing anything.
        if (holdShift)
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                       {QStringLiteral("keydown"), QStringLiteral("shift")}),
                     0);
        if (grabKeyboard) {
            // What a hot key's passive grab becomes while its key is down.
            xcb_connection_t* c = X11Connection::connection();
            // An active grab on the root window without owner events sends all key events to the
            // grabbing client. As long as it lasts the editor would not see the chord.
            auto* reply = xcb_grab_keyboard_reply(
                c,
                xcb_grab_keyboard(c, 0, X11Connection::rootWindow(), XCB_CURRENT_TIME,
                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            QVERIFY(reply);
            // The server can answer and still refuse the grab, for example when another client
            // holds one. The row would then run without the condition it is about.
            QCOMPARE(reply->status, XCB_GRAB_STATUS_SUCCESS);
            free(reply);
        }

        QCOMPARE(awaitTask(copyOnly->captureSelection(workspace.activeApplication())),
                 std::optional<QString>(QStringLiteral("hello")));
        QVERIFY(editor.hasLine("key Ctrl+C"));
        // A shift still down would turn the chord into Ctrl+Shift+C for the editor, which is a
        // different shortcut.
        QVERIFY(!editor.hasLine("key Ctrl+Shift+C"));
    }

    void emptyClipboardStaysEmpty_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::newRow("capture by copy") << false;
        QTest::newRow("paste") << true;
    }
    void emptyClipboardStaysEmpty()
    {
        // init() has left the clipboard without an owner, so there is nothing to save and the
        // right end state is again no contents at all.
        QFETCH(bool, paste);
        TestEditorProcess editor(editorProgram());
        QVERIFY(editor.start({QStringLiteral("--text"), QStringLiteral("hello world")}));
        if (paste) {
            awaitTask(copyOnly->pasteText(QStringLiteral("pasted"), workspace.activeApplication()));
            // The editor is started without --select, so its whole text is selected and the paste
            // replaces all of it.
            QCOMPARE(editor.text(), std::optional<QString>(QStringLiteral("pasted")));
        } else {
            QCOMPARE(awaitTask(copyOnly->captureSelection(workspace.activeApplication())),
                     std::optional<QString>(QStringLiteral("hello world")));
        }
        QVERIFY(awaitTask(pasteboard->items()).isEmpty());
        // Another client's view is checked too: a clipboard that is owned but holds an empty text
        // would still answer this request, and that is not the state the user had.
        QVERIFY(Desktop::readClipboard(QStringLiteral("TARGETS")).exitCode != 0);
    }

    void unchangedClipboardIsNotTouched()
    {
        xclipOwns("keep me");
        TestEditorProcess editor(editorProgram());
        // The editor receives the chord but leaves the clipboard alone, like an application with
        // nothing to copy. The capture then has no new contents to read and nothing to put back.
        QVERIFY(editor.start({QStringLiteral("--ignore-copy"), QStringLiteral("--text"),
                              QStringLiteral("hello world")}));
        const int count = pasteboard->changeCount();
        QCOMPARE(awaitTask(copyOnly->captureSelection(workspace.activeApplication())), std::nullopt);
        // Shows that the copy was really tried, so the unchanged clipboard below is not the result
        // of a capture that gave up early.
        QCOMPARE(keys->posted, QList<KeySender::Keystroke>{KeySender::Keystroke::Copy});
        QCOMPARE(pasteboard->changeCount(), count);
        // The first owner still has it: neither cleared nor rewritten by us.
        QCOMPARE(xclipOwner->state(), QProcess::Running);
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(Desktop::readClipboard(QStringLiteral("UTF8_STRING")).out, QByteArray("keep me"));
    }
};

// Creates the application object, runs initMain() before it and then the private slots in their
// order of declaration, on which the first test relies. The class is declared in this source file,
// so its moc output has to be included below.
QTEST_MAIN(TestSelectionDesktop)
#include "tst_selectiondesktop.moc"
