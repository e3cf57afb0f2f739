/*
 * Shows a small editor window that another process drives through standard input and watches
 * through standard output. Options choose whether it acts as a one-line field, a text block, a
 * terminal or a list of password entries. Once the window is active and its field has the focus,
 * it prints a ready line. From then on it reports text, keys and copies as single lines and
 * answers the commands it reads. Key presses pass through one event filter, which decides whether
 * the field handles a chord itself or the window imitates another kind of program.
 */
#include "tests/editor/TestEditorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <unistd.h>

namespace {
void say(const QByteArray& line)
{
    // The text is written by its length, and the flush sends each line at once: a piped stdout is
    // block buffered, so a waiting reader would otherwise see nothing.
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}
QByteArray quoted(const QString& text)
{
    // One JSON string inside an array, so any text fits on one line.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cutting the first and last byte removes the array's brackets: a, line break, b is encoded as
    // ["a\nb"], 8 bytes, and leaves the 6 bytes "a\nb" with its quotes and the break still
    // escaped.
    return array.mid(1, array.size() - 2);
}

// The entries of the password manager window: a name on show and a password that is only copied.
struct PasswordEntry {
    const char* name;
    const char* password;
};
constexpr PasswordEntry passwordEntries[] = {
    {"mail.example.org", "n7#Qe!v2Lp-mail"},
    {"bank.example.com", "x9$Rt4&wZm-bank"},
};
} // namespace

TestEditorWindow::TestEditorWindow(const Options& options) : m_options(options)
{
    setWindowTitle(QStringLiteral("Velloby test editor"));
    auto* layout = new QVBoxLayout(this);
    QWidget* page = this;
    if (options.tabs) {
        auto* tabs = new QTabWidget(this);
        // From here page and layout mean the first tab, so the fields created below land in it and
        // the second tab only holds other text.
        page = new QWidget(tabs);
        tabs->addTab(page, QStringLiteral("document.txt"));
        tabs->addTab(new QPlainTextEdit(QStringLiteral("another document"), tabs),
                     QStringLiteral("notes.txt"));
        layout->addWidget(tabs);
        layout = new QVBoxLayout(page);
    }
    m_line = new QLineEdit(page);
    m_line->setObjectName(QStringLiteral("line"));
    m_block = new QPlainTextEdit(page);
    m_block->setObjectName(QStringLiteral("block"));
    layout->addWidget(m_line);
    layout->addWidget(m_block);
    if (options.passwordManager) {
        // A list, not a password field: its focused item has no text to read, so a reader of the
        // selection falls back to the copy shortcut.
        m_entries = new QListWidget(page);
        m_entries->setObjectName(QStringLiteral("entries"));
        for (const PasswordEntry& entry : passwordEntries) {
            auto* item = new QListWidgetItem(QString::fromUtf8(entry.name), m_entries);
            // The password is kept out of the item's text, so currentText() reports names only and
            // copyPassword() is the one place that reads it.
            item->setData(Qt::UserRole, QString::fromUtf8(entry.password));
        }
        // A current row from the start lets the copy shortcut work before anything is chosen.
        m_entries->setCurrentRow(0);
        layout->addWidget(m_entries);
        m_line->hide();
        m_block->hide();
        m_entries->installEventFilter(this);
    }
    resize(480, 240);

    // The text is set before textChanged is connected, so the initial content prints no text line.
    if (options.multiline)
        m_block->setPlainText(options.text);
    else
        m_line->setText(options.text);
    m_line->installEventFilter(this);
    m_block->installEventFilter(this);
    connect(m_line, &QLineEdit::textChanged, this, [this] { printText(); });
    connect(m_block, &QPlainTextEdit::textChanged, this, [this] { printText(); });

    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &TestEditorWindow::readCommand);

    // Runs from the event loop, after construction. The selection is made before the announcement,
    // so whoever reads the ready line can rely on it.
    QTimer::singleShot(0, this, [this] {
        field()->setFocus();
        select(m_options.selectionStart, m_options.selectionLength);
        announceWhenActive();
    });
}

QWidget* TestEditorWindow::field() const
{
    // The entry list takes precedence over multiline, here and in currentText(), because both text
    // fields are hidden while it exists.
    if (m_entries)
        return m_entries;
    return m_options.multiline ? static_cast<QWidget*>(m_block) : m_line;
}

QString TestEditorWindow::currentText() const
{
    if (m_entries) {
        // The password manager's document: the names of its entries, one a line.
        QStringList names;
        for (int i = 0; i < m_entries->count(); ++i)
            names.append(m_entries->item(i)->text());
        return names.join(QLatin1Char('\n'));
    }
    return m_options.multiline ? m_block->toPlainText() : m_line->text();
}

void TestEditorWindow::select(int start, int length)
{
    if (m_entries)
        return; // the entry list has no text to select
    const int size = int(currentText().size());
    start = qBound(0, start, size);
    // A negative length means up to the end. With 12 characters, (0, -1) selects all 12, while
    // (20, 5) is clamped to start 12 and length 0.
    length = length < 0 ? size - start : qBound(0, length, size - start);
    if (m_options.multiline) {
        QTextCursor cursor = m_block->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the new anchor and position show only once the cursor
        // is set back.
        m_block->setTextCursor(cursor);
    } else {
        m_line->setSelection(start, length);
    }
}

// Asks for activation and focus again every 20 ms until both are there, then stops; m_announced
// keeps the ready line to one.
void TestEditorWindow::announceWhenActive()
{
    // Tests start typing only once keystrokes really arrive here.
    if (isActiveWindow() && field()->hasFocus()) {
        if (!m_announced) {
            m_announced = true;
            say("ready " + QByteArray::number(qulonglong(winId())));
        }
        return;
    }
    activateWindow();
    raise();
    field()->setFocus();
    QTimer::singleShot(20, this, &TestEditorWindow::announceWhenActive);
}

void TestEditorWindow::printText()
{
    if (m_options.reportText)
        say("text " + quoted(currentText()));
}

void TestEditorWindow::readCommand()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // At end of input the descriptor stays readable, so an enabled notifier would fire again
        // and again.
        m_stdin->setEnabled(false);
        return;
    }
    // One read may bring several commands. The empty piece after a final line break matches no
    // command and is ignored, as is an unknown word.
    for (const QByteArray& raw : QByteArray(buffer, int(n)).split('\n')) {
        const QList<QByteArray> words = raw.trimmed().split(' ');
        const QByteArray command = words.value(0);
        if (command == "text") {
            say("text " + quoted(currentText()));
        } else if (command == "select" && words.size() == 3) {
            select(words[1].toInt(), words[2].toInt());
            say("selected");
        } else if (command == "quit") {
            QApplication::quit();
        }
    }
}

// Returning true consumes the key, so the field never sees it; the other paths let the field act
// as usual.
bool TestEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    const bool isModifier = code == Qt::Key_Shift || code == Qt::Key_Control ||
                            code == Qt::Key_Alt || code == Qt::Key_Meta ||
                            code == Qt::Key_Super_L || code == Qt::Key_Super_R;
    // Other modifier bits, such as the keypad's, are dropped so that the exact comparisons below
    // hold.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                                           Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence chord(QKeyCombination(mods, Qt::Key(code)));

    if (event->type() == QEvent::ShortcutOverride) {
        // The chords handled below must reach the key press handler, not a shortcut.
        return false;
    }
    // Only key presses get this far, so the override event that precedes one adds no second line.
    // A report reads like "key Ctrl+C".
    if (m_options.reportKeys && !isModifier)
        say("key " + chord.toString(QKeySequence::PortableText).toUtf8());

    const bool ctrl = mods == Qt::ControlModifier;
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (m_options.terminal) {
        // Like a terminal emulator: Ctrl+C interrupts, the Shift chords copy and paste.
        if (ctrl && code == Qt::Key_C) {
            say("interrupt");
            return true;
        }
        // Swallowed without a report, since the field would otherwise paste on Ctrl+V.
        if (ctrl && code == Qt::Key_V)
            return true;
        if (ctrlShift && code == Qt::Key_C) {
            // With ignoreCopy the chord is still consumed but the clipboard stays unchanged, like
            // a program that does not answer a copy.
            if (!m_options.ignoreCopy)
                m_options.multiline ? m_block->copy() : m_line->copy();
            return true;
        }
        if (ctrlShift && code == Qt::Key_V) {
            m_options.multiline ? m_block->paste() : m_line->paste();
            return true;
        }
    } else if (key->matches(QKeySequence::Copy)) {
        if (m_options.ignoreCopy)
            return true;
        if (m_entries) {
            copyPassword();
            return true;
        }
        if (m_options.copyLineWhenNothingSelected) {
            copyLineOrSelection();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TestEditorWindow::copyLineOrSelection()
{
    // Code editors copy the whole current line, with its line break, when nothing is selected.
    QString copied;
    if (m_options.multiline) {
        const QTextCursor cursor = m_block->textCursor();
        // The fragment's plain text has ordinary line breaks, where the cursor's selectedText()
        // would give paragraph separators. Without a selection, a cursor in the second line of
        // "one\ntwo" copies "two\n".
        copied = cursor.hasSelection() ? cursor.selection().toPlainText()
                                       : cursor.block().text() + QLatin1Char('\n');
    } else {
        copied = m_line->hasSelectedText() ? m_line->selectedText() : m_line->text();
    }
    QApplication::clipboard()->setText(copied, QClipboard::Clipboard);
    say("copied " + quoted(copied));
}

void TestEditorWindow::copyPassword()
{
    const QListWidgetItem* entry = m_entries->currentItem();
    if (!entry)
        return;
    const QString password = entry->data(Qt::UserRole).toString();
    auto* data = new QMimeData;
    data->setText(password);
    // The mark password managers put on what they copy; clipboard managers keep it out of their
    // history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // Text and mark travel in one object, so they reach the clipboard in a single change. The
    // clipboard takes ownership of it, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    say("copied " + quoted(password));
}
