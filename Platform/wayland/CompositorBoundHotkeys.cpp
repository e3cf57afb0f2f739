/*
 * Keeps a table of key combinations by id and refuses one that a different id holds; registering
 * an id again replaces its combination, and unregistering frees it.
 */
#include "Platform/wayland/CompositorBoundHotkeys.h"

bool CompositorBoundHotkeys::registerHotkey(int id, quint32 evdevCode,
                                            Qt::KeyboardModifiers modifiers)
{
    const Combination combination{evdevCode, modifiers};
    for (auto it = m_registered.cbegin(); it != m_registered.cend(); ++it)
        if (it.key() != id && it.value() == combination)
            return false;
    m_registered.insert(id, combination);
    return true;
}

void CompositorBoundHotkeys::unregisterHotkey(int id)
{
    m_registered.remove(id);
}
