/*
 * Converts shortcuts between the stored JSON, the text shown to the user and Qt's own key types. A
 * stored setting passes from storageKey through fromJson, which checks the fields before a Hotkey
 * exists, and toJson writes the same three fields back. The label is chosen once by keyName and
 * then kept in the record, so displayString and menuKeyEquivalent work from the label and never
 * look at the key code. Nothing is cached here, so a changed setting takes effect at the next
 * read.
 */
#include "Velloby/shortcuts/Hotkey.h"

#include "Platform/Defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
// Keys whose label is a fixed name or glyph rather than the character they type.
QString specialKeyName(quint32 keyCode)
{
    // Return (36) and keypad Enter (76) share one glyph, so they look alike when shown, yet they
    // stay different shortcuts because operator== also compares the code.
    switch (keyCode) {
    case 36:
    case 76:
        return QStringLiteral("↩");
    case 48:
        return QStringLiteral("⇥");
    case 49:
        return QStringLiteral("Space");
    case 123:
        return QStringLiteral("←");
    case 124:
        return QStringLiteral("→");
    case 125:
        return QStringLiteral("↓");
    case 126:
        return QStringLiteral("↑");
    case 122:
        return QStringLiteral("F1");
    case 120:
        return QStringLiteral("F2");
    case 99:
        return QStringLiteral("F3");
    case 118:
        return QStringLiteral("F4");
    case 96:
        return QStringLiteral("F5");
    case 97:
        return QStringLiteral("F6");
    case 98:
        return QStringLiteral("F7");
    case 100:
        return QStringLiteral("F8");
    case 101:
        return QStringLiteral("F9");
    case 109:
        return QStringLiteral("F10");
    case 103:
        return QStringLiteral("F11");
    case 111:
        return QStringLiteral("F12");
    default:
        return {};
    }
}

// Keys that type no character on Linux; without a name their label would be empty.
QString navigationKeyName(quint32 keyCode)
{
    // No code here also appears in specialKeyName, so the order in which keyName asks the two
    // tables does not affect the label.
    switch (keyCode) {
    case 105:
        return QStringLiteral("F13");
    case 107:
        return QStringLiteral("F14");
    case 113:
        return QStringLiteral("F15");
    case 106:
        return QStringLiteral("F16");
    case 64:
        return QStringLiteral("F17");
    case 79:
        return QStringLiteral("F18");
    case 80:
        return QStringLiteral("F19");
    case 90:
        return QStringLiteral("F20");
    case 114:
        return QStringLiteral("Insert");
    case 115:
        return QStringLiteral("Home");
    case 119:
        return QStringLiteral("End");
    case 116:
        return QStringLiteral("Page Up");
    case 121:
        return QStringLiteral("Page Down");
    case 117:
        return QStringLiteral("Delete");
    case 71:
        return QStringLiteral("Clear");
    default:
        return {};
    }
}

// A JSON number that is a whole number fitting 32 unsigned bits.
std::optional<quint32> unsigned32(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast, as converting an out-of-range double to quint32 is
    // undefined. Written as a negated test, it also turns away NaN. A value of 41 passes, while -1
    // and 41.5 do not.
    if (!(d >= 0 && d <= 4294967295.0) || std::floor(d) != d)
        return std::nullopt;
    return static_cast<quint32>(d);
}
} // namespace

QString Hotkey::storageKey(VellMode mode)
{
    // The raw value becomes part of the stored key, so changing it would leave shortcuts saved
    // under the old key unread.
    return QStringLiteral("hotkey.") + VellModes::rawValue(mode);
}

std::optional<Hotkey> Hotkey::defaultHotkey(VellMode mode)
{
    // Code 41 is the semicolon key in the VirtualKeys table. The label is the ANSI one;
    // HotkeyCenter replaces it when the active layout types something else there.
    if (mode == VellMode::Fix)
        return Hotkey{41, Command, QStringLiteral(";")};
    return std::nullopt;
}

std::optional<Hotkey> Hotkey::storedHotkey(VellMode mode, const Defaults& store)
{
    const QString key = storageKey(mode);
    if (!store.contains(key))
        return defaultHotkey(mode);
    // Anything stored that is not data (edited by hand, written by something else) decodes
    // to nothing, like undecodable data: the user gets no shortcut rather than a surprise.
    const std::optional<QByteArray> data = store.dataValue(key);
    // HotkeyCenter::save writes empty data to clear a shortcut. That must stay distinct from a
    // missing entry, which would bring the default back.
    if (!data || data->isEmpty())
        return std::nullopt;
    return fromJson(*data);
}

QByteArray Hotkey::toJson() const
{
    // QJsonValue has no quint32 constructor; qint64 holds the full unsigned range and settles the
    // overload. Ctrl+; is written with keyCode 41, modifiers 256 and label ";".
    const QJsonObject o{{QStringLiteral("keyCode"), static_cast<qint64>(keyCode)},
                        {QStringLiteral("modifiers"), static_cast<qint64>(modifiers)},
                        {QStringLiteral("label"), label}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Hotkey> Hotkey::fromJson(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const auto keyCode = unsigned32(o.value(QStringLiteral("keyCode")));
    const auto modifiers = unsigned32(o.value(QStringLiteral("modifiers")));
    const QJsonValue label = o.value(QStringLiteral("label"));
    // The first two tests ask whether a number was read, not whether it is nonzero: key code 0 is
    // the A key, and modifiers may be 0 for a key that stands alone.
    if (!keyCode || !modifiers || !label.isString())
        return std::nullopt;
    return Hotkey{*keyCode, *modifiers, label.toString()};
}

QString Hotkey::modifierSymbols(quint32 modifiers)
{
    QString s;
    // Every name carries its own plus sign, so displayString can append the label directly: 0x300
    // gives "Ctrl+Shift+", and with F5 "Ctrl+Shift+F5".
    if (modifiers & Command)
        s += QStringLiteral("Ctrl+");
    if (modifiers & Option)
        s += QStringLiteral("Alt+");
    if (modifiers & Shift)
        s += QStringLiteral("Shift+");
    if (modifiers & Control)
        s += QStringLiteral("Super+");
    return s;
}

QString Hotkey::displayString(const Hotkey& hotkey)
{
    return modifierSymbols(hotkey.modifiers) + hotkey.label;
}

QString Hotkey::keyName(quint32 keyCode, const QString& charactersIgnoringModifiers)
{
    // An empty name means that the table does not know the code, so a named key wins over whatever
    // text came with the event.
    if (QString name = specialKeyName(keyCode); !name.isEmpty())
        return name;
    if (QString name = navigationKeyName(keyCode); !name.isEmpty())
        return name;
    // QString::toUpper uses the locale-independent Unicode case mapping.
    return charactersIgnoringModifiers.toUpper();
}

quint32 Hotkey::carbonModifiers(Qt::KeyboardModifiers flags)
{
    quint32 m = 0;
    // The names cross over here: Qt's Control sets Command, and Qt's Meta sets Control. Other
    // flags, such as KeypadModifier, are dropped, so they cannot make two equal shortcuts compare
    // as different. Ctrl with Shift gives 0x100 | 0x200 = 0x300.
    if (flags & Qt::ControlModifier)
        m |= Command;
    if (flags & Qt::AltModifier)
        m |= Option;
    if (flags & Qt::MetaModifier)
        m |= Control;
    if (flags & Qt::ShiftModifier)
        m |= Shift;
    return m;
}

Qt::KeyboardModifiers Hotkey::qtModifiers(quint32 modifiers)
{
    Qt::KeyboardModifiers m;
    // Must mirror carbonModifiers bit for bit, or a shortcut would be registered with other
    // modifiers than those recorded. Unknown bits in stored data are ignored.
    if (modifiers & Command)
        m |= Qt::ControlModifier;
    if (modifiers & Option)
        m |= Qt::AltModifier;
    if (modifiers & Control)
        m |= Qt::MetaModifier;
    if (modifiers & Shift)
        m |= Qt::ShiftModifier;
    return m;
}

std::optional<QKeySequence> Hotkey::menuKeyEquivalent(const std::optional<Hotkey>& hotkey)
{
    // The size counts UTF-16 units, so an empty label and names such as "F5" or "Space" give no
    // menu shortcut.
    if (!hotkey || hotkey->label.size() != 1)
        return std::nullopt;
    const QChar c = hotkey->label.at(0);
    int key = 0;
    switch (c.unicode()) {
    case u'↩':
        key = Qt::Key_Return;
        break;
    case u'⇥':
        key = Qt::Key_Tab;
        break;
    case u'←':
        key = Qt::Key_Left;
        break;
    case u'→':
        key = Qt::Key_Right;
        break;
    case u'↓':
        key = Qt::Key_Down;
        break;
    case u'↑':
        key = Qt::Key_Up;
        break;
    default:
        // Qt names a character key by its upper-case code point; a shortcut matches the key
        // whatever its case.
        if (c.isSurrogate() || !c.isPrint())
            return std::nullopt;
        key = c.toUpper().unicode();
        break;
    }
    // A label ";" with Command becomes Ctrl+;. Keypad Enter appears as Return, since both have the
    // same label.
    return QKeySequence(QKeyCombination(qtModifiers(hotkey->modifiers), Qt::Key(key)));
}
