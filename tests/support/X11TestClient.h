#pragma once
// A second client of the private X server, as another program would be: a typist pressing
// physical keys through XTEST, and a program that tries to take key combinations.

#include <QtGlobal>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

struct X11TestClient {
    // The left Ctrl key by position (evdev KEY_LEFTCTRL + 8), whatever the layout maps there.
    static constexpr xcb_keycode_t leftCtrlKey = 37;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);

    X11TestClient() = default;
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;
    ~X11TestClient()
    {
        xcb_key_symbols_free(symbols);
        xcb_disconnect(c);
    }

    // The key of a keysym in the server's current mapping (0 when no key types it).
    xcb_keycode_t keycode(xcb_keysym_t sym)
    {
        xcb_key_symbols_t* current = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(current, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(current);
        return code;
    }

    void fake(quint8 type, xcb_keycode_t key)
    {
        xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // A key pressed and released, with Ctrl held when asked, whatever the key types.
    void tap(xcb_keycode_t key, bool withCtrl)
    {
        if (withCtrl)
            fake(XCB_KEY_PRESS, leftCtrlKey);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        if (withCtrl)
            fake(XCB_KEY_RELEASE, leftCtrlKey);
        xcb_flush(c);
    }

    // Ctrl+key pressed and released in one burst, faster than any hand: with the server held
    // for the burst, the release certainly comes while the grab that the press activated is
    // still on, before the grabbing client can let it go.
    void tapWithCtrlInOneBurst(xcb_keysym_t sym)
    {
        xcb_grab_server(c);
        tap(keycode(sym), true);
        xcb_ungrab_server(c);
        xcb_flush(c);
    }

    // Whether the server let this client grab the key with exactly these modifiers.
    bool grabKeycode(xcb_keycode_t key, quint16 modifiers)
    {
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_key_checked(c, 1, root, modifiers, key,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    bool grab(xcb_keysym_t sym, quint16 modifiers) { return grabKeycode(keycode(sym), modifiers); }

    // Whether the key is free to grab with these modifiers; leaves it free.
    bool canGrabKeycode(xcb_keycode_t key, quint16 modifiers)
    {
        if (!grabKeycode(key, modifiers))
            return false;
        xcb_ungrab_key(c, key, root, modifiers);
        xcb_flush(c);
        return true;
    }
    bool canGrab(xcb_keysym_t sym, quint16 modifiers)
    {
        return canGrabKeycode(keycode(sym), modifiers);
    }
};
