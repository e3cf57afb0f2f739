#pragma once
// A copy of everything that was on the clipboard: one entry per item, in the clipboard's order,
// each with its formats and bytes. Owned by the operation that took it until it is put back.

#include "Platform/Pasteboard.h"

struct PasteboardSnapshot {
    // An item whose formats all came back without data still has an (empty) entry.
    QList<Pasteboard::Item> items;

    bool isEmpty() const { return items.isEmpty(); }
    // True when a password manager marked the contents secret (x-kde-passwordManagerHint =
    // "secret"); such contents are never sent anywhere.
    bool isMarkedSecret() const
    {
        for (const Pasteboard::Item& item : items)
            for (const Pasteboard::Format& format : item)
                if (format.first == QLatin1String("x-kde-passwordManagerHint") &&
                    format.second.trimmed() == "secret")
                    return true;
        return false;
    }
    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};
