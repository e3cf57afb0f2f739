#pragma once
// An AI layer that answers from a script and records every request it was asked to send.

#include "Velloby/ai/AIBackend.h"

#include <QCoroTimer>
#include <QList>
#include <QTimer>
#include <functional>
#include <stdexcept>

class FakeAIBackend : public AIBackend {
public:
    struct Request {
        QString text;
        VellMode mode;
        AITarget target;
    };

    bool configured = true;
    // What readiness() reports when configured is false.
    AIConfig::Readiness::State notReadyState = AIConfig::Readiness::State::NeedsSetup;
    QString notReadyMessage;
    AITarget target;
    int unlockRequests = 0;
    // The next answer; a failure when set.
    std::optional<AIResult<QString>> reply = AIResult<QString>(QStringLiteral("corrected"));
    // Throw an error that is not an AIFailure instead of answering.
    bool throwOther = false;
    // Answer only after this many milliseconds (0: in the next turn of the event loop).
    int delayMs = 0;
    // Called when the target is read, so tests can see what was on screen at that moment.
    std::function<void()> onTargetRead;

    QList<Request> requests;
    // Targets whose connection was prepared, in order.
    QList<AITarget> preparedConnections;
    // Called when a connection is prepared (tests look at what has happened by then).
    std::function<void()> onPrepareConnection;

    QCoro::Task<AIConfig::Readiness> readiness() override
    {
        AIConfig::Readiness ready;
        if (!configured) {
            ready.state = notReadyState;
            ready.message = notReadyMessage;
            co_return ready;
        }
        if (onTargetRead)
            onTargetRead();
        ready.state = AIConfig::Readiness::State::Ready;
        ready.target = target;
        co_return ready;
    }
    void prepareConnection(const AITarget& t) override
    {
        preparedConnections.append(t);
        if (onPrepareConnection)
            onPrepareConnection();
    }
    void unlockKeyring() override { ++unlockRequests; }
    QCoro::Task<AIResult<QString>> correct(QString text, VellMode mode, AITarget t) override
    {
        requests.append({text, mode, t});
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        if (throwOther)
            throw std::runtime_error("transport exploded");
        AIResult<QString> copy = *reply; // co_return of an lvalue would move from it
        co_return copy;
    }
};
