// The heads-up display: placement next to a point, one message at a time, its timers, its
// window behaviour, and the symbol icons it draws.
#include "Velloby/shell/HUD.h"
#include "Velloby/shell/HUDOverlay.h"
#include "Velloby/shell/SymbolImage.h"

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QtTest>
#include <cmath>

using Screens = QList<HUD::ScreenArea>;
// Lets a list of screens travel through a test data column, which stores its values by metatype.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Screens)

namespace {
// The first rectangle is the whole screen and decides which screen a point belongs to. The second
// is the part left free by panels and limits the placement; here the lowest 40 px are taken.
const HUD::ScreenArea laptop{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
// A second screen to the right whose panel takes 32 px at the top.
const HUD::ScreenArea rightScreen{QRect(1920, 0, 1280, 1024), QRect(1920, 32, 1280, 992)};
// A screen to the left of the primary one, in negative coordinates.
const HUD::ScreenArea leftScreen{QRect(-1280, 56, 1280, 1024), QRect(-1280, 56, 1280, 1024)};

// Each name gets two rows in symbolsLoadAndTint_data, so a new symbol is only tested once it is
// listed here.
const QStringList shippedSymbols{"wand.and.stars",
                                 "hourglass",
                                 "checkmark.circle",
                                 "exclamationmark.triangle",
                                 "key",
                                 "hand.raised",
                                 "text.cursor",
                                 "doc.on.clipboard",
                                 "doc.on.doc",
                                 "keyboard",
                                 "gearshape",
                                 "sparkles",
                                 "text.bubble",
                                 "info.circle"};

// Counts only fully opaque pixels, leaving out the blended ones at the edges of a shape. If seen
// is given, it ends up with the colour of the last such pixel in row order and stays untouched
// when there is none.
int opaquePixels(const QImage& image, QColor* seen = nullptr)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++count;
                if (seen)
                    *seen = pixel;
            }
        }
    return count;
}
} // namespace

// All tests share the one HUD member, and cleanup brings it back to an empty state between them. A
// test shows something through m_hud and then inspects the widget that m_hud.overlay() returns;
// each new message gets a new overlay, so that pointer has to be fetched again after every show.
class TestHUD : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void showPlacesAtAnchor();
    void leadingElement_data();
    void leadingElement();
    void overlayNeverTakesFocus();
    void messageWithoutDurationStays();
    void durationHidesMessage_data();
    void durationHidesMessage();
    void newerMessageReplacesAndKeepsItsOwnTimer();
    void laterShowCancelsPendingHide();
    void hideFadesOutAndCancelsTimer();
    void showDuringFadeOut();
    void fadesIn();
    void wrapLines_data();
    void wrapLines();
    void longMessageShowsThreeLines();
    void symbolsLoadAndTint_data();
    void symbolsLoadAndTint();
    void unknownSymbols_data();
    void unknownSymbols();

    void cleanup();

private:
    HUD m_hud;
};

// Qt Test calls this after each test function and after each data row.
void TestHUD::cleanup()
{
    m_hud.hide();
    // hide() only starts the fade, so wait until the widget is really gone; otherwise the next
    // test could start with an old overlay still on screen.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestHUD::placement_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QPoint>("origin");

    const QSize hud(200, 40);
    // The window goes 14 px right of and below the point: 100 + 14 = 114 on both axes.
    QTest::newRow("below and right of the point")
        << hud << QPoint(100, 100) << Screens{laptop} << QPoint(114, 114);
    // 1915 + 14 would run off the screen, so x is pulled back to 1920 - 8 - 200 = 1712 and y to
    // 1040 - 8 - 40 = 992.
    QTest::newRow("lower right corner stays 8 px inside the available area")
        << hud << QPoint(1915, 1075) << Screens{laptop} << QPoint(1712, 992);
    // The point lies under the panel, yet still selects the right screen. 5 + 14 = 19 is above the
    // free area, so y becomes 32 + 8 = 40, while x is simply 1935 + 14 = 1949.
    QTest::newRow("upper left corner of an area below a top panel")
        << hud << QPoint(1935, 5) << Screens{laptop, rightScreen} << QPoint(1949, 40);
    QTest::newRow("second screen, lower right corner")
        << hud << QPoint(3190, 1020) << Screens{laptop, rightScreen} << QPoint(2992, 976);
    QTest::newRow("screen at negative coordinates")
        << hud << QPoint(-1270, 60) << Screens{laptop, leftScreen} << QPoint(-1256, 74);
    // The point alone picks the screen. -10 + 14 = 4 would already be on the laptop screen, but
    // the window is held inside the left one, whose right edge is at 0: 0 - 8 - 600 = -608.
    QTest::newRow("left edge of a left screen")
        << QSize(600, 300) << QPoint(-10, 500) << Screens{laptop, leftScreen} << QPoint(-608, 514);
    // The first entry of the list serves as the primary screen, which gives the same corner as in
    // the second row.
    QTest::newRow("point on no screen uses the primary one")
        << hud << QPoint(5000, 5000) << Screens{laptop, rightScreen} << QPoint(1712, 992);
    // With the substitute area the limits are 1440 - 8 - 200 = 1232 and 900 - 8 - 40 = 852.
    QTest::newRow("no screens at all uses 1440 by 900")
        << hud << QPoint(1430, 890) << Screens{} << QPoint(1232, 852);
    // The two axes settle the conflict differently. Horizontally the right limit wins, 1920 - 8 -
    // 2000 = -88, and the left side is cut off; vertically the limit would be 1040 - 8 - 1200 =
    // -168, but the top margin wins and y is 8.
    QTest::newRow("window larger than the screen keeps top and right edges")
        << QSize(2000, 1200) << QPoint(100, 100) << Screens{laptop} << QPoint(-88, 8);
    QTest::newRow("preview panel near the lower right corner")
        << QSize(480, 340) << QPoint(1800, 1000) << Screens{laptop} << QPoint(1432, 692);
}

void TestHUD::placement()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, point);
    QFETCH(Screens, screens);
    QFETCH(QPoint, origin);
    // The calculation is static and gets its screens as an argument, so the results do not depend
    // on the machine running the test.
    QCOMPARE(HUD::placementOrigin(size, point, screens), origin);
}

void TestHUD::showPlacesAtAnchor()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint corner = area.bottomRight();
    m_hud.showMessage("Fixed", "checkmark.circle", std::nullopt, corner);
    HUDOverlay* overlay = m_hud.overlay();
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    const QRect frame = overlay->geometry();
    // QRect::right() is left + width - 1 for both rectangles, so the difference is exactly the 8
    // px margin.
    QCOMPARE(frame.right(), area.right() - 8);
    QCOMPARE(frame.bottom(), area.bottom() - 8);

    m_hud.showMessage("Fixed", "checkmark.circle", std::nullopt, area.topLeft() + QPoint(5, 5));
    // 5 + 14 = 19 is already beyond the 8 px margin, so nothing is clamped.
    QCOMPARE(m_hud.overlay()->pos(), area.topLeft() + QPoint(19, 19));
}

void TestHUD::leadingElement_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("spinner");
    QTest::addColumn<bool>("image");

    QTest::newRow("known symbol") << "checkmark.circle" << false << true;
    // A missing icon must not suppress the message: the text is still checked for this row.
    QTest::newRow("unknown symbol leaves no image") << "no.such.symbol" << false << false;
    QTest::newRow("spinner instead of the symbol") << "checkmark.circle" << true << false;
    QTest::newRow("spinner without a symbol") << QString() << true << false;
}

void TestHUD::leadingElement()
{
    QFETCH(QString, symbol);
    QFETCH(bool, spinner);
    QFETCH(bool, image);

    if (spinner)
        m_hud.showProgress("Fixing…", QPoint(50, 50));
    else
        m_hud.showMessage("Fixing…", symbol, std::nullopt, QPoint(50, 50));
    HUDOverlay* overlay = m_hud.overlay();
    QVERIFY(overlay);
    QCOMPARE(overlay->message(), QStringLiteral("Fixing…"));
    QCOMPARE(overlay->shownText(), QStringLiteral("Fixing…"));
    QCOMPARE(overlay->hasSymbolImage(), image);
    QCOMPARE(overlay->isSpinning(), spinner);

    // The spinner runs only while it is on screen, so nothing wakes an idle process.
    if (spinner) {
        // This hides the widget itself and not the HUD's message, so there is no fade and the same
        // overlay can be shown again.
        overlay->hide();
        QVERIFY(!overlay->isSpinning());
        overlay->show();
        QVERIFY(overlay->isSpinning());
    }
}

void TestHUD::overlayNeverTakesFocus()
{
    m_hud.showMessage("Fixed", "checkmark.circle", std::nullopt, QPoint(10, 10));
    HUDOverlay* overlay = m_hud.overlay();
    QVERIFY(overlay);
    // The flags keep the native window from receiving input or focus. The attributes below do the
    // same on the Qt side, including the moment of showing, which must not activate the window.
    const Qt::WindowFlags flags = overlay->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(overlay->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(QApplication::activeWindow() != overlay);
}

void TestHUD::messageWithoutDurationStays()
{
    m_hud.showProgress("Fixing…", QPoint(10, 10));
    // A QPointer turns null when the widget is destroyed, so the checks below can tell a vanished
    // overlay from a live one without touching freed memory.
    QPointer<HUDOverlay> overlay = m_hud.overlay();
    QVERIFY(overlay);
    QVERIFY(!m_hud.hasPendingHide());
    // What the HUD plans for a message lives in its hide timer and in the overlay's animations.
    // Once the fade-in is over and neither holds anything, nothing is left that could remove
    // the message: it stays until something else replaces or hides it.
    QTRY_VERIFY(overlay && overlay->findChildren<QAbstractAnimation*>().isEmpty());
    QCOMPARE(m_hud.overlay(), overlay.data());
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->windowOpacity(), 1.0);
    QVERIFY(!m_hud.hasPendingHide());
    // Looks for timers started directly on the HUD object, in addition to the hide timer that
    // hasPendingHide() reports.
    QVERIFY(QAbstractEventDispatcher::instance()->registeredTimers(&m_hud).isEmpty());
}

void TestHUD::durationHidesMessage_data()
{
    QTest::addColumn<double>("seconds");
    QTest::newRow("short") << 0.05;
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -3.0;
    // NaN compares false with everything, so a plain check for values below zero would not catch
    // it. It has to end up as a short delay like the other odd durations, not as a message that
    // stays.
    QTest::newRow("not a number") << std::nan("");
}

void TestHUD::durationHidesMessage()
{
    QFETCH(double, seconds);
    m_hud.showMessage("Fixed", "checkmark.circle", HUD::Seconds(seconds), QPoint(10, 10));
    QPointer<HUDOverlay> overlay = m_hud.overlay();
    QVERIFY(overlay);
    // Checked before the event loop runs again. Even a duration of zero hides the message through
    // the timer and not inside showMessage().
    QVERIFY(m_hud.hasPendingHide());
    // overlay() turns null as soon as the hide begins; the widget itself lives on until its fade
    // has ended.
    QTRY_VERIFY(!m_hud.overlay());
    // It fades out and is then destroyed.
    QTRY_VERIFY(!overlay);
}

void TestHUD::newerMessageReplacesAndKeepsItsOwnTimer()
{
    m_hud.showMessage("First", "info.circle", HUD::Seconds(3.0), QPoint(10, 10));
    QPointer<HUDOverlay> first = m_hud.overlay();
    m_hud.showMessage("Second", "checkmark.circle", HUD::Seconds(0.05), QPoint(10, 10));
    QPointer<HUDOverlay> second = m_hud.overlay();
    // first may already be null here if the replaced overlay was deleted at once; the check below
    // accepts that as well as a hidden widget.
    QVERIFY(second != first);
    // The old message goes at once, without a fade.
    QVERIFY(!first || !first->isVisible());
    QCOMPARE(second->message(), QStringLiteral("Second"));
    QTRY_VERIFY(!m_hud.overlay());
}

void TestHUD::laterShowCancelsPendingHide()
{
    m_hud.showMessage("Copied", "doc.on.doc", HUD::Seconds(0.05), QPoint(10, 10));
    m_hud.showProgress("Fixing…", QPoint(10, 10));
    QPointer<HUDOverlay> progress = m_hud.overlay();
    // A progress message has no duration, so a pending hide at this point could only be left over
    // from the first message.
    QVERIFY(!m_hud.hasPendingHide());
    // Well past the first message's time: its timer must not remove the second message.
    QTest::qWait(200);
    QCOMPARE(m_hud.overlay(), progress.data());
    QVERIFY(progress && progress->isVisible());
}

void TestHUD::hideFadesOutAndCancelsTimer()
{
    // Five seconds is far longer than the fade-in, so it is the explicit hide() below that ends
    // the message.
    m_hud.showMessage("Fixed", "checkmark.circle", HUD::Seconds(5.0), QPoint(10, 10));
    QPointer<HUDOverlay> overlay = m_hud.overlay();
    // Wait for full opacity first, so that a value below 1.0 later on comes from the fade-out and
    // not from an unfinished fade-in.
    QTRY_COMPARE(overlay->windowOpacity(), 1.0);
    m_hud.hide();
    QVERIFY(!m_hud.hasPendingHide());
    // The HUD lets go of the overlay at once, although the widget is still visible.
    QVERIFY(!m_hud.overlay());
    // Still on screen while it fades, then gone.
    QVERIFY(overlay && overlay->isVisible());
    QTRY_VERIFY(overlay && overlay->windowOpacity() < 1.0);
    QTRY_VERIFY(!overlay);
    m_hud.hide(); // nothing to hide: no effect
    QVERIFY(!m_hud.overlay());
}

void TestHUD::showDuringFadeOut()
{
    m_hud.showMessage("Fixed", "checkmark.circle", std::nullopt, QPoint(10, 10));
    QPointer<HUDOverlay> fading = m_hud.overlay();
    m_hud.hide();
    // No event loop turn lies between hide() and this call, so the old overlay is still on screen.
    // Unlike a current overlay, which a new message removes at once, a fading one is left alone,
    // and for a while two exist.
    m_hud.showProgress("Polishing…", QPoint(10, 10));
    QPointer<HUDOverlay> current = m_hud.overlay();
    QVERIFY(current && current != fading);
    // The fading overlay finishes its fade on its own; the new one stays.
    QTRY_VERIFY(!fading);
    // The end of the old fade must not reset the HUD's pointer to the new overlay.
    QCOMPARE(m_hud.overlay(), current.data());
    QVERIFY(current->isVisible());
}

void TestHUD::fadesIn()
{
    m_hud.showMessage("Fixed", "checkmark.circle", std::nullopt, QPoint(10, 10));
    HUDOverlay* overlay = m_hud.overlay();
    // Has to come straight after the show: once events are processed, the animation may already
    // have reached 1.0.
    QVERIFY(overlay->windowOpacity() < 1.0);
    QTRY_COMPARE(overlay->windowOpacity(), 1.0);
}

void TestHUD::wrapLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("elided");

    const QString sentence = QStringLiteral("The provider is not reachable right now. ");
    QTest::newRow("short") << "Fixed" << 1 << false;
    // Empty text still yields one line, so callers may use last() on the result, as wrapLines()
    // does.
    QTest::newRow("empty") << QString() << 1 << false;
    QTest::newRow("two lines by width") << sentence.repeated(2) << 2 << false;
    QTest::newRow("many lines are cut to three") << sentence.repeated(12) << 3 << true;
    QTest::newRow("explicit breaks") << "one\ntwo\nthree" << 3 << false;
    // Explicit breaks count towards the same limit of three. The third line gets the ellipsis
    // although "three" would fit, because "four" was dropped.
    QTest::newRow("too many explicit breaks") << "one\ntwo\nthree\nfour" << 3 << true;
    // There is no space to break at, so the word has to be split between characters to stay within
    // the width.
    QTest::newRow("one unbreakable word") << QString(200, u'x') << 3 << true;
}

void TestHUD::wrapLines()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(bool, elided);

    QFont font;
    // A size in pixels keeps the text widths independent of the screen's resolution setting.
    font.setPixelSize(13);
    const QStringList result = HUDOverlay::wrapLines(text, font, 320);
    QCOMPARE(result.size(), lines);
    QCOMPARE(result.last().endsWith(u'…'), elided);
    const QFontMetrics metrics(font);
    // This covers the shortened line too, so the ellipsis has to fit within the 320 px and is not
    // added on top.
    for (const QString& line : result)
        QVERIFY2(metrics.horizontalAdvance(line) <= 320, qPrintable(line));
}

void TestHUD::longMessageShowsThreeLines()
{
    const QString message = QStringLiteral("Something went wrong with the request. ").repeated(10);
    m_hud.showMessage(message, "exclamationmark.triangle", std::nullopt, QPoint(10, 10));
    HUDOverlay* overlay = m_hud.overlay();
    // Three lines are joined by two line breaks.
    QCOMPARE(overlay->shownText().count(u'\n'), 2);
    QVERIFY(overlay->shownText().endsWith(u'…'));
    // Insets 12 + 14, symbol 16, spacing 8, text at most 320.
    QVERIFY(overlay->width() <= 12 + 16 + 8 + 320 + 14);
    // The limit leaves room for four line heights where three are shown, so small differences
    // between fonts pass.
    QVERIFY(overlay->height() < 9 + 9 + 4 * QFontMetrics(overlay->font()).lineSpacing() + 8);
}

void TestHUD::symbolsLoadAndTint_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("size");

    for (const QString& name : shippedSymbols) {
        QTest::newRow(qPrintable(name + " dark on light")) << name << QColor(30, 30, 30) << 16;
        QTest::newRow(qPrintable(name + " light on dark")) << name << QColor(240, 240, 240) << 24;
    }
}

void TestHUD::symbolsLoadAndTint()
{
    QFETCH(QString, name);
    QFETCH(QColor, color);
    QFETCH(int, size);

    QVERIFY(SymbolImage::exists(name));
    // The last argument is the device pixel ratio: size 16 gives a pixmap of 32 by 32 pixels that
    // still measures 16 by 16 in layout units.
    const QPixmap pixmap = SymbolImage::pixmap(name, color, size, 2.0);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(size * 2, size * 2));
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(size, size));
    // A fixed format makes the pixel check independent of how the platform stores pixmaps.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QColor seen;
    // Drawn (a fair share of pixels are fully covered) and entirely in the requested colour.
    QVERIFY(opaquePixels(image, &seen) > size);
    // Relies on the check above: seen only holds a colour if at least one opaque pixel was found.
    QCOMPARE(seen.rgb(), color.rgb());
    QVERIFY(!SymbolImage::icon(name, color).isNull());
}

void TestHUD::unknownSymbols_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << "no.such.symbol";
    QTest::newRow("empty") << QString();
    // "key" itself is a shipped symbol. The name must be refused all the same, so it cannot simply
    // be appended to a directory and opened.
    QTest::newRow("path outside the icons") << "../icons/key";
}

void TestHUD::unknownSymbols()
{
    QFETCH(QString, name);
    QVERIFY(!SymbolImage::exists(name));
    // The result is a null pixmap and not a blank one, so a caller can tell that there is nothing
    // to draw.
    QVERIFY(SymbolImage::pixmap(name, Qt::black, 16).isNull());
    QVERIFY(SymbolImage::icon(name, Qt::black).isNull());
}

// Starts a full QApplication, which the overlay widgets, the screen query and the pixmaps need.
QTEST_MAIN(TestHUD)
#include "tst_hud.moc"
