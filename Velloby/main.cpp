#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velloby"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLOBY_VERSION));
    QTextStream(stdout) << "Velloby " << QCoreApplication::applicationVersion() << "\n";
    return 0;
}
