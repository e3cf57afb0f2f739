#pragma once
// What the Clipboard portal's SelectionOwnerChanged signal says in its options: whether the
// session itself now holds the clipboard and, when another program does, the formats it offers.

#include <QStringList>
#include <QVariant>

struct PortalClipboardChange {
    bool sessionIsOwner = false;
    QStringList mimeTypes;

    // From the options as they arrive in the signal (a vardict, or a D-Bus argument still to be
    // unpacked); anything else changes hands with no formats.
    static PortalClipboardChange fromOptions(const QVariant& options);
};
