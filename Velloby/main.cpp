#include "shell/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

// Entry point. Command-line subcommands (`velloby fix …`) are handled first and run without a
// display; everything else starts the tray application.
int main(int argc, char* argv[])
{
    if (const std::optional<int> code = CommandLine::run(argc, argv))
        return *code;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velloby"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLOBY_VERSION));
    QTextStream(stdout) << "Velloby " << QCoreApplication::applicationVersion() << "\n";
    return 0;
}
