#pragma once
// Everything a correction run talks to, handed to VellController by whoever builds it: the
// application wires the real implementations, tests wire fakes.

class AIBackend;
class AppSettings;
class KeySender;
class Pasteboard;
class PreviewPresenter;
class SelectionSource;
class StatusDisplay;
class Workspace;

struct VellServices {
    AIBackend& ai;
    SelectionSource& selection;
    StatusDisplay& hud;
    PreviewPresenter& preview;
    Workspace& workspace;
    Pasteboard& pasteboard;
    KeySender& keys;
    AppSettings& settings;
};
