/*
 * Derives the names of the application's login item and forwards reads and changes to the
 * LoginItem it is given. Nothing is cached, so isEnabled asks the item each time.
 */
#include "QuorKit/system/QuorLaunchAtLogin.h"

#include "QuorKit/QuorApp.h"

#include <QCoreApplication>
#include <QGuiApplication>

QString QuorLaunchAtLogin::itemFileName()
{
    QString desktopId = QGuiApplication::desktopFileName();
    // Cutting these eight characters keeps "org.example.app.desktop" from ending in ".desktop"
    // twice, as the suffix is added again below.
    if (desktopId.endsWith(QStringLiteral(".desktop")))
        desktopId.chop(8);
    // The configuration is read only after isConfigured() confirms there is one.
    if (desktopId.isEmpty() && QuorApp::isConfigured())
        desktopId = QStringLiteral("com.quorvane.") +
                    QuorApp::currentConfig("QuorLaunchAtLogin::itemFileName").id;
    if (desktopId.isEmpty())
        desktopId = QCoreApplication::applicationName().toLower();
    return desktopId + QStringLiteral(".desktop");
}

QString QuorLaunchAtLogin::itemName()
{
    if (QuorApp::isConfigured())
        return QuorApp::currentConfig("QuorLaunchAtLogin::itemName").name;
    return QCoreApplication::applicationName();
}

bool QuorLaunchAtLogin::isEnabled(const LoginItem& item)
{
    return item.isEnabled();
}

void QuorLaunchAtLogin::setEnabled(bool on, LoginItem& item)
{
    QString error;
    if (!item.setEnabled(on, &error))
        qWarning("[QuorKit] Launch at login error: %s", qPrintable(error));
}
