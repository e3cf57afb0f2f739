#pragma once
// A copy of everything that was on the clipboard: one entry per item, in the clipboard's order,
// each with its formats and bytes. Owned by the operation that took it until it is put back.
// A snapshot that could not take everything says so: putting it back would lose the rest.

#include "Platform/Pasteboard.h"

struct PasteboardSnapshot {
    // An item whose formats all came back without data still has an (empty) entry.
    QList<Pasteboard::Item> items;
    // Why the snapshot is not whole, and the format it stopped at.
    Pasteboard::Reading::Shortfall shortfall = Pasteboard::Reading::Shortfall::None;
    QString missingFormat;

    bool isEmpty() const { return items.isEmpty(); }
    bool isWhole() const { return shortfall == Pasteboard::Reading::Shortfall::None; }
    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};
