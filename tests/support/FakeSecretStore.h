#pragma once
// An in-memory secret store that records what it was asked; `unavailable` makes every call
// fail as a desktop without a reachable keyring does.

#include "Platform/SecretStore.h"

#include <QMap>
#include <QPair>
#include <QStringList>

class FakeSecretStore : public SecretStore {
public:
    using Key = QPair<QString, QString>; // service, account

    QMap<Key, QString> secrets;
    QMap<Key, QString> labels;
    // When non-empty, reads give nothing, writes fail, and lastError() is this text.
    QString unavailable;
    // "read <service> <account>", "replace …", "remove …" in call order (never the secret).
    QStringList calls;

    QString read(const QString& service, const QString& account) override
    {
        calls.append(QStringLiteral("read %1 %2").arg(service, account));
        m_lastError = unavailable;
        return unavailable.isEmpty() ? secrets.value({service, account}) : QString();
    }
    bool replace(const QString& service, const QString& account, const QString& secret,
                 const QString& label) override
    {
        calls.append(QStringLiteral("replace %1 %2").arg(service, account));
        m_lastError = unavailable;
        if (!unavailable.isEmpty())
            return false;
        secrets.insert({service, account}, secret);
        labels.insert({service, account}, label);
        return true;
    }
    bool remove(const QString& service, const QString& account) override
    {
        calls.append(QStringLiteral("remove %1 %2").arg(service, account));
        m_lastError = unavailable;
        if (!unavailable.isEmpty())
            return false;
        secrets.remove({service, account});
        labels.remove({service, account});
        return true;
    }
    QString lastError() const override { return m_lastError; }

private:
    QString m_lastError;
};
