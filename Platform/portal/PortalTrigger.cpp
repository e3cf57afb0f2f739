/*
 * Builds shortcut trigger text from a physical key code. The key is looked up in a keymap compiled
 * for the layout and cached, then modifier names are put before its name. Failure at any step
 * gives an empty string.
 */
#include "Platform/portal/PortalTrigger.h"

#include "Platform/PhysicalKeys.h"

#include <map>
#include <QStringList>
#include <memory>
#include <xkbcommon/xkbcommon.h>

namespace {

struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// One compiled keymap per layout name for the life of the process: compiling takes a few
// milliseconds and the names asked for are few.
xkb_keymap* keymapFor(const QString& layout)
{
    static std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
    static std::map<QString, std::unique_ptr<xkb_keymap, KeymapDeleter>> keymaps;
    if (!context)
        return nullptr;
    auto found = keymaps.find(layout);
    if (found != keymaps.end())
        return found->second.get();
    const QByteArray name = layout.toUtf8();
    // Zeroed fields stay null, which makes xkbcommon use its defaults, the layout included when
    // none is named.
    xkb_rule_names names{};
    if (!layout.isEmpty())
        names.layout = name.constData();
    xkb_keymap* keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // A failed compile is stored as null too, so an unknown layout is not compiled again at each
    // request.
    keymaps.emplace(layout, std::unique_ptr<xkb_keymap, KeymapDeleter>(keymap));
    return keymap;
}

} // namespace

QString PortalTrigger::keysymName(quint32 evdevCode, const QString& layout)
{
    xkb_keymap* keymap = keymapFor(layout);
    if (!keymap)
        return {};
    const xkb_keysym_t* symbols = nullptr;
    // Layout 0 and level 0 select the symbol typed without modifiers.
    const int count = xkb_keymap_key_get_syms_by_level(keymap, evdevCode + PhysicalKeys::xkbOffset,
                                                       0, 0, &symbols);
    if (count < 1 || symbols[0] == XKB_KEY_NoSymbol)
        return {};
    char name[64];
    if (xkb_keysym_get_name(symbols[0], name, sizeof name) <= 0)
        return {};
    return QString::fromLatin1(name);
}

// Modifiers are tested in a fixed order, so Shift and Control on evdev key 39 with "us" give
// "CTRL+SHIFT+semicolon". The key keeps its unshifted name, not "colon".
QString PortalTrigger::preferredTrigger(quint32 evdevCode, Qt::KeyboardModifiers modifiers,
                                        const QString& layout)
{
    const QString key = keysymName(evdevCode, layout);
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(u'+');
}
