// Pictures of the application shell for review:
//   velloby-shell-gallery panes OUTDIR   every Preferences pane, light and dark, as PNG files
//   velloby-shell-gallery screen FILE    the whole screen (e.g. with the tray menu open)
// The panes are built over a temporary settings store, so the user's settings are not touched.

#include "Platform/Defaults.h"
#include "Platform/GlobalHotkeys.h"
#include "Platform/KeySender.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SecretStore.h"
#include "Platform/Workspace.h"
#include "Velloby/PlatformFactory.h"
#include "Velloby/PreferencesWindowController.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/preferences/AIPane.h"
#include "Velloby/preferences/SidebarViewController.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/shortcuts/HotkeyCenter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
// Colours set without a group go to the active, inactive and disabled groups alike. The three
// Disabled entries therefore have to come last, or the general Text, ButtonText and WindowText
// colours would overwrite them.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), base(0x1f, 0x1f, 0x22), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5a, 0x9c, 0xff));
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x90));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x75));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x75));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x75));
    return p;
}

// Turns a pane into the part of the file name that identifies it, by lowercasing its sidebar
// title. A pane with no sidebar row gets the fallback "pane", so two such panes would write to the
// same file.
QString paneName(PrefPane pane)
{
    for (const auto& row : SidebarViewController::rows())
        if (row.pane == pane)
            return row.title.toLower();
    return QStringLiteral("pane");
}

// Runs the event loop in several short passes, so that events posted while handling one pass, such
// as layout and repaint requests, are handled in a later one. Each pass ends early when nothing is
// pending, so 5 × 50 ms is roughly an upper limit and not a fixed wait.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

int panes(const QString& outDir)
{
    QDir().mkpath(outDir);
    // Declared before the store so that it is destroyed after it: locals go in reverse order, and
    // the directory is removed with this object. The same order keeps the platform objects alive
    // longer than the services built from them.
    QTemporaryDir temp;
    Defaults store(temp.filePath(QStringLiteral("settings.json")));
    AppSettings settings(store);
    PlatformFactory platform;
    const std::unique_ptr<SecretStore> secrets = platform.makeSecretStore();
    const std::unique_ptr<GlobalHotkeys> globalHotkeys = platform.makeGlobalHotkeys();
    const std::unique_ptr<KeySender> keys = platform.makeKeySender(store);
    const std::unique_ptr<Workspace> workspace = platform.makeWorkspace();
    AIConfig ai(store, *secrets);
    NotificationCenter notifications;
    HotkeyCenter hotkeys(store, *globalHotkeys, notifications);
    const PaneServices services{settings, ai, hotkeys, notifications, *keys, *workspace};

    // Taken from the style once, before the loop changes the application palette, so the light
    // round does not depend on the desktop's own colours.
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [name, palette] : {std::pair{QStringLiteral("light"), light},
                                        std::pair{QStringLiteral("dark"), darkPalette()}}) {
        // Set before the window is built, and each round builds a new window, so no widget carries
        // over colours from the previous palette.
        QApplication::setPalette(palette);
        PreferencesWindowController window(services);
        window.present();
        for (PrefPane pane : PrefPanes::all) {
            window.selectPane(pane);
            settle();
            // With outDir "out", a row titled "Sample" gives out/sample-light.png in the first
            // round and out/sample-dark.png in the second. Passing the three strings in one arg()
            // call keeps a "%1" inside outDir from being replaced again.
            const QString file = QStringLiteral("%1/%2-%3.png").arg(outDir, paneName(pane), name);
            window.grab().save(file);
            QTextStream(stdout) << file << "\n";
        }
        // The custom service with its extra row, and a failed test in the status.
        ai.setProvider(ProviderKind::Custom);
        window.selectPane(PrefPane::AI);
        // The cast gives null if the current widget is not an AIPane; the picture is then still
        // taken, only without the failure text.
        if (auto* pane = qobject_cast<AIPane*>(window.currentPaneWidget())) {
            // The message and its colour are put straight into the label, so this picture needs no
            // request to a service.
            pane->status()->setText(
                QStringLiteral("Your API key was rejected. Check it in Preferences → AI."));
            pane->status()->setStyleSheet(QStringLiteral("color: #d0211c"));
        }
        settle();
        const QString file = QStringLiteral("%1/ai-custom-%2.png").arg(outDir, name);
        window.grab().save(file);
        QTextStream(stdout) << file << "\n";
        ai.setProvider(ProviderKind::Anthropic);
        window.selectPane(PrefPane::AI);
        settle();
        const QString anthropic = QStringLiteral("%1/ai-anthropic-%2.png").arg(outDir, name);
        window.grab().save(anthropic);
        QTextStream(stdout) << anthropic << "\n";
        // Both rounds share one AIConfig, so without this the dark round would photograph its
        // panes with Anthropic still selected.
        ai.setProvider(ProviderKind::OpenAI);
    }
    return 0;
}

// Grabs the primary screen only; window id 0 stands for the whole screen. Returns 1 when there is
// no screen or the file can't be written, and prints the path only on success. The image format
// follows the file's suffix.
int screen(const QString& file)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(file))
        return 1;
    QTextStream(stdout) << file << "\n";
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloby"));
    // VELLOBY_VERSION has to expand to a quoted string literal, because QStringLiteral works on
    // literals only.
    QApplication::setApplicationVersion(QStringLiteral(VELLOBY_VERSION));
    const QStringList args = app.arguments();
    // The count of 3 includes the program name. Any other count or mode falls through to the usage
    // text and exit code 2, which keeps a wrong call apart from the 1 of a failed screen grab.
    if (args.size() == 3 && args[1] == QLatin1String("panes"))
        return panes(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("screen"))
        return screen(args[2]);
    QTextStream(stderr) << "usage: velloby-shell-gallery panes OUTDIR | screen FILE\n";
    return 2;
}
