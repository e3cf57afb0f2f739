/*
 * Runs a real editor or terminal on a known two-line document, selects text in it, and reports
 * what became of it. start launches the profile's program and returns its window, which select
 * then works on; documentNow, probeLines and emacsState read the result from the saved file, the
 * probe's log or the editor's own server. start sets the paths and server names these readers use,
 * so it must run first. readPath stands apart: it only parses velloby's log.
 */
#include "tests/e2e/RealApplication.h"

#include "tests/support/Desktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// The order of these definitions matters: document and wordStart are computed from the ones above
// them. wordStart comes out as 15, counted from zero, and word is 14 characters long.
const QString RealApplication::firstLine = QStringLiteral("Ths line has a Misspeledwordd in the midle.");
const QString RealApplication::secondLine = QStringLiteral("Second line stays.");
const QString RealApplication::document = firstLine + u'\n' + secondLine + u'\n';
const QString RealApplication::word = QStringLiteral("Misspeledwordd");
const qsizetype RealApplication::wordStart = firstLine.indexOf(word);

const QList<RealApplication::Profile>& RealApplication::all()
{
    static const QList<Profile> list = {
        {QStringLiteral("test editor"), QStringLiteral(VELLOBY_TEST_EDITOR),
         QStringLiteral("velloby-test-editor"), Kind::Editor},
        {QStringLiteral("mousepad"), QStringLiteral("mousepad"), QStringLiteral("Mousepad"),
         Kind::Editor, true},
        {QStringLiteral("gnome-text-editor"), QStringLiteral("gnome-text-editor"),
         QStringLiteral("gnome-text-editor"), Kind::Editor},
        {QStringLiteral("featherpad"), QStringLiteral("featherpad"), QStringLiteral("FeatherPad"),
         Kind::Editor},
        {QStringLiteral("gvim"), QStringLiteral("gvim"), QStringLiteral("Gvim"), Kind::Vim},
        {QStringLiteral("emacs"), QStringLiteral("emacs"), QStringLiteral("Emacs"), Kind::Emacs},
        {QStringLiteral("xterm"), QStringLiteral("xterm"), QStringLiteral("XTerm"),
         Kind::Terminal},
        {QStringLiteral("xfce4-terminal"), QStringLiteral("xfce4-terminal"),
         QStringLiteral("Xfce4-terminal"), Kind::Terminal},
    };
    return list;
}

std::optional<RealApplication::Profile> RealApplication::named(const QString& name)
{
    for (const Profile& profile : all())
        if (profile.name == name)
            return profile;
    return std::nullopt;
}

bool RealApplication::isInstalled(const Profile& profile)
{
    return profile.program == QLatin1String(VELLOBY_TEST_EDITOR) ||
           !QStandardPaths::findExecutable(profile.program).isEmpty();
}

RealApplication::RealApplication(Profile profile, QString folder)
    : m_profile(std::move(profile)), m_folder(std::move(folder))
{
}

RealApplication::~RealApplication()
{
    // Null until start has made the process. kill cannot be held up by a question about unsaved
    // text, as a polite close could.
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool RealApplication::isTestEditor() const
{
    return m_profile.program == QLatin1String(VELLOBY_TEST_EDITOR);
}

// Polls for up to 20 seconds, since a window appears some time after its process starts. The
// anchors make the pattern match the whole class name, and of several windows that qualify the
// last one listed is kept.
std::optional<quint32> RealApplication::waitForClass(const QString& windowClass)
{
    std::optional<quint32> found;
    (void)QTest::qWaitFor(
        [&] {
            const QByteArray out =
                Desktop::run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--class"),
                              QLatin1Char('^') + windowClass + QLatin1Char('$')})
                    .out;
            // A line that is no number, such as the empty one after the last newline, parses as 0
            // and is passed over.
            for (const QByteArray& line : out.split('\n'))
                if (const quint32 id = line.trimmed().toUInt();
                    id && Desktop::geometry(id).width() > 100)
                    found = id;
            return found.has_value();
        },
        20000);
    return found;
}

// wholeLine matters here for Vim alone, which gets its selection on the command line; for the
// other kinds select makes it later. nullopt means that the file, the process, the window or the
// probe was not ready.
std::optional<quint32> RealApplication::start(bool wholeLine)
{
    m_documentPath = m_folder + QStringLiteral("/document.txt");
    {
        // The inner block closes the file, and so flushes it, before the program opens it.
        QFile file(m_documentPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        file.write(document.toUtf8());
    }
    m_probeLog = m_folder + QStringLiteral("/probe.log");
    QFile::remove(m_probeLog); // left by the previous case
    QStringList args;
    switch (m_profile.kind) {
    case Kind::Editor:
        if (isTestEditor())
            args << QStringLiteral("--multiline") << QStringLiteral("--report-text")
                 << QStringLiteral("--text") << document;
        else if (m_profile.program == QLatin1String("gnome-text-editor"))
            args << QStringLiteral("--standalone") << m_documentPath;
        else
            args << m_documentPath;
        break;
    case Kind::Emacs:
        // No user configuration; a server to ask the buffer's state afterwards.
        m_emacsServer = QStringLiteral("VELLOBY%1").arg(QCoreApplication::applicationPid());
        // The server name holds this test's process id, so test runs side by side do not reach
        // each other's Emacs; the Vim server below is named the same way.
        args << QStringLiteral("-Q") << QStringLiteral("--no-splash") << QStringLiteral("--eval")
             << QStringLiteral("(progn (setq server-name \"%1\") (server-start))")
                    .arg(m_emacsServer)
             << m_documentPath;
        break;
    case Kind::Vim: {
        // Visual mode over the word or the whole first line, as a user would select it.
        m_vimServer = QStringLiteral("VELLOBY%1").arg(QCoreApplication::applicationPid());
        // v already covers the character under the cursor, so 13 steps right select all 14 of the
        // word.
        const QString select = wholeLine ? QStringLiteral("normal! V")
                                         : QStringLiteral("normal! v%1l").arg(word.size() - 1);
        // -f keeps gvim in the foreground, so m_process stays the editor itself. The -c commands
        // run in order once the file is loaded, the cursor before the selection. Vim counts
        // columns from 1, so offset 15 becomes column 16.
        args << QStringLiteral("-f") << QStringLiteral("-u") << QStringLiteral("NONE")
             << QStringLiteral("-U") << QStringLiteral("NONE") << QStringLiteral("-N")
             << QStringLiteral("-i") << QStringLiteral("NONE") << QStringLiteral("--servername")
             << m_vimServer << m_documentPath << QStringLiteral("-c")
             << QStringLiteral("call cursor(1, %1)").arg(wholeLine ? 1 : wordStart + 1)
             << QStringLiteral("-c") << select;
        break;
    }
    case Kind::Terminal: {
        const QStringList probe{QStringLiteral(VELLOBY_TERMINAL_PROBE), m_probeLog, firstLine,
                                secondLine};
        // The probe goes last because -e and -x take the rest of the line as the command to run.
        // The 80x12 must agree with the divisors in select. --disable-server keeps xfce4-terminal
        // in the process started here.
        if (m_profile.program == QLatin1String("xterm"))
            args << QStringLiteral("-geometry") << QStringLiteral("80x12") << QStringLiteral("-fa")
                 << QStringLiteral("Monospace") << QStringLiteral("-fs") << QStringLiteral("11")
                 << QStringLiteral("-e") << probe;
        else
            args << QStringLiteral("--disable-server") << QStringLiteral("--hide-menubar")
                 << QStringLiteral("--hide-toolbar") << QStringLiteral("--hide-scrollbar")
                 << QStringLiteral("--geometry") << QStringLiteral("80x12") << QStringLiteral("-x")
                 << probe;
        break;
    }
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // GTK 4 draws without OpenGL on the virtual screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    m_process->setProcessEnvironment(environment);
    m_process->start(m_profile.program, args);
    if (!m_process->waitForStarted(10000))
        return std::nullopt;
    const std::optional<quint32> window = waitForClass(m_profile.windowClass);
    if (!window || !Desktop::activate(*window))
        return std::nullopt;
    // A terminal's window can show before the probe inside it has written anything, so its "ready"
    // line is awaited too.
    if (m_profile.kind == Kind::Terminal &&
        !QTest::qWaitFor([&] { return probeLines().contains("ready"); }, 10000))
        return std::nullopt;
    // Let the application settle after its first paint before keys and clicks arrive.
    QTest::qWait(300);
    return window;
}

QList<QByteArray> RealApplication::probeLines() const
{
    QFile file(m_probeLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

bool RealApplication::select(quint32 window, bool wholeLine) const
{
    if (m_profile.kind == Kind::Vim)
        return true; // selected at start-up in Visual mode
    if (m_profile.kind == Kind::Editor || m_profile.kind == Kind::Emacs) {
        // Both selections below count from the start of the document, so the caret goes there
        // first.
        if (!Desktop::key(QStringLiteral("ctrl+Home")))
            return false;
        if (wholeLine)
            return Desktop::key(QStringLiteral("shift+End"));
        // One xdotool call carries all 29 key presses: 15 to reach the word and 14 to extend over
        // it.
        QStringList keys{QStringLiteral("key")};
        for (qsizetype i = 0; i < wordStart; ++i)
            keys << QStringLiteral("Right");
        for (qsizetype i = 0; i < word.size(); ++i)
            keys << QStringLiteral("shift+Right");
        return Desktop::xdotool(keys);
    }
    // Terminals: a double click selects the word, a triple click the line. The cell size
    // follows from the 80x12 geometry.
    const QRect inside = Desktop::geometry(window);
    const double cellWidth = inside.width() / 80.0;
    const double cellHeight = inside.height() / 12.0;
    // The middle of the word in the top row: in an 800 by 240 window a cell is 10 by 20, so the
    // point lies 220 across and 10 down, in column 22 of the word's 15 to 28.
    const QPoint at(inside.x() + int((wordStart + word.size() / 2.0) * cellWidth),
                    inside.y() + int(cellHeight / 2));
    if (!Desktop::movePointer(at))
        return false;
    return Desktop::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"),
                             wholeLine ? QStringLiteral("3") : QStringLiteral("2"),
                             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

QString RealApplication::documentNow() const
{
    // Vim is asked for its buffer, which needs no save. join puts no newline after the last line,
    // so one is added to match the form of document.
    if (m_profile.kind == Kind::Vim)
        return vimExpression(QStringLiteral("join(getline(1, '$'), \"\\n\")")) + u'\n';
    // The old content is read before the save, because a change in the file is the only sign that
    // it was written. If the text stays the same, the wait runs its full 5 seconds and that text
    // is returned.
    const QByteArray before = QFile(m_documentPath).exists() ? readDocument() : QByteArray();
    Desktop::key(QStringLiteral("ctrl+s"));
    QByteArray now;
    (void)QTest::qWaitFor([&] { return (now = readDocument()) != before; }, 5000);
    return QString::fromUtf8(now);
}

QByteArray RealApplication::readDocument() const
{
    QFile file(m_documentPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString RealApplication::vimExpression(const QString& expression) const
{
    // gvim prints one newline after the value; chopping just that one keeps newlines that belong
    // to the value, which trimming would lose.
    return QString::fromUtf8(Desktop::run(QStringLiteral("gvim"),
                                          {QStringLiteral("--servername"), m_vimServer,
                                           QStringLiteral("--remote-expr"), expression})
                                 .out)
        .chopped(1);
}

QString RealApplication::emacsState() const
{
    // An answer such as (nil t 0) means an unmodified buffer, an active region and neither of the
    // two key codes among the recent keys.
    const QString expression = QStringLiteral(
        "(with-current-buffer \"document.txt\" (list (buffer-modified-p) (region-active-p) "
        "(seq-count (lambda (k) (memq k (list 3 22))) (recent-keys))))");
    return QString::fromUtf8(Desktop::run(QStringLiteral("emacsclient"),
                                          {QStringLiteral("-s"), m_emacsServer,
                                           QStringLiteral("--eval"), expression})
                                 .out)
        .trimmed();
}

// Describes the last read in the log, for example "abc, read 12 ms", and adds the focus search
// that preceded it, if one was logged, as "(accessibility xyz: 40 nodes, 9 ms)".
QString RealApplication::readPath(const QString& vellobyLog)
{
    QList<QRegularExpressionMatch> reads;
    for (const QRegularExpressionMatch& m :
         QRegularExpression(QStringLiteral("\\[selection\\] read via (\\w+) in (\\d+) ms"))
             .globalMatch(vellobyLog))
        reads.append(m);
    if (reads.isEmpty())
        return QStringLiteral("no read logged");
    const QRegularExpressionMatch& read = reads.last();
    QString path = read.captured(1) + QStringLiteral(", read ") + read.captured(2) +
                   QStringLiteral(" ms");
    // The walk logged since the previous read belongs to this one.
    const qsizetype since = reads.size() > 1 ? reads[reads.size() - 2].capturedEnd() : 0;
    for (const QRegularExpressionMatch& search :
         QRegularExpression(
             QStringLiteral("Focus search \\((\\w+)\\): (\\d+) accessibles in (\\d+) ms"))
             .globalMatch(vellobyLog, since)) {
        // Matches come in log order, so the first search after the read ends the loop.
        if (search.capturedStart() > read.capturedStart())
            break;
        // path is built anew and not extended, so of several searches the last one before the read
        // is shown.
        path = read.captured(1) + QStringLiteral(", read ") + read.captured(2) +
               QStringLiteral(" ms (accessibility %1: %2 nodes, %3 ms)")
                   .arg(search.captured(1), search.captured(2), search.captured(3));
    }
    return path;
}
