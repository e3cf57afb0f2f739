#pragma once
// The kit configuration record and the process-wide holder of it, plus the address of the
// maker's catalogue page. Main thread only.

#include <QString>
#include <QUrl>

// One application's identity in the maker's catalogue. A plain value, copied freely.
struct QuorAppConfig {
    QString id;      // short identifier in the catalogue ("velloby"), used in URL paths
    QString name;    // display name ("Velloby"), used in menu titles and alert texts
    QString baseURL; // the maker's web base URL, absolute, without a trailing slash

    friend bool operator==(const QuorAppConfig&, const QuorAppConfig&) = default;
};

namespace QuorApp {

// Stores the configuration for the whole process, replacing any earlier one.
void configure(const QuorAppConfig& config);
// The stored configuration. Calling it before configure() is a programming error and stops
// the program with a message naming `caller`.
QuorAppConfig currentConfig(const char* caller);
// Whether configure() has been called.
bool isConfigured();

// The maker's web base URL: $QUORKIT_BASE_URL when set (tests point it at a local server),
// otherwise the address compiled in; never with a trailing slash.
QString defaultBaseURL();

} // namespace QuorApp

// The catalogue page of the maker's other applications, with this application as referrer.
QUrl moreAppsURL(const QuorAppConfig& config);
