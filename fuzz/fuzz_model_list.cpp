// A model-list answer: the first byte picks the protocol (its low two bits), the rest is the body.
#include "fuzz/FuzzInput.h"
#include "Velloby/ai/AIClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const ProviderKind kinds[] = {ProviderKind::OpenAI, ProviderKind::Anthropic,
                                         ProviderKind::Gemini, ProviderKind::Custom};
    const AIResult<QJsonObject> body =
        AIClient::readAnswer(200, FuzzInput::bytes(data + 1, size - 1));
    const QStringList ids = AIClient::modelIDs(kinds[data[0] & 3], body.value());
    for (qsizetype i = 1; i < ids.size(); ++i)
        FuzzInput::require(ids[i - 1].compare(ids[i]) <= 0, "model identifiers are sorted");
    return 0;
}
