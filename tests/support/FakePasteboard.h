#pragma once
// An in-memory clipboard with a change count, like the real one. Optionally writes every call
// into a shared journal so tests can check the order of steps across several fakes.

#include "Platform/Pasteboard.h"
#include "Platform/PasteboardReadBudget.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>

class FakePasteboard : public Pasteboard {
public:
    QList<Item> contents;
    int count = 0;
    // Fetches of the text written last; a test plays the application reading a paste.
    int fetched = 0;
    // Whether what was written last through writeItems, writeTextItem or setText is still the
    // contents.
    bool ownContents = false;
    // How many writes asked for the text under every text name (writeTextItem); the items are
    // kept as given either way, and each write is journalled as "write".
    int textItemWrites = 0;
    // Receives "items", "count", "text", "clear", "write" as they happen.
    QStringList* journal = nullptr;
    // A bounded read's simulated clock: how long the owner takes to answer for a format (0 when
    // not listed); formats listed in `unanswered` never answer.
    QHash<QString, qint64> answerMs;
    QSet<QString> unanswered;
    // The limits of the last bounded read.
    mutable std::optional<Limits> lastLimits;
    // Runs before each changeCount() read, e.g. to let another program write at a given poll.
    std::function<void()> beforeCountRead;

    int changeCount() const override
    {
        if (beforeCountRead)
            beforeCountRead();
        note(QStringLiteral("count"));
        return count;
    }
    QCoro::Task<QList<Item>> items() const override
    {
        note(QStringLiteral("items"));
        co_return contents;
    }
    QCoro::Task<Reading> readAll(Limits limits) const override
    {
        note(QStringLiteral("items"));
        lastLimits = limits;
        qint64 elapsed = 0;
        PasteboardReadBudget budget(limits, [&elapsed] { return elapsed; });
        for (const Item& item : contents) {
            QStringList formats;
            for (const Format& f : item)
                formats.append(f.first);
            const bool whole = budget.readItem(formats, [&](const QString& format)
                                                            -> std::optional<QByteArray> {
                elapsed += answerMs.value(format);
                if (unanswered.contains(format))
                    return std::nullopt;
                QByteArray last;
                for (const Format& f : item)
                    if (f.first == format)
                        last = f.second;
                return last;
            });
            if (!whole)
                break;
        }
        co_return budget.reading();
    }
    QCoro::Task<std::optional<QByteArray>> formatData(QString format) const override
    {
        note(QStringLiteral("format"));
        if (contents.isEmpty())
            co_return std::nullopt;
        for (const Format& f : contents.first())
            if (f.first == format)
                co_return f.second;
        co_return std::nullopt;
    }
    QCoro::Task<QString> text() const override
    {
        note(QStringLiteral("text"));
        co_return plainText();
    }
    // The plain text of the first item as it stands, for a test's own checks (not journalled).
    QString plainText() const
    {
        if (contents.isEmpty())
            return QString();
        for (const Format& f : contents.first())
            if (f.first == QLatin1String("text/plain") ||
                f.first == QLatin1String("text/plain;charset=utf-8"))
                return QString::fromUtf8(f.second);
        return QString();
    }
    void clear() override
    {
        note(QStringLiteral("clear"));
        contents.clear();
        ownContents = false;
        changed();
    }
    void writeItems(const QList<Item>& items) override
    {
        note(QStringLiteral("write"));
        contents = items;
        fetched = 0;
        ownContents = true;
        changed();
    }
    void writeTextItem(const Item& item) override
    {
        ++textItemWrites;
        writeItems({item});
    }
    void setText(const QString& text) override
    {
        note(QStringLiteral("setText"));
        contents = {Item{{QStringLiteral("text/plain"), text.toUtf8()}}};
        fetched = 0;
        ownContents = true;
        changed();
    }
    int deliveries() const override { return fetched; }
    bool holdsOwnContents() const override { return ownContents; }
    // Another program taking the clipboard: new contents without going through the journal.
    void replaceFromOutside(const QList<Item>& items)
    {
        contents = items;
        ownContents = false;
        changed();
    }

private:
    void changed()
    {
        ++count;
        if (onChange)
            onChange();
    }
    void note(const QString& what) const
    {
        if (journal)
            journal->append(what);
    }
};
