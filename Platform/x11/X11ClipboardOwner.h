#pragma once
// The owner of the CLIPBOARD selection compared with an application's window by X client: every
// window a client creates carries that client's resource base, so the hidden helper window a
// toolkit owns the selection with matches the application's top-level window, and sandboxed
// applications (whose process ids all look alike) stay apart. One round trip on Qt's connection.

#include "Platform/ClipboardOwner.h"

class X11ClipboardOwner : public ClipboardOwner {
public:
    // Answers at once.
    QCoro::Task<bool> isHeldBy(RunningApplication application) const override;

    // Whether two windows were created by the same client, given the server's resource-id mask
    // (the bits a client chooses; the rest is the client's base). Window 0 matches nothing.
    static bool sameClient(quint32 window, quint32 other, quint32 resourceIdMask);
};
