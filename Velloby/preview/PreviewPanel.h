#pragma once
// The floating window in which the user reviews a correction: the improved text with its
// changed words marked, the original below it, and Cancel, Copy and Replace. It delivers
// exactly one decision, however it ends.

#include "Velloby/preview/PreviewPresenter.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class StickyWindows;
class QPushButton;
class QTextEdit;

class PreviewPanel : public QDialog {
    Q_OBJECT
public:
    using Choice = PreviewPresenter::Choice;

    static constexpr int panelWidth = 480;
    static constexpr int panelHeight = 340;
    static constexpr int fadeInMs = 120;

    // Cancels a preview that is still open, then shows a new one next to the anchor, focused.
    static PreviewPanel* present(const QString& original, const QString& improved, VellMode mode,
                                 bool canReplace, QPoint anchor,
                                 std::function<void(Choice)> onChoice);
    // The one preview on screen, or none.
    static PreviewPanel* current();
    // Adapts present() to the interface the correction run uses.
    static PreviewPresenter& presenter();
    // Where panels ask to be kept on every workspace; the application sets the desktop's own at
    // start. Without one, panels stay on the workspace where they open.
    static void setStickyWindows(StickyWindows* sticky);

    // Delivers the decision once: hides the panel, stops being current, calls onChoice.
    void finish(Choice choice);
    bool finished() const { return m_finished; }

    std::function<void(Choice)> onChoice;

    // What the panel shows, for the window's own checks and for tests.
    QString headerText() const;
    QTextEdit* improvedView() const { return m_improved; }
    QTextEdit* originalView() const { return m_original; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* replaceButton() const { return m_replace; }

public Q_SLOTS:
    void doReplace();
    void doCopy();
    void doCancel();
    // Escape (and Ctrl+.) while the panel has focus.
    void cancelOperation();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    PreviewPanel(const QString& original, const QString& improved, VellMode mode, bool canReplace);
    void buildContent(VellMode mode, bool canReplace);
    void applyPalette();

    QString m_originalText;
    QString m_improvedText;
    bool m_finished = false;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_originalCaption = nullptr;
    QTextEdit* m_improved = nullptr;
    QTextEdit* m_original = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_replace = nullptr;

    static QPointer<PreviewPanel> s_current;
    static StickyWindows* s_sticky;
};
