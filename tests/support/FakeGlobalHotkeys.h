#pragma once
// Global shortcuts that only record what is registered; the test refuses chosen combinations
// and plays presses.

#include "Platform/GlobalHotkeys.h"

#include <QList>
#include <QMap>

class FakeGlobalHotkeys : public GlobalHotkeys {
public:
    // What is registered now, by id.
    QMap<int, QKeyCombination> registered;
    // Every registration asked for, in order, refused ones included.
    QList<QPair<int, QKeyCombination>> requests;
    // Combinations that "another program" holds: registering them fails.
    QList<QKeyCombination> taken;

    bool registerHotkey(int id, QKeyCombination combination) override
    {
        registered.remove(id);
        requests.append({id, combination});
        if (taken.contains(combination) || registered.key(combination, 0) != 0)
            return false;
        registered.insert(id, combination);
        return true;
    }
    void unregisterHotkey(int id) override { registered.remove(id); }

    // A press of `combination`: reported if it is registered, as the desktop would.
    bool press(QKeyCombination combination)
    {
        const int id = registered.key(combination, 0);
        if (id == 0)
            return false;
        if (onPressed)
            onPressed(id);
        return true;
    }
};
