#pragma once
// The closed set of errors a provider exchange reports, each with one fixed user message.

#include <QString>
#include <variant>

class AIFailure {
public:
    enum class Kind {
        Provider,
        NotConfigured,
        TooLong,
        Refused,
        RateLimited,
        Auth,
        Offline,
        Empty,
        InsecureAddress // a key would travel unencrypted to another computer; nothing was sent
    };

    AIFailure(Kind kind, const QString& providerText = {}) : m_kind(kind), m_text(providerText) {}
    static AIFailure provider(const QString& text) { return AIFailure(Kind::Provider, text); }

    Kind kind() const { return m_kind; }
    // The provider's own text, for Kind::Provider only.
    QString providerText() const { return m_text; }
    // The message the user sees.
    QString message() const;

    friend bool operator==(const AIFailure& a, const AIFailure& b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::Provider || a.m_text == b.m_text);
    }

private:
    Kind m_kind;
    QString m_text;
};

// Either a value or the failure that prevented it.
template <typename T> class AIResult {
public:
    AIResult(T value) : m_v(std::move(value)) {}
    AIResult(AIFailure failure) : m_v(std::move(failure)) {}

    bool ok() const { return m_v.index() == 0; }
    const T& value() const { return std::get<0>(m_v); }
    const AIFailure& failure() const { return std::get<1>(m_v); }

private:
    std::variant<T, AIFailure> m_v;
};
