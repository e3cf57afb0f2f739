#pragma once
// Reads the frontmost application's selection (accessibility first, else a synthetic copy) and
// pastes text over it, in both cases putting the user's clipboard back as it was.

#include "Platform/KeySender.h"
#include "Platform/Pasteboard.h"
#include "Velloby/selection/PasteboardSnapshot.h"
#include "Velloby/selection/SelectionSource.h"

class SelectionReader;

class SelectionAccess : public SelectionSource {
public:
    // Waits of the copy and paste sequences, in milliseconds.
    static constexpr int pollIntervalMs = 50;
    static constexpr int maxPolls = 10;
    static constexpr int beforePasteMs = 50;
    static constexpr int afterPasteMs = 450;

    SelectionAccess(Pasteboard& pasteboard, KeySender& keys, SelectionReader& reader);
    ~SelectionAccess() override = default;

    // Marks the text we place for a paste so clipboard managers leave it out of their history.
    static const QStringList& transientMarkerTypes();
    // The one item written for a paste: the text, the markers with empty data and the hint that
    // the KDE-style clipboard managers honour.
    static Pasteboard::Item pasteItem(const QString& text);

    QCoro::Task<std::optional<QString>> captureSelection() override;
    QCoro::Task<> pasteText(QString text) override;

    // The steps, each usable on its own.
    std::optional<QString> readFocusedSelectedText();
    QCoro::Task<std::optional<QString>> copySelectionViaPasteboard();
    PasteboardSnapshot snapshotPasteboard() const;
    void restorePasteboard(const PasteboardSnapshot& snapshot);
    void postKeystroke(KeySender::Keystroke keystroke);

protected:
    // Suspends the calling coroutine for at least `ms` milliseconds without blocking the thread.
    virtual QCoro::Task<> pause(int ms);

private:
    Pasteboard& m_pasteboard;
    KeySender& m_keys;
    SelectionReader& m_reader;
};
