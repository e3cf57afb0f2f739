/*
 * Sorts a window into one of three conventions by looking up its class names in two fixed sets,
 * terminals and editors with chords of their own. A name found in neither set counts as standard.
 */
#include "Platform/KeyConvention.h"

#include <QSet>

namespace {

// Terminal emulators, by the instance or class names they give their windows.
const QSet<QString>& terminalNames()
{
    // Entries must be in lower case, because forWindowClass lowers a name before the lookup:
    // "Konsole" in this set would never match. The set is built on the first call and shared
    // afterwards.
    static const QSet<QString> names = {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("kterm"),
        QStringLiteral("rxvt"),
        QStringLiteral("urxvt"),
        QStringLiteral("urxvt-unicode"),
        QStringLiteral("aterm"),
        QStringLiteral("eterm"),
        QStringLiteral("mlterm"),
        QStringLiteral("konsole"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("yakuake"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("org.gnome.terminal"),
        QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("ptyxis"),
        QStringLiteral("org.gnome.ptyxis"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("deepin-terminal"),
        QStringLiteral("io.elementary.terminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("com.gexperts.tilix"),
        QStringLiteral("terminology"),
        QStringLiteral("sakura"),
        QStringLiteral("roxterm"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("termite"),
        QStringLiteral("kitty"),
        QStringLiteral("alacritty"),
        QStringLiteral("org.alacritty.alacritty"),
        QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("stterm"),
        QStringLiteral("zutty"),
        QStringLiteral("contour"),
        QStringLiteral("ghostty"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("rio"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("com.raggesilver.blackbox"),
        QStringLiteral("x-terminal-emulator"),
    };
    return names;
}

// Editors whose Ctrl+C and Ctrl+V are not copy and paste.
const QSet<QString>& foreignChordEditorNames()
{
    // Lower case here too. The names are those of windows, not of running programs: vim inside
    // xterm is judged by the class of the xterm window.
    static const QSet<QString> names = {
        QStringLiteral("gvim"),
        QStringLiteral("vim"),
        QStringLiteral("nvim-qt"),
        QStringLiteral("neovide"),
        QStringLiteral("goneovim"),
        QStringLiteral("emacs"),
        QStringLiteral("emacs-gtk"),
        QStringLiteral("xemacs"),
    };
    return names;
}

} // namespace

namespace KeyConventions {

KeyConvention forWindowClass(const QStringList& windowClass)
{
    // One matching name is enough, and the first match decides. For {"scratch", "Alacritty"} the
    // first name is in neither set, and the second, lowered to "alacritty", gives Terminal.
    for (const QString& name : windowClass) {
        const QString lower = name.toLower();
        if (terminalNames().contains(lower))
            return KeyConvention::Terminal;
        if (foreignChordEditorNames().contains(lower))
            return KeyConvention::ForeignChords;
    }
    // An empty list also ends here. Standard is the one value that allowsClipboardChords accepts,
    // so an application that must not receive the chords has to be listed above.
    return KeyConvention::Standard;
}

} // namespace KeyConventions
