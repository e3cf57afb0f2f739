// What an answer with any HTTP status and body means: the first two bytes are the status,
// the rest the body. A failure's message is what the user would read.
#include "fuzz/FuzzInput.h"
#include "Velloby/ai/AIClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = (data[0] << 8 | data[1]) % 1000;
    const AIResult<QJsonObject> result =
        AIClient::readAnswer(status, FuzzInput::bytes(data + 2, size - 2));
    if (status >= 200 && status <= 299) {
        FuzzInput::require(result.ok(), "a 2xx answer is never a failure");
        return 0;
    }
    FuzzInput::require(!result.ok(), "an error status is never a success");
    const AIFailure& failure = result.failure();
    FuzzInput::require(!failure.message().isEmpty(), "every failure has a message");
    return 0;
}
