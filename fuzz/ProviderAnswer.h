/*
 * Feeds the raw input to AIClient::readAnswer as the body of a status 200 reply, then to
 * answerText for the given protocol, and aborts unless the outcome is either text that is not
 * blank or a failure with a message.
 */
#pragma once
// The body of one provider's successful answer, read the way a correction reads it.

#include "fuzz/FuzzInput.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/common/TextTrimming.h"

inline int fuzzProviderAnswer(ProviderKind kind, const uint8_t* data, size_t size)
{
    const AIResult<QJsonObject> body = AIClient::readAnswer(200, FuzzInput::bytes(data, size));
    FuzzInput::require(body.ok(), "a 2xx answer is never a failure");
    const AIResult<QString> text = AIClient::answerText(kind, body.value());
    if (text.ok())
        FuzzInput::require(!TextTrimming::trimmedWhiteSpace(text.value()).isEmpty(),
                           "an answer is never blank");
    else
        FuzzInput::require(!text.failure().message().isEmpty(), "every failure has a message");
    return 0;
}
