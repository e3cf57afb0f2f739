// Shortcut records: stored states, labels, key names, modifier and key translation.
#include "Platform/Defaults.h"
#include "tests/support/TempSettings.h"
#include "Velloby/shortcuts/Hotkey.h"
#include "Velloby/shortcuts/VirtualKeys.h"
#include "Platform/PhysicalKeys.h"
#include "Platform/x11/X11ModifierMasks.h"

#include <QtTest>

using OptionalHotkey = std::optional<Hotkey>;
using OptionalText = std::optional<QString>;
// QTest keeps each data column by its meta type, and QFETCH fails when the type it names differs
// from the one given to addColumn. These declarations introduce the project's own types, and the
// optionals around them, to that system.
Q_DECLARE_METATYPE(OptionalHotkey)
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(VellMode)
Q_DECLARE_METATYPE(Hotkey)

namespace {
// How a test leaves the stored entry.
enum class Stored { Absent, Empty, Json, NotData };
} // namespace
// Stays outside the unnamed namespace because the macro specializes a Qt template, which must be
// done at global scope.
Q_DECLARE_METATYPE(Stored)

class TestHotkey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this slot first and then runs storedHotkey() once per row. The values in a row
    // are matched to the columns by position, so a new column means a new value at the same place
    // in every row.
    void storedHotkey_data()
    {
        QTest::addColumn<VellMode>("mode");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<OptionalHotkey>("expected");

        // Command is bit 0x100, which is 256 in the JSON rows below, and it is the modifier shown
        // as Ctrl. The first number is a key position, so 41 and 40 stand for the semicolon and K
        // keys, whatever the label says.
        const Hotkey ctrlSemicolon{41, Hotkey::Command, QStringLiteral(";")};
        const Hotkey ctrlK{40, Hotkey::Command, QStringLiteral("K")};
        // Only an entry that was never written falls back to the default, and only Fix has one. An
        // entry that exists but is empty means the user has no shortcut, so Absent and Empty must
        // stay distinct: merging them would bring a cleared Ctrl+; back.
        QTest::newRow("fix never set: Ctrl+;")
            << VellMode::Fix << Stored::Absent << QByteArray() << OptionalHotkey(ctrlSemicolon);
        QTest::newRow("polish never set: none")
            << VellMode::Polish << Stored::Absent << QByteArray() << OptionalHotkey();
        QTest::newRow("fix cleared: none, not the default")
            << VellMode::Fix << Stored::Empty << QByteArray() << OptionalHotkey();
        QTest::newRow("polish record")
            << VellMode::Polish << Stored::Json
            << QByteArray(R"({"keyCode":40,"modifiers":256,"label":"K"})") << OptionalHotkey(ctrlK);
        QTest::newRow("key order does not matter")
            << VellMode::Fix << Stored::Json
            << QByteArray(R"({"label":"K","modifiers":256,"keyCode":40})") << OptionalHotkey(ctrlK);
        QTest::newRow("polish not JSON: none")
            << VellMode::Polish << Stored::Json << QByteArray("Cmd-K please") << OptionalHotkey();
        // These bytes are neither UTF-8 nor JSON. A damaged entry counts as present, so the answer
        // is no shortcut instead of the Fix default.
        QTest::newRow("fix not JSON: none, not the default")
            << VellMode::Fix << Stored::Json << QByteArray("\xff\xfe{") << OptionalHotkey();
        // From here on the data parses as JSON but breaks the record's shape. All three members
        // are required and none is coerced: "40" is not read as 40, -1 is not wrapped into a large
        // unsigned number, and 40.5 is not cut down to 40. Each of these rejects the whole record
        // instead of filling the gap.
        QTest::newRow("label missing")
            << VellMode::Fix << Stored::Json << QByteArray(R"({"keyCode":40,"modifiers":256})")
            << OptionalHotkey();
        QTest::newRow("key code as text")
            << VellMode::Fix << Stored::Json
            << QByteArray(R"({"keyCode":"40","modifiers":256,"label":"K"})") << OptionalHotkey();
        QTest::newRow("negative modifiers")
            << VellMode::Fix << Stored::Json
            << QByteArray(R"({"keyCode":40,"modifiers":-1,"label":"K"})") << OptionalHotkey();
        QTest::newRow("fractional key code")
            << VellMode::Fix << Stored::Json
            << QByteArray(R"({"keyCode":40.5,"modifiers":256,"label":"K"})") << OptionalHotkey();
        QTest::newRow("a JSON array")
            << VellMode::Fix << Stored::Json << QByteArray("[40,256,\"K\"]") << OptionalHotkey();
        // The data column is unused here; storedHotkey() writes the string "Ctrl+;" itself. That
        // is the very text of the Fix default, so the expected empty result shows that the string
        // is not parsed and that the default does not step in either.
        QTest::newRow("a plain string instead of data")
            << VellMode::Fix << Stored::NotData << QByteArray() << OptionalHotkey();
    }

    void storedHotkey()
    {
        QFETCH(VellMode, mode);
        QFETCH(Stored, stored);
        QFETCH(QByteArray, data);
        QFETCH(OptionalHotkey, expected);

        // Each row gets its own settings, so nothing stored by one row can be read by the next.
        TempSettings settings;
        const QString key = Hotkey::storageKey(mode);
        // Absent has no branch on purpose: the key is simply never written. Empty does write, with
        // a zero-length value, and that is what sets it apart from Absent.
        if (stored == Stored::Empty)
            settings.store().setData(key, {});
        else if (stored == Stored::Json)
            settings.store().setData(key, data);
        else if (stored == Stored::NotData)
            settings.store().setString(key, QStringLiteral("Ctrl+;"));

        // The first read goes through the store that was just written and the second through a
        // reopened one. A row that fails only in the second comparison therefore points at how the
        // value is saved, not at how it is parsed.
        QCOMPARE(Hotkey::storedHotkey(mode, settings.store()), expected);
        // The next launch reads the same.
        QCOMPARE(Hotkey::storedHotkey(mode, *settings.reopen()), expected);
    }

    void storageKeys()
    {
        // The names are spelled out because they are what lies in users' settings. storedHotkey()
        // would still pass after a rename, since it writes and reads through storageKey(), but
        // existing shortcuts would no longer be found.
        QCOMPARE(Hotkey::storageKey(VellMode::Fix), QStringLiteral("hotkey.fix"));
        QCOMPARE(Hotkey::storageKey(VellMode::Polish), QStringLiteral("hotkey.polish"));
    }

    void jsonRoundTrip_data()
    {
        QTest::addColumn<Hotkey>("hotkey");
        QTest::newRow("Ctrl+K") << Hotkey{40, Hotkey::Command, QStringLiteral("K")};
        QTest::newRow("F5") << Hotkey{96, 0, QStringLiteral("F5")};
        // 0x1b00 is all four modifiers together: 0x100 + 0x200 + 0x800 + 0x1000. The quote and the
        // backslash need escaping in JSON, and the two other characters take several bytes in
        // UTF-8, the last one also two QChars.
        QTest::newRow("all modifiers, odd label") << Hotkey{41, 0x1b00, QStringLiteral("\"\\ä😀")};
    }

    void jsonRoundTrip()
    {
        QFETCH(Hotkey, hotkey);
        // Reads the bytes with Qt's own parser before trying fromJson(). If toJson() and
        // fromJson() both changed a member name, the round trip alone would still succeed while
        // records already stored became unreadable.
        const QJsonObject o = QJsonDocument::fromJson(hotkey.toJson()).object();
        QCOMPARE(o.value(QStringLiteral("keyCode")).toInteger(), qint64(hotkey.keyCode));
        QCOMPARE(o.value(QStringLiteral("modifiers")).toInteger(), qint64(hotkey.modifiers));
        QCOMPARE(o.value(QStringLiteral("label")).toString(), hotkey.label);
        QCOMPARE(Hotkey::fromJson(hotkey.toJson()), OptionalHotkey(hotkey));
    }

    void displayString_data()
    {
        QTest::addColumn<Hotkey>("hotkey");
        QTest::addColumn<QString>("expected");
        // Dereferencing the optional relies on Fix having a default; Polish has none and could not
        // be used this way. The bare literals fit the QString column because QTest converts a
        // const char* in a row to a QString.
        QTest::newRow("default fix") << *Hotkey::defaultHotkey(VellMode::Fix) << "Ctrl+;";
        QTest::newRow("F5 alone") << Hotkey{96, 0, QStringLiteral("F5")} << "F5";
        QTest::newRow("Option") << Hotkey{40, Hotkey::Option, QStringLiteral("K")} << "Alt+K";
        // The record's Control bit is not the Ctrl key. Command is shown as Ctrl and Control as
        // Super, so swapping the two by name would label shortcuts wrongly.
        QTest::newRow("Control is Super")
            << Hotkey{40, Hotkey::Control, QStringLiteral("K")} << "Super+K";
        QTest::newRow("Command Shift")
            << Hotkey{40, Hotkey::Command | Hotkey::Shift, QStringLiteral("K")} << "Ctrl+Shift+K";
        // The order belongs to the text, not to the bits. Going up by value, 0x100, 0x200, 0x800,
        // 0x1000 would give Ctrl+Shift+Alt+Super, while the expected text puts Alt before Shift.
        QTest::newRow("all four in fixed order")
            << Hotkey{40, Hotkey::Control | Hotkey::Shift | Hotkey::Option | Hotkey::Command,
                      QStringLiteral("K")}
            << "Ctrl+Alt+Shift+Super+K";
        // The value is 0x10201, of which only 0x200 is a known modifier. The other two bits leave
        // neither a name nor a stray plus sign behind.
        QTest::newRow("unknown bits shown as nothing")
            << Hotkey{40, 0x0001 | 0x10000 | Hotkey::Shift, QStringLiteral("K")} << "Shift+K";
    }

    void displayString()
    {
        QFETCH(Hotkey, hotkey);
        QFETCH(QString, expected);
        QCOMPARE(Hotkey::displayString(hotkey), expected);
    }

    // A null and an empty QString compare equal, so this asks only that no modifiers give no text.
    void modifierSymbols() { QCOMPARE(Hotkey::modifierSymbols(0), QString()); }

    void keyName_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QString>("expected");
        // For these keys the code decides and the typed character is passed over, since a carriage
        // return, a tab or a blank would make an invisible label. Return and keypad Enter are
        // different codes that share one glyph.
        QTest::newRow("Return") << 36u << "\r"
                                << "↩";
        QTest::newRow("keypad Enter") << 76u << "\r"
                                      << "↩";
        QTest::newRow("Tab") << 48u << "\t"
                             << "⇥";
        QTest::newRow("Space") << 49u << " "
                               << "Space";
        QTest::newRow("left") << 123u << ""
                              << "←";
        QTest::newRow("right") << 124u << ""
                               << "→";
        QTest::newRow("down") << 125u << ""
                              << "↓";
        QTest::newRow("up") << 126u << ""
                            << "↑";
        // The codes follow no sequence: F1 is 122, F2 is 120 and F5 is 96. The names therefore
        // cannot be worked out by counting up from F1.
        const QList<QPair<quint32, QString>> functionKeys{
            {122, "F1"}, {120, "F2"}, {99, "F3"},  {118, "F4"},  {96, "F5"},   {97, "F6"},
            {98, "F7"},  {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}};
        for (const auto& [code, name] : functionKeys)
            QTest::newRow(qPrintable(name)) << code << "" << name;
        QTest::newRow("F13 types nothing on Linux") << 105u << ""
                                                    << "F13";
        QTest::newRow("Home") << 115u << ""
                              << "Home";
        QTest::newRow("Page Down") << 121u << ""
                                   << "Page Down";
        // For ordinary keys the characters decide, not the code. Code 41 appears below as ";",
        // ":", "Ö" and "Ж", depending on what the layout and Shift made it type.
        QTest::newRow("letter upper-cased") << 40u << "k"
                                            << "K";
        QTest::newRow("semicolon") << 41u << ";"
                                   << ";";
        QTest::newRow("shifted semicolon") << 41u << ":"
                                           << ":";
        QTest::newRow("digit") << 18u << "1"
                               << "1";
        QTest::newRow("umlaut, locale-independent") << 41u << "ö"
                                                    << "Ö";
        // Turkish case rules would turn i into İ, so the upper-casing must not follow the user's
        // locale.
        QTest::newRow("dotless i stays I, not İ") << 34u << "i"
                                                  << "I";
        // Full Unicode upper-casing turns ß into the two letters SS. Keeping one character matters
        // beyond looks, as menuKeyEquivalent() gives nothing for longer labels such as F5.
        QTest::newRow("sharp s keeps its one character") << 12u << "ß"
                                                         << "ß";
        QTest::newRow("Cyrillic letter") << 41u << "ж"
                                         << "Ж";
        // Without a typed character the name comes from the code, with Num in front to tell it
        // from the digit row. With Num Lock on, the same code 89 does type something, and the
        // character wins: "7", not "Num 7".
        QTest::newRow("keypad 7, Num Lock off") << 89u << ""
                                                << "Num 7";
        QTest::newRow("keypad minus, Num Lock off") << 78u << ""
                                                    << "Num -";
        QTest::newRow("keypad 7, Num Lock on") << 89u << "7"
                                               << "7";
        QTest::newRow("volume key") << 72u << ""
                                    << "Volume Up";
        // The last resort is the number itself, so that a key without characters or a known name
        // still gets a label. An empty one would show nothing for the key and has no menu text, as
        // a row of menuKeyEquivalent_data() expects.
        QTest::newRow("no characters: never empty") << 10u << ""
                                                    << "Key 10";
    }

    void keyName()
    {
        QFETCH(quint32, keyCode);
        QFETCH(QString, characters);
        QFETCH(QString, expected);
        QCOMPARE(Hotkey::keyName(keyCode, characters), expected);
    }

    void carbonModifiers_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("flags");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("none") << Qt::KeyboardModifiers() << 0u;
        QTest::newRow("Ctrl is Command") << Qt::KeyboardModifiers(Qt::ControlModifier) << 0x100u;
        QTest::newRow("Alt is Option") << Qt::KeyboardModifiers(Qt::AltModifier) << 0x800u;
        QTest::newRow("Super is Control") << Qt::KeyboardModifiers(Qt::MetaModifier) << 0x1000u;
        QTest::newRow("Shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0x200u;
        QTest::newRow("all four") << (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                                      Qt::ShiftModifier)
                                  << 0x1b00u;
        // The keypad and group switch flags have no counterpart in a stored record. Only Ctrl
        // remains, as 0x100.
        QTest::newRow("keypad and group switch dropped")
            << (Qt::ControlModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier) << 0x100u;
    }

    void carbonModifiers()
    {
        QFETCH(Qt::KeyboardModifiers, flags);
        QFETCH(quint32, expected);
        QCOMPARE(Hotkey::carbonModifiers(flags), expected);
        // Translates back from the expected number, not from the result above, so each direction
        // is checked on its own. The two dropped flags cannot return and are masked out of the
        // original: Ctrl with keypad comes back as plain Ctrl.
        QCOMPARE(Hotkey::qtModifiers(expected),
                 flags & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier));
    }

    void menuKeyEquivalent_data()
    {
        // An empty OptionalText means there is no menu text at all, which is not the same as an
        // empty string. The rows get one for no shortcut, for an empty label and for labels longer
        // than one character; the Return glyph passes because it is a single character.
        QTest::addColumn<OptionalHotkey>("hotkey");
        QTest::addColumn<OptionalText>("expected");
        QTest::newRow("default fix")
            << Hotkey::defaultHotkey(VellMode::Fix) << OptionalText("Ctrl+;");
        QTest::newRow("Command Shift K")
            << OptionalHotkey(Hotkey{40, Hotkey::Command | Hotkey::Shift, QStringLiteral("K")})
            << OptionalText("Ctrl+Shift+K");
        // Qt calls this modifier Meta in its own key texts, so the expected string guards against
        // taking the text straight from there.
        QTest::newRow("Control is Super, never Meta")
            << OptionalHotkey(Hotkey{18, Hotkey::Option | Hotkey::Control, QStringLiteral("1")})
            << OptionalText("Alt+Super+1");
        QTest::newRow("German umlaut")
            << OptionalHotkey(Hotkey{41, Hotkey::Command, QStringLiteral("Ö")})
            << OptionalText("Ctrl+Ö");
        QTest::newRow("Return glyph") << OptionalHotkey(Hotkey{36, Hotkey::Command, "↩"})
                                      << OptionalText("Ctrl+↩");
        QTest::newRow("F5: longer label")
            << OptionalHotkey(Hotkey{96, 0, QStringLiteral("F5")}) << OptionalText();
        QTest::newRow("Space: longer label")
            << OptionalHotkey(Hotkey{49, Hotkey::Command, QStringLiteral("Space")})
            << OptionalText();
        QTest::newRow("empty label")
            << OptionalHotkey(Hotkey{10, Hotkey::Command, QString()}) << OptionalText();
        QTest::newRow("no shortcut") << OptionalHotkey() << OptionalText();
    }

    void menuKeyEquivalent()
    {
        QFETCH(OptionalHotkey, hotkey);
        QFETCH(OptionalText, expected);
        QCOMPARE(Hotkey::menuKeyEquivalent(hotkey), expected);
    }

    void virtualKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("code");
        // Several Qt keys can share one code, but the way back yields just one of them. That one
        // is marked true; the others, such as the colon for code 41, must still record as the
        // right code.
        QTest::addColumn<bool>("isCanonical"); // the key that the code registers as

        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers keypad(Qt::KeypadModifier);
        QTest::newRow("A") << int(Qt::Key_A) << none << 0u << true;
        QTest::newRow("K") << int(Qt::Key_K) << none << 40u << true;
        QTest::newRow("semicolon") << int(Qt::Key_Semicolon) << none << 41u << true;
        QTest::newRow("colon is the semicolon key") << int(Qt::Key_Colon) << none << 41u << false;
        QTest::newRow("1") << int(Qt::Key_1) << none << 18u << true;
        QTest::newRow("! is the 1 key") << int(Qt::Key_Exclam) << none << 18u << false;
        QTest::newRow("0") << int(Qt::Key_0) << none << 29u << true;
        QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << none << 50u << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << none << 36u << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 48u << true;
        // Qt reports Shift+Tab as Backtab, a key of its own. It has to land on Tab's code 48, or a
        // shortcut with Shift and Tab could not be recorded from the Qt key.
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << none << 48u << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << none << 49u << true;
        QTest::newRow("Backspace is Delete") << int(Qt::Key_Backspace) << none << 51u << true;
        QTest::newRow("Delete is Forward Delete") << int(Qt::Key_Delete) << none << 117u << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << 53u << true;
        QTest::newRow("F1") << int(Qt::Key_F1) << none << 122u << true;
        QTest::newRow("F5") << int(Qt::Key_F5) << none << 96u << true;
        QTest::newRow("F12") << int(Qt::Key_F12) << none << 111u << true;
        QTest::newRow("F13") << int(Qt::Key_F13) << none << 105u << true;
        QTest::newRow("F20") << int(Qt::Key_F20) << none << 90u << true;
        QTest::newRow("Insert is Help") << int(Qt::Key_Insert) << none << 114u << true;
        QTest::newRow("Home") << int(Qt::Key_Home) << none << 115u << true;
        QTest::newRow("End") << int(Qt::Key_End) << none << 119u << true;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << 116u << true;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << 121u << true;
        QTest::newRow("left") << int(Qt::Key_Left) << none << 123u << true;
        QTest::newRow("up") << int(Qt::Key_Up) << none << 126u << true;
        // The keypad flag is all that separates these from the digit row: Key_0 is 29 without it
        // and 82 with it.
        QTest::newRow("keypad 0") << int(Qt::Key_0) << keypad << 82u << true;
        QTest::newRow("keypad 8") << int(Qt::Key_8) << keypad << 91u << true;
        QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 92u << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << 76u << true;
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << keypad << 78u << true;
        QTest::newRow("keypad decimal") << int(Qt::Key_Period) << keypad << 65u << true;
        // With Num Lock off the keypad 7 arrives as Home plus the keypad flag. It must give 89,
        // the keypad position, and not 115, the separate Home key.
        QTest::newRow("keypad Home (Num Lock off) is keypad 7")
            << int(Qt::Key_Home) << keypad << 89u << false;
        QTest::newRow("Ctrl does not change the key")
            << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ControlModifier) << 40u << true;
    }

    void virtualKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, code);
        QFETCH(bool, isCanonical);
        QCOMPARE(VirtualKeys::fromQtKey(key, modifiers), std::optional<quint32>(code));
        const auto back = VirtualKeys::toQtKey(code);
        // A failed QVERIFY leaves the function, so back is not dereferenced below when it is
        // empty.
        QVERIFY(back.has_value());
        // Registering the code gives a key that records as the same code.
        QCOMPARE(VirtualKeys::fromQtKey(back->key(), back->keyboardModifiers()),
                 std::optional<quint32>(code));
        // For aliases only the code has to survive: the colon gives 41, 41 gives the semicolon,
        // and that gives 41 again. For canonical keys the key itself must return too. Of the
        // modifiers only the keypad flag is compared, because the code carries no Ctrl or Shift.
        if (isCanonical) {
            QCOMPARE(back->key(), Qt::Key(key));
            QCOMPARE(back->keyboardModifiers() & Qt::KeypadModifier,
                     modifiers & Qt::KeypadModifier);
        }
    }

    void virtualKeysUnknown_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control);
        QTest::newRow("volume") << int(Qt::Key_VolumeUp);
        // Qt gives a letter outside Latin-1 its Unicode value as the key, here Ж. That says which
        // letter was typed but not where its key sits, so no code can be derived.
        QTest::newRow("Cyrillic letter") << 0x0416;
        QTest::newRow("unknown") << int(Qt::Key_unknown);
    }

    void virtualKeysUnknown()
    {
        QFETCH(int, key);
        // Unknown has to be an empty optional and not 0, because 0 is the valid code of the A key.
        QVERIFY(!VirtualKeys::fromQtKey(key).has_value());
    }

    void physicalKeys_data()
    {
        // Both columns are small numbers from overlapping ranges, so a mix-up still looks
        // plausible. Position 41 is evdev 39, the semicolon key, while evdev 41 is position 50,
        // the key left of 1.
        QTest::addColumn<quint32>("position");
        QTest::addColumn<quint32>("evdev");
        QTest::newRow("semicolon: ö on German, m on French") << 41u << 39u;
        QTest::newRow("comma") << 43u << 51u;
        QTest::newRow("K") << 40u << 37u;
        QTest::newRow("Q: A on French") << 12u << 16u;
        QTest::newRow("Z: Y on German") << 6u << 44u;
        QTest::newRow("grave, left of 1") << 50u << 41u;
        QTest::newRow("ISO key beside left Shift") << 10u << 86u;
        QTest::newRow("Help is Insert") << 114u << 110u;
        QTest::newRow("F1") << 122u << 59u;
        QTest::newRow("F13") << 105u << 183u;
        QTest::newRow("keypad 7") << 89u << 71u;
        QTest::newRow("keypad Enter") << 76u << 96u;
        QTest::newRow("Escape") << 53u << 1u;
    }

    void physicalKeys()
    {
        QFETCH(quint32, position);
        QFETCH(quint32, evdev);
        QCOMPARE(PhysicalKeys::evdevCode(position), std::optional<quint32>(evdev));
        QCOMPARE(PhysicalKeys::position(evdev), std::optional<quint32>(position));
    }

    void physicalKeysCoverEveryKnownCode()
    {
        // Every key code with a Qt key (so it can be recorded without a scan code) has a
        // physical key, and no two codes share one.
        QSet<quint32> evdevs;
        // The whole range runs in one function without rows, so the messages carry the code to
        // show which one failed. A code without a physical key is accepted unless toQtKey() knows
        // it.
        for (quint32 code = 0; code < 128; ++code) {
            const auto evdev = PhysicalKeys::evdevCode(code);
            if (evdev) {
                // The duplicate check must come before the insert, or every code would collide
                // with itself.
                QVERIFY2(!evdevs.contains(*evdev), qPrintable(QString::number(code)));
                evdevs.insert(*evdev);
                QCOMPARE(PhysicalKeys::position(*evdev), std::optional<quint32>(code));
            }
            // Keypad Clear sits where Num Lock is on a PC keyboard: a lock key, never a shortcut.
            if (VirtualKeys::toQtKey(code) && code != 71)
                QVERIFY2(evdev.has_value(), qPrintable(QString::number(code)));
        }
        QVERIFY(!PhysicalKeys::evdevCode(52).has_value()); // no key there on the ANSI layout
        QVERIFY(!PhysicalKeys::evdevCode(55).has_value()); // a modifier key
        // This 29 is an evdev code. As a position, 29 is the 0 key, so the number means different
        // keys in the two directions.
        QVERIFY(!PhysicalKeys::position(29).has_value());  // left Ctrl
    }

    void x11Modifiers_data()
    {
        QTest::addColumn<quint16>("state");
        QTest::addColumn<Qt::KeyboardModifiers>("wanted");
        QTest::addColumn<bool>("matches");
        // These are the modifier bits of an X11 event state. Shift, Lock and Control are fixed by
        // the protocol, while the meaning of Mod1 to Mod5 depends on the modifier map that
        // x11Modifiers() builds.
        const quint16 shift = 0x01, lock = 0x02, control = 0x04, mod1 = 0x08, mod2 = 0x10,
                      mod3 = 0x20, mod4 = 0x40, button1 = 0x100;
        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        QTest::newRow("Ctrl") << control << ctrl << true;
        // Combining two quint16 values with | yields an int. The cast restores the column's type,
        // without which QTest rejects the row.
        QTest::newRow("Ctrl with Caps Lock") << quint16(control | lock) << ctrl << true;
        QTest::newRow("Ctrl with Num Lock") << quint16(control | mod2) << ctrl << true;
        QTest::newRow("Ctrl with Scroll Lock") << quint16(control | mod3) << ctrl << true;
        QTest::newRow("Ctrl with every lock")
            << quint16(control | lock | mod2 | mod3) << ctrl << true;
        QTest::newRow("Ctrl with a mouse button") << quint16(control | button1) << ctrl << true;
        // Locks and mouse buttons are ignored, but an additional real modifier is not. Otherwise
        // Ctrl+Shift+K would also set off a shortcut on Ctrl+K.
        QTest::newRow("Ctrl+Shift is not Ctrl") << quint16(control | shift) << ctrl << false;
        QTest::newRow("Ctrl+Alt is not Ctrl") << quint16(control | mod1) << ctrl << false;
        QTest::newRow("Super is Mod4") << mod4 << Qt::KeyboardModifiers(Qt::MetaModifier) << true;
        QTest::newRow("all four") << quint16(shift | control | mod1 | mod4 | lock)
                                  << (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                      Qt::MetaModifier)
                                  << true;
        QTest::newRow("nothing held, nothing wanted")
            << quint16(lock | mod2) << Qt::KeyboardModifiers() << true;
    }

    void x11Modifiers()
    {
        QFETCH(quint16, state);
        QFETCH(Qt::KeyboardModifiers, wanted);
        QFETCH(bool, matches);
        // The usual map: Alt on Mod1, Num Lock on Mod2, Scroll Lock on Mod3, Super on Mod4.
        std::array<QList<quint32>, 8> map;
        // The index is the modifier's bit number: entry 4 holds Num Lock, so its mask is 1 << 4,
        // or 0x10. Entries 0 and 2 stay empty, as Shift and Control must work without being looked
        // up.
        map[1] = {0xffe5};         // Caps_Lock
        // Meta_L shares Mod1 with Alt here. Qt's MetaModifier must nevertheless go to Mod4, where
        // the Super keys are.
        map[3] = {0xffe9, 0xffe7}; // Alt_L, Meta_L
        map[4] = {0xff7f};         // Num_Lock
        map[5] = {0xff14};         // Scroll_Lock
        map[6] = {0xffeb, 0xffec}; // Super_L, Super_R
        const auto masks = X11ModifierMasks::fromModifierMap(map);
        QCOMPARE(masks.matches(state, masks.fromQt(wanted)), matches);
    }

    void x11ModifierMapsRead_data()
    {
        QTest::addColumn<int>("numLockModifier");
        QTest::addColumn<int>("altModifier");
        QTest::addColumn<int>("superModifier");
        QTest::addColumn<quint16>("numLock");
        QTest::addColumn<quint16>("alt");
        QTest::addColumn<quint16>("super");
        QTest::newRow("usual") << 4 << 3 << 6 << quint16(0x10) << quint16(0x08) << quint16(0x40);
        QTest::newRow("Num Lock on Mod5")
            << 7 << 3 << 6 << quint16(0x80) << quint16(0x08) << quint16(0x40);
        // All three sit on bits that usually mean something else, for example Super on 4, giving
        // 0x10, the usual Num Lock bit. Masks that ignored the map would fail here.
        QTest::newRow("Alt on Mod3, Super on Mod2")
            << 6 << 5 << 4 << quint16(0x40) << quint16(0x20) << quint16(0x10);
        // A value of -1 leaves the key out, so the whole map is empty. Alt and Super then fall
        // back to Mod1 and Mod4, but Num Lock gets 0: guessing a bit for it would make a real
        // modifier count as a lock.
        QTest::newRow("no Num Lock: usual Alt and Super")
            << -1 << -1 << -1 << quint16(0) << quint16(0x08) << quint16(0x40);
    }

    void x11ModifierMapsRead()
    {
        QFETCH(int, numLockModifier);
        QFETCH(int, altModifier);
        QFETCH(int, superModifier);
        QFETCH(quint16, numLock);
        QFETCH(quint16, alt);
        QFETCH(quint16, super);
        std::array<QList<quint32>, 8> map;
        // The check keeps -1 from being used as an array index.
        if (numLockModifier >= 0)
            map[numLockModifier].append(0xff7f);
        if (altModifier >= 0)
            map[altModifier].append(0xffea); // Alt_R
        if (superModifier >= 0)
            map[superModifier].append(0xffeb);
        const auto masks = X11ModifierMasks::fromModifierMap(map);
        QCOMPARE(masks.numLock, numLock);
        QCOMPARE(masks.alt, alt);
        QCOMPARE(masks.super, super);
    }

    void x11LockCombinations_data()
    {
        QTest::addColumn<quint16>("numLock");
        QTest::addColumn<quint16>("scrollLock");
        QTest::addColumn<QList<quint16>>("expected");
        QTest::newRow("Caps Lock only") << quint16(0) << quint16(0) << QList<quint16>{0, 0x02};
        QTest::newRow("Caps and Num Lock")
            << quint16(0x10) << quint16(0) << QList<quint16>{0, 0x02, 0x10, 0x12};
        // Each separate lock bit doubles the list, from 2 to 4 to 8 entries. QCOMPARE on lists
        // also compares the order, so the new bit is expected on a copy of the earlier entries: 0,
        // 0x02, 0x10, 0x12, then the same four with 0x20 added.
        QTest::newRow("all three") << quint16(0x10) << quint16(0x20)
                                   << QList<quint16>{0, 0x02, 0x10, 0x12, 0x20, 0x22, 0x30, 0x32};
        // Both locks on 0x10 add only one bit, so there are four combinations and no repeated
        // entries.
        QTest::newRow("Num and Scroll Lock on one bit")
            << quint16(0x10) << quint16(0x10) << QList<quint16>{0, 0x02, 0x10, 0x12};
    }

    void x11LockCombinations()
    {
        QFETCH(quint16, numLock);
        QFETCH(quint16, scrollLock);
        QFETCH(QList<quint16>, expected);
        // The masks are set by hand instead of through fromModifierMap(), so a mistake in reading
        // maps cannot show up here. Caps Lock needs no setting, since its bit is fixed at 0x02.
        X11ModifierMasks masks;
        masks.numLock = numLock;
        masks.scrollLock = scrollLock;
        QCOMPARE(masks.lockCombinations(), expected);
    }
};

// Creates a QCoreApplication only, so the test runs without a display. The X11 parts allow this
// because they work on maps and states made up here, not on ones asked from a server.
QTEST_GUILESS_MAIN(TestHotkey)
#include "tst_hotkey.moc"
