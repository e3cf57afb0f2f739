/*
 * Switches login start on and off by writing or deleting one desktop entry file, and reads the
 * state back from that file alone. No on/off flag is kept in memory, so an edit made by the
 * desktop or by hand counts at the next isEnabled(). Enabling builds the whole entry from the
 * three constructor strings and replaces what was there. Text values pass through
 * escapeStringValue, and the program path is first quoted by execArgument.
 */
#include "Platform/freedesktop/XdgAutostartItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// Desktop entries are small; a huge file is not ours and is not read whole.
constexpr qint64 maxEntrySize = 1024 * 1024;

// The value of `key` in the [Desktop Entry] group, or a null string.
QString entryValue(const QByteArray& contents, const QByteArray& key)
{
    bool inMainGroup = false;
    QString found;
    for (QByteArray line : contents.split('\n')) {
        // Trimming also takes off a carriage return, so a file with CRLF line ends matches the
        // group header and the values below.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other header ends the main group, so a Hidden key in a later group such as an
            // action is not seen.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != key)
            continue;
        // The loop runs on after a match, so with duplicate keys the last one wins.
        found = QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return found;
}

// Escapes for a desktop-entry string value: backslash, and the control characters that would
// break the line.
QString escapeStringValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}
} // namespace

XdgAutostartItem::XdgAutostartItem(QString desktopFileName, QString executable, QString name)
    : m_desktopFileName(std::move(desktopFileName)), m_executable(std::move(executable)),
      m_name(std::move(name))
{
}

QString XdgAutostartItem::autostartDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString XdgAutostartItem::filePath() const
{
    return autostartDirectory() + u'/' + m_desktopFileName;
}

bool XdgAutostartItem::isEnabled() const
{
    QFile file(filePath());
    // exists() follows links, so a link whose target is gone counts as disabled.
    if (!file.exists())
        return false;
    if (file.size() > maxEntrySize || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = file.readAll();
    // The comparison is exact: only lower-case "true" hides the entry, and a missing key leaves it
    // enabled.
    if (entryValue(contents, "Hidden") == u"true")
        return false;
    if (entryValue(contents, "X-GNOME-Autostart-enabled") == u"false")
        return false;
    return true;
}

QString XdgAutostartItem::execArgument(const QString& program)
{
    // Characters that make an Exec argument need quoting.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty program becomes "" so that it still forms an argument.
    bool needsQuotes = program.isEmpty();
    for (const QChar c : program) {
        if (reserved.contains(c))
            needsQuotes = true;
    }
    QString argument;
    if (!needsQuotes) {
        argument = program;
    } else {
        argument = QStringLiteral("\"");
        // Inside the double quotes only these four characters need a backslash; a space or an
        // apostrophe is covered by the quotes.
        for (const QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                argument += u'\\';
            argument += c;
        }
        argument += u'"';
    }
    // "%" starts a field code; a literal one is doubled. The whole line is then a string value,
    // whose own escaping doubles each backslash once more.
    argument.replace(u'%', QStringLiteral("%%"));
    // This has to come last. For a\b the quoting gives "a\\b" with two backslashes and this step
    // makes it four; a reader undoes the two layers in reverse order.
    return escapeStringValue(argument);
}

QByteArray XdgAutostartItem::desktopEntry() const
{
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n");
    entry += QStringLiteral("Name=") + escapeStringValue(m_name) + u'\n';
    entry += QStringLiteral("Exec=") + execArgument(m_executable) + u'\n';
    // The icon is named after the entry file without its suffix of eight characters: a.b.desktop
    // gives a.b.
    QString icon = m_desktopFileName;
    if (icon.endsWith(QStringLiteral(".desktop")))
        icon.chop(8);
    entry += QStringLiteral("Icon=") + escapeStringValue(icon) + u'\n';
    entry += QStringLiteral("Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n");
    return entry.toUtf8();
}

bool XdgAutostartItem::setEnabled(bool on, QString* error)
{
    const QString path = filePath();
    if (!on) {
        QFile file(path);
        // A dangling link fails exists() but is still an entry to delete, hence the second test.
        // With neither there, the item is already off and this succeeds.
        if (!file.exists() && !QFileInfo(path).isSymLink())
            return true;
        if (!file.remove()) {
            if (error)
                *error = QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    if (!QDir().mkpath(autostartDirectory())) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(autostartDirectory());
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure leaves
    // the earlier entry whole. A failed write also makes commit() return false, which is why
    // write() is not checked by itself.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(desktopEntry());
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
