// The overlays on a real X server with a window manager: the preview panel takes the
// keyboard, the heads-up display neither takes focus nor catches clicks.
#include "Platform/x11/X11StickyWindows.h"
#include "Velloby/preview/PreviewPanel.h"
#include "Velloby/shell/HUD.h"
#include "tests/support/Desktop.h"
#include "tests/support/TestDesktop.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

class TestOverlaysDesktop : public QObject {
    Q_OBJECT
public:
    static void initMain() { TestDesktop::require(); }

private Q_SLOTS:
    void init();
    void cleanup();
    void previewTakesKeyboard_data();
    void previewTakesKeyboard();
    void hudLeavesFocusAlone();
    void clicksPassThroughHud();

private:
    QPushButton* m_editor = nullptr;
    HUD m_hud;
    // The desktop's own, as the application hands it to the preview at start.
    X11StickyWindows m_sticky;
};

void TestOverlaysDesktop::init()
{
    PreviewPanel::setStickyWindows(&m_sticky);
    // Stands in for the application the user is typing in.
    m_editor = new QPushButton(QStringLiteral("Editor"));
    m_editor->setGeometry(100, 100, 400, 300);
    m_editor->show();
    m_editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor));
}

void TestOverlaysDesktop::cleanup()
{
    if (PreviewPanel* panel = PreviewPanel::current())
        panel->finish(PreviewPanel::Choice::Cancel);
    m_hud.hide();
    delete m_editor;
    m_editor = nullptr;
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestOverlaysDesktop::previewTakesKeyboard_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("canReplace");
    QTest::addColumn<PreviewPanel::Choice>("choice");
    QTest::newRow("Return replaces") << "Return" << true << PreviewPanel::Choice::Replace;
    QTest::newRow("Return copies") << "Return" << false << PreviewPanel::Choice::Copy;
    QTest::newRow("Escape cancels") << "Escape" << true << PreviewPanel::Choice::Cancel;
}

void TestOverlaysDesktop::previewTakesKeyboard()
{
    QFETCH(QString, key);
    QFETCH(bool, canReplace);
    QFETCH(PreviewPanel::Choice, choice);

    QList<PreviewPanel::Choice> received;
    PreviewPanel* panel =
        PreviewPanel::present("teh cat", "the cat", VellMode::Fix, canReplace, QPoint(200, 200),
                              [&](PreviewPanel::Choice c) { received.append(c); });
    QTRY_VERIFY(panel->isActiveWindow());
    // On every workspace: the window manager sees _NET_WM_DESKTOP = all (0xFFFFFFFF).
    const Desktop::Result xprop = Desktop::run(
        QStringLiteral("xprop"), {"-id", QString::number(panel->winId()), "_NET_WM_DESKTOP"});
    QCOMPARE(xprop.exitCode, 0);
    QVERIFY2(xprop.out.contains("4294967295"), "not on all workspaces");
    QVERIFY(Desktop::xdotool({"key", "--clearmodifiers", key}));
    QTRY_COMPARE(received, QList<PreviewPanel::Choice>{choice});
}

void TestOverlaysDesktop::hudLeavesFocusAlone()
{
    m_hud.showProgress("Fixing…", QPoint(150, 150));
    QVERIFY(QTest::qWaitForWindowExposed(m_hud.overlay()));
    m_hud.showMessage("Fixed", "checkmark.circle", std::nullopt, QPoint(150, 150));
    QVERIFY(QTest::qWaitForWindowExposed(m_hud.overlay()));
    // Give the window manager time to act on the new windows; focus must not move.
    QTest::qWait(300);
    QVERIFY(m_editor->isActiveWindow());
    QCOMPARE(QApplication::activeWindow(), m_editor);
}

void TestOverlaysDesktop::clicksPassThroughHud()
{
    QSignalSpy clicked(m_editor, &QPushButton::clicked);
    m_hud.showProgress("Fixing…", QPoint(200, 200));
    QWidget* overlay = m_hud.overlay();
    QVERIFY(QTest::qWaitForWindowExposed(overlay));
    const QPoint target = overlay->geometry().center();
    QVERIFY(m_editor->geometry().contains(target));
    QVERIFY(Desktop::xdotool({"mousemove", "--sync", QString::number(target.x()),
                     QString::number(target.y()), "click", "1"}));
    QTRY_COMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestOverlaysDesktop)
#include "tst_overlaysdesktop.moc"
