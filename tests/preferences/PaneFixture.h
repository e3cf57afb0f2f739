#pragma once
// A temporary settings store and fake desktop services for building Preferences panes.

#include "FakeKeySender.h"
#include "FakeWorkspace.h"
#include "NotificationCenter.h"
#include "TempSettings.h"
#include "preferences/PaneServices.h"
#include "shell/AppSettings.h"

#include <QStringList>

struct PaneFixture {
    TempSettings temp;
    AppSettings settings{temp.store()};
    NotificationCenter notifications;
    FakeKeySender keys;
    FakeWorkspace workspace;
    QStringList posted;

    PaneFixture()
    {
        QObject::connect(&notifications, &NotificationCenter::posted,
                         [this](const QString& name) { posted.append(name); });
    }
    PaneServices services() { return PaneServices{settings, notifications, keys, workspace}; }
};
