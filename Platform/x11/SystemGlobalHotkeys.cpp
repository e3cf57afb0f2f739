#include "Platform/GlobalHotkeys.h"

#include "Platform/x11/X11GlobalHotkeys.h"

GlobalHotkeys& GlobalHotkeys::system()
{
    // Created on first use, after the QGuiApplication, whose X11 connection it uses.
    static X11GlobalHotkeys* instance = new X11GlobalHotkeys;
    return *instance;
}
