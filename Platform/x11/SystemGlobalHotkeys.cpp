#include "Platform/GlobalHotkeys.h"

#include "Platform/wayland/CompositorBoundHotkeys.h"
#include "Platform/wayland/WaylandPlatform.h"
#include "Platform/x11/X11GlobalHotkeys.h"

GlobalHotkeys& GlobalHotkeys::system()
{
    // Created on first use, after the QGuiApplication, whose X11 connection it uses. A Wayland
    // session has no grabs: the compositor's own bindings run `velloby trigger` instead.
    static GlobalHotkeys* instance =
        WaylandPlatform::isWaylandSession() ? static_cast<GlobalHotkeys*>(new CompositorBoundHotkeys)
                                            : new X11GlobalHotkeys;
    return *instance;
}
