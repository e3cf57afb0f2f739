// A correction answer from a provider speaking the anthropic protocol, whatever its body holds.
#include "fuzz/ProviderAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzProviderAnswer(ProviderKind::Anthropic, data, size);
}
