#pragma once
// Global shortcuts on X11: passive key grabs on the root window through Qt's own connection to
// the X server, with the presses picked out of Qt's event stream. A shortcut is grabbed on its
// physical key (X keycode = evdev code + 8); the keyboard's layout only gives it a label.

#include "Platform/GlobalHotkeys.h"
#include "Platform/x11/X11ModifierMasks.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>

struct xcb_connection_t;
struct _XCBKeySymbols;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

class X11GlobalHotkeys : public GlobalHotkeys, public QAbstractNativeEventFilter {
public:
    // Uses the X11 connection of the running QGuiApplication; without one (offscreen,
    // Wayland without X) every registration is refused.
    X11GlobalHotkeys();
    ~X11GlobalHotkeys() override;

    bool registerHotkey(int id, quint32 evdevCode, Qt::KeyboardModifiers modifiers) override;
    void unregisterHotkey(int id) override;
    QString keyLabel(quint32 evdevCode, bool shifted = false) const override;

    bool isAvailable() const { return m_connection != nullptr; }
    // How many auto-repeated presses of held shortcuts were swallowed so far.
    int repeatsSwallowed() const { return m_repeatsSwallowed; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
    };
    struct Registration {
        quint32 evdevCode = 0;
        Qt::KeyboardModifiers qtModifiers;
        quint16 modifiers = 0;
        quint8 keycode = 0;
        QList<Grab> grabs;
    };

    void readKeyboard();
    void readLayout();
    void freeLayout();
    bool handleXkbEvent(const void* event);
    bool resolve(Registration& registration) const;
    bool grab(Registration& registration);
    void ungrab(Registration& registration);
    void regrabAll();
    bool handleKeyPress(const void* event);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    _XCBKeySymbols* m_symbols = nullptr;
    X11ModifierMasks m_masks;
    QHash<int, Registration> m_registrations;
    // Keys that fired and have not been released since, with the server time of their latest
    // press: their auto-repeat is swallowed.
    QHash<quint8, quint32> m_held;
    // Server time of the latest core release of a held key, seen while our grab was active.
    QHash<quint8, quint32> m_grabbedReleases;
    bool m_seesReleases = false;
    int m_repeatsSwallowed = 0;
    quint8 m_inputOpcode = 0;
    quint8 m_xkbFirstEvent = 0;
    // The keyboard's layouts and the active one, for the labels.
    xkb_context* m_xkbContext = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_xkbState = nullptr;
    qint32 m_keyboardDevice = -1;
    quint32 m_activeLayout = 0;
    // Keyboard-mapping changes arrive in bursts; one re-grab after the burst is enough.
    QTimer m_regrabTimer;
};
