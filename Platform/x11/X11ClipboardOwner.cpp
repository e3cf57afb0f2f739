/*
 * Asks the X server who owns the clipboard and compares that window's client with the
 * application's.
 */
#include "Platform/x11/X11ClipboardOwner.h"

#include "Platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>

bool X11ClipboardOwner::sameClient(quint32 window, quint32 other, quint32 resourceIdMask)
{
    if (window == XCB_NONE || other == XCB_NONE)
        return false;
    // With mask 0x1fffff, windows 0x3a00001 and 0x3a00007 share base 0x3a00000 and match;
    // 0x3c00001 does not.
    return (window & ~resourceIdMask) == (other & ~resourceIdMask);
}

QCoro::Task<bool> X11ClipboardOwner::isHeldBy(RunningApplication application) const
{
    xcb_connection_t* c = X11Connection::connection();
    const quint32 clipboard = X11Connection::atom("CLIPBOARD");
    if (!c || clipboard == XCB_NONE || application.window == 0)
        co_return false;
    auto* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    if (!reply)
        co_return false;
    // An unowned clipboard gives window 0 here, which sameClient() rejects.
    const quint32 owner = reply->owner;
    free(reply);
    co_return sameClient(owner, application.window, xcb_get_setup(c)->resource_id_mask);
}
