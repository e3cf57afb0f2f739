#pragma once
// Global shortcuts on a Wayland desktop that offers no way for an application to claim one
// (sway and other wlroots compositors): the user binds `velloby trigger fix|polish` in the
// compositor's own configuration instead, which reaches Velloby over D-Bus. Registrations are
// kept so the rest of Velloby knows the chosen combinations; only a combination that another id
// holds already is refused, as nothing else here can take it.

#include "Platform/GlobalHotkeys.h"

#include <QHash>
#include <utility>

class CompositorBoundHotkeys : public GlobalHotkeys {
public:
    bool registerHotkey(int id, quint32 evdevCode, Qt::KeyboardModifiers modifiers) override;
    void unregisterHotkey(int id) override;
    bool needsDesktopBinding() const override { return true; }

    using Combination = std::pair<quint32, Qt::KeyboardModifiers>;
    // The combinations registered now, by id.
    const QHash<int, Combination>& registered() const { return m_registered; }

private:
    QHash<int, Combination> m_registered;
};
