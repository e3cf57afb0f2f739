#pragma once
// An AI layer that is always ready and answers every request at once with the text it was
// given, so that the command line runs to its end without a provider.

#include "Velloby/ai/AIBackend.h"

class EchoBackend : public AIBackend {
public:
    int requests = 0;
    QString lastText;

    QCoro::Task<AIConfig::Readiness> readiness() override
    {
        AIConfig::Readiness ready;
        ready.state = AIConfig::Readiness::State::Ready;
        co_return ready;
    }
    void prepareConnection(const AITarget&) override {}
    void unlockKeyring() override {}
    QCoro::Task<AIResult<QString>> correct(QString text, VellMode, AITarget) override
    {
        ++requests;
        lastText = text;
        co_return AIResult<QString>(text);
    }
};
