#pragma once
// A temporary settings store and fake desktop services for building Preferences panes.

#include "FakeKeySender.h"
#include "FakeWorkspace.h"
#include "NotificationCenter.h"
#include "SecretStore.h"
#include "TempSettings.h"
#include "ai/AIConfig.h"
#include "preferences/PaneServices.h"
#include "shell/AppSettings.h"

#include <QHash>
#include <QStringList>

// Keys in memory; `reachable` false plays a desktop without a keyring.
class MemorySecretStore : public SecretStore {
public:
    QHash<QString, QString> secrets; // "service/account" → secret
    bool reachable = true;

    QString read(const QString& service, const QString& account) override
    {
        if (!check())
            return {};
        return secrets.value(service + u'/' + account);
    }
    bool replace(const QString& service, const QString& account, const QString& secret,
                 const QString&) override
    {
        if (!check())
            return false;
        secrets.insert(service + u'/' + account, secret);
        return true;
    }
    bool remove(const QString& service, const QString& account) override
    {
        if (!check())
            return false;
        secrets.remove(service + u'/' + account);
        return true;
    }
    QString lastError() const override { return m_error; }

private:
    bool check()
    {
        m_error = reachable ? QString() : QStringLiteral("The secret service is not running.");
        return reachable;
    }
    QString m_error;
};

struct PaneFixture {
    TempSettings temp;
    AppSettings settings{temp.store()};
    MemorySecretStore secrets;
    AIConfig ai{temp.store(), secrets};
    NotificationCenter notifications;
    FakeKeySender keys;
    FakeWorkspace workspace;
    QStringList posted;

    PaneFixture()
    {
        QObject::connect(&notifications, &NotificationCenter::posted,
                         [this](const QString& name) { posted.append(name); });
    }
    PaneServices services() { return PaneServices{settings, ai, notifications, keys, workspace}; }
};
