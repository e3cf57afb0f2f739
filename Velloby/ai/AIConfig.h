#pragma once
// The provider settings: selected kind, model per kind, custom base URL, effort and the three
// prompts in the settings store, plus one API key per kind in the secret store. Caches nothing.

#include "Velloby/ai/AITarget.h"
#include "Velloby/ai/ProviderKind.h"
#include "Velloby/common/VellMode.h"

#include <QString>
#include <optional>

class Defaults;
class SecretStore;

class AIConfig {
public:
    AIConfig(Defaults& store, SecretStore& secrets);

    // The secret-store service name of the API keys; the account is the kind's raw value.
    static QString apiKeyService();

    static const QString& defaultSystemPrompt();
    static const QString& defaultFixInstruction();
    static const QString& defaultPolishInstruction();

    // The settings keys of the three prompts.
    static QString systemPromptKey();
    static QString promptKey(VellMode mode);

    ProviderKind provider() const;
    void setProvider(ProviderKind kind);

    QString model(ProviderKind kind) const;
    void setModel(const QString& model, ProviderKind kind);

    QString customBaseURL() const;
    void setCustomBaseURL(const QString& url);

    QString effort() const;
    void setEffort(const QString& value);

    // The kind's key, or empty (also when the keyring cannot be read: see keyringError()).
    QString apiKey(ProviderKind kind) const;
    // Replaces the kind's key; an empty or white-space-only key deletes it.
    void setAPIKey(const QString& key, ProviderKind kind);
    // Why the last key read or write could not use the desktop keyring; empty when it could.
    QString keyringError() const;

    std::optional<QString> storedPrompt(const QString& key) const;
    QString systemPrompt() const;
    QString instruction(VellMode mode) const;
    void setPrompt(const QString& key, const QString& text);
    void resetPrompts();

    bool isConfigured() const;
    AITarget currentTarget() const;

private:
    Defaults& m_store;
    SecretStore& m_secrets;
};
