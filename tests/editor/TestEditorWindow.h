#pragma once
// A window with a line edit and a text edit for desktop tests: it starts with a given text and
// selection, can pose as a terminal emulator, a code editor that copies the current line, or a
// password manager's entry list, and reports on stdout what it receives and copies.

#include <QSocketNotifier>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;

class TestEditorWindow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString text;
        bool multiline = false;
        int selectionStart = 0;
        int selectionLength = -1; // -1: the whole text
        bool terminal = false;
        bool ignoreCopy = false;
        bool reportKeys = false;
        bool reportText = false;
        // The fields sit on the first page of a tab widget, as in tabbed editors.
        bool tabs = false;
        // Like code editors: the copy shortcut with nothing selected copies the current line.
        bool copyLineWhenNothingSelected = false;
        // Like a password manager: a list of entries instead of the fields, whose copy shortcut
        // puts the current entry's password on the clipboard, marked as a secret.
        bool passwordManager = false;
    };

    explicit TestEditorWindow(const Options& options);

    // The text of the active field.
    QString currentText() const;
    void select(int start, int length);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announceWhenActive();
    void readCommand();
    void printText();
    void copyLineOrSelection();
    void copyPassword();
    QWidget* field() const;

    Options m_options;
    QLineEdit* m_line;
    QPlainTextEdit* m_block;
    QListWidget* m_entries = nullptr;
    QSocketNotifier* m_stdin;
    bool m_announced = false;
};
