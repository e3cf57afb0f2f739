#include "Platform/x11/X11StickyWindows.h"

#include "Platform/x11/X11Connection.h"

#include <QWindow>

#include <xcb/xcb.h>

namespace {
constexpr quint32 allDesktops = 0xFFFFFFFF;
constexpr quint32 sourceApplication = 1;
} // namespace

void X11StickyWindows::showOnAllWorkspaces(QWindow* window)
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection || !window)
        return;
    const quint32 desktopAtom = X11Connection::atom("_NET_WM_DESKTOP");
    if (!desktopAtom)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());

    // A window that is not mapped yet carries its wish as a property the manager reads on map.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32,
                        1, &allDesktops);

    // A mapped window belongs to the manager, which only listens to requests on the root.
    if (window->isVisible()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = desktopAtom;
        message.data.data32[0] = allDesktops;
        message.data.data32[1] = sourceApplication;
        xcb_send_event(connection, 0, X11Connection::rootWindow(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}
