#pragma once
// The general clipboard (on X11 the CLIPBOARD selection) as items of typed data, with a change
// count that grows whenever any program changes the contents. Main thread only.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class Pasteboard {
public:
    // One format of one item: a MIME type (or X11 target name) and its bytes.
    using Format = QPair<QString, QByteArray>;
    using Item = QList<Format>;

    virtual ~Pasteboard() = default;

    // Grows by at least one every time the contents change (ours or another program's).
    virtual int changeCount() const = 0;
    // The current items with all their real data formats (selection-protocol helpers such as
    // TARGETS are left out). X11 has at most one item. Reading another program's data may take
    // as long as that program needs to answer, bounded by the toolkit's own time-out.
    virtual QList<Item> items() const = 0;
    // The bytes of one format of the first item, or none when it does not offer that format.
    virtual std::optional<QByteArray> formatData(const QString& format) const = 0;
    // The plain text of the first item, or a null string when there is none.
    virtual QString text() const = 0;
    // Empties the clipboard.
    virtual void clear() = 0;
    // Replaces the contents with these items, in order. A system that holds a single item (X11)
    // keeps the first one.
    virtual void writeItems(const QList<Item>& items) = 0;
    // Replaces the contents with plain text only.
    virtual void setText(const QString& text) = 0;
    // How many times another program has fetched the text of the contents written last through
    // writeItems or setText (0 right after the write): tells a paste that its target has read
    // the pasted text.
    virtual int deliveries() const = 0;
};
