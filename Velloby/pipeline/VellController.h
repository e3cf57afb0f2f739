#pragma once
// Runs one correction at a time, from the trigger (shortcut, menu, hub) to the corrected text
// being pasted, previewed or reported unchanged. Main thread only; every wait is a coroutine step.

#include "Velloby/ai/AITarget.h"
#include "Velloby/common/VellMode.h"
#include "Velloby/pipeline/VellServices.h"
#include "Platform/Workspace.h"
#include "Velloby/preview/PreviewPresenter.h"
#include "Velloby/selection/SelectionSource.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class VellController : public QObject {
    Q_OBJECT
public:
    // The largest accepted text, in Unicode scalar values of the untrimmed text.
    static constexpr qsizetype maxTextLength = 10000;

    explicit VellController(VellServices services, QObject* parent = nullptr);

    // Called with true when a run is accepted (the provider is set up and, for a selection,
    // keystrokes can be sent) and with false when that run ends. A refused run changes nothing
    // but the message it shows.
    std::function<void(bool busy)> onBusyChanged;
    // Called when the provider has to be set up or corrected.
    std::function<void()> onNeedsSetup;

    // Whether a run is under way, from its trigger until it ends, accepted or not: further
    // triggers are ignored meanwhile.
    bool isBusy() const { return m_busy; }
    // Whether the run under way was accepted: what the tray icon shows.
    bool showsBusy() const { return m_shownBusy; }

    // Starts a run on the selection of the frontmost application; returns at once.
    void runOnSelection(VellMode mode);
    // Starts a run on the clipboard's plain text; without an anchor the pointer position is used.
    void runOnClipboard(VellMode mode, std::optional<QPoint> anchor = std::nullopt);

    // A run asked for by another process over the hub: the clipboard run, but ignored while a
    // run is busy or a preview is open, and at most one per minHubInterval, so that a flood of
    // requests can neither send the clipboard again and again nor keep raising previews.
    void runFromHub(VellMode mode, std::optional<QPoint> anchor);
    static constexpr int minHubIntervalMs = 3000;

    // The answer, trimmed, inside the original's leading and trailing white space.
    static QString reattachOuterWhitespace(const QString& original, const QString& answer);
    // The number of Unicode scalar values (code points) in text.
    static qsizetype scalarCount(const QString& text);
    // "Text is too long (max 10,000 characters)." with the locale's digit grouping.
    static QString tooLongMessage();
    // Why the user's clipboard was left alone, and what did not happen because of it (the
    // selection was not copied, or the text was not pasted).
    static QString clipboardProblemMessage(SelectionSource::ClipboardProblem problem, bool pasting);
    // "The desktop keyring is locked.", shown when a run needs a key the keyring keeps locked.
    static QString keyringLockedMessage();

    // Result delivery: the last step of a run, which it ends.
    QCoro::Task<> deliverSelectionResult(QString original, QString corrected, VellMode mode,
                                         QPoint anchor, std::optional<RunningApplication> target);
    void deliverClipboardResult(const QString& original, const QString& corrected, VellMode mode,
                                QPoint anchor);
    // Carries out the user's decision in a preview; belongs to no run.
    // `showAgainWithoutReplace` opens the same preview again, with Copy only, for a Replace that
    // could not paste.
    void applyPreviewChoice(PreviewPresenter::Choice choice,
                            std::optional<RunningApplication> replaceTarget,
                            const QString& corrected,
                            std::function<void()> showAgainWithoutReplace = {});

private:
    // True shows the run under way as busy once it is accepted; false ends the run, accepted or
    // refused.
    void setBusy(bool busy);
    QCoro::Task<> selectionRun(VellMode mode);
    // The provider target when a request can be sent; otherwise says why and gives nothing.
    QCoro::Task<std::optional<AITarget>> readyTarget(std::optional<QPoint> anchor);
    QCoro::Task<> clipboardRun(VellMode mode, QPoint anchor);
    QCoro::Task<std::optional<QString>> correctText(QString text, VellMode mode, QPoint anchor);
    void openPreview(const QString& original, const QString& corrected, VellMode mode,
                     bool canReplace, QPoint anchor,
                     std::optional<RunningApplication> replaceTarget);
    void presentPreview(const QString& original, const QString& corrected, VellMode mode,
                        bool canReplace, QPoint anchor,
                        std::optional<RunningApplication> replaceTarget);
    QCoro::Task<> pasteAfterPreview(std::optional<RunningApplication> replaceTarget,
                                    QString corrected, std::function<void()> showAgainWithoutReplace);
    // The preview's Copy, in turn with the clipboard operations of runs.
    QCoro::Task<> copyAfterPreview(QString corrected);
    bool reportIfUnchanged(const QString& original, const QString& corrected, QPoint anchor);

    VellServices m_services;
    bool m_busy = false;
    bool m_shownBusy = false;
    int m_openPreviews = 0;
    QElapsedTimer m_sinceHubRun;
};
