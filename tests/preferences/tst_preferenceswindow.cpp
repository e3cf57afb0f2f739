/*
 * Checks the preferences window as a whole: it holds one pane at a time beside the sidebar, builds
 * a new one when the selection changes, and is only hidden on closing. A selection arrives either
 * through the sidebar's row, as from a user, or through selectPane(), and the row, currentPane()
 * and currentPaneWidget() have to agree afterwards. The fixture is declared before the window or
 * pane that uses its services, so it is destroyed after them.
 */
#include "tests/preferences/PaneFixture.h"
#include "Velloby/PreferencesWindowController.h"
#include "Velloby/preferences/AboutPane.h"
#include "Velloby/preferences/GeneralPane.h"
#include "Velloby/preferences/SidebarViewController.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QtTest>

class TestPreferencesWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstOpeningShowsGeneralCentred();
    void sidebarRows();
    void userSelectionBuildsFreshPanes();
    void programmaticSelectionSwitchesOnce();
    void closingHidesAndKeepsPane();
    void sidebarWidthIsBounded();
    void aboutShowsVersionAndOpensMakersPage_data();
    void aboutShowsVersionAndOpensMakersPage();
};

void TestPreferencesWindow::firstOpeningShowsGeneralCentred()
{
    PaneFixture f;
    PreferencesWindowController window(f.services());
    QCOMPARE(window.windowTitle(), QStringLiteral("Velloby Preferences"));
    // The window is not shown in this test: size, first pane and position must all be ready once
    // the constructor returns.
    QCOMPARE(window.size(), QSize(720, 540));
    QCOMPARE(window.minimumSize(), QSize(640, 500));
    QCOMPARE(window.currentPane(), PrefPane::General);
    QVERIFY(qobject_cast<GeneralPane*>(window.currentPaneWidget()));
    QCOMPARE(window.sidebar()->currentRow(), 0);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // geometry() leaves out the window frame, so it is the content area that is centred, within
    // the part of the screen not reserved for panels.
    QCOMPARE(window.geometry().center(), available.center());
    // Building the window writes nothing to the store.
    QVERIFY(f.temp.store().keys().isEmpty());
}

void TestPreferencesWindow::sidebarRows()
{
    const auto& rows = SidebarViewController::rows();
    QStringList titles, icons;
    for (const auto& row : rows) {
        titles << row.title;
        icons << row.icon;
    }
    QCOMPARE(titles, QStringList({"General", "AI", "Prompts", "Shortcuts", "About"}));
    QCOMPARE(icons,
             QStringList({"gearshape", "sparkles", "text.bubble", "keyboard", "info.circle"}));
    // Row numbers and positions in PrefPanes::all must match. The tests below rely on it when they
    // use row 4 for About and row 0 for General.
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].pane, PrefPanes::all[i]);
}

void TestPreferencesWindow::userSelectionBuildsFreshPanes()
{
    PaneFixture f;
    PreferencesWindowController window(f.services());
    window.present();
    // A QPointer turns null when its object is destroyed, which is how the release of the old pane
    // is noticed below.
    QPointer<BasePane> general = window.currentPaneWidget();

    window.sidebar()->setCurrentRow(4); // as a click on "About" does
    QCOMPARE(window.currentPane(), PrefPane::About);
    QPointer<BasePane> about = window.currentPaneWidget();
    QVERIFY(qobject_cast<AboutPane*>(about.data()));
    // The wait allows for a deletion that happens only once the event loop runs.
    QTRY_VERIFY(general.isNull()); // the replaced pane is released

    window.sidebar()->setCurrentRow(4); // the selected row again: nothing happens
    QCOMPARE(window.currentPaneWidget(), about.data());

    // Back to General: a new pane that reads what was stored meanwhile.
    f.settings.setShowMenuBarIcon(false);
    window.sidebar()->setCurrentRow(0);
    auto* fresh = qobject_cast<GeneralPane*>(window.currentPaneWidget());
    QVERIFY(fresh);
    QVERIFY(!fresh->menuBarCheckBox()->isChecked());
}

void TestPreferencesWindow::programmaticSelectionSwitchesOnce()
{
    PaneFixture f;
    PreferencesWindowController window(f.services());
    // Leaves the initial General pane first, so that the switch to About starts from a pane that
    // was itself selected by code.
    window.selectPane(PrefPane::Prompts);
    auto* split = window.findChild<QSplitter*>();
    QVERIFY(split);
    window.selectPane(PrefPane::About);
    QCOMPARE(window.sidebar()->currentRow(), 4);
    QCOMPARE(window.currentPane(), PrefPane::About);
    // Had the row selection switched a second time, another pane would sit in the window and
    // the one show() built would be on its way out.
    QPointer<BasePane> shown = window.currentPaneWidget();
    // Index 0 of the splitter is the sidebar, index 1 the current pane.
    QCOMPARE(split->widget(1), shown.data());
    // Carries out pending deleteLater() calls at once. A pane that had already been replaced would
    // be destroyed here and turn the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!shown.isNull());
}

void TestPreferencesWindow::closingHidesAndKeepsPane()
{
    PaneFixture f;
    PreferencesWindowController window(f.services());
    window.present();
    window.selectPane(PrefPane::About);
    QWidget* pane = window.currentPaneWidget();
    const QPoint position = window.pos();
    // The window lives on the stack, so closing must hide it and never delete it.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    window.present(); // "Preferences…" without a pane
    QVERIFY(window.isVisible());
    // The same object is expected, not merely another AboutPane, so whatever state the pane holds
    // survives closing.
    QCOMPARE(window.currentPaneWidget(), pane);
    QCOMPARE(window.currentPane(), PrefPane::About);
    QCOMPARE(window.pos(), position);
}

void TestPreferencesWindow::sidebarWidthIsBounded()
{
    PaneFixture f;
    PreferencesWindowController window(f.services());
    window.present();
    auto* split = window.findChild<QSplitter*>();
    // 20 is below the lower bound and must be raised to at least 160; the 400 further down must be
    // cut to at most 200.
    split->setSizes({20, 700});
    QVERIFY(window.sidebar()->width() >= 160);
    split->setSizes({400, 320});
    QVERIFY(window.sidebar()->width() <= 200);
    // A collapsible sidebar could still be dragged to width zero in spite of its minimum width.
    QVERIFY(!split->isCollapsible(0));
}

void TestPreferencesWindow::aboutShowsVersionAndOpensMakersPage_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("baseURL");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("opened");
    QTest::newRow("version and default site") << "2.3.1" << QString() << "Velloby 2.3.1"
                                              << "https://quorvane.com/our-apps/?ref=velloby";
    // An empty version falls back to 1.0. The base address ends in a slash here, yet the opened
    // one has a single slash before "our-apps".
    QTest::newRow("no version, site from the environment")
        << ""
        << "http://127.0.0.1:8765/"
        << "Velloby 1.0"
        << "http://127.0.0.1:8765/our-apps/?ref=velloby";
}

void TestPreferencesWindow::aboutShowsVersionAndOpensMakersPage()
{
    QFETCH(QString, version);
    QFETCH(QString, baseURL);
    QFETCH(QString, shown);
    QFETCH(QString, opened);
    // The application version belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    const QString savedVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(version);
    // The variable is settled before the pane is built. The default row removes it, so a value
    // inherited from the caller's environment cannot change the result.
    if (baseURL.isEmpty())
        qunsetenv("QUORKIT_BASE_URL");
    else
        qputenv("QUORKIT_BASE_URL", baseURL.toUtf8());

    PaneFixture f;
    AboutPane pane(f.services());
    auto* name = pane.findChild<QLabel*>(QStringLiteral("nameAndVersion"));
    QVERIFY(name);
    QCOMPARE(name->text(), shown);
    pane.moreAppsButton()->click();
    // The fixture's workspace keeps a list of opened addresses, so the comparison also proves that
    // one click opens exactly one.
    QCOMPARE(f.workspace.opened, QList<QUrl>{QUrl(opened)});

    qunsetenv("QUORKIT_BASE_URL");
    QCoreApplication::setApplicationVersion(savedVersion);
}

QTEST_MAIN(TestPreferencesWindow)
#include "tst_preferenceswindow.moc"
