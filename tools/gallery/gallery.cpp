// Screenshots of the heads-up messages and the preview panel in a light and a dark palette,
// taken from the screen so that the window manager's frame and the desktop show as a user
// would see them.  Usage: velloby-gallery OUTPUT_DIR
#include "Velloby/preview/PreviewPanel.h"
#include "Velloby/shell/HUD.h"
#include "Velloby/shell/HUDOverlay.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Starts from an empty palette, so a role that is not set here is not decided by this function.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xf0));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x21));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x37));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xf0));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3f));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xf0));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x8b, 0xf0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x48));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1b));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    // setColor() without a group writes the role for all groups, so the disabled shades must
    // follow the general ones; set earlier, they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x80));
    return p;
}

QPalette lightPalette()
{
    // Fusion's own palette supplies the roles that are not replaced below.
    QPalette p = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    p.setColor(QPalette::Window, QColor(0xf3, 0xf3, 0xf4));
    p.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0xd6));
    return p;
}

// Keeps the event loop running for `ms` milliseconds instead of sleeping, so that windows get
// mapped and painted and animations move on before a picture is taken.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A plain editor window behind the overlays, as the user's own application would be.
QWidget* backdrop(const QRect& area)
{
    // Has no parent and is therefore a window of its own; main() deletes it at the end of each
    // pass.
    auto* editor = new QPlainTextEdit;
    editor->setWindowTitle(QStringLiteral("Notes"));
    editor->setPlainText(QStringLiteral(
        "Meeting notes\n\nTheir is a error in the quarterly report, and the figures for march "
        "was not updated. Please have a look before friday.\n\nAction items:\n- update the "
        "charts\n- send the draft to the team\n"));
    // Leaves a strip of desktop visible around the editor: an available area of 1920 by 1080 at
    // (0, 0) gives 1840 by 980 at (40, 60).
    editor->setGeometry(area.adjusted(40, 60, -40, -40));
    editor->show();
    return editor;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery"));
    // Creates missing parent folders too and accepts an existing one; saving a picture would not
    // create the folder.
    QDir().mkpath(out.absolutePath());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();

    struct Message {
        QString text;
        QString symbol;
        bool spinner;
    };
    // The order matters: the second entry is the one photographed as the close-up, and the first
    // seven form the left column. The entries vary in length, symbol and spinner, so that wrapping
    // and an unknown symbol name show as well.
    const QList<Message> messages{
        {"Fixing…", QString(), true},
        {"Fixed", "checkmark.circle", false},
        {"Looks good — nothing to change", "checkmark.circle", false},
        {"Copied", "doc.on.doc", false},
        {"Select some text first", "text.cursor", false},
        {"Copy some text first, then click Velloby", "doc.on.clipboard", false},
        {"Add your API key in Settings → AI", "key", false},
        {"Velloby needs input access to read and paste text", "hand.raised", false},
        {"Ctrl+; is already used by another application", "keyboard", false},
        {"Too many requests — wait a moment and try again. The provider limits how often a "
         "key may be used; this message is long enough to need a third line and more.",
         "exclamationmark.triangle", false},
        {"Working…", "hourglass", false},
        {"Polished", "sparkles", false},
        {"Settings", "gearshape", false},
        {"Unknown symbol", "no.such.symbol", false},
    };

    for (const auto& [name, palette] : {std::pair{QStringLiteral("light"), lightPalette()},
                                        std::pair{QStringLiteral("dark"), darkPalette()}}) {
        // Set before the pass creates its widgets, so the editor, the overlays and the panel start
        // out in these colours.
        QApplication::setPalette(palette);
        QWidget* editor = backdrop(area);
        // Gives the editor time to appear first, so that the overlays shown next come to lie over
        // it.
        settle(300);

        // Every message at once, in two columns, over the editor.
        QList<HUDOverlay*> overlays;
        int y = area.y() + 90;
        int x = area.x() + 70;
        int column = 0;
        for (const Message& message : messages) {
            auto* overlay = new HUDOverlay(message.text, message.symbol, message.spinner);
            overlay->move(x, y);
            overlay->show();
            overlays.append(overlay);
            // The step follows the height of the overlay just placed, so a message of several
            // lines pushes the next one down instead of being covered: a height of 40 moves y by
            // 54.
            y += overlay->height() + 14;
            // Seven messages fill a column, so the fourteen above make two, at 70 and 490 from the
            // left of the area. A fifteenth would start a third at 910, while the picture below
            // ends at 930.
            if (++column == 7) {
                column = 0;
                x += 420;
                y = area.y() + 90;
            }
        }
        settle(400);
        // Window 0 stands for the whole screen, so the editor behind the overlays is in the
        // picture. The rectangle starts 20 pixels left of and above the first overlay.
        screen->grabWindow(0, area.x() + 50, area.y() + 70, 880, 520)
            .save(out.filePath(QStringLiteral("hud-%1.png").arg(name)));

        // One message large, to judge the symbol's drawing and the text's weight.
        const QRect closeUp(overlays[1]->geometry().adjusted(-12, -12, 12, 12));
        // The margin of 12 on each side is included before enlarging: an overlay of 200 by 40 is
        // grabbed as 224 by 64 and saved as 672 by 192.
        screen->grabWindow(0, closeUp.x(), closeUp.y(), closeUp.width(), closeUp.height())
            .scaled(closeUp.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(out.filePath(QStringLiteral("hud-closeup-%1.png").arg(name)));
        // Only now, since the close-up needed the second overlay on screen; the panel pictures
        // that follow must not have these windows in them.
        qDeleteAll(overlays);

        // The preview panel after a fix, next to where the run started.
        PreviewPanel* panel = PreviewPanel::present(
            QStringLiteral("Their is a error in the quarterly report, and the figures for march "
                           "was not updated. Please have a look before friday."),
            QStringLiteral("There is an error in the quarterly report, and the figures for March "
                           "were not updated. Please have a look before Friday."),
            VellMode::Fix, true, area.topLeft() + QPoint(260, 140), nullptr);
        // The frame's size is known only after the window manager has dressed the window, so the
        // geometry is read after this wait.
        settle(600);
        const QRect frame = panel->frameGeometry().adjusted(-24, -24, 24, 24);
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(out.filePath(QStringLiteral("preview-%1.png").arg(name)));
        // The first panel is cancelled before the second is presented at the same point.
        panel->doCancel();

        // The clipboard preview offers no Replace.
        panel = PreviewPanel::present(QStringLiteral("teh cat sat on teh mat"),
                                      QStringLiteral("The cat sat on the mat."), VellMode::Polish,
                                      false, area.topLeft() + QPoint(260, 140), nullptr);
        settle(600);
        // Uses the rectangle measured for the first panel, so both preview pictures have the same
        // size and position.
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(out.filePath(QStringLiteral("preview-copy-%1.png").arg(name)));
        panel->doCancel();
        // Each palette gets a fresh editor, and the wait after this lets the old one leave the
        // screen before the next pass.
        delete editor;
        settle(200);
    }
    return 0;
}
