// A clipboard owner that never answers for one of its formats while Velloby would paste: the
// clipboard cannot be saved whole, so nothing is pasted and the owner keeps the clipboard with
// every format it offered. (The capture side of the same fault is covered with the selection
// tests.)
#include "tests/support/FakeSelectionReader.h"
#include "tests/support/TestEditorProcess.h"
#include "Platform/qt/QtPasteboard.h"
#include "Velloby/selection/SelectionAccess.h"
#include "Platform/x11/X11Workspace.h"
#include "tests/support/FakePrimarySelection.h"
#include "Platform/x11/X11ClipboardOwner.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11WindowProcess.h"
#include "tests/support/TestDesktop.h"
#include "Velloby/common/AwaitTask.h"

#include <QTemporaryDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <xcb/xcb.h>

namespace {
// The process whose window holds the clipboard now, as the X server tells it.
qint64 clipboardOwnerProcess()
{
    xcb_connection_t* c = X11Connection::connection();
    auto* reply = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, X11Connection::atom("CLIPBOARD")), nullptr);
    if (!reply)
        return 0;
    const quint32 owner = reply->owner;
    free(reply);
    return X11WindowProcess::processOf(c, owner);
}

} // namespace

class TestClipboardStall : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(X11Connection::connection());
    }

    void pasteWithStallingOwnerLeavesTheClipboardAlone()
    {
        QTemporaryDir dir;
        QFile text(dir.filePath(QStringLiteral("text")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("still here");
        text.close();
        TestEditorProcess owner(QStringLiteral(VELLOBY_TEST_EDITOR));
        QVERIFY(owner.start({QStringLiteral("--clipboard-only"), QStringLiteral("--clipboard"),
                             QStringLiteral("text/plain=") + text.fileName(),
                             QStringLiteral("--clipboard-stall"),
                             QStringLiteral("application/x-never")},
                            "clipboard-owned"));
        TestEditorProcess editor(QStringLiteral(VELLOBY_TEST_EDITOR));
        QVERIFY(editor.start({QStringLiteral("--text"), QStringLiteral("hello wrld"),
                              QStringLiteral("--select"), QStringLiteral("6,4"),
                              QStringLiteral("--report-keys")}));

        QtPasteboard pasteboard;
        X11KeySender keys;
        QVERIFY(keys.hasInputAccess());
        FakeSelectionReader noAccessibility;
        FakePrimarySelection noPrimary;
        X11Workspace workspace;
        X11ClipboardOwner clipboardOwner;
        SelectionAccess access(pasteboard, keys, noAccessibility, noPrimary, workspace,
                               clipboardOwner);
        QCOMPARE(awaitTask(access.pasteText(QStringLiteral("world"),
                                            workspace.activeApplication())),
                 SelectionSource::PasteResult::ClipboardNotSaved);
        QCOMPARE(access.lastClipboardProblem(), SelectionSource::ClipboardProblem::NotAnswering);

        // The editor answers stdin only after it has handled earlier X events.
        QCOMPARE(editor.text(), std::optional<QString>(QStringLiteral("hello wrld")));
        QVERIFY(!editor.hasLine("key Ctrl+V"));
        // Still the owner's, with every format it offered: never cleared nor written. (It is still
        // hanging on the request for its stalled format, so it cannot be asked for them now.)
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        QCOMPARE(clipboardOwnerProcess(), owner.processId());
    }
};

QTEST_MAIN(TestClipboardStall)
#include "tst_clipboardstall.moc"
