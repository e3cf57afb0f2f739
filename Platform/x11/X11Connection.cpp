/*
 * Answers small queries about the X server over the connection Qt already holds, so nothing here
 * opens or closes one. Each call asks afresh and keeps no state. Failure travels as 0 or an empty
 * array: without a connection, activeWindow passes window 0 to windowProperty, gets no bytes back
 * and returns 0.
 */
#include "Platform/x11/X11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace X11Connection {

xcb_connection_t* connection()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

quint32 rootWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : 0;
}

quint32 atom(const char* name)
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    if (!reply)
        return 0;
    const quint32 result = reply->atom;
    free(reply);
    return result;
}

QByteArray windowProperty(quint32 window, quint32 property, quint32 type)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_NONE || property == XCB_NONE)
        return {};
    // The length counts 4-byte units, so 16384 allows 65536 bytes and a longer property is cut
    // there.
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 16384), nullptr);
    if (!reply)
        return {};
    QByteArray value;
    // A property of a type other than the one asked for arrives without bytes, so it too gives an
    // empty array.
    if (reply->type != XCB_NONE)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

quint32 activeWindow()
{
    const QByteArray value =
        windowProperty(rootWindow(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (value.size() < 4)
        return 0;
    quint32 window = 0;
    memcpy(&window, value.constData(), 4);
    return window;
}

} // namespace X11Connection
