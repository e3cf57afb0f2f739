#pragma once
// Access to Qt's own X connection (through the public native interface) and the few window
// properties the X11 implementations read. Main thread only; everything is absent off X11.

#include <QByteArray>
#include <QString>

struct xcb_connection_t;

namespace X11Connection {

// Qt's xcb connection, or null when the application does not run on X11.
xcb_connection_t* connection();
// The root window of the default screen, or 0.
quint32 rootWindow();
// The atom of this name (created if needed), or 0.
quint32 atom(const char* name);
// The raw value of a window property (up to 64 KiB), or an empty array.
QByteArray windowProperty(quint32 window, quint32 property, quint32 type);
// The window in the root's _NET_ACTIVE_WINDOW, or 0 when there is none or no window manager.
quint32 activeWindow();

} // namespace X11Connection
