#include "QuorKit/system/QuorLaunchAtLogin.h"

#include "Platform/freedesktop/XdgAutostartItem.h"
#include "QuorKit/LogCategories.h"
#include "QuorKit/QuorApp.h"

#include <QCoreApplication>
#include <QGuiApplication>

LoginItem& QuorLaunchAtLogin::systemItem()
{
    static XdgAutostartItem* item = [] {
        QString desktopId = QGuiApplication::desktopFileName();
        if (desktopId.endsWith(QStringLiteral(".desktop")))
            desktopId.chop(8);
        QString name = QCoreApplication::applicationName();
        if (QuorApp::isConfigured()) {
            const QuorAppConfig config = QuorApp::currentConfig("QuorLaunchAtLogin::systemItem");
            if (desktopId.isEmpty())
                desktopId = QStringLiteral("com.quorvane.") + config.id;
            name = config.name;
        }
        if (desktopId.isEmpty())
            desktopId = QCoreApplication::applicationName().toLower();
        return new XdgAutostartItem(desktopId + QStringLiteral(".desktop"),
                                    QCoreApplication::applicationFilePath(), name);
    }();
    return *item;
}

bool QuorLaunchAtLogin::isEnabled(const LoginItem& item)
{
    return item.isEnabled();
}

void QuorLaunchAtLogin::setEnabled(bool on, LoginItem& item)
{
    QString error;
    if (!item.setEnabled(on, &error))
        qCWarning(lcQuorKitSystem, "[QuorKit] Launch at login error: %s", qPrintable(error));
}
