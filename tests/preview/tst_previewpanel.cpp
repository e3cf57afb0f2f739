// The preview panel: one decision per panel whichever way it ends, key routing, a newer
// preview cancelling an older one, and what the panel shows.
#include "Velloby/preview/PreviewPanel.h"
#include "Velloby/shell/HUD.h"

#include "tests/support/FakeStickyWindows.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

using Choice = PreviewPanel::Choice;
// Puts the enum into Qt's meta-type system, so addColumn() and QFETCH() can carry it in a
// QVariant. The macro specialises a Qt template and therefore has to stand at global scope.
Q_DECLARE_METATYPE(Choice)

namespace {

// Records every decision a handler receives.
struct Decisions {
    QList<Choice> received;
    // The returned function holds a pointer to this object, not a copy of the list. The recorder
    // must stay in place and outlive any panel that can still deliver a decision to it.
    std::function<void(Choice)> handler()
    {
        return [this](Choice choice) { received.append(choice); };
    }
};

// The user actions that end a panel, as test data for act(). Return and keypad Enter are separate
// entries because Qt reports them as different keys.
enum class Way {
    ReplaceButton,
    CopyButton,
    CancelButton,
    Escape,
    Return,
    Enter,
    CloseButton,
    CtrlPeriod
};

} // namespace
// Stands after the closing brace because the macro may not be used inside a namespace. The unnamed
// namespace still lets the enum be named from here.
Q_DECLARE_METATYPE(Way)

class TestPreviewPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decision_data();
    void decision();
    void newerPreviewCancelsOlder();
    void handlerMayOpenNextPreview();
    void buttons_data();
    void buttons();
    void header_data();
    void header();
    void contents();
    void placedNextToAnchor();
    void presenterAdapter();
    void keptOnEveryWorkspace();
    void initTestCase();
    void init();
    void cleanup();

private:
    // A member rather than a local of each test: cleanup() cancels a panel that is still open
    // after the test function has returned, and its handler then needs a living recorder.
    Decisions m_decisions;
    // PreviewPanel is given the address of this object, so it has to last as long as panels are
    // presented. As a member it lasts through the last cleanup().
    FakeStickyWindows m_sticky;
};

void TestPreviewPanel::initTestCase()
{
    // Runs once, before the first init(), so every panel of this test run reports to the fake and
    // not to a real desktop.
    PreviewPanel::setStickyWindows(&m_sticky);
}

void TestPreviewPanel::keptOnEveryWorkspace()
{
    // The fake is shared by the whole run and may hold windows pinned by earlier tests. Without
    // the reset, the count of 1 would not speak for this panel alone.
    m_sticky.pinned.clear();
    PreviewPanel* panel =
        PreviewPanel::present("a", "b", VellMode::Fix, true, QPoint(10, 10), m_decisions.handler());
    QCOMPARE(m_sticky.pinned.size(), 1);
    QCOMPARE(m_sticky.pinned.first().data(), panel->windowHandle());
}

void TestPreviewPanel::init()
{
    // The recorder outlives a single test, and the cancel in cleanup() may have added an entry to
    // it after the last check. Each test and data row has to start from an empty list.
    m_decisions.received.clear();
}

void TestPreviewPanel::cleanup()
{
    // Null when the test has already decided its panel. Otherwise the cancel is delivered to the
    // panel's handler, which must still be valid at this point.
    if (PreviewPanel* panel = PreviewPanel::current())
        panel->doCancel();
    // A finished panel may live on for a while. The macro runs the event loop until it is gone, so
    // no window leaks into the next test.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Performs one way of ending the panel. Clicks go straight to the buttons and close() to the
// panel, while key presses go to keyTarget, so the caller decides which widget sees the key first.
// For the buttons and the close way keyTarget is ignored.
static void act(PreviewPanel* panel, Way way, QWidget* keyTarget)
{
    switch (way) {
    case Way::ReplaceButton:
        QTest::mouseClick(panel->replaceButton(), Qt::LeftButton);
        break;
    case Way::CopyButton:
        QTest::mouseClick(panel->copyButton(), Qt::LeftButton);
        break;
    case Way::CancelButton:
        QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        break;
    case Way::Escape:
        QTest::keyClick(keyTarget, Qt::Key_Escape);
        break;
    case Way::Return:
        QTest::keyClick(keyTarget, Qt::Key_Return);
        break;
    case Way::Enter:
        // The keypad key has its own key code and carries the keypad modifier, so code that
        // handles only Key_Return would miss it.
        QTest::keyClick(keyTarget, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Way::CloseButton:
        // close() sends the panel a close event, just as the title bar button does.
        panel->close();
        break;
    case Way::CtrlPeriod:
        QTest::keyClick(keyTarget, Qt::Key_Period, Qt::ControlModifier);
        break;
    }
}

// Each row gives an action, the panel's state and the one decision expected. canReplace changes
// what Return means: with it Return gives Replace, without it Copy. focusText sends the key to the
// improved text instead, which must not swallow Return or Escape.
void TestPreviewPanel::decision_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("canReplace");
    QTest::addColumn<bool>("focusText");
    QTest::addColumn<Choice>("choice");

    QTest::newRow("Replace button") << Way::ReplaceButton << true << false << Choice::Replace;
    QTest::newRow("Copy button") << Way::CopyButton << true << false << Choice::Copy;
    QTest::newRow("Copy button without Replace")
        << Way::CopyButton << false << false << Choice::Copy;
    QTest::newRow("Cancel button") << Way::CancelButton << true << false << Choice::Cancel;
    QTest::newRow("Return chooses Replace") << Way::Return << true << false << Choice::Replace;
    QTest::newRow("Return chooses Copy without Replace")
        << Way::Return << false << false << Choice::Copy;
    QTest::newRow("Return in the text chooses Replace")
        << Way::Return << true << true << Choice::Replace;
    QTest::newRow("Return in the text chooses Copy")
        << Way::Return << false << true << Choice::Copy;
    QTest::newRow("keypad Enter chooses Replace") << Way::Enter << true << false << Choice::Replace;
    QTest::newRow("Escape cancels") << Way::Escape << true << false << Choice::Cancel;
    QTest::newRow("Escape in the text cancels") << Way::Escape << false << true << Choice::Cancel;
    QTest::newRow("Ctrl+period cancels") << Way::CtrlPeriod << true << true << Choice::Cancel;
    QTest::newRow("title bar close button cancels")
        << Way::CloseButton << true << false << Choice::Cancel;
}

void TestPreviewPanel::decision()
{
    QFETCH(Way, way);
    QFETCH(bool, canReplace);
    QFETCH(bool, focusText);
    QFETCH(Choice, choice);

    Decisions& decisions = m_decisions;
    // The panel deletes itself some time after its decision. QPointer turns null when that
    // happens, which the later checks of panel depend on; a plain pointer would dangle.
    QPointer<PreviewPanel> panel = PreviewPanel::present(
        "teh cat", "the cat", VellMode::Fix, canReplace, QPoint(100, 100), decisions.handler());
    QVERIFY(panel);
    QCOMPARE(PreviewPanel::current(), panel.data());
    QVERIFY(panel->isVisible());
    // Keyboard focus and window shortcuts take effect only in an active window, so no key is sent
    // before the panel is active.
    QVERIFY(QTest::qWaitForWindowActive(panel));
    if (focusText)
        panel->improvedView()->setFocus();
    // focusWidget() is null when no child has been given the focus; the key then goes to the panel
    // itself.
    QWidget* keyTarget = focusText ? static_cast<QWidget*>(panel->improvedView())
                                   : (panel->focusWidget() ? panel->focusWidget() : panel.data());

    act(panel, way, keyTarget);
    // Compared without waiting, so the decision has to arrive before act() returns. Comparing the
    // whole list also catches a second delivery.
    QCOMPARE(decisions.received, QList<Choice>{choice});
    // The object may still exist here, but it already counts as finished, is hidden and is no
    // longer the current panel.
    QVERIFY(panel->finished());
    QVERIFY(!panel->isVisible());
    QVERIFY(!PreviewPanel::current());

    // Every later way to decide delivers nothing more.
    for (Way again : {Way::ReplaceButton, Way::CopyButton, Way::CancelButton, Way::CloseButton}) {
        // Checked on every turn, as handling an event may delete the panel. The last argument
        // plays no part here, since none of these four ways presses a key.
        if (panel)
            act(panel, again, panel);
    }
    if (panel) {
        // These calls bypass the buttons and the close event, so the rule of one decision has to
        // hold in the panel itself. After a Replace, for instance, finish(Choice::Copy) must not
        // add a second entry.
        panel->cancelOperation();
        panel->finish(Choice::Copy);
    }
    QCOMPARE(decisions.received, QList<Choice>{choice});
    // The finished panel goes away by itself.
    QTRY_VERIFY(!panel);
}

void TestPreviewPanel::newerPreviewCancelsOlder()
{
    // One recorder for each panel, so that a decision sent to the wrong handler shows up.
    Decisions first, second;
    QPointer<PreviewPanel> old =
        PreviewPanel::present("a", "b", VellMode::Fix, true, QPoint(10, 10), first.handler());
    QPointer<PreviewPanel> newer =
        PreviewPanel::present("c", "d", VellMode::Polish, false, QPoint(10, 10), second.handler());
    // The older panel's handler has its Cancel by the time the second present() returns, and the
    // newer one is still undecided.
    QCOMPARE(first.received, QList<Choice>{Choice::Cancel});
    QVERIFY(second.received.isEmpty());
    QVERIFY(newer && newer != old);
    QCOMPARE(PreviewPanel::current(), newer.data());
    // The older panel may be deleted already or merely hidden; either is accepted.
    QVERIFY(!old || !old->isVisible());
    QVERIFY(newer->isVisible());

    newer->doCopy();
    QCOMPARE(second.received, QList<Choice>{Choice::Copy});
    // Deciding the newer panel must not reach the older handler a second time.
    QCOMPARE(first.received, QList<Choice>{Choice::Cancel});
}

void TestPreviewPanel::handlerMayOpenNextPreview()
{
    // The follow-up panel stays open until cleanup() cancels it, so its decisions go to the
    // member. The first panel's lambda may capture locals, because it runs inside doReplace().
    Decisions& next = m_decisions;
    QPointer<PreviewPanel> follow;
    PreviewPanel* first =
        PreviewPanel::present("a", "b", VellMode::Fix, true, QPoint(10, 10), [&](Choice) {
            follow = PreviewPanel::present("c", "d", VellMode::Fix, false, QPoint(10, 10),
                                           next.handler());
        });
    // The handler runs inside this call and presents the next panel from there. If the first panel
    // reset the current panel after its handler returned, it would wipe out the follow-up. The
    // checks below require the follow-up to be current, visible and undecided.
    first->doReplace();
    QVERIFY(follow);
    QCOMPARE(PreviewPanel::current(), follow.data());
    QVERIFY(follow->isVisible());
    QVERIFY(next.received.isEmpty());
}

void TestPreviewPanel::buttons_data()
{
    QTest::addColumn<bool>("canReplace");
    QTest::newRow("with Replace") << true;
    QTest::newRow("without Replace") << false;
}

void TestPreviewPanel::buttons()
{
    QFETCH(bool, canReplace);
    Decisions& decisions = m_decisions;
    PreviewPanel* panel = PreviewPanel::present("a", "b", VellMode::Fix, canReplace, QPoint(10, 10),
                                                decisions.handler());
    QCOMPARE(panel->replaceButton()->isVisible(), canReplace);
    QVERIFY(panel->copyButton()->isVisible());
    QVERIFY(panel->cancelButton()->isVisible());
    // Exactly one button is the default: Replace when it is offered, otherwise Copy.
    QCOMPARE(panel->replaceButton()->isDefault(), canReplace);
    QCOMPARE(panel->copyButton()->isDefault(), !canReplace);
    QVERIFY(!panel->cancelButton()->isDefault());
    QCOMPARE(panel->cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(panel->copyButton()->text(), QStringLiteral("Copy"));
    QCOMPARE(panel->replaceButton()->text(), QStringLiteral("Replace"));
    // Cancel on the left, Copy then Replace on the right.
    QVERIFY(panel->cancelButton()->x() < panel->copyButton()->x());
    // Layouts skip hidden widgets, so the position of a hidden Replace button says nothing.
    if (canReplace)
        QVERIFY(panel->copyButton()->x() < panel->replaceButton()->x());
    QCOMPARE(panel->size(), QSize(480, 340));
    // Equal minimum and maximum sizes mean the user cannot resize the panel.
    QCOMPARE(panel->minimumSize(), panel->maximumSize());
    QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(panel->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!panel->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Polls, because the panel need not be fully opaque the moment it is shown.
    QTRY_COMPARE(panel->windowOpacity(), 1.0);
}

void TestPreviewPanel::header_data()
{
    QTest::addColumn<VellMode>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("fix") << VellMode::Fix << QStringLiteral("Velloby · Fix");
    QTest::newRow("polish") << VellMode::Polish << QStringLiteral("Velloby · Polish");
}

void TestPreviewPanel::header()
{
    QFETCH(VellMode, mode);
    QFETCH(QString, text);
    Decisions& decisions = m_decisions;
    PreviewPanel* panel =
        PreviewPanel::present("a", "b", mode, true, QPoint(10, 10), decisions.handler());
    QCOMPARE(panel->headerText(), text);
}

void TestPreviewPanel::contents()
{
    Decisions& decisions = m_decisions;
    const QString original = QStringLiteral("Their is a error.");
    const QString improved = QStringLiteral("There is an error.");
    PreviewPanel* panel = PreviewPanel::present(original, improved, VellMode::Fix, true,
                                                QPoint(10, 10), decisions.handler());
    QCOMPARE(panel->improvedView()->toPlainText(), improved);
    QCOMPARE(panel->originalView()->toPlainText(), original);
    QVERIFY(panel->improvedView()->isReadOnly());
    QVERIFY(panel->originalView()->isReadOnly());
    QVERIFY(panel->improvedView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    // "There" and "an" are marked, "is" is not; the original carries no marks.
    QTextCursor cursor(panel->improvedView()->document());
    // A cursor's charFormat() describes the character before it, hence the + 1: background(0) puts
    // the cursor at 1 and reads the "T" of "There".
    auto background = [&](int position) {
        cursor.setPosition(position + 1);
        return cursor.charFormat().background().style();
    };
    QCOMPARE(background(0), Qt::SolidPattern);
    QCOMPARE(background(6), Qt::NoBrush);
    QCOMPARE(background(9), Qt::SolidPattern);
    QTextCursor plain(panel->originalView()->document());
    // Runs from 1 up to and including the length for the same reason: the 17 characters are read
    // from cursor positions 1 to 17.
    for (int position = 1; position <= original.size(); ++position) {
        plain.setPosition(position);
        QCOMPARE(plain.charFormat().background().style(), Qt::NoBrush);
    }
    // The original is smaller than the improved text.
    cursor.setPosition(1);
    plain.setPosition(1);
    QVERIFY(plain.charFormat().font().pointSizeF() < cursor.charFormat().font().pointSizeF());
}

void TestPreviewPanel::placedNextToAnchor()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Decisions& decisions = m_decisions;
    PreviewPanel* panel = PreviewPanel::present(
        "a", "b", VellMode::Fix, true, area.bottomRight() - QPoint(2, 2), decisions.handler());
    // Too little room at the corner, so the panel is held 8 pixels inside the area. With an area
    // of 1920 × 1080 at 0, 0 the anchor is 1917, 1077 and the panel lands at 1432, 732. Width and
    // height are used because QRect's bottomRight() lies one pixel short of them.
    QCOMPARE(panel->pos(),
             QPoint(area.x() + area.width() - 480 - 8, area.y() + area.height() - 340 - 8));
    panel->doCancel();

    panel = PreviewPanel::present("a", "b", VellMode::Fix, true, area.topLeft() + QPoint(20, 30),
                                  decisions.handler());
    // With enough room the panel sits 14 pixels right of and below its anchor: 20 + 14 = 34 and 30
    // + 14 = 44.
    QCOMPARE(panel->pos(), area.topLeft() + QPoint(34, 44));
}

void TestPreviewPanel::presenterAdapter()
{
    Decisions& decisions = m_decisions;
    // The adapter leads to the same single panel, so what it presents is found through current().
    PreviewPresenter& presenter = PreviewPanel::presenter();
    presenter.present("x", "y", VellMode::Polish, false, QPoint(10, 10), decisions.handler());
    PreviewPanel* panel = PreviewPanel::current();
    QVERIFY(panel);
    QCOMPARE(panel->headerText(), QStringLiteral("Velloby · Polish"));
    QVERIFY(!panel->replaceButton()->isVisible());
    // Replacing the panel cancels the first one through its handler. The new one has no handler,
    // and cleanup() still cancels it, so a decision must also work with an empty handler.
    presenter.present("x", "z", VellMode::Fix, true, QPoint(10, 10), nullptr);
    QCOMPARE(decisions.received, QList<Choice>{Choice::Cancel});
}

QTEST_MAIN(TestPreviewPanel)
#include "tst_previewpanel.moc"
