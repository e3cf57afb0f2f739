#pragma once
// The general clipboard (on X11 the CLIPBOARD selection) as items of typed data, with a change
// count that grows whenever any program changes the contents. Main thread only; reading
// another program's data is a coroutine step, so the thread keeps running while it answers.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Pasteboard {
public:
    // One format of one item: a MIME type (or X11 target name) and its bytes.
    using Format = QPair<QString, QByteArray>;
    using Item = QList<Format>;

    // Bounds on one read of every format: the clipboard may hold a huge image, or an owner
    // that answers slowly or never.
    struct Limits {
        qint64 maxBytes = 0;
        qint64 maxMilliseconds = 0;
    };
    // What a bounded read of every format gave: all of it, or what was read before it stopped
    // and why it stopped.
    struct Reading {
        enum class Shortfall {
            None,
            TooLarge, // the formats together hold more bytes than the limit
            TooSlow,  // a format did not answer, or the time ran out before the last one
        };
        QList<Item> items;
        Shortfall shortfall = Shortfall::None;
        // The format at which the read stopped (empty when nothing is missing).
        QString format;

        bool isWhole() const { return shortfall == Shortfall::None; }
    };

    // The most one read of another program's clipboard data may hold and take, and the longest
    // another program may take to fetch ours. What is read stays in memory until it is put back,
    // and the user waits for it: 64 MiB keeps a large screenshot (a 4K screen as uncompressed
    // pixels is 32 MiB) and everything that comes with it; 2 s is far beyond what a responsive
    // program needs to hand over even that much locally.
    static constexpr qint64 readMaxBytes = qint64(64) << 20;
    static constexpr qint64 readMaxMs = 2000;

    virtual ~Pasteboard() = default;

    // Text formats, most specific first. Velloby's own text (writeTextItem, setText) is offered
    // under all of them, as toolkits ask for different ones.
    static const QStringList& textFormats();

    // Called (main thread) each time changeCount() has grown, as soon as the change is known:
    // lets a wait for another program's copy end at once instead of at its next look. One
    // listener at a time; empty when nobody waits.
    std::function<void()> onChange;
    // Called (main thread) each time deliveries() has grown: lets a paste put the user's
    // contents back as soon as its target has its text. One listener at a time.
    std::function<void()> onDelivery;

    // Grows by at least one every time the contents change (ours or another program's).
    virtual int changeCount() const = 0;
    // The current items with all their real data formats (selection-protocol helpers such as
    // TARGETS are left out). X11 has at most one item. Reading another program's data may take
    // as long as that program needs to answer, bounded by the toolkit's own time-out.
    virtual QCoro::Task<QList<Item>> items() const = 0;
    // The current items with their real data formats, read within the limits: a read that has
    // to stop says so instead of leaving formats out. (A single format that never answers still
    // costs the toolkit's own time-out before the read can stop.)
    virtual QCoro::Task<Reading> readAll(Limits limits) const = 0;
    // The bytes of one format of the first item, or none when it does not offer that format.
    virtual QCoro::Task<std::optional<QByteArray>> formatData(QString format) const = 0;
    // The plain text of the first item, or a null string when there is none.
    virtual QCoro::Task<QString> text() const = 0;
    // Empties the clipboard.
    virtual void clear() = 0;
    // Replaces the contents with these items, in order, each with exactly its formats and bytes:
    // a saved clipboard goes back as it was, with no format it did not have. A system that holds
    // a single item (X11) keeps the first one.
    virtual void writeItems(const QList<Item>& items) = 0;
    // Replaces the contents with one item of Velloby's own (the text to paste): as writeItems,
    // and its plain text is also offered under the other text names toolkits ask for, where
    // the system does not do that itself (Qt on X11 does).
    virtual void writeTextItem(const Item& item) { writeItems({item}); }
    // Replaces the contents with plain text only, offered as writeTextItem offers it.
    virtual void setText(const QString& text) = 0;
    // Loads, once, what the first read of another program's data would otherwise wait for.
    virtual void prepare() {}
    // How many times another program has fetched the text of the contents written last through
    // writeItems, writeTextItem or setText (0 right after the write): tells a paste that its
    // target has read the pasted text.
    virtual int deliveries() const = 0;
    // Whether the clipboard still holds the contents written last through writeItems,
    // writeTextItem or setText: false once another program (the user's copy, say) has replaced
    // them. Known from the ownership events the event loop has delivered so far.
    virtual bool holdsOwnContents() const = 0;
};
