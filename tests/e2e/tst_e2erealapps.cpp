// The real velloby program in applications nobody here wrote — a GTK 3 editor (mousepad), a
// GTK 4 editor (gnome-text-editor), a Qt 5 editor (featherpad), gvim, emacs, xterm and a VTE
// terminal (xfce4-terminal) — and the project's own test editor, driven with keys and clicks as
// a person would. For each: the text sent is exactly what is selected, editors are corrected in
// place, terminals, vim and emacs get a preview with Copy and nothing typed into them, the clipboard (text and PNG) comes back byte for byte, no
// key is left down, and in terminals the running program sees neither an interrupt nor a byte.
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/RealApplication.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

namespace {

using Kind = RealApplication::Kind;
const QString& firstLine = RealApplication::firstLine;
const QString& secondLine = RealApplication::secondLine;
const QString& document = RealApplication::document;
const QString& word = RealApplication::word;
const QString correctedWord = QStringLiteral("misspelled word");
const QString correctedLine = QStringLiteral("This line has a misspelled word in the middle.");

} // namespace

class TestE2ERealApps : public E2EFixture {
    Q_OBJECT

    std::unique_ptr<RealApplication> target;

    // The document as the application has it now.
    QString documentNow()
    {
        if (target->isTestEditor())
            return text(editors.empty() ? nullptr : editors.back().get());
        return target->documentNow();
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

private Q_SLOTS:
    void cleanup()
    {
        target.reset();
        E2EFixture::cleanup();
    }

    void correctsWhatIsSelected_data()
    {
        QTest::addColumn<int>("application");
        QTest::addColumn<bool>("wholeLine");
        for (int i = 0; i < RealApplication::all().size(); ++i) {
            const QByteArray name = RealApplication::all()[i].name.toUtf8();
            QTest::newRow((name + ": word in a line").constData()) << i << false;
            QTest::newRow((name + ": whole line").constData()) << i << true;
        }
    }
    void correctsWhatIsSelected()
    {
        QFETCH(int, application);
        QFETCH(bool, wholeLine);
        const RealApplication::Profile& subject = RealApplication::all()[application];
        if (!RealApplication::isInstalled(subject))
            QFAIL(qPrintable(subject.program +
                             QStringLiteral(" is not installed (scripts/install-deps.sh)")));
        const Kind kind = subject.kind;
        provider.enqueue(answer(wholeLine ? correctedLine : correctedWord));
        QVERIFY(launch());
        QVERIFY(ownClipboard("kept on the clipboard", pngBytes()));

        target = std::make_unique<RealApplication>(subject, files.path());
        std::optional<quint32> window;
        if (target->isTestEditor()) {
            // The test editor runs in its own helper process, which selects with the keyboard
            // like the others.
            QVERIFY(openEditor(document, 0, 0));
            window = Desktop::activeWindow();
        } else {
            window = target->start(wholeLine);
        }
        QVERIFY2(window, "the application's window did not come up");
        QVERIFY(target->select(*window, wholeLine));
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

        if (subject.searchesItsOwnFocus)
            QVERIFY2(app->log().contains(QLatin1String("Focus search (collection)")),
                     qPrintable(app->log()));

        QString result;
        if (kind == Kind::Editor) {
            QVERIFY2(app->waitForHud(QStringLiteral("Fixed")), qPrintable(app->log()));
            const QString expected = wholeLine
                                         ? correctedLine + u'\n' + secondLine + u'\n'
                                         : QString(firstLine).replace(word, correctedWord) +
                                               u'\n' + secondLine + u'\n';
            QTRY_COMPARE(documentNow(), expected);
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
                QCOMPARE(target->probeLines().join(' '), QByteArray("ready"));
            } else if (kind == Kind::Emacs) {
                // Unmodified, the region still active, and no C-c or C-v ever arrived.
                QCOMPARE(target->emacsState(), QStringLiteral("(nil t 0)"));
            } else {
                // Still in Visual mode (a Ctrl+C would have left it) and the text unchanged.
                QCOMPARE(target->vimExpression(QStringLiteral("mode()")),
                         wholeLine ? QStringLiteral("V") : QStringLiteral("v"));
                QCOMPARE(documentNow(), document);
            }
            result = QStringLiteral("preview with Copy, nothing typed");
        }
        QCOMPARE(clip(), QByteArray("kept on the clipboard"));
        QCOMPARE(clip(QStringLiteral("image/png")), pngBytes());
        QCOMPARE(keysDown(), QList<int>{});
        qInfo("| %s | %s | %s | %lld ms | %s |", qPrintable(subject.name),
              wholeLine ? "line" : "word", qPrintable(RealApplication::readPath(app->log())), qlonglong(toRequest),
              qPrintable(result));
    }
};

QTEST_MAIN(TestE2ERealApps)
#include "tst_e2erealapps.moc"
