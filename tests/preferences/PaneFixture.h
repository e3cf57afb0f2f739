#pragma once
// A temporary settings store, an in-memory keyring, recorded global shortcuts and fake desktop
// services for building Preferences panes.

#include "FakeGlobalHotkeys.h"
#include "FakeKeySender.h"
#include "FakeSecretStore.h"
#include "FakeWorkspace.h"
#include "NotificationCenter.h"
#include "TempSettings.h"
#include "ai/AIConfig.h"
#include "preferences/PaneServices.h"
#include "shell/AppSettings.h"
#include "shortcuts/HotkeyCenter.h"

#include <QStringList>

struct PaneFixture {
    TempSettings temp;
    AppSettings settings{temp.store()};
    FakeSecretStore secrets;
    AIConfig ai{temp.store(), secrets};
    FakeGlobalHotkeys globalHotkeys;
    HotkeyCenter hotkeys{temp.store(), globalHotkeys};
    NotificationCenter notifications;
    FakeKeySender keys;
    FakeWorkspace workspace;
    QStringList posted;

    PaneFixture()
    {
        QObject::connect(&notifications, &NotificationCenter::posted,
                         [this](const QString& name) { posted.append(name); });
    }
    PaneServices services()
    {
        return PaneServices{settings, ai, hotkeys, notifications, keys, workspace};
    }
};
