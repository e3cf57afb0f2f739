#pragma once
// One shortcut as the GlobalShortcuts portal exchanges it: an id of the application's choosing
// and its properties ("description", "preferred_trigger" going out; "trigger_description"
// coming back). Marshals as the D-Bus struct (sa{sv}).

#include <QDBusArgument>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

struct PortalShortcut {
    QString id;
    QVariantMap properties;

    // Registers the D-Bus marshalling of PortalShortcut and its list; safe to call repeatedly.
    static void registerMetaTypes();
    // A list of shortcuts from a value as it arrives in a message (or was stored directly);
    // anything else gives an empty list.
    static QList<PortalShortcut> listFrom(const QVariant& value);
    // The trigger the desktop bound each shortcut of such a list to (its "trigger_description"),
    // by id; shortcuts without one are left out.
    static QMap<QString, QString> boundTriggers(const QVariant& value);
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

Q_DECLARE_METATYPE(PortalShortcut)
