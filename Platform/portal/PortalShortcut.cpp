/*
 * Converts shortcuts between the application's struct and their D-Bus form. The two stream
 * operators define the wire layout, registration makes it known to Qt's D-Bus types, and the list
 * reader feeds the lookup of bound triggers.
 */
#include "Platform/portal/PortalShortcut.h"

#include <QDBusMetaType>

void PortalShortcut::registerMetaTypes()
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

QList<PortalShortcut> PortalShortcut::listFrom(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        // Demarshalling trusts the layout it expects, so a differing signature is turned away
        // before any reading starts.
        if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
            return {};
        return qdbus_cast<QList<PortalShortcut>>(argument);
    }
    return value.value<QList<PortalShortcut>>();
}

QMap<QString, QString> PortalShortcut::boundTriggers(const QVariant& value)
{
    QMap<QString, QString> bound;
    for (const PortalShortcut& shortcut : listFrom(value)) {
        const QString trigger =
            shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // If an id appears twice with a trigger, the later one replaces the earlier.
        if (!trigger.isEmpty())
            bound.insert(shortcut.id, trigger);
    }
    return bound;
}

// Id first, then properties: the reading operator below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
