#pragma once
// The logging categories of the platform layer, one per area, so that a user or a test can turn
// an area's messages on or off (QT_LOGGING_RULES="platform.x11.debug=true"). Messages never
// carry an API key or the text the user is correcting.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatformSettings)      // platform.settings: the settings file
Q_DECLARE_LOGGING_CATEGORY(lcPlatformClipboard)     // platform.clipboard
Q_DECLARE_LOGGING_CATEGORY(lcPlatformX11)           // platform.x11: shortcuts, keystrokes
Q_DECLARE_LOGGING_CATEGORY(lcPlatformAccessibility) // platform.accessibility: AT-SPI
Q_DECLARE_LOGGING_CATEGORY(lcPlatformDBus)          // platform.dbus: the notification bus
Q_DECLARE_LOGGING_CATEGORY(lcPlatformSignals)       // platform.signals: termination signals
Q_DECLARE_LOGGING_CATEGORY(lcPlatformPortal)        // platform.portal: the desktop portals
