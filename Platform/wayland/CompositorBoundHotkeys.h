#pragma once
// Global shortcuts on a Wayland desktop that offers no way for an application to claim one
// (sway and other wlroots compositors): the user binds `velloby trigger fix|polish` in the
// compositor's own configuration instead, which reaches Velloby over D-Bus. Registrations are
// kept so the rest of Velloby knows the chosen combinations, and never reported as taken by
// another program: nothing here can be refused.

#include "Platform/GlobalHotkeys.h"

#include <QHash>

class CompositorBoundHotkeys : public GlobalHotkeys {
public:
    bool registerHotkey(int id, QKeyCombination combination) override;
    void unregisterHotkey(int id) override;

    // The combinations registered now, by id.
    const QHash<int, QKeyCombination>& registered() const { return m_registered; }

private:
    QHash<int, QKeyCombination> m_registered;
};
