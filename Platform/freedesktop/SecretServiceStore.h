#pragma once
// SecretStore over the freedesktop Secret Service (gnome-keyring, KWallet, KeePassXC) through
// libsecret. Items carry the attributes "service" and "account" and are found by them alone.

#include "Platform/SecretStore.h"

class SecretServiceStore : public SecretStore {
public:
    QString read(const QString& service, const QString& account) override;
    bool replace(const QString& service, const QString& account, const QString& secret,
                 const QString& label) override;
    bool remove(const QString& service, const QString& account) override;
    QString lastError() const override { return m_lastError; }

private:
    QString m_lastError;
};
