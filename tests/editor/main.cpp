// velloby-test-editor: an editor window for desktop tests of copying and pasting.
#include "tests/editor/TestEditorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QFile>
#include <QMimeData>
#include <QThread>
#include <cstdio>

namespace {
// Clipboard data whose owner hangs when asked for one of its formats, the way a busy or frozen
// program does; the other formats are answered at once.
class StallingMimeData : public QMimeData {
public:
    // Empty means that no format stalls. Set it before the object goes to the clipboard, since
    // readers may ask for the format list from then on.
    QString stalledFormat;
    QStringList formats() const override
    {
        // The base list already holds the stalled format, because main() stores empty bytes under
        // its name.
        QStringList list = QMimeData::formats();
        if (stalledFormat.isEmpty())
            return list;
        // Removing before appending keeps one entry per format. With "a" stalled, the list "a",
        // "text/plain" becomes "text/plain", "a".
        list.removeAll(stalledFormat);
        list.append(stalledFormat); // asked for last, so the others are answered first
        return list;
    }

protected:
    // QMimeData calls this whenever the bytes of a format are read, so the stall starts on the
    // request itself and not when the data is stored. The bytes stored for the stalled format are
    // never handed out.
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format == stalledFormat) {
            // This blocks the thread that runs the event loop, so for the whole minute the process
            // answers nothing else either, whether another format, a key press or a repaint.
            QThread::sleep(60);
            return QByteArray("too late");
        }
        return QMimeData::retrieveData(format, type);
    }
};
} // namespace

int main(int argc, char** argv)
{
    // The application must exist before the parser runs: process() takes its arguments from it,
    // after Qt has removed the options meant for itself.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "An editor window for desktop tests. It shows a line edit and a text edit, starts with\n"
        "the given text selected and the chosen field focused, and writes to stdout:\n"
        "  ready <window id>     once the window is active and the field has the focus\n"
        "  key <chord>           each non-modifier key press (--report-keys), e.g. key Ctrl+C\n"
        "  text \"<json>\"         the field's text after each change (--report-text)\n"
        "  interrupt             Ctrl+C in a window posing as a terminal (--terminal)\n"
        "  copied \"<json>\"       what the copy shortcut put on the clipboard\n"
        "                        (--copy-line-when-nothing-selected, --password-manager)\n"
        "  clipboard-owned       after --clipboard formats were put on the clipboard\n"
        "Exits with status 2 on bad options.\n"
        "Commands on stdin, one per line: 'text' prints the text, 'select START LENGTH'\n"
        "selects (answers 'selected'), 'quit' exits."));
    parser.addHelpOption();
    const QCommandLineOption textOption(QStringLiteral("text"),
                                        QStringLiteral("Initial text of the field."),
                                        QStringLiteral("text"));
    const QCommandLineOption multilineOption(
        QStringLiteral("multiline"), QStringLiteral("Use the text edit instead of the line edit."));
    const QCommandLineOption selectOption(
        QStringLiteral("select"),
        QStringLiteral("Select LENGTH characters from START (default: the whole text; "
                       "LENGTH 0 leaves only a cursor)."),
        QStringLiteral("start,length"));
    const QCommandLineOption classOption(
        QStringLiteral("class"),
        QStringLiteral("Window class (WM_CLASS instance and class), e.g. xterm."),
        QStringLiteral("name"));
    const QCommandLineOption terminalOption(
        QStringLiteral("terminal"),
        QStringLiteral("Behave like a terminal emulator: Ctrl+Shift+C copies, Ctrl+Shift+V "
                       "pastes, Ctrl+C prints 'interrupt' and copies nothing."));
    const QCommandLineOption tabsOption(
        QStringLiteral("tabs"),
        QStringLiteral("Put the fields on the first of two tabs, as tabbed editors do."));
    const QCommandLineOption ignoreCopyOption(
        QStringLiteral("ignore-copy"),
        QStringLiteral("Do nothing on the copy shortcut (an application that never copies)."));
    const QCommandLineOption copyLineOption(
        QStringLiteral("copy-line-when-nothing-selected"),
        QStringLiteral("Like code editors: the copy shortcut with nothing selected copies the "
                       "current line with its line break."));
    const QCommandLineOption passwordManagerOption(
        QStringLiteral("password-manager"),
        QStringLiteral("Show a password manager's list of entries instead of the fields: the copy "
                       "shortcut puts the current entry's password on the clipboard with "
                       "x-kde-passwordManagerHint set to \"secret\". 'text' prints the entries' "
                       "names."));
    const QCommandLineOption keysOption(
        QStringLiteral("report-keys"),
        QStringLiteral("Print every key press other than a lone modifier."));
    const QCommandLineOption reportTextOption(QStringLiteral("report-text"),
                                              QStringLiteral("Print the text after each change."));
    const QCommandLineOption clipboardOption(
        QStringLiteral("clipboard"),
        QStringLiteral("Put FORMAT with the bytes of FILE on the clipboard at start; repeat for "
                       "several formats of one item."),
        QStringLiteral("format=file"));
    const QCommandLineOption stallOption(
        QStringLiteral("clipboard-stall"),
        QStringLiteral("Also offer FORMAT on the clipboard, but hang for a minute when asked for "
                       "it (an owner that never answers)."),
        QStringLiteral("format"));
    const QCommandLineOption clipboardOnlyOption(
        QStringLiteral("clipboard-only"),
        QStringLiteral("Show no window: only own the --clipboard formats until killed."));
    parser.addOptions({textOption, multilineOption, selectOption, classOption, terminalOption,
                       ignoreCopyOption, tabsOption, copyLineOption, passwordManagerOption,
                       keysOption, reportTextOption, clipboardOption, clipboardOnlyOption,
                       stallOption});
    // Handles --help, unknown options and missing values by ending the program, so the code below
    // sees only well-formed options. Their values are still unchecked.
    parser.process(app);

    // This has to stay ahead of the window's construction, because the class is fixed when the
    // native window is made.
    if (parser.isSet(classOption)) {
        // Read by Qt's xcb backend when the first window is created: instance and class.
        qputenv("RESOURCE_NAME", parser.value(classOption).toLocal8Bit());
        // The variable above supplies the instance part and the application name the class part,
        // so "xterm" appears as both.
        QApplication::setApplicationName(parser.value(classOption));
    }

    TestEditorWindow::Options options;
    options.text = parser.value(textOption);
    options.multiline = parser.isSet(multilineOption);
    options.terminal = parser.isSet(terminalOption);
    options.ignoreCopy = parser.isSet(ignoreCopyOption);
    options.tabs = parser.isSet(tabsOption);
    options.copyLineWhenNothingSelected = parser.isSet(copyLineOption);
    options.passwordManager = parser.isSet(passwordManagerOption);
    options.reportKeys = parser.isSet(keysOption);
    options.reportText = parser.isSet(reportTextOption);
    // Without --select the defaults of Options stand: start 0 and length -1, which selects the
    // whole text.
    if (parser.isSet(selectOption)) {
        const QStringList parts = parser.value(selectOption).split(QLatin1Char(','));
        bool okStart = false, okLength = false;
        // value() gives an empty string for a missing part, and toInt() then reports failure. "3"
        // therefore fails on the length instead of reading out of range.
        options.selectionStart = parts.value(0).toInt(&okStart);
        options.selectionLength = parts.value(1).toInt(&okLength);
        // The size check catches extra parts, which the two conversions would miss: "1,2,3" parses
        // as 1 and 2 but has three parts.
        if (parts.size() != 2 || !okStart || !okLength) {
            fprintf(stderr, "--select needs START,LENGTH\n");
            return 2;
        }
    }

    if (parser.isSet(clipboardOption) || parser.isSet(stallOption)) {
        // Owned by this function until setMimeData() takes it over, so each return before that
        // point has to delete it.
        auto* data = new StallingMimeData;
        if (parser.isSet(stallOption)) {
            data->stalledFormat = parser.value(stallOption);
            // Stores an empty value only so that the format is listed. If --clipboard names the
            // same format, its bytes replace this value, but a request for it still stalls.
            data->setData(data->stalledFormat, QByteArray());
        }
        // Each use of the option adds one format to the same clipboard item. When a format is
        // repeated, the last file wins.
        for (const QString& formatAndFile : parser.values(clipboardOption)) {
            // Splits at the first equals sign, so the file name may contain more of them.
            // "text/plain=/tmp/a" has it at index 10, which gives the format "text/plain" and the
            // file "/tmp/a".
            const qsizetype eq = formatAndFile.indexOf(QLatin1Char('='));
            QFile file(formatAndFile.mid(eq + 1));
            // An index of -1 means there is no equals sign and 0 means an empty format name. Both
            // are refused before open() is tried.
            if (eq <= 0 || !file.open(QIODevice::ReadOnly)) {
                fprintf(stderr, "--clipboard needs FORMAT=FILE with a readable file: %s\n",
                        qPrintable(formatAndFile));
                delete data;
                return 2;
            }
            data->setData(formatAndFile.left(eq), file.readAll());
        }
        // The clipboard owns the object from here on, so it must not be deleted or changed
        // afterwards.
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        puts("clipboard-owned");
        // Output to a pipe is buffered in blocks, so without the flush a test waiting for this
        // line would not see it.
        fflush(stdout);
    }

    // The event loop has to run even without a window, because this process serves the clipboard
    // data whenever another program asks for it. With no window to close, the loop does not end by
    // itself.
    if (parser.isSet(clipboardOnlyOption))
        return app.exec();

    // Declared after the application, so it is destroyed first, as widgets must be.
    TestEditorWindow window(options);
    window.show();
    return app.exec();
}
