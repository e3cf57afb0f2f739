#pragma once
// The kinds of language-model provider Velloby can talk to.

#include <QList>
#include <QString>
#include <optional>

enum class ProviderKind { OpenAI, Anthropic, Gemini, Custom };

namespace ProviderKinds {
// All kinds, in the order the AI pane lists them.
inline const QList<ProviderKind> all{ProviderKind::OpenAI, ProviderKind::Anthropic,
                                     ProviderKind::Gemini, ProviderKind::Custom};
// "openai", "anthropic", "gemini", "custom": the stored form, also naming settings and keys.
QString rawValue(ProviderKind kind);
// Exact, case-sensitive match of a raw value; anything else gives none.
std::optional<ProviderKind> fromRawValue(const QString& raw);
// The name the AI pane shows, e.g. "Anthropic (Claude)".
QString title(ProviderKind kind);
// The model used while the user has not chosen one; empty for the custom kind.
QString defaultModel(ProviderKind kind);
// Whether the kind needs an API key to count as configured (every kind but custom).
bool needsAPIKey(ProviderKind kind);
} // namespace ProviderKinds
