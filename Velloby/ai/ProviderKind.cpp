/*
 * Answers questions about a kind by asking its provider object, so names, default models and key
 * rules are defined in the provider classes.
 */
#include "Velloby/ai/ProviderKind.h"

#include "Velloby/ai/providers/Provider.h"

namespace ProviderKinds {

QString rawValue(ProviderKind kind)
{
    return Provider::forKind(kind).rawValue();
}

std::optional<ProviderKind> fromRawValue(const QString& raw)
{
    // Searches the list `all`, so a kind missing there could be saved but not read back.
    for (ProviderKind kind : all)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QString title(ProviderKind kind)
{
    return Provider::forKind(kind).title();
}

QString defaultModel(ProviderKind kind)
{
    return Provider::forKind(kind).defaultModel();
}

bool needsAPIKey(ProviderKind kind)
{
    return Provider::forKind(kind).needsAPIKey();
}

} // namespace ProviderKinds
