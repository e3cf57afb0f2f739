// Measures how long a selection capture takes (accessibility read and synthetic copy, next to
// the application's own copy) and how long a clipboard snapshot takes for a small and an 8 MB
// item. Needs an X11 desktop with the accessibility bus and the test editor.
#include "Platform/PrimarySelection.h"
#include "Platform/freedesktop/AtspiSelectionReader.h"
#include "Platform/qt/QtPasteboard.h"
#include "Platform/x11/X11ClipboardOwner.h"
#include "Velloby/selection/SelectionAccess.h"
#include "Platform/x11/X11KeySender.h"
#include "Platform/x11/X11Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// Finds no text on every read, so the SelectionAccess built on it cannot get the selection from
// accessibility and its copy path is what gets timed.
class NoAccessibility : public SelectionReader {
public:
    QCoro::Task<std::optional<QString>> focusedSelectedText() override { co_return std::nullopt; }
    bool lastFocusWasPassword() const override { return false; }
};

struct Stats {
    double median = 0, min = 0, max = 0;
};

// Sorts its own copy of the samples, then reads the two ends and the element at size / 2: with 15
// samples that is index 7, the true middle, and with an even count the upper of the two middle
// ones. An empty list gives zeros, which report() prints as 0.00 ms.
Stats stats(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.isEmpty())
        return {};
    return {samples[samples.size() / 2], samples.first(), samples.last()};
}

// Runs a local event loop for the given time instead of sleeping, so clipboard and other events
// are still handled during the pause.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts the editor and waits for a line starting with `ready`.
bool startEditor(QProcess& process, const QStringList& arguments, const QByteArray& ready)
{
    process.start(QStringLiteral(VELLOBY_TEST_EDITOR), arguments);
    QElapsedTimer clock;
    clock.start();
    // Output can arrive in pieces, such as "rea" and then "dy", so the search runs over all that
    // has been collected and not over the latest read.
    QByteArray seen;
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        seen += process.readAllStandardOutput();
        if (seen.contains(ready))
            return true;
        // Blocks for up to 20 ms unless output comes sooner, which keeps the loop from spinning
        // while the editor starts.
        process.waitForReadyRead(20);
        seen += process.readAllStandardOutput();
        if (seen.contains(ready))
            return true;
    }
    return false;
}

// The goal is only printed beside the figures; a missed goal does not change the exit code.
void report(const char* what, const Stats& s, const char* goal)
{
    printf("%-46s median %7.2f ms  (min %7.2f, max %7.2f)  %s\n", what, s.median, s.min, s.max,
           goal);
}

// No primary selection either, so each way is measured on its own.
class NoPrimary : public PrimarySelection {
public:
    QCoro::Task<std::optional<PrimaryText>> read() override { co_return std::nullopt; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    constexpr int runs = 15;
    QtPasteboard pasteboard;
    X11KeySender keys;
    X11Workspace workspace;
    AtspiSelectionReader atspi(&workspace);
    NoAccessibility none;
    NoPrimary noPrimary;
    X11ClipboardOwner clipboardOwner;
    // Both accesses share the pasteboard, keys, workspace and clipboard owner and differ only in
    // the accessibility reader, so their timings can be compared.
    SelectionAccess byAccessibility(pasteboard, keys, atspi, noPrimary, workspace, clipboardOwner);
    SelectionAccess byCopy(pasteboard, keys, none, noPrimary, workspace, clipboardOwner);
    if (!keys.hasInputAccess()) {
        fprintf(stderr, "needs an X11 display with XTEST\n");
        return 1;
    }

    QProcess editor;
    // The selection is given as start and length: offset 4 in the text is the "q", and 11
    // characters from there are "quick brown", the text both capture loops below expect.
    if (!startEditor(editor,
                     {QStringLiteral("--text"), QStringLiteral("The quick brown fox jumps"),
                      QStringLiteral("--select"), QStringLiteral("4,11")},
                     "ready")) {
        fprintf(stderr, "the test editor did not start\n");
        return 1;
    }
    // Wait until the editor is on the accessibility bus.
    for (int i = 0; i < 200 && !QCoro::waitFor(atspi.focusedSelectedText()); ++i)
        settle(20);

    QList<double> accessibility, ownCopy, syntheticCopy;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        // waitFor runs the event loop until the capture has finished, so the sample covers the
        // whole of it. The text is checked only after the time is taken.
        const auto text = QCoro::waitFor(byAccessibility.captureSelection(workspace.activeApplication()));
        accessibility.append(clock.nsecsElapsed() / 1e6);
        if (!text || *text != QLatin1String("quick brown")) {
            fprintf(stderr, "accessibility capture read the wrong text\n");
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i) {
        // The application's own copy: from the keystroke to the clipboard change reaching us.
        QEventLoop loop;
        QElapsedTimer clock;
        const auto connection = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
                                                 &loop, [&](QClipboard::Mode mode) {
                                                     // The signal also fires for the X11 primary
                                                     // selection, and ending the wait on that would time
                                                     // the wrong change.
                                                     if (mode == QClipboard::Clipboard)
                                                         loop.quit();
                                                 });
        // Bounds the wait: if no clipboard change arrives, the run ends after 2 s and its sample
        // is about 2000 ms.
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        // The connection is already in place here, so the change caused by the keystroke cannot be
        // missed.
        clock.start();
        keys.postChord(KeySender::Keystroke::Copy);
        loop.exec();
        ownCopy.append(clock.nsecsElapsed() / 1e6);
        QObject::disconnect(connection);
        settle(30);
    }
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const auto text = QCoro::waitFor(byCopy.captureSelection(workspace.activeApplication()));
        syntheticCopy.append(clock.nsecsElapsed() / 1e6);
        if (!text || *text != QLatin1String("quick brown")) {
            fprintf(stderr, "synthetic copy read the wrong text\n");
            return 1;
        }
        // Lets clipboard events left over from this run be handled before the next one is timed.
        settle(30);
    }
    // A program that stops answering: the accessibility read must give up quickly.
    QList<double> hung;
    ::kill(pid_t(editor.processId()), SIGSTOP);
    // The stopped editor still exists but cannot reply, so each sample is the time the reader
    // takes to give up.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (QCoro::waitFor(atspi.focusedSelectedText()))
            fprintf(stderr, "a stopped program answered\n");
        hung.append(clock.nsecsElapsed() / 1e6);
    }
    ::kill(pid_t(editor.processId()), SIGCONT);
    editor.kill();
    editor.waitForFinished();

    QTemporaryDir dir;
    // Puts the bytes in a file and has a second editor offer them on the clipboard under the given
    // format, so a snapshot has to fetch them from another process. Returns five times in
    // milliseconds, or an empty list if that editor did not start.
    auto snapshotTimes = [&](const QByteArray& bytes, const QString& format) {
        QFile file(dir.filePath(QStringLiteral("data")));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // Closing writes out buffered data, so the editor finds the complete file when it starts.
        file.close();
        QProcess owner;
        QList<double> times;
        if (!startEditor(owner,
                         {QStringLiteral("--clipboard-only"), QStringLiteral("--clipboard"),
                          format + QLatin1Char('=') + file.fileName()},
                         "clipboard-owned"))
            return times;
        settle(100);
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            const PasteboardSnapshot snapshot = QCoro::waitFor(byCopy.snapshotPasteboard());
            times.append(clock.nsecsElapsed() / 1e6);
            // Adds up every format of every item. The owner may offer more formats than the one
            // asked for, so only a total below the input size counts as short; that is reported,
            // but the sample is kept.
            qsizetype total = 0;
            for (const auto& item : snapshot.items)
                for (const auto& f : item)
                    total += f.second.size();
            if (total < bytes.size())
                fprintf(stderr, "snapshot came back short: %lld of %lld bytes\n", qlonglong(total),
                        qlonglong(bytes.size()));
        }
        // Ends this owner so that the next call starts with a new one holding its own data.
        owner.kill();
        owner.waitForFinished();
        return times;
    };
    const QList<double> small =
        snapshotTimes(QByteArray("a short line of text"), QStringLiteral("text/plain"));
    QByteArray big(8 * 1024 * 1024, Qt::Uninitialized);
    // fillRange counts 32-bit numbers, hence the division: 8,388,608 bytes are 2,097,152 numbers.
    // The buffer starts uninitialized, so its size must stay a multiple of 4 to be filled
    // completely. The fixed seed gives the same bytes on every run.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    const QList<double> large = snapshotTimes(big, QStringLiteral("image/png"));

    const Stats own = stats(ownCopy), synthetic = stats(syntheticCopy);
    printf("Selection capture and clipboard snapshot, %d runs each (5 for snapshots)\n", runs);
    report("capture by accessibility", stats(accessibility), "goal <= 20 ms");
    report("accessibility read, application stopped", stats(hung), "(gives up; nothing read)");
    report("application's own copy (keystroke to change)", own, "");
    report("capture by synthetic copy (with restore)", synthetic, "");
    // Subtracting the application's own copy leaves the time the capture adds: medians of 45 ms
    // and 12 ms would print 33 ms.
    printf("%-46s %7.2f ms  goal <= 60 ms\n", "  synthetic copy minus own copy (medians)",
           synthetic.median - own.median);
    report("snapshot, small text item", stats(small), "");
    report("snapshot, 8 MB item", stats(large), "goal <= 100 ms");
    return 0;
}
