#pragma once
// An in-memory secret store that records what it was asked; `unavailable` makes every call
// fail as a desktop without a reachable keyring does, `locked` makes stored secrets unreadable
// until unlock() is called. Answers in the next turn of the event loop, as a real keyring does.

#include "Platform/SecretStore.h"

#include <QCoroTimer>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QTimer>

class FakeSecretStore : public SecretStore {
public:
    using Key = QPair<QString, QString>; // service, account

    QMap<Key, QString> secrets;
    QMap<Key, QString> labels;
    // When non-empty, reads give nothing, writes fail, and the reply's error is this text.
    QString unavailable;
    // When true, a stored secret reads as Locked and writes fail as Locked.
    bool locked = false;
    // Whether unlock() unlocks (the user accepted the keyring's prompt).
    bool unlockAccepted = true;
    // "read <service> <account>", "replace …", "remove …", "unlock …" in call order (never the
    // secret).
    QStringList calls;

    // Whether every call made so far has answered. A test waits for this before it destroys the
    // store and the objects awaiting it: an answer arriving after that would resume into freed
    // objects.
    bool idle() const { return m_pending == 0; }

    QCoro::Task<Reply> read(QString service, QString account) override
    {
        calls.append(QStringLiteral("read %1 %2").arg(service, account));
        co_await nextTurn(m_pending);
        if (!unavailable.isEmpty())
            co_return Reply{Status::Unavailable, {}, unavailable};
        if (locked && secrets.contains({service, account}))
            co_return lockedReply();
        co_return Reply{Status::Ok, secrets.value({service, account}), {}};
    }
    QCoro::Task<Reply> replace(QString service, QString account, QString secret,
                               QString label) override
    {
        calls.append(QStringLiteral("replace %1 %2").arg(service, account));
        co_await nextTurn(m_pending);
        if (!unavailable.isEmpty())
            co_return Reply{Status::Unavailable, {}, unavailable};
        if (locked)
            co_return lockedReply();
        secrets.insert({service, account}, secret);
        labels.insert({service, account}, label);
        co_return Reply{};
    }
    QCoro::Task<Reply> remove(QString service, QString account) override
    {
        calls.append(QStringLiteral("remove %1 %2").arg(service, account));
        co_await nextTurn(m_pending);
        if (!unavailable.isEmpty())
            co_return Reply{Status::Unavailable, {}, unavailable};
        if (locked)
            co_return lockedReply();
        secrets.remove({service, account});
        labels.remove({service, account});
        co_return Reply{};
    }
    QCoro::Task<Reply> unlock(QString service, QString account) override
    {
        calls.append(QStringLiteral("unlock %1 %2").arg(service, account));
        co_await nextTurn(m_pending);
        if (!unavailable.isEmpty())
            co_return Reply{Status::Unavailable, {}, unavailable};
        if (!unlockAccepted)
            co_return lockedReply();
        locked = false;
        co_return Reply{};
    }

    // The calls of one kind ("replace", "read", …).
    QStringList callsOf(const QString& verb) const
    {
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith(verb + u' '))
                found.append(call);
        return found;
    }

private:
    static Reply lockedReply()
    {
        return Reply{Status::Locked, {}, QStringLiteral("The desktop keyring is locked.")};
    }
    static QCoro::Task<> nextTurn(int& pending)
    {
        ++pending;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        --pending;
    }

    int m_pending = 0;
};
