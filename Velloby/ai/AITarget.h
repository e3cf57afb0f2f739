#pragma once
// The resolved address of one provider request, built from the stored settings.

#include "Velloby/ai/ProviderKind.h"

#include <QString>

struct AITarget {
    ProviderKind kind = ProviderKind::OpenAI;
    QString model;
    QString apiKey;  // may be empty (allowed only for the custom kind)
    QString baseURL; // the custom base URL as stored, untrimmed; only the custom kind uses it
    QString effort;  // "default", "low", "medium", "high"; anything else is passed on unchanged
};
