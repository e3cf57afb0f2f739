#include "Velloby/AppDelegate.h"
#include "Platform/CoreDumps.h"
#include "Platform/PipeTransfer.h"
#include "Platform/TerminationSignals.h"
#include "Velloby/AppParts.h"
#include "Velloby/CommandLine.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/shell/SingleInstance.h"
#include "Velloby/shell/SymbolImage.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QTimer>

// Entry point. Command-line subcommands (`velloby fix …`) are handled first and run without a
// display; everything else starts the tray application, once per session. The desktop entry's
// actions start it with --preferences or --fix-clipboard, which a running instance carries out
// in its place.
int main(int argc, char* argv[])
{
    // Before any text or key is in memory: a crash writes none of it to disk.
    disableCoreDumpsUnlessAllowed();
    // A program that closes a clipboard pipe (or standard output) early must not end Velloby:
    // the write fails with EPIPE instead, and the writer handles it.
    ignoreBrokenPipeSignal();
    if (const std::optional<int> code = CommandLine::run(argc, argv))
        return *code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloby"));
    QApplication::setApplicationVersion(QStringLiteral(VELLOBY_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(VELLOBY_APP_ID));
    // A tray application: closing Preferences or an alert does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon appIcon = QIcon::fromTheme(QStringLiteral(VELLOBY_APP_ID));
    if (appIcon.isNull())
        appIcon = SymbolImage::icon(QStringLiteral("wand.and.stars"),
                                    QApplication::palette().color(QPalette::Highlight), 64);
    QApplication::setWindowIcon(appIcon);

    const QStringList arguments = QApplication::arguments();
    const bool showPreferences = arguments.contains(QLatin1String("--preferences"));
    const bool fixClipboard = arguments.contains(QLatin1String("--fix-clipboard"));

    SingleInstance instance;
    const auto request = fixClipboard ? SingleInstance::Request::FixClipboardText
                                      : SingleInstance::Request::ShowPreferences;
    if (instance.claim(request) == SingleInstance::Claim::Forwarded)
        return 0;

    AppParts parts;
    AppDelegate delegate(parts.environment());
    instance.onShowPreferences = [&delegate] { delegate.presentPreferences(); };
    instance.onFixClipboardText = [&delegate] { delegate.fixClipboard(); };
    // `velloby trigger MODE` runs exactly what the global shortcut runs.
    instance.onTrigger = [&parts](VellMode mode) { parts.environment().vell.runOnSelection(mode); };

    // Every way of quitting ends in aboutToQuit, where the delegate cleans up once: the Quit
    // item, SIGTERM/SIGINT/SIGHUP, and the end of the desktop session (after which the X
    // connection goes away, so the clean-up has to run before it).
    TerminationSignals quitSignals;
    QObject::connect(&quitSignals, &TerminationSignals::terminationRequested, &app,
                     &QCoreApplication::quit);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);

    delegate.applicationDidFinishLaunching();
    if (showPreferences)
        delegate.presentPreferences();
    if (fixClipboard)
        QTimer::singleShot(0, &delegate, &AppDelegate::fixClipboard);
    return app.exec();
}
