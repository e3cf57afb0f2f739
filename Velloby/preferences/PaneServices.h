#pragma once
// What the Preferences panes read and write: the stores and desktop services they are built
// over. The application passes the shared instances; tests pass temporary stores and fakes.

#include "Platform/DesktopSupport.h"

class AIConfig;
class AppSettings;
class HotkeyCenter;
class KeySender;
class NotificationCenter;
class Workspace;

struct PaneServices {
    AppSettings& settings;
    AIConfig& ai;
    HotkeyCenter& hotkeys;
    NotificationCenter& notifications;
    KeySender& keys;      // input access status
    Workspace& workspace; // opening links in the browser
    DesktopSupport desktop{}; // shown with the input access status
};
