#pragma once
// SecretStore over the freedesktop Secret Service (gnome-keyring, KWallet, KeePassXC) through
// libsecret's asynchronous calls. Items carry the attributes "service" and "account" and are
// found by them alone. A call the service does not answer within the time-out is cancelled and
// reported as unavailable.

#include "Platform/SecretStore.h"

class SecretServiceStore : public SecretStore {
public:
    // answerTimeoutMs bounds every call but unlock(), whose prompt waits for the user.
    explicit SecretServiceStore(int answerTimeoutMs = 10000);

    QCoro::Task<Reply> read(QString service, QString account) override;
    QCoro::Task<Reply> replace(QString service, QString account, QString secret,
                               QString label) override;
    QCoro::Task<Reply> remove(QString service, QString account) override;
    QCoro::Task<Reply> unlock(QString service, QString account) override;

private:
    int m_timeoutMs;
};
