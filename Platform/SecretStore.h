#pragma once
// Secrets (API keys) kept by the desktop's secret store, one per service and account. Nothing
// here ever falls back to a file: when the store cannot be reached, reads are empty and the
// reason is kept in lastError() so the UI can say why a key is missing. Main thread only.

#include <QString>

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret stored for service and account, or an empty text when there is none or the
    // store cannot be read (lastError() then says why).
    virtual QString read(const QString& service, const QString& account) = 0;
    // Replaces the secret (any earlier one for service and account is gone); label is what
    // keyring managers show for it. False when the store refused or could not be reached.
    virtual bool replace(const QString& service, const QString& account, const QString& secret,
                         const QString& label) = 0;
    // Deletes the secret; deleting a missing one succeeds.
    virtual bool remove(const QString& service, const QString& account) = 0;
    // Why the last operation could not reach or use the store; empty after a success (an
    // absent secret is a success).
    virtual QString lastError() const = 0;
};
