// The real velloby program in applications nobody here wrote — a GTK 3 editor (mousepad), a
// GTK 4 editor (gnome-text-editor), a Qt 5 editor (featherpad), gvim, emacs, xterm and a VTE
// terminal (xfce4-terminal) — and the project's own test editor, driven with keys and clicks as
// a person would. For each: the text sent is exactly what is selected, editors are corrected in
// place, terminals, vim and emacs get a preview with Copy and nothing typed into them, the clipboard (text and PNG) comes back byte for byte, no
// key is left down, and in terminals the running program sees neither an interrupt nor a byte.
#include "tests/e2e/E2EFixture.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <xcb/xcb.h>

namespace {

enum class Kind { Editor, Terminal, Vim, Emacs };

struct Application {
    QString name;
    QString program;
    QString windowClass; // exact WM_CLASS class name
    Kind kind;
};

const QList<Application>& applications()
{
    static const QList<Application> list = {
        {QStringLiteral("test editor"), QStringLiteral(VELLOBY_TEST_EDITOR),
         QStringLiteral("velloby-test-editor"), Kind::Editor},
        {QStringLiteral("mousepad"), QStringLiteral("mousepad"), QStringLiteral("Mousepad"),
         Kind::Editor},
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

// The document: a misspelled word in the middle of the first line, a second line left alone.
const QString firstLine = QStringLiteral("Ths line has a Misspeledwordd in the midle.");
const QString secondLine = QStringLiteral("Second line stays.");
const QString document = firstLine + u'\n' + secondLine + u'\n';
const qsizetype wordStart = firstLine.indexOf(QStringLiteral("Misspeledwordd"));
const QString word = QStringLiteral("Misspeledwordd");
const QString correctedWord = QStringLiteral("misspelled word");
const QString correctedLine = QStringLiteral("This line has a misspelled word in the middle.");

} // namespace

class TestE2ERealApps : public E2EFixture {
    Q_OBJECT

    std::unique_ptr<QProcess> target;
    QString documentPath;
    QString probeLog;
    QString vimServer;
    QString emacsServer;

    // The first visible window of this exact class, once it is there.
    static std::optional<quint32> waitForClass(const QString& windowClass)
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
                for (const QByteArray& line : out.split('\n'))
                    if (const quint32 id = line.trimmed().toUInt();
                        id && Desktop::geometry(id).width() > 100)
                        found = id;
                return found.has_value();
            },
            20000);
        return found;
    }

    // Starts the application with the document (or, in a terminal, the probe showing it).
    std::optional<quint32> startApplication(const Application& app, bool wholeLine)
    {
        documentPath = writeFile(QStringLiteral("document.txt"), document.toUtf8());
        probeLog = files.filePath(QStringLiteral("probe.log"));
        QFile::remove(probeLog); // left by the previous case
        QStringList args;
        switch (app.kind) {
        case Kind::Editor:
            if (app.program == QLatin1String(VELLOBY_TEST_EDITOR))
                args << QStringLiteral("--multiline") << QStringLiteral("--report-text")
                     << QStringLiteral("--text") << document;
            else if (app.program == QLatin1String("gnome-text-editor"))
                args << QStringLiteral("--standalone") << documentPath;
            else
                args << documentPath;
            break;
        case Kind::Emacs:
            // No user configuration; a server to ask the buffer's state afterwards.
            emacsServer = QStringLiteral("VELLOBY%1").arg(QCoreApplication::applicationPid());
            args << QStringLiteral("-Q") << QStringLiteral("--no-splash")
                 << QStringLiteral("--eval")
                 << QStringLiteral("(progn (setq server-name \"%1\") (server-start))")
                        .arg(emacsServer)
                 << documentPath;
            break;
        case Kind::Vim: {
            // Visual mode over the word or the whole first line, as a user would select it.
            vimServer = QStringLiteral("VELLOBY%1").arg(QCoreApplication::applicationPid());
            const QString select =
                wholeLine ? QStringLiteral("normal! V")
                          : QStringLiteral("normal! v%1l").arg(word.size() - 1);
            args << QStringLiteral("-f") << QStringLiteral("-u") << QStringLiteral("NONE")
                 << QStringLiteral("-U") << QStringLiteral("NONE") << QStringLiteral("-N")
                 << QStringLiteral("-i") << QStringLiteral("NONE") << QStringLiteral("--servername")
                 << vimServer << documentPath << QStringLiteral("-c")
                 << QStringLiteral("call cursor(1, %1)").arg(wholeLine ? 1 : wordStart + 1)
                 << QStringLiteral("-c") << select;
            break;
        }
        case Kind::Terminal: {
            const QStringList probe{QStringLiteral(VELLOBY_TERMINAL_PROBE), probeLog, firstLine,
                                    secondLine};
            if (app.program == QLatin1String("xterm"))
                args << QStringLiteral("-geometry") << QStringLiteral("80x12")
                     << QStringLiteral("-fa") << QStringLiteral("Monospace")
                     << QStringLiteral("-fs") << QStringLiteral("11") << QStringLiteral("-e")
                     << probe;
            else
                args << QStringLiteral("--disable-server") << QStringLiteral("--hide-menubar")
                     << QStringLiteral("--hide-toolbar") << QStringLiteral("--hide-scrollbar")
                     << QStringLiteral("--geometry") << QStringLiteral("80x12")
                     << QStringLiteral("-x") << probe;
            break;
        }
        }
        target = std::make_unique<QProcess>();
        target->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // GTK 4 draws without OpenGL on the virtual screen.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
        target->setProcessEnvironment(environment);
        target->start(app.program, args);
        if (!target->waitForStarted(10000))
            return std::nullopt;
        const std::optional<quint32> window = waitForClass(app.windowClass);
        if (!window || !Desktop::activate(*window))
            return std::nullopt;
        if (app.kind == Kind::Terminal &&
            !QTest::qWaitFor([&] { return probeLines().contains("ready"); }, 10000))
            return std::nullopt;
        // Let the application settle after its first paint before keys and clicks arrive.
        QTest::qWait(300);
        return window;
    }

    QList<QByteArray> probeLines() const
    {
        QFile file(probeLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // Selects the word or the whole first line the way a person does in that application.
    bool select(const Application& app, quint32 window, bool wholeLine)
    {
        if (app.kind == Kind::Vim)
            return true; // selected at start-up in Visual mode
        if (app.kind == Kind::Editor || app.kind == Kind::Emacs) {
            if (!Desktop::key(QStringLiteral("ctrl+Home")))
                return false;
            if (wholeLine)
                return Desktop::key(QStringLiteral("shift+End"));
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
        const QPoint at(inside.x() + int((wordStart + word.size() / 2.0) * cellWidth),
                        inside.y() + int(cellHeight / 2));
        if (!Desktop::movePointer(at))
            return false;
        return Desktop::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"),
                                 wholeLine ? QStringLiteral("3") : QStringLiteral("2"),
                                 QStringLiteral("--delay"), QStringLiteral("80"),
                                 QStringLiteral("1")});
    }

    // The document as the application has it now: saved and read back, or asked of gvim.
    QString documentNow(const Application& app)
    {
        if (app.program == QLatin1String(VELLOBY_TEST_EDITOR))
            return text(editors.empty() ? nullptr : editors.back().get());
        if (app.kind == Kind::Vim)
            return vimExpression(QStringLiteral("join(getline(1, '$'), \"\\n\")")) + u'\n';
        const QByteArray before = QFile(documentPath).exists() ? readDocument() : QByteArray();
        Desktop::key(QStringLiteral("ctrl+s"));
        QByteArray now;
        (void)QTest::qWaitFor([&] { return (now = readDocument()) != before; }, 5000);
        return QString::fromUtf8(now);
    }
    QByteArray readDocument() const
    {
        QFile file(documentPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString vimExpression(const QString& expression)
    {
        return QString::fromUtf8(Desktop::run(QStringLiteral("gvim"),
                                              {QStringLiteral("--servername"), vimServer,
                                               QStringLiteral("--remote-expr"), expression})
                                     .out)
            .chopped(1);
    }

    // Asks the running emacs: (buffer modified, region active, C-c or C-v among the last keys).
    QString emacsState()
    {
        const QString expression = QStringLiteral(
            "(with-current-buffer \"document.txt\" (list (buffer-modified-p) (region-active-p) "
            "(seq-count (lambda (k) (memq k (list 3 22))) (recent-keys))))");
        return QString::fromUtf8(Desktop::run(QStringLiteral("emacsclient"),
                                              {QStringLiteral("-s"), emacsServer,
                                               QStringLiteral("--eval"), expression})
                                     .out)
            .trimmed();
    }

    // Keys that are down on the server (none after the run: nothing stuck).
    static QList<int> keysDown()
    {
        QList<int> down;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return {-1};
        }
        if (auto* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
            for (int code = 8; code < 256; ++code)
                if (reply->keys[code / 8] & (1 << (code % 8)))
                    down.append(code);
            free(reply);
        }
        xcb_disconnect(c);
        return down;
    }

    // "[selection] read via primary in 3 ms: text" → "primary, read 3 ms", with the size and
    // time of the accessibility walk where there was one.
    QString readPath() const
    {
        const QString log = app->log();
        const QRegularExpression line(QStringLiteral("\\[selection\\] read via (\\w+) in (\\d+) ms"));
        const QRegularExpressionMatch m = line.match(log);
        if (!m.hasMatch())
            return QStringLiteral("no read logged");
        QString path = m.captured(1) + QStringLiteral(", read ") + m.captured(2) + QStringLiteral(" ms");
        const QRegularExpression walk(
            QStringLiteral("Focus search: (\\d+) accessibles in (\\d+) ms"));
        if (const QRegularExpressionMatch w = walk.match(log); w.hasMatch())
            path += QStringLiteral(" (accessibility: %1 nodes, %2 ms)").arg(w.captured(1), w.captured(2));
        return path;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (target) {
            target->kill();
            target->waitForFinished(5000);
            target.reset();
        }
        E2EFixture::cleanup();
    }

    void correctsWhatIsSelected_data()
    {
        QTest::addColumn<int>("application");
        QTest::addColumn<bool>("wholeLine");
        for (int i = 0; i < applications().size(); ++i) {
            const QByteArray name = applications()[i].name.toUtf8();
            QTest::newRow((name + ": word in a line").constData()) << i << false;
            QTest::newRow((name + ": whole line").constData()) << i << true;
        }
    }
    void correctsWhatIsSelected()
    {
        QFETCH(int, application);
        QFETCH(bool, wholeLine);
        const Application& subject = applications()[application];
        if (subject.program != QLatin1String(VELLOBY_TEST_EDITOR) &&
            QStandardPaths::findExecutable(subject.program).isEmpty())
            QFAIL(qPrintable(subject.program +
                             QStringLiteral(" is not installed (scripts/install-deps.sh)")));
        const Kind kind = subject.kind;
        provider.enqueue(answer(wholeLine ? correctedLine : correctedWord));
        QVERIFY(launch());
        QVERIFY(ownClipboard("kept on the clipboard", pngBytes()));

        std::optional<quint32> window;
        if (subject.program == QLatin1String(VELLOBY_TEST_EDITOR)) {
            // The test editor runs in its own helper process, which selects with the keyboard
            // like the others.
            QVERIFY(openEditor(document, 0, 0));
            window = Desktop::activeWindow();
        } else {
            window = startApplication(subject, wholeLine);
        }
        QVERIFY2(window, "the application's window did not come up");
        QVERIFY(select(subject, *window, wholeLine));
        // What the X server holds as the selection, as any program would read it.
        QByteArray selection;
        QVERIFY(QTest::qWaitFor(
            [&] {
                selection = Desktop::run(QStringLiteral("xclip"),
                                         {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          QStringLiteral("primary")})
                                .out;
                return !selection.isEmpty();
            },
            5000));
        const QString expectedSelection = wholeLine ? firstLine : word;
        QVERIFY2(QString::fromUtf8(selection).startsWith(expectedSelection),
                 selection.constData());

        QElapsedTimer clock;
        clock.start();
        QVERIFY(Desktop::key(QStringLiteral("ctrl+semicolon")));
        QVERIFY(QTest::qWaitFor([&] { return !provider.requests().isEmpty(); }, 10000));
        const qint64 toRequest = clock.elapsed();
        QCOMPARE(provider.requests().size(), 1);
        // Exactly the selection, not a neighbouring line, not the whole document.
        const QString user = userMessage(provider.requests().first());
        QVERIFY2(user.endsWith(QStringLiteral("\n\n<text>\n") + QString::fromUtf8(selection) +
                               QStringLiteral("\n</text>")),
                 qPrintable(user));

        QString result;
        if (kind == Kind::Editor) {
            QVERIFY2(app->waitForHud(QStringLiteral("Fixed")), qPrintable(app->log()));
            const QString expected = wholeLine
                                         ? correctedLine + u'\n' + secondLine + u'\n'
                                         : QString(firstLine).replace(word, correctedWord) +
                                               u'\n' + secondLine + u'\n';
            QTRY_COMPARE(documentNow(subject), expected);
            result = QStringLiteral("corrected in place");
        } else {
            // A preview with Copy, never Replace, and nothing typed into the application.
            const QList<AccessibleView::Node> controls =
                waitForShowing(QStringLiteral("Velloby"), QStringLiteral("Copy"));
            QVERIFY2(!controls.isEmpty(), qPrintable(app->log()));
            Desktop::screenshot(QStringLiteral("realapps-") + subject.name);
            for (const AccessibleView::Node& n : controls)
                QVERIFY2(!(n.name == QLatin1String("Replace") && n.showing), "Replace offered");
            QTest::qWait(300);
            if (kind == Kind::Terminal) {
                QCOMPARE(probeLines().join(' '), QByteArray("ready"));
            } else if (kind == Kind::Emacs) {
                // Unmodified, the region still active, and no C-c or C-v ever arrived.
                QCOMPARE(emacsState(), QStringLiteral("(nil t 0)"));
            } else {
                // Still in Visual mode (a Ctrl+C would have left it) and the text unchanged.
                QCOMPARE(vimExpression(QStringLiteral("mode()")),
                         wholeLine ? QStringLiteral("V") : QStringLiteral("v"));
                QCOMPARE(documentNow(subject), document);
            }
            result = QStringLiteral("preview with Copy, nothing typed");
        }
        QCOMPARE(clip(), QByteArray("kept on the clipboard"));
        QCOMPARE(clip(QStringLiteral("image/png")), pngBytes());
        QCOMPARE(keysDown(), QList<int>{});
        qInfo("| %s | %s | %s | %lld ms | %s |", qPrintable(subject.name),
              wholeLine ? "line" : "word", qPrintable(readPath()), qlonglong(toRequest),
              qPrintable(result));
    }
};

QTEST_MAIN(TestE2ERealApps)
#include "tst_e2erealapps.moc"
