#pragma once
// The real implementations of every platform interface and the objects built over them, made
// once for the application: the only place that chooses the desktop's backends.

#include "Velloby/AppDelegate.h"
#include "Velloby/preferences/PaneServices.h"

#include <memory>

class AtspiSelectionReader;
class MessageBoxAlerts;
class ProviderBackend;
class QtPasteboard;
class SelectionAccess;
class VellController;
class X11KeySender;
class X11PrimarySelection;
class X11Workspace;

class AppParts {
public:
    AppParts();
    ~AppParts();

    AppDelegate::Environment environment();
    PaneServices paneServices();

private:
    std::unique_ptr<X11KeySender> m_keys;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<QtPasteboard> m_pasteboard;
    std::unique_ptr<AtspiSelectionReader> m_reader;
    std::unique_ptr<X11PrimarySelection> m_primary;
    std::unique_ptr<SelectionAccess> m_selection;
    std::unique_ptr<ProviderBackend> m_ai;
    std::unique_ptr<MessageBoxAlerts> m_alerts;
    std::unique_ptr<VellController> m_vell;
};
