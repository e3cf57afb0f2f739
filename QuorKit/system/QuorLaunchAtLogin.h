#pragma once
// Starting the application when the user logs in: reads and changes the application's login
// item. Main thread only; the state lives in the system.

#include "Platform/LoginItem.h"

namespace QuorLaunchAtLogin {

// The application's own login item: an XDG autostart entry named after the desktop file name
// (QGuiApplication::desktopFileName, else "com.quorvane." + the kit id) that starts the
// installed program (QCoreApplication::applicationFilePath).
LoginItem& systemItem();

// Whether the login item is enabled.
bool isEnabled(const LoginItem& item = systemItem());
// Enables or disables it. A refusal is logged ("[QuorKit] Launch at login error: …") and goes
// no further; callers read isEnabled() again to learn the outcome.
void setEnabled(bool on, LoginItem& item = systemItem());

} // namespace QuorLaunchAtLogin
