#pragma once
// Secrets (API keys) kept by the desktop's secret store, one per service and account. Every
// call is asynchronous: a keyring that asks for confirmation, is locked or hangs never holds the
// main thread. Nothing here ever falls back to a file. Main thread only.

#include <QCoroTask>
#include <QString>

class SecretStore {
public:
    enum class Status {
        Ok,          // done (an absent secret is a success with an empty text)
        Locked,      // the secret exists but its collection is locked
        Unavailable, // the store could not be reached, refused, or did not answer in time
    };

    struct Reply {
        Status status = Status::Ok;
        QString secret; // the secret read (read() only); empty when there is none
        QString error;  // what to tell the user when status is not Ok; never contains a secret
        bool ok() const { return status == Status::Ok; }
    };

    virtual ~SecretStore() = default;

    // The secret stored for service and account (empty when there is none). A locked secret is
    // never unlocked here: that needs the user, see unlock().
    virtual QCoro::Task<Reply> read(QString service, QString account) = 0;
    // Replaces the secret (any earlier one for service and account is gone); label is what
    // keyring managers show for it. The earlier secret goes only once the new one is stored: a
    // replace that fails leaves it in place.
    virtual QCoro::Task<Reply> replace(QString service, QString account, QString secret,
                                       QString label) = 0;
    // Deletes the secret; deleting a missing one succeeds.
    virtual QCoro::Task<Reply> remove(QString service, QString account) = 0;
    // Asks the store to unlock what holds the secret of service and account (the default
    // collection when there is none yet); the store shows its own prompt to the user. Ok once
    // it is unlocked; Locked when the user dismissed the prompt.
    virtual QCoro::Task<Reply> unlock(QString service, QString account) = 0;
};
