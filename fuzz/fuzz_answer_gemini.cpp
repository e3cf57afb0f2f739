// A correction answer from a provider speaking the gemini protocol, whatever its body holds.
#include "fuzz/ProviderAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzProviderAnswer(ProviderKind::Gemini, data, size);
}
