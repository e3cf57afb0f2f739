#include "Platform/x11/X11Workspace.h"

#include "Platform/x11/KeystrokePlan.h"
#include "Platform/x11/X11Connection.h"

#include <QCursor>
#include <QDesktopServices>

#include <xcb/xcb.h>

namespace {

quint32 cardinal(const QByteArray& value)
{
    quint32 number = 0;
    if (value.size() >= 4)
        memcpy(&number, value.constData(), 4);
    return number;
}

// The top-level client window holding `window`: the window itself or the nearest ancestor that
// carries _NET_WM_PID or WM_CLASS (the focus may sit on a child window).
quint32 clientWindowOf(xcb_connection_t* c, quint32 window, quint32 root, quint32 pidAtom)
{
    for (int depth = 0; depth < 16 && window != XCB_NONE && window != root &&
                        window != XCB_INPUT_FOCUS_POINTER_ROOT;
         ++depth) {
        if (!X11Connection::windowProperty(window, pidAtom, XCB_ATOM_CARDINAL).isEmpty() ||
            !X11Connection::windowProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).isEmpty())
            return window;
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return XCB_NONE;
        window = tree->parent;
        free(tree);
    }
    return XCB_NONE;
}

} // namespace

QCoro::Task<std::optional<RunningApplication>> X11Workspace::frontmostApplication() const
{
    co_return activeApplication();
}

std::optional<RunningApplication> X11Workspace::activeApplication() const
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return std::nullopt;
    const quint32 root = X11Connection::rootWindow();
    const quint32 pidAtom = X11Connection::atom("_NET_WM_PID");
    quint32 window = X11Connection::activeWindow();
    if (window == XCB_NONE) {
        // No window manager (or nothing active): fall back to the keyboard focus.
        if (auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
            window = clientWindowOf(c, focus->focus, root, pidAtom);
            free(focus);
        }
    }
    if (window == XCB_NONE)
        return std::nullopt;
    // A window without _NET_WM_PID still counts as an application, known by its window only.
    const quint32 pid = cardinal(X11Connection::windowProperty(window, pidAtom, XCB_ATOM_CARDINAL));
    const QStringList windowClass = KeystrokePlan::parseWmClass(
        X11Connection::windowProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
    return RunningApplication{qint64(pid), window, windowClass};
}

void X11Workspace::activate(const RunningApplication& application)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || application.window == 0)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = application.window;
    event.type = X11Connection::atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source: a pager or similar tool acting for the user
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = 0;
    xcb_send_event(c, 0, X11Connection::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

QPoint X11Workspace::cursorPosition() const
{
    return QCursor::pos();
}

bool X11Workspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
