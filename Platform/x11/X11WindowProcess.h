#pragma once
// The local process behind an X window, for windows that carry no properties too (toolkits own
// selections with hidden helper windows).

#include <QtGlobal>

struct xcb_connection_t;

namespace X11WindowProcess {

// The process that created `window`, told by the X-Resource extension, or else the
// _NET_WM_PID of the window or of the top-level window holding it; 0 when neither tells.
qint64 processOf(xcb_connection_t* connection, quint32 window);

} // namespace X11WindowProcess
