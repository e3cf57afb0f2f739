// Core dumps at start, in a child process (this program run again) so that the test's own
// process keeps its settings: without VELLOBY_ALLOW_CORE_DUMPS=1 the core-dump limit is 0 and
// the process is not dumpable; with it, both stay as they were.

#include "Platform/CoreDumps.h"

#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {
const char* const reportArgument = "--report-core-dump-settings";

// "<soft core-dump limit> <dumpable flag>" of this process.
QByteArray settingsNow()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    return QByteArray::number(qulonglong(limit.rlim_cur)) + ' ' +
           QByteArray::number(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
}

// The child: takes a core-dump limit above zero, as a shell with `ulimit -c` would give it
// (where the hard limit allows), calls the function as main does, then lets the portal identify
// it as a portal session does, and prints its settings before, after and then, one line each.
int reportSettings()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(1) << 20);
    ::setrlimit(RLIMIT_CORE, &limit);
    const QByteArray before = settingsNow();
    disableCoreDumpsUnlessAllowed();
    const QByteArray after = settingsNow();
    letPortalIdentifyProcess();
    const QByteArray withPortal = settingsNow();
    std::printf("%s\n%s\n%s\n", before.constData(), after.constData(), withPortal.constData());
    return 0;
}
} // namespace

class TestCoreDumps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settingsAfterStart_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value"); // of VELLOBY_ALLOW_CORE_DUMPS
        QTest::addColumn<bool>("dumpsOff");
        QTest::newRow("variable unset") << false << QString() << true;
        QTest::newRow("allowed for debugging") << true << QStringLiteral("1") << false;
        QTest::newRow("set to 0") << true << QStringLiteral("0") << true;
        QTest::newRow("set to yes") << true << QStringLiteral("yes") << true;
    }
    void settingsAfterStart()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(bool, dumpsOff);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VELLOBY_ALLOW_CORE_DUMPS"));
        if (set)
            environment.insert(QStringLiteral("VELLOBY_ALLOW_CORE_DUMPS"), value);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(reportArgument)});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        const QByteArray before = lines.at(0);
        const QByteArray after = lines.at(1);
        const QByteArray withPortal = lines.at(2);
        // A process starts dumpable; the limit is above zero wherever the hard limit allows.
        QVERIFY2(before.endsWith(" 1"), before.constData());
        // With a portal the process is dumpable again (the portal reads /proc/<pid>/root), and
        // still writes no core file.
        if (dumpsOff) {
            QCOMPARE(after, QByteArray("0 0"));
            QCOMPARE(withPortal, QByteArray("0 1"));
        } else {
            QCOMPARE(after, before);
            QCOMPARE(withPortal, before);
        }
    }
};

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], reportArgument) == 0)
        return reportSettings();
    QCoreApplication app(argc, argv);
    TestCoreDumps test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_coredumps.moc"
