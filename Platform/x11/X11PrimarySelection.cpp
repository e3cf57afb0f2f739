#include "Platform/x11/X11PrimarySelection.h"

#include "Platform/LogCategories.h"
#include "Platform/ReadableWait.h"
#include "Platform/x11/X11WindowProcess.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

namespace {

quint32 internAtom(xcb_connection_t* c, const char* name)
{
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    free(reply);
    return atom;
}

} // namespace

X11PrimarySelection::X11PrimarySelection() = default;

X11PrimarySelection::~X11PrimarySelection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11PrimarySelection::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) {
        // The server went away; a later read may find a new one.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    // An unmapped window of our own to receive the converted text on.
    m_window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    m_primary = XCB_ATOM_PRIMARY;
    m_utf8 = internAtom(c, "UTF8_STRING");
    m_property = internAtom(c, "_VELLOBY_PRIMARY");
    m_incr = internAtom(c, "INCR");
    xcb_flush(c);
    return true;
}

quint32 X11PrimarySelection::owner() const
{
    auto* reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_primary), nullptr);
    if (!reply)
        return XCB_NONE;
    const quint32 window = reply->owner;
    free(reply);
    return window;
}

QCoro::Task<std::optional<PrimaryText>> X11PrimarySelection::read()
{
    if (!connect())
        co_return std::nullopt;
    xcb_connection_t* c = m_connection;
    const quint32 ownerBefore = owner();
    if (ownerBefore == XCB_NONE)
        co_return std::nullopt;
    const qint64 pid = X11WindowProcess::processOf(c, ownerBefore);

    // Events of earlier, abandoned reads must not be taken for this one's answer.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c))
        free(stale);
    xcb_delete_property(c, m_window, m_property);
    xcb_convert_selection(c, m_window, m_primary, m_utf8, m_property, XCB_CURRENT_TIME);
    xcb_flush(c);

    bool answered = false;
    bool refused = false;
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < answerTimeoutMs && !xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->requestor == m_window && notify->selection == m_primary) {
                    answered = true;
                    refused = notify->property == XCB_NONE;
                }
            }
            free(event);
        }
        // Woken by the answer itself: the events the polls above took are all handled, so the
        // next one makes the connection readable.
        const qint64 left = answerTimeoutMs - clock.elapsed();
        if (!answered && left > 0)
            co_await waitUntilReadable(xcb_get_file_descriptor(c), std::chrono::milliseconds(left));
    }
    if (!answered || refused)
        co_return std::nullopt;

    // The text of a selection Velloby accepts fits in one property; an incremental transfer
    // means far more than that, and is not taken.
    auto* property = xcb_get_property_reply(
        c, xcb_get_property(c, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr);
    if (!property)
        co_return std::nullopt;
    std::optional<PrimaryText> result;
    if (property->type == m_utf8 && property->format == 8)
        result = PrimaryText{
            QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property)),
                              xcb_get_property_value_length(property)),
            pid};
    else if (property->type == m_incr)
        qCInfo(lcPlatformX11, "The selection is offered in pieces (very large); it is not read");
    free(property);

    // A selection that changed hands meanwhile may be anyone's.
    if (owner() != ownerBefore)
        co_return std::nullopt;
    co_return result;
}
