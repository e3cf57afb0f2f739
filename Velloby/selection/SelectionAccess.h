#pragma once
// Reads the frontmost application's selection (its primary selection, cross-checked with
// accessibility, else a synthetic copy where that chord is safe) and pastes text over it, in
// both cases putting the user's clipboard back as it was. One clipboard operation at a time.

#include "Platform/KeySender.h"
#include "Platform/Pasteboard.h"
#include "Velloby/selection/PasteboardSnapshot.h"
#include "Velloby/selection/ReadDecision.h"
#include "Velloby/selection/SelectionSource.h"

class ClipboardOwner;
class PrimarySelection;
class SelectionReader;
class Workspace;

class SelectionAccess : public SelectionSource {
public:
    // Waits of the copy and paste sequences, in milliseconds. The copy's wait ends as soon as
    // the clipboard reports a change; the count is looked at after each interval regardless.
    static constexpr int pollIntervalMs = 50;
    static constexpr int maxPolls = 10;
    static constexpr int beforePasteMs = 50;
    // After the paste keystroke: the longest wait for the target to fetch the text, and how long
    // the target must then ask for nothing more (another format of the same paste) before the
    // user's contents go back, at most `maxFetchSettles` times over for a target that keeps
    // asking. Each fetch is answered in full from data that no later write touches.
    static constexpr int maxFetchWaitMs = 1500;
    static constexpr int afterFetchMs = 25;
    static constexpr int maxFetchSettles = 8;
    // How often a clipboard operation that has to wait for another one looks again.
    static constexpr int queuePollMs = 10;
    // The most a snapshot of the user's clipboard may hold and take: the bounds of every read of
    // another program's clipboard data. A clipboard beyond either is left alone: the keystroke
    // is not sent, and the user is told why.
    static constexpr qint64 snapshotMaxBytes = Pasteboard::readMaxBytes;
    static constexpr qint64 snapshotMaxMs = Pasteboard::readMaxMs;

    SelectionAccess(Pasteboard& pasteboard, KeySender& keys, SelectionReader& reader,
                    PrimarySelection& primary, Workspace& workspace,
                    ClipboardOwner& clipboardOwner);
    ~SelectionAccess() override = default;

    // Marks the text we place for a paste so clipboard managers leave it out of their history.
    static const QStringList& transientMarkerTypes();
    // The one item written for a paste: the text, the markers with empty data and the hint that
    // the KDE-style clipboard managers honour.
    static Pasteboard::Item pasteItem(const QString& text);

    QCoro::Task<std::optional<QString>>
    captureSelection(std::optional<RunningApplication> target) override;
    QCoro::Task<PasteResult> pasteText(QString text,
                                       std::optional<RunningApplication> target) override;
    QCoro::Task<> copyText(QString text) override;
    ClipboardProblem lastClipboardProblem() const override { return m_lastProblem; }
    bool lastCaptureMarkedSecret() const override { return m_lastMarkedSecret; }

    // Where the last capture's text came from (for the log and for tests).
    ReadDecision::Source lastSource() const { return m_lastSource; }
    // Whether a clipboard operation (a copy, a paste with its restore, or the user's copy of an
    // answer) is under way.
    bool isClipboardBusy() const { return m_clipboardBusy; }

    // The steps, each usable on its own.
    QCoro::Task<std::optional<QString>> readFocusedSelectedText();
    // Sends the copy chord to `target` and takes what lands on the clipboard, provided the
    // target itself put it there and did not mark it as a password manager's secret.
    QCoro::Task<std::optional<QString>> copySelectionViaPasteboard(RunningApplication target);
    QCoro::Task<PasteboardSnapshot> snapshotPasteboard() const;
    void restorePasteboard(const PasteboardSnapshot& snapshot);
    QCoro::Task<bool> postKeystroke(KeySender::Keystroke keystroke);

protected:
    // Suspends the calling coroutine for at least `ms` milliseconds without blocking the thread.
    virtual QCoro::Task<> pause(int ms);
    // Like pause, but ends early when the clipboard reports a change.
    virtual QCoro::Task<> pauseUntilClipboardChange(int ms);
    // Like pause, but ends early when another program fetches the text written last.
    virtual QCoro::Task<> pauseUntilDelivery(int ms);

private:
    // Waits until no other clipboard operation is under way, then marks one as running.
    QCoro::Task<> beginClipboardOperation();
    void endClipboardOperation() { m_clipboardBusy = false; }
    QCoro::Task<bool> targetHasFocus(std::optional<RunningApplication> target) const;
    // After the paste keystroke: until the target has fetched the text (more than
    // `fetchedBefore` fetches) and stopped asking, or the bound. False when the target fetched
    // nothing within the bound.
    QCoro::Task<bool> awaitTargetsFetch(int fetchedBefore);
    // After a paste of `text`: whether the clipboard still holds the item written for it, or a
    // clipboard manager's copy of it. False when another program's contents (the user's copy
    // during the paste window) have replaced it.
    QCoro::Task<bool> clipboardHoldsPaste(QString text) const;

    Pasteboard& m_pasteboard;
    KeySender& m_keys;
    SelectionReader& m_reader;
    PrimarySelection& m_primary;
    Workspace& m_workspace;
    ClipboardOwner& m_clipboardOwner;
    bool m_clipboardBusy = false;
    ClipboardProblem m_lastProblem = ClipboardProblem::None;
    bool m_lastMarkedSecret = false;
    ReadDecision::Source m_lastSource = ReadDecision::Source::None;
};
