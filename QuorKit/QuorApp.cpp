/*
 * Holds one configuration for the process in a function-local static, which configure() overwrites
 * and currentConfig() hands out as a copy. The rest builds web addresses: the base URL from the
 * environment or the compiled-in default, and the catalogue link from a configuration.
 */
#include "QuorKit/QuorApp.h"

#include <optional>

#ifndef QUORKIT_DEFAULT_BASE_URL
#define QUORKIT_DEFAULT_BASE_URL "https://quorvane.com"
#endif

namespace {
std::optional<QuorAppConfig>& storedConfig()
{
    static std::optional<QuorAppConfig> config;
    return config;
}

QString withoutTrailingSlashes(QString url)
{
    // Removes every trailing slash, so "host//" becomes "host"; moreAppsURL() appends a path that
    // starts with its own.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}
} // namespace

void QuorApp::configure(const QuorAppConfig& config)
{
    storedConfig() = config;
}

bool QuorApp::isConfigured()
{
    return storedConfig().has_value();
}

QuorAppConfig QuorApp::currentConfig(const char* caller)
{
    if (!storedConfig())
        qFatal("QuorApp.configure(_:) must be called before %s.", caller);
    return *storedConfig();
}

QString QuorApp::defaultBaseURL()
{
    // A value of blanks only counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("QUORKIT_BASE_URL").trimmed();
    if (!fromEnvironment.isEmpty())
        return withoutTrailingSlashes(fromEnvironment);
    return withoutTrailingSlashes(QStringLiteral(QUORKIT_DEFAULT_BASE_URL));
}

QUrl moreAppsURL(const QuorAppConfig& config)
{
    // The id is a constant of the application; percent-encoding keeps the query well formed
    // whatever it contains.
    return QUrl(config.baseURL + QStringLiteral("/our-apps/?ref=") +
                QString::fromLatin1(QUrl::toPercentEncoding(config.id)));
}
