/*
 * Defines the declared logging categories; logging rules match the quoted names, so renaming one
 * stops existing rules from applying.
 */
#include "Platform/LogCategories.h"

Q_LOGGING_CATEGORY(lcPlatformSettings, "platform.settings")
Q_LOGGING_CATEGORY(lcPlatformClipboard, "platform.clipboard")
Q_LOGGING_CATEGORY(lcPlatformX11, "platform.x11")
Q_LOGGING_CATEGORY(lcPlatformAccessibility, "platform.accessibility")
Q_LOGGING_CATEGORY(lcPlatformDBus, "platform.dbus")
Q_LOGGING_CATEGORY(lcPlatformSignals, "platform.signals")
Q_LOGGING_CATEGORY(lcPlatformPortal, "platform.portal")
