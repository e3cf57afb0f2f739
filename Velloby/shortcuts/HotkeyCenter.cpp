#include "Velloby/shortcuts/HotkeyCenter.h"

#include "Platform/Defaults.h"
#include "Platform/GlobalHotkeys.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PhysicalKeys.h"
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
    // The grabs stay on their keys; what changes is the label the default is shown with.
    m_hotkeys.onLayoutChanged = [self] {
        if (!self)
            return;
        Q_EMIT self->keyboardLayoutChanged();
        self->m_notifications.post(AppSettings::shortcutsChangedNotification());
    };
    m_hotkeys.onBindingsChanged = [self] {
        if (self)
            Q_EMIT self->desktopBindingsChanged();
    };
}

QString HotkeyCenter::desktopBinding(VellMode mode) const
{
    return m_hotkeys.boundTrigger(hotkeyId(mode));
}

QString HotkeyCenter::shortcutsProblem() const
{
    return m_hotkeys.problem();
}

bool HotkeyCenter::canChangeDesktopBindings() const
{
    return m_hotkeys.canChangeBindings();
}

void HotkeyCenter::changeDesktopBindings()
{
    m_hotkeys.changeBindings();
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

QString HotkeyCenter::keyLabel(quint32 position, bool shifted) const
{
    const auto evdev = PhysicalKeys::evdevCode(position);
    return evdev ? m_hotkeys.keyLabel(*evdev, shifted) : QString();
}

std::optional<Hotkey> HotkeyCenter::defaultHotkey(VellMode mode) const
{
    std::optional<Hotkey> hotkey = Hotkey::defaultHotkey(mode);
    // The default's ";" is the US layout's; on a German one the same key types "ö".
    if (hotkey) {
        if (QString label = keyLabel(hotkey->keyCode, false); !label.isEmpty())
            hotkey->label = label;
    }
    return hotkey;
}

std::optional<Hotkey> HotkeyCenter::storedHotkey(VellMode mode) const
{
    if (!m_store.contains(Hotkey::storageKey(mode)))
        return defaultHotkey(mode);
    return Hotkey::storedHotkey(mode, m_store);
}

QList<VellMode> HotkeyCenter::registerAll()
{
    unregisterAll();
    m_unsupported.clear();
    QList<VellMode> refused;
    for (VellMode mode : VellModes::all) {
        const std::optional<Hotkey> hotkey = storedHotkey(mode);
        if (!hotkey)
            continue;
        // A stored position with no key on a PC keyboard is not another program's doing.
        const std::optional<quint32> evdev = PhysicalKeys::evdevCode(hotkey->keyCode);
        if (!evdev) {
            m_unsupported.append(mode);
            continue;
        }
        if (m_hotkeys.registerHotkey(hotkeyId(mode), *evdev, Hotkey::qtModifiers(hotkey->modifiers)))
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

bool HotkeyCenter::needsDesktopBinding() const
{
    return m_hotkeys.needsDesktopBinding();
}
