/*
 * Finds the local process behind an X window in two steps. processOf() first asks the server
 * through the X-Resource extension, and only when that yields no positive id does it read
 * _NET_WM_PID from the window and then from its ancestors. The calls are blocking round trips on
 * the caller's connection, and a failed reply counts as "not known", which ends as 0.
 */
#include "Platform/x11/X11WindowProcess.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

quint32 pidAtom(xcb_connection_t* c)
{
    // The 1 means "only if it exists": a name no client has interned comes back as XCB_NONE, and
    // processOf() then skips the property walk.
    static constexpr const char name[] = "_NET_WM_PID";
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!reply)
        return XCB_NONE;
    const quint32 atom = reply->atom;
    free(reply);
    return atom;
}

qint64 processFromResources(xcb_connection_t* c, quint32 window)
{
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    if (!res || !res->present)
        return 0;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto* reply =
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr);
    if (!reply)
        return 0;
    qint64 pid = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem;
         xcb_res_client_id_value_next(&it)) {
        // The length counts 32-bit values, so an entry without a value is passed over instead of
        // read.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            pid = *xcb_res_client_id_value_value(it.data);
            break;
        }
    }
    free(reply);
    return pid;
}

} // namespace

qint64 X11WindowProcess::processOf(xcb_connection_t* c, quint32 window)
{
    if (!c || window == XCB_NONE)
        return 0;
    // The server knows which local client created the window, whatever window it is.
    if (const qint64 pid = processFromResources(c, window); pid > 0)
        return pid;
    // Without the extension (or for a remote client): the owner's own _NET_WM_PID, or that of
    // the top-level window holding it.
    const quint32 atom = pidAtom(c);
    if (atom == XCB_NONE)
        return 0;
    // At most 16 levels are climbed, each costing two round trips, so a deep tree cannot hold the
    // caller for long.
    for (int depth = 0; depth < 16 && window != XCB_NONE; ++depth) {
        auto* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (property) {
            qint64 pid = 0;
            if (property->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(property) >= 4) {
                quint32 value = 0;
                std::memcpy(&value, xcb_get_property_value(property), sizeof value);
                pid = value;
            }
            free(property);
            if (pid > 0)
                return pid;
        }
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            break;
        const quint32 parent = tree->parent;
        const quint32 root = tree->root;
        free(tree);
        // Stops below the root, so a _NET_WM_PID set on the root is not taken for the owner's.
        if (parent == root)
            break;
        window = parent;
    }
    return 0;
}
