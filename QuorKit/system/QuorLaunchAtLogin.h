#pragma once
// Starting the application when the user logs in: reads and changes the application's login
// item. Main thread only; the state lives in the system.

#include "Platform/LoginItem.h"

namespace QuorLaunchAtLogin {

// The file name of the application's login item: the desktop file name
// (QGuiApplication::desktopFileName, else "com.quorvane." + the kit id, else the application
// name in lower case) with ".desktop".
QString itemFileName();
// The name the login item shows: the kit's application name, else the application name.
QString itemName();

// Whether the login item is enabled.
bool isEnabled(const LoginItem& item);
// Enables or disables it. A refusal is logged ("[QuorKit] Launch at login error: …") and goes
// no further; callers read isEnabled() again to learn the outcome.
void setEnabled(bool on, LoginItem& item);

} // namespace QuorLaunchAtLogin
