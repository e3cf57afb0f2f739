/*
 * Joins settings, AI configuration and shortcuts to fakes over one temporary store, and hands them
 * to a pane through services().
 */
#pragma once
// A temporary settings store, an in-memory keyring, recorded global shortcuts and fake desktop
// services for building Preferences panes.

#include "tests/support/FakeGlobalHotkeys.h"
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeWorkspace.h"
#include "Platform/NotificationCenter.h"
#include "tests/support/TempSettings.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/preferences/PaneServices.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/shortcuts/HotkeyCenter.h"

#include <QStringList>

struct PaneFixture {
    // Stays first: settings, ai and hotkeys are built from its store, and members are constructed
    // in declaration order and destroyed in reverse.
    TempSettings temp;
    AppSettings settings{temp.store()};
    FakeSecretStore secrets;
    AIConfig ai{temp.store(), secrets};
    FakeGlobalHotkeys globalHotkeys;
    NotificationCenter notifications;
    HotkeyCenter hotkeys{temp.store(), globalHotkeys, notifications};
    FakeKeySender keys;
    FakeWorkspace workspace;
    DesktopSupport desktop;
    QStringList posted;

    PaneFixture()
    {
        // The lambda keeps this pointer, so a fixture must not be copied or moved.
        QObject::connect(&notifications, &NotificationCenter::posted,
                         [this](const QString& name) { posted.append(name); });
    }
    PaneServices services()
    {
        return PaneServices{settings, ai, hotkeys, notifications, keys, workspace, desktop};
    }
};
