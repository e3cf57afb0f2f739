#pragma once
// The provider settings: selected kind, model per kind, custom base URL, effort and the three
// prompts in the settings store, plus one API key per kind in the secret store. Caches nothing;
// key reads and writes are asynchronous because the keyring may be slow, locked or hung.

#include "Platform/SecretStore.h"
#include "Velloby/ai/AITarget.h"
#include "Velloby/ai/ProviderKind.h"
#include "Velloby/common/VellMode.h"

#include <QString>
#include <optional>

class Defaults;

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

    // The kind's key as the keyring holds it (empty when none); the reply says when the keyring
    // is locked or cannot be reached.
    QCoro::Task<SecretStore::Reply> apiKey(ProviderKind kind) const;
    // Replaces the kind's key; an empty or white-space-only key deletes it. The custom kind's
    // key is tied to the origin of the custom base URL at this moment.
    QCoro::Task<SecretStore::Reply> setAPIKey(QString key, ProviderKind kind);
    // Asks the keyring to unlock the kind's key (the keyring shows its own prompt).
    QCoro::Task<SecretStore::Reply> unlockKeyring(ProviderKind kind);

    // "scheme://host[:port]" of a URL, lower-cased; empty when the text is no URL with a host.
    static QString origin(const QString& url);
    // True when the stored custom key was stored for the custom base URL's current origin, so
    // that changing the address never carries the key to another server.
    bool customKeyFitsBaseURL() const;

    std::optional<QString> storedPrompt(const QString& key) const;
    QString systemPrompt() const;
    QString instruction(VellMode mode) const;
    void setPrompt(const QString& key, const QString& text);
    void resetPrompts();

    // What a request needs, read now: the target, or why there is none.
    struct Readiness {
        enum class State {
            Ready,
            NeedsSetup,         // no provider, model or key set up
            KeyringLocked,      // the key is stored but the keyring is locked
            KeyringUnavailable, // the keyring cannot be reached or did not answer
            KeyForOtherAddress, // the custom key was stored for another base URL origin
        };
        State state = State::NeedsSetup;
        AITarget target;
        QString message; // the keyring's own words for the two keyring states
        bool ready() const { return state == State::Ready; }
    };
    QCoro::Task<Readiness> readiness() const;

private:
    Defaults& m_store;
    SecretStore& m_secrets;
};
