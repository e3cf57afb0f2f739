#pragma once
// Global shortcuts that only record what is registered; the test refuses chosen combinations,
// plays presses and switches the keyboard layout (what each physical key types).

#include "Platform/GlobalHotkeys.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QtTest>

class FakeGlobalHotkeys : public GlobalHotkeys {
public:
    // A physical key (its evdev code) with modifiers, as registered.
    struct Chord {
        quint32 evdevCode = 0;
        Qt::KeyboardModifiers modifiers;
        friend bool operator==(const Chord&, const Chord&) = default;
    };

    // What is registered now, by id.
    QMap<int, Chord> registered;
    // Every registration asked for, in order, refused ones included.
    QList<QPair<int, Chord>> requests;
    // Combinations that "another program" holds: registering them fails.
    QList<Chord> taken;
    // What each key types on the current layout; keys not listed type nothing known.
    QHash<quint32, QString> labels;
    // A desktop where the user binds `velloby trigger` in its own settings.
    bool desktopBinding = false;

    bool needsDesktopBinding() const override { return desktopBinding; }

    // A desktop that binds on Velloby's behalf: what it bound per id, its problem text, and
    // whether it has a dialog to change the bindings (opened `changeRequests` times).
    QMap<int, QString> boundTriggers;
    QString problemText;
    bool changeDialog = false;
    int changeRequests = 0;
    QString boundTrigger(int id) const override { return boundTriggers.value(id); }
    QString problem() const override { return problemText; }
    bool canChangeBindings() const override { return changeDialog; }
    void changeBindings() override { ++changeRequests; }
    // The desktop's answer arrives: what it bound, or why not.
    void answer(const QMap<int, QString>& bound, const QString& problem, bool canChange)
    {
        boundTriggers = bound;
        problemText = problem;
        changeDialog = canChange;
        if (onBindingsChanged)
            onBindingsChanged();
    }

    bool registerHotkey(int id, quint32 evdevCode, Qt::KeyboardModifiers modifiers) override
    {
        const Chord chord{evdevCode, modifiers};
        registered.remove(id);
        requests.append({id, chord});
        if (taken.contains(chord) || registered.key(chord, 0) != 0)
            return false;
        registered.insert(id, chord);
        return true;
    }
    void unregisterHotkey(int id) override { registered.remove(id); }
    QString keyLabel(quint32 evdevCode, bool shifted = false) const override
    {
        return shifted ? QString() : labels.value(evdevCode);
    }

    // A press of `chord`: reported if it is registered, as the desktop would.
    bool press(Chord chord)
    {
        const int id = registered.key(chord, 0);
        if (id == 0)
            return false;
        if (onPressed)
            onPressed(id);
        return true;
    }
    // The user picks another layout: the keys type other characters now.
    void switchLayout(const QHash<quint32, QString>& newLabels)
    {
        labels = newLabels;
        if (onLayoutChanged)
            onLayoutChanged();
    }
};

Q_DECLARE_METATYPE(FakeGlobalHotkeys::Chord)

namespace QTest {
inline char* toString(const FakeGlobalHotkeys::Chord& chord)
{
    return qstrdup(QByteArray("key ") + QByteArray::number(chord.evdevCode) + " modifiers 0x" +
                   QByteArray::number(chord.modifiers.toInt(), 16));
}
} // namespace QTest
