// kitgallery OUTPUT-DIR — writes update-available.png, up-to-date.png and menu.png.

#include "Platform/LoginItem.h"
#include "QuorKit/menu/QuorStandardMenu.h"
#include "QuorKit/updater/QuorUpdater.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

namespace {
// A login item that is on, so the check mark shows.
class ShownLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return true; }
    // Reports success but stores nothing, so isEnabled() stays true whatever the menu asks for.
    bool setEnabled(bool, QString*) override { return true; }
};

// grab() renders the widget itself, so the picture has no window frame and does not depend on what
// lies over it. Showing the widget and handling the pending events first lets its layout settle.
void save(QWidget& widget, const QString& path)
{
    widget.show();
    QApplication::processEvents();
    widget.grab().save(path);
    QTextStream(stdout) << path << "\n";
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(APP_ICON_FILE)));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const QuorAppConfig config{"velloby", "Velloby", "https://quorvane.com"};

    auto update = QuorUpdater::createMessageBox(
        QuorUpdater::updateAlert(config, {"1.10", QUrl("https://quorvane.com/velloby/download"),
                                          "Faster corrections and a new Polish mode."}));
    // save() uses show(), which returns at once, so the message box does not wait for an answer.
    save(*update, out.filePath("update-available.png"));
    auto current = QuorUpdater::createMessageBox(QuorUpdater::upToDateAlert(config));
    save(*current, out.filePath("up-to-date.png"));

    // Declared before the menu that receives its address, so it is destroyed after it.
    ShownLoginItem login;
    QuorStandardMenu standard(
        config, nullptr, [] {}, &login);
    QMenu menu;
    menu.addAction(QStringLiteral("Fix Selected Text"));
    menu.addAction(QStringLiteral("Polish Selected Text"));
    menu.addAction(QStringLiteral("Fix Clipboard Text…"));
    standard.addItems(&menu, true);
    // popup() returns immediately, where exec() would block until somebody chose an entry.
    menu.popup(QPoint(40, 40));
    QApplication::processEvents();
    menu.grab().save(out.filePath("menu.png"));
    QTextStream(stdout) << out.filePath("menu.png") << "\n";
    return 0;
}
