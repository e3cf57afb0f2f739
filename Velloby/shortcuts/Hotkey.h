#pragma once
// A global shortcut as stored per correction mode: the key's code on the ANSI layout, a modifier
// mask and the key's label; with the rules for reading it back and for showing it.

#include "Velloby/common/VellMode.h"

#include <QByteArray>
#include <QKeySequence>
#include <QString>
#include <optional>

class Defaults;

struct Hotkey {
    // Modifier bits of `modifiers`. They keep the stored format that shortcuts were first
    // written in; on Linux Command is the Ctrl key, Option is Alt, Control is Super.
    enum Modifier : quint32 {
        Command = 0x100,
        Shift = 0x200,
        Option = 0x800,
        Control = 0x1000,
    };

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString label; // the key alone, e.g. ";" or "F5"

    friend bool operator==(const Hotkey&, const Hotkey&) = default;

    // The settings key of a mode's shortcut: "hotkey.fix", "hotkey.polish".
    static QString storageKey(VellMode mode);
    // Ctrl+; for fix, none for polish.
    static std::optional<Hotkey> defaultHotkey(VellMode mode);
    // The shortcut in force, read from the store each time: no entry → the default; empty
    // data → none (cleared); JSON of a record → that record; anything else → none.
    static std::optional<Hotkey> storedHotkey(VellMode mode, const Defaults& store);

    // The stored form: a JSON object with "keyCode", "modifiers" and "label".
    QByteArray toJson() const;
    // None unless the data is such an object with all three keys of the right kinds.
    static std::optional<Hotkey> fromJson(const QByteArray& data);

    // "Ctrl+", "Alt+", "Shift+", "Super+" for the set bits, in that order; "" for none.
    static QString modifierSymbols(quint32 modifiers);
    // The modifiers followed by the label: "Ctrl+;", "F5".
    static QString displayString(const Hotkey& hotkey);
    // The label of a key: the named keys by code, else the characters the key types (with
    // Shift but no other modifier), in upper case.
    static QString keyName(quint32 keyCode, const QString& charactersIgnoringModifiers);
    // The modifier bits of a key event's modifiers; Ctrl, Alt, Super and Shift only.
    static quint32 carbonModifiers(Qt::KeyboardModifiers flags);
    // The Qt modifiers of modifier bits (the reverse of carbonModifiers).
    static Qt::KeyboardModifiers qtModifiers(quint32 modifiers);
    // The shortcut shown beside a tray menu item: only for one-character labels.
    static std::optional<QKeySequence> menuKeyEquivalent(const std::optional<Hotkey>& hotkey);
};
