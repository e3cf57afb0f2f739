#include "Velloby/shortcuts/HotkeyCenter.h"

#include "Platform/Defaults.h"
#include "Platform/GlobalHotkeys.h"
#include "Platform/NotificationCenter.h"
#include "Velloby/shortcuts/VirtualKeys.h"
#include "Velloby/common/AppSettings.h"

#include <QPointer>

HotkeyCenter::HotkeyCenter(Defaults& store, GlobalHotkeys& hotkeys,
                           NotificationCenter& notifications, QObject* parent)
    : QObject(parent), m_store(store), m_hotkeys(hotkeys), m_notifications(notifications)
{
    // The press arrives in the middle of event processing; the run it starts must not. The
    // queued call is dropped if this center is gone by then, and an unknown id does nothing.
    QPointer<HotkeyCenter> self(this);
    m_hotkeys.onPressed = [self](int id) {
        if (self)
            QMetaObject::invokeMethod(
                self, [self, id] { self->dispatch(id); }, Qt::QueuedConnection);
    };
}

int HotkeyCenter::hotkeyId(VellMode mode)
{
    return VellModes::all.indexOf(mode) + 1;
}

void HotkeyCenter::dispatch(int id)
{
    const int index = id - 1;
    if (index < 0 || index >= VellModes::all.size() || !onHotkey)
        return;
    onHotkey(VellModes::all.at(index));
}

std::optional<Hotkey> HotkeyCenter::storedHotkey(VellMode mode) const
{
    return Hotkey::storedHotkey(mode, m_store);
}

QList<VellMode> HotkeyCenter::registerAll()
{
    unregisterAll();
    QList<VellMode> refused;
    for (VellMode mode : VellModes::all) {
        const std::optional<Hotkey> hotkey = storedHotkey(mode);
        if (!hotkey)
            continue;
        // A key code this keyboard has no key for cannot be registered: a refusal like any other.
        const std::optional<QKeyCombination> key = VirtualKeys::toQtKey(hotkey->keyCode);
        const bool registered =
            key && m_hotkeys.registerHotkey(
                       hotkeyId(mode), QKeyCombination(key->keyboardModifiers() |
                                                           Hotkey::qtModifiers(hotkey->modifiers),
                                                       key->key()));
        if (registered)
            m_registered.append(mode);
        else
            refused.append(mode);
    }
    return refused;
}

void HotkeyCenter::unregisterAll()
{
    for (VellMode mode : std::as_const(m_registered))
        m_hotkeys.unregisterHotkey(hotkeyId(mode));
    m_registered.clear();
}

void HotkeyCenter::save(const std::optional<Hotkey>& hotkey, VellMode mode)
{
    m_store.setData(Hotkey::storageKey(mode), hotkey ? hotkey->toJson() : QByteArray());
    registerAll();
    m_notifications.post(AppSettings::shortcutsChangedNotification());
}

void HotkeyCenter::resetToDefaults()
{
    for (VellMode mode : VellModes::all)
        m_store.remove(Hotkey::storageKey(mode));
    registerAll();
    m_notifications.post(AppSettings::shortcutsChangedNotification());
}
