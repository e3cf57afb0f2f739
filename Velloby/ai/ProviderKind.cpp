#include "ProviderKind.h"

namespace ProviderKinds {

QString rawValue(ProviderKind kind)
{
    switch (kind) {
    case ProviderKind::OpenAI:
        return QStringLiteral("openai");
    case ProviderKind::Anthropic:
        return QStringLiteral("anthropic");
    case ProviderKind::Gemini:
        return QStringLiteral("gemini");
    case ProviderKind::Custom:
        return QStringLiteral("custom");
    }
    return {};
}

std::optional<ProviderKind> fromRawValue(const QString& raw)
{
    for (ProviderKind kind : all)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

} // namespace ProviderKinds
