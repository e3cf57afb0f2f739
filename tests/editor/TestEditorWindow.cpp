#include "tests/editor/TestEditorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <unistd.h>

namespace {
void say(const QByteArray& line)
{
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}
QByteArray quoted(const QString& text)
{
    // One JSON string inside an array, so any text fits on one line.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
} // namespace

TestEditorWindow::TestEditorWindow(const Options& options) : m_options(options)
{
    setWindowTitle(QStringLiteral("Velloby test editor"));
    auto* layout = new QVBoxLayout(this);
    QWidget* page = this;
    if (options.tabs) {
        auto* tabs = new QTabWidget(this);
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
    resize(480, 240);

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

    QTimer::singleShot(0, this, [this] {
        field()->setFocus();
        select(m_options.selectionStart, m_options.selectionLength);
        announceWhenActive();
    });
}

QWidget* TestEditorWindow::field() const
{
    return m_options.multiline ? static_cast<QWidget*>(m_block) : m_line;
}

QString TestEditorWindow::currentText() const
{
    return m_options.multiline ? m_block->toPlainText() : m_line->text();
}

void TestEditorWindow::select(int start, int length)
{
    const int size = int(currentText().size());
    start = qBound(0, start, size);
    length = length < 0 ? size - start : qBound(0, length, size - start);
    if (m_options.multiline) {
        QTextCursor cursor = m_block->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        m_block->setTextCursor(cursor);
    } else {
        m_line->setSelection(start, length);
    }
}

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
        m_stdin->setEnabled(false);
        return;
    }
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

bool TestEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    const bool isModifier = code == Qt::Key_Shift || code == Qt::Key_Control ||
                            code == Qt::Key_Alt || code == Qt::Key_Meta ||
                            code == Qt::Key_Super_L || code == Qt::Key_Super_R;
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                                           Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence chord(QKeyCombination(mods, Qt::Key(code)));

    if (event->type() == QEvent::ShortcutOverride) {
        // The chords handled below must reach the key press handler, not a shortcut.
        return false;
    }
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
        if (ctrl && code == Qt::Key_V)
            return true;
        if (ctrlShift && code == Qt::Key_C) {
            if (!m_options.ignoreCopy)
                m_options.multiline ? m_block->copy() : m_line->copy();
            return true;
        }
        if (ctrlShift && code == Qt::Key_V) {
            m_options.multiline ? m_block->paste() : m_line->paste();
            return true;
        }
    } else if (m_options.ignoreCopy && key->matches(QKeySequence::Copy)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
