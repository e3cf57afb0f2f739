/*
 * Maps each failure kind to the sentence the user reads; only the Provider kind adds text that
 * came from outside.
 */
#include "Velloby/ai/AIFailure.h"

#include <QLocale>

QString AIFailure::message() const
{
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added kind that has no message here.
    switch (m_kind) {
    case Kind::Provider:
        return QStringLiteral("AI provider error: ") + m_text;
    case Kind::NotConfigured:
        return QStringLiteral("Add your AI provider and API key in Preferences → AI.");
    case Kind::TooLong:
        // QLocale groups the digits in the user's way, for example "10,000" in US English. The
        // number is only wording here; nothing in this function enforces it.
        return QStringLiteral("Text is too long (max ") + QLocale().toString(10000) +
               QStringLiteral(" characters).");
    case Kind::Refused:
        return QStringLiteral("The AI declined to process this text.");
    case Kind::RateLimited:
        return QStringLiteral("Rate limit reached at your AI provider. Try again in a moment.");
    case Kind::Auth:
        return QStringLiteral("Your API key was rejected. Check it in Preferences → AI.");
    case Kind::Offline:
        return QStringLiteral("Can't reach the AI provider. Check your connection.");
    case Kind::InsecureAddress:
        return QStringLiteral("The API key was not sent: the address must start with https:// "
                              "(plain http:// only for a server on this computer).");
    case Kind::Empty:
        return QStringLiteral("The AI returned an empty answer.");
    }
    return {};
}
