// A desktop portal's answers as they arrive over D-Bus, from a portal of any version or a
// program that took its name: the results of a Request's Response (the GlobalShortcuts
// binding's "shortcuts", the RemoteDesktop grant's "devices", "clipboard_enabled" and
// "restore_token", a "session_handle"), a ShortcutsChanged list of shortcuts, and the options
// of the Clipboard's SelectionOwnerChanged. Keys are the portals' own or made up; values are of
// any D-Bus type, shortcut lists of any shape. The message goes through a real D-Bus connection,
// so the parsers meet what a portal's message brings.
#include "Platform/portal/PortalClipboardChange.h"
#include "Platform/portal/PortalRequest.h"
#include "Platform/portal/PortalShortcut.h"
#include "Platform/portal/RemoteDesktopGrant.h"
#include "fuzz/ByteReader.h"
#include "fuzz/DBusLoopback.h"
#include "fuzz/DBusValues.h"
#include "fuzz/FuzzInput.h"

#include <algorithm>

namespace {
QList<PortalShortcut> shortcutList(ByteReader& in)
{
    static const QStringList ids{QStringLiteral("fix"), QStringLiteral("polish"),
                                 QStringLiteral("shortcut-1")};
    static const QStringList keys{QStringLiteral("description"),
                                  QStringLiteral("trigger_description"),
                                  QStringLiteral("preferred_trigger")};
    QList<PortalShortcut> list;
    for (int n = in.byte() % 4; n > 0; --n) {
        PortalShortcut shortcut;
        shortcut.id = FuzzDBus::name(in, ids);
        shortcut.properties = FuzzDBus::vardict(in, keys, 1);
        list.append(shortcut);
    }
    return list;
}

// Whether `text` reaches the other end unchanged (lone surrogates do not).
bool survivesTheWire(const QString& text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

template <typename T> bool isA(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<T>();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureGuiApplication();
    FuzzInput::quiet();
    PortalShortcut::registerMetaTypes();
    static DBusLoopback* const loopback = new DBusLoopback;
    static const QStringList keys{
        QStringLiteral("shortcuts"),         QStringLiteral("devices"),
        QStringLiteral("clipboard_enabled"), QStringLiteral("restore_token"),
        QStringLiteral("session_handle"),    QStringLiteral("mime_types"),
        QStringLiteral("session_is_owner"),  QStringLiteral("streams"),
        QStringLiteral("persist_mode")};
    ByteReader in(FuzzInput::bytes(data, size));

    // The results (also read as the clipboard's options): under "shortcuts" mostly a list of
    // shortcuts, under the other keys any value.
    const uint response = in.byte() % 4;
    QVariantMap sent;
    for (int n = in.byte() % 8; n > 0; --n) {
        const QString key = FuzzDBus::name(in, keys);
        if (key == QLatin1String("shortcuts") && in.byte() % 4 != 0)
            sent.insert(key, QVariant::fromValue(shortcutList(in)));
        else
            sent.insert(key, FuzzDBus::value(in));
    }
    const QList<PortalShortcut> changed = shortcutList(in);

    const std::optional<QDBusMessage> received =
        loopback->roundTrip({response, sent, QVariant::fromValue(changed)});
    const bool viaBus = received && received->arguments().size() == 3;
    const QVariant resultsArgument = viaBus ? received->arguments().at(1) : QVariant(sent);
    const QVariant changedArgument =
        viaBus ? received->arguments().at(2) : QVariant::fromValue(changed);
    const QVariantMap results = PortalRequest::vardictOf(resultsArgument);
    FuzzInput::require(results.size() <= sent.size(), "no result appears on the way");

    // GlobalShortcuts: what each shortcut was bound to, from a Response and a ShortcutsChanged.
    for (const QVariant& shortcuts :
         {results.value(QStringLiteral("shortcuts")), changedArgument}) {
        const QList<PortalShortcut> list = PortalShortcut::listFrom(shortcuts);
        const QMap<QString, QString> bound = PortalShortcut::boundTriggers(shortcuts);
        FuzzInput::require(bound.size() <= list.size(), "one trigger a shortcut at most");
        for (auto it = bound.cbegin(); it != bound.cend(); ++it) {
            FuzzInput::require(!it.value().isEmpty(), "a bound trigger has a description");
            FuzzInput::require(
                std::any_of(list.cbegin(), list.cend(),
                            [&it](const PortalShortcut& s) { return s.id == it.key(); }),
                "a trigger belongs to a shortcut of the list");
        }
    }
    if (viaBus) {
        FuzzInput::require(PortalShortcut::listFrom(changedArgument).size() == changed.size(),
                           "a list of shortcuts arrives whole");
        const QVariant sentShortcuts = sent.value(QStringLiteral("shortcuts"));
        if (isA<QList<PortalShortcut>>(sentShortcuts))
            FuzzInput::require(
                PortalShortcut::listFrom(results.value(QStringLiteral("shortcuts"))).size() ==
                    sentShortcuts.value<QList<PortalShortcut>>().size(),
                "the bound shortcuts arrive whole");
    }

    // RemoteDesktop: the grant read from the bus is the grant that was sent.
    const RemoteDesktopGrant grant = RemoteDesktopGrant::fromResults(results);
    const RemoteDesktopGrant grantSent = RemoteDesktopGrant::fromResults(sent);
    if (viaBus) {
        if (isA<uint>(sent.value(QStringLiteral("devices"))))
            FuzzInput::require(grant.keyboard == grantSent.keyboard, "the devices arrive");
        if (isA<bool>(sent.value(QStringLiteral("clipboard_enabled"))))
            FuzzInput::require(grant.clipboardEnabled == grantSent.clipboardEnabled,
                               "the clipboard's grant arrives");
        const QVariant token = sent.value(QStringLiteral("restore_token"));
        if (isA<QString>(token) && survivesTheWire(token.toString()))
            FuzzInput::require(grant.restoreToken == grantSent.restoreToken, "the token arrives");
    }

    // A session handle, as an object path or a string.
    const QString session =
        PortalRequest::objectPathOf(results.value(QStringLiteral("session_handle")));
    const QVariant sentSession = sent.value(QStringLiteral("session_handle"));
    if (viaBus && isA<QDBusObjectPath>(sentSession))
        FuzzInput::require(session == sentSession.value<QDBusObjectPath>().path(),
                           "the session's path arrives");

    // Clipboard: the same vardict as a SelectionOwnerChanged's options.
    const PortalClipboardChange change = PortalClipboardChange::fromOptions(resultsArgument);
    const PortalClipboardChange changeSent = PortalClipboardChange::fromOptions(QVariant(sent));
    if (viaBus) {
        if (isA<bool>(sent.value(QStringLiteral("session_is_owner"))))
            FuzzInput::require(change.sessionIsOwner == changeSent.sessionIsOwner,
                               "the owner arrives");
        const QVariant types = sent.value(QStringLiteral("mime_types"));
        if (isA<QStringList>(types) && std::all_of(changeSent.mimeTypes.cbegin(),
                                                   changeSent.mimeTypes.cend(), survivesTheWire))
            FuzzInput::require(change.mimeTypes == changeSent.mimeTypes, "the formats arrive");
    }

    // Every value read as a vardict, as the portals' nested answers are.
    for (const QVariant& value : results)
        PortalRequest::vardictOf(value);
    return 0;
}
